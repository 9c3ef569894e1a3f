/*
 * Builds, holds and tears down the services the game runs on. Init first releases what an earlier
 * run left, then loads the preferences, and makes graphics, resources, sound, caches and world in
 * the order they depend on each other before it reads the definition and the saves. Release clears
 * the borrowed pointers and frees the owners so that users go before what they use. Frames are
 * driven by messages: OnIdle posts a tick, and a frame timer message leads to FrameTick as well.
 */
#include "engine/GameEngine.h"

#include "common/Errors.h"
#include "common/ResourceSystem.h"
#include "common/directx/Camera.h"
#include "common/directx/MeshCache.h"
#include "common/directx/PlatformGraphicsWindow.h"
#include "common/directx/SoundManager.h"
#include "common/directx/Texture.h"
#include "common/directx/WorldTimeOfDay.h"
#include "engine/EngineWindow.h"
#include "forms/Form.h"
#include "platform/system/Clock.h"
#include "platform/sound/SoundDevice.h"
#include "platform/window/ClientMapping.h"
#include "platform/window/Window.h"
#include "world/World.h"

GameEngine::GameEngine() : GameEngine(EngineBackends()) {}

// The later initializers read the backends member, not the moved-from parameter, so backends has
// to be declared before frameClock and sleep. A given clock without a sleep function is paired
// with the platform's.
GameEngine::GameEngine(EngineBackends engineBackends)
    : backends(std::move(engineBackends)),
      frameClock(backends.clock ? FrameClock(backends.clock, backends.sleep ? backends.sleep : platform::SleepMs)
                                : FrameClock()),
      sleep(backends.sleep ? backends.sleep : platform::SleepMs)
{
    ResetFades();
}

GameEngine::~GameEngine()
{
    Release();
}

// Nonzero reports the background as erased, so no default erasing is asked for before the frame is
// drawn.
int GameEngine::OnEraseBackground(uintptr_t)
{
    return 1;
}

void GameEngine::OnShowWindow(uintptr_t, intptr_t) {}

int GameEngine::OnSize(uint32_t, int, int)
{
    return 0;
}

bool GameEngine::OnTimer(uint32_t id)
{
    // For a foreign timer, false makes WindowProc use its default handling.
    if (id != kFrameTimerId)
        return false;
    FrameTick();
    return true;
}

// The tick is itself a message, and once it is handled and the queue is empty, Run calls here
// again; that keeps frames coming without a timer.
void GameEngine::OnIdle()
{
    // One tick in flight at a time.
    if (window)
        window->PostUnlessQueued(platform::kMsgFrameTick);
}

std::unique_ptr<World> GameEngine::CreateWorld()
{
    return std::make_unique<World>();
}

void GameEngine::GetDefaultDisplaySettings(DisplaySettings& out)
{
    out.multithreaded = false;
    out.softwareVertexProcessing = true;
    out.vsync = false;
    out.backBufferCount = 1;
    out.width = platform::kClientWidth;
    out.height = platform::kClientHeight;
}

const Camera& GameEngine::GetCamera()
{
    // The world asks only while the services exist; before that an identity camera answers.
    static const Camera kNoCamera;
    return camera ? *camera : kNoCamera;
}

bool GameEngine::DesktopIsSmall() const
{
    int width = 0;
    int height = 0;
    const bool known = backends.desktopSize ? backends.desktopSize(width, height)
                                            : platform::Window::GetDesktopSize(width, height);
    // A desktop exactly as wide or as high as the client area already counts as small; one whose
    // size is unknown does not.
    return known && (width <= platform::kClientWidth || height <= platform::kClientHeight);
}

bool GameEngine::Init(EngineWindow& engineWindow)
{
    // Must come before the window is stored, because Release sets that pointer to null.
    Release();
    ClearLastErrorText();
    window = &engineWindow;
    smallDesktop = DesktopIsSmall();
    // The player's preferences choose the window mode and the sound levels.
    ScanProfiles();
    LoadPrefs();
    // GetDefaultDisplaySettings below leaves this field alone, so the player's choice survives it.
    displaySettings.windowed = preferWindowed;
    LoadHighScores();
    GetDefaultDisplaySettings(displaySettings);

    graphicsSystem = std::make_unique<GraphicsSystem>(backends.graphicsDriver);
    if (backends.graphicsSleep)
        graphicsSystem->GetGraphics().SetSleepFunction(backends.graphicsSleep);
    if (backends.graphicsWindow)
        graphicsWindow = backends.graphicsWindow(engineWindow);
    else if (platform::Window* platformWindow = engineWindow.GetMainWindow().GetPlatformWindow())
        graphicsWindow = std::make_unique<PlatformGraphicsWindow>(*platformWindow);
    // On failure the graphics objects made so far stay in place until Release frees them.
    if (!graphicsSystem->Create(graphicsWindow.get(), displaySettings))
        return false;
    graphics = &graphicsSystem->GetGraphics();

    resources = std::make_unique<ResourceSystem>(backends.language, false, backends.contentRoot);
    platform::Window* platformWindow = engineWindow.GetMainWindow().GetPlatformWindow();
    void* soundWindow = platformWindow ? platformWindow->NativeHandle() : nullptr;
    sounds = backends.soundDevice ? std::make_unique<SoundManager>(soundWindow, resources.get(), backends.soundDevice())
                                  : std::make_unique<SoundManager>(soundWindow, resources.get());
    sounds->SetMute(soundMute);
    sounds->SetSoundVolume(soundVolume);
    sounds->SetMusicVolume(musicVolume);
    textures = std::make_unique<TextureManager>(*graphics, *resources, mipMapTest);
    meshes = std::make_unique<MeshCache>(graphics, resources.get(), textures.get());
    camera = std::make_unique<Camera>(*graphics);
    timeOfDay = std::make_unique<WorldTimeOfDay>();
    world = CreateWorld();

    // The owner is set before LoadGameDef, which already loads a time of day into this object.
    timeOfDay->SetOwner(&timeOfDayLink);
    LoadGameDef(*resources, backends.definitionCheck, settings, levels,
                [this](const String& name, Stream& stream) { return ReadForm(name, stream); }, timeOfDay.get());
    // The level to continue is named by the save and looked up among the levels.
    LoadSaves();
    return world->Init(this);
}

bool GameEngine::ReadForm(const String& name, Stream& stream)
{
    // A form named twice is read again into the same object, so pointers to it remain valid.
    Form* form = FindForm(name);
    if (!form)
    {
        forms.push_back(std::make_unique<Form>());
        form = forms.back().get();
        form->SetName(name);
        formsByName.Set(name, form);
    }
    return form->Read(stream);
}

Form* GameEngine::FindForm(const String& name) const
{
    Form** found = formsByName.Find(name);
    return found ? *found : nullptr;
}

void GameEngine::Release()
{
    // These three run first, while the world, the forms and the resources they may need are still
    // there.
    Suspend();
    UnloadLevel();
    CloseSave();
    // These point into forms without owning anything, so they are cleared before the forms are
    // destroyed.
    currentForm = nullptr;
    pendingForm = nullptr;
    messageForm = nullptr;
    hudForm = nullptr;
    switchPending = false;
    pendingLevel = nullptr;
    inStartupFlow = false;
    ResetFades();
    // The channels leave the world while it still exists.
    StopMusic();
    currentMusic.Clear();
    if (world)
    {
        // Clearing the definitions also clears the items that point at them.
        world->ClearDefinitions();
        world.reset();
    }
    levels.Clear();
    formsByName.Clear();
    forms.clear();
    camera.reset();
    timeOfDay.reset();
    // The mesh cache was given a pointer to the texture manager, so it goes first.
    meshes.reset();
    textures.reset();
    // The sound manager uses the resource system's thread: it goes first.
    sounds.reset();
    resources.reset();
    if (graphicsSystem)
    {
        // The graphics system was created on graphicsWindow and has to let go of it before that
        // window object is destroyed below.
        graphicsSystem->Release();
        graphicsSystem.reset();
    }
    graphicsWindow.reset();
    graphics = nullptr;
    // With no window, OnIdle posts nothing, so no further ticks are queued after a release.
    window = nullptr;
}

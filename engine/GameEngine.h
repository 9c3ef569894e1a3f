#pragma once
// The framework's base of the game object: it owns every engine service from
// Init to Release (graphics, resources, sounds, textures, meshes, camera,
// time of day, world), reads Game.def, and answers the world's and the
// lighting's questions about them. The window's messages come through
// WindowGame. Release is safe to call again and after a failed Init.

#include "common/directx/Graphics.h"
#include "common/directx/Light.h"
#include "engine/GameDef.h"
#include "engine/WindowGame.h"
#include "world/WorldEngine.h"

#include <functional>
#include <memory>

class Camera;
class GraphicsWindow;
class MeshCache;
class ResourceSystem;
class SoundManager;
class Stream;
class TextureManager;
class World;
class WorldTimeOfDay;

namespace platform
{
class SoundDevice;
}

// Where the services come from: the real ones by default; tests put the null
// graphics and sound devices and a content folder of their own in place.
struct EngineBackends
{
    GraphicsSystem::DriverFactory graphicsDriver;                                       // none: OpenGL
    std::function<std::unique_ptr<GraphicsWindow>(EngineWindow& window)> graphicsWindow; // none: the platform window's
    Graphics::SleepFunction graphicsSleep;                                               // none: the real sleep
    std::function<std::unique_ptr<platform::SoundDevice>()> soundDevice;                 // none: the default device
    std::function<bool(int& width, int& height)> desktopSize;                            // none: the first display's
    String language;    // empty: the INI file's
    String contentRoot; // empty: the program folder
    // The integrity value Game.def and World.def must give.
    uint32_t definitionCheck = GetShippedDefinitionCheck();
};

class GameEngine : public WindowGame, public WorldEngine
{
  public:
    GameEngine();
    explicit GameEngine(EngineBackends backends);
    ~GameEngine() override;
    GameEngine(const GameEngine&) = delete;
    GameEngine& operator=(const GameEngine&) = delete;

    // Releases what an earlier Init made, then creates the services in
    // order and reads Game.def and the world's definitions. False when the
    // graphics device cannot be made (nothing after it is created).
    bool Init(EngineWindow& window) override;
    void Release() override;

    // The background is never erased.
    int OnEraseBackground(uintptr_t wParam) override;
    void OnShowWindow(uintptr_t wParam, intptr_t lParam) override;
    int OnSize(uint32_t type, int width, int height) override;
    // Timer 1001 runs a frame; other timers are not the engine's.
    bool OnTimer(uint32_t id) override;
    // Asks for the next frame: posts the frame tick unless one is queued.
    void OnIdle() override;

    // The world the engine owns (a plain World here).
    virtual std::unique_ptr<World> CreateWorld();
    // Multithreaded off, software vertex processing on, vsync off, one back
    // buffer, 800 x 600; the windowed flag is left as it is.
    virtual void GetDefaultDisplaySettings(DisplaySettings& settings);

    // Level access (names compare exactly).
    PropertySet* FindLevel(const String& name) const { return levels.Find(name); }
    int GetLevelCount() const { return levels.GetCount(); }
    PropertySet* GetLevel(int index) const { return levels.Get(index); }
    PropertySet* GetCurrentLevel() const { return currentLevel; }

    // WorldEngine (the lighting asks the same through a link of its own).
    ResourceSystem* GetResourceSystem() override { return resources.get(); }
    TextureManager* GetTextureManager() override { return textures.get(); }
    MeshCache* GetMeshCache() override { return meshes.get(); }
    SoundManager* GetSoundManager() override { return sounds.get(); }
    // None before Init.
    Graphics* GetGraphics() override { return graphics; }
    const Camera& GetCamera() override;
    bool IsMipMapTestEnabled() const override { return mipMapTest; }
    bool IsSideScrollMode() const override { return settings.sideScrollMode; }
    float GetZScaleStart() const override { return settings.zScaleStart; }
    float GetZScaleRate() const override { return settings.zScaleRate; }

    GraphicsSystem* GetGraphicsSystem() const { return graphicsSystem.get(); }
    World* GetWorld() const { return world.get(); }
    WorldTimeOfDay* GetTimeOfDay() const { return timeOfDay.get(); }
    EngineWindow* GetWindow() const { return window; }
    const GameSettings& GetGameSettings() const { return settings; }
    const DisplaySettings& GetDisplaySettings() const { return displaySettings; }
    // The display settings' size, never the live window's.
    int GetClientWidth() const { return displaySettings.width; }
    int GetClientHeight() const { return displaySettings.height; }
    bool IsSmallDesktop() const { return smallDesktop; }
    void SetMipMapTest(bool on) { mipMapTest = on; }

  protected:
    // Reads one entry of Game.def's "Forms" block (the form found by name or
    // made, then its definition).
    virtual bool ReadForm(const String& name, Stream& stream) = 0;

    // Preferences the sound manager starts with.
    bool soundMute = false;
    float soundVolume = 0.9f;
    float musicVolume = 0.8f;

  private:
    // The lighting's view of the engine: its GetCamera answers a pointer.
    class TimeOfDayLink : public TimeOfDayOwner
    {
      public:
        explicit TimeOfDayLink(GameEngine& owner) : engine(owner) {}
        Graphics* GetGraphics() override { return engine.GetGraphics(); }
        ResourceSystem* GetResourceSystem() override { return engine.GetResourceSystem(); }
        TextureManager* GetTextureManager() override { return engine.GetTextureManager(); }
        const Camera* GetCamera() override { return engine.camera.get(); }

      private:
        GameEngine& engine;
    };

    bool DesktopIsSmall() const;

    EngineBackends backends;
    LevelTable levels;
    GameSettings settings;
    std::unique_ptr<World> world;
    std::unique_ptr<WorldTimeOfDay> timeOfDay;
    PropertySet* currentLevel = nullptr;
    bool mipMapTest = false;
    std::unique_ptr<GraphicsSystem> graphicsSystem;
    std::unique_ptr<GraphicsWindow> graphicsWindow;
    Graphics* graphics = nullptr;
    DisplaySettings displaySettings;
    bool smallDesktop = false;
    std::unique_ptr<ResourceSystem> resources;
    std::unique_ptr<TextureManager> textures;
    std::unique_ptr<SoundManager> sounds;
    std::unique_ptr<MeshCache> meshes;
    std::unique_ptr<Camera> camera;
    EngineWindow* window = nullptr;
    TimeOfDayLink timeOfDayLink{*this};
};

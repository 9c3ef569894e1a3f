/*
 * Follows the engine through its life: Init, idle and timer handling, Release, and the ways Init
 * can fail. TestEngine replaces the message and frame operations with empty ones and counts frame
 * ticks, so mostly the setup and teardown of GameEngine itself is at work. The fixture's devices,
 * desktop size and definition check are settled before Init, as that is where the engine uses
 * them. The last test alone runs a real platform window.
 */
#include "engine/GameEngine.h"

#include "common/Errors.h"
#include "common/ResourceSystem.h"
#include "common/directx/SoundManager.h"
#include "common/directx/WorldTimeOfDay.h"
#include "engine/EngineWindow.h"
#include "platform/d3d/NullDevice.h"
#include "platform/sound/SoundDevice.h"
#include "platform/window/ClientMapping.h"
#include "platform/window/Window.h"
#include "tests/DialogCapture.h"
#include "tests/SkipOrFail.h"
#include "tests/engine/EngineFixture.h"
#include "tests/engine/EngineTestUtil.h"
#include "tests/engine/ScriptedWindow.h"
#include "tests/engine/SkipBlock.h"
#include "tests/media/MediaTestUtil.h"
#include "world/World.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <memory>
#include <string>
#include <vector>

using namespace engine_test;

namespace
{

// The order of the levels gives their indexes, so MainMenu is level 2 of three. The other values
// are picked to be recognised when the Init test reads them back.
const std::string kGame = "TimeOfDay = Noon\n"
                          "SideScrollMode = true\n"
                          "CameraFieldOfView = 35\nCameraNearPlane = 10\nCameraFarPlane = 20000\n"
                          "ZScaleStart = 50\n"
                          "Levels { LevelCommon { } Splash { } MainMenu { } }\n"
                          "Forms { MainMenu { } }\n";

// The message operations are the framework's next step; here they do nothing.
class TestEngine : public GameEngine
{
  public:
    explicit TestEngine(EngineBackends backends) : GameEngine(std::move(backends)) {}
    int OnPaint() override { return 0; }
    void OnKillFocus(uintptr_t) override {}
    void OnSetFocus(uintptr_t) override {}
    int OnSetCursor(uintptr_t, int, int) override { return 0; }
    bool OnKey(uint32_t, uint32_t, int, bool) override { return false; }
    bool OnChar(uint32_t, int, bool) override { return false; }
    bool OnMouse(uint32_t, uint32_t, int, int, int) override { return false; }
    void StartupFlow() override {}
    void Suspend() override {}
    // Only counts, so a test can tell that a frame was asked for without one being run.
    void FrameTick() override { ++ticks; }
    void OnFormCommandMessage() override {}
    bool HasPauseForm() const override { return false; }
    void Pause() override {}

    std::vector<std::string> forms;
    int ticks = 0;

  protected:
    // Notes the name and skips the form's block. The block has to be taken off the stream, since
    // the definitions are read on from where this leaves it.
    bool ReadForm(const String& name, Stream& stream) override
    {
        forms.push_back(name.c_str());
        return SkipBlock(stream);
    }
};

class GameEngineTest : public ::testing::Test, public EngineFixture
{
  protected:
    GameEngineTest() : EngineFixture(kGame) {}

    // Gives an engine that has not been initialised, so a test can look at it or use it before
    // Init. The matching backends carry the check value that belongs to this game definition.
    std::unique_ptr<TestEngine> MakeEngine() { return std::make_unique<TestEngine>(MatchingBackends()); }
};

} // namespace

// Init makes the services and reads the game definition in one call; before it the getters answer
// null.
TEST_F(GameEngineTest, InitMakesEveryServiceAndReadsTheDefinitions)
{
    auto engine = MakeEngine();
    EXPECT_EQ(engine->GetGraphics(), nullptr);
    ASSERT_TRUE(engine->Init(window));
    EXPECT_NE(engine->GetGraphics(), nullptr);
    EXPECT_NE(engine->GetGraphicsSystem(), nullptr);
    EXPECT_NE(engine->GetResourceSystem(), nullptr);
    EXPECT_NE(engine->GetSoundManager(), nullptr);
    EXPECT_NE(engine->GetTextureManager(), nullptr);
    EXPECT_NE(engine->GetMeshCache(), nullptr);
    EXPECT_NE(engine->GetWorld(), nullptr);
    EXPECT_EQ(engine->GetWindow(), &window);
    EXPECT_STREQ(engine->GetTimeOfDay()->GetName().c_str(), "Noon");
    // The preferences' 0.8 and 0.9, on the manager's own scale.
    EXPECT_LT(engine->GetSoundManager()->GetMusicVolume(), engine->GetSoundManager()->GetSoundVolume());
    EXPECT_TRUE(engine->IsSideScrollMode());
    EXPECT_FLOAT_EQ(engine->GetZScaleStart(), 50.0f);
    EXPECT_EQ(engine->GetLevelCount(), 3);
    // Valid indexes run from 0 to 2; the count itself already gives null and no error.
    EXPECT_EQ(engine->GetLevel(3), nullptr);
    EXPECT_EQ(engine->FindLevel("MainMenu"), engine->GetLevel(2));
    EXPECT_EQ(engine->forms, std::vector<std::string>{"MainMenu"});
    EXPECT_EQ(engine->GetClientWidth(), 800);
    EXPECT_EQ(engine->GetClientHeight(), 600);
    // No preferences have been saved, so full screen is the default.
    EXPECT_FALSE(engine->GetDisplaySettings().windowed);
    EXPECT_TRUE(engine->GetDisplaySettings().softwareVertexProcessing);
    EXPECT_FALSE(engine->GetDisplaySettings().vsync);
    EXPECT_FALSE(engine->IsSmallDesktop());
}

TEST_F(GameEngineTest, IdleKeepsOneFrameTickQueuedAndTheFrameTimerRunsAFrame)
{
    auto engine = MakeEngine();
    engine->OnIdle(); // no window yet: nothing to post to
    ASSERT_TRUE(engine->Init(window));
    platform::MessageQueue& queue = window.Queue();
    engine->OnIdle();
    // The second call finds the tick still queued and adds none, so idling cannot fill the queue
    // however often it happens.
    engine->OnIdle();
    EXPECT_EQ(queue.PostedCount(), 1u);
    EXPECT_TRUE(queue.IsQueued(platform::kMsgFrameTick));

    // Timer 1001 runs the frame directly and not through the queue: nothing takes messages out
    // here, yet ticks reaches 1. Any other timer id is left unhandled.
    EXPECT_TRUE(engine->OnTimer(1001));
    EXPECT_FALSE(engine->OnTimer(1002));
    EXPECT_EQ(engine->ticks, 1);
    // In the Win32 convention a result other than zero says the background is taken care of, so
    // nothing is painted over the frame.
    EXPECT_EQ(engine->OnEraseBackground(0), 1);
    EXPECT_EQ(engine->OnSize(0, 800, 600), 0);
}

// Release may come before any Init, after one, or twice in a row, and afterwards the getters
// answer as they did at the start.
TEST_F(GameEngineTest, ReleaseEmptiesEverythingAndMayRunAgain)
{
    auto engine = MakeEngine();
    engine->Release(); // before any Init
    ASSERT_TRUE(engine->Init(window));
    ASSERT_TRUE(engine->Init(window)); // a second Init releases the first
    // Three and not six: the levels of the first Init were dropped before the second read them
    // again.
    EXPECT_EQ(engine->GetLevelCount(), 3);
    engine->Release();
    engine->Release();
    EXPECT_EQ(engine->GetGraphics(), nullptr);
    EXPECT_EQ(engine->GetGraphicsSystem(), nullptr);
    EXPECT_EQ(engine->GetResourceSystem(), nullptr);
    EXPECT_EQ(engine->GetSoundManager(), nullptr);
    EXPECT_EQ(engine->GetWorld(), nullptr);
    EXPECT_EQ(engine->GetTimeOfDay(), nullptr);
    EXPECT_EQ(engine->GetLevelCount(), 0);
    EXPECT_EQ(engine->GetWindow(), nullptr);
}

TEST_F(GameEngineTest, ADeviceThatCannotBeMadeLeavesNothingBehind)
{
    // Makes the fixture's graphics device fail, which is one of the first things Init needs.
    failDevice = true;
    auto engine = MakeEngine();
    {
        // Catches the error box, so that no real one waits for an answer while the test runs.
        test_support::DialogCapture boxes;
        EXPECT_THROW(engine->Init(window), RaisedError);
    }
    EXPECT_EQ(engine->GetResourceSystem(), nullptr); // nothing after the device was made
    EXPECT_EQ(engine->GetWorld(), nullptr);
    // Init was left by an exception halfway, so Release meets services that were never made.
    engine->Release();
    engine->Release();
    EXPECT_EQ(engine->GetGraphicsSystem(), nullptr);
}

// A desktop counts as small when its width is at most 800 or its height at most 600. 1024x600 is
// small by its height alone and 800x900 by its width alone, while 801x601 is just past both
// limits.
TEST_F(GameEngineTest, ASmallDesktopIsNoticed)
{
    struct Case
    {
        int width, height;
        bool small;
    } cases[] = {{800, 600, true}, {1024, 600, true}, {800, 900, true}, {801, 601, false}};
    for (const Case& c : cases)
    {
        desktopWidth = c.width;
        desktopHeight = c.height;
        // A new engine for each case, since the desktop size is asked for during Init.
        auto engine = MakeEngine();
        ASSERT_TRUE(engine->Init(window));
        EXPECT_EQ(engine->IsSmallDesktop(), c.small) << c.width << "x" << c.height;
    }
}

// A definition that fails its check is fatal: one message box, then the end of the process with
// code -1. Under the capture that end arrives as an ExitCalled exception, so the test can go on.
TEST_F(GameEngineTest, ABadGameDefEndsTheProcessFromInit)
{
    auto engine = std::make_unique<TestEngine>(Backends()); // a check value that does not match
    test_support::DialogCapture boxes;
    try
    {
        engine->Init(window);
        // Reached only if Init returns at all, whatever its result.
        ADD_FAILURE() << "Init went on";
    }
    catch (const test_support::ExitCalled& exit)
    {
        EXPECT_EQ(exit.code, -1);
    }
    // An ASSERT, because the next line reads the first box.
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_TRUE(boxes.boxes[0].text.starts_with("Invalid Game Definition in ")) << boxes.boxes[0].text;
    engine->Release();
}

// The real window under SDL's offscreen driver (unless another is chosen).
TEST_F(GameEngineTest, FullScreenIsTheDesktopWithTheImageScaledInItsAspect)
{
    // The last argument 0 keeps a driver already set in the environment.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    EngineBackends b = Backends();
    b.graphicsWindow = nullptr; // the platform window's own
    b.definitionCheck = MatchingBackends().definitionCheck;
    // Declared before the window, which holds a pointer to it, so the window is destroyed first.
    TestEngine engine(std::move(b));
    EngineWindow real("Korvanta test", &engine);
    try
    {
        ASSERT_TRUE(real.Init());
    }
    catch (const RaisedError& error)
    {
        // A machine that can open no window is no failure of the engine by itself; the macro
        // decides between skipping and failing and shows the reason.
        KORVANTA_SKIP_OR_FAIL("no window: " << error.GetText() << " "
                                            << real.GetMainWindow().GetLastError());
    }
    platform::Window* platformWindow = real.GetMainWindow().GetPlatformWindow();
    ASSERT_NE(platformWindow, nullptr);
    ASSERT_TRUE(platformWindow->IsFullScreen()); // no preference asked for a window
    const platform::ImageRect image = platformWindow->GetImageRect();
    // A 4:3 image in whole pixels, compared without division: 1024x768 gives 3072 on both sides.
    EXPECT_EQ(image.width * 3, image.height * 4);
    EXPECT_GE(image.x, 0);
    EXPECT_GE(image.y, 0);
    EXPECT_TRUE(image.x == 0 || image.y == 0); // bars on two sides at most
    // The game goes on working in 800 units across, however large the image is shown.
    EXPECT_EQ(engine.GetClientWidth(), 800);

    // Hidden for the fatal-error box, full screen is left first.
    real.GetMainWindow().Hide();
    EXPECT_FALSE(platformWindow->IsFullScreen());
    EXPECT_FALSE(platformWindow->IsVisible());
    // Releases the engine while the window object still exists, so the check below can see the
    // graphics gone before either is destroyed.
    real.ReleaseGame();
    EXPECT_EQ(engine.GetGraphics(), nullptr);
}

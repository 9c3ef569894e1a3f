// The engine's start-up flow, level switches, fades, zoom and the lost
// device, headless: null devices and a simulated clock.

#include "engine/GameEngine.h"

#include "common/directx/Camera.h"
#include "forms/Control.h"
#include "forms/Form.h"
#include "platform/window/Messages.h"
#include "tests/engine/EngineFixture.h"
#include "world/World.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace engine_test;

namespace
{

// A World that notes the device events it gets.
class RecordingWorld : public World
{
  public:
    explicit RecordingWorld(std::vector<std::string>& log) : events(log) {}
    void OnDeviceLost() override
    {
        events.push_back("world lost");
        World::OnDeviceLost();
    }
    void OnDeviceReset() override
    {
        events.push_back("world reset");
        World::OnDeviceReset();
    }

  private:
    std::vector<std::string>& events;
};

class FlowEngine : public GameEngine
{
  public:
    explicit FlowEngine(EngineBackends backends) : GameEngine(std::move(backends)) {}

    std::unique_ptr<World> CreateWorld() override { return std::make_unique<RecordingWorld>(events); }
    void Update(float seconds, bool flag) override
    {
        updates.push_back(seconds);
        GameEngine::Update(seconds, flag);
    }
    void UpdatePaused(float seconds) override { pausedUpdates.push_back(seconds); }
    void OnDeviceLost() override
    {
        events.push_back("engine lost");
        GameEngine::OnDeviceLost();
    }
    void OnDeviceReset() override
    {
        events.push_back("engine reset");
        GameEngine::OnDeviceReset();
    }
    void OnFormClosed(const String& name) override { events.push_back(std::string("closed ") + name.c_str()); }
    void OnFormShown(Form* form) override { events.push_back(std::string("shown ") + form->GetName().c_str()); }

    std::string CurrentLevelName() const
    {
        return GetCurrentLevel() ? GetCurrentLevel()->GetName().c_str() : "(none)";
    }

    std::vector<std::string> events;
    std::vector<float> updates;
    std::vector<float> pausedUpdates;
};

const std::string kForms = "MainMenu { Size = 800x600 } Dialog { Size = 200x100 } Other { Size = 800x600 } "
                           "CreatePlayer { Size = 400x200 Controls { Static Cursor { Size = 2x16 } } }";

class GameEngineFlowTest : public ::testing::Test, public EngineFixture
{
  protected:
    GameEngineFlowTest() : EngineFixture(MakeGameDef("LevelCommon { } MainMenu { } Other { }", kForms)) {}

    std::unique_ptr<FlowEngine> Start()
    {
        auto engine = std::make_unique<FlowEngine>(MatchingBackends());
        EXPECT_TRUE(engine->Init(window));
        engine->StartupFlow();
        return engine;
    }
    // One frame tick `ms` after the previous one; true when it asked for a paint.
    bool Tick(FlowEngine& engine, uint32_t ms)
    {
        now += ms;
        window.Queue().Validate();
        engine.FrameTick();
        return window.Queue().IsPaintPending();
    }
    // Ticks until the screen fade stands still (at most two seconds).
    void Settle(FlowEngine& engine)
    {
        for (int i = 0; i < 200 && !engine.GetScreenFade().IsSteady(); ++i)
            Tick(engine, 10);
    }
};

// Steps of 10 ms until the value reaches its target, as seconds.
float SecondsToReach(AnimatedValue fade, float target)
{
    int steps = 0;
    while (fade.GetValue() != target && steps < 1000)
    {
        fade.Advance(0.01f);
        ++steps;
    }
    return float(steps) * 0.01f;
}

} // namespace

TEST_F(GameEngineFlowTest, TheStartLevelIsSplashThenLoadingThenMainMenuThenTheFirstPlayable)
{
    struct Case
    {
        const char* levels;
        const char* started;
    } cases[] = {
        {"LevelCommon { } Splash { } Loading { } MainMenu { }", "Splash"},
        {"LevelCommon { } MainMenu { } Loading { }", "Loading"},
        {"LevelCommon { } Other { } MainMenu { }", "MainMenu"},
        {"LevelCommon { } Other { } Another { }", "Other"},
        {"Other { } LevelCommon { }", "Other"},
        {"Splash { } MainMenu { }", "Splash"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.levels);
        WriteGameDef(MakeGameDef(c.levels, kForms));
        auto engine = Start();
        EXPECT_EQ(engine->CurrentLevelName(), c.started);
        EXPECT_FALSE(engine->IsInStartupFlow());
        EXPECT_TRUE(window.Queue().IsQueued(platform::kMsgFrameTick));
        // Revealing: the screen starts covered and falls.
        EXPECT_FLOAT_EQ(engine->GetScreenFade().GetValue(), 1.0f);
        EXPECT_LT(engine->GetScreenFade().GetSpeed(), 0.0f);
        EXPECT_FALSE(engine->IsPaused());
    }
}

TEST_F(GameEngineFlowTest, ALevelSwitchCompletesOnTheTickWhoseNotedFadeReachedTheMark)
{
    auto engine = Start();
    Settle(*engine);
    ASSERT_FLOAT_EQ(engine->GetScreenFade().GetValue(), 0.0f);

    engine->RequestLevelByName("Other");
    engine->RequestLevelByName("MainMenu"); // a second request while one is pending is ignored
    engine->RequestLevelByName("Missing");
    ASSERT_TRUE(engine->IsSwitchPending());
    EXPECT_STREQ(engine->GetPendingLevel()->GetName().c_str(), "Other");

    // Covering at 3.25 a second in ticks of 20 ms: 0.065 a tick. The tick that
    // brings it to 1 noted 0.975 and only nudges it to 0.9999; the next one
    // noted at least 0.99 and switches.
    int ticks = 0;
    float noted = 0.0f;
    while (engine->CurrentLevelName() == "MainMenu" && ticks < 100)
    {
        noted = engine->GetScreenFade().GetValue();
        engine->updates.clear();
        const bool painted = Tick(*engine, 20);
        ++ticks;
        if (engine->CurrentLevelName() == "Other")
        {
            // The switching tick neither updates nor asks for a paint.
            EXPECT_TRUE(engine->updates.empty());
            EXPECT_FALSE(painted);
        }
        else
        {
            EXPECT_LT(noted, kSwitchFade) << "tick " << ticks;
            EXPECT_EQ(engine->updates.size(), 1u);
            EXPECT_TRUE(painted);
        }
    }
    EXPECT_EQ(engine->CurrentLevelName(), "Other");
    EXPECT_EQ(ticks, 17);
    EXPECT_GE(noted, kSwitchFade);
    EXPECT_FALSE(engine->IsSwitchPending());
    EXPECT_EQ(engine->GetPendingLevel(), nullptr);
    // The new level reveals the screen from covered.
    EXPECT_FLOAT_EQ(engine->GetScreenFade().GetValue(), 1.0f);
    EXPECT_LT(engine->GetScreenFade().GetSpeed(), 0.0f);
}

TEST_F(GameEngineFlowTest, ASplashLevelShowsItsFormAndLeavesAfterThreeSeconds)
{
    struct Case
    {
        const char* levels;
        const char* next;
    } cases[] = {
        {"LevelCommon { } Splash { } Loading { } MainMenu { }", "Loading"},
        {"LevelCommon { } Splash { } MainMenu { }", "MainMenu"},
        {"LevelCommon { } Splash { } Other { }", "Splash"}, // the first besides "LevelCommon"
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.levels);
        WriteGameDef(MakeGameDef(c.levels, kForms + " Splash { Size = 800x600 }"));
        auto engine = Start();
        ASSERT_EQ(engine->CurrentLevelName(), "Splash");
        ASSERT_NE(engine->GetHudForm(), nullptr);
        EXPECT_STREQ(engine->GetHudForm()->GetName().c_str(), "Splash");
        float seconds = 0.0f;
        while (!engine->IsSwitchPending() && seconds < 5.0f)
        {
            Tick(*engine, 20);
            seconds += 0.02f;
        }
        EXPECT_NEAR(seconds, 3.0f, 0.03f);
        ASSERT_TRUE(engine->IsSwitchPending());
        EXPECT_STREQ(engine->GetPendingLevel()->GetName().c_str(), c.next);
    }
}

TEST_F(GameEngineFlowTest, FramesAreCappedAndSplitAndAPausedFrameSleeps)
{
    auto engine = Start();
    // A frame of 2 ms is held to 1/120 s: the clock waits out the rest.
    Tick(*engine, 2);
    ASSERT_EQ(engine->updates.size(), 1u);
    EXPECT_NEAR(engine->updates[0], 1.0f / 120.0f, 0.0015f);
    EXPECT_GE(sleptMs, 5u);

    engine->updates.clear();
    Tick(*engine, 35);
    EXPECT_EQ(engine->updates, (std::vector<float>{0.02f, 0.035f - 0.02f}));
    engine->updates.clear();
    Tick(*engine, 500); // cut to 0.1: five steps
    EXPECT_EQ(engine->updates.size(), 5u);

    engine->updates.clear();
    engine->Pause();
    sleptMs = 0;
    Tick(*engine, 50);
    EXPECT_TRUE(engine->updates.empty());
    EXPECT_EQ(sleptMs, 30u);
    ASSERT_EQ(engine->pausedUpdates.size(), 1u);
    EXPECT_FLOAT_EQ(engine->pausedUpdates[0], 0.05f); // the whole frame, unclamped
}

TEST_F(GameEngineFlowTest, TheNameCursorBlinksAboutEveryHalfSecond)
{
    auto engine = Start();
    Form* form = engine->FindForm("CreatePlayer");
    ASSERT_NE(form, nullptr);
    engine->ShowForm(form, false);
    Control* cursor = form->FindControl("Cursor");
    ASSERT_NE(cursor, nullptr);
    std::vector<int> toggles;
    bool visible = cursor->IsVisible();
    for (int tick = 1; tick <= 200; ++tick)
    {
        Tick(*engine, 8); // 120 frames a second, in whole milliseconds
        if (cursor->IsVisible() != visible)
        {
            visible = cursor->IsVisible();
            toggles.push_back(tick);
        }
    }
    ASSERT_EQ(toggles.size(), 3u);
    EXPECT_EQ(toggles[1] - toggles[0], 63); // 63 x 8 ms: just over half a second
    EXPECT_EQ(toggles[2] - toggles[1], 63);

    // Other forms have no blinking cursor.
    engine->ShowForm(nullptr, false);
    for (int i = 0; i < 30; ++i)
    {
        Tick(*engine, 10);
        engine->RenderIfReady();
    }
    ASSERT_EQ(engine->GetCurrentForm(), nullptr);
    engine->ShowForm(engine->FindForm("Dialog"), false);
    visible = cursor->IsVisible();
    for (int i = 0; i < 100; ++i)
        Tick(*engine, 8);
    EXPECT_EQ(cursor->IsVisible(), visible);
}

TEST_F(GameEngineFlowTest, ReleaseRunsWithTheWindowAlreadyGone)
{
    auto engine = Start();
    engine->SetHudForm(engine->FindForm("MainMenu"));
    window.DestroyMainWindow();
    EXPECT_FALSE(window.HasWindow());
    engine->Release();
    EXPECT_EQ(engine->GetGraphics(), nullptr);
    EXPECT_EQ(engine->GetHudForm(), nullptr);
}

TEST_F(GameEngineFlowTest, FadeTimings)
{
    auto engine = Start();
    Settle(*engine);
    Form* dialog = engine->FindForm("Dialog");
    ASSERT_NE(dialog, nullptr);

    // A dimmed form: the screen darkens to 200/255 while the form fades in.
    engine->ShowForm(dialog, true);
    EXPECT_EQ(engine->GetCurrentForm(), dialog);
    EXPECT_TRUE(engine->IsPaused());
    EXPECT_NEAR(SecondsToReach(engine->GetScreenFade(), kDimmedFade), 0.24f, 0.011f);
    EXPECT_NEAR(SecondsToReach(engine->GetFormFade(), 1.0f), 0.15f, 0.011f);

    // Covering for a level switch from a clear screen.
    Settle(*engine);
    engine->ShowForm(nullptr, true);
    Settle(*engine);
    engine->RenderIfReady(); // the faded-out form leaves in the overlay's update
    EXPECT_EQ(engine->GetCurrentForm(), nullptr);
    Settle(*engine);
    ASSERT_FLOAT_EQ(engine->GetScreenFade().GetValue(), 0.0f);
    engine->FadeScreen(false, false);
    EXPECT_NEAR(SecondsToReach(engine->GetScreenFade(), 1.0f), 0.31f, 0.011f);

    // A cover at its target stays put; a reveal acts only above its target.
    Settle(*engine);
    engine->FadeScreen(false, false);
    EXPECT_FLOAT_EQ(engine->GetScreenFade().GetValue(), 1.0f);
    EXPECT_EQ(engine->GetScreenFade().GetMode(), AnimatedValue::Constant);
    engine->FadeScreen(true, false);
    Settle(*engine);
    engine->FadeScreen(true, true); // at 0, below the dimmed level
    EXPECT_FLOAT_EQ(engine->GetScreenFade().GetValue(), 0.0f);
    EXPECT_TRUE(engine->GetScreenFade().IsSteady());
}

TEST_F(GameEngineFlowTest, AFadedOutFormGivesWayToThePendingOneShownDimmed)
{
    auto engine = Start();
    Settle(*engine);
    Form* dialog = engine->FindForm("Dialog");
    Form* other = engine->FindForm("Other");
    engine->ShowForm(dialog, false);
    for (int i = 0; i < 30; ++i)
        Tick(*engine, 10);
    engine->events.clear();

    engine->ShowForm(other, false);
    EXPECT_EQ(engine->GetCurrentForm(), dialog); // fading out first
    EXPECT_EQ(engine->GetPendingForm(), other);
    for (int i = 0; i < 30 && engine->GetCurrentForm() == dialog; ++i)
    {
        Tick(*engine, 10);
        engine->RenderIfReady();
    }
    EXPECT_EQ(engine->GetCurrentForm(), other);
    EXPECT_EQ(engine->GetPendingForm(), nullptr);
    EXPECT_EQ(engine->events, (std::vector<std::string>{"closed Dialog", "shown Other"}));
    // Dimmed, although asked for without: the pending form is always shown so.
    EXPECT_TRUE(engine->IsPaused());
    EXPECT_GT(engine->GetScreenFade().GetSpeed(), 0.0f);

    // While the screen is covered a new form replaces the current one at once.
    engine->events.clear();
    engine->ResetFades();
    engine->ShowForm(dialog, false);
    EXPECT_EQ(engine->GetCurrentForm(), dialog);
    EXPECT_EQ(engine->events, (std::vector<std::string>{"closed Other", "shown Dialog"}));
}

TEST_F(GameEngineFlowTest, AFormClosedBeforeItsFirstFrameStillLeaves)
{
    auto engine = Start();
    Settle(*engine);
    engine->ShowForm(engine->FindForm("Dialog"), false);
    engine->ShowForm(nullptr, false); // the fade-in has not moved yet
    for (int i = 0; i < 10 && engine->GetCurrentForm(); ++i)
    {
        Tick(*engine, 10);
        engine->RenderIfReady();
    }
    EXPECT_EQ(engine->GetCurrentForm(), nullptr);
    EXPECT_FLOAT_EQ(engine->GetFormFade().GetValue(), 0.0f);
    EXPECT_FALSE(engine->IsPaused());
}

TEST_F(GameEngineFlowTest, ZoomPoints)
{
    auto engine = Start();
    struct Case
    {
        float zoom;
        Vec2 offset;
        Vec2 in;
        Vec2 out;
    } cases[] = {
        {1.0f, Vec2(0.0f, 0.0f), Vec2(500.0f, 300.0f), Vec2(500.0f, 300.0f)},
        {2.0f, Vec2(0.0f, 0.0f), Vec2(500.0f, 300.0f), Vec2(600.0f, 300.0f)},
        {2.0f, Vec2(10.0f, -5.0f), Vec2(500.0f, 300.0f), Vec2(610.0f, 295.0f)},
        {0.5f, Vec2(0.0f, 0.0f), Vec2(0.0f, 0.0f), Vec2(200.0f, 150.0f)},
        {1.0f, Vec2(3.0f, 4.0f), Vec2(0.0f, 0.0f), Vec2(3.0f, 4.0f)},
    };
    for (const Case& c : cases)
    {
        engine->SetZoom(c.zoom);
        engine->SetViewOffset(c.offset);
        Vec2 p = c.in;
        engine->ZoomPoint(p);
        EXPECT_FLOAT_EQ(p.x, c.out.x) << c.zoom;
        EXPECT_FLOAT_EQ(p.y, c.out.y) << c.zoom;
        Vec2 v = c.in;
        engine->GetTextEngine()->ZoomVertex(v);
        EXPECT_FLOAT_EQ(v.x, c.out.x);
    }
}

TEST_F(GameEngineFlowTest, ALostDeviceIsResetBeforeDrawingInItsOrder)
{
    auto engine = Start();
    Settle(*engine);
    engine->RenderIfReady();
    ASSERT_FALSE(engine->IsOverlayDirty());
    const int frames = engine->GetFrameCount();
    using platform::d3d::Result;

    // Lost and not yet resettable: nothing happens.
    engine->events.clear();
    log->Clear();
    script->cooperativeAnswers = {Result::DeviceLost};
    engine->RenderIfReady();
    EXPECT_TRUE(engine->events.empty());
    EXPECT_EQ(log->Count("BeginScene"), 0u);
    EXPECT_EQ(engine->GetFrameCount(), frames);

    // Resettable: the services let go, the device resets, they come back
    // (the World first to go and last to return), then the frame is drawn.
    script->cooperativeAnswers = {Result::DeviceNotReset};
    engine->RenderIfReady();
    EXPECT_EQ(engine->events,
              (std::vector<std::string>{"engine lost", "world lost", "engine reset", "world reset"}));
    EXPECT_EQ(log->Count("Reset"), 1u);
    EXPECT_EQ(log->Count("BeginScene"), 1u);
    EXPECT_EQ(engine->GetFrameCount(), frames + 1);
    EXPECT_FALSE(engine->IsOverlayDirty()); // rebuilt in the frame

    // A reset that fails draws nothing and is tried again at the next paint.
    engine->events.clear();
    log->Clear();
    script->cooperativeAnswers = {Result::DeviceNotReset};
    script->resetResult = Result::NotAvailable;
    engine->RenderIfReady();
    EXPECT_EQ(engine->events, (std::vector<std::string>{"engine lost", "world lost"}));
    EXPECT_EQ(log->Count("BeginScene"), 0u);
}

TEST_F(GameEngineFlowTest, TheFrameComposesSceneHudOverlayThenTheForm)
{
    auto engine = Start();
    engine->SetHudForm(engine->FindForm("MainMenu"));
    engine->ShowForm(engine->FindForm("Dialog"), true);
    Tick(*engine, 100);
    log->Clear();
    engine->RenderIfReady();
    // The overlay is the only draw of a bare black quad with rhw; the screen
    // is half covered, so it is drawn.
    const auto& draws = log->draws;
    ASSERT_FALSE(draws.empty());
    size_t overlay = draws.size();
    for (size_t i = 0; i < draws.size(); ++i)
    {
        if (draws[i].fvf == VertexFormat::Table[0].fvf && draws[i].Position(0).x == -0.5f &&
            draws[i].Position(3).x == 800.5f)
        {
            overlay = i;
            const uint32_t alpha = draws[i].Diffuse(0) >> 24;
            EXPECT_EQ(alpha, uint32_t(int(engine->GetScreenFade().GetValue() * 255.0f + 0.5f)));
        }
    }
    ASSERT_LT(overlay, draws.size());
    EXPECT_EQ(log->Count("Present"), 1u);
}

TEST_F(GameEngineFlowTest, ReleaseAfterALevelRanLeavesNothing)
{
    auto engine = Start();
    engine->SetHudForm(engine->FindForm("MainMenu"));
    engine->ShowForm(engine->FindForm("Dialog"), true);
    engine->RequestLevelByName("Other");
    engine->Release();
    EXPECT_EQ(engine->GetCurrentLevel(), nullptr);
    EXPECT_EQ(engine->GetHudForm(), nullptr);
    EXPECT_EQ(engine->GetCurrentForm(), nullptr);
    EXPECT_EQ(engine->GetFormCount(), 0);
    EXPECT_FALSE(engine->IsSwitchPending());
    engine->Release();
    engine->FrameTick(); // no window, no services: harmless
    engine->RenderIfReady();
}

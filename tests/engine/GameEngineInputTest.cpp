// Pausing and the routing of keys, characters and the mouse, headless.

#include "engine/GameEngine.h"

#include "forms/Form.h"
#include "forms/Static.h"
#include "platform/window/Messages.h"
#include "tests/engine/EngineFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace engine_test;
using namespace platform;

namespace
{

// Press covers the whole client area, so any click that reaches the HUD is taken. Dialog spans 300
// to 500 across and 250 to 350 down and has no controls, so the click at (400, 300) falls on it
// without being taken.
const std::string kForms = "MainMenu { Size = 800x600 Controls { Button Press { Size = 800x600 Action = \"Hud\" } } } "
                           "Dialog { Position = (300, 250) Size = 200x100 } "
                           "GamePaused { Size = 400x200 } "
                           "Escape { Size = 400x200 } "
                           "CreatePlayer { Size = 400x200 Controls { Static PlayerName { Size = 200x20 } } }";

class GameEngineInputTest : public ::testing::Test, public EngineFixture
{
  protected:
    GameEngineInputTest() : EngineFixture(MakeGameDef("LevelCommon { } MainMenu { }", kForms)) {}

    // The level is settled before the HUD form is shown, so each test begins with an active
    // engine, no fade running and no current form.
    std::unique_ptr<GameEngine> Start()
    {
        auto engine = std::make_unique<GameEngine>(MatchingBackends());
        EXPECT_TRUE(engine->Init(window));
        engine->StartupFlow();
        Settle(*engine);
        engine->ShowHudFormByName("MainMenu");
        return engine;
    }
    // The cast is unchecked and relies on the fixture having made its main window as a
    // ScriptedWindow. It is needed to reach the scripted focus.
    ScriptedWindow& Scripted() { return static_cast<ScriptedWindow&>(window.GetMainWindow()); }
    bool KeyDown(GameEngine& engine, uint32_t key) { return engine.OnKey(kMsgKeyDown, key, 1, false); }
    bool Click(GameEngine& engine) { return engine.OnMouse(kMsgLButtonDown, 1, 0, 400, 300); }
};

} // namespace

TEST_F(GameEngineInputTest, SpaceAndPPauseAndResumeOnlyThroughThePauseForm)
{
    // Each case gets its own engine, so nothing carries over. In the two cases with the dimmed
    // form it is the dialog that keeps the game paused: the key is answered false and the dialog
    // stays.
    struct Case
    {
        const char* what;
        bool pauseForm;  // a pause form is set
        bool dimmed;     // a dimmed form other than the pause form is open
        uint32_t key;
        bool answer;
        bool pausedAfter;
        const char* formAfter;
    } cases[] = {
        {"P without a pause form", false, false, 'P', false, false, "(none)"},
        {"P with a pause form", true, false, 'P', true, true, "GamePaused"},
        {"Space with a pause form", true, false, ' ', true, true, "GamePaused"},
        {"P over a dimmed form", true, true, 'P', false, true, "Dialog"},
        {"P over a dimmed form, no pause form", false, true, 'P', false, true, "Dialog"},
        {"another key", true, false, 'Q', false, false, "(none)"},
        {"Escape, no escape form", true, false, 27, false, false, "(none)"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto engine = Start();
        if (c.pauseForm)
            engine->SetPauseForm(engine->FindForm("GamePaused"));
        if (c.dimmed)
        {
            engine->ShowFormByName("Dialog", true);
            Settle(*engine);
        }
        EXPECT_EQ(KeyDown(*engine, c.key), c.answer);
        // The answer is taken before this, but the form name only after it, so that a form on its
        // way in or out has arrived.
        Settle(*engine);
        EXPECT_EQ(engine->IsPaused(), c.pausedAfter);
        EXPECT_EQ(CurrentFormName(*engine), c.formAfter);
    }
}

TEST_F(GameEngineInputTest, TheSecondPResumesAndClosesThePauseForm)
{
    auto engine = Start();
    engine->SetPauseForm(engine->FindForm("GamePaused"));
    ASSERT_TRUE(KeyDown(*engine, 'P'));
    Settle(*engine);
    ASSERT_EQ(CurrentFormName(*engine), "GamePaused");
    EXPECT_TRUE(KeyDown(*engine, 'P'));
    // The game resumes at once, while the pause form is still fading out; the form is gone only
    // after the settling below.
    EXPECT_FALSE(engine->IsPaused());
    Settle(*engine);
    EXPECT_EQ(CurrentFormName(*engine), "(none)");
    // Key-ups are nobody's.
    EXPECT_FALSE(engine->OnKey(kMsgKeyUp, 'P', 1, true));
    EXPECT_FALSE(engine->IsPaused());
}

TEST_F(GameEngineInputTest, EscapeOpensTheEscapeFormOnlyWhenEnabledAndIsNeverAnsweredTrue)
{
    for (bool enabled : {false, true})
    {
        SCOPED_TRACE(enabled);
        auto engine = Start();
        engine->SetEscapeForm(engine->FindForm("Escape"), enabled);
        // The answer is false even when the form opens, so it cannot be used to tell whether
        // Escape had an effect. The form and the pause tell that.
        EXPECT_FALSE(KeyDown(*engine, 27));
        EXPECT_EQ(CurrentFormName(*engine), enabled ? "Escape" : "(none)");
        EXPECT_EQ(engine->IsPaused(), enabled);
    }
}

TEST_F(GameEngineInputTest, FocusLossPausesOnlyWithAPauseForm)
{
    auto engine = Start();
    // Without a pause form there would be nothing on screen to resume from, and the loss of focus
    // leaves the game running.
    engine->OnKillFocus(0);
    EXPECT_FALSE(engine->IsPaused());
    engine->SetPauseForm(engine->FindForm("GamePaused"));
    engine->OnKillFocus(0);
    EXPECT_TRUE(engine->IsPaused());
    EXPECT_EQ(CurrentFormName(*engine), "GamePaused");
    // Every level request forgets the pause form and resumes.
    engine->RequestLevelByName("MainMenu");
    EXPECT_EQ(engine->GetPauseForm(), nullptr);
    EXPECT_FALSE(engine->IsPaused());
}

TEST_F(GameEngineInputTest, ClicksReachTheHudWhileAFormFadesInAndNotOnceItHasOpened)
{
    auto engine = Start();
    EXPECT_TRUE(Click(*engine)); // the HUD's button covers the client area
    engine->ShowFormByName("Dialog", false);
    // This guards the premise of the next check: if the fade were already over, the click would be
    // testing the other rule.
    ASSERT_FALSE(engine->GetFormFade().IsSteady());
    EXPECT_TRUE(Click(*engine)); // still fading: the HUD's
    Settle(*engine);
    EXPECT_FALSE(Click(*engine)); // the dialog does not take it and the HUD is not asked

    // While paused the HUD gets nothing, fading or not.
    engine->OnFormCommand(false, "Continue");
    Settle(*engine);
    // The same form is opened as before, this time dimmed. The fade is running again, so only the
    // pause can explain why the click is refused.
    engine->ShowFormByName("Dialog", true);
    ASSERT_FALSE(engine->GetFormFade().IsSteady());
    EXPECT_FALSE(Click(*engine));
}

TEST_F(GameEngineInputTest, MouseInputWithoutTheFocusIsIgnoredButRestartsTheIdleTime)
{
    auto engine = Start();
    // The simulated clock is moved by hand, and FrameTick turns the difference into idle time.
    // Without some idle time first, the zero after the click would prove nothing.
    now += 100;
    engine->FrameTick();
    ASSERT_GT(engine->GetIdleTime(), 0.0f);
    Scripted().focus = false;
    EXPECT_FALSE(Click(*engine));
    EXPECT_EQ(engine->GetIdleTime(), 0.0f);
    Scripted().focus = true;
    // The same click is taken once the focus is back, so the refusal above came from the focus
    // alone.
    EXPECT_TRUE(Click(*engine));
}

TEST_F(GameEngineInputTest, InputBeforeTheFirstLevelIsIgnored)
{
    // StartupFlow is deliberately not called here, which leaves the engine initialised but without
    // a level.
    GameEngine engine(MatchingBackends());
    ASSERT_TRUE(engine.Init(window));
    EXPECT_FALSE(engine.IsActive());
    // With a pause form set, the refusals below come from the engine being inactive and not from a
    // missing form.
    engine.SetPauseForm(engine.FindForm("GamePaused"));
    EXPECT_FALSE(KeyDown(engine, 'P'));
    EXPECT_FALSE(engine.OnChar('a', 1, false));
    engine.Pause();
    EXPECT_FALSE(engine.IsPaused());
}

TEST_F(GameEngineInputTest, TheNameTakesTwelveCharactersAndEnterWaitsForTheFadeIn)
{
    auto engine = Start();
    engine->ShowFormByName("CreatePlayer", true);
    Form* form = engine->GetCurrentForm();
    ASSERT_NE(form, nullptr);
    engine->SetPlayerNameText(WString());
    // The queue is emptied first, so a form command found in it later can only come from the Enter
    // keys pressed below.
    window.GetMainWindow().Queue().Clear();
    // Enter while the form fades in is swallowed: nothing is posted.
    ASSERT_FALSE(engine->GetFormFade().IsSteady());
    // The key code 13 is Enter. Its answer is true both during the fade and after it, so only the
    // queue shows the difference.
    EXPECT_TRUE(KeyDown(*engine, 13));
    EXPECT_FALSE(window.GetMainWindow().Queue().IsQueued(kMsgFormCommand));
    Settle(*engine);
    EXPECT_TRUE(KeyDown(*engine, 13));
    EXPECT_TRUE(window.GetMainWindow().Queue().IsQueued(kMsgFormCommand));

    // A control without a font accepts no character; with twelve there,
    // the thirteenth is refused as well.
    engine->SetPlayerNameText(WString("abcdefghijkl"));
    // Both reasons for refusing apply here, the missing font and the full length, and the length
    // of 12 checked next shows that the text was left alone.
    EXPECT_FALSE(engine->OnChar('m', 1, false));
    EXPECT_EQ(static_cast<Static*>(form->FindControl("PlayerName"))->GetText().GetLength(), 12);
    // Removing a character is still possible with the name full, and takes it from 12 to 11.
    EXPECT_TRUE(engine->OnChar(8, 1, false)); // backspace
    EXPECT_EQ(static_cast<Static*>(form->FindControl("PlayerName"))->GetText().GetLength(), 11);
}

// The framework's form helpers, the pop-up message and the menu commands,
// headless: null devices and a simulated clock.

#include "engine/GameEngine.h"

#include "common/directx/SoundManager.h"
#include "forms/Button.h"
#include "forms/Form.h"
#include "forms/Static.h"
#include "platform/window/Messages.h"
#include "tests/engine/EngineFixture.h"
#include "world/WorldItem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

using namespace engine_test;

namespace
{

// The sound manager's volume of a setting.
float ClassVolume(float setting)
{
    // The logarithm maps a setting of 1 to 1, 0.5 to about 0.70, 0.25 to about 0.40 and 0.1 to 0.
    // Smaller settings would come out negative and are held at 0. A setting of 0 gives minus
    // infinity, which std::max also turns into 0.
    return std::max(0.0f, std::log10(setting) + 1.0f);
}

// The text's ASCII letters (all these tests use).
std::string Narrow(const WString& text)
{
    std::string out;
    // Each UTF-16 unit is cut down to one char, which keeps only ASCII intact. A null c_str()
    // stops the loop before its first step, so the result is then an empty string.
    for (const char16_t* c = text.c_str(); c && *c; ++c)
        out += char(*c);
    return out;
}

// The expected numbers in the tests follow from these sizes: the 160x32 of PopUp decides where a
// message is pulled back, and Press at (0, 100) with 100x20 gives the centre for the effect. Each
// slider is 224 wide with a button of 24, and the tests compare its value to within 0.01. A
// changed size or name needs the tests that use it changed too.
const std::string kForms = "MainMenu { Size = 800x600 Controls { Static Label { Size = 200x20 } "
                           "Button Press { Position = (0, 100) Size = 100x20 } } } "
                           "Menu { Size = 300x300 } "
                           "Dialog { Size = 200x100 } "
                           "PopUp { Size = 160x32 TopMargin = 0 LeftMargin = 0 "
                           "  Controls { Static Text { Size = 144x20 } } } "
                           "Options { Size = 400x300 Controls { "
                           "  Slider MusicSlider { Size = 224x32 Controls { Button Music { Size = 24x32 TopMargin = 0 LeftMargin = 0 } } } "
                           "  Slider SfxSlider { Position = (0, 40) Size = 224x32 Controls { Button Sfx { Size = 24x32 TopMargin = 0 LeftMargin = 0 } } } "
                           "  Button CheckboxMute { Position = (0, 80) Size = 32x32 } "
                           "  Button CheckboxFullScreen { Position = (0, 120) Size = 32x32 } } } "
                           "CreatePlayer { Size = 400x200 Controls { Static PlayerName { Size = 200x20 } } } "
                           "CreatePlayerUnique { Size = 400x200 Controls { Static Text { Size = 200x20 } } } "
                           "DeletePlayer { Size = 400x200 Controls { Static PlayerName { Size = 200x20 } } } "
                           "SelectPlayer { Size = 400x200 } "
                           "HighScores { Size = 400x300 Controls { Static PlayerText1 { Size = 200x20 } "
                           "  Static ScoreText1 { Size = 100x20 } Static ScoreText10 { Size = 100x20 } } }";

// GoogleTest builds a new object of this class for each test, so a member that one test sets, such
// as desktopWidth, does not carry over to the next.
class GameEngineFormsTest : public ::testing::Test, public EngineFixture
{
  protected:
    GameEngineFormsTest() : EngineFixture(MakeGameDef("LevelCommon { } MainMenu { }", kForms)) {}

    std::unique_ptr<GameEngine> Start()
    {
        // The caller owns the engine and holds it as a local, so it is destroyed before the
        // fixture whose backends and window it was given. The check below is an EXPECT because the
        // ASSERT macros need a function that returns void.
        auto engine = std::make_unique<GameEngine>(MatchingBackends());
        EXPECT_TRUE(engine->Init(window));
        engine->StartupFlow();
        return engine;
    }
    // Runs the command and lets its forms settle.
    bool Command(GameEngine& engine, const char* command)
    {
        // The answer is kept from before the settling, since it tells only whether the command was
        // handled. Two rounds are needed when a form is already open: the first lets the old one
        // fade out, the second lets its successor fade in.
        const bool handled = engine.OnFormCommand(false, command);
        Settle(engine);
        Settle(engine);
        return handled;
    }
    // The initialiser may use root because it belongs to the base class EngineFixture, which is
    // constructed before this member.
    fs::path saves = root / "Saves";
    static std::string TextOf(Form* form, const char* name)
    {
        Control* control = form->FindControl(name);
        // The cast is valid only after IsStatic() has agreed. A missing control or one of another
        // kind gives "?", so the comparison fails with a readable value instead of a crash. The
        // form itself must not be null.
        return control && control->IsStatic() ? Narrow(static_cast<Static*>(control)->GetText()) : "?";
    }
};

} // namespace

TEST_F(GameEngineFormsTest, NumbersGetThousandsSeparatorsExceptBelowAThousandAndWhenNegative)
{
    // The cases sit on both sides of each new comma: 999 and 1000, then 999999 and 1000000.
    // 2147483647 is the largest 32-bit int. Negative numbers stay unseparated whatever their size,
    // as -5000 shows.
    struct Case
    {
        int number;
        const char* shown;
    } cases[] = {
        {0, "0"},
        {999, "999"},
        {1000, "1,000"},
        {1001, "1,001"},
        {999999, "999,999"},
        {1000000, "1,000,000"},
        {1234567, "1,234,567"},
        {1000000000, "1,000,000,000"},
        {2147483647, "2,147,483,647"},
        {-5000, "-5000"},
        {-1, "-1"},
    };
    auto engine = Start();
    engine->ShowHudFormByName("MainMenu");
    Form* form = engine->GetHudForm();
    ASSERT_NE(form, nullptr);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.number);
        EXPECT_STREQ(Narrow(GameEngine::FormatThousands(c.number)).c_str(), c.shown);
        // The prefix is put before the formatted number, so 1000 becomes "Score: 1,000". The plain
        // setter two lines on writes to the same label and must replace the whole text, prefix
        // included.
        engine->SetControlNumberText(form, "Label", WString("Score: "), c.number);
        EXPECT_EQ(TextOf(form, "Label"), std::string("Score: ") + c.shown);
        engine->SetControlNumber(form, "Label", c.number);
        EXPECT_EQ(TextOf(form, "Label"), c.shown);
    }
    // Missing forms and controls are skipped.
    engine->SetControlText(nullptr, "Label", WString("x"));
    // These calls have no answer to check; the test passes this part by getting through it without
    // a crash.
    engine->SetControlText(form, "Missing", WString("x"));
    engine->SetButtonDisabled(form, "Label", true); // not a button
    engine->SetHudButtonDisabled("Press", true);
    // This has to stop the test on failure, because the next line calls a method through the same
    // pointer.
    ASSERT_NE(form->FindControl("Press"), nullptr);
    EXPECT_TRUE(static_cast<Button*>(form->FindControl("Press"))->IsDisabled());
}

TEST_F(GameEngineFormsTest, APopUpIsPlacedBelowRightOfThePointAndPulledInsideTheClientArea)
{
    // The pop-up is 160 x 32 in a client area of 800 x 600.
    struct Case
    {
        // The margins are the point plus 10 across and 25 down, limited to 800 - 160 - 10 = 630
        // and 600 - 32 - 10 = 558. So (620, 533) lands exactly on both limits, (621, 534) is held
        // there, and (795, 100) would give 805 but is pulled back to 630 while its top stays 125.
        // Each axis is limited on its own.
        int x, y;
        float left, top;
    } cases[] = {
        {100, 100, 110.0f, 125.0f},
        {619, 532, 629.0f, 557.0f}, // the last point with room on both sides
        {620, 533, 630.0f, 558.0f},
        {621, 534, 630.0f, 558.0f},
        {795, 100, 630.0f, 125.0f}, // right side 10 pixels inside
        {100, 595, 110.0f, 558.0f},
        {0, 0, 10.0f, 25.0f},
    };
    auto engine = Start();
    // The message form has to be set first, as PlaceMessageAt takes only a point and moves the
    // form that is set.
    engine->ShowMessageFormByName("PopUp");
    Form* popUp = engine->GetMessageForm();
    ASSERT_NE(popUp, nullptr);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        engine->PlaceMessageAt(c.x, c.y);
        EXPECT_FLOAT_EQ(popUp->GetLeftMargin(), c.left);
        EXPECT_FLOAT_EQ(popUp->GetTopMargin(), c.top);
    }
}

TEST_F(GameEngineFormsTest, APopUpWaitsForItsDelayFadesInAndAReplacementFadesTheOldOneOutFirst)
{
    auto engine = Start();
    engine->ShowMessageFormByName("PopUp");
    Form* popUp = engine->GetMessageForm();
    ASSERT_NE(popUp, nullptr);
    // Steps of 10 ms until the tween reaches `target`; the seconds taken.
    auto secondsUntil = [&](float target)
    {
        int steps = 0;
        // The comparison is exact, so it relies on the tween landing on its end value and not just
        // near it. The limit of 500 steps, or 5 simulated seconds, turns a tween that never
        // arrives into a failed expectation instead of an endless loop.
        while (engine->GetMessageTween().GetValue() != target && steps < 500)
        {
            engine->Update(0.01f, true);
            ++steps;
        }
        return float(steps) * 0.01f;
    };

    // Nothing is shown yet, so the text goes into the control at once, and only its appearance
    // waits for the 0.75 seconds.
    engine->ShowMessage(WString("Hello"), 0.75f);
    EXPECT_EQ(TextOf(popUp, "Text"), "Hello");
    float invisible = 0.0f;
    // This counts the time at exactly zero, including the step that first lifts the value. The
    // limit of 2 seconds again prevents an endless loop.
    while (engine->GetMessageTween().GetValue() == 0.0f && invisible < 2.0f)
    {
        engine->Update(0.01f, true);
        invisible += 0.01f;
    }
    // The tolerance of 0.015 allows for one step of 0.01 more or less plus the rounding of the
    // added floats.
    EXPECT_NEAR(invisible, 0.76f, 0.015f); // the step that ends the delay moves it
    // A whole fade takes about 0.07 seconds, as the later checks show. Its first step was already
    // taken by the loop above, which leaves 0.06.
    EXPECT_NEAR(secondsUntil(1.0f), 0.06f, 0.015f);
    EXPECT_FLOAT_EQ(popUp->GetAlpha(), 1.0f);

    // A replacement waits until the old text has faded out.
    engine->ShowMessage(WString("Other"), 0.0f);
    EXPECT_EQ(TextOf(popUp, "Text"), "Hello");
    EXPECT_NEAR(secondsUntil(0.0f), 0.07f, 0.015f);
    // The text is read right after the step that reached zero, so the swap has to happen in that
    // same update and not one later. The new text then needs a full fade of its own.
    EXPECT_EQ(TextOf(popUp, "Text"), "Other");
    EXPECT_NEAR(secondsUntil(1.0f), 0.07f, 0.015f);

    // The empty text fades it out and nothing follows.
    engine->ShowMessage(WString(), 0.0f);
    EXPECT_NEAR(secondsUntil(0.0f), 0.07f, 0.015f);
    // These steps add 0.2 seconds, almost three times the length of a fade, so a message wrongly
    // left waiting would have become visible by now.
    for (int i = 0; i < 20; ++i)
        engine->Update(0.01f, true);
    EXPECT_EQ(engine->GetMessageTween().GetValue(), 0.0f);

    // Opening a form clears a shown pop-up at once.
    engine->ShowMessage(WString("Tip"), 0.0f);
    // The result is not needed; the call only runs the clock until the message is fully shown, so
    // that opening the form has something to clear.
    secondsUntil(1.0f);
    engine->ShowFormByName("Dialog", false);
    // No update has run since the form was opened, so the value has not moved yet. The negative
    // speed is what shows that the fade-out has started.
    EXPECT_LT(engine->GetMessageTween().GetSpeed(), 0.0f);
}

TEST_F(GameEngineFormsTest, ADimmedFormPausesAndDimsAndClosingItResumes)
{
    auto engine = Start();
    Settle(*engine);
    ASSERT_FALSE(engine->IsPaused());
    // The second argument asks for the dimming and with it the pause. The pause is checked before
    // any update, since it must not wait for the fades.
    engine->ShowFormByName("Dialog", true);
    EXPECT_TRUE(engine->IsPaused());
    Settle(*engine);
    // The two fades are separate: the screen stops part way at kDimmedFade while the form on top
    // of it becomes fully visible.
    EXPECT_FLOAT_EQ(engine->GetScreenFade().GetValue(), kDimmedFade);
    EXPECT_FLOAT_EQ(engine->GetFormFade().GetValue(), 1.0f);

    engine->OnFormCommand(false, "Continue");
    Settle(*engine);
    // The form stops being current only once its fade-out is over, so this is read after settling.
    EXPECT_EQ(engine->GetCurrentForm(), nullptr);
    EXPECT_FALSE(engine->IsPaused());
    EXPECT_FLOAT_EQ(engine->GetScreenFade().GetValue(), 0.0f);
}

TEST_F(GameEngineFormsTest, TheMenuCommandsOpenTheirFormsAndTheOptionsApplyTheSettings)
{
    auto engine = Start();
    Settle(*engine);
    SoundManager* sounds = engine->GetSoundManager();
    ASSERT_NE(sounds, nullptr);

    EXPECT_TRUE(engine->OnFormCommand(false, "Menu"));
    // No other form was open, so the new one is current straight away. Compare the options below,
    // which have to wait for the menu to go.
    EXPECT_STREQ(engine->GetCurrentForm()->GetName().c_str(), "Menu");
    Settle(*engine);
    // Commands of the options answer false while another form is current.
    EXPECT_FALSE(engine->OnFormCommand(false, "Mute"));
    EXPECT_FALSE(engine->OnFormCommand(false, "menu")); // exact case
    EXPECT_FALSE(engine->OnFormCommand(false, "Nothing"));
    EXPECT_TRUE(engine->OnFormCommand(false, "Options"));
    Settle(*engine); // the menu fades out, the options come
    Settle(*engine);
    Form* options = engine->GetCurrentForm();
    ASSERT_NE(options, nullptr);
    ASSERT_STREQ(options->GetName().c_str(), "Options");

    // The lambda captures the variable options by reference. When it is assigned again after the
    // form is reopened, the same lambda looks in the newly fetched form.
    auto button = [&](const char* name) { return static_cast<Button*>(options->FindControl(name)); };
    // Filled as it opened: the sliders show the volumes, the box the mute.
    EXPECT_NEAR(button("Music")->GetSliderValue(), 0.8f, 0.01f);
    EXPECT_NEAR(button("Sfx")->GetSliderValue(), 0.9f, 0.01f);
    EXPECT_FALSE(button("CheckboxMute")->IsChecked());
    EXPECT_FALSE(button("CheckboxFullScreen")->IsDisabled());

    // Setting the box does not apply anything by itself. The command that follows reads the state
    // of the box and passes it on, so the order matters.
    button("CheckboxMute")->SetChecked(true);
    EXPECT_TRUE(engine->OnFormCommand(false, "Mute"));
    EXPECT_TRUE(sounds->IsMuted());
    button("Music")->SetSliderValue(0.25f);
    EXPECT_TRUE(engine->OnFormCommand(false, "MusicVolume"));
    // The expectation starts from the value read back from the slider and not from 0.25. The
    // slider may hold a slightly different value, which the exact comparison would not forgive;
    // the line after this one checks that the difference stays within 0.01.
    EXPECT_FLOAT_EQ(sounds->GetMusicVolume(), ClassVolume(button("Music")->GetSliderValue()));
    EXPECT_NEAR(button("Music")->GetSliderValue(), 0.25f, 0.01f);
    button("Sfx")->SetSliderValue(0.5f);
    EXPECT_TRUE(engine->OnFormCommand(false, "SoundVolume"));
    EXPECT_FLOAT_EQ(sounds->GetSoundVolume(), ClassVolume(button("Sfx")->GetSliderValue()));

    // Opened again, the form shows what was chosen.
    engine->OnFormCommand(false, "Continue");
    Settle(*engine);
    engine->OnFormCommand(false, "Options");
    Settle(*engine);
    options = engine->GetCurrentForm();
    // These values must come from the stored settings, since the form was closed and is filled
    // again as it opens.
    EXPECT_NEAR(button("Music")->GetSliderValue(), 0.25f, 0.01f);
    EXPECT_TRUE(button("CheckboxMute")->IsChecked());

    EXPECT_TRUE(engine->OnFormCommand(false, "Exit"));
    // The command only leaves a quit request in the queue of the window. The engine is still alive
    // here and goes away with the test.
    EXPECT_TRUE(window.GetMainWindow().Queue().IsQuitPending());
}

TEST_F(GameEngineFormsTest, FullScreenSwitchesThroughADeviceResetAndAFailedOneKeepsTheOldMode)
{
    auto engine = Start();
    Settle(*engine);
    engine->OnFormCommand(false, "Options");
    Settle(*engine);
    Form* options = engine->GetCurrentForm();
    ASSERT_NE(options, nullptr);
    auto* box = static_cast<Button*>(options->FindControl("CheckboxFullScreen"));
    // The starting mode is read and not assumed, so the test holds whichever one the settings
    // begin with. The box means full screen, hence the negations throughout.
    const bool startedWindowed = engine->GetDisplaySettings().windowed;
    EXPECT_EQ(box->IsChecked(), !startedWindowed);

    // If the engine started windowed, this checks the box and so asks for full screen, after which
    // windowed must be false. If it started in full screen, it clears the box and everything runs
    // the other way round.
    box->SetChecked(startedWindowed); // asks for the other mode
    EXPECT_TRUE(engine->OnFormCommand(false, "FullScreen"));
    EXPECT_EQ(engine->GetDisplaySettings().windowed, !startedWindowed);
    EXPECT_EQ(box->IsChecked(), startedWindowed);

    // A reset that fails puts the mode and the box back.
    script->resetResult = platform::d3d::Result::NotAvailable;
    box->SetChecked(!startedWindowed);
    EXPECT_TRUE(engine->OnFormCommand(false, "FullScreen"));
    EXPECT_EQ(engine->GetDisplaySettings().windowed, !startedWindowed);
    EXPECT_EQ(box->IsChecked(), startedWindowed);
}

TEST_F(GameEngineFormsTest, OnASmallDesktopTheFullScreenBoxIsDisabled)
{
    // The size is changed before Start(), so the engine never sees a larger desktop. 800 x 600 is
    // just the size of the client area.
    desktopWidth = 800;
    desktopHeight = 600;
    auto engine = Start();
    Settle(*engine);
    engine->OnFormCommand(false, "Options");
    Form* options = engine->GetCurrentForm();
    ASSERT_NE(options, nullptr);
    EXPECT_TRUE(static_cast<Button*>(options->FindControl("CheckboxFullScreen"))->IsDisabled());
}

TEST_F(GameEngineFormsTest, ANewPlayerNameIsTakenOnceAndARefusedOneComesBackOnTheForm)
{
    auto engine = Start();
    Settle(*engine);
    ASSERT_TRUE(Command(*engine, "CreatePlayer"));
    ASSERT_EQ(CurrentFormName(*engine), "CreatePlayer");
    engine->SetPlayerNameText(WString("Anna"));
    EXPECT_TRUE(engine->OnFormCommand(false, "Done"));
    // The switch is checked before settling, because settling carries it out and the request is
    // then no longer pending.
    EXPECT_TRUE(engine->IsSwitchPending()); // on to the main menu
    Settle(*engine);
    EXPECT_EQ(Narrow(engine->GetPlayerName()), "Anna");
    ASSERT_EQ(engine->GetProfiles().size(), 1u);
    EXPECT_TRUE(fs::exists(saves / "Anna.save"));
    EXPECT_TRUE(fs::exists(saves / "Anna.prefs"));

    struct Case
    {
        // The first name clashes with the Anna made above when letter case is ignored; the other
        // three are not allowed as names at all. The two reasons lead to the same form with
        // different texts.
        const char* name;
        const char* why;
    } refused[] = {
        {"aNNA", "UNIQUE_TEXT"}, // differs only in letter case
        {"", "INVALID_NAME_TEXT"},
        {"a/b", "INVALID_NAME_TEXT"},
        {"Bob.", "INVALID_NAME_TEXT"},
    };
    for (const Case& c : refused)
    {
        SCOPED_TRACE(c.name);
        Command(*engine, "CreatePlayer");
        ASSERT_EQ(CurrentFormName(*engine), "CreatePlayer");
        engine->SetPlayerNameText(WString(c.name));
        // The answer is true although the name is refused: it says that the command was handled,
        // not that a player was made.
        EXPECT_TRUE(Command(*engine, "Done"));
        ASSERT_EQ(CurrentFormName(*engine), "CreatePlayerUnique");
        EXPECT_EQ(TextOf(engine->GetCurrentForm(), "Text"), c.why); // the string table is empty: its key
        // Back on the form, the refused name is there to be mended.
        Command(*engine, "CreatePlayer");
        ASSERT_EQ(CurrentFormName(*engine), "CreatePlayer");
        EXPECT_EQ(Narrow(engine->GetPlayerNameText()), c.name);
        // Cancelling closes the form, so the next name starts with no form open, like the first
        // one did.
        Command(*engine, "Cancel");
    }
    EXPECT_EQ(engine->GetProfiles().size(), 1u);
}

TEST_F(GameEngineFormsTest, DeletingTheLastPlayerLeavesNobodyAndAsksForANewOne)
{
    auto engine = Start();
    Settle(*engine);
    // Each new player becomes the current one, so Bob is current after the loop and is the one the
    // delete form offers.
    for (const char* name : {"Anna", "Bob"})
    {
        Command(*engine, "CreatePlayer");
        engine->SetPlayerNameText(WString(name));
        Command(*engine, "Done");
    }
    ASSERT_EQ(engine->GetProfiles().size(), 2u);
    ASSERT_EQ(Narrow(engine->GetPlayerName()), "Bob");

    Command(*engine, "DeletePlayer");
    ASSERT_EQ(CurrentFormName(*engine), "DeletePlayer");
    EXPECT_EQ(TextOf(engine->GetCurrentForm(), "PlayerName"), "Bob");
    // What "Done" does depends on the current form: here it deletes the player, on the create form
    // it adds one.
    EXPECT_TRUE(Command(*engine, "Done"));
    EXPECT_FALSE(fs::exists(saves / "Bob.save"));
    EXPECT_FALSE(fs::exists(saves / "Bob.prefs"));
    EXPECT_EQ(Narrow(engine->GetPlayerName()), "Anna"); // the index moved back by one
    // With a player left the selection follows; when the list becomes empty below, the create form
    // comes instead.
    EXPECT_EQ(CurrentFormName(*engine), "SelectPlayer");

    Command(*engine, "DeletePlayer");
    EXPECT_TRUE(Command(*engine, "Done"));
    EXPECT_TRUE(engine->GetProfiles().empty());
    EXPECT_TRUE(engine->GetPlayerName().IsEmpty());
    EXPECT_EQ(CurrentFormName(*engine), "CreatePlayer");
}

TEST_F(GameEngineFormsTest, TheSelectPlayerListCommandsAreHandledSoTheScreenStaysOpen)
{
    auto engine = Start();
    Settle(*engine);
    // Six names are two more than the four rows the list shows, which makes scrolling possible.
    // Finn is made last and is therefore current.
    for (const char* name : {"Anna", "Bob", "Cid", "Dora", "Eve", "Finn"})
    {
        Command(*engine, "CreatePlayer");
        engine->SetPlayerNameText(WString(name));
        Command(*engine, "Done");
    }
    Command(*engine, "SelectPlayer");
    ASSERT_EQ(CurrentFormName(*engine), "SelectPlayer");
    // The cases run in order on one engine, each starting from the state the one before left, so
    // they cannot be reordered. A row command picks the first row plus its number less one:
    // SelectPlayer4 from row 0 gives index 3, Dora, and SelectPlayer2 from row 2 gives index 3
    // again. Scrolling moves the rows and leaves the player alone.
    struct Case
    {
        const char* command;
        const char* player;
        int firstRow;
    } cases[] = {
        {"SelectPlayer1", "Cid", 2}, // opened scrolled to Finn: rows 2 to 5
        {"SliderUp", "Cid", 1},
        {"SliderUp", "Cid", 0},
        {"SliderUp", "Cid", 0}, // clamped
        {"SelectPlayer4", "Dora", 0},
        {"SliderDown", "Dora", 1},
        {"SliderDown", "Dora", 2},
        {"SliderDown", "Dora", 2}, // at most six less four
        {"SelectPlayer2", "Dora", 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.command);
        EXPECT_TRUE(Command(*engine, c.command));
        EXPECT_EQ(CurrentFormName(*engine), "SelectPlayer");
        EXPECT_EQ(Narrow(engine->GetPlayerName()), c.player);
        EXPECT_EQ(engine->GetFirstProfileRow(), c.firstRow);
    }
    // The ending has to be a row number; the prefix alone is not enough for the command to be
    // handled.
    EXPECT_FALSE(engine->OnFormCommand(false, "SelectPlayerX"));
    // Cancel brings back the player from before the screen opened.
    Command(*engine, "Cancel");
    EXPECT_EQ(Narrow(engine->GetPlayerName()), "Finn");
    EXPECT_EQ(CurrentFormName(*engine), "(none)");
}

TEST_F(GameEngineFormsTest, TheHighScoresAreFilledWhenTheFormOpensEvenOverAnother)
{
    auto engine = Start();
    Settle(*engine);
    Command(*engine, "Menu");
    EXPECT_TRUE(engine->OnFormCommand(false, "HighScores")); // the menu fades out first
    Settle(*engine);
    Settle(*engine);
    ASSERT_EQ(CurrentFormName(*engine), "HighScores");
    EXPECT_EQ(TextOf(engine->GetCurrentForm(), "PlayerText1"), "Player1");
    // The scores pass through the same thousands format as other numbers. Checking the first and
    // the tenth row covers both ends of the table, including the control name with two digits.
    EXPECT_EQ(TextOf(engine->GetCurrentForm(), "ScoreText1"), "100,000");
    EXPECT_EQ(TextOf(engine->GetCurrentForm(), "ScoreText10"), "10,000");
}

TEST_F(GameEngineFormsTest, TheGreetingNamesThePlayerAndHidesItsPanelForNobody)
{
    // The string table is written before Start(), so it is there when the engine reads its
    // languages. The %1 in it is where the name of the player goes.
    WriteAll(root / "Languages/Strings.def", "WELCOME\n{\n   ENU = \"Welcome, %1!\"\n}\n");
    auto engine = Start();
    Settle(*engine);
    engine->ShowHudFormByName("MainMenu");
    // One control serves as both the text and the panel, so the same label shows what was written
    // and whether the panel is hidden.
    engine->SetGreetingControls("Label", "Label");
    Static* label = static_cast<Static*>(engine->GetHudForm()->FindControl("Label"));
    EXPECT_EQ(Narrow(label->GetText()), "");
    EXPECT_FALSE(label->IsVisible());
    engine->SetPlayerName(WString("Anna"));
    engine->SetGreetingControls("Label", "Label");
    EXPECT_EQ(Narrow(label->GetText()), "Welcome, Anna!");
    EXPECT_TRUE(label->IsVisible());
}

TEST_F(GameEngineFormsTest, AnEffectIsSpawnedAtTheControlsCentreInUnitsOfTheClientArea)
{
    // The definition has to be on disk before the engine starts, or the name Sparkle would be
    // unknown below.
    WriteAll(root / "Defs/World.def", "Particles { Sparkle { } }\n");
    auto engine = Start();
    engine->ShowHudFormByName("MainMenu");
    // "Press" is 100 x 20 at (0, 100): its centre is (50, 110) of 800 x 600.
    WorldItem* item = engine->SpawnEffectAtHudControl("Press", "Sparkle");
    ASSERT_NE(item, nullptr);
    // The pixel centre is divided by the client size on each axis: 50 / 800 = 0.0625 and 110 / 600
    // = about 0.183.
    EXPECT_FLOAT_EQ(item->GetPosition().x, 50.0f / 800.0f);
    EXPECT_FLOAT_EQ(item->GetPosition().y, 110.0f / 600.0f);
    EXPECT_FLOAT_EQ(item->GetPosition().z, 0.0f);
    // A missing control, a missing effect and a missing form each give null, so callers have to
    // check the result.
    EXPECT_EQ(engine->SpawnEffectAtHudControl("Missing", "Sparkle"), nullptr);
    EXPECT_EQ(engine->SpawnEffectAtHudControl("Press", "Missing"), nullptr);
    EXPECT_EQ(engine->SpawnEffectAtFormControl("Press", "Sparkle"), nullptr); // no current form
}

TEST_F(GameEngineFormsTest, TheFocusComingBackAppliesTheMuteAgainWhileTheWindowIsShown)
{
    auto engine = Start();
    SoundManager* sounds = engine->GetSoundManager();
    engine->SetSoundMute(true);
    // This goes round the engine and changes only the sound manager. The engine still holds its
    // own setting of muted, and the two now differ, which makes it visible when the setting is
    // applied again.
    sounds->SetMute(false);
    engine->OnSetFocus(0); // the window is not shown yet
    EXPECT_FALSE(sounds->IsMuted());
    window.GetMainWindow().Show();
    engine->OnSetFocus(0);
    EXPECT_TRUE(sounds->IsMuted());
}

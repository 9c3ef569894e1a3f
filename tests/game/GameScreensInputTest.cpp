// The game's keys and clicks on the null devices: Escape's menu in battle,
// the statistics key, and the click that closes a hint.

#include "GameScreensTestUtil.h"

#include "platform/system/FileSystem.h"
#include "platform/window/Messages.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace screens_test;

namespace
{

class GameScreensInputTest : public ::testing::Test, public ScreensFixture
{
  protected:
    // Sends one key-down straight to the game. Modifier keys are not part of the message: the game
    // asks for them through the keyHeld backend, which answers from the fixture's held set.
    bool Key(uint32_t key) { return game->OnKey(platform::kMsgKeyDown, key, 1, false); }
};

// One row of the Escape table. The last field is compared with Shown(), which names a form on its
// way in before the current one, so the result can be read without waiting for a fade.
struct EscapeCase
{
    const char* level;
    const char* form; // open before Escape, or null
    const char* shown;
};

TEST_F(GameScreensInputTest, EscapeOpensTheMenuInBattleExceptOverAResultOrAHint)
{
    const EscapeCase cases[] = {
        {"Chapter1", nullptr, "Menu"},
        {"ArenaFight", nullptr, "Menu"},
        // Over another form it still takes that form's place.
        {"Chapter1", "Options", "Menu"},
        // Not in the town: only the framework's escape form, and none is set.
        {"MainMenu", nullptr, "(none)"},
        {"Map", nullptr, "(none)"},
        // The result forms and the hints are the only way on: they stay.
        {"Chapter1", "Victory", "Victory"},
        {"Chapter1", "BossVictory", "BossVictory"},
        {"Chapter1", "Defeat", "Defeat"},
        {"ArenaFight", "ArenaVictory", "ArenaVictory"},
        {"ArenaFight", "ArenaDefeat", "ArenaDefeat"},
        {"Chapter1", "GameWin", "GameWin"},
        {"Chapter1", "HintForm1", "HintForm1"},
        {"Chapter1", "HintForm2", "HintForm2"},
    };
    for (const EscapeCase& c : cases)
    {
        SCOPED_TRACE(std::string(c.level) + " " + (c.form ? c.form : "-"));
        // Builds a new game for each row, so no form or fade is left from the row before.
        Start(c.level);
        if (c.form)
            Open(c.form, false);
        // Nothing is settled after the key. A menu just asked for is seen as the pending form, and
        // a result form wrongly sent away would read "(closing)".
        Key(platform::kVkEscape);
        EXPECT_EQ(Shown(), c.shown);
    }
}

// No Settle follows the request, so Victory is still pending while HintForm1 is the current form.
// Escape must respect the pending form and not put the menu in its place.
TEST_F(GameScreensInputTest, EscapeOverAResultFormOnItsWayLeavesIt)
{
    Start("Chapter1");
    Open("HintForm1", false);
    game->ShowFormByName("Victory");
    ASSERT_EQ(Shown(), "Victory");
    Key(platform::kVkEscape);
    EXPECT_EQ(Shown(), "Victory");
}

// With an escape form set, Escape on the main menu opens it, where the table above got "(none)".
// Left Shift, half of the statistics chord, is held to show that it does not keep the key from the
// framework.
TEST_F(GameScreensInputTest, TheFrameworkStillSeesTheKeysTheGameLooksAt)
{
    Start("MainMenu");
    Form* escape = game->FindForm("Options");
    game->SetEscapeForm(escape, true);
    held = {platform::kVkLShift};
    Key(platform::kVkEscape);
    EXPECT_EQ(Shown(), "Options");
}

TEST_F(GameScreensInputTest, LeftShiftAndSWritesTheStatisticsOnAnyScreen)
{
    namespace fs = std::filesystem;
    // This is the program's real writable folder, not the test's own content folder, so the file
    // there may belong to an earlier run and is saved first.
    const fs::path file = fs::path(platform::WritableProgramFileFolder()) / "Stats.txt";
    // Whatever a run of the program left there is put back afterwards.
    std::string before;
    // Remembered apart from the text, so that an empty file is put back as empty and an absent one
    // stays absent.
    const bool existed = fs::exists(file);
    if (existed)
    {
        // Binary mode here and when writing back keeps the bytes, line ends included, unchanged.
        std::ifstream in(file, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        before = text.str();
    }
    struct Case
    {
        const char* level;
        // Left Shift itself must be held. The row with right Shift and the general Shift key
        // expects no file.
        std::set<uint32_t> held;
        uint32_t key;
        bool written;
    } cases[] = {
        {"MainMenu", {platform::kVkLShift}, 'S', true},
        {"Chapter1", {platform::kVkLShift, platform::kVkShift}, 'S', true},
        {"MainMenu", {platform::kVkRShift, platform::kVkShift}, 'S', false},
        {"MainMenu", {}, 'S', false},
        {"MainMenu", {platform::kVkLShift}, 'D', false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.level) + " " + char(c.key) + " " + std::to_string(c.held.size()));
        Start(c.level);
        std::error_code ignored;
        // Removed before the key is sent, so the file's existence tells of this row alone. The
        // error_code overload keeps a file that is not there from throwing.
        fs::remove(file, ignored);
        held = c.held;
        Key(c.key);
        EXPECT_EQ(fs::exists(file), c.written);
    }
    std::error_code ignored;
    fs::remove(file, ignored);
    if (existed)
        std::ofstream(file, std::ios::binary) << before;
}

// The first click comes while the form is still fading in and must leave hintClosed false. After
// Settle the same click is taken and sets it.
TEST_F(GameScreensInputTest, AClickClosesAHintOnlyOnceItHasFadedIn)
{
    Start("Chapter1");
    game->ShowFormByName("HintForm2");
    ASSERT_EQ(Shown(), "HintForm2");
    ASSERT_FALSE(game->GetFormFade().IsSteady());
    game->OnMouse(platform::kMsgLButtonDown, platform::kMouseFlagLeft, 0, 100, 100);
    EXPECT_FALSE(game->hintClosed);
    Settle(*game);
    EXPECT_TRUE(game->OnMouse(platform::kMsgLButtonDown, platform::kMouseFlagLeft, 0, 100, 100));
    EXPECT_TRUE(game->hintClosed);
}

TEST_F(GameScreensInputTest, AClickOnAnyOtherFormIsNotAHintClosed)
{
    Start("Chapter1");
    Open("Menu");
    game->OnMouse(platform::kMsgLButtonDown, platform::kMouseFlagLeft, 0, 100, 100);
    EXPECT_FALSE(game->hintClosed);
}

// Twenty updates of 0.02 s build up some idle time, which a mouse move without any button must
// clear. One more update follows before the key, so that the key has something to clear too.
TEST_F(GameScreensInputTest, InputRestartsTheIdleTime)
{
    Start("Chapter1");
    for (int i = 0; i < 20; ++i)
        game->Update(0.02f, true);
    ASSERT_GT(game->GetIdleTime(), 0.0f);
    game->OnMouse(platform::kMsgMouseMove, 0, 0, 10, 10);
    EXPECT_EQ(game->GetIdleTime(), 0.0f);
    game->Update(0.02f, true);
    Key('X');
    EXPECT_EQ(game->GetIdleTime(), 0.0f);
}

} // namespace

// The order in which the game matches a form command, on the null devices:
// the level each asks for, the form it opens or closes, and the screens'
// own state it changes.

#include "GameScreensTestUtil.h"

#include "forms/Button.h"
#include "forms/Form.h"
#include "game/InventoryGrid.h"
#include "world/World.h"
#include "world/WorldItem.h"
#include "world/WorldItemDef.h"

#include <gtest/gtest.h>

using namespace screens_test;

namespace
{

// Sends commands to the game by name, as a button on the HUD or on a form would, and checks which
// level was requested and which form is shown afterwards. Start() brings the game up in a level,
// Open() puts a form on top, and Enter() moves on to another level within the same test. A command
// merely asks for a level: Requested() tells its name, and a test that needs the change itself
// calls Enter().
class GameScreensCommandTest : public ::testing::Test, public ScreensFixture
{
};

// An empty requested name means that no level was asked for. For the form, "(none)" means that
// none is open and "(closing)" that the open one has been told to go.
struct CommandCase
{
    const char* level;
    const char* form; // open before the command, or null
    bool fromHud;
    const char* command;
    int monsterNum;
    int maxCityNum;
    const char* requested;
    const char* shown;
};

TEST_F(GameScreensCommandTest, EachCommandAsksForItsLevelOrOpensOrClosesItsForm)
{
    // The first three rows differ in what came before: with monster 0 in the town the quest begins
    // with "StoryChapter1", with monster 3 and city 2 it resumes in "Chapter2", and from the story
    // itself it goes on to "Chapter1".
    const CommandCase cases[] = {
        // A fresh game starts with the story; a begun one, or one from a story, in the chapter.
        {"MainMenu", nullptr, true, "PlayQuest", 0, 1, "StoryChapter1", "(none)"},
        {"MainMenu", nullptr, true, "PlayQuest", 3, 2, "Chapter2", "(none)"},
        {"StoryChapter1", nullptr, false, "PlayQuest", 0, 1, "Chapter1", "(none)"},
        {"MainMenu", nullptr, false, "StoryDialog", 0, 1, "", "StoryDialog"},
        // Between the pages of a how-to-play form the next page opens; elsewhere its level.
        {"MainMenu", "HowToPlay1", false, "HowToPlay2", 0, 1, "", "HowToPlay2"},
        {"MainMenu", nullptr, false, "HowToPlay", 0, 1, "HowToPlay", "(none)"},
        {"MainMenu", "HowToPlay1", false, "Credits", 0, 1, "Credits", "HowToPlay1"},
        {"HowToPlayChapter2", nullptr, false, "ContinueSaveGame", 0, 1, "Chapter2", "(none)"},
        // Nothing saved to continue: the town.
        {"HowToPlay", nullptr, false, "ContinueSaveGame", 0, 1, "MainMenu", "(none)"},
        {"MainMenu", nullptr, true, "ShopInventory", 0, 1, "Shop", "(none)"},
        {"MainMenu", nullptr, true, "Map", 0, 1, "Map", "(none)"},
        {"Map", nullptr, true, "MainMenu", 0, 1, "MainMenu", "(none)"},
        // The framework's form, and a command that names a form nobody handles.
        {"MainMenu", nullptr, false, "Options", 0, 1, "", "Options"},
        {"Chapter1", nullptr, false, "Victory", 0, 1, "", "Victory"},
        {"Chapter1", "Menu", false, "NoSuchThing", 0, 1, "", "(closing)"},
        {"Chapter1", "Menu", false, "Close", 0, 1, "", "(closing)"},
        // "Next" belongs to the select-player form only when it comes from a form.
        {"MainMenu", "SelectPlayer", false, "Next", 0, 1, "", "SelectPlayer"},
        {"MainMenu", "SelectPlayer", true, "Next", 0, 1, "", "(closing)"},
    };
    for (const CommandCase& c : cases)
    {
        SCOPED_TRACE(std::string(c.level) + " " + (c.form ? c.form : "-") + " " + c.command);
        ScreensGame& game = Start(c.level);
        if (c.form)
            Open(c.form);
        // Set after the level and the form are up, right before the command that reads them.
        game.monsterNum = c.monsterNum;
        game.maxCityNum = c.maxCityNum;
        // True is expected in every row, even for a name that nothing handles, which just closes
        // the open form.
        EXPECT_TRUE(game.OnFormCommand(c.fromHud, c.command));
        EXPECT_EQ(Requested(), c.requested);
        EXPECT_EQ(Shown(), c.shown);
    }
}

TEST_F(GameScreensCommandTest, ACityFromTheMapPicksItGoesToTownAndClosesTheForm)
{
    ScreensGame& game = Start("Map");
    Open("Menu");
    EXPECT_TRUE(game.OnFormCommand(true, "City4"));
    // The number is taken from the end of the command, so "City4" picks city 4.
    EXPECT_EQ(game.mapCityNum, 4);
    EXPECT_EQ(Requested(), "MainMenu");
    EXPECT_EQ(Shown(), "(closing)");
}

TEST_F(GameScreensCommandTest, ContinueInHowToPlayGoesWhereTheSaveLeftOff)
{
    ScreensGame& game = Start("Chapter3");
    game.monsterNum = 3;
    // The save is made while the game is in "Chapter3", before it moves to the how-to-play level,
    // so that this chapter is the one to return to.
    ASSERT_TRUE(game.CreateSave(String()));
    Enter("HowToPlay");
    // Without a level to continue, the same command would lead to "MainMenu" and the check below
    // would fail for another reason.
    ASSERT_NE(game.GetContinueLevel(), nullptr);
    EXPECT_TRUE(game.OnFormCommand(false, "ContinueSaveGame"));
    EXPECT_EQ(Requested(), "Chapter3");
}

TEST_F(GameScreensCommandTest, MuteTogglesTheSoundAndSwapsTheHudButtons)
{
    ScreensGame& game = Start("Chapter1");
    Form* hud = game.GetHudForm();
    ASSERT_NE(hud, nullptr);
    ASSERT_FALSE(game.IsSoundMuted());
    // The first pass turns the sound off and the second turns it on again. "Sound" is visible
    // while there is sound and "Sound1" while it is muted, so one of the two is visible at any
    // time.
    for (bool muted : {true, false})
    {
        EXPECT_TRUE(game.OnFormCommand(true, "Mute"));
        EXPECT_EQ(game.IsSoundMuted(), muted);
        EXPECT_EQ(hud->FindControl("Sound")->IsVisible(), !muted);
        EXPECT_EQ(hud->FindControl("Sound1")->IsVisible(), muted);
    }
}

TEST_F(GameScreensCommandTest, HintContinueMarksTheHintClosed)
{
    ScreensGame& game = Start("Chapter1");
    Open("HintForm1", false);
    ASSERT_FALSE(game.hintClosed);
    EXPECT_TRUE(game.OnFormCommand(false, "HintContinue"));
    EXPECT_TRUE(game.hintClosed);
}

TEST_F(GameScreensCommandTest, SelectPlayerStepsThroughTheProfilesWithinTheList)
{
    ScreensGame& game = Start("MainMenu");
    for (const char* name : {"Bea", "Cid"})
        game.InsertProfileName(WString(name));
    game.InsertProfileName(WString("Ann"));
    Open("SelectPlayer");
    // The lambda keeps this pointer, so the form has to stay open through all the steps; the last
    // check in the loop makes sure that it does.
    Form* form = game.GetCurrentForm();
    auto disabled = [form](const char* name)
    { return static_cast<Button*>(form->FindControl(name))->IsDisabled(); };
    // Three names give the indices 0 to 2, and the form starts at the first, where there is
    // nothing before it to go back to.
    ASSERT_EQ(game.GetProfileIndex(), 0);
    EXPECT_TRUE(disabled("SelectHeroPrev"));
    EXPECT_FALSE(disabled("SelectHeroNext"));
    struct Step
    {
        const char* command;
        int index;
        bool prevDisabled;
        // From index 0 the first two steps lead to 1 and 2. The third "Next" finds the end of the
        // list and stays at 2 without wrapping round, and "Prev" then returns to 1.
        bool nextDisabled;
    } steps[] = {{"Next", 1, false, false},
                 {"Next", 2, false, true},
                 {"Next", 2, false, true},
                 {"Prev", 1, false, false}};
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.index);
        // Sent as from a form (false); the same command from the HUD would close the form, as the
        // table of commands above shows.
        EXPECT_TRUE(game.OnFormCommand(false, step.command));
        EXPECT_EQ(game.GetProfileIndex(), step.index);
        EXPECT_EQ(disabled("SelectHeroPrev"), step.prevDisabled);
        EXPECT_EQ(disabled("SelectHeroNext"), step.nextDisabled);
        EXPECT_EQ(Shown(), "SelectPlayer");
    }
}

TEST_F(GameScreensCommandTest, TheShopGridLivesWithTheShopAndSwitchesToTheSoldList)
{
    ScreensGame& game = Start("Shop");
    InventoryGrid* shop = game.GetShopGrid();
    ASSERT_NE(shop, nullptr);
    EXPECT_TRUE(shop->IsShop());
    EXPECT_GT(shop->GetColumns(), 0);
    // The grid is kept and changes its view, so the pointer taken above still shows the result,
    // and the choice is also stored under "SoldItems".
    EXPECT_TRUE(game.OnFormCommand(true, "SoldInventoryItems"));
    EXPECT_TRUE(shop->IsSoldView());
    EXPECT_EQ(game.GetStatInt("SoldItems"), 1);
    EXPECT_TRUE(game.OnFormCommand(true, "ShopInventoryItems"));
    EXPECT_FALSE(shop->IsSoldView());
    // Leaving the shop's level ends the grid, so the pointer taken above must not be used from
    // here on and the game is asked again.
    Enter("MainMenu");
    EXPECT_EQ(game.GetShopGrid(), nullptr);
}

} // namespace

namespace
{

// Writes a world file with one particle in the constructor, after the base fixture is set up and
// before a test calls Start().
class GameScreensEffectsTest : public ::testing::Test, public ScreensFixture
{
  protected:
    GameScreensEffectsTest()
    {
        engine_test::WriteAll(root / "Defs/World.def", "Particles { Sparkle { } }\n");
    }
};

TEST_F(GameScreensEffectsTest, EveryCommandFirstTakesAwayTheEffectsStartedSinceAResultFormOpened)
{
    ScreensGame& game = Start("Chapter1");
    World& world = *game.GetWorld();
    // Made before the particles are recorded, so it counts as already there and has to survive the
    // command.
    WorldItem* older = world.CreateItem(WorldDefType::Particle, "Sparkle");
    ASSERT_NE(older, nullptr);
    // Handles are kept in place of pointers, since a handle can still be looked up after its item
    // is gone and then gives null.
    const ItemHandle olderHandle = older->GetHandle();
    // Marks the particles present now; those created later are the ones the next command removes.
    game.RecordWorldParticles();
    const ItemHandle newer = world.CreateItem(WorldDefType::Particle, "Sparkle")->GetHandle();
    // Handled by the game itself, before any form is looked at.
    EXPECT_TRUE(game.OnFormCommand(false, "HintContinue"));
    EXPECT_EQ(world.GetItem(newer), nullptr);
    EXPECT_NE(world.GetItem(olderHandle), nullptr);
}

} // namespace

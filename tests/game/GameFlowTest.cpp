// The game object's level flow on the null devices: the HUD, hero, monsters
// and lighting each level starts with, what entering it does, what leaving
// it releases, the loading screen's list and its steps, and the order of one
// update.

#include "GameFlowTestUtil.h"
#include "common/directx/WorldTimeOfDay.h"
#include "forms/Control.h"
#include "forms/Form.h"
#include "forms/ProgressBar.h"
#include "game/GameRecords.h"
#include "game/InventoryGrid.h"
#include "world/World.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <utility>
#include <vector>

using namespace flow_test;

namespace
{

// Records the loading screen's entries (with the screen fade each came at)
// and the update's steps instead of loading anything.
class FlowGame : public GameApp
{
  public:
    explicit FlowGame(EngineBackends backends) : GameApp(std::move(backends)) {}
    // Does not call the base, so no file is touched. Both lists grow together: the fade at an
    // index belongs to the entry at the same index.
    void PreloadEntry(const String& entry) override
    {
        loaded.push_back(entry.c_str());
        fadesAtLoad.push_back(GetScreenFade().GetValue());
    }
    // Noted before the step runs, so the list gives the order in which steps began; the real step
    // still does its work.
    void RunUpdateStep(UpdateStep step, float seconds, bool lastStep) override
    {
        steps.push_back(step);
        GameApp::RunUpdateStep(step, seconds, lastStep);
    }

    std::vector<std::string> loaded;
    std::vector<float> fadesAtLoad;
    std::vector<UpdateStep> steps;
};

class GameFlowTest : public ::testing::Test, public FlowFixture
{
  protected:
    // Checks the start with EXPECT_TRUE because the ASSERT macros cannot be used in a function
    // that returns a value.
    std::unique_ptr<FlowGame> StartGame()
    {
        auto game = Start<FlowGame>();
        EXPECT_TRUE(started);
        return game;
    }
    // A form that was asked for but has not come up yet counts before the current one, so a test
    // need not run a frame to see it.
    std::string Form(const GameApp& game) const
    {
        return FormName(game.GetPendingForm() != nullptr ? game.GetPendingForm() : game.GetCurrentForm());
    }
    // A monster the tables lack still takes its place here, as an empty name.
    std::vector<std::string> Monsters(const GameApp& game) const
    {
        std::vector<std::string> names;
        for (int i = 0; i < game.GetLevelMonsterCount(); ++i)
            names.push_back(game.GetLevelMonster(i)->name.c_str());
        return names;
    }
    std::vector<std::string> Preload(const GameApp& game) const
    {
        std::vector<std::string> entries;
        for (const String& entry : game.GetPreloadList())
            entries.push_back(entry.c_str());
        return entries;
    }
    // Eight entries, each naming two files joined by a hyphen, such as MainMenu1.jpg with
    // MainMenuA1.dds.
    static std::vector<std::string> MenuPairs()
    {
        std::vector<std::string> pairs;
        for (int n = 1; n <= 8; ++n)
            pairs.push_back("Textures2\\MainMenu" + std::to_string(n) + ".jpg-MainMenuA" + std::to_string(n) + ".dds");
        return pairs;
    }
};

TEST_F(GameFlowTest, EachLevelStartsWithItsHudHeroMonstersAndLight)
{
    struct Case
    {
        const char* level;
        const char* hud;
        bool hero;
        std::vector<std::string> monsters;
        const char* light;
        const char* form;
    };
    // A name the table lacks keeps its place; a gap ends a chapter's list; the
    // arena lists every chapter's monsters in order and never its own keys.
    const std::vector<std::string> chapter1 = {"Monster10", "", "Monster11"};
    const std::vector<std::string> all = {"Monster10", "", "Monster11", "Monster20"};
    // What the rows show: only the loading screen goes without a hero, only Chapter1 brings its
    // own light, and the help and story levels have a form in place of a HUD. "(none)" stands for
    // no form.
    const Case cases[] = {
        {"MainMenu", "MainMenu", true, {}, "Afternoon", "(none)"},
        {"Map", "Map", true, {}, "Afternoon", "(none)"},
        {"Shop", "ShopInventory", true, {}, "Afternoon", "(none)"},
        {"Barber", "Barber", true, {}, "Afternoon", "(none)"},
        {"HeroInventory", "HeroInventory", true, {}, "Afternoon", "(none)"},
        {"Credits1", "Credits", true, {}, "Afternoon", "(none)"},
        {"HowToPlay1", "(none)", true, {}, "Afternoon", "Help"},
        {"Story1", "(none)", true, {}, "Afternoon", "Story1"},
        {"Loading", "Loading", false, {}, "Afternoon", "(none)"},
        {"Chapter1", "HUD_1", true, chapter1, "Chapter1", "(none)"},
        {"Chapter2", "HUD_1", true, {}, "Afternoon", "(none)"},
        {"ArenaFight", "HUD_ARENA", true, all, "Afternoon", "(none)"},
        {"Arena", "Arena", true, all, "Afternoon", "(none)"},
    };
    for (const Case& c : cases)
    {
        // A game of its own for each level, so nothing one level set up can satisfy the checks of
        // the next.
        auto game = StartGame();
        ASSERT_TRUE(Enter(*game, c.level)) << c.level;
        EXPECT_EQ(FormName(game->GetHudForm()), c.hud) << c.level;
        EXPECT_EQ(game->GetHero() != nullptr, c.hero) << c.level;
        EXPECT_EQ(Monsters(*game), c.monsters) << c.level;
        EXPECT_EQ(game->GetTimeOfDay()->GetName(), c.light) << c.level;
        EXPECT_EQ(Form(*game), c.form) << c.level;
        EXPECT_EQ(FormName(game->GetMessageForm()), "PopUp") << c.level;
        game->Release();
    }
}

TEST_F(GameFlowTest, TheBattleHudShowsTheSoundButtonOfTheMuteSetting)
{
    for (bool mute : {false, true})
    {
        auto game = StartGame();
        // Set before the level is entered, because the HUD's buttons are checked as they come up
        // and not after a later change.
        game->SetSoundMute(mute);
        ASSERT_TRUE(Enter(*game, "Chapter1"));
        ::Form* hud = game->GetHudForm();
        ASSERT_NE(hud, nullptr);
        // The two buttons exclude each other: "Sound" is shown while sound is on, "Sound1" while
        // it is muted.
        EXPECT_EQ(hud->FindControl("Sound")->IsVisible(), !mute);
        EXPECT_EQ(hud->FindControl("Sound1")->IsVisible(), mute);
        game->Release();
    }
}

TEST_F(GameFlowTest, TheMapShowsAtMostTheLastCityAndRaisesTheChapterReached)
{
    struct Case
    {
        int map, max, expectedMap, expectedMax;
    };
    // City 9 is cut to 8 before the chapter reached is raised to it; the other way round would
    // leave 9 there. With 2 and 5 nothing moves, since the chapter reached is not lowered. With 4
    // and 1 it rises to 4.
    for (const Case& c : {Case{9, 3, 8, 8}, Case{2, 5, 2, 5}, Case{4, 1, 4, 4}})
    {
        auto game = StartGame();
        game->mapCityNum = c.map;
        game->maxCityNum = c.max;
        ASSERT_TRUE(Enter(*game, "Map"));
        EXPECT_EQ(game->mapCityNum, c.expectedMap) << c.map << " " << c.max;
        EXPECT_EQ(game->maxCityNum, c.expectedMax) << c.map << " " << c.max;
        game->Release();
    }
}

TEST_F(GameFlowTest, TheHeroInventoryScreenLaysTheHerosGridOutOnItsHudAndCountsTheVisit)
{
    auto game = StartGame();
    ASSERT_TRUE(Enter(*game, "HeroInventory"));
    ASSERT_NE(game->GetHero(), nullptr);
    auto* grid = dynamic_cast<InventoryGrid*>(game->GetHero()->GetInventory());
    ASSERT_NE(grid, nullptr);
    // The grid gets its size only when the screen lays it out, here 6 columns by 3 rows, or 18
    // cells.
    EXPECT_EQ(grid->GetColumns(), 6);
    EXPECT_EQ(grid->GetRows(), 3);
    // The visit is counted under the name of the screen.
    EXPECT_EQ(game->GetStatInt("HeroInventory"), 1);
    // Leaving forgets the hero, its grid and the HUD's side of it together.
    EXPECT_TRUE(game->UnloadLevel());
    EXPECT_EQ(game->GetHero(), nullptr);
    game->Release();
}

TEST_F(GameFlowTest, LeavingALevelLeavesNoHeroOpponentOrBackground)
{
    // Gives the world an item for each part the levels need: the hero, an opponent and a
    // background.
    WriteWorld({{"Hero", "HeroItem"}, {"Monster1", "FighterItem"}, {"Backdrop", "ObjectItem"}});
    // Credits2 has a background but no monster, Chapter4 has both, so leaving is tried with and
    // without a battle. The definition must be written before a game starts and reads it.
    WriteGameDef(engine_test::MakeGameDef(
        std::string(kFlowLevels) + " Credits2 { Background = Backdrop } Chapter4 { Background = Backdrop "
                                   "Monster1 = Monster10 }",
        kFlowForms));
    for (const char* shadow : {"MonsterShadow", "MonsterShadow2", "MonsterShadow3"})
        def_test::WriteArgbDds(root.path, shadow, 1, 1, {0, 0, 0, 255});
    for (const char* level : {"Credits2", "Chapter4"})
    {
        auto game = StartGame();
        ASSERT_TRUE(Enter(*game, level));
        ASSERT_NE(game->GetHero(), nullptr) << level;
        ASSERT_NE(game->GetBackgroundItem(), nullptr) << level;
        World& world = *game->GetWorld();
        // Handles are taken while the items still exist. After the level is left the pointers may
        // no longer be followed, whereas looking up a handle simply finds nothing.
        const ItemHandle background = game->GetBackgroundItem()->GetHandle();
        const bool battle = std::string(level) == "Chapter4";
        ASSERT_EQ(game->GetOpponent() != nullptr, battle) << level;
        // Without a battle there is no opponent to ask for a handle, so the check further down is
        // skipped too.
        const ItemHandle opponent = battle ? game->GetOpponent()->GetHandle() : kNoItem;
        // Called directly, so the test sees what this step alone releases.
        game->OnLevelUnloaded();
        EXPECT_EQ(game->GetHero(), nullptr) << level;
        EXPECT_EQ(game->GetOpponent(), nullptr) << level;
        EXPECT_EQ(game->GetBackgroundItem(), nullptr) << level;
        // The game forgetting its pointer is not enough; the item itself must have left the world.
        EXPECT_EQ(world.GetItem(background), nullptr) << level;
        if (battle)
        {
            EXPECT_EQ(world.GetItem(opponent), nullptr) << level;
        }
        EXPECT_EQ(game->GetLevelMonsterCount(), 0) << level;
        EXPECT_EQ(game->GetBoard().GetCellCount(), 0) << level;
        game->Release();
    }
}

class BattleFlowTest : public GameFlowTest
{
  protected:
    // Everything is written here, before a test starts its game. Chapter4 gets two monsters, so
    // that a fight can be resumed at the second, and the Victory form gets the six controls whose
    // numbers are revealed in turn.
    BattleFlowTest()
    {
        WriteWorld({{"Hero", "HeroItem"}, {"Monster1", "FighterItem"}, {"Backdrop", "ObjectItem"}});
        for (const char* shadow : {"MonsterShadow", "MonsterShadow2", "MonsterShadow3"})
            def_test::WriteArgbDds(root.path, shadow, 1, 1, {0, 0, 0, 255});
        WriteGameDef(engine_test::MakeGameDef(
            std::string(kFlowLevels) + " Chapter4 { Background = Backdrop Monster1 = Monster10 Monster2 = Monster11 }",
            std::string(kFlowForms) +
                " Victory { Size = 400x300 Controls { Static XP_N { Size = 50x20 } Static Gold_N { Size = 50x20 } "
                "Static BonusXP_N { Size = 50x20 } Static BonusGold_N { Size = 50x20 } "
                "Static TotalXP_N { Size = 50x20 } Static TotalGold_N { Size = 50x20 } } }"));
    }
};

TEST_F(BattleFlowTest, AFreshOrResumedFightPlacesBothFightersAndPansBetweenThem)
{
    // Opponents stand 10 apart, the first at 2 and the second at 12, with the hero 4 in front.
    // Resuming at the second puts him at 12 - 4 = 8. A fresh fight starts him one spot further
    // back, at 2 - 4 - 10 = -12.
    struct Case
    {
        int monsterNum;
        int monsterHealth;
        float heroX;
        float opponentX;
    };
    // Distances 4 and 10: a fresh fight brings the hero in from one spot back.
    for (const Case& c : {Case{0, 0, -12.0f, 2.0f}, Case{2, 20, 8.0f, 12.0f}})
    {
        auto game = StartGame();
        game->monsterNum = c.monsterNum;
        game->monsterHealth = c.monsterHealth;
        // The hero as a save would bring it back: standing, in health.
        ASSERT_TRUE(game->StartLevel(game->FindLevel("Chapter4")));
        ASSERT_NE(game->GetHero(), nullptr);
        // Entering is split in two to fit this in: the hero exists after StartLevel, and
        // BeginLevel places the battle. Without health he would count as beaten and the resumed
        // fight would start anew.
        game->GetHero()->ResetForBattle(true);
        game->BeginLevel();
        ASSERT_NE(game->GetHero(), nullptr);
        ASSERT_NE(game->GetOpponent(), nullptr);
        EXPECT_NE(game->GetBackgroundItem(), nullptr);
        EXPECT_FLOAT_EQ(game->GetHero()->GetPosition().x, c.heroX) << c.monsterNum;
        EXPECT_FLOAT_EQ(game->GetOpponent()->GetPosition().x, c.opponentX) << c.monsterNum;
        // The camera follows the hero's shadow at a fixed lead of 2, so the check holds for both
        // starting places.
        EXPECT_FLOAT_EQ(game->GetCameraPan(), 2.0f + game->GetHero()->GetShadowPosition().x) << c.monsterNum;
        // Only a resumed fight brings the opponent's health from the save; a fresh one has nothing
        // to compare it with.
        if (c.monsterHealth > 0)
        {
            EXPECT_EQ(game->GetOpponent()->GetHealth(), c.monsterHealth);
        }
        // A fresh fight moves the count from 0 to 1, and a resumed one keeps its 2.
        EXPECT_EQ(game->monsterNum, std::max(c.monsterNum, 1));
        game->Release();
    }
}

TEST_F(BattleFlowTest, ReplayStartsTheLevelAgainAndLetsTheCommandGoOn)
{
    auto game = StartGame();
    ASSERT_TRUE(Enter(*game, "Chapter4"));
    ASSERT_NE(game->GetOpponent(), nullptr);
    // Taken from the game and not written as a number, so the test does not depend on the
    // monster's table.
    const int full = game->GetOpponent()->GetHealth();
    game->GetOpponent()->TakeDamage(10);
    // False means that the command was not used up here, although the level has already been
    // started again.
    EXPECT_FALSE(game->OnResultCommand("Victory", "Replay"));
    ASSERT_NE(game->GetCurrentLevel(), nullptr);
    EXPECT_EQ(game->GetCurrentLevel()->GetName(), "Chapter4");
    ASSERT_NE(game->GetOpponent(), nullptr);
    EXPECT_EQ(game->GetOpponent()->GetHealth(), full);
    // Still 2 and not 4: the restart builds the list of monsters anew and does not add to the old
    // one.
    EXPECT_EQ(game->GetLevelMonsterCount(), 2);
    game->Release();
}

TEST_F(BattleFlowTest, TheResultFormHidesItsNumbersAndRevealsThemOneByOne)
{
    auto game = StartGame();
    ASSERT_TRUE(Enter(*game, "Chapter4"));
    // Names the base class to reach its version with two parameters directly, past the one in
    // GameApp.
    game->GameEngine::ShowFormByName("Victory", false);
    ::Form* form = game->GetCurrentForm();
    ASSERT_NE(form, nullptr);
    ASSERT_EQ(form->GetName(), "Victory");
    // The order matters: it is the order in which the numbers are expected to appear.
    const char* names[] = {"XP_N", "Gold_N", "BonusXP_N", "BonusGold_N", "TotalXP_N", "TotalGold_N"};
    for (const char* name : names)
        EXPECT_FALSE(form->FindControl(name)->IsVisible()) << name;
    for (int shown = 1; shown <= 6; ++shown)
    {
        // Each call of 0.26 s reveals exactly one more number. After the third, XP_N, Gold_N and
        // BonusXP_N are visible and the other three still hidden.
        game->UpdateBattleTimers(0.26f);
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(form->FindControl(names[i])->IsVisible(), i < shown) << names[i] << " after " << shown;
    }
    game->Release();
}

TEST_F(GameFlowTest, TheLoadingListNamesMenuPicturesTexturesMusicAndSoundsInTurn)
{
    // Clears what the fixture put there, so the list depends only on the files written below.
    std::filesystem::remove_all(root / "Textures");
    // Of these nine only Alpha.dds and beta.JPG are expected in the list. Five are left out for
    // their names and two for their extensions, while the capitals in .JPG do no harm. The result
    // is sorted, not in the order written here.
    for (const char* name : {"beta.JPG", "Alpha.dds", "MonsterSkin.dds", "LevelBack.jpg", "FormShop.jpg",
                             "HUDBackground1.dds", "MapCity1.jpg", "notes.txt", "Gamma.png"})
        engine_test::WriteAll(root / "Textures" / name, "x");
    // A folder with a fitting name must not be taken for a texture.
    std::filesystem::create_directories(root / "Textures" / "Folder.dds");
    for (const char* name : {"GameMusic1.ogg", "GameMusic2.ogg", "MusicX.ogg", "MagicDust1.ogg", "MagicDust2.ogg",
                             "Click.ogg", "Readme.wav", "BossMusicTheme.OGG"})
        engine_test::WriteAll(root / "Sounds" / name, "x");
    WriteWorld({});
    auto game = StartGame();
    ASSERT_TRUE(Enter(*game, "Loading"));
    std::vector<std::string> expected = MenuPairs();
    for (const char* entry : {"Textures\\Alpha.dds", "Textures\\beta.JPG", "Music3\\", "Music\\BossMusicTheme.OGG",
                              "Sounds\\Click.ogg", "Sounds2\\", "Sounds2\\", "Music\\MusicX.ogg"})
        expected.push_back(entry);
    EXPECT_EQ(Preload(*game), expected);
    // Entering the level only builds the list; loading has not moved on yet.
    EXPECT_EQ(game->GetPreloadIndex(), 0);
    game->Release();
}

TEST_F(GameFlowTest, WithoutTexturesOrSoundsTheLoadingListStillHoldsTheMenuAndTheMusic)
{
    WriteWorld({});
    std::filesystem::remove_all(root / "Textures");
    // The folder is there but empty, so the list shrinks to the eight menu entries and the one for
    // music, nine in all.
    std::filesystem::create_directories(root / "Textures");
    auto game = StartGame();
    ASSERT_TRUE(Enter(*game, "Loading"));
    std::vector<std::string> expected = MenuPairs();
    expected.push_back("Music3\\");
    EXPECT_EQ(Preload(*game), expected);
    game->Release();
}

TEST_F(GameFlowTest, TheLoadingScreenLoadsOneEntryAStepOnceRevealedThenAsksForTheMenu)
{
    auto game = StartGame();
    ASSERT_TRUE(Enter(*game, "Loading"));
    ::Form* hud = game->GetHudForm();
    ASSERT_NE(hud, nullptr);
    auto* bar = dynamic_cast<ProgressBar*>(hud->FindControl("ProgressBar"));
    ASSERT_NE(bar, nullptr);
    // The bar must start empty, or the steps collected below would not begin at the first entry.
    EXPECT_EQ(bar->GetProgress(), 0.0f);
    // Covered: nothing loads yet.
    game->UpdatePreload();
    EXPECT_TRUE(game->loaded.empty());
    const int count = game->GetPreloadList().GetCount();
    std::vector<float> progress;
    // At 10 ms a frame the limit is 4 seconds of game time. A loading screen that got stuck ends
    // the loop and fails at the check after it, instead of hanging the test.
    for (int frame = 0; frame < 400 && !game->IsSwitchPending(); ++frame)
    {
        now += 10;
        game->FrameTick();
        // Collects a value only when the bar has moved, and not before the first entry is loaded,
        // so the starting 0 stays out.
        if (game->GetPreloadIndex() > 0 && (progress.empty() || progress.back() != bar->GetProgress()))
            progress.push_back(bar->GetProgress());
    }
    ASSERT_TRUE(game->IsSwitchPending());
    ASSERT_NE(game->GetPendingLevel(), nullptr);
    EXPECT_EQ(game->GetPendingLevel()->GetName(), "MainMenu");
    // The same entries in the same order, with none loaded twice or passed over.
    EXPECT_EQ(game->loaded, Preload(*game));
    // Each entry came when the fade was at 0, that is with the screen fully revealed.
    for (float fade : game->fadesAtLoad)
        EXPECT_EQ(fade, 0.0f);
    // As many different values as entries means that no step loaded two at once. With 9 entries
    // the bar would go from about 11.1 to 100.
    ASSERT_EQ(int(progress.size()), count);
    EXPECT_FLOAT_EQ(progress.front(), 100.0f / float(count));
    EXPECT_FLOAT_EQ(progress.back(), 100.0f);
    game->Release();
}

TEST_F(GameFlowTest, AnUpdateRunsItsTwelveStepsInOrder)
{
    using Step = GameApp::UpdateStep;
    auto game = StartGame();
    ASSERT_TRUE(Enter(*game, "MainMenu"));
    // Drops the steps recorded while the level was being entered, so the list holds just the one
    // update.
    game->steps.clear();
    game->Update(0.02f, true);
    // The order is part of the contract between the steps. Comparing whole lists also catches a
    // step that is added, dropped or run twice.
    const std::vector<Step> expected = {Step::kEngine,       Step::kCreatePlayer, Step::kBattleMusic,
                                        Step::kFirstBattle,  Step::kBoard,        Step::kCameraFollow,
                                        Step::kBattleTimers, Step::kZoom,         Step::kHints,
                                        Step::kPreload,      Step::kArenaChooser, Step::kTurnTimer};
    EXPECT_EQ(game->steps, expected);
    // Nobody plays yet: the menu asks for a name.
    EXPECT_EQ(Form(*game), "CreatePlayer");
    game->Release();
}

} // namespace

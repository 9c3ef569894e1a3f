// The game object's progress: a new game, the saved game's header with its
// tutorial flags, a cut header, the save data, the level a save continues at,
// and the player's save file the framework writes.

#include "GameAppTestUtil.h"
#include "engine/ProcessTexts.h"
#include "game/InventoryGrid.h"
#include "platform/system/FileSystem.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>

using namespace game_test;

namespace
{

// Unbuffered; refuses every raw write after the first `allowed`.
class FailingStream : public MemoryStream
{
  public:
    explicit FailingStream(int writesAllowed) : MemoryStream(std::string(), true, false), allowed(writesAllowed) {}
    bool RawWrite(const void* source, int count) override
    {
        // Decided anew before each write and left to the base class to carry out. With allowed =
        // 2, a write passes while 0 or 1 writes are on record and is refused once there are 2.
        failWrites = int(writes.size()) >= allowed;
        return MemoryStream::RawWrite(source, count);
    }

  private:
    int allowed;
};

// Gives each test a game with tables and a hero in default gear, but no opponent; a test that
// needs one calls SetFighters again. The hero is declared after the game and so is destroyed
// before it.
class GameAppTest : public ::testing::Test
{
  protected:
    GameAppTest()
    {
        fighter_test::LoadTables(game.GetGameTables(), kTablesText);
        hero.AttachBody(MakeFighterBody(heroBody, "Hero"));
        hero.EquipDefaults();
        game.SetFighters(&hero, nullptr);
    }

    // Uses EXPECT_TRUE because the ASSERT macros return without a value and do not compile in a
    // function that returns a string. The data is taken once the stream is closed, when nothing is
    // left to write.
    std::string SaveHeader()
    {
        MemoryStream out;
        out.OpenWrite();
        EXPECT_TRUE(game.WriteSaveHeader(out));
        out.Close();
        return out.Data();
    }

    TestGame game;
    HeroItem hero;
    // Not owned: the body is handed to the hero, and this pointer only lets a test reach it.
    fighter_test::FakeBody* heroBody = nullptr;
};

TEST_F(GameAppTest, ANewGameStartsAtTheFirstChapterWithGoldTheGiftAndANewGuid)
{
    // Each value differs from what a new game starts with, so a counter the reset forgot would
    // show up below.
    game.maxCityNum = 5;
    game.mapCityNum = 4;
    game.monsterNum = 7;
    game.hints[GameApp::kHintMap] = true;
    game.RecordStatEvent("Match0", 12);
    const String before = game.GetProgressGuid();
    // The inventory has to be there before the reset, or the gift would have nowhere to go.
    hero.SetInventory(game.CreateHeroInventory(&hero));
    game.ResetProgress(true);
    ASSERT_NE(hero.GetInventory(), nullptr);
    // GetInventory returns the general interface; FindPlacement is asked of the grid, so the test
    // needs the concrete type.
    auto* grid = dynamic_cast<InventoryGrid*>(hero.GetInventory());
    ASSERT_NE(grid, nullptr);
    // Checks first that the tables know the gift, so that the next line can fail only over its
    // placement.
    ASSERT_NE(game.FindAccessory("HeroAccessory158"), nullptr);
    EXPECT_NE(grid->FindPlacement(game.FindAccessory("HeroAccessory158")), nullptr);
    EXPECT_EQ(game.maxCityNum, 1);
    EXPECT_EQ(game.mapCityNum, 1);
    EXPECT_EQ(game.monsterNum, 0);
    EXPECT_FALSE(game.hints[GameApp::kHintMap]);
    EXPECT_EQ(game.GetStats().GetCount(), 0);
    EXPECT_EQ(hero.GetGold(), GameApp::kNewGameGold);
    EXPECT_FALSE(game.GetProgressGuid().IsEmpty());
    EXPECT_NE(game.GetProgressGuid(), before);
    EXPECT_TRUE(game.GetBoard().GetCellCount() > 0);
}

TEST_F(GameAppTest, ANewGameWithoutAHeroOrTheGiftSkipsThoseSteps)
{
    // Nothing is attached to this game, so the reset has to get past the hero, his gold and the
    // gift and still clear the counters.
    TestGame bare;
    bare.monsterNum = 3;
    bare.ResetProgress(true); // no hero, no tables
    EXPECT_EQ(bare.monsterNum, 0);
    TestGame noGift; // tables without "HeroAccessory158"
    // This hero has no body and no inventory, yet he must get his starting gold.
    HeroItem plain;
    noGift.SetFighters(&plain, nullptr);
    noGift.ResetProgress(false);
    EXPECT_EQ(plain.GetGold(), GameApp::kNewGameGold);
}

TEST_F(GameAppTest, TheHeaderRoundTripsEveryCounterAndFlag)
{
    // The counters all differ, so two of them swapped in the header would not pass unnoticed.
    game.maxCityNum = 3;
    game.mapCityNum = 2;
    game.monsterNum = 4;
    game.arenaMonsterNum = 9;
    game.arenaMonsterIconName = "MonsterIcon3_4";
    // Mixes flags on and off: indices 0, 2, 3 and 5 are on, 1, 4 and 7 off. The attack flag is
    // kept on whatever its index, because loading can take its absence for a first battle that has
    // to start over.
    for (int i = 0; i < GameApp::kHintCount; ++i)
        game.hints[i] = i % 3 != 1 || i == GameApp::kHintAttack;
    hero.SetGold(321);
    // The hero's goods, though no form has laid its grid out yet.
    hero.SetInventory(game.CreateHeroInventory(&hero));
    hero.AddToInventory(game.FindAccessory("HeroAccessory158"));
    const std::string text = SaveHeader();

    TestGame loaded;
    // The second game needs its own tables: goods are saved as text and must be found again among
    // the accessories of the game that loads them.
    fighter_test::LoadTables(loaded.GetGameTables(), kTablesText);
    HeroItem other;
    // Set before the header is read, so the saved goods have a grid to land in.
    other.SetInventory(loaded.CreateHeroInventory(&other));
    loaded.SetFighters(&other, nullptr);
    MemoryStream in(text);
    ASSERT_TRUE(loaded.ReadSaveHeader(in));
    auto* goods = dynamic_cast<InventoryGrid*>(other.GetInventory());
    ASSERT_NE(goods, nullptr);
    EXPECT_NE(goods->FindPlacement(loaded.FindAccessory("HeroAccessory158")), nullptr);
    // Equal texts show more than the presence of the gift: the whole grid was written and read
    // back alike.
    EXPECT_EQ(goods->ToString(), hero.GetInventory()->ToString());
    EXPECT_EQ(loaded.maxCityNum, 3);
    EXPECT_EQ(loaded.mapCityNum, 2);
    EXPECT_EQ(loaded.monsterNum, 4);
    EXPECT_EQ(loaded.arenaMonsterNum, 9);
    EXPECT_EQ(loaded.arenaMonsterIconName, "MonsterIcon3_4");
    for (int i = 0; i < GameApp::kHintCount; ++i)
        EXPECT_EQ(loaded.hints[i], game.hints[i]) << GameApp::kHintKeys[i];
    EXPECT_EQ(other.GetGold(), 321);
}

TEST_F(GameAppTest, InAChapterTheHeaderKeepsTheOpponentsHealthXPAndGold)
{
    FighterItem monster;
    monster.SetStat(FighterItem::kHealthBase, 80);
    // Brings the health up to the base of 80 first; the 30 damage then leaves the 50 expected
    // after loading.
    monster.ResetForBattle(true);
    monster.TakeDamage(30);
    monster.SetXP(45);
    monster.SetGold(12);
    game.SetFighters(&hero, &monster);
    const std::string text = SaveHeader();
    // Has no fighters, so what was saved of the opponent is looked for in the game's own fields,
    // where it waits until a battle is placed.
    TestGame loaded;
    MemoryStream in(text);
    ASSERT_TRUE(loaded.ReadSaveHeader(in));
    EXPECT_EQ(loaded.monsterHealth, 50);
    EXPECT_EQ(loaded.monsterXP, 45);
    EXPECT_EQ(loaded.monsterGold, 12);
}

TEST_F(GameAppTest, AHeaderCutShortFailsFromTheMissingKeyKeepingWhatWasRead)
{
    game.maxCityNum = 6;
    game.mapCityNum = 5;
    game.monsterNum = 2;
    const std::string text = SaveHeader();
    // The cut falls just before this key: the three counters set above are still in the text,
    // while the key and everything after it are gone.
    const size_t cut = text.find("MonsterHealth");
    ASSERT_NE(cut, std::string::npos);
    TestGame loaded;
    MemoryStream in(text.substr(0, cut));
    // A failed read is not rolled back. A caller that gets false holds a game partly filled from
    // the save.
    EXPECT_FALSE(loaded.ReadSaveHeader(in));
    EXPECT_EQ(loaded.maxCityNum, 6);
    EXPECT_EQ(loaded.mapCityNum, 5);
    EXPECT_EQ(loaded.monsterNum, 2);
    EXPECT_EQ(loaded.arenaMonsterNum, 1);
}

TEST_F(GameAppTest, AFirstBattleLeftBeforeItsFirstHitStartsOver)
{
    // The state of a player who left during the first fight: the first monster is reached, but the
    // attack flag is still off although the others are on.
    game.monsterNum = 1;
    for (bool& hint : game.hints)
        hint = true;
    game.hints[GameApp::kHintAttack] = false;
    const std::string text = SaveHeader();
    TestGame loaded;
    MemoryStream in(text);
    ASSERT_TRUE(loaded.ReadSaveHeader(in));
    EXPECT_EQ(loaded.monsterNum, 0);
    // Starting over clears the flags below kHintHeroInventory and keeps those from it on, so the
    // order of the hint indices matters to this rule.
    for (int i = 0; i < GameApp::kHintCount; ++i)
        EXPECT_EQ(loaded.hints[i], i >= GameApp::kHintHeroInventory) << GameApp::kHintKeys[i];
}

TEST_F(GameAppTest, SaveDataKeepsTheBoardTheStatisticsAndTheGuid)
{
    game.ResetProgress(true);
    // Two calls for one event add up, 12 + 3 = 15. With "Defeates" there are two events of four
    // entries each, which makes the 8 counted below.
    game.RecordStatEvent("Match0", 12);
    game.RecordStatEvent("Match0", 3);
    game.RecordStatEvent("Defeates", 1);
    const String guid = game.GetProgressGuid();
    MemoryStream out;
    out.OpenWrite();
    ASSERT_TRUE(game.WriteSaveData(out));
    out.Close();

    TestGame loaded;
    // Changes the session's GUID before loading, so the match further down has to come from the
    // saved data.
    SetSessionGuid("{other}");
    MemoryStream in(out.Data());
    // Must be gone afterwards: reading replaces the statistics and does not merge into them.
    loaded.SetStat("Stale", "1");
    ASSERT_TRUE(loaded.ReadSaveData(in));
    // Each event with its three early-play counts.
    EXPECT_EQ(loaded.GetStats().GetCount(), 8);
    EXPECT_EQ(loaded.GetStats().GetCount(), game.GetStats().GetCount());
    EXPECT_EQ(loaded.GetStatInt("Match0"), 15);
    EXPECT_EQ(loaded.GetStatInt("Match0First10"), 15);
    EXPECT_EQ(loaded.GetStatInt("Defeates"), 1);
    EXPECT_TRUE(loaded.GetStat("Stale").IsEmpty());
    EXPECT_EQ(loaded.GetProgressGuid(), guid);
    for (int i = 0; i < game.GetBoard().GetCellCount(); ++i)
        EXPECT_EQ(loaded.GetBoard().GetType(i), game.GetBoard().GetType(i)) << i;
}

TEST_F(GameAppTest, SaveDataAnswersFalseWhenAWriteFails)
{
    game.ResetProgress(true);
    game.RecordStatEvent("Match0", 12);
    // Allows 1,048,576 writes, far more than are needed, so this run goes through and only counts
    // them.
    FailingStream probe(1 << 20);
    probe.OpenWrite();
    ASSERT_TRUE(game.WriteSaveData(probe));
    const int total = int(probe.writes.size());
    // Keeps the three points of failure apart: with 5 writes they would be 0, 2 and 4.
    ASSERT_GT(total, 4);
    // Whichever write fails, the answer is false: the board's, the statistics' or the GUID's.
    for (int allowed : {0, total / 2, total - 1})
    {
        FailingStream out(allowed);
        out.OpenWrite();
        EXPECT_FALSE(game.WriteSaveData(out)) << allowed;
    }
}

TEST_F(GameAppTest, TheLevelASaveContinuesAt)
{
    struct Case
    {
        const char* level;
        int monsterNum;
        int opponentHealth; // -1: no opponent
        const char* expected;
    };
    // A save continues in the chapter only while a living opponent stands there. The count of
    // monsters does not decide it: with 0 and an opponent at 40 health the chapter stays, while
    // the shop with 2 leads to the menu.
    for (const Case& c : {Case{"Chapter2", 0, -1, "MainMenu"}, Case{"Chapter2", 0, 0, "MainMenu"},
                          Case{"Chapter2", 3, 40, "Chapter2"}, Case{"Chapter2", 0, 40, "Chapter2"},
                          Case{"MainMenu", 0, -1, "MainMenu"}, Case{"Shop", 2, -1, "MainMenu"}})
    {
        TestGame level(c.level);
        FighterItem monster;
        monster.SetStat(FighterItem::kHealthBase, 100);
        monster.ResetForBattle(true);
        // Comes after ResetForBattle, which would otherwise fill the health up again. Zero is a
        // real case here: an opponent who is present but beaten.
        if (c.opponentHealth >= 0)
            monster.SetFighterHealth(c.opponentHealth);
        level.SetFighters(nullptr, c.opponentHealth >= 0 ? &monster : nullptr);
        level.monsterNum = c.monsterNum;
        EXPECT_EQ(level.GetSaveLevelName(), c.expected) << c.level << " " << c.monsterNum;
    }
}

TEST_F(GameAppTest, EnteringAChapterPlacesAFreshALostOrAFinishedFight)
{
    Monster rat;
    Monster boss;
    struct Case
    {
        int monsterNum;
        int heroHealth;
        int monsterHealth;
        int expectedMonsterNum;
        int expectedCity;
        bool heroHealed;
    };
    // Every new fight starts the hero whole; a resumed one keeps what was saved (board included).
    for (const Case& c : {Case{0, 50, 0, 1, 1, true}, Case{2, 0, 30, 2, 1, true}, Case{2, 50, 0, 0, 2, true},
                          Case{1, 50, 20, 1, 1, false}})
    {
        TestGame chapter;
        HeroItem fighter;
        fighter.SetStat(FighterItem::kHealthBase, 100);
        fighter.ResetForBattle(true);
        // Set after the reset, which fills the health to 100, so that the hero arrives with what a
        // save would have left him.
        fighter.SetFighterHealth(c.heroHealth);
        chapter.SetFighters(&fighter, nullptr);
        chapter.AddLevelMonster(&rat);
        chapter.AddLevelMonster(&boss);
        chapter.monsterNum = c.monsterNum;
        chapter.monsterHealth = c.monsterHealth;
        chapter.PlaceBattle();
        EXPECT_EQ(chapter.monsterNum, c.expectedMonsterNum) << c.monsterNum << " " << c.heroHealth;
        EXPECT_EQ(chapter.mapCityNum, c.expectedCity) << c.monsterNum;
        EXPECT_EQ(fighter.GetHealth(), c.heroHealed ? 100 : c.heroHealth) << c.monsterNum;
        EXPECT_TRUE(chapter.GetBoard().IsHeroTurn());
        // A new fight lays a new board. The resumed one expects an empty board here because this
        // test loaded none, which shows that placing the battle left it alone.
        EXPECT_EQ(chapter.GetBoard().GetCellCount() > 0, c.heroHealed) << c.monsterNum;
        EXPECT_FALSE(chapter.IsFightDecided());
    }
}

TEST_F(GameAppTest, AnEventCountsTowardsTheEarlyPlayMinutesItFallsIn)
{
    // 1,200,000 ms are 20 minutes: too late for the first 10, still within the first 30 and 60.
    // The total counts at any time.
    game.SetStatInt("PlayTime", 20 * 60 * 1000);
    game.RecordStatEvent("Match0", 2);
    // Empty and not "0": an event outside the span does not even create the entry.
    EXPECT_TRUE(game.GetStat("Match0First10").IsEmpty());
    EXPECT_EQ(game.GetStatInt("Match0First30"), 2);
    EXPECT_EQ(game.GetStatInt("Match0First60"), 2);
    EXPECT_EQ(game.GetStatInt("Match0"), 2);
}

// The game saved through the framework's save of the current player.
class SaveFileTest : public GameAppTest
{
  protected:
    SaveFileTest()
    {
        std::filesystem::create_directories(folder);
        saver.SetFighters(&hero, nullptr);
        saver.SetPlayerName(WString("Player"));
    }
    // Lets go of the hero, who belongs to the base fixture, before the folder with the saves is
    // deleted.
    ~SaveFileTest() override
    {
        saver.SetFighters(nullptr, nullptr);
        std::filesystem::remove_all(folder);
    }

    EngineBackends InFolder() const
    {
        EngineBackends backends;
        backends.saveFolder = String(folder.string().c_str());
        return backends;
    }
    // The directory is listed in no fixed order, so comparing with a list is reliable only for a
    // single name, as the tests here do.
    std::vector<std::string> Files() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        return names;
    }

    // Must stay declared before saver, whose initialiser reads it through InFolder. The test's
    // name and a random number keep runs at the same time out of each other's folder.
    std::filesystem::path folder =
        std::filesystem::temp_directory_path() /
        ("korvanta-save-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
         std::to_string(std::random_device{}()));
    TestGame saver{"Chapter1", kChapterText, InFolder()};
};

TEST_F(SaveFileTest, AGameSavedToAFileLoadsBackAndLeavesNoTemporaryFile)
{
    fighter_test::LoadTables(saver.GetGameTables(), kTablesText);
    saver.ResetProgress(true);
    saver.maxCityNum = 4;
    saver.hints[GameApp::kHintAttack] = true;
    saver.RecordStatEvent("Match3", 9);
    ASSERT_TRUE(saver.SaveGame());
    // A single name proves both points: the save is in place and no temporary file is left beside
    // it.
    EXPECT_EQ(Files(), std::vector<std::string>{"Player.save"});

    TestGame loaded("Chapter1", kChapterText, InFolder());
    HeroItem other;
    loaded.SetFighters(&other, nullptr);
    loaded.SetPlayerName(WString("Player"));
    ASSERT_TRUE(loaded.OpenSave(true, String()));
    // Header and data share one stream, so they have to be read in the order they were written.
    ASSERT_TRUE(loaded.ReadSaveHeader(*loaded.GetSaveStream()));
    ASSERT_TRUE(loaded.ReadSaveData(*loaded.GetSaveStream()));
    loaded.CloseSave();
    EXPECT_EQ(loaded.maxCityNum, 4);
    EXPECT_EQ(other.GetGold(), GameApp::kNewGameGold);
    EXPECT_EQ(loaded.GetStatInt("Match3"), 9);
    EXPECT_EQ(loaded.GetStats().GetCount(), saver.GetStats().GetCount());
    // The hero is declared after this game and is destroyed first, so the game lets go of him
    // here.
    loaded.SetFighters(nullptr, nullptr);
}

TEST_F(SaveFileTest, AFailedSaveKeepsTheOldFile)
{
    saver.ResetProgress(true);
    ASSERT_TRUE(saver.SaveGame());
    // A new save would hold the 8000 characters set below, so an unchanged size shows that the old
    // file was not written over.
    const auto size = std::filesystem::file_size(folder / "Player.save");
    // A string too long for the reader makes the header's write fail.
    saver.arenaMonsterIconName = String(std::string(8000, 'x').c_str());
    EXPECT_FALSE(saver.SaveGame());
    EXPECT_EQ(std::filesystem::file_size(folder / "Player.save"), size);
    // The failed attempt must not leave its unfinished file behind either.
    EXPECT_EQ(Files(), std::vector<std::string>{"Player.save"});
}

} // namespace

namespace
{

TEST_F(SaveFileTest, ContinuingAfterAFightSavesTheGameButABossVictoryLeavesThatToTheMap)
{
    struct Case
    {
        const char* form;
        bool saved;
    };
    Monster rat;
    for (const Case& c : {Case{"Defeat", true}, Case{"Victory", true}, Case{"ArenaDefeat", true},
                          Case{"BossVictory", false}})
    {
        // Removed in each round, or the file of the round before would pass for a new save.
        std::filesystem::remove(folder / "Player.save");
        saver.AddLevelMonster(&rat);
        // Puts the fight at the last monster of the level, however many the rounds have added.
        saver.monsterNum = saver.GetLevelMonsterCount();
        // The command counts as handled for each form; only the file on disk tells the cases
        // apart.
        EXPECT_TRUE(saver.OnResultCommand(c.form, "Continue")) << c.form;
        EXPECT_EQ(std::filesystem::exists(folder / "Player.save"), c.saved) << c.form;
    }
}

} // namespace

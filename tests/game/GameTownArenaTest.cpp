// The arena's chooser: eleven icon slots around the chosen monster, the
// monsters not yet met shown as unknown, the choice never past the last
// known one, the opponent replaced half a second after a change, and the
// slider mapped to the list.

#include "GameTownTestUtil.h"

#include "common/directx/Texture.h"

#include <cmath>

using namespace town_test;

namespace
{

// The monster records are members of this fixture while the game holds pointers to them, so the
// game has to go first. A test calls AddMonsters before Enter, because the choice is made from the
// list as it stands.
class GameTownArenaTest : public TownFixture
{
  protected:
    void SetUp() override
    {
        TownFixture::SetUp();
        UseLevel("Arena");
        arena = Hud("Arena");
        // All eight records share the one definition the base SetUp registers and differ in name
        // and skin. Record i is monster i + 1, so monsters[5] is Monster6, the first of chapter 2.
        for (int i = 0; i < kChapterOneMonsters + kChapterTwoMonsters; ++i)
        {
            monsters[i].name = String("Monster") + String(std::to_string(i + 1).c_str());
            monsters[i].definitionName = "Monster1";
            monsters[i].texture = String("ArenaSkin") + String(std::to_string(i + 1).c_str());
        }
    }
    // The game keeps pointers to the records.
    void TearDown() override
    {
        // The base destructor would be too late for this: monsters belongs to this class and is
        // destroyed before ~TownFixture runs. That destructor checks for a null game, so the early
        // reset is fine there.
        game->SetFighters(nullptr, nullptr);
        game.reset();
    }
    void AddMonsters(int count)
    {
        for (int i = 0; i < count; ++i)
            game->AddLevelMonster(&monsters[i]);
    }
    // The counters are set before the update that reads them. With -1 and true the last known
    // monster is chosen and its opponent is there at once, without the delay.
    void Enter(int maxCity, int monster)
    {
        game->maxCityNum = maxCity;
        game->monsterNum = monster;
        game->UpdateMonsterChooser(-1, true);
    }
    Button* Thumb() { return static_cast<Button*>(Find(arena, "ChooseMonsterThumb")); }
    std::string Slots()
    {
        std::string shown;
        for (int slot = 1; slot <= 11; ++slot)
            shown += (slot > 1 ? " " : "") + Icon(arena, slot);
        return shown;
    }

    Form* arena = nullptr;
    Monster monsters[kChapterOneMonsters + kChapterTwoMonsters];
};

TEST_F(GameTownArenaTest, TheChooserStartsAtTheLastKnownMonster)
{
    AddMonsters(8);
    Enter(1, 3);
    EXPECT_EQ(game->arenaMonsterNum, 3);
    // Slot 6 is the middle, so slot s shows monster 3 + s - 6: slots 1 to 3 fall before the list,
    // slot 4 is monster 1, and slots 7 to 11 are monsters 4 to 8, not yet met.
    EXPECT_EQ(Slots(),
              "- - - MonsterIcon1_1 MonsterIcon1_2 MonsterIcon1_3 MonsterIconUnknown MonsterIconUnknown "
              "MonsterIconUnknown MonsterIconUnknown MonsterIconUnknown");
    EXPECT_STREQ(game->arenaMonsterIconName.c_str(), "MonsterIcon1_3");
    EXPECT_FALSE(Disabled(arena, "SelectMonsterL"));
    EXPECT_TRUE(Disabled(arena, "SelectMonsterR"));
    EXPECT_NE(game->GetOpponent(), nullptr);
    EXPECT_EQ(game->arenaChooserDelay, 0.0f);
    // Eight monsters lie seven steps apart on the slider, and monster 3 is two steps from the
    // start.
    EXPECT_NEAR(Thumb()->GetSliderValue(), 2.0f / 7.0f, 0.01f);
}

TEST_F(GameTownArenaTest, KnownMonstersFollowTheChapterReached)
{
    struct Case
    {
        // The last known monster is the sum of the finished chapters plus the counter, kept
        // between 1 and the list's end: 2/2 gives 5 + 2 = 7, 3/0 gives 5 + 3 + 0 = 8, and 1/0
        // gives 0, raised to 1.
        int maxCity, monster, chosen;
        bool atEnd;
    } cases[] = {
        {1, 5, 5, true},                                   // chapter 2 not reached
        {2, 0, 5, true},                                   // a new chapter: none of it met
        {2, 2, 7, true}, {2, 3, 8, true},                  // the whole list
        {3, 0, 8, true}, {1, 1, 1, true}, {1, 0, 1, true}, // nothing met yet: the first, never before it
    };
    AddMonsters(8);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.maxCity << "/" << c.monster);
        Enter(c.maxCity, c.monster);
        EXPECT_EQ(game->arenaMonsterNum, c.chosen);
        EXPECT_EQ(Disabled(arena, "SelectMonsterR"), c.atEnd);
        EXPECT_EQ(Disabled(arena, "SelectMonsterL"), c.chosen < 2);
        EXPECT_GE(Thumb()->GetSliderValue(), 0.0f);
    }
}

TEST_F(GameTownArenaTest, AChangeReplacesTheOpponentHalfASecondLater)
{
    AddMonsters(8);
    Enter(2, 2);
    ASSERT_EQ(game->arenaMonsterNum, 7);
    EXPECT_TRUE(game->OnArenaCommand("SelectMonsterL"));
    EXPECT_EQ(game->arenaMonsterNum, 6);
    EXPECT_EQ(game->GetOpponent(), nullptr);
    EXPECT_FLOAT_EQ(game->arenaChooserDelay, 0.5f);
    EXPECT_EQ(Icon(arena, 6), "MonsterIcon2_1");
    EXPECT_FALSE(Disabled(arena, "SelectMonsterR"));

    game->UpdateArenaChooserDelay(0.3f);
    EXPECT_EQ(game->GetOpponent(), nullptr);
    // 0.2 of the half second is left here, so 0.3 overshoots it; the delay must end at exactly
    // zero, not below.
    game->UpdateArenaChooserDelay(0.3f);
    EXPECT_NE(game->GetOpponent(), nullptr);
    EXPECT_EQ(game->arenaChooserDelay, 0.0f);
    EXPECT_EQ(game->arenaMonsterNum, 6);

    // Back to the last known one, then no further.
    EXPECT_TRUE(game->OnArenaCommand("SelectMonsterR"));
    EXPECT_EQ(game->arenaMonsterNum, 7);
    EXPECT_TRUE(Disabled(arena, "SelectMonsterR"));
    game->UpdateArenaChooserDelay(0.5f);
    EXPECT_NE(game->GetOpponent(), nullptr);

    // The same monster asked for again changes nothing.
    game->UpdateMonsterChooser(7, false);
    EXPECT_NE(game->GetOpponent(), nullptr);
    EXPECT_EQ(game->arenaChooserDelay, 0.0f);
    EXPECT_FALSE(game->OnArenaCommand("Close"));
}

TEST_F(GameTownArenaTest, AChoiceStillPendingAsTheArenaClosesSpawnsNothingLater)
{
    AddMonsters(8);
    Enter(2, 2);
    EXPECT_TRUE(game->OnArenaCommand("SelectMonsterL"));
    ASSERT_EQ(game->GetOpponent(), nullptr);
    // Only the level changes; the half second is still running. The full second that follows is
    // more than enough to end it, so a missing opponent is due to the level and not to the time.
    UseLevel("ArenaFight");
    game->UpdateArenaChooserDelay(1.0f);
    EXPECT_EQ(game->GetOpponent(), nullptr);
    EXPECT_EQ(game->arenaChooserDelay, 0.0f);
    EXPECT_EQ(game->arenaMonsterNum, 6);
}

TEST_F(GameTownArenaTest, TheSliderPicksAlongTheListAndSnapsBackToTheKnown)
{
    struct Case
    {
        // Monster 7 of 8 is the last known. The choices fit 1 plus the whole part of value * 7:
        // 0.2 gives 1.4 and so 2, 0.5 gives 3.5 and so 4, while 1.0 gives 8 and is cut to 7, which
        // moves the thumb back to 6/7.
        float value;
        int chosen;
    } cases[] = {{0.0f, 1}, {0.2f, 2}, {0.5f, 4}, {0.9f, 7}, {1.0f, 7}};
    AddMonsters(8);
    Enter(2, 2);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.value);
        Thumb()->SetSliderValue(c.value);
        EXPECT_TRUE(game->OnArenaCommand("SelectMonster"));
        EXPECT_EQ(game->arenaMonsterNum, c.chosen);
        EXPECT_NEAR(Thumb()->GetSliderValue(), float(c.chosen - 1) / 7.0f, 0.01f);
    }
}

TEST_F(GameTownArenaTest, OneMonsterLeavesTheSliderAtItsStart)
{
    AddMonsters(1);
    // The counters claim all five of chapter 1, but the list holds one, so its length limits the
    // choice. With one monster there are zero steps, and a plain division for the slider would be
    // 0/0.
    Enter(2, 0);
    EXPECT_EQ(game->arenaMonsterNum, 1);
    const float value = Thumb()->GetSliderValue();
    EXPECT_FALSE(std::isnan(value));
    EXPECT_NEAR(value, 0.0f, 0.01f);
    EXPECT_TRUE(Disabled(arena, "SelectMonsterL"));
    EXPECT_TRUE(Disabled(arena, "SelectMonsterR"));
    EXPECT_EQ(Slots(), "- - - - - MonsterIcon1_1 - - - - -");
}

TEST_F(GameTownArenaTest, SlotsOutsideTheListAreHiddenAndCountAsKnown)
{
    AddMonsters(8);
    Enter(3, 0);
    // Chapter 3 has no monsters of its own: the walk has met them all.
    EXPECT_EQ(Icon(arena, 6), "MonsterIcon2_3");
    String name;
    // Set directly, without a chooser update, so that slot 1 stands for monster 3 + 1 - 6 = -2 and
    // slot 6 for monster 3.
    game->arenaMonsterNum = 3;
    EXPECT_TRUE(game->UpdateMonsterIcon(1, name)); // before the list
    EXPECT_TRUE(name.IsEmpty());
    EXPECT_EQ(Icon(arena, 1), "-");
    EXPECT_TRUE(game->UpdateMonsterIcon(6, name));
    EXPECT_STREQ(name.c_str(), "MonsterIcon1_3");
}

TEST_F(GameTownArenaTest, TheNewlyChosenMonstersSkinStaysCached)
{
    for (int i = 1; i <= 3; ++i)
        picture_test::WritePng(root / ("Textures/ArenaSkin" + std::to_string(i) + ".dds"), {0x404040u}, 1, 1);
    AddMonsters(8);
    Enter(1, 3);
    TextureManager* textures = game->GetTextureManager();
    for (int i = 1; i <= 3; ++i)
        textures->GetTextureByName(String("ArenaSkin") + String(std::to_string(i).c_str()));
    // The opponent that goes is monster 3; monster 2 is the one to come.
    EXPECT_TRUE(game->OnArenaCommand("SelectMonsterL"));
    Array<String> names{16, 16};
    textures->GetFileNames(names);
    // Only the file name is compared, as a cached name may carry its folder. The check fails if
    // the change drops the skin of the monster coming in.
    bool chosenCached = false;
    for (const String& name : names)
        chosenCached = chosenCached || fs::path(name.c_str()).filename() == "ArenaSkin2.dds";
    EXPECT_TRUE(chosenCached);
}

} // namespace

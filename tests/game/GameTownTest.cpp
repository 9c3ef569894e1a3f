// The town and the city map follow the chapter counters; the hero sheet
// writes its numbers plainly, with a bonus or as percentages; the town
// backgrounds are cached with their alpha pictures.

#include "GameTownTestUtil.h"

#include "common/directx/Texture.h"

#include <set>

using namespace town_test;

namespace
{

class GameTownTest : public TownFixture
{
};

// Seven controls belong to each city, and just those of the city on the map may be visible. The
// quest button is the one way forward: it stays enabled while the arena, the shop and the barber
// are locked.
TEST_F(GameTownTest, ANewGameShowsOnlyTheFirstCityWithShopBarberAndArenaLocked)
{
    Form* town = Hud("MainMenu");
    game->mapCityNum = 1;
    game->maxCityNum = 1;
    game->monsterNum = 0;
    game->UpdateTown(town);
    for (int n = 1; n <= 8; ++n)
        for (const char* format :
             {"Bk%d", "Shop%d", "Shop%dText", "Barber%d", "Barber%dText", "Map%d", "Map%dText"})
        {
            char name[32];
            std::snprintf(name, sizeof name, format, n);
            EXPECT_EQ(Visible(town, name), n == 1) << name;
        }
    EXPECT_TRUE(Visible(town, "ArenaLock"));
    EXPECT_TRUE(Disabled(town, "Arena"));
    EXPECT_TRUE(Visible(town, "ShopLock"));
    EXPECT_TRUE(Visible(town, "BarberLock"));
    EXPECT_TRUE(Disabled(town, "Shop1"));
    EXPECT_TRUE(Disabled(town, "Barber1"));
    EXPECT_EQ(Text(town, "PlayQuestText"), "Start");
    EXPECT_FALSE(Disabled(town, "PlayQuest"));
}

TEST_F(GameTownTest, TheTownFollowsTheCountersUpToTheFinishedGame)
{
    struct Case
    {
        // Shop and barber open once the counter reaches 2 in chapter 1, or as soon as chapter 2 is
        // reached, even with the counter at 0. The arena waits for chapter 2. The game counts as
        // finished in chapter 8 from 16 on, whichever city is shown: 5/8/17 is finished too,
        // 8/8/15 is not.
        int mapCity, maxCity, monster;
        bool placesLocked, arenaLocked, finished;
        const char* quest;
    } cases[] = {
        {1, 1, 1, true, true, false, "Continue"},   // the first fight begun: still the first visit
        {1, 1, 2, false, true, false, "Continue"},  // a monster beaten
        {1, 2, 0, false, false, false, "Continue"}, // back in the first city from the second
        {3, 3, 4, false, false, false, "Continue"}, {8, 8, 15, false, false, false, "Continue"},
        {8, 8, 16, false, false, true, "Complete"}, {5, 8, 17, false, false, true, "Complete"},
    };
    // One form serves all the cases, so an update must also undo what the case before it showed or
    // locked.
    Form* town = Hud("MainMenu");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.mapCity << "/" << c.maxCity << "/" << c.monster);
        game->mapCityNum = c.mapCity;
        game->maxCityNum = c.maxCity;
        game->monsterNum = c.monster;
        game->UpdateTown(town);
        EXPECT_TRUE(Visible(town, "Bk" + std::to_string(c.mapCity)));
        EXPECT_EQ(Visible(town, "Bk1"), c.mapCity == 1);
        EXPECT_EQ(Visible(town, "ShopLock"), c.placesLocked);
        EXPECT_EQ(Visible(town, "BarberLock"), c.placesLocked);
        EXPECT_EQ(Disabled(town, "Shop1"), c.placesLocked);
        EXPECT_EQ(Disabled(town, "Barber1"), c.placesLocked);
        EXPECT_EQ(Visible(town, "ArenaLock"), c.arenaLocked);
        EXPECT_EQ(Disabled(town, "Arena"), c.arenaLocked);
        EXPECT_EQ(Disabled(town, "PlayQuest"), c.finished);
        EXPECT_EQ(Text(town, "PlayQuestText"), c.quest);
    }
}

TEST_F(GameTownTest, TheMapOpensCitiesAndDotsByTheCounters)
{
    struct Case
    {
        // Cities up to maxCity are enabled, and from chapter 2 on the next one is visible but
        // disabled. In the chapter reached, dot m is done when m is at most the counter and active
        // otherwise, so 2/2 gives "xxa" for city 2; in earlier cities all three are done.
        int maxCity, monster;
        const char* cities; // per city: 'e' enabled, 'd' visible but disabled, '-' hidden
        // per city 1 and 2, dots 1 to 3: 'x' done, 'a' active, '-' neither
        const char* dots;
    } cases[] = {
        {1, 0, "e-------", "aaa---"}, {1, 2, "e-------", "xxa---"}, {2, 0, "eed-----", "xxxaaa"},
        {2, 2, "eed-----", "xxxxxa"}, {3, 1, "eeed----", "xxxxxx"}, {8, 3, "eeeeeeee", "xxxxxx"},
    };
    Form* map = Hud("Map");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.maxCity << "/" << c.monster);
        game->maxCityNum = c.maxCity;
        game->monsterNum = c.monster;
        game->UpdateCityMap(map, c.monster == 0);
        for (int n = 1; n <= 8; ++n)
        {
            const std::string city = "City" + std::to_string(n);
            const char want = c.cities[n - 1];
            EXPECT_EQ(Visible(map, city), want != '-') << city;
            if (want != '-')
            {
                EXPECT_EQ(Disabled(map, city), want == 'd') << city;
            }
        }
        for (int n = 1; n <= 2; ++n)
            for (int m = 1; m <= 3; ++m)
            {
                const std::string dot = std::to_string(n) + "_" + std::to_string(m);
                // Three characters per city: dot 3 of city 2 is at (2 - 1) * 3 + 3 - 1 = 5, the
                // last one.
                const char want = c.dots[(n - 1) * 3 + m - 1];
                EXPECT_EQ(Visible(map, dot), want == 'x') << dot;
                EXPECT_EQ(Visible(map, dot + "A"), want == 'a') << dot;
            }
    }
}

TEST_F(GameTownTest, ACityWithoutItsActiveDotIsLeftAsItStandsAndTheNextCitiesGoOn)
{
    Form* map = Hud("Map");
    // City 3 has been passed, so its dots would be updated if their "A" partners existed. City 4
    // shows that the update goes on: with the counter at 1 its first dot is done and its second
    // active.
    game->maxCityNum = 4;
    game->monsterNum = 1;
    game->UpdateCityMap(map, false);
    EXPECT_TRUE(Visible(map, "3_1")); // untouched: still as authored
    EXPECT_TRUE(Visible(map, "4_1"));
    EXPECT_FALSE(Visible(map, "4_1A"));
    EXPECT_TRUE(Visible(map, "4_2A"));
}

TEST_F(GameTownTest, AMissingCityButtonEndsTheMapUpdate)
{
    Form* map = Hud("MapGap");
    // In a complete map these counters would hide City5, 1_3 and 2_1. All three start visible, so
    // finding them still visible below shows that the update stopped at the missing City4, before
    // it came to the dots.
    game->maxCityNum = 1;
    game->monsterNum = 2;
    game->UpdateCityMap(map, false);
    EXPECT_FALSE(Visible(map, "City2"));
    EXPECT_FALSE(Visible(map, "City3"));
    // Past the gap nothing is touched, the dots neither.
    EXPECT_TRUE(Visible(map, "City5"));
    EXPECT_TRUE(Visible(map, "1_3"));
    EXPECT_TRUE(Visible(map, "2_1"));
}

TEST_F(GameTownTest, SheetValuesArePlainWithABonusOrPercentages)
{
    struct Case
    {
        // A bonus is written just when it is above zero, so -3 leaves "120" and does not lower it.
        // A percentage ignores the bonus: 15 with 9 stays "15%".
        int value, bonus;
        bool percent;
        const char* shown;
    } cases[] = {
        {120, 0, false, "120"}, {120, 12, false, "120+12"}, {120, -3, false, "120"}, {7, 1, false, "7+1"},
        {15, 0, true, "15%"},   {15, 9, true, "15%"},       {0, 0, true, "0%"},      {1500, 0, false, "1500"},
    };
    Form* sheet = Hud("HeroInventory");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.shown);
        game->SetSheetValue(sheet, "HealthVal", c.value, c.bonus, c.percent);
        EXPECT_EQ(Text(sheet, "HealthVal"), c.shown);
    }
    // There is no text to read back for an unknown control or a null form; the test passes when
    // both calls return.
    game->SetSheetValue(sheet, "NoSuchControl", 1, 2, false); // skipped
    game->SetSheetValue(nullptr, "HealthVal", 1, 2, false);
}

TEST_F(GameTownTest, TheHeroSheetShowsTheChapterGoldAndTheHealthBonus)
{
    Form* sheet = Hud("HeroInventory");
    game->maxCityNum = 3;
    hero->SetGold(345);
    hero->RecomputeStats();
    game->UpdateHudHeroSheet();
    EXPECT_EQ(Text(sheet, "Chapter"), "3");
    EXPECT_EQ(Text(sheet, "Gold"), "345");
    EXPECT_EQ(Text(sheet, "Gold_1"), "345");
    // The base is read from the hero, so the test does not depend on the number a new hero starts
    // with. It stays valid after the hair changes, as the bonus is shown beside it and not added
    // in.
    const std::string base = std::to_string(hero->GetStat(FighterItem::kHealthBase));
    EXPECT_EQ(Text(sheet, "HealthVal"), base);
    EXPECT_EQ(Text(sheet, "FireA"), "0%");

    // A hair that adds 12 health.
    hero->SetDefaultHair("HeroAccessory13");
    // No recompute is asked for between the change of hair and this update, yet the sheet must
    // already show the 12 from HeroAccessory13PlusHealth.
    game->UpdateHudHeroSheet();
    EXPECT_EQ(Text(sheet, "HealthVal"), base + "+12");
}

TEST_F(GameTownTest, TheEightTownBackgroundsAreCachedWithTheirAlpha)
{
    // The fixture has made the Textures folder under root but put no backgrounds there. Every city
    // gets its own pair, a colour picture and an alpha picture, before RegisterMenuBackgrounds
    // looks for them.
    for (int n = 1; n <= 8; ++n)
    {
        const std::string i = std::to_string(n);
        const fs::path pictures = fs::path(KORVANTA_FIXTURES) / "media/Textures";
        fs::copy_file(pictures / "Colour32.dds", root / ("Textures/MainMenu" + i + ".jpg"));
        fs::copy_file(pictures / "AlphaA8.dds", root / ("Textures/MainMenuA" + i + ".dds"));
    }
    TextureManager* textures = game->GetTextureManager();
    ASSERT_NE(textures, nullptr);
    game->RegisterMenuBackgrounds();
    Array<String> names{16, 16};
    textures->GetFileNames(names);
    std::set<std::string> cached;
    // Reduced to file names, so the folder part of a cached name does not matter.
    for (const String& name : names)
        cached.insert(fs::path(name.c_str()).filename().string());
    for (int n = 1; n <= 8; ++n)
        EXPECT_EQ(cached.count("MainMenu" + std::to_string(n) + ".jpg"), 1u) << n;
}

} // namespace

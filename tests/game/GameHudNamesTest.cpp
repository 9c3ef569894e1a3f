// The opponent's name on the HUD is its record's text from the string table,
// not the record's key.

#include "GameHudTestUtil.h"
#include "game/GameRecords.h"

#include <gtest/gtest.h>

using namespace hud_test;

namespace
{

class GameHudNamesTest : public ::testing::Test, public HudFixture
{
  protected:
    void SetUp() override
    {
        engine_test::WriteAll(root / "Languages/Strings.def",
                              StringsDef() + "Monster10\n{\n   ENU = \"Goblin Raider\"\n}\n");
        Start();
    }
};

TEST_F(GameHudNamesTest, AnOpponentIsNamedByItsRecordsString)
{
    Monster record;
    record.name = "Monster10";
    record.level = 1;
    monster.SetupOpponent(record, &hero, false);
    EXPECT_EQ(Narrow(monster.GetDisplayName()), "Goblin Raider");
    game->UpdateHud();
    EXPECT_EQ(TextOf("OpponentName"), "Goblin Raider");
}

} // namespace

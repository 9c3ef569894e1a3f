// The battle rules: damage, the move queue, what each run does, magic, the
// killing hit and its reward, and battles scripted from the first move to
// victory and to defeat on a seeded board.

#include "GameAppTestUtil.h"
#include "common/Random.h"
#include "game/GameRecords.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

using namespace game_test;

namespace
{

constexpr int kSword = GameApp::kSwordIcon;
constexpr int kLife = GameApp::kLifeIcon;
constexpr int kGold = GameApp::kGoldIcon;
constexpr int kXP = GameApp::kXPIcon;
constexpr int kMana = GameApp::kManaIcon;

// Both fighters start at 100 attack and 100 shield, so a run's damage comes out as its plain base
// number; the hero has 100 health and the monster 30. The tests either call single rules of the
// game directly or feed it runs through OnMatch and let Run play them out.
class BattleTest : public ::testing::Test
{
  protected:
    // The order counts. EquipDefaults runs before Fighter, which zeroes all the stats, so nothing
    // the equipment may have added gets into the expected numbers. The fighters are handed to the
    // game before ResetBattle, and each test then begins from a freshly reset battle.
    BattleTest()
    {
        fighter_test::LoadTables(game.GetGameTables(), kTablesText);
        // MakeFighterBody also fills in the fixture's own pointer to the fake body. The members'
        // nullptr defaults are applied before this constructor body runs, so they don't wipe it
        // out again.
        hero.AttachBody(MakeFighterBody(heroBody, "Hero"));
        hero.EquipDefaults();
        monster.AttachBody(MakeFighterBody(monsterBody, "Monster1"));
        monster.SetDisplayName(WString(u"Rat"));
        game.SetFighters(&hero, &monster);
        Fighter(hero, 100, 100, 100);
        Fighter(monster, 30, 100, 100);
        // Seeding comes right before the deal, so each test gets the same board.
        SeedRandom(11);
        game.GetBoard().Init(&game, true, true, game.GetIconTypeCount());
        game.ResetBattle(true, true);
    }

    // Gives a fighter known numbers whatever an earlier step left behind. ResetForBattle comes
    // last because it refills the health from the new base: after a base of 100 and 50 damage the
    // tests read 50. Any other stat a test needs, such as mana or fire, has to be set after this
    // call, since the loop zeroes it.
    static void Fighter(FighterItem& fighter, int health, int attack, int shield)
    {
        for (int stat = 0; stat < FighterItem::kStatCount; ++stat)
            fighter.SetStat(FighterItem::Stat(stat), 0);
        fighter.SetStat(FighterItem::kHealthBase, health);
        fighter.SetStat(FighterItem::kAttackBase, attack);
        fighter.SetStat(FighterItem::kShieldBase, shield);
        fighter.ResetForBattle(true);
    }

    // The fighters and the game's battle steps for `seconds`, in frames of 1/50 s.
    void Run(float seconds)
    {
        // The time is a float sum, so the number of frames can be one off from seconds / 0.02.
        // Callers pass spans with room to spare instead of relying on the exact frame of a hit.
        for (float t = 0.0f; t < seconds; t += 0.02f)
        {
            // Fighters move first and the game's battle step comes last, so within a frame the
            // game sees animations that have already advanced.
            hero.Update(0.02f);
            monster.Update(0.02f);
            game.UpdateBattle(0.02f);
        }
    }

    TestGame game;
    HeroItem hero;
    FighterItem monster;
    fighter_test::FakeBody* heroBody = nullptr;
    fighter_test::FakeBody* monsterBody = nullptr;
};

// The expected values fit length times points, halved from length five on: 3 x 4 = 12 and 4 x 5 =
// 20, but 5 x 6 gives 15 and 6 x 7 gives 21. A longer run can therefore do less per hit than a
// shorter one.
TEST_F(BattleTest, DamageFollowsTheRunTheStatsTheElementsAndTheSuperModes)
{
    struct Case
    {
        int length, points, attack, shield, fireAttack, fireDefence;
        bool superShield, superAttack;
        int expected;
    };
    // With attack 120 on shield 80 the 12 becomes 18, and fire 30 against a defence of 10 lifts it
    // to 21. Fire defence above fire attack takes nothing off the 12. A shield of 0 or -5 gives
    // the same 12 as a shield of 100, so the ratio is never taken over such a value. Super attack
    // doubles the hit to 24, and super shield brings it to 0 even against super attack.
    for (const Case& c : {Case{3, 4, 100, 100, 0, 0, false, false, 12}, Case{5, 6, 100, 100, 0, 0, false, false, 15},
                          Case{4, 5, 100, 100, 0, 0, false, false, 20}, Case{3, 4, 120, 80, 30, 10, false, false, 21},
                          Case{3, 4, 100, 0, 0, 0, false, false, 12}, Case{3, 4, 100, -5, 0, 0, false, false, 12},
                          Case{3, 4, 100, 100, 10, 30, false, false, 12}, Case{3, 4, 100, 100, 0, 0, false, true, 24},
                          Case{3, 4, 100, 100, 0, 0, true, true, 0}, Case{6, 7, 100, 100, 0, 0, false, false, 21}})
    {
        Fighter(hero, 100, c.attack, 100);
        Fighter(monster, 100, 100, c.shield);
        // The element stats follow the Fighter calls, which would have zeroed them.
        hero.SetStat(FighterItem::kFireAttack, c.fireAttack);
        monster.SetStat(FighterItem::kFireDefence, c.fireDefence);
        monster.SetSuperShield(c.superShield);
        hero.SetSuperAttack(c.superAttack);
        EXPECT_EQ(game.ComputeDamage(&hero, c.length, c.points), c.expected)
            << c.length << "x" << c.points << " " << c.attack << "/" << c.shield;
        monster.SetSuperShield(false);
        hero.SetSuperAttack(false);
    }
}

// With 7 points, length six hits for 21 and length five for 17. At health 30 the 21 doesn't kill,
// so the move keeps its length. At 20 the 21 kills and the 17 doesn't, so it becomes five. At 10
// both kill and the move comes out at length four. The points stay 7 in each case.
TEST_F(BattleTest, AKillingComboIsShortenedToTheFirstLengthWhoseHitDoesNotKill)
{
    for (auto [health, expected] : {std::pair{20, 5}, std::pair{30, 6}, std::pair{10, 4}})
    {
        Fighter(monster, health, 100, 100);
        game.RecordMove(&hero, 6, 7);
        // The fight counts as decided from the move as recorded, before any shortening: 21 against
        // the health. It is set while the move still waits in the queue.
        EXPECT_EQ(game.IsFightDecided(), health <= 21) << health;
        int length = 0, points = 0;
        ASSERT_TRUE(game.TakeQueuedMove(&hero, length, points));
        EXPECT_EQ(length, expected) << health;
        EXPECT_EQ(points, 7);
        // The decided mark belongs to the game, not to the monster, so a new Fighter call doesn't
        // clear it. Without this reset the case of health 30 would still see the mark left by the
        // case of health 20.
        game.ResetBattle(true, true);
    }
}

// One queue holds the moves of both fighters, and a bit in each entry tells whose it is. Taking a
// move for one fighter must leave the other's in place.
TEST_F(BattleTest, AQueuedMoveGoesOnlyToItsOwnFighter)
{
    game.RecordMove(&monster, 3, 4);
    EXPECT_FALSE(game.HasQueuedMove(&hero));
    EXPECT_TRUE(game.HasQueuedMove(&monster));
    EXPECT_FALSE(game.IsHeroAttackQueued());
    ASSERT_EQ(game.GetMoveQueue().GetCount(), 1);
    // An entry packs the length above the low eight bits and the points into them: 3 and 4 give
    // 772. A monster's move has no further bit set.
    EXPECT_EQ(game.GetMoveQueue()[0], (3 << 8) | 4);
    game.RecordMove(&hero, 4, 5);
    // The hero's entry is 4 * 256 + 5 = 1029 with kHeroMoveBit added, and it stands behind the
    // monster's, in the order of recording.
    EXPECT_EQ(game.GetMoveQueue()[1], GameApp::kHeroMoveBit | (4 << 8) | 5);
    EXPECT_TRUE(game.IsHeroAttackQueued());
    int length = 0, points = 0;
    ASSERT_TRUE(game.TakeQueuedMove(&monster, length, points));
    EXPECT_TRUE(game.HasQueuedMove(&hero));
}

// Life, gold, XP and mana runs take effect inside OnMatch, without passing through the queue. A
// run of length 3 with 3 points is worth 9 of its kind to the fighter on turn, and the other one
// must come out unchanged.
TEST_F(BattleTest, EachRunActsOnTheFighterWhoseTurnItIs)
{
    struct Case
    {
        int type;
        bool heroTurn;
    };
    for (const Case& c : {Case{kLife, true}, Case{kGold, true}, Case{kXP, true}, Case{kMana, true},
                          Case{kGold, false}, Case{kXP, false}, Case{kLife, false}})
    {
        Fighter(hero, 100, 100, 100);
        Fighter(monster, 100, 100, 100);
        // Fighter has zeroed the mana base, so the hero is given one before a mana run is tried.
        // His mana itself still starts at 0, which is why the mana case can expect exactly 9.
        hero.SetStat(FighterItem::kManaBase, 50);
        // Both stand at half health, so healing has room to show, and healing the wrong fighter
        // would show as well.
        hero.TakeDamage(50);
        monster.TakeDamage(50);
        hero.SetGold(0), monster.SetGold(0), hero.SetXP(0), monster.SetXP(0);
        game.GetBoard().SetTurn(c.heroTurn);
        game.OnMatch(c.type, 3, 3);
        FighterItem& actor = c.heroTurn ? static_cast<FighterItem&>(hero) : monster;
        FighterItem& other = c.heroTurn ? static_cast<FighterItem&>(monster) : hero;
        // The case picks which value the run should have raised. Health is measured from the 50
        // left after the damage, the others from zero.
        const int value = c.type == kLife ? actor.GetHealth() - 50
                          : c.type == kGold ? actor.GetGold()
                          : c.type == kXP   ? actor.GetXP()
                                            : actor.GetMana();
        EXPECT_EQ(value, 9) << c.type << " " << c.heroTurn;
        EXPECT_EQ(other.GetHealth(), 50);
        EXPECT_EQ(other.GetGold() + other.GetXP(), 0);
    }
    game.GetBoard().SetTurn(true);
    // A sword run is stored as a move of the fighter on turn, to be played later.
    game.OnMatch(kSword, 3, 4);
    EXPECT_TRUE(game.HasQueuedMove(&hero));
    EXPECT_GT(game.GetStatInt("Match0"), 0);
}

// The first spell spends mana, hurts and passes the turn; the second heals and keeps it. Each
// effect is checked on both fighters, so a spell that also did its second effect would be noticed.
TEST_F(BattleTest, MagicHealsHitsOrArmsTheSuperModesAndEndsTheTurnUnlessItKeepsIt)
{
    hero.SetStat(FighterItem::kManaBase, 100);
    hero.AddMana(100);
    Magic fire;
    fire.manaCost = 30;
    fire.damage = 10;
    fire.fireDamage = 20;
    monster.SetStat(FighterItem::kFireDefence, 50);
    // A fire defence of 50 leaves half of the 20 fire damage, which with the plain 10 makes 20.
    // The cast below takes the same 20 off the monster's 30 and leaves 10.
    EXPECT_EQ(game.ComputeMagicDamage(&hero, 10, 20, 0, 0), 20);
    game.ApplyMagic(&hero, &fire);
    EXPECT_EQ(hero.GetMana(), 70);
    EXPECT_EQ(monster.GetHealth(), 10);
    EXPECT_FALSE(game.GetBoard().IsHeroTurn());

    // The fire spell gave the turn away. It is handed back here, so that the check after healing
    // proves keepTurn and not a leftover state.
    game.GetBoard().SetTurn(true);
    hero.TakeDamage(40);
    Magic heal;
    heal.manaCost = 10;
    heal.health = 25;
    heal.damage = 99; // the first that applies
    heal.keepTurn = true;
    game.ApplyMagic(&hero, &heal);
    // 100 less 40, plus 25.
    EXPECT_EQ(hero.GetHealth(), 85);
    EXPECT_EQ(monster.GetHealth(), 10);
    EXPECT_TRUE(game.GetBoard().IsHeroTurn());

    // The super shield stops magic completely, the fire part included.
    monster.SetSuperShield(true);
    EXPECT_EQ(game.ComputeMagicDamage(&hero, 10, 20, 0, 0), 0);
}

// ApplyHit is called directly, without the queue, to check the order of steps inside it. The hit
// of 40 brings 40 XP, not cut down to the monster's 30 health, for 60 in all. That alone would not
// reach the next level; with the monster's 90 it does, so the reward has to be added before the
// level-up test.
TEST_F(BattleTest, TheKillingHitTakesTheRewardFromTheFallenOpponentBeforeTheLevelUpTest)
{
    // What the monster holds is the reward: its XP and gold go to the hero when it falls.
    monster.SetXP(90);
    monster.SetGold(17);
    hero.SetXP(20); // 20 + 12 of the hit + 90 passes the next level's 100
    game.ApplyHit(&hero, 40);
    EXPECT_EQ(monster.GetHealth(), 0);
    // This mark is what lets the result form be filled later without paying the bonus again.
    EXPECT_TRUE(game.IsXPBonusGiven());
    EXPECT_TRUE(hero.IsLevelUpPending());
    EXPECT_EQ(hero.GetXP(), 20 + 40 + 90);
    EXPECT_TRUE(game.GetBoard().IsFrozen());
    EXPECT_EQ(game.GetCurrentMusic(), "MusicVictory");
    EXPECT_TRUE(game.hints[GameApp::kHintAttack]);

    // The victory form shows the bonus without adding it twice.
    game.FillResultForm("Victory");
    EXPECT_EQ(hero.GetXP(), 150);
    // Numbers 2 and 3 of the form are the XP and gold taken from the opponent, not the hero's
    // totals.
    EXPECT_EQ(game.GetResultNumber(2), 90);
    EXPECT_EQ(game.GetResultNumber(3), 17);
    EXPECT_EQ(hero.GetGold(), 17);

    // A second hit time on the fallen opponent lands nowhere.
    game.ApplyHit(&hero, 40);
    EXPECT_EQ(hero.GetXP(), 150);
}

// Twenty of the hero's 100 and six of the monster's 30 are both a fifth of full health, and both
// count as low. When both are low the hero's danger wins, so the losing music is chosen over the
// winning one.
TEST_F(BattleTest, TheMusicFollowsWhoseHealthIsLow)
{
    struct Case
    {
        int heroHealth, monsterHealth;
        const char* music;
    };
    for (const Case& c : {Case{100, 30, "MusicGameplay"}, Case{20, 30, "MusicLosing"}, Case{100, 6, "MusicWinning"},
                          Case{20, 6, "MusicLosing"}})
    {
        Fighter(hero, 100, 100, 100);
        Fighter(monster, 30, 100, 100);
        // Health is set apart from its base, because the music goes by how much of the full health
        // is left.
        hero.SetFighterHealth(c.heroHealth);
        monster.SetFighterHealth(c.monsterHealth);
        game.UpdateBattle(0.02f);
        EXPECT_EQ(game.GetCurrentMusic(), c.music) << c.heroHealth << " " << c.monsterHealth;
    }
    game.monsterNum = 1;
    // The fight's time is kept as whole milliseconds under the level name and monster number:
    // 0.0204 s becomes 20. The four updates of the loop above are not in it, or it would read 100.
    game.UpdateBattle(0.0204f);
    EXPECT_EQ(game.GetStat("Chapter1-1"), "20");
    // The fight's own time counts plainly, the battle's time with its early-play variants.
    EXPECT_TRUE(game.GetStat("Chapter1-1First10").IsEmpty());
    EXPECT_EQ(game.GetStat("PlayTimeBattleFirst10"), game.GetStat("PlayTimeBattle"));
}

// A recorded move decides the fight by its full strength, but the shortened one does less: 17 on
// 20 health leaves 3. The decided mark must then be taken back, or the fight would count as over
// with the monster still standing.
TEST_F(BattleTest, AShortenedAttackWhoseHitsFallShortLeavesTheFightOpen)
{
    Fighter(monster, 20, 100, 100);
    game.RecordMove(&hero, 6, 7); // 21 would kill
    ASSERT_TRUE(game.IsFightDecided());
    int length = 0;
    int points = 0;
    ASSERT_TRUE(game.TakeQueuedMove(&hero, length, points));
    EXPECT_EQ(length, 5);
    // The attack's only hit lands and the opponent stands: the fight goes on.
    game.ApplyHit(&hero, game.ComputeDamage(&hero, length, points));
    EXPECT_EQ(monster.GetHealth(), 3);
    EXPECT_FALSE(game.IsFightDecided());

    // An attack still waiting that will kill keeps it decided.
    game.RecordMove(&hero, 3, 4);
    game.RecordMove(&hero, 3, 4);
    ASSERT_TRUE(game.IsFightDecided());
    ASSERT_TRUE(game.TakeQueuedMove(&hero, length, points));
    // A hit of 1 leaves the monster at 2, so this attack doesn't end the fight. The second move,
    // still in the queue, is worth 12 and keeps the mark set.
    game.ApplyHit(&hero, 1);
    EXPECT_TRUE(game.IsFightDecided());
}

TEST_F(BattleTest, TheBossEntersOnceTheHeroHasRunTwoThirdsOfTheWayToIt)
{
    heroBody->animations["Run"] = {1.5f, {"Stand"}, {}};
    struct Case
    {
        const char* level;
        int monsterNum;
        const char* animation;
        float time;
        bool starts;
    };
    Monster rat;
    Monster boss;
    for (const Case& c : {Case{"Chapter1", 2, "Run", 1.1f, true}, Case{"Chapter1", 2, "Run", 0.9f, false},
                          Case{"Chapter1", 2, "Stand", 0.9f, false}, Case{"Chapter1", 1, "Run", 1.1f, false},
                          Case{"ArenaFight", 2, "Run", 1.1f, false}})
    {
        // A new game for each case, because effects once started would otherwise still count as
        // started in the next.
        TestGame level(c.level);
        level.SetFighters(&hero, &monster);
        level.AddLevelMonster(&rat);
        level.AddLevelMonster(&boss);
        level.monsterNum = c.monsterNum;
        heroBody->PlayAnimation(c.animation);
        heroBody->AdvanceAnimation(c.time);
        level.UpdateBossEntrance();
        EXPECT_EQ(level.AreBossEffectsStarted(), c.starts) << c.level << " " << c.monsterNum << " " << c.animation
                                                           << " " << c.time;
        // The fighters belong to the fixture and outlive this local game, so they are detached
        // before it goes.
        level.SetFighters(nullptr, nullptr);
    }
}

// OnOpponentFallen is called without a hit, so the form's bonus numbers are just the monster's 30
// XP and 8 gold.
TEST_F(BattleTest, TheResultNumbersAreRevealedAQuarterSecondApart)
{
    monster.SetXP(30);
    monster.SetGold(8);
    game.OnOpponentFallen();
    game.ShowFormByName("Victory");
    game.FillResultForm("Victory");
    EXPECT_EQ(game.GetRevealedCount(), 0);
    game.UpdateBattleTimers(0.25f);
    EXPECT_EQ(game.GetRevealedCount(), 0);
    for (int shown = 1; shown <= GameApp::kCountUpControls; ++shown)
    {
        // Exactly 0.25 s is not enough for the first number; the time has to pass it, hence the
        // extra 0.001. One update reveals one number at most: 0.501 s have gone by here in total,
        // and the count is still 1.
        game.UpdateBattleTimers(0.25f + (shown == 1 ? 0.001f : 0.0f));
        EXPECT_EQ(game.GetRevealedCount(), shown);
    }
    // The index drops to -1 when nothing is left to reveal.
    EXPECT_EQ(game.GetCountUpIndex(), -1);
    EXPECT_EQ(game.GetResultNumber(2), 30);
    EXPECT_EQ(game.GetResultNumber(3), 8);
}

// The numbers build on each other: each hit pays its damage as XP to the one who strikes, the
// monster's own XP grows the same way, and the hero collects all of it at the end. Changing one
// move changes most of the later expectations.
TEST_F(BattleTest, AScriptedBattleFromTheFirstMoveToVictory)
{
    monster.SetXP(25);
    monster.SetGold(8);
    ASSERT_TRUE(game.GetBoard().IsHeroTurn());
    // A run of three swords: 12 damage on the 30 of the monster.
    game.OnMatch(kSword, 3, 4);
    game.OnMatch(kGold, 3, 3);
    EXPECT_FALSE(game.IsFightDecided());
    // Long enough for the queued attack to play and its hit to land. The gold run needed no wait.
    Run(1.2f);
    EXPECT_EQ(monster.GetHealth(), 18);
    EXPECT_EQ(hero.GetGold(), 9);
    EXPECT_EQ(hero.GetXP(), 12);
    EXPECT_NE(std::find(monsterBody->played.begin(), monsterBody->played.end(), "FallBack"),
              monsterBody->played.end());

    // The monster's turn: a run of three swords on the hero's 100.
    game.GetBoard().SetTurn(false);
    game.OnMatch(kSword, 3, 4);
    Run(1.2f);
    EXPECT_EQ(hero.GetHealth(), 88);
    EXPECT_EQ(monster.GetXP(), 25 + 12);

    // Four swords kill: the fight is decided as the move is queued.
    game.GetBoard().SetTurn(true);
    game.OnMatch(kSword, 4, 5);
    EXPECT_TRUE(game.IsFightDecided());
    Run(1.2f);
    EXPECT_EQ(monster.GetHealth(), 0);
    EXPECT_TRUE(game.GetBoard().IsFrozen());
    EXPECT_TRUE(game.GetMoveQueue().IsEmpty());
    // The kill freezes the board at once, but the form comes after a delay, so none may be open
    // yet.
    EXPECT_TRUE(game.forms.empty());
    Run(3.0f); // the fall, the death effect's delay, the victory delay
    ASSERT_EQ(game.forms, std::vector<std::string>{"Victory"});
    // The game has let go of the fallen opponent by now. The fixture still owns the monster, which
    // is why Run can go on updating it.
    EXPECT_EQ(game.GetOpponent(), nullptr);

    game.FillResultForm("Victory");
    // Numbers 0 and 1 are what the hero earned by fighting: 12 and 20 XP from his two hits and 9
    // gold from the run. Number 2 is the monster's 25 plus the 12 it earned by its own hit.
    // Numbers 4 and 5 are the totals, 32 + 37 = 69 and 9 + 8 = 17.
    EXPECT_EQ(game.GetResultNumber(0), 12 + 20);
    EXPECT_EQ(game.GetResultNumber(1), 9);
    EXPECT_EQ(game.GetResultNumber(2), 37);
    EXPECT_EQ(game.GetResultNumber(3), 8);
    EXPECT_EQ(hero.GetXP(), 32 + 37);
    EXPECT_EQ(hero.GetGold(), 17);
    EXPECT_EQ(game.GetResultNumber(4), 69);
    EXPECT_EQ(game.GetResultNumber(5), 17);
    // Six numbers a quarter second apart, the first after a quarter second.
    game.UpdateBattle(0.24f);
    EXPECT_EQ(game.GetRevealedCount(), 0);
    game.UpdateBattle(0.02f);
    EXPECT_EQ(game.GetRevealedCount(), 1);
    for (int i = 0; i < 5; ++i)
        game.UpdateBattle(0.25f);
    EXPECT_EQ(game.GetRevealedCount(), 6);
    EXPECT_EQ(game.GetCountUpIndex(), -1);
    EXPECT_EQ(game.GetStatInt("MonstersDefeated"), 1);
}

// The hero has exactly 20 health, so the monster's 4 x 5 = 20 checks that a hit equal to the
// remaining health kills.
TEST_F(BattleTest, AScriptedBattleFromTheFirstMoveToDefeat)
{
    Fighter(hero, 20, 100, 100);
    game.OnMatch(kSword, 3, 4);
    Run(1.2f);
    EXPECT_EQ(monster.GetHealth(), 18);

    game.GetBoard().SetTurn(false);
    game.OnMatch(kSword, 4, 5); // 20: the hero falls
    EXPECT_TRUE(game.IsFightDecided());
    Run(1.2f);
    EXPECT_EQ(hero.GetHealth(), 0);
    EXPECT_EQ(game.GetCurrentMusic(), "MusicDefeat");
    EXPECT_TRUE(game.GetBoard().IsFrozen());
    Run(2.5f); // running back, then standing back
    ASSERT_FALSE(game.forms.empty());
    EXPECT_EQ(game.forms.front(), "Defeat");
    game.FillResultForm("Defeat");
    // The hero keeps the 12 XP of his one hit. Numbers 2 and 3 are zero, since no opponent fell.
    EXPECT_EQ(game.GetResultNumber(0), 12);
    EXPECT_EQ(game.GetResultNumber(2), 0);
    EXPECT_EQ(game.GetResultNumber(3), 0);
    // The counter is stored under this exact spelling, so the key has to match it letter by
    // letter.
    EXPECT_EQ(game.GetStatInt("Defeates"), 1);

    // "Continue" restores both for a fresh fight against the same monster.
    EXPECT_TRUE(game.OnResultCommand("Defeat", "Continue"));
    // The bases are what come back: 20 for this hero and 30 for the monster, which stood at 18.
    EXPECT_EQ(hero.GetHealth(), 20);
    EXPECT_EQ(monster.GetHealth(), 30);
    EXPECT_FALSE(game.IsFightDecided());
    EXPECT_TRUE(game.GetBoard().IsHeroTurn());

    // "PlayAgain" deals a fresh board for the same fight; other commands are not the result forms'.
    hero.TakeDamage(5);
    EXPECT_TRUE(game.OnResultCommand("Defeat", "PlayAgain"));
    EXPECT_EQ(hero.GetHealth(), 20);
    EXPECT_GT(game.GetBoard().GetCellCount(), 0);
    // False tells the caller that the command was not handled here.
    EXPECT_FALSE(game.OnResultCommand("Defeat", "Options"));
    EXPECT_FALSE(game.OnResultCommand("GameWin", "Continue"));
}

} // namespace

namespace
{

// The board's icons are plain items of the test's own, so the board comes to rest.
class IconGame : public TestGame
{
  public:
    // The vector owns the items for as long as the game lives, since RemoveEffect leaves them
    // alone. Growing the vector moves the owning pointers, not the items, so the pointers given to
    // the board stay valid.
    WorldItem* CreateEffectAt(const String&, float x, float y) override
    {
        icons.push_back(std::make_unique<WorldItem>());
        icons.back()->SetPositionXYZ(x, y, 0.0f);
        return icons.back().get();
    }
    WorldItem* CreateEffect(const String&) override { return nullptr; }
    // Falling icons have to really change their place, as the tests below wait for them to land.
    void MoveEffect(WorldItem* item, float x, float y) override { item->SetPositionXYZ(x, y, 0.0f); }
    void RemoveEffect(WorldItem*) override {}
    void SetEffectAlpha(WorldItem*, float) override {}
    void FadeEffect(WorldItem*, float) override {}

    std::vector<std::unique_ptr<WorldItem>> icons;
};

// Three things must hold before the turn is lost: an indicator was set, the board rests and the
// indicator's item is gone. The test adds them one after another.
TEST(TurnTimerTest, TheTurnIsLostOnlyOnTheRestingHerosTurnOnceItsIndicatorIsGone)
{
    IconGame game;
    SeedRandom(4);
    game.GetBoard().Init(&game, true, true, game.GetIconTypeCount());
    game.GetBoard().Start();
    game.GetBoard().SetTurn(true);
    // Nothing marks the turn: nothing is lost.
    game.UpdateTurnTimer(0.02f);
    EXPECT_TRUE(game.GetBoard().IsHeroTurn());
    // While the icons still fall the indicator waits.
    game.SetTurnIndicator(5);
    game.UpdateTurnTimer(0.02f);
    EXPECT_TRUE(game.GetBoard().IsHeroTurn());
    EXPECT_EQ(game.GetTurnIndicator(), 5);
    // The limit of 500 steps, 10 seconds of play, turns a board that never settles into a failed
    // check instead of an endless loop.
    for (int i = 0; i < 500 && !game.GetBoard().IsResting(); ++i)
        game.GetBoard().Update(0.02f);
    ASSERT_TRUE(game.GetBoard().IsResting());
    // An indicator the World no longer holds (there is none here) ends the turn.
    game.UpdateTurnTimer(0.02f);
    EXPECT_FALSE(game.GetBoard().IsHeroTurn());
    EXPECT_EQ(game.GetTurnIndicator(), kNoItem);
    EXPECT_EQ(game.turnTime, 0.0f);
}

} // namespace

namespace
{

// The same reset runs in an arena level and in a chapter level. The animation must differ between
// the two, while place and facing must be left alone in both.
TEST_F(BattleTest, ABattleResetInTheArenaStopsTheHerosRunWhereItStands)
{
    heroBody->animations["Run"] = {1.0f, {"Stand"}, {}};
    for (const char* level : {"ArenaFight", "Chapter1"})
    {
        TestGame fight(level);
        fight.SetFighters(&hero, &monster);
        hero.MoveTo(5.0f, -1.0f, true, false, false);
        // Without this check a run that never started would pass the arena case, as the hero would
        // be standing anyway.
        ASSERT_EQ(hero.GetAnimationName(), "Run");
        const float yaw = hero.GetYaw();
        fight.ResetBattle(true, true);
        EXPECT_EQ(hero.GetAnimationName(), std::string(level) == "ArenaFight" ? "Stand" : "Run") << level;
        EXPECT_FLOAT_EQ(hero.GetPosition().x, 5.0f) << level;
        EXPECT_FLOAT_EQ(hero.GetYaw(), yaw) << level;
        fight.SetFighters(nullptr, nullptr);
    }
}

} // namespace

namespace
{

TEST(BattleCursorTest, TheCursorHidesWhileTheBoardPlaysOutAMoveOrTheOpponentsTurn)
{
    IconGame game;
    HeroItem hero;
    // No opponent is needed: the cursor depends on the level, on whether the board is in play and
    // resting, and on whose turn it is.
    game.SetFighters(&hero, nullptr);
    SeedRandom(4);
    game.GetBoard().Init(&game, true, true, game.GetIconTypeCount());
    // Not yet dealt into play: the arrow.
    game.UpdateCursor();
    EXPECT_TRUE(game.IsCursorShown());
    game.GetBoard().Start();
    game.GetBoard().SetTurn(true);
    // The icons still fall.
    game.UpdateCursor();
    EXPECT_FALSE(game.IsCursorShown());
    for (int i = 0; i < 500 && !game.GetBoard().IsResting(); ++i)
        game.GetBoard().Update(0.02f);
    ASSERT_TRUE(game.GetBoard().IsResting());
    game.UpdateCursor();
    EXPECT_TRUE(game.IsCursorShown());
    game.GetBoard().SetTurn(false);
    game.UpdateCursor();
    EXPECT_FALSE(game.IsCursorShown());
    // Off the battle levels the arrow always shows.
    game.level.SetName("Map");
    game.UpdateCursor();
    EXPECT_TRUE(game.IsCursorShown());
    // The hero is declared after the game and so destroyed before it; he is detached while both
    // exist.
    game.SetFighters(nullptr, nullptr);
}

} // namespace

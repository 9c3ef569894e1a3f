// Fighters: battle values, the attack chooser, hit timing, magics, XP and
// level-ups, death and saved games, on a scripted animation graph.

#include "FighterTestUtil.h"

#include <gtest/gtest.h>

using namespace fighter_test;

// Passes the call on to the static MirrorName, so the name rule can be tested without building a
// mirror twin.
class FighterItemTestAccess
{
  public:
    static WString Mirror(const WString& name) { return FighterItem::MirrorName(name); }
};

namespace
{

// Two plain FighterItems facing each other on fake bodies. They differ by the monster's display
// name, its health base and its reset; tests that expect hero or opponent behaviour build on that.
class FighterItemTest : public ::testing::Test
{
  protected:
    FighterItemTest()
    {
        hero.AttachBody(MakeBody(heroBody));
        monster.AttachBody(MakeBody(monsterBody));
        monster.SetDisplayName(WString(u"Rat"));
        hero.SetOpponent(&monster);
        monster.SetOpponent(&hero);
        // The reset has to follow the stat: it fills the health up to the new maximum, and the hit
        // tests count down from this 100.
        monster.SetStat(FighterItem::kHealthBase, 100);
        monster.ResetForBattle(true);
    }

    // Stand leads to the attacks, the fall, the run, the death and itself.
    static std::unique_ptr<FighterBody> MakeBody(FakeBody*& out)
    {
        auto body = std::make_unique<FakeBody>();
        // Each entry holds the length in seconds, the animations that may follow, and the user
        // properties as text. Stand also leads to itself, which lets a fighter with nothing to do
        // go on standing.
        body->animations["Stand"] = {
            1.0f, {"AttackHit", "AttackHitDouble", "AttackHitTripple", "FallBack", "Die", "Stand"}, {}};
        body->animations["AttackHit"] = {1.0f, {"Stand"}, {{"HitTime", "0.3"}}};
        body->animations["AttackHitDouble"] = {1.0f, {"Stand"}, {{"HitTime", "0.3"}, {"HitTime2", "0.6"}}};
        body->animations["AttackHitTripple"] = {1.0f, {"Stand"}, {{"HitTime", "0.5"}}};
        body->animations["FallBack"] = {0.5f, {"Stand"}, {}};
        // Die has no follower, so the body stays on it after its end. Its properties are the
        // offset and the delay that the death effect test expects back.
        body->animations["Die"] = {1.0f, {}, {{"SfxXOffset", "12"}, {"SfxDelay", "0.5"}}};
        body->animations["Run"] = {1.0f, {"Stand"}, {}};
        body->PlayAnimation("Stand");
        // Taken while body still owns the object. The fighter owns it after AttachBody, so the
        // pointer is good only as long as the fighter keeps that body.
        out = body.get();
        return body;
    }

    // Members are built in this order and destroyed in reverse, so the host and its scope are
    // there before the first fighter and outlast both.
    FakeHost host;
    HostScope scope{&host};
    FighterItem hero;
    FighterItem monster;
    FakeBody* heroBody = nullptr;
    FakeBody* monsterBody = nullptr;
};

TEST_F(FighterItemTest, TheQueuedRunLengthChoosesTheAttack)
{
    struct Case
    {
        int length;
        const char* animation;
    };
    // Length 3 takes AttackHit, 4 AttackHitDouble and 5 AttackHitTripple; 6 shows that longer runs
    // stay with the last one.
    for (const Case& c : {Case{3, "AttackHit"}, Case{4, "AttackHitDouble"}, Case{5, "AttackHitTripple"},
                          Case{6, "AttackHitTripple"}})
    {
        // Each attack leads only to Stand, so the next case has to begin from Stand again to have
        // the attacks to choose from.
        heroBody->PlayAnimation("Stand");
        host.queue = {{c.length, 7}};
        ASSERT_TRUE(hero.ChooseNextAnimation()) << c.length;
        EXPECT_EQ(heroBody->playing, c.animation) << c.length;
        EXPECT_EQ(hero.GetHitLength(), c.length);
        EXPECT_EQ(hero.GetHitPoints(), 7);
        // The hit time is read from the chosen animation's HitTime property: 0.5 for
        // AttackHitTripple, 0.3 for the other two.
        EXPECT_FLOAT_EQ(hero.GetHitTime(), std::string(c.animation) == "AttackHitTripple" ? 0.5f : 0.3f);
        EXPECT_TRUE(host.queue.empty());
    }
}

// With an empty queue the chooser still succeeds, by taking Stand again. Stand has no HitTime
// property, so the hit time reads -1, the value for no hit due.
TEST_F(FighterItemTest, WithoutAQueuedMoveTheFighterStandsOn)
{
    ASSERT_TRUE(hero.ChooseNextAnimation());
    EXPECT_EQ(heroBody->playing, "Stand");
    EXPECT_EQ(hero.GetHitLength(), -1); // nothing taken
    EXPECT_FLOAT_EQ(hero.GetHitTime(), -1.0f);
}

// The switching step already counts for the attack, so its time runs 0.1, 0.35, 0.45, 0.65 against
// hit times of 0.3 and 0.6. The monster must survive the first blow for the second to land: its
// health goes 100, 58, 16.
TEST_F(FighterItemTest, AnAnimationWithTwoHitTimesHitsTwiceAndEndsTheSuperAttackAfterTheSecond)
{
    hero.SetSuperAttack(true);
    monster.SetSuperShield(true);
    host.queue = {{4, 2}};
    hero.Update(0.1f); // a queued move switches from Stand at once
    ASSERT_EQ(heroBody->playing, "AttackHitDouble");
    EXPECT_TRUE(host.hits.empty());
    hero.Update(0.25f); // past 0.3
    ASSERT_EQ(host.hits.size(), 1u);
    EXPECT_EQ(host.hits[0].damage, 42);
    // Still on between the blows, so the second does the same 42 damage; it goes out with the last
    // hit of the animation.
    EXPECT_TRUE(hero.IsSuperAttackOn());
    hero.Update(0.1f); // 0.45: the second is not yet due
    EXPECT_EQ(host.hits.size(), 1u);
    hero.Update(0.2f); // past 0.6
    ASSERT_EQ(host.hits.size(), 2u);
    EXPECT_FALSE(hero.IsSuperAttackOn());
    EXPECT_FALSE(hero.GetBody() == nullptr);
    EXPECT_EQ(hero.GetHitPoints(), 0);
    EXPECT_EQ(hero.GetHitLength(), 0);
    EXPECT_FALSE(monster.IsSuperShieldOn());
    // One sound for the whole attack, although two hits land.
    EXPECT_EQ(host.Count("SoundSuperShield"), 1);
    EXPECT_EQ(monster.GetHealth(), 100 - 2 * 42);
}

TEST_F(FighterItemTest, ASecondHitTimeOnAFallenDefenderDoesNothing)
{
    // Low enough for the first hit to kill, so that the second hit time, passed at 0.65, finds the
    // defender at 0.
    monster.SetFighterHealth(30);
    host.queue = {{4, 2}};
    hero.Update(0.1f);
    hero.Update(0.25f); // the killing first hit
    ASSERT_EQ(host.hits.size(), 1u);
    ASSERT_EQ(monster.GetHealth(), 0);
    hero.Update(0.3f);
    EXPECT_EQ(host.hits.size(), 1u);
    EXPECT_FLOAT_EQ(hero.GetSecondHitTime(), -1.0f); // the hit is spent all the same
    EXPECT_EQ(hero.GetHitLength(), 0);
}

// The level-up only becomes pending when the XP suffices and is carried out by an Update in Stand.
// The numbers: 90 + 30 = 120 passes 100, 10 more makes 130, and the level costs 100, which leaves
// 30.
TEST_F(FighterItemTest, XPNeededForALevelUpIsHeldUntilTheFighterStands)
{
    // RecomputeStats takes the new table values over, so it has to follow the change of levelInts.
    host.levelInts = {{"HeroNextLevelXPBase", 100}, {"HeroNextLevelXPMultiplier", 0}};
    hero.RecomputeStats();
    ASSERT_EQ(hero.GetNextLevelXP(), 100);
    heroBody->PlayAnimation("AttackHit");
    hero.SetXP(90);
    EXPECT_TRUE(hero.AddXP(30));
    EXPECT_FALSE(hero.AddXP(10)); // already pending
    // Gathered XP counts what AddXP brought, 30 + 10, and not the 90 put in by SetXP.
    EXPECT_EQ(hero.GetGatheredXP(), 40);
    EXPECT_EQ(hero.GetLevel(), 1);
    hero.Update(0.1f); // not standing yet
    EXPECT_EQ(hero.GetLevel(), 1);
    // Like Stand it leads to itself, so the fighter rests in it; the level-up must still wait for
    // an animation that is a real stand.
    heroBody->animations["SuperShild"] = {1.0f, {"SuperShild"}, {}};
    heroBody->PlayAnimation("SuperShild");
    hero.Update(0.1f); // the shield's stand is no "...Stand"
    EXPECT_EQ(hero.GetLevel(), 1);
    heroBody->PlayAnimation("Stand");
    hero.Update(0.1f);
    EXPECT_EQ(hero.GetLevel(), 2);
    EXPECT_EQ(hero.GetXP(), 30);
    EXPECT_FALSE(hero.IsLevelUpPending());
    EXPECT_EQ(host.Count("SfxLevelUp"), 1);
    EXPECT_EQ(host.Count("Sfx2DLevelUp"), 1);
    EXPECT_EQ(host.levelUpHints, 1);
    EXPECT_EQ(hero.GetSuperAttackMax(), 51);
    hero.Update(0.1f);
    EXPECT_EQ(hero.GetLevel(), 2); // once
}

TEST_F(FighterItemTest, OpponentsGatherXPButNeverLevelUp)
{
    // A mark that has to read 80 again after the step, which shows that the 5000 XP did not change
    // the opponent's stats.
    monster.SetStat(FighterItem::kAttackBase, 80);
    EXPECT_FALSE(monster.AddXP(5000));
    EXPECT_EQ(monster.GetXP(), 5000);
    EXPECT_FALSE(monster.IsLevelUpPending());
    monster.Update(0.1f);
    EXPECT_EQ(monster.GetStat(FighterItem::kAttackBase), 80);
    EXPECT_TRUE(host.stats.empty()); // no "XPGathered" for an opponent
}

TEST_F(FighterItemTest, ARestoredBattleGivesTheOpponentItsXPAndGoldBack)
{
    monster.AddXP(40);
    monster.AddGold(15);
    monster.TakeDamage(30);
    FighterItem resumed;
    resumed.SetDisplayName(WString(u"Rat"));
    // Only the maximum is set, without a reset, so the 70 checked below can come from nothing but
    // the restored state.
    resumed.SetStat(FighterItem::kHealthBase, 100);
    resumed.RestoreBattleState(monster.GetHealth(), monster.GetXP(), monster.GetGold());
    EXPECT_EQ(resumed.GetHealth(), 70);
    EXPECT_EQ(resumed.GetXP(), 40);
    EXPECT_EQ(resumed.GetGatheredXP(), 40);
    EXPECT_EQ(resumed.GetGold(), 15);
    EXPECT_EQ(resumed.GetGatheredGold(), 15);

    hero.SetXP(500);
    // For the hero only the gathered amount is taken: the 20 lands there while the total stays
    // 500. For the opponent above, both the total and the gathered amount became 40.
    hero.RestoreBattleState(10, 20, 30); // the hero's totals come with its own save
    EXPECT_EQ(hero.GetXP(), 500);
    EXPECT_EQ(hero.GetGatheredXP(), 20);
}

// Both maxima fit 45 + 3 * level: 60 at level 5, 63 at level 6. The 51 after the level-up to 2
// follows the same rule.
TEST_F(FighterItemTest, SuperMaximaFollowTheLevel)
{
    hero.SetLevel(5);
    hero.ClearStatBonuses();
    EXPECT_EQ(hero.GetSuperAttackMax(), 60);
    EXPECT_EQ(hero.GetSuperShieldMax(), 60);
    hero.SetLevel(6);
    hero.RecomputeStats();
    EXPECT_EQ(hero.GetSuperAttackMax(), 63);
}

TEST_F(FighterItemTest, SuperPointsSwitchTheSuperAttackOnForTheHeroOnly)
{
    // The maximum at level 1 is 48, so 47 is one short. Ten more are cut at 48 and switch the
    // attack on, which is what the true reports.
    EXPECT_FALSE(hero.AddSuperAttackPoints(47));
    EXPECT_TRUE(hero.AddSuperAttackPoints(10));
    EXPECT_EQ(hero.GetSuperAttackPoints(), 48);
    EXPECT_TRUE(hero.IsSuperAttackOn());
    EXPECT_TRUE(heroBody->glow);
    EXPECT_FALSE(monster.AddSuperShieldPoints(100));
    EXPECT_EQ(monster.GetSuperShieldPoints(), 0);
    // Switching off also empties the points and removes the glow, so the hero has to gather them
    // anew.
    hero.SetSuperAttack(false);
    EXPECT_EQ(hero.GetSuperAttackPoints(), 0);
    EXPECT_FALSE(heroBody->glow);
}

// The cases fit health * 5 <= maximum: 20 gives 100 and is low, 21 gives 105 and is not, and 1 of
// 3 gives 5 and is not. A maximum of 0 is never low, although 0 <= 0 would hold.
TEST_F(FighterItemTest, LowHealthIsAFifthOrLess)
{
    struct Case
    {
        int health;
        int maximum;
        bool low;
    };
    for (const Case& c :
         {Case{20, 100, true}, Case{21, 100, false}, Case{0, 0, false}, Case{1, 3, false}, Case{0, 3, true}})
    {
        FighterItem fighter;
        fighter.SetStat(FighterItem::kHealthBase, c.maximum);
        fighter.SetFighterHealth(c.health);
        EXPECT_EQ(fighter.IsLowHealth(), c.low) << c.health << "/" << c.maximum;
    }
}

// In these calls true goes with a value that ends on its bound and false with one that stays
// inside: 100 - 99 leaves 1 and gives false, 5 more stop at 0 and give true.
TEST_F(FighterItemTest, ValuesStayWithinTheirBounds)
{
    hero.SetStat(FighterItem::kHealthBase, 100);
    hero.SetStat(FighterItem::kManaBase, 50);
    hero.ResetForBattle(true);
    EXPECT_FALSE(hero.TakeDamage(99));
    EXPECT_TRUE(hero.TakeDamage(5));
    EXPECT_EQ(hero.GetHealth(), 0);
    EXPECT_TRUE(hero.Heal(500));
    EXPECT_EQ(hero.GetHealth(), 100);
    EXPECT_TRUE(hero.AddMana(80));
    EXPECT_EQ(hero.GetMana(), 50);
    EXPECT_TRUE(hero.SpendMana(70));
    EXPECT_EQ(hero.GetMana(), 0);
    hero.SetGold(10);
    EXPECT_FALSE(hero.SpendGold(3));
    EXPECT_TRUE(hero.SpendGold(30));
    EXPECT_EQ(hero.GetGold(), 0);
}

// While frozen, the animation's time stands still, here at 0 after half a second. A request ends
// the freeze in the next Update, which also switches to the requested animation.
TEST_F(FighterItemTest, AFrozenFighterStandsUntilARequestArrives)
{
    monster.Freeze();
    monster.Update(0.5f);
    EXPECT_FLOAT_EQ(monsterBody->time, 0.0f);
    EXPECT_TRUE(monster.IsFrozen());
    monster.RequestDie();
    monster.Update(0.1f);
    EXPECT_FALSE(monster.IsFrozen());
    EXPECT_EQ(monsterBody->playing, "Die");
}

// The level's name alone holds the fighter: Update returns false, and the queued move, which would
// otherwise start an attack at once, leaves Stand at time 0.
TEST_F(FighterItemTest, StoryLevelsHoldTheFighters)
{
    host.levelName = "HowToPlay2";
    host.queue = {{3, 1}};
    EXPECT_FALSE(hero.Update(0.5f));
    EXPECT_EQ(heroBody->playing, "Stand");
    EXPECT_FLOAT_EQ(heroBody->time, 0.0f);
}

// 0.4 + 0.3 is 0.7; FallBack uses 0.5 of it and Stand starts with the remaining 0.2. Dropping the
// rest would make the timing depend on the step size.
TEST_F(FighterItemTest, AnAnimationEndCarriesTheRestOfTheStepIntoTheNext)
{
    heroBody->PlayAnimation("FallBack"); // 0.5 s, then Stand
    hero.Update(0.4f);
    hero.Update(0.3f);
    EXPECT_EQ(heroBody->playing, "Stand");
    EXPECT_NEAR(heroBody->time, 0.2f, 1e-4f);
}

TEST_F(FighterItemTest, AFallBackRequestSwitchesAtOnceAndOnlyOnce)
{
    hero.RequestFallBack();
    hero.Update(0.1f);
    EXPECT_EQ(heroBody->playing, "FallBack");
    // Reaches 0.6, past FallBack's 0.5. Stand could lead to FallBack again, so a request that was
    // not used up would show here.
    hero.Update(0.5f);
    EXPECT_EQ(heroBody->playing, "Stand");
}

TEST_F(FighterItemTest, ADyingOpponentSpawnsItsDeathEffectAndFallsAtTheEnd)
{
    monster.RequestDie();
    monster.Update(0.1f);
    ASSERT_EQ(monsterBody->playing, "Die");
    ASSERT_EQ(host.deathEffects.size(), 1u);
    EXPECT_FLOAT_EQ(host.deathEffects[0][0], 12.0f);
    EXPECT_FLOAT_EQ(host.deathEffects[0][1], 0.5f);
    // The third value lies 0.01 above the delay of 0.5 read from the animation.
    EXPECT_FLOAT_EQ(host.deathEffects[0][2], 0.51f);
    monster.Update(1.0f);
    EXPECT_EQ(host.opponentFallen, 1);
    EXPECT_EQ(monsterBody->playing, "Die");
}

// The end of Die is passed at 1.1 while a form is open, and nothing happens. The form still opens
// in a later step, so the condition is checked on every step after the end, not just when the end
// is crossed.
TEST_F(FighterItemTest, AFallenHeroOpensTheDefeatFormOnceNoFormIsOpen)
{
    hero.RequestDie();
    hero.Update(0.1f);
    ASSERT_EQ(heroBody->playing, "Die");
    EXPECT_TRUE(host.deathEffects.empty()); // the hero's death has no victory effect
    host.formOpen = true;
    hero.Update(1.0f);
    EXPECT_TRUE(host.forms.empty());
    host.formOpen = false;
    hero.Update(0.1f);
    EXPECT_EQ(host.forms, std::vector<std::string>{"ArenaDefeat"});
}

TEST_F(FighterItemTest, AMagicIsCastOnTheSwitchAndAppliedAfterItsDelay)
{
    // Put first among the followers, so the chooser meets Cast before the others and has to pass
    // over it as long as no magic is requested.
    heroBody->animations["Stand"].next.insert(heroBody->animations["Stand"].next.begin(), "Cast");
    heroBody->animations["Cast"] = {1.0f, {"Stand"}, {}};
    // The fighter is given this address and the host gets the same one back, so the object has to
    // live until the magic is applied.
    Magic magic;
    magic.animation = "Cast";
    magic.effect = "SfxCast";
    magic.attackEffect = "SfxCastHit";
    magic.hitTime = 0.5f;
    magic.freeze = true;
    magic.keepTurn = true;
    hero.ChooseNextAnimation();
    EXPECT_EQ(heroBody->playing, "Stand"); // not chosen without the request
    hero.RequestMagic(&magic);
    // The switch brings both effects, the freeze and the kept turn at once; only the magic itself
    // waits for hitTime. The steps add up to 0.1, 0.4 and 0.7 against 0.5.
    hero.Update(0.1f);
    EXPECT_EQ(heroBody->playing, "Cast");
    EXPECT_EQ(host.Count("SfxCast"), 1);
    EXPECT_EQ(host.Count("SfxCastHit"), 1);
    EXPECT_TRUE(monster.IsFrozen());
    EXPECT_EQ(host.Count("Sfx2DKeepTurn"), 1);
    EXPECT_TRUE(host.magicsApplied.empty());
    hero.Update(0.3f);
    EXPECT_TRUE(host.magicsApplied.empty());
    hero.Update(0.3f);
    ASSERT_EQ(host.magicsApplied.size(), 1u);
    EXPECT_EQ(host.magicsApplied[0], &magic);
    EXPECT_FLOAT_EQ(hero.GetMagicDelay(), -1.0f);
}

TEST_F(FighterItemTest, MovingPlacesTheFighterAndPicksItsGait)
{
    struct Case
    {
        bool run, fast, runForward;
        bool hasRun;
        const char* animation;
        const char* sound;
    };
    for (const Case& c :
         {Case{true, false, false, true, "Run", "SoundHeroRun"},
          Case{true, true, false, true, "Run", "SoundHeroRun2"},
          Case{true, false, true, false, "RunForward", ""}, Case{false, false, true, true, "RunForward", ""},
          Case{false, false, false, true, "Stand", ""}})
    {
        FakeBody* body = nullptr;
        FighterItem fighter;
        fighter.AttachBody(MakeBody(body));
        body->animations["RunForward"] = {1.0f, {"Stand"}, {}};
        if (!c.hasRun)
            body->animations.erase("Run");
        // Starts from neither a run nor Stand, so the last case proves a switch to Stand instead
        // of finding the one MakeBody left.
        body->PlayAnimation("FallBack");
        // The host is shared by the cases, so sounds of the previous one have to go first.
        host.effects.clear();
        fighter.MoveTo(-3.0f, 1.5f, c.run, c.fast, c.runForward);
        // The fast run pins no place of its own, only that the fighter and its body agree; the
        // other gaits must stand at -3.
        EXPECT_FLOAT_EQ(fighter.GetPosition().x, c.fast ? body->position.x : -3.0f);
        EXPECT_FLOAT_EQ(fighter.GetYaw(), 1.5f);
        EXPECT_EQ(body->playing, c.animation) << c.animation;
        EXPECT_EQ(host.effects, std::vector<std::string>(*c.sound ? 1 : 0, c.sound)) << c.animation;
        // The fast run enters the one-second Run at 0.95, so just 0.05 remains before Stand
        // follows.
        if (c.fast)
        {
            EXPECT_NEAR(body->time, 0.95f, 1e-4f);
        }
    }
}

// Asking for the animation already playing leaves its time alone, 0.5 for Stand, but sets
// AttackHit2 back to 0 so that the second strike is seen in full.
TEST_F(FighterItemTest, PlayingTheSameAnimationAgainRestartsOnlyTheFollowUpStrike)
{
    heroBody->animations["AttackHit2"] = {1.0f, {"Stand"}, {}};
    for (const char* name : {"Stand", "AttackHit2"})
    {
        hero.PlayAnimation(name, false);
        heroBody->time = 0.5f;
        hero.PlayAnimation(name, false);
        EXPECT_FLOAT_EQ(heroBody->time, std::string(name) == "AttackHit2" ? 0.0f : 0.5f) << name;
    }
    heroBody->definitionName = "Hero";
    hero.PlayAnimation("Run", true);
    EXPECT_EQ(host.Count("SoundHeroRun"), 1);
}

TEST_F(FighterItemTest, TheMirrorTwinReversesThePlayersName)
{
    struct Case
    {
        const char16_t* name;
        const char16_t* twin;
    };
    for (const Case& c : {Case{u"Alex", u"Xela"}, Case{u"Bo", u"Ob"}, Case{u"A", u"a"}, Case{u"", u""},
                          Case{u"Zo\u00eb", u"\u00eboz"}})
        EXPECT_TRUE(FighterItemTestAccess::Mirror(WString(c.name)) == WString(c.twin))
            << String(WString(c.name)).c_str();
}

TEST_F(FighterItemTest, AMonsterRecordSetsUpTheOpponent)
{
    Monster record;
    record.name = "Monster3";
    record.level = 4;
    record.health = 120;
    record.attack = 90;
    record.shield = 70;
    record.elements.iceDefence = 6;
    // Declared before the opponent, which keeps its address, so it is destroyed after it.
    HeroItem heroItem;
    FighterItem opponent;
    opponent.SetupOpponent(record, &heroItem, true);
    EXPECT_FALSE(opponent.IsHero());
    EXPECT_TRUE(opponent.IsBoss());
    EXPECT_EQ(opponent.GetOpponent(), &heroItem);
    EXPECT_EQ(opponent.GetLevel(), 4);
    EXPECT_EQ(opponent.GetHealth(), 120);
    EXPECT_EQ(opponent.GetAttack(), 90);
    EXPECT_EQ(opponent.GetShield(), 70);
    EXPECT_EQ(opponent.GetStat(FighterItem::kIceDefence), 6);
    // A heroic hero raises the same record from level 4 to 7, three levels more.
    heroItem.SetHeroic(true);
    opponent.SetupOpponent(record, &heroItem, false);
    EXPECT_EQ(opponent.GetLevel(), 7);
}

TEST_F(FighterItemTest, SavedValuesComeBackAndAMissingKeyFails)
{
    hero.SetStat(FighterItem::kHealthBase, 200);
    hero.ResetForBattle(true);
    hero.TakeDamage(40);
    hero.AddMana(0);
    hero.AddXP(33);
    hero.AddGold(12);
    hero.SetLevel(4);
    hero.SetLevelUpPending();
    hero.SetSuperShield(true);
    MemoryStream out;
    out.OpenWrite();
    ASSERT_TRUE(hero.Save(out));
    out.Close();
    const std::string text = out.Data();

    FighterItem loaded;
    // The maximum is set before Load, so the saved 160 (200 - 40) has room below it.
    loaded.SetStat(FighterItem::kHealthBase, 200);
    MemoryStream in(text);
    ASSERT_TRUE(loaded.Load(in));
    EXPECT_EQ(loaded.GetHealth(), 160);
    EXPECT_EQ(loaded.GetGatheredXP(), 33);
    EXPECT_EQ(loaded.GetXP(), 33);
    EXPECT_EQ(loaded.GetGatheredGold(), 12);
    EXPECT_EQ(loaded.GetGold(), 12);
    EXPECT_EQ(loaded.GetLevel(), 4);
    EXPECT_TRUE(loaded.IsLevelUpPending());
    EXPECT_TRUE(loaded.IsSuperShieldOn());
    EXPECT_FALSE(loaded.IsSuperAttackOn());

    // Ends the text in front of the first "Level", so that key and whatever follows it are gone
    // and Load has to report failure.
    const std::string cut = text.substr(0, text.find("Level"));
    MemoryStream cutIn(cut);
    FighterItem partial;
    EXPECT_FALSE(partial.Load(cutIn));
}

} // namespace

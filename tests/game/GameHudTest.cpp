// The battle HUD: which HUDs it fills, the numbers and their dust, the super
// bars' effects, the opponent's element rows, the magic slots, the turn
// indicator and the tooltips.

#include "GameHudTestUtil.h"
#include "game/InventoryGrid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

using namespace hud_test;

namespace
{

// Calls the game's HUD methods directly, then reads the outcome from the controls' texts,
// visibility and textures and from the effect items in the world. The tests start from the state
// Start() leaves: "HUD_1" is shown, the hero has 100 life and 50 mana, and the monster is "Rat"
// with 80 life. Effects stay in the world after the call that made them, so a test calls
// RemoveAllEffects() before the step whose effects it counts. A hint form stays open in the same
// way, and CloseForms() has to come before "(none)" can be expected again.
class GameHudTest : public ::testing::Test, public HudFixture
{
  protected:
    void SetUp() override { Start(); }

    // The form shown goes, as a click on a hint would close it.
    void CloseForms()
    {
        game->CloseHint();
        Settle(*game);
        // A fatal assertion in a helper returns from the helper alone, so the calling test still
        // goes on after a failure here.
        ASSERT_EQ(CurrentForm(), "(none)");
    }
    void ExpectAt(WorldItem* item, float x, float y, const std::string& what)
    {
        // Comes first so that a missing effect fails with its label and isn't dereferenced by the
        // two lines below.
        ASSERT_NE(item, nullptr) << what;
        EXPECT_FLOAT_EQ(item->GetPosition().x, x) << what;
        EXPECT_FLOAT_EQ(item->GetPosition().y, y) << what;
    }
};

TEST_F(GameHudTest, OnlyTheBattleHudIsFilledAndAnUnchangedTextPlaysNoDust)
{
    // "Barber" has the same battle controls as "HUD_1", so empty texts here mean that the HUD was
    // passed over, not that there was nothing to fill.
    game->ShowHudFormByName("Barber");
    game->UpdateHud(true);
    EXPECT_EQ(TextOf("ChapterText"), "");
    EXPECT_EQ(TextOf("HeroGold"), "");
    EXPECT_EQ(TextOf("OpponentName"), "");
    EXPECT_EQ(Count("Sfx2DMagicDust"), 0u);

    game->ShowHudFormByName("HUD_1");
    game->UpdateHud(true);
    EXPECT_EQ(TextOf("ChapterText"), "Chapter 1");
    EXPECT_EQ(TextOf("HeroLevel"), "Level " + std::to_string(hero.GetLevel()));
    EXPECT_EQ(TextOf("HeroLifeNum"), "100/100");
    EXPECT_EQ(TextOf("HeroGold"), "0");
    EXPECT_EQ(TextOf("HeroManaCounter"), "50");
    // 50 mana of a base of 50 is a full bar, and progress is counted in percent.
    EXPECT_FLOAT_EQ(static_cast<ProgressBar*>(HudControl("HeroMana"))->GetProgress(), 100.0f);
    EXPECT_EQ(TextOf("OpponentName"), "Rat");
    EXPECT_EQ(TextOf("OpponentLevel"), "Level " + std::to_string(monster.GetLevel()));
    EXPECT_EQ(TextOf("OpponentShield"), "100");
    EXPECT_GT(Count("Sfx2DMagicDust"), 0u);

    // Nothing about the fighters has changed since the last update, so the texts are written with
    // what they already show and no dust may come.
    RemoveAllEffects();
    game->UpdateHud(true);
    EXPECT_EQ(Count("Sfx2DMagicDust"), 0u);

    // The gold comes in two sums with the effects cleared between them: the text must show the
    // total, 7 + 5 = 12, and the dust counted is what follows the second sum.
    hero.AddGold(7);
    RemoveAllEffects();
    hero.AddGold(5);
    game->UpdateHud(true);
    EXPECT_EQ(TextOf("HeroGold"), "12");
    // "HeroGold" is 100 x 20 at (10, 140).
    ASSERT_EQ(Count("Sfx2DMagicDust"), 1u);
    // Dust is placed at the control's centre: 10 + 100 / 2 = 60 across and 140 + 20 / 2 = 150
    // down.
    ExpectAt(Effects("Sfx2DMagicDust")[0], 60.0f, 150.0f, "dust");

    hero.AddGold(1);
    RemoveAllEffects();
    // With false the text still follows the gold, from 12 to 13, but the change plays no dust.
    game->UpdateHud(false);
    EXPECT_EQ(TextOf("HeroGold"), "13");
    EXPECT_EQ(Count("Sfx2DMagicDust"), 0u);
}

TEST_F(GameHudTest, ANumberReplacesTheFirstPlaceholderOnly)
{
    game->SetControlTextNumber(Hud(), "HeroName", WString("%1 of %1"), 42, false);
    EXPECT_EQ(TextOf("HeroName"), "42 of %1");
    // A text with no placeholder is shown as it is and the number is dropped.
    game->SetControlTextNumber(Hud(), "HeroName", WString("none"), 42, false);
    EXPECT_EQ(TextOf("HeroName"), "none");
}

// The bars fill from the bottom. One of 100 high at y = 300 ends at 400, so 40 of 100 puts the
// progress effect at 400 - 40 = 360 and 1 of 4 puts it at 400 - 25 = 375. A full bar has its
// activation at 300 + 50 = 350. Across, both sit in the middle, 100 + 20 / 2 = 110 or 200 + 10 =
// 210.
TEST_F(GameHudTest, SuperBarsPlaceTheirEffectAtTheFilledHeightAndTheActivationInTheMiddle)
{
    // "HeroSuperAttack" is 20 x 100 at (100, 300), "HeroSuperShield" at (200, 300).
    struct Case
    {
        // The control's name without its "Hero" prefix; the first argument of SetPanelBar() picks
        // the hero's side.
        const char* bar;
        int value, maximum;
        bool effects;
        const char* effect; // null: none
        float x, y;
        const char* hint; // the hint form's text, null: none
    };
    // The order of the rows matters. The first full bar of a kind opens its hint and sets the
    // flag, and the later full rows of that kind rely on the flag being set already.
    const Case cases[] = {
        {"SuperAttack", 40, 100, true, "Sfx2DSuperAttackProgress", 110.0f, 360.0f, nullptr},
        {"SuperAttack", 1, 4, true, "Sfx2DSuperAttackProgress", 110.0f, 375.0f, nullptr},
        {"SuperAttack", 50, 50, true, "Sfx2DSuperAttackActivate", 110.0f, 350.0f, "HINT29"},
        {"SuperAttack", 50, 50, true, "Sfx2DSuperAttackActivate", 110.0f, 350.0f, nullptr}, // the hint once
        {"SuperShield", 10, 100, true, "Sfx2DSuperAttackProgress", 210.0f, 390.0f, nullptr},
        {"SuperShield", 90, 90, true, "Sfx2DSuperShieldActivate", 210.0f, 350.0f, "HINT30"},
        {"SuperShield", 90, 30, true, "Sfx2DSuperShieldActivate", 210.0f, 350.0f, nullptr}, // beyond: full
        {"SuperShield", 60, 100, false, nullptr, 0.0f, 0.0f, nullptr},
        {"SuperShield", 0, 100, true, nullptr, 0.0f, 0.0f, nullptr},
        {"Life", 50, 100, true, nullptr, 0.0f, 0.0f, nullptr},
    };
    for (const Case& c : cases)
    {
        const std::string what =
            std::string(c.bar) + " " + std::to_string(c.value) + "/" + std::to_string(c.maximum);
        // Puts the bar in a different state first, so that the call under test is a change. The
        // maximum differs by one in every row: 40/100 is preceded by 51/101, and 50/50 by 26/51.
        game->SetPanelBar(true, c.bar, c.maximum / 2 + 1, c.maximum + 1, false);
        RemoveAllEffects();
        game->SetPanelBar(true, c.bar, c.value, c.maximum, c.effects);
        const std::string effects[] = {"Sfx2DSuperAttackProgress", "Sfx2DSuperAttackActivate",
                                       "Sfx2DSuperShieldActivate"};
        // All three effects are counted in every row, so a wrong effect beside the right one fails
        // too, and so does any effect where the row names none.
        for (const std::string& name : effects)
            EXPECT_EQ(Count(name.c_str()), c.effect != nullptr && name == c.effect ? 1u : 0u)
                << what << " " << name;
        // The second condition keeps a failed count above from indexing an empty list.
        if (c.effect != nullptr && Count(c.effect) == 1)
            ExpectAt(Effects(c.effect)[0], c.x, c.y, what);
        if (c.hint != nullptr)
        {
            EXPECT_EQ(CurrentForm(), "HintForm2") << what;
            EXPECT_EQ(HintText(), c.hint) << what;
            // An open hint would otherwise still be the current form in the next row, which
            // expects "(none)".
            CloseForms();
        }
        else
            EXPECT_EQ(CurrentForm(), "(none)") << what;
        // The same value again is no change.
        RemoveAllEffects();
        game->SetPanelBar(true, c.bar, c.value, c.maximum, c.effects);
        EXPECT_EQ(Count("Sfx2DSuperAttackProgress") + Count("Sfx2DSuperAttackActivate") +
                      Count("Sfx2DSuperShieldActivate"),
                  0u)
            << what;
    }
    EXPECT_TRUE(game->hints[GameApp::kHintSuperAttack]);
    EXPECT_TRUE(game->hints[GameApp::kHintSuperShield]);
}

TEST_F(GameHudTest, ABarWithoutAMaximumIsEmptyAndStaysUnchanged)
{
    auto* bar = static_cast<ProgressBar*>(HudControl("HeroSuperAttack"));
    // Half full to begin with, so that the drop to zero in the next call is a real change of the
    // bar.
    game->SetPanelBar(true, "SuperAttack", 30, 60, false);
    RemoveAllEffects();
    // With a maximum of 0 there is no fraction to compute, so the bar is set to 0 while the number
    // still shows both values as given.
    game->SetPanelBar(true, "SuperAttack", 5, 0, true);
    EXPECT_EQ(bar->GetProgress(), 0.0f);
    EXPECT_FALSE(std::isnan(bar->GetProgress()));
    EXPECT_EQ(TextOf("HeroSuperAttackNum"), "5/0");
    RemoveAllEffects();
    // A NaN is unequal even to itself, so a bar that kept one would look changed at every update;
    // the same call again must therefore play nothing.
    game->SetPanelBar(true, "SuperAttack", 5, 0, true);
    EXPECT_EQ(Count("Sfx2DMagicDust"), 0u);
    EXPECT_EQ(Count("Sfx2DSuperAttackProgress"), 0u);
}

TEST_F(GameHudTest, TheOpponentShowsAtMostTwoElementRowsInOrderSkippingZeros)
{
    struct Case
    {
        int values[6]; // FireAttack, FireDefense, IceAttack, IceDefense, PoisonAttack, PoisonDefense
        // Names of all the children that should be visible; anything else seen in the group fails
        // the case.
        std::set<std::string> shown;
        std::string num1, num2;
    };
    // In the first case fire attack is 0 and skipped, fire defence 20 takes row 1 and ice defence
    // 30 takes row 2; poison attack 40 comes third and finds no row left. A negative value counts
    // as nothing to show, and that case follows filled ones, so their rows have to be hidden
    // again.
    const Case cases[] = {
        {{0, 20, 0, 30, 40, 0},
         {"OpponentExtra1FireDefense", "OpponentExtra1FireIcon", "OpponentExtra1Num",
          "OpponentExtra2IceDefense", "OpponentExtra2IceIcon", "OpponentExtra2Num"},
         "20%",
         "30%"},
        {{0, 0, 0, 0, 0, 15},
         {"OpponentExtra1PoisonDefense", "OpponentExtra1PoisonIcon", "OpponentExtra1Num"},
         "15%",
         ""},
        {{-5, 0, 0, 0, 0, 0}, {}, "", ""},
        {{10, 11, 12, 13, 14, 15},
         {"OpponentExtra1FireAttack", "OpponentExtra1FireIcon", "OpponentExtra1Num",
          "OpponentExtra2FireDefense", "OpponentExtra2FireIcon", "OpponentExtra2Num"},
         "10%",
         "11%"},
    };
    // In the same order as Case::values, which is also the order in which the rows are given out.
    const FighterItem::Stat stats[] = {FighterItem::kFireAttack,   FighterItem::kFireDefence,
                                       FighterItem::kIceAttack,    FighterItem::kIceDefence,
                                       FighterItem::kPoisonAttack, FighterItem::kPoisonDefence};
    Control* extra = HudControl("OpponentExtra");
    for (const Case& c : cases)
    {
        // All six are written for every case, zeros too, so no value is carried over from the case
        // before.
        for (int i = 0; i < 6; ++i)
            monster.SetStat(stats[i], c.values[i]);
        game->UpdateOpponentHud(false);
        std::set<std::string> shown;
        for (int i = 0; i < extra->GetChildCount(); ++i)
            if (extra->GetChild(i)->IsVisible())
                shown.insert(extra->GetChild(i)->GetName().c_str());
        EXPECT_EQ(shown, c.shown) << c.values[0] << " " << c.values[5];
        // The number of a row that isn't shown is left unchecked, as nobody sees its text.
        if (!c.num1.empty())
            EXPECT_EQ(TextOf("OpponentExtra1Num"), c.num1);
        if (!c.num2.empty())
            EXPECT_EQ(TextOf("OpponentExtra2Num"), c.num2);
    }
}

TEST_F(GameHudTest, TheCompactOpponentPanelFillsAnyHud)
{
    game->ShowHudFormByName("Barber");
    monster.SetStat(FighterItem::kAttackBase, 120);
    // The compact form writes bare numbers: the level without "Level" and the life as 80 without
    // its maximum.
    game->UpdateOpponentHud(true);
    EXPECT_EQ(TextOf("OpponentName"), "Rat");
    EXPECT_EQ(TextOf("OpponentLevel"), std::to_string(monster.GetLevel()));
    EXPECT_EQ(TextOf("OpponentLifeNum"), "80");
    EXPECT_EQ(TextOf("OpponentAttack"), "120");
    // The monster is at full life, yet the bar stays at 0, because the compact panel gives the
    // life as a number and leaves the bar alone.
    EXPECT_EQ(static_cast<ProgressBar*>(HudControl("OpponentLife"))->GetProgress(), 0.0f);
    EXPECT_EQ(Count("Sfx2DMagicDust"), 0u);
}

TEST_F(GameHudTest, AMagicIconShowsByManaAndIsUsableOnlyAgainstALivingUndecidedOpponent)
{
    // The four situations of the other side: no opponent at all, one without life, one in a fight
    // already decided, and one that can still be attacked.
    enum Opponent
    {
        kNone,
        kDead,
        kDecided,
        kLive
    };
    struct Case
    {
        int mana;
        Opponent opponent;
        // Mana alone decides between icon and disabled picture: 10 is less than 30, while exactly
        // 30 is enough. The opponent then decides whether the visible icon can be pressed, and a
        // pressable icon is the one that twinkles.
        bool iconVisible, disabled, disabledPicture, twinkle;
    };
    // Magic 1 costs 30.
    const Case cases[] = {
        {10, kNone, false, false, true, false},    {10, kDead, false, false, true, false},
        {10, kDecided, false, false, true, false}, {10, kLive, false, false, true, false},
        {30, kNone, true, true, false, false},     {50, kDead, true, true, false, false},
        {50, kDecided, true, true, false, false},  {50, kLive, true, false, false, true},
    };
    auto* icon = static_cast<Button*>(HudControl("HeroMagic1"));
    auto* disabled = static_cast<Static*>(HudControl("HeroMagic1Disabled"));
    // Counted over all cases, since the hint may open for one of them and must stay away for the
    // rest.
    int hintsShown = 0;
    for (const Case& c : cases)
    {
        const std::string what = std::to_string(c.mana) + " " + std::to_string(int(c.opponent));
        // The cases share one game and one monster, so the fight decided or the damage dealt in an
        // earlier case has to be undone before the next opponent is set up.
        game->ResetBattle(true, true);
        game->SetFighters(&hero, c.opponent == kNone ? nullptr : &monster);
        if (c.opponent == kDead)
            monster.TakeDamage(1000);
        if (c.opponent == kDecided)
            game->RecordMove(&hero, 5, 50);
        ASSERT_EQ(game->IsFightDecided(), c.opponent == kDecided) << what;
        // A live twinkle from the case before stays only while the slot is usable.
        game->RemoveMagicTwinkles();
        // Both pictures start hidden, because the activation effect belongs to the moment an icon
        // appears.
        icon->SetVisible(false);
        disabled->SetVisible(false);
        RemoveAllEffects();
        // The arguments are the form, the slot, the magic's id, the mana at hand and whether
        // effects play.
        game->UpdateMagicIcon(Hud(), 1, 1, c.mana, true);

        EXPECT_EQ(icon->IsVisible(), c.iconVisible) << what;
        EXPECT_EQ(icon->GetTextureName(), "MagicIcon1_2") << what;
        if (c.iconVisible)
            EXPECT_EQ(icon->IsDisabled(), c.disabled) << what;
        EXPECT_EQ(disabled->IsVisible(), c.disabledPicture) << what;
        if (c.disabledPicture)
            EXPECT_EQ(disabled->GetTextureName(), "MagicIcon1_1") << what;
        EXPECT_EQ(Count("Sfx2DMagicIconTwinkling"), c.twinkle ? 1u : 0u) << what;
        EXPECT_EQ(game->GetMagicTwinkle(1) != nullptr, c.twinkle) << what;
        // The activation follows the icon's visibility, not its use: with 50 mana and a dead
        // opponent the icon is disabled but still plays it.
        EXPECT_EQ(Count("Sfx2DMagicIconActivate"), c.iconVisible ? 1u : 0u) << what;
        EXPECT_TRUE(HudControl("HeroMagic1Mana")->IsVisible()) << what;
        EXPECT_EQ(TextOf("HeroMagic1Mana"), "30") << what;
        if (CurrentForm() == "HintForm2")
        {
            ++hintsShown;
            EXPECT_EQ(HintText(), "HINT31");
            CloseForms();
        }
        // Shown and unchanged: no activation again, one twinkle at most.
        RemoveAllEffects();
        // RemoveAllEffects() takes the items straight from the world; this makes the game drop its
        // own record of the twinkle as well, so the next update has to make a new one.
        if (c.twinkle)
            game->RemoveMagicTwinkles();
        game->UpdateMagicIcon(Hud(), 1, 1, c.mana, true);
        EXPECT_EQ(Count("Sfx2DMagicIconActivate"), 0u) << what;
        EXPECT_EQ(Count("Sfx2DMagicIconTwinkling"), c.twinkle ? 1u : 0u) << what;
        // Called again with the twinkle still there, which must be kept and not doubled.
        game->UpdateMagicIcon(Hud(), 1, 1, c.mana, true);
        EXPECT_EQ(Count("Sfx2DMagicIconTwinkling"), c.twinkle ? 1u : 0u) << what;
    }
    EXPECT_EQ(hintsShown, 1);
}

TEST_F(GameHudTest, ASlotWithoutAKnownMagicHidesItsControlsAndIdZeroCounts)
{
    // Id 0 is a real magic here, with a cost in the tables, so a test for "no magic" must not
    // treat zero as empty. This call also makes the slot visible, which gives the loop below
    // something to hide.
    game->UpdateMagicIcon(Hud(), 2, 0, 50, false);
    EXPECT_TRUE(HudControl("HeroMagic2")->IsVisible());
    EXPECT_EQ(static_cast<Static*>(HudControl("HeroMagic2"))->GetTextureName(), "MagicIcon0_2");
    for (int id : {-1, 9})
    {
        game->UpdateMagicIcon(Hud(), 2, id, 50, false);
        for (const char* name : {"HeroMagic2", "HeroMagic2Mana", "HeroMagic2Disabled"})
            EXPECT_FALSE(HudControl(name)->IsVisible()) << id << " " << name;
    }
    // The HUD has slots 1 to 4, so slot 5 has no controls to find and the call must pass without
    // doing anything.
    game->UpdateMagicIcon(Hud(), 5, 1, 50, true);
    EXPECT_EQ(Count("Sfx2DMagicIconActivate"), 0u);
}

TEST_F(GameHudTest, TheTurnIndicatorFollowsTheTurnAndTheOpponentsTurnTeachesOnce)
{
    Board& board = game->GetBoard();
    game->UpdateTurnIndicator(false);
    // "HeroTurn" is 40 x 40 at (20, 500), "OpponentTurn" at (700, 500).
    ASSERT_EQ(Count("Sfx2DTurn"), 1u);
    // The centre of "HeroTurn": 20 + 40 / 2 = 40 and 500 + 40 / 2 = 520.
    ExpectAt(Effects("Sfx2DTurn")[0], 40.0f, 520.0f, "hero's turn");
    EXPECT_EQ(game->GetTurnIndicator(), Effects("Sfx2DTurn")[0]->GetHandle());
    EXPECT_EQ(Count("SoundSfxTurn"), 0u);
    EXPECT_EQ(CurrentForm(), "(none)");

    // Ending the turn refreshes the indicator by itself, with no call to UpdateTurnIndicator()
    // here. A count of one afterwards means the hero's indicator was replaced, not joined by a
    // second.
    board.EndTurn(); // the opponent's turn
    ASSERT_EQ(Count("Sfx2DTurn"), 1u);
    ExpectAt(Effects("Sfx2DTurn")[0], 720.0f, 520.0f, "opponent's turn");
    ASSERT_EQ(Count("SoundSfxTurn"), 1u);
    ExpectAt(Effects("SoundSfxTurn")[0], 720.0f, 520.0f, "turn sound");
    EXPECT_EQ(CurrentForm(), "HintForm2");
    EXPECT_EQ(HintText(), "HINT4");
    EXPECT_TRUE(game->hints[GameApp::kHintMonsterTurn]);
    EXPECT_FALSE(game->hints[GameApp::kHintWrongMove]);
    CloseForms();

    // A wrong move: its hint once, with no form shown.
    board.SetTurn(true);
    // Brings the indicator back to the hero first, so that the next switch to the opponent is a
    // change again.
    game->UpdateTurnIndicator(false);
    board.SetTurn(false);
    game->UpdateTurnIndicator(true);
    EXPECT_EQ(HintText(), "HINT12");
    EXPECT_TRUE(game->hints[GameApp::kHintWrongMove]);
    CloseForms();
    game->UpdateTurnIndicator(true);
    EXPECT_EQ(CurrentForm(), "(none)");

    // A decided fight shows no indicator; another HUD is left alone.
    game->RecordMove(&hero, 5, 50);
    game->UpdateTurnIndicator(false);
    EXPECT_EQ(Count("Sfx2DTurn"), 0u);
    // The stored handle is cleared together with the item, so nothing refers to an indicator that
    // is gone.
    EXPECT_EQ(game->GetTurnIndicator(), kNoItem);
    // Undoes the decision, so that the other HUD is the one reason left for showing no indicator.
    game->ResetBattle(true, true);
    game->ShowHudFormByName("Barber");
    game->UpdateTurnIndicator(false);
    EXPECT_EQ(Count("Sfx2DTurn"), 0u);
}

TEST_F(GameHudTest, TooltipsByControlName)
{
    // The last slot is empty (-1), which is why "HeroMagic4" has no tooltip below.
    const int slots[FighterItem::kMagicSlotCount] = {1, 2, 3, -1};
    hero.SetMagicSlots(slots);
    game->barberPrice = 100;
    struct Case
    {
        const char* hud;
        const char* control;
        int gold;
        std::string expected;
    };
    const std::string nextLevel =
        hero.GetNextLevelXP() != 0 ? "Next level at " + std::to_string(hero.GetNextLevelXP()) : "";
    // An empty text would let the two rows that use it pass without any tooltip being written.
    ASSERT_NE(nextLevel, "");
    // Magic 1 has 10 damage and 5 fire, shown as one line, "Fire 15". Magic 3 has 8 damage and no
    // element to carry it, so its heading stands alone. The price of 100 is out of reach with 50
    // gold, and exactly 100 is enough.
    const Case cases[] = {
        {"HUD_1", "HeroMagic1", 0, "Magic\nFire 15"},
        {"HUD_1", "HeroMagic1Disabled", 0, "Magic\nFire 15"},
        {"HUD_1", "HeroMagic2", 0, "Magic\nHealth 40"},
        {"HUD_1", "HeroMagic3", 0, "Magic"},
        {"HUD_1", "HeroMagic4", 0, ""},
        {"HUD_1", "HeroMagic1Mana", 0, "The mana it costs"},
        {"HUD_1", "HeroMagic7", 0, ""},
        {"HUD_1", "HeroLevel", 0, nextLevel},
        {"HUD_1", "HeroXPArea", 0, nextLevel},
        {"Barber", "BuyHairStyle", 50, "Not enough gold"},
        {"Barber", "BuyHairStyle", 100, ""},
    };
    for (const Case& c : cases)
    {
        // Empties the purse first, so the hero has exactly the gold of the case.
        hero.SpendGold(hero.GetGold());
        hero.AddGold(c.gold);
        game->ShowHudFormByName(c.hud);
        Control* control = HudControl(c.control);
        ASSERT_NE(control, nullptr) << c.control;
        // Starts with an old text, so a control without a tooltip has to clear it and not merely
        // leave it untouched.
        WString text(u"old");
        game->GetTooltipText(text, Hud(), control, control->GetTooltipKey(), false);
        EXPECT_EQ(Narrow(text), c.expected) << c.control << " " << c.gold;
    }
}

TEST_F(GameHudTest, TooltipLinesSkipZerosAndAnElementCarriesTheDamage)
{
    struct Case
    {
        int health, damage, fire, ice, poison;
        std::string expected;
    };
    // Plain damage is added to an element that has a value: 10 + 5 gives "Fire 15" and 4 + 6 gives
    // "Poison 10". Damage 10 with no element adds no line at all.
    for (const Case& c :
         {Case{0, 10, 5, 0, 0, "Item\n\nMagic\nFire 15"}, Case{0, 10, 0, 0, 0, "Item\n\nMagic"},
          Case{25, 0, 0, 3, 0, "Item\n\nMagic\nHealth 25\nIce 3"},
          Case{0, 4, 0, 0, 6, "Item\n\nMagic\nPoison 10"}})
    {
        Magic magic;
        magic.health = c.health;
        magic.damage = c.damage;
        magic.fireDamage = c.fire;
        magic.iceDamage = c.ice;
        magic.poisonDamage = c.poison;
        // Since there is text already, an empty line sets the magic's part off from it; in an
        // empty text the heading comes first with nothing before it.
        WString text(u"Item");
        game->AppendMagicTooltip(text, &magic);
        EXPECT_EQ(Narrow(text), c.expected);
    }
    struct Pair
    {
        int a, b;
        std::string expected;
    };
    // The two values become one text for the placeholder: 5 and 3 give "5+3", a lone second value
    // keeps its sign as "+3", and two zeros add no line.
    for (const Pair& p :
         {Pair{0, 0, ""}, Pair{5, 0, "Plus 5"}, Pair{0, 3, "Plus +3"}, Pair{5, 3, "Plus 5+3"}})
    {
        WString text;
        game->AppendTooltipPair(text, "PLUS_1", p.a, p.b);
        EXPECT_EQ(Narrow(text), p.expected) << p.a << "+" << p.b;
    }
    WString text;
    // The line break goes between lines, so the first line in an empty text has none before it.
    game->AppendTooltipLine(text, WString("a"));
    game->AppendTooltipLine(text, WString("b"));
    EXPECT_EQ(Narrow(text), "a\nb");
}

TEST_F(GameHudTest, AGridItemsTooltipIsWrittenWithTheSameLines)
{
    // The caller owns the grid that CreateForHero() returns.
    std::unique_ptr<InventoryGrid> grid(InventoryGrid::CreateForHero(hero, &game->GetGameTables()));
    HeroAccessory* ring = game->GetGameTables().FindAccessoryById(9);
    ASSERT_NE(ring, nullptr);
    // The accessory's price of 40 is shown as a sale for 20, and its magic 1 gives the same "Fire
    // 15" as the slot's tooltip.
    EXPECT_EQ(Narrow(game->GetItemTooltip(*grid, *ring)),
              "Ring\n\nSells for 20\nHealth +5\n\nMagic\nFire 15");
}

} // namespace

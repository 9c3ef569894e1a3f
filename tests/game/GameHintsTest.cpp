// The tutorial's hints: the arrow hints' places, the cell hints' placement
// with and without the cell highlight, closing and the arrow's fade, the
// match hints' order and their wait for the second monster, the places'
// level hints one after the other, the first battle and the board's gates.

#include "BoardTestUtil.h"
#include "GameHudTestUtil.h"
#include "world/ParticleItem.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace hud_test;

namespace
{

// Tests drive a started game through its hint calls and read back the outcome: the current form
// and its text, the form's rectangle, the effect items in the world and the flags in game->hints.
// A typical test deals a board or sets a level, asks for a hint, then closes it and settles the
// game before asking for the next, because a hint is refused while another form is current. The
// cell hints also depend on the board, which remembers the two cells of the last move found, so a
// search comes before the hint is shown.
constexpr int kSword = GameApp::kSwordIcon;
constexpr int kLife = GameApp::kLifeIcon;
constexpr int kGold = GameApp::kGoldIcon;
constexpr int kXP = GameApp::kXPIcon;
constexpr int kShield = GameApp::kShieldIcon;
constexpr int kEnergy = GameApp::kEnergyIcon;
constexpr int kMana = GameApp::kManaIcon;

// "T T x T" in the row: one swap makes a run of T.
void AddMove(std::vector<int>& types, int type, int row)
{
    // The gap must differ from the run's kind, or the row would already hold a run. Mana fills it,
    // and life does when mana itself is the kind wanted.
    const int other = type == kMana ? kLife : kMana;
    // For sword in row 7 this writes sword, sword, mana, sword in columns 0 to 3. Swapping columns
    // 2 and 3 completes the run of three.
    for (int column = 0; column < 4; ++column)
        types[size_t(board_test::At(row, column))] = column == 2 ? other : type;
}

// The test framework builds a new fixture for each test, so hint flags set in one test do not
// reach the next through the game object.
class GameHintsTest : public ::testing::Test, public HudFixture
{
  protected:
    explicit GameHintsTest(bool withCellHighlight = true) : HudFixture(withCellHighlight) {}
    void SetUp() override { Start(); }

    // Has to return void because of the ASSERT inside. A failure there leaves only this helper,
    // and the calling test runs on.
    void CloseForms()
    {
        game->CloseHint();
        Settle(*game);
        ASSERT_EQ(CurrentForm(), "(none)");
    }
    // A board of no moves but those of the kinds given, each in a row of its
    // own from the bottom one up.
    void Deal(const std::vector<int>& kinds)
    {
        // The added moves are laid over this background, and the loop further down proves that the
        // background brings no move of its own.
        std::vector<int> types = board_test::Background();
        int row = 7;
        for (int kind : kinds)
        {
            AddMove(types, kind, row);
            // Moves land in rows 7, 5, 3 and 1, with a background row between them so that
            // neighbouring moves don't mix. Four kinds are the limit: a fifth would ask for row
            // -1.
            row -= 2;
        }
        MemoryStream stream(board_test::SaveText(types));
        Board& board = game->GetBoard();
        board.Load(game.get(), 7, stream);
        // Checks all seven kinds, not just the wanted ones, since a stray move of another kind
        // could bring up a different hint. These searches use the board's hint move too, so tests
        // search again for their own kind before placing a cell hint.
        for (int kind = 0; kind < 7; ++kind)
        {
            const bool wanted = std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
            ASSERT_EQ(board.FindHintMove(kind), wanted) << "kind " << kind;
        }
        board.SetTurn(true);
    }
    // Needs a current form, as the pointer is not checked here.
    RectF FormRect() { return game->GetCurrentForm()->GetAbsoluteRect(); }
};

TEST_F(GameHintsTest, ArrowHintsShowOnceAtTheirPlacesWithTheirArrows)
{
    struct Case
    {
        GameApp::Hint flag;
        const char* key;
        float formX, formY, arrowX, arrowY;
        const char* arrow;
    };
    // Each row gives the form's top left corner and the arrow's position in screen units. The
    // attack hint, for example, has its form at (445, 35) and its right arrow at (730, 190).
    const Case cases[] = {
        {GameApp::kHintAttack, "HINT3", 445, 35, 730, 190, "HintArrowR"},
        {GameApp::kHintMonsterTurn, "HINT4", 450, 160, 725, 315, "HintArrowR"},
        {GameApp::kHintLevelUp, "HINT14", 35, 130, 75, 280, "HintArrowL"},
        {GameApp::kHintSuperAttack, "HINT29", 50, 200, 95, 355, "HintArrowL"},
        {GameApp::kHintSuperShield, "HINT30", 160, 200, 205, 355, "HintArrowL"},
        {GameApp::kHintMagic, "HINT31", 100, 300, 140, 455, "HintArrowL"},
    };
    for (const Case& c : cases)
    {
        // Two cases share HintArrowR and four share HintArrowL. An arrow left from an earlier case
        // would spoil the count of exactly one below.
        RemoveAllEffects();
        if (c.flag == GameApp::kHintLevelUp)
            game->ShowLevelUpHint();
        else
            game->ShowArrowHint(c.flag);
        ASSERT_EQ(CurrentForm(), "HintForm2") << c.key;
        EXPECT_EQ(HintText(), c.key);
        EXPECT_TRUE(game->hints[c.flag]) << c.key;
        EXPECT_FLOAT_EQ(FormRect().left, c.formX) << c.key;
        EXPECT_FLOAT_EQ(FormRect().top, c.formY) << c.key;
        ASSERT_EQ(Count(c.arrow), 1u) << c.key;
        WorldItem* arrow = Effects(c.arrow)[0];
        EXPECT_FLOAT_EQ(arrow->GetPosition().x, c.arrowX) << c.key;
        EXPECT_FLOAT_EQ(arrow->GetPosition().y, c.arrowY) << c.key;
        // An arrow hint uses only the first of the two item slots. The second is for cell hints,
        // which mark two cells.
        EXPECT_EQ(game->GetHintItem(1), arrow->GetHandle());
        EXPECT_EQ(game->GetHintItem(2), kNoItem);
        CloseForms();
        // The flag is now set, so asking again must show nothing. The level-up hint is asked for
        // through the general call this time and obeys the same flag.
        game->ShowArrowHint(c.flag);
        EXPECT_EQ(CurrentForm(), "(none)") << c.key;
    }
}

TEST_F(GameHintsTest, AHintWaitsForNoFormAndAMissingFormStillCountsItsHint)
{
    // The qualified name runs the engine's own version even if a derived class overrides it, which
    // puts up a form that is not a hint.
    game->GameEngine::ShowFormByName("Victory", false);
    Settle(*game);
    EXPECT_FALSE(game->ShowHint("HINT1", "HintForm2"));
    game->ShowLevelUpHint();
    EXPECT_EQ(CurrentForm(), "Victory");
    // A refused hint leaves its flag clear, so it can still be shown later. Setting it here would
    // lose the hint for good.
    EXPECT_FALSE(game->hints[GameApp::kHintLevelUp]);
    EXPECT_EQ(Count("HintArrowL"), 0u);
    game->GameEngine::ShowForm(nullptr, false);
    Settle(*game);

    // With no such form the call fails as a whole: no arrow may be left pointing at nothing.
    EXPECT_FALSE(game->ShowHintWithArrow("HINT1", "NoSuchForm", Vec2(1, 2), Vec2(3, 4), "HintArrowL"));
    EXPECT_EQ(CurrentForm(), "(none)");
    EXPECT_EQ(Count("HintArrowL"), 0u);
}

TEST_F(GameHintsTest, ACentredHintUnsetsTheMarginsAnArrowHintLeftBehind)
{
    // Both hints use HintForm2, and this first one moves it to (35, 130). Margins left on the
    // shared form would put the next hint there instead of in the centre.
    game->ShowLevelUpHint();
    CloseForms();
    ASSERT_TRUE(game->ShowHint("HINT12", "HintForm2"));
    Form* form = game->GetCurrentForm();
    EXPECT_FALSE(form->HasLeftMargin());
    EXPECT_FALSE(form->HasTopMargin());
    // Centred in 800 x 600: the form is 300 x 120.
    EXPECT_FLOAT_EQ(FormRect().left, 250.0f);
    EXPECT_FLOAT_EQ(FormRect().top, 240.0f);
    EXPECT_EQ(game->GetHintItem(1), kNoItem);
}

TEST_F(GameHintsTest, ACellHintStandsAboveTheMiddleOfItsCells)
{
    Deal({kSword});
    RemoveAllEffects();
    // Makes the sword move the one the board remembers; ShowHintAtCells takes no cells and reads
    // them from there.
    ASSERT_TRUE(game->GetBoard().FindHintMove(kSword));
    game->ShowHintAtCells("HINT2");
    ASSERT_EQ(CurrentForm(), "HintForm1");
    EXPECT_EQ(HintText(), "HINT2");
    // The move swaps cells 58 and 59 (row 7, columns 2 and 3): centres
    // (325, 475) and (375, 475); the form is 200 x 100.
    EXPECT_FLOAT_EQ(FormRect().left, 350.0f - 100.0f);
    // The form's bottom edge stays 20 above the cells' centre line: 475 - 100 - 20 gives a top of
    // 355.
    EXPECT_FLOAT_EQ(FormRect().top, 475.0f - 100.0f - 20.0f);
    std::vector<WorldItem*> highlights = Effects("Sfx2DIconHint");
    ASSERT_EQ(highlights.size(), 2u);
    // Compared as sets because the order in which the world lists the two highlights doesn't
    // matter, only that the slots hold exactly these items.
    std::set<ItemHandle> handles = {highlights[0]->GetHandle(), highlights[1]->GetHandle()};
    EXPECT_EQ(handles, (std::set<ItemHandle>{game->GetHintItem(1), game->GetHintItem(2)}));
    CloseForms();

    // Any other key goes to the second form.
    Deal({kLife});
    game->GetBoard().FindHintMove(kLife);
    game->ShowHintAtCells("HINT5");
    EXPECT_EQ(CurrentForm(), "HintForm2");
    EXPECT_FLOAT_EQ(FormRect().left, 350.0f - 150.0f);
    // The same rule with the larger form of 300 x 120 gives left 200 and top 335.
    EXPECT_FLOAT_EQ(FormRect().top, 475.0f - 120.0f - 20.0f);
}

TEST_F(GameHintsTest, ClosingFadesAnArrowButNotTheCellHighlights)
{
    game->ShowLevelUpHint();
    auto* arrow = dynamic_cast<ParticleItem*>(Effects("HintArrowL").at(0));
    ASSERT_NE(arrow, nullptr);
    game->CloseHint();
    // The slot is emptied at once while the arrow item lives on to fade, so the test keeps its own
    // pointer to it.
    EXPECT_EQ(game->GetHintItem(1), kNoItem);
    arrow->Update(0.1f);
    // The fade takes 178.5 in a tenth of a second, leaving 76.5. A second equal step would go
    // below zero, so the alpha must stop at 0.
    EXPECT_NEAR(arrow->GetAlpha(), 255.0f - 178.5f, 0.01f);
    arrow->Update(0.1f);
    EXPECT_NEAR(arrow->GetAlpha(), 0.0f, 0.01f);
    Settle(*game);

    Deal({kSword});
    game->GetBoard().FindHintMove(kSword);
    game->ShowHintAtCells("HINT2");
    std::vector<ParticleItem*> cells;
    for (WorldItem* item : Effects("Sfx2DIconHint"))
        cells.push_back(dynamic_cast<ParticleItem*>(item));
    ASSERT_EQ(cells.size(), 2u);
    // One reading serves both cells, which are expected to start with equal alpha.
    const float before = cells[0]->GetAlpha();
    game->CloseHint();
    for (ParticleItem* cell : cells)
    {
        cell->Update(0.1f);
        EXPECT_FLOAT_EQ(cell->GetAlpha(), before);
    }
    EXPECT_EQ(game->GetHintItem(1), kNoItem);
    EXPECT_EQ(game->GetHintItem(2), kNoItem);
}

TEST_F(GameHintsTest, TheCellHighlightsComeBackWhileTheirHintShows)
{
    Deal({kSword});
    game->GetBoard().FindHintMove(kSword);
    game->ShowHintAtCells("HINT2");
    // With both highlights still alive the update must add none, or they would pile up frame by
    // frame.
    game->UpdateHints();
    EXPECT_EQ(Count("Sfx2DIconHint"), 2u);
    // Removes both items behind the game's back, so that its slots hold handles of items that are
    // gone. The next update has to notice this and refill both slots.
    GetWorld().RemoveItem(GetWorld().GetItem(game->GetHintItem(2)));
    GetWorld().RemoveItem(GetWorld().GetItem(game->GetHintItem(1)));
    game->UpdateHints();
    ASSERT_EQ(Count("Sfx2DIconHint"), 2u);
    EXPECT_NE(GetWorld().GetItem(game->GetHintItem(1)), nullptr);
    EXPECT_NE(GetWorld().GetItem(game->GetHintItem(2)), nullptr);
}

TEST_F(GameHintsTest, MatchHintsComeInTheirOrderAndTheLaterKindsWaitForTheSecondMonster)
{
    struct Case
    {
        std::vector<int> moves;
        std::vector<GameApp::Hint> done;
        int monsterNum;
        const char* shown; // null: none
        GameApp::Hint flag;
    };
    // The order shows in which move wins when several are on the board: sword before life, shield
    // before energy and gold, energy before gold, gold before experience, experience before mana.
    // The second case deals life first and marks sword as done, so life's turn comes although a
    // sword move exists.
    const Case cases[] = {
        {{kSword, kLife}, {}, 0, "HINT2", GameApp::kHintMatchSword},
        {{kLife, kSword}, {GameApp::kHintMatchSword}, 0, "HINT5", GameApp::kHintMatchLife},
        {{kShield, kGold, kEnergy}, {}, 2, "HINT11", GameApp::kHintMatchShield},
        {{kEnergy, kGold}, {}, 2, "HINT10", GameApp::kHintMatchEnergy},
        {{kGold, kXP}, {}, 2, "HINT8", GameApp::kHintMatchGold},
        {{kXP, kMana}, {}, 2, "HINT9", GameApp::kHintMatchXP},
        {{kMana}, {}, 2, "HINT7", GameApp::kHintMatchMana},
        // The first monster: a gold move holds the hints back, mana's too.
        {{kGold, kMana}, {}, 1, nullptr, GameApp::kHintMatchGold},
        {{kMana}, {}, 1, nullptr, GameApp::kHintMatchMana},
        // A kind whose hint was shown is not offered again.
        {{kGold}, {GameApp::kHintMatchGold}, 2, nullptr, GameApp::kHintMatchGold},
    };
    for (const Case& c : cases)
    {
        const std::string what = c.shown != nullptr ? c.shown : "none";
        // The cases share one game, so flags from the case before must go first. Otherwise its
        // kind would be passed over.
        game->ResetHints();
        for (GameApp::Hint flag : c.done)
            game->hints[flag] = true;
        game->monsterNum = c.monsterNum;
        Deal(c.moves);
        game->UpdateMatchHints();
        if (c.shown != nullptr)
        {
            EXPECT_EQ(CurrentForm(), std::string(c.shown) == "HINT2" ? "HintForm1" : "HintForm2") << what;
            EXPECT_EQ(HintText(), c.shown) << what;
            EXPECT_TRUE(game->hints[c.flag]) << what;
            // Counting the set flags shows that one pass marks only the hint it displayed, besides
            // those marked beforehand.
            int set = 0;
            for (bool flag : game->hints)
                set += flag ? 1 : 0;
            EXPECT_EQ(set, int(c.done.size()) + 1) << what;
            CloseForms();
        }
        else
        {
            EXPECT_EQ(CurrentForm(), "(none)") << what;
            // Where nothing is shown the flag must stay as the case set it: true for the gold hint
            // already done, false for the two held back by the first monster.
            EXPECT_EQ(game->hints[c.flag], !c.done.empty()) << what;
        }
        // The board keeps the move of the first kind offered (dealt in row 7).
        if (c.done.empty())
        {
            // Dividing a cell number by 8 gives its row. With gold in row 7 and mana in row 5,
            // finding row 7 shows that the held-back gold move ended the search before mana was
            // tried.
            EXPECT_EQ(game->GetBoard().GetHintCell(1) / 8, 7) << what;
            EXPECT_EQ(game->GetBoard().GetHintCell(2) / 8, 7) << what;
        }
    }
}

TEST_F(GameHintsTest, TheRunOfFourHintFollowsTheSwordAndLifeHints)
{
    // "T T x T T" under a T: one swap makes five.
    std::vector<int> types = board_test::Background();
    for (int column = 0; column < 5; ++column)
        types[size_t(board_test::At(7, column))] = column == 2 ? kMana : kSword;
    // Swapping this sword with the mana below it fills column 2 of row 7 and joins both pairs into
    // five.
    types[size_t(board_test::At(6, 2))] = kSword;
    MemoryStream stream(board_test::SaveText(types));
    game->GetBoard().Load(game.get(), 7, stream);
    game->hints[GameApp::kHintMatchSword] = true;
    game->UpdateMatchHints();
    EXPECT_EQ(CurrentForm(), "(none)"); // the life hint is still to come and no life move exists
    game->hints[GameApp::kHintMatchLife] = true;
    game->UpdateMatchHints();
    EXPECT_EQ(HintText(), "HINT6");
    EXPECT_TRUE(game->hints[GameApp::kHintMatch4]);
}

TEST_F(GameHintsTest, APlacesLevelHintsFollowEachOtherAndTheLastCloseSetsItsFlag)
{
    game->SetLevel("Map", "{ Hint1Text = MAP_HINT_A Hint1Form = HintForm2 Hint1FormPos = \"100,50\" "
                          "Hint1ArrowPos = \"300,200\" Hint1ArrowParticle = LevelArrow "
                          "Hint2Text = MAP_HINT_B Hint2Form = HintForm1 Hint4Text = HINT1 }");
    game->LoadLevelHints();
    // The numbering has to be unbroken: Hint3Text is absent, so reading ends after two hints and
    // Hint4Text is not picked up.
    ASSERT_EQ(game->GetLevelHints().GetCount(), 2);
    // The second hint gives no position. The unset marker keeps it apart from a real coordinate,
    // and its form later shows without a left margin.
    EXPECT_EQ(game->GetLevelHints()[1].formX, kHintPositionUnset);

    game->RestartLevelHints();
    game->ShowPlaceHint();
    EXPECT_EQ(CurrentForm(), "HintForm2");
    EXPECT_EQ(HintText(), "MAP_HINT_A");
    EXPECT_FLOAT_EQ(FormRect().left, 100.0f);
    EXPECT_FLOAT_EQ(FormRect().top, 50.0f);
    ASSERT_EQ(Count("LevelArrow"), 1u);
    EXPECT_FLOAT_EQ(Effects("LevelArrow")[0]->GetPosition().x, 300.0f);
    EXPECT_FLOAT_EQ(Effects("LevelArrow")[0]->GetPosition().y, 200.0f);
    // The place's flag stands for the whole sequence, so showing the first of two hints must not
    // set it.
    EXPECT_FALSE(game->hints[GameApp::kHintMap]);

    // Each close lets the next one follow once no form is current.
    const char* const following[] = {"MAP_HINT_B", "(none)"};
    for (const char* next : following)
    {
        game->CloseHint();
        // The test raises this flag itself to report the close. UpdateHints acts on it and clears
        // it, so one close moves the sequence on by one hint.
        game->hintClosed = true;
        // Settling comes before the update because the next hint would be refused while the old
        // form is still current.
        Settle(*game);
        game->UpdateHints();
        EXPECT_FALSE(game->hintClosed);
        if (std::string(next) == "(none)")
            EXPECT_EQ(CurrentForm(), "(none)");
        else
        {
            EXPECT_EQ(HintText(), next);
            EXPECT_EQ(CurrentForm(), "HintForm1");
            EXPECT_FALSE(game->GetCurrentForm()->HasLeftMargin());
            EXPECT_FALSE(game->hints[GameApp::kHintMap]);
        }
    }
    EXPECT_TRUE(game->hints[GameApp::kHintMap]);

    // Done: entering again shows nothing.
    game->RestartLevelHints();
    game->ShowPlaceHint();
    EXPECT_EQ(CurrentForm(), "(none)");
    // An index of -1 means that no sequence is running.
    EXPECT_EQ(game->GetLevelHintIndex(), -1);
}

TEST_F(GameHintsTest, OnlyThePlacesHaveLevelHints)
{
    // The level has a complete hint of its own, so only its name can be the reason that nothing
    // shows.
    game->SetLevel("Town", "{ Hint1Text = MAP_HINT_A Hint1Form = HintForm2 }");
    game->LoadLevelHints();
    game->RestartLevelHints();
    game->ShowPlaceHint();
    EXPECT_EQ(CurrentForm(), "(none)");
    for (const char* place : {"Shop", "Barber", "HeroInventory"})
    {
        game->SetLevel(place, "{ }");
        game->LoadLevelHints();
        EXPECT_EQ(game->GetLevelHints().GetCount(), 0);
        game->RestartLevelHints();
        game->ShowPlaceHint();
        EXPECT_EQ(CurrentForm(), "(none)") << place;
    }
    // A place without hints counts as finished straight away, so its flag is set although no form
    // was shown. The map was not entered in this test and keeps its flag clear.
    EXPECT_TRUE(game->hints[GameApp::kHintShop]);
    EXPECT_TRUE(game->hints[GameApp::kHintBarber]);
    EXPECT_TRUE(game->hints[GameApp::kHintHeroInventory]);
    EXPECT_FALSE(game->hints[GameApp::kHintMap]);
}

TEST_F(GameHintsTest, TheFirstBattleDealsTheTutorialBoardOnceThenEveryBattleStartsTheBoard)
{
    Board& board = game->GetBoard();
    // The map gets the same text as the chapter below, which leaves the level's name as the only
    // difference: no battle starts here.
    game->SetLevel("Map", game_test::kChapterText);
    game->UpdateFirstBattle();
    EXPECT_FALSE(board.IsActive());

    game->SetLevel("Chapter1", game_test::kChapterText);
    game->UpdateFirstBattle();
    EXPECT_TRUE(board.IsActive());
    EXPECT_EQ(HintText(), "HINT1");
    EXPECT_TRUE(game->hints[GameApp::kHintStart]);
    // The scripted refill is read through the class, not through this board. It has to be back at
    // -1 for the second battle, or the tutorial's refill would carry over.
    EXPECT_EQ(Board::GetScriptedRefill(), 5);
    CloseForms();

    // Freezing makes the board inactive again, so the check below proves that the update started
    // it.
    board.Freeze();
    board.Regenerate(true);
    game->UpdateFirstBattle();
    EXPECT_TRUE(board.IsActive());
    EXPECT_EQ(Board::GetScriptedRefill(), -1);
    EXPECT_EQ(CurrentForm(), "(none)");

    // Not before the opponent stands.
    board.Freeze();
    monster.RequestDie();
    // The request takes effect in the monster's update, so one short step is needed before it
    // counts as dying.
    monster.Update(0.02f);
    ASSERT_TRUE(monster.IsDying());
    game->UpdateFirstBattle();
    EXPECT_FALSE(board.IsActive());
}

TEST_F(GameHintsTest, TheOpponentMayActOnlyOnceItsTutorialHintsWereShown)
{
    Board& board = game->GetBoard();
    struct Case
    {
        bool heroTurn, attack, monsterTurn, ready;
    };
    // On the hero's turn the answer is yes even with no hint shown. The other four cases run
    // through both flags on the opponent's turn, and only both together give yes.
    for (const Case& c :
         {Case{true, false, false, true}, Case{false, false, false, false}, Case{false, false, true, false},
          Case{false, true, false, false}, Case{false, true, true, true}})
    {
        board.SetTurn(c.heroTurn);
        game->hints[GameApp::kHintAttack] = c.attack;
        game->hints[GameApp::kHintMonsterTurn] = c.monsterTurn;
        EXPECT_EQ(game->IsTutorialTurnReady(), c.ready) << c.heroTurn << c.attack << c.monsterTurn;
        EXPECT_EQ(game->IsAttackHintDone(), c.attack);
    }
}

TEST_F(GameHintsTest, AnOpponentsTurnThatBeganUnderAnotherFormGetsItsHintOnceTheFormCloses)
{
    Board& board = game->GetBoard();
    board.Start();
    // The first hit's hint must count as shown, since the opponent's turn hint waits for it.
    game->hints[GameApp::kHintAttack] = true;
    game->GameEngine::ShowFormByName("Victory", false);
    // The turn passes to the opponent while another form is up. The hint can't be shown now, and
    // its clear flag is what lets UpdateHints try again later.
    board.EndTurn();
    EXPECT_EQ(CurrentForm(), "Victory");
    EXPECT_FALSE(game->hints[GameApp::kHintMonsterTurn]);
    game->UpdateHints();
    EXPECT_EQ(CurrentForm(), "Victory");
    game->GameEngine::ShowForm(nullptr, false);
    Settle(*game);
    game->UpdateHints();
    EXPECT_EQ(HintText(), "HINT4");
    EXPECT_TRUE(game->hints[GameApp::kHintMonsterTurn]);
    EXPECT_TRUE(game->IsTutorialTurnReady());
    CloseForms();

    // Not on the hero's turn, and not before the first hit's hint.
    game->hints[GameApp::kHintMonsterTurn] = false;
    // Each of these two checks breaks a single condition: first the turn is the hero's with the
    // attack hint done, then the turn is the opponent's with the attack hint missing.
    board.SetTurn(true);
    game->UpdateHints();
    EXPECT_EQ(CurrentForm(), "(none)");
    board.SetTurn(false);
    game->hints[GameApp::kHintAttack] = false;
    game->UpdateHints();
    EXPECT_EQ(CurrentForm(), "(none)");
}

TEST_F(GameHintsTest, ResettingForgetsEveryFlagAndTheShownHint)
{
    for (bool& flag : game->hints)
        flag = true;
    game->ShowHint("HINT1", "HintForm2");
    // Raised so that the reset has a pending close to drop. If it survived, the next update would
    // treat it as the close of a hint from the new game.
    game->hintClosed = true;
    game->ResetHints();
    for (bool flag : game->hints)
        EXPECT_FALSE(flag);
    EXPECT_FALSE(game->hintClosed);
    EXPECT_EQ(game->GetLevelHintIndex(), -1);
    EXPECT_EQ(game->GetHintItem(1), kNoItem);
}

// Content without the cell highlight: the board's cells place the form.
class GameHintsWithoutHighlightTest : public GameHintsTest
{
  protected:
    // Passes false for the cell highlight and inherits everything else, including the dealing of
    // boards.
    GameHintsWithoutHighlightTest() : GameHintsTest(false) {}
};

TEST_F(GameHintsWithoutHighlightTest, ACellHintIsPlacedFromTheCellsThemselves)
{
    Deal({kSword});
    game->GetBoard().FindHintMove(kSword);
    game->ShowHintAtCells("HINT2");
    ASSERT_EQ(CurrentForm(), "HintForm1");
    // The same place as with highlights, (250, 355), so the position does not depend on the
    // highlight items existing.
    EXPECT_FLOAT_EQ(FormRect().left, 250.0f);
    EXPECT_FLOAT_EQ(FormRect().top, 355.0f);
    EXPECT_EQ(game->GetHintItem(1), kNoItem);
    EXPECT_EQ(game->GetHintItem(2), kNoItem);
    // Updating and closing must both cope with two empty slots: nothing to bring back and nothing
    // to fade.
    game->UpdateHints();
    game->CloseHint();
    Settle(*game);
    EXPECT_EQ(CurrentForm(), "(none)");
}

} // namespace

// The board in play: swaps, runs and cascades, turns, the opponent, hints,
// mouse input, the tutorial's rules and saved boards.

#include "BoardTestUtil.h"

#include "platform/window/Messages.h"

#include <gtest/gtest.h>

namespace
{

using namespace board_test;

// The background with one move in the top-left corner: swapping cells 2 and 3
// makes a run of `kind` across row 0.
std::vector<int> CornerMove(int kind = 0)
{
    // With kind 0, row 0 starts as 0 0 x 0, where x is the background's own icon. Exchanging cells
    // 2 and 3 gives 0 0 0 x, so the run covers cells 0 to 2 and the displaced icon ends in cell 3.
    std::vector<int> types = Background();
    types[size_t(At(0, 0))] = kind;
    types[size_t(At(0, 1))] = kind;
    types[size_t(At(0, 3))] = kind;
    return types;
}

// Tests that load a layout share one pattern: set the types, run to rest, act, run to rest again,
// then compare the board with what the host recorded.
class BoardPlayTest : public ::testing::Test
{
  protected:
    // Refills draw from the shared random sequence, so each fixture test starts it at the same
    // point. An extra draw ahead of a cascade can change the icons that fall in and the matches
    // that follow.
    void SetUp() override { SeedRandom(2024); }

    // Aims at the cell's own position, so the board must have been initialised first. `buttons`
    // carries the held-button flags that turn a plain mouse move into a drag.
    void Click(uint32_t message, int cell, uint32_t buttons = 0)
    {
        board.OnMouseMessage(message, buttons, int(board.GetCellX(cell)), int(board.GetCellY(cell)));
    }

    // Declared before the board because members are destroyed in reverse order: the board holds a
    // pointer to this host, which therefore outlives it.
    FakeHost host;
    Board board;
};

TEST_F(BoardPlayTest, ASwapCascadesThroughThreeWaves)
{
    // Row 7 reads Sword Sword Life Sword; the swap of its cells 2 and 3 makes
    // the Swords run, the Lifes above fall into a run beside the swapped Life,
    // then the Golds of row 5 fall into a third.
    std::vector<int> types = Background();
    // The row starts as 0 0 1 0 and becomes 0 0 0 1 after the swap. Clearing columns 0 to 2 drops
    // the two Lifes of row 6 next to the Life now in column 3, which gives the second run.
    types[size_t(At(7, 0))] = 0;
    types[size_t(At(7, 1))] = 0;
    types[size_t(At(7, 2))] = 1;
    types[size_t(At(7, 3))] = 0;
    types[size_t(At(6, 1))] = 1;
    types[size_t(At(6, 2))] = 1;
    types[size_t(At(5, 1))] = 2;
    // The third wave needs a Gold here that comes from the background, so a change to the
    // background stops the test at this point and not in a confusing later check.
    ASSERT_EQ(types[size_t(At(5, 2))], 2);
    LoadTypes(board, host, types);
    ASSERT_TRUE(RunUntilRest(board));
    ASSERT_TRUE(PlaySwap(board, At(7, 2), At(7, 3)));

    // At least three, because random icons refill the columns and may match on their own after the
    // planned waves. For the same reason the later pop sounds are checked with a lower bound.
    ASSERT_GE(host.matches.size(), 3u);
    EXPECT_EQ(host.matches[0], (Match{0, 3, 4}));
    EXPECT_EQ(host.matches[1], (Match{1, 3, 1}));
    EXPECT_EQ(host.matches[2], (Match{2, 3, 3}));
    EXPECT_EQ(host.Count("SoundIconPop1"), 1);
    EXPECT_GE(host.Count("SoundIconPop2"), 1);
    EXPECT_GE(host.Count("SoundIconPop3"), 1);
    EXPECT_EQ(host.Count("Sfx2DCombo"), 1);
    // The pop effect is made once for each icon and its sound once for each run, so a run of three
    // gives three effects and one sound.
    EXPECT_EQ(host.Count("IconPopSword"), 3);
    EXPECT_EQ(host.Count("SoundIconPopSword"), 1);
    EXPECT_EQ(host.Count("Sfx2DFourMatch"), 0);

    const std::vector<Created> score = host.Named("IconPopSwordScore");
    ASSERT_EQ(score.size(), 1u);
    // The score appears at the middle of the run: cells 0 to 2 of row 7 are centred on column 1,
    // at x = 225 + 50 and y = 125 + 7 * 50.
    EXPECT_FLOAT_EQ(score[0].x, 275.0f);
    EXPECT_FLOAT_EQ(score[0].y, 475.0f);
    EXPECT_EQ(host.numbers.count(score[0].item), 0u); // a sword score shows no number
    const std::vector<Created> life = host.Named("IconPopLifeScore");
    ASSERT_GE(life.size(), 1u);
    // The number on the Life score is 3, although the same match is recorded above with 1 point.
    EXPECT_EQ(host.numbers[life[0].item], 3);

    // The two lowest rows of columns 0 to 3 after the three waves fell.
    const int bottom[4] = {4, 3, 4, 5};
    const int above[4] = {2, 5, 2, 3};
    // Columns 1 and 2 lose an icon in each of the three waves, so their row 7 now holds what began
    // in row 4. The expected values therefore depend on the background.
    for (int column = 0; column < 4; ++column)
    {
        EXPECT_EQ(board.GetType(At(7, column)), bottom[column]) << column;
        EXPECT_EQ(board.GetType(At(6, column)), above[column]) << column;
    }
    EXPECT_FALSE(HasRun(board));
    // At rest no cell is empty and each icon has finished its fall, standing at exactly its cell's
    // height.
    for (int i = 0; i < 64; ++i)
    {
        ASSERT_NE(board.GetCell(i).GetIcon(), nullptr);
        EXPECT_FLOAT_EQ(board.GetCell(i).GetIconY(), board.GetCell(i).GetY());
    }
    EXPECT_TRUE(board.IsHeroTurn());
}

TEST_F(BoardPlayTest, OnlyNeighboursSwap)
{
    LoadTypes(board, host, CornerMove());
    ASSERT_TRUE(RunUntilRest(board));
    // Each pair breaks the rule differently: 7 and 8 are consecutive numbers on different rows, 0
    // and 9 are diagonal, 0 and 16 are two rows apart, and the last two pairs reach outside the
    // grid.
    for (auto [a, b] : {std::pair{7, 8}, std::pair{0, 9}, std::pair{0, 16}, std::pair{63, 64}, std::pair{-1, 0}})
    {
        board.StartSwap(a, b);
        EXPECT_FALSE(board.IsSwapRunning()) << a << "," << b;
    }
    // A valid pair has to start a swap on the same board, otherwise the refusals above could come
    // from a board that accepts no swap at all.
    board.StartSwap(At(1, 0), At(2, 0));
    EXPECT_TRUE(board.IsSwapRunning());
}

TEST_F(BoardPlayTest, FourAcrossAndThreeDownKeepTheTurn)
{
    // The swap moves the Sword of row 3 down into cell (4, 3). That completes columns 1 to 4 of
    // row 4 and also rows 4 to 6 of column 3.
    std::vector<int> types = Background();
    for (int column : {1, 2, 4})
        types[size_t(At(4, column))] = 0;
    types[size_t(At(4, 3))] = 1;
    for (int row : {3, 5, 6})
        types[size_t(At(row, 3))] = 0;
    LoadTypes(board, host, types, true);
    ASSERT_TRUE(RunUntilRest(board));
    ASSERT_TRUE(PlaySwap(board, At(3, 3), At(4, 3)));

    ASSERT_GE(host.matches.size(), 2u);
    // The shared cell counts in both runs: four Swords give 5 points and three give 4. The run
    // across is reported first.
    EXPECT_EQ(host.matches[0], (Match{0, 4, 5}));
    EXPECT_EQ(host.matches[1], (Match{0, 3, 4}));
    EXPECT_EQ(host.Count("Sfx2DFourMatch"), 1);
    EXPECT_EQ(host.Count("Sfx2DFourMatchMonster"), 0);
    ASSERT_FALSE(host.turnIndicator.empty());
    // The indicator receives false for the hero and true for the opponent. Here it is told of the
    // hero again, because the run of four grants another move.
    EXPECT_FALSE(host.turnIndicator[0]);
    EXPECT_TRUE(board.IsHeroTurn());
    EXPECT_TRUE(board.HasExtraMove());
}

TEST_F(BoardPlayTest, AFailedSwapBeforeTheAttackHintCostsNothing)
{
    host.attackHintDone = false;
    const std::vector<int> types = CornerMove();
    LoadTypes(board, host, types, true);
    ASSERT_TRUE(RunUntilRest(board));
    ASSERT_TRUE(PlaySwap(board, At(5, 5), At(5, 6)));
    EXPECT_EQ(host.Count("Sfx2DLostTurn"), 0);
    EXPECT_TRUE(board.IsHeroTurn());
    EXPECT_FALSE(board.HasMoved());
    // The types are compared over the whole board, so the swap must have been undone without
    // clearing or refilling a cell.
    EXPECT_EQ(Types(board), types);
    for (int cell : {At(5, 5), At(5, 6)})
    {
        EXPECT_FLOAT_EQ(board.GetCell(cell).GetIconX(), board.GetCell(cell).GetX());
        EXPECT_FLOAT_EQ(board.GetCell(cell).GetIconY(), board.GetCell(cell).GetY());
    }
    EXPECT_EQ(board.GetSelected(), -1);
}

TEST_F(BoardPlayTest, AFailedSwapAfterTheAttackHintLosesTheTurn)
{
    const std::vector<int> types = CornerMove();
    LoadTypes(board, host, types, true);
    ASSERT_TRUE(RunUntilRest(board));
    board.StartSwap(At(5, 6), At(4, 6));
    // Stepped by hand so the turn can be checked during the swap. The second test of IsSwapRunning
    // leaves out the step that ends the swap, since the turn may pass in it. The limit of 600
    // steps stops a swap that never ends.
    for (int i = 0; i < 600 && board.IsSwapRunning(); ++i)
    {
        board.Update(kStep);
        if (board.IsSwapRunning())
        {
            EXPECT_TRUE(board.IsHeroTurn()); // not before the icons are back
        }
    }
    ASSERT_TRUE(RunUntilRest(board));
    EXPECT_EQ(host.Count("Sfx2DLostTurn"), 1);
    EXPECT_FALSE(board.IsHeroTurn());
    ASSERT_EQ(host.turnIndicator.size(), 1u);
    EXPECT_TRUE(host.turnIndicator[0]);
    EXPECT_EQ(Types(board), types);
    EXPECT_TRUE(host.matches.empty());
}

TEST_F(BoardPlayTest, TheOpponentShowsItsMoveThenPlaysIt)
{
    host.opponentLevel = 3;
    LoadTypes(board, host, CornerMove(), true);
    // The turn is handed over before the icons settle, so the opponent picks its move when the
    // board comes to rest. The layout has a single move, which makes the chosen cells predictable.
    board.SetTurn(false);
    ASSERT_TRUE(RunUntilRest(board));
    EXPECT_EQ(board.GetHintCell(1), At(0, 2));
    EXPECT_EQ(board.GetHintCell(2), At(0, 3));
    EXPECT_EQ(host.Count("Sfx2DIconSelectOpponent"), 2);
    EXPECT_NEAR(board.GetOpponentDelay(), 1.0f, 2 * kStep); // counting down from this step on
    // The two loops bracket the one-second delay: nothing may happen up to about 0.95 s, and the
    // swap must be running by about 1.05 s.
    for (float t = 0.0f; t < 0.95f; t += kStep)
        board.Update(kStep);
    EXPECT_FALSE(board.IsSwapRunning());
    for (float t = 0.0f; t < 0.1f; t += kStep)
        board.Update(kStep);
    ASSERT_TRUE(board.IsSwapRunning());
    EXPECT_EQ(board.GetSelected(), At(0, 2));
    EXPECT_EQ(board.GetPartner(), At(0, 3));
    ASSERT_TRUE(RunUntilRest(board));
    ASSERT_FALSE(host.matches.empty());
    EXPECT_EQ(host.matches[0], (Match{0, 3, 4}));
    EXPECT_TRUE(board.IsHeroTurn());
    ASSERT_FALSE(host.turnIndicator.empty());
    EXPECT_FALSE(host.turnIndicator.back());
}

TEST_F(BoardPlayTest, ADecidedFightKeepsTheOpponentWaiting)
{
    host.fightDecided = true;
    LoadTypes(board, host, CornerMove(), true);
    board.SetTurn(false);
    ASSERT_TRUE(RunUntilRest(board));
    // With the fight decided the delay is 100 seconds, not 1, and no move is shown. Ten seconds of
    // updates are therefore far too few for a swap to start.
    EXPECT_NEAR(board.GetOpponentDelay(), 100.0f, 2 * kStep);
    EXPECT_EQ(host.Count("Sfx2DIconSelectOpponent"), 0);
    for (float t = 0.0f; t < 10.0f; t += kStep)
        board.Update(kStep);
    EXPECT_FALSE(board.IsSwapRunning());
    EXPECT_TRUE(host.matches.empty());
}

TEST_F(BoardPlayTest, TheHeroSeesAHintEveryEightSeconds)
{
    LoadTypes(board, host, CornerMove());
    ASSERT_TRUE(RunUntilRest(board));
    EXPECT_GT(host.matchHintOffers, 0);
    // The hint is due 8 seconds after rest. The first loop stops at about 7.8 s and the second at
    // about 8.1 s, and a further 8 seconds brings the next pair, which makes four effects.
    for (float t = 0.0f; t < 7.8f; t += kStep)
        board.Update(kStep);
    EXPECT_EQ(host.Count("Sfx2DIconHint"), 0);
    for (float t = 0.0f; t < 0.3f; t += kStep)
        board.Update(kStep);
    const std::vector<Created> hints = host.Named("Sfx2DIconHint");
    ASSERT_EQ(hints.size(), 2u);
    EXPECT_FLOAT_EQ(hints[0].x, board.GetCellX(At(0, 2)));
    EXPECT_FLOAT_EQ(hints[1].x, board.GetCellX(At(0, 3)));
    EXPECT_FLOAT_EQ(hints[1].y, board.GetCellY(At(0, 3)));
    for (float t = 0.0f; t < 8.0f; t += kStep)
        board.Update(kStep);
    EXPECT_EQ(host.Count("Sfx2DIconHint"), 4);
}

TEST_F(BoardPlayTest, ARestingBoardWithoutAMoveIsDealtAnew)
{
    // The background alone holds no move, so coming to rest forces a new deal. That deal is not a
    // turn: the hero keeps the move, the indicator stays silent and no match is scored.
    LoadTypes(board, host, Background(), true);
    ASSERT_TRUE(RunUntilRest(board));
    EXPECT_NE(Types(board), Background());
    EXPECT_TRUE(HasMove(board));
    EXPECT_FALSE(HasRun(board));
    EXPECT_TRUE(board.IsHeroTurn());
    EXPECT_TRUE(host.turnIndicator.empty());
    EXPECT_EQ(host.Count("SoundNewBoard"), 1);
    EXPECT_EQ(host.Count("Sfx2DLostTurn"), 0);
    EXPECT_TRUE(host.matches.empty());
}

TEST(BoardBoundsTest, ABoardThatCanNeverHaveAMoveKeepsRunning)
{
    // Two by two cells can hold no run, so no refill roll can give a move.
    FakeHost host("{ IconCountX = 2 IconCountY = 2 FirstIconX = 100 FirstIconY = 100 IconOffsetX = 50 "
                  "IconOffsetY = 50 }");
    Board board;
    SeedRandom(3);
    board.Init(&host, false, true, 6);
    board.Start();
    for (int i = 0; i < 300; ++i)
        board.Update(kStep);
    // Opening a gap makes the second loop refill a board on which a search for a playable refill
    // cannot succeed. The refill must still end and fill the cell.
    board.GetCell(1).ClearIcon();
    for (int i = 0; i < 300; ++i)
        board.Update(kStep);
    for (int i = 0; i < 4; ++i)
        EXPECT_NE(board.GetCell(i).GetIcon(), nullptr);
    EXPECT_TRUE(host.matches.empty());
}

TEST(BoardBoundsTest, AFewKindBoardPlaysOn)
{
    // With a single kind, a full board is runs throughout and may never settle, so the test
    // advances a set number of steps and does not wait for rest.
    for (int kinds : {1, 2})
    {
        FakeHost host;
        Board board;
        SeedRandom(11);
        board.Init(&host, true, true, kinds);
        board.Start();
        for (int i = 0; i < 600; ++i)
            board.Update(kStep);
        for (int i = 0; i < 64; ++i)
            EXPECT_LT(board.GetType(i), std::max(kinds, 1)) << kinds;
    }
}

TEST_F(BoardPlayTest, TheTutorialHeroMovesAgainUntilAMoveAttacks)
{
    host.attackHintDone = false;
    LoadTypes(board, host, CornerMove(1), true); // a Life run: no attack
    ASSERT_TRUE(RunUntilRest(board));
    ASSERT_TRUE(PlaySwap(board, At(0, 2), At(0, 3)));
    EXPECT_EQ(host.matches[0], (Match{1, 3, 1}));
    EXPECT_TRUE(board.IsResting());
    EXPECT_TRUE(board.IsHeroTurn());
    // The click proves that the hero can really act again, which the turn flag alone would not
    // show.
    Click(platform::kMsgLButtonDown, At(4, 4));
    EXPECT_EQ(board.GetSelected(), At(4, 4));
}

TEST_F(BoardPlayTest, AQueuedTutorialAttackHoldsTheBoardUntilTheHint)
{
    host.attackHintDone = false;
    host.heroAttackQueued = true;
    LoadTypes(board, host, CornerMove(0), true);
    ASSERT_TRUE(RunUntilRest(board));
    board.StartSwap(At(0, 2), At(0, 3));
    // Runs for a set time because the board must not come to rest while the attack is queued.
    for (float t = 0.0f; t < 5.0f; t += kStep)
        board.Update(kStep);
    EXPECT_TRUE(board.HasMoved());
    EXPECT_FALSE(board.IsResting());
    EXPECT_TRUE(board.IsHeroTurn());
    // Both flags change together, as when the hint has been shown and the attack carried out. One
    // update is then enough to pass the turn.
    host.attackHintDone = true;
    host.heroAttackQueued = false;
    board.Update(kStep);
    EXPECT_FALSE(board.IsHeroTurn());
}

TEST_F(BoardPlayTest, CellsUnderThePointer)
{
    board.Init(&host, false, true, 6);
    // Cells are 50 wide and start at (200, 100). Left and top edges belong to the cell, right and
    // bottom edges do not: x = 249 is column 0 and x = 250 is column 1. The point (425, 275) gives
    // column 4, row 3.
    struct Case
    {
        int x, y, cell;
    } cases[] = {{200, 100, 0}, {199, 100, -1}, {200, 99, -1}, {249, 149, 0}, {250, 149, 1},
                 {599, 499, 63}, {600, 300, -1}, {300, 500, -1}, {425, 275, At(3, 4)}};
    for (const Case& c : cases)
        EXPECT_EQ(board.CellAt(c.x, c.y), c.cell) << c.x << "," << c.y;
    // This layout gives counts but no positions or offsets, so no point may hit a cell, not even
    // the origin.
    FakeHost flat("{ IconCountX = 8 IconCountY = 8 }");
    Board empty;
    empty.Init(&flat, false, true, 6);
    EXPECT_EQ(empty.CellAt(0, 0), -1);
}

TEST_F(BoardPlayTest, MouseSelectsDeselectsAndSwaps)
{
    LoadTypes(board, host, CornerMove());
    Click(platform::kMsgLButtonDown, 5);
    EXPECT_EQ(board.GetSelected(), -1); // the icons are still falling in
    ASSERT_TRUE(RunUntilRest(board));

    Click(platform::kMsgMouseMove, 20);
    EXPECT_EQ(board.GetHighlighted(), 20);
    // Reading the last created item works because no update runs between the click and the check,
    // so nothing else can be created in between.
    EXPECT_EQ(host.created.back().name, "Sfx2DIconHighlight");
    Click(platform::kMsgLButtonDown, 20);
    EXPECT_EQ(board.GetSelected(), 20);
    EXPECT_EQ(board.GetHighlighted(), -1);
    EXPECT_EQ(host.created.back().name, "Sfx2DIconSelectHero");
    Click(platform::kMsgLButtonUp, 20);
    EXPECT_EQ(board.GetSelected(), 20);
    Click(platform::kMsgLButtonDown, 20);
    EXPECT_EQ(board.GetSelected(), -1);

    Click(platform::kMsgLButtonDown, 20);
    Click(platform::kMsgLButtonDown, 30); // not a neighbour: selected instead
    EXPECT_EQ(board.GetSelected(), 30);
    Click(platform::kMsgLButtonUp, 40);   // another cell: the selection goes
    EXPECT_EQ(board.GetSelected(), -1);
    Click(platform::kMsgLButtonDown, 7);
    Click(platform::kMsgLButtonDown, 8); // the next row's first cell is no neighbour
    EXPECT_EQ(board.GetSelected(), 8);
    EXPECT_FALSE(board.IsSwapRunning());
    // The point (10, 10) lies outside the grid. Releasing there drops the selection just as
    // releasing over another cell does.
    board.OnMouseMessage(platform::kMsgLButtonUp, 0, 10, 10);
    EXPECT_EQ(board.GetSelected(), -1);

    Click(platform::kMsgLButtonDown, 2);
    Click(platform::kMsgMouseMove, 3, platform::kMouseFlagLeft); // drag onto the neighbour
    ASSERT_TRUE(board.IsSwapRunning());
    EXPECT_EQ(board.GetSelected(), 2);
    EXPECT_EQ(board.GetPartner(), 3);
    Click(platform::kMsgLButtonDown, 40); // no input during a swap
    EXPECT_EQ(board.GetSelected(), 2);
    ASSERT_TRUE(RunUntilRest(board));
    EXPECT_EQ(host.matches[0], (Match{0, 3, 4}));
}

TEST_F(BoardPlayTest, NoInputOnTheOpponentsTurnOrUnderAForm)
{
    LoadTypes(board, host, CornerMove(), true);
    ASSERT_TRUE(RunUntilRest(board));
    host.formOpen = true;
    // An update follows each change of the form, so the board has had a step to notice it before
    // the click.
    board.Update(kStep);
    Click(platform::kMsgLButtonDown, 20);
    EXPECT_EQ(board.GetSelected(), -1);
    host.formOpen = false;
    board.Update(kStep);
    // The form is closed again first, which leaves the turn as the only reason for the second
    // click to be refused.
    board.SetTurn(false);
    Click(platform::kMsgLButtonDown, 20);
    EXPECT_EQ(board.GetSelected(), -1);
}

std::string SavedText(const Board& board)
{
    MemoryStream stream;
    stream.OpenWrite();
    // EXPECT is used because the fatal ASSERT macros only work in functions that return void.
    EXPECT_TRUE(board.Save(stream));
    stream.Close();
    return stream.Data();
}

TEST_F(BoardPlayTest, ABoardMidBattleSavesAndLoads)
{
    board.Init(&host, true, true, 6);
    board.Start();
    ASSERT_TRUE(RunUntilRest(board));
    for (int move = 0; move < 3; ++move)
    {
        // A fresh copy for each move, since the search takes a writable grid and exchanges cells
        // in it while scoring.
        std::vector<int> types = Types(board);
        int a = -1;
        int b = -1;
        ASSERT_TRUE(Board::FindBestMove(types.data(), 8, 8, 6, kNoIcon, a, b));
        // The previous move may have passed the turn to the opponent, so it is given back before
        // the hero plays again.
        board.SetTurn(true);
        ASSERT_TRUE(PlaySwap(board, a, b));
    }
    const std::string text = SavedText(board);
    EXPECT_EQ(text.rfind("Board = \"Board\"\nIconCount = 64\nIconType = ", 0), 0u) << text;

    FakeHost otherHost;
    Board other;
    other.Init(&otherHost, true, false, 6);
    MemoryStream stream(text);
    EXPECT_TRUE(other.Load(&otherHost, 6, stream));
    EXPECT_EQ(Types(other), Types(board));
    EXPECT_TRUE(other.HasOpponent());
    EXPECT_TRUE(other.IsHeroTurn());
    // Saving the loaded board again must reproduce the text exactly, which also covers saved
    // values that have no check of their own here.
    EXPECT_EQ(SavedText(other), text);
}

TEST_F(BoardPlayTest, ABrokenSaveIsDealtAtRandomFromTheBreakOn)
{
    SeedRandom(8);
    board.Init(&host, false, true, 6);
    const std::vector<int> saved = Types(board);
    std::vector<int> broken = saved;
    // Only kinds 0 to 5 exist here, so 7 breaks the list at cell 10: cells 0 to 9 are kept and the
    // rest are dealt.
    broken[10] = 7;
    struct Case
    {
        std::string text;
        // How many leading cells must survive the load. A wrong count or a wrong header keeps
        // none, and -1 means the number kept is left unchecked, as for the text cut off after 200
        // characters.
        int intact;
    } cases[] = {
        {SaveText(saved), 64},
        {SaveText(broken), 10},
        {SaveText(std::vector<int>(saved.begin(), saved.end() - 1)), 0},
        {"", 0},
        {"Board = \"Bored\"\n" + SaveText(saved).substr(16), 0},
        {SaveText(saved).substr(0, 200), -1},
    };
    for (const Case& c : cases)
    {
        Board loaded;
        MemoryStream stream(c.text);
        // Reseeding makes the cases independent of each other. The seed differs from the 8 used
        // for the saved board, so a full new deal does not simply repeat it.
        SeedRandom(100);
        // A damaged save still loads with success; the damage shows only in which cells are dealt
        // anew.
        EXPECT_TRUE(loaded.Load(&host, 6, stream));
        ASSERT_EQ(loaded.GetCellCount(), 64);
        const std::vector<int> types = Types(loaded);
        const int intact = c.intact >= 0 ? c.intact : 0;
        for (int i = 0; i < intact; ++i)
            EXPECT_EQ(types[size_t(i)], saved[size_t(i)]) << i;
        // This holds for partly kept boards too, so dealt icons must not complete a run with the
        // saved ones before them.
        EXPECT_FALSE(HasRun(loaded));
        if (c.intact == 0)
        {
            EXPECT_NE(types, saved);
        }
        for (int type : types)
        {
            EXPECT_GE(type, 0);
            EXPECT_LT(type, 6);
        }
    }
}

TEST_F(BoardPlayTest, LoadingASaveOfAnotherSizeDealsEverything)
{
    FakeHost small("{ IconCountX = 6 IconCountY = 6 FirstIconX = 225 FirstIconY = 125 IconOffsetX = 50 "
                   "IconOffsetY = 50 }");
    SeedRandom(8);
    board.Init(&host, false, true, 6);
    // The text lists 64 icons while the loading host's layout has 36 cells, so the host's layout
    // decides the size of the board.
    const std::string text = SavedText(board);
    Board loaded;
    MemoryStream stream(text);
    EXPECT_TRUE(loaded.Load(&small, 6, stream));
    EXPECT_EQ(loaded.GetCellCount(), 36);
    EXPECT_FALSE(HasRun(loaded));
}

// Plays a seeded game of opponent and hero moves and gives its matches.
std::vector<Match> PlaySeededGame(uint32_t seed)
{
    FakeHost host;
    host.opponentLevel = 2;
    Board board;
    SeedRandom(seed);
    board.Init(&host, true, true, 6);
    board.Start();
    for (int i = 0; i < 60 * 60; ++i)
    {
        board.Update(kStep);
        // The opponent plays by itself inside Update; this plays the hero's side from the hint the
        // board has chosen. A hint cell of -1 means there is no move to take yet.
        if (board.IsHeroTurn() && board.IsResting() && board.GetHintCell(1) != -1 && !board.IsSwapRunning())
            board.StartSwap(board.GetHintCell(1), board.GetHintCell(2));
    }
    return host.matches;
}

TEST(BoardReplayTest, ASeededGameReplaysTheSameMoves)
{
    const std::vector<Match> first = PlaySeededGame(42);
    // Makes sure a real game was played, since two empty lists would also compare equal.
    EXPECT_GT(first.size(), 10u);
    EXPECT_EQ(PlaySeededGame(42), first);
    // A different seed must give a different game, which shows that the seed really drives the
    // play.
    EXPECT_NE(PlaySeededGame(43), first);
}

TEST(BoardPropertyTest, EverySettleLeavesAFullBoardWithAMoveAndNoRun)
{
    for (uint32_t seed = 1; seed <= 60; ++seed)
    {
        FakeHost host;
        Board board;
        SeedRandom(seed);
        board.Init(&host, false, true, 6);
        board.Start();
        ASSERT_TRUE(RunUntilRest(board)) << "seed " << seed;
        for (int move = 0; move < 4; ++move)
        {
            std::vector<int> types = Types(board);
            int a = -1;
            int b = -1;
            // Level 0 adds no noise and takes the first move in scan order, not the best one. The
            // search must succeed each time because every settled board has to offer a move.
            ASSERT_TRUE(Board::FindBestMove(types.data(), 8, 8, 0, kNoIcon, a, b));
            ASSERT_TRUE(PlaySwap(board, a, b)) << "seed " << seed;
            ASSERT_FALSE(HasRun(board)) << "seed " << seed;
            ASSERT_TRUE(HasMove(board)) << "seed " << seed;
            for (int i = 0; i < 64; ++i)
            {
                const BoardCell& cell = board.GetCell(i);
                ASSERT_NE(cell.GetIcon(), nullptr);
                ASSERT_GE(cell.GetType(), 0);
                ASSERT_LT(cell.GetType(), 6);
                // Rest must also mean that the falling has ended, so no icon may be left between
                // two cells.
                ASSERT_FLOAT_EQ(cell.GetIconY(), cell.GetY());
            }
        }
        EXPECT_FALSE(host.matches.empty());
    }
}

TEST(BoardLifecycleTest, ClearRemovesEveryItemAndFreezeStopsPlay)
{
    FakeHost host;
    Board board;
    SeedRandom(6);
    board.Init(&host, true, true, 6);
    board.Start();
    ASSERT_TRUE(RunUntilRest(board));
    board.Freeze();
    EXPECT_TRUE(board.IsFrozen());
    EXPECT_FALSE(board.IsActive());
    board.Clear();
    EXPECT_EQ(board.GetCellCount(), 0);
    // Names that start with \"Icon\" and lack \"Pop\" pick out the board's own icons. Pop effects
    // and sounds are left out of the check.
    for (const Created& c : host.created)
        if (c.name.rfind("Icon", 0) == 0 && c.name.find("Pop") == std::string::npos)
        {
            EXPECT_FALSE(host.IsAlive(c.item)) << c.name;
        }
    board.Update(kStep); // no cells: nothing
    // A board without a host must accept both Init and Update, and report no game.
    board.Init(nullptr, false, true, 6);
    EXPECT_EQ(board.GetGame(), nullptr);
    board.Update(kStep);
}

} // namespace

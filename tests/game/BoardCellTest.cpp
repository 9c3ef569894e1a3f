// Board cells: dealing, looks, icon alpha by height and the icons' motion.

#include "BoardTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

using namespace board_test;

// The board is dealt but not started, so its icons hang one board height above their cells. Tests
// of a single cell call Animate themselves; tests of the whole board call Start first.
class BoardCellTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        SeedRandom(77);
        board.Init(&host, false, true, 6);
    }

    // The host is declared before the board and therefore outlives it, as the board works through
    // the pointer given to Init.
    FakeHost host;
    Board board;
};

// An icon fades in over the one row above the top centre: at 124 it has 255 * 49 / 50 = 249.9.
// Higher up it keeps alpha 1, not 0. With fadeBelow it also fades out over the five rows under
// that centre: at 150 it has 255 * 225 / 250 = 229.5, and at 375 nothing is left.
TEST_F(BoardCellTest, IconAlphaByHeight)
{
    // The top row's centre is at 125, rows are 50 apart.
    struct Case
    {
        float y;
        bool fadeBelow;
        float alpha;
    } cases[] = {
        {0.0f, false, 1.0f},     {75.0f, false, 1.0f},    {75.0f, true, 1.0f},     {100.0f, false, 127.5f},
        {124.0f, false, 249.9f}, {125.0f, false, 255.0f}, {500.0f, false, 255.0f}, {125.0f, true, 255.0f},
        {150.0f, true, 229.5f},  {325.0f, true, 51.0f},   {375.0f, true, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(board.IconAlpha(c.y, c.fadeBelow), c.alpha, 0.01f) << c.y << (c.fadeBelow ? " fading" : "");
}

// Fifty seeds stand in for chance. Each deal must be free of runs, and its icons must wait 8 rows
// of 50 pixels above their centres, nearly invisible.
TEST_F(BoardCellTest, ADealtBoardHasNoRunAndStartsOneBoardHeightUp)
{
    for (uint32_t seed = 1; seed <= 50; ++seed)
    {
        SeedRandom(seed);
        board.Init(&host, false, true, 6);
        ASSERT_FALSE(HasRun(board)) << "seed " << seed;
        for (int i = 0; i < 64; ++i)
        {
            const BoardCell& cell = board.GetCell(i);
            ASSERT_NE(cell.GetIcon(), nullptr);
            EXPECT_GE(cell.GetType(), 0);
            EXPECT_LT(cell.GetType(), 6);
            EXPECT_FLOAT_EQ(cell.GetIconY(), cell.GetY() - 400.0f);
            EXPECT_FLOAT_EQ(cell.GetIconX(), cell.GetX());
            EXPECT_FLOAT_EQ(host.alphas[cell.GetIcon()], 1.0f);
        }
    }
    // The host's record covers the deal of SetUp and the 50 here, 64 icons each. The exact count
    // shows that a deal makes one icon per cell, with none created for a type that was drawn and
    // then rejected.
    EXPECT_EQ(host.Named("IconSword_1").size() + host.Named("IconLife_1").size() + host.Named("IconGold_1").size() +
                  host.Named("IconXP_1").size() + host.Named("IconShield_1").size() +
                  host.Named("IconEnergy_1").size(),
              51u * 64u);
}

// A cell index comes from row and column, in that order: row 2, column 5 lies at 225 + 5 * 50 =
// 475 across and 125 + 2 * 50 = 225 down.
TEST_F(BoardCellTest, CellCentresFollowTheLevelLayoutScaledToTheClient)
{
    EXPECT_FLOAT_EQ(board.GetCell(0).GetX(), 225.0f);
    EXPECT_FLOAT_EQ(board.GetCell(0).GetY(), 125.0f);
    EXPECT_FLOAT_EQ(board.GetCell(At(2, 5)).GetX(), 475.0f);
    EXPECT_FLOAT_EQ(board.GetCell(At(2, 5)).GetY(), 225.0f);
    // Each axis scales by itself. The doubled width turns 475 into 950, and the halved height
    // turns 225 into 112.5.
    host.clientWidth = 1600;
    host.clientHeight = 300;
    board.Init(&host, false, true, 6);
    EXPECT_FLOAT_EQ(board.GetCell(At(2, 5)).GetX(), 950.0f);
    EXPECT_FLOAT_EQ(board.GetCell(At(2, 5)).GetY(), 112.5f);
}

// With a single kind runs can't be avoided, so a deal that insisted on having none would never
// end. Zero and negative counts are treated as one kind, which leaves type 0 alone.
TEST_F(BoardCellTest, FewerThanThreeKindsStillDeal)
{
    for (int kinds : {2, 1, 0, -3})
    {
        board.Init(&host, false, true, kinds);
        const int top = std::max(kinds, 1) - 1;
        for (int i = 0; i < 64; ++i)
        {
            EXPECT_GE(board.GetType(i), 0) << kinds;
            EXPECT_LE(board.GetType(i), top) << kinds;
        }
    }
}

// The cell is stepped directly in small steps, and the fall is checked as a whole: never upwards,
// no drop in speed once the top is reached, and a clean landing.
TEST_F(BoardCellTest, FallingAcceleratesToTheTopSpeedAndLands)
{
    BoardCell& cell = board.GetCell(At(7, 0)); // 750 pixels of fall at most
    const float dt = 0.01f;
    float previousY = cell.GetIconY();
    float reachedTop = -1.0f;
    int stepsAboveTop = 0;
    bool landed = false;
    for (int step = 1; step <= 400 && !landed; ++step)
    {
        bool legEnded = false;
        bool moving = false;
        cell.Animate(dt, false, legEnded, moving);
        const float speed = cell.GetFallSpeed();
        // The step that crosses the top speed may show the overshoot, 2250 * 0.23 = 517.5. From
        // the next step on the speed is held at 500, so one such step is allowed.
        if (speed > Board::kMaxFallSpeed)
            ++stepsAboveTop;
        else if (stepsAboveTop > 0 && speed < Board::kMaxFallSpeed && speed > 0.0f)
            ADD_FAILURE() << "the speed fell back below the top";
        if (reachedTop < 0.0f && speed >= Board::kMaxFallSpeed)
            reachedTop = float(step) * dt;
        EXPECT_GE(cell.GetIconY(), previousY);
        previousY = cell.GetIconY();
        // The last step puts the icon exactly on the cell's centre and clears the speed, so no
        // overshoot is left over for the next fall.
        if (!moving)
        {
            landed = true;
            EXPECT_FLOAT_EQ(cell.GetIconY(), cell.GetY());
            EXPECT_EQ(cell.GetFallSpeed(), 0.0f);
        }
        EXPECT_FALSE(legEnded);
    }
    EXPECT_TRUE(landed);
    EXPECT_NEAR(reachedTop, 0.23f, 0.011f); // 500 / 2250 = 0.222, counted in whole steps
    EXPECT_LE(stepsAboveTop, 1);
    EXPECT_FLOAT_EQ(host.alphas[cell.GetIcon()], 255.0f);
}

// Each step first adds 2250 * 0.05 = 112.5 to the speed and then moves by the new speed: 5.625 in
// the first step, 11.25 more in the second, 16.875 together. Step five still moves at 562.5; step
// six is held at 500 and adds 25, for 109.375. Moving before speeding up would give other numbers.
TEST_F(BoardCellTest, FallingKinematicsTable)
{
    // Speed and fall after n steps of 0.05 seconds from rest, one board height up.
    BoardCell& cell = board.GetCell(At(7, 3));
    const float startY = cell.GetIconY();
    struct Row
    {
        int step;
        float speed;
        float fallen;
    } rows[] = {{1, 112.5f, 5.625f}, {2, 225.0f, 16.875f}, {4, 450.0f, 56.25f}, {5, 562.5f, 84.375f},
                {6, 500.0f, 109.375f}, {8, 500.0f, 159.375f}};
    int step = 0;
    for (const Row& row : rows)
    {
        // The counter runs on from row to row, so each row of the table continues the same fall.
        for (; step < row.step; ++step)
        {
            bool legEnded = false;
            bool moving = false;
            cell.Animate(0.05f, false, legEnded, moving);
            ASSERT_TRUE(moving);
        }
        EXPECT_NEAR(cell.GetFallSpeed(), row.speed, 0.01f) << "step " << row.step;
        EXPECT_NEAR(cell.GetIconY() - startY, row.fallen, 0.01f) << "step " << row.step;
    }
}

TEST_F(BoardCellTest, AFrozenBoardDropsIconsFiveRowsDown)
{
    RunUntilRest(board, 3.0f); // not started: nothing moves
    EXPECT_FALSE(board.IsResting());
    board.Start();
    ASSERT_TRUE(RunUntilRest(board));
    board.Freeze();
    // The icons are kept here because the cell forgets its pointer when the icon goes.
    WorldItem* rowFive = board.GetCell(At(5, 0)).GetIcon();
    WorldItem* rowFour = board.GetCell(At(4, 0)).GetIcon();
    // Row five has its centre at 375, where the fade below has reached 0, so its icon is removed
    // in the first step. Row four, at 325, still has a fifth of 255, which is 51.
    board.Update(0.01f);
    EXPECT_FALSE(host.IsAlive(rowFive));
    EXPECT_EQ(board.GetCell(At(5, 0)).GetIcon(), nullptr);
    EXPECT_EQ(board.GetType(At(5, 0)), kNoIcon);
    ASSERT_TRUE(host.IsAlive(rowFour));
    EXPECT_NEAR(host.alphas[rowFour], 51.0f, 0.01f);     // the alpha before the move
    EXPECT_GT(rowFour->GetPosition().y, board.GetCell(At(4, 0)).GetY()); // falls past its centre
    for (int i = 0; i < 200; ++i)
        board.Update(0.02f);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(board.GetCell(i).GetIcon(), nullptr);
}

// A selected cell gets two items, its icon in the selected look and then an overlay on the same
// spot, so the overlay is the last one created. The second argument of SetSelected chooses between
// the hero's and the opponent's overlay.
TEST_F(BoardCellTest, LooksAndOverlays)
{
    const std::vector<int> types = Background();
    LoadTypes(board, host, types);
    BoardCell& cell = board.GetCell(At(3, 3)); // type 2 + (3 + 6) % 4 = XP
    ASSERT_EQ(cell.GetType(), 3);

    cell.SetSelected(true, false);
    EXPECT_EQ(host.created.back().name, "Sfx2DIconSelectOpponent");
    EXPECT_EQ(host.created[host.created.size() - 2].name, "IconSelectXP");
    EXPECT_FLOAT_EQ(host.created.back().x, cell.GetX());
    EXPECT_FLOAT_EQ(host.created.back().y, cell.GetY());
    WorldItem* overlay = cell.GetOverlay();
    ASSERT_NE(overlay, nullptr);

    // The cell drops its overlay at once, but the host fades it out instead of removing it. At
    // -2550 a second a full 255 is gone in a tenth of a second.
    cell.SetNormal();
    EXPECT_EQ(cell.GetOverlay(), nullptr);
    ASSERT_FALSE(host.fades.empty());
    EXPECT_EQ(host.fades.back().first, overlay);
    EXPECT_FLOAT_EQ(host.fades.back().second, -2550.0f);
    EXPECT_EQ(host.created.back().name, "IconXP_1");

    cell.SetHighlight(true);
    EXPECT_EQ(host.created.back().name, "Sfx2DIconHighlight");
    cell.SetSelected(true, true);
    EXPECT_EQ(host.created.back().name, "Sfx2DIconSelectHero");

    const size_t before = host.created.size();
    cell.ClearIcon();
    cell.SetSelected(true, true); // an empty cell keeps no look
    EXPECT_EQ(host.created.size(), before);
}

// Both selected states share one icon name and differ just in the overlay. Overlays don't depend
// on the kind, and the normal and pop states have none. An unknown state falls back to the normal
// icon, while a type outside 0 to 6 gives an empty name.
TEST(BoardCellNameTest, IconNamesByKindAndState)
{
    struct Case
    {
        int type;
        IconState state;
        bool overlay;
        const char* name;
    } cases[] = {
        {0, IconState::Normal, false, "IconSword_1"},
        {6, IconState::Normal, false, "IconMana_1"},
        {3, IconState::Highlighted, false, "IconHighlightXP"},
        {1, IconState::SelectedHero, false, "IconSelectLife"},
        {1, IconState::SelectedOpponent, false, "IconSelectLife"},
        {2, IconState::Pop, false, "IconPopGold"},
        {4, IconState(9), false, "IconShield_1"},
        {4, IconState::Normal, true, ""},
        {4, IconState::Pop, true, ""},
        {5, IconState::Highlighted, true, "Sfx2DIconHighlight"},
        {5, IconState::SelectedHero, true, "Sfx2DIconSelectHero"},
        {5, IconState::SelectedOpponent, true, "Sfx2DIconSelectOpponent"},
        {-1, IconState::Normal, false, ""},
        {7, IconState::Normal, false, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BoardCell::GetIconName(c.type, c.state, c.overlay), c.name) << c.name;
}

// Loading the script sets both the 64 types and a short list of refills. The position in that list
// is read through a static call, so it belongs to the class and not to one board.
TEST_F(BoardCellTest, TheScriptedBoardAndItsRefills)
{
    board.LoadScriptedBoard();
    const int table[64] = {
        2, 5, 3, 1, 2, 1, 3, 5, 0, 4, 2, 3, 0, 3, 0, 4, 1, 4, 5, 4, 2, 1, 1, 2, 0, 5, 1, 4, 5, 0, 0, 5,
        4, 3, 2, 1, 3, 3, 5, 1, 2, 5, 0, 0, 4, 0, 4, 3, 4, 3, 2, 5, 1, 2, 1, 5, 3, 0, 5, 3, 0, 3, 5, 0,
    };
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(board.GetType(i), table[i]) << i;
    EXPECT_EQ(Board::GetScriptedRefill(), 5);

    // The first five refills are scripted in this order. The sixth finds the list used up and
    // draws any of the six kinds, and the counter then stays at 0.
    const int expected[5] = {0, 5, 4, 3, 2};
    for (int i = 0; i < 6; ++i)
    {
        BoardCell& cell = board.GetCell(i);
        cell.ClearIcon();
        ASSERT_TRUE(cell.Refill());
        if (i < 5)
            EXPECT_EQ(cell.GetType(), expected[i]) << i;
        else
        {
            EXPECT_GE(cell.GetType(), 0);
            EXPECT_LT(cell.GetType(), 6);
        }
    }
    EXPECT_EQ(Board::GetScriptedRefill(), 0);
    EXPECT_FALSE(board.GetCell(10).Refill()); // a type and an icon: nothing to do
    board.Regenerate(true);
    // A regenerated board has no script at all, which -1 tells apart from one that is used up.
    EXPECT_EQ(Board::GetScriptedRefill(), -1);
}

// Type 9 is not among the six kinds. Refill must draw a new type for a cell without an icon and
// not keep the one it finds.
TEST_F(BoardCellTest, ACellWithATypeButNoIconIsRefilled)
{
    board.Init(&host, false, false, 6); // cells without icons
    BoardCell& cell = board.GetCell(5);
    cell.SetTypeAndIndex(9, 5);
    EXPECT_TRUE(cell.Refill());
    EXPECT_GE(cell.GetType(), 0);
    EXPECT_LT(cell.GetType(), 6);
}

// The script is laid over the cells by plain index and not by row, so on a board nine wide it ends
// inside the eighth row. The 17 cells after it keep random types, which must form no run in either
// direction.
TEST(BoardScriptTest, TheScriptCoversOnlyItsSixtyFourCells)
{
    FakeHost host("{ IconCountX = 9 IconCountY = 9 FirstIconX = 200 FirstIconY = 100 IconOffsetX = 40 "
                  "IconOffsetY = 40 }");
    Board board;
    SeedRandom(5);
    board.Init(&host, false, false, 6);
    board.LoadScriptedBoard();
    ASSERT_EQ(board.GetCellCount(), 81);
    EXPECT_EQ(board.GetType(0), 2);
    EXPECT_EQ(board.GetType(63), 0);
    for (int i = 64; i < 81; ++i)
    {
        EXPECT_GE(board.GetType(i), 0);
        EXPECT_LT(board.GetType(i), 6);
        EXPECT_LT(board.RunLengthAt(i, true), 3);
        EXPECT_LT(board.RunLengthAt(i, false), 3);
    }
}

} // namespace

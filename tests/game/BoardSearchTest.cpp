// Runs, points, neighbours and the move search over fixed grids of types.

#include "BoardTestUtil.h"

#include <gtest/gtest.h>

namespace
{

using namespace board_test;

TEST(BoardSearchTest, MatchPointsByKind)
{
    struct Case
    {
        int type, length, points;
    } cases[] = {{0, 3, 4}, {0, 5, 6}, {1, 3, 1}, {1, 4, 2}, {2, 5, 5}, {3, 4, 4},
                 {4, 3, 3}, {5, 6, 6}, {6, 3, 3}, {9, 3, 3}};
    for (const Case& c : cases)
        EXPECT_EQ(Board::MatchPoints(c.type, c.length), c.points) << c.type << " x " << c.length;
}

TEST(BoardSearchTest, RunLengthStopsAtEdgesGapsAndOtherKinds)
{
    // 4 columns, 4 rows.
    const IconType grid[16] = {
        1, 1, 1, 2, //
        1, 1, -1, 1, //
        2, 1, 3, 3, //
        3, 1, 3, 3, //
    };
    struct Case
    {
        int index;
        bool horizontal;
        int length;
    } cases[] = {
        {0, true, 3},  {2, true, 3},  {3, true, 1},   // a row edge ends the run
        {7, true, 1},  {4, true, 2},                  // a gap ends it; no wrap to the next row
        {3, false, 1}, {4, false, 2}, {7, false, 1}, // vertical
        {1, false, 4}, {13, false, 4},               // a whole column
        {6, true, 0},  {6, false, 0},                 // an empty cell never runs
        {10, true, 2}, {10, false, 2},
    };
    for (const Case& c : cases)
    {
        int length = -1;
        const bool run = Board::RunLength(grid, 4, 4, c.index, c.horizontal, length);
        EXPECT_EQ(length, c.length) << c.index << (c.horizontal ? " across" : " down");
        EXPECT_EQ(run, c.length >= 3);
    }
}

TEST(BoardSearchTest, NeighboursShareARowOrAColumn)
{
    FakeHost host;
    Board board;
    board.Init(&host, false, true, 6);
    struct Case
    {
        int a, b;
        bool neighbours;
    } cases[] = {{0, 1, true},   {1, 0, true},  {0, 8, true},  {8, 0, true},  {7, 8, false}, {8, 7, false},
                 {0, 9, false},  {0, 2, false}, {63, 62, true}, {63, 55, true}, {63, 64, false}, {-1, 0, false},
                 {0, 0, false}};
    for (const Case& c : cases)
        EXPECT_EQ(board.AreNeighbours(c.a, c.b), c.neighbours) << c.a << "," << c.b;
}

// 6 columns, 3 rows: swapping cells 2 and 8 makes a Sword run of four across row 0.
std::vector<IconType> SwordFour()
{
    return {
        0, 0, 2, 0, 5, 4, //
        3, 4, 0, 5, 3, 2, //
        2, 5, 4, 3, 5, 2, //
    };
}

TEST(BoardSearchTest, ScoreContributionsByWantedType)
{
    std::vector<IconType> types = SwordFour();
    EXPECT_EQ(Board::ScoreMove(types.data(), 6, 3, 6, kNoIcon, 2, 8), 70 * 4);
    EXPECT_EQ(Board::ScoreMove(types.data(), 6, 3, 6, kAnyLongRun, 2, 8), 2);
    EXPECT_EQ(Board::ScoreMove(types.data(), 6, 3, 6, 0, 2, 8), 2);
    EXPECT_EQ(Board::ScoreMove(types.data(), 6, 3, 6, 1, 2, 8), 0);
    EXPECT_EQ(types, SwordFour()); // exchanged back

    // A vertical Life run of three: column 0 of 1 / 1 / x with a Life to its right.
    std::vector<IconType> column = {
        1, 2, 3, //
        1, 3, 2, //
        2, 1, 3, //
    };
    EXPECT_EQ(Board::ScoreMove(column.data(), 3, 3, 6, kNoIcon, 6, 7), 60 * 3);
    EXPECT_EQ(Board::ScoreMove(column.data(), 3, 3, 6, 1, 6, 7), 2);
    EXPECT_EQ(Board::ScoreMove(column.data(), 3, 3, 6, kAnyLongRun, 6, 7), 0);
    EXPECT_EQ(Board::ScoreMove(column.data(), 3, 3, 6, 1, 0, 1), 0); // no run: no score
}

// A seed whose first RandomInt(100) is `r`.
uint32_t SeedGiving(int r)
{
    for (uint32_t seed = 1; seed < 2000000; ++seed)
    {
        SeedRandom(seed);
        if (RandomInt(100) == r)
            return seed;
    }
    ADD_FAILURE() << "no seed gives " << r;
    return 0;
}

TEST(BoardSearchTest, NoiseShrinksWithTheLevel)
{
    std::vector<IconType> types = SwordFour(); // scores 280 without noise
    struct Case
    {
        int level, r, score;
    } cases[] = {
        {3, 0, 422},   {3, 100, 138}, {3, 50, 280}, // the worked example
        {1, 0, 518},   {1, 100, 42},  {2, 0, 470},  {2, 100, 90}, {4, 0, 375},
        {4, 100, 185}, {5, 0, 327},   {5, 100, 233}, {5, 37, 292}, {0, 0, 280}, {6, 0, 280},
    };
    for (const Case& c : cases)
    {
        SeedRandom(SeedGiving(c.r));
        EXPECT_EQ(Board::ScoreMove(types.data(), 6, 3, c.level, kNoIcon, 2, 8), c.score)
            << "level " << c.level << " r " << c.r;
    }
}

TEST(BoardSearchTest, FindBestMoveByLevel)
{
    // 7 columns, 5 rows. In scan order: Gold three (cells 2-3: 120), Sword three
    // (cells 9-16: 210), Sword three (cells 16-23: 210), XP four (cells 19-26: 160),
    // XP three (cells 23-30: 120) and XP three (cells 26-27: 120).
    const std::vector<IconType> start = {
        2, 2, 3, 2, 4, 5, 4, //
        5, 3, 5, 0, 0, 2, 4, //
        3, 4, 0, 5, 4, 3, 5, //
        0, 0, 4, 3, 3, 5, 3, //
        4, 5, 3, 4, 5, 4, 2, //
    };
    std::vector<IconType> types = start;
    int a = -1;
    int b = -1;
    ASSERT_TRUE(Board::FindBestMove(types.data(), 7, 5, 0, kNoIcon, a, b));
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 3);
    ASSERT_TRUE(Board::FindBestMove(types.data(), 7, 5, 6, kNoIcon, a, b));
    EXPECT_EQ(a, 16); // the last of the equal best
    EXPECT_EQ(b, 23);
    ASSERT_TRUE(Board::FindBestMove(types.data(), 7, 5, 6, 2, a, b));
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 3);
    ASSERT_TRUE(Board::FindBestMove(types.data(), 7, 5, 6, kAnyLongRun, a, b));
    EXPECT_EQ(a, 19);
    EXPECT_EQ(b, 26);
    ASSERT_TRUE(Board::FindBestMove(types.data(), 7, 5, 6, 0, a, b));
    EXPECT_EQ(a, 16);
    EXPECT_EQ(b, 23);
    EXPECT_FALSE(Board::FindBestMove(types.data(), 7, 5, 6, 1, a, b));
    EXPECT_EQ(types, start);
}

TEST(BoardSearchTest, LowLevelsSometimesPickAWorseMove)
{
    // A Sword three (cells 2-9: 210) and a Gold three (cells 18-19: 120): noise of at
    // most 17% at level 5 never swaps their order; 85% at level 1 sometimes does.
    const std::vector<IconType> start = {
        0, 0, 2, 4, 5, 3, 4, //
        3, 4, 0, 5, 3, 4, 5, //
        4, 5, 2, 2, 4, 2, 3, //
    };
    int picksOfGold[6] = {};
    for (uint32_t seed = 1; seed <= 200; ++seed)
        for (int level = 1; level <= 5; ++level)
        {
            std::vector<IconType> types = start;
            SeedRandom(seed * 2654435761u + uint32_t(level));
            int a = -1;
            int b = -1;
            ASSERT_TRUE(Board::FindBestMove(types.data(), 7, 3, level, kNoIcon, a, b));
            if (a != 2)
                ++picksOfGold[level];
        }
    EXPECT_GT(picksOfGold[1], 0);
    EXPECT_EQ(picksOfGold[5], 0);
}

TEST(BoardSearchTest, ASeededSearchReplays)
{
    FakeHost host;
    Board board;
    SeedRandom(1234);
    board.Init(&host, false, true, 6);
    std::vector<IconType> types = Types(board);
    int first[2] = {-1, -1};
    int second[2] = {-1, -1};
    SeedRandom(99);
    Board::FindBestMove(types.data(), 8, 8, 2, kNoIcon, first[0], first[1]);
    SeedRandom(99);
    Board::FindBestMove(types.data(), 8, 8, 2, kNoIcon, second[0], second[1]);
    EXPECT_EQ(first[0], second[0]);
    EXPECT_EQ(first[1], second[1]);
}

} // namespace

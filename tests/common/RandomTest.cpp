/*
 * Checks the random numbers from the raw sequence behind a seed, through the scaling of one sample
 * to 0..n, to the ranges of drawn values, also with four threads drawing at once.
 */
#include "common/Random.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace
{

TEST(RandomTest, GeneratorIsTheClassic15BitSequence)
{
    SeedRandom(1);
    EXPECT_EQ(RandomNext(), 41);
    EXPECT_EQ(RandomNext(), 18467);
    EXPECT_EQ(RandomNext(), 6334);
    SeedRandom(1);
    EXPECT_EQ(RandomNext(), 41);
}

TEST(RandomTest, IntegerScaling)
{
    // The expected values are sample * n / 32768, rounded to the nearest with halves going up:
    // 16384 * 1 / 32768 is 0.5 and gives 1, and 32440 * 100 / 32768 is about 98.999 and gives 99.
    struct Case
    {
        int sample, n, expected;
    } cases[] = {
        {32767, 5, 5},
        {0, 5, 0},
        {32766, 5, 5},
        {16383, 1, 0},
        {16384, 1, 1},
        {32767, 0, 0},
        {12345, 0, 0},
        {32767, 100, 100},
        {32766, 100, 100},
        {32440, 100, 99},
        // The product exceeds 32 bits for large n.
        {32766, 1000000, 999939},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RandomIntFromSample(c.sample, c.n), c.expected) << c.sample << " " << c.n;
}

TEST(RandomTest, RangesAreInclusive)
{
    // The fixed seed makes the draws repeatable, so finding both ends does not depend on luck.
    SeedRandom(7);
    bool seenMax = false, seenMin = false;
    for (int i = 0; i < 20000; ++i)
    {
        int r = RandomInt(6);
        ASSERT_GE(r, 0);
        ASSERT_LE(r, 6);
        seenMax |= r == 6;
        seenMin |= r == 0;
        EXPECT_EQ(RandomInt(0), 0);
        float f = RandomFloat();
        ASSERT_GE(f, 0.0f);
        ASSERT_LE(f, 1.0f);
    }
    EXPECT_TRUE(seenMax);
    EXPECT_TRUE(seenMin);
}

TEST(RandomTest, ConcurrentDrawsStayInRange)
{
    // The event-wait thread draws numbers while the GUI thread does.
    SeedRandom(3);
    std::vector<std::thread> threads;
    // The workers just count misses; the total is read after every thread has been joined.
    std::atomic<int> bad{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [&bad]
            {
                for (int i = 0; i < 20000; ++i)
                {
                    int r = RandomInt(2);
                    if (r < 0 || r > 2)
                        ++bad;
                }
            });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(bad.load(), 0);
}

} // namespace

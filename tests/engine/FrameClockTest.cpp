#include "engine/FrameClock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace
{

std::vector<float> Steps(float elapsed, float speed = 1.0f)
{
    std::vector<float> steps;
    RunUpdateSteps(elapsed, speed, [&](float step) { steps.push_back(step); });
    return steps;
}

} // namespace

TEST(FrameSteps, AFrameIsCutAndSplitInSinglePrecision)
{
    struct Case
    {
        float elapsed;
        std::vector<float> steps;
        int milliseconds;
    } cases[] = {
        {0.0083f, {0.0083f}, 8},
        {0.035f, {0.02f, 0.035f - 0.02f}, 35},
        // 0.1 less four steps is not above 0.02 in floats: four in the loop and the rest as the fifth.
        {0.5f, {0.02f, 0.02f, 0.02f, 0.02f, 0.1f - 0.02f - 0.02f - 0.02f - 0.02f}, 500},
        {1.2f, {0.02f, 0.02f, 0.02f, 0.02f, 0.1f - 0.02f - 0.02f - 0.02f - 0.02f}, 1200},
        {0.0f, {0.0f}, 0},
        {0.02f, {0.02f}, 20},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.elapsed);
        EXPECT_EQ(Steps(c.elapsed), c.steps);
        EXPECT_EQ(SecondsToMilliseconds(c.elapsed), c.milliseconds);
    }
    EXPECT_EQ(Steps(0.5f).size(), 5u);
    EXPECT_EQ(Steps(0.035f, 2.0f), (std::vector<float>{0.04f, (0.035f - 0.02f) * 2.0f}));
    EXPECT_FLOAT_EQ(RunUpdateSteps(0.035f, 1.0f, [](float) {}), 0.015f);
}

namespace
{

// Simulated milliseconds: sleeping moves the clock; a yield moves it a
// tenth of a millisecond in ten calls.
class SimulatedTime
{
  public:
    FrameClock MakeClock()
    {
        return FrameClock([this] { return now; },
                          [this](uint32_t ms)
                          {
                              ++sleeps;
                              if (ms == 0 && ++yields % 10 == 0)
                                  now += 1;
                              now += ms;
                          });
    }
    uint32_t now = 1000;
    int sleeps = 0;
    int yields = 0;
};

} // namespace

TEST(FrameClock, ShortFramesWaitForTheTargetRateAndLongOnesAreNotSampled)
{
    SimulatedTime time;
    FrameClock clock = time.MakeClock();
    clock.Restart();

    time.now += 3; // a 3 ms frame waits to about 1/120 s
    FrameTiming short_frame = clock.Measure();
    EXPECT_EQ(short_frame.milliseconds, 3);
    EXPECT_TRUE(short_frame.sampled);
    EXPECT_GE(short_frame.elapsed, 1.0f / 120.0f - 0.001f);
    EXPECT_LE(short_frame.elapsed, 1.0f / 120.0f + 0.003f);
    EXPECT_GT(time.sleeps, 0);

    // The wait is not counted again by the next frame.
    time.sleeps = 0;
    time.now += 50;
    FrameTiming long_frame = clock.Measure();
    EXPECT_FLOAT_EQ(long_frame.elapsed, 0.05f);
    EXPECT_EQ(time.sleeps, 0);

    time.now += 1000;
    FrameTiming stall = clock.Measure();
    EXPECT_EQ(stall.milliseconds, 1000);
    EXPECT_FALSE(stall.sampled);
    time.now += 999;
    EXPECT_TRUE(clock.Measure().sampled);

    clock.SetTargetRate(10.0f);
    time.now += 50; // waits to 0.1 s
    EXPECT_NEAR(clock.Measure().elapsed, 0.1f, 0.004f);
}

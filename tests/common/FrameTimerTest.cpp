#include "common/FrameTimer.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

// Simulated time in microseconds: the clock reads whole milliseconds, a sleep
// of n ms advances n ms, a yield advances `yieldMicros` (ten make one step).
struct FakeTime
{
    uint64_t micros = 0;
    uint64_t yieldMicros = 30;
    std::vector<uint32_t> sleeps;

    FrameTimer MakeTimer()
    {
        return FrameTimer([this] { return uint32_t(micros / 1000); },
                          [this](uint32_t ms)
                          {
                              sleeps.push_back(ms);
                              micros += ms ? uint64_t(ms) * 1000 : yieldMicros;
                          });
    }
};

TEST(FrameTimerTest, ShortWaitReturnsAtOnce)
{
    FakeTime time;
    FrameTimer timer = time.MakeTimer();
    EXPECT_EQ(timer.Wait(0.0005f), 0.0f);
    EXPECT_TRUE(time.sleeps.empty());
}

TEST(FrameTimerTest, WaitSleepsCoarselyThenYields)
{
    FakeTime time;
    FrameTimer timer = time.MakeTimer();
    float waited = timer.Wait(0.0055f);
    // 5.5 ms: 3 ms, then 1 ms (2.5 left), then groups of ten yields until at most 1 ms is left.
    std::vector<uint32_t> expected = {3, 1};
    for (int i = 0; i < 40; ++i)
        expected.push_back(0);
    EXPECT_EQ(time.sleeps, expected);
    EXPECT_FLOAT_EQ(waited, 0.005f);
}

TEST(FrameTimerTest, FirstStepCountsTimeSincePreviousDelta)
{
    FakeTime time;
    FrameTimer timer = time.MakeTimer();
    time.micros += 2000;
    float waited = timer.Wait(0.004f);
    EXPECT_EQ(time.sleeps, std::vector<uint32_t>{3});
    EXPECT_FLOAT_EQ(waited, 0.005f);
}

TEST(FrameTimerTest, ElapsedAndDeltaSurviveClockWrap)
{
    uint32_t now = 0xFFFFFF00u;
    FrameTimer timer([&now] { return now; }, [](uint32_t) {});
    now += 0x200; // wraps past zero
    EXPECT_FLOAT_EQ(timer.GetElapsed(), 0.512f);
    EXPECT_FLOAT_EQ(timer.GetDelta(), 0.512f);
    now += 250;
    EXPECT_FLOAT_EQ(timer.GetDelta(), 0.25f);
    EXPECT_FLOAT_EQ(timer.GetElapsed(), 0.762f);
    timer.Reset();
    EXPECT_FLOAT_EQ(timer.GetElapsed(), 0.0f);
}

TEST(FrameTimerTest, RealClockWaitsAboutTheTimeAsked)
{
    FrameTimer timer;
    float waited = timer.Wait(0.005f);
    EXPECT_GE(waited, 0.004f);
}

} // namespace

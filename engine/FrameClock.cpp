/*
 * Times each frame and stretches a short one to its share at the target rate.
 */
#include "engine/FrameClock.h"

#include <utility>

int SecondsToMilliseconds(float seconds)
{
    return int(seconds * 1000.0f + 0.5f);
}

FrameClock::FrameClock(FrameTimer::ClockFunction clock, FrameTimer::SleepFunction sleep)
    : timer(std::move(clock), std::move(sleep))
{
}

FrameTiming FrameClock::Measure()
{
    FrameTiming timing;
    timing.elapsed = timer.GetDelta();
    timing.milliseconds = SecondsToMilliseconds(timing.elapsed);
    timing.sampled = timing.milliseconds < 1000;
    // At 120 frames a second the share is about 8.3 ms: a 5 ms frame waits 3.3 ms, a 20 ms one not
    // at all.
    const float wait = 1.0f / targetRate - timing.elapsed;
    if (wait > 0.0f)
        timing.elapsed += timer.Wait(wait);
    return timing;
}

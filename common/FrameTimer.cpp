/*
 * Measures intervals as unsigned differences of a millisecond counter, so a wrap does no harm:
 * from 0xFFFFFFF0 to 0x10 is 32 ms.
 */
#include "common/FrameTimer.h"

#include "platform/system/Clock.h"

FrameTimer::FrameTimer() : FrameTimer(platform::MilliClock, platform::SleepMs) {}

FrameTimer::FrameTimer(ClockFunction clockFunction, SleepFunction sleepFunction)
    : clock(std::move(clockFunction)), sleep(std::move(sleepFunction))
{
    Reset();
}

FrameTimer::~FrameTimer() = default;

void FrameTimer::Reset()
{
    start = last = clock();
}

float FrameTimer::GetElapsed()
{
    uint32_t now = clock();
    return float(uint32_t(now - start)) / 1000.0f;
}

float FrameTimer::GetDelta()
{
    uint32_t now = clock();
    uint32_t delta = now - last;
    last = now;
    return float(delta) / 1000.0f;
}

// Steps are measured with GetDelta, so the wait moves `last` and the next GetDelta leaves the
// waited time out. The loop stops with at most 1 ms remaining; real sleeps may overshoot.
float FrameTimer::Wait(float seconds)
{
    float remaining = seconds;
    float total = 0.0f;
    while (remaining > 0.001f)
    {
        if (remaining > 0.003f)
            sleep(3);
        else if (remaining > 0.002f)
            sleep(1);
        else
            for (int i = 0; i < 10; ++i)
                sleep(0);
        float step = GetDelta();
        total += step;
        remaining -= step;
    }
    return total;
}

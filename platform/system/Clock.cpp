/*
 * Reads the monotonic steady clock for both time sources, so setting the system's date or time
 * moves neither; the millisecond clock counts from its first use, the performance counter from the
 * steady clock's own epoch.
 */
#include "platform/system/Clock.h"

#include <chrono>
#include <thread>

namespace platform
{

static const std::chrono::steady_clock::time_point& ClockStart()
{
    static const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    return start;
}

uint32_t MilliClock()
{
    auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - ClockStart())
            .count();
    // Keeps the low 32 bits: 4294967301 ms reads as 5.
    return uint32_t(uint64_t(ms));
}

int64_t PerformanceCounter()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int64_t PerformanceFrequency()
{
    return 1000000000;
}

void SleepMs(uint32_t ms)
{
    if (ms == 0)
        std::this_thread::yield();
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void YieldThread()
{
    std::this_thread::yield();
}

} // namespace platform

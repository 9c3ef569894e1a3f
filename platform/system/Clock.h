#pragma once
// Clocks and sleeps: a wrapping millisecond clock (the multimedia timer), a
// high-resolution performance counter, and sleeps.

#include <cstdint>

namespace platform
{

// Milliseconds since an arbitrary start; wraps at 2^32 (differences taken as
// unsigned stay right across the wrap).
uint32_t MilliClock();

// A monotonic counter and its ticks per second.
int64_t PerformanceCounter();
int64_t PerformanceFrequency();

// Sleeps at least `ms` milliseconds; 0 gives the rest of the time slice away.
void SleepMs(uint32_t ms);

// Gives the rest of the time slice away.
void YieldThread();

} // namespace platform

#pragma once
// The frame clock: milliseconds of the system's millisecond clock, with a
// precise wait that sleeps coarsely and yields near the end.

#include <cstdint>
#include <functional>

class FrameTimer
{
  public:
    using ClockFunction = std::function<uint32_t()>;
    using SleepFunction = std::function<void(uint32_t)>; // 0 yields the time slice

    FrameTimer(); // the real clock and sleeps
    // A timer over the given clock and sleep (simulated time in tests).
    FrameTimer(ClockFunction clock, SleepFunction sleep);
    virtual ~FrameTimer();

    void Reset();
    // Seconds since the last Reset.
    float GetElapsed();
    // Seconds since the previous GetDelta (or Reset); starts the next interval.
    float GetDelta();
    // Waits about `seconds`; returns the seconds actually waited.
    float Wait(float seconds);

  private:
    ClockFunction clock;
    SleepFunction sleep;
    uint32_t start = 0;
    uint32_t last = 0;
};

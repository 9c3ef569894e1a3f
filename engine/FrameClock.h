#pragma once
// The frame tick's clock: the time since the previous frame, held to at most
// the target rate by waiting out short frames, and the update steps a frame
// is cut into (at most 0.1 seconds in steps of 0.02, so a stall slows the
// game instead of making it jump). Single precision throughout: the number of
// steps depends on it.

#include "common/FrameTimer.h"

constexpr float kDefaultFrameRate = 120.0f;
constexpr float kUpdateStep = 0.02f;
constexpr float kMaxFrameTime = 0.1f;

// seconds x 1000 + 0.5, truncated.
int SecondsToMilliseconds(float seconds);

struct FrameTiming
{
    float elapsed = 0.0f;  // the frame's seconds, the wait included
    int milliseconds = 0;  // the frame as measured, before the wait
    bool sampled = false;  // under a second: worth a "FrameTime" sample
};

class FrameClock
{
  public:
    FrameClock() = default; // the real clock
    FrameClock(FrameTimer::ClockFunction clock, FrameTimer::SleepFunction sleep);

    void SetTargetRate(float rate) { targetRate = rate; }
    float GetTargetRate() const { return targetRate; }

    // The next frame is measured from now.
    void Restart() { timer.Reset(); }
    // Seconds since the last Restart.
    float GetElapsed() { return timer.GetElapsed(); }

    // Measures the frame since the previous one and waits out what is left
    // of its share at the target rate.
    FrameTiming Measure();

  private:
    FrameTimer timer;
    float targetRate = kDefaultFrameRate;
};

// Calls update(seconds) for each step of a frame of `elapsed` seconds, every
// step scaled by `speed`: whole steps of kUpdateStep while more than one is
// left, then the rest (possibly 0); nothing is carried to the next frame.
// Returns the last step's unscaled length.
template <typename Update> float RunUpdateSteps(float elapsed, float speed, Update&& update)
{
    float left = elapsed > kMaxFrameTime ? kMaxFrameTime : elapsed;
    while (left > kUpdateStep)
    {
        update(kUpdateStep * speed);
        left -= kUpdateStep;
    }
    update(left * speed);
    return left;
}

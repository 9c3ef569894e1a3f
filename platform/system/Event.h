#pragma once
// Auto-reset events: a signal wakes exactly one wait and is then cleared; a
// signal with no waiter stays until a wait consumes it.

#include <cstdint>

namespace platform
{

constexpr uint32_t kWaitForever = 0xFFFFFFFFu;
constexpr int kWaitTimeout = -1;

class Event
{
  public:
    explicit Event(bool initiallySignalled = false);
    ~Event();
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void Set();
    void Reset();
    // True when the event was signalled within `timeoutMs` (consuming the signal).
    bool Wait(uint32_t timeoutMs = kWaitForever);
    bool IsSet() const; // peeks without consuming (for tests)

  private:
    friend int WaitForAnyEvent(Event* const* events, int count, uint32_t timeoutMs);
    bool signalled;
};

// Waits until one of `events` is signalled, consumes that signal and returns
// its index (the lowest signalled index when several are); kWaitTimeout when
// `timeoutMs` pass first, or when `count` is not positive.
int WaitForAnyEvent(Event* const* events, int count, uint32_t timeoutMs = kWaitForever);

} // namespace platform

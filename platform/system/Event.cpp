#include "platform/system/Event.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace platform
{

// One lock and one condition for all events keeps a wait on several events
// simple and free of lost wake-ups; the number of events in the system is small.
static std::mutex& EventLock()
{
    static std::mutex lock;
    return lock;
}

static std::condition_variable& EventChanged()
{
    static std::condition_variable changed;
    return changed;
}

Event::Event(bool initiallySignalled) : signalled(initiallySignalled) {}

Event::~Event() = default;

void Event::Set()
{
    {
        std::lock_guard<std::mutex> guard(EventLock());
        signalled = true;
    }
    EventChanged().notify_all();
}

void Event::Reset()
{
    std::lock_guard<std::mutex> guard(EventLock());
    signalled = false;
}

bool Event::Wait(uint32_t timeoutMs)
{
    Event* self = this;
    return WaitForAnyEvent(&self, 1, timeoutMs) == 0;
}

bool Event::IsSet() const
{
    std::lock_guard<std::mutex> guard(EventLock());
    return signalled;
}

int WaitForAnyEvent(Event* const* events, int count, uint32_t timeoutMs)
{
    if (count <= 0 || !events)
        return kWaitTimeout;
    // The lowest signalled index, its signal consumed; kWaitTimeout for none.
    auto take = [&]
    {
        for (int i = 0; i < count; ++i)
        {
            if (events[i] && events[i]->signalled)
            {
                events[i]->signalled = false;
                return i;
            }
        }
        return kWaitTimeout;
    };
    int index = kWaitTimeout;
    auto signalled = [&] { return (index = take()) != kWaitTimeout; };
    std::unique_lock<std::mutex> guard(EventLock());
    if (timeoutMs == kWaitForever)
        EventChanged().wait(guard, signalled);
    else // the predicate is tried once more at the time-out
        EventChanged().wait_for(guard, std::chrono::milliseconds(timeoutMs), signalled);
    return index;
}

} // namespace platform

// The event-wait thread: runs the handler of each signalled event on a
// thread of its own; errors raised there wait for the main thread.

#include "common/ResourceSystem.h"

#include "common/Errors.h"

#include <algorithm>

SoundNotifyHandler::SoundNotifyHandler() = default;

// A handler destroyed while still registered takes itself out here. After an unregister or
// ReleaseWaitHandlers `owner` is null, and the system is not touched.
SoundNotifyHandler::~SoundNotifyHandler()
{
    if (owner)
        owner->UnregisterWaitHandler(this);
}

// True also when the handler is already registered here; false for null, for one that belongs to
// another system, and when the table is full.
bool ResourceSystem::RegisterWaitHandler(SoundNotifyHandler* handler)
{
    if (!handler)
        return false;
    std::unique_lock<std::mutex> guard(waitLock);
    if (handler->owner)
        return handler->owner == this;
    if (int(waitHandlers.size()) >= kMaxWaitHandlers)
    {
        // The log is written after the lock is dropped, so file access does not hold up the wait
        // thread.
        guard.unlock();
        AppendErrorLog(String("Event-wait thread: more than 63 handlers, registration refused"));
        return false;
    }
    handler->owner = this;
    handler->event = std::make_shared<platform::Event>(false);
    waitHandlers.push_back(handler);
    guard.unlock();
    // Ends the current wait so that the thread rebuilds its list; otherwise the new event would go
    // unnoticed until some other event fired.
    wakeEvent.Set();
    return true;
}

// Taking the handler off the list comes before the wait for a running call. The wait releases the
// lock, and a handler still listed could then be picked for another call.
void ResourceSystem::UnregisterWaitHandler(SoundNotifyHandler* handler)
{
    if (!handler)
        return;
    std::unique_lock<std::mutex> guard(waitLock);
    if (handler->owner != this || !handler->event)
        return;
    waitHandlers.erase(std::remove(waitHandlers.begin(), waitHandlers.end(), handler), waitHandlers.end());
    // A call already running on the wait thread must end before the caller
    // may free the handler; the wait thread itself must not wait for itself.
    if (platform::CurrentThreadId() != waitThread.GetId())
        waitIdle.wait(guard, [&] { return runningHandler != handler; });
    handler->owner = nullptr;
    handler->event.reset();
    guard.unlock();
    wakeEvent.Set();
}

void ResourceSystem::StartWaitThread()
{
    if (waitThread.IsRunning())
        return;
    {
        std::lock_guard<std::mutex> guard(waitLock);
        // Cleared before the start: a flag left from an earlier stop would end the new thread on
        // its first pass.
        stopWaitThread = false;
    }
    waitThread.Start([this] { EventWaitThreadProc(); });
}

void ResourceSystem::StopWaitThread()
{
    if (!waitThread.IsRunning())
        return;
    {
        std::lock_guard<std::mutex> guard(waitLock);
        stopWaitThread = true;
    }
    // The flag alone would not be seen by a thread that is blocked in its wait. Join then lasts
    // until a running OnSignal has returned.
    wakeEvent.Set();
    waitThread.Join();
}

void ResourceSystem::EventWaitThreadProc()
{
    std::vector<std::shared_ptr<platform::Event>> events;
    std::vector<platform::Event*> waitList;
    for (;;)
    {
        events.clear();
        waitList.clear();
        {
            std::lock_guard<std::mutex> guard(waitLock);
            if (stopWaitThread)
                break;
            for (SoundNotifyHandler* handler : waitHandlers)
                events.push_back(handler->event);
        }
        // The snapshot keeps every event alive while it is waited on, even
        // when its handler unregisters meanwhile.
        waitList.push_back(&wakeEvent);
        for (auto& event : events)
            waitList.push_back(event.get());
        int index = platform::WaitForAnyEvent(waitList.data(), int(waitList.size()));
        // Index 0 is the wake event: the list or the stop flag changed, so start over. A negative
        // result is treated the same way. Handler events follow from 1, so index 3 means
        // events[2].
        if (index <= 0)
            continue;
        SoundNotifyHandler* handler = nullptr;
        {
            std::lock_guard<std::mutex> guard(waitLock);
            if (stopWaitThread)
                break;
            // Handlers are looked up again by event, as one may have unregistered during the wait.
            // One that has registered again since then has a new event and does not match the old
            // signal.
            for (SoundNotifyHandler* candidate : waitHandlers)
                if (candidate->event == events[size_t(index - 1)])
                    handler = candidate;
            // Set under the same lock as the lookup: an unregister either comes first and hides
            // the handler, or finds it running and waits.
            runningHandler = handler;
        }
        if (!handler)
            continue;
        std::exception_ptr error;
        try
        {
            // Called without the lock, so OnSignal may itself register or unregister handlers.
            handler->OnSignal();
        }
        catch (...)
        {
            error = std::current_exception();
        }
        {
            std::lock_guard<std::mutex> guard(waitLock);
            runningHandler = nullptr;
            // The first error is kept whole, the later ones are counted:
            // none goes unreported.
            if (error)
            {
                if (!waitThreadError)
                    waitThreadError = error;
                ++waitThreadErrorCount;
            }
        }
        waitIdle.notify_all();
    }
}

bool ResourceSystem::HasWaitThreadError() const
{
    std::lock_guard<std::mutex> guard(waitLock);
    return waitThreadErrorCount > 0;
}

int ResourceSystem::GetWaitThreadErrorCount() const
{
    std::lock_guard<std::mutex> guard(waitLock);
    return waitThreadErrorCount;
}

// Takes the stored error and resets the count in one locked step, then throws outside the lock.
// With a count of 3 the log gets "2 more errors after the first"; with no error the call simply
// returns.
void ResourceSystem::RethrowWaitThreadError()
{
    std::exception_ptr error;
    int count = 0;
    {
        std::lock_guard<std::mutex> guard(waitLock);
        error = waitThreadError;
        count = waitThreadErrorCount;
        waitThreadError = nullptr;
        waitThreadErrorCount = 0;
    }
    if (count > 1)
    {
        String note("Event-wait thread: ");
        note.AppendInt(count - 1);
        note += count == 2 ? " more error after the first" : " more errors after the first";
        AppendErrorLog(note);
    }
    if (error)
        std::rethrow_exception(error);
}

// Does not wait for a running OnSignal, so the wait thread has to be stopped beforehand.
void ResourceSystem::ReleaseWaitHandlers()
{
    // Handlers that outlive the system must not call back into it.
    std::lock_guard<std::mutex> guard(waitLock);
    for (SoundNotifyHandler* handler : waitHandlers)
    {
        handler->owner = nullptr;
        handler->event.reset();
    }
    waitHandlers.clear();
}

int ResourceSystem::GetWaitHandlerCount() const
{
    std::lock_guard<std::mutex> guard(waitLock);
    return int(waitHandlers.size());
}

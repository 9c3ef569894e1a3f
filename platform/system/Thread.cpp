/*
 * Wraps std::thread behind a private Impl and numbers threads from a shared counter. Start
 * launches the body, and Join, also run by the destructor, waits for it and clears the id.
 */
#include "platform/system/Thread.h"

#include <atomic>
#include <system_error>
#include <thread>

namespace platform
{

ThreadId CurrentThreadId()
{
    static std::atomic<ThreadId> next{1};
    thread_local const ThreadId id = next.fetch_add(1);
    return id;
}

struct Thread::Impl
{
    std::thread thread;
    std::atomic<ThreadId> id{0};
};

Thread::Thread() : impl(std::make_unique<Impl>()) {}

Thread::~Thread()
{
    Join();
}

bool Thread::Start(std::function<void()> body)
{
    // A body that has finished still leaves the thread joinable, so Join must come before another
    // Start.
    if (impl->thread.joinable() || !body)
        return false;
    try
    {
        impl->thread = std::thread(
            [this, body = std::move(body)]
            {
                impl->id = CurrentThreadId();
                body();
            });
    }
    catch (const std::system_error&)
    {
        return false;
    }
    return true;
}

void Thread::Join()
{
    if (impl->thread.joinable())
        impl->thread.join();
    impl->id = 0;
}

bool Thread::IsRunning() const
{
    return impl->thread.joinable();
}

ThreadId Thread::GetId() const
{
    return impl->id;
}

} // namespace platform

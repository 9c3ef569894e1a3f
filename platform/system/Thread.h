#pragma once
// Threads: a joinable thread running one function, and thread identities.

#include <cstdint>
#include <functional>
#include <memory>

namespace platform
{

using ThreadId = uint64_t;

// A number naming the calling thread, distinct among live threads, never 0.
ThreadId CurrentThreadId();

class Thread
{
  public:
    Thread();
    ~Thread(); // joins a thread still running
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Starts `body` on a new thread; false when a thread is already running or
    // none could be created.
    bool Start(std::function<void()> body);
    // Waits for the thread to end; nothing happens when none was started.
    void Join();
    bool IsRunning() const; // started and not yet joined
    ThreadId GetId() const; // 0 when not running

  private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

} // namespace platform

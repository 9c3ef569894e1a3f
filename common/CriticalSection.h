#pragma once
// A lock that the same thread may enter again while it holds it (sounds take
// their own lock and then call code that takes it once more).

#include <mutex>

class CriticalSection
{
  public:
    CriticalSection() = default;
    virtual ~CriticalSection() = default;
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    void Enter() { mutex.lock(); }
    void Leave() { mutex.unlock(); }

  private:
    std::recursive_mutex mutex;
};

// Holds a lock (anything with Enter and Leave) from construction to the end
// of the scope.
template <typename Lock> class ScopedEnter
{
  public:
    explicit ScopedEnter(Lock& held) : lock(held) { lock.Enter(); }
    ~ScopedEnter() { lock.Leave(); }
    ScopedEnter(const ScopedEnter&) = delete;
    ScopedEnter& operator=(const ScopedEnter&) = delete;

  private:
    Lock& lock;
};

using CriticalSectionLock = ScopedEnter<CriticalSection>;

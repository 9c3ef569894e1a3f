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

// Holds a CriticalSection from construction to the end of the scope.
class CriticalSectionLock
{
  public:
    explicit CriticalSectionLock(CriticalSection& held) : section(held) { section.Enter(); }
    ~CriticalSectionLock() { section.Leave(); }
    CriticalSectionLock(const CriticalSectionLock&) = delete;
    CriticalSectionLock& operator=(const CriticalSectionLock&) = delete;

  private:
    CriticalSection& section;
};

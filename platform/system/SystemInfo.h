#pragma once
// What the statistics' hardware text tells of the machine: the system's
// version, the processor, the memory, a cycle counter to measure the
// processor's clock with, and a time-critical priority to measure it under.
// Numbers the system does not tell stay 0; none is made up.

#include <cstdint>
#include <string>

namespace platform
{

struct OsVersion
{
    uint32_t major = 0;
    uint32_t minor = 0;
    uint32_t build = 0;
    uint32_t servicePackMajor = 0; // this system has no service packs: always 0
    uint32_t servicePackMinor = 0;
};

// The kernel's release ("6.1.0-18-amd64": 6, 1, 0); false when it cannot be read.
bool GetOsVersion(OsVersion& version);
// The leading "major.minor[.build]" of a release text.
bool ParseOsRelease(const char* release, OsVersion& version);

// Processor architectures under the numbers the hardware text has always used.
namespace ProcessorArchitecture
{
constexpr uint32_t X86 = 0;
constexpr uint32_t Arm = 5;
constexpr uint32_t X64 = 9;
constexpr uint32_t Arm64 = 12;
constexpr uint32_t Unknown = 0xFFFF;
} // namespace ProcessorArchitecture

struct ProcessorInfo
{
    uint32_t architecture = ProcessorArchitecture::Unknown;
    uint64_t activeMask = 0; // the processors this process may run on (the first 64)
    uint32_t count = 0;      // processors online
    uint32_t type = 0;       // 586 for x86, 8664 for x64, else 0
    uint32_t level = 0;      // x86: the family
    uint32_t revision = 0;   // x86: model << 8 | stepping
};

ProcessorInfo GetProcessorInfo();
// The family (level) and model << 8 | stepping (revision) of an x86 processor
// signature (the value of its identification leaf 1).
void DecodeX86Signature(uint32_t signature, uint32_t& level, uint32_t& revision);

// Bytes.
struct MemoryStatus
{
    uint64_t availablePhysical = 0;
    uint64_t totalPhysical = 0;
    // The address space of this process: its limit, and what it has not taken yet.
    uint64_t availableVirtual = 0;
    uint64_t totalVirtual = 0;
};

MemoryStatus GetMemoryStatus();
// MemTotal and MemAvailable (MemFree on kernels without it) of a /proc/meminfo text, in
// bytes; false when MemTotal is missing.
bool ParseMeminfo(const std::string& text, uint64_t& total, uint64_t& available);

// The processor's cycle counter; 0 where there is none to read.
uint64_t ReadCycleCounter();

// The process's niceness and the calling thread's scheduling policy and priority.
struct Scheduling
{
    int niceness = 0;
    int policy = 0;
    int priority = 0;
    bool operator==(const Scheduling&) const = default;
};
Scheduling CurrentScheduling();

// Raises the process and the calling thread as high as the system lets them
// while it lives (a plain user may not raise them at all), and puts both back.
class TimeCriticalScope
{
  public:
    TimeCriticalScope();
    ~TimeCriticalScope();
    TimeCriticalScope(const TimeCriticalScope&) = delete;
    TimeCriticalScope& operator=(const TimeCriticalScope&) = delete;
    // Whether anything could be raised.
    bool IsRaised() const { return niceRaised || scheduleRaised; }

  private:
    int niceness = 0;
    bool niceRaised = false;
    int policy = 0;
    int threadPriority = 0;
    bool scheduleRaised = false;
};

// The login name of the user running the program (from the user database,
// not the environment), at most 128 bytes; empty when it cannot be told.
std::string GetLoginName();

} // namespace platform

/*
 * Gathers facts about the machine from uname, sysconf, CPUID, /proc and the user database. Text
 * parsing is kept apart from the system calls: GetOsVersion and GetMemoryStatus fetch, while
 * ParseOsRelease and ParseMeminfo work on the text handed to them. TimeCriticalScope holds state
 * between calls, saving the old scheduling so that its destructor can put it back.
 */
#include "platform/system/SystemInfo.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include <pthread.h>
#include <pwd.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <x86intrin.h>
#endif

namespace platform
{

namespace
{

// The digits at `p` (moved past them); false when none stand there.
bool TakeNumber(const char*& p, uint32_t& value)
{
    if (*p < '0' || *p > '9')
        return false;
    uint64_t v = 0;
    // Clamping at each digit keeps v * 10 within 64 bits, so an overlong number ends as 0xFFFFFFFF
    // instead of wrapping.
    for (; *p >= '0' && *p <= '9'; ++p)
        v = std::min<uint64_t>(v * 10 + uint64_t(*p - '0'), 0xFFFFFFFFu);
    value = uint32_t(v);
    return true;
}

std::string ReadText(const char* path)
{
    // Read as a stream because /proc files report no useful size; a file that cannot be opened
    // gives an empty text.
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The kB value of "Key:   123 kB" in a /proc text; false when the key is missing.
bool KilobyteField(const std::string& text, const char* key, uint64_t& bytes)
{
    // The leading line break ties the key to the start of a line, so "MemFree" cannot match inside
    // a longer name; adding one to the text lets the first line match too.
    const std::string label = std::string("\n") + key + ":";
    size_t at = ("\n" + text).find(label);
    if (at == std::string::npos)
        return false;
    at += label.size() - 1; // past the key in `text` (the "\n" added in front is not in it)
    bytes = std::strtoull(text.c_str() + at, nullptr, 10) << 10;
    return true;
}

// The user half of the address space, from the processor's virtual address bits; 0 when
// the system does not tell them.
uint64_t UserAddressSpace()
{
    const std::string cpu = ReadText("/proc/cpuinfo");
    const size_t at = cpu.find("bits physical, ");
    if (at == std::string::npos)
        return 0;
    const unsigned bits = unsigned(std::strtoul(cpu.c_str() + at + 15, nullptr, 10));
    // With 48 virtual bits this gives 1 << 47, which is 128 TiB. The range check keeps the shift
    // within 64 bits and turns an unreadable number into 0.
    return bits >= 2 && bits <= 64 ? uint64_t(1) << (bits - 1) : 0;
}

} // namespace

bool ParseOsRelease(const char* release, OsVersion& version)
{
    OsVersion v;
    const char* p = release ? release : "";
    // Parsing goes into a local, so `version` stays untouched on failure. The build is optional:
    // "6.1" gives 6, 1, 0.
    if (!TakeNumber(p, v.major) || *p++ != '.' || !TakeNumber(p, v.minor))
        return false;
    if (*p == '.')
    {
        ++p;
        TakeNumber(p, v.build);
    }
    version = v;
    return true;
}

bool GetOsVersion(OsVersion& version)
{
    utsname names{};
    return uname(&names) == 0 && ParseOsRelease(names.release, version);
}

void DecodeX86Signature(uint32_t signature, uint32_t& level, uint32_t& revision)
{
    // Example: 0x906EA has stepping 0xA, model 0xE, family 6 and extended model 9, so level is 6
    // and revision 0x9E0A. For 0x800F11 the extended family 8 is added to 0xF, giving level 23.
    const uint32_t stepping = signature & 0xF;
    uint32_t model = (signature >> 4) & 0xF;
    uint32_t family = (signature >> 8) & 0xF;
    // The extended fields count only for the families that use them.
    if (family == 0x6 || family == 0xF)
        model |= ((signature >> 16) & 0xF) << 4;
    if (family == 0xF)
        family += (signature >> 20) & 0xFF;
    level = family;
    revision = model << 8 | stepping;
}

ProcessorInfo GetProcessorInfo()
{
    ProcessorInfo info;
#if defined(__x86_64__)
    info.architecture = ProcessorArchitecture::X64;
    info.type = 8664;
#elif defined(__i386__)
    info.architecture = ProcessorArchitecture::X86;
    info.type = 586;
#elif defined(__aarch64__)
    info.architecture = ProcessorArchitecture::Arm64;
#elif defined(__arm__)
    info.architecture = ProcessorArchitecture::Arm;
#endif
#if defined(__x86_64__) || defined(__i386__)
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx))
        DecodeX86Signature(eax, info.level, info.revision);
#endif
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    info.count = online > 0 ? uint32_t(online) : 0;
    cpu_set_t set;
    CPU_ZERO(&set);
    // Pid 0 means the calling thread; when the call fails the mask stays 0.
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        for (int i = 0; i < 64; ++i)
            if (CPU_ISSET(i, &set))
                info.activeMask |= uint64_t(1) << i;
    return info;
}

bool ParseMeminfo(const std::string& text, uint64_t& total, uint64_t& available)
{
    if (!KilobyteField(text, "MemTotal", total))
        return false;
    if (!KilobyteField(text, "MemAvailable", available) && !KilobyteField(text, "MemFree", available))
        available = 0;
    return true;
}

MemoryStatus GetMemoryStatus()
{
    MemoryStatus status;
    if (!ParseMeminfo(ReadText("/proc/meminfo"), status.totalPhysical, status.availablePhysical))
    {
        struct sysinfo s
        {
        };
        if (sysinfo(&s) == 0)
        {
            status.totalPhysical = uint64_t(s.totalram) * s.mem_unit;
            status.availablePhysical = uint64_t(s.freeram) * s.mem_unit;
        }
    }
    rlimit limit{};
    // A limit set on the process counts before the processor's own address width.
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        status.totalVirtual = uint64_t(limit.rlim_cur);
    else
        status.totalVirtual = UserAddressSpace();
    uint64_t used = 0;
    // VmSize can exceed a limit lowered later, so the difference stops at 0 instead of wrapping.
    if (status.totalVirtual && KilobyteField(ReadText("/proc/self/status"), "VmSize", used))
        status.availableVirtual = used < status.totalVirtual ? status.totalVirtual - used : 0;
    return status;
}

uint64_t ReadCycleCounter()
{
#if defined(__x86_64__) || defined(__i386__)
    return __rdtsc();
#else
    return 0;
#endif
}

Scheduling CurrentScheduling()
{
    Scheduling s;
    s.niceness = getpriority(PRIO_PROCESS, 0);
    sched_param param{};
    if (pthread_getschedparam(pthread_self(), &s.policy, &param) == 0)
        s.priority = param.sched_priority;
    return s;
}

TimeCriticalScope::TimeCriticalScope()
{
    // -1 is a valid niceness, so only errno tells it from a failure; it must be cleared first.
    errno = 0;
    niceness = getpriority(PRIO_PROCESS, 0);
    if (errno == 0 && setpriority(PRIO_PROCESS, 0, -20) == 0)
        niceRaised = true;
    sched_param param{};
    if (pthread_getschedparam(pthread_self(), &policy, &param) == 0)
    {
        threadPriority = param.sched_priority;
        sched_param highest{};
        highest.sched_priority = sched_get_priority_max(SCHED_FIFO);
        scheduleRaised = pthread_setschedparam(pthread_self(), SCHED_FIFO, &highest) == 0;
    }
}

TimeCriticalScope::~TimeCriticalScope()
{
    // Each setting is restored only if the constructor changed it. The scope must end on the
    // thread that began it, because pthread_self() is asked again here.
    if (scheduleRaised)
    {
        sched_param param{};
        param.sched_priority = threadPriority;
        pthread_setschedparam(pthread_self(), policy, &param);
    }
    if (niceRaised)
        setpriority(PRIO_PROCESS, 0, niceness);
}

std::string GetLoginName()
{
    constexpr size_t kLimit = 128;
    passwd entry{};
    passwd* found = nullptr;
    char buffer[4096];
    if (getpwuid_r(geteuid(), &entry, buffer, sizeof buffer, &found) != 0 || !found || !found->pw_name)
        return std::string();
    // pw_name points into the local buffer, so the name is copied out before returning.
    std::string name = found->pw_name;
    if (name.size() > kLimit)
        name.resize(kLimit);
    return name;
}

} // namespace platform

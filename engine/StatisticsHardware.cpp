// The hardware text of the error reports: system, processor, memory and the
// graphics adapter.

#include "engine/Statistics.h"

#include "common/directx/HardwareReport.h"
#include "engine/GameEngine.h"
#include "platform/system/SystemInfo.h"

#include <cstdio>

// Formats each part into one line buffer and appends it before the buffer is used again. The
// system part is left out when its version cannot be had; the others are added in a fixed order.
String BuildHardwareSpecs(GameEngine& game)
{
    String text;
    char line[256];
    platform::OsVersion os;
    if (platform::GetOsVersion(os))
    {
        std::snprintf(line, sizeof(line), "OS:%u.%u-%u-%u.%u; ", os.major, os.minor, os.build, os.servicePackMajor,
                      os.servicePackMinor);
        text += line;
    }
    const platform::ProcessorInfo cpu = platform::GetProcessorInfo();
    // The mask is cast because a variadic call does not convert it to the type that %llx expects.
    std::snprintf(line, sizeof(line), "CPU:%u-%llx-%u-%x-%u-%x-%u; ", cpu.architecture,
                  static_cast<unsigned long long>(cpu.activeMask), cpu.count, cpu.type, cpu.level, cpu.revision,
                  MeasureCpuMhz());
    text += line;
    const platform::MemoryStatus memory = platform::GetMemoryStatus();
    // Shifting by 20 divides by 1048576, so 8589934592 is printed as 8192.
    std::snprintf(line, sizeof(line), "MEM:%lluof%llu-%lluof%llu; ",
                  static_cast<unsigned long long>(memory.availablePhysical >> 20),
                  static_cast<unsigned long long>(memory.totalPhysical >> 20),
                  static_cast<unsigned long long>(memory.availableVirtual >> 20),
                  static_cast<unsigned long long>(memory.totalVirtual >> 20));
    text += line;
    if (GraphicsSystem* graphics = game.GetGraphicsSystem())
        text += BuildVideoReport(*graphics);
    else
    {
        // Lives only until its report has been appended; the game is not given this object.
        GraphicsSystem temporary;
        text += BuildVideoReport(temporary);
    }
    return text;
}

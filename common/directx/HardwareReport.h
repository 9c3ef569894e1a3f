#pragma once
// The one-line description of the display adapter that the statistics report
// carries: the adapter, its video memory, the desktop format, the depth
// formats it accepts and its capabilities.

#include "common/String.h"
#include "common/directx/Graphics.h"
#include "platform/d3d/Device.h"

// The parts of the report. Each is the empty text without a driver or when
// the driver's answer to its query is a failure.
// "<description> <driver> <release major>.<release minor>"
String FormatAdapterText(platform::d3d::Driver* driver);
// "<free>of<total>" in megabytes, of the kind of memory with the smallest known total
// ("0of0" when no total is known).
String GetVideoMemoryText(platform::d3d::Driver* driver);
// The desktop's format as its number.
String FormatDesktopFormat(platform::d3d::Driver* driver);
// "<mask>-<mask>" in hexadecimal: the depth formats D24S8, D24X4S4, D15S1, D32, D24X8
// and D16 (bits 0 to 5) accepted with the desktop format, then with R5G6B5.
String FormatDepthFormats(platform::d3d::Driver* driver);
// The caps, one labelled value after another.
String FormatCapsReport(platform::d3d::Driver* driver);

// "VID:...; VIDMEM:...; D3DFORMAT:...; DepthFormats:...; VIDCAPS:...;" of the
// holder's driver, or, while the holder has none, of a temporary driver made
// by `makeTemporary` (the default driver when empty) and released before
// returning.
String BuildVideoReport(const GraphicsSystem& holder,
                        const GraphicsSystem::DriverFactory& makeTemporary = GraphicsSystem::DriverFactory());

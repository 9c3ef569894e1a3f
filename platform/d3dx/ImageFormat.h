#pragma once
// Pixel formats of decoded images are the device's formats; this adds the
// kinds of image files.

#include "platform/d3d/DeviceEnums.h"

#include <cstdint>

namespace platform::d3dx
{

using d3d::Format;
using d3d::ResourceType;

enum class ImageFileFormat : uint32_t
{
    Bmp = 0,
    Jpg = 1,
    Tga = 2,
    Png = 3,
    Dds = 4,
};

} // namespace platform::d3dx

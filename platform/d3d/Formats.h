#pragma once
// Sizes and layouts of formats and flexible vertex formats, and a decoder of
// block-compressed images, shared by both devices and the texture loaders.

#include "platform/d3d/DeviceEnums.h"

#include <cstddef>
#include <cstdint>

namespace platform::d3d
{

// Bytes per pixel of an uncompressed format; 0 for compressed, depth-only or unknown formats.
uint32_t BytesPerPixel(Format format);
bool IsCompressed(Format format);
bool IsDepthFormat(Format format);
bool HasStencil(Format format);
// A texture or surface format the devices can hold (colour, alpha or compressed).
bool IsTextureFormat(Format format);
// Bytes of one row (one row of 4x4 blocks for compressed formats).
uint32_t RowPitch(Format format, uint32_t width);
// Rows of the memory image (block rows for compressed formats).
uint32_t RowCount(Format format, uint32_t height);
// Bytes of a whole level.
uint32_t LevelSize(Format format, uint32_t width, uint32_t height);
// Levels of a full chain down to 1x1.
uint32_t FullChainLevels(uint32_t width, uint32_t height);

// Where each member of a vertex of a flexible vertex format sits (offsets in bytes, -1 when absent).
struct FvfLayout
{
    uint32_t stride = 0;
    bool valid = false;
    bool rhw = false;          // pre-transformed position (x, y, z, rhw)
    uint32_t blendWeights = 0; // 0 to 5 floats after x, y, z
    int32_t normal = -1;
    int32_t pointSize = -1;
    int32_t diffuse = -1;
    int32_t specular = -1;
    uint32_t texCount = 0;
    int32_t texOffset[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    uint32_t texSize[8] = {0, 0, 0, 0, 0, 0, 0, 0}; // floats per set
};

FvfLayout DecodeFvf(uint32_t fvf);
// 0 when the code is not a valid format.
uint32_t FvfStride(uint32_t fvf);

// Channels of 5 and 6 bits widened to 8 by repeating their top bits.
constexpr uint32_t Widen5(uint32_t v)
{
    return (v << 3) | (v >> 2);
}
constexpr uint32_t Widen6(uint32_t v)
{
    return (v << 2) | (v >> 4);
}
// An R5G6B5 colour as opaque 0xAARRGGBB.
constexpr uint32_t Rgb565ToArgb(uint16_t c)
{
    return 0xFF000000u | Widen5(uint32_t(c) >> 11) << 16 | Widen6((uint32_t(c) >> 5) & 0x3F) << 8 |
           Widen5(uint32_t(c) & 0x1F);
}

// Decodes a DXT1/2/3/4/5 image to 32-bit pixels (bytes B, G, R, A), rows top first.
// src holds RowCount rows of RowPitch bytes; dst holds width x height pixels.
void DecodeCompressed(Format format, const uint8_t* src, uint32_t width, uint32_t height, uint8_t* dstBgra);

} // namespace platform::d3d

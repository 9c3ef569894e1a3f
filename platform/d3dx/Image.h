#pragma once
// Image files decoded from memory into CPU images: DDS by our own reader,
// JPEG, PNG, BMP and TGA through stb_image. The file kind is told by its
// first bytes, never by a name. Rows are stored top row first.

#include "platform/d3dx/ImageFormat.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform::d3dx
{

// What a file holds, read from its header only.
struct ImageInfo
{
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t depth = 1;
    uint32_t mipLevels = 1;
    Format format = Format::Unknown; // the file's own pixel format
    ResourceType resourceType = ResourceType::Texture;
    ImageFileFormat fileFormat = ImageFileFormat::Bmp;
};

// One decoded picture (the first mip level of a DDS). `pitch` is the byte
// distance between rows; for block-compressed formats a "row" is one row of
// 4x4 blocks.
struct Image
{
    uint32_t width = 0;
    uint32_t height = 0;
    Format format = Format::Unknown;
    uint32_t pitch = 0;
    std::vector<uint8_t> pixels;
};

// Largest side accepted from any file.
constexpr uint32_t kMaxImageSide = 8192;
// Most pixels accepted from a file that is decoded (JPEG, PNG, BMP, TGA):
// a DDS file holds its pixels as they are, the others may unpack far more.
constexpr uint64_t kMaxDecodedPixels = 4096 * 4096;

// Header only. False (info untouched) for an unknown or malformed file.
bool ReadImageInfo(const void* data, size_t size, ImageInfo* info);

// Whole first level. DDS data keeps its own format (compressed blocks stay
// compressed); stb-decoded files come out as A8R8G8B8 when the file has
// alpha, else X8R8G8B8 with alpha bytes 0xFF. False for anything malformed,
// truncated or unsupported; nothing outside [data, data + size) is read.
bool DecodeImage(const void* data, size_t size, Image* image, ImageInfo* info = nullptr);

// Bytes a row of `width` pixels takes (a row of blocks for DXT formats);
// 0 for a format this layer cannot hold.
uint32_t ImageRowBytes(Format format, uint32_t width);
// Number of rows the pixel data has (rows of blocks for DXT formats).
uint32_t ImageRowCount(Format format, uint32_t height);
bool IsCompressedFormat(Format format);
// Formats that ConvertImageRect can read (every format DecodeImage gives).
bool IsReadableFormat(Format format);
// Formats that ConvertImageRect can write (the uncompressed ones).
bool IsWritableFormat(Format format);

// Copies the rectangle (srcX, srcY, width, height) of `src` to (dstX, dstY)
// of a destination surface in `dstFormat` with `dstPitch`, converting pixel
// formats (missing colour reads as 0, missing alpha as opaque). When
// `colorKey` is not 0, source pixels equal to it (as A8R8G8B8) become
// transparent black. The caller clips the rectangle to both surfaces. A
// compressed destination needs the same format and block-aligned
// coordinates (blocks are copied). False when the formats cannot be
// converted.
bool ConvertImageRect(const Image& src, uint32_t srcX, uint32_t srcY, uint32_t width, uint32_t height,
                      uint8_t* dst, uint32_t dstPitch, Format dstFormat, uint32_t dstX, uint32_t dstY,
                      uint32_t colorKey = 0);

// The image turned into A8R8G8B8 (B, G, R, A bytes), e.g. DXT blocks
// decoded. False for an unreadable format.
bool ConvertImageToArgb(const Image& src, Image* out);

} // namespace platform::d3dx

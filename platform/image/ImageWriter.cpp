/*
 * Encodes BGRA pixels as JPEG or BMP into a byte vector and, on request, saves that vector as a
 * file. The encoders check the picture's size first and return false with an empty vector when it
 * is refused. The file writers encode completely in memory before they touch the disk, so a failed
 * encoding leaves an existing file as it was.
 */
#include "platform/image/ImageWriter.h"

// Private copy of the writer: its functions stay local to this file, so a
// program that has its own copy links as well.
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#include <stb_image_write.h>
#pragma GCC diagnostic pop

#include "platform/system/FileSystem.h"

#include <cstring>

namespace platform
{

namespace
{
// Called by stb repeatedly with successive pieces of the JPEG; context is the output vector passed
// to stbi_write_jpg_to_func.
void Append(void* context, void* data, int size)
{
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    const auto* bytes = static_cast<const uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}
} // namespace

bool EncodeJpeg(std::vector<uint8_t>& out, const uint8_t* bgra, int width, int height, int quality)
{
    out.clear();
    // JPEG stores width and height in 16-bit fields, hence the limit of 65535.
    if (bgra == nullptr || width <= 0 || height <= 0 || width > 65535 || height > 65535)
        return false;
    std::vector<uint8_t> rgb(size_t(width) * size_t(height) * 3);
    for (size_t i = 0, n = size_t(width) * size_t(height); i < n; ++i)
    {
        // Swaps blue and red, since stb expects R, G, B; the fourth source byte is skipped.
        rgb[i * 3 + 0] = bgra[i * 4 + 2];
        rgb[i * 3 + 1] = bgra[i * 4 + 1];
        rgb[i * 3 + 2] = bgra[i * 4 + 0];
    }
    if (quality < 1)
        quality = 1;
    if (quality > 100)
        quality = 100;
    return stbi_write_jpg_to_func(&Append, &out, width, height, 3, rgb.data(), quality) != 0 && !out.empty();
}

bool WriteJpeg(const std::string& path, const uint8_t* bgra, int width, int height, int quality)
{
    std::vector<uint8_t> bytes;
    return EncodeJpeg(bytes, bgra, width, height, quality) &&
           WriteFileReplacing(path, bytes.data(), bytes.size());
}

namespace
{
// Writes byte by byte, so the result does not depend on the machine's byte order or on the
// alignment of p.
void PutLittle16(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

void PutLittle32(uint8_t* p, uint32_t v)
{
    PutLittle16(p, v);
    PutLittle16(p + 2, v >> 16);
}
} // namespace

bool EncodeBmp(std::vector<uint8_t>& out, const uint8_t* bgra, int width, int height)
{
    out.clear();
    // The sizes are 32-bit fields of the headers.
    constexpr uint64_t kMaxImageBytes = 0xFFFFFFFFu - kBmpHeaderSize;
    // The product is formed in 64 bits, where even two maximal ints times 4 still fit, so the
    // comparison cannot be fooled by a wrapped value.
    if (bgra == nullptr || width <= 0 || height <= 0 ||
        uint64_t(width) * uint64_t(height) * 4 > kMaxImageBytes)
        return false;
    const size_t rowBytes = size_t(width) * 4;
    const auto imageSize = uint32_t(rowBytes * size_t(height));
    // The zero fill also supplies the header fields that are not written below.
    out.assign(kBmpHeaderSize + size_t(imageSize), 0);
    uint8_t* h = out.data();
    PutLittle16(h + 0, 0x4D42); // "BM"
    PutLittle32(h + 2, kBmpHeaderSize + imageSize);
    PutLittle32(h + 10, kBmpHeaderSize);
    PutLittle32(h + 14, 40);
    PutLittle32(h + 18, uint32_t(width));
    PutLittle32(h + 22, uint32_t(height)); // positive: rows bottom first
    PutLittle16(h + 26, 1);                // planes
    PutLittle16(h + 28, 32);               // bits per pixel
    PutLittle32(h + 34, imageSize);        // compression (offset 30) stays 0: none
    // Mirrors the row order: with height 3, source row 0 lands in slot 2 and row 2 in slot 0. Rows
    // of 4-byte pixels already meet BMP's 4-byte row alignment, so no padding is needed.
    for (int y = 0; y < height; ++y)
        std::memcpy(h + kBmpHeaderSize + size_t(height - 1 - y) * rowBytes, bgra + size_t(y) * rowBytes,
                    rowBytes);
    return true;
}

bool WriteBmp(const std::string& path, const uint8_t* bgra, int width, int height)
{
    std::vector<uint8_t> bytes;
    return EncodeBmp(bytes, bgra, width, height) && WriteFileReplacing(path, bytes.data(), bytes.size());
}

} // namespace platform

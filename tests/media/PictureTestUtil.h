#pragma once
// Whole frames for picture tests: the back buffer read out, reference
// pictures written as PNG and read back, and a tolerant comparison. Pixels
// are 0x00RRGGBB, rows top first.

#include "common/directx/Graphics.h"
#include "platform/d3d/GlDevice.h"
#include "platform/d3dx/Image.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace picture_test
{

inline std::string ReadBytes(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The back buffer; 0xDEADBEEF pixels when it cannot be read.
inline std::vector<uint32_t> ReadBackBuffer(Graphics& graphics, int width, int height)
{
    namespace d3d = platform::d3d;
    std::vector<uint32_t> out(size_t(width) * size_t(height), 0xDEADBEEF);
    std::shared_ptr<d3d::Surface> back;
    graphics.GetDevice()->GetBackBuffer(back);
    d3d::LockedRect r;
    if (back == nullptr || d3d::Failed(back->LockRect(r, nullptr, d3d::LockFlag::ReadOnly)))
        return out;
    for (int y = 0; y < height; ++y)
    {
        const uint8_t* row = static_cast<const uint8_t*>(r.bits) + size_t(y) * size_t(r.pitch);
        for (int x = 0; x < width; ++x)
            out[size_t(y) * size_t(width) + size_t(x)] =
                uint32_t(row[x * 4 + 2]) << 16 | uint32_t(row[x * 4 + 1]) << 8 | row[x * 4];
    }
    back->UnlockRect();
    return out;
}

// ---- a small PNG writer (RGB, 8 bits, every row filtered by its left neighbour)

inline void PutBig32(std::string& out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out += char((v >> shift) & 0xFF);
}

inline void PutChunk(std::string& out, const char* type, const std::string& data)
{
    PutBig32(out, uint32_t(data.size()));
    const std::string typed = std::string(type, 4) + data;
    out += typed;
    PutBig32(out, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(typed.data()), uInt(typed.size()))));
}

inline bool WritePng(const std::filesystem::path& path, const std::vector<uint32_t>& rgb, int width, int height)
{
    std::string raw;
    raw.reserve(size_t(height) * (size_t(width) * 3 + 1));
    for (int y = 0; y < height; ++y)
    {
        raw += char(1); // Sub
        for (int x = 0; x < width; ++x)
        {
            const uint32_t p = rgb[size_t(y) * size_t(width) + size_t(x)];
            const uint32_t left = x > 0 ? rgb[size_t(y) * size_t(width) + size_t(x - 1)] : 0;
            for (int shift : {16, 8, 0})
                raw += char(uint8_t(((p >> shift) & 0xFF) - ((left >> shift) & 0xFF)));
        }
    }
    uLongf packedSize = compressBound(uLong(raw.size()));
    std::string packed(packedSize, '\0');
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(raw.data()),
                  uLong(raw.size()), Z_BEST_COMPRESSION) != Z_OK)
        return false;
    packed.resize(packedSize);
    std::string header;
    PutBig32(header, uint32_t(width));
    PutBig32(header, uint32_t(height));
    header += std::string("\x08\x02\x00\x00\x00", 5); // 8 bits, RGB, deflate, standard filters, no interlace
    std::string file = "\x89PNG\r\n\x1a\n";
    PutChunk(file, "IHDR", header);
    PutChunk(file, "IDAT", packed);
    PutChunk(file, "IEND", std::string());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(file.data(), std::streamsize(file.size()));
    return bool(out);
}

// Empty when the file cannot be read.
inline std::vector<uint32_t> ReadPicture(const std::filesystem::path& path, int& width, int& height)
{
    const std::string bytes = ReadBytes(path);
    platform::d3dx::Image image;
    platform::d3dx::Image argb;
    if (bytes.empty() || !platform::d3dx::DecodeImage(bytes.data(), bytes.size(), &image) ||
        !platform::d3dx::ConvertImageToArgb(image, &argb))
        return {};
    width = int(argb.width);
    height = int(argb.height);
    std::vector<uint32_t> out(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const uint8_t* p = &argb.pixels[size_t(y) * argb.pitch + size_t(x) * 4];
            out[size_t(y) * size_t(width) + size_t(x)] = uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
        }
    return out;
}

// The largest difference of one channel between two pixels.
inline int ChannelDistance(uint32_t a, uint32_t b)
{
    int worst = 0;
    for (int shift : {16, 8, 0})
        worst = std::max(worst, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
    return worst;
}

// Rasterisers may differ by a little on edges and in rounding: the pixels
// that differ by more than `tolerance` levels in a channel.
inline int CountDifferingPixels(const std::vector<uint32_t>& shown, const std::vector<uint32_t>& expected,
                                int tolerance = 24)
{
    int differing = 0;
    for (size_t i = 0; i < shown.size() && i < expected.size(); ++i)
        differing += ChannelDistance(shown[i], expected[i]) > tolerance;
    return differing + int(std::max(shown.size(), expected.size()) - std::min(shown.size(), expected.size()));
}

} // namespace picture_test

#pragma once
// Small image files built in memory for the image and texture tests.

#include <cstdint>
#include <cstring>
#include <vector>

namespace imagetest
{

struct DdsPixelFormat
{
    uint32_t flags, fourCC, bits, r, g, b, a;
};

constexpr uint32_t kAlphaPixels = 0x1, kAlpha = 0x2, kFourCC = 0x4, kRgb = 0x40;

inline constexpr DdsPixelFormat kArgb8{kRgb | kAlphaPixels, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000};
inline constexpr DdsPixelFormat kXrgb8{kRgb, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0};
inline constexpr DdsPixelFormat kA8{kAlpha, 0, 8, 0, 0, 0, 0xFF};
inline constexpr DdsPixelFormat kR5G6B5{kRgb, 0, 16, 0xF800, 0x7E0, 0x1F, 0};
inline constexpr DdsPixelFormat kA1R5G5B5{kRgb | kAlphaPixels, 0, 16, 0x7C00, 0x3E0, 0x1F, 0x8000};
inline constexpr DdsPixelFormat kA4R4G4B4{kRgb | kAlphaPixels, 0, 16, 0xF00, 0xF0, 0xF, 0xF000};

constexpr uint32_t FourCC(const char* s)
{
    return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
           uint32_t(uint8_t(s[3])) << 24;
}

inline DdsPixelFormat Compressed(const char* code)
{
    return {kFourCC, FourCC(code), 0, 0, 0, 0, 0};
}

inline void Put32(std::vector<uint8_t>& out, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out[at + i] = uint8_t(v >> (8 * i));
}

// A DDS file: 128 bytes of magic and header, then `data` as given.
inline std::vector<uint8_t> MakeDds(uint32_t width, uint32_t height, const DdsPixelFormat& pf,
                                    const std::vector<uint8_t>& data, uint32_t mipCount = 0)
{
    std::vector<uint8_t> out(128 + data.size(), 0);
    std::memcpy(out.data(), "DDS ", 4);
    Put32(out, 4, 124);
    Put32(out, 8, 0x1007 | (mipCount ? 0x20000u : 0u)); // caps, height, width, pixel format (+ mip count)
    Put32(out, 12, height);
    Put32(out, 16, width);
    Put32(out, 28, mipCount);
    Put32(out, 76, 32);
    Put32(out, 80, pf.flags);
    Put32(out, 84, pf.fourCC);
    Put32(out, 88, pf.bits);
    Put32(out, 92, pf.r);
    Put32(out, 96, pf.g);
    Put32(out, 100, pf.b);
    Put32(out, 104, pf.a);
    Put32(out, 108, 0x1000); // a texture
    if (!data.empty())
        std::memcpy(out.data() + 128, data.data(), data.size());
    return out;
}

inline std::vector<uint8_t> Le32(std::initializer_list<uint32_t> values)
{
    std::vector<uint8_t> out;
    for (uint32_t v : values)
        for (int i = 0; i < 4; ++i)
            out.push_back(uint8_t(v >> (8 * i)));
    return out;
}

inline std::vector<uint8_t> Le16(std::initializer_list<uint16_t> values)
{
    std::vector<uint8_t> out;
    for (uint16_t v : values)
    {
        out.push_back(uint8_t(v));
        out.push_back(uint8_t(v >> 8));
    }
    return out;
}

inline void PutBe32(std::vector<uint8_t>& out, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out[at + i] = uint8_t(v >> (24 - 8 * i));
}

// The CRC of PNG chunks.
inline uint32_t Crc32(const uint8_t* p, size_t n)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i)
    {
        crc ^= p[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

// The signature and header chunk of an 8-bit RGB PNG, and nothing after:
// its size reads, its pixels never decode.
inline std::vector<uint8_t> PngHeaderOnly(uint32_t width, uint32_t height)
{
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    out.resize(33, 0);
    PutBe32(out, 16, width);
    PutBe32(out, 20, height);
    out[24] = 8; // bits a sample
    out[25] = 2; // RGB
    PutBe32(out, 29, Crc32(out.data() + 12, 17));
    return out;
}

// A pixel of a decoded 32-bit image as 0xAARRGGBB.
inline uint32_t PixelAt(const std::vector<uint8_t>& pixels, uint32_t pitch, uint32_t x, uint32_t y)
{
    const uint8_t* p = pixels.data() + size_t(y) * pitch + size_t(x) * 4;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

} // namespace imagetest

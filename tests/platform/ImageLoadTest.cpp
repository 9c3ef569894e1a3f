#include "platform/d3dx/Image.h"

#include "ImageLoadTestUtil.h"

#include <gtest/gtest.h>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb_image_write.h>
#pragma GCC diagnostic pop

#include <cstdlib>
#include <cstring>
#include <string>

using namespace platform::d3dx;
using namespace imagetest;

namespace
{

Image MustDecode(const std::vector<uint8_t>& file, ImageInfo* info = nullptr)
{
    Image image;
    EXPECT_TRUE(DecodeImage(file.data(), file.size(), &image, info));
    return image;
}

Image ToArgb(const Image& image)
{
    Image argb;
    EXPECT_TRUE(ConvertImageToArgb(image, &argb));
    return argb;
}

uint32_t ArgbAt(const Image& argb, uint32_t x, uint32_t y)
{
    return PixelAt(argb.pixels, argb.pitch, x, y);
}

void ExpectArgbNear(uint32_t actual, uint32_t expected, int tolerance, const std::string& what)
{
    for (int shift = 0; shift < 32; shift += 8)
        EXPECT_NEAR(int((actual >> shift) & 0xFF), int((expected >> shift) & 0xFF), tolerance)
            << what << ": got " << std::hex << actual << ", expected " << expected;
}

// RGBA bytes, as stb writes them.
std::vector<uint8_t> RgbaPicture(uint32_t w, uint32_t h)
{
    std::vector<uint8_t> rgba(size_t(w) * h * 4);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
        {
            uint8_t* p = &rgba[(size_t(y) * w + x) * 4];
            p[0] = uint8_t(x * 60);       // red grows to the right
            p[1] = uint8_t(y * 80);       // green grows downwards
            p[2] = uint8_t(200 - x * 10); // blue
            p[3] = uint8_t(255 - y * 100);
        }
    return rgba;
}

void Append(void* context, void* data, int size)
{
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
}

// Offset of the first JPEG marker 0xFF `code` past the start of the file; 0 when there is none.
size_t FindMarker(const std::vector<uint8_t>& file, uint8_t code)
{
    for (size_t i = 2; i + 1 < file.size(); ++i)
        if (file[i] == 0xFF && file[i + 1] == code)
            return i;
    return 0;
}

} // namespace

TEST(ImageLoad, UncompressedDdsFormats)
{
    struct Case
    {
        const char* name;
        DdsPixelFormat pf;
        std::vector<uint8_t> data; // 2 x 1 pixels
        Format format;
        uint32_t left, right; // as A8R8G8B8
    };
    const Case cases[] = {
        {"A8R8G8B8", kArgb8, Le32({0x80FF0000, 0x0000FF00}), Format::A8R8G8B8, 0x80FF0000, 0x0000FF00},
        {"X8R8G8B8", kXrgb8, Le32({0x00123456, 0x7F00FF00}), Format::X8R8G8B8, 0xFF123456, 0xFF00FF00},
        {"A8", kA8, {0x40, 0xFF}, Format::A8, 0x40000000, 0xFF000000},
        {"R5G6B5", kR5G6B5, Le16({0xF800, 0x07E0}), Format::R5G6B5, 0xFFFF0000, 0xFF00FF00},
        {"A1R5G5B5", kA1R5G5B5, Le16({0x801F, 0x7C00}), Format::A1R5G5B5, 0xFF0000FF, 0x00FF0000},
        {"A4R4G4B4", kA4R4G4B4, Le16({0xF00F, 0x80F0}), Format::A4R4G4B4, 0xFF0000FF, 0x8800FF00},
        // The device's own format code in the four-character field.
        {"code 21", {kFourCC, 21, 0, 0, 0, 0, 0}, Le32({1, 2}), Format::A8R8G8B8, 1, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> file = MakeDds(2, 1, c.pf, c.data);
        ImageInfo info;
        Image image = MustDecode(file, &info);
        EXPECT_EQ(image.format, c.format);
        EXPECT_EQ(info.format, c.format);
        EXPECT_EQ(info.fileFormat, ImageFileFormat::Dds);
        EXPECT_EQ(image.width, 2u);
        EXPECT_EQ(image.height, 1u);
        EXPECT_EQ(image.pixels, c.data); // kept as stored
        Image argb = ToArgb(image);
        EXPECT_EQ(ArgbAt(argb, 0, 0), c.left);
        EXPECT_EQ(ArgbAt(argb, 1, 0), c.right);
    }
}

TEST(ImageLoad, DdsRowsStayTopFirstAndInfoReadsHeaderOnly)
{
    std::vector<uint8_t> file = MakeDds(1, 3, kA8, {10, 20, 30}, 4);
    Image image = MustDecode(file);
    EXPECT_EQ(image.pixels, (std::vector<uint8_t>{10, 20, 30}));

    ImageInfo info;
    ASSERT_TRUE(ReadImageInfo(file.data(), file.size(), &info));
    EXPECT_EQ(info.width, 1u);
    EXPECT_EQ(info.height, 3u);
    EXPECT_EQ(info.mipLevels, 4u);
    EXPECT_EQ(info.depth, 1u);
    EXPECT_EQ(info.resourceType, ResourceType::Texture);

    // The header alone is enough for the information, not for the image.
    ASSERT_TRUE(ReadImageInfo(file.data(), 128, &info));
    Image none;
    EXPECT_FALSE(DecodeImage(file.data(), 128, &none));
}

TEST(ImageLoad, Dxt1BlocksDecodeToKnownColours)
{
    // Four-colour mode (c0 > c1): red, blue and the two thirds between.
    // Indices: row 0 = 0 1 2 3, rows 1-3 = 0.
    std::vector<uint8_t> block = Le16({0xF800, 0x001F});
    std::vector<uint8_t> idx = Le32({0b11100100});
    block.insert(block.end(), idx.begin(), idx.end());
    Image image = MustDecode(MakeDds(4, 4, Compressed("DXT1"), block));
    EXPECT_EQ(image.format, Format::Dxt1);
    EXPECT_EQ(image.pixels.size(), 8u); // blocks kept
    Image argb = ToArgb(image);
    ExpectArgbNear(ArgbAt(argb, 0, 0), 0xFFFF0000, 0, "c0");
    ExpectArgbNear(ArgbAt(argb, 1, 0), 0xFF0000FF, 0, "c1");
    ExpectArgbNear(ArgbAt(argb, 2, 0), 0xFFAA0055, 1, "2/3 c0");
    ExpectArgbNear(ArgbAt(argb, 3, 0), 0xFF5500AA, 1, "2/3 c1");
    ExpectArgbNear(ArgbAt(argb, 3, 3), 0xFFFF0000, 0, "last");

    // Three-colour mode (c0 <= c1): the midpoint and transparent black.
    block = Le16({0x001F, 0xF800});
    idx = Le32({0b11100100});
    block.insert(block.end(), idx.begin(), idx.end());
    argb = ToArgb(MustDecode(MakeDds(4, 4, Compressed("DXT1"), block)));
    ExpectArgbNear(ArgbAt(argb, 2, 0), 0xFF7F0080, 1, "midpoint");
    EXPECT_EQ(ArgbAt(argb, 3, 0), 0u);
}

TEST(ImageLoad, Dxt3AndDxt5Alpha)
{
    // DXT3: explicit 4-bit alpha 0..15 across the block, white colour block.
    std::vector<uint8_t> dxt3 = {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE};
    std::vector<uint8_t> white = Le16({0xFFFF, 0x0000});
    white.resize(8, 0); // indices 0: all c0
    dxt3.insert(dxt3.end(), white.begin(), white.end());
    Image argb = ToArgb(MustDecode(MakeDds(4, 4, Compressed("DXT3"), dxt3)));
    for (uint32_t i = 0; i < 16; ++i)
        EXPECT_EQ(ArgbAt(argb, i % 4, i / 4), (i * 17) << 24 | 0xFFFFFF) << i;

    // A DXT5 block: the two alpha ends, 3-bit indices of pixels 0 to 15, white colour.
    auto dxt5 = [&](uint8_t a0, uint8_t a1, uint64_t indices)
    {
        std::vector<uint8_t> block = {a0, a1};
        for (int i = 0; i < 6; ++i)
            block.push_back(uint8_t(indices >> (8 * i)));
        block.insert(block.end(), white.begin(), white.end());
        return MakeDds(4, 4, Compressed("DXT5"), block);
    };
    // Eight-value mode: 255, 0 and six between; row 0 uses indices 0, 1, 2, 7.
    argb = ToArgb(MustDecode(dxt5(255, 0, 0 | 1 << 3 | 2 << 6 | 7 << 9)));
    EXPECT_EQ(ArgbAt(argb, 0, 0) >> 24, 255u);
    EXPECT_EQ(ArgbAt(argb, 1, 0) >> 24, 0u);
    EXPECT_NEAR(int(ArgbAt(argb, 2, 0) >> 24), 6 * 255 / 7, 1);
    EXPECT_NEAR(int(ArgbAt(argb, 3, 0) >> 24), 255 / 7, 1);

    // Six-value mode (a0 <= a1): indices 6 and 7 are 0 and 255.
    argb = ToArgb(MustDecode(dxt5(10, 200, 6 | 7 << 3)));
    EXPECT_EQ(ArgbAt(argb, 0, 0) >> 24, 0u);
    EXPECT_EQ(ArgbAt(argb, 1, 0) >> 24, 255u);
    EXPECT_EQ(ArgbAt(argb, 2, 0) >> 24, 10u);
}

TEST(ImageLoad, DxtSidesNotMultipleOfFour)
{
    // 5 x 3 needs 2 x 1 blocks; the second block is green.
    std::vector<uint8_t> blocks = Le16({0xF800, 0});
    blocks.resize(8, 0);
    std::vector<uint8_t> green = Le16({0x07E0, 0});
    green.resize(8, 0);
    blocks.insert(blocks.end(), green.begin(), green.end());
    Image image = MustDecode(MakeDds(5, 3, Compressed("DXT1"), blocks));
    EXPECT_EQ(image.pitch, 16u);
    Image argb = ToArgb(image);
    EXPECT_EQ(argb.width, 5u);
    EXPECT_EQ(argb.height, 3u);
    EXPECT_EQ(ArgbAt(argb, 3, 2), 0xFFFF0000u);
    EXPECT_EQ(ArgbAt(argb, 4, 2), 0xFF00FF00u);

    // One byte short of the second block.
    blocks.pop_back();
    Image none;
    EXPECT_FALSE(DecodeImage(blocks.data(), blocks.size(), &none));
}

TEST(ImageLoad, MalformedDdsIsRefused)
{
    const std::vector<uint8_t> good = MakeDds(4, 4, kArgb8, std::vector<uint8_t>(64, 7));
    struct Case
    {
        const char* name;
        size_t offset; // where to write `value` (SIZE_MAX: truncate to `value` bytes)
        uint32_t value;
        bool headerStillReadable;
    };
    const Case cases[] = {
        {"truncated header", SIZE_MAX, 100, false},
        {"no data", SIZE_MAX, 128, true},
        {"one byte short", SIZE_MAX, 128 + 63, true},
        {"header size", 4, 123, false},
        {"pixel format size", 76, 0, false},
        {"zero width", 16, 0, false},
        {"zero height", 12, 0, false},
        {"width past limit", 16, 8193, false},
        {"huge sides", 12, 0xFFFFFFFF, false},
        {"24-bit RGB", 88, 24, false},
        {"odd masks", 92, 0xFF, false},
        {"DX10 extension", 80, kFourCC, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> file = good;
        if (c.offset == SIZE_MAX)
            file.resize(c.value);
        else
            Put32(file, c.offset, c.value);
        if (std::string(c.name) == "DX10 extension")
            Put32(file, 84, FourCC("DX10"));
        // Copy into an exactly sized heap block so that a read past it is caught by the sanitizers.
        std::vector<uint8_t> exact(file.begin(), file.end());
        Image image;
        EXPECT_FALSE(DecodeImage(exact.data(), exact.size(), &image));
        EXPECT_TRUE(image.pixels.empty());
        ImageInfo info;
        EXPECT_EQ(ReadImageInfo(exact.data(), exact.size(), &info), c.headerStillReadable);
    }
    // Width 8192 x 8192 with 64 bytes of data asks for far more than the file holds.
    std::vector<uint8_t> big = good;
    Put32(big, 12, 8192);
    Put32(big, 16, 8192);
    Image image;
    EXPECT_FALSE(DecodeImage(big.data(), big.size(), &image));
}

TEST(ImageLoad, StbFormatsFromWrittenBuffers)
{
    const uint32_t w = 4, h = 3;
    std::vector<uint8_t> rgba = RgbaPicture(w, h);
    std::vector<uint8_t> rgb;
    for (size_t i = 0; i < rgba.size(); i += 4)
        rgb.insert(rgb.end(), {rgba[i], rgba[i + 1], rgba[i + 2]});

    struct Case
    {
        const char* name;
        ImageFileFormat fileFormat;
        bool alpha;
    };
    const Case cases[] = {
        {"png rgba", ImageFileFormat::Png, true}, {"png rgb", ImageFileFormat::Png, false},
        {"bmp", ImageFileFormat::Bmp, false},     {"tga rgba", ImageFileFormat::Tga, true},
        {"tga rgb", ImageFileFormat::Tga, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> file;
        int comp = c.alpha ? 4 : 3;
        const void* src = c.alpha ? rgba.data() : rgb.data();
        switch (c.fileFormat)
        {
        case ImageFileFormat::Png:
            ASSERT_TRUE(stbi_write_png_to_func(Append, &file, w, h, comp, src, int(w) * comp));
            break;
        case ImageFileFormat::Bmp:
            ASSERT_TRUE(stbi_write_bmp_to_func(Append, &file, w, h, comp, src));
            break;
        default:
            ASSERT_TRUE(stbi_write_tga_to_func(Append, &file, w, h, comp, src));
            break;
        }
        ImageInfo info;
        ASSERT_TRUE(ReadImageInfo(file.data(), file.size(), &info));
        EXPECT_EQ(info.width, w);
        EXPECT_EQ(info.height, h);
        EXPECT_EQ(info.fileFormat, c.fileFormat);
        Format expected = c.alpha ? Format::A8R8G8B8 : Format::X8R8G8B8;
        EXPECT_EQ(info.format, expected);

        ImageInfo decodedInfo;
        Image image = MustDecode(file, &decodedInfo);
        EXPECT_EQ(image.format, expected);
        EXPECT_EQ(decodedInfo.fileFormat, c.fileFormat);
        ASSERT_EQ(image.pixels.size(), size_t(w) * h * 4);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x)
            {
                const uint8_t* p = &rgba[(size_t(y) * w + x) * 4];
                uint32_t a = c.alpha ? p[3] : 0xFF;
                uint32_t want = a << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
                EXPECT_EQ(PixelAt(image.pixels, image.pitch, x, y), want) << x << "," << y;
            }
    }
}

TEST(ImageLoad, JpegIsOpaqueColour)
{
    // Two flat halves, so that compression leaves the colours close.
    const int w = 16, h = 16;
    std::vector<uint8_t> rgb(w * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            uint8_t* p = &rgb[(y * w + x) * 3];
            p[0] = y < 8 ? 200 : 20;
            p[1] = y < 8 ? 40 : 180;
            p[2] = y < 8 ? 30 : 90;
        }
    std::vector<uint8_t> file;
    ASSERT_TRUE(stbi_write_jpg_to_func(Append, &file, w, h, 3, rgb.data(), 100));
    ImageInfo info;
    ASSERT_TRUE(ReadImageInfo(file.data(), file.size(), &info));
    EXPECT_EQ(info.fileFormat, ImageFileFormat::Jpg);
    EXPECT_EQ(info.format, Format::X8R8G8B8);
    EXPECT_EQ(info.width, 16u);

    Image image = MustDecode(file);
    EXPECT_EQ(image.format, Format::X8R8G8B8);
    ExpectArgbNear(PixelAt(image.pixels, image.pitch, 3, 2), 0xFFC8281E, 6, "top");
    ExpectArgbNear(PixelAt(image.pixels, image.pitch, 12, 13), 0xFF14B45A, 6, "bottom");
    for (size_t i = 3; i < image.pixels.size(); i += 4)
        ASSERT_EQ(image.pixels[i], 0xFF);

    // A cut-off JPEG must not be read past its end (the decoder may still fill in what is missing).
    std::vector<uint8_t> cut(file.begin(), file.begin() + file.size() / 2);
    Image partial;
    DecodeImage(cut.data(), cut.size(), &partial);
}

TEST(ImageLoad, JpegTablesTheDecoderCannotHandleAreRefused)
{
    std::vector<uint8_t> rgb(8 * 8 * 3, 128);
    std::vector<uint8_t> file;
    ASSERT_TRUE(stbi_write_jpg_to_func(Append, &file, 8, 8, 3, rgb.data(), 90));
    Image image;
    ASSERT_TRUE(DecodeImage(file.data(), file.size(), &image));

    // Claim 16 x 32 = 512 symbols in the first Huffman table: more than any table holds.
    const size_t dht = FindMarker(file, 0xC4);
    ASSERT_NE(dht, 0u);
    std::vector<uint8_t> bad = file;
    for (int k = 0; k < 16; ++k)
        bad[dht + 5 + k] = 32;
    ImageInfo info;
    EXPECT_FALSE(ReadImageInfo(bad.data(), bad.size(), &info));
    EXPECT_FALSE(DecodeImage(bad.data(), bad.size(), &image));

    // The same with padding before the start marker and junk between segments.
    std::vector<uint8_t> padded = {0xFF, 0xFF};
    padded.insert(padded.end(), bad.begin(), bad.begin() + dht);
    padded.insert(padded.end(), {0x12, 0x34});
    padded.insert(padded.end(), bad.begin() + dht, bad.end());
    EXPECT_FALSE(DecodeImage(padded.data(), padded.size(), &image));

    // A scan that asks for AC table 3, which the file never defines.
    const size_t sos = FindMarker(file, 0xDA);
    ASSERT_NE(sos, 0u);
    std::vector<uint8_t> undefined = file;
    undefined[sos + 6] = 0x03; // first component: DC table 0, AC table 3
    EXPECT_FALSE(DecodeImage(undefined.data(), undefined.size(), &image));
    EXPECT_FALSE(ReadImageInfo(undefined.data(), undefined.size(), &info));
}

namespace
{

// A real 4 x 4 PNG whose header claims `w` x `h`, with `padding` bytes of an
// ancillary chunk in front of its pixel data.
std::vector<uint8_t> PngClaiming(uint32_t w, uint32_t h, size_t padding = 0)
{
    std::vector<uint8_t> file;
    std::vector<uint8_t> rgba = RgbaPicture(4, 4);
    EXPECT_TRUE(stbi_write_png_to_func(Append, &file, 4, 4, 4, rgba.data(), 16));
    // Signature (8), then the header chunk: length, "IHDR", width, height, ..., CRC at 29.
    PutBe32(file, 16, w);
    PutBe32(file, 20, h);
    PutBe32(file, 29, Crc32(file.data() + 12, 17));
    if (padding > 0)
    {
        std::vector<uint8_t> chunk(12 + padding, 'x');
        PutBe32(chunk, 0, uint32_t(padding));
        std::memcpy(chunk.data() + 4, "tEXt", 4);
        PutBe32(chunk, 8 + padding, Crc32(chunk.data() + 4, 4 + padding));
        file.insert(file.begin() + 33, chunk.begin(), chunk.end());
    }
    return file;
}

// A real 4 x 4 PNG with a chunk in front of its pixel data that claims
// `length` bytes while holding 16.
std::vector<uint8_t> PngWithChunkClaiming(uint32_t length)
{
    std::vector<uint8_t> file = PngClaiming(4, 4, 16);
    PutBe32(file, 33, length);
    return file;
}

// A real 8 x 8 JPEG whose frame header claims `w` x `h`.
std::vector<uint8_t> JpegClaiming(uint16_t w, uint16_t h)
{
    std::vector<uint8_t> rgb(8 * 8 * 3, 100);
    std::vector<uint8_t> file;
    EXPECT_TRUE(stbi_write_jpg_to_func(Append, &file, 8, 8, 3, rgb.data(), 90));
    const size_t sof = FindMarker(file, 0xC0); // marker, length (2), precision, height, width
    EXPECT_NE(sof, 0u);
    if (sof != 0)
    {
        file[sof + 5] = uint8_t(h >> 8);
        file[sof + 6] = uint8_t(h);
        file[sof + 7] = uint8_t(w >> 8);
        file[sof + 8] = uint8_t(w);
    }
    return file;
}

// A TGA header of `type` (2 plain, 10 run-length) with 24-bit pixels, then `data`.
std::vector<uint8_t> TgaClaiming(uint16_t w, uint16_t h, uint8_t type, size_t data)
{
    std::vector<uint8_t> file(18 + data, 0);
    file[2] = type;
    file[12] = uint8_t(w);
    file[13] = uint8_t(w >> 8);
    file[14] = uint8_t(h);
    file[15] = uint8_t(h >> 8);
    file[16] = 24;
    return file;
}

// A BMP with a 40-byte information header and `bits` a pixel, then `data` bytes.
std::vector<uint8_t> BmpClaiming(int32_t w, int32_t h, uint16_t bits, size_t data)
{
    std::vector<uint8_t> file(54 + data, 0);
    file[0] = 'B';
    file[1] = 'M';
    Put32(file, 2, uint32_t(file.size()));
    Put32(file, 10, 54);
    Put32(file, 14, 40);
    Put32(file, 18, uint32_t(w));
    Put32(file, 22, uint32_t(h));
    file[26] = 1; // planes
    file[28] = uint8_t(bits);
    return file;
}

std::vector<uint8_t> Flat(uint32_t w, uint32_t h, const char* kind)
{
    std::vector<uint8_t> rgb(size_t(w) * h * 3, 90);
    std::vector<uint8_t> file;
    const std::string k = kind;
    if (k == "png")
        EXPECT_TRUE(stbi_write_png_to_func(Append, &file, int(w), int(h), 3, rgb.data(), int(w) * 3));
    else if (k == "jpg")
        EXPECT_TRUE(stbi_write_jpg_to_func(Append, &file, int(w), int(h), 3, rgb.data(), 50));
    else if (k == "tga")
        EXPECT_TRUE(stbi_write_tga_to_func(Append, &file, int(w), int(h), 3, rgb.data())); // run-length
    else
        EXPECT_TRUE(stbi_write_bmp_to_func(Append, &file, int(w), int(h), 3, rgb.data()));
    return file;
}

} // namespace

TEST(ImageLoad, HeadersClaimingMoreThanTheFileHoldsAreRefused)
{
    struct Case
    {
        const char* name;
        std::vector<uint8_t> file;
        bool accepted;
        uint32_t width, height; // when accepted
    };
    const Case cases[] = {
        {"png claiming 4000 x 4000", PngClaiming(4000, 4000), false, 0, 0},
        {"png claiming 8192 x 4096, enough bytes for it", PngClaiming(8192, 4096, 5000), false, 0, 0},
        {"png with a chunk claiming 2 GB", PngWithChunkClaiming(0x7fffffff), false, 0, 0},
        {"png with a chunk claiming its own 16 bytes", PngWithChunkClaiming(16), true, 4, 4},
        {"jpeg claiming 4000 x 4000", JpegClaiming(4000, 4000), false, 0, 0},
        {"plain tga claiming 4000 x 4000", TgaClaiming(4000, 4000, 2, 64), false, 0, 0},
        {"run-length tga claiming 4000 x 4000", TgaClaiming(4000, 4000, 10, 64), false, 0, 0},
        {"bmp claiming 2000 x 2000", BmpClaiming(2000, 2000, 24, 64), false, 0, 0},
        // Files that pack their pixels well are not taken for liars.
        {"flat png 1024 x 1024", Flat(1024, 1024, "png"), true, 1024, 1024},
        {"flat jpeg 1024 x 1024", Flat(1024, 1024, "jpg"), true, 1024, 1024},
        {"flat run-length tga 1024 x 1024", Flat(1024, 1024, "tga"), true, 1024, 1024},
        {"bmp 64 x 48", Flat(64, 48, "bmp"), true, 64, 48},
        {"bmp holding its 20 x 20 pixels", BmpClaiming(20, 20, 24, 20 * 20 * 3), true, 20, 20},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ImageInfo info;
        Image image;
        EXPECT_EQ(ReadImageInfo(c.file.data(), c.file.size(), &info), c.accepted);
        EXPECT_EQ(DecodeImage(c.file.data(), c.file.size(), &image), c.accepted);
        if (c.accepted)
        {
            EXPECT_EQ(info.width, c.width);
            EXPECT_EQ(info.height, c.height);
            EXPECT_EQ(image.width, c.width);
            EXPECT_EQ(image.height, c.height);
        }
    }
}

TEST(ImageLoad, UnknownAndEmptyInputIsRefused)
{
    Image image;
    ImageInfo info;
    EXPECT_FALSE(DecodeImage(nullptr, 0, &image));
    const uint8_t one[1] = {0};
    EXPECT_FALSE(DecodeImage(one, 1, &image));
    std::vector<uint8_t> noise(300);
    uint32_t seed = 12345;
    for (uint8_t& b : noise)
        b = uint8_t((seed = seed * 1103515245 + 12345) >> 16);
    noise[2] = 0x7F; // not a TGA image type either
    EXPECT_FALSE(DecodeImage(noise.data(), noise.size(), &image));
    EXPECT_FALSE(ReadImageInfo(noise.data(), noise.size(), &info));
    // A PNG signature with nothing after it.
    const uint8_t png[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    EXPECT_FALSE(DecodeImage(png, sizeof png, &image));
    // "BM" with a header cut short.
    const uint8_t bmp[10] = {'B', 'M', 1, 2, 3};
    EXPECT_FALSE(DecodeImage(bmp, sizeof bmp, &image));
    EXPECT_TRUE(image.pixels.empty());
}

TEST(ImageLoad, ConvertRectWithColourKeyAndFormats)
{
    Image src;
    src.width = 3;
    src.height = 2;
    src.format = Format::X8R8G8B8;
    src.pitch = 12;
    src.pixels = Le32({0x00FF00FF, 0x00112233, 0x00FF00FF, 0x00445566, 0x00FF00FF, 0x00778899});

    // Magenta as the key: keyed pixels become transparent black, the rest opaque.
    std::vector<uint8_t> out(4 * 4 * 4, 0xEE);
    ASSERT_TRUE(ConvertImageRect(src, 0, 0, 3, 2, out.data(), 16, Format::A8R8G8B8, 1, 1, 0xFFFF00FF));
    EXPECT_EQ(PixelAt(out, 16, 0, 0), 0xEEEEEEEEu); // outside the rectangle: untouched
    EXPECT_EQ(PixelAt(out, 16, 1, 1), 0u);
    EXPECT_EQ(PixelAt(out, 16, 2, 1), 0xFF112233u);
    EXPECT_EQ(PixelAt(out, 16, 3, 2), 0xFF778899u);

    // To 16 bits and to alpha only.
    std::vector<uint8_t> rgb565(2);
    Image red = src;
    red.pixels = Le32({0xFFFF0000, 0, 0, 0, 0, 0});
    ASSERT_TRUE(ConvertImageRect(red, 0, 0, 1, 1, rgb565.data(), 2, Format::R5G6B5, 0, 0));
    EXPECT_EQ(rgb565, Le16({0xF800}));
    Image alpha = src;
    alpha.format = Format::A8R8G8B8;
    alpha.pixels = Le32({0x7F000000, 0, 0, 0, 0, 0});
    std::vector<uint8_t> a8(1);
    ASSERT_TRUE(ConvertImageRect(alpha, 0, 0, 1, 1, a8.data(), 1, Format::A8, 0, 0));
    EXPECT_EQ(a8[0], 0x7F);

    // Outside the source, into a compressed format, or from a short buffer: refused.
    EXPECT_FALSE(ConvertImageRect(src, 1, 0, 3, 1, out.data(), 16, Format::A8R8G8B8, 0, 0));
    EXPECT_FALSE(ConvertImageRect(src, 0, 0, 1, 1, out.data(), 16, Format::Dxt1, 0, 0));
    Image shortImage = src;
    shortImage.pixels.resize(20);
    EXPECT_FALSE(ConvertImageRect(shortImage, 0, 0, 1, 1, out.data(), 16, Format::A8R8G8B8, 0, 0));
}

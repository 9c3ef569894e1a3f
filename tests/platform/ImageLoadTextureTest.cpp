/*
 * Checks that images held in memory become the right textures and surfaces, and that rendering can
 * be redirected to a texture and back. The loading tests mostly build small DDS files with
 * MakeDds, load them on a NullDevice of their own, copy a level out with ReadLevel and compare
 * pixels through PixelAt. The last test loads no image: it drives RenderToSurface, whose
 * BeginScene and EndScene must come in pairs, and watches the device's render target and viewport.
 */
#include "platform/d3d/NullDevice.h"
#include "platform/d3dx/RenderToSurface.h"
#include "platform/d3dx/TextureLoader.h"

#include "ImageLoadTestUtil.h"

#include <gtest/gtest.h>

using namespace platform;
using namespace platform::d3dx;
using namespace imagetest;
using d3d::Format;
using d3d::Pool;

namespace
{

// A device without block-compressed textures.
class NoDxtDevice : public d3d::NullDevice
{
  public:
    // Refuses compressed formats and passes the rest to NullDevice, which forces a loader to
    // decode DXT data.
    Result CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, Format format,
                         Pool pool, std::shared_ptr<d3d::Texture>& texture) override
    {
        if (IsCompressedFormat(format))
            return Result::NotAvailable;
        return NullDevice::CreateTexture(width, height, levels, usage, format, pool, texture);
    }
};

// Copies a whole level, row padding included, and returns the pitch so that callers can find a
// row. The copy is made before UnlockRect because the locked pointer is valid only until then. The
// checks are EXPECT because gtest's fatal assertions need a function returning void.
std::vector<uint8_t> ReadLevel(d3d::Texture& texture, uint32_t level, uint32_t* pitch)
{
    d3d::SurfaceDesc desc;
    EXPECT_EQ(texture.GetLevelDesc(level, desc), Result::Ok);
    d3d::LockedRect locked;
    EXPECT_EQ(texture.LockRect(level, locked, nullptr, d3d::LockFlag::ReadOnly), Result::Ok);
    const uint8_t* bits = static_cast<const uint8_t*>(locked.bits);
    // A compressed level stores one row per four pixel lines, so height would read too far: a 4 x
    // 4 DXT1 level is a single row of 8 bytes.
    std::vector<uint8_t> out(bits, bits + size_t(locked.pitch) * ImageRowCount(desc.format, desc.height));
    texture.UnlockRect(level);
    *pitch = uint32_t(locked.pitch);
    return out;
}

// Gives a known background to tests that write only part of a texture. Pitch times height fits
// uncompressed formats only, as a DXT level has fewer rows.
void FillLevel(d3d::Texture& texture, uint8_t value)
{
    d3d::SurfaceDesc desc;
    texture.GetLevelDesc(0, desc);
    d3d::LockedRect locked;
    ASSERT_EQ(texture.LockRect(0, locked, nullptr, 0), Result::Ok);
    std::memset(locked.bits, value, size_t(locked.pitch) * desc.height);
    texture.UnlockRect(0);
}

// The pixels all differ, so a swapped row or column shows. Alpha varies too: 0xFF in the first
// row, 0x80 in the second, and 0 in the last pixel.
const std::vector<uint8_t> kArgb4x2 =
    MakeDds(4, 2, kArgb8,
            Le32({0xFF000001, 0xFF000002, 0xFF000003, 0xFF000004, 0x80000005, 0x80000006, 0x80000007, 0x80}));

} // namespace

TEST(ImageLoadTexture, FileSizeAndOwnFormat)
{
    d3d::NullDevice device;
    std::shared_ptr<d3d::Texture> texture;
    ImageInfo info;
    // kDefault sizes and Format::Unknown leave the choice to the file, while the level count of 1
    // rules out smaller levels.
    ASSERT_EQ(CreateTextureFromFileInMemoryEx(device, kArgb4x2.data(), kArgb4x2.size(), kDefault, kDefault, 1,
                                              0, Format::Unknown, Pool::Managed, kDefault, kDefault, 0, &info,
                                              texture),
              Result::Ok);
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->GetLevelCount(), 1u);
    d3d::SurfaceDesc desc;
    ASSERT_EQ(texture->GetLevelDesc(0, desc), Result::Ok);
    EXPECT_EQ(desc.width, 4u);
    EXPECT_EQ(desc.height, 2u);
    EXPECT_EQ(desc.format, Format::A8R8G8B8);
    EXPECT_EQ(desc.pool, Pool::Managed);
    EXPECT_EQ(info.width, 4u);
    EXPECT_EQ(info.fileFormat, ImageFileFormat::Dds);

    uint32_t pitch = 0;
    std::vector<uint8_t> bits = ReadLevel(*texture, 0, &pitch);
    EXPECT_EQ(PixelAt(bits, pitch, 0, 0), 0xFF000001u);
    EXPECT_EQ(PixelAt(bits, pitch, 3, 1), 0x00000080u);
    EXPECT_EQ(PixelAt(bits, pitch, 1, 1), 0x80000006u);
}

TEST(ImageLoadTexture, CompressedBlocksKeptOrDecodedWhenRefused)
{
    // A DXT1 block is two 5:6:5 colours and then 32 bits of two-bit indices. Red (0xF800) is
    // colour 0, blue (0x001F) colour 1, and the zero index bytes added by resize select colour 0
    // for all 16 pixels.
    std::vector<uint8_t> block = Le16({0xF800, 0x001F});
    block.resize(8, 0); // every pixel red
    std::vector<uint8_t> file = MakeDds(4, 4, Compressed("DXT1"), block);

    d3d::NullDevice device;
    std::shared_ptr<d3d::Texture> texture;
    ASSERT_EQ(CreateTextureFromFileInMemoryEx(device, file.data(), file.size(), kDefault, kDefault, 1, 0,
                                              Format::Unknown, Pool::Managed, kDefault, kDefault, 0, nullptr,
                                              texture),
              Result::Ok);
    d3d::SurfaceDesc desc;
    texture->GetLevelDesc(0, desc);
    EXPECT_EQ(desc.format, Format::Dxt1);
    uint32_t pitch = 0;
    EXPECT_EQ(ReadLevel(*texture, 0, &pitch), block);

    NoDxtDevice plain;
    ImageInfo info;
    // The same file on a device that refuses DXT1 must still load, decoded to A8R8G8B8. The
    // texture pointer from the first load is reused and replaced.
    ASSERT_EQ(CreateTextureFromFileInMemoryEx(plain, file.data(), file.size(), kDefault, kDefault, 1, 0,
                                              Format::Unknown, Pool::Managed, kDefault, kDefault, 0, &info,
                                              texture),
              Result::Ok);
    texture->GetLevelDesc(0, desc);
    EXPECT_EQ(desc.format, Format::A8R8G8B8);
    EXPECT_EQ(info.format, Format::Dxt1); // the file's own format is still reported
    std::vector<uint8_t> bits = ReadLevel(*texture, 0, &pitch);
    EXPECT_EQ(PixelAt(bits, pitch, 2, 3), 0xFFFF0000u);
}

TEST(ImageLoadTexture, MipChainIsBoxReduced)
{
    // 4 x 2: a white left half and a black right half, alpha 255.
    std::vector<uint8_t> file =
        MakeDds(4, 2, kArgb8, Le32({~0u, ~0u, 0xFF000000, 0xFF000000, ~0u, ~0u, 0xFF000000, 0xFF000000}));
    d3d::NullDevice device;
    std::shared_ptr<d3d::Texture> texture;
    // This form takes no level count and is expected to build the full chain: 4 x 2, 2 x 1, 1 x 1.
    ASSERT_EQ(CreateTextureFromFileInMemory(device, file.data(), file.size(), texture), Result::Ok);
    ASSERT_EQ(texture->GetLevelCount(), 3u);
    uint32_t pitch = 0;
    std::vector<uint8_t> l1 = ReadLevel(*texture, 1, &pitch);
    // Each 2 x 2 block of level 0 lies wholly in one half, so level 1 keeps pure white and pure
    // black.
    EXPECT_EQ(PixelAt(l1, pitch, 0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(PixelAt(l1, pitch, 1, 0), 0xFF000000u);
    std::vector<uint8_t> l2 = ReadLevel(*texture, 2, &pitch);
    // Level 1 has one row, so just two pixels are averaged: (255 + 0) / 2 = 127.5, rounded up to
    // 0x80. Alpha is 255 in both and stays so.
    EXPECT_EQ(PixelAt(l2, pitch, 0, 0), 0xFF808080u);
}

TEST(ImageLoadTexture, RequestedSizeFormatAndColourKey)
{
    // 2 x 1: magenta (the key) and blue, loaded into a 4 x 2 X8R8G8B8 file's worth of A8R8G8B8.
    std::vector<uint8_t> file = MakeDds(2, 1, kXrgb8, Le32({0x00FF00FF, 0x000000FF}));
    d3d::NullDevice device;
    std::shared_ptr<d3d::Texture> texture;
    // The key has alpha 0xFF and the file's magenta a zero top byte; they match because an
    // X8R8G8B8 pixel counts as opaque. Point filtering mixes no colours: destination column x
    // takes source column x / 2.
    ASSERT_EQ(CreateTextureFromFileInMemoryEx(device, file.data(), file.size(), 4, 2, 1, 0, Format::A8R8G8B8,
                                              Pool::Managed, Filter::Point, kDefault, 0xFFFF00FF, nullptr,
                                              texture),
              Result::Ok);
    uint32_t pitch = 0;
    std::vector<uint8_t> bits = ReadLevel(*texture, 0, &pitch);
    EXPECT_EQ(PixelAt(bits, pitch, 0, 0), 0u); // keyed, scaled over two columns
    EXPECT_EQ(PixelAt(bits, pitch, 1, 1), 0u);
    EXPECT_EQ(PixelAt(bits, pitch, 2, 0), 0xFF0000FFu);
    EXPECT_EQ(PixelAt(bits, pitch, 3, 1), 0xFF0000FFu);
}

TEST(ImageLoadTexture, SurfaceLoadWithoutFilterLandsTopLeft)
{
    // A 3 x 2 picture into a 4 x 4 texture: the rest of the texture stays as it was.
    std::vector<uint8_t> file = MakeDds(3, 2, kXrgb8, Le32({1, 2, 3, 4, 5, 6}));
    d3d::NullDevice device;
    std::shared_ptr<d3d::Texture> texture;
    ASSERT_EQ(CreateTexture(device, 4, 4, 1, 0, Format::A8R8G8B8, Pool::Managed, texture), Result::Ok);
    // No source pixel has the value 0xEEEEEEEE, so untouched texels can be told from written ones.
    FillLevel(*texture, 0xEE);
    std::shared_ptr<d3d::Surface> level;
    ASSERT_EQ(texture->GetSurfaceLevel(0, level), Result::Ok);
    // Right and bottom are exclusive, so this is the whole picture. Filter::None copies it
    // unscaled.
    d3d::Rect src{0, 0, 3, 2};
    ImageInfo info;
    ASSERT_EQ(
        LoadSurfaceFromFileInMemory(*level, nullptr, file.data(), file.size(), &src, Filter::None, 0, &info),
        Result::Ok);
    EXPECT_EQ(info.width, 3u);
    uint32_t pitch = 0;
    std::vector<uint8_t> bits = ReadLevel(*texture, 0, &pitch);
    EXPECT_EQ(PixelAt(bits, pitch, 0, 0), 0xFF000001u);
    EXPECT_EQ(PixelAt(bits, pitch, 2, 1), 0xFF000006u);
    EXPECT_EQ(PixelAt(bits, pitch, 3, 0), 0xEEEEEEEEu);
    EXPECT_EQ(PixelAt(bits, pitch, 0, 2), 0xEEEEEEEEu);

    // An A8 image into an A8 texture keeps its bytes.
    std::vector<uint8_t> alpha = MakeDds(2, 2, kA8, {9, 8, 7, 6});
    ASSERT_EQ(CreateTexture(device, 2, 2, 1, 0, Format::A8, Pool::Managed, texture), Result::Ok);
    texture->GetSurfaceLevel(0, level);
    ASSERT_EQ(LoadSurfaceFromFileInMemory(*level, nullptr, alpha.data(), alpha.size(), nullptr, Filter::None,
                                          0, nullptr),
              Result::Ok);
    // Comparing whole vectors also expects a pitch of 2, since padding would add bytes.
    EXPECT_EQ(ReadLevel(*texture, 0, &pitch), (std::vector<uint8_t>{9, 8, 7, 6}));
}

TEST(ImageLoadTexture, FailuresAreReportedAndCreateNothing)
{
    d3d::NullDevice device;
    std::shared_ptr<d3d::Texture> texture;
    const uint8_t junk[] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(CreateTextureFromFileInMemoryEx(device, junk, sizeof junk, kDefault, kDefault, 1, 0,
                                              Format::Unknown, Pool::Managed, kDefault, kDefault, 0, nullptr,
                                              texture),
              Result::InvalidData);
    // The pointer started null and must stay null, so these checks come before the valid texture
    // is created below.
    EXPECT_FALSE(texture);
    // The header is complete but the pixel data is 31 bytes instead of 32.
    std::vector<uint8_t> truncated(kArgb4x2.begin(), kArgb4x2.end() - 1);
    EXPECT_EQ(CreateTextureFromFileInMemory(device, truncated.data(), truncated.size(), texture),
              Result::InvalidData);
    EXPECT_FALSE(texture);

    ImageInfo info;
    EXPECT_EQ(GetImageInfoFromFileInMemory(junk, sizeof junk, info), Result::InvalidData);
    EXPECT_EQ(GetImageInfoFromFileInMemory(kArgb4x2.data(), kArgb4x2.size(), info), Result::Ok);
    EXPECT_EQ(info.height, 2u);

    ASSERT_EQ(CreateTexture(device, 4, 4, 1, 0, Format::A8R8G8B8, Pool::Managed, texture), Result::Ok);
    std::shared_ptr<d3d::Surface> level;
    texture->GetSurfaceLevel(0, level);
    d3d::Rect outside{0, 0, 5, 2}; // wider than the image
    EXPECT_EQ(LoadSurfaceFromFileInMemory(*level, nullptr, kArgb4x2.data(), kArgb4x2.size(), &outside,
                                          Filter::None, 0, nullptr),
              Result::InvalidCall);
    // This has the image's own size of 4 x 2, so only its position is wrong: the right edge 6 lies
    // past the surface width 4.
    d3d::Rect destOutside{2, 2, 6, 4};
    EXPECT_EQ(LoadSurfaceFromFileInMemory(*level, &destOutside, kArgb4x2.data(), kArgb4x2.size(), nullptr,
                                          Filter::None, 0, nullptr),
              Result::InvalidCall);
    EXPECT_EQ(
        LoadSurfaceFromFileInMemory(*level, nullptr, junk, sizeof junk, nullptr, Filter::None, 0, nullptr),
        Result::InvalidData);
}

TEST(ImageLoadTexture, RenderToSurfaceSwitchesAndRestoresTargets)
{
    d3d::NullDevice device;
    std::shared_ptr<d3d::Surface> backBuffer;
    ASSERT_EQ(device.GetRenderTarget(backBuffer), Result::Ok);
    // Unlike the full area of either target, this viewport tells a true restore from a reset to
    // full size.
    d3d::Viewport custom{10, 20, 300, 200, 0.0f, 1.0f};
    device.SetViewport(custom);

    std::shared_ptr<d3d::Texture> texture;
    ASSERT_EQ(
        CreateTexture(device, 64, 32, 1, d3d::Usage::RenderTarget, Format::A8R8G8B8, Pool::Default, texture),
        Result::Ok);
    std::shared_ptr<d3d::Surface> surface;
    ASSERT_EQ(texture->GetSurfaceLevel(0, surface), Result::Ok);
    std::unique_ptr<RenderToSurface> rts;
    ASSERT_EQ(RenderToSurface::Create(device, 64, 32, Format::A8R8G8B8, true, Format::D16, rts), Result::Ok);
    EXPECT_EQ(rts->GetDesc().depthStencilFormat, Format::D16);

    EXPECT_EQ(rts->EndScene(), Result::InvalidCall);
    // A null viewport asks for the whole surface, hence the 64 x 32 expected below.
    ASSERT_EQ(rts->BeginScene(surface, nullptr), Result::Ok);
    std::shared_ptr<d3d::Surface> current;
    device.GetRenderTarget(current);
    EXPECT_EQ(current, surface);
    d3d::Viewport vp;
    device.GetViewport(vp);
    EXPECT_EQ(vp.width, 64u);
    EXPECT_EQ(vp.height, 32u);
    std::shared_ptr<d3d::Surface> depth;
    ASSERT_EQ(device.GetDepthStencilSurface(depth), Result::Ok);
    EXPECT_EQ(depth->GetDesc().format, Format::D16);
    EXPECT_EQ(device.Log().Count("BeginScene"), 1u);
    EXPECT_EQ(rts->BeginScene(surface, nullptr), Result::InvalidCall);

    ASSERT_EQ(rts->EndScene(), Result::Ok);
    EXPECT_EQ(device.Log().Count("EndScene"), 1u);
    device.GetRenderTarget(current);
    EXPECT_EQ(current, backBuffer);
    device.GetViewport(vp);
    EXPECT_EQ(vp.x, 10u);
    EXPECT_EQ(vp.width, 300u);

    // A surface of another size is refused and changes nothing.
    std::shared_ptr<d3d::Texture> other;
    ASSERT_EQ(
        CreateTexture(device, 32, 32, 1, d3d::Usage::RenderTarget, Format::A8R8G8B8, Pool::Default, other),
        Result::Ok);
    std::shared_ptr<d3d::Surface> otherSurface;
    other->GetSurfaceLevel(0, otherSurface);
    // The earlier scene has ended, so the size, 32 x 32 against the 64 x 32 given to Create, is
    // the one ground for refusal.
    EXPECT_EQ(rts->BeginScene(otherSurface, nullptr), Result::InvalidCall);
    device.GetRenderTarget(current);
    EXPECT_EQ(current, backBuffer);
}

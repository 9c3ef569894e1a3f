// The frame capture: half-size images from the top-left of the back buffer,
// written as a numbered series of BMP files that a new capture of the same
// prefix first deletes up to the first gap; on the null device and on the
// OpenGL device.

#include "common/directx/FrameCapture.h"
#include "common/Errors.h"
#include "platform/d3d/GlDevice.h"
#include "platform/d3dx/Image.h"
#include "platform/system/ByteOrder.h"
#include "platform/system/Dialogs.h"
#include "tests/SkipOrFail.h"
#include "tests/media/MediaTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace d3d = platform::d3d;
namespace fs = std::filesystem;

namespace
{

std::vector<uint8_t> ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The colour of back-buffer pixel (x, y) in the pattern: each pixel of the top-left
// 512 x 512 its own, as B, G, R.
uint32_t PatternColour(uint32_t x, uint32_t y)
{
    return 0xFF000000u | ((x & 0xFF) << 16) | ((y & 0xFF) << 8) | ((x >> 8) << 4 | (y >> 8));
}

class CaptureFolder : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        root = fs::temp_directory_path() / ("korvanta-capture-" + std::to_string(std::random_device{}()));
        fs::create_directories(root);
        folder = (root.string() + "/").c_str();
    }
    void TearDown() override { fs::remove_all(root); }
    void Touch(const std::string& name)
    {
        fs::create_directories(root / "VideoCap");
        std::ofstream(root / "VideoCap" / name) << "earlier";
    }
    std::vector<std::string> Captured() const
    {
        std::vector<std::string> names;
        if (fs::is_directory(root / "VideoCap"))
            for (const auto& e : fs::directory_iterator(root / "VideoCap"))
                names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // The decoded image of a captured file, after checking its header against its size.
    platform::d3dx::Image Decode(const std::string& name, uint32_t w, uint32_t h)
    {
        const std::vector<uint8_t> bytes = ReadAll(root / "VideoCap" / name);
        platform::d3dx::Image image;
        EXPECT_EQ(bytes.size(), 54 + w * 4 * h) << name;
        if (bytes.size() < 54)
            return image;
        EXPECT_EQ(platform::ReadLittle32(&bytes[18]), w);
        EXPECT_EQ(platform::ReadLittle32(&bytes[22]), h);
        EXPECT_EQ(platform::ReadLittle16(&bytes[28]), 32);
        EXPECT_EQ(platform::ReadLittle32(&bytes[34]), w * 4 * h);
        EXPECT_TRUE(platform::d3dx::DecodeImage(bytes.data(), bytes.size(), &image)) << name;
        return image;
    }
    static uint32_t PixelOf(const platform::d3dx::Image& image, uint32_t x, uint32_t y)
    {
        uint32_t c;
        std::memcpy(&c, image.pixels.data() + size_t(y) * image.pitch + size_t(x) * 4, 4);
        return c & 0xFFFFFF;
    }

    fs::path root;
    String folder;
};

// A null device whose back buffer of w x h holds the pattern.
struct PatternGraphics
{
    NullGraphics null;
    bool Create(int w, int h)
    {
        DisplaySettings settings = NullGraphics::Settings();
        settings.width = w;
        settings.height = h;
        if (!null.Create(settings))
            return false;
        std::shared_ptr<d3d::Surface> back;
        if (d3d::Failed(null.G().GetDevice()->GetBackBuffer(back)))
            return false;
        d3d::LockedRect locked;
        if (d3d::Failed(back->LockRect(locked, nullptr, 0)))
            return false;
        for (uint32_t y = 0; y < uint32_t(h); ++y)
            for (uint32_t x = 0; x < uint32_t(w); ++x)
            {
                const uint32_t c = PatternColour(x, y);
                std::memcpy(static_cast<uint8_t*>(locked.bits) + y * locked.pitch + x * 4, &c, 4);
            }
        return d3d::Succeeded(back->UnlockRect());
    }
};

// Opens a GL context (suites that do start with "Gl").
class GlFrameCapture : public CaptureFolder
{
};

} // namespace

TEST_F(CaptureFolder, HalfTheFrameFromItsTopLeft)
{
    struct Case
    {
        int w, h;
        uint32_t imageW, imageH;
    } cases[] = {{801, 601, 400, 300}, {800, 600, 400, 300}, {5, 3, 2, 1}};
    for (const Case& c : cases)
    {
        PatternGraphics g;
        ASSERT_TRUE(g.Create(c.w, c.h));
        FrameCapture capture(g.null.G(), "Size", folder);
        EXPECT_EQ(capture.GetWidth(), c.imageW);
        EXPECT_EQ(capture.GetHeight(), c.imageH);
        ASSERT_TRUE(capture.Capture()) << c.w << "x" << c.h;
        const platform::d3dx::Image image = Decode("Size0001.bmp", c.imageW, c.imageH);
        ASSERT_EQ(image.width, c.imageW);
        ASSERT_EQ(image.height, c.imageH);
        // Every second pixel of every second row, the image's top row from the frame's top.
        for (uint32_t y = 0; y < c.imageH; ++y)
            for (uint32_t x = 0; x < c.imageW; ++x)
                ASSERT_EQ(PixelOf(image, x, y), PatternColour(2 * x, 2 * y) & 0xFFFFFF)
                    << c.w << "x" << c.h << " at " << x << "," << y;
    }
}

TEST_F(CaptureFolder, NumbersRiseAndTheFolderIsMadeWhenMissing)
{
    PatternGraphics g;
    ASSERT_TRUE(g.Create(64, 48));
    ASSERT_FALSE(fs::exists(root / "VideoCap"));
    FrameCapture capture(g.null.G(), "Run", folder);
    ASSERT_TRUE(capture.Capture());
    ASSERT_TRUE(capture.Capture());
    ASSERT_TRUE(capture.Capture());
    // Each file whole, and no temporary left beside them.
    EXPECT_EQ(Captured(), (std::vector<std::string>{"Run0001.bmp", "Run0002.bmp", "Run0003.bmp"}));
    EXPECT_EQ(capture.NextFileName(), "VideoCap\\Run0004.bmp");
    EXPECT_EQ(capture.NextFileName(), "VideoCap\\Run0005.bmp");
}

TEST_F(CaptureFolder, TheEarlierSeriesIsDeletedUpToItsFirstGap)
{
    for (const char* name : {"Shot0001.bmp", "Shot0002.bmp", "Shot0004.bmp", "Shot0005.bmp", "Other0001.bmp"})
        Touch(name);
    PatternGraphics g;
    ASSERT_TRUE(g.Create(64, 48));
    FrameCapture capture(g.null.G(), "Shot", folder);
    // 1 and 2 go; 3 is missing, so 4, 5 and the other prefix stay.
    EXPECT_EQ(Captured(), (std::vector<std::string>{"Other0001.bmp", "Shot0004.bmp", "Shot0005.bmp"}));
    // The numbering starts again at 1.
    ASSERT_TRUE(capture.Capture());
    EXPECT_EQ(Captured(),
              (std::vector<std::string>{"Other0001.bmp", "Shot0001.bmp", "Shot0004.bmp", "Shot0005.bmp"}));
}

TEST_F(CaptureFolder, NothingIsWrittenWithoutAFrame)
{
    NullGraphics null; // never created: no device
    FrameCapture capture(null.G(), "None", folder);
    EXPECT_EQ(capture.GetWidth(), 0u);
    EXPECT_FALSE(capture.Capture());
    EXPECT_TRUE(Captured().empty());
    // A frame of 1 x 1 halves to nothing.
    PatternGraphics g;
    ASSERT_TRUE(g.Create(1, 1));
    FrameCapture tiny(g.null.G(), "Tiny", folder);
    EXPECT_FALSE(tiny.Capture());
    EXPECT_TRUE(Captured().empty());
}

TEST_F(GlFrameCapture, OfTheOpenGlDevice)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    auto previousBox = platform::SetMessageBoxHandler([](const platform::MessageBoxRequest&)
                                                      { return platform::MessageBoxResult::Ok; });
    GraphicsSystem system(
        []
        {
            auto driver = std::make_unique<d3d::GlDriver>(true);
            if (!driver->IsAvailable())
                return std::unique_ptr<d3d::Driver>();
            return std::unique_ptr<d3d::Driver>(std::move(driver));
        });
    system.GetGraphics().SetSleepFunction([](uint32_t) {});
    DisplaySettings settings = NullGraphics::Settings();
    settings.width = 67; // odd: 33 x 25 images
    settings.height = 51;
    bool created = false;
    try
    {
        created = system.Create(nullptr, settings);
    }
    catch (const RaisedError&)
    {
        created = false;
    }
    platform::SetMessageBoxHandler(previousBox);
    if (!created)
        KORVANTA_SKIP_OR_FAIL("no OpenGL 3.3 context can be made here");
    d3d::Device* device = system.GetGraphics().GetDevice();
    // Four blocks of colour: red top-left, green top-right, blue bottom-left, white bottom-right.
    const d3d::Rect blocks[] = {{0, 0, 34, 26}, {34, 0, 67, 26}, {0, 26, 34, 51}, {34, 26, 67, 51}};
    const uint32_t colours[] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(d3d::Result::Ok, device->Clear(1, &blocks[i], d3d::ClearFlag::Target, colours[i], 1.0f, 0));
    ASSERT_EQ(d3d::Result::Ok, device->Present());

    FrameCapture capture(system.GetGraphics(), "Gl", folder);
    ASSERT_EQ(capture.GetWidth(), 33u);
    ASSERT_EQ(capture.GetHeight(), 25u);
    ASSERT_TRUE(capture.Capture());
    const platform::d3dx::Image image = Decode("Gl0001.bmp", 33, 25);
    ASSERT_EQ(image.width, 33u);
    ASSERT_EQ(image.height, 25u);
    for (uint32_t y = 0; y < 25; ++y)
        for (uint32_t x = 0; x < 33; ++x)
        {
            const int block = (2 * x >= 34 ? 1 : 0) + (2 * y >= 26 ? 2 : 0);
            ASSERT_EQ(PixelOf(image, x, y), colours[block] & 0xFFFFFF) << x << "," << y;
        }
}

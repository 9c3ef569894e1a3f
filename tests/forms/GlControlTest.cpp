// A control's frame drawn by the OpenGL device without a display: screen
// quads at the camera's near distance (z = 10) are neither clipped nor lost
// to the depth test, and fill exactly the pixels of their bounds.

#include "forms/Static.h"

#include "FormTestUtil.h"
#include "common/ResourceSystem.h"
#include "common/directx/Graphics.h"
#include "common/directx/Texture.h"
#include "tests/SkipOrFail.h"
#include "tests/media/GlGraphicsTest.h"
#include "tests/world/DefTestUtil.h"

#include <gtest/gtest.h>

namespace
{

constexpr uint32_t kClear = 0x0000FFu;
constexpr uint32_t kRed = 0xFF0000u;
constexpr uint32_t kGreen = 0x00FF00u;

class GlControlTest : public GlGraphicsTest
{
  protected:
    void SetUp() override
    {
        GlGraphicsTest::SetUp();
        if (!created)
            return;
        host = std::make_unique<form_test::FormTestHost>(&G());
        // Authored coordinates stay unscaled (an 800 x 600 client area) on the small target.
        host->camera.SetViewport(ViewportDesc{0, 0, kSide, kSide, 0.0f, 1.0f});
        host->world = &world;
    }
    void TearDown() override
    {
        control.reset();
        host.reset();
        textures.reset();
        resources.reset();
        folder.reset();
        GlGraphicsTest::TearDown();
    }

    // One frame: the control drawn through draw list 5, as the game's 2D pass does.
    void Frame(bool depthTest)
    {
        G().SetViewport(ViewportDesc{0, 0, kSide, kSide, 0.0f, 1.0f});
        G().Clear(Color(0xFF0000FFu));
        G().BeginScene();
        Overlay();
        G().SetZEnable(depthTest);
        G().BeginDrawLists(6);
        control->RenderTree(0.0f);
        G().StopRecording();
        G().DrawList(Control::kDrawList);
        G().BeginDrawLists(0);
        G().EndScene();
    }

    // A texture manager over a folder of the test's own.
    void UseTextures()
    {
        folder = std::make_unique<def_test::TempFolder>("glcontrol");
        resources = std::make_unique<ResourceSystem>(String("ENU"), false,
                                                     String((folder->path.string() + "/").c_str()));
        textures = std::make_unique<TextureManager>(G(), *resources, false);
        world.textures = textures.get();
        world.resources = resources.get();
    }

    std::unique_ptr<def_test::TempFolder> folder;
    std::unique_ptr<ResourceSystem> resources;
    std::unique_ptr<TextureManager> textures;
    form_test::FormTestWorld world;
    std::unique_ptr<form_test::FormTestHost> host;
    std::unique_ptr<Static> control;
};

} // namespace

TEST_F(GlControlTest, FrameAtTheNearDistanceCoversExactlyItsPixels)
{
    if (!created)
        KORVANTA_SKIP_OR_FAIL("no OpenGL context");
    ASSERT_FLOAT_EQ(host->camera.GetNearPlane(), 10.0f);
    control = form_test::ReadControl<Static>("{ Position = (10, 20) Size = 20x30 BackgroundColor = (255, 0, 0) "
                                             "BorderColor = (0, 255, 0) }");
    control->Attach(host.get(), nullptr, nullptr);
    control->LayoutTree(true);

    for (bool depthTest : {false, true})
    {
        SCOPED_TRACE(depthTest ? "depth test on" : "depth test off");
        Frame(depthTest);
        // The ring runs through the edge pixels: columns 10 and 29, rows 20 and 49.
        EXPECT_EQ(BackPixel(10, 35), kGreen);
        EXPECT_EQ(BackPixel(29, 35), kGreen);
        EXPECT_EQ(BackPixel(20, 20), kGreen);
        EXPECT_EQ(BackPixel(20, 49), kGreen);
        // The background fills the pixels inside it, and nothing beyond.
        EXPECT_EQ(BackPixel(11, 35), kRed);
        EXPECT_EQ(BackPixel(28, 35), kRed);
        EXPECT_EQ(BackPixel(20, 21), kRed);
        EXPECT_EQ(BackPixel(20, 48), kRed);
        EXPECT_EQ(BackPixel(9, 35), kClear);
        EXPECT_EQ(BackPixel(30, 35), kClear);
        EXPECT_EQ(BackPixel(20, 19), kClear);
        EXPECT_EQ(BackPixel(20, 50), kClear);
        G().Present();
    }
}

TEST_F(GlControlTest, FilledQuadWithoutBorderStartsOnItsFirstPixel)
{
    if (!created)
        KORVANTA_SKIP_OR_FAIL("no OpenGL context");
    control = form_test::ReadControl<Static>("{ Position = (100, 100) Size = 1x1 BackgroundColor = (255, 0, 0) }");
    control->Attach(host.get(), nullptr, nullptr);
    control->LayoutTree(true);
    Frame(true);
    // One pixel exactly: the half-pixel start lands the quad on the pixel's square.
    EXPECT_EQ(BackPixel(100, 100), kRed);
    EXPECT_EQ(BackPixel(99, 100), kClear);
    EXPECT_EQ(BackPixel(101, 100), kClear);
    EXPECT_EQ(BackPixel(100, 99), kClear);
    EXPECT_EQ(BackPixel(100, 101), kClear);
}

TEST_F(GlControlTest, PictureTexelsLandOnTheirPixels)
{
    if (!created)
        KORVANTA_SKIP_OR_FAIL("no OpenGL context");
    UseTextures();
    // 8 x 8 texels, each its own colour; the picture shows the 4 x 4 block at (2, 3).
    std::vector<uint8_t> bgra;
    auto texel = [](int x, int y) { return uint32_t(x * 30) << 16 | uint32_t(y * 30) << 8 | uint32_t(200); };
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
        {
            const uint32_t c = texel(x, y);
            bgra.insert(bgra.end(), {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), 255});
        }
    def_test::WriteArgbDds(folder->path, "Texels", 8, 8, bgra);
    control = form_test::ReadControl<Static>("{ Position = (40, 50) Size = 4x4 Texture = \"Texels\" "
                                             "TextureTopLeft = 2x3 TextureSize = 4x4 }");
    control->Attach(host.get(), nullptr, nullptr);
    control->LayoutTree(true);
    Frame(false);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(BackPixel(40 + x, 50 + y), texel(2 + x, 3 + y)) << x << ", " << y;
    EXPECT_EQ(BackPixel(39, 50), kClear);
    EXPECT_EQ(BackPixel(44, 53), kClear);
}

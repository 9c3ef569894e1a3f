// Drawing through the OpenGL device without a display (SDL's offscreen
// driver); skipped when no GL context can be had.

#include "common/Errors.h"
#include "common/ResourceSystem.h"
#include "common/directx/Graphics.h"
#include "common/directx/Texture.h"
#include "common/directx/TexturedQuad.h"
#include "platform/d3d/GlDevice.h"
#include "platform/system/Dialogs.h"
#include "tests/SkipOrFail.h"
#include "tests/media/GlGraphicsTest.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace d3d = platform::d3d;

namespace
{
// Adds a texture source to the offscreen graphics: the manager is built on both the graphics
// system and the resource system, which fixes the order of SetUp and, reversed, of TearDown.
class GlRenderTest : public GlGraphicsTest
{
  protected:
    void SetUp() override
    {
        GlGraphicsTest::SetUp();
        // Without a context both pointers stay null, which TearDown's resets accept; each test
        // checks `created` again before it touches them.
        if (!created)
            return;
        resources =
            std::make_unique<ResourceSystem>(String("ENU"), false, String(KORVANTA_FIXTURES "/media/"));
        manager = std::make_unique<TextureManager>(G(), *resources, false);
    }
    void TearDown() override
    {
        // The manager goes before the resources and the graphics it was built with; the base class
        // drops the graphics last.
        manager.reset();
        resources.reset();
        GlGraphicsTest::TearDown();
    }

    // 0xAARRGGBB of a pixel of a surface.
    static uint32_t Pixel(d3d::Surface& surface, int x, int y)
    {
        d3d::LockedRect r;
        if (d3d::Failed(surface.LockRect(r, nullptr, d3d::LockFlag::ReadOnly)))
            return 0xDEADBEEF;
        // Rows are `pitch` bytes apart, which need not be width x 4; a pixel's bytes lie B, G, R,
        // A.
        const uint8_t* p = static_cast<const uint8_t*>(r.bits) + size_t(y) * size_t(r.pitch) + size_t(x) * 4;
        const uint32_t v = uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
        surface.UnlockRect();
        // Alpha is dropped, so callers compare 0xRRGGBB. The failure value keeps its top byte and
        // so equals no colour.
        return v & 0x00FFFFFFu;
    }
    // A screen quad built as controls build theirs (corners minus half a pixel).
    void ScreenQuad(TexturedQuad& quad, float x0, float y0, float x1, float y1, Color colour)
    {
        quad.Create(G(), VertexFormat::Table[3], false, false);
        quad.Lock();
        // With pixel centres on whole coordinates, corners 100 and 200 become 99.5 and 199.5 and
        // cover exactly pixels 100 to 199.
        quad.SetCorners(Vec2(x0 - 0.5f, y0 - 0.5f), Vec2(x1 - 0.5f, y1 - 0.5f), 0.0f, 1.0f, true);
        quad.SetDiffuse(16, colour);
        quad.SetSpecular(16, Color(0xFF000000u));
        quad.SetUVs(24, Vec2(0.0f, 0.0f), Vec2(1.0f, 1.0f));
        quad.Unlock();
    }

    std::unique_ptr<ResourceSystem> resources;
    std::unique_ptr<TextureManager> manager;
};
} // namespace

TEST_F(GlRenderTest, QuadWithAlphaImageThroughTheDrawLists)
{
    if (!created)
        KORVANTA_SKIP_OR_FAIL("no OpenGL context");
    TextureRef texture = manager->GetTexture(String("QuadColour"), String("QuadAlpha"));
    ASSERT_NE(texture, nullptr);
    TexturedQuad quad;
    ScreenQuad(quad, 100, 100, 200, 200, Color(255, 255, 255));

    for (int frame = 0; frame < 2; ++frame) // the second frame draws the quad without rebuilding it
    {
        G().SetViewport(ViewportDesc{0, 0, 256, 256, 0.0f, 1.0f});
        G().Clear(Color(0xFF0000FFu));
        G().BeginScene();
        Overlay();
        G().BeginDrawLists(6);
        // The quad goes into list 5 of the six and reaches the back buffer through DrawList below,
        // once recording has stopped.
        G().AddDrawItem(5, 0.0f);
        G().SetTexture(0, texture);
        quad.Draw();
        G().EndDrawItem();
        G().StopRecording();
        G().DrawList(5);
        G().BeginDrawLists(0);
        G().EndScene();

        // Pixel 120 lies a fifth of the way across the quad, in the opaque half; 180 lies four
        // fifths across, where the blue clear shows through.
        EXPECT_EQ(BackPixel(120, 150), 0x00FF00u) << "frame " << frame; // opaque half: the texture
        EXPECT_EQ(BackPixel(100, 100), 0x00FF00u) << "frame " << frame; // first covered pixel
        EXPECT_EQ(BackPixel(180, 150), 0x0000FFu) << "frame " << frame; // transparent half
        EXPECT_EQ(BackPixel(99, 150), 0x0000FFu) << "frame " << frame;
        EXPECT_EQ(BackPixel(120, 99), 0x0000FFu) << "frame " << frame;
        EXPECT_EQ(BackPixel(120, 200), 0x0000FFu) << "frame " << frame;
        G().Present();
    }
}

TEST_F(GlRenderTest, RenderTextureReadsBackUpright)
{
    if (!created)
        KORVANTA_SKIP_OR_FAIL("no OpenGL context");
    RenderTexture target;
    ASSERT_TRUE(target.Create(G(), 64, 64));
    TexturedQuad marker, shown;
    ScreenQuad(marker, 0, 0, 64, 32, Color(255, 0, 0)); // the top half
    // 64 pixels square like the target, so screen row 55 shows target row 5 (red) and row 110
    // shows row 60 (black); an upside-down target would swap the two.
    ScreenQuad(shown, 50, 50, 114, 114, Color(255, 255, 255));

    target.BeginScene();
    G().Clear(Color(0xFF000000u));
    Overlay();
    // With no texture bound the marker's own red is what lands in the target.
    G().SetTexture(0, nullptr);
    marker.Draw();
    target.EndScene();
    EXPECT_EQ(Pixel(*target.GetSurface(), 10, 5), 0xFF0000u);
    EXPECT_EQ(Pixel(*target.GetSurface(), 10, 60), 0x000000u);

    // Shown on a quad, the marker is still on top.
    G().SetViewport(ViewportDesc{0, 0, 256, 256, 0.0f, 1.0f});
    G().Clear(Color(0xFF0000FFu));
    G().BeginScene();
    Overlay();
    // Overlay turned blending on; off again, the target's alpha cannot mix the blue background
    // into the colours checked.
    G().SetAlphaBlend(false);
    G().SetTexture(0, &target);
    shown.Draw();
    // The target is a local of this test, so the stage lets go of it before it is destroyed.
    G().SetTexture(0, nullptr);
    G().EndScene();
    EXPECT_EQ(BackPixel(80, 55), 0xFF0000u);
    EXPECT_EQ(BackPixel(80, 110), 0x000000u);
    EXPECT_EQ(BackPixel(40, 80), 0x0000FFu);
}

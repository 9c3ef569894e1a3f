// Laid-out text drawn by the OpenGL device without a display (SDL's
// offscreen driver): a bitmap-font line lands texel for pixel, and a
// system-font text recorded into the draw lists shows after the replay,
// under a quad drawn after it.

#include "common/directx/FontText.h"

#include "FontTextTestEngine.h"
#include "common/Errors.h"
#include "common/ResourceSystem.h"
#include "common/directx/TexturedQuad.h"
#include "platform/d3d/GlDevice.h"
#include "platform/system/Dialogs.h"
#include "tests/SkipOrFail.h"
#include "tests/media/GlGraphicsTest.h"
#include "tests/world/DefTestUtil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cmath>
#include <filesystem>
#include <vector>

namespace d3d = platform::d3d;
namespace fs = std::filesystem;

namespace
{

// Lays out text on a GL device and reads the pixels back. When the base class gets no context,
// created is false and the pointers below stay empty, so a test must check created before it uses
// them.
class GlFontTextTest : public GlGraphicsTest
{
  protected:
    void SetUp() override
    {
        GlGraphicsTest::SetUp();
        if (!created)
            return;
        resources = std::make_unique<ResourceSystem>(String("ENU"), false,
                                                     String(KORVANTA_FIXTURES "/fonts/"));
        manager = std::make_unique<TextureManager>(G(), *resources, false);
        // The world only borrows these two objects, so that a font can resolve its glyphs and page
        // through it; the unique_ptrs stay the owners.
        world.textures = manager.get();
        world.resources = resources.get();
        engine = std::make_unique<TestTextEngine>(G(), *manager);
    }
    void TearDown() override
    {
        // Taken down in the reverse of the building order: the engine was given the manager and
        // the manager the resources, and both were given the graphics object of the base class,
        // which goes last.
        engine.reset();
        manager.reset();
        resources.reset();
        GlGraphicsTest::TearDown();
    }

    // 0x00RRGGBB of every back-buffer pixel, rows top first.
    std::vector<uint32_t> BackBuffer()
    {
        std::shared_ptr<d3d::Surface> back;
        G().GetDevice()->GetBackBuffer(back);
        // The fill marks a failed lock. Its top byte is set, which no pixel read below has; its
        // colour bytes differ, so the grey comparison fails, and it does not count as red either.
        std::vector<uint32_t> out(256 * 256, 0xDEADBEEF);
        d3d::LockedRect r;
        if (d3d::Failed(back->LockRect(r, nullptr, d3d::LockFlag::ReadOnly)))
            return out;
        for (int y = 0; y < 256; ++y)
        {
            // Rows are stepped by the pitch, which may exceed 256 * 4 bytes. The bytes lie blue,
            // green, red, so they are swapped into 0x00RRGGBB and the fourth is dropped.
            const uint8_t* row = static_cast<const uint8_t*>(r.bits) + size_t(y) * size_t(r.pitch);
            for (int x = 0; x < 256; ++x)
                out[size_t(y * 256 + x)] =
                    uint32_t(row[x * 4 + 2]) << 16 | uint32_t(row[x * 4 + 1]) << 8 | row[x * 4];
        }
        back->UnlockRect();
        return out;
    }
    // One frame on black: record() fills list 5, beforeReplay() looks at the
    // back buffer once recording has stopped, then the list replays.
    template <class Record, class BeforeReplay> void Frame(const Record& record, const BeforeReplay& beforeReplay)
    {
        G().SetViewport(ViewportDesc{0, 0, 256, 256, 0.0f, 1.0f});
        G().Clear(Color(0xFF000000u));
        G().BeginScene();
        Overlay();
        // Six lists give the indices 0 to 5, so the one that Item fills is the last. Recording
        // stops before DrawList replays it, and the gap between the two is where a test can see
        // what has reached the back buffer so far.
        G().BeginDrawLists(6);
        record();
        G().StopRecording();
        beforeReplay();
        G().DrawList(5);
        G().BeginDrawLists(0);
        G().EndScene();
    }
    template <class Draw> void Item(const Draw& draw)
    {
        // Every item gets the same second argument, so a test that overlaps two of them counts on
        // the list keeping the order in which they were recorded.
        G().AddDrawItem(5, 0.0f);
        draw();
        G().EndDrawItem();
    }

    std::unique_ptr<ResourceSystem> resources;
    std::unique_ptr<TextureManager> manager;
    def_test::FakeWorld world;
    std::unique_ptr<TestTextEngine> engine;
};

} // namespace

TEST_F(GlFontTextTest, BitmapLineLandsTexelForPixel)
{
    if (!created)
        KORVANTA_SKIP_OR_FAIL("no OpenGL context");
    FontDef font;
    font.name = "TestSans12";
    // Reading only stores the bitmap font's name; Resolve then brings in the glyphs and the page,
    // which the comparison below needs.
    ASSERT_TRUE(def_test::ReadDef(font, "{ BMFont = \"TestSans12\" }"));
    ASSERT_TRUE(font.Resolve(world));
    const WString line(u"AVW.Tao");
    // RectF takes left, right, top, bottom, so the text starts at x 20 and y 30. White text in a
    // font of the default white, over black, makes a pixel as bright as the page's alpha.
    FontText text(*engine, &font, line, RectF(20, 230, 30, 60), 1.0f, Color(255, 255, 255), 0);

    Frame([&] { Item([&] { text.Render(); }); }, [] {});
    const std::vector<uint32_t> pixels = BackBuffer();

    // The page's alpha, texel by texel.
    std::shared_ptr<d3d::Texture> page = text.GetTexture()->GetDeviceTexture();
    d3d::LockedRect locked;
    ASSERT_EQ(page->LockRect(0, locked, nullptr, d3d::LockFlag::ReadOnly), d3d::Result::Ok);
    // The fourth byte of a texel is its alpha. The bits may be read only until UnlockRect below.
    auto alpha = [&](int x, int y) { return int(static_cast<const uint8_t*>(locked.bits)[y * locked.pitch + x * 4 + 3]); };

    // Pen at x 20 and line top at y 30, in whole pixels: each glyph's texels blend white over
    // what is there, one texel a pixel.
    std::vector<float> expected(256 * 256, 0.0f);
    int pen = 20;
    for (int i = 0; i < line.GetLength(); ++i)
    {
        const FontGlyph& g = *font.FindGlyph(line.GetAt(i));
        const int width = int(g.right - g.left), height = int(g.bottom - g.top);
        // The page is 32 texels on a side. Adding 0.5 before the cut rounds to the nearest texel,
        // so 5/32 stored slightly too low still gives 5 and not 4.
        const int u = int(g.uLeft * 32 + 0.5f), v = int(g.vTop * 32 + 0.5f);
        for (int y = 0; y < height; ++y)
        {
            for (int x = 0; x < width; ++x)
            {
                float& shown = expected[size_t((30 + int(g.top) + y) * 256 + pen + int(g.left) + x)];
                const float a = float(alpha(u + x, v + y)) / 255.0f;
                // Blends over what earlier glyphs left, since boxes may overlap. Alpha 128 over
                // black gives 128; the same alpha once more gives 128 + 128 * 127 / 255, about
                // 192.
                shown = 255.0f * a + shown * (1.0f - a);
            }
        }
        // Kerning is kept with the left glyph of a pair and looked up by the character after it,
        // so the last character has none.
        float kerning = 0;
        if (i + 1 < line.GetLength())
            if (const int32_t* k = g.kerning.Find(line.GetAt(i + 1)))
                kerning = float(*k);
        pen += int(g.advance + kerning);
    }
    page->UnlockRect(0);
    int inked = 0, wrong = 0;
    for (int y = 0; y < 256; ++y)
    {
        for (int x = 0; x < 256; ++x)
        {
            const uint32_t p = pixels[size_t(y * 256 + x)];
            // Rounded to the nearest level. The blue channel may be off by 3, which leaves room
            // for rounding in the blend, but red and green must equal it exactly.
            const int want = int(expected[size_t(y * 256 + x)] + 0.5f);
            inked += want > 128;
            // grey: every channel the same
            if (std::abs(int(p & 0xFF) - want) > 3 || (p >> 16 & 0xFF) != (p & 0xFF) || (p >> 8 & 0xFF) != (p & 0xFF))
            {
                // Prints the first nine wrong pixels only, though each one is counted.
                if (++wrong < 10)
                    ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << p << std::dec << " want " << want;
            }
        }
    }
    EXPECT_EQ(wrong, 0);
    // Without this, an empty expectation against a black screen would pass.
    EXPECT_GT(inked, 100);
}

TEST_F(GlFontTextTest, SystemTextShowsAfterReplayUnderWhatIsDrawnAfterIt)
{
    if (!created)
        KORVANTA_SKIP_OR_FAIL("no OpenGL context");
    if (!fs::exists("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"))
        KORVANTA_SKIP_OR_FAIL("fonts-dejavu-core not installed");
    FontDef font;
    ASSERT_TRUE(def_test::ReadDef(font, "{ Family = \"DejaVu Sans\" PointSize = 20 Color = (255, 0, 0) }"));
    // A system font is used here without Resolve. The font's red multiplied by the given white
    // stays red.
    FontText text(*engine, &font, WString(u"HHHHHHHHHH"), RectF(10, 250, 10, 80), 1.0f, Color(255, 255, 255), 0);
    // A blue quad over the left half of the text, drawn after it.
    TexturedQuad cover;
    cover.Create(G(), VertexFormat::Table[0], false, false);
    cover.Lock();
    // Corners at -0.5 and 99.5 make the quad cover pixels 0 to 99 both ways, so column 100 is the
    // first where the text stays free.
    cover.SetCorners(Vec2(-0.5f, -0.5f), Vec2(99.5f, 99.5f), 0.0f, 1.0f, true);
    cover.SetDiffuse(16, Color(0, 0, 255));
    cover.SetSpecular(16, Color(0xFF000000u));
    cover.Unlock();

    // Asks for nearly full red: an edge pixel blended half with black, at about 128, is not
    // counted, and neither is the blue quad.
    auto red = [](uint32_t p) { return (p >> 16 & 0xFF) > 160 && (p >> 8 & 0xFF) < 60 && (p & 0xFF) < 60; };
    auto count = [&](const std::vector<uint32_t>& pixels, int x0, int x1, auto&& test)
    {
        int n = 0;
        for (int y = 0; y < 256; ++y)
            for (int x = x0; x < x1; ++x)
                n += test(pixels[size_t(y * 256 + x)]);
        return n;
    };

    // The second frame draws the same laid-out text again after Present, so one replay must not
    // use it up.
    for (int frame = 0; frame < 2; ++frame)
    {
        Frame(
            [&]
            {
                Item([&] { text.Render(); });
                Item(
                    [&]
                    {
                        // Set inside the item so that it is recorded with the quad; a texture left
                        // on stage 0 could alter the plain blue.
                        G().SetTexture(0, nullptr);
                        cover.Draw();
                    });
            },
            [&] { EXPECT_EQ(count(BackBuffer(), 0, 256, red), 0) << frame; }); // recording draws nothing
        const std::vector<uint32_t> pixels = BackBuffer();
        EXPECT_GT(count(pixels, 100, 256, red), 200) << frame; // the text, where nothing covers it
        EXPECT_EQ(count(pixels, 0, 100, red), 0) << frame;     // the quad drawn after it covers it
        EXPECT_EQ(pixels[size_t(40 * 256 + 50)], 0x0000FFu) << frame;
        // Comes after the pixels are read, because the back buffer's contents cannot be relied on
        // once it has been presented.
        G().Present();
    }
}

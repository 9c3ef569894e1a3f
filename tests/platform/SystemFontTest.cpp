// System fonts over FreeType on the recording device: finding the face,
// the glyph atlas, the layout flags of DrawText, clipping and the states a
// text draw leaves behind.

#include "platform/d3dx/SystemFont.h"

#include "platform/d3d/NullDevice.h"
#include "platform/gdi/ScreenDpi.h"
#include "tests/SkipOrFail.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace platform;
using namespace platform::d3d;
using platform::d3dx::FontCache;
using platform::d3dx::FontDesc;
namespace TextFlag = platform::d3dx::TextFlag;
namespace fs = std::filesystem;

namespace
{

// The tests that need a real face look for this file first and stop early where it is not
// installed.
const char* const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// One glyph as drawn: its top left and bottom right corners on the screen, and the texture
// coordinates at those corners.
struct Quad
{
    float x0, y0, x1, y1;
    float u0, v0, u1, v1;
};

// Gives each test a fresh recording device with a font cache on it and one plain font, so the
// glyph and font counts start anew. The tests draw through Draw and read the result back from the
// device's log.
class SystemFontTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        if (!fs::exists(kDejaVu))
            KORVANTA_SKIP_OR_FAIL("fonts-dejavu-core not installed");
        device = std::make_unique<NullDevice>();
        // The scene is opened once here, so the tests can draw straight away.
        device->BeginScene();
        cache = std::make_unique<FontCache>(*device);
        ASSERT_EQ(cache->CreateFontIndirect(Desc(), font), Result::Ok);
    }
    // Releases in the reverse order of creation, since the cache was built on a reference to the
    // device. It also runs when SetUp stopped early or a test has already dropped the cache;
    // resetting an empty pointer does nothing.
    void TearDown() override
    {
        font.reset();
        cache.reset();
        device.reset();
    }

    // A negative height asks for the size of the characters rather than of the whole line, as in
    // GDI, so -20 is a larger font than -13.
    static FontDesc Desc(int height = -13, int weight = 400, const char* face = "DejaVu Sans")
    {
        FontDesc desc;
        desc.height = height;
        desc.weight = weight;
        desc.faceName = face;
        return desc;
    }

    // The glyph quads of one DrawText, in draw order.
    std::vector<Quad> Draw(const std::u16string& text, Rect rect, uint32_t flags, uint32_t colour = 0xFFFFFFFF,
                           d3dx::Font* with = nullptr)
    {
        // Cleared first, so the draws read below belong to this one call.
        device->Log().Clear();
        (with ? with : font.get())->DrawText(text.c_str(), -1, rect, flags, colour);
        std::vector<Quad> quads;
        for (const NullDraw& d : device->Draws())
        {
            EXPECT_EQ(d.name, "DrawPrimitiveUP");
            EXPECT_EQ(d.fvf, 0x1C4u);
            // A glyph is two triangles, six vertices: the first is its top left corner and the
            // sixth its bottom right. A draw can hold many glyphs, hence the step of six, and the
            // condition keeps the loop from reading past an incomplete group.
            for (uint32_t e = 0; e + 6 <= d.ElementCount(); e += 6)
            {
                const Vector3 a = d.Position(e), z = d.Position(e + 5);
                const Vector2 ta = d.TexCoord(e), tz = d.TexCoord(e + 5);
                quads.push_back({a.x, a.y, z.x, z.y, ta.x, ta.y, tz.x, tz.y});
            }
        }
        return quads;
    }

    std::unique_ptr<NullDevice> device;
    std::unique_ptr<FontCache> cache;
    std::shared_ptr<d3dx::Font> font;
};

} // namespace

TEST(ScreenDpi, FixedResolutionAndRounding)
{
    EXPECT_EQ(gdi::GetScreenDpiY(), 96);
    struct Case
    {
        int number, numerator, denominator, result;
    };
    // MulDiv rounds to the nearest whole number with halves away from zero: 10 * 96 / 72 is 13.33
    // and gives 13, 1 / 2 gives 1, and 3 / -2 gives -2. A zero denominator and a result too large
    // for an int, such as 0x40000000 * 4, both give -1.
    const Case cases[] = {
        {10, 96, 72, 13}, {9, 96, 72, 12}, {12, 96, 72, 16}, {1, 1, 2, 1},
        {-1, 1, 2, -1},   {3, 1, -2, -2},  {5, 2, 0, -1},    {0x40000000, 4, 1, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(gdi::MulDiv(c.number, c.numerator, c.denominator), c.result)
            << c.number << " " << c.numerator << " " << c.denominator;
}

TEST(SystemFontFiles, FamilyWeightAndSlantFindTheirFace)
{
    if (!fs::exists(kDejaVu))
        KORVANTA_SKIP_OR_FAIL("fonts-dejavu-core not installed");
    struct Case
    {
        const char* family;
        int weight;
        bool italic;
        const char* file;
    };
    // The last two rows name a family that does not exist. The search falls back to DejaVu Sans
    // but still honours the weight and slant asked for.
    const Case cases[] = {
        {"DejaVu Sans", 400, false, "DejaVuSans.ttf"},
        {"DejaVu Serif", 400, false, "DejaVuSerif.ttf"},
        {"DejaVu Sans", 700, false, "DejaVuSans-Bold.ttf"},
        {"DejaVu Sans", 400, true, "DejaVuSans-Oblique.ttf"},
        {"No Such Family Anywhere", 400, false, "DejaVuSans.ttf"},
        {"No Such Family Anywhere", 700, true, "DejaVuSans-BoldOblique.ttf"},
    };
    for (const Case& c : cases)
    {
        const d3dx::FontFileMatch match = d3dx::FindFontFile(c.family, c.weight, c.italic);
        EXPECT_EQ(fs::path(match.file).filename().string(), c.file) << c.family;
        // Bold and oblique come from files of their own here, so the match must not ask for them
        // to be imitated on top.
        EXPECT_FALSE(match.embolden) << c.family;
        EXPECT_FALSE(match.slant) << c.family;
    }
}

TEST(SystemFontFiles, FaceNamesAreCutToThirtyTwoCharacters)
{
    // The limit counts characters, not bytes, and must not split a UTF-8 sequence. Forty of these
    // are 80 bytes, and the cut keeps 32 of them, or 64 bytes; cutting at 32 bytes would leave
    // just 16.
    const std::string e = "\xC3\xA9"; // two bytes, one character
    std::string accented;
    for (int i = 0; i < 40; ++i)
        accented += e;
    struct Case
    {
        std::string name, cut;
    };
    const Case cases[] = {
        {std::string(40, 'a'), std::string(32, 'a')},
        {std::string(32, 'a'), std::string(32, 'a')},
        {std::string(31, 'a'), std::string(31, 'a')},
        {accented, accented.substr(0, 64)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FontDesc::CutFaceName(c.name), c.cut);
}

TEST_F(SystemFontTest, MissingOrBrokenFilesAreErrors)
{
    const fs::path folder = fs::temp_directory_path() / "korvanta_systemfont_broken";
    fs::create_directories(folder);
    // Writes a file and returns its path. The stream is a temporary that closes at the end of its
    // statement, so the bytes are on disk before the path is used.
    auto write = [&](const char* name, const std::string& bytes)
    {
        std::ofstream(folder / name, std::ios::binary) << bytes;
        return (folder / name).string();
    };
    std::ifstream real(kDejaVu, std::ios::binary);
    std::string head(4096, '\0');
    // The first 4096 bytes of a real font: enough for a valid start, while the tables further on
    // are cut off.
    real.read(head.data(), std::streamsize(head.size()));
    const std::string files[] = {
        (folder / "Missing.ttf").string(),
        write("Empty.ttf", ""),
        write("Garbage.ttf", std::string(3000, '\x5A')),
        write("Truncated.ttf", head),
    };
    for (const std::string& file : files)
    {
        std::shared_ptr<d3dx::Font> made;
        const Result r = cache->CreateFontFromFile(Desc(), file, 0, made);
        // Either outcome is accepted in this loop, because how far FreeType gets with a damaged
        // file is its own affair. What counts is that a made font can be drawn with and that a
        // failure gives NotAvailable and no font.
        if (r == Result::Ok)
        {
            // A face whose header reads but whose glyphs do not draws what it can.
            ASSERT_NE(made, nullptr);
            Draw(u"Hello", Rect{0, 0, 100, 40}, 0, 0xFFFFFFFF, made.get());
        }
        else
        {
            EXPECT_EQ(r, Result::NotAvailable) << file;
            EXPECT_EQ(made, nullptr) << file;
        }
    }
    std::shared_ptr<d3dx::Font> missing;
    // A file that is not there and one with no font header leave no such choice, so these two must
    // fail.
    EXPECT_EQ(cache->CreateFontFromFile(Desc(), files[0], 0, missing), Result::NotAvailable);
    EXPECT_EQ(cache->CreateFontFromFile(Desc(), files[2], 0, missing), Result::NotAvailable);
    fs::remove_all(folder);
}

TEST_F(SystemFontTest, FontsAreSharedByDescription)
{
    std::shared_ptr<d3dx::Font> same, taller, bold;
    ASSERT_EQ(cache->CreateFontIndirect(Desc(), same), Result::Ok);
    ASSERT_EQ(cache->CreateFontIndirect(Desc(-20), taller), Result::Ok);
    ASSERT_EQ(cache->CreateFontIndirect(Desc(-13, 700), bold), Result::Ok);
    // Compares the pointers: an equal description gives back the very object made in SetUp, not a
    // second font like it.
    EXPECT_EQ(same, font);
    EXPECT_NE(taller, font);
    // The font from SetUp, the taller one and the bold one; the repeated request added nothing.
    EXPECT_EQ(cache->GetFontCount(), 3u);
    EXPECT_GT(taller->GetLineHeight(), font->GetLineHeight());
    EXPECT_EQ(fs::path(bold->GetFileName()).filename(), "DejaVuSans-Bold.ttf");
}

TEST_F(SystemFontTest, GlyphsAreRasterisedOnce)
{
    // Counted from here, so glyphs rasterised while the font was made would not upset the numbers.
    const uint64_t before = cache->GetRasterisedGlyphCount();
    const std::vector<Quad> first = Draw(u"Hello, world", Rect{0, 0, 400, 40}, 0);
    const uint64_t afterFirst = cache->GetRasterisedGlyphCount();
    EXPECT_EQ(afterFirst - before, 9u); // H e l o , space w r d
    EXPECT_EQ(first.size(), 11u);       // the space has no ink
    Draw(u"Hello, world", Rect{0, 0, 400, 40}, 0);
    // The same nine glyphs less the comma, in another order and place. Neither may cause new
    // rasterising, since a glyph is stored by what it is and not by where it is drawn.
    Draw(u"world Hello", Rect{0, 0, 400, 40}, TextFlag::Center);
    EXPECT_EQ(cache->GetRasterisedGlyphCount(), afterFirst);
    Draw(u"Q", Rect{0, 0, 400, 40}, 0);
    EXPECT_EQ(cache->GetRasterisedGlyphCount(), afterFirst + 1);
    // Only a new glyph touches the atlas.
    device->Log().Clear();
    font->DrawText(u"Hello", -1, Rect{0, 0, 400, 40}, 0, 0xFFFFFFFF);
    EXPECT_EQ(device->Log().Count("CreateTexture"), 0u);
}

TEST_F(SystemFontTest, AlignmentInTheRectangle)
{
    // 201 by 101 pixels, odd both ways, so that halving the free space can meet a remainder and
    // the rounding is put to the test.
    const Rect rect{10, 10, 211, 111};
    // The first glyph's own side bearing is part of this position. Later checks use differences
    // from it, where the bearing cancels out.
    const float left = Draw(u"Hello", rect, 0)[0].x0;
    const float top = Draw(u"Hello", rect, 0)[0].y0;
    const float right = Draw(u"Hello", rect, TextFlag::Right)[0].x0 - left;
    const float centre = Draw(u"Hello", rect, TextFlag::Center)[0].x0 - left;
    EXPECT_GT(right, 0.0f);
    // The right-aligned offset is the whole free width, so centring must give half of it, rounded
    // down: 171 would give 85.
    EXPECT_EQ(centre, float(int(right) / 2)); // (W - width) / 2 on whole pixels

    const int lineHeight = font->GetLineHeight();
    struct Case
    {
        uint32_t flags;
        float down;
    };
    const Case cases[] = {
        {TextFlag::SingleLine | TextFlag::VCenter, float((101 - lineHeight) / 2)},
        {TextFlag::SingleLine | TextFlag::Bottom, float(101 - lineHeight)},
        {TextFlag::VCenter, 0.0f}, // vertical placement needs a single line
        {TextFlag::Bottom, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Draw(u"Hello", rect, c.flags)[0].y0 - top, c.down) << c.flags;
}

TEST_F(SystemFontTest, LineBreaks)
{
    const float lineHeight = float(font->GetLineHeight());
    struct Case
    {
        const char16_t* text;
        uint32_t flags;
        float secondPairDown; // how far the third o sits below the first
        bool sameColumn;
    };
    const Case cases[] = {
        {u"oo\noo", 0, lineHeight, true},
        {u"oo\roo", 0, lineHeight, true},
        {u"oo\r\noo", 0, lineHeight, true}, // one break, not two
        {u"oo\n\noo", 0, 2 * lineHeight, true},
        {u"oo\r\noo", TextFlag::SingleLine, 0.0f, false},
    };
    for (const Case& c : cases)
    {
        const std::vector<Quad> quads = Draw(c.text, Rect{0, 0, 300, 300}, c.flags);
        // Line breaks draw nothing, even under SingleLine where they do not break, so the four
        // letters are the only quads. Index 2 is then the first letter after the break.
        ASSERT_EQ(quads.size(), 4u);
        // The length of the text is printed to tell the rows apart when one fails.
        EXPECT_EQ(quads[2].y0 - quads[0].y0, c.secondPairDown) << std::u16string(c.text).size();
        EXPECT_EQ(quads[2].x0 == quads[0].x0, c.sameColumn);
    }
}

TEST_F(SystemFontTest, WordBreakWrapsAtSpaces)
{
    const std::vector<Quad> wide = Draw(u"oo oo", Rect{0, 0, 300, 300}, TextFlag::WordBreak);
    ASSERT_EQ(wide.size(), 4u);
    EXPECT_EQ(wide[2].y0, wide[0].y0);
    // The distance from the first letter to the third is the width of "oo" and the space. One
    // pixel less still holds the two letters but not the whole text, so the line has to wrap.
    const int pairWidth = int(wide[2].x0 - wide[0].x0) - 1; // fits "oo" and not "oo oo"
    const std::vector<Quad> narrow = Draw(u"oo oo", Rect{0, 0, pairWidth, 300}, TextFlag::WordBreak);
    ASSERT_EQ(narrow.size(), 4u);
    EXPECT_EQ(narrow[2].y0 - narrow[0].y0, float(font->GetLineHeight()));
    EXPECT_EQ(narrow[2].x0, narrow[0].x0);
    // Centred wrapped lines centre without the space at the break.
    const std::vector<Quad> centred =
        Draw(u"oo oo", Rect{0, 0, pairWidth, 300}, TextFlag::WordBreak | TextFlag::Center);
    ASSERT_EQ(centred.size(), 4u);
    // Both lines read "oo" and must start in the same column. If the space at the break counted
    // towards the width, the first line would sit further left.
    EXPECT_EQ(centred[0].x0, centred[2].x0);
    // Without word break the line runs on (and is clipped).
    const std::vector<Quad> unbroken = Draw(u"oo oo", Rect{0, 0, pairWidth, 300}, 0);
    for (const Quad& q : unbroken)
        EXPECT_EQ(q.y0, unbroken[0].y0);
}

TEST_F(SystemFontTest, TextIsClippedToTheRectangle)
{
    const std::vector<Quad> whole = Draw(u"Hello", Rect{0, 0, 300, 300}, 0);
    const Rect small{3, 4, 20, 10};
    const std::vector<Quad> clipped = Draw(u"Hello", small, 0);
    ASSERT_FALSE(clipped.empty());
    EXPECT_LT(clipped.size(), whole.size());
    for (const Quad& q : clipped)
    {
        // Quads are placed half a pixel up and to the left, which in Direct3D 9 lines texels up
        // with pixels. The rectangle's edges move by the same half: a right edge of 20 becomes
        // 19.5.
        EXPECT_GE(q.x0, small.left - 0.5f);
        EXPECT_LE(q.x1, small.right - 0.5f);
        EXPECT_GE(q.y0, small.top - 0.5f);
        EXPECT_LE(q.y1, small.bottom - 0.5f);
    }
    // The cut edge keeps the texels it shows: same texel size as the unclipped glyph.
    const Quad& h = whole[0];
    const Quad& hc = clipped[0];
    // Compares texture height per pixel of screen height for the H. Clipping has to shorten both
    // together; cutting the position alone would squeeze the whole glyph into what is left.
    EXPECT_FLOAT_EQ((hc.v1 - hc.v0) / (hc.y1 - hc.y0), (h.v1 - h.v0) / (h.y1 - h.y0));
    EXPECT_TRUE(Draw(u"Hello", Rect{0, 0, 0, 0}, 0).empty());
}

TEST_F(SystemFontTest, ColourAndTheStatesLeftBehind)
{
    // These values differ from what a text draw needs, so a state that was changed and not put
    // back will show in the checks at the end.
    device->SetRenderState(RenderState::ZEnable, ZBuffer::True);
    device->SetRenderState(RenderState::AlphaBlendEnable, 0);
    device->SetRenderState(RenderState::CullMode, Cull::CW);
    device->SetTextureStageState(0, TextureStageState::ColorOp, TextureOp::SelectArg1);
    device->SetTextureStageState(0, TextureStageState::MagFilter, TextureFilter::Linear);
    std::shared_ptr<d3d::Texture> bound;
    ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, Format::A8R8G8B8, Pool::Managed, bound), Result::Ok);
    // A texture is bound as well, since the draw has to replace it with the glyph atlas.
    device->SetTexture(0, bound);

    device->Log().Clear();
    font->DrawText(u"Hi", -1, Rect{0, 0, 100, 100}, 0, 0x80FF2010);
    // Both glyphs go out in a single draw, so the checks on this one record cover the whole text.
    ASSERT_EQ(device->Draws().size(), 1u);
    const NullDraw& d = device->Draws()[0];
    for (uint32_t e = 0; e < d.ElementCount(); ++e)
        EXPECT_EQ(d.Diffuse(e), 0x80FF2010u);
    // The draw recorded the states in force when it was made: blending on, depth test off and
    // another texture in place of the bound one.
    EXPECT_EQ(d.RenderState(RenderState::AlphaBlendEnable), 1u);
    EXPECT_EQ(d.RenderState(RenderState::ZEnable), ZBuffer::False);
    EXPECT_NE(d.state.textures[0], bound);

    uint32_t value = 0;
    // Read from the device after the draw. These must be the values set at the top, not those the
    // text was drawn with.
    device->GetRenderState(RenderState::ZEnable, value);
    EXPECT_EQ(value, ZBuffer::True);
    device->GetRenderState(RenderState::AlphaBlendEnable, value);
    EXPECT_EQ(value, 0u);
    device->GetRenderState(RenderState::CullMode, value);
    EXPECT_EQ(value, Cull::CW);
    device->GetTextureStageState(0, TextureStageState::ColorOp, value);
    EXPECT_EQ(value, TextureOp::SelectArg1);
    device->GetTextureStageState(0, TextureStageState::MagFilter, value);
    EXPECT_EQ(value, TextureFilter::Linear);
    std::shared_ptr<d3d::Texture> after;
    device->GetTexture(0, after);
    EXPECT_EQ(after, bound);
}

TEST_F(SystemFontTest, UnderlineAndStrikeOutDrawOneRuleEach)
{
    struct Case
    {
        bool underline, strikeOut;
        size_t rules;
    };
    // The letters alone, counted with the plain font, so what a ruled font adds is its rules.
    const size_t plain = Draw(u"oo", Rect{0, 0, 100, 100}, 0).size();
    for (const Case c : {Case{true, false, 1}, Case{false, true, 1}, Case{true, true, 2}})
    {
        FontDesc desc = Desc();
        desc.underline = c.underline;
        desc.strikeOut = c.strikeOut;
        std::shared_ptr<d3dx::Font> ruled;
        // Underline and strike-out belong to the description, so each combination gives a font of
        // its own and the shared one stays plain.
        ASSERT_EQ(cache->CreateFontIndirect(desc, ruled), Result::Ok);
        const std::vector<Quad> quads = Draw(u"oo", Rect{0, 0, 100, 100}, 0, 0xFFFFFFFF, ruled.get());
        // The rules come after the letters in draw order, which is why the last quad below is a
        // rule. It is wider than one letter, so it cannot have been drawn glyph by glyph.
        ASSERT_EQ(quads.size(), plain + c.rules);
        // a rule spans the line, from the first o's pen to the end of the second
        EXPECT_GT(quads.back().x1 - quads.back().x0, quads[0].x1 - quads[0].x0);
    }
}

TEST_F(SystemFontTest, FontsOfAGoneCacheDrawNothing)
{
    // The test still holds the font, so the object outlives its cache. A draw must notice that the
    // cache is gone, return a height of 0 and leave the device alone.
    cache.reset();
    device->Log().Clear();
    EXPECT_EQ(font->DrawText(u"Hello", -1, Rect{0, 0, 100, 100}, 0, 0xFFFFFFFF), 0);
    EXPECT_TRUE(device->Draws().empty());
}

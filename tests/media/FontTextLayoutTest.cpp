// Laying text out in bitmap fonts, read back from the glyph triangles the
// null device draws.

#include "common/directx/FontText.h"

#include "FontTextTestEngine.h"
#include "common/Errors.h"
#include "platform/system/FileSystem.h"
#include "tests/world/DefTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace d3d = platform::d3d;
namespace fs = std::filesystem;

namespace
{

// A glyph drawn: its character, the pen position and the top of its line.
struct Placed
{
    // Pen and line top are worked back from the drawn corner by taking off the glyph's own left
    // and top. They therefore still contain the half pixel by which screen text is shifted: a text
    // laid out at 0, 0 reads as -0.5, -0.5.
    char16_t c;
    float pen;
    float lineTop;
};

// Lays text out against a device that only records draws, then turns the recorded triangles back
// into characters and positions. The tests share the resolved bitmap font and the engine; each
// test gets a new fixture, so it may change the font freely.
class FontTextLayoutTest : public def_test::ContentFixture
{
  protected:
    void SetUp() override
    {
        ContentFixture::SetUp();
        null.G().BeginScene();
        Open(fs::path(KORVANTA_FIXTURES) / "fonts");
        // Reading a definition leaves the name alone, so it is set by hand; the missing-character
        // messages expected further down quote it.
        font.name = "TestSans12";
        ASSERT_TRUE(def_test::ReadDef(font, "{ BMFont = \"TestSans12\" }"));
        ASSERT_TRUE(font.Resolve(world));
        engine = std::make_unique<TestTextEngine>(null.G(), *manager);
    }
    void TearDown() override
    {
        // The engine was built on the fixture's graphics object and texture manager, so it goes
        // before they do.
        engine.reset();
        ContentFixture::TearDown();
    }

    // A font of hand-made glyphs on the fixture's page: each glyph box is
    // (0, 2) to (advance, 10), line height 12.
    void MakeFont(FontDef& made, std::initializer_list<std::pair<char16_t, float>> glyphs, bool breakOnNonAscii)
    {
        // Fills in by hand what Resolve would otherwise supply. The line height is given twice,
        // once for the font and once for each glyph, because measuring looks at both.
        made.name = "Made";
        made.texture = "TestSans12.dds";
        made.lineHeight = 12;
        made.spaceCharWidth = 3;
        made.breakOnAnyNonAsciiChar = breakOnNonAscii;
        // Each glyph gets its own left coordinate, 0.02 apart, and that alone lets Owner tell them
        // apart, since vTop is not set here. Two glyphs with the same uLeft would be taken for one
        // another.
        float u = 0.0f;
        for (const auto& [code, advance] : glyphs)
        {
            FontGlyph* g = made.glyphs.GetOrInsert(code);
            g->code = code;
            g->uLeft = u;
            g->uRight = u + 0.01f;
            u += 0.02f;
            g->top = 2;
            g->right = advance;
            g->bottom = 10;
            g->advance = advance;
            g->lineHeight = 12;
        }
    }

    // The glyphs of the text's one draw, in draw order.
    std::vector<Placed> Draw(FontText& text, float scale = 1.0f)
    {
        // Drops earlier draws, so that the count below covers this Render alone.
        null.Log().Clear();
        text.Render();
        std::vector<Placed> out;
        const auto& draws = null.Device().Draws();
        // Exactly one draw is expected, which is why the tests for empty text look at the device's
        // list themselves instead of calling this helper.
        if (draws.size() != 1)
        {
            ADD_FAILURE() << "draws: " << draws.size();
            return out;
        }
        const d3d::NullDraw& d = draws[0];
        EXPECT_EQ(d.indexed, true);
        EXPECT_EQ(d.type, d3d::PrimitiveType::TriangleList);
        // Six elements make one glyph, two triangles without shared elements.
        for (uint32_t e = 0; e + 6 <= d.ElementCount(); e += 6)
        {
            // A vertex carries no character code, so the glyph is found again by the texture
            // coordinates of its first corner.
            const FontGlyph* glyph = Owner(*text.GetFont(), d.TexCoord(e));
            if (glyph == nullptr)
            {
                ADD_FAILURE() << "no glyph has the coordinates of quad " << e / 6;
                continue;
            }
            // Triangles (0, 1, 2) and (2, 1, 3) of the glyph's four corners.
            EXPECT_EQ(d.Position(e + 2).x, d.Position(e + 3).x);
            // The six elements are corners 0, 1, 2, 2, 1, 3. Corner 1 therefore appears at e + 1
            // and e + 4, and corner 3 at e + 5 must share its x with corner 1 and its y with
            // corner 2, which makes the quad an upright rectangle.
            EXPECT_EQ(d.Position(e + 1).x, d.Position(e + 4).x);
            EXPECT_EQ(d.Position(e + 5).x, d.Position(e + 1).x);
            EXPECT_EQ(d.Position(e + 5).y, d.Position(e + 2).y);
            const platform::Vector3 corner = d.Position(e);
            // For a hand-made glyph with top 2 on a line at -0.5 the corner lies at y 1.5, and 1.5
            // - 2 gives the line top back.
            out.push_back({char16_t(glyph->code), corner.x - scale * glyph->left, corner.y - scale * glyph->top});
        }
        return out;
    }

    static const FontGlyph* Owner(const FontDef& f, const platform::Vector2& uv)
    {
        for (auto p = f.glyphs.GetFirst(); p != nullptr; f.glyphs.GetNext(p))
        {
            const FontGlyph* g = f.glyphs.GetValue(p);
            // Exact float comparison works because the layout passes a glyph's coordinates on
            // without computing with them. The first match wins, so glyphs must not share a
            // top-left texel.
            if (g->uLeft == uv.x && g->vTop == uv.y)
                return g;
        }
        return nullptr;
    }

    static std::string Describe(const std::vector<Placed>& placed)
    {
        std::string s;
        // Text for failure messages only; a character beyond ASCII shows as a question mark.
        for (const Placed& p : placed)
            s += std::string(1, char(p.c < 128 ? p.c : '?')) + "@" + std::to_string(p.pen) + "," +
                 std::to_string(p.lineTop) + " ";
        return s;
    }

    static void ExpectPlaced(const std::vector<Placed>& placed, const std::vector<Placed>& expected,
                             const char* name)
    {
        // A failed ASSERT leaves this helper before the loop can index past the shorter list, but
        // the calling test goes on with its next case.
        ASSERT_EQ(placed.size(), expected.size()) << name << ": " << Describe(placed);
        for (size_t i = 0; i < placed.size(); ++i)
        {
            EXPECT_EQ(placed[i].c, expected[i].c) << name << " #" << i;
            EXPECT_FLOAT_EQ(placed[i].pen, expected[i].pen) << name << " #" << i << ": " << Describe(placed);
            EXPECT_FLOAT_EQ(placed[i].lineTop, expected[i].lineTop) << name << " #" << i << ": " << Describe(placed);
        }
    }

    static std::string ErrorLog()
    {
        // A log that does not exist reads as an empty string, the same as a log without entries.
        // Binary mode keeps the line ends as they were written.
        std::ifstream file(GetErrorLogPath().c_str(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }

    FontDef font;
    std::unique_ptr<TestTextEngine> engine;
};

// The rectangle is given as left, right, top, bottom, and the glyphs are expected in draw order.
struct LayoutCase
{
    const char* name;
    const char16_t* text;
    RectF rect;
    int32_t flags;
    std::vector<Placed> expected;
};

} // namespace

// Fixture advances: space 4, A 8, V 8, W 12, T 7, o 7; T before o kerns -1; line height 14.
TEST_F(FontTextLayoutTest, ScreenLayoutCases)
{
    const int32_t center = TextFormat::Center, vcenter = TextFormat::VCenter;
    // AV is 16 wide, so centring in 10 to 111 starts at 60.5 - 8 = 52.5; aligned, that rounds to
    // 53 and less half a pixel is 52.5 again, while unaligned it is 52. Vertically 40.5 - 7 = 33.5
    // goes the same way. Right alignment takes the widest line, 100 - 24 - 0.5 = 75.5, for both
    // lines. Two lines at the bottom start at 100 - 28 - 0.5 = 71.5. "AA VV" needs 36 and wraps at
    // 20, "AA V" needs 28 and fits in 40.
    const LayoutCase cases[] = {
        {"one line centred both ways, on whole pixels less half a pixel",
         u"AV",
         RectF(10, 111, 20, 61),
         center | vcenter,
         {{u'A', 52.5f, 33.5f}, {u'V', 60.5f, 33.5f}}},
        {"not pixel aligned: no rounding, still less half a pixel",
         u"AV",
         RectF(10, 111, 20, 61),
         center | vcenter | TextFormat::NotPixelAligned,
         {{u'A', 52.0f, 33.0f}, {u'V', 60.0f, 33.0f}}},
        {"right-aligned lines all start at right minus the widest",
         u"AVA\nA",
         RectF(0, 100, 0, 50),
         TextFormat::Right,
         {{u'A', 75.5f, -0.5f}, {u'V', 83.5f, -0.5f}, {u'A', 91.5f, -0.5f}, {u'A', 75.5f, 13.5f}}},
        {"centred lines each centre their own width",
         u"AVA\nA",
         RectF(0, 100, 0, 50),
         center,
         {{u'A', 37.5f, -0.5f}, {u'V', 45.5f, -0.5f}, {u'A', 53.5f, -0.5f}, {u'A', 45.5f, 13.5f}}},
        {"bottom-aligned lines end at the rectangle's bottom",
         u"A\nA",
         RectF(0, 100, 0, 100),
         TextFormat::Bottom,
         {{u'A', -0.5f, 71.5f}, {u'A', -0.5f, 85.5f}}},
        {"word break: the space is not drawn, the second line starts with the word",
         u"AA VV",
         RectF(0, 20, 0, 50),
         TextFormat::WordBreak,
         {{u'A', -0.5f, -0.5f}, {u'A', 7.5f, -0.5f}, {u'V', -0.5f, 13.5f}, {u'V', 7.5f, 13.5f}}},
        {"a word that fits stays on the line, its space drawn",
         u"AA V",
         RectF(0, 40, 0, 50),
         TextFormat::WordBreak,
         {{u'A', -0.5f, -0.5f}, {u'A', 7.5f, -0.5f}, {u' ', 15.5f, -0.5f}, {u'V', 19.5f, -0.5f}}},
        {"without word break nothing wraps",
         u"AA VV",
         RectF(0, 20, 0, 50),
         0,
         {{u'A', -0.5f, -0.5f}, {u'A', 7.5f, -0.5f}, {u' ', 15.5f, -0.5f}, {u'V', 19.5f, -0.5f},
          {u'V', 27.5f, -0.5f}}},
        {"spaces after a forced break are laid out",
         u"A\n V",
         RectF(0, 100, 0, 50),
         0,
         {{u'A', -0.5f, -0.5f}, {u' ', -0.5f, 13.5f}, {u'V', 3.5f, 13.5f}}},
        {"single line: the newline neither breaks nor measures",
         u"A\nV",
         RectF(0, 100, 0, 50),
         TextFormat::SingleLine | center,
         {{u'A', 41.5f, -0.5f}, {u'V', 49.5f, -0.5f}}},
        {"kerning moves the next pen",
         u"To",
         RectF(0, 100, 0, 50),
         0,
         {{u'T', -0.5f, -0.5f}, {u'o', 5.5f, -0.5f}}},
    };
    for (const LayoutCase& c : cases)
    {
        FontText text(*engine, &font, WString(c.text), c.rect, 1.0f, Color(255, 255, 255), c.flags);
        ExpectPlaced(Draw(text), c.expected, c.name);
    }
    // No case may leave a note about a missing character, not even the one where SingleLine keeps
    // the newline from breaking.
    EXPECT_EQ(ErrorLog(), "");
}

TEST_F(FontTextLayoutTest, HandMadeFontCases)
{
    // 0x4E00.. are ideographs; backslash and "n" have glyphs here, so drawing them would show.
    FontDef ideographs, plain;
    // Spelling out the pair type in the first entry lets auto deduce the list's type; the braced
    // entries after it are converted to that type.
    const auto glyphs = {std::pair<char16_t, float>{u'A', 6}, {u'\\', 5}, {u'n', 5}, {0x4E00, 10}, {0x4E8C, 10},
                         {0x4E09, 10}, {0x56DB, 10}};
    MakeFont(ideographs, glyphs, true);
    MakeFont(plain, glyphs, false);
    struct Case
    {
        const char* name;
        FontDef* font;
        const char16_t* text;
        float right;
        int32_t flags;
        std::vector<Placed> expected;
    };
    const int32_t wrap = TextFormat::WordBreak;
    // Two ideographs take 20 of the 25 units and a third would need 30, so the third starts the
    // next line, 12 lower at 11.5. The text has no space, so only the font's flag offers a place
    // to break. In the backslash rows the advances 6, 5 and 5 give the pens 5.5, 10.5 and 15.5.
    const Case cases[] = {
        {"ideographs break before the first that does not fit, which starts the next line",
         &ideographs,
         u"\u4E00\u4E8C\u4E09\u56DB",
         25,
         wrap,
         {{0x4E00, -0.5f, -0.5f}, {0x4E8C, 9.5f, -0.5f}, {0x4E09, -0.5f, 11.5f}, {0x56DB, 9.5f, 11.5f}}},
        {"without the font's flag ideographs do not break",
         &plain,
         u"\u4E00\u4E8C\u4E09\u56DB",
         25,
         wrap,
         {{0x4E00, -0.5f, -0.5f}, {0x4E8C, 9.5f, -0.5f}, {0x4E09, 19.5f, -0.5f}, {0x56DB, 29.5f, -0.5f}}},
        {"the flag needs word break",
         &ideographs,
         u"\u4E00\u4E8C\u4E09",
         25,
         0,
         {{0x4E00, -0.5f, -0.5f}, {0x4E8C, 9.5f, -0.5f}, {0x4E09, 19.5f, -0.5f}}},
        {"a backslash and n start a new line and neither is drawn",
         &plain,
         u"A\\nA",
         100,
         0,
         {{u'A', -0.5f, -0.5f}, {u'A', -0.5f, 11.5f}}},
        {"a backslash alone is drawn",
         &plain,
         u"A\\A",
         100,
         0,
         {{u'A', -0.5f, -0.5f}, {u'\\', 5.5f, -0.5f}, {u'A', 10.5f, -0.5f}}},
        {"with single line the pair is drawn",
         &plain,
         u"A\\nA",
         100,
         TextFormat::SingleLine,
         {{u'A', -0.5f, -0.5f}, {u'\\', 5.5f, -0.5f}, {u'n', 10.5f, -0.5f}, {u'A', 15.5f, -0.5f}}},
    };
    for (const Case& c : cases)
    {
        FontText text(*engine, c.font, WString(c.text), RectF(0, c.right, 0, 100), 1.0f, Color(255, 255, 255),
                      c.flags);
        ExpectPlaced(Draw(text), c.expected, c.name);
    }
}

TEST_F(FontTextLayoutTest, ScreenVerticesCarryDepthColourAndZoom)
{
    // The two axes get different offsets, so that mixing up x and y would show in the corner
    // checks.
    engine->zoom = [](Vec2& p)
    {
        p.x = p.x * 2 + 1;
        p.y = p.y * 2 + 3;
    };
    FontText text(*engine, &font, WString(u"AV"), RectF(0, 100, 0, 50), 2.0f, Color(10, 20, 30, 40), 0);
    // Two glyphs of four corners make eight calls, all before Render: the zoom is applied while
    // the text is laid out, not when it is drawn.
    EXPECT_EQ(engine->zoomed, 8);
    null.Log().Clear();
    text.Render();
    ASSERT_EQ(null.Device().Draws().size(), 1u);
    const d3d::NullDraw& d = null.Device().Draws()[0];
    EXPECT_EQ(d.fvf, VertexFormat::Table[3].fvf);
    const FontGlyph& a = *font.FindGlyph('A');
    // Scale 2: the glyph box doubles, then every corner is zoomed.
    EXPECT_FLOAT_EQ(d.Position(0).x, (-0.5f + 2 * a.left) * 2 + 1);
    // The half pixel is taken off before the zoom, so it is doubled along with everything else.
    // Element 0 is the top left corner and element 5 the bottom right one.
    EXPECT_FLOAT_EQ(d.Position(0).y, (-0.5f + 2 * a.top) * 2 + 3);
    EXPECT_FLOAT_EQ(d.Position(5).x, (-0.5f + 2 * a.right) * 2 + 1);
    EXPECT_FLOAT_EQ(d.Position(5).y, (-0.5f + 2 * a.bottom) * 2 + 3);
    EXPECT_FLOAT_EQ(d.Position(6).x, (-0.5f + 2 * a.advance) * 2 + 1); // V's pen follows A's scaled advance
    for (uint32_t e = 0; e < d.ElementCount(); ++e)
    {
        EXPECT_FLOAT_EQ(d.Position(e).z, 10.0f); // the camera's near plane
        // With the near plane at 10 this is 1 / 910, the same for every vertex, since the text
        // lies flat at one depth.
        EXPECT_FLOAT_EQ(d.Rhw(e), 1.0f / (10.0f + 90.0f * 10.0f));
        EXPECT_EQ(d.Diffuse(e), Color(10, 20, 30, 40).argb);
        EXPECT_EQ(d.Specular(e), 0xFF000000u);
    }
    EXPECT_EQ(d.TexCoord(5).x, a.uRight);
    EXPECT_EQ(d.TexCoord(5).y, a.vBottom);
    // the font's texture on stage 0 for the draw, taken off afterwards
    EXPECT_NE(d.state.textures[0], nullptr);
    std::shared_ptr<d3d::Texture> after;
    null.Device().GetTexture(0, after);
    EXPECT_EQ(after, nullptr);
}

// A laid-out text holds its page texture: released by name, it still draws,
// at once and from a draw list.
TEST_F(FontTextLayoutTest, ThePageTextureOutlivesItsCacheEntry)
{
    // Kept so that the texture bound after the release can be compared with the one that was
    // cached.
    const std::shared_ptr<d3d::Texture> page = manager->GetTextureByName(font.texture)->GetDeviceTexture();
    FontText text(*engine, &font, WString(u"AV"), RectF(0, 100, 0, 50), 1.0f, Color(255, 255, 255), 0);
    Graphics& g = null.G();
    g.BeginDrawLists(1);
    g.AddDrawItem(0, 0);
    text.Render();
    g.EndDrawItem();
    g.StopRecording();
    manager->Release(font.texture);
    // Makes sure the cache entry is really gone before anything is drawn; otherwise the draws
    // below would prove nothing.
    ASSERT_EQ(manager->GetCount(), 0);

    null.Log().Clear();
    text.Render();
    g.DrawList(0);
    // The first draw is the immediate Render, the second the replay of the item recorded before
    // the release.
    ASSERT_EQ(null.Device().Draws().size(), 2u);
    EXPECT_EQ(null.Device().Draws()[0].state.textures[0], page);
    EXPECT_EQ(null.Device().Draws()[1].state.textures[0], page);
    g.BeginDrawLists(0);
}

TEST_F(FontTextLayoutTest, ColourRule)
{
    struct Case
    {
        Color fontColour, given, drawn;
    };
    // Font colour and given colour are multiplied channel by channel, with 255 as one: 255 * 128 /
    // 255 is 128, and a 0 stays 0 whatever is given. Alpha follows the same rule, and white on
    // either side leaves the other colour as it is.
    const Case cases[] = {
        {Color(255, 255, 255), Color(10, 20, 30, 40), Color(10, 20, 30, 40)},
        {Color(255, 0, 0), Color(255, 255, 255), Color(255, 0, 0)},
        {Color(255, 0, 0), Color(128, 128, 128), Color(128, 0, 0)},
        {Color(255, 255, 255, 128), Color(255, 255, 255), Color(255, 255, 255, 128)},
    };
    for (const Case& c : cases)
    {
        // Must be set before the text is built, since the vertices take their colour during
        // layout.
        font.color = c.fontColour;
        FontText text(*engine, &font, WString(u"A"), RectF(0, 100, 0, 50), 1.0f, c.given, 0);
        EXPECT_EQ(text.GetColour(), c.drawn);
        null.Log().Clear();
        text.Render();
        ASSERT_EQ(null.Device().Draws().size(), 1u);
        EXPECT_EQ(null.Device().Draws()[0].Diffuse(0), c.drawn.argb) << std::hex << c.fontColour.argb;
    }
}

TEST_F(FontTextLayoutTest, WorldGlyphsGrowUpwardsAroundTheOrigin)
{
    struct Case
    {
        int32_t flags;
        float firstLineY, secondLineX;
    };
    // Two lines "AV" (16) and "A" (8), line height 14, scale 2.
    const Case cases[] = {
        {0, 0.0f, 0.0f},
        {TextFormat::VCenter | TextFormat::Center, 28.0f, -8.0f},
        {TextFormat::Bottom | TextFormat::Right, 56.0f, -32.0f},
    };
    const FontGlyph& a = *font.FindGlyph('A');
    for (const Case& c : cases)
    {
        FontText text;
        text.SetTextAt(*engine, &font, WString(u"AV\nA"), 2.0f, Color(255, 255, 255), c.flags);
        // The vertices stay around the origin and the matrix goes to the device as the world
        // transform, so its y of 2 shows up in m[3][1] and not in the positions.
        const SharedMatrix moved = MakeTranslationMatrix(1, 2, 3);
        null.Log().Clear();
        text.RenderTransformed(moved);
        ASSERT_EQ(null.Device().Draws().size(), 1u);
        const d3d::NullDraw& d = null.Device().Draws()[0];
        EXPECT_EQ(d.fvf, VertexFormat::Table[11].fvf);
        EXPECT_EQ(d.state.world[0].m[3][1], 2.0f);
        // the second line's A: twelve elements on
        EXPECT_FLOAT_EQ(d.Position(12).x, c.secondLineX + 2 * a.left) << c.flags;
        // World y grows upwards, so the second line lies 14 * 2 = 28 below the first and a glyph's
        // top is subtracted. No half pixel is taken off here, and the engine's screen zoom is not
        // called.
        EXPECT_FLOAT_EQ(d.Position(12).y, c.firstLineY - 28.0f - 2 * a.top) << c.flags;
        EXPECT_FLOAT_EQ(d.Position(0).y, c.firstLineY - 2 * a.top) << c.flags;
        EXPECT_EQ(d.Position(0).z, 0.0f);
        EXPECT_EQ(engine->zoomed, 0);
    }
}

TEST_F(FontTextLayoutTest, MeasuringLines)
{
    struct Case
    {
        const char16_t* text;
        int32_t flags;
        int width, height;
    };
    // Width is that of the widest line, height the line count times 14: "AV\nW" has lines of 16
    // and 12 and gives 16 by 28. Under SingleLine the newline adds no width, 8 + 8 = 16. An empty
    // text has no lines and so no height.
    const Case cases[] = {
        {u"AV\nW", 0, 16, 28},
        {u"AV W", TextFormat::WordBreak, 32, 14}, // no wrap width: nothing wraps
        {u"", 0, 0, 0},
        {u"A\\nVV", 0, 16, 28},
        {u"A\nV", TextFormat::SingleLine, 16, 14},
    };
    for (const Case& c : cases)
    {
        int width = -1, height = -1;
        FontText::MeasureText(font, WString(c.text), c.flags, width, height);
        EXPECT_EQ(width, c.width) << String(c.text).c_str();
        EXPECT_EQ(height, c.height) << String(c.text).c_str();
    }
    // A system font measures nothing.
    FontDef system;
    system.family = "DejaVu Sans";
    // Starting at -1 shows that the call writes both zeros itself instead of leaving the arguments
    // alone.
    int width = -1, height = -1;
    FontText::MeasureText(system, WString(u"AV"), 0, width, height);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
}

TEST_F(FontTextLayoutTest, OneLineKeepsTheGlyphLineHeightTwoLinesRiseToTheFonts)
{
    FontDef made;
    MakeFont(made, {{u'A', 6}}, false);
    made.lineHeight = 20; // above the glyphs' 12
    FontText::Lines lines;
    // The font's own line height comes into play from the second line on: a single line takes the
    // glyphs' 12, two lines take the larger of 12 and 20.
    FontText::MeasureLines(made, WString(u"AA"), 0, 0.0f, lines);
    EXPECT_EQ(lines.count, 1);
    EXPECT_EQ(lines.lineHeight, 12.0f);
    // The same result object is used again, so measuring has to start over: the count is 2 and not
    // 3.
    FontText::MeasureLines(made, WString(u"A\nA"), 0, 0.0f, lines);
    EXPECT_EQ(lines.count, 2);
    EXPECT_EQ(lines.lineHeight, 20.0f);
}

TEST_F(FontTextLayoutTest, MissingGlyphIsNotedOnEveryMeasure)
{
    int width = 0, height = 0;
    FontText::MeasureText(font, WString(u"AQ"), 0, width, height);
    EXPECT_EQ(ErrorLog(), "Error: font 'TestSans12' is missing char 'Q' (0x51) - Text: AQ\n");
    FontText::MeasureText(font, WString(u"AQ"), 0, width, height);
    // The log grows by one line for each call, so a missing character is not remembered as already
    // reported.
    EXPECT_EQ(ErrorLog(), "Error: font 'TestSans12' is missing char 'Q' (0x51) - Text: AQ\n"
                          "Error: font 'TestSans12' is missing char 'Q' (0x51) - Text: AQ\n");
    EXPECT_EQ(width, 8); // the missing character advances nothing

    // The quoted text stops after 1024 characters; a character beyond ASCII is written in UTF-8.
    DeleteErrorLog();
    // The text has 1501 characters and the limit counts characters, not bytes: the quote holds the
    // accented letter and 1023 times A, which is 1025 bytes in UTF-8. The letters A have a glyph,
    // so only one line is logged.
    std::u16string longText = u"\u00E9" + std::u16string(1500, u'A');
    FontText::MeasureText(font, WString(longText.c_str()), 0, width, height);
    const std::string expected =
        "Error: font 'TestSans12' is missing char '\xC3\xA9' (0xE9) - Text: \xC3\xA9" + std::string(1023, 'A') + "\n";
    EXPECT_EQ(ErrorLog(), expected);
}

TEST_F(FontTextLayoutTest, LineBoundsOfMeasuringAndBuilding)
{
    // With 200 lines the text exceeds both limits, the one for measuring and the slightly larger
    // one for building.
    std::u16string many;
    for (int i = 0; i < 200; ++i)
        many += u"A\n";
    const WString text(many.c_str());
    FontText::Lines lines;
    FontText::MeasureLines(font, text, 0, 0.0f, lines);
    EXPECT_EQ(lines.count, FontText::kMaxMeasuredLines);

    // 128 lines are built; the last one was never measured and centres as an empty line.
    FontText built(*engine, &font, text, RectF(0, 100, 0, 5000), 1.0f, Color(255, 255, 255), TextFormat::Center);
    const std::vector<Placed> placed = Draw(built);
    // Also guards the fixed indices below, which reach up to 127.
    ASSERT_EQ(placed.size(), size_t(FontText::kMaxBuiltLines));
    // A measured line of one A centres at (100 - 8) / 2 - 0.5 = 45.5. The last built line counts
    // as 0 wide and so begins at 100 / 2 - 0.5 = 49.5, although its A is drawn.
    EXPECT_FLOAT_EQ(placed[0].pen, 45.5f);
    EXPECT_FLOAT_EQ(placed[126].pen, 45.5f);
    EXPECT_FLOAT_EQ(placed[127].pen, 49.5f);
    EXPECT_FLOAT_EQ(placed[127].lineTop, -0.5f + 127 * 14.0f);
}

TEST_F(FontTextLayoutTest, IsLineBreakMovesToTheConsumedCharacter)
{
    struct Case
    {
        const char16_t* text;
        int32_t flags;
        float wrap, soFar;
        int index;
        bool breaks;
        int movedTo;
    };
    const int32_t wrap = TextFormat::WordBreak;
    // At the space in "A   VV" the following word, 16 wide, is added to the 8 so far. The sum of
    // 24 breaks at a wrap width of 20 but not at 24, so only a word that goes beyond the width
    // wraps. On a break the index moves to the last character swallowed, here from 1 to 3; without
    // one it must stay where it was.
    const Case cases[] = {
        {u"AV", 0, 0, 0, 2, true, 2},            // the end of the text
        {u"A\nV", 0, 0, 0, 1, true, 1},          // a newline
        {u"A\\nV", 0, 0, 0, 1, true, 2},         // backslash-n: on to the "n"
        {u"A\nV", TextFormat::SingleLine, 0, 0, 1, false, 1},
        {u"A   VV", wrap, 20, 8, 1, true, 3},    // the last space of the run
        {u"A   VV", wrap, 30, 8, 1, false, 1},   // the spaces are not counted: 8 + 16
        {u"A   VV", wrap, 24, 8, 1, false, 1},   // exactly fits
        {u"A   VV", 0, 20, 8, 1, false, 1},      // no word break
        {u"AV", wrap, 5, 100, 1, false, 1},      // not a space
    };
    for (const Case& c : cases)
    {
        // Works on a copy, because the call changes the index it is given.
        int index = c.index;
        EXPECT_EQ(FontText::IsLineBreak(font, WString(c.text), c.flags, c.wrap, c.soFar, index), c.breaks)
            << String(c.text).c_str() << " " << c.wrap;
        EXPECT_EQ(index, c.movedTo) << String(c.text).c_str() << " " << c.wrap;
    }
}

TEST_F(FontTextLayoutTest, ClearForgetsEverything)
{
    FontText text(*engine, &font, WString(u"AV"), RectF(0, 100, 0, 50), 1.0f, Color(255, 255, 255), 0);
    EXPECT_TRUE(text.GetVertices().HasAllocation());
    text.Clear();
    EXPECT_TRUE(text.GetText().IsEmpty());
    EXPECT_EQ(text.GetFont(), nullptr);
    EXPECT_EQ(text.GetTexture(), nullptr);
    EXPECT_FALSE(text.GetVertices().HasAllocation());
    EXPECT_FALSE(text.GetTriangles().HasAllocation());
    null.Log().Clear();
    // Rendering a cleared text is allowed and must not reach the device.
    text.Render();
    EXPECT_TRUE(null.Device().Draws().empty());

    // A new text replaces the old glyphs; an empty one draws nothing.
    text.SetText(*engine, &font, WString(u"AVA"), RectF(0, 100, 0, 50), 1.0f, Color(255, 255, 255), 0);
    // Three glyphs, not five: SetText drops the earlier layout instead of adding to it.
    EXPECT_EQ(Draw(text).size(), 3u);
    text.SetText(*engine, &font, WString(), RectF(0, 100, 0, 50), 1.0f, Color(255, 255, 255), 0);
    // An empty text must make no draw call at all, so the device's list is checked directly; the
    // Draw helper would report a failure here.
    null.Log().Clear();
    text.Render();
    EXPECT_TRUE(null.Device().Draws().empty());
}

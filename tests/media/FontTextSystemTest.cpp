// Laid-out text in a system font: the font asked for, the text handed over,
// the colour rule, and drawing through the draw lists in order.

#include "common/directx/FontText.h"

#include "FontTextTestEngine.h"
#include "common/Errors.h"
#include "common/directx/TexturedQuad.h"
#include "platform/d3dx/SystemFont.h"
#include "tests/SkipOrFail.h"
#include "tests/world/DefTestUtil.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace d3d = platform::d3d;
namespace fs = std::filesystem;

namespace
{

// Gives each test a null device inside a scene, a text engine over the fixture fonts and a 10
// point DejaVu Sans font. The tests build a FontText from these, render it and read back the draws
// the null device recorded, so no picture is compared.
class FontTextSystemTest : public def_test::ContentFixture
{
  protected:
    void SetUp() override
    {
        // The glyphs drawn depend on this installed font, so its absence is dealt with before the
        // base fixture sets anything up.
        if (!fs::exists("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"))
            KORVANTA_SKIP_OR_FAIL("fonts-dejavu-core not installed");
        ContentFixture::SetUp();
        null.G().BeginScene();
        Open(fs::path(KORVANTA_FIXTURES) / "fonts");
        // The engine keeps references to the graphics and the texture manager, so both have to
        // exist first and outlive it.
        engine = std::make_unique<TestTextEngine>(null.G(), *manager);
        ASSERT_TRUE(def_test::ReadDef(font, "{ Family = \"DejaVu Sans\" PointSize = 10 }"));
    }
    void TearDown() override
    {
        // The engine goes first because it refers to objects of the base fixture.
        engine.reset();
        ContentFixture::TearDown();
    }

    // Every vertex of every text draw.
    std::vector<uint32_t> DrawnColours()
    {
        std::vector<uint32_t> out;
        for (const d3d::NullDraw& d : null.Device().Draws())
            for (uint32_t e = 0; e < d.ElementCount(); ++e)
                out.push_back(d.Diffuse(e));
        return out;
    }
    // A glyph quad is six vertices, so quad 1 starts at vertex 6. The first vertex stands for the
    // top, which is enough when two quads of the same glyph are compared.
    float TopOf(const d3d::NullDraw& d, uint32_t quad) { return d.Position(quad * 6).y; }

    FontDef font;
    std::unique_ptr<TestTextEngine> engine;
};

} // namespace

// Heights are negative and fit points * 96 / 72: 12 gives 16, 9 gives 12, and 10 gives 13.33,
// expected as 13.
TEST(SystemFontDescription, FromPointSizeAndStyle)
{
    struct Case
    {
        int pointSize, style;
        int height, weight;
        bool italic, underline, strikeOut;
    };
    // The weight hangs on the Normal flag: with it the result is 400, even together with Bold;
    // without it 700, even for style 0.
    const Case cases[] = {
        {10, FontStyle::Normal, -13, 400, false, false, false},
        {10, 0, -13, 700, false, false, false},
        {12, FontStyle::Bold, -16, 700, false, false, false},
        {12, FontStyle::Normal | FontStyle::Bold, -16, 400, false, false, false},
        {9, FontStyle::Italic | FontStyle::Underline | FontStyle::StrikeOut, -12, 700, true, true, true},
    };
    for (const Case& c : cases)
    {
        const platform::d3dx::FontDesc desc = SystemFont::Describe(String("Family"), c.pointSize, c.style);
        EXPECT_EQ(desc.height, c.height) << c.pointSize;
        EXPECT_EQ(desc.weight, c.weight) << c.style;
        EXPECT_EQ(desc.italic, c.italic) << c.style;
        EXPECT_EQ(desc.underline, c.underline) << c.style;
        EXPECT_EQ(desc.strikeOut, c.strikeOut) << c.style;
        EXPECT_EQ(desc.charSet, 1);
        EXPECT_EQ(desc.width, 0);
        EXPECT_EQ(desc.faceName, "Family");
    }
    // A long family name is cut rather than refused: 40 letters go in and 32 come out.
    EXPECT_EQ(SystemFont::Describe(String(std::string(40, 'f').c_str()), 10, 0).faceName, std::string(32, 'f'));
}

// Text spells a line break as two characters, a backslash and an n, and the drawing side receives
// a carriage return and a line feed. Any other backslash passes unchanged, even as the last
// character.
TEST(SystemFontDescription, TextAsDrawn)
{
    struct Case
    {
        std::u16string text, drawn;
    };
    // The third text is two backslashes and an n: the first stays and the second pairs with the n.
    // The limit of 2047 characters applies before pairs are replaced: of 2046 letters and a pair,
    // the cut keeps the letters and the backslash but loses the n, so no break is made.
    const Case cases[] = {
        {u"a\\nb", u"a\r\nb"},
        {u"\\n\\n", u"\r\n\r\n"},
        {u"\\\\n", u"\\\r\n"},
        {u"a\\b\\", u"a\\b\\"},
        {std::u16string(3000, u'x'), std::u16string(2047, u'x')},
        // a pair cut by the limit keeps its backslash
        {std::u16string(2046, u'x') + u"\\n", std::u16string(2046, u'x') + u"\\"},
    };
    for (const Case& c : cases)
    {
        const WString drawn = SystemFont::PrepareText(WString(c.text.c_str()));
        EXPECT_EQ(std::u16string(drawn.c_str(), size_t(drawn.GetLength())), c.drawn) << c.text.size();
    }
}

TEST(SystemFontDescription, CreationFailureIsFatalFromFont)
{
    NullGraphics notCreated; // no device: the font cannot be made
    SystemFont font;
    try
    {
        font.Create(notCreated.G(), String("DejaVu Sans"), 10, 0);
        FAIL() << "returned";
    }
    catch (const RaisedError& e)
    {
        // The failure is reported as fatal, not as a load error. The expected text stops before
        // the line number, so moving code in the font source does not break the test.
        EXPECT_FALSE(e.IsLoadError());
        const std::string text = e.GetText();
        EXPECT_NE(text.find("Fatal Error: 'D3DERR_INVALIDCALL' in source file 'Font' at line "), std::string::npos)
            << text;
    }
    EXPECT_FALSE(font.IsCreated());
}

TEST_F(FontTextSystemTest, ColourRule)
{
    struct Case
    {
        Color fontColour, given, drawn;
    };
    const Case cases[] = {
        {Color(255, 0, 0), Color(255, 255, 255), Color(255, 0, 0)},   // a red font draws red
        {Color(255, 0, 0), Color(0, 255, 0), Color(255, 0, 0)},       // whatever the text's colour
        {Color(255, 255, 255), Color(0, 255, 0), Color(0, 255, 0)},   // a white font takes the text's
        {Color(255, 255, 255), Color(1, 2, 3, 4), Color(1, 2, 3, 4)}, // alpha included
    };
    // The font goes in by pointer, so its colour is set before each FontText is built. Every
    // vertex is compared, which would show a colour applied to only part of the glyphs.
    for (const Case& c : cases)
    {
        font.color = c.fontColour;
        FontText text(*engine, &font, WString(u"Hi"), RectF(0, 200, 0, 50), 1.0f, c.given, 0);
        EXPECT_TRUE(text.GetSystemFont().IsCreated());
        // Drops what earlier cases drew; otherwise DrawnColours would also return their vertices,
        // in another case's colour.
        null.Log().Clear();
        text.Render();
        const std::vector<uint32_t> colours = DrawnColours();
        // With no vertices the loop below would pass without checking anything.
        ASSERT_FALSE(colours.empty());
        for (uint32_t colour : colours)
            EXPECT_EQ(colour, c.drawn.argb) << std::hex << c.fontColour.argb << " " << c.given.argb;
    }
}

TEST_F(FontTextSystemTest, TheFontAskedForAndTheTextHandedOver)
{
    // Italic without Normal still means weight 700, as in the description cases.
    font.style = FontStyle::Italic;
    FontText text(*engine, &font, WString(u"o\\no"), RectF(10.7f, 200.9f, 5.2f, 80.8f), 1.0f,
                  Color(255, 255, 255), 0);
    const std::shared_ptr<platform::d3dx::Font>& made = text.GetSystemFont().GetFont();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetDesc().height, -13);
    EXPECT_EQ(made->GetDesc().weight, 700);
    EXPECT_TRUE(made->GetDesc().italic);
    EXPECT_EQ(made->GetDesc().faceName, "DejaVu Sans");

    null.Log().Clear();
    text.Render();
    ASSERT_EQ(null.Device().Draws().size(), 1u);
    const d3d::NullDraw& d = null.Device().Draws()[0];
    ASSERT_EQ(d.ElementCount(), 12u); // two o's: the backslash-n broke the line and drew nothing
    // Both quads show the same letter, so their tops differ by exactly one line step.
    EXPECT_EQ(TopOf(d, 1) - TopOf(d, 0), float(made->GetLineHeight()));

    // The rectangle is truncated to whole pixels.
    FontText whole(*engine, &font, WString(u"o\\no"), RectF(10, 200, 5, 80), 1.0f, Color(255, 255, 255), 0);
    null.Log().Clear();
    whole.Render();
    ASSERT_EQ(null.Device().Draws().size(), 1u);
    EXPECT_EQ(null.Device().Draws()[0].vertices, d.vertices);
}

TEST_F(FontTextSystemTest, NothingWithoutAFamilyOrAText)
{
    // One text lacks a family and the other lacks characters. Either is enough to leave the system
    // font unmade, and Render can still be called on both.
    FontDef noFamily; // no texture and no family
    FontText a(*engine, &noFamily, WString(u"Hi"), RectF(0, 200, 0, 50), 1.0f, Color(255, 255, 255), 0);
    FontText b(*engine, &font, WString(), RectF(0, 200, 0, 50), 1.0f, Color(255, 255, 255), 0);
    EXPECT_FALSE(a.GetSystemFont().IsCreated());
    EXPECT_FALSE(b.GetSystemFont().IsCreated());
    null.Log().Clear();
    a.Render();
    b.Render();
    EXPECT_TRUE(null.Device().Draws().empty());
}

// Between AddDrawItem and EndDrawItem a draw is stored in the open item instead of being issued.
// StopRecording ends that phase, and DrawList then plays the items of one list to the device.
TEST_F(FontTextSystemTest, RecordedIntoTheDrawListsAndReplayedInOrder)
{
    FontText text(*engine, &font, WString(u"Hello"), RectF(0, 200, 0, 50), 1.0f, Color(255, 255, 255), 0);
    TexturedQuad quad;
    quad.Create(null.G(), VertexFormat::Table[0], false, false);
    quad.Lock();
    quad.SetCorners(Vec2(0, 0), Vec2(100, 40), 0.5f, 1.0f, true);
    quad.Unlock();

    null.Log().Clear();
    ASSERT_TRUE(null.G().BeginDrawLists(6));
    // Both items get the same list and the same second argument, so only the order of adding tells
    // them apart.
    null.G().AddDrawItem(5, 0.0f);
    text.Render();
    null.G().EndDrawItem();
    null.G().AddDrawItem(5, 0.0f);
    quad.Draw();
    null.G().EndDrawItem();
    null.G().StopRecording();
    // Nothing reaches the device while recording: the text is not drawn under what follows it.
    EXPECT_TRUE(null.Device().Draws().empty());

    // The item keeps what it drew, whatever happens to the text object afterwards.
    text.Clear();
    null.G().DrawList(5);
    const auto& draws = null.Device().Draws();
    ASSERT_EQ(draws.size(), 2u);
    // The call names tell the text's draw from the quad's, which proves the order. Five letters at
    // six vertices each make 30.
    EXPECT_EQ(draws[0].name, "DrawPrimitiveUP");
    EXPECT_EQ(draws[0].ElementCount(), 5u * 6u);
    EXPECT_EQ(draws[1].name, "DrawIndexedPrimitive");
    EXPECT_EQ(draws[1].fvf, VertexFormat::Table[0].fvf);

    // The end of the frame lets the font go.
    null.G().BeginDrawLists(0);
    // The item can still be read after the lists restart, but it no longer holds the font or the
    // text.
    EXPECT_EQ(null.G().GetDrawListAt(5).items[0].textFont, nullptr);
    EXPECT_TRUE(null.G().GetDrawListAt(5).items[0].text.IsEmpty());
}

TEST_F(FontTextSystemTest, AnUnchangedTextRasterisesNothingAfterItsFirstFrame)
{
    FontText text(*engine, &font, WString(u"Frame after frame"), RectF(0, 300, 0, 50), 1.0f,
                  Color(255, 255, 255), 0);
    platform::d3dx::FontCache* cache = null.G().GetFontCache();
    ASSERT_NE(cache, nullptr);
    uint64_t afterFirst = 0;
    // Each pass is a whole frame: record, replay, then restart the lists, which releases the font
    // held by the item. The glyphs have to survive that release.
    for (int frame = 0; frame < 3; ++frame)
    {
        null.G().BeginDrawLists(6);
        null.G().AddDrawItem(5, 0.0f);
        text.Render();
        null.G().EndDrawItem();
        null.G().StopRecording();
        null.G().DrawList(5);
        null.G().BeginDrawLists(0);
        // Taken after the replay, so glyphs made at any stage of the first frame are in the
        // baseline. Frame 0 therefore compares the count with itself, and frames 1 and 2 do the
        // real checking.
        if (frame == 0)
            afterFirst = cache->GetRasterisedGlyphCount();
        EXPECT_EQ(cache->GetRasterisedGlyphCount(), afterFirst) << frame;
    }
    // Building the text again with the same font rasterises nothing either.
    text.SetText(*engine, &font, WString(u"after frame Frame"), RectF(0, 300, 0, 50), 1.0f, Color(255, 255, 255),
                 0);
    text.Render();
    EXPECT_EQ(cache->GetRasterisedGlyphCount(), afterFirst);
    // A single cached font shows that the rebuilt text shares the existing entry instead of adding
    // a second.
    EXPECT_EQ(cache->GetFontCount(), 1u);
}

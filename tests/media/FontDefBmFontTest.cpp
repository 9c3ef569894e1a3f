/*
 * Feeds BMFont text to FontDef and checks the glyph table, line metrics, kerning and page name
 * that come out. The plain tests build the text in memory with BmFontText and hand it straight to
 * the reader; the malformed cases are single edits of that one good text. The fixture tests go the
 * longer way: a content folder is opened, a font entry is read, and Resolve finds the BMFont file
 * that the entry names. The last two tests first run the fontgen tool into a temporary folder,
 * then compare or resolve its output.
 */
#include "common/directx/FontDef.h"

#include "common/Errors.h"
#include "tests/SkipOrFail.h"
#include "tests/world/DefTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{

// A BMFont text with every item in the reader's order; the padding and
// outline vary.
std::string BmFontText(const char* padding = "0,0,0,0", int outline = 0, const std::string& extraChars = "",
                       const std::string& kernings = "kernings count=1\nkerning first=65 second=86 amount=-2\n")
{
    // The three glyphs are the space, 'A' (65) and 'V' (86). Lines in extraChars land between 'A'
    // and 'V' and must end with a newline. The count stays at 3 whatever is added, so a caller
    // that adds lines has to patch "chars count=3" itself.
    return std::string("info face=\"Test Sans\" size=16 bold=0 italic=0 charset=\"\" unicode=1 stretchH=100 "
                       "smooth=1 aa=1 padding=") +
           padding + " spacing=1,1 outline=" + std::to_string(outline) +
           "\ncommon lineHeight=18 base=14 scaleW=64 scaleH=32 pages=1 packed=0 encoded=0\n"
           "page id=0 file=\"Page.dds\"\n"
           "chars count=3\n"
           "char id=32 x=0 y=0 width=0 height=0 xoffset=0 yoffset=14 xadvance=5 page=0 chnl=15\n"
           "char id=65 x=16 y=8 width=10 height=12 xoffset=-1 yoffset=2 xadvance=9 page=0 chnl=15\n" +
           extraChars + "char id=86 x=32 y=0 width=8 height=16 xoffset=0 yoffset=1 xadvance=8 page=0 chnl=15\n" +
           kernings;
}

bool ReadBmFont(FontDef& font, const std::string& text)
{
    MemoryStream stream(text);
    return font.ReadBmFontFile(stream);
}

// For tests that need the fixture's world, resources or texture manager. The in-memory tests use
// another suite name because GoogleTest does not allow TEST and TEST_F in one suite.
class FontDefBmFontTest : public def_test::ContentFixture
{
  protected:
    // A font entry naming the BMFont file `name`, resolved with `root` as the
    // program folder.
    void ResolveFont(FontDef& font, const fs::path& root, const std::string& name, const char* keys = "")
    {
        Open(root);
        font.name = "Title";
        // The extra keys go inside the same braces as BMFont. A failed ASSERT here leaves only
        // this helper, and the calling test runs on.
        ASSERT_TRUE(def_test::ReadDef(font, "{ BMFont = \"" + name + "\" " + keys + " }"));
        ASSERT_TRUE(font.Resolve(world));
    }
};

} // namespace

TEST(FontDefBmFont, GlyphsFromTheFile)
{
    FontDef font;
    ASSERT_TRUE(ReadBmFont(font, BmFontText()));
    EXPECT_EQ(font.texture, "Page.dds");
    EXPECT_EQ(font.lineHeight, 18);
    EXPECT_EQ(font.base, 14);
    EXPECT_EQ(font.spaceCharWidth, 5);
    // The glyph box comes from the offsets and the size: left is xoffset -1, right is -1 + 10 = 9,
    // top is yoffset 2 and bottom is 2 + 12 = 14.
    const FontGlyph* a = font.FindGlyph('A');
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->code, 'A');
    // texture coordinates come from the file's scale, not the texture
    EXPECT_FLOAT_EQ(a->uLeft, 0.25f);
    EXPECT_FLOAT_EQ(a->vTop, 0.25f);
    // Right edge is x 16 plus width 10 over scaleW 64; bottom edge is y 8 plus height 12 over
    // scaleH 32.
    EXPECT_FLOAT_EQ(a->uRight, 26.0f / 64);
    EXPECT_FLOAT_EQ(a->vBottom, 20.0f / 32);
    EXPECT_EQ(a->left, -1.0f);
    EXPECT_EQ(a->top, 2.0f);
    EXPECT_EQ(a->right, 9.0f);
    EXPECT_EQ(a->bottom, 14.0f);
    EXPECT_EQ(a->advance, 9.0f);
    EXPECT_EQ(a->lineHeight, 18.0f);
    // A pair is stored with its first letter and looked up by the second.
    ASSERT_NE(a->kerning.Find('V'), nullptr);
    EXPECT_EQ(*a->kerning.Find('V'), -2);
    ASSERT_NE(font.FindGlyph(' '), nullptr);
    EXPECT_EQ(font.FindGlyph('B'), nullptr);
}

TEST(FontDefBmFont, PaddingOutlineAndAdjustmentsMakeTheDerivedValues)
{
    // Line height grows by the first two padding values plus twice the outline, base by the second
    // value plus the outline, and advance by the last two plus twice the outline. For "1,2,3,4"
    // with outline 1 this gives 18 + 1 + 2 + 2 = 23, 14 + 2 + 1 = 17 and 9 + 3 + 4 + 2 = 18. The
    // height adjustment is added to the line height but not to the base.
    struct Case
    {
        const char* padding;
        int outline;
        int adjustWidth;
        int adjustHeight;
        int lineHeight; // 18 in the file
        int base;       // 14 in the file
        float advance;  // 9 in the file
    };
    const Case cases[] = {
        {"0,0,0,0", 0, 0, 0, 18, 14, 9.0f},
        // 3 + 2 more pixels of line, 3 + 4 + 2 more of every advance
        {"1,2,3,4", 1, 0, 0, 23, 17, 18.0f},
        {"1,2,3,4", 1, -2, 3, 26, 17, 16.0f},
        {"0,0,0,0", 2, 0, 0, 22, 16, 13.0f},
        {"4,0,0,1", 0, 1, 0, 22, 14, 11.0f},
    };
    for (const Case& c : cases)
    {
        FontDef font;
        // Set before the read, because the derived values are checked straight after it with no
        // further step.
        font.adjustLetterWidth = c.adjustWidth;
        font.adjustLetterHeight = c.adjustHeight;
        ASSERT_TRUE(ReadBmFont(font, BmFontText(c.padding, c.outline))) << c.padding;
        EXPECT_EQ(font.lineHeight, c.lineHeight) << c.padding << " " << c.outline;
        EXPECT_EQ(font.base, c.base) << c.padding << " " << c.outline;
        EXPECT_EQ(font.spaceCharWidth, 5); // the file's advance of the space, unpadded
        for (uint16_t code : {uint16_t('A'), uint16_t(' ')})
        {
            const float fileAdvance = code == 'A' ? 9.0f : 5.0f;
            ASSERT_NE(font.FindGlyph(code), nullptr);
            // The table states the advance of 'A', so c.advance - 9 is the amount added to every
            // glyph. In the second case that is 9, and the space ends at 5 + 9 = 14.
            EXPECT_EQ(font.FindGlyph(code)->advance, c.advance - 9.0f + fileAdvance) << c.padding;
            EXPECT_EQ(font.FindGlyph(code)->lineHeight, float(c.lineHeight));
        }
    }
}

TEST(FontDefBmFont, EveryItemIsRequiredInItsOrder)
{
    const std::string good = BmFontText();
    struct Case
    {
        std::string from, to; // the edit of the good text
    };
    const Case cases[] = {
        {" outline=0", ""},
        {" aa=1", ""},
        {"padding=0,0,0,0", "padding=0,0,0"},
        {"spacing=1,1", "spacing=1"},
        {"bold=0 italic=0", "italic=0 bold=0"},
        {"info ", ""},
        {" encoded=0", ""},
        // a stock export names its channels where this reader wants "encoded"
        {"packed=0 encoded=0", "packed=0 alphaChnl=1 redChnl=0"},
        {"page id=0", "page id=0 file=\"Page.dds\"\npage id=1"},
        {"chars count=3", "chars count=4"},
        {" chnl=15\nchar id=86", "\nchar id=86"},
        {"kernings count=1", "kernings count=2"},
        {"kerning first=65 second=86", "kerning second=86 first=65"},
        {"common lineHeight=18 base=14", "common base=14 lineHeight=18"},
    };
    for (const Case& c : cases)
    {
        std::string text = good;
        // Only the first match is edited. The pattern that spans a newline therefore removes chnl
        // from the 'A' line, the one just before id 86.
        const size_t at = text.find(c.from);
        // Stops on a pattern that is not in the text, since replace would throw for npos.
        ASSERT_NE(at, std::string::npos) << c.from;
        text.replace(at, c.from.size(), c.to);
        FontDef font;
        EXPECT_FALSE(ReadBmFont(font, text)) << c.from << " -> " << c.to;
    }

    // The kernings are optional as a whole.
    FontDef font;
    // Leaving out the whole section is accepted, while a section with fewer lines than its count,
    // as in the case above, is not.
    EXPECT_TRUE(ReadBmFont(font, BmFontText("0,0,0,0", 0, "", "")));
    EXPECT_TRUE(font.FindGlyph('A')->kerning.IsEmpty());
}

TEST(FontDefBmFont, IdsOutsideTheGlyphTableAreSkipped)
{
    // 65601 and 65 share their low 16 bits: the outsider must not replace 'A'.
    const std::string extra =
        "char id=65601 x=1 y=1 width=1 height=1 xoffset=7 yoffset=7 xadvance=77 page=0 chnl=15\n"
        "char id=-1 x=1 y=1 width=1 height=1 xoffset=7 yoffset=7 xadvance=77 page=0 chnl=15\n";
    // 65601 is 65536 + 65 and 65622 is 65536 + 86, so each kerning outsider looks like the 'A' and
    // 'V' pair in its low 16 bits.
    std::string text = BmFontText("0,0,0,0", 0, extra,
                                  "kernings count=3\nkerning first=65601 second=86 amount=5\n"
                                  "kerning first=65 second=65622 amount=6\nkerning first=65 second=86 amount=-2\n");
    // Skipped lines still count towards the declared total: three glyphs plus two outsiders make
    // 5.
    text.replace(text.find("chars count=3"), 13, "chars count=5");
    FontDef font;
    ASSERT_TRUE(ReadBmFont(font, text));
    EXPECT_EQ(font.glyphs.GetCount(), 3);
    // The outsider's line follows the real 'A', so an id cut to 16 bits would show up here as
    // advance 77.
    EXPECT_EQ(font.FindGlyph('A')->advance, 9.0f);
    // This is what id -1 becomes when cut to 16 bits.
    EXPECT_EQ(font.FindGlyph(0xFFFF), nullptr);
    EXPECT_EQ(font.FindGlyph('A')->kerning.GetCount(), 1);
    EXPECT_EQ(*font.FindGlyph('A')->kerning.Find('V'), -2);
}

TEST(FontDefBmFont, ALongFaceNameIsCutNotFatal)
{
    std::string text = BmFontText();
    text.replace(text.find("Test Sans"), 9, std::string(6000, 'F'));
    FontDef font;
    EXPECT_TRUE(ReadBmFont(font, text));
    // The line height stands after the name in the text, so this shows that reading went on
    // correctly past the cut.
    EXPECT_EQ(font.lineHeight, 18);
    EXPECT_NE(font.FindGlyph('V'), nullptr);

    // an unclosed one still breaks the file
    std::string open = BmFontText();
    open.replace(open.find("Test Sans\""), 10, std::string(6000, 'F'));
    // Every quote goes, including those of charset and the page file, and then one is put back in
    // front of the name. Any quote left further on would close the name.
    open.erase(std::remove(open.begin(), open.end(), '"'), open.end());
    open.replace(open.find("face="), 5, "face=\"");
    FontDef broken;
    EXPECT_FALSE(ReadBmFont(broken, open));
}

TEST_F(FontDefBmFontTest, ResolveReadsTheFileOfTheFontsFolder)
{
    def_test::TempFolder folder("bmfont");
    // The entry says just "Pad"; the Defs folder and the .fnt extension are supplied when the name
    // is resolved.
    def_test::WriteText(folder.path / "Defs" / "Pad.fnt", BmFontText("1,2,3,4", 1));
    FontDef font;
    ResolveFont(font, folder.path, "Pad", "AdjustLetterWidth = 1 Kerning { \"AV\" = 7 }");
    EXPECT_EQ(font.texture, "Page.dds");
    EXPECT_EQ(font.lineHeight, 23);
    // 9 from the file, 3 + 4 of padding, 2 for the outline on both sides and 1 from
    // AdjustLetterWidth.
    EXPECT_EQ(font.FindGlyph('A')->advance, 19.0f);
    // the entry's own kerning is not applied to a BMFont
    EXPECT_EQ(*font.FindGlyph('A')->kerning.Find('V'), -2);
}

TEST_F(FontDefBmFontTest, AMissingFileBuildsNothing)
{
    def_test::TempFolder folder("bmfont");
    FontDef font;
    // ResolveFont also asserts that Resolve succeeds, so a missing file is no error, unlike a
    // malformed one. The entry's texture stays because no page name replaces it.
    ResolveFont(font, folder.path, "Absent", "Texture = \"Kept\"");
    EXPECT_TRUE(font.glyphs.IsEmpty());
    EXPECT_EQ(font.texture, "Kept");
}

TEST_F(FontDefBmFontTest, ABrokenFileEndsWithTheDefinitionError)
{
    def_test::TempFolder folder("bmfont");
    std::string text = BmFontText();
    text.erase(text.find(" outline=0"), 10);
    def_test::WriteText(folder.path / "Defs" / "Broken.fnt", text);
    // The steps of ResolveFont are repeated here because that helper expects Resolve to return
    // true, while this call must not return at all.
    Open(folder.path);
    FontDef font;
    font.name = "Title";
    ASSERT_TRUE(def_test::ReadDef(font, "{ BMFont = \"Broken\" }"));
    // The dialog text ends with the last error text, so a known value is planted first.
    SetLastErrorText(String("last"));
    def_test::DialogCapture capture;
    try
    {
        font.Resolve(world);
        FAIL() << "returned";
    }
    catch (const def_test::ExitCalled& e)
    {
        EXPECT_EQ(e.code, -1);
    }
    ASSERT_EQ(capture.boxes.size(), 1u);
    EXPECT_EQ(capture.boxes[0].title, "Error");
    EXPECT_EQ(capture.boxes[0].text, "Unable to read Font Definition from Broken - error last");
    // the file was closed before the process ended
    EXPECT_FALSE(resources->OpenResource(ResFongDef, String("Broken"))->IsOpen());
}

TEST_F(FontDefBmFontTest, TheCommittedFixtureReadsBackWithItsPage)
{
    FontDef font;
    ResolveFont(font, fs::path(KORVANTA_FIXTURES) / "fonts", "TestSans12");
    EXPECT_EQ(font.texture, "TestSans12.dds");
    EXPECT_EQ(font.lineHeight, 14);
    EXPECT_EQ(font.base, 12);
    EXPECT_EQ(font.spaceCharWidth, 4);
    EXPECT_EQ(font.glyphs.GetCount(), 12);
    const FontGlyph* t = font.FindGlyph('T');
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(*t->kerning.Find('o'), -1);
    EXPECT_EQ(t->advance, 7.0f);

    // The page holds ink inside every glyph's rectangle and none outside them.
    TextureRef page = manager->GetTextureByName(font.texture);
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->GetWidth(), 32);
    ASSERT_EQ(page->GetHeight(), 32);
    std::shared_ptr<platform::d3d::Texture> device = page->GetDeviceTexture();
    platform::d3d::LockedRect locked;
    // The null rectangle locks the whole of level 0.
    ASSERT_EQ(device->LockRect(0, locked, nullptr, platform::d3d::LockFlag::ReadOnly), platform::d3d::Result::Ok);
    const auto* bits = static_cast<const uint8_t*>(locked.bits);
    // Holds the code of the glyph covering each pixel; 0 means that no glyph does.
    std::vector<int> owner(32 * 32, 0);
    for (auto p = font.glyphs.GetFirst(); p != nullptr; font.glyphs.GetNext(p))
    {
        const FontGlyph& g = *font.glyphs.GetValue(p);
        int ink = 0;
        // Multiplying by the page size turns texture coordinates back into pixel edges. The right
        // and bottom edges are exclusive.
        for (int y = int(g.vTop * 32); y < int(g.vBottom * 32); ++y)
            for (int x = int(g.uLeft * 32); x < int(g.uRight * 32); ++x)
            {
                // Byte 3 of each four-byte pixel is its alpha. Rows are stepped by the locked
                // pitch, which need not equal 32 * 4.
                ink += bits[y * locked.pitch + x * 4 + 3] != 0;
                owner[size_t(y * 32 + x)] = g.code;
            }
        // An equality checks both ways: the space must have no ink and every other glyph must have
        // some.
        EXPECT_EQ(ink > 0, g.code != ' ') << char(g.code);
    }
    for (int y = 0; y < 32; ++y)
    {
        // These loops use EXPECT, not ASSERT, so a failure cannot return before the texture is
        // unlocked.
        for (int x = 0; x < 32; ++x)
        {
            const bool outside = owner[size_t(y * 32 + x)] == 0;
            EXPECT_TRUE(!outside || bits[y * locked.pitch + x * 4 + 3] == 0) << x << "," << y;
        }
    }
    device->UnlockRect(0);
}

TEST(FontgenTool, RewritesTheCommittedFixtureByteForByte)
{
    const fs::path tool = fs::path(KORVANTA_TOOLS_DIR) / "fontgen";
    if (!fs::exists(tool))
        KORVANTA_SKIP_OR_FAIL("fontgen not built");
    if (!fs::exists("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"))
        KORVANTA_SKIP_OR_FAIL("fonts-dejavu-core not installed");
    def_test::TempFolder out("fontgen");
    ASSERT_EQ(std::system((tool.string() + " fixtures " + out.path.string()).c_str()), 0);
    auto read = [](const fs::path& p)
    {
        std::ifstream f(p, std::ios::binary);
        return std::vector<char>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    };
    const fs::path committed = fs::path(KORVANTA_FIXTURES) / "fonts";
    for (const char* file : {"Defs/TestSans12.fnt", "Textures/TestSans12.dds"})
    {
        const std::vector<char> expected = read(committed / file);
        // A file that cannot be opened reads as an empty vector, so without this check two absent
        // files would compare equal.
        EXPECT_FALSE(expected.empty()) << file;
        EXPECT_EQ(read(out.path / file), expected) << file;
    }
}

// The game's fonts, as the build makes them, read back; the outlined faces
// carry a dark edge around white glyphs, the plain ones none.
TEST_F(FontDefBmFontTest, TheGameFontsReadBackWithTheirOutlines)
{
    const fs::path tool = fs::path(KORVANTA_TOOLS_DIR) / "fontgen";
    if (!fs::exists(tool))
        KORVANTA_SKIP_OR_FAIL("fontgen not built");
    def_test::TempFolder out("gamefonts");
    ASSERT_EQ(std::system((tool.string() + " game " + out.path.string()).c_str()), 0);
    const struct
    {
        const char* name;
        bool outlined;
    } kFonts[] = {{"Title", true}, {"Heading", true}, {"Numbers", true},
                  {"Body", false}, {"BodyOutlined", true}, {"Small", false}};
    for (const auto& entry : kFonts)
    {
        SCOPED_TRACE(entry.name);
        FontDef font;
        ResolveFont(font, out.path, entry.name);
        EXPECT_EQ(font.glyphs.GetCount(), 95); // the printable ASCII range
        const FontGlyph* a = font.FindGlyph('A');
        ASSERT_NE(a, nullptr);
        TextureRef page = manager->GetTextureByName(font.texture);
        ASSERT_NE(page, nullptr);
        std::shared_ptr<platform::d3d::Texture> device = page->GetDeviceTexture();
        platform::d3d::LockedRect locked;
        ASSERT_EQ(device->LockRect(0, locked, nullptr, platform::d3d::LockFlag::ReadOnly),
                  platform::d3d::Result::Ok);
        const auto* bits = static_cast<const uint8_t*>(locked.bits);
        // Unlike the fixture's page, the size is taken from the texture, and the coordinates are
        // scaled by it.
        const int w = page->GetWidth(), h = page->GetHeight();
        int dark = 0, white = 0;
        for (int y = int(a->vTop * h); y < int(a->vBottom * h); ++y)
            for (int x = int(a->uLeft * w); x < int(a->uRight * w); ++x)
            {
                const uint8_t* p = bits + y * locked.pitch + x * 4;
                // Mostly transparent pixels are left out, so soft edges do not count as dark or
                // white.
                if (p[3] < 200)
                    continue;
                // All three colour bytes must pass the same limit, so their order does not matter.
                // Greys in between count as neither.
                if (p[0] < 64 && p[1] < 64 && p[2] < 64)
                    ++dark;
                else if (p[0] > 240 && p[1] > 240 && p[2] > 240)
                    ++white;
            }
        device->UnlockRect(0);
        EXPECT_GT(white, 0);
        // A single dark pixel decides: outlined fonts need at least one, plain fonts must have
        // none.
        EXPECT_EQ(dark > 0, entry.outlined) << dark;
    }
}

#include "common/directx/FontDef.h"

#include "common/Errors.h"
#include "tests/world/DefTestUtil.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// A 16 x 4 row of three letters (columns 1-2, 4-6 and 8-9), each separated by
// one empty column. '#' is ink.
const char* const kRow[] = {
    ".##.###.##......",
    ".#..#.#..#......",
    ".##.###.##......",
    ".#..###.#.......",
};
constexpr int kWidth = 16;
constexpr int kHeight = 4;

// The letters inside a larger block of memory whose margins (a column left
// and right, a row below) hold ink that is not part of the texture.
struct PaddedPixels
{
    static constexpr int kStride = kWidth + 2;
    std::vector<uint8_t> memory = std::vector<uint8_t>(size_t(kStride) * (kHeight + 1) * 4, 0);

    PaddedPixels()
    {
        for (int y = 0; y <= kHeight; ++y)
        {
            for (int x = -1; x <= kWidth; ++x)
            {
                const bool inside = y < kHeight && x >= 0 && x < kWidth;
                const bool ink = inside ? kRow[y][x] == '#' : true;
                memory[(size_t(y) * kStride + size_t(x + 1)) * 4 + 3] = ink ? 255 : 0;
            }
        }
    }
    FontGlyphPixels View()
    {
        FontGlyphPixels p;
        p.bits = memory.data() + 4; // column 0
        p.pitch = kStride * 4;
        p.rowCount = kHeight;
        p.width = kWidth;
        p.height = kHeight;
        return p;
    }
};

std::string Section(const char* letters, float x, float y, int height, int gap)
{
    return std::string("\"") + letters + "\" TopLeft = ( " + std::to_string(x) + " , " + std::to_string(y) +
           " ) LetterHeight = " + std::to_string(height) + " LetterGap = " + std::to_string(gap);
}

void ReadFont(FontDef& font, const std::string& sections, const std::string& kerning = "")
{
    const std::string text = "{ Texture = \"Row\" Sections { " + sections + " } " +
                             (kerning.empty() ? "" : "Kerning { " + kerning + " } ") + "}";
    ASSERT_TRUE(def_test::ReadDef(font, text)) << text;
}

// The width of each letter's glyph, -1 for a letter without one.
std::vector<int> Widths(const FontDef& font, const char* letters)
{
    std::vector<int> out;
    for (const char* p = letters; *p; ++p)
    {
        const FontGlyph* g = font.FindGlyph(uint8_t(*p));
        out.push_back(g ? int(g->advance) : -1);
    }
    return out;
}

struct WidthCase
{
    std::string section;
    const char* letters;
    std::vector<int> widths;
};

// Scans each section over the padded letters and compares the widths.
template <size_t N> void ExpectWidths(const WidthCase (&cases)[N])
{
    for (const WidthCase& c : cases)
    {
        FontDef font;
        ReadFont(font, c.section);
        PaddedPixels pixels;
        font.ScanGlyphRows(pixels.View());
        EXPECT_EQ(Widths(font, c.letters), c.widths) << c.section;
    }
}

} // namespace

TEST(FontDefGlyphRows, LettersEndAtTheirGap)
{
    const WidthCase cases[] = {
        // a cell keeps the empty column behind its ink; the next starts on it
        {Section("ABC", 0, 0, 4, 1), "ABC", {3, 4, 3}},
        // a gap of two merges letters one column apart
        {Section("AB", 0, 0, 4, 2), "AB", {11, 2}},
        // every further empty column is a glyph one pixel wide, up to the
        // right edge; the letters after it get none
        {Section("ABCDEFGHIJK", 0, 0, 4, 1), "ABCDEFGHIJK", {3, 4, 3, 1, 1, 1, 1, 1, 1, -1, -1}},
        // a row that starts on ink
        {Section("XY", 4, 0, 4, 1), "XY", {3, 3}},
        // row 1 alone: its letters are thinner there
        {Section("ABC", 0, 1, 1, 1), "ABC", {2, 1, 2}},
    };
    ExpectWidths(cases);
}

TEST(FontDefGlyphRows, GlyphBoxesAndTextureCoordinates)
{
    FontDef font;
    ReadFont(font, Section("ABC", 0, 1, 2, 1) + " , " + Section("xy", 8, 2, 2, 1));
    PaddedPixels pixels;
    font.ScanGlyphRows(pixels.View());
    const FontGlyph* b = font.FindGlyph('B');
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->code, 'B');
    EXPECT_FLOAT_EQ(b->uLeft, 3.0f / 16);
    EXPECT_FLOAT_EQ(b->uRight, 7.0f / 16);
    EXPECT_FLOAT_EQ(b->vTop, 0.25f);
    EXPECT_FLOAT_EQ(b->vBottom, 0.75f);
    EXPECT_EQ(b->left, 0.0f);
    EXPECT_EQ(b->top, 0.0f);
    EXPECT_EQ(b->right, 4.0f);
    EXPECT_EQ(b->bottom, 2.0f);
    EXPECT_EQ(b->lineHeight, 2.0f);
    const FontGlyph* x = font.FindGlyph('x');
    ASSERT_NE(x, nullptr);
    EXPECT_FLOAT_EQ(x->uLeft, 0.5f);
    EXPECT_FLOAT_EQ(x->vTop, 0.5f);
    EXPECT_FLOAT_EQ(x->vBottom, 1.0f);
    EXPECT_EQ(x->advance, 2.0f); // rows 2 and 3: column 9 is ink in row 2 only
}

TEST(FontDefGlyphRows, TheScanStaysInsideTheTexture)
{
    // Ink lies in the memory around the texture: none of it may count.
    const WidthCase cases[] = {
        // rows below the texture (a letter height past its bottom)
        {Section("ABCD", 0, 1, 40, 1), "ABCD", {3, 4, 3, 1}},
        // columns left of the texture
        {Section("AB", -1, 0, 4, 1), "AB", {1, 3}},
        {Section("AB", -2, 0, 4, 1), "AB", {1, 1}},
        {Section("AB", -1000000, 0, 4, 1), "AB", {1, 1}},
        // rows above the texture
        {Section("AB", 0, -2, 3, 1), "AB", {3, 4}},
        // positions far outside, and letter heights that are none
        {Section("AB", 3e9f, 0, 4, 1), "AB", {-1, -1}},
        {Section("AB", 0, -3e9f, 4, 1), "AB", {1, 1}},
        {Section("AB", 0, 0, -5, 1), "AB", {1, 1}},
        {Section("AB", 0, 0, 4, 0), "AB", {3, 4}}, // a gap below 1 ends at the first empty column
    };
    ExpectWidths(cases);
}

TEST(FontDefGlyphRows, PixelsOutsideTheTextureOrTheLockedBlockAreEmpty)
{
    PaddedPixels padded;
    struct Case
    {
        int rowCount, pitch; // of the locked block
        int x, y;
        uint8_t alpha;
    };
    const Case cases[] = {
        {kHeight, PaddedPixels::kStride * 4, 1, 0, 255},
        {kHeight, PaddedPixels::kStride * 4, 0, 0, 0},
        // the margins hold ink, but lie outside the texture
        {kHeight, PaddedPixels::kStride * 4, -1, 0, 0},
        {kHeight, PaddedPixels::kStride * 4, kWidth, 0, 0},
        {kHeight, PaddedPixels::kStride * 4, 1, kHeight, 0},
        {kHeight, PaddedPixels::kStride * 4, 1, -1, 0},
        // a block with fewer rows or narrower rows than the texture
        {2, PaddedPixels::kStride * 4, 1, 2, 0},
        {2, PaddedPixels::kStride * 4, 1, 1, 255},
        {kHeight, 8, 1, 0, 255},
        {kHeight, 8, 4, 0, 0},
    };
    for (const Case& c : cases)
    {
        FontGlyphPixels view = padded.View();
        view.rowCount = c.rowCount;
        view.pitch = c.pitch;
        EXPECT_EQ(view.Alpha(c.x, c.y), c.alpha) << c.x << "," << c.y << " rows " << c.rowCount;
    }
}

TEST(FontDefGlyphRows, KerningAppliesToScannedGlyphs)
{
    FontDef font;
    ReadFont(font, Section("ABC", 0, 0, 4, 1), "\"AB\" = -2 , \"Cx\" = 3 , \"xA\" = 1");
    PaddedPixels pixels;
    font.ScanGlyphRows(pixels.View());
    const FontGlyph* a = font.FindGlyph('A');
    ASSERT_NE(a, nullptr);
    ASSERT_NE(a->kerning.Find('B'), nullptr);
    EXPECT_EQ(*a->kerning.Find('B'), -2);
    EXPECT_EQ(a->kerning.GetCount(), 1);
    EXPECT_EQ(*font.FindGlyph('C')->kerning.Find('x'), 3); // the second need not have a glyph
    EXPECT_EQ(font.FindGlyph('x'), nullptr);              // the first must
}

namespace
{

class FontDefGlyphTextureTest : public def_test::ContentFixture
{
  protected:
    void SetUp() override
    {
        def_test::ContentFixture::SetUp();
        std::vector<uint8_t> bgra(size_t(kWidth) * kHeight * 4, 0);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                bgra[(size_t(y) * kWidth + size_t(x)) * 4 + 3] = kRow[y][x] == '#' ? 200 : 0;
        def_test::WriteArgbDds(folder.path, "Row", kWidth, kHeight, bgra);
        Open(folder.path);
    }

    def_test::TempFolder folder{"glyphrows"};
};

} // namespace

TEST_F(FontDefGlyphTextureTest, ResolveScansTheGlyphTexture)
{
    FontDef font;
    font.name = "Small";
    ReadFont(font, Section("ABCDEFGHIJK", 0, 0, 4, 1), "\"AB\" = -1");
    ASSERT_TRUE(font.Resolve(world));
    EXPECT_EQ(Widths(font, "ABCDEFGHIJK"), (std::vector<int>{3, 4, 3, 1, 1, 1, 1, 1, 1, -1, -1}));
    EXPECT_EQ(*font.FindGlyph('A')->kerning.Find('B'), -1);
    // every resolve builds the table again
    font.sections[0].characters = WString(u"Z");
    ASSERT_TRUE(font.Resolve(world));
    EXPECT_EQ(font.FindGlyph('A'), nullptr);
    EXPECT_EQ(Widths(font, "Z"), std::vector<int>{3});
}

TEST_F(FontDefGlyphTextureTest, AFontWithoutTextureIsASystemFont)
{
    FontDef font;
    ASSERT_TRUE(def_test::ReadDef(font, "{ Family = \"DejaVu Sans\" PointSize = 12 }"));
    ASSERT_TRUE(font.Resolve(world));
    EXPECT_TRUE(font.glyphs.IsEmpty());
}

TEST_F(FontDefGlyphTextureTest, AGlyphTextureThatCannotBeReadFailsTheFont)
{
    FontDef font;
    font.name = "Small";
    ReadFont(font, Section("ABC", 0, 0, 4, 1));
    ASSERT_NE(manager->GetTextureByName(String("Row")), nullptr);
    null.system->Release(); // the cached texture outlives its device
    SetLastErrorText(String("stale"));
    EXPECT_FALSE(font.Resolve(world));
    EXPECT_EQ(GetLastErrorText(), "Unable to load Font - Small : invalid texture - Row");

    def_test::FakeWorld bare; // no texture manager at all
    SetLastErrorText(String("stale"));
    EXPECT_FALSE(font.Resolve(bare));
    EXPECT_EQ(GetLastErrorText(), "Unable to load Font - Small : invalid texture - Row");
}

TEST_F(FontDefGlyphTextureTest, AMissingGlyphTextureRaisesTheTextureLoadError)
{
    FontDef font;
    font.name = "Small";
    ASSERT_TRUE(def_test::ReadDef(font, "{ Texture = \"NoSuchRow\" }"));
    EXPECT_EQ(def_test::LoadErrorOf([&] { font.Resolve(world); }), "Error: Can't load Texture from file: NoSuchRow");
}

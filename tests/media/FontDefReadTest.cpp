/*
 * Feeds short definition strings to the font reader and compares the resulting fields, both for
 * input that reads through and for input that fails partway. The reader takes its keys in one
 * fixed order, so a key that comes too late fails the read. The flag tests then turn names into
 * bit masks and back, for font styles and for text formats, whose two parsers treat separators
 * differently. Tables of cases drive the longer tests, and the text of a case is printed with a
 * mismatch.
 */
#include "common/directx/FontDef.h"

#include "common/directx/FontFlags.h"
#include "tests/world/DefTestUtil.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

// Keeps the low byte of each UTF-16 unit, so the result equals the text only for units up to 0xFF.
// The callers pass plain ASCII such as "ABC"; the 0xE9 character is compared as a unit instead.
std::string Narrow(const WString& text)
{
    std::string out;
    for (int i = 0; i < text.GetLength(); ++i)
        out += char(text.GetAt(i));
    return out;
}

struct FlagsCase
{
    const char* text;
    int32_t flags;
};

} // namespace

TEST(FontDefRead, KeysInTheirOrderAndTheirDefaults)
{
    // Holds expected fields for failing reads too, because values read before the failure stay in
    // the font.
    struct Case
    {
        const char* text;
        bool ok;
        const char* bmFont;
        const char* family;
        int pointSize;
        int style;
        uint32_t color;
        const char* texture;
        int space, minLine, adjustWidth, adjustHeight;
        bool breakAny;
    };
    // A colour is written red, green, blue and optional alpha but kept as ARGB: ( 10 , 20 , 30 ,
    // 40 ) becomes 0x280A141E, alpha 40 being 0x28, and three numbers give alpha 0xFF. Bold is 2
    // and Italic 0x10, hence style 0x12. In the failing rows the fields before the offending key
    // keep what was read: with Style ahead of PointSize, style is 2 while the size stays at its
    // default 10.
    const Case cases[] = {
        {"{ }", true, "", "", 10, 0, 0xFFFFFFFF, "", 0, 0, 0, 0, false},
        {"{ Family = \"DejaVu Sans\" PointSize = 14 }", true, "", "DejaVu Sans", 14, 0, 0xFFFFFFFF, "", 0, 0, 0, 0,
         false},
        {"{ BMFont = \"Title\" BreakOnAnyNonASCIIChar = TRUE Family = \"Serif\" PointSize = 9 Style = \"Bold | Italic\" "
         "Color = ( 10 , 20 , 30 , 40 ) Texture = \"Glyphs\" SpaceCharWidth = 4 MinLineHeight = 12 "
         "AdjustLetterWidth = -1 AdjustLetterHeight = 2 }",
         true, "Title", "Serif", 9, 0x12, 0x280A141E, "Glyphs", 4, 12, -1, 2, true},
        {"{ Style = \"StrikeOut\" Color = ( 1 , 2 , 3 ) }", true, "", "", 10, 0x40, 0xFF010203, "", 0, 0, 0, 0,
         false},
        // the reader takes the point size before the style
        {"{ Style = \"Bold\" PointSize = 12 }", false, "", "", 10, 2, 0xFFFFFFFF, "", 0, 0, 0, 0, false},
        {"{ Texture = \"Glyphs\" Color = ( 1 , 2 , 3 ) }", false, "", "", 10, 0, 0xFFFFFFFF, "Glyphs", 0, 0, 0, 0,
         false},
        {"{ AdjustLetterHeight = 1 AdjustLetterWidth = 1 }", false, "", "", 10, 0, 0xFFFFFFFF, "", 0, 0, 0, 1, false},
        {"Family = \"Serif\" }", false, "", "", 10, 0, 0xFFFFFFFF, "", 0, 0, 0, 0, false},
        {"{ Family = \"Serif\"", false, "", "Serif", 10, 0, 0xFFFFFFFF, "", 0, 0, 0, 0, false},
    };
    for (const Case& c : cases)
    {
        // Each font starts with leftovers in several fields. The read must put the defaults over
        // them before it parses, even where the opening brace is missing: there the point size
        // still comes out as 10, not 99. Of the values set here the name alone survives.
        FontDef font;
        font.name = "Body";
        font.pointSize = 99;
        font.texture = "stale";
        font.sections.AddNew();
        font.kerning.AddNew();
        font.glyphs.GetOrInsert(65);
        EXPECT_EQ(def_test::ReadDef(font, c.text), c.ok) << c.text;
        EXPECT_EQ(font.name, "Body");
        EXPECT_EQ(font.bmFont, c.bmFont) << c.text;
        EXPECT_EQ(font.family, c.family) << c.text;
        EXPECT_EQ(font.pointSize, c.pointSize) << c.text;
        EXPECT_EQ(font.style, c.style) << c.text;
        EXPECT_EQ(font.color.argb, c.color) << c.text;
        EXPECT_EQ(font.texture, c.texture) << c.text;
        EXPECT_EQ(font.spaceCharWidth, c.space) << c.text;
        EXPECT_EQ(font.lineHeight, c.minLine) << c.text;
        EXPECT_EQ(font.adjustLetterWidth, c.adjustWidth) << c.text;
        EXPECT_EQ(font.adjustLetterHeight, c.adjustHeight) << c.text;
        EXPECT_EQ(font.breakOnAnyNonAsciiChar, c.breakAny) << c.text;
        EXPECT_EQ(font.base, 0);
        EXPECT_EQ(font.sections.GetCount(), 0) << c.text;
        EXPECT_EQ(font.kerning.GetCount(), 0) << c.text;
        EXPECT_EQ(font.FindGlyph(65), nullptr) << c.text;
    }
}

TEST(FontDefRead, SectionsAndKerning)
{
    FontDef font;
    // Entries inside a block are parted by commas, while the keys of one entry simply follow each
    // other. The escape \xE9 ends at the exclamation mark, which is no hex digit, so the second
    // section holds exactly two bytes.
    ASSERT_TRUE(def_test::ReadDef(font, "{ Texture = \"Glyphs\" Sections { \"ABC\" TopLeft = ( 0 , 2 ) "
                                        "LetterHeight = 9 LetterGap = 2 , \"\xE9!\" TopLeft = ( 3.5 , 12 ) "
                                        "LetterHeight = 4 LetterGap = 1 } Kerning { \"AV\" = -2 , \"To\" = 1 } }"));
    ASSERT_EQ(font.sections.GetCount(), 2);
    EXPECT_EQ(Narrow(font.sections[0].characters), "ABC");
    EXPECT_EQ(font.sections[0].topLeft.y, 2.0f);
    EXPECT_EQ(font.sections[0].letterHeight, 9);
    EXPECT_EQ(font.sections[0].letterGap, 2);
    // every byte is one character, without UTF-8 decoding
    ASSERT_EQ(font.sections[1].characters.GetLength(), 2);
    // Byte 0xE9 must widen without a sign: extended as a negative char it would become 0xFFE9.
    EXPECT_EQ(font.sections[1].characters.GetAt(0), char16_t(0xE9));
    EXPECT_EQ(font.sections[1].topLeft.x, 3.5f);
    ASSERT_EQ(font.kerning.GetCount(), 2);
    EXPECT_EQ(Narrow(font.kerning[0].characters), "AV");
    EXPECT_EQ(font.kerning[0].amount, -2);
    EXPECT_EQ(font.kerning[1].amount, 1);
}

TEST(FontDefRead, BadSectionOrKerningEntriesFailTheFont)
{
    // Each text breaks one rule: a section needs TopLeft, LetterHeight and LetterGap in that
    // order, a kerning key has exactly two characters and is followed by an equals sign, Sections
    // comes before Kerning, and the font needs its own closing brace. One bad entry fails the
    // whole read, not just its block.
    const char* const cases[] = {
        "{ Sections { \"AB\" TopLeft = ( 0 , 0 ) LetterHeight = 8 } }",  // no LetterGap
        "{ Sections { \"AB\" LetterHeight = 8 LetterGap = 1 } }",         // no TopLeft
        "{ Sections { \"AB\" TopLeft = ( 0 , 0 ) LetterGap = 1 LetterHeight = 8 } }",
        "{ Kerning { \"AVA\" = -1 } }",                                   // three bytes
        "{ Kerning { \"A\" = -1 } }",
        "{ Kerning { \"AV\" -1 } }",
        "{ Kerning { \"AV\" = -1 } Sections { } }",                      // the blocks in the wrong order
        "{ Sections { \"AB\" TopLeft = ( 0 , 0 ) LetterHeight = 8 LetterGap = 1 }",
    };
    for (const char* text : cases)
    {
        FontDef font;
        EXPECT_FALSE(def_test::ReadDef(font, text)) << text;
    }
}

TEST(FontStyle, ParseTakesNamesJoinedByBars)
{
    // A name may be shortened to a prefix of a flag name, and the bits add up: "N | U | S" is 1 +
    // 0x20 + 0x40 = 0x61. Parsing goes on past a name only at a space, a bar and a space, so "Bold
    // | Italic" with two spaces ends at Bold.
    const FlagsCase cases[] = {
        {"Bold | Italic", 0x12},
        {"Bold|Italic", 0},  // no spaces: one name that fits no flag
        {"B", 2},
        {"Bold", 2},
        {"N | U | S", 0x61},
        {"Normal | Bolder", 1},  // "Bolder" is no prefix of a flag name
        {"Bold Italic", 2},      // text after a lone space is ignored
        {"Bold  | Italic", 2},
        {"bold", 0},             // case-sensitive
        {"Bold | ", 2},
        {"", 0},
        {"Italic | StrikeOut | Underline | Bold | Normal", 0x73},
    };
    for (const FlagsCase& c : cases)
        EXPECT_EQ(FontStyle::Parse(String(c.text)), c.flags) << c.text;
}

TEST(FontStyle, FormatJoinsNamesInFlagOrder)
{
    EXPECT_EQ(FontStyle::Format(0x12), "Bold | Italic");
    EXPECT_EQ(FontStyle::Format(0x73), "Normal | Bold | Italic | Underline | StrikeOut");
    EXPECT_EQ(FontStyle::Format(0), "");
    // Formatting and parsing must undo each other. 0x7F & ~0xC is 0x73, the five named styles
    // together; 0x52 is Bold, Italic and StrikeOut.
    for (int32_t flags : {1, 2, 0x30, 0x52, 0x7F & ~0xC})
        EXPECT_EQ(FontStyle::Parse(FontStyle::Format(flags)), flags) << flags;
}

TEST(TextFormat, ParseTakesNamesSeparatedBySpacesOrBars)
{
    // Unlike in styles, a run of spaces and bars in any mix parts two names. Left adds no bit, so
    // "Left | VCenter" is 4, and "Right Bottom" is 2 + 8 = 10.
    const FlagsCase cases[] = {
        {"Left | VCenter", 4},
        {"Right Bottom", 10},
        {"VC", 4},
        {"C", 1},
        {"S", 0x20},
        {"T", 0},  // Top
        {"B", 8},  // Bottom before its later namesakes
        {"Center|VCenter|SingleLine", 37},
        {"  WordBreak  ||ExpandTabs ", 0x50},
        {"NotPixelAligned", 0x1000},
        {"center", 0},
        {"Centre", 0},
        {"", 0},
    };
    for (const FlagsCase& c : cases)
        EXPECT_EQ(TextFormat::Parse(String(c.text)), c.flags) << c.text;
}

TEST(TextFormat, FormatJoinsNamesInItsOwnOrder)
{
    EXPECT_EQ(TextFormat::Format(37), "Center | VCenter | SingleLine");
    // The names come out in a fixed order that does not follow the bit values: Bottom, 8, stands
    // before Right, 2.
    EXPECT_EQ(TextFormat::Format(0x107F), "Center | Bottom | Right | VCenter | ExpandTabs | SingleLine | WordBreak | "
                                          "NotPixelAligned");
    EXPECT_EQ(TextFormat::Format(0), "");
    for (int32_t flags : {1, 10, 37, 0x1050})
        EXPECT_EQ(TextFormat::Parse(TextFormat::Format(flags)), flags) << flags;
}

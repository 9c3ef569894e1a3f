#pragma once
// Fonts (type 10 of the world definitions): a bitmap font described by a
// BMFont text file and its page texture, a bitmap font whose glyphs are found
// by scanning rows of letters in a texture, or a system font (family, point
// size and style) that laid-out text draws on its own.

#include "common/Array.h"
#include "common/HashMap.h"
#include "common/String.h"
#include "common/ValueTypes.h"
#include "common/directx/FontFlags.h"
#include "world/WorldItemDef.h"

#include <cstdint>

// One row of letters in the glyph texture.
struct FontSection
{
    WString characters; // one character per byte of the entry's text
    Point2F topLeft{0.0f, 0.0f}; // texture pixels
    int32_t letterHeight = 0;
    int32_t letterGap = 1; // empty columns that end a letter
};

struct KerningPair
{
    WString characters; // the two characters
    int32_t amount = 0;
};

struct FontGlyph
{
    FontGlyph() = default;
    // Glyphs live only inside their font's table.
    FontGlyph(const FontGlyph&) = delete;
    FontGlyph& operator=(const FontGlyph&) = delete;

    uint16_t code = 0;
    // The glyph's rectangle in texture coordinates.
    float uLeft = 0.0f;
    float vTop = 0.0f;
    float uRight = 0.0f;
    float vBottom = 0.0f;
    // The glyph box in pixels from the pen position and the top of the line.
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;
    float advance = 0.0f;
    float lineHeight = 0.0f;
    // Pixels added to the advance before the next character.
    HashMap<uint16_t, int32_t> kerning{17};
};

// Level 0 of a glyph texture as locked: 4 bytes a pixel, alpha in the fourth.
struct FontGlyphPixels
{
    const uint8_t* bits = nullptr;
    int32_t pitch = 0;
    int32_t rowCount = 0; // rows the locked block holds
    int32_t width = 0;
    int32_t height = 0;

    // Pixels outside the texture or the block are empty.
    uint8_t Alpha(int64_t x, int64_t y) const;
};

class FontDef : public WorldItemDef
{
  public:
    FontDef();
    ~FontDef() override;

    bool Read(Stream& stream) override;
    // Builds the glyph table from the BMFont file, or from the glyph texture's
    // rows. A BMFont file that is broken ends the program with the
    // definition-file error; a glyph texture that cannot be read fails.
    bool Resolve(WorldDefLookup& world) override;

    // Null when the font has no glyph for the code.
    const FontGlyph* FindGlyph(uint16_t code) const { return glyphs.Find(code); }

    // The BMFont items, in their order, onto the glyph table; false when one
    // is missing.
    bool ReadBmFontFile(Stream& stream);
    // The glyphs of every section from the glyph texture's pixels, then the
    // entry's kerning onto them.
    void ScanGlyphRows(const FontGlyphPixels& pixels);

    String bmFont;
    bool breakOnAnyNonAsciiChar = false;
    String family;
    int32_t style = 0; // FontStyle flags
    int32_t pointSize = 10;
    Color color{255, 255, 255, 255};
    String texture;
    int32_t spaceCharWidth = 0;
    int32_t lineHeight = 0;
    int32_t base = 0;
    int32_t adjustLetterWidth = 0;
    int32_t adjustLetterHeight = 0;
    Array<FontSection> sections{320, 16};
    Array<KerningPair> kerning{320, 16};
    HashMap<uint16_t, FontGlyph> glyphs{17};

  private:
    bool ResolveBmFont(WorldDefLookup& world);
    bool ResolveGlyphRows(WorldDefLookup& world);
    FontGlyph* GlyphFor(uint16_t code);
};

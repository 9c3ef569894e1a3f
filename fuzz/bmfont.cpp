// Font files over arbitrary bytes: the BMFont reader, and a font entry whose
// sections are scanned over a glyph texture made of the rest of the input.

#include "common/directx/FontDef.h"
#include "tests/common/MemoryStream.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{

// Every glyph is found under its own code.
void CheckGlyphs(const FontDef& font)
{
    for (auto p = font.glyphs.GetFirst(); p != nullptr; font.glyphs.GetNext(p))
    {
        const FontGlyph& g = *font.glyphs.GetValue(p);
        if (g.code != font.glyphs.GetKey(p) || font.FindGlyph(g.code) != &g)
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    const uint8_t mode = data[0];
    if ((mode & 1) == 0)
    {
        FontDef font;
        font.adjustLetterWidth = int8_t(data[1]);
        font.adjustLetterHeight = int8_t(data[2]);
        MemoryStream stream(std::string(reinterpret_cast<const char*>(data + 3), size - 3), true, (mode & 2) != 0);
        font.ReadBmFontFile(stream);
        CheckGlyphs(font);
        return 0;
    }

    // Glyph rows: data[1], data[2] give the texture's size, the last
    // width x height x 4 bytes (as many as there are) its pixels, the text
    // before them the font entry.
    const int width = 1 + data[1] % 64;
    const int height = 1 + data[2] % 32;
    const size_t pixelBytes = std::min(size - 3, size_t(width) * size_t(height) * 4);
    const size_t textBytes = size - 3 - pixelBytes;
    FontDef font;
    MemoryStream stream(std::string(reinterpret_cast<const char*>(data + 3), textBytes));
    if (!font.Read(stream))
        return 0;
    // The locked block is exactly as large as the pixels given.
    std::vector<uint8_t> block(data + 3 + textBytes, data + size);
    FontGlyphPixels pixels;
    pixels.bits = block.empty() ? nullptr : block.data();
    pixels.width = width;
    pixels.height = height;
    pixels.pitch = width * 4;
    pixels.rowCount = int(block.size() / size_t(pixels.pitch));
    font.ScanGlyphRows(pixels);
    CheckGlyphs(font);
    return 0;
}

// fontgen: bitmap fonts rendered from a TrueType font with FreeType, written
// as a BMFont text file (the items in the order the font reader takes them)
// and its page texture (A8R8G8B8 DDS: white, coverage in the alpha). The
// same font file and arguments give the same bytes on every run.
//
//   fontgen bmfont <font.ttf> <pixel size> <name> <folder> [characters]
//       writes <folder>/Defs/<name>.fnt and <folder>/Textures/<name>.dds;
//       the characters default to the printable ASCII range
//   fontgen fixtures <folder>   the fonts the tests read, into <folder>
//   fontgen game <folder>       the game's fonts, into the program folder

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;

// Pack leaves this gap to the right of a glyph and below a shelf, so texture filtering at one
// glyph's border does not pick up its neighbour. BmFontText reports the same value as the spacing.
constexpr int kSpacing = 1; // empty pixels between glyphs on the page

struct Glyph
{
    uint32_t code = 0;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    // Pixels from the pen position to the bitmap's left column; it can be negative.
    int xoffset = 0;
    // Pixels from the top of the line down to the bitmap's first row, so y grows downwards as on
    // the page.
    int yoffset = 0;
    int xadvance = 0;
    std::vector<uint8_t> coverage; // width x height, rows top first
    std::vector<uint8_t> edge;     // the outline's coverage, same size (empty without outline)
};

struct Font
{
    std::string face;
    int size = 0;
    bool bold = false;
    bool italic = false;
    int lineHeight = 0;
    int base = 0;
    int pageWidth = 0;
    int pageHeight = 0;
    int outline = 0; // pixels of dark edge around every glyph
    std::vector<Glyph> glyphs; // ascending codes
    // Keyed by first and second code point; only pairs whose kerning rounds to a nonzero pixel
    // count are stored. The map's ordering keeps the written list the same on every run.
    std::map<std::pair<uint32_t, uint32_t>, int> kernings;
};

// 26.6 fixed point to whole pixels, rounded.
int Pixels(FT_Pos value)
{
    // One pixel is 64 units, so adding 32 rounds to the nearest: 96 (1.5 pixels) gives 128 >> 6 =
    // 2. Halves go upwards for negative values too: -96 gives -64 >> 6 = -1.
    return int((value + 32) >> 6);
}

int NextPowerOfTwo(int n)
{
    // Gives the smallest power of two not below n: 32 stays 32, 33 becomes 64, and anything up to
    // 1 gives 1.
    int p = 1;
    while (p < n)
        p <<= 1;
    return p;
}

// Decodes UTF-8 into code points; invalid bytes are dropped.
std::vector<uint32_t> CodePoints(const std::string& text)
{
    std::vector<uint32_t> out;
    for (size_t i = 0; i < text.size();)
    {
        const uint8_t c = uint8_t(text[i]);
        // The lead byte's high bits tell how many bytes follow: 110 one, 1110 two, 11110 three. A
        // stray continuation byte matches none of them and gets -1.
        int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        // A sequence cut off by the end of the text loses its lead byte here; the loop then meets
        // its remaining continuation bytes one by one and drops them as well.
        if (extra < 0 || i + size_t(extra) >= text.size())
        {
            ++i;
            continue;
        }
        // The mask keeps the lead byte's payload: 0x1F, 0x0F or 0x07 for one, two or three
        // following bytes. For C3 A9 this gives 3, and the loop makes 3 << 6 | 0x29 = 0xE9.
        uint32_t code = extra == 0 ? c : uint32_t(c & (0x3F >> extra));
        for (int k = 1; k <= extra; ++k)
            code = code << 6 | (uint8_t(text[i + size_t(k)]) & 0x3F);
        out.push_back(code);
        i += size_t(extra) + 1;
    }
    // Render keeps this order for Font::glyphs, and removing duplicates means a repeated character
    // is rendered, packed and listed once.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// Grows every glyph by the outline on each side: `edge` is the coverage
// spread by that many pixels, drawn dark under the glyph itself.
void AddOutline(Font& font)
{
    const int o = font.outline;
    if (o <= 0)
        return;
    for (Glyph& g : font.glyphs)
    {
        // Blank glyphs such as the space have no pixels to surround and stay 0 by 0; only their
        // advance matters.
        if (g.width == 0 || g.height == 0)
            continue;
        const int w = g.width + 2 * o, h = g.height + 2 * o;
        // Both buffers use the enlarged frame, so one index addresses the same pixel in each. The
        // original coverage moves in by o on both axes: a 5 by 7 glyph with o = 1 becomes 7 by 9,
        // with its first pixel at (1, 1).
        std::vector<uint8_t> inner(size_t(w) * size_t(h), 0), edge(size_t(w) * size_t(h), 0);
        for (int row = 0; row < g.height; ++row)
            for (int col = 0; col < g.width; ++col)
                inner[size_t(row + o) * size_t(w) + size_t(col + o)] = g.coverage[size_t(row) * size_t(g.width) + size_t(col)];
        for (int row = 0; row < h; ++row)
            for (int col = 0; col < w; ++col)
            {
                uint8_t best = 0;
                // Takes the strongest coverage in a square of 2 * o + 1 pixels a side, 3 by 3 for
                // o = 1. The square includes the pixel itself, so the edge is never weaker than
                // the glyph's own coverage.
                for (int dy = -o; dy <= o; ++dy)
                    for (int dx = -o; dx <= o; ++dx)
                    {
                        const int r = row + dy, c = col + dx;
                        if (r >= 0 && r < h && c >= 0 && c < w)
                            best = std::max(best, inner[size_t(r) * size_t(w) + size_t(c)]);
                    }
                edge[size_t(row) * size_t(w) + size_t(col)] = best;
            }
        g.width = w;
        g.height = h;
        // The bitmap grew by o to the left and above, so the offsets move back by o and the letter
        // itself stays where it was. The advance is left alone, so outlined text is as wide as
        // plain text and neighbouring edges may overlap.
        g.xoffset -= o;
        g.yoffset -= o;
        g.coverage = std::move(inner);
        g.edge = std::move(edge);
    }
}

// Shelf packing into the narrowest power-of-two page that keeps it no taller
// than wide.
void Pack(Font& font)
{
    // Each attempt lays out all glyphs again from the top left and overwrites their x and y, so
    // only the positions of the accepted width remain. Glyph sizes must be final before this runs.
    for (int width = 32;; width *= 2)
    {
        int x = 0, y = 0, shelf = 0;
        bool fits = true;
        for (Glyph& g : font.glyphs)
        {
            if (g.width == 0 || g.height == 0)
                continue;
            // A fresh shelf would not help a glyph wider than the page, so the attempt ends and
            // the next width is tried.
            if (g.width > width)
            {
                fits = false;
                break;
            }
            // The test leaves out the trailing gap, so a glyph may end exactly at the page's right
            // border: with width 32, x = 22 and a 10 pixel glyph it stays, x becomes 33 and the
            // next glyph wraps.
            if (x + g.width > width)
            {
                x = 0;
                y += shelf + kSpacing;
                shelf = 0;
            }
            g.x = x;
            g.y = y;
            x += g.width + kSpacing;
            shelf = std::max(shelf, g.height);
        }
        // No gap is counted under the last shelf: y = 13 with a 12 pixel shelf needs 25 rows and
        // gives 32. The lower bound of 1 covers a font whose glyphs are all blank.
        const int height = NextPowerOfTwo(std::max(1, y + shelf));
        if (fits && height <= width)
        {
            font.pageWidth = width;
            font.pageHeight = height;
            return;
        }
    }
}

bool Render(const std::string& fontPath, int pixelSize, const std::vector<uint32_t>& codes, Font& font)
{
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0)
        return false;
    FT_Face face = nullptr;
    // The face is opened before its size is set, and a failure of the second call leaves an open
    // face, which is why the release below tests the pointer and not ok. Width 0 tells FreeType to
    // use the height for both.
    bool ok = FT_New_Face(library, fontPath.c_str(), 0, &face) == 0 &&
              FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixelSize)) == 0;
    if (ok)
    {
        font.face = face->family_name ? face->family_name : "";
        font.size = pixelSize;
        font.bold = (face->style_flags & FT_STYLE_FLAG_BOLD) != 0;
        font.italic = (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
        font.lineHeight = Pixels(face->size->metrics.height);
        font.base = Pixels(face->size->metrics.ascender);
        for (uint32_t code : codes)
        {
            // Index 0 is the font's missing-glyph box. Such characters are left out without a
            // message, so the .fnt may list fewer characters than were asked for.
            if (FT_Get_Char_Index(face, code) == 0 || FT_Load_Char(face, code, FT_LOAD_RENDER) != 0)
                continue;
            // The slot belongs to the face and the next FT_Load_Char overwrites it, so the pixels
            // have to be copied out in this pass.
            const FT_GlyphSlot slot = face->glyph;
            const FT_Bitmap& bitmap = slot->bitmap;
            Glyph g;
            g.code = code;
            g.width = int(bitmap.width);
            g.height = int(bitmap.rows);
            g.xoffset = slot->bitmap_left;
            // bitmap_top counts upwards from the baseline, while yoffset counts down from the
            // line's top: base 12 and bitmap_top 9 give 3. A glyph rising above the ascender gets
            // a negative value.
            g.yoffset = font.base - slot->bitmap_top;
            g.xadvance = Pixels(slot->advance.x);
            g.coverage.resize(size_t(g.width) * size_t(g.height));
            for (int row = 0; row < g.height; ++row)
            {
                // Rows are pitch bytes apart, which need not equal the width because rows can be
                // padded or hold eight pixels to a byte.
                const uint8_t* src = bitmap.buffer + ptrdiff_t(row) * bitmap.pitch;
                for (int col = 0; col < g.width; ++col)
                {
                    // Monochrome bitmaps store the leftmost pixel in the highest bit: column 10 is
                    // bit 5 of byte 1. The bit is widened to 0 or 255 so both formats end up as
                    // 8-bit coverage.
                    uint8_t value = bitmap.pixel_mode == FT_PIXEL_MODE_MONO
                                        ? uint8_t((src[col >> 3] >> (7 - (col & 7)) & 1) * 255)
                                        : src[col];
                    g.coverage[size_t(row) * size_t(g.width) + size_t(col)] = value;
                }
            }
            font.glyphs.push_back(std::move(g));
        }
        // This reports the font's kern table only; kerning held in a GPOS table is not seen by
        // FT_Get_Kerning.
        if (FT_HAS_KERNING(face))
        {
            // Tries every ordered pair of rendered glyphs, a glyph with itself included, so no
            // pair names a character missing from the list. The work grows with the square of the
            // character count.
            for (const Glyph& a : font.glyphs)
            {
                for (const Glyph& b : font.glyphs)
                {
                    FT_Vector delta{0, 0};
                    if (FT_Get_Kerning(face, FT_Get_Char_Index(face, a.code), FT_Get_Char_Index(face, b.code),
                                       FT_KERNING_DEFAULT, &delta) == 0 &&
                        Pixels(delta.x) != 0)
                        font.kernings[{a.code, b.code}] = Pixels(delta.x);
                }
            }
        }
    }
    // The face goes before the library that owns it; after FT_Done_FreeType the handle would no
    // longer be valid.
    if (face != nullptr)
        FT_Done_Face(face);
    FT_Done_FreeType(library);
    if (ok)
    {
        // The outline enlarges the glyphs, so it has to come before packing; otherwise the grown
        // bitmaps would overlap on the page.
        AddOutline(font);
        Pack(font);
    }
    return ok && !font.glyphs.empty();
}

std::string BmFontText(const Font& font, const std::string& pageFile)
{
    std::string out;
    char line[512];
    // Padding is written as 0 even with an outline, because the growth is already part of each
    // glyph's size and offsets.
    std::snprintf(line, sizeof(line),
                  "info face=\"%s\" size=%d bold=%d italic=%d charset=\"\" unicode=1 stretchH=100 smooth=1 aa=1 "
                  "padding=0,0,0,0 spacing=%d,%d outline=%d\n",
                  font.face.c_str(), font.size, font.bold ? 1 : 0, font.italic ? 1 : 0, kSpacing, kSpacing,
                  font.outline);
    out += line;
    std::snprintf(line, sizeof(line),
                  "common lineHeight=%d base=%d scaleW=%d scaleH=%d pages=1 packed=0 encoded=0\n",
                  font.lineHeight, font.base, font.pageWidth, font.pageHeight);
    out += line;
    out += "page id=0 file=\"" + pageFile + "\"\n";
    out += "chars count=" + std::to_string(font.glyphs.size()) + "\n";
    for (const Glyph& g : font.glyphs)
    {
        std::snprintf(line, sizeof(line),
                      "char id=%u x=%d y=%d width=%d height=%d xoffset=%d yoffset=%d xadvance=%d page=0 "
                      "chnl=15\n",
                      unsigned(g.code), g.x, g.y, g.width, g.height, g.xoffset, g.yoffset, g.xadvance);
        out += line;
    }
    // Without kerning pairs the whole block is left out, its count line included.
    if (!font.kernings.empty())
    {
        out += "kernings count=" + std::to_string(font.kernings.size()) + "\n";
        for (const auto& [pair, amount] : font.kernings)
        {
            std::snprintf(line, sizeof(line), "kerning first=%u second=%u amount=%d\n", unsigned(pair.first),
                          unsigned(pair.second), amount);
            out += line;
        }
    }
    return out;
}

void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    // Lowest byte first, as DDS expects whatever the host's byte order: 124 becomes 7C 00 00 00.
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

// The page as an A8R8G8B8 DDS: white glyphs with the coverage as alpha; with
// an outline, a dark edge blends under them.
std::vector<uint8_t> PageDds(const Font& font)
{
    const uint32_t w = uint32_t(font.pageWidth), h = uint32_t(font.pageHeight);
    std::vector<uint8_t> out = {'D', 'D', 'S', ' '};
    // The header's size without the four magic bytes, so the pixels start at byte 128. The fields
    // below must add up to exactly 31 values of 32 bits.
    Put32(out, 124);
    Put32(out, 0x1 | 0x2 | 0x4 | 0x8 | 0x1000); // caps, height, width, pitch, pixel format
    Put32(out, h);
    Put32(out, w);
    // Bytes per row, at four bytes a pixel.
    Put32(out, w * 4);
    Put32(out, 0); // depth
    Put32(out, 0); // mip levels
    for (int i = 0; i < 11; ++i)
        Put32(out, 0);
    Put32(out, 32);
    Put32(out, 0x41); // RGB with alpha
    Put32(out, 0);
    Put32(out, 32);
    // Masks for red, green, blue and alpha in a little-endian 32-bit pixel, which puts the bytes
    // in memory as blue, green, red, alpha.
    Put32(out, 0xFF0000);
    Put32(out, 0xFF00);
    Put32(out, 0xFF);
    Put32(out, 0xFF000000u);
    Put32(out, 0x1000); // a texture
    for (int i = 0; i < 4; ++i)
        Put32(out, 0);
    // Blue, green, red, alpha per pixel; the page starts white and clear.
    std::vector<uint8_t> pixels(size_t(w) * size_t(h) * 4, 0xFF);
    for (size_t i = 3; i < pixels.size(); i += 4)
        pixels[i] = 0;
    constexpr int kEdge[3] = {0x14, 0x14, 0x1A}; // a dark warm brown, blue-green-red
    for (const Glyph& g : font.glyphs)
    {
        for (int row = 0; row < g.height; ++row)
            for (int col = 0; col < g.width; ++col)
            {
                const size_t src = size_t(row) * size_t(g.width) + size_t(col);
                const int c = g.coverage[src];
                // The pixel's final alpha. Without an outline it equals the coverage, and the
                // blend below then yields pure white.
                const int e = g.edge.empty() ? c : std::max<int>(c, g.edge[src]);
                uint8_t* p = &pixels[(size_t(g.y + row) * w + size_t(g.x + col)) * 4];
                // Mixes white and the edge colour by their shares of the alpha, without
                // premultiplying: c = 128 and e = 255 give (255 * 128 + 20 * 127) / 255 = 137 for
                // blue. Where e is 0 the pixel stays white, which also avoids dividing by zero.
                for (int k = 0; k < 3; ++k)
                    p[k] = uint8_t(e == 0 ? 0xFF : (255 * c + kEdge[k] * (e - c)) / e);
                p[3] = uint8_t(e);
            }
    }
    out.insert(out.end(), pixels.begin(), pixels.end());
    return out;
}

bool WriteFile(const fs::path& path, const std::string& bytes)
{
    std::error_code ec;
    // The error code only keeps this from throwing; if the folder could not be made, opening the
    // file fails and the check after close reports it.
    fs::create_directories(path.parent_path(), ec);
    // Binary mode keeps line ends and texture bytes unchanged on every platform.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), std::streamsize(bytes.size()));
    // Closing flushes the buffer, so a write that fails only at that point still shows in the
    // stream state tested next.
    file.close();
    if (!file)
    {
        std::fprintf(stderr, "fontgen: cannot write %s\n", path.string().c_str());
        return false;
    }
    return true;
}

bool MakeBmFont(const std::string& fontPath, int pixelSize, const std::string& name, const fs::path& folder,
                const std::string& characters, int outline = 0)
{
    Font font;
    font.outline = outline;
    // After success the glyphs are already outlined and packed, so the text and the page can be
    // built from the same positions. On failure nothing is written.
    if (!Render(fontPath, pixelSize, CodePoints(characters), font))
    {
        std::fprintf(stderr, "fontgen: cannot render %s at %d pixels\n", fontPath.c_str(), pixelSize);
        return false;
    }
    const std::vector<uint8_t> page = PageDds(font);
    // The .fnt names its page without a folder. The texture is written only if the .fnt succeeded,
    // and a failure there leaves the .fnt on disk.
    return WriteFile(folder / "Defs" / (name + ".fnt"), BmFontText(font, name + ".dds")) &&
           WriteFile(folder / "Textures" / (name + ".dds"), std::string(page.begin(), page.end()));
}

std::string Printable()
{
    std::string text;
    // From space to tilde, 95 characters; 127 is the delete control code.
    for (char c = 32; c < 127; ++c)
        text += c;
    return text;
}

// The fixtures and game modes depend on these fonts being installed at these paths; bmfont takes
// its font from the command line.
constexpr const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kDejaVuSerifBold = "/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf";

// Serif bold for titles and numbers, sans for body text; outlined faces for
// text over pictures.
bool MakeGameFonts(const fs::path& folder)
{
    struct Face
    {
        const char* file;
        int size;
        const char* name;
        int outline;
    };
    static constexpr Face kFaces[] = {
        {kDejaVuSerifBold, 28, "Title", 1},  {kDejaVuSerifBold, 18, "Heading", 1},
        {kDejaVuSerifBold, 14, "Numbers", 1}, {kDejaVuSans, 13, "Body", 0},
        {kDejaVuSans, 13, "BodyOutlined", 1}, {kDejaVuSans, 11, "Small", 0},
    };
    // Stops at the first font that fails; files written before it stay in the folder.
    for (const Face& face : kFaces)
        if (!MakeBmFont(face.file, face.size, face.name, folder, Printable(), face.outline))
            return false;
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "bmfont" && (argc == 6 || argc == 7))
    {
        // atoi gives 0 for text that does not start with a number, so the range check rejects that
        // too.
        const int size = std::atoi(argv[3]);
        if (size < 1 || size > 256)
        {
            std::fprintf(stderr, "fontgen: pixel size must be 1 to 256\n");
            return 2;
        }
        // Exit codes are 0 for success, 1 when rendering or writing failed and 2 for wrong
        // arguments. This mode passes no outline, so its fonts are plain.
        return MakeBmFont(argv[2], size, argv[4], argv[5], argc == 7 ? argv[6] : Printable()) ? 0 : 1;
    }
    if (mode == "fixtures" && argc == 3)
    {
        // A small page: the letters of the tests' texts and a kerned pair.
        return MakeBmFont(kDejaVuSans, 12, "TestSans12", argv[2], "AVWaoy Tex.!") ? 0 : 1;
    }
    if (mode == "game" && argc == 3)
        return MakeGameFonts(argv[2]) ? 0 : 1;
    std::fprintf(stderr,
                 "usage: fontgen bmfont <font.ttf> <pixel size> <name> <folder> [characters]\n"
                 "       fontgen fixtures <folder>\n"
                 "       fontgen game <folder>\n");
    return 2;
}

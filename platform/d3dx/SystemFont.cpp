/*
 * Finds font files through Fontconfig, rasterises glyphs with FreeType into texture atlas pages,
 * and draws text as textured quads. FontCache opens a Font per distinct description and hands it
 * out again on later requests. DrawText decodes UTF-16, breaks it into lines, and collects quads
 * in the page that holds each glyph, rasterising on first use; then it unlocks the pages and draws
 * them. Pages stay locked while glyphs are being added, so they must be unlocked before drawing.
 * Fonts may outlive the cache, whose destructor detaches them from the device.
 */
#include "platform/d3dx/SystemFont.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <unordered_map>

namespace platform::d3dx
{

using d3d::Result;

// Shared by the cache and its fonts, so FreeType closes only after the last of them is gone. A
// failed start leaves ft null, which FontCache::Open reports as NotAvailable.
struct FontLibrary
{
    FT_Library ft = nullptr;
    FontLibrary()
    {
        if (FT_Init_FreeType(&ft) != 0)
            ft = nullptr;
    }
    ~FontLibrary()
    {
        if (ft != nullptr)
            FT_Done_FreeType(ft);
    }
};

namespace
{

// Used twice: as a second family in the Fontconfig request, and as a file in a fixed folder when
// Fontconfig or the chosen file fails.
constexpr const char* kFallbackFamily = "DejaVu Sans";
constexpr const char* kFallbackFolder = "/usr/share/fonts/truetype/dejavu/";
// The usual side of an atlas page; a larger glyph gets a larger page, up to kMaxPageSize, beyond
// which it stays without an image.
constexpr uint32_t kPageSize = 512;
constexpr uint32_t kMaxPageSize = 4096;
// Every page starts with a small opaque block that underlines and strike-outs draw from.
constexpr uint32_t kRuleBlock = 2;
// Empty texels between packed glyphs, so that one glyph's edge does not touch its neighbour.
constexpr uint32_t kGlyphGap = 1;
constexpr uint32_t kVertexFormat = d3d::Fvf::XyzRhw | d3d::Fvf::Diffuse | d3d::Fvf::Specular | d3d::Fvf::Tex1;

// Member order must follow kVertexFormat, because the device reads these bytes directly: position
// with rhw, two colours, then one pair of texture coordinates.
struct Vertex
{
    float x, y, z, rhw;
    uint32_t diffuse;
    uint32_t specular;
    float u, v;
};
static_assert(sizeof(Vertex) == 32);

bool IsBoldWeight(int weight)
{
    return weight >= 600;
}

// Weight 700 with italic gives DejaVuSans-BoldOblique.ttf in the fallback folder; a plain request
// gives DejaVuSans.ttf.
std::string FallbackFile(int weight, bool italic)
{
    std::string name = "DejaVuSans";
    if (IsBoldWeight(weight))
        name += italic ? "-BoldOblique" : "-Bold";
    else if (italic)
        name += "-Oblique";
    return kFallbackFolder + name + ".ttf";
}

bool FontconfigReady()
{
    // Runs once, on the first call; a failure is remembered as well and not tried again.
    static const bool ready = []
    {
        if (FcInit() != FcTrue)
            return false;
        // The configuration and its caches go with the process.
        std::atexit([] { FcFini(); });
        return true;
    }();
    return ready;
}

// The smallest power of two not below n: 512 stays 512 and 513 becomes 1024, while 0 gives 1.
uint32_t NextPowerOfTwo(uint32_t n)
{
    uint32_t p = 1;
    while (p < n)
        p <<= 1;
    return p;
}

} // namespace

// ---- descriptions

std::string FontDesc::CutFaceName(const std::string& name)
{
    // Counted in characters: a UTF-8 lead byte starts one.
    size_t characters = 0;
    for (size_t i = 0; i < name.size(); ++i)
    {
        // Tests the first character past the limit, so the cut falls just before its lead byte and
        // splits no sequence. A name of exactly kMaxFaceName characters is returned whole.
        if ((uint8_t(name[i]) & 0xC0) != 0x80 && characters++ == kMaxFaceName)
            return name.substr(0, i);
    }
    return name;
}

// Two descriptions share a cached font exactly when their keys are equal. The zero byte ends the
// name and the commas end the numbers, so that 1 followed by 23 does not look like 12 followed by
// 3.
std::string FontDesc::Key() const
{
    std::string key = faceName;
    key += '\0';
    for (int32_t v : {height, width, escapement, orientation, weight})
    {
        key += std::to_string(v);
        key += ',';
    }
    key += char('0' + italic);
    key += char('0' + underline);
    key += char('0' + strikeOut);
    for (uint8_t v : {charSet, outPrecision, clipPrecision, quality, pitchAndFamily})
        key += char(v);
    return key;
}

// Asks Fontconfig for the nearest scalable font and notes which styles must be imitated because
// the file lacks them. An empty file name in the result means that nothing was found.
FontFileMatch FindFontFile(const std::string& family, int weight, bool italic)
{
    FontFileMatch match;
    if (FontconfigReady())
    {
        FcPattern* pattern = FcPatternCreate();
        if (!family.empty())
            FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
        // Ahead of the configuration's defaults: what a missing family gets.
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(kFallbackFamily));
        // Fontconfig has a weight scale of its own, so the 100 to 900 value is converted.
        FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(weight));
        FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
        FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
        // Both substitutions have to precede FcFontMatch, which expects a pattern with the
        // configured rules and defaults filled in.
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        FcPattern* found = FcFontMatch(nullptr, pattern, &result);
        FcPatternDestroy(pattern);
        if (found != nullptr)
        {
            FcChar8* file = nullptr;
            if (FcPatternGetString(found, FC_FILE, 0, &file) == FcResultMatch && file != nullptr)
            {
                // The string belongs to the pattern, so it is copied before the pattern is
                // destroyed.
                match.file = reinterpret_cast<const char*>(file);
                int index = 0;
                if (FcPatternGetInteger(found, FC_INDEX, 0, &index) == FcResultMatch)
                    match.index = index;
                // These defaults stand when the matched font states no weight or slant.
                int foundWeight = FC_WEIGHT_REGULAR;
                FcPatternGetInteger(found, FC_WEIGHT, 0, &foundWeight);
                int foundSlant = FC_SLANT_ROMAN;
                FcPatternGetInteger(found, FC_SLANT, 0, &foundSlant);
                // Imitates a style only when it was asked for and the file does not bring it, so a
                // true bold face is not thickened twice.
                match.embolden = IsBoldWeight(weight) && foundWeight < FC_WEIGHT_DEMIBOLD;
                match.slant = italic && foundSlant == FC_SLANT_ROMAN;
            }
            FcPatternDestroy(found);
        }
    }
    if (match.file.empty())
    {
        const std::string fallback = FallbackFile(weight, italic);
        // The overload with an error code does not throw; an unreadable path simply counts as
        // missing.
        std::error_code error;
        if (std::filesystem::exists(fallback, error))
            match.file = fallback;
    }
    return match;
}

// ---- fonts

namespace
{

// An entry with known set and width zero has an advance but no image: a space, or a glyph that
// could not be rendered or placed.
struct CachedGlyph
{
    bool known = false;
    uint16_t page = 0;
    uint16_t x = 0, y = 0, width = 0, height = 0; // atlas pixels
    int16_t left = 0, top = 0;                    // bitmap offset from the pen and the baseline
    int32_t advance = 0;
};

// Filled in shelves: glyphs go left to right from shelfX at height shelfY, and the next shelf
// starts below the tallest glyph of the current one.
struct Page
{
    std::shared_ptr<d3d::Texture> texture;
    uint32_t size = 0;
    uint32_t shelfX = 0, shelfY = 0, shelfHeight = 0;
    d3d::LockedRect locked;
    bool isLocked = false;
    std::vector<Vertex> vertices; // of the draw being built

    // Valid only while the page is locked.
    uint8_t* Row(uint32_t y) { return static_cast<uint8_t*>(locked.bits) + size_t(y) * size_t(locked.pitch); }
};

// A half-open range of codes, with its width in pixels as Measure gives it.
struct Line
{
    size_t begin, end;
    int width;
};

} // namespace

struct Font::Impl
{
    // Members are released after the destructor's body, so the library is still there when the
    // body closes the face.
    std::shared_ptr<FontLibrary> library;
    // Null once the cache is gone, which turns DrawText into a no-op.
    d3d::Device* device = nullptr;
    FontDesc desc;
    std::string file;
    FT_Face face = nullptr;
    bool embolden = false;
    bool slant = false;
    int ascent = 0;
    int descent = 0;
    int lineHeight = 0;
    int tabWidth = 0;
    int underlineOffset = 0; // below the baseline
    int underlineThickness = 1;
    int strikeOffset = 0; // above the baseline
    int strikeThickness = 1;
    std::vector<Page> pages;
    CachedGlyph ascii[128];
    std::unordered_map<char32_t, CachedGlyph> others;
    uint64_t rasterised = 0;
    // Working storage of DrawText, kept between calls.
    std::vector<char32_t> codes;
    std::vector<Line> lines;

    ~Impl()
    {
        pages.clear();
        if (face != nullptr)
            FT_Done_Face(face);
    }

    bool Setup();
    const CachedGlyph& Glyph(char32_t code);
    void Rasterise(char32_t code, CachedGlyph& out);
    bool Place(uint32_t width, uint32_t height, uint16_t& pageIndex, uint32_t& x, uint32_t& y);
    bool AddPage(uint32_t size);
    bool LockPage(Page& page);
    void UnlockPages();

    int Advance(char32_t c, int x, uint32_t flags);
    int Measure(size_t begin, size_t end, uint32_t flags);
    void Decode(const char16_t* text, int count);
    void BreakLines(uint32_t flags, int maxWidth);
    void WrapSegment(size_t begin, size_t end, int maxWidth, uint32_t flags);
    void AddQuad(Page& page, const d3d::Rect& clip, float x0, float y0, float x1, float y1, float u0, float v0,
                 float u1, float v1, uint32_t colour);
    void Draw();
};

namespace
{
// Rounds 26.6 fixed point, 64 units to a pixel, to the nearest pixel: 90 units give (90 + 32) >> 6
// = 1, and 96 give 2.
int PixelsOf(FT_Pos units26Dot6)
{
    return int((units26Dot6 + 32) >> 6);
}
// y_scale takes font units to 26.6 pixels, so this is valid only after the size has been set.
int Scaled(FT_Face face, FT_Short fontUnits)
{
    return PixelsOf(FT_MulFix(fontUnits, face->size->metrics.y_scale));
}
bool IsSpace(char32_t c)
{
    return c == ' ' || c == '\t';
}
bool IsLineEnd(char32_t c)
{
    return c == '\r' || c == '\n';
}
} // namespace

// Sizes the face and derives the line metrics from it. The size comes first because the scaled
// values depend on it, and so does the glyph measured for the tab width.
bool Font::Impl::Setup()
{
    FT_Error error = 0;
    // A negative height asks for the em size and a positive one for the whole cell from ascender
    // to descender; zero means an em of 16 pixels. Negating in 64 bits keeps the lowest int32
    // value from overflowing.
    if (desc.height < 0)
    {
        error = FT_Set_Pixel_Sizes(face, 0, FT_UInt(-int64_t(desc.height)));
    }
    else
    {
        FT_Size_RequestRec request{};
        request.type = desc.height > 0 ? FT_SIZE_REQUEST_TYPE_REAL_DIM : FT_SIZE_REQUEST_TYPE_NOMINAL;
        request.height = FT_Long(desc.height > 0 ? desc.height : 16) * 64;
        error = FT_Request_Size(face, &request);
    }
    if (error != 0 || face->size == nullptr)
        return false;
    const FT_Size_Metrics& metrics = face->size->metrics;
    ascent = PixelsOf(metrics.ascender);
    // FreeType gives the descender as a negative number below the baseline, and the underline
    // position likewise; both are stored here as positive distances.
    descent = PixelsOf(-metrics.descender);
    lineHeight = std::max(1, ascent + descent);
    underlineOffset = std::max(1, -Scaled(face, face->underline_position));
    underlineThickness = std::max(1, Scaled(face, face->underline_thickness));
    // A guess at a third of the ascent, replaced below when the font's OS/2 table has strike-out
    // values.
    strikeOffset = std::max(1, ascent / 3);
    strikeThickness = underlineThickness;
    if (const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2)))
    {
        if (os2->yStrikeoutSize > 0)
        {
            strikeOffset = std::max(1, Scaled(face, os2->yStrikeoutPosition));
            strikeThickness = std::max(1, Scaled(face, os2->yStrikeoutSize));
        }
    }
    // Tab stops every eight average characters.
    tabWidth = std::max(1, 8 * Glyph('x').advance);
    return true;
}

// Locks on first need and keeps the lock, so that a run of new glyphs shares one; calling it on a
// locked page does nothing.
bool Font::Impl::LockPage(Page& page)
{
    if (!page.isLocked)
    {
        if (d3d::Failed(page.texture->LockRect(0, page.locked, nullptr, 0)))
            return false;
        page.isLocked = true;
    }
    return true;
}

void Font::Impl::UnlockPages()
{
    for (Page& page : pages)
    {
        if (page.isLocked)
        {
            page.texture->UnlockRect(0);
            page.isLocked = false;
        }
    }
}

// Adds a blank page and leaves it locked, ready for the glyph that asked for it. The page joins
// the list only when everything succeeded.
bool Font::Impl::AddPage(uint32_t size)
{
    Page page;
    page.size = size;
    if (device == nullptr ||
        d3d::Failed(device->CreateTexture(size, size, 1, 0, d3d::Format::A8R8G8B8, d3d::Pool::Managed,
                                          page.texture)))
        return false;
    if (!LockPage(page))
        return false;
    // White everywhere, so that the colour comes from the vertices; ink only in the alpha.
    for (uint32_t y = 0; y < size; ++y)
    {
        uint32_t* row = reinterpret_cast<uint32_t*>(page.Row(y));
        std::fill(row, row + size, 0x00FFFFFFu);
    }
    for (uint32_t y = 0; y < kRuleBlock; ++y)
    {
        uint32_t* row = reinterpret_cast<uint32_t*>(page.Row(y));
        std::fill(row, row + kRuleBlock, 0xFFFFFFFFu);
    }
    // The first shelf starts beside the opaque block and its gap, at x = 3, and is at least as
    // tall as the block.
    page.shelfX = kRuleBlock + kGlyphGap;
    page.shelfHeight = kRuleBlock;
    pages.push_back(std::move(page));
    return true;
}

// Takes the first page with room on its current or next shelf, and adds a page when none has. On
// success the page is locked and the position reserved; false means the glyph cannot be stored.
bool Font::Impl::Place(uint32_t width, uint32_t height, uint16_t& pageIndex, uint32_t& x, uint32_t& y)
{
    // The side that a fresh page needs, opaque block and gaps included. A glyph 600 wide and 20
    // high needs 604, so the new page measures 1024.
    const uint32_t needed = std::max(width, height) + kRuleBlock + 2 * kGlyphGap;
    for (size_t i = 0; i < pages.size(); ++i)
    {
        Page& page = pages[i];
        // The shelf is too full for this width, so a new one is opened beneath it.
        if (page.shelfX + width + kGlyphGap > page.size)
        {
            page.shelfY += page.shelfHeight + kGlyphGap;
            page.shelfX = 0;
            page.shelfHeight = 0;
        }
        if (page.shelfX + width + kGlyphGap <= page.size && page.shelfY + height + kGlyphGap <= page.size)
        {
            if (!LockPage(page))
                return false;
            pageIndex = uint16_t(i);
            x = page.shelfX;
            y = page.shelfY;
            page.shelfX += width + kGlyphGap;
            page.shelfHeight = std::max(page.shelfHeight, height);
            return true;
        }
    }
    const uint32_t size = std::max(kPageSize, NextPowerOfTwo(needed));
    if (size > kMaxPageSize || pages.size() >= 0xFFFF || !AddPage(size))
        return false;
    // The new page was sized for this glyph, so the second call finds room there and goes no
    // deeper.
    return Place(width, height, pageIndex, x, y);
}

// Renders one character into the atlas and fills its cache entry. Each early return leaves the
// width zero, so the glyph is skipped when drawing but still advances the pen once its advance has
// been read.
void Font::Impl::Rasterise(char32_t code, CachedGlyph& out)
{
    out = CachedGlyph();
    // Set before anything can fail, so a glyph without an image is not tried again on each draw.
    out.known = true;
    ++rasterised;
    if (FT_Load_Glyph(face, FT_Get_Char_Index(face, code), FT_LOAD_DEFAULT) != 0)
        return;
    FT_GlyphSlot slot = face->glyph;
    if (embolden)
        FT_GlyphSlot_Embolden(slot);
    if (slant)
        FT_GlyphSlot_Oblique(slot);
    // Read after emboldening, which widens the advance. Rounding to whole pixels keeps the pen,
    // and so the glyph's texels, on the pixel grid.
    out.advance = PixelsOf(slot->advance.x);
    if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0)
        return;
    const FT_Bitmap& bitmap = slot->bitmap;
    if (bitmap.width == 0 || bitmap.rows == 0 || bitmap.buffer == nullptr)
        return;
    if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY && bitmap.pixel_mode != FT_PIXEL_MODE_MONO)
        return;
    uint16_t pageIndex = 0;
    uint32_t x = 0, y = 0;
    if (!Place(bitmap.width, bitmap.rows, pageIndex, x, y))
        return;
    // Fetched only now, because Place may have added a page and moved the others in memory.
    Page& page = pages[pageIndex];
    // The highest grey value of the bitmap. With the usual 256 greys alpha is copied as it is;
    // with 17 greys a value of 8 becomes 8 * 255 / 16 = 127.
    const int levels = std::max(1, int(bitmap.num_grays) - 1);
    for (uint32_t row = 0; row < bitmap.rows; ++row)
    {
        const uint8_t* source = bitmap.buffer + ptrdiff_t(row) * bitmap.pitch;
        uint8_t* target = page.Row(y + row) + size_t(x) * 4;
        for (uint32_t column = 0; column < bitmap.width; ++column)
        {
            int alpha;
            // One bit per pixel, highest bit first: column 10 is tested in byte 1 with the mask
            // 0x20.
            if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO)
                alpha = (source[column >> 3] & (0x80 >> (column & 7))) ? 255 : 0;
            else
                alpha = levels == 255 ? source[column] : source[column] * 255 / levels;
            // Byte 3 of an A8R8G8B8 texel in memory is the alpha; the white colour bytes stay as
            // AddPage wrote them.
            target[column * 4 + 3] = uint8_t(alpha);
        }
    }
    out.page = pageIndex;
    out.x = uint16_t(x);
    out.y = uint16_t(y);
    out.width = uint16_t(bitmap.width);
    out.height = uint16_t(bitmap.rows);
    out.left = int16_t(slot->bitmap_left);
    out.top = int16_t(slot->bitmap_top);
}

// Rasterises on first use. The reference stays good while other glyphs are added, since neither
// the array nor the map's elements move.
const CachedGlyph& Font::Impl::Glyph(char32_t code)
{
    CachedGlyph& slotFor = code < 128 ? ascii[code] : others[code];
    if (!slotFor.known)
        Rasterise(code, slotFor);
    return slotFor;
}

// The distance the pen moves for c when it stands x pixels from the start of its line. With a
// tabWidth of 64, a tab at x = 70 moves 58 to reach 128, and one at exactly 64 goes on to 128.
// Other control characters, and tabs without ExpandTabs, take no room.
int Font::Impl::Advance(char32_t c, int x, uint32_t flags)
{
    if (c == '\t' && (flags & TextFlag::ExpandTabs))
        return (x / tabWidth + 1) * tabWidth - x;
    if (c < 0x20)
        return 0;
    return Glyph(c).advance;
}

// Starts from zero, so begin must be the start of a line for tabs to come out right.
int Font::Impl::Measure(size_t begin, size_t end, uint32_t flags)
{
    int x = 0;
    for (size_t i = begin; i < end; ++i)
        x += Advance(codes[i], x, flags);
    return x;
}

// Fills codes with whole code points; a negative count means the text ends at its first zero. A
// surrogate without its partner is kept as it is.
void Font::Impl::Decode(const char16_t* text, int count)
{
    codes.clear();
    for (int i = 0; count < 0 ? text[i] != 0 : i < count; ++i)
    {
        char32_t c = text[i];
        // In zero-terminated text this reads at most the terminator, because text[i] itself was
        // not zero.
        const bool pairFollows = count < 0 ? text[i + 1] != 0 : i + 1 < count;
        if (c >= 0xD800 && c < 0xDC00 && pairFollows && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000)
        {
            // The pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00);
            ++i;
        }
        codes.push_back(c);
    }
}

// Greedy wrapping at spaces and tabs. breakEnd marks where the latest run of spaces began and
// resume where the next word starts. A word wider than maxWidth stays whole on its own line, as
// there is no break inside words.
void Font::Impl::WrapSegment(size_t begin, size_t end, int maxWidth, uint32_t flags)
{
    size_t lineStart = begin;
    int x = 0;
    bool canBreak = false;
    size_t breakEnd = begin, resume = begin;
    int breakWidth = 0;
    for (size_t i = begin; i < end; ++i)
    {
        const char32_t c = codes[i];
        if (IsSpace(c))
        {
            // Only the first space after a word marks a break, so leading spaces do not produce an
            // empty line.
            if (i > lineStart && !IsSpace(codes[i - 1]))
            {
                canBreak = true;
                breakEnd = i;
                breakWidth = x;
            }
            x += Advance(c, x, flags);
            resume = i + 1;
            continue;
        }
        const int advance = Advance(c, x, flags);
        // With ten pixels per character and a maxWidth of 50, "aaa bbb" overflows at its second b:
        // the first line is "aaa", 30 wide, and x restarts at 10 for the b already passed.
        if (canBreak && x + advance > maxWidth)
        {
            // The spaces at the break belong to neither line.
            lines.push_back({lineStart, breakEnd, breakWidth});
            lineStart = resume;
            canBreak = false;
            x = Measure(lineStart, i, flags);
        }
        // Computed anew, because a break above may have changed x.
        x += Advance(c, x, flags);
    }
    // Trailing spaces are dropped from the last line too, so they do not shift centred or
    // right-aligned text. An empty segment still yields one empty line.
    size_t lineEnd = end;
    while (lineEnd > lineStart && IsSpace(codes[lineEnd - 1]))
        --lineEnd;
    lines.push_back({lineStart, lineEnd, Measure(lineStart, lineEnd, flags)});
}

// Splits codes at line ends, or takes them as one line under SingleLine, which also overrides
// WordBreak. Empty text gives one empty line, and text ending in a line feed gives an empty last
// line, so both count towards the height.
void Font::Impl::BreakLines(uint32_t flags, int maxWidth)
{
    lines.clear();
    const bool single = (flags & TextFlag::SingleLine) != 0;
    const bool wrap = (flags & TextFlag::WordBreak) != 0 && !single;
    const size_t n = codes.size();
    size_t begin = 0;
    while (true)
    {
        size_t end = begin;
        if (single)
            end = n;
        else
            while (end < n && !IsLineEnd(codes[end]))
                ++end;
        if (wrap)
            WrapSegment(begin, end, maxWidth, flags);
        else
            lines.push_back({begin, end, Measure(begin, end, flags)});
        if (end >= n)
            break;
        begin = end + 1;
        if (codes[end] == '\r' && begin < n && codes[begin] == '\n')
            ++begin; // a carriage return and line feed make one break
    }
}

void Font::Impl::AddQuad(Page& page, const d3d::Rect& clip, float x0, float y0, float x1, float y1, float u0,
                         float v0, float u1, float v1, uint32_t colour)
{
    // Clipped to the rectangle, the texture coordinates cut with the edges.
    const float left = float(clip.left), right = float(clip.right);
    const float top = float(clip.top), bottom = float(clip.bottom);
    // Besides skipping what lies outside, this rejects empty quads, whose size would be the
    // divisor below.
    if (x1 <= left || x0 >= right || y1 <= top || y0 >= bottom || x1 <= x0 || y1 <= y0)
        return;
    const float du = (u1 - u0) / (x1 - x0), dv = (v1 - v0) / (y1 - y0);
    // A quad from x = 10 to 20 with u from 0 to 1, clipped at 14, has du = 0.1 and starts at u =
    // 0.4.
    if (x0 < left)
    {
        u0 += (left - x0) * du;
        x0 = left;
    }
    if (x1 > right)
    {
        u1 -= (x1 - right) * du;
        x1 = right;
    }
    if (y0 < top)
    {
        v0 += (top - y0) * dv;
        y0 = top;
    }
    if (y1 > bottom)
    {
        v1 -= (y1 - bottom) * dv;
        y1 = bottom;
    }
    // Pixel centres sit half a pixel inside the corners.
    x0 -= 0.5f;
    x1 -= 0.5f;
    y0 -= 0.5f;
    y1 -= 0.5f;
    // Positions are already in screen pixels, hence the rhw of 1. The specular colour is black and
    // adds nothing.
    const Vertex a{x0, y0, 0.0f, 1.0f, colour, 0xFF000000u, u0, v0};
    const Vertex b{x1, y0, 0.0f, 1.0f, colour, 0xFF000000u, u1, v0};
    const Vertex c{x0, y1, 0.0f, 1.0f, colour, 0xFF000000u, u0, v1};
    const Vertex d{x1, y1, 0.0f, 1.0f, colour, 0xFF000000u, u1, v1};
    // Two triangles that share the edge from b to c.
    page.vertices.insert(page.vertices.end(), {a, b, c, c, b, d});
}

namespace
{

// The states text draws with, put back afterwards.
struct StateValue
{
    d3d::RenderState state;
    uint32_t value;
};
struct StageValue
{
    uint32_t stage;
    d3d::TextureStageState state;
    uint32_t value;
};

// Blends text over the target by its alpha, without depth, stencil, fog or lighting. Draw saves
// and replaces exactly the states listed here, so a state added to the table is restored as well.
const StateValue kTextStates[] = {
    {d3d::RenderState::ZEnable, d3d::ZBuffer::False},
    {d3d::RenderState::FillMode, d3d::Fill::Solid},
    {d3d::RenderState::AlphaTestEnable, 0},
    {d3d::RenderState::AlphaBlendEnable, 1},
    {d3d::RenderState::SrcBlend, d3d::Blend::SrcAlpha},
    {d3d::RenderState::DestBlend, d3d::Blend::InvSrcAlpha},
    {d3d::RenderState::BlendOp, d3d::BlendOp::Add},
    {d3d::RenderState::CullMode, d3d::Cull::None},
    {d3d::RenderState::FogEnable, 0},
    {d3d::RenderState::SpecularEnable, 0},
    {d3d::RenderState::StencilEnable, 0},
    {d3d::RenderState::Lighting, 0},
    {d3d::RenderState::ColorWriteEnable, d3d::ColorWrite::All},
};

// Multiplies the white page by the vertex colour, and the ink in its alpha by the vertex alpha.
// Point sampling suits quads that map one texel to one pixel; stage 1 is disabled so that the
// caller's further stages do not take part.
const StageValue kTextStages[] = {
    {0, d3d::TextureStageState::ColorOp, d3d::TextureOp::Modulate},
    {0, d3d::TextureStageState::ColorArg1, d3d::TextureArg::Texture},
    {0, d3d::TextureStageState::ColorArg2, d3d::TextureArg::Diffuse},
    {0, d3d::TextureStageState::AlphaOp, d3d::TextureOp::Modulate},
    {0, d3d::TextureStageState::AlphaArg1, d3d::TextureArg::Texture},
    {0, d3d::TextureStageState::AlphaArg2, d3d::TextureArg::Diffuse},
    {0, d3d::TextureStageState::MinFilter, d3d::TextureFilter::Point},
    {0, d3d::TextureStageState::MagFilter, d3d::TextureFilter::Point},
    {0, d3d::TextureStageState::MipFilter, d3d::TextureFilter::None},
    {0, d3d::TextureStageState::AddressU, d3d::TextureAddress::Clamp},
    {0, d3d::TextureStageState::AddressV, d3d::TextureAddress::Clamp},
    {0, d3d::TextureStageState::TexCoordIndex, 0},
    {0, d3d::TextureStageState::TextureTransformFlags, d3d::TextureTransformFlags::Disable},
    {1, d3d::TextureStageState::ColorOp, d3d::TextureOp::Disable},
    {1, d3d::TextureStageState::AlphaOp, d3d::TextureOp::Disable},
};

constexpr size_t kStateCount = sizeof(kTextStates) / sizeof(kTextStates[0]);
constexpr size_t kStageCount = sizeof(kTextStages) / sizeof(kTextStages[0]);

} // namespace

// Draws what AddQuad gathered, one call per page with vertices, between saving and restoring the
// tables' states. Pages must be unlocked by now.
void Font::Impl::Draw()
{
    uint32_t savedStates[kStateCount];
    uint32_t savedStages[kStageCount];
    for (size_t i = 0; i < kStateCount; ++i)
    {
        savedStates[i] = 0;
        device->GetRenderState(kTextStates[i].state, savedStates[i]);
        device->SetRenderState(kTextStates[i].state, kTextStates[i].value);
    }
    for (size_t i = 0; i < kStageCount; ++i)
    {
        const StageValue& s = kTextStages[i];
        savedStages[i] = 0;
        device->GetTextureStageState(s.stage, s.state, savedStages[i]);
        device->SetTextureStageState(s.stage, s.state, s.value);
    }
    // Holds a reference, so the caller's texture stays alive while the pages take its place.
    std::shared_ptr<d3d::Texture> savedTexture;
    device->GetTexture(0, savedTexture);
    device->SetVertexShader(kVertexFormat);
    for (Page& page : pages)
    {
        if (page.vertices.empty())
            continue;
        device->SetTexture(0, page.texture);
        device->DrawPrimitiveUP(d3d::PrimitiveType::TriangleList, uint32_t(page.vertices.size() / 3),
                                page.vertices.data(), sizeof(Vertex));
        // Emptied for the next DrawText, which would otherwise draw these quads again.
        page.vertices.clear();
    }
    device->SetTexture(0, savedTexture);
    for (size_t i = kStageCount; i-- > 0;)
        device->SetTextureStageState(kTextStages[i].stage, kTextStages[i].state, savedStages[i]);
    for (size_t i = kStateCount; i-- > 0;)
        device->SetRenderState(kTextStates[i].state, savedStates[i]);
}

Font::Font(std::unique_ptr<Impl> newImpl) : impl(std::move(newImpl)) {}

Font::~Font() = default;

// Called by the cache's destructor for fonts still alive: the textures go while the device can
// still be used. Afterwards the metrics can still be read, but nothing is drawn.
void Font::Orphan()
{
    impl->UnlockPages();
    impl->pages.clear();
    impl->device = nullptr;
}

const FontDesc& Font::GetDesc() const
{
    return impl->desc;
}

const std::string& Font::GetFileName() const
{
    return impl->file;
}

int Font::GetLineHeight() const
{
    return impl->lineHeight;
}

int Font::GetAscent() const
{
    return impl->ascent;
}

uint64_t Font::GetRasterisedGlyphCount() const
{
    return impl->rasterised;
}

// Returns the height of all lines, including those outside rect, or 0 without a device or text.
// Layout is finished before any quad is made, because alignment needs each line's width.
int Font::DrawText(const char16_t* text, int count, const d3d::Rect& rect, uint32_t flags, uint32_t colour)
{
    Impl& f = *impl;
    if (f.device == nullptr || text == nullptr)
        return 0;
    f.Decode(text, count);
    f.BreakLines(flags, rect.right - rect.left);

    const int lineHeight = f.lineHeight;
    const int total = int(f.lines.size()) * lineHeight;
    int top = rect.top;
    if (flags & TextFlag::SingleLine)
    {
        if (flags & TextFlag::VCenter)
            top = rect.top + (rect.bottom - rect.top - lineHeight) / 2;
        else if (flags & TextFlag::Bottom)
            top = rect.bottom - lineHeight;
    }
    bool any = false;
    for (size_t k = 0; k < f.lines.size(); ++k)
    {
        const Line& line = f.lines[k];
        const int lineTop = top + int(k) * lineHeight;
        // Skips lines wholly above or below rect; those partly inside are trimmed by AddQuad.
        if (lineTop >= rect.bottom || lineTop + lineHeight <= rect.top)
            continue;
        const int baseline = lineTop + f.ascent;
        int x = rect.left;
        if (flags & TextFlag::Center)
            x = rect.left + (rect.right - rect.left - line.width) / 2;
        else if (flags & TextFlag::Right)
            x = rect.right - line.width;
        const int lineLeft = x;
        for (size_t i = line.begin; i < line.end; ++i)
        {
            const char32_t c = f.codes[i];
            if (c < 0x20)
            {
                // Measured from the line's left edge, as in Measure, so tabs land where the line's
                // width assumed them.
                x += f.Advance(c, x - lineLeft, flags);
                continue;
            }
            const CachedGlyph& g = f.Glyph(c);
            if (g.width > 0 && g.page < f.pages.size())
            {
                // Taken after Glyph, which may have added a page and moved the others.
                Page& page = f.pages[g.page];
                const float size = float(page.size);
                // top counts upwards from the baseline while screen y grows downwards, hence the
                // subtraction.
                const float x0 = float(x + g.left), y0 = float(baseline - g.top);
                f.AddQuad(page, rect, x0, y0, x0 + g.width, y0 + g.height, g.x / size, g.y / size,
                          (g.x + g.width) / size, (g.y + g.height) / size, colour);
            }
            x += g.advance;
        }
        // Every page carries the opaque block, so the first one serves for the lines.
        if ((f.desc.underline || f.desc.strikeOut) && line.width > 0 && !f.pages.empty())
        {
            Page& page = f.pages[0];
            // The centre of the page's first texel. All four corners use it, so the line is solid
            // whatever its length.
            const float texel = 0.5f / float(page.size);
            auto rule = [&](int y, int thickness)
            {
                f.AddQuad(page, rect, float(lineLeft), float(y), float(lineLeft + line.width), float(y + thickness),
                          texel, texel, texel, texel, colour);
            };
            if (f.desc.underline)
                rule(baseline + f.underlineOffset - f.underlineThickness / 2, f.underlineThickness);
            if (f.desc.strikeOut)
                rule(baseline - f.strikeOffset - f.strikeThickness / 2, f.strikeThickness);
        }
        any = true;
    }
    // Glyphs rasterised during layout may have left pages locked, and Draw is about to use them as
    // textures.
    f.UnlockPages();
    if (any)
        f.Draw();
    return total;
}

// ---- the cache

FontCache::FontCache(d3d::Device& targetDevice)
    : device(targetDevice), library(std::make_shared<FontLibrary>())
{
}

// Visits the cached fonts and those opened from files, passing over file fonts that their users
// have already released.
template <class Visit> void FontCache::ForEachFont(const Visit& visit) const
{
    for (const auto& [key, font] : fonts)
        visit(*font);
    for (const std::weak_ptr<Font>& weak : loose)
    {
        if (std::shared_ptr<Font> font = weak.lock())
            visit(*font);
    }
}

// Callers may still hold fonts, and these would otherwise keep a pointer to a device they can no
// longer rely on.
FontCache::~FontCache()
{
    ForEachFont([](Font& font) { font.Orphan(); });
}

// Builds a font from one file; out is empty unless it succeeds. On an early return the Impl's
// destructor closes the face if one was opened.
Result FontCache::Open(const FontDesc& desc, const FontFileMatch& match, std::shared_ptr<Font>& out)
{
    out.reset();
    if (library->ft == nullptr || match.file.empty())
        return Result::NotAvailable;
    auto impl = std::make_unique<Font::Impl>();
    impl->library = library;
    impl->device = &device;
    impl->desc = desc;
    impl->desc.faceName = FontDesc::CutFaceName(desc.faceName);
    impl->file = match.file;
    impl->embolden = match.embolden;
    impl->slant = match.slant;
    if (FT_New_Face(library->ft, match.file.c_str(), match.index, &impl->face) != 0)
    {
        // Keeps the destructor from closing a face that was not opened.
        impl->face = nullptr;
        return Result::NotAvailable;
    }
    if (!FT_IS_SCALABLE(impl->face) || !impl->Setup())
        return Result::NotAvailable;
    // Setup measured an 'x', which may have left the first page locked.
    impl->UnlockPages();
    out.reset(new Font(std::move(impl)));
    return Result::Ok;
}

// Returns the cached font for an equal description or opens one, trying the matched file first and
// the fallback file second. The cache holds a strong reference, so such a font lives at least as
// long as the cache. Failures are not stored and are tried again next time.
Result FontCache::CreateFontIndirect(const FontDesc& desc, std::shared_ptr<Font>& out)
{
    FontDesc wanted = desc;
    // Cut before the key is made, so names that differ only past the limit share one font.
    wanted.faceName = FontDesc::CutFaceName(desc.faceName);
    const std::string key = wanted.Key();
    if (auto found = fonts.find(key); found != fonts.end())
    {
        out = found->second;
        return Result::Ok;
    }
    FontFileMatch match = FindFontFile(wanted.faceName, wanted.weight, wanted.italic);
    Result r = Open(wanted, match, out);
    if (d3d::Failed(r))
    {
        FontFileMatch fallback;
        fallback.file = FallbackFile(wanted.weight, wanted.italic);
        // No second attempt when the match was the fallback file itself.
        if (fallback.file != match.file)
            r = Open(wanted, fallback, out);
    }
    if (d3d::Succeeded(r))
        fonts.emplace(key, out);
    return r;
}

// Opens the given file on every call, without looking for an earlier font. Only a weak reference
// is kept, enough to detach the font later, so its life is up to the caller.
Result FontCache::CreateFontFromFile(const FontDesc& desc, const std::string& path, int faceIndex,
                                     std::shared_ptr<Font>& out)
{
    FontFileMatch match;
    match.file = path;
    match.index = faceIndex;
    const Result r = Open(desc, match, out);
    if (d3d::Succeeded(r))
        loose.push_back(out);
    return r;
}

// Sums over living fonts only, so the total can drop when a font opened from a file is released.
uint64_t FontCache::GetRasterisedGlyphCount() const
{
    uint64_t n = 0;
    ForEachFont([&n](const Font& font) { n += font.GetRasterisedGlyphCount(); });
    return n;
}

} // namespace platform::d3dx

/*
 * Reads a font definition and builds its table of glyphs, each with a texture rectangle, a pixel
 * box, an advance and kerning. Read resets the fields and parses the entry; Resolve, which depends
 * on what Read stored, then fills the table by one of two routes. With a BMFont name it parses
 * that text file, and otherwise it locks the glyph texture and measures the letters of each
 * section by looking for empty columns. With neither a BMFont name nor a texture the table stays
 * empty and Resolve succeeds.
 */
#include "common/directx/FontDef.h"

#include "common/Errors.h"
#include "common/ResourceSystem.h"
#include "common/Stream.h"
#include "common/directx/Texture.h"
#include "platform/d3d/Formats.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace d3d = platform::d3d;

namespace
{

// Each byte one character (codes 0 to 255, no UTF-8 decoding).
WString BytesToCharacters(const String& text)
{
    WString out;
    const int length = text.GetLength();
    if (length == 0)
        return out;
    out.MakeUnique(length);
    char16_t* chars = out.GetBuffer();
    // The step through unsigned char matters where char is signed: byte 0xE9 becomes character
    // 0x00E9, where a direct cast would give 0xFFE9.
    for (int i = 0; i < length; ++i)
        chars[i] = char16_t(static_cast<unsigned char>(text.GetAt(i)));
    return out;
}

// Sums of values read from outside files, kept inside the int range.
int32_t Saturate(int64_t value)
{
    if (value < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    if (value > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    return int32_t(value);
}

// The integer part of a texture position, far outside any texture when the
// value is (so that later sums cannot overflow).
int64_t PixelIndex(float value)
{
    constexpr double kFar = 1 << 30;
    // Converting a NaN or an out-of-range float to an integer is undefined, so both are dealt with
    // before the cast. 3.7 gives 3, and an infinity ends at plus or minus 1073741824.
    if (std::isnan(value))
        return 0;
    const double v = std::trunc(double(value));
    return int64_t(v < -kFar ? -kFar : (v > kFar ? kFar : v));
}

// A glyph code of the table: 0 to 65535.
bool IsGlyphCode(int value)
{
    return value >= 0 && value <= 0xFFFF;
}

// "key=a,b,...": `count` integers separated by commas.
bool ReadIntRow(Stream& stream, const char* key, int* values, int count)
{
    if (!stream.MatchKey(key))
        return false;
    for (int i = 0; i < count; ++i)
    {
        if (i > 0 && !stream.MatchKeyword(","))
            return false;
        if (!stream.ReadIntValue(values[i]))
            return false;
    }
    return true;
}

// The face name, read and not used. A name longer than a token is cut to
// one rather than failing the file.
bool ReadFaceName(Stream& stream, String& face)
{
    if (!stream.MatchKey("face"))
        return false;
    if (stream.ReadStringValue(face))
        return true;
    char first = 0;
    if (stream.PeekBytes(&first, 1) != 1 || first != '"')
        return false;
    stream.Skip(1);
    std::string kept;
    for (;;)
    {
        // Peeked and then skipped, so that nothing behind the closing quote is consumed. With full
        // peeks a name of 300 characters takes 256, then 44, and the last skip is 45 to include
        // the quote.
        char chunk[256];
        const int n = stream.PeekBytes(chunk, int(sizeof(chunk)));
        if (n <= 0)
            return false;
        const char* close = static_cast<const char*>(std::memchr(chunk, '"', size_t(n)));
        const int text = close != nullptr ? int(close - chunk) : n;
        if (std::memchr(chunk, 0, size_t(text)) != nullptr)
            return false;
        // Once the limit is reached room is 0 and nothing more is kept, but the loop goes on to
        // the closing quote so the next item can be read.
        const size_t room = size_t(Stream::kStringTokenLimit) - kept.size();
        kept.append(chunk, std::min(size_t(text), room));
        stream.Skip(close != nullptr ? text + 1 : n);
        if (close != nullptr)
            break;
    }
    face = String(kept.c_str(), int(kept.size()));
    return true;
}

// Integer items read and not used.
bool SkipInts(Stream& stream, const char* const* keys, int count)
{
    int unused = 0;
    for (int i = 0; i < count; ++i)
    {
        if (!stream.ReadInt(keys[i], unused))
            return false;
    }
    return true;
}

} // namespace

uint8_t FontGlyphPixels::Alpha(int64_t x, int64_t y) const
{
    // Both limits apply, the texture size and the locked block, which may hold fewer rows than the
    // height. With a pitch of 256 bytes the last readable x is 63, as 63 * 4 + 3 = 255. The 64-bit
    // coordinates keep these products from overflowing.
    if (bits == nullptr || x < 0 || y < 0 || x >= width || y >= height || y >= rowCount ||
        x * 4 + 3 >= int64_t(pitch))
        return 0;
    return bits[y * int64_t(pitch) + x * 4 + 3];
}

FontDef::FontDef() : WorldItemDef(WorldDefType::Font) {}

FontDef::~FontDef() = default;

FontGlyph* FontDef::GlyphFor(uint16_t code)
{
    // An existing glyph is returned as it is, so a code met twice has its box overwritten by the
    // later entry while its kerning stays.
    FontGlyph* glyph = glyphs.GetOrInsert(code);
    glyph->code = code;
    return glyph;
}

bool FontDef::Read(Stream& stream)
{
    bmFont.Clear();
    breakOnAnyNonAsciiChar = false;
    family.Clear();
    style = 0;
    pointSize = 10;
    color = Color(255, 255, 255, 255);
    texture.Clear();
    spaceCharWidth = 0;
    lineHeight = 0;
    base = 0;
    adjustLetterWidth = 0;
    adjustLetterHeight = 0;
    sections.Clear(true);
    kerning.Clear(true);
    glyphs.Clear();

    if (!stream.ReadBlockBegin())
        return false;
    // The results are ignored down to the adjustments, which makes these entries optional.
    stream.ReadString("BMFont", bmFont);
    stream.ReadBool("BreakOnAnyNonASCIIChar", breakOnAnyNonAsciiChar);
    stream.ReadString("Family", family);
    stream.ReadInt("PointSize", pointSize);
    String styleText;
    if (stream.ReadString("Style", styleText))
        style = FontStyle::Parse(styleText);
    color.Read(stream, "Color");
    stream.ReadString("Texture", texture);
    stream.ReadInt("SpaceCharWidth", spaceCharWidth);
    stream.ReadInt("MinLineHeight", lineHeight);
    stream.ReadInt("AdjustLetterWidth", adjustLetterWidth);
    stream.ReadInt("AdjustLetterHeight", adjustLetterHeight);

    if (stream.MatchKeyword("Sections") && stream.ReadBlockBegin())
    {
        while (!stream.ReadBlockEnd())
        {
            FontSection* section = sections.AddNew();
            String letters;
            // A section entry is its quoted letters, then TopLeft, LetterHeight and LetterGap, in
            // this order; a missing one fails the whole read, while the comma between entries may
            // be left out.
            if (!stream.ReadStringValue(letters) || !section->topLeft.Read(stream, "TopLeft") ||
                !stream.ReadInt("LetterHeight", section->letterHeight) ||
                !stream.ReadInt("LetterGap", section->letterGap))
                return false;
            section->characters = BytesToCharacters(letters);
            stream.MatchKeyword(",");
        }
    }
    if (stream.MatchKeyword("Kerning") && stream.ReadBlockBegin())
    {
        while (!stream.ReadBlockEnd())
        {
            KerningPair* pair = kerning.AddNew();
            String letters;
            // An entry has the form "AV" = 2. Length is counted in bytes, one per character, so
            // exactly two are required.
            if (!stream.ReadStringValue(letters) || letters.GetLength() != 2 || !stream.MatchKeyword("=") ||
                !stream.ReadIntValue(pair->amount))
                return false;
            pair->characters = BytesToCharacters(letters);
            stream.MatchKeyword(",");
        }
    }
    return stream.ReadBlockEnd();
}

bool FontDef::Resolve(WorldDefLookup& world)
{
    glyphs.Clear();
    return bmFont.IsEmpty() ? ResolveGlyphRows(world) : ResolveBmFont(world);
}

bool FontDef::ResolveBmFont(WorldDefLookup& world)
{
    ResourceSystem* resources = world.GetResourceSystem();
    ResourceFile* file = resources != nullptr ? resources->OpenResource(ResFongDef, bmFont) : nullptr;
    // A file that cannot be opened is no error here: the font just ends up without glyphs. Only a
    // file that opens but does not parse is reported.
    if (file == nullptr || !file->OpenRead())
        return true;
    const bool complete = ReadBmFontFile(*file);
    file->Close();
    if (!complete)
        ReportDefinitionError(String("Unable to read Font Definition from"), nullptr, bmFont.c_str());
    return true;
}

bool FontDef::ReadBmFontFile(Stream& stream)
{
    static const char* const kInfoInts[] = {"size", "bold", "italic"};
    static const char* const kInfoTail[] = {"unicode", "stretchH", "smooth", "aa"};
    static const char* const kCommonTail[] = {"pages", "packed", "encoded"};

    String text;
    int padding[4] = {};
    int spacing[2] = {};
    int outline = 0;
    if (!stream.MatchKeyword("info") || !ReadFaceName(stream, text) || !SkipInts(stream, kInfoInts, 3) ||
        !stream.ReadString("charset", text) || !SkipInts(stream, kInfoTail, 4) ||
        !ReadIntRow(stream, "padding", padding, 4) || !ReadIntRow(stream, "spacing", spacing, 2) ||
        !stream.ReadInt("outline", outline))
        return false;

    int fileLineHeight = 0, fileBase = 0, scaleW = 0, scaleH = 0;
    if (!stream.MatchKeyword("common") || !stream.ReadInt("lineHeight", fileLineHeight) ||
        !stream.ReadInt("base", fileBase) || !stream.ReadInt("scaleW", scaleW) ||
        !stream.ReadInt("scaleH", scaleH) || !SkipInts(stream, kCommonTail, 3))
        return false;

    int pageId = 0;
    // The page's file name replaces the Texture entry of the definition. One page line is read,
    // and the page number of a character is not used.
    if (!stream.MatchKeyword("page") || !stream.ReadInt("id", pageId) || !stream.ReadString("file", texture))
        return false;

    // Summed in 64 bits, as file values near the int limit could overflow before Saturate clamps
    // the result.
    const int64_t twiceOutline = 2 * int64_t(outline);
    base = Saturate(int64_t(fileBase) + padding[1] + outline);
    lineHeight = Saturate(int64_t(fileLineHeight) + padding[0] + padding[1] + twiceOutline + adjustLetterHeight);
    const float advanceExtra = float(int64_t(padding[2]) + padding[3] + twiceOutline + adjustLetterWidth);

    int count = 0;
    if (!stream.MatchKeyword("chars") || !stream.ReadInt("count", count))
        return false;
    // Each entry is read before it is kept, so a large count costs nothing
    // beyond the file's own entries.
    for (int i = 0; i < count; ++i)
    {
        int id = 0, x = 0, y = 0, width = 0, height = 0, xoffset = 0, yoffset = 0, xadvance = 0, page = 0,
            channel = 0;
        if (!stream.MatchKeyword("char") || !stream.ReadInt("id", id) || !stream.ReadInt("x", x) ||
            !stream.ReadInt("y", y) || !stream.ReadInt("width", width) || !stream.ReadInt("height", height) ||
            !stream.ReadInt("xoffset", xoffset) || !stream.ReadInt("yoffset", yoffset) ||
            !stream.ReadInt("xadvance", xadvance) || !stream.ReadInt("page", page) ||
            !stream.ReadInt("chnl", channel))
            return false;
        if (id == 32)
            spaceCharWidth = xadvance;
        // The table holds 16-bit codes: an id outside it would land on
        // another character's glyph.
        if (!IsGlyphCode(id))
            continue;
        FontGlyph* glyph = GlyphFor(uint16_t(id));
        // Texture coordinates are fractions of the page: x 64 and width 16 on a page 256 wide give
        // 0.25 to 0.3125.
        glyph->uLeft = float(x) / float(scaleW);
        glyph->vTop = float(y) / float(scaleH);
        glyph->uRight = glyph->uLeft + float(width) / float(scaleW);
        glyph->vBottom = glyph->vTop + float(height) / float(scaleH);
        glyph->left = float(xoffset);
        glyph->top = float(yoffset);
        glyph->right = float(xoffset) + float(width);
        glyph->bottom = float(yoffset) + float(height);
        glyph->advance = float(xadvance) + advanceExtra;
        glyph->lineHeight = float(lineHeight);
    }

    // The kerning part is optional; a file that ends after the characters is complete.
    if (!stream.MatchKeyword("kernings"))
        return true;
    if (!stream.ReadInt("count", count))
        return false;
    for (int i = 0; i < count; ++i)
    {
        int first = 0, second = 0, amount = 0;
        if (!stream.MatchKeyword("kerning") || !stream.ReadInt("first", first) ||
            !stream.ReadInt("second", second) || !stream.ReadInt("amount", amount))
            return false;
        // Kerning is stored with the first character, keyed by the second. A first code with no
        // char entry gets a new glyph here, with an empty box and no advance.
        if (IsGlyphCode(first) && IsGlyphCode(second))
            GlyphFor(uint16_t(first))->kerning.Set(uint16_t(second), amount);
    }
    return true;
}

bool FontDef::ResolveGlyphRows(WorldDefLookup& world)
{
    if (texture.IsEmpty())
        return true;
    TextureManager* textures = world.GetTextureManager();
    const TextureRef found = textures != nullptr ? textures->GetTextureByName(texture) : nullptr;
    std::shared_ptr<d3d::Texture> deviceTexture = found != nullptr ? found->GetDeviceTexture() : nullptr;
    d3d::SurfaceDesc desc;
    d3d::LockedRect locked;
    // The lock comes last in the chain, so no failure path leaves the texture locked.
    if (deviceTexture == nullptr || d3d::Failed(deviceTexture->GetLevelDesc(0, desc)) ||
        d3d::Failed(deviceTexture->LockRect(0, locked, nullptr, d3d::LockFlag::ReadOnly)))
    {
        ReportItemLoadError(String("Font"), name, String("invalid texture"), texture);
        return false;
    }
    FontGlyphPixels pixels;
    pixels.bits = static_cast<const uint8_t*>(locked.bits);
    pixels.pitch = locked.pitch;
    pixels.rowCount = int32_t(d3d::RowCount(desc.format, desc.height));
    pixels.width = found->GetWidth();
    pixels.height = found->GetHeight();
    // The bits are valid only between the lock and the unlock; the scan keeps numbers derived from
    // them, no pointers.
    ScanGlyphRows(pixels);
    deviceTexture->UnlockRect(0);
    return true;
}

void FontDef::ScanGlyphRows(const FontGlyphPixels& pixels)
{
    const int64_t w = pixels.width;
    const float textureWidth = float(pixels.width);
    const float textureHeight = float(pixels.height);
    for (const FontSection& section : sections)
    {
        const int64_t letterHeight = section.letterHeight;
        // At least 1, so that the step over negative columns below moves forward on each pass.
        const int64_t gap = section.letterGap < 1 ? 1 : section.letterGap;
        const float vTop = section.topLeft.y / textureHeight;
        const float vBottom = vTop + float(section.letterHeight) / textureHeight;
        // u keeps the fraction of the corner while the column drops it: an x of 10.5 scans from
        // column 10 but maps from 10.5.
        float u = section.topLeft.x / textureWidth;
        int64_t column = PixelIndex(section.topLeft.x);
        const int64_t firstRow = PixelIndex(section.topLeft.y);
        // Only rows inside the texture can hold ink.
        const int64_t rowBegin = firstRow < 0 ? 0 : firstRow;
        const int64_t rowEnd = std::min<int64_t>(firstRow + letterHeight, pixels.height);
        auto isEmpty = [&](int64_t x)
        {
            for (int64_t y = rowBegin; y < rowEnd; ++y)
            {
                if (pixels.Alpha(x, y) != 0)
                    return false;
            }
            return true;
        };

        // Cells are found from left to right and handed to the characters in turn, so the entry's
        // text must list the letters as they appear in the row.
        for (int i = 0; i < section.characters.GetLength(); ++i)
        {
            // Take a gap of 2 with ink in columns 0 to 2 and from 5 on: the first cell takes
            // columns 0 to 3 and stops on finding column 4 empty, and the next starts at 4. Fewer
            // than letterGap blank columns would join two letters; twice as many would end a
            // second, blank cell and use up a character.
            int64_t width = 0;
            int64_t gapRun = 0;
            // The column right of the one counted is tested: a cell takes up
            // to letterGap - 1 empty columns behind its ink.
            while (column < w)
            {
                // Starting at column -5 with a gap of 3, take is min(3, 4) = 3 and the cell ends;
                // with a gap of 10 it is 4, which stops at column -1 so that column 0 is tested
                // for ink.
                if (column + 1 < 0)
                {
                    // Columns left of the texture are empty: take them at once.
                    const int64_t take = std::min(gap - gapRun, -(column + 1));
                    width += take;
                    column += take;
                    gapRun += take;
                    if (gapRun >= gap)
                        break;
                    continue;
                }
                ++width;
                ++column;
                if (!isEmpty(column))
                    gapRun = 0;
                else if (++gapRun >= gap)
                    break;
            }
            if (width == 0)
                break; // the right edge: the rest of the section gets no glyphs
            FontGlyph* glyph = GlyphFor(section.characters.GetAt(i));
            glyph->uLeft = u;
            glyph->vTop = vTop;
            glyph->uRight = u + float(width) / textureWidth;
            glyph->vBottom = vBottom;
            glyph->left = 0.0f;
            glyph->top = 0.0f;
            glyph->right = float(width);
            glyph->bottom = float(section.letterHeight);
            glyph->advance = float(width);
            glyph->lineHeight = float(section.letterHeight);
            u += float(width) / textureWidth;
        }
    }
    // Runs after the sections because it only looks up glyphs and creates none; a pair whose first
    // character got no glyph is left out.
    for (const KerningPair& pair : kerning)
    {
        if (pair.characters.GetLength() != 2)
            continue;
        if (FontGlyph* glyph = glyphs.Find(pair.characters.GetAt(0)))
            glyph->kerning.Set(pair.characters.GetAt(1), pair.amount);
    }
}

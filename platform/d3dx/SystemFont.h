#pragma once
// System fonts: a family, a pixel height, a weight and a style, found through
// fontconfig and drawn with FreeType. Each font rasterises a glyph once, into
// an atlas texture made on the device, and draws text from it with two
// triangles a glyph. Fonts of one device are shared by their description and
// live in that device's FontCache.

#include "platform/d3d/Device.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace platform::d3dx
{

// What a font is asked for with.
struct FontDesc
{
    static constexpr size_t kMaxFaceName = 32;

    int32_t height = 0; // below 0: the character height in pixels; above 0: the cell height
    int32_t width = 0;
    int32_t escapement = 0;
    int32_t orientation = 0;
    int32_t weight = 400; // 400 normal, 700 bold
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    uint8_t charSet = 1;
    uint8_t outPrecision = 0;
    uint8_t clipPrecision = 0;
    uint8_t quality = 0;
    uint8_t pitchAndFamily = 0;
    std::string faceName; // at most kMaxFaceName characters

    // The key fonts are shared by.
    std::string Key() const;
    // The name cut to kMaxFaceName characters (never inside a UTF-8 sequence).
    static std::string CutFaceName(const std::string& name);
};

// Layout flags of DrawText.
namespace TextFlag
{
constexpr uint32_t Center = 0x1;
constexpr uint32_t Right = 0x2;
constexpr uint32_t VCenter = 0x4; // with SingleLine only
constexpr uint32_t Bottom = 0x8;  // with SingleLine only
constexpr uint32_t WordBreak = 0x10;
constexpr uint32_t SingleLine = 0x20;
constexpr uint32_t ExpandTabs = 0x40;
} // namespace TextFlag

// Where fontconfig finds a face.
struct FontFileMatch
{
    std::string file;
    int index = 0;
    bool embolden = false; // the face is lighter than asked for: bolden it
    bool slant = false;    // the face is upright but italic was asked for: slant it
};

// The file of the family with the weight and slant; DejaVu Sans when the
// family is not installed. Empty file when nothing is found.
FontFileMatch FindFontFile(const std::string& family, int weight, bool italic);

class FontCache;
struct FontLibrary;

class Font
{
  public:
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    // Lays the text out in the rectangle and draws it in the colour (ARGB);
    // count -1: up to the terminating zero. Carriage returns, line feeds and
    // the pair of both break lines (unless SingleLine); the text is clipped to
    // the rectangle. Returns the height of the text, 0 when nothing was drawn
    // (also for a font whose device has gone).
    int DrawText(const char16_t* text, int count, const d3d::Rect& rect, uint32_t flags, uint32_t colour);

    const FontDesc& GetDesc() const;
    const std::string& GetFileName() const;
    // The pixels between two lines' tops.
    int GetLineHeight() const;
    int GetAscent() const;
    // Glyphs rasterised into the atlas so far.
    uint64_t GetRasterisedGlyphCount() const;

    struct Impl;

  private:
    friend class FontCache;
    explicit Font(std::unique_ptr<Impl> impl);
    // The device has gone: drop its textures, draw nothing any more.
    void Orphan();

    std::unique_ptr<Impl> impl;
};

// The fonts of one device, kept until the cache is deleted (before its
// device); fonts still held after that draw nothing.
class FontCache
{
  public:
    explicit FontCache(d3d::Device& device);
    ~FontCache();
    FontCache(const FontCache&) = delete;
    FontCache& operator=(const FontCache&) = delete;

    // The shared font of that description; NotAvailable when no face can be
    // read for it.
    d3d::Result CreateFontIndirect(const FontDesc& desc, std::shared_ptr<Font>& out);
    // A font read from a given file (not shared); NotAvailable when the file
    // is missing or not a font FreeType can read.
    d3d::Result CreateFontFromFile(const FontDesc& desc, const std::string& path, int faceIndex,
                                   std::shared_ptr<Font>& out);

    size_t GetFontCount() const { return fonts.size(); }
    // Summed over every font of the cache.
    uint64_t GetRasterisedGlyphCount() const;

  private:
    d3d::Result Open(const FontDesc& desc, const FontFileMatch& match, std::shared_ptr<Font>& out);
    // Every font still held, shared or not.
    template <class Visit> void ForEachFont(const Visit& visit) const;

    d3d::Device& device;
    std::shared_ptr<FontLibrary> library;
    std::map<std::string, std::shared_ptr<Font>> fonts;
    std::vector<std::weak_ptr<Font>> loose; // fonts from files, orphaned with the cache
};

} // namespace platform::d3dx

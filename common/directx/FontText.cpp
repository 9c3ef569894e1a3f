/*
 * Lays out and draws a text in a bitmap or system font. Build stores the inputs and, for a bitmap
 * font, first measures the lines, since alignment needs their widths and count, then walks the
 * text a second time to stage four vertices and two triangles a glyph. Both walks ask IsLineBreak
 * and BreakConsumes where lines end, so a change to the break rules reaches both. Render then
 * draws the finished buffers, or hands the text to the system font. The font and the engine are
 * held as plain pointers and must outlive the text or be dropped with Clear.
 */
#include "common/directx/FontText.h"

#include "common/Errors.h"
#include "common/directx/Camera.h"
#include "common/directx/FontFlags.h"
#include "common/directx/Graphics.h"
#include "common/directx/TextEngine.h"
#include "common/directx/Texture.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{

constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kSpecularBlack = 0xFF000000u;
// Characters of the text quoted in a missing-glyph note.
constexpr int kNotedTextLength = 1024;

// Matches the two characters backslash and "n" as written in a text, not a real newline character.
bool IsNewlinePair(const WString& text, int index)
{
    return text.GetAt(index) == u'\\' && index + 1 < text.GetLength() && text.GetAt(index + 1) == u'n';
}

void NoteMissingGlyph(const FontDef& font, const WString& text, char16_t c)
{
    char code[16];
    std::snprintf(code, sizeof code, "%X", unsigned(c));
    String note("Error: font '");
    note += font.name;
    note += "' is missing char '";
    note += String(&c, 1);
    note += "' (0x";
    note += code;
    note += ") - Text: ";
    note += String(text.c_str(), std::min(text.GetLength(), kNotedTextLength));
    AppendErrorLog(note);
}

// Pre-transformed screen vertex (row 3 of the vertex formats).
struct ScreenVertex
{
    float x, y, z, rhw;
    uint32_t diffuse;
    uint32_t specular;
    float u, v;
};
// Vertices are copied byte for byte into the buffer, so the struct must have exactly the stride of
// its format: eight fields of 4 bytes.
static_assert(sizeof(ScreenVertex) == 32);

// World vertex with a colour (row 11).
struct WorldVertex
{
    float x, y, z;
    uint32_t diffuse;
    float u, v;
};
static_assert(sizeof(WorldVertex) == 24);

float SnapUnlessNotAligned(float value, int32_t flags)
{
    if (flags & TextFormat::NotPixelAligned)
        return value;
    // Adding a half and truncating rounds a positive value to the nearest pixel: 10.6 becomes 11,
    // 10.4 becomes 10.
    return float(int(value + 0.5f));
}

// The kerning of the glyph at index with the next character.
float KerningAt(const FontGlyph& glyph, const WString& text, int index)
{
    if (index + 1 >= text.GetLength())
        return 0.0f;
    const int32_t* amount = glyph.kerning.Find(uint16_t(text.GetAt(index + 1)));
    return amount != nullptr ? float(*amount) : 0.0f;
}

} // namespace

FontText::FontText(TextEngine& owner, FontDef* newFont, const WString& newText, const RectF& layout, float scale,
                   Color newColour, int32_t newFlags)
{
    SetText(owner, newFont, newText, layout, scale, newColour, newFlags);
}

FontText::FontText(TextEngine& owner, FontDef* newFont, const WString& newText, float scale, Color newColour)
{
    SetTextAt(owner, newFont, newText, scale, newColour, 0);
}

FontText::~FontText()
{
    Clear();
}

void FontText::SetText(TextEngine& owner, FontDef* newFont, const WString& newText, const RectF& layout,
                       float scale, Color newColour, int32_t newFlags)
{
    Build(owner, newFont, newText, &layout, scale, newColour, newFlags);
}

void FontText::SetTextAt(TextEngine& owner, FontDef* newFont, const WString& newText, float scale,
                         Color newColour, int32_t newFlags)
{
    Build(owner, newFont, newText, nullptr, scale, newColour, newFlags);
}

void FontText::Build(TextEngine& owner, FontDef* newFont, const WString& newText, const RectF* layout,
                     float scale, Color newColour, int32_t newFlags)
{
    // What an earlier build made goes.
    vertices.Clear();
    triangles.Clear();
    systemFont.Release();

    engine = &owner;
    font = newFont;
    text = newText;
    rect = layout != nullptr ? *layout : RectF(0.0f, 0.0f, 0.0f, 0.0f);
    // White means the font brings no tint of its own; other font colours are multiplied into the
    // text's colour.
    if (font == nullptr || font->color.argb == kWhite)
        colour = newColour;
    else
        colour = ModulateColors(newColour, font->color);
    flags = newFlags;
    texture = nullptr;
    // Nothing to lay out: the inputs stay stored, but there are no glyphs, no page and no system
    // font.
    if (text.IsEmpty() || font == nullptr)
        return;

    if (!font->texture.IsEmpty())
    {
        texture = owner.GetTextureManager().GetTextureByName(font->texture);
        Graphics& graphics = owner.GetGraphics();
        // The format row must fit the struct that the builder copies: row 3 takes ScreenVertex,
        // row 11 takes WorldVertex.
        vertices.Create(graphics, 0, VertexFormat::Table[layout != nullptr ? 3 : 11], 0, true, true, false);
        triangles.Create(graphics, 0, 0, true);
        // Both buffers stay locked while glyphs are staged, since each glyph adds vertices and
        // triangles in turn.
        vertices.Lock();
        triangles.Lock();
        Lines lines;
        MeasureLines(*font, text, flags, layout != nullptr ? rect.GetWidth() : 0.0f, lines);
        if (layout != nullptr)
            BuildScreenGlyphs(lines, scale);
        else
            BuildWorldGlyphs(lines, scale);
        vertices.Unlock();
        triangles.Unlock();
    }
    else if (!font->family.IsEmpty())
    {
        systemFont.Create(owner.GetGraphics(), font->family, font->pointSize, font->style);
    }
}

void FontText::Render()
{
    if (font == nullptr || engine == nullptr || text.IsEmpty())
        return;
    if (!font->texture.IsEmpty())
    {
        Graphics& graphics = engine->GetGraphics();
        graphics.SetTexture(0, texture);
        triangles.DrawTriangleList(&vertices);
        // Unbinds the page on the device. While draw lists record, Graphics::SetTexture ignores a
        // null, so the recorded item keeps the page.
        graphics.SetTexture(0, nullptr);
        return;
    }
    if (font->family.IsEmpty())
        return;
    const platform::d3d::Rect layout{int32_t(rect.left), int32_t(rect.top), int32_t(rect.right),
                                     int32_t(rect.bottom)};
    // A font colour other than white replaces the text's colour here, whereas bitmap glyphs carry
    // the product of the two.
    const Color drawn = font->color.argb == kWhite ? colour : font->color;
    systemFont.DrawText(text, layout, drawn, uint32_t(flags));
}

void FontText::RenderTransformed(const SharedMatrix& world)
{
    if (font == nullptr || engine == nullptr || font->texture.IsEmpty())
        return;
    // The world matrix must be set before Render, which draws or records with the one in force.
    engine->GetGraphics().SetWorldTransform(world);
    Render();
}

// With font and engine null, a later Render returns at once, so a cleared text may still be drawn.
void FontText::Clear()
{
    text.Clear();
    systemFont.Release();
    texture = nullptr;
    font = nullptr;
    engine = nullptr;
    vertices.Clear();
    triangles.Clear();
}

// ---- layout

bool FontText::IsLineBreak(const FontDef& font, const WString& text, int32_t flags, float wrapWidth,
                           float lineWidthSoFar, int& index)
{
    const int length = text.GetLength();
    // The end of the text counts as a break even for SingleLine, so the measuring loop also stores
    // the last line.
    if (index >= length)
        return true;
    if (flags & TextFormat::SingleLine)
        return false;
    const char16_t c = text.GetAt(index);
    if (c == u'\n')
        return true;
    if (IsNewlinePair(text, index))
    {
        // Moving to the "n" lets the caller skip both characters of the pair as one break.
        ++index;
        return true;
    }
    if (!(wrapWidth > 0.0f) || !(flags & TextFormat::WordBreak))
        return false;
    float lineHeight = 0.0f;
    if (c == u' ')
    {
        // At a space the whole next word is measured ahead, because the break must fall before a
        // word that would not fit. With 90 used, a word of 15 and a limit of 100, the total of 105
        // breaks the line here.
        int wordStart = index;
        while (wordStart < length && text.GetAt(wordStart) == u' ')
            ++wordStart;
        float total = lineWidthSoFar;
        for (int k = wordStart; k < length; ++k)
        {
            const char16_t d = text.GetAt(k);
            // A word ends at a space, at either form of newline or, if the font allows it, at a
            // character of 256 or more, before which a line may break by itself.
            if (d == u' ' || d == u'\n' || IsNewlinePair(text, k) || (font.breakOnAnyNonAsciiChar && d >= 256))
                break;
            total += GlyphAdvance(font, text, k, lineHeight);
        }
        if (total > wrapWidth)
        {
            // Pointing at the last space of the run swallows all of its spaces, so the new line
            // begins with the word.
            index = wordStart - 1;
            return true;
        }
        return false;
    }
    return c >= 256 && font.breakOnAnyNonAsciiChar &&
           lineWidthSoFar + GlyphAdvance(font, text, index, lineHeight) > wrapWidth;
}

bool FontText::BreakConsumes(const WString& text, int index)
{
    // A break before a character of 256 or more leaves it to begin the new line.
    return index != 0 && index < text.GetLength() && text.GetAt(index) < 256;
}

float FontText::GlyphAdvance(const FontDef& font, const WString& text, int index, float& lineHeight)
{
    const char16_t c = text.GetAt(index);
    if (const FontGlyph* glyph = font.FindGlyph(c))
    {
        lineHeight = glyph->lineHeight;
        return glyph->advance + KerningAt(*glyph, text, index);
    }
    lineHeight = 0.0f;
    // The fixed space width serves only fonts without a glyph for the space.
    if (c == u' ')
        return float(font.spaceCharWidth);
    if (c != u'\n')
        NoteMissingGlyph(font, text, c);
    return 0.0f;
}

void FontText::MeasureLines(const FontDef& font, const WString& text, int32_t flags, float wrapWidth,
                            Lines& lines)
{
    lines = Lines();
    if (text.IsEmpty() || font.texture.IsEmpty())
        return;
    const int length = text.GetLength();
    float width = 0.0f;
    // The loop runs one step past the last character to meet the break at the end. "AB" newline
    // "C" gives two lines, and a text ending in a newline gets an empty last line.
    for (int i = 0; i <= length && lines.count < kMaxMeasuredLines; ++i)
    {
        int at = i;
        if (IsLineBreak(font, text, flags, wrapWidth, width, at))
        {
            lines.widths[lines.count++] = width;
            lines.widest = std::max(lines.widest, width);
            width = 0.0f;
            i = at;
            // A character that is not consumed is measured right away as the first of the new
            // line, without another break test, so one wider than the whole line still moves the
            // loop on.
            if (i >= length || BreakConsumes(text, i))
                continue;
        }
        float lineHeight = 0.0f;
        width += GlyphAdvance(font, text, i, lineHeight);
        lines.lineHeight = std::max(lines.lineHeight, lineHeight);
    }
    // The font's own line height is a minimum only from two lines up; a single line is as high as
    // its tallest glyph.
    if (lines.count >= 2 && float(font.lineHeight) > lines.lineHeight)
        lines.lineHeight = float(font.lineHeight);
}

void FontText::MeasureText(const FontDef& font, const WString& text, int32_t flags, int& width, int& height)
{
    Lines lines;
    // Width 0 turns word wrap off, so only forced breaks count. Three lines of 12.5 give 37.5,
    // returned as 37.
    MeasureLines(font, text, flags, 0.0f, lines);
    width = int(lines.widest);
    height = int(float(lines.count) * lines.lineHeight);
}

void FontText::AddGlyphTriangles(int first)
{
    // Corners come in the order top left, top right, bottom left, bottom right with consecutive
    // indices. The two triangles share the diagonal from top right to bottom left.
    triangles.AddTriangle(first, first + 1, first + 2);
    triangles.AddTriangle(first + 2, first + 1, first + 3);
}

template <class LineStart, class Emit>
void FontText::LayGlyphs(const Lines& lines, float scale, float wrapWidth, float lineTop, float down,
                         const LineStart& lineStart, const Emit& emit)
{
    const int length = text.GetLength();
    int line = 0;
    float pen = lineStart(0);
    float lineWidth = 0.0f;
    for (int i = 0; i <= length; ++i)
    {
        int at = i;
        if (IsLineBreak(*font, text, flags, wrapWidth, lineWidth, at))
        {
            // Stopping here keeps the line number below 128, the size of the widths array. The
            // break at the end also asks for the start of a line after the last, whose width is
            // the zero it was initialised with.
            if (++line >= kMaxBuiltLines)
                break;
            lineTop += down * scale * lines.lineHeight;
            pen = lineStart(line);
            lineWidth = 0.0f;
            i = at;
            if (i >= length || BreakConsumes(text, i))
                continue;
        }
        const char16_t c = text.GetAt(i);
        const FontGlyph* glyph = font->FindGlyph(c);
        // Characters without a glyph stage no vertices; of these only a space moves the pen.
        if (glyph == nullptr)
        {
            if (c == u' ')
            {
                pen += scale * float(font->spaceCharWidth);
                lineWidth += scale * float(font->spaceCharWidth);
            }
            continue;
        }
        const float xs[2] = {pen + scale * glyph->left, pen + scale * glyph->right};
        const float ys[2] = {lineTop + down * scale * glyph->top, lineTop + down * scale * glyph->bottom};
        const float us[2] = {glyph->uLeft, glyph->uRight};
        const float vs[2] = {glyph->vTop, glyph->vBottom};
        int first = 0;
        for (int corner = 0; corner < 4; ++corner)
        {
            // Bit 0 of the corner picks left or right, bit 1 picks top or bottom, so corner 2 is
            // the bottom left.
            const int column = corner & 1, row = corner >> 1;
            const int index = emit(xs[column], ys[row], us[column], vs[row]);
            if (corner == 0)
                first = index;
        }
        AddGlyphTriangles(first);
        const float step = scale * glyph->advance + scale * KerningAt(*glyph, text, i);
        pen += step;
        lineWidth += step;
    }
}

void FontText::BuildScreenGlyphs(const Lines& lines, float scale)
{
    const Camera& camera = engine->GetCamera();
    const float z = camera.GetNearPlane();
    const float rhw = camera.ComputeRhw(z);
    const float width = rect.GetWidth();
    const float height = rect.GetHeight();
    const float textHeight = float(lines.count) * lines.lineHeight;

    float top = rect.top;
    // With a rectangle from 100 to 300 and a scaled text height of 40, Bottom starts at 260 and
    // VCenter at 180. Bottom wins when both are set.
    if (flags & TextFormat::Bottom)
        top = rect.top + height - scale * textHeight;
    else if (flags & TextFormat::VCenter)
        top = rect.top + height / 2 - scale * textHeight / 2;
    // Direct3D 8 puts pixel centres at whole coordinates, so the half pixel back lines texels up
    // with pixels.
    top = SnapUnlessNotAligned(top, flags) - 0.5f;

    auto lineStart = [&](int line)
    {
        float x = rect.left;
        // Right shifts all lines by the widest one, while Center uses each line's own width. In a
        // rectangle 200 wide at x 0, a widest line of 80 starts at 120, and a centred line of 60
        // starts at 70.
        if (flags & TextFormat::Right)
            x = rect.left + width - scale * lines.widest;
        else if (flags & TextFormat::Center)
            x = rect.left + width / 2 - scale * lines.widths[line] / 2;
        return SnapUnlessNotAligned(x, flags) - 0.5f;
    };
    auto emit = [&](float x, float y, float u, float v)
    {
        Vec2 position(x, y);
        engine->ZoomVertex(position);
        const ScreenVertex vertex{position.x, position.y, z, rhw, colour.argb, kSpecularBlack, u, v};
        int index = 0;
        std::memcpy(vertices.AddVertex(index), &vertex, sizeof vertex);
        return index;
    };
    LayGlyphs(lines, scale, width, top, 1.0f, lineStart, emit);
}

void FontText::BuildWorldGlyphs(const Lines& lines, float scale)
{
    const float textHeight = float(lines.count) * lines.lineHeight;
    // The origin is the anchor and lines run downwards from the first top. A text 40 high starts
    // at 0, at 40 for Bottom or at 20 for VCenter.
    float y = 0.0f;
    if (flags & TextFormat::Bottom)
        y = textHeight * scale;
    else if (flags & TextFormat::VCenter)
        y = textHeight * scale / 2;

    auto lineStart = [&](int line)
    {
        if (flags & TextFormat::Right)
            return -scale * lines.widest;
        if (flags & TextFormat::Center)
            return -scale * lines.widths[line] / 2;
        return 0.0f;
    };
    auto emit = [&](float x, float vertexY, float u, float v)
    {
        const WorldVertex vertex{x, vertexY, 0.0f, colour.argb, u, v};
        int index = 0;
        std::memcpy(vertices.AddVertex(index), &vertex, sizeof vertex);
        return index;
    };
    // No wrap: only forced breaks; y grows upwards.
    LayGlyphs(lines, scale, 0.0f, y, -1.0f, lineStart, emit);
}

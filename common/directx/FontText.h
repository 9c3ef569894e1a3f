#pragma once
// A wide text laid out in a font. With a bitmap font the text is measured
// into lines (forced breaks, optional word wrap), aligned in a layout
// rectangle or around an origin and built once into two triangles a glyph:
// pre-transformed screen vertices for a text with a rectangle, world-space
// vertices for one without. With a system font the text is handed to a
// SystemFont. Drawing goes through Graphics, so it is recorded into the draw
// lists while they record.

#include "common/String.h"
#include "common/ValueTypes.h"
#include "common/directx/FontDef.h"
#include "common/directx/RenderBuffers.h"
#include "common/directx/SystemFont.h"
#include "common/directx/TextureRef.h"

#include <cstdint>

class SharedMatrix;
class TextEngine;

class FontText
{
  public:
    // Lines beyond these are not laid out.
    static constexpr int kMaxMeasuredLines = 127;
    static constexpr int kMaxBuiltLines = 128;

    // What measuring a text gives.
    struct Lines
    {
        float widths[kMaxBuiltLines] = {};
        float lineHeight = 0.0f;
        float widest = 0.0f;
        int count = 0;
    };

    FontText() = default;
    FontText(TextEngine& engine, FontDef* font, const WString& text, const RectF& rect, float scale, Color colour,
             int32_t flags);
    FontText(TextEngine& engine, FontDef* font, const WString& text, float scale, Color colour);
    virtual ~FontText();
    FontText(const FontText&) = delete;
    FontText& operator=(const FontText&) = delete;

    // Laid out in the rectangle (screen glyphs).
    void SetText(TextEngine& engine, FontDef* font, const WString& text, const RectF& rect, float scale,
                 Color colour, int32_t flags);
    // Laid out around the origin, without a rectangle (world glyphs).
    void SetTextAt(TextEngine& engine, FontDef* font, const WString& text, float scale, Color colour,
                   int32_t flags);
    // rect null: no rectangle.
    void Build(TextEngine& engine, FontDef* font, const WString& text, const RectF* rect, float scale,
               Color colour, int32_t flags);
    void Render();
    void RenderTransformed(const SharedMatrix& world);
    void Clear();

    // Does a new line begin at index? It may move index to the character the
    // break consumes (the "n" of a backslash-n, the last space of a run).
    static bool IsLineBreak(const FontDef& font, const WString& text, int32_t flags, float wrapWidth,
                            float lineWidthSoFar, int& index);
    // The advance of the character at index (its kerning with the next one
    // included) and its line height. A character the font lacks (other than a
    // space or a newline) is noted in "Errors.txt".
    static float GlyphAdvance(const FontDef& font, const WString& text, int index, float& lineHeight);
    // wrapWidth 0: no wrap.
    static void MeasureLines(const FontDef& font, const WString& text, int32_t flags, float wrapWidth,
                             Lines& lines);
    // The lines without a width limit, each value truncated.
    static void MeasureText(const FontDef& font, const WString& text, int32_t flags, int& width, int& height);

    const WString& GetText() const { return text; }
    const RectF& GetRect() const { return rect; }
    Color GetColour() const { return colour; }
    int32_t GetFlags() const { return flags; }
    FontDef* GetFont() const { return font; }
    const TextureRef& GetTexture() const { return texture; }
    VertexBuffer& GetVertices() { return vertices; }
    TriangleIndexBuffer& GetTriangles() { return triangles; }
    const SystemFont& GetSystemFont() const { return systemFont; }

  private:
    // The character at the break found at index is consumed (not drawn).
    static bool BreakConsumes(const WString& text, int index);
    void BuildScreenGlyphs(const Lines& lines, float scale);
    // Walks the characters line by line: lineStart(line) gives a line's first
    // pen, emit(x, y, u, v) stages one glyph corner and returns its index;
    // down is the way a new line moves (1 on screen, -1 in the world).
    template <class LineStart, class Emit>
    void LayGlyphs(const Lines& lines, float scale, float wrapWidth, float lineTop, float down,
                   const LineStart& lineStart, const Emit& emit);
    void BuildWorldGlyphs(const Lines& lines, float scale);
    void AddGlyphTriangles(int first);

    WString text;
    RectF rect{0.0f, 0.0f, 0.0f, 0.0f};
    Color colour{0xFFFFFFFFu};
    int32_t flags = 0;
    FontDef* font = nullptr;
    TextEngine* engine = nullptr;
    TextureRef texture; // the page, held while the text is laid out
    VertexBuffer vertices;
    TriangleIndexBuffer triangles;
    SystemFont systemFont;
};

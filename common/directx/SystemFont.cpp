/*
 * Makes a font from a family, a point size and a style, and draws text with it through Graphics.
 * DrawText does nothing until Create has succeeded. It keeps the last source text beside its
 * prepared form, so that the preparation can be skipped, and Release drops the font and both
 * texts.
 */
#include "common/directx/SystemFont.h"

#include "common/Errors.h"
#include "common/directx/FontFlags.h"
#include "common/directx/Graphics.h"
#include "platform/d3dx/SystemFont.h"
#include "platform/gdi/ScreenDpi.h"

namespace d3d = platform::d3d;

SystemFont::~SystemFont()
{
    Release();
}

platform::d3dx::FontDesc SystemFont::Describe(const String& family, int pointSize, int style)
{
    platform::d3dx::FontDesc desc;
    // Points become pixels: 12 points at 96 dpi give 12 * 96 / 72 = 16. The minus sign follows the
    // GDI convention, where a negative height measures the characters and not the whole cell.
    desc.height = -platform::gdi::MulDiv(pointSize, platform::gdi::GetScreenDpiY(), 72);
    desc.width = 0;
    desc.escapement = 0;
    desc.orientation = 0;
    // Bold is not consulted: only a style without Normal is heavy.
    desc.weight = (style & FontStyle::Normal) ? 400 : 700;
    desc.italic = (style & FontStyle::Italic) != 0;
    desc.underline = (style & FontStyle::Underline) != 0;
    desc.strikeOut = (style & FontStyle::StrikeOut) != 0;
    desc.charSet = 1;
    desc.faceName = platform::d3dx::FontDesc::CutFaceName(family.c_str());
    return desc;
}

void SystemFont::Create(Graphics& owner, const String& family, int pointSize, int style)
{
    Release();
    graphics = &owner;
    platform::d3dx::FontCache* cache = owner.GetFontCache();
    const d3d::Result r = cache != nullptr ? cache->CreateFontIndirect(Describe(family, pointSize, style), font)
                                           : d3d::Result::InvalidCall;
    // A call that succeeds but yields no font is an error too, reported as NotAvailable.
    if (d3d::Failed(r) || !font)
    {
        font.reset();
        RaiseFatalError(String(d3d::ResultName(d3d::Failed(r) ? r : d3d::Result::NotAvailable)), "Font",
                        __LINE__);
    }
}

// Two characters are replaced by two, so the length never changes. The cut comes first: a
// backslash left as the last character stays, as its "n" is gone.
WString SystemFont::PrepareText(const WString& text)
{
    const int length = text.GetLength() < kMaxDrawnCharacters ? text.GetLength() : kMaxDrawnCharacters;
    WString out(text.c_str(), length);
    char16_t* chars = out.GetBuffer();
    for (int i = 0; i + 1 < length; ++i)
    {
        if (chars[i] == u'\\' && chars[i + 1] == u'n')
        {
            chars[i] = u'\r';
            chars[i + 1] = u'\n';
            ++i;
        }
    }
    return out;
}

void SystemFont::DrawText(const WString& text, const d3d::Rect& rect, Color colour, uint32_t flags)
{
    if (!font || graphics == nullptr)
        return;
    // A text drawn every frame is prepared once.
    if (text.c_str() != lastSource.c_str())
    {
        // The test compares buffer addresses, not characters, so equal text in another buffer is
        // prepared again.
        lastSource = text;
        lastPrepared = PrepareText(text);
    }
    graphics->DrawSystemText(font, lastPrepared, rect, colour, flags);
}

void SystemFont::Release()
{
    font.reset();
    lastSource.Clear();
    lastPrepared.Clear();
}

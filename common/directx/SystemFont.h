#pragma once
// A font of the system's own (a family, a point size and a style) that draws
// laid-out text whose font definition has no glyph texture. Its draws go
// through Graphics, so that they are recorded into the draw lists like every
// other draw.

#include "common/String.h"
#include "common/ValueTypes.h"
#include "platform/d3d/Device.h"

#include <cstdint>
#include <memory>

class Graphics;

namespace platform::d3dx
{
class Font;
struct FontDesc;
} // namespace platform::d3dx

class SystemFont
{
  public:
    static constexpr int kMaxDrawnCharacters = 2047;

    SystemFont() = default;
    virtual ~SystemFont();
    SystemFont(const SystemFont&) = delete;
    SystemFont& operator=(const SystemFont&) = delete;

    // Releases the previous font; a font the device cannot make raises the
    // fatal error with the device's error name.
    void Create(Graphics& graphics, const String& family, int pointSize, int style);
    // At most 2047 characters; a backslash followed by "n" breaks the line.
    void DrawText(const WString& text, const platform::d3d::Rect& rect, Color colour, uint32_t flags);
    void Release();

    bool IsCreated() const { return font != nullptr; }
    const std::shared_ptr<platform::d3dx::Font>& GetFont() const { return font; }

    // The description Create asks the device for.
    static platform::d3dx::FontDesc Describe(const String& family, int pointSize, int style);
    // The text as drawn: cut to 2047 characters, every backslash-n a carriage return and line feed.
    static WString PrepareText(const WString& text);

  private:
    Graphics* graphics = nullptr;
    std::shared_ptr<platform::d3dx::Font> font;
    // The last text prepared, and what it became.
    WString lastSource;
    WString lastPrepared;
};

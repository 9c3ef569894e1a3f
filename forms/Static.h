#pragma once
// The control that shows something: a text from the string table (or set by
// the screen code), a pixel rectangle of a named texture or of a render
// target it owns ("<RenderTexture>"), over the background and border.

#include "common/directx/FontText.h"
#include "common/directx/TextureRef.h"
#include "common/directx/TexturedQuad.h"
#include "forms/Control.h"

#include <memory>

class FontDef;
class RenderTexture;
class Texture;
class TextureManager;

class Static : public Control
{
  public:
    // The texture name of a picture drawn into the control's own render target.
    static constexpr const char* kRenderTextureName = "<RenderTexture>";
    // Centred on both axes, one line.
    static constexpr int32_t kDefaultFormat = 37;

    Static();
    ~Static() override;

    bool IsStatic() const override { return true; }
    bool Load(Stream& stream) override;
    void Resolve() override;
    void Layout(bool resetStates) override;
    void BuildQuads() override;
    void ReleaseQuads() override;
    void Invalidate() override;
    void OnDeviceLost() override;
    void OnDeviceReset() override;
    void Draw(float key) override;
    // The picture shown: the render target when there is one, else the named
    // texture (null: no picture).
    virtual Texture* GetTexture();
    // Null while the text is empty.
    virtual FontText* GetTextObject();
    virtual TexturedQuad* GetTextureQuad() { return &textureQuad; }

    // Unless keepKey, the text no longer follows its string-table key.
    void SetText(const WString& newText, bool keepKey);
    void SetTextNumber(int value, bool keepKey);
    const WString& GetText() const { return text; }
    void SetTexture(const String& newName);
    // Lays the tree out only when the rectangle changes.
    void SetTextureRect(const Vec2& topLeft, const Vec2& rectSize);
    void SetTextureTopLeft(const Vec2& topLeft);
    void SetTextureSize(const Vec2& rectSize);
    const Vec2& GetTextureTopLeft() const { return textureTopLeft; }
    const Vec2& GetTextureBottomRight() const { return textureBottomRight; }
    RenderTexture* GetRenderTexture();
    FontDef* GetFont() const;
    // The text's extent in its font; 0 by 0 without the font.
    void GetTextExtentInt(int& width, int& height) const;
    void GetTextExtent(float& width, float& height) const;
    void CopyFrom(const Static& other);

    const String& GetTextKey() const { return textKey; }
    Color GetTextColor() const { return textColor; }
    int32_t GetFormat() const { return format; }
    const String& GetFontName() const { return fontName; }
    const String& GetTextureName() const { return textureName; }

  protected:
    // Looks the named texture up, or makes and sizes the render target.
    void ResolvePicture();
    // Each side of the rectangle rounded up to a power of two.
    void SizeRenderTexture();
    TextureManager* GetTextureManager() const;
    // Lays a text out in the bounds in the named font; emptied without it.
    void BuildText(FontText& object, const WString& shown, const String& font, Color colour, int32_t flags);
    // A picture's quad: its pixel rectangle divided by the texture's size in texels.
    void BuildPicture(TexturedQuad& quad, const Texture* picture, const Vec2& topLeft, const Vec2& bottomRight);
    // A picture's texture follows its name (none for an empty one).
    void ChangeTexture(String& current, TextureRef& picture, const String& newName);

    WString text;
    String textKey;
    Color textColor{0u};
    int32_t format = kDefaultFormat;
    String fontName;
    String textureName;
    Vec2 textureTopLeft{0.0f, 0.0f};
    Vec2 textureBottomRight{0.0f, 0.0f};
    FontText textObject;
    TextureRef texture; // the cache's texture, looked up again after every layout
    TexturedQuad textureQuad;
    std::unique_ptr<RenderTexture> renderTexture;
};

/*
 * Shows a text and a picture on top of the base control's background and border. Resolve turns the
 * text key into a string, BuildQuads lays out the text and builds the picture's quad, and Draw
 * records both. The picture is either a texture fetched by name or, for the name
 * kRenderTextureName, a render target made here; ResolvePicture chooses between them. Both are
 * obtained on demand, so code that drops one relies on the next build or draw to get it back.
 */
#include "forms/Static.h"

#include "common/Stream.h"
#include "common/directx/FontFlags.h"
#include "common/directx/Graphics.h"
#include "common/directx/Texture.h"
#include "forms/FormHost.h"
#include "world/World.h"

#include <string>

Static::Static() = default;

Static::~Static() = default;

bool Static::Load(Stream& stream)
{
    text.Clear();
    textKey.Clear();
    textColor = Color(0xFFFFFFFFu);
    format = kDefaultFormat;
    fontName.Clear();
    textureTopLeft = Vec2(0.0f, 0.0f);
    textureBottomRight = Vec2(0.0f, 0.0f);
    if (!Control::Load(stream))
        return false;

    stream.ReadString("Text", textKey);
    textColor.Read(stream, "TextColor");
    String formatNames;
    // Parsed only when the key is present; otherwise the default set above stays.
    if (stream.ReadString("Format", formatNames))
        format = TextFormat::Parse(formatNames);
    stream.ReadString("Font", fontName);
    stream.ReadString("Texture", textureName);
    stream.ReadFloatPair("TextureTopLeft", textureTopLeft.x, textureTopLeft.y);
    stream.ReadFloatPair("TextureBottomRight", textureBottomRight.x, textureBottomRight.y);
    Vec2 rectSize;
    // Read after TextureBottomRight, so a size wins over a corner when both are given: top-left
    // (10, 20) with size (30, 40) ends at (40, 60).
    if (stream.ReadFloatPair("TextureSize", rectSize.x, rectSize.y))
        textureBottomRight = textureTopLeft + rectSize;
    return true;
}

void Static::Resolve()
{
    // Without an owner or a World the text keeps the value it had.
    World* world = owner != nullptr ? owner->GetWorld() : nullptr;
    if (world != nullptr)
        text = world->GetString(textKey);
}

void Static::Layout(bool resetStates)
{
    Control::Layout(resetStates);
    // The text was laid out inside the old bounds, so it is dropped here and set again by
    // BuildQuads. With an empty text the object may stay as it is, because GetTextObject then
    // returns null and nothing of it is drawn.
    if (!text.IsEmpty())
        textObject.Clear();
    if (!textureName.IsEmpty())
    {
        texture.reset();
        // The quad's corners depend on the bounds and its texture coordinates on the picture's
        // size, so it goes together with the texture reference.
        textureQuad.Release();
    }
}

void Static::BuildQuads()
{
    Control::BuildQuads();
    // Must run before the pointers are read below, since Layout may have dropped the texture.
    ResolvePicture();
    if (!text.IsEmpty())
        BuildText(textObject, text, fontName, textColor, format);
    Texture* picture = renderTexture != nullptr ? renderTexture.get() : texture.get();
    BuildPicture(textureQuad, picture, textureTopLeft, textureBottomRight);
}

void Static::BuildText(FontText& object, const WString& shown, const String& font, Color colour, int32_t flags)
{
    World* world = owner != nullptr ? owner->GetWorld() : nullptr;
    FontDef* definition = world != nullptr ? world->FindFontDefinition(font) : nullptr;
    // The definition can only have come through the owner, so owner is not null in this branch.
    // Without a definition the object is cleared, so that no earlier text stays on show.
    if (definition != nullptr)
        object.SetText(owner->GetTextEngine(), definition, shown, bounds, 1.0f, ApplyAlpha(colour), flags);
    else
        object.Clear();
}

void Static::BuildPicture(TexturedQuad& quad, const Texture* picture, const Vec2& topLeft,
                          const Vec2& bottomRight)
{
    // The sizes are divisors below; a picture without a width or height gets no quad built.
    if (picture == nullptr || picture->GetWidth() <= 0 || picture->GetHeight() <= 0)
        return;
    const float w = float(picture->GetWidth());
    const float h = float(picture->GetHeight());
    // Corners are authored in pixels of the picture and become fractions of its size: x = 64 in a
    // picture 256 wide gives 0.25.
    BuildTexturedQuad(quad, Vec2(topLeft.x / w, topLeft.y / h), Vec2(bottomRight.x / w, bottomRight.y / h));
}

TextureManager* Static::GetTextureManager() const
{
    World* world = owner != nullptr ? owner->GetWorld() : nullptr;
    return world != nullptr ? world->GetTextureManager() : nullptr;
}

void Static::ResolvePicture()
{
    if (textureName.IsEmpty())
        return;
    if (!(textureName == kRenderTextureName))
    {
        // Fetched only while absent, so calls from every Draw do not look the name up again. When
        // no manager was available, a later call retries.
        if (texture == nullptr)
        {
            if (TextureManager* textures = GetTextureManager())
                texture = textures->GetTextureByName(textureName);
        }
        renderTexture.reset();
        return;
    }
    // An existing target is kept, because making a new one would lose what has been drawn into it.
    if (renderTexture != nullptr)
        return;
    texture.reset();
    renderTexture = std::make_unique<RenderTexture>();
    SizeRenderTexture();
}

void Static::SizeRenderTexture()
{
    // The sides come from the texture rectangle, not from the control's size: (10, 0) to (210,
    // 100) asks for 200 by 100 before NextPowerOfTwo is applied.
    const int w = Texture::NextPowerOfTwo(int(textureBottomRight.x - textureTopLeft.x));
    const int h = Texture::NextPowerOfTwo(int(textureBottomRight.y - textureTopLeft.y));
    if (renderTexture->IsValid() && renderTexture->GetWidth() == w && renderTexture->GetHeight() == h)
        return;
    // One that cannot be made stays invalid and is tried again at the next sizing.
    if (Graphics* graphics = GetGraphics())
        renderTexture->Create(*graphics, w, h);
}

Texture* Static::GetTexture()
{
    ResolvePicture();
    if (renderTexture != nullptr)
        return renderTexture.get();
    return texture.get();
}

FontText* Static::GetTextObject()
{
    return text.IsEmpty() ? nullptr : &textObject;
}

RenderTexture* Static::GetRenderTexture()
{
    ResolvePicture();
    return renderTexture.get();
}

void Static::Draw(float key)
{
    Control::Draw(key);
    Graphics* graphics = GetGraphics();
    if (graphics == nullptr)
        return;
    // The picture is recorded before the text, as a separate draw item with the same key.
    if (Texture* picture = GetTexture())
    {
        graphics->AddDrawItem(kDrawList, key);
        graphics->SetTexture(0, picture);
        GetTextureQuad()->Draw();
        // Empties slot 0 inside the same item, so the picture does not stay set for whatever is
        // drawn next.
        graphics->SetTexture(0, nullptr);
        graphics->EndDrawItem();
    }
    if (FontText* shown = GetTextObject())
    {
        graphics->AddDrawItem(kDrawList, key);
        shown->Render();
        graphics->EndDrawItem();
    }
}

void Static::ReleaseQuads()
{
    Control::ReleaseQuads();
    texture.reset();
    // The target goes with its contents; the next ResolvePicture makes an empty one.
    renderTexture.reset();
}

void Static::Invalidate()
{
    Control::Invalidate();
    textObject.Clear();
    textureQuad.Release();
}

void Static::OnDeviceLost()
{
    // The base version calls the virtual Invalidate, so the text object and the picture quad are
    // dropped through the override above.
    Control::OnDeviceLost();
    // Only the device's part is released. The object itself stays, because a non-null pointer is
    // what tells OnDeviceReset to size the target again.
    if (renderTexture != nullptr)
        renderTexture->Release();
}

void Static::OnDeviceReset()
{
    if (renderTexture != nullptr)
        SizeRenderTexture();
}

void Static::SetText(const WString& newText, bool keepKey)
{
    text = newText;
    // A key that is kept lets a later Resolve replace this text with the World's string.
    if (!keepKey)
        textKey.Clear();
    textObject.Clear();
    dirty = true;
}

void Static::SetTextNumber(int value, bool keepKey)
{
    SetText(WString(std::to_string(value).c_str()), keepKey);
}

void Static::SetTexture(const String& newName)
{
    ChangeTexture(textureName, texture, newName);
}

void Static::ChangeTexture(String& current, TextureRef& picture, const String& newName)
{
    // The same name keeps the reference already held and avoids a second lookup.
    if (current == newName)
        return;
    current = newName;
    picture.reset();
    // A render target is made at the next build; there is no file of that name.
    if (!current.IsEmpty() && !(current == kRenderTextureName))
    {
        if (TextureManager* textures = GetTextureManager())
            picture = textures->GetTextureByName(current);
    }
}

void Static::SetTextureRect(const Vec2& topLeft, const Vec2& rectSize)
{
    const Vec2 current = textureBottomRight - textureTopLeft;
    // The rectangle is stored as two corners but compared as corner and size. An unchanged one
    // returns early, which spares the layout of the whole tree when a caller sets it repeatedly.
    if (topLeft.x == textureTopLeft.x && topLeft.y == textureTopLeft.y && rectSize.x == current.x &&
        rectSize.y == current.y)
        return;
    textureTopLeft = topLeft;
    textureBottomRight = topLeft + rectSize;
    LayoutTree(false);
}

void Static::SetTextureTopLeft(const Vec2& topLeft)
{
    // The size is kept, so the rectangle slides over the picture: (0, 0) to (64, 32) moved to (64,
    // 0) ends at (128, 32).
    SetTextureRect(topLeft, textureBottomRight - textureTopLeft);
}

void Static::SetTextureSize(const Vec2& rectSize)
{
    SetTextureRect(textureTopLeft, rectSize);
}

FontDef* Static::GetFont() const
{
    World* world = owner != nullptr ? owner->GetWorld() : nullptr;
    return world != nullptr ? world->FindFontDefinition(fontName) : nullptr;
}

void Static::GetTextExtentInt(int& width, int& height) const
{
    // Callers size controls by the result: never leave it unset.
    width = 0;
    height = 0;
    // Without a font definition both results stay 0.
    if (FontDef* font = GetFont())
        FontText::MeasureText(*font, text, format, width, height);
}

void Static::GetTextExtent(float& width, float& height) const
{
    int w = 0;
    int h = 0;
    GetTextExtentInt(w, h);
    width = float(w);
    height = float(h);
}

void Static::CopyFrom(const Static& other)
{
    // Only authored values and the text are copied. The text object, quad and textures are left
    // out, and this control makes its own from the copied values at its next build.
    CopyBaseFrom(other);
    text = other.text;
    textColor = other.textColor;
    format = other.format;
    fontName = other.fontName;
    textureName = other.textureName;
    textureTopLeft = other.textureTopLeft;
    textureBottomRight = other.textureBottomRight;
}

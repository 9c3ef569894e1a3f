#include "common/directx/TexturedQuad.h"

#include "common/directx/Graphics.h"

#include <cstring>

TexturedQuad::TexturedQuad(Graphics& graphics_, const VertexFormat& format, bool twoSided_, bool outline_)
{
    Create(graphics_, format, twoSided_, outline_);
}

TexturedQuad::~TexturedQuad()
{
    Release();
}

void TexturedQuad::Create(Graphics& graphics_, const VertexFormat& format, bool twoSided_, bool outline_)
{
    graphics = &graphics_;
    outline = outline_;
    vertices.Create(graphics_, 3, format, 4, true, true, false);
    indices.Create(graphics_, 3, outline ? 5 : 4, true);
    indices.Lock();
    if (outline)
    {
        static const int order[5] = {0, 1, 3, 2, 0};
        for (int i = 0; i < 5; ++i)
            indices.SetIndex(i, order[i]);
    }
    else
    {
        for (int i = 0; i < 4; ++i)
            indices.SetIndex(i, i);
    }
    indices.Unlock();
    twoSided = twoSided_;
}

void TexturedQuad::Release()
{
    indices.Clear();
    vertices.Clear();
}

void TexturedQuad::SetVertexPosition(int vertex, float x, float y, float z, float rhw, bool hasRhw)
{
    float p[4] = {x, y, z, rhw};
    std::memcpy(GetVertex(vertex), p, hasRhw ? 16 : 12);
}

void TexturedQuad::SetCorners(const Vec2& topLeft, const Vec2& bottomRight, float z, float rhw, bool hasRhw)
{
    SetVertexPosition(0, topLeft.x, topLeft.y, z, rhw, hasRhw);
    SetVertexPosition(1, bottomRight.x, topLeft.y, z, rhw, hasRhw);
    SetVertexPosition(2, topLeft.x, bottomRight.y, z, rhw, hasRhw);
    SetVertexPosition(3, bottomRight.x, bottomRight.y, z, rhw, hasRhw);
}

void TexturedQuad::SetCenteredCorners(float width, float height, float z)
{
    SetCorners(Vec2(-width / 2.0f, height / 2.0f), Vec2(width / 2.0f, -height / 2.0f), z, 0.0f, false);
}

void TexturedQuad::SetVertexDword(int vertex, int byteOffset, uint32_t value)
{
    std::memcpy(GetVertex(vertex) + byteOffset, &value, 4);
}

void TexturedQuad::SetDiffuse(int byteOffset, Color colour)
{
    for (int i = 0; i < 4; ++i)
        SetVertexDword(i, byteOffset, colour.argb);
}

void TexturedQuad::SetSpecular(int diffuseOffset, Color colour)
{
    SetDiffuse(diffuseOffset + 4, colour);
}

void TexturedQuad::SetVertexFloat2(int vertex, int byteOffset, const Vec2& pair)
{
    const float f[2] = {pair.x, pair.y};
    std::memcpy(GetVertex(vertex) + byteOffset, f, 8);
}

void TexturedQuad::SetUVs(int byteOffset, const Vec2& uvTopLeft, const Vec2& uvBottomRight)
{
    SetVertexFloat2(0, byteOffset, Vec2(uvTopLeft.x, uvTopLeft.y));
    SetVertexFloat2(1, byteOffset, Vec2(uvBottomRight.x, uvTopLeft.y));
    SetVertexFloat2(2, byteOffset, Vec2(uvTopLeft.x, uvBottomRight.y));
    SetVertexFloat2(3, byteOffset, Vec2(uvBottomRight.x, uvBottomRight.y));
}

void TexturedQuad::Draw()
{
    if (graphics == nullptr || !vertices.HasAllocation() || !indices.HasAllocation())
        return;
    if (twoSided)
        graphics->SetCullMode(CullMode::None);
    indices.Draw(&vertices, outline ? PrimitiveDesc::LineStrip : PrimitiveDesc::TriangleStrip);
    if (twoSided)
        graphics->SetDefaultCullMode();
}

void TexturedQuad::CreateTexturedRect(Graphics& graphics_, const Vec2& topLeft, const Vec2& bottomRight,
                                      float z, const Vec2& uvTopLeft, const Vec2& uvBottomRight,
                                      bool twoSided_)
{
    CreatePlain(graphics_, VertexFormat::Table[10], twoSided_);
    Lock();
    SetCorners(topLeft, bottomRight, z, 0.0f, false);
    SetUVs(12, uvTopLeft, uvBottomRight);
    Unlock();
}

void TexturedQuad::CreateTexturedRectDefaultUV(Graphics& graphics_, const Vec2& topLeft,
                                               const Vec2& bottomRight, float z, bool twoSided_)
{
    CreateTexturedRect(graphics_, topLeft, bottomRight, z, Vec2(0.0f, 0.0f), Vec2(1.0f, 1.0f), twoSided_);
}

void TexturedQuad::CreateColoredRect(Graphics& graphics_, const Vec2& topLeft, const Vec2& bottomRight,
                                     float z, Color colour, const Vec2& uvTopLeft, const Vec2& uvBottomRight,
                                     bool twoSided_)
{
    CreatePlain(graphics_, VertexFormat::Table[11], twoSided_);
    Lock();
    SetCorners(topLeft, bottomRight, z, 0.0f, false);
    SetDiffuse(12, colour);
    SetUVs(16, uvTopLeft, uvBottomRight);
    Unlock();
}

void TexturedQuad::CreateCenteredColoredRect(Graphics& graphics_, float width, float height, float z,
                                             Color colour, const Vec2& uvTopLeft, const Vec2& uvBottomRight,
                                             bool twoSided_)
{
    CreateColoredRect(graphics_, Vec2(-width / 2.0f, height / 2.0f), Vec2(width / 2.0f, -height / 2.0f), z,
                      colour, uvTopLeft, uvBottomRight, twoSided_);
}

void TexturedQuad::CreateScreenRect(Graphics& graphics_, const Vec2& topLeft, const Vec2& bottomRight,
                                    float z, float rhw, bool twoSided_)
{
    CreatePlain(graphics_, VertexFormat::Table[1], twoSided_);
    Lock();
    SetCorners(topLeft, bottomRight, z, rhw, true);
    SetUVs(16, Vec2(0.0f, 0.0f), Vec2(1.0f, 1.0f));
    Unlock();
}

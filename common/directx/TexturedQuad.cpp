/*
 * Builds a rectangle in a vertex and index buffer pair and draws it. Create fixes the index order
 * and the culling choice; later changes touch vertex bytes alone, at offsets the caller supplies,
 * since the setters don't consult the vertex format. The position, colour and UV setters write
 * through GetVertex, so the quad is locked before they run and unlocked before Draw, as the
 * ready-made rectangles do.
 */
#include "common/directx/TexturedQuad.h"

#include "common/directx/Graphics.h"

#include <cstring>

TexturedQuad::TexturedQuad(Graphics& owner, const VertexFormat& format, bool bothSides, bool withOutline)
{
    Create(owner, format, bothSides, withOutline);
}

TexturedQuad::~TexturedQuad()
{
    Release();
}

// Keeps the address of owner for Draw, so the Graphics object must outlive the last draw of the
// quad.
void TexturedQuad::Create(Graphics& owner, const VertexFormat& format, bool bothSides, bool withOutline)
{
    graphics = &owner;
    outline = withOutline;
    vertices.Create(owner, 3, format, 4, true, true, false);
    indices.Create(owner, 3, outline ? 5 : 4, true);
    indices.Lock();
    if (outline)
    {
        // Visits the bottom-right corner before the bottom-left so the line follows the perimeter
        // and ends where it began. Plain 0, 1, 2, 3 order would cut across the diagonal from 1 to
        // 2.
        static const int order[5] = {0, 1, 3, 2, 0};
        for (int i = 0; i < 5; ++i)
            indices.SetIndex(i, order[i]);
    }
    else
    {
        // As a strip these give triangles 0-1-2 and 1-2-3, which share the edge between corners 1
        // and 2.
        for (int i = 0; i < 4; ++i)
            indices.SetIndex(i, i);
    }
    indices.Unlock();
    twoSided = bothSides;
}

void TexturedQuad::Release()
{
    indices.Clear();
    vertices.Clear();
}

// Copies 16 bytes with rhw and 12 without. In a format without rhw the next field starts at byte
// 12, so a full copy would overwrite it.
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

// A width of 4 and a height of 2 give top-left (-2, 1) and bottom-right (2, -1).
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

// Relies on the specular colour directly following the four-byte diffuse one: diffuse at 12 means
// specular at 16.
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
    // Goes back to the default cull mode, not to whatever mode was set before the call.
    if (twoSided)
        graphics->SetDefaultCullMode();
}

void TexturedQuad::CreateTexturedRect(Graphics& owner, const Vec2& topLeft, const Vec2& bottomRight,
                                      float z, const Vec2& uvTopLeft, const Vec2& uvBottomRight,
                                      bool bothSides)
{
    // The format entry and the UV offset belong together: three position floats fill bytes 0 to
    // 11.
    CreatePlain(owner, VertexFormat::Table[10], bothSides);
    Lock();
    SetCorners(topLeft, bottomRight, z, 0.0f, false);
    SetUVs(12, uvTopLeft, uvBottomRight);
    Unlock();
}

void TexturedQuad::CreateTexturedRectDefaultUV(Graphics& owner, const Vec2& topLeft,
                                               const Vec2& bottomRight, float z, bool bothSides)
{
    CreateTexturedRect(owner, topLeft, bottomRight, z, Vec2(0.0f, 0.0f), Vec2(1.0f, 1.0f), bothSides);
}

void TexturedQuad::CreateColoredRect(Graphics& owner, const Vec2& topLeft, const Vec2& bottomRight,
                                     float z, Color colour, const Vec2& uvTopLeft, const Vec2& uvBottomRight,
                                     bool bothSides)
{
    // Here a four-byte diffuse colour sits at 12, which moves the UVs to 16.
    CreatePlain(owner, VertexFormat::Table[11], bothSides);
    Lock();
    SetCorners(topLeft, bottomRight, z, 0.0f, false);
    SetDiffuse(12, colour);
    SetUVs(16, uvTopLeft, uvBottomRight);
    Unlock();
}

void TexturedQuad::CreateCenteredColoredRect(Graphics& owner, float width, float height, float z,
                                             Color colour, const Vec2& uvTopLeft, const Vec2& uvBottomRight,
                                             bool bothSides)
{
    CreateColoredRect(owner, Vec2(-width / 2.0f, height / 2.0f), Vec2(width / 2.0f, -height / 2.0f), z,
                      colour, uvTopLeft, uvBottomRight, bothSides);
}

void TexturedQuad::CreateScreenRect(Graphics& owner, const Vec2& topLeft, const Vec2& bottomRight,
                                    float z, float rhw, bool bothSides)
{
    // The fourth position float, rhw, takes bytes 12 to 15, so the UVs start at 16 with no colour
    // between.
    CreatePlain(owner, VertexFormat::Table[1], bothSides);
    Lock();
    SetCorners(topLeft, bottomRight, z, rhw, true);
    SetUVs(16, Vec2(0.0f, 0.0f), Vec2(1.0f, 1.0f));
    Unlock();
}

#pragma once
// The four-vertex quad that controls, fades and particles draw with: vertex
// order top-left, top-right, bottom-left, bottom-right in a pooled dynamic
// vertex buffer, drawn as a two-triangle strip or, for an outline, as a
// closed line strip.

#include "common/ValueTypes.h"
#include "common/directx/RenderBuffers.h"

#include <cstdint>

class Graphics;

class TexturedQuad
{
  public:
    TexturedQuad() = default;
    TexturedQuad(Graphics& graphics, const VertexFormat& format, bool twoSided, bool outline);
    virtual ~TexturedQuad();
    TexturedQuad(const TexturedQuad&) = delete;
    TexturedQuad& operator=(const TexturedQuad&) = delete;

    void Create(Graphics& graphics, const VertexFormat& format, bool twoSided, bool outline);
    void CreatePlain(Graphics& owner, const VertexFormat& format, bool bothSides)
    {
        Create(owner, format, bothSides, false);
    }
    void Release();

    void* Lock() { return vertices.Lock(); }
    void Unlock() { vertices.Unlock(); }
    bool IsEmpty() const { return vertices.GetCount() == 0; }

    uint8_t* GetVertex(int i) { return static_cast<uint8_t*>(vertices.GetVertex(i)); }
    uint8_t* GetVertex0() { return GetVertex(0); }
    uint8_t* GetVertex1() { return GetVertex(1); }
    uint8_t* GetVertex2() { return GetVertex(2); }
    uint8_t* GetVertex3() { return GetVertex(3); }

    void SetCorners(const Vec2& topLeft, const Vec2& bottomRight, float z, float rhw, bool hasRhw);
    void SetVertexPosition(int vertex, float x, float y, float z, float rhw, bool hasRhw);
    // y up: (-w/2, h/2) to (w/2, -h/2), no rhw.
    void SetCenteredCorners(float width, float height, float z);
    void SetDiffuse(int byteOffset, Color colour);
    void SetSpecular(int diffuseOffset, Color colour);
    void SetVertexDword(int vertex, int byteOffset, uint32_t value);
    void SetUVs(int byteOffset, const Vec2& uvTopLeft, const Vec2& uvBottomRight);
    void SetVertexFloat2(int vertex, int byteOffset, const Vec2& pair);
    // All four vertices at once, laid out in the quad's format one after another.
    void SetVertices(const void* four) { vertices.SetVertices(0, 4, four); }

    // Texture and states are the caller's; recorded while Graphics records.
    void Draw();

    // Ready-made rectangles (locked, written and unlocked here).
    void CreateTexturedRect(Graphics& graphics, const Vec2& topLeft, const Vec2& bottomRight, float z,
                            const Vec2& uvTopLeft, const Vec2& uvBottomRight, bool twoSided);
    void CreateTexturedRectDefaultUV(Graphics& graphics, const Vec2& topLeft, const Vec2& bottomRight,
                                     float z, bool twoSided);
    void CreateColoredRect(Graphics& graphics, const Vec2& topLeft, const Vec2& bottomRight, float z,
                           Color colour, const Vec2& uvTopLeft, const Vec2& uvBottomRight, bool twoSided);
    void CreateCenteredColoredRect(Graphics& graphics, float width, float height, float z, Color colour,
                                   const Vec2& uvTopLeft, const Vec2& uvBottomRight, bool twoSided);
    void CreateScreenRect(Graphics& graphics, const Vec2& topLeft, const Vec2& bottomRight, float z,
                          float rhw, bool twoSided);

    bool IsTwoSided() const { return twoSided; }
    bool IsOutline() const { return outline; }
    VertexBuffer& GetVertexBuffer() { return vertices; }
    IndexBuffer& GetIndexBuffer() { return indices; }

  private:
    VertexBuffer vertices;
    IndexBuffer indices;
    Graphics* graphics = nullptr;
    bool twoSided = false;
    bool outline = false;
};

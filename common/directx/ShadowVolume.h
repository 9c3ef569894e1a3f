#pragma once
// Stencil shadow volumes: a shadow mesh (positions and triangles of a
// companion X file), the volume extruded from its silhouette as the light
// sees it, the two stencil passes that count the volume's faces in front of
// the scene, and the viewport quad that darkens every pixel counted at least
// once.
//
// Nothing in the program draws shadows yet. A caller needs a device made
// with a stencil format (DisplaySettings::needStencil) and frame clears
// that take the stencil (Graphics::SetStencilClear), or the passes count on
// whatever the last frame left.

#include "common/ValueTypes.h"
#include "common/directx/Graphics.h"
#include "common/directx/RenderBuffers.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class ShadowMesh
{
  public:
    ShadowMesh() = default;
    virtual ~ShadowMesh() = default;

    // The positions and 16-bit triangles of the meshes of an X file; false
    // (the mesh unchanged) for data that holds no readable mesh or more
    // vertices than 16-bit indices reach.
    bool Load(const void* data, size_t size, platform::d3d::Device* device);

    int GetFaceCount() const { return int(faces.size() / 3); }

    // Three vertex indices a face, in the file's winding.
    std::vector<uint16_t> faces;
    std::vector<Vec3> positions;
};

class ShadowVolume
{
  public:
    ShadowVolume() = default;
    virtual ~ShadowVolume();
    ShadowVolume(const ShadowVolume&) = delete;
    ShadowVolume& operator=(const ShadowVolume&) = delete;

    void Release();
    // Six position-only vertices (a triangle list) for every silhouette edge
    // of the faces that look at the light, each edge extruded `length` along
    // `lightDirection` (the way the light travels). False, with the buffer
    // cleared, for a mesh without faces.
    bool Build(Graphics& graphics, const ShadowMesh& mesh, const Vec3& lightDirection, float length);
    void Draw();

    // Appends the edge a-b to the pairs of `edges`, or removes it when the
    // list holds it in either direction (the last edge takes its place), so
    // that an edge two lit faces share cancels.
    static void AddEdge(uint16_t* edges, int& count, uint16_t a, uint16_t b);

    const VertexBuffer& GetVertexBuffer() const { return vertexBuffer; }

  private:
    VertexBuffer vertexBuffer;
};

// The stencil states of a volume pass: the first counts the volumes' front
// faces up, the second their back faces down. Colour and depth writes stay off.
void BeginShadowVolumePass(Graphics& graphics, bool firstPass);
// Back to z-writes, Gouraud shading, all colour channels, counter-clockwise
// culling and no stencil test.
void EndShadowVolumePass(Graphics& graphics);
// Blends `colour` over every pixel of the viewport whose stencil value is at
// least 1; leaves the z-test and z-writes on, stencil and blending off.
void DrawShadowQuad(Graphics& graphics, const ViewportDesc& viewport, Color colour);

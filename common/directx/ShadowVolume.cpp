/*
 * Draws stencil shadows: a mesh is reduced to triangles and positions, its outline against a light
 * direction is stretched into side walls, and those walls are counted in the stencil buffer. Load
 * fills the ShadowMesh that Build reads. For the counts to work, the order is
 * BeginShadowVolumePass with true, Draw, BeginShadowVolumePass with false, Draw again,
 * EndShadowVolumePass, and DrawShadowQuad last. The passes share nothing but device render states
 * and the stencil contents, which no function here clears.
 */
#include "common/directx/ShadowVolume.h"

#include "common/Errors.h"
#include "platform/d3d/Formats.h"
#include "platform/d3dx/Math.h"
#include "platform/d3dx/MeshBuilder.h"

#include <cstring>
#include <memory>

namespace d3d = platform::d3d;
namespace d3dx = platform::d3dx;
using d3d::RenderState;

namespace
{
// The shadow pieces report under the mesh source's name and its line numbers.
void Check(d3d::Result result, int line)
{
    if (d3d::Failed(result))
        RaiseFatalError(String(d3d::ResultName(result)), "Mesh", line);
}

void SetState(Graphics& graphics, RenderState state, uint32_t value, int line)
{
    Check(graphics.GetDevice()->SetRenderState(state, value), line);
}

const VertexFormat& PositionFormat()
{
    return VertexFormat::Table[6]; // position only, 12 bytes
}

const VertexFormat& QuadFormat()
{
    return VertexFormat::Table[0]; // pre-transformed, diffuse and specular, 24 bytes
}

struct QuadVertex
{
    float x, y, z, rhw;
    uint32_t diffuse;
    uint32_t specular;
};
// The draw call steps by the format's stride, so a larger struct would misplace every vertex after
// the first: 4 floats and 2 colours give 16 + 8 = 24.
static_assert(sizeof(QuadVertex) == 24, "the quad's vertices are 24 bytes");
} // namespace

// ---- ShadowMesh

bool ShadowMesh::Load(const void* data, size_t size, d3d::Device* device)
{
    std::vector<d3dx::ExtendedMaterial> materials;
    std::unique_ptr<d3dx::Mesh> mesh;
    if (d3dx::LoadMeshFromXInMemory(data, size, 0, device, materials, mesh) != d3d::Result::Ok || !mesh)
        return false;
    materials.clear();
    // The faces are kept as 16-bit indices, which cannot reach every vertex of a wider mesh.
    if (mesh->Uses32BitIndices())
        return false;

    const uint32_t faceCount = mesh->GetNumFaces();
    void* indices = nullptr;
    Check(mesh->LockIndexBuffer(d3d::LockFlag::ReadOnly, &indices), 2222);
    std::vector<uint16_t> newFaces(size_t(faceCount) * 3);
    // Three 16-bit indices make 6 bytes a face, which holds only because wider meshes were turned
    // away above.
    std::memcpy(newFaces.data(), indices, size_t(faceCount) * 6);
    Check(mesh->UnlockIndexBuffer(), 2230);

    const uint32_t vertexCount = mesh->GetNumVertices();
    const size_t stride = d3d::FvfStride(mesh->GetFvf());
    void* vertices = nullptr;
    Check(mesh->LockVertexBuffer(d3d::LockFlag::ReadOnly, &vertices), 2240);
    std::vector<Vec3> newPositions(vertexCount);
    const uint8_t* vertex = static_cast<const uint8_t*>(vertices);
    // Copies just the leading position of each vertex; the stride steps over whatever else the
    // mesh's format carries.
    for (uint32_t i = 0; i < vertexCount; ++i, vertex += stride)
        std::memcpy(&newPositions[i], vertex, 12);
    Check(mesh->UnlockVertexBuffer(), 2253);

    // The members change only here, so a load that returns false leaves the earlier mesh in place.
    faces = std::move(newFaces);
    positions = std::move(newPositions);
    return true;
}

// ---- ShadowVolume

ShadowVolume::~ShadowVolume()
{
    Release();
}

void ShadowVolume::Release()
{
    vertexBuffer.Clear();
}

// Toggles an edge: a new one is appended, one already listed in either direction is removed. An
// edge shared by two selected faces therefore cancels out, and the outline remains. Edges match by
// index, so duplicated vertices at the same position do not cancel. The caller provides the room.
void ShadowVolume::AddEdge(uint16_t* edges, int& count, uint16_t a, uint16_t b)
{
    for (int i = 0; i < count; ++i)
    {
        const uint16_t first = edges[2 * i], second = edges[2 * i + 1];
        if ((first == a && second == b) || (first == b && second == a))
        {
            // The last edge fills the gap, so order is not kept. With (1,2), (2,3), (3,1) listed,
            // adding (2,1) leaves (3,1), (2,3).
            if (count > 1)
            {
                edges[2 * i] = edges[2 * (count - 1)];
                edges[2 * i + 1] = edges[2 * (count - 1) + 1];
            }
            --count;
            return;
        }
    }
    edges[2 * count] = a;
    edges[2 * count + 1] = b;
    ++count;
}

bool ShadowVolume::Build(Graphics& graphics, const ShadowMesh& mesh, const Vec3& lightDirection, float length)
{
    const int faceCount = mesh.GetFaceCount();
    if (faceCount == 0)
    {
        vertexBuffer.Clear();
        return false;
    }
    // Room for the worst case, where no edge cancels: 3 edges of 2 indices for each face. AddEdge
    // relies on this, as it checks no bound.
    std::vector<uint16_t> edges(size_t(faceCount) * 6);
    int count = 0;
    for (int f = 0; f < faceCount; ++f)
    {
        const uint16_t i = mesh.faces[3 * f], j = mesh.faces[3 * f + 1], k = mesh.faces[3 * f + 2];
        const Vec3& p = mesh.positions[i];
        const Vec3& q = mesh.positions[j];
        const Vec3& r = mesh.positions[k];
        const Vec3 normal = platform::Vector3Cross(r - q, q - p);
        // The cross product runs against the usual order: p (0,0,0), q (1,0,0), r (0,1,0) give
        // (0,0,-1), so a light direction of (0,0,-1) selects the face. Zero passes too, which
        // takes in edge-on and degenerate faces.
        if (platform::Vector3Dot(normal, lightDirection) >= 0.0f)
        {
            AddEdge(edges.data(), count, i, j);
            AddEdge(edges.data(), count, j, k);
            AddEdge(edges.data(), count, k, i);
        }
    }

    vertexBuffer.Create(graphics, 0, PositionFormat(), 6 * count, true, true, false);
    // The result can be ignored, since SetVertex falls back to the staging copy when nothing is
    // mapped.
    vertexBuffer.Lock();
    const Vec3 offset = lightDirection * length;
    for (int e = 0; e < count; ++e)
    {
        const Vec3& near0 = mesh.positions[edges[2 * e]];
        const Vec3& near1 = mesh.positions[edges[2 * e + 1]];
        const Vec3 far0 = near0 + offset;
        const Vec3 far1 = near1 + offset;
        // Triangles (E, F', F) and (E, E', F').
        const Vec3* corners[6] = {&near0, &far1, &near1, &near0, &far0, &far1};
        // Each edge owns six consecutive vertices; edge 2 fills 12 to 17.
        for (int c = 0; c < 6; ++c)
            vertexBuffer.SetVertex(6 * e + c, corners[c]);
    }
    vertexBuffer.Unlock();
    return true;
}

void ShadowVolume::Draw()
{
    vertexBuffer.Draw(PrimitiveDesc::TriangleList);
}

// ---- passes

void BeginShadowVolumePass(Graphics& graphics, bool firstPass)
{
    if (firstPass)
    {
        // The walls must leave depth and colour untouched, or they would hide later walls and show
        // on screen.
        SetState(graphics, RenderState::ZWriteEnable, 0, 2400);
        SetState(graphics, RenderState::StencilEnable, 1, 2401);
        SetState(graphics, RenderState::ShadeMode, d3d::Shade::Flat, 2404);
        SetState(graphics, RenderState::ColorWriteEnable, 0, 2405);
        SetState(graphics, RenderState::StencilFunc, d3d::Cmp::Always, 2410);
        SetState(graphics, RenderState::StencilZFail, d3d::StencilOp::Keep, 2411);
        SetState(graphics, RenderState::StencilFail, d3d::StencilOp::Keep, 2412);
        SetState(graphics, RenderState::StencilRef, 1, 2414);
        SetState(graphics, RenderState::StencilMask, 0xFFFFFFFFu, 2415);
        SetState(graphics, RenderState::StencilWriteMask, 0xFFFFFFFFu, 2416);
        // Adds one where a wall passes the depth test. A point inside the volume has only the
        // front wall before it and stays at 1; a point beyond it also has the back wall before it
        // and returns to 0 in the second pass.
        SetState(graphics, RenderState::StencilPass, d3d::StencilOp::Incr, 2421);
    }
    else
    {
        // The back faces now.
        SetState(graphics, RenderState::CullMode, d3d::Cull::CW, 2425);
        // All other stencil states carry over from the first pass, so this branch cannot be used
        // alone.
        SetState(graphics, RenderState::StencilPass, d3d::StencilOp::Decr, 2426);
    }
}

void EndShadowVolumePass(Graphics& graphics)
{
    SetState(graphics, RenderState::ZWriteEnable, 1, 2446);
    SetState(graphics, RenderState::StencilEnable, 0, 2447);
    SetState(graphics, RenderState::ShadeMode, d3d::Shade::Gouraud, 2448);
    SetState(graphics, RenderState::ColorWriteEnable, d3d::ColorWrite::All, 2449);
    // The first pass sets no cull mode itself, so the next volume depends on this being put back.
    SetState(graphics, RenderState::CullMode, d3d::Cull::CCW, 2450);
}

// Blends the colour over the viewport wherever the walls left a count, weighted by the colour's
// alpha. The stencil mask is not set here and stays as the volume pass left it.
void DrawShadowQuad(Graphics& graphics, const ViewportDesc& viewport, Color colour)
{
    SetState(graphics, RenderState::ZEnable, d3d::ZBuffer::False, 2464);
    SetState(graphics, RenderState::ZWriteEnable, 0, 2465);
    SetState(graphics, RenderState::StencilEnable, 1, 2466);
    SetState(graphics, RenderState::AlphaBlendEnable, 1, 2467);
    SetState(graphics, RenderState::SrcBlend, d3d::Blend::SrcAlpha, 2468);
    SetState(graphics, RenderState::DestBlend, d3d::Blend::InvSrcAlpha, 2469);
    SetState(graphics, RenderState::StencilRef, 1, 2472);
    // Drawn where 1 <= the stencil value.
    SetState(graphics, RenderState::StencilFunc, d3d::Cmp::LessEqual, 2473);
    SetState(graphics, RenderState::StencilPass, d3d::StencilOp::Keep, 2474);

    const float left = float(viewport.x), top = float(viewport.y);
    const float right = left + float(viewport.width), bottom = top + float(viewport.height);
    const uint32_t black = 0xFF000000u;
    const QuadVertex quad[4] = {
        {left, top, 0.0f, 0.0f, colour.argb, black},
        {right, top, 0.0f, 0.0f, colour.argb, black},
        {left, bottom, 0.0f, 0.0f, colour.argb, black},
        {right, bottom, 0.0f, 0.0f, colour.argb, black},
    };
    d3d::Device& device = *graphics.GetDevice();
    Check(device.SetVertexShader(QuadFormat().fvf), 2484);
    Check(device.DrawPrimitiveUP(d3d::PrimitiveType::TriangleStrip, 2, quad, uint32_t(QuadFormat().stride)),
          2485);

    // These are fixed values, not the caller's earlier ones; the blend factors and the stencil
    // function keep what was set above.
    SetState(graphics, RenderState::ZEnable, d3d::ZBuffer::True, 2487);
    SetState(graphics, RenderState::ZWriteEnable, 1, 2488);
    SetState(graphics, RenderState::StencilEnable, 0, 2489);
    SetState(graphics, RenderState::AlphaBlendEnable, 0, 2490);
}

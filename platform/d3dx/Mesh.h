#pragma once
// A triangle mesh: vertices of one flexible vertex format, 16- or 32-bit
// indices, one attribute id per face and the attribute table that groups
// faces of one id into a subset. The data lives on the CPU; device buffers
// (managed pool, so they survive a reset) are made at the first draw and
// refreshed after a lock that may have written.

#include "platform/d3d/Device.h"
#include "platform/d3dx/MathTypes.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace platform::d3dx
{

using d3d::Result;

// Option bits of a mesh.
struct MeshOption
{
    static constexpr uint32_t Use32BitIndices = 0x001;
    static constexpr uint32_t SystemMemory = 0x010;
    static constexpr uint32_t Managed = 0x020;
    static constexpr uint32_t WriteOnly = 0x040;
    static constexpr uint32_t Dynamic = 0x080;
};

// The faces [faceStart, faceStart + faceCount) share attribId and use only
// the vertices [vertexStart, vertexStart + vertexCount).
struct AttributeRange
{
    uint32_t attribId = 0;
    uint32_t faceStart = 0;
    uint32_t faceCount = 0;
    uint32_t vertexStart = 0;
    uint32_t vertexCount = 0;
};

class Mesh
{
  public:
    // InvalidCall for an invalid or pre-transformed format, no faces or
    // vertices, or more vertices than 16-bit indices reach without
    // MeshOption::Use32BitIndices. `device` may be null (no drawing).
    static Result Create(uint32_t faceCount, uint32_t vertexCount, uint32_t options, uint32_t fvf,
                         d3d::Device* device, std::unique_ptr<Mesh>& mesh);

    uint32_t GetFvf() const { return fvf; }
    uint32_t GetOptions() const { return options; }
    uint32_t GetNumVertices() const { return vertexCount; }
    uint32_t GetNumFaces() const { return faceCount; }
    uint32_t GetNumBytesPerVertex() const { return stride; }
    bool Uses32BitIndices() const { return wideIndices; }
    d3d::Device* GetDevice() const { return device; }

    // Locks hand out the whole buffer. Without LockFlag::ReadOnly the device
    // copy is refreshed at the next draw. Unlocking what is not locked fails.
    Result LockVertexBuffer(uint32_t flags, void** data);
    Result UnlockVertexBuffer();
    Result LockIndexBuffer(uint32_t flags, void** data);
    Result UnlockIndexBuffer();
    Result LockAttributeBuffer(uint32_t flags, uint32_t** data);
    Result UnlockAttributeBuffer();

    // Read access without a lock.
    const uint8_t* GetVertexData() const { return vertices.data(); }
    Vector3 GetPosition(uint32_t vertex) const;
    uint32_t GetIndex(uint32_t face, uint32_t corner) const;
    uint32_t GetAttribute(uint32_t face) const { return attributes[face]; }

    const std::vector<AttributeRange>& GetAttributeTable() const { return attributeTable; }
    void SetAttributeTable(std::vector<AttributeRange> table) { attributeTable = std::move(table); }
    // Orders the faces by attribute id (keeping the order within one id)
    // and rebuilds the attribute table from them.
    void SortFacesByAttribute();

    // The same mesh in another vertex format: members both formats have are
    // copied, new ones are zero. InvalidCall as Create.
    Result CloneMeshFvf(uint32_t newOptions, uint32_t newFvf, d3d::Device* newDevice,
                        std::unique_ptr<Mesh>& clone) const;

    // Draws the subset whose attribute id is `attribId` (nothing when the
    // table has none) as an indexed triangle list on the mesh's device.
    Result DrawSubset(uint32_t attribId);

  private:
    Mesh() = default;
    Result Upload();

    uint32_t fvf = 0;
    uint32_t options = 0;
    uint32_t stride = 0;
    uint32_t vertexCount = 0;
    uint32_t faceCount = 0;
    bool wideIndices = false;
    d3d::Device* device = nullptr;
    std::vector<uint8_t> vertices;
    std::vector<uint8_t> indices;
    std::vector<uint32_t> attributes;
    std::vector<AttributeRange> attributeTable;
    int vertexLocks = 0;
    int indexLocks = 0;
    int attributeLocks = 0;
    bool deviceStale = true;
    std::shared_ptr<d3d::VertexBuffer> deviceVertices;
    std::shared_ptr<d3d::IndexBuffer> deviceIndices;
};

// Box around every vertex position; false for a mesh without vertices.
bool ComputeMeshBoundingBox(const Mesh& mesh, Vector3& min, Vector3& max);

struct IntersectInfo
{
    uint32_t face = 0;
    // Barycentric: the hit is v0 + u (v1 - v0) + v (v2 - v0).
    float u = 0.0f;
    float v = 0.0f;
    float distance = 0.0f; // along the direction, in its units
};

// The nearest triangle the ray from `origin` along `direction` meets (either
// side, distance >= 0). False when none does.
bool IntersectMesh(const Mesh& mesh, const Vector3& origin, const Vector3& direction, IntersectInfo& hit);

} // namespace platform::d3dx

/*
 * Keeps a triangle mesh as byte arrays on the CPU and copies them to device buffers only when a
 * subset is drawn. Writers lock a buffer, fill it through the returned pointer and unlock; a
 * vertex or index lock without the read-only flag marks the device copy stale, so the next draw
 * with faces to show uploads it again. Draws go through the attribute table, which is empty after
 * Create: faces must be sorted or a table set before DrawSubset shows anything. The free functions
 * at the end read the CPU arrays and need neither lock nor device.
 */
#include "platform/d3dx/Mesh.h"

#include "platform/d3d/Formats.h"
#include "platform/d3dx/Math.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

namespace platform::d3dx
{

namespace
{

// Accepts a format only if it decodes, has a position and is not pre-transformed. GetPosition and
// CloneMeshFvf rely on this: both take the first 12 bytes of a vertex to be x, y, z.
bool UsableFvf(uint32_t fvf)
{
    const d3d::FvfLayout layout = d3d::DecodeFvf(fvf);
    return layout.valid && !layout.rhw && (fvf & d3d::Fvf::PositionMask) != 0;
}

} // namespace

Result Mesh::Create(uint32_t faceCount, uint32_t vertexCount, uint32_t options, uint32_t fvf,
                    d3d::Device* device, std::unique_ptr<Mesh>& mesh)
{
    if (!UsableFvf(fvf) || faceCount == 0 || vertexCount == 0)
        return Result::InvalidCall;
    const bool wide = (options & MeshOption::Use32BitIndices) != 0;
    if (!wide && vertexCount > 0x10000)
        return Result::InvalidCall;
    // Sizes that overflow the buffers' 32-bit lengths cannot be made.
    const uint32_t stride = d3d::FvfStride(fvf);
    // The products are taken in 64 bits, as in 32 bits they could wrap and pass the test. A face
    // takes 3 * 2 = 6 bytes with 16-bit indices and 12 with 32-bit ones. Upload later casts both
    // sizes to uint32_t without another check.
    if (uint64_t(vertexCount) * stride > UINT32_MAX || uint64_t(faceCount) * 3 * (wide ? 4 : 2) > UINT32_MAX)
        return Result::OutOfMemory;
    std::unique_ptr<Mesh> made(new Mesh());
    made->fvf = fvf;
    made->options = options;
    made->stride = stride;
    made->vertexCount = vertexCount;
    made->faceCount = faceCount;
    made->wideIndices = wide;
    made->device = device;
    // The zero fill matters: a new mesh has all its faces in attribute 0, and a clone relies on
    // the zeros for members its source format lacks.
    made->vertices.assign(size_t(vertexCount) * stride, 0);
    made->indices.assign(size_t(faceCount) * 3 * (wide ? 4 : 2), 0);
    made->attributes.assign(faceCount, 0);
    mesh = std::move(made);
    return Result::Ok;
}

namespace
{

// Locks are counted, not exclusive: a buffer may be locked several times, and each successful lock
// needs its own unlock. A null data pointer fails without being counted.
Result LockBuffer(int& locks, void* buffer, void** data)
{
    if (!data)
        return Result::InvalidCall;
    *data = buffer;
    ++locks;
    return Result::Ok;
}

Result UnlockBuffer(int& locks)
{
    if (locks == 0)
        return Result::InvalidCall;
    --locks;
    return Result::Ok;
}

} // namespace

Result Mesh::LockVertexBuffer(uint32_t flags, void** data)
{
    if ((flags & d3d::LockFlag::ReadOnly) == 0)
        deviceStale = true;
    return LockBuffer(vertexLocks, vertices.data(), data);
}

Result Mesh::UnlockVertexBuffer()
{
    return UnlockBuffer(vertexLocks);
}

Result Mesh::LockIndexBuffer(uint32_t flags, void** data)
{
    if ((flags & d3d::LockFlag::ReadOnly) == 0)
        deviceStale = true;
    return LockBuffer(indexLocks, indices.data(), data);
}

Result Mesh::UnlockIndexBuffer()
{
    return UnlockBuffer(indexLocks);
}

// Attribute ids are not uploaded, so this lock ignores its flags and leaves deviceStale alone.
// Changed ids reach DrawSubset only once SortFacesByAttribute or SetAttributeTable has renewed the
// table.
Result Mesh::LockAttributeBuffer(uint32_t, uint32_t** data)
{
    return LockBuffer(attributeLocks, attributes.data(), reinterpret_cast<void**>(data));
}

Result Mesh::UnlockAttributeBuffer()
{
    return UnlockBuffer(attributeLocks);
}

Vector3 Mesh::GetPosition(uint32_t vertex) const
{
    Vector3 p;
    std::memcpy(&p, vertices.data() + size_t(vertex) * stride, sizeof p);
    return p;
}

uint32_t Mesh::GetIndex(uint32_t face, uint32_t corner) const
{
    const size_t i = size_t(face) * 3 + corner;
    if (wideIndices)
    {
        uint32_t v;
        std::memcpy(&v, indices.data() + i * 4, 4);
        return v;
    }
    uint16_t v;
    std::memcpy(&v, indices.data() + i * 2, 2);
    return v;
}

// Sorts a list of face numbers, then moves indices and attributes together in that order.
// Attributes 2, 0, 2 give the order 1, 0, 2 and two ranges: id 0 with face 0, id 2 with faces 1
// and 2. Both arrays are swapped for new ones, so pointers from earlier index or attribute locks
// must not be used afterwards.
void Mesh::SortFacesByAttribute()
{
    std::vector<uint32_t> order(faceCount);
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(),
                     [this](uint32_t a, uint32_t b) { return attributes[a] < attributes[b]; });
    const size_t faceBytes = wideIndices ? 12 : 6;
    std::vector<uint8_t> sortedIndices(indices.size());
    std::vector<uint32_t> sortedAttributes(faceCount);
    for (uint32_t f = 0; f < faceCount; ++f)
    {
        std::memcpy(sortedIndices.data() + f * faceBytes, indices.data() + order[f] * faceBytes, faceBytes);
        sortedAttributes[f] = attributes[order[f]];
    }
    indices.swap(sortedIndices);
    attributes.swap(sortedAttributes);
    deviceStale = true;

    attributeTable.clear();
    for (uint32_t f = 0; f < faceCount; ++f)
    {
        uint32_t lo = UINT32_MAX, hi = 0;
        for (uint32_t c = 0; c < 3; ++c)
        {
            lo = std::min(lo, GetIndex(f, c));
            hi = std::max(hi, GetIndex(f, c));
        }
        if (attributeTable.empty() || attributeTable.back().attribId != attributes[f])
        {
            AttributeRange range;
            range.attribId = attributes[f];
            range.faceStart = f;
            range.vertexStart = lo;
            range.vertexCount = hi - lo + 1;
            attributeTable.push_back(range);
        }
        AttributeRange& range = attributeTable.back();
        ++range.faceCount;
        // The end is taken before vertexStart moves, or the count would be measured from the wrong
        // start. A range over vertices 4 to 6 that meets a face using 2 to 5 gets end 7, start 2
        // and count 5.
        const uint32_t end = std::max(range.vertexStart + range.vertexCount, hi + 1);
        range.vertexStart = std::min(range.vertexStart, lo);
        range.vertexCount = end - range.vertexStart;
    }
}

Result Mesh::CloneMeshFvf(uint32_t newOptions, uint32_t newFvf, d3d::Device* newDevice,
                          std::unique_ptr<Mesh>& clone) const
{
    std::unique_ptr<Mesh> made;
    Result r = Create(faceCount, vertexCount, newOptions, newFvf, newDevice, made);
    if (r != Result::Ok)
        return r;
    const d3d::FvfLayout from = d3d::DecodeFvf(fvf), to = d3d::DecodeFvf(newFvf);
    for (uint32_t v = 0; v < vertexCount; ++v)
    {
        const uint8_t* src = vertices.data() + size_t(v) * stride;
        uint8_t* dst = made->vertices.data() + size_t(v) * made->stride;
        // Blend weights follow the position directly, so one copy takes both. With 1 and 3 weights
        // it is 12 + 4 * 1 = 16 bytes.
        std::memcpy(dst, src, 12 + 4 * std::min(from.blendWeights, to.blendWeights));
        // An offset is negative when the format lacks the member; the target then keeps its zeros.
        auto copy = [&](int32_t a, int32_t b, size_t bytes)
        {
            if (a >= 0 && b >= 0)
                std::memcpy(dst + b, src + a, bytes);
        };
        copy(from.normal, to.normal, 12);
        copy(from.pointSize, to.pointSize, 4);
        copy(from.diffuse, to.diffuse, 4);
        copy(from.specular, to.specular, 4);
        for (uint32_t t = 0; t < std::min(from.texCount, to.texCount); ++t)
            copy(from.texOffset[t], to.texOffset[t], 4 * std::min(from.texSize[t], to.texSize[t]));
    }
    for (uint32_t f = 0; f < faceCount; ++f)
        for (uint32_t c = 0; c < 3; ++c)
        {
            const uint32_t index = GetIndex(f, c);
            const size_t i = size_t(f) * 3 + c;
            if (made->wideIndices)
                std::memcpy(made->indices.data() + i * 4, &index, 4);
            else
            {
                const uint16_t narrow = uint16_t(index);
                std::memcpy(made->indices.data() + i * 2, &narrow, 2);
            }
        }
    made->attributes = attributes;
    made->attributeTable = attributeTable;
    clone = std::move(made);
    return Result::Ok;
}

// Creates the device buffers that do not exist yet, then copies both arrays whole. Each step runs
// only if the earlier ones succeeded, and deviceStale is cleared last, so a failed upload is tried
// again at the next draw. The device must not be null, which DrawSubset has checked.
Result Mesh::Upload()
{
    Result r = Result::Ok;
    if (!deviceVertices)
        r = device->CreateVertexBuffer(uint32_t(vertices.size()), d3d::Usage::WriteOnly, fvf,
                                       d3d::Pool::Managed, deviceVertices);
    if (r == Result::Ok && !deviceIndices)
        r = device->CreateIndexBuffer(uint32_t(indices.size()), d3d::Usage::WriteOnly,
                                      wideIndices ? d3d::Format::Index32 : d3d::Format::Index16,
                                      d3d::Pool::Managed, deviceIndices);
    void* p = nullptr;
    if (r == Result::Ok && (r = deviceVertices->Lock(0, 0, &p, 0)) == Result::Ok)
    {
        std::memcpy(p, vertices.data(), vertices.size());
        r = deviceVertices->Unlock();
    }
    if (r == Result::Ok && (r = deviceIndices->Lock(0, 0, &p, 0)) == Result::Ok)
    {
        std::memcpy(p, indices.data(), indices.size());
        r = deviceIndices->Unlock();
    }
    if (r == Result::Ok)
        deviceStale = false;
    return r;
}

Result Mesh::DrawSubset(uint32_t attribId)
{
    if (!device)
        return Result::InvalidCall;
    const AttributeRange* range = nullptr;
    // The first range with the id wins. Sorting makes one range per id, but SetAttributeTable
    // takes a table unchecked.
    for (const AttributeRange& a : attributeTable)
        if (a.attribId == attribId)
        {
            range = &a;
            break;
        }
    if (!range || range->faceCount == 0)
        return Result::Ok;
    Result r = deviceStale || !deviceVertices || !deviceVertices->IsValid() ? Upload() : Result::Ok;
    if (r == Result::Ok)
        r = device->SetStreamSource(0, deviceVertices, stride);
    if (r == Result::Ok)
        r = device->SetVertexShader(fvf);
    if (r == Result::Ok)
        r = device->SetIndices(deviceIndices, 0);
    if (r == Result::Ok)
        r = device->DrawIndexedPrimitive(d3d::PrimitiveType::TriangleList, range->vertexStart,
                                         range->vertexCount, range->faceStart * 3, range->faceCount);
    return r;
}

bool ComputeMeshBoundingBox(const Mesh& mesh, Vector3& min, Vector3& max)
{
    return ComputeBoundingBox(mesh.GetVertexData(), mesh.GetNumVertices(), mesh.GetNumBytesPerVertex(), &min,
                              &max);
}

// Moller-Trumbore test on each face in turn: solves origin + t * direction = p0 + u * e1 + v * e2.
// The hit is written only for a face that passes every test, so it is untouched when the result is
// false.
bool IntersectMesh(const Mesh& mesh, const Vector3& origin, const Vector3& direction, IntersectInfo& hit)
{
    bool found = false;
    for (uint32_t f = 0; f < mesh.GetNumFaces(); ++f)
    {
        const Vector3 p0 = mesh.GetPosition(mesh.GetIndex(f, 0));
        const Vector3 e1 = Vector3Subtract(mesh.GetPosition(mesh.GetIndex(f, 1)), p0);
        const Vector3 e2 = Vector3Subtract(mesh.GetPosition(mesh.GetIndex(f, 2)), p0);
        const Vector3 pv = Vector3Cross(direction, e2);
        const float det = Vector3Dot(e1, pv);
        if (!(std::fabs(det) >= 1e-12f))
            continue; // parallel to the plane, a degenerate face, or not a number
        const float inv = 1.0f / det;
        const Vector3 tv = Vector3Subtract(origin, p0);
        const float u = Vector3Dot(tv, pv) * inv;
        if (!(u >= 0.0f && u <= 1.0f))
            continue;
        const Vector3 qv = Vector3Cross(tv, e1);
        const float v = Vector3Dot(direction, qv) * inv;
        if (!(v >= 0.0f && u + v <= 1.0f))
            continue;
        const float t = Vector3Dot(e2, qv) * inv;
        // An equal distance does not replace the hit, so of two faces equally far the lower face
        // number stays. hit.distance is read only after found is set, so the caller need not
        // initialise it.
        if (!(t >= 0.0f) || (found && t >= hit.distance))
            continue;
        found = true;
        hit.face = f;
        hit.u = u;
        hit.v = v;
        hit.distance = t;
    }
    return found;
}

} // namespace platform::d3dx

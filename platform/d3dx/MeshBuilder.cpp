/*
 * Turns parsed X file objects into meshes: one Mesh object into a skin mesh, or the meshes found
 * in a file into a single merged one. Builder reads a Mesh object and its children into MeshData,
 * still as polygons with separate position and normal indices. LoadSkinMeshFromXof then splits
 * vertices that need several normals, cuts polygons into triangles and sorts the faces by
 * material. LoadMeshFromXInMemory walks the frames, runs that step for each mesh, applies the
 * frame transforms and joins the parts. Apart from the error text, the caller's outputs are set
 * only on success.
 */
#include "platform/d3dx/MeshBuilder.h"

#include "platform/d3d/DeviceEnums.h"
#include "platform/d3d/Formats.h"
#include "platform/d3dx/Math.h"
#include "platform/d3dx/XFileRecords.h"

#include <cstring>
#include <unordered_map>

namespace platform::d3dx
{

namespace
{

struct Polygon
{
    uint32_t firstCorner; // into the corner lists
    uint32_t cornerCount;
};

// Holds what Builder has read, still indexed as in the file. Entry c of corners and of
// cornerNormals belongs to the same polygon corner, and a polygon finds its span in both through
// firstCorner.
struct MeshData
{
    std::vector<Vector3> positions;
    std::vector<Polygon> polygons;
    std::vector<uint32_t> corners; // position of each polygon corner
    std::vector<Vector3> normals;
    std::vector<uint32_t> cornerNormals; // empty without normals
    std::vector<float> texCoords;        // 2 per position; empty without
    std::vector<uint32_t> polygonMaterials;
    std::vector<ExtendedMaterial> materials;
    bool hasMaterialList = false;
    std::vector<Bone> bones;
};

// Each Read method fills its part of MeshData, or stores a message and returns false. After a
// failure MeshData may be half filled and has to be dropped.
class Builder
{
  public:
    explicit Builder(std::string* message) : error(message) {}

    // The result is false in every case, so a reader can end with it directly. The message pointer
    // may be null.
    bool Fail(const char* what)
    {
        if (error)
            *error = what;
        return false;
    }

    // Face lists: a count, then per face its corner count and corners.
    bool ReadFaces(XValueReader& values, uint32_t indexLimit, std::vector<Polygon>& polygons,
                   std::vector<uint32_t>& corners)
    {
        uint32_t count = 0;
        // Each face takes at least one value, so a count above the values left cannot be right.
        // Testing it here keeps reserve from asking for memory the data could never fill.
        if (!values.ReadUInt32(count) || count > values.GetRemaining())
            return Fail("face list longer than its data");
        polygons.reserve(count);
        for (uint32_t f = 0; f < count; ++f)
        {
            uint32_t n = 0;
            if (!values.ReadUInt32(n) || n > values.GetRemaining())
                return Fail("face longer than its data");
            polygons.push_back({uint32_t(corners.size()), n});
            for (uint32_t c = 0; c < n; ++c)
            {
                uint32_t index = 0;
                if (!values.ReadUInt32(index))
                    return Fail("malformed face");
                // Later code uses these indices on positions and normals without another test. As
                // indexLimit is a uint32_t, a stored index is also never UINT32_MAX, which marks a
                // vertex without a normal further down.
                if (index >= indexLimit)
                    return Fail("face index out of range");
                corners.push_back(index);
            }
        }
        return true;
    }

    bool ReadVectors(XValueReader& values, std::vector<Vector3>& out)
    {
        uint32_t count = 0;
        // The product needs 64 bits: in 32 bits a count of 0x55555556 times 3 would wrap to 2 and
        // pass.
        if (!values.ReadUInt32(count) || uint64_t(count) * 3 > values.GetRemaining())
            return Fail("vector list longer than its data");
        out.resize(count);
        for (Vector3& v : out)
            if (!values.ReadFloats(&v.x, 3))
                return Fail("malformed vector");
        return true;
    }

    // Normals bring their own face list, which must mirror the mesh's: as many faces, with as many
    // corners in each. That is what lets the two flat corner lists run in parallel, so the
    // polygons read here can be dropped. The faces of the mesh must have been read before.
    bool ReadNormals(const XFileData& data, MeshData& mesh)
    {
        XValueReader values = data.GetValues();
        std::vector<Polygon> polygons;
        std::vector<uint32_t> corners;
        if (!ReadVectors(values, mesh.normals) ||
            !ReadFaces(values, uint32_t(mesh.normals.size()), polygons, corners))
            return false;
        if (polygons.size() != mesh.polygons.size())
            return Fail("normal faces do not match the faces");
        for (size_t f = 0; f < polygons.size(); ++f)
            if (polygons[f].cornerCount != mesh.polygons[f].cornerCount)
                return Fail("normal face corners do not match the face");
        mesh.cornerNormals = std::move(corners);
        return true;
    }

    // Wants one u, v pair per position. Fewer are an error; surplus pairs are read and then cut
    // off.
    bool ReadTexCoords(const XFileData& data, MeshData& mesh)
    {
        XValueReader values = data.GetValues();
        uint32_t count = 0;
        if (!values.ReadUInt32(count) || count < mesh.positions.size() ||
            uint64_t(count) * 2 > values.GetRemaining())
            return Fail("texture coordinates do not match the vertices");
        mesh.texCoords.resize(size_t(count) * 2);
        if (!values.ReadFloats(mesh.texCoords.data(), mesh.texCoords.size()))
            return Fail("malformed texture coordinates");
        mesh.texCoords.resize(mesh.positions.size() * 2);
        return true;
    }

    // The 11 floats are four of diffuse, the power, three of specular and three of emissive. The
    // last two have no alpha in the data and get 1; ambient is not in it at all and becomes zero.
    // The first TextureFilename child is used and later ones are ignored.
    bool ReadMaterial(const XFileData& data, ExtendedMaterial& out)
    {
        XValueReader values = data.GetValues();
        float v[11];
        if (!values.ReadFloats(v, 11))
            return Fail("malformed material");
        out.material.diffuse = {v[0], v[1], v[2], v[3]};
        out.material.ambient = {0.0f, 0.0f, 0.0f, 0.0f};
        out.material.power = v[4];
        out.material.specular = {v[5], v[6], v[7], 1.0f};
        out.material.emissive = {v[8], v[9], v[10], 1.0f};
        for (size_t i = 0; i < data.GetChildCount(); ++i)
        {
            const XFileData* child = data.GetChild(i).data;
            if (child && child->GetTemplateName() == "TextureFilename")
            {
                std::string_view name;
                XValueReader text = child->GetValues();
                if (!text.ReadString(name))
                    return Fail("malformed texture file name");
                out.textureFilename = std::string(name);
                break;
            }
        }
        return true;
    }

    bool ReadMaterialList(const XFileData& data, MeshData& mesh)
    {
        XValueReader values = data.GetValues();
        uint32_t count = 0, indexCount = 0;
        if (!values.ReadUInt32(count) || !values.ReadUInt32(indexCount) || indexCount > values.GetRemaining())
            return Fail("malformed material list");
        // Every face gets an entry, however long the list is. With 4 faces and the indices 0, 2
        // they become 0, 2, 2, 2; indices beyond the last face are checked but not stored.
        mesh.polygonMaterials.assign(mesh.polygons.size(), 0);
        uint32_t last = 0;
        for (uint32_t f = 0; f < indexCount; ++f)
        {
            if (!values.ReadUInt32(last) || last >= count)
                return Fail("material index out of range");
            if (f < mesh.polygonMaterials.size())
                mesh.polygonMaterials[f] = last;
        }
        // Faces past the list keep the last material it names.
        for (size_t f = indexCount; f < mesh.polygonMaterials.size(); ++f)
            mesh.polygonMaterials[f] = last;
        // Stops once count materials are read, so further Material children are ignored.
        for (size_t i = 0; i < data.GetChildCount() && mesh.materials.size() < count; ++i)
        {
            const XFileData* child = data.GetChild(i).data;
            if (!child || child->GetTemplateName() != "Material")
                continue;
            mesh.materials.emplace_back();
            if (!ReadMaterial(*child, mesh.materials.back()))
                return false;
        }
        if (mesh.materials.size() < count)
            return Fail("fewer materials than the material list counts");
        mesh.hasMaterialList = true;
        return true;
    }

    // Reads one bone: its name, a count, that many vertex numbers, as many weights and a 16-float
    // offset matrix. The numbers mean positions of the file, before vertices are split by normal.
    // The count is checked against the data left before the two vectors are sized by it.
    bool ReadSkinWeights(const XFileData& data, MeshData& mesh)
    {
        XValueReader values = data.GetValues();
        Bone bone;
        std::string_view name;
        uint32_t count = 0;
        if (!values.ReadString(name) || !values.ReadUInt32(count) ||
            uint64_t(count) * 2 > values.GetRemaining())
            return Fail("malformed skin weights");
        bone.name = std::string(name);
        bone.positions.resize(count);
        bone.weights.resize(count);
        for (uint32_t& p : bone.positions)
            if (!values.ReadUInt32(p) || p >= mesh.positions.size())
                return Fail("skin weight vertex out of range");
        float m[16];
        if (!values.ReadFloats(bone.weights.data(), count) || !values.ReadFloats(m, 16))
            return Fail("malformed skin weights");
        std::memcpy(bone.offset.m, m, sizeof m);
        mesh.bones.push_back(std::move(bone));
        return true;
    }

    // Positions and faces come first because the child readers check themselves against them. Of
    // normals, texture coordinates and material lists the first child is used and later ones are
    // skipped, while each SkinWeights child adds a bone. Children of other kinds are passed over.
    bool Read(const XFileData& data, MeshData& mesh)
    {
        if (data.GetTemplateName() != "Mesh")
            return Fail("not a mesh");
        XValueReader values = data.GetValues();
        if (!ReadVectors(values, mesh.positions) ||
            !ReadFaces(values, uint32_t(mesh.positions.size()), mesh.polygons, mesh.corners))
            return false;
        // Each polygon later counts as cornerCount - 2 triangles, which would wrap around for
        // fewer than two corners and give none for two.
        for (const Polygon& p : mesh.polygons)
            if (p.cornerCount < 3)
                return Fail("face with fewer than three corners");
        bool normals = false, texCoords = false, materials = false;
        for (size_t i = 0; i < data.GetChildCount(); ++i)
        {
            const XFileData* child = data.GetChild(i).data;
            if (!child)
                continue;
            const std::string& kind = child->GetTemplateName();
            bool ok = true;
            if (kind == "MeshNormals" && !normals)
                ok = normals = ReadNormals(*child, mesh);
            else if (kind == "MeshTextureCoords" && !texCoords)
                ok = texCoords = ReadTexCoords(*child, mesh);
            else if (kind == "MeshMaterialList" && !materials)
                ok = materials = ReadMaterialList(*child, mesh);
            else if (kind == "SkinWeights")
                ok = ReadSkinWeights(*child, mesh);
            if (!ok)
                return false;
        }
        return true;
    }

  private:
    std::string* error;
};

ExtendedMaterial DefaultMaterial()
{
    ExtendedMaterial m;
    m.material.diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
    m.material.specular = {0.0f, 0.0f, 0.0f, 1.0f};
    m.material.emissive = {0.0f, 0.0f, 0.0f, 1.0f};
    return m;
}

// The wide argument must match the mesh's Uses32BitIndices, or the writes land at the wrong
// offsets. The narrowing loses nothing as long as the mesh has at most 0x10000 vertices.
void PutIndex(void* indices, bool wide, size_t i, uint32_t value)
{
    if (wide)
        static_cast<uint32_t*>(indices)[i] = value;
    else
        static_cast<uint16_t*>(indices)[i] = uint16_t(value);
}

} // namespace

Result LoadSkinMeshFromXof(const XFileData& meshData, uint32_t options, d3d::Device* device,
                           std::vector<ExtendedMaterial>& materials, std::unique_ptr<SkinMesh>& skinMesh,
                           std::string* error)
{
    MeshData data;
    Builder builder(error);
    if (!builder.Read(meshData, data))
        return Result::InvalidData;
    if (data.polygons.empty())
    {
        builder.Fail("mesh without faces");
        return Result::InvalidData;
    }

    // Vertices: one per file position, then one more for every further
    // normal a position is used with.
    const bool hasNormals = !data.cornerNormals.empty();
    // Vertex p starts as position p, and split vertices are added behind. The list goes to
    // SkinMesh at the end, as the link from each vertex back to the position that the bone weights
    // name.
    std::vector<uint32_t> vertexPositions(data.positions.size());
    for (uint32_t p = 0; p < vertexPositions.size(); ++p)
        vertexPositions[p] = p;
    std::vector<uint32_t> vertexNormals;
    std::vector<uint32_t> cornerVertices(data.corners.size());
    if (hasNormals)
    {
        const uint32_t unset = UINT32_MAX;
        vertexNormals.assign(data.positions.size(), unset);
        std::unordered_map<uint64_t, uint32_t> splits;
        // The first normal met at a position takes that position's own vertex. Each other normal
        // gets one extra vertex, found again through a key with the position in the high and the
        // normal in the low 32 bits. With 8 positions and no splits yet, position 5 used with
        // normals 2, 7, 7 gives vertices 5, 8, 8.
        for (size_t c = 0; c < data.corners.size(); ++c)
        {
            const uint32_t p = data.corners[c], n = data.cornerNormals[c];
            if (vertexNormals[p] == unset)
                vertexNormals[p] = n;
            if (vertexNormals[p] == n)
            {
                cornerVertices[c] = p;
                continue;
            }
            auto [it, added] = splits.emplace(uint64_t(p) << 32 | n, uint32_t(vertexPositions.size()));
            if (added)
            {
                vertexPositions.push_back(p);
                vertexNormals.push_back(n);
            }
            cornerVertices[c] = it->second;
        }
    }
    else
        cornerVertices = data.corners;

    size_t triangles = 0;
    for (const Polygon& p : data.polygons)
        triangles += p.cornerCount - 2;
    // Three indices per face must still be countable in 32 bits.
    if (triangles > UINT32_MAX / 3)
    {
        builder.Fail("too many faces");
        return Result::InvalidData;
    }
    const bool hasTex = !data.texCoords.empty();
    const uint32_t fvf = d3d::Fvf::Xyz | (hasNormals ? d3d::Fvf::Normal : 0) | (hasTex ? d3d::Fvf::Tex1 : 0);
    // Counted after the split, which can push a mesh over the 16-bit limit. The caller's options
    // may hold the bit already, so the index writes below ask the mesh instead of this value.
    const uint32_t wide = vertexPositions.size() > 0x10000 ? MeshOption::Use32BitIndices : 0;
    std::unique_ptr<Mesh> mesh;
    Result r = Mesh::Create(uint32_t(triangles), uint32_t(vertexPositions.size()), options | wide, fvf,
                            device, mesh);
    if (r != Result::Ok)
    {
        builder.Fail("mesh cannot be made");
        return r == Result::OutOfMemory ? r : Result::InvalidData;
    }

    const d3d::FvfLayout layout = d3d::DecodeFvf(fvf);
    uint8_t* vertices = nullptr;
    mesh->LockVertexBuffer(0, reinterpret_cast<void**>(&vertices));
    for (size_t v = 0; v < vertexPositions.size(); ++v)
    {
        uint8_t* dst = vertices + v * layout.stride;
        const uint32_t p = vertexPositions[v];
        std::memcpy(dst, &data.positions[p], 12);
        // A position that no face uses never got a normal; its vertex keeps the zeros from Create.
        if (hasNormals && vertexNormals[v] != UINT32_MAX)
            std::memcpy(dst + layout.normal, &data.normals[vertexNormals[v]], 12);
        if (hasTex)
            std::memcpy(dst + layout.texOffset[0], &data.texCoords[size_t(p) * 2], 8);
    }
    mesh->UnlockVertexBuffer();

    void* indices = nullptr;
    uint32_t* attributes = nullptr;
    mesh->LockIndexBuffer(0, &indices);
    mesh->LockAttributeBuffer(0, &attributes);
    size_t face = 0;
    for (size_t f = 0; f < data.polygons.size(); ++f)
    {
        const Polygon& polygon = data.polygons[f];
        const uint32_t* corner = cornerVertices.data() + polygon.firstCorner;
        // Makes a fan around corner 0 that keeps the polygon's winding: five corners give 0 1 2, 0
        // 2 3 and 0 3 4. Each triangle takes the material index of its polygon as attribute.
        for (uint32_t k = 1; k + 1 < polygon.cornerCount; ++k, ++face)
        {
            PutIndex(indices, mesh->Uses32BitIndices(), face * 3, corner[0]);
            PutIndex(indices, mesh->Uses32BitIndices(), face * 3 + 1, corner[k]);
            PutIndex(indices, mesh->Uses32BitIndices(), face * 3 + 2, corner[k + 1]);
            attributes[face] = data.hasMaterialList ? data.polygonMaterials[f] : 0;
        }
    }
    mesh->UnlockAttributeBuffer();
    mesh->UnlockIndexBuffer();
    // Has to follow the unlocks, as sorting replaces the arrays behind the two pointers above. It
    // also builds the attribute table, without which DrawSubset would draw nothing.
    mesh->SortFacesByAttribute();

    // Without a material list every face has attribute 0, so one material is supplied for that id.
    if (!data.hasMaterialList)
        data.materials.push_back(DefaultMaterial());
    materials = std::move(data.materials);
    skinMesh = std::make_unique<SkinMesh>(std::move(mesh), std::move(vertexPositions), std::move(data.bones));
    return Result::Ok;
}

namespace
{

struct Part
{
    std::unique_ptr<Mesh> mesh;
    std::vector<ExtendedMaterial> materials;
};

// Meshes of one object and what it holds, moved by `world`.
Result CollectMeshes(const XFileData& data, const Matrix& world, uint32_t options, int depth,
                     std::vector<Part>& parts, std::string* error)
{
    if (data.GetTemplateName() == "Mesh")
    {
        Part part;
        std::unique_ptr<SkinMesh> skin;
        // A part is only input for the merge and is not drawn, so it gets no device. Its bones go
        // away with the skin mesh at the end of this block.
        Result r = LoadSkinMeshFromXof(data, options, nullptr, part.materials, skin, error);
        if (r != Result::Ok)
            return r;
        part.mesh = skin->TakeOriginalMesh();
        const d3d::FvfLayout layout = d3d::DecodeFvf(part.mesh->GetFvf());
        uint8_t* vertices = nullptr;
        part.mesh->LockVertexBuffer(0, reinterpret_cast<void**>(&vertices));
        for (uint32_t v = 0; v < part.mesh->GetNumVertices(); ++v)
        {
            uint8_t* p = vertices + size_t(v) * layout.stride;
            Vector3 position;
            std::memcpy(&position, p, 12);
            position = Vector3TransformCoord(position, world);
            std::memcpy(p, &position, 12);
            if (layout.normal >= 0)
            {
                Vector3 normal;
                std::memcpy(&normal, p + layout.normal, 12);
                normal = Vector3Normalize(Vector3TransformNormal(normal, world));
                std::memcpy(p + layout.normal, &normal, 12);
            }
        }
        part.mesh->UnlockVertexBuffer();
        parts.push_back(std::move(part));
        return Result::Ok;
    }
    // Objects that are neither mesh nor frame are passed over. Frames nested deeper than
    // kXMaxDepth are left out without an error, which bounds the recursion.
    if (data.GetTemplateName() != "Frame" || depth > kXMaxDepth)
        return Result::Ok;
    Matrix local = MatrixIdentity();
    // The transform gets a pass of its own because it may stand behind the meshes it moves. A
    // frame without one keeps the identity.
    for (size_t i = 0; i < data.GetChildCount(); ++i)
    {
        const XFileChild& child = data.GetChild(i);
        if (!child.isReference && child.data->GetTemplateName() == "FrameTransformMatrix" &&
            !ReadFrameTransform(*child.data, local))
            return Result::InvalidData;
    }
    // With row vectors the left matrix applies first: the frame's own transform, then that of its
    // parents.
    const Matrix frameWorld = MatrixMultiply(local, world);
    for (size_t i = 0; i < data.GetChildCount(); ++i)
    {
        const XFileChild& child = data.GetChild(i);
        if (child.isReference)
            continue;
        Result r = CollectMeshes(*child.data, frameWorld, options, depth + 1, parts, error);
        if (r != Result::Ok)
            return r;
    }
    return Result::Ok;
}

} // namespace

Result LoadMeshFromXInMemory(const void* data, size_t size, uint32_t options, d3d::Device* device,
                             std::vector<ExtendedMaterial>& materials, std::unique_ptr<Mesh>& mesh,
                             std::string* error)
{
    XFile file;
    if (!file.Load(data, size, error))
        return Result::InvalidData;
    std::vector<Part> parts;
    for (size_t i = 0; i < file.GetTopLevelCount(); ++i)
    {
        Result r = CollectMeshes(file.GetTopLevel(i), MatrixIdentity(), options, 0, parts, error);
        if (r != Result::Ok)
            return r;
    }
    if (parts.empty())
    {
        if (error)
            *error = "file without a mesh";
        return Result::InvalidData;
    }
    // One vertex format that holds what any part has.
    uint32_t fvf = d3d::Fvf::Xyz;
    uint64_t vertexCount = 0, faceCount = 0;
    for (const Part& p : parts)
    {
        // Combining the texture count bits with OR works because each part has either no set of
        // coordinates or one. Parts without normals or coordinates get zeros for them when they
        // are cloned to this format.
        fvf |= p.mesh->GetFvf() & (d3d::Fvf::Normal | d3d::Fvf::TexCountMask);
        vertexCount += p.mesh->GetNumVertices();
        faceCount += p.mesh->GetNumFaces();
    }
    if (vertexCount > UINT32_MAX || faceCount > UINT32_MAX / 3)
        return Result::InvalidData;
    // Parts that fit 16-bit indices alone may not do so together: two of 40000 vertices make
    // 80000.
    const uint32_t wide = vertexCount > 0x10000 ? MeshOption::Use32BitIndices : 0;
    std::unique_ptr<Mesh> merged;
    Result r = Mesh::Create(uint32_t(faceCount), uint32_t(vertexCount), options | wide, fvf, device, merged);
    if (r != Result::Ok)
        return r;
    uint8_t* vertices = nullptr;
    void* indices = nullptr;
    uint32_t* attributes = nullptr;
    merged->LockVertexBuffer(0, reinterpret_cast<void**>(&vertices));
    merged->LockIndexBuffer(0, &indices);
    merged->LockAttributeBuffer(0, &attributes);
    std::vector<ExtendedMaterial> allMaterials;
    uint32_t vertexBase = 0, faceBase = 0;
    for (const Part& p : parts)
    {
        std::unique_ptr<Mesh> same;
        r = p.mesh->CloneMeshFvf(options, fvf, nullptr, same);
        if (r != Result::Ok)
            break;
        std::memcpy(vertices + size_t(vertexBase) * merged->GetNumBytesPerVertex(), same->GetVertexData(),
                    size_t(same->GetNumVertices()) * same->GetNumBytesPerVertex());
        for (uint32_t f = 0; f < same->GetNumFaces(); ++f)
        {
            for (uint32_t c = 0; c < 3; ++c)
                PutIndex(indices, merged->Uses32BitIndices(), size_t(faceBase + f) * 3 + c,
                         vertexBase + same->GetIndex(f, c));
            // The parts' materials are joined in one list, so each attribute moves up by the
            // number already there: after a part with 2 materials, attribute 1 of the next becomes
            // 3. The part's own materials must therefore be appended only after this loop.
            attributes[faceBase + f] = uint32_t(allMaterials.size()) + same->GetAttribute(f);
        }
        vertexBase += same->GetNumVertices();
        faceBase += same->GetNumFaces();
        allMaterials.insert(allMaterials.end(), p.materials.begin(), p.materials.end());
    }
    // A failed clone leaves the loop and comes through here too, so the locks are released before
    // the error is returned.
    merged->UnlockAttributeBuffer();
    merged->UnlockIndexBuffer();
    merged->UnlockVertexBuffer();
    if (r != Result::Ok)
        return r;
    merged->SortFacesByAttribute();
    materials = std::move(allMaterials);
    mesh = std::move(merged);
    return Result::Ok;
}

} // namespace platform::d3dx

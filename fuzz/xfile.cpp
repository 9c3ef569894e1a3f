// The X-file reader over arbitrary bytes (every form: text, binary and the
// compressed ones), then everything built from what it read: the frame and
// animation records, each mesh with its skin converted into bone
// combinations, its box and a ray pick, and the whole file merged into one
// mesh. What comes out must hold together: indices in range, subsets and
// combinations covering the faces, at most four bones per combination.

#include "platform/d3dx/XFile.h"
#include "platform/d3dx/Mesh.h"
#include "platform/d3dx/MeshBuilder.h"
#include "platform/d3dx/SkinInfo.h"
#include "platform/d3dx/XFileRecords.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

using namespace platform;
using namespace platform::d3dx;

namespace
{

// Calls std::abort instead of using assert, so a broken rule still stops the run in builds that
// define NDEBUG.
void Check(bool condition)
{
    if (!condition)
        std::abort();
}

// Walks the attribute table in order and keeps the number of faces covered so far. Ranges of 10
// and 5 faces must start at 0 and 10 and leave covered at 15, which has to be the mesh's face
// count.
void CheckMesh(const Mesh& mesh)
{
    uint32_t covered = 0;
    for (const AttributeRange& range : mesh.GetAttributeTable())
    {
        Check(range.faceStart == covered);
        covered += range.faceCount;
        for (uint32_t f = range.faceStart; f < range.faceStart + range.faceCount; ++f)
        {
            Check(mesh.GetAttribute(f) == range.attribId);
            for (uint32_t c = 0; c < 3; ++c)
            {
                const uint32_t v = mesh.GetIndex(f, c);
                Check(v < mesh.GetNumVertices());
                // The index must also lie in the vertex span its range declares, a tighter rule
                // than being inside the mesh.
                Check(v >= range.vertexStart && v < range.vertexStart + range.vertexCount);
            }
        }
    }
    Check(covered == mesh.GetNumFaces());
    Vector3 lo, hi;
    Check(ComputeMeshBoundingBox(mesh, lo, hi));
    IntersectInfo hit;
    // A miss is a valid outcome, so the hit record is read only after the pick reports one.
    if (IntersectMesh(mesh, {0.1f, 0.2f, -100.0f}, {0.0f, 0.0f, 1.0f}, hit))
        Check(hit.face < mesh.GetNumFaces() && hit.distance >= 0.0f);
}

// A refused load or conversion is a normal answer to arbitrary bytes and ends quietly; only
// results reported as Ok are held to the rules.
void BuildMesh(const XFileData& data)
{
    std::vector<ExtendedMaterial> materials;
    std::unique_ptr<SkinMesh> skin;
    if (LoadSkinMeshFromXof(data, MeshOption::Managed, nullptr, materials, skin) != Result::Ok)
        return;
    const Mesh& original = *skin->GetOriginalMesh();
    CheckMesh(original);
    for (const AttributeRange& range : original.GetAttributeTable())
        Check(range.attribId < materials.size());
    if (skin->GetNumBones() == 0)
        return;
    std::unique_ptr<Mesh> blended;
    std::vector<BoneCombination> combinations;
    if (skin->ConvertToBlendedMesh(MeshOption::Managed, nullptr, blended, combinations) != Result::Ok)
        return;
    CheckMesh(*blended);
    // Combinations and the blended mesh's attribute ranges go in pairs, so their counts must
    // match.
    Check(combinations.size() == blended->GetAttributeTable().size());
    for (const BoneCombination& c : combinations)
    {
        Check(c.attribId < materials.size());
        // A slot that holds no bone carries kNoBone; other values must index the skin's bones.
        for (uint32_t b : c.boneId)
            Check(b == kNoBone || b < skin->GetNumBones());
    }
}

void Walk(const XFile& file)
{
    for (size_t i = 0; i < file.GetObjectCount(); ++i)
    {
        const XFileData& data = file.GetObject(i);
        for (size_t c = 0; c < data.GetChildCount(); ++c)
        {
            const XFileChild& child = data.GetChild(c);
            // A child without data is acceptable only when it is a reference.
            Check(child.isReference || child.data);
            if (child.data)
                Check(child.data->GetTemplateName().size() <= kXMaxNameLength);
        }
        Check(data.GetName().size() <= kXMaxNameLength);
        XValueReader values = data.GetValues();
        uint32_t u;
        float f;
        std::string_view s;
        // The first reader that accepts the next value ends the test for this turn, and Skip is
        // the last resort. The loop stops when all four refuse.
        while (values.ReadUInt32(u) || values.ReadFloat(f) || values.ReadString(s) || values.Skip(1))
        {
        }
        Matrix m;
        // The record readers get objects of every template, so they must cope with data that does
        // not fit them.
        ReadFrameTransform(data, m);
        AnimationKeyData keys;
        // Three keys of four values must give exactly twelve values.
        if (ReadAnimationKey(data, keys))
            Check(keys.values.size() == keys.times.size() * keys.valuesPerKey);
        AnimationOptionsData options;
        ReadAnimationOptions(data, options);
        if (data.GetTemplateName() == "Mesh")
            BuildMesh(data);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    XFile file;
    std::string error;
    // A failed load must explain itself and leave no top-level objects behind.
    if (file.Load(data, size, &error))
        Walk(file);
    else
        Check(!error.empty() && file.GetTopLevelCount() == 0);

    std::vector<ExtendedMaterial> materials;
    std::unique_ptr<Mesh> merged;
    // Parses the same bytes again by the merging route, whatever the outcome of the first load.
    if (LoadMeshFromXInMemory(data, size, 0, nullptr, materials, merged) == Result::Ok)
        CheckMesh(*merged);
    return 0;
}

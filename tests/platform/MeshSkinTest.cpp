// Skinned meshes converted into bone combinations: the blended positions a
// device would compute from the combinations, weights and offsets must be
// the ones the file's skin weights give.

#include "platform/d3d/Formats.h"
#include "platform/d3dx/Math.h"
#include "platform/d3dx/MeshBuilder.h"
#include "platform/d3dx/SkinInfo.h"
#include "platform/d3dx/XFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

using namespace platform;
using namespace platform::d3dx;

namespace
{

struct Skinned
{
    XFile file;
    std::vector<ExtendedMaterial> materials;
    std::unique_ptr<SkinMesh> skin;
    std::unique_ptr<Mesh> blended;
    std::vector<BoneCombination> combinations;
    std::string error;

    bool Load(const std::string& text)
    {
        if (!file.Load(text.data(), text.size(), &error))
            return false;
        const XFileData* mesh = nullptr;
        for (size_t i = 0; i < file.GetObjectCount() && !mesh; ++i)
            if (file.GetObject(i).GetTemplateName() == "Mesh")
                mesh = &file.GetObject(i);
        return mesh && LoadSkinMeshFromXof(*mesh, 0, nullptr, materials, skin, &error) == Result::Ok &&
               skin->ConvertToBlendedMesh(MeshOption::Managed | MeshOption::WriteOnly, nullptr, blended,
                                          combinations) == Result::Ok;
    }
};

std::string Fixture(const char* name)
{
    std::ifstream in(std::string(KORVANTA_FIXTURES) + "/mesh/" + name, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// What the device does for vertex i of the blended mesh drawn as subset c:
// blendCount - 1 weights from the vertex, the last 1 - their sum, each slot
// with offset x world of its bone.
Vector3 DeviceBlend(const Skinned& s, uint32_t vertex, const BoneCombination& c,
                    const std::vector<Matrix>& world)
{
    const d3d::FvfLayout layout = d3d::DecodeFvf(s.blended->GetFvf());
    const uint32_t blendCount = layout.blendWeights + 1;
    const uint8_t* p = s.blended->GetVertexData() + size_t(vertex) * layout.stride;
    Vector3 position;
    std::memcpy(&position, p, 12);
    float weights[4] = {};
    std::memcpy(weights, p + 12, 4 * layout.blendWeights);
    float last = 1.0f;
    for (uint32_t j = 0; j + 1 < blendCount; ++j)
        last -= weights[j];
    weights[blendCount - 1] = last;
    Vector3 sum{0, 0, 0};
    for (uint32_t j = 0; j < blendCount; ++j)
    {
        if (c.boneId[j] == kNoBone)
        {
            EXPECT_NEAR(weights[j], 0.0f, 1e-6f) << "an unused slot carries weight";
            continue;
        }
        const Matrix m = MatrixMultiply(s.skin->GetBoneOffset(c.boneId[j]), world[c.boneId[j]]);
        sum = Vector3Add(sum, Vector3Scale(Vector3TransformCoord(position, m), weights[j]));
    }
    return sum;
}

bool Near(const Vector3& a, const Vector3& b)
{
    return std::fabs(a.x - b.x) < 1e-4f && std::fabs(a.y - b.y) < 1e-4f && std::fabs(a.z - b.z) < 1e-4f;
}

TEST(MeshSkinTest, CombinationsHoldAtMostFourBonesAndCoverEveryFace)
{
    Skinned s;
    ASSERT_TRUE(s.Load(Fixture("Skinned.x"))) << s.error;
    ASSERT_EQ(s.skin->GetNumBones(), 6u);
    EXPECT_EQ(s.skin->GetBoneName(3), "Bone3");
    EXPECT_EQ(s.skin->GetBoneOffset(3).m[3][0], -3.0f);
    EXPECT_EQ(s.skin->GetMaxVertexInfluences(), 3u);
    // Faces of the quad between columns i and i + 1 need bones i - 1 to i + 2.
    ASSERT_EQ(s.combinations.size(), 3u);
    const std::set<uint32_t> bones[] = {{0, 1, 2, 3}, {1, 2, 3, 4}, {2, 3, 4, 5}};
    const uint32_t faces[] = {4, 2, 4};
    uint32_t faceStart = 0;
    for (size_t c = 0; c < 3; ++c)
    {
        const BoneCombination& combination = s.combinations[c];
        EXPECT_EQ(std::set<uint32_t>(combination.boneId, combination.boneId + 4), bones[c]) << c;
        EXPECT_EQ(combination.faceStart, faceStart) << c;
        EXPECT_EQ(combination.faceCount, faces[c]) << c;
        EXPECT_EQ(combination.attribId, 0u);
        faceStart += combination.faceCount;
        // Subset c of the blended mesh is combination c.
        const AttributeRange& range = s.blended->GetAttributeTable()[c];
        EXPECT_EQ(range.attribId, c);
        EXPECT_EQ(range.faceStart, combination.faceStart);
        EXPECT_EQ(range.vertexStart, combination.vertexStart);
        EXPECT_EQ(range.vertexCount, combination.vertexCount);
        for (uint32_t f = combination.faceStart; f < combination.faceStart + combination.faceCount; ++f)
            for (uint32_t k = 0; k < 3; ++k)
            {
                const uint32_t v = s.blended->GetIndex(f, k);
                EXPECT_GE(v, combination.vertexStart);
                EXPECT_LT(v, combination.vertexStart + combination.vertexCount);
            }
    }
    EXPECT_EQ(faceStart, s.blended->GetNumFaces());
    // Four bones: three stored weights.
    EXPECT_EQ(s.blended->GetFvf(), d3d::Fvf::XyzB3);
    EXPECT_EQ(s.blended->GetNumBytesPerVertex(), 24u);
}

TEST(MeshSkinTest, BlendedPositionsMatchTheFilesWeights)
{
    Skinned s;
    ASSERT_TRUE(s.Load(Fixture("Skinned.x"))) << s.error;

    // Hand values: bone k's world moves by (k, 10k, 0), so with the offsets
    // (-k, 0, 0) bone k lifts a vertex by 10k; a vertex lands at its
    // position plus 10 x (the weighted mean of its bones).
    std::vector<Matrix> lift;
    for (int k = 0; k < 6; ++k)
        lift.push_back(MatrixTranslation(float(k), 10.0f * float(k), 0));
    struct HandCase
    {
        Vector3 file;
        Vector3 expected;
    };
    const HandCase hand[] = {
        {{0, 0, 0}, {0, 2.5f, 0}},  // 0.75 bone 0, 0.25 bone 1
        {{1, 1, 0}, {1, 11, 0}},    // 0.25, 0.5, 0.25 of bones 0, 1, 2
        {{3, 0, 0}, {3, 30, 0}},    // bones 2, 3, 4
        {{5, 1, 0}, {5, 48.5f, 0}}, // 0.25 bone 4, 0.75 bone 5
    };
    for (const HandCase& h : hand)
    {
        int seen = 0;
        for (const BoneCombination& c : s.combinations)
            for (uint32_t v = c.vertexStart; v < c.vertexStart + c.vertexCount; ++v)
                if (Near(s.blended->GetPosition(v), h.file))
                {
                    ++seen;
                    const Vector3 got = DeviceBlend(s, v, c, lift);
                    EXPECT_TRUE(Near(got, h.expected))
                        << "(" << h.file.x << "," << h.file.y << ") gives " << got.x << "," << got.y;
                }
        EXPECT_GT(seen, 0);
    }

    // Bent bones: every copy of every vertex lands where the file's weights
    // put it.
    std::vector<Matrix> bent;
    for (int k = 0; k < 6; ++k)
        bent.push_back(
            MatrixMultiply(MatrixRotationZ(0.3f * float(k)), MatrixTranslation(float(k), 0.5f, float(k))));
    const std::vector<uint32_t>& positionOf = s.skin->GetVertexPositions();
    const Mesh& original = *s.skin->GetOriginalMesh();
    // The original vertex of each blended one, found by its position.
    for (const BoneCombination& c : s.combinations)
        for (uint32_t v = c.vertexStart; v < c.vertexStart + c.vertexCount; ++v)
        {
            const Vector3 p = s.blended->GetPosition(v);
            uint32_t source = UINT32_MAX;
            for (uint32_t o = 0; o < original.GetNumVertices(); ++o)
                if (Near(original.GetPosition(o), p))
                    source = positionOf[o];
            ASSERT_NE(source, UINT32_MAX);
            Vector3 expected{0, 0, 0};
            for (uint32_t b = 0; b < s.skin->GetNumBones(); ++b)
            {
                const Bone& bone = s.skin->GetBone(b);
                for (size_t k = 0; k < bone.positions.size(); ++k)
                    if (bone.positions[k] == source)
                        expected = Vector3Add(
                            expected,
                            Vector3Scale(Vector3TransformCoord(p, MatrixMultiply(bone.offset, bent[b])),
                                         bone.weights[k]));
            }
            EXPECT_TRUE(Near(DeviceBlend(s, v, c, bent), expected)) << v;
        }
}

TEST(MeshSkinTest, HeavyVerticesKeepTheirFourHeaviestBones)
{
    // One triangle; vertex 0 is moved by five bones, the lightest dropped
    // and the rest scaled back to 1.
    std::string text = "xof 0303txt 0032\nMesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3; 0,1,2;;\n";
    const float weights[] = {0.1f, 0.3f, 0.2f, 0.25f, 0.15f};
    for (int b = 0; b < 5; ++b)
        text += "SkinWeights { \"B" + std::to_string(b) + "\"; 1; 0; " + std::to_string(weights[b]) +
                "; 1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1;; }\n";
    text += "}";
    Skinned s;
    ASSERT_TRUE(s.Load(text)) << s.error;
    ASSERT_EQ(s.combinations.size(), 1u);
    EXPECT_EQ(std::set<uint32_t>(s.combinations[0].boneId, s.combinations[0].boneId + 4),
              (std::set<uint32_t>{1, 2, 3, 4}));
    std::vector<Matrix> world;
    for (int b = 0; b < 5; ++b)
        world.push_back(MatrixTranslation(0, float(1 << b), 0));
    // Bones 1 to 4 weigh 0.3, 0.2, 0.25, 0.15 of 0.9 and lift by 2, 4, 8, 16.
    const float lift = (0.3f * 2 + 0.2f * 4 + 0.25f * 8 + 0.15f * 16) / 0.9f;
    uint32_t v = 0;
    while (!Near(s.blended->GetPosition(v), {0, 0, 0}))
        ++v;
    EXPECT_TRUE(Near(DeviceBlend(s, v, s.combinations[0], world), {0, lift, 0}));
}

TEST(MeshSkinTest, MaterialsSplitCombinationsAndAMeshWithoutBonesStaysPlain)
{
    const char text[] = R"(xof 0303txt 0032
Mesh { 4; 0;0;0;, 1;0;0;, 1;1;0;, 0;1;0;; 2; 3;0,1,2;, 3;0,2,3;;
  MeshMaterialList { 2; 2; 1, 0;;
    Material { 1;0;0;1;; 0; 0;0;0;; 0;0;0;; }
    Material { 0;1;0;1;; 0; 0;0;0;; 0;0;0;; } }
  SkinWeights { "A"; 4; 0, 1, 2, 3; 1.0, 1.0, 1.0, 1.0; 1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1;; }
})";
    Skinned s;
    ASSERT_TRUE(s.Load(text)) << s.error;
    // One bone, two materials: two combinations of one matrix each.
    ASSERT_EQ(s.combinations.size(), 2u);
    EXPECT_EQ(s.combinations[0].attribId, 0u);
    EXPECT_EQ(s.combinations[1].attribId, 1u);
    EXPECT_EQ(s.combinations[0].boneId[0], 0u);
    EXPECT_EQ(s.combinations[0].boneId[1], kNoBone);
    EXPECT_EQ(s.blended->GetFvf(), d3d::Fvf::Xyz);
    // Each combination has its own copy of the shared vertices 0 and 2.
    EXPECT_EQ(s.blended->GetNumVertices(), 6u);

    Skinned plain;
    const char noBones[] = "xof 0303txt 0032\nMesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3; 0,1,2;; }";
    ASSERT_TRUE(plain.Load(noBones)) << plain.error;
    EXPECT_EQ(plain.skin->GetNumBones(), 0u);
    std::unique_ptr<Mesh> taken = plain.skin->TakeOriginalMesh();
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(plain.skin->GetOriginalMesh(), nullptr);
    EXPECT_EQ(taken->GetNumFaces(), 1u);
}

} // namespace

// Meshes from X-file data: vertex splitting by normals, texture coordinates,
// polygon fans, materials and subsets, malformed meshes; the mesh object's
// clone, box, drawing and ray picking; whole files merged into one mesh.

#include "platform/d3dx/Mesh.h"
#include "platform/d3d/Formats.h"
#include "platform/d3d/NullDevice.h"
#include "platform/d3dx/Math.h"
#include "platform/d3dx/MeshBuilder.h"
#include "platform/d3dx/XFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

using namespace platform;
using namespace platform::d3dx;

namespace
{

// A file that can't be opened gives an empty string and no error here; the failure shows up in the
// caller's check of the load result.
std::string ReadFixture(const char* name)
{
    std::ifstream in(std::string(KORVANTA_FIXTURES) + "/mesh/" + name, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Looks at top-level objects only, so a mesh inside a Frame is not found. The pointer refers to an
// object of the file, which must therefore outlive it.
const XFileData* FirstMesh(const XFile& file)
{
    for (size_t i = 0; i < file.GetObjectCount(); ++i)
        if (file.GetObject(i).GetTemplateName() == "Mesh")
            return &file.GetObject(i);
    return nullptr;
}

// Keeps the parsed file, the converted mesh and the outcome of one load together, so that what a
// test looks at lives as long as this object.
struct Loaded
{
    XFile file;
    std::vector<ExtendedMaterial> materials;
    std::unique_ptr<SkinMesh> skin;
    std::string error;
    // Starts as a failure that differs from InvalidData. A text that never reaches the mesh
    // conversion thus passes neither for a good load nor for a mesh rejected as malformed.
    Result result = Result::InvalidCall;
    // The mesh still belongs to skin, so callers must not delete it. Null after a failed load,
    // which is why tests assert the result before they dereference it.
    Mesh* Get() const { return skin ? skin->GetOriginalMesh() : nullptr; }
};

// Parses the text, picks the first mesh and converts it. If either of the first two steps fails,
// result keeps its initial InvalidCall and error tells why. Only tests that draw need to pass a
// device.
void LoadText(const std::string& text, Loaded& out, d3d::Device* device = nullptr)
{
    if (!out.file.Load(text.data(), text.size(), &out.error))
        return;
    const XFileData* mesh = FirstMesh(out.file);
    if (!mesh)
    {
        out.error = "no mesh";
        return;
    }
    out.result = LoadSkinMeshFromXof(*mesh, MeshOption::Managed, device, out.materials, out.skin, &out.error);
}

// The normal's place in a vertex depends on the format, so its offset and the stride are decoded
// from the FVF. The mesh must have normals; this isn't checked. memcpy avoids reading floats
// through a byte pointer.
Vector3 Normal(const Mesh& mesh, uint32_t v)
{
    const d3d::FvfLayout layout = d3d::DecodeFvf(mesh.GetFvf());
    Vector3 n;
    std::memcpy(&n, mesh.GetVertexData() + size_t(v) * layout.stride + layout.normal, 12);
    return n;
}

// Reads the first texture coordinate set, taken to be two floats (8 bytes). As with Normal, the
// format must contain it.
Vector2 TexCoord(const Mesh& mesh, uint32_t v)
{
    const d3d::FvfLayout layout = d3d::DecodeFvf(mesh.GetFvf());
    Vector2 t;
    std::memcpy(&t, mesh.GetVertexData() + size_t(v) * layout.stride + layout.texOffset[0], 8);
    return t;
}

// Compares each component within 1e-5, enough for rounding in the transforms. A component that is
// not a number makes the result false.
bool Same(const Vector3& a, const Vector3& b)
{
    return std::fabs(a.x - b.x) < 1e-5f && std::fabs(a.y - b.y) < 1e-5f && std::fabs(a.z - b.z) < 1e-5f;
}

TEST(MeshTest, PositionsWithSeveralNormalsSplitAndKeepTheirTextureCoordinates)
{
    Loaded loaded;
    LoadText(ReadFixture("Folded.x"), loaded);
    ASSERT_EQ(loaded.result, Result::Ok) << loaded.error;
    const Mesh& mesh = *loaded.Get();
    EXPECT_EQ(mesh.GetFvf(), d3d::Fvf::Xyz | d3d::Fvf::Normal | d3d::Fvf::Tex1);
    // Six positions, the two on the fold used with both normals.
    ASSERT_EQ(mesh.GetNumVertices(), 8u);
    ASSERT_EQ(mesh.GetNumFaces(), 4u);
    // Maps each vertex to its position in the file. The first six keep the file's order, and the
    // copies made for the second normal are appended: vertex 6 repeats position 1 and vertex 7
    // position 2.
    EXPECT_EQ(loaded.skin->GetVertexPositions(), (std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 1, 2}));
    const Vector3 front{0, 0, -1}, side{-1, 0, 0};
    // Faces 0 and 1 are the first quad's fan, 2 and 3 the second's.
    for (uint32_t f = 0; f < 4; ++f)
        for (uint32_t c = 0; c < 3; ++c)
        {
            const uint32_t v = mesh.GetIndex(f, c);
            EXPECT_TRUE(Same(Normal(mesh, v), f < 2 ? front : side)) << f << "," << c;
        }
    // Split vertices keep their position and texture coordinates.
    const uint32_t positions[] = {0, 1, 2, 3, 4, 5, 1, 2};
    // Both tables are indexed by file position, not by vertex. Vertex 6 goes through positions[6]
    // = 1 and so expects u = 0.5 and v = 0.
    const float u[] = {0, 0.5f, 0.5f, 0, 1, 1};
    const float v[] = {0, 0, 1, 1, 0, 1};
    for (uint32_t i = 0; i < 8; ++i)
    {
        EXPECT_TRUE(Same(mesh.GetPosition(i), mesh.GetPosition(positions[i]))) << i;
        EXPECT_EQ(TexCoord(mesh, i).x, u[positions[i]]) << i;
        EXPECT_EQ(TexCoord(mesh, i).y, v[positions[i]]) << i;
    }
    // The second quad (1, 4, 5, 2) as a fan, with the split fold vertices.
    EXPECT_EQ(mesh.GetIndex(2, 0), 6u);
    // The fan of (1, 4, 5, 2) is (1, 4, 5) and (1, 5, 2). With positions 1 and 2 replaced by their
    // copies, that makes (6, 4, 5) and (6, 5, 7).
    EXPECT_EQ(mesh.GetIndex(2, 1), 4u);
    EXPECT_EQ(mesh.GetIndex(2, 2), 5u);
    EXPECT_EQ(mesh.GetIndex(3, 2), 7u);
}

TEST(MeshTest, PolygonsBecomeFans)
{
    Loaded loaded;
    LoadText("xof 0303txt 0032\nMesh { 5; 0;0;0;, 1;0;0;, 2;1;0;, 1;2;0;, 0;1;0;; 1; 5; 0,1,2,3,4;; }",
             loaded);
    ASSERT_EQ(loaded.result, Result::Ok) << loaded.error;
    const Mesh& mesh = *loaded.Get();
    EXPECT_EQ(mesh.GetFvf(), d3d::Fvf::Xyz);
    // All triangles share the polygon's first corner, so n corners give n - 2 triangles, here 5 -
    // 2 = 3.
    const uint32_t expected[3][3] = {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}};
    ASSERT_EQ(mesh.GetNumFaces(), 3u);
    for (uint32_t f = 0; f < 3; ++f)
        for (uint32_t c = 0; c < 3; ++c)
            EXPECT_EQ(mesh.GetIndex(f, c), expected[f][c]);
    // Without a material list: one white material over every face.
    ASSERT_EQ(loaded.materials.size(), 1u);
    EXPECT_EQ(loaded.materials[0].material.diffuse.r, 1.0f);
    EXPECT_EQ(loaded.materials[0].material.diffuse.a, 1.0f);
    EXPECT_TRUE(loaded.materials[0].textureFilename.empty());
    ASSERT_EQ(mesh.GetAttributeTable().size(), 1u);
    EXPECT_EQ(mesh.GetAttributeTable()[0].faceCount, 3u);
}

TEST(MeshTest, FacesAreSortedIntoSubsetsByMaterial)
{
    Loaded loaded;
    LoadText(ReadFixture("Materials.x"), loaded);
    ASSERT_EQ(loaded.result, Result::Ok) << loaded.error;
    const Mesh& mesh = *loaded.Get();
    // Materials 1, 0, 1 on the file's faces: face 1 comes first.
    ASSERT_EQ(mesh.GetNumFaces(), 3u);
    // The one face with material 0 moves to the front, and the two with material 1 follow in their
    // file order: file faces 1, 0, 2. One telling corner of each identifies it.
    EXPECT_EQ(mesh.GetIndex(0, 2), 3u);
    EXPECT_EQ(mesh.GetIndex(1, 2), 2u);
    EXPECT_EQ(mesh.GetIndex(2, 1), 4u);
    const std::vector<AttributeRange>& table = mesh.GetAttributeTable();
    ASSERT_EQ(table.size(), 2u);
    struct Row
    {
        uint32_t attrib, faceStart, faceCount, vertexStart, vertexCount;
    };
    // Faces are split cleanly between subsets, but vertex ranges may overlap and may span unused
    // vertices: subset 0 has one triangle, so three corners at most, yet its range covers four
    // vertices.
    const Row rows[] = {{0, 0, 1, 0, 4}, {1, 1, 2, 0, 5}};
    for (size_t i = 0; i < 2; ++i)
    {
        EXPECT_EQ(table[i].attribId, rows[i].attrib) << i;
        EXPECT_EQ(table[i].faceStart, rows[i].faceStart) << i;
        EXPECT_EQ(table[i].faceCount, rows[i].faceCount) << i;
        EXPECT_EQ(table[i].vertexStart, rows[i].vertexStart) << i;
        EXPECT_EQ(table[i].vertexCount, rows[i].vertexCount) << i;
    }
    for (uint32_t f = 0; f < 3; ++f)
        EXPECT_EQ(mesh.GetAttribute(f), f == 0 ? 0u : 1u);

    ASSERT_EQ(loaded.materials.size(), 2u);
    // The referenced top-level material.
    const d3d::Material& gold = loaded.materials[0].material;
    EXPECT_FLOAT_EQ(gold.diffuse.g, 0.8f);
    EXPECT_FLOAT_EQ(gold.power, 12.5f);
    EXPECT_FLOAT_EQ(gold.specular.b, 0.7f);
    // An X-file material stores specular as three values without alpha and has no ambient colour
    // at all, so the loader must supply the 1 here and the 0 for ambient below.
    EXPECT_FLOAT_EQ(gold.specular.a, 1.0f);
    EXPECT_FLOAT_EQ(gold.emissive.r, 0.1f);
    EXPECT_FLOAT_EQ(gold.ambient.r, 0.0f);
    EXPECT_TRUE(loaded.materials[0].textureFilename.empty());
    EXPECT_FLOAT_EQ(loaded.materials[1].material.diffuse.a, 0.25f);
    EXPECT_EQ(loaded.materials[1].textureFilename, "MonsterSkin.png");
}

TEST(MeshTest, ShortFaceMaterialListRepeatsItsLastMaterial)
{
    Loaded loaded;
    LoadText(R"(xof 0303txt 0032
Mesh { 4; 0;0;0;, 1;0;0;, 1;1;0;, 0;1;0;; 3; 3;0,1,2;, 3;0,2,3;, 3;1,2,3;;
  MeshMaterialList { 2; 1; 1;;
    Material { 1;0;0;1;; 0; 0;0;0;; 0;0;0;; }
    Material { 0;1;0;1;; 0; 0;0;0;; 0;0;0;; } } })",
             loaded);
    ASSERT_EQ(loaded.result, Result::Ok) << loaded.error;
    // The list holds the single index 1 for three faces, so faces 1 and 2 repeat it. Material 0 is
    // used by no face and gets no row, which leaves one row with attribId 1.
    ASSERT_EQ(loaded.Get()->GetAttributeTable().size(), 1u);
    EXPECT_EQ(loaded.Get()->GetAttributeTable()[0].attribId, 1u);
    EXPECT_EQ(loaded.Get()->GetAttributeTable()[0].faceCount, 3u);
}

TEST(MeshTest, MalformedMeshesAreErrors)
{
    // Only the vertex part of a mesh; each case adds its own faces and children. Valid vertex
    // indices are 0 to 3.
    const std::string quad = "4; 0;0;0;, 1;0;0;, 1;1;0;, 0;1;0;; ";
    const std::string material = "Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; } ";
    struct Case
    {
        const char* what;
        std::string mesh;
    };
    // Each entry breaks the rule it names and is otherwise well formed, so that the load fails for
    // that reason and not because the text can't be parsed.
    const Case cases[] = {
        {"face index out of range", quad + "1; 3; 0,1,4;; "},
        {"face of two corners", quad + "1; 2; 0,1;; "},
        {"no faces", quad + "0;; "},
        {"no vertices", "0;; 1; 3; 0,1,2;; "},
        {"normal faces fewer than faces",
         quad + "2; 3;0,1,2;, 3;0,2,3;; MeshNormals { 1; 0;0;1;; 1; 3;0,0,0;; } "},
        {"normal face of other corners", quad + "1; 3;0,1,2;; MeshNormals { 1; 0;0;1;; 1; 4;0,0,0,0;; } "},
        {"normal index out of range", quad + "1; 3;0,1,2;; MeshNormals { 1; 0;0;1;; 1; 3;0,1,0;; } "},
        {"texture coordinates fewer than vertices",
         quad + "1; 3;0,1,2;; MeshTextureCoords { 2; 0;0;, 1;1;; } "},
        {"material index out of range",
         quad + "1; 3;0,1,2;; MeshMaterialList { 1; 1; 1;; " + material + "} "},
        {"fewer materials than counted",
         quad + "1; 3;0,1,2;; MeshMaterialList { 2; 1; 0;; " + material + "} "},
        {"skin weight vertex out of range",
         quad + "1; 3;0,1,2;; SkinWeights { \"B\"; 1; 9; 1.0; 1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1;; } "},
    };
    for (const Case& c : cases)
    {
        Loaded loaded;
        LoadText("xof 0303txt 0032\nMesh {" + c.mesh + "}", loaded);
        // InvalidData can only come from the mesh conversion, as LoadText leaves InvalidCall when
        // parsing fails. This also proves that the case's text was readable.
        EXPECT_EQ(loaded.result, Result::InvalidData) << c.what << ": " << loaded.error;
        EXPECT_EQ(loaded.skin, nullptr) << c.what;
    }
    // The same shapes read when well formed.
    Loaded good;
    // Guards against the cases above failing merely because of the shared quad or material text.
    LoadText("xof 0303txt 0032\nMesh {" + quad + "1; 3;0,1,2;; MeshMaterialList { 1; 1; 0;; " + material +
                 "} }",
             good);
    EXPECT_EQ(good.result, Result::Ok) << good.error;
}

// Two quads facing -z at z = 5 (faces 0, 1) and z = 10 (faces 2, 3), both
// over x, y in [0, 2].
const char kPlanes[] = R"(xof 0303txt 0032
Mesh { 8; 0;0;5;, 2;0;5;, 2;2;5;, 0;2;5;, 0;0;10;, 2;0;10;, 2;2;10;, 0;2;10;;
  2; 4; 0,3,2,1;, 4; 4,7,6,5;; })";

// The first quad becomes faces (0, 3, 2) and (0, 2, 1), divided by the diagonal x = y. A ray at
// (0.5, 1.5) therefore meets face 0 and one at (1.5, 0.5) face 1; the far quad repeats this with
// faces 2 and 3.
TEST(MeshTest, RayPickingFindsTheNearestTriangle)
{
    Loaded loaded;
    LoadText(kPlanes, loaded);
    ASSERT_EQ(loaded.result, Result::Ok) << loaded.error;
    const Mesh& mesh = *loaded.Get();
    struct Case
    {
        const char* what;
        Vector3 origin, direction;
        bool hit;
        uint32_t face;
        float distance;
    };
    // Distance counts lengths of the direction vector, which need not be normalized: 5 units of z
    // with direction (0, 0, 2) give 2.5. The ray from z = 20 meets the planes' back sides, so
    // facing must not matter.
    const Case cases[] = {
        {"front plane", {0.5f, 1.5f, 0}, {0, 0, 1}, true, 0, 5.0f},
        {"distance in direction units", {0.5f, 1.5f, 0}, {0, 0, 2}, true, 0, 2.5f},
        {"other triangle of the quad", {1.5f, 0.5f, 0}, {0, 0, 1}, true, 1, 5.0f},
        {"between the planes", {1.5f, 0.5f, 7}, {0, 0, 1}, true, 3, 3.0f},
        {"from behind", {0.5f, 1.5f, 20}, {0, 0, -1}, true, 2, 10.0f},
        {"pointing away", {0.5f, 1.5f, 0}, {0, 0, -1}, false, 0, 0},
        {"beside the planes", {3, 1, 0}, {0, 0, 1}, false, 0, 0},
        {"parallel to the planes", {0.5f, 1.5f, 0}, {1, 0, 0}, false, 0, 0},
    };
    for (const Case& c : cases)
    {
        IntersectInfo hit;
        ASSERT_EQ(IntersectMesh(mesh, c.origin, c.direction, hit), c.hit) << c.what;
        if (!c.hit)
            continue;
        EXPECT_EQ(hit.face, c.face) << c.what;
        EXPECT_NEAR(hit.distance, c.distance, 1e-5f) << c.what;
        // The barycentrics give back the point hit.
        const Vector3 p0 = mesh.GetPosition(mesh.GetIndex(hit.face, 0));
        const Vector3 p1 = mesh.GetPosition(mesh.GetIndex(hit.face, 1));
        const Vector3 p2 = mesh.GetPosition(mesh.GetIndex(hit.face, 2));
        // u weighs corner 1 and v corner 2. For the first case the corners are (0, 0), (0, 2), (2,
        // 2) in x and y, so the point (0.5, 1.5) has u = 0.5 and v = 0.25.
        const Vector3 at = Vector3Add(p0, Vector3Add(Vector3Scale(Vector3Subtract(p1, p0), hit.u),
                                                     Vector3Scale(Vector3Subtract(p2, p0), hit.v)));
        EXPECT_TRUE(Same(at, Vector3Add(c.origin, Vector3Scale(c.direction, hit.distance)))) << c.what;
    }
}

TEST(MeshTest, RayPickingPassesOverFacesThatAreNotNumbers)
{
    // Face 0 lies at z = 3, face 1 before it has a corner that is not a number.
    std::unique_ptr<Mesh> mesh;
    ASSERT_EQ(Mesh::Create(2, 6, 0, d3d::Fvf::Xyz, nullptr, mesh), Result::Ok);
    const float nan = std::nanf("");
    // The broken face is placed at z = 1, nearer than the good one, so accepting it by mistake
    // would displace the right answer.
    const Vector3 positions[6] = {{-1, -1, 3}, {-1, 5, 3}, {5, -1, 3}, {-1, -1, 1}, {-1, 5, 1}, {nan, -1, 1}};
    void* vertices = nullptr;
    uint16_t* indices = nullptr;
    ASSERT_EQ(mesh->LockVertexBuffer(0, &vertices), Result::Ok);
    std::memcpy(vertices, positions, sizeof positions);
    mesh->UnlockVertexBuffer();
    ASSERT_EQ(mesh->LockIndexBuffer(0, reinterpret_cast<void**>(&indices)), Result::Ok);
    // No vertices are shared: face 0 takes 0 to 2 and face 1 takes 3 to 5. The indices are 16 bits
    // wide.
    for (uint16_t i = 0; i < 6; ++i)
        indices[i] = i;
    mesh->UnlockIndexBuffer();
    IntersectInfo hit;
    ASSERT_TRUE(IntersectMesh(*mesh, {0, 0, 0}, {0, 0, 1}, hit));
    EXPECT_EQ(hit.face, 0u);
    EXPECT_FLOAT_EQ(hit.distance, 3.0f);
    // Face 0 is bounded by the line x + y = 4, so (4, 4) lies outside it although it is inside its
    // bounding box. The broken face must not count as a hit here either.
    EXPECT_FALSE(IntersectMesh(*mesh, {4, 4, 0}, {0, 0, 1}, hit)); // beside face 0
}

TEST(MeshTest, BoxCloneAndDraw)
{
    Loaded loaded;
    d3d::NullDevice device;
    LoadText(ReadFixture("Folded.x"), loaded, &device);
    ASSERT_EQ(loaded.result, Result::Ok) << loaded.error;
    Mesh& mesh = *loaded.Get();

    Vector3 lo, hi;
    ASSERT_TRUE(ComputeMeshBoundingBox(mesh, lo, hi));
    EXPECT_TRUE(Same(lo, {0, 0, 0}));
    EXPECT_TRUE(Same(hi, {1, 1, 1}));

    // A clone into a format with diffuse colours and no texture coordinates.
    std::unique_ptr<Mesh> clone;
    // Position and normal take 12 bytes each and the colour 4, hence a stride of 28 with the
    // colour at offset 24. The source mesh has no colour, so the clone's must be filled with 0.
    const uint32_t fvf = d3d::Fvf::Xyz | d3d::Fvf::Normal | d3d::Fvf::Diffuse;
    ASSERT_EQ(mesh.CloneMeshFvf(MeshOption::Managed, fvf, nullptr, clone), Result::Ok);
    EXPECT_EQ(clone->GetNumBytesPerVertex(), 28u);
    for (uint32_t v = 0; v < mesh.GetNumVertices(); ++v)
    {
        EXPECT_TRUE(Same(clone->GetPosition(v), mesh.GetPosition(v)));
        EXPECT_TRUE(Same(Normal(*clone, v), Normal(mesh, v)));
        uint32_t diffuse;
        std::memcpy(&diffuse, clone->GetVertexData() + size_t(v) * 28 + 24, 4);
        EXPECT_EQ(diffuse, 0u);
    }
    EXPECT_EQ(clone->GetIndex(2, 0), mesh.GetIndex(2, 0));
    std::unique_ptr<Mesh> none;
    // Transformed positions (XyzRhw) are no valid target format for a clone, and the call has to
    // refuse them.
    EXPECT_EQ(mesh.CloneMeshFvf(0, d3d::Fvf::XyzRhw, nullptr, none), Result::InvalidCall);

    // Drawing the subset reaches the device with the mesh's triangles, and
    // a write through a lock shows in the next draw.
    ASSERT_EQ(device.BeginScene(), Result::Ok);
    ASSERT_EQ(mesh.DrawSubset(0), Result::Ok);
    ASSERT_EQ(device.Draws().size(), 1u);
    const d3d::NullDraw& draw = device.Draws()[0];
    EXPECT_TRUE(draw.indexed);
    EXPECT_EQ(draw.primitiveCount, 4u);
    EXPECT_EQ(draw.fvf, mesh.GetFvf());
    // Four faces of three corners make 12 positions, read in index order: i = 7 is corner 1 of
    // face 2.
    for (uint32_t i = 0; i < 12; ++i)
        EXPECT_TRUE(Same(draw.Position(i), mesh.GetPosition(mesh.GetIndex(i / 3, i % 3)))) << i;
    EXPECT_EQ(mesh.DrawSubset(7), Result::Ok); // no such subset: nothing drawn
    EXPECT_EQ(device.Draws().size(), 1u);
    float* vertices = nullptr;
    ASSERT_EQ(mesh.LockVertexBuffer(0, reinterpret_cast<void**>(&vertices)), Result::Ok);
    // The first float is the x of vertex 0, which is also the first corner drawn, so the change
    // shows at position 0 of the second draw.
    vertices[0] = 42.0f;
    ASSERT_EQ(mesh.UnlockVertexBuffer(), Result::Ok);
    // Locks and unlocks must pair up; with the lock already released, another unlock is an error.
    EXPECT_EQ(mesh.UnlockVertexBuffer(), Result::InvalidCall);
    ASSERT_EQ(mesh.DrawSubset(0), Result::Ok);
    ASSERT_EQ(device.Draws().size(), 2u);
    EXPECT_EQ(device.Draws()[1].Position(0).x, 42.0f);
}

TEST(MeshTest, WholeFileMergesMeshesMovedByTheirFrames)
{
    const char text[] = R"(xof 0303txt 0032
Mesh Loose { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3; 0,1,2;; }
Frame Outer {
  FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 10,0,0,1;; }
  Frame Inner {
    FrameTransformMatrix { 2,0,0,0, 0,2,0,0, 0,0,2,0, 0,5,0,1;; }
    Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3; 0,1,2;;
      MeshMaterialList { 2; 1; 1;; Material { 1;0;0;1;; 0; 0;0;0;; 0;0;0;; }
                                   Material { 0;1;0;1;; 0; 0;0;0;; 0;0;0;; } } }
  }
})";
    std::vector<ExtendedMaterial> materials;
    std::unique_ptr<Mesh> mesh;
    std::string error;
    // The size leaves out the literal's terminating zero, which is not part of the file.
    ASSERT_EQ(LoadMeshFromXInMemory(text, sizeof text - 1, 0, nullptr, materials, mesh, &error), Result::Ok)
        << error;
    ASSERT_EQ(mesh->GetNumVertices(), 6u);
    ASSERT_EQ(mesh->GetNumFaces(), 2u);
    // Inner's vertex (1, 0, 0): scaled by 2, moved by (0, 5, 0), then by (10, 0, 0).
    EXPECT_TRUE(Same(mesh->GetPosition(4), {12, 5, 0}));
    // The loose mesh comes first and has no frame, so its vertices 0 to 2 stay unmoved, and
    // Inner's start at index 3.
    EXPECT_TRUE(Same(mesh->GetPosition(1), {1, 0, 0}));
    // The loose mesh's white material, then the inner mesh's two.
    ASSERT_EQ(materials.size(), 3u);
    EXPECT_EQ(materials[2].material.diffuse.g, 1.0f);
    EXPECT_EQ(mesh->GetAttribute(0), 0u);
    // Material indices shift by the number of materials already merged: the inner face's own index
    // 1 plus the loose mesh's one material gives 2.
    EXPECT_EQ(mesh->GetAttribute(1), 2u);

    const char empty[] = "xof 0303txt 0032\nFrame A { }";
    // The text is a readable file, but without any mesh there is nothing to merge, and that counts
    // as invalid data.
    EXPECT_EQ(LoadMeshFromXInMemory(empty, sizeof empty - 1, 0, nullptr, materials, mesh, &error),
              Result::InvalidData);
}

} // namespace

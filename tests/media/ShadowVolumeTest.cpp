// Shadow volumes on the null device: the silhouette and its extrusion, the
// states the stencil passes and the shadow quad leave, and shadow meshes
// read from X files.

#include "common/directx/ShadowVolume.h"
#include "MediaTestUtil.h"
#include "common/Errors.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace d3d = platform::d3d;
using d3d::RenderState;

namespace
{
using Edge = std::pair<uint16_t, uint16_t>;

// A NullDraw keeps the render states as they were at that draw, while DeviceState() reads what the
// device holds now. The quad test needs both, since states are put back after the last draw.
class ShadowVolumeTest : public NullSceneTest
{
  protected:
    const std::vector<d3d::NullDraw>& Draws() { return null.Log().draws; }
    uint32_t DeviceState(RenderState s) { return null.Device().State().Render(s); }
};

void ExpectPosition(const d3d::NullDraw& draw, uint32_t i, const Vec3& want, const std::string& label)
{
    const platform::Vector3 got = draw.Position(i);
    EXPECT_FLOAT_EQ(got.x, want.x) << label << " vertex " << i;
    EXPECT_FLOAT_EQ(got.y, want.y) << label << " vertex " << i;
    EXPECT_FLOAT_EQ(got.z, want.z) << label << " vertex " << i;
}

// One triangle of the plane y = 0 that faces a light shining straight down.
ShadowMesh LoneTriangle()
{
    ShadowMesh mesh;
    // With this winding (v1 - v0) x (v2 - v0) is (0,0,1) x (1,0,0) = (0,1,0), so the normal points
    // up, against a light of (0,-1,0).
    mesh.positions = {Vec3(0, 0, 0), Vec3(0, 0, 1), Vec3(1, 0, 0)};
    mesh.faces = {0, 1, 2};
    return mesh;
}

// Two triangles of the plane y = 0 that share the edge 1-2; both face a light
// that shines straight down.
ShadowMesh FlatQuad()
{
    ShadowMesh mesh;
    mesh.positions = {Vec3(0, 0, 0), Vec3(0, 0, 1), Vec3(1, 0, 0), Vec3(1, 0, 1)};
    // Both faces wind the same way, so the first walks the shared edge as 1-2 and the second as
    // 2-1. AddEdge has to treat the two directions as one edge for it to cancel.
    mesh.faces = {0, 1, 2, 2, 1, 3};
    return mesh;
}
} // namespace

// AddEdge works as a toggle: an edge not yet in the list is appended, and one already there, in
// either direction, is removed. What is left once the lit faces are fed in is the silhouette.
TEST(ShadowEdgeList, SharedEdgesCancelAndTheLastEdgeFillsTheGap)
{
    struct Case
    {
        const char* name;
        std::vector<Edge> added;
        std::vector<Edge> want;
    };
    // Removal does not keep the order. In the front case 2-1 matches slot 0, the last edge 7-8
    // moves into it and the count falls from 4 to 3, which leaves 7-8, 3-4, 5-6.
    const Case cases[] = {
        {"an edge and its reverse", {{1, 2}, {2, 1}}, {}},
        {"the same edge twice", {{1, 2}, {3, 4}, {3, 4}}, {{1, 2}}},
        {"a removal in the middle", {{1, 2}, {3, 4}, {5, 6}, {4, 3}}, {{1, 2}, {5, 6}}},
        {"a removal at the front", {{1, 2}, {3, 4}, {5, 6}, {7, 8}, {2, 1}}, {{7, 8}, {3, 4}, {5, 6}}},
        {"a third copy comes back", {{1, 2}, {2, 1}, {1, 2}}, {{1, 2}}},
    };
    for (const Case& c : cases)
    {
        // Two indices per added edge are enough, as one call adds at most one edge. No case uses
        // the filler 0xFFFF, so a slot that was not written would show up.
        std::vector<uint16_t> edges(c.added.size() * 2, 0xFFFF);
        // Counts edges, not indices: edge i lies at 2 * i and 2 * i + 1.
        int count = 0;
        for (const Edge& e : c.added)
            ShadowVolume::AddEdge(edges.data(), count, e.first, e.second);
        std::vector<Edge> got;
        for (int i = 0; i < count; ++i)
            got.emplace_back(edges[2 * i], edges[2 * i + 1]);
        EXPECT_EQ(got, c.want) << c.name;
    }
}

TEST_F(ShadowVolumeTest, SilhouetteEdgesOfTheLitFacesExtrudeAlongTheLight)
{
    const Vec3 down(0, -1, 0);
    struct Case
    {
        const char* name;
        ShadowMesh mesh;
        Vec3 light;
        std::vector<Edge> edges; // the volume's edges in buffer order
    };
    const ShadowMesh triangle = LoneTriangle();
    // The plane z = 0: its normal is perpendicular to a light straight down.
    ShadowMesh upright;
    // (0,1,0) x (1,0,0) gives the normal (0,0,-1). Its dot product with the light (0,-1,0) is 0,
    // and with (0,-1,-0.001) it is 0.001, so the two upright cases sit on either side of the
    // limit: lit means zero or less.
    upright.positions = {Vec3(0, 0, 0), Vec3(0, 1, 0), Vec3(1, 0, 0)};
    upright.faces = {0, 1, 2};
    // The edges are listed as AddEdge leaves them, so the table also pins the order in which faces
    // are visited and the swap on removal.
    const Case cases[] = {
        {"a lone lit triangle keeps its three edges", triangle, down, {{0, 1}, {1, 2}, {2, 0}}},
        {"a triangle facing away casts nothing", triangle, Vec3(0, 1, 0), {}},
        // 2-1 cancels 1-2, and the last edge 2-0 takes its place.
        {"two lit triangles drop the edge they share", FlatQuad(), down, {{0, 1}, {2, 0}, {1, 3}, {3, 2}}},
        {"a face edge-on to the light counts as lit", upright, down, {{0, 1}, {1, 2}, {2, 0}}},
        {"tilted a little away it does not", upright, Vec3(0.0f, -1.0f, -0.001f), {}},
    };
    const float length = 5.0f;
    for (const Case& c : cases)
    {
        // Draws()[0] below must belong to this case, so the draws of the one before have to go.
        null.Log().Clear();
        ShadowVolume volume;
        // Build succeeds even when no face is lit; the volume then has no vertices. A mesh without
        // any faces is different: there Build returns false.
        ASSERT_TRUE(volume.Build(null.G(), c.mesh, c.light, length)) << c.name;
        // Each silhouette edge becomes a quad of two triangles that share no vertices in the
        // buffer: 3 edges give 18 vertices, 4 give 24.
        EXPECT_EQ(volume.GetVertexBuffer().GetCount(), int(6 * c.edges.size())) << c.name;
        volume.Draw();
        if (c.edges.empty())
        {
            EXPECT_TRUE(Draws().empty()) << c.name;
            continue;
        }
        ASSERT_EQ(Draws().size(), 1u) << c.name;
        const d3d::NullDraw& draw = Draws()[0];
        EXPECT_EQ(draw.type, d3d::PrimitiveType::TriangleList) << c.name;
        EXPECT_EQ(draw.fvf, d3d::Fvf::Xyz) << c.name;
        ASSERT_EQ(draw.primitiveCount, 2 * c.edges.size()) << c.name;
        const Vec3 offset = c.light * length;
        for (size_t e = 0; e < c.edges.size(); ++e)
        {
            // Swapping the two ends would turn the winding of both triangles, and the stencil
            // passes tell front faces from back faces by that winding.
            const Vec3 near0 = c.mesh.positions[c.edges[e].first];
            const Vec3 near1 = c.mesh.positions[c.edges[e].second];
            // E, F', F, E, E', F'
            const Vec3 want[6] = {near0, near1 + offset, near1, near0, near0 + offset, near1 + offset};
            for (uint32_t v = 0; v < 6; ++v)
                ExpectPosition(draw, uint32_t(6 * e) + v, want[v], c.name);
        }
    }
}

// The corners are spelled out as numbers here, so the check does not depend on the offset formula
// with which the table test computes its own expected values.
TEST_F(ShadowVolumeTest, TheFirstEdgeGivesItsSixVerticesInOrder)
{
    ShadowVolume volume;
    ASSERT_TRUE(volume.Build(null.G(), LoneTriangle(), Vec3(0, -1, 0), 5.0f));
    volume.Draw();
    ASSERT_EQ(Draws().size(), 1u);
    // Edge 0-1: E (0,0,0), F (0,0,1), E' (0,-5,0), F' (0,-5,1).
    const Vec3 want[6] = {Vec3(0, 0, 0), Vec3(0, -5, 1), Vec3(0, 0, 1),
                          Vec3(0, 0, 0), Vec3(0, -5, 0), Vec3(0, -5, 1)};
    for (uint32_t v = 0; v < 6; ++v)
        ExpectPosition(Draws()[0], v, want[v], "edge 0-1");
}

TEST_F(ShadowVolumeTest, AMeshWithoutFacesClearsTheVolume)
{
    ShadowVolume volume;
    // A built volume comes first, so that there is an old buffer for the failing Build to drop.
    ASSERT_TRUE(volume.Build(null.G(), FlatQuad(), Vec3(0, -1, 0), 1.0f));
    ASSERT_TRUE(volume.GetVertexBuffer().HasAllocation());

    ShadowMesh empty;
    empty.positions = {Vec3(0, 0, 0)};
    // Failure does not keep the former shadow: the buffer is freed and the count returns to 0, so
    // a caller that ignores the result and calls Draw gets no stale volume.
    EXPECT_FALSE(volume.Build(null.G(), empty, Vec3(0, -1, 0), 1.0f));
    EXPECT_FALSE(volume.GetVertexBuffer().HasAllocation());
    EXPECT_EQ(volume.GetVertexBuffer().GetCount(), 0);
    null.Log().Clear();
    volume.Draw();
    EXPECT_TRUE(Draws().empty());

    // Released, a built volume draws nothing either.
    ASSERT_TRUE(volume.Build(null.G(), FlatQuad(), Vec3(0, -1, 0), 1.0f));
    volume.Release();
    volume.Draw();
    EXPECT_TRUE(Draws().empty());
}

TEST_F(ShadowVolumeTest, ThePassesAndTheQuadDrawWithTheirStatesAndLeaveTheDefaultsBehind)
{
    ShadowVolume volume;
    ASSERT_TRUE(volume.Build(null.G(), FlatQuad(), Vec3(0, -1, 0), 1.0f));
    null.Log().Clear();

    // The first pass culls CCW faces and increments the stencil, the second culls CW faces and
    // decrements it. The second Begin follows the first directly, and one End closes both.
    BeginShadowVolumePass(null.G(), true);
    volume.Draw();
    BeginShadowVolumePass(null.G(), false);
    volume.Draw();
    EndShadowVolumePass(null.G());
    // The offset origin and the unequal sides make a swapped or dropped term visible in the quad's
    // corners.
    const ViewportDesc viewport{10, 20, 300, 200, 0.0f, 1.0f};
    const Color shadow(0x80000040u);
    DrawShadowQuad(null.G(), viewport, shadow);
    ASSERT_EQ(Draws().size(), 3u);

    struct Expect
    {
        RenderState state;
        uint32_t first, second, quad;
    };
    const uint32_t all = 0xFFFFFFFFu;
    // Colour and depth writes are off in the two passes, so they change the stencil alone, and
    // ZFail keeps the count, so volume faces hidden by the scene do not count. Starting from 0, a
    // pixel where the front face passes and the back face is hidden ends at 1, and the quad's test
    // 1 <= 1 darkens it. With both faces visible it ends at 1 - 1 = 0, and 1 <= 0 fails.
    const Expect expects[] = {
        {RenderState::ZEnable, 1, 1, 0},
        {RenderState::ZWriteEnable, 0, 0, 0},
        {RenderState::StencilEnable, 1, 1, 1},
        {RenderState::ShadeMode, d3d::Shade::Flat, d3d::Shade::Flat, d3d::Shade::Gouraud},
        {RenderState::ColorWriteEnable, 0, 0, d3d::ColorWrite::All},
        {RenderState::CullMode, d3d::Cull::CCW, d3d::Cull::CW, d3d::Cull::CCW},
        {RenderState::StencilFunc, d3d::Cmp::Always, d3d::Cmp::Always, d3d::Cmp::LessEqual},
        {RenderState::StencilRef, 1, 1, 1},
        {RenderState::StencilMask, all, all, all},
        {RenderState::StencilWriteMask, all, all, all},
        {RenderState::StencilFail, d3d::StencilOp::Keep, d3d::StencilOp::Keep, d3d::StencilOp::Keep},
        {RenderState::StencilZFail, d3d::StencilOp::Keep, d3d::StencilOp::Keep, d3d::StencilOp::Keep},
        {RenderState::StencilPass, d3d::StencilOp::Incr, d3d::StencilOp::Decr, d3d::StencilOp::Keep},
        {RenderState::AlphaBlendEnable, 0, 0, 1},
    };
    for (const Expect& e : expects)
    {
        const int id = int(e.state);
        EXPECT_EQ(Draws()[0].RenderState(e.state), e.first) << "first pass, state " << id;
        EXPECT_EQ(Draws()[1].RenderState(e.state), e.second) << "second pass, state " << id;
        EXPECT_EQ(Draws()[2].RenderState(e.state), e.quad) << "quad, state " << id;
    }
    EXPECT_EQ(Draws()[2].RenderState(RenderState::SrcBlend), d3d::Blend::SrcAlpha);
    EXPECT_EQ(Draws()[2].RenderState(RenderState::DestBlend), d3d::Blend::InvSrcAlpha);

    // The quad covers the viewport exactly, pre-transformed with rhw 0.
    const d3d::NullDraw& quad = Draws()[2];
    EXPECT_EQ(quad.name, "DrawPrimitiveUP");
    EXPECT_EQ(quad.type, d3d::PrimitiveType::TriangleStrip);
    EXPECT_EQ(quad.primitiveCount, 2u);
    // 196 is 4 + 64 + 128: transformed position with rhw, diffuse and specular. In bytes that
    // makes 16 + 4 + 4 = 24.
    EXPECT_EQ(quad.fvf, 196u);
    EXPECT_EQ(quad.stride, 24u);
    // Strip order: top left, top right, bottom left, bottom right, with 10 + 300 = 310 and 20 +
    // 200 = 220.
    const Vec3 corners[4] = {Vec3(10, 20, 0), Vec3(310, 20, 0), Vec3(10, 220, 0), Vec3(310, 220, 0)};
    for (uint32_t i = 0; i < 4; ++i)
    {
        ExpectPosition(quad, i, corners[i], "quad");
        EXPECT_EQ(quad.Rhw(i), 0.0f);
        EXPECT_EQ(quad.Diffuse(i), shadow.argb);
        EXPECT_EQ(quad.Specular(i), 0xFF000000u);
    }

    // What the device is left with.
    EXPECT_EQ(DeviceState(RenderState::ZEnable), 1u);
    EXPECT_EQ(DeviceState(RenderState::ZWriteEnable), 1u);
    EXPECT_EQ(DeviceState(RenderState::StencilEnable), 0u);
    EXPECT_EQ(DeviceState(RenderState::AlphaBlendEnable), 0u);
    EXPECT_EQ(DeviceState(RenderState::ShadeMode), d3d::Shade::Gouraud);
    EXPECT_EQ(DeviceState(RenderState::ColorWriteEnable), d3d::ColorWrite::All);
    EXPECT_EQ(DeviceState(RenderState::CullMode), d3d::Cull::CCW);
}

TEST_F(ShadowVolumeTest, AFailedQuadDrawNamesTheMeshSourceAndItsLine)
{
    null.G().EndScene(); // a draw outside a scene fails
    // Stays empty if nothing is thrown, and then the substring match below fails, so a missing
    // exception is noticed too.
    std::string text;
    try
    {
        DrawShadowQuad(null.G(), ViewportDesc{0, 0, 800, 600, 0.0f, 1.0f}, Color(0x80000000u));
    }
    catch (const RaisedError& e)
    {
        text = e.GetText();
    }
    EXPECT_THAT(text, ::testing::HasSubstr("'D3DERR_INVALIDCALL' in source file 'Mesh' at line 2485"));
}

// ---- shadow meshes from X files

namespace
{
const char* const kHeader = "xof 0303txt 0032\n";

// A unit square as one polygon, which becomes the fan (0,1,2), (0,2,3).
const std::string kSquare =
    std::string(kHeader) + "Mesh Square { 4; 0;0;0;, 1;0;0;, 1;0;1;, 0;0;1;; 1; 4; 0,1,2,3;; }\n";

// `meshes` meshes of `count` vertices each, one triangle each, merged on loading.
std::string ManyVertices(int count, int meshes)
{
    // The points are all zero, as just their number matters. The triangle uses the last index,
    // count - 1, so a wrong shift during the merge shows in the highest index.
    std::string text = kHeader;
    for (int m = 0; m < meshes; ++m)
    {
        text += "Mesh Wide" + std::to_string(m) + " { " + std::to_string(count) + ";";
        for (int i = 0; i < count; ++i)
            text += i + 1 < count ? " 0;0;0;," : " 0;0;0;;";
        text += " 1; 3; 0,1," + std::to_string(count - 1) + ";; }\n";
    }
    return text;
}

std::string ReadFixture(const char* name)
{
    // A file that cannot be opened gives an empty string rather than an error, so callers have to
    // check for that before they use the data.
    std::ifstream in(std::string(KORVANTA_FIXTURES) + "/mesh/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
} // namespace

TEST_F(ShadowVolumeTest, ShadowMeshesReadPositionsAndTrianglesOfAnXFile)
{
    ShadowMesh mesh;
    ASSERT_TRUE(mesh.Load(kSquare.data(), kSquare.size(), null.G().GetDevice()));
    EXPECT_EQ(mesh.GetFaceCount(), 2);
    EXPECT_EQ(mesh.faces, (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));
    ASSERT_EQ(mesh.positions.size(), 4u);
    EXPECT_FLOAT_EQ(mesh.positions[2].x, 1.0f);
    EXPECT_FLOAT_EQ(mesh.positions[2].z, 1.0f);
    EXPECT_FLOAT_EQ(mesh.positions[3].x, 0.0f);
    EXPECT_FLOAT_EQ(mesh.positions[3].z, 1.0f);

    // Normals and texture coordinates widen the vertices; only positions are kept.
    // The two positions on the fold carry two normals each and are split.
    const std::string folded = ReadFixture("Folded.x");
    ASSERT_FALSE(folded.empty());
    ASSERT_TRUE(mesh.Load(folded.data(), folded.size(), null.G().GetDevice()));
    EXPECT_EQ(mesh.GetFaceCount(), 4);
    // Six positions in the file plus one extra copy for each of the two on the fold.
    ASSERT_EQ(mesh.positions.size(), 8u);
    const Vec3 file[6] = {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(1, 1, 0),
                          Vec3(0, 1, 0), Vec3(1, 0, 1), Vec3(1, 1, 1)};
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_FLOAT_EQ(mesh.positions[size_t(i)].x, file[i].x) << i;
        EXPECT_FLOAT_EQ(mesh.positions[size_t(i)].y, file[i].y) << i;
        EXPECT_FLOAT_EQ(mesh.positions[size_t(i)].z, file[i].z) << i;
    }
    // The first six kept the order of the file and the copies follow. Their y is left unchecked,
    // so the copies of (1,0,0) and (1,1,0) may come in either order.
    for (size_t i = 6; i < 8; ++i)
    {
        EXPECT_FLOAT_EQ(mesh.positions[i].x, 1.0f) << i;
        EXPECT_FLOAT_EQ(mesh.positions[i].z, 0.0f) << i;
    }
    for (uint16_t index : mesh.faces)
        EXPECT_LT(index, 8u);
}

TEST_F(ShadowVolumeTest, UnreadableDataLeavesTheShadowMeshAsItWas)
{
    // Each mesh alone fits 16-bit indices; merged they do not.
    const std::string wide = ManyVertices(0x8001, 2);
    const struct
    {
        const char* name;
        std::string data;
    } cases[] = {
        {"nothing", ""},
        {"a header only", kHeader},
        {"not an X file", "this is not a mesh at all"},
        {"cut short", kSquare.substr(0, kSquare.size() / 2)},
        {"an index out of range",
         std::string(kHeader) + "Mesh Bad { 3; 0;0;0;, 1;0;0;, 0;0;1;; 1; 3; 0,1,7;; }\n"},
        {"more vertices than 16-bit indices reach", wide},
    };
    for (const auto& c : cases)
    {
        ShadowMesh mesh;
        // A good mesh goes in first, so there is something a failed Load could spoil. It reads
        // without a device here.
        ASSERT_TRUE(mesh.Load(kSquare.data(), kSquare.size(), nullptr));
        EXPECT_FALSE(mesh.Load(c.data.data(), c.data.size(), nullptr)) << c.name;
        EXPECT_EQ(mesh.GetFaceCount(), 2) << c.name;
        EXPECT_EQ(mesh.positions.size(), 4u) << c.name;
    }
    // Two vertices fewer still fit.
    const std::string fits = ManyVertices(0x8000, 2);
    ShadowMesh mesh;
    ASSERT_TRUE(mesh.Load(fits.data(), fits.size(), nullptr));
    // The second mesh's indices 0, 1, 0x7FFF are shifted by the 0x8000 vertices before it and end
    // at 0xFFFF, the highest 16-bit value.
    EXPECT_EQ(mesh.faces, (std::vector<uint16_t>{0, 1, 0x7FFF, 0x8000, 0x8001, 0xFFFF}));
}

/*
 * Draws quads on a null device and checks what reached it: the vertices, the primitive type and
 * count, and the cull mode. Corner, colour and UV setters run between Lock and Unlock, and the
 * draw that follows is read back vertex by vertex from the device's record. Byte offsets handed to
 * the setters must agree with the vertex format row the quad was built with. The last test needs
 * no device and checks the format table against its own FVF codes.
 */
#include "common/directx/TexturedQuad.h"
#include "MediaTestUtil.h"

#include <gtest/gtest.h>

#include <cstring>

namespace d3d = platform::d3d;

namespace
{
class QuadTest : public NullSceneTest
{
};
} // namespace

TEST_F(QuadTest, OutlineVisitsTheCornersInOrder)
{
    TexturedQuad quad(null.G(), VertexFormat::Table[0], false, true);
    quad.Lock();
    quad.SetCorners(Vec2(0, 0), Vec2(10, 20), 0, 1, true);
    quad.Unlock();
    null.Device().Log().Clear();
    quad.Draw();
    ASSERT_EQ(null.Device().Draws().size(), 1u);
    const d3d::NullDraw& d = null.Device().Draws()[0];
    EXPECT_EQ(d.type, d3d::PrimitiveType::LineStrip);
    EXPECT_EQ(d.primitiveCount, 4u);
    // Four line segments need five vertices, so the first corner comes again at the end to close
    // the outline.
    const float expected[5][2] = {{0, 0}, {10, 0}, {10, 20}, {0, 20}, {0, 0}};
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ(d.Position(uint32_t(i)).x, expected[i][0]) << i;
        EXPECT_EQ(d.Position(uint32_t(i)).y, expected[i][1]) << i;
    }
}

TEST_F(QuadTest, TwoSidedSetsNoneThenCounterClockwise)
{
    TexturedQuad quad(null.G(), VertexFormat::Table[0], true, false);
    // CW is neither of the two modes expected below, so the CCW found afterwards was set by Draw
    // and is not the caller's mode put back.
    null.G().SetCullMode(CullMode::CW);
    null.Device().Log().Clear();
    quad.Draw();
    ASSERT_EQ(null.Device().Draws().size(), 1u);
    // The recorded draw holds the state at the moment of drawing, while State() gives what the
    // device was left with.
    EXPECT_EQ(null.Device().Draws()[0].RenderState(d3d::RenderState::CullMode), d3d::Cull::None);
    EXPECT_EQ(null.Device().State().Render(d3d::RenderState::CullMode), d3d::Cull::CCW);
    EXPECT_EQ(null.Device().Draws()[0].type, d3d::PrimitiveType::TriangleStrip);
    EXPECT_EQ(null.Device().Draws()[0].primitiveCount, 2u);
}

TEST_F(QuadTest, CentredCornersAndVertexOffsets)
{
    TexturedQuad quad(null.G(), VertexFormat::Table[11], false, false);
    quad.Lock();
    // A 10 by 4 quad centred on the origin runs from -5 to 5 in x and from 2 down to -2 in y.
    quad.SetCenteredCorners(10, 4, 0);
    // Row 11 starts with a position of three floats, 12 bytes, so the diffuse colour sits at 12
    // and the UVs at 16.
    quad.SetDiffuse(12, Color(0x11223344u));
    quad.SetUVs(16, Vec2(0.25f, 0.5f), Vec2(0.75f, 1.0f));
    quad.Unlock();
    null.Device().Log().Clear();
    quad.Draw();
    const d3d::NullDraw& d = null.Device().Draws()[0];
    // strip order 0, 1, 2, 3 is top-left, top-right, bottom-left, bottom-right
    EXPECT_EQ(d.Position(0).x, -5.0f);
    EXPECT_EQ(d.Position(0).y, 2.0f);
    EXPECT_EQ(d.Position(3).x, 5.0f);
    EXPECT_EQ(d.Position(3).y, -2.0f);
    EXPECT_EQ(d.Diffuse(2), 0x11223344u);
    // Vertex 1 is top-right: u comes from the second UV corner and v from the first. Vertex 2
    // mixes them the other way round.
    EXPECT_EQ(d.TexCoord(1).x, 0.75f);
    EXPECT_EQ(d.TexCoord(1).y, 0.5f);
    EXPECT_EQ(d.TexCoord(2).x, 0.25f);
    EXPECT_EQ(d.TexCoord(2).y, 1.0f);

    // Screen layouts: diffuse at 16, specular 4 after it, UVs at 24 in row 3.
    TexturedQuad screen(null.G(), VertexFormat::Table[3], false, false);
    screen.Lock();
    screen.SetCorners(Vec2(1, 2), Vec2(3, 4), 0.5f, 0.25f, true);
    screen.SetDiffuse(16, Color(0xFF0000FFu));
    // The offset passed here is the diffuse one; the colour still has to land at 20.
    screen.SetSpecular(16, Color(0x80000000u));
    screen.SetUVs(24, Vec2(0, 0), Vec2(1, 1));
    screen.Unlock();
    null.Device().Log().Clear();
    screen.Draw();
    const d3d::NullDraw& s = null.Device().Draws()[0];
    EXPECT_EQ(s.Rhw(0), 0.25f);
    EXPECT_EQ(s.Diffuse(0), 0xFF0000FFu);
    EXPECT_EQ(s.Specular(0), 0x80000000u);
    EXPECT_EQ(s.TexCoord(3).x, 1.0f);
}

TEST_F(QuadTest, EmptyAndReleasedQuadsDrawNothing)
{
    TexturedQuad never;
    EXPECT_TRUE(never.IsEmpty());
    never.Draw();
    TexturedQuad quad(null.G(), VertexFormat::Table[0], false, false);
    EXPECT_FALSE(quad.IsEmpty());
    quad.Release();
    EXPECT_TRUE(quad.IsEmpty());
    null.Device().Log().Clear();
    quad.Draw();
    EXPECT_TRUE(null.Device().Log().calls.empty());
}

TEST(VertexFormats, TableStridesMatchTheirCodes)
{
    for (const VertexFormat& f : VertexFormat::Table)
        EXPECT_EQ(uint32_t(f.stride), d3d::FvfStride(f.fvf)) << std::hex << f.fvf;
    // In row 3, 16 bytes of position and two 4-byte colours put the UVs at 24.
    EXPECT_EQ(d3d::DecodeFvf(VertexFormat::Table[3].fvf).texOffset[0], 24);
    EXPECT_EQ(d3d::DecodeFvf(VertexFormat::Table[1].fvf).texOffset[0], 16);
    EXPECT_EQ(d3d::DecodeFvf(VertexFormat::Table[10].fvf).texOffset[0], 12);
    EXPECT_EQ(d3d::DecodeFvf(VertexFormat::Table[11].fvf).diffuse, 12);
    EXPECT_EQ(d3d::DecodeFvf(VertexFormat::Table[0].fvf).specular, 20);
}

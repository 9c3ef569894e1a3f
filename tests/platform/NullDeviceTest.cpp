// The recording device: defaults, validation, real memory, the call and draw
// log, and the scripted driver answers.
#include "platform/d3d/NullDevice.h"
#include "platform/d3dx/Math.h"
#include "platform/d3d/Formats.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace platform;
using namespace platform::d3d;

namespace
{

// Four position floats, two packed colours and one texture pair make 16 + 8 + 8 = 32 bytes, the
// stride the layout test expects for 0x1C4. The field order matters: diffuse at 16, specular at 20
// and u at 24 are the offsets DecodeFvf gives for that code, so a reordered field would make the
// recorded draws read the wrong data.
struct QuadVertex // 0x1C4
{
    float x, y, z, rhw;
    uint32_t diffuse, specular;
    float u, v;
};

// Builds a new device before each test, so the log, the draw list, the bindings and the render
// states start from their defaults. The exact call and draw counts below depend on that.
class NullDeviceTest : public ::testing::Test
{
  protected:
    void SetUp() override { device = std::make_unique<NullDevice>(); }
    std::unique_ptr<NullDevice> device;
};

} // namespace

// Adds up strides by hand from the bits of the vertex format. 0x1C4 is a transformed position
// (16), diffuse (4), specular (4) and one texture pair (8), which gives 32.
TEST(FvfLayout, StridesOfTheVertexFormatTable)
{
    // The last three rows carry one, two and three blend weights. Each weight adds a float after
    // the 12-byte position, so with a normal (12) and a texture pair (8) the strides are 36, 40
    // and 44.
    const struct
    {
        uint32_t fvf, stride;
    } rows[] = {{0xC4, 24},
                {0x104, 24},
                {0x204, 32},
                {0x1C4, 32},
                {0x2C4, 40},
                {0x3C4, 48},
                {0x2, 12},
                {0x12, 24},
                {0x42, 16},
                {0x52, 28},
                {0x102, 20},
                {0x142, 24},
                {0x112, 32},
                {0x152, 36},
                {0x212, 40},
                {0x252, 44},
                {0x352, 52},
                {0x6 | 0x10 | 0x100, 36},
                {0x8 | 0x10 | 0x100, 40},
                {0xA | 0x10 | 0x100, 44}};
    for (const auto& r : rows)
        EXPECT_EQ(r.stride, FvfStride(r.fvf)) << std::hex << r.fvf;
    // Offsets follow from the parts before them: a transformed position takes 16 bytes, so diffuse
    // starts at 16, specular at 20 and the texture pair at 24.
    FvfLayout l = DecodeFvf(0x1C4);
    EXPECT_TRUE(l.rhw);
    EXPECT_EQ(16, l.diffuse);
    EXPECT_EQ(20, l.specular);
    EXPECT_EQ(24, l.texOffset[0]);
    // An untransformed position takes 12 bytes and this format has no specular colour, so diffuse
    // moves to 12 and the texture pair follows directly at 16.
    l = DecodeFvf(0x142);
    EXPECT_EQ(12, l.diffuse);
    EXPECT_EQ(16, l.texOffset[0]);
    EXPECT_EQ(1u, DecodeFvf(Fvf::XyzB1).blendWeights);
    EXPECT_EQ(3u, DecodeFvf(Fvf::XyzB3).blendWeights);
    // A three-float texture set widens the vertex.
    EXPECT_EQ(24u, FvfStride(Fvf::Xyz | Fvf::Tex1 | Fvf::TexCoordSizeCode(Fvf::TexCoordSize3, 0)));
    // Codes that name no layout are refused.
    EXPECT_EQ(0u, FvfStride(0));
    // Bit 0 is not part of the position field, so this code has no position and its stride is 0,
    // the answer for a refused format.
    EXPECT_EQ(0u, FvfStride(0x1));
    // The texture count sits in bits 8 to 11. Here it is 9, one more than the eight sets a vertex
    // may have, so the code is refused although its position is valid.
    EXPECT_EQ(0u, FvfStride(0x2 | 0x900));
}

TEST(Formats, PitchesAndCounts)
{
    // Uncompressed pitches are width times bytes per texel with no padding: 10 texels take 40, 10
    // and 20 bytes at four, one and two bytes each.
    EXPECT_EQ(40u, RowPitch(Format::A8R8G8B8, 10));
    EXPECT_EQ(10u, RowPitch(Format::A8, 10));
    EXPECT_EQ(20u, RowPitch(Format::R5G6B5, 10));
    EXPECT_EQ(24u, RowPitch(Format::Dxt1, 10)); // 3 blocks of 8 bytes
    // A width of 10 rounds up to 3 blocks as for DXT1, but a DXT5 block has 16 bytes, so the row
    // takes 48.
    EXPECT_EQ(48u, RowPitch(Format::Dxt5, 10));
    // Rows of a compressed format are rows of blocks, and a height of 2 still needs one whole
    // block row.
    EXPECT_EQ(1u, RowCount(Format::Dxt3, 2));
    // The longer side decides the length of the chain: 256, 128, 64, 32, 16, 8, 4, 2, 1 makes 9
    // levels, while the shorter side stops at 1.
    EXPECT_EQ(9u, FullChainLevels(256, 200));
    // Lists need their full vertex count per primitive (3 or 2), while strips share vertices: n
    // triangles take n + 2 and n lines take n + 1. The draw calls use such counts to check the
    // range of a buffer.
    EXPECT_EQ(3u, VerticesForPrimitives(PrimitiveType::TriangleList, 1));
    EXPECT_EQ(4u, VerticesForPrimitives(PrimitiveType::TriangleStrip, 2));
    EXPECT_EQ(5u, VerticesForPrimitives(PrimitiveType::LineStrip, 4));
    EXPECT_EQ(4u, VerticesForPrimitives(PrimitiveType::LineList, 2));
    EXPECT_STREQ("D3DERR_INVALIDCALL", ResultName(Result::InvalidCall));
    EXPECT_STREQ("D3DERR_DEVICENOTRESET", ResultName(Result::DeviceNotReset));
    EXPECT_STREQ("E_OUTOFMEMORY", ResultName(Result::OutOfMemory));
    EXPECT_STREQ("D3DXERR_INVALIDDATA", ResultName(Result::InvalidData));
}

TEST(Formats, DecodesCompressedBlocks)
{
    // DXT1: colour 0 pure red, colour 1 pure blue, c0 > c1: four colours; row 0 indices 0,1,2,3.
    uint8_t dxt1[8] = {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0x00, 0x00, 0x00};
    // Sixteen texels of four bytes, in the order blue, green, red, alpha. Offset 2 of a texel is
    // therefore red and offset 0 is blue.
    uint8_t out[16 * 4];
    DecodeCompressed(Format::Dxt1, dxt1, 4, 4, out);
    const uint8_t* p = out;
    EXPECT_EQ(255, p[2]); // red
    EXPECT_EQ(0, p[0]);
    EXPECT_EQ(255, p[4 + 0]); // blue
    // Index 2 is (2 * red + blue) / 3, so its red is 2 * 255 / 3 = 170. Index 3 weighs the end
    // colours the other way round and gets 255 / 3 = 85.
    EXPECT_EQ(170, p[8 + 2]); // two thirds red
    EXPECT_EQ(85, p[12 + 2]);
    EXPECT_EQ(255, p[3]);
    // c0 <= c1: index 3 is transparent black.
    uint8_t punch[8] = {0x1F, 0x00, 0x00, 0xF8, 0x03, 0x00, 0x00, 0x00};
    // Index byte 0x03 holds 3 in its lowest two bits and 0 in the rest. The first texel is
    // therefore the transparent one and the second takes colour 0, which stays opaque.
    DecodeCompressed(Format::Dxt1, punch, 4, 4, out);
    EXPECT_EQ(0, out[3]);
    EXPECT_EQ(255, out[4 + 3]);
    // DXT5: alpha endpoints 255 and 0, index 1 for the first texel.
    uint8_t dxt5[16] = {255, 0, 0x01, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
    // Alpha indices are three bits each, lowest first. The value 0x01 gives texel 0 index 1, the
    // endpoint 0, and texel 1 index 0, the endpoint 255.
    DecodeCompressed(Format::Dxt5, dxt5, 4, 4, out);
    EXPECT_EQ(0, out[3]);
    EXPECT_EQ(255, out[4 + 3]);
    // DXT3: explicit 4-bit alpha.
    uint8_t dxt3[16] = {0x0F, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
    // The low nibble belongs to the first texel. 0x0F gives texel 0 alpha 15, widened to 15 * 17 =
    // 255, and texel 1 alpha 0.
    DecodeCompressed(Format::Dxt3, dxt3, 4, 4, out);
    EXPECT_EQ(255, out[3]);
    EXPECT_EQ(0, out[4 + 3]);
}

TEST_F(NullDeviceTest, DefaultsAfterCreation)
{
    const struct
    {
        RenderState state;
        uint32_t value;
    } states[] = {{RenderState::ZEnable, 1},
                  {RenderState::ZFunc, Cmp::LessEqual},
                  {RenderState::ZWriteEnable, 1},
                  {RenderState::CullMode, Cull::CCW},
                  {RenderState::FillMode, Fill::Solid},
                  {RenderState::ShadeMode, Shade::Gouraud},
                  {RenderState::LastPixel, 1},
                  {RenderState::DitherEnable, 0},
                  {RenderState::BlendOp, BlendOp::Add},
                  {RenderState::SrcBlend, Blend::One},
                  {RenderState::DestBlend, Blend::Zero},
                  {RenderState::AlphaFunc, Cmp::Always},
                  {RenderState::Lighting, 1},
                  {RenderState::Ambient, 0},
                  {RenderState::ColorVertex, 1},
                  {RenderState::DiffuseMaterialSource, MaterialSource::Color1},
                  {RenderState::SpecularMaterialSource, MaterialSource::Color2},
                  {RenderState::AmbientMaterialSource, MaterialSource::Material},
                  {RenderState::EmissiveMaterialSource, MaterialSource::Material},
                  {RenderState::LocalViewer, 1},
                  {RenderState::FogTableMode, Fog::None},
                  {RenderState::RangeFogEnable, 0},
                  {RenderState::Clipping, 1},
                  {RenderState::VertexBlend, 0},
                  {RenderState::ColorWriteEnable, 0xF},
                  {RenderState::TextureFactor, 0xFFFFFFFFu},
                  {RenderState::StencilEnable, 0},
                  {RenderState::StencilMask, 0xFFFFFFFFu}};
    for (const auto& s : states)
    {
        // Starts from a value no row expects, so a getter that returns Ok without writing its
        // result fails the comparison.
        uint32_t v = 0xDEAD;
        ASSERT_EQ(Result::Ok, device->GetRenderState(s.state, v));
        EXPECT_EQ(s.value, v) << "render state " << static_cast<uint32_t>(s.state);
    }
    // Stage 0 starts as texture times current colour, and stage 1 starts disabled, which ends the
    // cascade there. TexCoordIndex defaults to the number of its own stage, hence 1 for stage 1
    // and 3 for stage 3.
    const struct
    {
        uint32_t stage;
        TextureStageState state;
        uint32_t value;
    } stages[] = {{0, TextureStageState::ColorOp, TextureOp::Modulate},
                  {0, TextureStageState::ColorArg1, TextureArg::Texture},
                  {0, TextureStageState::ColorArg2, TextureArg::Current},
                  {0, TextureStageState::AlphaOp, TextureOp::SelectArg1},
                  {0, TextureStageState::AlphaArg1, TextureArg::Texture},
                  {1, TextureStageState::ColorOp, TextureOp::Disable},
                  {1, TextureStageState::AlphaOp, TextureOp::Disable},
                  {1, TextureStageState::TexCoordIndex, 1},
                  {3, TextureStageState::TexCoordIndex, 3},
                  {0, TextureStageState::TextureTransformFlags, 0}};
    for (const auto& s : stages)
    {
        uint32_t v = 0xDEAD;
        ASSERT_EQ(Result::Ok, device->GetTextureStageState(s.stage, s.state, v));
        EXPECT_EQ(s.value, v) << "stage " << s.stage << " state " << static_cast<uint32_t>(s.state);
    }
    Viewport vp;
    device->GetViewport(vp);
    // The first viewport covers the whole 800 by 600 back buffer with the full depth range,
    // without any call to SetViewport.
    EXPECT_EQ(800u, vp.width);
    EXPECT_EQ(600u, vp.height);
    EXPECT_EQ(0.0f, vp.minZ);
    EXPECT_EQ(1.0f, vp.maxZ);
    Matrix m;
    device->GetTransform(TransformType::World, m);
    EXPECT_EQ(1.0f, m.m[0][0]);
    EXPECT_EQ(0.0f, m.m[3][0]);
    // Starts as true so that the check proves the device wrote false.
    bool enabled = true;
    device->GetLightEnable(0, enabled);
    EXPECT_FALSE(enabled);
    std::shared_ptr<Texture> t;
    device->GetTexture(0, t);
    EXPECT_EQ(nullptr, t);
    // Without an automatic depth buffer the z test starts off.
    PresentParameters p = NullDevice::DefaultParameters();
    p.enableAutoDepthStencil = false;
    // Takes the same parameters as the default ones except for the depth buffer, so the changed
    // ZEnable default can come from nothing else.
    NullDevice noDepth(p);
    uint32_t z = 1;
    noDepth.GetRenderState(RenderState::ZEnable, z);
    EXPECT_EQ(0u, z);
}

TEST_F(NullDeviceTest, RecordsDrawsWithTheirDataAndStates)
{
    std::shared_ptr<VertexBuffer> vb;
    std::shared_ptr<IndexBuffer> ib;
    // Room for 8 vertices of 32 bytes, 256 in all. The indexed draw below reads the upper half
    // through its base vertex.
    ASSERT_EQ(Result::Ok,
              device->CreateVertexBuffer(8 * sizeof(QuadVertex), Usage::WriteOnly | Usage::Dynamic, 0,
                                         Pool::Default, vb));
    ASSERT_EQ(Result::Ok,
              device->CreateIndexBuffer(6 * 2, Usage::WriteOnly, Format::Index16, Pool::Default, ib));
    void* data = nullptr;
    // Offset 0 with size 0 locks the whole buffer, which the loop below fills completely.
    ASSERT_EQ(Result::Ok, vb->Lock(0, 0, &data, 0));
    auto* v = static_cast<QuadVertex*>(data);
    // Every vertex carries its own number i: x is i, y is 10 * i, the low bits of diffuse are i
    // and u is 0.1 * i. The checks on the recorded draws can tell from any of these which vertex
    // was read.
    for (int i = 0; i < 8; ++i)
        v[i] = {float(i), float(10 * i), 0.5f, 1.0f, 0xFF000000u | uint32_t(i), 0, 0.1f * i, 0};
    ASSERT_EQ(Result::Ok, vb->Unlock());
    // Lock offsets count bytes, not indices. Offset 2 skips one 16-bit index and 6 bytes hold
    // three, which is why the draw below starts at index 1.
    ASSERT_EQ(Result::Ok, ib->Lock(2, 6, &data, LockFlag::NoOverwrite)); // indices 1..3
    const uint16_t idx[3] = {0, 1, 2};
    std::memcpy(data, idx, sizeof idx);
    ASSERT_EQ(Result::Ok, ib->Unlock());
    auto texture = std::shared_ptr<Texture>();
    ASSERT_EQ(Result::Ok, device->CreateTexture(4, 4, 1, 0, Format::A8R8G8B8, Pool::Managed, texture));
    ASSERT_EQ(Result::Ok, device->BeginScene());
    // Blending is on for the first draw and off for the second. Each record must keep the value
    // from the time of its own draw, so a record that looked up the live state later would fail
    // below.
    device->SetRenderState(RenderState::AlphaBlendEnable, 1);
    device->SetTexture(0, texture);
    device->SetStreamSource(0, vb, sizeof(QuadVertex));
    device->SetVertexShader(0x1C4);
    // The 4 is the base vertex, added to the indices when vertices are fetched. It is set with the
    // index buffer and is not an argument of the draw.
    device->SetIndices(ib, 4);
    // The arguments are lowest index 0, 3 vertices, first index 1 and 1 triangle. The vertex range
    // is relative to the base vertex, so it covers vertices 4 to 6 of the buffer.
    ASSERT_EQ(Result::Ok, device->DrawIndexedPrimitive(PrimitiveType::TriangleList, 0, 3, 1, 1));
    device->SetRenderState(RenderState::AlphaBlendEnable, 0);
    // Starts at vertex 2. Two strip triangles need 2 + 2 = 4 vertices, so vertices 2 to 5 are
    // recorded, with x running from 2 to 5.
    ASSERT_EQ(Result::Ok, device->DrawPrimitive(PrimitiveType::TriangleStrip, 2, 2));
    ASSERT_EQ(Result::Ok, device->EndScene());

    // Must stop the test on failure, because the references below index into this list.
    ASSERT_EQ(2u, device->Draws().size());
    const NullDraw& indexed = device->Draws()[0];
    EXPECT_EQ("DrawIndexedPrimitive", indexed.name);
    EXPECT_TRUE(indexed.indexed);
    // The recorded indices stay as they were in the buffer. The base vertex shows up in the vertex
    // data instead, where Position(0) is vertex 4.
    EXPECT_EQ(std::vector<uint32_t>({0, 1, 2}), indexed.indices);
    // Base vertex 4: the draw reads vertices 4, 5, 6.
    EXPECT_FLOAT_EQ(4.0f, indexed.Position(0).x);
    EXPECT_FLOAT_EQ(60.0f, indexed.Position(2).y);
    EXPECT_EQ(0xFF000005u, indexed.Diffuse(1));
    EXPECT_FLOAT_EQ(0.6f, indexed.TexCoord(2).x);
    EXPECT_EQ(1u, indexed.RenderState(RenderState::AlphaBlendEnable));
    EXPECT_EQ(texture.get(), indexed.state.textures[0].get());
    const NullDraw& strip = device->Draws()[1];
    EXPECT_FALSE(strip.indexed);
    EXPECT_EQ(4u, strip.ElementCount());
    EXPECT_FLOAT_EQ(2.0f, strip.Position(0).x);
    EXPECT_FLOAT_EQ(5.0f, strip.Position(3).x);
    EXPECT_EQ(0u, strip.RenderState(RenderState::AlphaBlendEnable));
    // The call field of a draw is its position in the log, which ties the recorded data to its
    // place among the other calls.
    EXPECT_EQ("DrawPrimitive", device->Log().calls[strip.call].name);
    EXPECT_EQ(2u, device->Log().Count("SetRenderState"));
}

TEST_F(NullDeviceTest, RefusesDrawsItCannotServe)
{
    QuadVertex v[4] = {};
    // The vertex format is set through SetVertexShader, so the calls below have a valid format and
    // fail for the reason each one names.
    device->SetVertexShader(0x1C4);
    // Outside a scene.
    EXPECT_EQ(Result::InvalidCall,
              device->DrawPrimitiveUP(PrimitiveType::TriangleStrip, 2, v, sizeof(QuadVertex)));
    ASSERT_EQ(Result::Ok, device->BeginScene());
    EXPECT_EQ(Result::InvalidCall, device->BeginScene());
    // A stride shorter than the format's.
    EXPECT_EQ(Result::InvalidCall, device->DrawPrimitiveUP(PrimitiveType::TriangleStrip, 2, v, 16));
    // No stream bound.
    EXPECT_EQ(Result::InvalidCall, device->DrawPrimitive(PrimitiveType::TriangleStrip, 0, 2));
    std::shared_ptr<VertexBuffer> vb;
    ASSERT_EQ(Result::Ok, device->CreateVertexBuffer(4 * sizeof(QuadVertex), 0, 0, Pool::Managed, vb));
    device->SetStreamSource(0, vb, sizeof(QuadVertex));
    // More vertices than the buffer holds.
    EXPECT_EQ(Result::InvalidCall, device->DrawPrimitive(PrimitiveType::TriangleStrip, 1, 2));
    EXPECT_EQ(Result::Ok, device->DrawPrimitive(PrimitiveType::TriangleStrip, 0, 2));
    // Indices outside the declared range of the user vertices.
    const uint16_t idx[3] = {0, 1, 7};
    // The call declares 4 user vertices starting at 0, so index 7 lies outside them. The device
    // has to read the index values to find this, as the counts alone are consistent.
    EXPECT_EQ(Result::InvalidCall, device->DrawIndexedPrimitiveUP(PrimitiveType::TriangleList, 0, 4, 1, idx,
                                                                  Format::Index16, v, sizeof(QuadVertex)));
    // The user-pointer draws leave stream 0 unset.
    EXPECT_EQ(Result::Ok, device->DrawPrimitiveUP(PrimitiveType::TriangleStrip, 2, v, sizeof(QuadVertex)));
    // The same draw succeeded above with vb bound, so the refusal here shows that the binding is
    // gone. Callers must set stream 0 again after a user-pointer draw.
    EXPECT_EQ(Result::InvalidCall, device->DrawPrimitive(PrimitiveType::TriangleStrip, 0, 2));
    EXPECT_EQ(Result::Ok, device->EndScene());
    // A viewport outside the target, a light index out of range, a bad stage.
    EXPECT_EQ(Result::InvalidCall, device->SetViewport(Viewport{700, 0, 200, 100, 0, 1}));
    // Light indices run from 0 to MaxLights - 1, so the limit itself is the first bad value. The
    // stage check below works the same way.
    EXPECT_EQ(Result::InvalidCall, device->LightEnable(MaxLights, true));
    EXPECT_EQ(Result::InvalidCall,
              device->SetTextureStageState(MaxTextureStages, TextureStageState::ColorOp, 1));
    // Clearing a stencil the depth format does not have.
    EXPECT_EQ(Result::InvalidCall, device->Clear(0, nullptr, ClearFlag::Stencil, 0, 1.0f, 0));
}

TEST_F(NullDeviceTest, LocksGiveRealMemory)
{
    std::shared_ptr<VertexBuffer> vb;
    ASSERT_EQ(Result::Ok, device->CreateVertexBuffer(64, Usage::Dynamic, 0, Pool::Default, vb));
    void* data = nullptr;
    ASSERT_EQ(Result::Ok, vb->Lock(0, 0, &data, 0));
    std::memset(data, 0xAB, 64);
    ASSERT_EQ(Result::Ok, vb->Unlock());
    // A discard lock keeps the contents: owners rely on quads surviving the per-frame discard.
    ASSERT_EQ(Result::Ok, vb->Lock(0, 0, &data, LockFlag::Discard));
    // Checks the last byte of the 64, so the contents must have survived over the full length.
    EXPECT_EQ(0xAB, static_cast<uint8_t*>(data)[63]);
    EXPECT_EQ(Result::InvalidCall, vb->Lock(0, 0, &data, 0)); // already locked
    ASSERT_EQ(Result::Ok, vb->Unlock());
    // The refused second lock did not add a nesting level: one Unlock released the buffer, and
    // another has nothing left to release.
    EXPECT_EQ(Result::InvalidCall, vb->Unlock());
    // 60 + 8 = 68 runs past the 64 bytes, while 60 + 4 below ends exactly at the end and is
    // allowed.
    EXPECT_EQ(Result::InvalidCall, vb->Lock(60, 8, &data, 0));
    ASSERT_EQ(Result::Ok, vb->Lock(60, 4, &data, 0));
    vb->Unlock();

    std::shared_ptr<Texture> t;
    // A level count of 0 asks for the full chain: 16x8, 8x4, 4x2, 2x1 and 1x1, five levels. Level
    // 2 is therefore 4 by 2.
    ASSERT_EQ(Result::Ok, device->CreateTexture(16, 8, 0, 0, Format::A8R8G8B8, Pool::Managed, t));
    EXPECT_EQ(5u, t->GetLevelCount());
    SurfaceDesc d;
    ASSERT_EQ(Result::Ok, t->GetLevelDesc(2, d));
    EXPECT_EQ(4u, d.width);
    EXPECT_EQ(2u, d.height);
    LockedRect whole, part;
    ASSERT_EQ(Result::Ok, t->LockRect(0, whole, nullptr, 0));
    EXPECT_EQ(64, whole.pitch);
    // Writes texel x = 3, y = 2. Indexing with 16 texels per row works because the pitch was just
    // checked to be 64 bytes.
    static_cast<uint32_t*>(whole.bits)[2 * 16 + 3] = 0x12345678u;
    ASSERT_EQ(Result::Ok, t->UnlockRect(0));
    // The fields are left, top, right and bottom, with right and bottom exclusive. A lock of this
    // rectangle returns a pointer to its corner (3, 2), so the value written above is the first
    // one read.
    Rect r{3, 2, 5, 4};
    ASSERT_EQ(Result::Ok, t->LockRect(0, part, &r, LockFlag::ReadOnly));
    EXPECT_EQ(0x12345678u, *static_cast<uint32_t*>(part.bits));
    t->UnlockRect(0);
    // Right edge 17 is one past the width of 16.
    Rect outside{10, 0, 17, 1};
    EXPECT_EQ(Result::InvalidCall, t->LockRect(0, part, &outside, 0));
    // The level surface is one object and locks the same memory.
    std::shared_ptr<Surface> s1, s2;
    ASSERT_EQ(Result::Ok, t->GetSurfaceLevel(0, s1));
    ASSERT_EQ(Result::Ok, t->GetSurfaceLevel(0, s2));
    EXPECT_EQ(s1.get(), s2.get());
    ASSERT_EQ(Result::Ok, s1->LockRect(part, &r, 0));
    EXPECT_EQ(0x12345678u, *static_cast<uint32_t*>(part.bits));
    s1->UnlockRect();
    // Compressed levels lock in whole blocks.
    ASSERT_EQ(Result::Ok, device->CreateTexture(8, 8, 1, 0, Format::Dxt1, Pool::Managed, t));
    ASSERT_EQ(Result::Ok, t->LockRect(0, whole, nullptr, 0));
    // Eight texels are two blocks of 8 bytes, so the pitch counts bytes per row of blocks, not per
    // row of texels.
    EXPECT_EQ(16, whole.pitch);
    t->UnlockRect(0);
    // Left edge 2 falls inside a 4 by 4 block, which has no address of its own.
    Rect unaligned{2, 0, 4, 4};
    EXPECT_EQ(Result::InvalidCall, t->LockRect(0, part, &unaligned, 0));
    // Render textures belong to the default pool.
    EXPECT_EQ(Result::InvalidCall,
              device->CreateTexture(64, 64, 1, Usage::RenderTarget, Format::A8R8G8B8, Pool::Managed, t));
}

TEST_F(NullDeviceTest, ClearFillsTheViewportOfTheTarget)
{
    // Covers x 10 to 39 and y 20 to 59. The clear below passes no rectangles, so this viewport
    // alone bounds it.
    ASSERT_EQ(Result::Ok, device->SetViewport(Viewport{10, 20, 30, 40, 0, 1}));
    ASSERT_EQ(Result::Ok,
              device->Clear(0, nullptr, ClearFlag::Target | ClearFlag::ZBuffer, 0xFF112233u, 1.0f, 0));
    std::shared_ptr<Surface> back;
    device->GetBackBuffer(back);
    LockedRect r;
    ASSERT_EQ(Result::Ok, back->LockRect(r, nullptr, LockFlag::ReadOnly));
    // Steps down rows by the pitch in bytes, not by width, so it holds whatever row size the lock
    // returns.
    auto pixel = [&](int x, int y)
    { return *reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(r.bits) + y * r.pitch + x * 4); };
    // Tests the first and last pixel inside, then neighbours just outside the left, right and
    // bottom edges. Those must still be 0, which also shows that the back buffer starts out
    // zeroed.
    EXPECT_EQ(0xFF112233u, pixel(10, 20));
    EXPECT_EQ(0xFF112233u, pixel(39, 59));
    EXPECT_EQ(0u, pixel(9, 20));
    EXPECT_EQ(0u, pixel(40, 59));
    EXPECT_EQ(0u, pixel(10, 60));
    back->UnlockRect();
    const NullCall* clear = device->Log().Last("Clear");
    ASSERT_NE(nullptr, clear);
    // Argument 1 holds the flags, Target (1) plus ZBuffer (2), and argument 2 the colour. Argument
    // 0 is the rectangle count.
    EXPECT_EQ(3u, clear->args[1]);
    EXPECT_EQ(0xFF112233u, clear->args[2]);
}

TEST_F(NullDeviceTest, RenderTargetSwitchSetsTheViewport)
{
    std::shared_ptr<Texture> rt;
    ASSERT_EQ(Result::Ok,
              device->CreateTexture(128, 64, 1, Usage::RenderTarget, Format::A8R8G8B8, Pool::Default, rt));
    std::shared_ptr<Surface> surface, depth, old, oldDepth;
    rt->GetSurfaceLevel(0, surface);
    ASSERT_EQ(Result::Ok, device->CreateDepthStencilSurface(128, 64, Format::D16, depth));
    // Keeps the original target and depth buffer so that they can be bound again at the end.
    device->GetRenderTarget(old);
    device->GetDepthStencilSurface(oldDepth);
    ASSERT_EQ(Result::Ok, device->SetRenderTarget(surface, depth));
    Viewport vp;
    device->GetViewport(vp);
    EXPECT_EQ(128u, vp.width);
    EXPECT_EQ(64u, vp.height);
    // A depth buffer smaller than the target is refused; a plain texture is no target.
    std::shared_ptr<Surface> small;
    device->CreateDepthStencilSurface(32, 32, Format::D16, small);
    // 32 by 32 is smaller than the 128 by 64 target in both directions.
    EXPECT_EQ(Result::InvalidCall, device->SetRenderTarget(surface, small));
    std::shared_ptr<Texture> plain;
    device->CreateTexture(16, 16, 1, 0, Format::A8R8G8B8, Pool::Managed, plain);
    std::shared_ptr<Surface> plainSurface;
    plain->GetSurfaceLevel(0, plainSurface);
    EXPECT_EQ(Result::InvalidCall, device->SetRenderTarget(plainSurface, nullptr));
    // Going back to the old target resets the viewport as well, so a caller with a viewport of its
    // own has to set it after the switch.
    ASSERT_EQ(Result::Ok, device->SetRenderTarget(old, oldDepth));
    device->GetViewport(vp);
    EXPECT_EQ(800u, vp.width);
}

TEST(NullDriver, ScriptedAnswers)
{
    NullDriver driver;
    // Counts failures down: the next two calls return the scripted failure and the third succeeds.
    driver.Script().failDeviceCaps = 2;
    driver.Script().failure = Result::NotAvailable;
    Caps caps;
    EXPECT_EQ(Result::NotAvailable, driver.GetDeviceCaps(caps));
    EXPECT_EQ(Result::NotAvailable, driver.GetDeviceCaps(caps));
    EXPECT_EQ(Result::Ok, driver.GetDeviceCaps(caps));
    EXPECT_TRUE(caps.devCaps & DevCap::HwTransformAndLight);

    driver.Script().desktopMode = DisplayMode{1280, 720, 75, Format::R5G6B5};
    DisplayMode mode;
    ASSERT_EQ(Result::Ok, driver.GetAdapterDisplayMode(mode));
    EXPECT_EQ(1280u, mode.width);
    EXPECT_EQ(Format::R5G6B5, mode.format);

    // Default depth acceptance: D24X8, D16, D24S8; D32 is not offered.
    EXPECT_EQ(Result::NotAvailable, driver.CheckDeviceFormat(Format::X8R8G8B8, Usage::DepthStencil,
                                                             ResourceType::Surface, Format::D32));
    EXPECT_EQ(Result::Ok, driver.CheckDeviceFormat(Format::X8R8G8B8, Usage::DepthStencil,
                                                   ResourceType::Surface, Format::D24X8));
    // Replaces the default list instead of adding to it. D16 is now accepted for R5G6B5 alone, so
    // the pair with X8R8G8B8 is refused.
    driver.Script().depthAccepted = [](Format adapter, Format depth)
    { return adapter == Format::R5G6B5 && depth == Format::D16; };
    EXPECT_EQ(Result::NotAvailable, driver.CheckDeviceFormat(Format::X8R8G8B8, Usage::DepthStencil,
                                                             ResourceType::Surface, Format::D16));
    EXPECT_EQ(Result::Ok, driver.CheckDeviceFormat(Format::R5G6B5, Usage::DepthStencil, ResourceType::Surface,
                                                   Format::D16));
    // Windowed needs the back buffer in the desktop format.
    EXPECT_EQ(Result::NotAvailable, driver.CheckDeviceType(Format::X8R8G8B8, Format::R5G6B5, true));
    EXPECT_EQ(Result::Ok, driver.CheckDeviceType(Format::R5G6B5, Format::R5G6B5, false));

    // Creation fails for the scripted tries, then records the parameters of the one that works.
    driver.Script().failCreateDevice = 1;
    PresentParameters p = NullDevice::DefaultParameters();
    p.windowed = false;
    p.presentationInterval = PresentInterval::Immediate;
    std::unique_ptr<Device> device;
    // A failed creation leaves the pointer null, so callers can test either the result or the
    // pointer.
    EXPECT_EQ(Result::NotAvailable, driver.CreateDevice(CreateFlag::SoftwareVertexProcessing, p, device));
    EXPECT_EQ(nullptr, device);
    ASSERT_EQ(Result::Ok, driver.CreateDevice(CreateFlag::SoftwareVertexProcessing, p, device));
    const NullCall* create = driver.Log().Last("CreateDevice");
    ASSERT_NE(nullptr, create);
    EXPECT_EQ(CreateFlag::SoftwareVertexProcessing, create->args[0]);
    // Arguments are read by position: 0 is the creation flags, 7 the windowed flag and 12 the
    // presentation interval. A change in the order in which CreateDevice logs them breaks these
    // checks.
    EXPECT_EQ(0u, create->args[7]); // not windowed
    EXPECT_EQ(PresentInterval::Immediate, create->args[12]);
    // The failed try is logged too, so the count is 2 although one device was made.
    EXPECT_EQ(2u, driver.Log().Count("CreateDevice"));
    // The device logs into the driver's log and answers from its script.
    device->BeginScene();
    EXPECT_EQ(1u, driver.Log().Count("BeginScene"));
    // Set after the device exists, so Present has to consult the script when it is called and not
    // a copy taken at creation.
    driver.Script().presentResult = Result::DriverInternalError;
    device->EndScene();
    EXPECT_EQ(Result::DriverInternalError, device->Present());
}

// With its log off the device keeps every state and check, and logs nothing.
TEST_F(NullDeviceTest, WithoutRecordingChecksButLogsNothing)
{
    device->SetRecording(false);
    QuadVertex v[4] = {};
    std::shared_ptr<VertexBuffer> vb;
    ASSERT_EQ(Result::Ok, device->CreateVertexBuffer(sizeof v, 0, 0x1C4, Pool::Managed, vb));
    ASSERT_EQ(Result::Ok, device->SetStreamSource(0, vb, sizeof(QuadVertex)));
    ASSERT_EQ(Result::Ok, device->SetVertexShader(0x1C4));
    // Stream and format are already set, so the open scene is the one thing this draw lacks.
    EXPECT_EQ(Result::InvalidCall, device->DrawPrimitive(PrimitiveType::TriangleStrip, 0, 2)); // no scene
    ASSERT_EQ(Result::Ok, device->BeginScene());
    EXPECT_EQ(Result::Ok, device->DrawPrimitive(PrimitiveType::TriangleStrip, 0, 2));
    EXPECT_EQ(Result::InvalidCall, device->DrawPrimitive(PrimitiveType::TriangleStrip, 1, 2)); // past the end
    ASSERT_EQ(Result::Ok, device->SetRenderState(RenderState::AlphaRef, 77));
    ASSERT_EQ(Result::Ok, device->SetTransform(TransformType::View, MatrixTranslation(1, 2, 3)));
    ASSERT_EQ(Result::Ok, device->EndScene());
    // Reads the state directly, since there is no logged call to look at while recording is off.
    EXPECT_EQ(77u, device->State().Render(RenderState::AlphaRef));
    // The translation is in the fourth row of the matrix, so m[3][0] is the x offset of 1.
    EXPECT_EQ(1.0f, device->State().view.m[3][0]);
    EXPECT_TRUE(device->Log().calls.empty());
    EXPECT_TRUE(device->Draws().empty());
    // Back on, it logs again.
    device->SetRecording(true);
    // The stream and vertex format set while recording was off are still bound, so the draw below
    // needs no new setup.
    ASSERT_EQ(Result::Ok, device->BeginScene());
    EXPECT_EQ(Result::Ok, device->DrawPrimitive(PrimitiveType::TriangleStrip, 0, 2));
    // Counts just the new draw: calls made while recording was off are not added to the log
    // afterwards.
    EXPECT_EQ(1u, device->Log().Count("DrawPrimitive"));
    EXPECT_EQ(1u, device->Draws().size());
}

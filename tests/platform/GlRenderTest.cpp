// Rendering through GlDevice on the software renderer, read back and checked
// against the fixed-function formulas.
#include "platform/d3d/DeviceBase.h"
#include "platform/d3d/GlDevice.h"
#include "platform/d3dx/Math.h"
#include "platform/window/ClientMapping.h"
#include "tests/SkipOrFail.h"
#include "tests/platform/GlDeviceTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

using namespace platform;
using namespace platform::d3d;
using namespace gl_test;

namespace
{

// Channels are plain ints, so an expected value may pass 255 or fall below 0 while it is being
// worked out; Sat brings it back into range before it is compared.
struct Rgba
{
    int r, g, b, a;
};

// Alpha needs no mask, because shifting an unsigned 32-bit value right by 24 leaves just its top
// byte. For example 0x80C04020 gives r 192, g 64, b 32, a 128.
Rgba FromArgb(uint32_t c)
{
    return Rgba{int((c >> 16) & 255), int((c >> 8) & 255), int(c & 255), int(c >> 24)};
}

// The device reads these vertices as raw bytes, so the field order must match the vertex format
// code and sizeof(RhwVertex), 32 bytes, is passed as the stride. Reordering or adding a field
// would shift every later channel.
struct RhwVertex // 0x1C4: position, rhw, diffuse, specular, one texture set
{
    float x, y, z, rhw;
    uint32_t diffuse, specular;
    float u, v;
};

// Fixture that hands each test a cleared device inside an open scene. A test sets states, draws
// with one of the quad helpers, and reads the result back through Pixel or ReadTarget while the
// scene is still open. States persist between draws within a test, so a test that loops over cases
// must set or clear whatever an earlier case changed.
class GlRender : public GlDeviceTest
{
  protected:
    void SetUp() override
    {
        CreateDevice();
        // A device that could not be made leaves the pointer null, so set-up stops here before the
        // first call through it.
        if (!device)
            return;
        // Tests count on this starting point: an opaque black target, depth at the far end and
        // stencil 0. The stencil test counts up from that 0, and several tests read black as
        // "nothing was drawn here".
        ASSERT_EQ(Result::Ok,
                  device->Clear(0, nullptr, ClearFlag::Target | ClearFlag::ZBuffer | ClearFlag::Stencil,
                                0xFF000000u, 1.0f, 0));
        ASSERT_EQ(Result::Ok, device->BeginScene());
    }

    // A screen-space quad covering pixels [x0, x1) x [y0, y1) exactly.
    void DrawRhwQuad(float x0, float y0, float x1, float y1, uint32_t diffuse,
                     uint32_t specular = 0xFF000000u)
    {
        // Pixel centres lie on integers, so moving the corners back by half a pixel puts the edges
        // between pixels. DrawRhwQuad(40, 40, 42, 41, ...) spans x 39.5 to 41.5 and covers pixels
        // 40 and 41. The order top left, top right, bottom left, bottom right makes the strip
        // clockwise on screen, the winding that default culling keeps. The default specular alpha
        // of 255 is a fog factor of 1, meaning no fog.
        RhwVertex v[4] = {{x0 - 0.5f, y0 - 0.5f, 0.5f, 1.0f, diffuse, specular, 0, 0},
                          {x1 - 0.5f, y0 - 0.5f, 0.5f, 1.0f, diffuse, specular, 1, 0},
                          {x0 - 0.5f, y1 - 0.5f, 0.5f, 1.0f, diffuse, specular, 0, 1},
                          {x1 - 0.5f, y1 - 0.5f, 0.5f, 1.0f, diffuse, specular, 1, 1}};
        ASSERT_EQ(Result::Ok, device->SetVertexShader(0x1C4));
        ASSERT_EQ(Result::Ok, device->DrawPrimitiveUP(PrimitiveType::TriangleStrip, 2, v, sizeof(RhwVertex)));
    }
    void DrawFullRhwQuad(uint32_t diffuse, uint32_t specular = 0xFF000000u)
    {
        DrawRhwQuad(0, 0, kSize, kSize, diffuse, specular);
    }
    // A quad in front of an identity camera at view depth z, covering the viewport.
    void DrawDepthQuad(float z, uint32_t diffuse)
    {
        // The corners are given directly in clip space, so they fill the viewport and z becomes
        // the depth unchanged, but just as long as world, view and projection are still identity.
        // A test that sets a transform has to supply its own geometry.
        ColourVertex v[4] = {
            {-1, 1, z, diffuse}, {1, 1, z, diffuse}, {-1, -1, z, diffuse}, {1, -1, z, diffuse}};
        ASSERT_EQ(Result::Ok, device->SetVertexShader(0x42));
        ASSERT_EQ(Result::Ok,
                  device->DrawPrimitiveUP(PrimitiveType::TriangleStrip, 2, v, sizeof(ColourVertex)));
    }
    // Level 0 of a side x side texture in one colour.
    void Fill(const std::shared_ptr<Texture>& t, uint32_t argb, uint32_t side = 2,
              Format format = Format::A8R8G8B8)
    {
        // The loop writes `side` rows and columns without asking the texture for its size, so
        // `side` must equal the side the texture was created with. Both this default and the one
        // in SolidTexture are 2.
        LockedRect r;
        ASSERT_EQ(Result::Ok, t->LockRect(0, r, nullptr, 0));
        for (uint32_t y = 0; y < side; ++y)
            for (uint32_t x = 0; x < side; ++x)
            {
                // Rows are found through the pitch, which may be larger than the row's own bytes.
                auto* row = static_cast<uint8_t*>(r.bits) + y * r.pitch;
                // An A8 texel is a single byte, so it takes the top byte of argb and the colour
                // bits are dropped; the other formats used here take all four bytes. Writing four
                // bytes per texel into an A8 texture would run past the end of its rows.
                if (format == Format::A8)
                    row[x] = static_cast<uint8_t>(argb >> 24);
                else
                    std::memcpy(row + 4 * x, &argb, 4);
            }
        ASSERT_EQ(Result::Ok, t->UnlockRect(0));
    }
    // Returns null when creation fails. The check is an EXPECT because the fatal ASSERT macros can
    // be used only in functions returning void; ReadTarget and Pixel use EXPECT for the same
    // reason.
    std::shared_ptr<Texture> SolidTexture(uint32_t argb, Format format = Format::A8R8G8B8, uint32_t side = 2)
    {
        std::shared_ptr<Texture> t;
        EXPECT_EQ(Result::Ok, device->CreateTexture(side, side, 1, 0, format, Pool::Managed, t));
        if (t)
            Fill(t, argb, side, format);
        return t;
    }
    std::vector<uint32_t> ReadTarget(const std::shared_ptr<Surface>& surface)
    {
        // Copies row by row to drop the surface's pitch, so the result is tightly packed and pixel
        // (x, y) sits at y * width + x. The copy takes four bytes per pixel, so the surface must
        // have a 32-bit format.
        SurfaceDesc d = surface->GetDesc();
        std::vector<uint32_t> out(d.width * d.height);
        LockedRect r;
        EXPECT_EQ(Result::Ok, surface->LockRect(r, nullptr, LockFlag::ReadOnly));
        for (uint32_t y = 0; y < d.height; ++y)
            std::memcpy(&out[y * d.width], static_cast<uint8_t*>(r.bits) + y * r.pitch, d.width * 4);
        EXPECT_EQ(Result::Ok, surface->UnlockRect());
        return out;
    }
    // Reads the back buffer even when another render target is set; ReadTarget serves for those.
    // Each call copies the entire surface to return one pixel, which is affordable at this target
    // size.
    Rgba Pixel(int x, int y)
    {
        std::shared_ptr<Surface> back;
        EXPECT_EQ(Result::Ok, device->GetBackBuffer(back));
        return FromArgb(ReadTarget(back)[y * kSize + x]);
    }
    void SetStage(uint32_t stage, TextureStageState s, uint32_t v)
    {
        ASSERT_EQ(Result::Ok, device->SetTextureStageState(stage, s, v));
    }
};

// Alpha is not compared, which is why expected colours carry 0 there. The label is printed on
// failure, so a loop over cases can tell which one went wrong.
void ExpectNear(Rgba actual, Rgba expected, int tolerance, const std::string& what)
{
    EXPECT_NEAR(actual.r, expected.r, tolerance) << what << " red";
    EXPECT_NEAR(actual.g, expected.g, tolerance) << what << " green";
    EXPECT_NEAR(actual.b, expected.b, tolerance) << what << " blue";
}

// Multiplies two channels as fractions of 255, with the 127 making the integer division round to
// nearest: 3 * 50 gives (150 + 127) / 255 = 1, where plain division would give 0.
int Mul(int a, int b)
{
    return (a * b + 127) / 255;
}

// Mirrors the clamping of stage results at both ends: 192 + 64 = 256 becomes 255, and 64 - 96 =
// -32 becomes 0.
int Sat(int v)
{
    return std::clamp(v, 0, 255);
}

} // namespace

// Runs each colour operation with the same texture and diffuse colour and compares with the
// formula worked on the CPU. No clear is needed between cases: with blending off, each full quad
// replaces the previous one, and since all of them lie at depth 0.5, a fragment of equal depth
// must pass the depth test.
TEST_F(GlRender, TextureStageOperations)
{
    const uint32_t tex = 0x80C04020u;  // a 128, r 192, g 64, b 32
    const uint32_t diff = 0xC0406080u; // a 192, r 64, g 96, b 128
    const Rgba t = FromArgb(tex), d = FromArgb(diff);
    struct Case
    {
        const char* name;
        uint32_t op, arg1, arg2;
        Rgba expected;
    };
    // Texture alpha 128 as a weight, about 0.502, for the two blending operations below.
    const float ta = t.a / 255.0f;
    // The inputs are chosen so the operations give different colours. Modulate gives (48, 24, 16)
    // and Modulate2X twice that; Add gives (255, 160, 160), with red saturated; BlendTextureAlpha
    // gives (128, 80, 80); the premultiplied form leaves the texture unscaled and gives (224, 112,
    // 96); Subtract gives (128, 0, 0), with green and blue cut off at 0.
    const Case cases[] = {
        {"Modulate",
         TextureOp::Modulate,
         TextureArg::Texture,
         TextureArg::Current,
         {Mul(t.r, d.r), Mul(t.g, d.g), Mul(t.b, d.b), 0}},
        {"SelectTexture",
         TextureOp::SelectArg1,
         TextureArg::Texture,
         TextureArg::Current,
         {t.r, t.g, t.b, 0}},
        {"SelectCurrent",
         TextureOp::SelectArg1,
         TextureArg::Current,
         TextureArg::Current,
         {d.r, d.g, d.b, 0}},
        {"Modulate2X",
         TextureOp::Modulate2X,
         TextureArg::Texture,
         TextureArg::Current,
         {Sat(2 * Mul(t.r, d.r)), Sat(2 * Mul(t.g, d.g)), Sat(2 * Mul(t.b, d.b)), 0}},
        {"Add",
         TextureOp::Add,
         TextureArg::Texture,
         TextureArg::Current,
         {Sat(t.r + d.r), Sat(t.g + d.g), Sat(t.b + d.b), 0}},
        {"BlendTextureAlpha",
         TextureOp::BlendTextureAlpha,
         TextureArg::Texture,
         TextureArg::Current,
         {int(std::lround(t.r * ta + d.r * (1 - ta))), int(std::lround(t.g * ta + d.g * (1 - ta))),
          int(std::lround(t.b * ta + d.b * (1 - ta))), 0}},
        {"BlendPreModulated",
         TextureOp::BlendTextureAlphaPM,
         TextureArg::Texture,
         TextureArg::Current,
         {Sat(int(std::lround(t.r + d.r * (1 - ta)))), Sat(int(std::lround(t.g + d.g * (1 - ta)))),
          Sat(int(std::lround(t.b + d.b * (1 - ta)))), 0}},
        {"Subtract",
         TextureOp::Subtract,
         TextureArg::Texture,
         TextureArg::Current,
         {Sat(t.r - d.r), Sat(t.g - d.g), Sat(t.b - d.b), 0}},
    };
    auto texture = SolidTexture(tex);
    ASSERT_EQ(Result::Ok, device->SetTexture(0, texture));
    for (const Case& c : cases)
    {
        SetStage(0, TextureStageState::ColorOp, c.op);
        SetStage(0, TextureStageState::ColorArg1, c.arg1);
        SetStage(0, TextureStageState::ColorArg2, c.arg2);
        DrawFullRhwQuad(diff);
        // A tolerance of 2 absorbs rounding, since the expected values are rounded at other points
        // than the renderer's; Modulate2X, for instance, is doubled here after rounding.
        ExpectNear(Pixel(8, 8), c.expected, 2, c.name);
    }
}

TEST_F(GlRender, AlphaOperationsReachTheBlend)
{
    // Alpha is checked through the blend over black: result = colour x alpha.
    auto texture = SolidTexture(0x80FFFFFFu);
    ASSERT_EQ(Result::Ok, device->SetTexture(0, texture));
    // With source alpha blending over black, the white colour comes out scaled by alpha, so the
    // alpha that the stage computes can be read as a grey level. The target's own alpha is not
    // needed.
    SetState(RenderState::AlphaBlendEnable, 1);
    SetState(RenderState::SrcBlend, Blend::SrcAlpha);
    SetState(RenderState::DestBlend, Blend::InvSrcAlpha);
    // Colour is pinned to the white diffuse so that nothing but the alpha operation differs
    // between the cases.
    SetStage(0, TextureStageState::ColorOp, TextureOp::SelectArg1);
    SetStage(0, TextureStageState::ColorArg1, TextureArg::Current);
    struct Case
    {
        // The second alpha argument is Current, the diffuse alpha of 64, in each case. Selecting
        // the texture gives 128, selecting Current gives 64, and modulating gives 128 * 64 / 255,
        // about 32.
        uint32_t op, arg1;
        int alpha;
    } cases[] = {{TextureOp::SelectArg1, TextureArg::Texture, 128},
                 {TextureOp::SelectArg1, TextureArg::Current, 64},
                 {TextureOp::Modulate, TextureArg::Texture, Mul(128, 64)}};
    for (const Case& c : cases)
    {
        // Blending adds to what is already there, so each case needs a black target again. Without
        // the clear, the second case would show about 64 + 128 * 0.75 = 160 instead of 64.
        device->Clear(0, nullptr, ClearFlag::Target, 0xFF000000u, 1.0f, 0);
        SetStage(0, TextureStageState::AlphaOp, c.op);
        SetStage(0, TextureStageState::AlphaArg1, c.arg1);
        SetStage(0, TextureStageState::AlphaArg2, TextureArg::Current);
        DrawFullRhwQuad(0x40FFFFFFu);
        ExpectNear(Pixel(3, 3), {c.alpha, c.alpha, c.alpha, 0}, 2, "alpha op " + std::to_string(c.op));
    }
}

TEST_F(GlRender, AbsentTextureReadsWhite)
{
    // The default stage 0 modulates the texture with the diffuse colour; no texture leaves the diffuse.
    DrawFullRhwQuad(0xFF3366CCu);
    ExpectNear(Pixel(20, 20), {0x33, 0x66, 0xCC, 0}, 1, "untextured modulate");
}

TEST_F(GlRender, X8AndA8TexturesReadTheirImpliedChannels)
{
    // Blending makes the texture's alpha visible. If the X8 texel's stored alpha byte of 0 were
    // used, the quad would be fully transparent and the pixel would stay black.
    SetState(RenderState::AlphaBlendEnable, 1);
    SetState(RenderState::SrcBlend, Blend::SrcAlpha);
    SetState(RenderState::DestBlend, Blend::InvSrcAlpha);
    auto x8 = SolidTexture(0x00FF8040u, Format::X8R8G8B8); // alpha byte 0, reads as opaque
    ASSERT_EQ(Result::Ok, device->SetTexture(0, x8));
    DrawFullRhwQuad(0xFFFFFFFFu);
    ExpectNear(Pixel(1, 1), {255, 128, 64, 0}, 1, "X8R8G8B8");
    auto a8 = SolidTexture(0x80000000u, Format::A8); // colour 0, alpha 128
    ASSERT_EQ(Result::Ok, device->SetTexture(0, a8));
    // The colour now comes from the black diffuse and the alpha from the A8 texture. Over a white
    // target that leaves 255 * (1 - 128 / 255) = 127 in each channel.
    SetStage(0, TextureStageState::ColorOp, TextureOp::SelectArg1);
    SetStage(0, TextureStageState::ColorArg1, TextureArg::Current);
    device->Clear(0, nullptr, ClearFlag::Target, 0xFFFFFFFFu, 1.0f, 0);
    DrawFullRhwQuad(0xFF000000u);
    ExpectNear(Pixel(1, 1), {127, 127, 127, 0}, 2, "A8 alpha");
}

TEST_F(GlRender, BlendingOverTheTarget)
{
    // No texture is bound and an absent one reads as white with alpha 1, so modulating passes on
    // the diffuse alpha. The blend below depends on that value reaching it.
    SetStage(0, TextureStageState::AlphaOp, TextureOp::Modulate);
    device->Clear(0, nullptr, ClearFlag::Target, 0xFF204060u, 1.0f, 0);
    SetState(RenderState::AlphaBlendEnable, 1);
    SetState(RenderState::SrcBlend, Blend::SrcAlpha);
    SetState(RenderState::DestBlend, Blend::InvSrcAlpha);
    DrawFullRhwQuad(0x40FFFFFFu); // alpha 64
    const float a = 64 / 255.0f;
    // With alpha 64, about 0.251, the white source adds 64 and the target keeps about 0.749 of
    // itself: (32, 64, 96) becomes (88, 112, 136).
    ExpectNear(Pixel(5, 5),
               {int(std::lround(255 * a + 0x20 * (1 - a))), int(std::lround(255 * a + 0x40 * (1 - a))),
                int(std::lround(255 * a + 0x60 * (1 - a))), 0},
               2, "source alpha blend");
    // The defaults (ONE, ZERO) replace the target.
    SetState(RenderState::SrcBlend, Blend::One);
    SetState(RenderState::DestBlend, Blend::Zero);
    // Blending is still enabled here and the source alpha is again 64, so the exact source colour
    // shows that the factors alone decide and alpha plays no part.
    DrawFullRhwQuad(0x40102030u);
    ExpectNear(Pixel(5, 5), {0x10, 0x20, 0x30, 0}, 1, "one-zero blend");
}

TEST_F(GlRender, AlphaTestAgainstItsReference)
{
    // Lets the diffuse alpha reach the alpha test, the absent texture counting as 1.
    SetStage(0, TextureStageState::AlphaOp, TextureOp::Modulate);
    SetState(RenderState::AlphaTestEnable, 1);
    SetState(RenderState::AlphaRef, 128);
    SetState(RenderState::AlphaFunc, Cmp::GreaterEqual);
    struct Case
    {
        // The values 127 and 128 sit on either side of the reference, so the pair would catch a
        // strict comparison or a reference that is off by one; 0 and 255 check the ends.
        uint32_t alpha;
        bool drawn;
    } cases[] = {{127, false}, {128, true}, {255, true}, {0, false}};
    for (const Case& c : cases)
    {
        // Restores black so that a rejected quad reads 0 and not the white of an earlier case.
        device->Clear(0, nullptr, ClearFlag::Target, 0xFF000000u, 1.0f, 0);
        DrawFullRhwQuad((c.alpha << 24) | 0x00FFFFFFu);
        EXPECT_EQ(c.drawn ? 255 : 0, Pixel(10, 10).r) << "alpha " << c.alpha;
    }
}

TEST_F(GlRender, VertexFogInItsThreeModes)
{
    // Without lighting the vertex colour is used as given. The depth test is off because the quads
    // share one depth and each must replace the one before it.
    SetState(RenderState::Lighting, 0);
    SetState(RenderState::ZEnable, 0);
    SetState(RenderState::FogEnable, 1);
    SetState(RenderState::FogColor, 0xFF0000FFu); // blue
    const float z = 0.5f;
    struct Case
    {
        uint32_t mode;
        // The factor is the share of the vertex colour that remains; the rest is fog. At depth
        // 0.5, linear fog leaves 0.5 / 0.75 = 0.667, Exp leaves e^-0.75 = 0.472 and Exp2 leaves
        // e^-0.5625 = 0.570. Parameters a mode does not use are 0.
        float start, end, density, factor;
    } cases[] = {{Fog::Linear, 0.25f, 1.0f, 0.0f, (1.0f - z) / (1.0f - 0.25f)},
                 {Fog::Exp, 0, 0, 1.5f, std::exp(-1.5f * z)},
                 {Fog::Exp2, 0, 0, 1.5f, std::exp(-(1.5f * z) * (1.5f * z))}};
    for (const Case& c : cases)
    {
        SetState(RenderState::FogVertexMode, c.mode);
        // Render states hold 32-bit integers, so the float's bit pattern is passed. A plain
        // conversion would turn 0.25 into 0.
        SetState(RenderState::FogStart, FloatBits(c.start));
        SetState(RenderState::FogEnd, FloatBits(c.end));
        SetState(RenderState::FogDensity, FloatBits(c.density));
        DrawDepthQuad(z, 0xFFFF0000u); // red
        Rgba p = Pixel(32, 32);
        // Red is the surviving vertex colour and blue the fog, so the two channels check the
        // factor from both sides. Linear fog gives about 170 red and 85 blue.
        ExpectNear(p, {int(std::lround(255 * c.factor)), 0, int(std::lround(255 * (1 - c.factor))), 0}, 3,
                   "fog mode " + std::to_string(c.mode));
    }
    // Pre-transformed vertices take their fog factor from the specular alpha.
    DrawFullRhwQuad(0xFFFF0000u, 0x40000000u);
    // Specular alpha 0x40 is 64, so a quarter of the red stays and the pixel is about (64, 0,
    // 191). The fog mode left over from the loop must not matter for these vertices.
    const float f = 64 / 255.0f;
    ExpectNear(Pixel(2, 2), {int(std::lround(255 * f)), 0, int(std::lround(255 * (1 - f))), 0}, 2,
               "specular fog");
}

TEST_F(GlRender, DirectionalLights)
{
    // Material channels of 1 leave the light and ambient colours unscaled, so the expected pixel
    // is just the sum of diffuse * N.L for each enabled light, plus the ambient term.
    Material material{};
    material.diffuse = {1, 1, 1, 1};
    material.ambient = {1, 1, 1, 1};
    ASSERT_EQ(Result::Ok, device->SetMaterial(material));
    SetState(RenderState::Ambient, 0xFF202020u);
    SetState(RenderState::ZEnable, 0);
    Light one{};
    one.type = LightType::Directional;
    one.diffuse = {0.5f, 0.25f, 0.0f, 1};
    one.direction = {0, 0, 1}; // straight into the surface
    Light two{};
    two.type = LightType::Directional;
    two.diffuse = {0.0f, 0.5f, 1.0f, 1};
    // The direction points the way the light travels. Reversed, it is (-0.866, 0, -0.5), whose
    // product with the normal (0, 0, -1) is 0.5, so this light contributes half its colour: (0,
    // 0.25, 0.5).
    two.direction = {std::sin(1.0471976f), 0, std::cos(1.0471976f)}; // 60 degrees off: N.L = 0.5
    ASSERT_EQ(Result::Ok, device->SetLight(0, one));
    ASSERT_EQ(Result::Ok, device->SetLight(1, two));
    LitVertex v[4] = {
        {-1, 1, 0.5f, 0, 0, -1}, {1, 1, 0.5f, 0, 0, -1}, {-1, -1, 0.5f, 0, 0, -1}, {1, -1, 0.5f, 0, 0, -1}};
    struct Case
    {
        bool first, second;
        // Lit colour before ambient is added. In the second case green is 0.25 from the first
        // light plus 0.25 from the second, which shows that contributions add up.
        float r, g, b;
    } cases[] = {
        {true, false, 0.5f, 0.25f, 0.0f}, {true, true, 0.5f, 0.25f + 0.25f, 0.5f}, {false, false, 0, 0, 0}};
    // The ambient state 0x20 in each channel, as a fraction. It is added with or without lights,
    // so the last case, with both off, still expects grey 32 and not black.
    const float ambient = 32 / 255.0f;
    for (const Case& c : cases)
    {
        ASSERT_EQ(Result::Ok, device->LightEnable(0, c.first));
        ASSERT_EQ(Result::Ok, device->LightEnable(1, c.second));
        // This format carries position and normal but no colour, so the material is the sole
        // source of the diffuse and ambient colours.
        ASSERT_EQ(Result::Ok, device->SetVertexShader(0x12));
        ASSERT_EQ(Result::Ok, device->DrawPrimitiveUP(PrimitiveType::TriangleStrip, 2, v, sizeof(LitVertex)));
        ExpectNear(Pixel(32, 32),
                   {int(std::lround(255 * (c.r + ambient))), int(std::lround(255 * (c.g + ambient))),
                    int(std::lround(255 * (c.b + ambient))), 0},
                   2, std::string("lights ") + (c.first ? "1" : "-") + (c.second ? "2" : "-"));
    }
}

TEST_F(GlRender, DepthRangeIsZeroToOne)
{
    SetState(RenderState::Lighting, 0);
    // Transformed geometry keeps z in [0, 1]; outside it is clipped.
    struct Case
    {
        // OpenGL by its own convention keeps clip-space z from -w to w, so -0.2 would be visible
        // without a conversion to the 0 to 1 range. The value 1.0 equals the cleared depth and
        // must still be drawn, so the comparison has to accept equality.
        float z;
        bool drawn;
    } cases[] = {{0.0f, true}, {0.5f, true}, {1.0f, true}, {-0.2f, false}, {1.3f, false}};
    for (const Case& c : cases)
    {
        // Depth must be cleared as well as colour; otherwise the quad at 0.0 would hide the later
        // ones.
        device->Clear(0, nullptr, ClearFlag::Target | ClearFlag::ZBuffer, 0xFF000000u, 1.0f, 0);
        DrawDepthQuad(c.z, 0xFFFFFFFFu);
        EXPECT_EQ(c.drawn ? 255 : 0, Pixel(32, 32).r) << "z " << c.z;
    }
    // The nearer quad wins whichever is drawn first.
    for (int order = 0; order < 2; ++order)
    {
        device->Clear(0, nullptr, ClearFlag::Target | ClearFlag::ZBuffer, 0xFF000000u, 1.0f, 0);
        // Red is the quad at 0.3 in both passes and green the one at 0.6; just the drawing order
        // changes. In the pass that draws red first, the depth test has to reject the green quad.
        DrawDepthQuad(order ? 0.3f : 0.6f, order ? 0xFFFF0000u : 0xFF00FF00u);
        DrawDepthQuad(order ? 0.6f : 0.3f, order ? 0xFF00FF00u : 0xFFFF0000u);
        ExpectNear(Pixel(32, 32), {255, 0, 0, 0}, 0, "nearer wins, order " + std::to_string(order));
    }
    // The depth a clear writes hides what lies behind it.
    device->Clear(0, nullptr, ClearFlag::Target | ClearFlag::ZBuffer, 0xFF000000u, 0.5f, 0);
    // The cleared depth is 0.5, so 0.7 is hidden. The rejected quad must not write its depth
    // either, and the quad at 0.4 then passes.
    DrawDepthQuad(0.7f, 0xFFFFFFFFu);
    EXPECT_EQ(0, Pixel(32, 32).r);
    DrawDepthQuad(0.4f, 0xFFFFFFFFu);
    EXPECT_EQ(255, Pixel(32, 32).r);
}

TEST_F(GlRender, CullingBothWays)
{
    // Clockwise on screen is the front face.
    RhwVertex cw[3] = {{8, 8, 0.5f, 1, 0xFFFFFFFFu, 0, 0, 0},
                       {56, 8, 0.5f, 1, 0xFFFFFFFFu, 0, 0, 0},
                       {8, 56, 0.5f, 1, 0xFFFFFFFFu, 0, 0, 0}};
    // Swapping the last two vertices reverses the winding while covering the same pixels, so one
    // sample point serves both triangles.
    RhwVertex ccw[3] = {cw[0], cw[2], cw[1]};
    struct Case
    {
        uint32_t cull;
        // The cull mode names the winding that is removed, not the one that is kept: Cull::CCW
        // leaves the clockwise triangle.
        bool cwDrawn, ccwDrawn;
    } cases[] = {{Cull::CCW, true, false}, {Cull::CW, false, true}, {Cull::None, true, true}};
    ASSERT_EQ(Result::Ok, device->SetVertexShader(0x1C4));
    for (const Case& c : cases)
    {
        SetState(RenderState::CullMode, c.cull);
        for (int which = 0; which < 2; ++which)
        {
            // Just the colour is cleared. Each triangle lies at the same depth 0.5, so a later one
            // still passes against what an earlier one wrote.
            device->Clear(0, nullptr, ClearFlag::Target, 0xFF000000u, 1.0f, 0);
            ASSERT_EQ(Result::Ok, device->SetVertexShader(0x1C4));
            ASSERT_EQ(Result::Ok, device->DrawPrimitiveUP(PrimitiveType::TriangleList, 1, which ? ccw : cw,
                                                          sizeof(RhwVertex)));
            // Pixel (16, 16) is well inside the triangle, whose slanted edge runs along x + y =
            // 64.
            EXPECT_EQ((which ? c.ccwDrawn : c.cwDrawn) ? 255 : 0, Pixel(16, 16).r)
                << "cull " << c.cull << (which ? " counter-clockwise" : " clockwise");
        }
    }
    // Transformed triangles follow the same rule: the default culls the counter-clockwise one.
    SetState(RenderState::CullMode, Cull::CCW);
    // These vertices have no normals, so lighting is switched off and their white is used
    // directly.
    SetState(RenderState::Lighting, 0);
    ColourVertex front[3] = {
        {-1, 1, 0.5f, 0xFFFFFFFFu}, {1, 1, 0.5f, 0xFFFFFFFFu}, {-1, -1, 0.5f, 0xFFFFFFFFu}};
    // The same reversal for transformed vertices. Clip space has y pointing up and the screen has
    // it pointing down, so this pair checks that the flip between them does not turn the winding
    // over.
    ColourVertex back[3] = {front[0], front[2], front[1]};
    ASSERT_EQ(Result::Ok, device->SetVertexShader(0x42));
    device->Clear(0, nullptr, ClearFlag::Target | ClearFlag::ZBuffer, 0xFF000000u, 1.0f, 0);
    ASSERT_EQ(Result::Ok,
              device->DrawPrimitiveUP(PrimitiveType::TriangleList, 1, front, sizeof(ColourVertex)));
    EXPECT_EQ(255, Pixel(8, 8).r);
    device->Clear(0, nullptr, ClearFlag::Target | ClearFlag::ZBuffer, 0xFF000000u, 1.0f, 0);
    ASSERT_EQ(Result::Ok, device->SetVertexShader(0x42));
    ASSERT_EQ(Result::Ok,
              device->DrawPrimitiveUP(PrimitiveType::TriangleList, 1, back, sizeof(ColourVertex)));
    EXPECT_EQ(0, Pixel(8, 8).r);
}

TEST_F(GlRender, PretransformedQuadLandsOnExactPixels)
{
    // Corners at integer - 0.5 cover whole pixels; the near-plane z of the 2D passes is far outside [0, 1].
    RhwVertex v[4] = {{9.5f, 19.5f, 10.0f, 0.1f, 0xFFFFFFFFu, 0, 0, 0},
                      {29.5f, 19.5f, 10.0f, 0.1f, 0xFFFFFFFFu, 0, 1, 0},
                      {9.5f, 29.5f, 10.0f, 0.1f, 0xFFFFFFFFu, 0, 0, 1},
                      {29.5f, 29.5f, 10.0f, 0.1f, 0xFFFFFFFFu, 0, 1, 1}};
    // The depth test is off, yet a z of 10 must also not get the quad clipped. The rhw of 0.1 must
    // leave x and y alone, because they are already in pixels.
    SetState(RenderState::ZEnable, 0);
    ASSERT_EQ(Result::Ok, device->SetVertexShader(0x1C4));
    ASSERT_EQ(Result::Ok, device->DrawPrimitiveUP(PrimitiveType::TriangleStrip, 2, v, sizeof(RhwVertex)));
    struct Case
    {
        // The points lie just inside and just outside the edges: the quad runs from 9.5 to 29.5
        // across and 19.5 to 29.5 down, so it covers columns 10 to 29 and rows 20 to 29. A shift
        // of a whole pixel in any direction fails at least one of them.
        int x, y;
        bool inside;
    } cases[] = {{10, 20, true},  {29, 29, true},  {9, 20, false},
                 {30, 25, false}, {15, 19, false}, {15, 30, false}};
    for (const Case& c : cases)
        EXPECT_EQ(c.inside ? 255 : 0, Pixel(c.x, c.y).g) << c.x << "," << c.y;
    // A texel-aligned 2x2 texture maps one texel to each half without blur.
    std::shared_ptr<Texture> t;
    ASSERT_EQ(Result::Ok, device->CreateTexture(2, 1, 1, 0, Format::A8R8G8B8, Pool::Managed, t));
    LockedRect r;
    ASSERT_EQ(Result::Ok, t->LockRect(0, r, nullptr, 0));
    uint32_t texels[2] = {0xFFFF0000u, 0xFF0000FFu};
    // The texture is a single row of two 4-byte texels, so one copy of 8 bytes fills it and the
    // pitch is not needed.
    std::memcpy(r.bits, texels, 8);
    ASSERT_EQ(Result::Ok, t->UnlockRect(0));
    ASSERT_EQ(Result::Ok, device->SetTexture(0, t));
    SetStage(0, TextureStageState::MinFilter, TextureFilter::Linear);
    SetStage(0, TextureStageState::MagFilter, TextureFilter::Linear);
    SetStage(0, TextureStageState::AddressU, TextureAddress::Clamp);
    SetStage(0, TextureStageState::AddressV, TextureAddress::Clamp);
    // The quad spans 39.5 to 41.5, so u is 0.25 at pixel 40 and 0.75 at pixel 41, the exact
    // centres of the two texels. Linear filtering returns pure colours there; half a pixel off, a
    // sample would fall at u = 0.5 and mix red with blue.
    DrawRhwQuad(40, 40, 42, 41, 0xFFFFFFFFu);
    ExpectNear(Pixel(40, 40), {255, 0, 0, 0}, 1, "left texel");
    ExpectNear(Pixel(41, 40), {0, 0, 255, 0}, 1, "right texel");
}

TEST_F(GlRender, VertexBlendingMixesWorldMatrices)
{
    // The weight sits between position and diffuse, as the vertex format orders them. It applies
    // to world matrix 0, and matrix 1 gets the remainder, 1 - 0.75 = 0.25.
    struct BlendVertex // 0x46: position, one weight, diffuse
    {
        float x, y, z, weight;
        uint32_t diffuse;
    };
    // A half size of 0.125 is 4 pixels on this target, which keeps the blended quad, centred on
    // pixel 40, clear of the other two places sampled.
    const float w = 0.75f, h = 0.125f;
    BlendVertex v[4] = {{-h, h, 0.5f, w, 0xFFFFFFFFu},
                        {h, h, 0.5f, w, 0xFFFFFFFFu},
                        {-h, -h, 0.5f, w, 0xFFFFFFFFu},
                        {h, -h, 0.5f, w, 0xFFFFFFFFu}};
    SetState(RenderState::Lighting, 0);
    SetState(RenderState::ZEnable, 0);
    SetState(RenderState::VertexBlend, VertexBlendMode::Weights1);
    ASSERT_EQ(Result::Ok, device->SetTransform(WorldMatrix(0), MatrixTranslation(0.5f, 0, 0)));
    ASSERT_EQ(Result::Ok, device->SetTransform(WorldMatrix(1), MatrixTranslation(-0.5f, 0, 0)));
    ASSERT_EQ(Result::Ok, device->SetVertexShader(Fvf::XyzB1 | Fvf::Diffuse));
    ASSERT_EQ(Result::Ok, device->DrawPrimitiveUP(PrimitiveType::TriangleStrip, 2, v, sizeof(BlendVertex)));
    // x = 0.75 * 0.5 + 0.25 * -0.5 = 0.25 -> pixel (0.25 + 1) * 32 = 40.
    EXPECT_EQ(255, Pixel(40, 32).r);
    // Pixel 32 is where the quad would land with no translation, and pixel 48 where matrix 0 alone
    // would put it. Both must be black, so the position has to come from the mix.
    EXPECT_EQ(0, Pixel(32, 32).r);
    EXPECT_EQ(0, Pixel(48, 32).r);
    // MultiplyTransform gives offset x slot.
    ASSERT_EQ(Result::Ok, device->MultiplyTransform(WorldMatrix(1), MatrixTranslation(-0.5f, 0, 0)));
    Matrix m;
    ASSERT_EQ(Result::Ok, device->GetTransform(WorldMatrix(1), m));
    // The two shifts of -0.5 add up to -1. With row vectors the translation is in the last row, so
    // its x part is m[3][0].
    EXPECT_FLOAT_EQ(-1.0f, m.m[3][0]);
}

TEST_F(GlRender, StencilOperations)
{
    // Count a quad into the stencil without colour, then draw where the count is at least one.
    SetState(RenderState::StencilEnable, 1);
    SetState(RenderState::ZEnable, 0);
    // Masking off colour writes lets the counting quads change the stencil without leaving a trace
    // in the target.
    SetState(RenderState::ColorWriteEnable, 0);
    SetState(RenderState::StencilFunc, Cmp::Always);
    SetState(RenderState::StencilRef, 1);
    SetState(RenderState::StencilPass, StencilOp::Incr);
    DrawRhwQuad(0, 0, 32, 64, 0xFFFFFFFFu); // left half: 1
    DrawRhwQuad(0, 0, 16, 64, 0xFFFFFFFFu); // left quarter: 2
    SetState(RenderState::StencilPass, StencilOp::Decr);
    // Decrementing from 0 gives 255 here, so this operation must wrap. A saturating one would
    // leave 0, and the right quarter could not be told from the untouched one beside it.
    DrawRhwQuad(48, 0, 64, 64, 0xFFFFFFFFu); // right quarter wraps to 255
    SetState(RenderState::ColorWriteEnable, ColorWrite::All);
    // From here on the stencil is just read. The test quads cover the whole target, so any other
    // pass operation would alter the counts between cases.
    SetState(RenderState::StencilPass, StencilOp::Keep);
    SetState(RenderState::StencilFunc, Cmp::Equal);
    struct Case
    {
        // Each column of 16 pixels now holds its own count: 2, 1, 0 and 255 from left to right. x
        // is the middle of the column whose count equals ref.
        uint32_t ref;
        int x;
    } cases[] = {{2, 8}, {1, 24}, {0, 40}, {255, 56}};
    for (const Case& c : cases)
    {
        device->Clear(0, nullptr, ClearFlag::Target, 0xFF000000u, 1.0f, 0);
        SetState(RenderState::StencilRef, c.ref);
        DrawFullRhwQuad(0xFF00FF00u);
        // All four columns are sampled for each reference, so the quad must appear in the matching
        // column and be absent from the other three.
        for (int x : {8, 24, 40, 56})
            EXPECT_EQ(x == c.x ? 255 : 0, Pixel(x, 10).g) << "ref " << c.ref << " at x " << x;
    }
    // LESSEQUAL ref 1 passes where 1 <= stencil, as the shadow darkening quad needs.
    device->Clear(0, nullptr, ClearFlag::Target, 0xFF000000u, 1.0f, 0);
    SetState(RenderState::StencilFunc, Cmp::LessEqual);
    SetState(RenderState::StencilRef, 1);
    DrawFullRhwQuad(0xFF00FF00u);
    EXPECT_EQ(255, Pixel(8, 10).g);
    EXPECT_EQ(255, Pixel(24, 10).g);
    // The untouched column holds 0, and 1 <= 0 fails. The wrapped column passes because stencil
    // values are unsigned, so 255 counts as large and not as -1.
    EXPECT_EQ(0, Pixel(40, 10).g);
    EXPECT_EQ(255, Pixel(56, 10).g);
}

TEST_F(GlRender, ClearTouchesOnlyTheViewport)
{
    // Covers columns 16 to 35 and rows 8 to 17. glClear itself ignores the GL viewport and obeys
    // the scissor box, so the device has to limit the clear by other means.
    Viewport vp{16, 8, 20, 10, 0.0f, 1.0f};
    ASSERT_EQ(Result::Ok, device->SetViewport(vp));
    ASSERT_EQ(Result::Ok,
              device->Clear(0, nullptr, ClearFlag::Target | ClearFlag::ZBuffer, 0xFFFF0000u, 1.0f, 0));
    struct Case
    {
        // The first two points are opposite corners of the viewport; the other four each lie one
        // pixel beyond one of its sides.
        int x, y;
        bool inside;
    } cases[] = {{16, 8, true},   {35, 17, true}, {15, 8, false},
                 {36, 10, false}, {20, 7, false}, {20, 18, false}};
    for (const Case& c : cases)
        EXPECT_EQ(c.inside ? 255 : 0, Pixel(c.x, c.y).r) << c.x << "," << c.y;
    // Rectangles are clipped to the viewport.
    Rect r{0, 0, 20, 10};
    // The rectangle and the viewport share columns 16 to 19 and rows 8 and 9. Pixel (17, 9) is in
    // both and turns blue, while (10, 5) is in the rectangle but outside the viewport and stays
    // black.
    ASSERT_EQ(Result::Ok, device->Clear(1, &r, ClearFlag::Target, 0xFF0000FFu, 1.0f, 0));
    EXPECT_EQ(255, Pixel(17, 9).b);
    EXPECT_EQ(0, Pixel(10, 5).b);
}

TEST_F(GlRender, RenderTargetReadsBackTheRightWayUp)
{
    std::shared_ptr<Texture> rt;
    ASSERT_EQ(Result::Ok,
              device->CreateTexture(32, 32, 1, Usage::RenderTarget, Format::A8R8G8B8, Pool::Default, rt));
    std::shared_ptr<Surface> surface, depth, back, backDepth;
    ASSERT_EQ(Result::Ok, rt->GetSurfaceLevel(0, surface));
    ASSERT_EQ(Result::Ok, device->CreateDepthStencilSurface(32, 32, Format::D16, depth));
    // The current target and its depth surface are fetched before they are replaced, because they
    // are needed to switch back further down.
    ASSERT_EQ(Result::Ok, device->GetRenderTarget(back));
    ASSERT_EQ(Result::Ok, device->GetDepthStencilSurface(backDepth));
    ASSERT_EQ(Result::Ok, device->SetRenderTarget(surface, depth));
    Viewport vp;
    ASSERT_EQ(Result::Ok, device->GetViewport(vp));
    // Setting a render target is expected to reset the viewport to its full size. If the old
    // 64-pixel viewport stayed, the quad below would be scaled wrongly.
    EXPECT_EQ(32u, vp.width);
    ASSERT_EQ(Result::Ok,
              device->Clear(0, nullptr, ClearFlag::Target | ClearFlag::ZBuffer, 0xFF0000FFu, 1.0f, 0));
    DrawRhwQuad(0, 0, 32, 8, 0xFFFF0000u); // the top rows red
    std::vector<uint32_t> pixels = ReadTarget(surface);
    // OpenGL counts rows from the bottom, so an image that is not turned over would show up here
    // as blue at the start. Index 7 * 32 + 31 is the last red pixel and 8 * 32 the first blue one.
    EXPECT_EQ(0xFFFF0000u, pixels[0]);
    EXPECT_EQ(0xFFFF0000u, pixels[7 * 32 + 31]);
    EXPECT_EQ(0xFF0000FFu, pixels[8 * 32]);
    EXPECT_EQ(0xFF0000FFu, pixels[31 * 32]);
    // Drawn as a texture, its top lands at the top.
    ASSERT_EQ(Result::Ok, device->SetRenderTarget(back, backDepth));
    ASSERT_EQ(Result::Ok, device->SetTexture(0, rt));
    // The 32-pixel texture is stretched to twice its size, so its 8 red rows cover screen rows 0
    // to 15. Rows 2 and 60 are far enough from that edge for filtering not to matter.
    DrawFullRhwQuad(0xFFFFFFFFu);
    ExpectNear(Pixel(32, 2), {255, 0, 0, 0}, 1, "top of the render texture");
    ExpectNear(Pixel(32, 60), {0, 0, 255, 0}, 1, "bottom of the render texture");
}

TEST_F(GlRender, ManyTexturesOfOneSizeKeepTheirImages)
{
    // Textures of one size share storage that grows as more are made and reuses what is freed.
    SetStage(0, TextureStageState::ColorOp, TextureOp::SelectArg1);
    std::vector<std::shared_ptr<Texture>> textures;
    std::vector<uint32_t> colours;
    auto add = [&](uint32_t i)
    {
        // Gives each index its own colour. At i = 12, the largest used, red is 240 and green 15;
        // from 13 on, i * 20 would pass 255 and spill into the neighbouring channel.
        uint32_t c = 0xFF000000u | (i * 20) << 16 | (255 - i * 20) << 8 | 0x40;
        textures.push_back(SolidTexture(c));
        colours.push_back(c);
    };
    auto check = [&](const std::string& when)
    {
        for (size_t i = 0; i < textures.size(); ++i)
        {
            // Freed textures stay in the list as null entries, which keeps each index in step with
            // its colour.
            if (!textures[i])
                continue;
            ASSERT_EQ(Result::Ok, device->SetTexture(0, textures[i]));
            DrawFullRhwQuad(0xFFFFFFFFu);
            ExpectNear(Pixel(4, 4), FromArgb(colours[i]), 1, when + " texture " + std::to_string(i));
        }
    };
    for (uint32_t i = 0; i < 9; ++i)
        add(i);
    check("after growth");
    // Two textures go and three are added, so there are more newcomers than freed places. The
    // check afterwards redraws the survivors too, which would show a new image written over a
    // texture still in use.
    textures[2].reset();
    textures[5].reset();
    add(10);
    add(11);
    add(12);
    check("after reuse");
    // A render texture (its own storage) between them.
    std::shared_ptr<Texture> rt;
    ASSERT_EQ(Result::Ok,
              device->CreateTexture(2, 2, 1, Usage::RenderTarget, Format::X8R8G8B8, Pool::Default, rt));
    std::shared_ptr<Surface> surface, back, backDepth;
    rt->GetSurfaceLevel(0, surface);
    device->GetRenderTarget(back);
    device->GetDepthStencilSurface(backDepth);
    // A null depth surface is accepted: this target is used with colour alone.
    ASSERT_EQ(Result::Ok, device->SetRenderTarget(surface, nullptr));
    ASSERT_EQ(Result::Ok, device->Clear(0, nullptr, ClearFlag::Target, 0xFF10E0F0u, 1.0f, 0));
    ASSERT_EQ(Result::Ok, device->SetRenderTarget(back, backDepth));
    ASSERT_EQ(Result::Ok, device->SetTexture(0, rt));
    DrawFullRhwQuad(0xFFFFFFFFu);
    ExpectNear(Pixel(4, 4), {0x10, 0xE0, 0xF0, 0}, 1, "render texture");
    // Clearing and sampling a render texture of the same 2 x 2 size must not have disturbed the
    // ordinary ones.
    check("after the render texture");
}

TEST_F(GlRender, EveryGeneratedProgramBuilds)
{
    // Each operation with each argument kind, over two stages, and the vertex-side variants:
    // a program that fails to build makes the draw fail.
    auto texture = SolidTexture(0x80808080u);
    device->SetTexture(0, texture);
    device->SetTexture(1, texture);
    const uint32_t args[] = {TextureArg::Diffuse,
                             TextureArg::Current,
                             TextureArg::Texture,
                             TextureArg::TFactor,
                             TextureArg::Specular,
                             TextureArg::Temp,
                             TextureArg::Texture | TextureArg::Complement,
                             TextureArg::Current | TextureArg::AlphaReplicate};
    // Walks the operations by number, so it depends on the values from SelectArg1 to
    // BlendCurrentAlpha being consecutive.
    for (uint32_t op = TextureOp::SelectArg1; op <= TextureOp::BlendCurrentAlpha; ++op)
        for (uint32_t arg : args)
        {
            // The argument under test is the first colour argument and the second alpha argument,
            // so one pass exercises both positions. Stage 1 then reads what stage 0 produced.
            SetStage(0, TextureStageState::ColorOp, op);
            SetStage(0, TextureStageState::ColorArg1, arg);
            SetStage(0, TextureStageState::AlphaOp, op);
            SetStage(0, TextureStageState::AlphaArg2, arg);
            SetStage(1, TextureStageState::ColorOp, TextureOp::Add);
            SetStage(1, TextureStageState::ColorArg2, TextureArg::TFactor);
            DrawFullRhwQuad(0xFF808080u);
            // A failed ASSERT inside the draw helper returns from the helper alone. Asking here
            // ends the loop at the first bad combination and names it.
            ASSERT_FALSE(HasFailure()) << "op " << op << " arg " << arg;
        }
    // Stage 1 is turned off so that the variants below differ by their vertex-side states and not
    // by a second stage.
    SetStage(1, TextureStageState::ColorOp, TextureOp::Disable);
    // The three weights stand between position and normal as the format requires. They add up to
    // 0.6, which leaves 0.4 for a fourth matrix.
    struct Vertex // XYZB3, normal, diffuse, specular, one texture set
    {
        float x, y, z, w0, w1, w2, nx, ny, nz;
        uint32_t diffuse, specular;
        float u, v;
    } v[3] = {{-1, 1, 0.5f, 0.2f, 0.3f, 0.1f, 0, 0, -1, 0xFFFFFFFFu, 0, 0, 0},
              {1, 1, 0.5f, 0.2f, 0.3f, 0.1f, 0, 0, -1, 0xFFFFFFFFu, 0, 1, 0},
              {-1, -1, 0.5f, 0.2f, 0.3f, 0.1f, 0, 0, -1, 0xFFFFFFFFu, 0, 0, 1}};
    const uint32_t fvf = Fvf::XyzB3 | Fvf::Normal | Fvf::Diffuse | Fvf::Specular | Fvf::Tex1;
    Light light{};
    light.type = LightType::Directional;
    light.diffuse = light.specular = {1, 1, 1, 1};
    light.direction = {0, 0, 1};
    device->SetLight(0, light);
    device->LightEnable(0, true);
    Material m{};
    m.power = 8;
    device->SetMaterial(m);
    // The bits of one counter drive many states at once, so eight draws reach varied combinations
    // without trying every product. Just the draw's result is checked; the pixels are not looked
    // at.
    for (uint32_t variant = 0; variant < 8; ++variant)
    {
        SetState(RenderState::VertexBlend, variant & 3);
        SetState(RenderState::SpecularEnable, (variant >> 2) & 1);
        SetState(RenderState::LocalViewer, variant & 1);
        SetState(RenderState::NormalizeNormals, (variant >> 1) & 1);
        SetState(RenderState::ShadeMode, variant & 1 ? Shade::Flat : Shade::Gouraud);
        SetState(RenderState::FogEnable, 1);
        SetState(RenderState::FogVertexMode, variant % 4);
        SetState(RenderState::RangeFogEnable, (variant >> 1) & 1);
        SetState(RenderState::AlphaTestEnable, 1);
        // Eight consecutive values starting at Never, so each variant gets a different comparison
        // and the whole range is covered once.
        SetState(RenderState::AlphaFunc, Cmp::Never + variant);
        SetState(RenderState::DiffuseMaterialSource, variant % 3);
        SetState(RenderState::AmbientMaterialSource, (variant + 1) % 3);
        ASSERT_EQ(Result::Ok, device->SetVertexShader(fvf));
        ASSERT_EQ(Result::Ok, device->DrawPrimitiveUP(PrimitiveType::TriangleList, 1, v, sizeof(Vertex)))
            << "variant " << variant;
    }
    ASSERT_EQ(Result::Ok, device->SetVertexShader(Fvf::Xyz | Fvf::PSize | Fvf::Diffuse));
    // Each row is position, point size and a diffuse colour, 20 bytes in all. The last float is
    // 0.0f, whose bits are all zero, so it also serves as the colour value 0.
    float points[2][5] = {{0, 0, 0.5f, 4.0f, 0}, {0.5f, 0.5f, 0.5f, 2.0f, 0}};
    EXPECT_EQ(Result::Ok, device->DrawPrimitiveUP(PrimitiveType::PointList, 2, points, 20));
    EXPECT_EQ(Result::Ok, device->DrawPrimitiveUP(PrimitiveType::LineList, 1, points, 20));
    EXPECT_EQ(Result::Ok, device->DrawPrimitiveUP(PrimitiveType::LineStrip, 1, points, 20));
    // Guards the test itself: had the states not led to different programs, the draws above would
    // have succeeded without building much of anything.
    EXPECT_GT(device->ShaderStats().programs, 100u);
}

TEST_F(GlRender, IndexedDrawsFromBuffersWithBaseVertex)
{
    std::shared_ptr<VertexBuffer> vb;
    std::shared_ptr<IndexBuffer> ib;
    ASSERT_EQ(Result::Ok, device->CreateVertexBuffer(8 * sizeof(RhwVertex), Usage::WriteOnly | Usage::Dynamic,
                                                     0x1C4, Pool::Default, vb));
    ASSERT_EQ(Result::Ok, device->CreateIndexBuffer(8 * 2, Usage::WriteOnly | Usage::Dynamic, Format::Index16,
                                                    Pool::Default, ib));
    void* data = nullptr;
    // A lock of offset 0 and size 0 covers the whole buffer.
    ASSERT_EQ(Result::Ok, vb->Lock(0, 0, &data, LockFlag::Discard));
    auto* v = static_cast<RhwVertex*>(data);
    for (int q = 0; q < 2; ++q)
    {
        // Quad 0 is red and fills columns 0 to 31; quad 1 is green and fills columns 32 to 63.
        // Colour and place together show which four vertices a draw fetched.
        float x0 = q ? 32.0f : 0.0f;
        uint32_t c = q ? 0xFF00FF00u : 0xFFFF0000u;
        v[q * 4 + 0] = {x0 - 0.5f, -0.5f, 0.5f, 1, c, 0, 0, 0};
        v[q * 4 + 1] = {x0 + 31.5f, -0.5f, 0.5f, 1, c, 0, 0, 0};
        v[q * 4 + 2] = {x0 - 0.5f, 31.5f, 0.5f, 1, c, 0, 0, 0};
        v[q * 4 + 3] = {x0 + 31.5f, 31.5f, 0.5f, 1, c, 0, 0, 0};
    }
    ASSERT_EQ(Result::Ok, vb->Unlock());
    ASSERT_EQ(Result::Ok, ib->Lock(0, 0, &data, 0));
    const uint16_t idx[4] = {0, 1, 2, 3};
    std::memcpy(data, idx, sizeof idx);
    ASSERT_EQ(Result::Ok, ib->Unlock());
    ASSERT_EQ(Result::Ok, device->SetStreamSource(0, vb, sizeof(RhwVertex)));
    ASSERT_EQ(Result::Ok, device->SetVertexShader(0x1C4));
    // The base of 4 is added to each index when vertices are fetched, so indices 0 to 3 reach
    // vertices 4 to 7.
    ASSERT_EQ(Result::Ok, device->SetIndices(ib, 4)); // the second quad
    ASSERT_EQ(Result::Ok, device->DrawIndexedPrimitive(PrimitiveType::TriangleStrip, 0, 4, 0, 2));
    // A draw without indices must ignore the base vertex that is still set and start at vertex 0;
    // otherwise the red quad would be missing.
    ASSERT_EQ(Result::Ok, device->DrawPrimitive(PrimitiveType::TriangleStrip, 0, 2)); // the first quad
    EXPECT_EQ(255, Pixel(40, 10).g);
    EXPECT_EQ(255, Pixel(10, 10).r);
    // An index past the buffer is refused, not read.
    ASSERT_EQ(Result::Ok, device->SetIndices(ib, 6));
    // With a base of 6, indices 0 to 3 reach vertices 6 to 9, but the buffer holds just 0 to 7.
    EXPECT_EQ(Result::InvalidCall, device->DrawIndexedPrimitive(PrimitiveType::TriangleStrip, 0, 4, 0, 2));
}

// Draws from one buffer that share every state go to GL together; each must still see the
// bytes, textures and layers it was given when it was issued.
class GlMergedDraws : public GlRender
{
  protected:
    // Eight cells of 8 pixels fill the 64-pixel row exactly.
    static constexpr int kQuads = 8;
    void SetUp() override
    {
        GlRender::SetUp();
        // The base set-up returns normally even when it found no device, so the pointer has to be
        // tested again here.
        if (!device)
            return;
        ASSERT_EQ(Result::Ok, device->CreateVertexBuffer(kQuads * 4 * sizeof(RhwVertex),
                                                         Usage::WriteOnly | Usage::Dynamic, 0x1C4, Pool::Default,
                                                         vb));
        ASSERT_EQ(Result::Ok, device->CreateIndexBuffer(8, Usage::WriteOnly, Format::Index16, Pool::Default, ib));
        void* data = nullptr;
        ASSERT_EQ(Result::Ok, ib->Lock(0, 0, &data, 0));
        // One strip of four indices serves all the quads; DrawQuad picks the quad through the base
        // vertex. The index bytes therefore stay the same from draw to draw.
        const uint16_t strip[4] = {0, 1, 2, 3};
        std::memcpy(data, strip, sizeof strip);
        ASSERT_EQ(Result::Ok, ib->Unlock());
        for (int q = 0; q < kQuads; ++q)
            PlaceQuad(q, q);
        SetState(RenderState::ZEnable, 0);
        SetState(RenderState::Lighting, 0);
        // The texture alone sets the colour, so a cell's colour tells which texture its draw used.
        SetStage(0, TextureStageState::ColorOp, TextureOp::SelectArg1);
        ASSERT_EQ(Result::Ok, device->SetStreamSource(0, vb, sizeof(RhwVertex)));
        ASSERT_EQ(Result::Ok, device->SetVertexShader(0x1C4));
    }
    // Quad q of the buffer covers cell `cell`: 8 x 8 pixels in row 0 (cells 0 to 7).
    void PlaceQuad(int q, int cell)
    {
        void* data = nullptr;
        // Locks just the 128 bytes of one quad and does not ask for the old contents to be
        // discarded, so the other quads stay as they were. Called after a draw, it changes
        // vertices that the draw may still be waiting to use.
        ASSERT_EQ(Result::Ok, vb->Lock(q * 4 * sizeof(RhwVertex), 4 * sizeof(RhwVertex), &data, 0));
        auto* v = static_cast<RhwVertex*>(data);
        // Cell 5 spans 39.5 to 47.5, pixels 40 to 47, and Cell samples its middle at pixel 44.
        const float x0 = cell * 8.0f - 0.5f, x1 = x0 + 8;
        v[0] = {x0, -0.5f, 0.5f, 1, 0xFFFFFFFFu, 0, 0, 0};
        v[1] = {x1, -0.5f, 0.5f, 1, 0xFFFFFFFFu, 0, 1, 0};
        v[2] = {x0, 7.5f, 0.5f, 1, 0xFFFFFFFFu, 0, 0, 1};
        v[3] = {x1, 7.5f, 0.5f, 1, 0xFFFFFFFFu, 0, 1, 1};
        ASSERT_EQ(Result::Ok, vb->Unlock());
    }
    // Changes nothing but the texture and the base vertex, so consecutive draws stay alike enough
    // to be joined. Tests call Cell after their last draw, because reading the target in between
    // would force the earlier draws to finish and hide the case under test.
    void DrawQuad(int q, const std::shared_ptr<Texture>& texture)
    {
        ASSERT_EQ(Result::Ok, device->SetTexture(0, texture));
        ASSERT_EQ(Result::Ok, device->SetIndices(ib, static_cast<uint32_t>(q * 4)));
        ASSERT_EQ(Result::Ok, device->DrawIndexedPrimitive(PrimitiveType::TriangleStrip, 0, 4, 0, 2));
    }
    Rgba Cell(int cell) { return Pixel(cell * 8 + 4, 4); }

    std::shared_ptr<VertexBuffer> vb;
    std::shared_ptr<IndexBuffer> ib;
};

TEST_F(GlMergedDraws, EachDrawKeepsItsTextureLayer)
{
    const uint32_t colours[3] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu};
    std::shared_ptr<Texture> textures[3];
    for (int i = 0; i < 3; ++i)
        textures[i] = SolidTexture(colours[i]); // one size: layers of one array
    // The pattern runs 0, 2, 1, 0, 2, 1, 0, 2, so neighbouring draws differ in their texture. A
    // group drawn with a single layer would give wrong cells.
    for (int q = 0; q < kQuads; ++q)
        DrawQuad(q, textures[(q * 2) % 3]);
    for (int q = 0; q < kQuads; ++q)
        ExpectNear(Cell(q), FromArgb(colours[(q * 2) % 3]), 0, "cell " + std::to_string(q));
}

TEST_F(GlMergedDraws, ABufferRewrittenBetweenDrawsKeepsTheFirstDraw)
{
    std::shared_ptr<Texture> red = SolidTexture(0xFFFF0000u);
    DrawQuad(0, red);
    // If the first draw were still waiting and later read these new bytes, cell 0 would be left
    // black and cell 5 drawn twice.
    PlaceQuad(0, 5); // the same vertices move to another cell
    DrawQuad(0, red);
    ExpectNear(Cell(0), {255, 0, 0, 0}, 0, "before the move");
    ExpectNear(Cell(5), {255, 0, 0, 0}, 0, "after the move");
}

TEST_F(GlMergedDraws, ATextureRewrittenBetweenDrawsKeepsTheFirstDraw)
{
    std::shared_ptr<Texture> t = SolidTexture(0xFFFF0000u);
    DrawQuad(1, t);
    // The same rule for texels: the draw into cell 1 was issued while the texture was red, so it
    // must not turn blue with the rewrite.
    Fill(t, 0xFF0000FFu);
    DrawQuad(2, t);
    ExpectNear(Cell(1), {255, 0, 0, 0}, 0, "before the rewrite");
    ExpectNear(Cell(2), {0, 0, 255, 0}, 0, "after the rewrite");
}

TEST_F(GlMergedDraws, TexturesMadeOrDroppedBetweenDrawsLeaveTheDrawsBefore)
{
    std::shared_ptr<Texture> red = SolidTexture(0xFFFF0000u);
    DrawQuad(3, red);
    // Enough textures of the same size to make their shared array grow.
    std::vector<std::shared_ptr<Texture>> more;
    for (int i = 0; i < 9; ++i)
        more.push_back(SolidTexture(0xFF00FF00u));
    // The texture drawn here is released by its owner on the next step, before anything has been
    // read back.
    DrawQuad(4, more.back());
    more.clear();
    // The only texture of its size, dropped by its owner and then by the device.
    std::shared_ptr<Texture> lone = SolidTexture(0xFF0000FFu, Format::A8R8G8B8, 4);
    DrawQuad(5, lone);
    lone.reset();
    // Binding red takes the lone texture's place in stage 0. The draw into cell 5 must still come
    // out blue.
    DrawQuad(6, red);
    ExpectNear(Cell(3), {255, 0, 0, 0}, 0, "drawn before the new textures");
    ExpectNear(Cell(4), {0, 255, 0, 0}, 0, "drawn with a texture dropped after the draw");
    ExpectNear(Cell(5), {0, 0, 255, 0}, 0, "drawn with a texture the device dropped next");
    ExpectNear(Cell(6), {255, 0, 0, 0}, 0, "drawn after them");
}

TEST_F(GlMergedDraws, DrawsOfSharedVerticesInOtherLayersAddUp)
{
    // Two draws of the same vertices with textures of one array, blended by addition.
    SetState(RenderState::AlphaBlendEnable, 1);
    SetState(RenderState::SrcBlend, Blend::One);
    SetState(RenderState::DestBlend, Blend::One);
    std::shared_ptr<Texture> red = SolidTexture(0xFFFF0000u), green = SolidTexture(0xFF00FF00u);
    DrawQuad(6, red);
    DrawQuad(6, green);
    // A neighbour drawn once gives the comparison: its red must stay 0.
    DrawQuad(7, green);
    ExpectNear(Cell(6), {255, 255, 0, 0}, 0, "red and green");
    ExpectNear(Cell(7), {0, 255, 0, 0}, 0, "green alone");
}

// Lighting and transforms worked by hand. The quad lies in the object's xy plane facing -z,
// 4 units square; the world turns it a quarter about y (facing -x) and moves it to x = 2;
// the camera looks along +x from x = -3, so the quad faces it at depth 5 and fills
// [-0.4, 0.4] of the 90-degree view: pixels 20 to 44 of 64 both ways (pixel centres on
// integers, edges at 19.2 and 44.8). The light falls at 60 degrees to the quad's normal.
TEST_F(GlRender, DirectionalLightUnderATurnedWorldAndAMovedCamera)
{
    const float kQuarter = 1.5707964f;
    // Vectors are rows here, so the left matrix acts first: the quad turns about its own centre
    // and is then moved. In the other order the rotation would swing the translation away from the
    // x axis.
    ASSERT_EQ(Result::Ok, device->SetTransform(WorldMatrix(0), MatrixMultiply(MatrixRotationY(kQuarter),
                                                                               MatrixTranslation(2, 0, 0))));
    ASSERT_EQ(Result::Ok, device->SetTransform(TransformType::View, MatrixLookAtLH({-3, 0, 0}, {2, 0, 0}, {0, 1, 0})));
    ASSERT_EQ(Result::Ok,
              device->SetTransform(TransformType::Projection, MatrixPerspectiveFovLH(kQuarter, 1.0f, 1.0f, 20.0f)));
    SetState(RenderState::CullMode, Cull::None);
    Material material{};
    material.diffuse = {1, 1, 1, 1};
    ASSERT_EQ(Result::Ok, device->SetMaterial(material));
    Light light{};
    light.type = LightType::Directional;
    light.diffuse = {1.0f, 0.5f, 0.25f, 1};
    // Travelling along +x and +z: toward the light is (-0.5, 0, -0.866), at 60 degrees to the
    // world normal (-1, 0, 0). Left in world space it would meet the view-space normal
    // (0, 0, -1) at 30 degrees; with the object's normal untransformed, also at 30.
    light.direction = {0.5f, 0, 0.8660254f};
    ASSERT_EQ(Result::Ok, device->SetLight(0, light));
    ASSERT_EQ(Result::Ok, device->LightEnable(0, true));
    LitVertex v[4] = {
        {-2, 2, 0, 0, 0, -1}, {2, 2, 0, 0, 0, -1}, {-2, -2, 0, 0, 0, -1}, {2, -2, 0, 0, 0, -1}};
    ASSERT_EQ(Result::Ok, device->SetVertexShader(0x12));
    ASSERT_EQ(Result::Ok, device->DrawPrimitiveUP(PrimitiveType::TriangleStrip, 2, v, sizeof(LitVertex)));
    // No ambient is set on the material, so the lit colour is the light's own colour halved, and
    // everything around the quad stays black.
    const Rgba lit{128, 64, 32, 0}, none{0, 0, 0, 0};
    struct Case
    {
        // The points come in pairs on both sides of each edge, so a wrong field of view, camera
        // distance or quad size moves an edge past one of them.
        int x, y;
        bool inside;
    } cases[] = {{32, 32, true}, {20, 32, true},  {44, 32, true},  {19, 32, false}, {45, 32, false},
                 {32, 20, true}, {32, 44, true}, {32, 19, false}, {32, 45, false}, {20, 20, true}};
    for (const Case& c : cases)
        ExpectNear(Pixel(c.x, c.y), c.inside ? lit : none, 2, std::to_string(c.x) + "," + std::to_string(c.y));
}

// Screen-space vertices: pixel centres sit on integers, so a quad from 10.2 to 20.7 covers
// pixels 11 to 20; an rhw of 0 is taken as 1 (the quad still lands where its x and y say).
TEST_F(GlRender, PretransformedEdgesAndZeroRhw)
{
    SetState(RenderState::ZEnable, 0);
    // An rhw of 0 would send the vertices to infinity if it were inverted as it stands. All four
    // corners share the value, so the covered pixels must be the same for the three cases.
    for (float rhw : {1.0f, 0.25f, 0.0f})
    {
        device->Clear(0, nullptr, ClearFlag::Target, 0xFF000000u, 1.0f, 0);
        RhwVertex v[4] = {{10.2f, 5.2f, 0.5f, rhw, 0xFF00FF00u, 0, 0, 0},
                          {20.7f, 5.2f, 0.5f, rhw, 0xFF00FF00u, 0, 0, 0},
                          {10.2f, 9.7f, 0.5f, rhw, 0xFF00FF00u, 0, 0, 0},
                          {20.7f, 9.7f, 0.5f, rhw, 0xFF00FF00u, 0, 0, 0}};
        ASSERT_EQ(Result::Ok, device->SetVertexShader(0x1C4));
        ASSERT_EQ(Result::Ok, device->DrawPrimitiveUP(PrimitiveType::TriangleStrip, 2, v, sizeof(RhwVertex)));
        struct Case
        {
            // Rows follow the same rule as columns: from 5.2 to 9.7 the integers inside are 6 to
            // 9, so row 5 and row 10 stay black.
            int x, y;
            bool inside;
        } cases[] = {{10, 7, false}, {11, 7, true}, {20, 7, true},  {21, 7, false},
                     {15, 5, false}, {15, 6, true}, {15, 9, true}, {15, 10, false}};
        for (const Case& c : cases)
            EXPECT_EQ(c.inside ? 255 : 0, Pixel(c.x, c.y).g)
                << c.x << "," << c.y << " rhw " << rhw;
    }
}

// A small lit, textured, fogged scene.
TEST(GlScene, LitTexturedFoggedScene)
{
    GlDriver driver(true);
    PresentParameters p;
    p.backBufferWidth = 320;
    p.backBufferHeight = 240;
    p.backBufferFormat = Format::X8R8G8B8;
    p.autoDepthStencilFormat = Format::D24X8;
    std::unique_ptr<Device> device;
    // A machine without a usable context ends the test here, before the device pointer is used.
    if (!driver.IsAvailable() || Failed(driver.CreateDevice(CreateFlag::SoftwareVertexProcessing, p, device)))
        KORVANTA_SKIP_OR_FAIL("no OpenGL 3.3 context can be made here");
    // A checker texture.
    std::shared_ptr<Texture> tex;
    ASSERT_EQ(Result::Ok, device->CreateTexture(64, 64, 1, 0, Format::A8R8G8B8, Pool::Managed, tex));
    LockedRect r;
    ASSERT_EQ(Result::Ok, tex->LockRect(0, r, nullptr, 0));
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
        {
            // Squares of 8 texels: adding the two square numbers and taking the lowest bit
            // alternates the colour both across and down.
            uint32_t c = ((x / 8 + y / 8) & 1) ? 0xFFE0C080u : 0xFF604830u;
            std::memcpy(static_cast<uint8_t*>(r.bits) + y * r.pitch + x * 4, &c, 4);
        }
    ASSERT_EQ(Result::Ok, tex->UnlockRect(0));
    // Camera: looking down +z from above, perspective projection with z in [0, 1].
    const Matrix view = MatrixLookAtLH({0, 2.5f, -3}, {0, 0, 5}, {0, 1, 0});
    const Matrix proj = MatrixPerspectiveFovLH(1.0f, 320.0f / 240.0f, 0.5f, 50.0f);
    ASSERT_EQ(Result::Ok, device->SetTransform(TransformType::View, view));
    ASSERT_EQ(Result::Ok, device->SetTransform(TransformType::Projection, proj));
    Material m{};
    m.diffuse = {1, 1, 1, 1};
    m.ambient = {1, 1, 1, 1};
    device->SetMaterial(m);
    Light sun{};
    sun.type = LightType::Directional;
    sun.diffuse = {1.0f, 0.95f, 0.8f, 1};
    sun.direction = {0.4f, -0.8f, 0.45f};
    device->SetLight(0, sun);
    device->LightEnable(0, true);
    device->SetRenderState(RenderState::Ambient, 0xFF37332Bu);
    device->SetRenderState(RenderState::FogEnable, 1);
    // The fog colour equals the colour of the clear below, so distant floor fades into the sky
    // without a visible edge.
    device->SetRenderState(RenderState::FogColor, 0xFF8090A0u);
    device->SetRenderState(RenderState::FogVertexMode, Fog::Linear);
    // Fog begins 3 units from the camera and is complete at 14, so the far part of the 20-unit
    // floor disappears into it.
    device->SetRenderState(RenderState::FogStart, FloatBits(3.0f));
    device->SetRenderState(RenderState::FogEnd, FloatBits(14.0f));
    device->SetTexture(0, tex);
    device->SetTextureStageState(0, TextureStageState::MinFilter, TextureFilter::Linear);
    device->SetTextureStageState(0, TextureStageState::MagFilter, TextureFilter::Linear);
    ASSERT_EQ(Result::Ok,
              device->Clear(0, nullptr, ClearFlag::Target | ClearFlag::ZBuffer, 0xFF8090A0u, 1.0f, 0));
    ASSERT_EQ(Result::Ok, device->BeginScene());
    struct V
    {
        // Position, normal and one texture set, in the order of the vertex format set before the
        // draw. The struct's size is used as the stride.
        float x, y, z, nx, ny, nz, u, v;
    };
    // A floor and three boxes' front and top faces.
    std::vector<V> tris;
    // Corners come as top left, top right, bottom left, bottom right, seen from the visible side.
    // Both triangles, a-b-c and c-b-d, then run clockwise and survive the default culling; passing
    // corners in another order can make half a face vanish.
    auto quad = [&](V a, V b, V c, V d) { tris.insert(tris.end(), {a, b, c, c, b, d}); };
    // The texture coordinates run to 6 and 10, so the checker repeats across the floor.
    quad({-6, 0, 20, 0, 1, 0, 0, 0}, {6, 0, 20, 0, 1, 0, 6, 0}, {-6, 0, 0, 0, 1, 0, 0, 10},
         {6, 0, 0, 0, 1, 0, 6, 10});
    for (float bx : {-2.0f, 0.5f, 2.5f})
    {
        // Boxes further right stand further back: the three front faces lie at z 2, 5.75 and 8.75,
        // which gives them different amounts of fog.
        float z0 = 2.0f + (bx + 2.0f) * 1.5f, z1 = z0 + 1.0f, x0 = bx, x1 = bx + 1.0f, h = 1.0f;
        quad({x0, h, z0, 0, 0, -1, 0, 0}, {x1, h, z0, 0, 0, -1, 1, 0}, {x0, 0, z0, 0, 0, -1, 0, 1},
             {x1, 0, z0, 0, 0, -1, 1, 1});
        quad({x0, h, z1, 0, 1, 0, 0, 0}, {x1, h, z1, 0, 1, 0, 1, 0}, {x0, h, z0, 0, 1, 0, 0, 1},
             {x1, h, z0, 0, 1, 0, 1, 1});
        quad({x0, h, z1, -1, 0, 0, 0, 0}, {x0, h, z0, -1, 0, 0, 1, 0}, {x0, 0, z1, -1, 0, 0, 0, 1},
             {x0, 0, z0, -1, 0, 0, 1, 1});
    }
    ASSERT_EQ(Result::Ok, device->SetVertexShader(Fvf::Xyz | Fvf::Normal | Fvf::Tex1));
    ASSERT_EQ(Result::Ok,
              device->DrawPrimitiveUP(PrimitiveType::TriangleList, static_cast<uint32_t>(tris.size() / 3),
                                      tris.data(), sizeof(V)));
    ASSERT_EQ(Result::Ok, device->EndScene());
    std::shared_ptr<Surface> back;
    ASSERT_EQ(Result::Ok, device->GetBackBuffer(back));
    LockedRect lr;
    ASSERT_EQ(Result::Ok, back->LockRect(lr, nullptr, LockFlag::ReadOnly));
    std::vector<uint32_t> pixels(320 * 240);
    for (int y = 0; y < 240; ++y)
        std::memcpy(&pixels[y * 320], static_cast<uint8_t*>(lr.bits) + y * lr.pitch, 320 * 4);
    back->UnlockRect();
    // The sky is the clear (fog) colour, the floor near the camera is lit and textured.
    EXPECT_EQ(0xFF8090A0u & 0xFFFFFF, pixels[5 * 320 + 5] & 0xFFFFFF);
    // Deliberately loose: it asks just that something other than the background was drawn there,
    // so the exact result of lighting and filtering may vary.
    EXPECT_NE(pixels[180 * 320 + 160] & 0xFFFFFF, 0xFF8090A0u & 0xFFFFFF);
    EXPECT_EQ(Result::Ok, device->Present());
}

// Present fits the back buffer into the window keeping its aspect, centred, bars on the
// other sides (the mouse mapping assumes the same rectangle).
TEST(GlPresent, FitsTheImageIntoTheWindow)
{
    const struct
    {
        int imageWidth, imageHeight, windowWidth, windowHeight;
        // In 1920x1080 the height limits an 800x600 image: 1080 * 800 / 600 = 1440 wide, with
        // (1920 - 1440) / 2 = 240 on each side. Odd remainders round down, so 801x600 keeps x at
        // 0, and 3x1000 gives 2.25, so 2 rows at y = 499. An image with a side of 0 has no aspect
        // and takes the whole window.
        int x, y, width, height;
    } cases[] = {
        {800, 600, 800, 600, 0, 0, 800, 600},       {800, 600, 1920, 1080, 240, 0, 1440, 1080},
        {800, 600, 1280, 1024, 0, 32, 1280, 960},   {800, 600, 2560, 1080, 560, 0, 1440, 1080},
        {800, 600, 1366, 768, 171, 0, 1024, 768},   {800, 600, 640, 480, 0, 0, 640, 480},
        {800, 600, 801, 600, 0, 0, 800, 600},       {800, 600, 800, 601, 0, 0, 800, 600},
        {800, 600, 3, 1000, 0, 499, 3, 2},          {64, 48, 64, 48, 0, 0, 64, 48},
        {64, 48, 128, 48, 32, 0, 64, 48},           {0, 600, 800, 600, 0, 0, 800, 600},
    };
    for (const auto& c : cases)
    {
        const PresentRect r = FitPresentRect(c.imageWidth, c.imageHeight, c.windowWidth, c.windowHeight);
        const std::string what = std::to_string(c.imageWidth) + "x" + std::to_string(c.imageHeight) + " in " +
                                 std::to_string(c.windowWidth) + "x" + std::to_string(c.windowHeight);
        EXPECT_EQ(c.x, r.x) << what;
        EXPECT_EQ(c.y, r.y) << what;
        EXPECT_EQ(c.width, r.width) << what;
        EXPECT_EQ(c.height, r.height) << what;
    }
}

// The adapter as the context names it: renderer, vendor, and the driver's release.
TEST_F(GlRender, AdapterIdentifierIsTheContexts)
{
    AdapterIdentifier fromDriver, fromDevice;
    ASSERT_EQ(Result::Ok, driver->GetAdapterIdentifier(fromDriver));
    ASSERT_EQ(Result::Ok, device->GetAdapterIdentifier(fromDevice));
    // Checked first, because two empty answers would agree with each other below.
    EXPECT_FALSE(fromDevice.description.empty());
    EXPECT_FALSE(fromDevice.driver.empty());
    EXPECT_EQ(fromDriver.description, fromDevice.description);
    EXPECT_EQ(fromDriver.driver, fromDevice.driver);
    EXPECT_EQ(fromDriver.driverVersionHigh, fromDevice.driverVersionHigh);
    EXPECT_EQ(fromDriver.driverVersionLow, fromDevice.driverVersionLow);
    // Mesa's software renderer is "llvmpipe (...)" of the vendor "Mesa" (or "Mesa/X.org"), whose
    // release follows the GL version ("... Mesa 22.3.6").
    if ((fromDevice.description + fromDevice.driver).find("llvmpipe") != std::string::npos)
    {
        // rfind with position 0 can match just at the start of the string, so this is a "begins
        // with" test.
        EXPECT_EQ(fromDevice.description.rfind("llvmpipe", 0), 0u) << fromDevice.description;
        EXPECT_EQ(fromDevice.driver.rfind("Mesa", 0), 0u) << fromDevice.driver;
        EXPECT_GE(fromDevice.driverVersionHigh, 7u);
    }
}

// A driver asked before any device exists makes a context of its own for the question.
TEST(GlAdapter, AskedWithoutADeviceAnswersAsTheDevice)
{
    AdapterIdentifier before, after;
    Caps capsBefore, capsAfter;
    {
        // Lives in its own block so that this driver is gone before the next one makes a device.
        // The second set of answers then cannot come from the first driver's context.
        GlDriver alone(true);
        if (!alone.IsAvailable() || Failed(alone.GetAdapterIdentifier(before)))
            KORVANTA_SKIP_OR_FAIL("no OpenGL 3.3 context can be made here");
        ASSERT_EQ(Result::Ok, alone.GetDeviceCaps(capsBefore));
    }
    GlDriver driver(true);
    PresentParameters p;
    p.backBufferWidth = 16;
    p.backBufferHeight = 16;
    std::unique_ptr<Device> device;
    ASSERT_EQ(Result::Ok, driver.CreateDevice(CreateFlag::SoftwareVertexProcessing, p, device));
    // The cast relies on GlDriver creating a GlDevice; it is not checked at run time.
    auto* gl = static_cast<GlDevice*>(device.get());
    ASSERT_EQ(Result::Ok, gl->GetAdapterIdentifier(after));
    ASSERT_EQ(Result::Ok, gl->GetDeviceCaps(capsAfter));
    EXPECT_FALSE(before.description.empty());
    EXPECT_EQ(before.description, after.description);
    EXPECT_EQ(before.driver, after.driver);
    EXPECT_EQ(capsBefore.maxTextureWidth, capsAfter.maxTextureWidth);
    EXPECT_EQ(capsBefore.maxPointSize, capsAfter.maxPointSize);
}

// Limits read from the context; those GL does not tell stay 0.
TEST_F(GlRender, CapsComeFromTheContext)
{
    // Asked both ways, because a driver and its device must report the same limits.
    Caps c, fromDriver;
    ASSERT_EQ(Result::Ok, device->GetDeviceCaps(c));
    ASSERT_EQ(Result::Ok, driver->GetDeviceCaps(fromDriver));
    EXPECT_EQ(c.maxTextureWidth, fromDriver.maxTextureWidth);
    EXPECT_EQ(c.maxPointSize, fromDriver.maxPointSize);
    // OpenGL 3.3 guarantees 1024 texels a side and 16 texture units; the device goes no further
    // than its own largest side.
    EXPECT_GE(c.maxTextureWidth, 1024u);
    EXPECT_LE(c.maxTextureWidth, MaxSurfaceSide);
    EXPECT_EQ(c.maxTextureHeight, c.maxTextureWidth);
    // These three are limits of the device itself, so they are compared for equality, while the
    // texture side and point size depend on the context and are checked as ranges.
    EXPECT_EQ(c.maxSimultaneousTextures, MaxSampledStages);
    EXPECT_EQ(c.maxTextureBlendStages, MaxTextureStages);
    EXPECT_EQ(c.maxActiveLights, MaxLights);
    EXPECT_GE(c.maxPointSize, 1.0f);
    EXPECT_EQ(c.devCaps & DevCap::HwTransformAndLight, DevCap::HwTransformAndLight);
    for (float unknown : {c.guardBandLeft, c.guardBandTop, c.guardBandRight, c.guardBandBottom, c.maxVertexW})
        EXPECT_EQ(unknown, 0.0f);
    for (uint32_t unknown : {c.maxTextureRepeat, c.maxPrimitiveCount, c.maxVertexIndex, c.maxVolumeExtent})
        EXPECT_EQ(unknown, 0u);
    // The largest side is the one the device takes.
    std::shared_ptr<Texture> t;
    // One texel high, so even the widest texture takes little memory: 16384 texels would need 64
    // KB.
    EXPECT_EQ(Result::Ok,
              device->CreateTexture(c.maxTextureWidth, 1, 1, 0, Format::A8R8G8B8, Pool::Managed, t));
    t.reset();
    // One texel more must be refused. Any failure code will do, as the test asks just that it is
    // not Ok.
    EXPECT_NE(Result::Ok,
              device->CreateTexture(c.maxTextureWidth + 1, 1, 1, 0, Format::A8R8G8B8, Pool::Managed, t));
}

TEST(GlDriverVersion, TheVendorsReleaseAfterTheGlVersion)
{
    const struct
    {
        // The result is the first "number.number" found after the GL version: Mesa 23.2.1 wins
        // over the 22.04 later in the same string, and 4.6.14761 is skipped as a whole. Without a
        // second pair the GL version is returned, and "Mesa 9 .5", empty and null text give 0.0. A
        // number too large for a signed 32-bit integer is held at 2147483647.
        const char* text;
        uint32_t major, minor;
    } cases[] = {
        {"4.5 (Core Profile) Mesa 22.3.6", 22, 3},
        {"3.3 (Core Profile) Mesa 23.2.1-1ubuntu3.1~22.04.2", 23, 2},
        {"4.6.0 NVIDIA 535.154.05", 535, 154},
        {"4.6.14761 Compatibility Profile Context 21.30.25", 21, 30},
        // No release of the vendor's own: the GL version stands for it.
        {"3.3", 3, 3},
        {"4.1 Metal - 83.1", 83, 1},
        {"4.6 Build", 4, 6},
        {"Mesa 9 .5", 0, 0},
        {"", 0, 0},
        {nullptr, 0, 0},
        {"9999999999999.1 x", 2147483647, 1},
    };
    for (const auto& c : cases)
    {
        // 77 is not expected by any case, so an output that the parser leaves unset is caught.
        uint32_t major = 77, minor = 77;
        ParseDriverVersion(c.text, major, minor);
        // Streaming a null char pointer is not allowed, so the null case prints a substitute
        // label.
        EXPECT_EQ(major, c.major) << (c.text ? c.text : "(null)");
        EXPECT_EQ(minor, c.minor) << (c.text ? c.text : "(null)");
    }
}

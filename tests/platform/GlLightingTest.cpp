// Lit geometry, fog and stencil on the GL device, read back and compared with values
// worked out by hand. The scene: a 2 x 2 quad in the object's xy plane facing -z, scaled
// by 2, turned a quarter about y (so it faces -x) and moved to x = 2; the camera looks
// along +x from x = -3, so the quad faces it at depth 5 and covers pixels 20 to 44.
// Lighting is worked out at the vertices; every light below is placed so that the four
// corners (2, +-2, +-2) get the same light, so every covered pixel has that colour.
#include "platform/d3d/GlDevice.h"
#include "platform/d3dx/Math.h"
#include "tests/platform/GlDeviceTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace platform;
using namespace platform::d3d;
using namespace gl_test;

namespace
{

constexpr float kQuarter = 1.5707964f;
constexpr float kRadiansPerDegree = 0.017453292f;

class GlLighting : public GlDeviceTest
{
  protected:
    void SetUp() override
    {
        CreateDevice();
        if (!device)
            return;
        ASSERT_EQ(Result::Ok, device->BeginScene());
    }

    void ClearAll()
    {
        ASSERT_EQ(Result::Ok, device->Clear(0, nullptr, ClearFlag::Target | ClearFlag::ZBuffer | ClearFlag::Stencil,
                                            0xFF000000u, 1.0f, 0));
    }
    void SetFloatState(RenderState s, float v)
    {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        SetState(s, bits);
    }

    // The scene of the file header, lit with a white material and nothing else.
    void SetScene(float scale = 2.0f)
    {
        ASSERT_EQ(Result::Ok,
                  device->SetTransform(WorldMatrix(0),
                                       MatrixMultiply(MatrixMultiply(MatrixScaling(scale, scale, scale),
                                                                     MatrixRotationY(kQuarter)),
                                                      MatrixTranslation(2, 0, 0))));
        ASSERT_EQ(Result::Ok,
                  device->SetTransform(TransformType::View, MatrixLookAtLH({-3, 0, 0}, {2, 0, 0}, {0, 1, 0})));
        ASSERT_EQ(Result::Ok, device->SetTransform(TransformType::Projection,
                                                   MatrixPerspectiveFovLH(kQuarter, 1.0f, 1.0f, 20.0f)));
        SetState(RenderState::CullMode, Cull::None);
        SetState(RenderState::NormalizeNormals, 1);
        Material material{};
        material.diffuse = {1, 1, 1, 1};
        ASSERT_EQ(Result::Ok, device->SetMaterial(material));
    }
    void DrawQuad(float half = 1.0f)
    {
        LitVertex v[4] = {{-half, half, 0, 0, 0, -1},
                          {half, half, 0, 0, 0, -1},
                          {-half, -half, 0, 0, 0, -1},
                          {half, -half, 0, 0, 0, -1}};
        ASSERT_EQ(Result::Ok, device->SetVertexShader(0x12));
        ASSERT_EQ(Result::Ok, device->DrawPrimitiveUP(PrimitiveType::TriangleStrip, 2, v, sizeof(LitVertex)));
    }
    // A cleared target, the scene, and a white light of that type at (-1, 0, 0).
    Light StartPositionalScene(LightType type)
    {
        ClearAll();
        SetScene();
        Light light{};
        light.type = type;
        light.diffuse = {1, 1, 1, 1};
        light.position = {-1, 0, 0};
        return light;
    }
    void UseLight(const Light& light)
    {
        ASSERT_EQ(Result::Ok, device->SetLight(0, light));
        ASSERT_EQ(Result::Ok, device->LightEnable(0, true));
    }
    // Red, green and blue of one pixel of the back buffer.
    std::vector<int> Pixel(int x, int y)
    {
        std::shared_ptr<Surface> back;
        EXPECT_EQ(Result::Ok, device->GetBackBuffer(back));
        LockedRect r;
        EXPECT_EQ(Result::Ok, back->LockRect(r, nullptr, LockFlag::ReadOnly));
        uint32_t c = 0;
        std::memcpy(&c, static_cast<uint8_t*>(r.bits) + y * r.pitch + 4 * x, 4);
        EXPECT_EQ(Result::Ok, back->UnlockRect());
        return {int((c >> 16) & 255), int((c >> 8) & 255), int(c & 255)};
    }
    // The quad's pixels are all `inside` (a grey level 0..1 times `tint`), the rest black.
    void ExpectQuad(float level, const float tint[3], const std::string& what)
    {
        const struct
        {
            int x, y;
            bool inside;
        } probes[] = {{32, 32, true}, {21, 21, true}, {43, 43, true}, {21, 43, true}, {18, 32, false}, {32, 46, false}};
        for (const auto& p : probes)
        {
            const std::vector<int> got = Pixel(p.x, p.y);
            for (int c = 0; c < 3; ++c)
            {
                const float want = p.inside ? std::min(1.0f, level * tint[c]) * 255.0f : 0.0f;
                EXPECT_NEAR(got[c], want, 2.0f) << what << " at " << p.x << "," << p.y << " channel " << c;
            }
        }
    }
};

const float kWhite[3] = {1, 1, 1};

// From a corner (2, +-2, +-2) to a light at (-1, 0, 0): 3 along -x, sqrt(17) long.
const float kCornerDistance = std::sqrt(17.0f);
const float kCornerCosine = 3.0f / std::sqrt(17.0f);

} // namespace

// The light falls at 60 degrees to the turned normal (-1, 0, 0). Left in world space it would
// meet the view-space normal at 30 degrees; normals that skip the world matrix give 30 too;
// a scaled normal not made unit again doubles the light.
TEST_F(GlLighting, DirectionalLightOnAScaledTurnedQuad)
{
    const struct
    {
        float scale, half;
        bool normalize;
        float level;
    } cases[] = {
        {1.0f, 2.0f, false, 0.5f},
        {2.0f, 1.0f, true, 0.5f},
        {2.0f, 1.0f, false, 1.0f}, // normals scaled with the world, as asked
    };
    const float tint[3] = {1.0f, 0.5f, 0.25f};
    for (const auto& c : cases)
    {
        ClearAll();
        SetScene(c.scale);
        SetState(RenderState::NormalizeNormals, c.normalize);
        Light light{};
        light.type = LightType::Directional;
        light.diffuse = {tint[0], tint[1], tint[2], 1};
        light.direction = {0.5f, 0, 0.8660254f};
        UseLight(light);
        DrawQuad(c.half);
        ExpectQuad(c.level, tint, "scale " + std::to_string(c.scale) + (c.normalize ? " normalised" : ""));
    }
}

// A point light between the camera and the quad: the cosine at the corners, divided by
// a0 + a1 d + a2 d^2, and nothing beyond the range.
TEST_F(GlLighting, PointLightRangeAndAttenuation)
{
    const float d = kCornerDistance;
    const struct
    {
        float range, a0, a1, a2;
    } cases[] = {
        {10, 1, 0, 0}, {10, 0.5f, 0.1f, 0.02f}, {10, 0, 0.25f, 0}, {10, 0, 0, 0.1f}, {4, 1, 0, 0}, {4.2f, 1, 0, 0},
    };
    for (const auto& c : cases)
    {
        Light light = StartPositionalScene(LightType::Point);
        light.range = c.range;
        light.attenuation0 = c.a0;
        light.attenuation1 = c.a1;
        light.attenuation2 = c.a2;
        UseLight(light);
        DrawQuad();
        const float level = d <= c.range ? kCornerCosine / (c.a0 + c.a1 * d + c.a2 * d * d) : 0.0f;
        ExpectQuad(level, kWhite,
                   "range " + std::to_string(c.range) + " attenuation " + std::to_string(c.a0) + " " +
                       std::to_string(c.a1) + " " + std::to_string(c.a2));
    }
}

// A spot at (-1, 0, 0) shining along +x: the corners are 43.3 degrees off its axis.
// Inside the inner cone the light is whole, outside the outer cone there is none, and
// between them it fades with the falloff as the power.
TEST_F(GlLighting, SpotLightConesAndFalloff)
{
    const struct
    {
        float innerDegrees, outerDegrees, falloff;
    } cases[] = {
        {100, 120, 1}, // inside the inner cone
        {60, 120, 1},  // between the cones
        {60, 120, 2},
        {60, 80, 1}, // outside the outer cone
    };
    const float rho = kCornerCosine;
    for (const auto& c : cases)
    {
        Light light = StartPositionalScene(LightType::Spot);
        light.direction = {1, 0, 0};
        light.range = 100;
        light.attenuation0 = 1;
        light.theta = c.innerDegrees * kRadiansPerDegree;
        light.phi = c.outerDegrees * kRadiansPerDegree;
        light.falloff = c.falloff;
        UseLight(light);
        DrawQuad();
        const float inner = std::cos(light.theta / 2), outer = std::cos(light.phi / 2);
        float spot = rho > inner ? 1.0f : rho <= outer ? 0.0f : std::pow((rho - outer) / (inner - outer), c.falloff);
        ExpectQuad(kCornerCosine * spot, kWhite,
                   "cones " + std::to_string(c.innerDegrees) + " " + std::to_string(c.outerDegrees) + " falloff " +
                       std::to_string(c.falloff));
    }
}

// Draws that change other states send the lights once; a change of a light sends them again.
TEST_F(GlLighting, LightsAreSentOnlyWhenTheyChange)
{
    ClearAll();
    SetScene();
    Light light{};
    light.type = LightType::Directional;
    light.diffuse = {1, 1, 1, 1};
    light.direction = {0.5f, 0, 0.8660254f};
    UseLight(light);
    device->ResetShaderStats();
    for (int i = 0; i < 4; ++i)
    {
        Material material{};
        material.diffuse = {1, 1, 1.0f - 0.1f * i, 1};
        ASSERT_EQ(Result::Ok, device->SetMaterial(material));
        SetState(RenderState::TextureFactor, 0xFF000000u + i);
        DrawQuad();
    }
    EXPECT_EQ(device->ShaderStats().lightUploads, 1u);
    // A new material sends only its colours, not the matrices and the rest again.
    const uint64_t sent = device->ShaderStats().uniformUploads;
    Material other{};
    other.diffuse = {0.5f, 1, 1, 1};
    ASSERT_EQ(Result::Ok, device->SetMaterial(other));
    DrawQuad();
    EXPECT_EQ(device->ShaderStats().uniformUploads - sent, 1u);
    other.diffuse = {1, 1, 0.7f, 1};
    ASSERT_EQ(Result::Ok, device->SetMaterial(other));
    light.diffuse = {0.5f, 0.5f, 0.5f, 1};
    UseLight(light);
    ClearAll();
    DrawQuad();
    EXPECT_EQ(device->ShaderStats().lightUploads, 2u);
    const float lastMaterial[3] = {1, 1, 0.7f};
    ExpectQuad(0.25f, lastMaterial, "after the light changed");
}

// Linear fog whose start equals its end: clear before that depth, fogged from it on.
TEST_F(GlLighting, LinearFogWithStartEqualToEnd)
{
    const struct
    {
        float depth;
        bool fogged;
    } cases[] = {{3, false}, {5, true}, {8, true}};
    for (const auto& c : cases)
    {
        ClearAll();
        ASSERT_EQ(Result::Ok, device->SetTransform(TransformType::Projection,
                                                   MatrixPerspectiveFovLH(kQuarter, 1.0f, 1.0f, 20.0f)));
        SetState(RenderState::Lighting, 0);
        SetState(RenderState::FogEnable, 1);
        SetState(RenderState::FogVertexMode, Fog::Linear);
        SetState(RenderState::FogColor, 0xFF0000FFu);
        SetFloatState(RenderState::FogStart, 5);
        SetFloatState(RenderState::FogEnd, 5);
        const float z = c.depth, e = 2 * c.depth;
        ColourVertex v[4] = {{-e, e, z, 0xFF00FF00u}, {e, e, z, 0xFF00FF00u}, {-e, -e, z, 0xFF00FF00u},
                             {e, -e, z, 0xFF00FF00u}};
        ASSERT_EQ(Result::Ok, device->SetVertexShader(0x42));
        ASSERT_EQ(Result::Ok,
                  device->DrawPrimitiveUP(PrimitiveType::TriangleStrip, 2, v, sizeof(ColourVertex)));
        const std::vector<int> got = Pixel(32, 32);
        const std::vector<int> want = c.fogged ? std::vector<int>{0, 0, 255} : std::vector<int>{0, 255, 0};
        EXPECT_EQ(got, want) << "depth " << c.depth;
    }
}

// Stencil written in one frame is gone in the next when the clear takes the stencil, and
// stays when it does not.
TEST_F(GlLighting, StencilClearBetweenFrames)
{
    for (bool clearStencil : {true, false})
    {
        ClearAll();
        SetState(RenderState::Lighting, 0);
        SetState(RenderState::ZEnable, 0);
        ASSERT_EQ(Result::Ok, device->SetTransform(TransformType::Projection,
                                                   MatrixPerspectiveFovLH(kQuarter, 1.0f, 1.0f, 20.0f)));
        // Frame one: stencil 1 under a small quad in the middle.
        SetState(RenderState::StencilEnable, 1);
        SetState(RenderState::StencilFunc, Cmp::Always);
        SetState(RenderState::StencilPass, StencilOp::Replace);
        SetState(RenderState::StencilRef, 1);
        ColourVertex small[4] = {{-1, 1, 5, 0xFFFF0000u}, {1, 1, 5, 0xFFFF0000u}, {-1, -1, 5, 0xFFFF0000u},
                                 {1, -1, 5, 0xFFFF0000u}};
        ASSERT_EQ(Result::Ok, device->SetVertexShader(0x42));
        ASSERT_EQ(Result::Ok,
                  device->DrawPrimitiveUP(PrimitiveType::TriangleStrip, 2, small, sizeof(ColourVertex)));
        ASSERT_EQ(Result::Ok, device->EndScene());
        ASSERT_EQ(Result::Ok, device->BeginScene());
        // Frame two: green wherever the stencil still holds 1.
        const uint32_t flags = ClearFlag::Target | ClearFlag::ZBuffer | (clearStencil ? ClearFlag::Stencil : 0u);
        ASSERT_EQ(Result::Ok, device->Clear(0, nullptr, flags, 0xFF000000u, 1.0f, 0));
        SetState(RenderState::StencilFunc, Cmp::Equal);
        SetState(RenderState::StencilPass, StencilOp::Keep);
        ColourVertex whole[4] = {{-20, 20, 5, 0xFF00FF00u}, {20, 20, 5, 0xFF00FF00u}, {-20, -20, 5, 0xFF00FF00u},
                                 {20, -20, 5, 0xFF00FF00u}};
        ASSERT_EQ(Result::Ok,
                  device->DrawPrimitiveUP(PrimitiveType::TriangleStrip, 2, whole, sizeof(ColourVertex)));
        SetState(RenderState::StencilEnable, 0);
        EXPECT_EQ(Pixel(32, 32)[1], clearStencil ? 0 : 255) << (clearStencil ? "cleared" : "kept");
        EXPECT_EQ(Pixel(2, 2)[1], 0) << "outside the quad";
    }
}

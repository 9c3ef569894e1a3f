// The GL device sends a draw only the fixed state that changed since the last
// draw, and what changes GL behind its record (clears, target switches) still
// leaves every draw with its own state.
#include "platform/d3d/GlDevice.h"
#include "tests/platform/GlDeviceTest.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace platform;
using namespace platform::d3d;
using namespace gl_test;

namespace
{

// Draws quads through the device and judges the result in two ways: by how far a running count of
// sent state groups grows between draws, and by reading back every pixel of a target. SetUp leaves
// each test a black target, depth 1.0 and an open scene. The tests then change a state, clear or
// switch targets, and draw again, so state that GL holds but the device's record misses shows up
// as a wrong count or colour.
class GlStateCache : public GlDeviceTest
{
  protected:
    void SetUp() override
    {
        // CreateDevice may leave device null. Returning from SetUp does not stop the test body
        // from running, so each test repeats the null check before its first device call.
        CreateDevice();
        if (!device)
            return;
        // With lighting off the quad shows its vertex diffuse unchanged, which lets the tests
        // compare exact colours.
        SetState(RenderState::Lighting, 0);
        SetState(RenderState::CullMode, Cull::None);
        ASSERT_EQ(Result::Ok, device->Clear(0, nullptr, ClearFlag::Target | ClearFlag::ZBuffer, 0xFF000000u,
                                            1.0f, 0));
        ASSERT_EQ(Result::Ok, device->BeginScene());
    }
    // A quad at view depth z over the whole viewport (identity transforms).
    void DrawQuad(uint32_t diffuse, float z = 0.5f)
    {
        ColourVertex v[4] = {
            {-1, 1, z, diffuse}, {1, 1, z, diffuse}, {-1, -1, z, diffuse}, {1, -1, z, diffuse}};
        // A failed ASSERT here returns from DrawQuad alone; the calling test carries on and fails
        // again on its own pixel or count check.
        ASSERT_EQ(Result::Ok, device->SetVertexShader(0x42));
        ASSERT_EQ(Result::Ok,
                  device->DrawPrimitiveUP(PrimitiveType::TriangleStrip, 2, v, sizeof(ColourVertex)));
    }
    // The pixels of a target, rows top first, 32-bit ARGB with the alpha byte dropped.
    static std::vector<uint32_t> Pixels(const std::shared_ptr<Surface>& surface)
    {
        // Reads back through a read-only lock. The copy assumes four bytes per pixel, so only
        // 32-bit targets may be passed.
        const SurfaceDesc d = surface->GetDesc();
        std::vector<uint32_t> out(static_cast<size_t>(d.width) * d.height);
        LockedRect r;
        // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function that
        // returns void.
        EXPECT_EQ(Result::Ok, surface->LockRect(r, nullptr, LockFlag::ReadOnly));
        // Rows are copied one by one because the pitch of the locked surface may be larger than
        // width * 4, while the output is packed.
        for (uint32_t y = 0; y < d.height; ++y)
            std::memcpy(&out[y * d.width], static_cast<uint8_t*>(r.bits) + y * r.pitch, d.width * 4);
        EXPECT_EQ(Result::Ok, surface->UnlockRect());
        for (uint32_t& p : out)
            p &= 0xFFFFFFu;
        return out;
    }
    std::vector<uint32_t> BackPixels()
    {
        std::shared_ptr<Surface> back;
        EXPECT_EQ(Result::Ok, device->GetBackBuffer(back));
        return Pixels(back);
    }
    // The count is cumulative, so callers save a value and compare the difference after later
    // draws.
    uint64_t Groups() const { return device->ShaderStats().fixedStateGroups; }
};

// Every pixel of `pixels` is `want`.
void ExpectAll(const std::vector<uint32_t>& pixels, uint32_t want, const std::string& what)
{
    // Counts all mismatches but keeps the index of the first: the && reaches wrong++ only for a
    // differing pixel, and the old count is 0 only once. With no mismatch first stays 0 and is not
    // used, since the message is built only on failure.
    size_t wrong = 0, first = 0;
    for (size_t i = 0; i < pixels.size(); ++i)
        if (pixels[i] != want && wrong++ == 0)
            first = i;
    EXPECT_EQ(0u, wrong) << what << ": pixel " << first << " is " << std::hex << pixels[first] << ", not "
                         << want;
}

TEST_F(GlStateCache, OneRenderStateChangeBetweenTwoDrawsSendsOneGroup)
{
    if (!device)
        return;
    struct Case
    {
        const char* name;
        std::function<void(Device&)> before; // states the two draws share
        std::function<void(Device&)> change; // the one change between them
        uint64_t groups;
    };
    // Both arguments are captured by value, as the returned function runs long after this call has
    // ended.
    auto render = [](RenderState s, uint32_t v) { return [s, v](Device& d) { d.SetRenderState(s, v); }; };
    auto none = [](Device&) {};
    // The cases that change a blend or stencil parameter switch the feature on in `before`, so
    // that the change takes effect at once. The same DestBlend change counts 1 with blending on
    // and 0 in the last case, where blending is off.
    const Case cases[] = {
        {"depth function", none, render(RenderState::ZFunc, Cmp::Less), 1},
        {"depth test off", none, render(RenderState::ZEnable, ZBuffer::False), 1},
        {"depth write", none, render(RenderState::ZWriteEnable, 0), 1},
        {"blend on", none, render(RenderState::AlphaBlendEnable, 1), 1},
        {"blend factor", render(RenderState::AlphaBlendEnable, 1), render(RenderState::DestBlend, Blend::One), 1},
        {"blend equation", render(RenderState::AlphaBlendEnable, 1),
         render(RenderState::BlendOp, BlendOp::RevSubtract), 1},
        {"cull", none, render(RenderState::CullMode, Cull::CW), 1},
        {"colour mask", none, render(RenderState::ColorWriteEnable, ColorWrite::Green), 1},
        {"stencil on", none, render(RenderState::StencilEnable, 1), 1},
        {"stencil reference", render(RenderState::StencilEnable, 1), render(RenderState::StencilRef, 3), 1},
        {"stencil operation", render(RenderState::StencilEnable, 1),
         render(RenderState::StencilPass, StencilOp::Replace), 1},
        {"fill", none, render(RenderState::FillMode, Fill::Wireframe), 1},
        {"depth bias", none, render(RenderState::ZBias, 2), 1},
        {"viewport", none, [](Device& d) { d.SetViewport(Viewport{8, 8, 32, 32, 0.0f, 1.0f}); }, 1},
        // States that are no fixed GL state send none.
        {"world matrix", none,
         [](Device& d)
         {
             // An identity matrix moved by 0.25 along x; the translation sits in the fourth row.
             Matrix m{};
             m.m[0][0] = m.m[1][1] = m.m[2][2] = m.m[3][3] = 1.0f;
             m.m[3][0] = 0.25f;
             d.SetTransform(TransformType::World, m);
         },
         0},
        {"texture factor", none, render(RenderState::TextureFactor, 0xFF102030u), 0},
        // A state of a switched-off feature waits until the feature is on.
        {"blend factor, blend off", none, render(RenderState::DestBlend, Blend::One), 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The scene is closed before the reset and opened again after it. The reset returns the
        // states to their defaults, so no case sees the change of the one before; lighting has to
        // be switched off again for the same reason.
        ASSERT_EQ(Result::Ok, device->EndScene());
        ASSERT_EQ(Result::Ok, device->Reset(device->GetPresentParameters()));
        SetState(RenderState::Lighting, 0);
        ASSERT_EQ(Result::Ok, device->BeginScene());
        c.before(*device);
        // The first draws absorb whatever the reset and `before` left to send. The third must then
        // add nothing, which makes `settled` a true base for the change.
        DrawQuad(0xFF808080u);
        DrawQuad(0xFF808080u);
        const uint64_t settled = Groups();
        DrawQuad(0xFF808080u);
        EXPECT_EQ(settled, Groups()) << "a draw without a change sent state";
        c.change(*device);
        DrawQuad(0xFF808080u);
        EXPECT_EQ(c.groups, Groups() - settled);
    }
}

TEST_F(GlStateCache, ASamplerChangeSendsOnlyThatStage)
{
    if (!device)
        return;
    std::shared_ptr<Texture> textures[2];
    for (auto& t : textures)
        ASSERT_EQ(Result::Ok, device->CreateTexture(2, 2, 1, 0, Format::A8R8G8B8, Pool::Managed, t));
    device->SetTexture(0, textures[0]);
    device->SetTexture(1, textures[1]);
    // Stage 1 is disabled by default, so it needs an operation before its sampler matters to a
    // draw.
    device->SetTextureStageState(1, TextureStageState::ColorOp, TextureOp::Modulate);
    struct TexturedVertex // 0x242: position, diffuse, two texture sets
    {
        float x, y, z;
        uint32_t diffuse;
        float u0, v0, u1, v1;
    };
    const TexturedVertex v[4] = {{-1, 1, 0.5f, ~0u, 0, 0, 0, 0},
                                 {1, 1, 0.5f, ~0u, 1, 0, 1, 0},
                                 {-1, -1, 0.5f, ~0u, 0, 1, 0, 1},
                                 {1, -1, 0.5f, ~0u, 1, 1, 1, 1}};
    auto draw = [&]
    {
        ASSERT_EQ(Result::Ok, device->SetVertexShader(0x242));
        ASSERT_EQ(Result::Ok, device->DrawPrimitiveUP(PrimitiveType::TriangleStrip, 2, v, sizeof v[0]));
    };
    draw();
    const uint64_t settled = Groups();
    // Only stage 1 changes its filter. A growth of 2 would mean that stage 0 was sent again too.
    device->SetTextureStageState(1, TextureStageState::MagFilter, TextureFilter::Linear);
    draw();
    EXPECT_EQ(1u, Groups() - settled);
    draw();
    // Still measured from the same base: the total stays at 1 because the repeated draw adds
    // nothing.
    EXPECT_EQ(1u, Groups() - settled);
}

TEST_F(GlStateCache, AClearUnderAColourMaskClearsEveryChannelAndTheNextDrawKeepsTheMask)
{
    if (!device)
        return;
    SetState(RenderState::ColorWriteEnable, ColorWrite::Red);
    DrawQuad(0xFFFFFFFFu);
    ExpectAll(BackPixels(), 0xFF0000u, "red only over black");
    // GL applies the colour mask to clears as well. Under the red-only mask this green clear would
    // write red 0 and leave black, 000000, instead of 00FF00.
    ASSERT_EQ(Result::Ok, device->Clear(0, nullptr, ClearFlag::Target, 0xFF00FF00u, 1.0f, 0));
    ExpectAll(BackPixels(), 0x00FF00u, "the clear ignores the mask");
    // The depth still holds the first quad's 0.5, as only the colour was cleared; the default
    // less-or-equal test lets an equal depth pass. White through the red mask over green gives
    // FFFF00, and a lost mask would give FFFFFF.
    DrawQuad(0xFFFFFFFFu);
    ExpectAll(BackPixels(), 0xFFFF00u, "red only over green");
}

TEST_F(GlStateCache, AClearUnderDepthWritesOffWritesDepthAndTheNextDrawStillWritesNone)
{
    if (!device)
        return;
    SetState(RenderState::ZWriteEnable, 0);
    // This draw puts the disabled depth writes into GL before the clear, which GL would otherwise
    // carry out without touching the depth.
    DrawQuad(0xFF0000FFu, 0.5f);
    ASSERT_EQ(Result::Ok, device->Clear(0, nullptr, ClearFlag::ZBuffer, 0, 0.75f, 0));
    // Below the cleared depth: drawn, and with writes off it leaves the depth at 0.75.
    DrawQuad(0xFF00FF00u, 0.25f);
    ExpectAll(BackPixels(), 0x00FF00u, "nearer than the cleared depth");
    // 0.5 passes against the cleared 0.75. Had the green quad written its 0.25, this one would be
    // hidden and the target would stay green.
    DrawQuad(0xFFFF0000u, 0.5f);
    ExpectAll(BackPixels(), 0xFF0000u, "behind the first quad, which wrote no depth");
    // 0.9 fails against 0.75, so red remains. Had the clear not reached the depth, the old 1.0
    // would let white through.
    DrawQuad(0xFFFFFFFFu, 0.9f);
    ExpectAll(BackPixels(), 0xFF0000u, "behind the cleared depth");
}

TEST_F(GlStateCache, StatesChangedAcrossATargetSwitchAndBackStillDraw)
{
    if (!device)
        return;
    std::shared_ptr<Surface> back, depth, small;
    ASSERT_EQ(Result::Ok, device->GetBackBuffer(back));
    ASSERT_EQ(Result::Ok, device->GetDepthStencilSurface(depth));
    ASSERT_EQ(Result::Ok, device->CreateRenderTarget(32, 32, Format::X8R8G8B8, small));
    // Without a depth test the colours depend on viewport, blend and mask alone, also on the small
    // target, which is bound without a depth surface.
    SetState(RenderState::ZEnable, ZBuffer::False);
    DrawQuad(0xFFFF0000u);

    // The small target gets its own viewport, a mask and blending.
    ASSERT_EQ(Result::Ok, device->SetRenderTarget(small, nullptr));
    ASSERT_EQ(Result::Ok, device->Clear(0, nullptr, ClearFlag::Target, 0xFF0000FFu, 1.0f, 0));
    SetState(RenderState::AlphaBlendEnable, 1);
    SetState(RenderState::SrcBlend, Blend::One);
    SetState(RenderState::DestBlend, Blend::One);
    SetState(RenderState::ColorWriteEnable, ColorWrite::Green | ColorWrite::Blue);
    // One plus One blending over 0000FF: green 00 + FF = FF, blue FF + 80 saturates at FF, and red
    // stays 00 because the mask drops the 80.
    DrawQuad(0xFF80FF80u);
    ExpectAll(Pixels(small), 0x00FFFFu, "small target: green added, blue saturated, red masked");

    // Back to the whole back buffer: its viewport again, the blend and mask still on.
    ASSERT_EQ(Result::Ok, device->SetRenderTarget(back, depth));
    // A viewport left at 32 by 32 would turn only part of the back buffer yellow and leave the
    // rest red.
    DrawQuad(0xFF00FF00u);
    ExpectAll(BackPixels(), 0xFFFF00u, "back buffer: green added to red over the whole viewport");
    SetState(RenderState::AlphaBlendEnable, 0);
    SetState(RenderState::ColorWriteEnable, ColorWrite::All);
    // Red tells whether both states were really switched off: with either the blend or the mask
    // still in force it would stay at FF instead of becoming 12.
    DrawQuad(0xFF123456u);
    ExpectAll(BackPixels(), 0x123456u, "back buffer: blend and mask off");
    ExpectAll(Pixels(small), 0x00FFFFu, "small target untouched");
}

} // namespace

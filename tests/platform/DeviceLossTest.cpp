// Device loss and reset on both devices: lost, then resettable, then a reset
// that restores the defaults and drops the DEFAULT-pool objects.
#include "platform/d3d/GlDevice.h"
#include "platform/d3d/NullDevice.h"
#include "platform/d3dx/Math.h"
#include "tests/SkipOrFail.h"

#include <gtest/gtest.h>

using namespace platform;
using namespace platform::d3d;

namespace
{

// Both kinds of device start with this 64 by 48 back buffer. The test later resets to another
// width, so old and new sizes can be told apart.
PresentParameters Parameters()
{
    PresentParameters p;
    p.backBufferWidth = 64;
    p.backBufferHeight = 48;
    p.backBufferFormat = Format::X8R8G8B8;
    p.autoDepthStencilFormat = Format::D24X8;
    return p;
}

// One row of the parameterised suite: the flag picks the device to build, and the name becomes the
// test's suffix.
struct Kind
{
    const char* name;
    bool gl;
};

// Runs the same test body against either device through their common base class. The driver exists
// just for the GL kind and stays null for the other.
class DeviceLoss : public ::testing::TestWithParam<Kind>
{
  protected:
    void SetUp() override
    {
        if (GetParam().gl)
        {
            glDriver = std::make_unique<GlDriver>(true);
            std::unique_ptr<Device> d;
            if (!glDriver->IsAvailable() || Failed(glDriver->CreateDevice(0, Parameters(), d)))
                KORVANTA_SKIP_OR_FAIL("no OpenGL 3.3 context can be made here");
            // Ownership moves from the Device pointer to the fixture. The unchecked downcast
            // relies on the driver making devices that derive from DeviceBase.
            device.reset(static_cast<DeviceBase*>(d.release()));
        }
        else
            device = std::make_unique<NullDevice>(Parameters());
    }
    void TearDown() override
    {
        // The device goes before the driver that made it. Both resets do nothing on a null
        // pointer, so this also works when SetUp stopped early.
        device.reset();
        glDriver.reset();
    }
    std::unique_ptr<GlDriver> glDriver;
    std::unique_ptr<DeviceBase> device;
};

} // namespace

TEST_P(DeviceLoss, LostThenResettableThenResetRestoresDefaults)
{
    ASSERT_EQ(Result::Ok, device->TestCooperativeLevel());
    // Leave state that a reset must undo, and objects in both pools.
    device->SetRenderState(RenderState::CullMode, Cull::None);
    device->SetRenderState(RenderState::AlphaBlendEnable, 1);
    device->SetTextureStageState(0, TextureStageState::ColorOp, TextureOp::Add);
    device->SetViewport(Viewport{4, 4, 10, 10, 0, 1});
    device->LightEnable(1, true);
    Matrix m = MatrixIdentity();
    // The x translation of the view, 0 in an identity matrix, so a restored identity is easy to
    // tell.
    m.m[3][0] = 5;
    device->SetTransform(TransformType::View, m);
    std::shared_ptr<VertexBuffer> pooled;
    std::shared_ptr<Texture> managed, renderTexture;
    ASSERT_EQ(Result::Ok,
              device->CreateVertexBuffer(96, Usage::Dynamic | Usage::WriteOnly, 0, Pool::Default, pooled));
    ASSERT_EQ(Result::Ok, device->CreateTexture(8, 8, 1, 0, Format::A8R8G8B8, Pool::Managed, managed));
    ASSERT_EQ(Result::Ok, device->CreateTexture(16, 16, 1, Usage::RenderTarget, Format::A8R8G8B8,
                                                Pool::Default, renderTexture));
    // The managed texture outlives the reset, but its binding to stage 0 does not. The test checks
    // the two separately.
    device->SetTexture(0, managed);

    // While the loss is held, a reset is refused with DeviceLost. Once it is released, the device
    // reports DeviceNotReset until a reset succeeds; the query is made twice to show that asking
    // does not change the answer.
    device->ForceDeviceLoss(true);
    EXPECT_EQ(Result::DeviceLost, device->TestCooperativeLevel());
    EXPECT_EQ(Result::DeviceLost, device->Present()); // returned, not raised
    EXPECT_EQ(Result::DeviceLost, device->Reset(Parameters()));
    device->ForceDeviceLoss(false);
    EXPECT_EQ(Result::DeviceNotReset, device->TestCooperativeLevel());
    EXPECT_EQ(Result::DeviceNotReset, device->TestCooperativeLevel());

    PresentParameters bigger = Parameters();
    // The new width of 80 must show up in both the default viewport and the back buffer, while the
    // height stays 48.
    bigger.backBufferWidth = 80;
    ASSERT_EQ(Result::Ok, device->Reset(bigger));
    EXPECT_EQ(Result::Ok, device->TestCooperativeLevel());
    uint32_t v = 0;
    device->GetRenderState(RenderState::CullMode, v);
    EXPECT_EQ(Cull::CCW, v);
    device->GetRenderState(RenderState::AlphaBlendEnable, v);
    EXPECT_EQ(0u, v);
    device->GetRenderState(RenderState::ZEnable, v);
    EXPECT_EQ(1u, v);
    device->GetTextureStageState(0, TextureStageState::ColorOp, v);
    EXPECT_EQ(TextureOp::Modulate, v);
    Viewport vp;
    device->GetViewport(vp);
    EXPECT_EQ(0u, vp.x);
    EXPECT_EQ(80u, vp.width);
    EXPECT_EQ(48u, vp.height);
    // Starts as true, so a call that left it unwritten would fail the check. The matrix read next
    // still holds 5 for the same reason.
    bool enabled = true;
    device->GetLightEnable(1, enabled);
    EXPECT_FALSE(enabled);
    device->GetTransform(TransformType::View, m);
    EXPECT_EQ(0.0f, m.m[3][0]);
    std::shared_ptr<Texture> bound;
    device->GetTexture(0, bound);
    EXPECT_EQ(nullptr, bound);
    // DEFAULT-pool objects are gone; MANAGED ones work on.
    EXPECT_FALSE(pooled->IsValid());
    EXPECT_FALSE(renderTexture->IsValid());
    void* data = nullptr;
    // The shared pointer keeps the buffer object alive after its storage is dropped, so a stale
    // holder gets InvalidCall from locking it or binding it as a stream.
    EXPECT_EQ(Result::InvalidCall, pooled->Lock(0, 0, &data, 0));
    EXPECT_EQ(Result::InvalidCall, device->SetStreamSource(0, pooled, 24));
    EXPECT_TRUE(managed->IsValid());
    EXPECT_EQ(Result::Ok, device->SetTexture(0, managed));
    std::shared_ptr<Surface> back;
    ASSERT_EQ(Result::Ok, device->GetBackBuffer(back));
    EXPECT_EQ(80u, back->GetDesc().width);
    // Clearing and presenting show that the device works again, beyond reporting Ok.
    EXPECT_EQ(Result::Ok, device->Clear(0, nullptr, ClearFlag::Target | ClearFlag::ZBuffer, 0, 1.0f, 0));
    EXPECT_EQ(Result::Ok, device->Present());
}

// The lambda names the instances after their kind, so they end in /Null and /Gl instead of an
// index.
INSTANTIATE_TEST_SUITE_P(BothDevices, DeviceLoss, ::testing::Values(Kind{"Null", false}, Kind{"Gl", true}),
                         [](const ::testing::TestParamInfo<Kind>& paramInfo)
                         { return std::string(paramInfo.param.name); });

TEST(NullDeviceLoss, ScriptedCooperativeAnswersAndResetFailure)
{
    NullDevice device;
    // Each cooperative-level query takes the next answer from this list. Present repeats the last
    // state without using up an answer, since the following query still gets DeviceNotReset.
    device.Script().cooperativeAnswers = {Result::DeviceLost, Result::DeviceNotReset};
    device.Script().resetResult = Result::DeviceLost;
    EXPECT_EQ(Result::DeviceLost, device.TestCooperativeLevel());
    EXPECT_EQ(Result::DeviceLost, device.Present());
    EXPECT_EQ(Result::DeviceNotReset, device.TestCooperativeLevel());
    // A failing reset leaves the device waiting for another.
    EXPECT_EQ(Result::DeviceLost, device.Reset(NullDevice::DefaultParameters()));
    // The scripted answers are used up by now, so this comes from the device's own state after the
    // failed reset.
    EXPECT_EQ(Result::DeviceNotReset, device.TestCooperativeLevel());
    device.Script().resetResult = Result::Ok;
    EXPECT_EQ(Result::Ok, device.Reset(NullDevice::DefaultParameters()));
    EXPECT_EQ(Result::Ok, device.TestCooperativeLevel());
    const NullCall* reset = device.Log().Last("Reset");
    ASSERT_NE(nullptr, reset);
    EXPECT_EQ(800u, reset->args[0]);
    // The failed reset is logged as well as the successful one, which makes two.
    EXPECT_EQ(2u, device.Log().Count("Reset"));
}

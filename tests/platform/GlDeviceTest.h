#pragma once
// A 64 by 64 OpenGL device without a display (SDL's offscreen driver) for the
// platform's pixel tests, and the vertex layouts they draw with.

#include "platform/d3d/GlDevice.h"
#include "tests/SkipOrFail.h"

#include <gtest/gtest.h>

#include <memory>

namespace gl_test
{

constexpr uint32_t kSize = 64;

struct ColourVertex // 0x42: position, diffuse
{
    float x, y, z;
    uint32_t diffuse;
};

struct LitVertex // 0x12: position, normal
{
    float x, y, z, nx, ny, nz;
};

class GlDeviceTest : public ::testing::Test
{
  protected:
    // Makes `device`; without an OpenGL 3.3 context the test skips by hand
    // and fails under ./test.sh, and `device` stays null.
    void CreateDevice()
    {
        using namespace platform::d3d;
        driver = std::make_unique<GlDriver>(true);
        PresentParameters p;
        p.backBufferWidth = kSize;
        p.backBufferHeight = kSize;
        p.backBufferFormat = Format::X8R8G8B8;
        p.autoDepthStencilFormat = Format::D24S8;
        std::unique_ptr<Device> d;
        if (!driver->IsAvailable() || Failed(driver->CreateDevice(CreateFlag::SoftwareVertexProcessing, p, d)))
            KORVANTA_SKIP_OR_FAIL("no OpenGL 3.3 context can be made here");
        device.reset(static_cast<GlDevice*>(d.release()));
    }
    void TearDown() override
    {
        if (device && device->IsInScene())
            device->EndScene();
        device.reset();
        driver.reset();
    }
    void SetState(platform::d3d::RenderState s, uint32_t v)
    {
        ASSERT_EQ(platform::d3d::Result::Ok, device->SetRenderState(s, v));
    }

    std::unique_ptr<platform::d3d::GlDriver> driver;
    std::unique_ptr<platform::d3d::GlDevice> device;
};

} // namespace gl_test

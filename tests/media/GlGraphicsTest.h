#pragma once
// A 256 by 256 graphics system on the OpenGL device without a display (SDL's
// offscreen driver), for media tests that read pixels back. `created` says
// whether a context could be had; tests that need one fail under ./test.sh.

#include "common/Errors.h"
#include "common/directx/Graphics.h"
#include "platform/d3d/GlDevice.h"
#include "platform/system/Dialogs.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

// A graphics system of that size on the OpenGL device of SDL's offscreen
// driver, with message boxes answered; `created` says whether a context could
// be had.
inline std::unique_ptr<GraphicsSystem> CreateOffscreenGraphics(int width, int height, bool& created)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    auto system = std::make_unique<GraphicsSystem>(
        []
        {
            auto driver = std::make_unique<platform::d3d::GlDriver>(true);
            if (!driver->IsAvailable())
                return std::unique_ptr<platform::d3d::Driver>();
            return std::unique_ptr<platform::d3d::Driver>(std::move(driver));
        });
    system->GetGraphics().SetSleepFunction([](uint32_t) {});
    DisplaySettings settings;
    settings.softwareVertexProcessing = true;
    settings.vsync = false;
    settings.width = width;
    settings.height = height;
    try
    {
        created = system->Create(nullptr, settings);
    }
    catch (const RaisedError&)
    {
        created = false;
    }
    return system;
}

class GlGraphicsTest : public ::testing::Test
{
  protected:
    static constexpr int kSide = 256;

    void SetUp() override
    {
        previousBox = platform::SetMessageBoxHandler([](const platform::MessageBoxRequest&)
                                                     { return platform::MessageBoxResult::Ok; });
        system = CreateOffscreenGraphics(kSide, kSide, created);
    }
    void TearDown() override
    {
        system.reset();
        platform::SetMessageBoxHandler(previousBox);
    }
    Graphics& G() { return system->GetGraphics(); }

    // 0xRRGGBB of a back-buffer pixel; 0xDEADBEEF when it cannot be read.
    uint32_t BackPixel(int x, int y)
    {
        std::shared_ptr<platform::d3d::Surface> back;
        G().GetDevice()->GetBackBuffer(back);
        platform::d3d::LockedRect r;
        if (!back || platform::d3d::Failed(back->LockRect(r, nullptr, platform::d3d::LockFlag::ReadOnly)))
            return 0xDEADBEEF;
        const uint8_t* p = static_cast<const uint8_t*>(r.bits) + size_t(y) * size_t(r.pitch) + size_t(x) * 4;
        const uint32_t v = uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
        back->UnlockRect();
        return v;
    }

    // Unlit, untested depth, alpha-blended drawing of screen quads and text.
    void Overlay()
    {
        G().SetLighting(false);
        G().SetZEnable(false);
        G().SetAlphaBlend(true);
        G().SetTextureStageOps(0, TextureOp::Modulate, TextureOp::Modulate);
    }

    platform::MessageBoxHandler previousBox;
    std::unique_ptr<GraphicsSystem> system;
    bool created = false;
};

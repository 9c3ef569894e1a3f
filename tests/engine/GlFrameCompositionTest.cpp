// The engine's frame on the OpenGL device without a display (SDL's offscreen
// driver): a dimmed form darkens the scene and the HUD form behind it to
// 55/255 of their colour (the black overlay at 200/255) and is itself drawn
// undimmed above the overlay.

#include "engine/GameEngine.h"

#include "common/Errors.h"
#include "common/directx/Graphics.h"
#include "engine/EngineWindow.h"
#include "forms/Form.h"
#include "platform/d3d/GlDevice.h"
#include "platform/system/Dialogs.h"
#include "tests/SkipOrFail.h"
#include "tests/engine/EngineFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

using namespace engine_test;
namespace d3d = platform::d3d;

namespace
{

constexpr int kWidth = 800;
constexpr int kHeight = 600;

// Keeps the back buffer of each frame, read before it is presented.
class CapturingEngine : public GameEngine
{
  public:
    explicit CapturingEngine(EngineBackends backends) : GameEngine(std::move(backends)) {}

    void RenderScene() override
    {
        GameEngine::RenderScene();
        pixels.assign(size_t(kWidth) * kHeight, 0xDEADBEEF);
        std::shared_ptr<d3d::Surface> back;
        GetGraphics()->GetDevice()->GetBackBuffer(back);
        d3d::LockedRect r;
        if (back == nullptr || d3d::Failed(back->LockRect(r, nullptr, d3d::LockFlag::ReadOnly)))
            return;
        for (int y = 0; y < kHeight; ++y)
        {
            const uint8_t* row = static_cast<const uint8_t*>(r.bits) + size_t(y) * size_t(r.pitch);
            for (int x = 0; x < kWidth; ++x)
                pixels[size_t(y) * kWidth + size_t(x)] =
                    uint32_t(row[x * 4 + 2]) << 16 | uint32_t(row[x * 4 + 1]) << 8 | row[x * 4];
        }
        back->UnlockRect();
    }
    uint32_t Pixel(int x, int y) const { return pixels[size_t(y) * kWidth + size_t(x)]; }

    std::vector<uint32_t> pixels;
};

int Channel(uint32_t rgb, int shift)
{
    return int((rgb >> shift) & 0xFF);
}

const std::string kForms = "MainMenu { Size = 800x600 Controls { Static Back { Size = 800x600 "
                           "BackgroundColor = (200, 100, 40) } } } "
                           "Dialog { Position = (300, 250) Size = 200x100 Controls { Static Box { "
                           "Size = 200x100 BackgroundColor = (255, 255, 255) } } }";

} // namespace

TEST(GlFrameComposition, ADimmedFormDarkensWhatIsBehindItButNotItself)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    auto previousBox = platform::SetMessageBoxHandler([](const platform::MessageBoxRequest&)
                                                      { return platform::MessageBoxResult::Ok; });
    EngineFixture fixture(MakeGameDef("LevelCommon { } MainMenu { }", kForms));
    EngineBackends b = fixture.MatchingBackends();
    b.graphicsDriver = []
    {
        auto driver = std::make_unique<d3d::GlDriver>(true);
        if (!driver->IsAvailable())
            return std::unique_ptr<d3d::Driver>();
        return std::unique_ptr<d3d::Driver>(std::move(driver));
    };
    b.graphicsWindow = nullptr; // the platform window's own: full screen needs a real window
    CapturingEngine engine(std::move(b));
    EngineWindow window("Korvanta test", &engine);
    bool ready = false;
    std::string why;
    try
    {
        ready = window.Init();
    }
    catch (const RaisedError& error)
    {
        why = error.GetText();
    }
    platform::SetMessageBoxHandler(previousBox);
    if (!ready)
        KORVANTA_SKIP_OR_FAIL("no OpenGL context: " << why);

    engine.StartupFlow();
    engine.SetHudForm(engine.FindForm("MainMenu"));
    // Revealed: the HUD as it is.
    for (int i = 0; i < 60; ++i)
    {
        fixture.now += 10;
        engine.FrameTick();
    }
    engine.RenderIfReady();
    ASSERT_FALSE(engine.pixels.empty());
    const uint32_t clear = engine.Pixel(100, 100);
    EXPECT_NEAR(Channel(clear, 16), 200, 2);
    EXPECT_NEAR(Channel(clear, 8), 100, 2);
    EXPECT_NEAR(Channel(clear, 0), 40, 2);

    engine.ShowForm(engine.FindForm("Dialog"), true);
    for (int i = 0; i < 60; ++i)
    {
        fixture.now += 10;
        engine.FrameTick();
        engine.RenderIfReady();
    }
    ASSERT_FLOAT_EQ(engine.GetScreenFade().GetValue(), kDimmedFade);
    // Behind the form: 55/255 of the HUD's colour.
    const uint32_t dimmed = engine.Pixel(100, 100);
    EXPECT_NEAR(Channel(dimmed, 16), 200 * 55 / 255, 3);
    EXPECT_NEAR(Channel(dimmed, 8), 100 * 55 / 255, 3);
    EXPECT_NEAR(Channel(dimmed, 0), 40 * 55 / 255, 3);
    // The form above the overlay, undimmed.
    EXPECT_EQ(engine.Pixel(400, 300), 0xFFFFFFu);
    window.ReleaseGame();
}

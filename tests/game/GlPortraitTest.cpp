// A portrait on the OpenGL device without a display (SDL's offscreen
// driver): what the fighter draws lands in the picture control's render
// texture, the rest of which stays transparent black.

#include "game/GameApp.h"

#include "common/Errors.h"
#include "common/directx/Graphics.h"
#include "common/directx/Texture.h"
#include "common/directx/TexturedQuad.h"
#include "engine/EngineWindow.h"
#include "forms/Form.h"
#include "forms/Static.h"
#include "game/HeroItem.h"
#include "platform/d3d/GlDevice.h"
#include "platform/system/Dialogs.h"
#include "tests/SkipOrFail.h"
#include "tests/engine/EngineFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

using namespace engine_test;
namespace d3d = platform::d3d;

namespace
{

// Starts a small game on the test backends with a real OpenGL driver, shows a form whose picture
// control draws to a render texture, and lets a test hero paint one quad through the game's
// pre-render pass. Two pixels are then read back from the texture: one under the quad, one beside
// it. The window must be initialised before the form is looked up, and frames are ticked before
// the control is asked for its texture. The fighter and portrait form are set just before the
// pre-render pass and cleared right after it.
const char kForms[] = "HeroSheet { Size = 400x300 TopMargin = 0 LeftMargin = 0 Controls { "
                      "  Static Hero { Position = (10, 10) Size = 64x64 Texture = \"<RenderTexture>\" "
                      "TextureSize = 64x64 } } }";

class ShopGame : public GameApp
{
  public:
    explicit ShopGame(EngineBackends backends) : GameApp(std::move(backends)) {}
    // The name has to match the empty Shop level in the definition text the test passes to
    // MakeGameDef.
    const PropertySet* GetLevelSet() override { return FindLevel(String("Shop")); }
};

// Draws an opaque green square over the top-left quarter of the target.
class SquareHero : public HeroItem
{
  public:
    explicit SquareHero(Graphics& device) : graphics(device) {}
    void Render() override
    {
        // The quad is built on the first draw and reused afterwards.
        if (square.IsEmpty())
        {
            square.Create(graphics, VertexFormat::Table[3], false, false);
            square.Lock();
            // The half-pixel shift is the Direct3D 9 convention: -0.5 to 31.5 covers exactly
            // pixels 0 to 31, a quarter of the 64 x 64 target.
            square.SetCorners(Vec2(-0.5f, -0.5f), Vec2(31.5f, 31.5f), 0.0f, 1.0f, true);
            square.SetDiffuse(16, Color(0, 255, 0));
            square.SetSpecular(16, Color(0xFF000000u));
            square.SetUVs(24, Vec2(0.0f, 0.0f), Vec2(1.0f, 1.0f));
            square.Unlock();
        }
        graphics.AddDrawItem(4, 0.5f);
        graphics.SetTexture(0, nullptr);
        square.Draw();
        graphics.EndDrawItem();
    }

  private:
    Graphics& graphics;
    TexturedQuad square;
};

// Returns the pixel as 0xAARRGGBB from bytes stored blue first, so opaque green (00 FF 00 FF)
// reads 0xFF00FF00. Rows are stepped by the pitch, which may be larger than width times 4. The
// value for a failed lock matches neither colour the test expects.
uint32_t Pixel(d3d::Surface& surface, int x, int y)
{
    d3d::LockedRect r;
    if (d3d::Failed(surface.LockRect(r, nullptr, d3d::LockFlag::ReadOnly)))
        return 0xDEADBEEF;
    const uint8_t* p = static_cast<const uint8_t*>(r.bits) + size_t(y) * size_t(r.pitch) + size_t(x) * 4;
    const uint32_t v = uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    surface.UnlockRect();
    return v;
}

} // namespace

TEST(GlPortrait, TheHeroLandsInThePictureControlsRenderTexture)
{
    // The last argument 0 keeps a driver already chosen in the environment.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    // Answers any message box with Ok, so a failed start cannot wait for a click.
    auto previousBox = platform::SetMessageBoxHandler([](const platform::MessageBoxRequest&)
                                                      { return platform::MessageBoxResult::Ok; });
    EngineFixture fixture(MakeGameDef("LevelCommon { } Shop { }", kForms));
    EngineBackends b = fixture.MatchingBackends();
    b.graphicsDriver = []
    {
        auto driver = std::make_unique<d3d::GlDriver>(true);
        // Both returns spell out the base pointer type because a lambda without a declared return
        // type must deduce the same one from each.
        if (!driver->IsAvailable())
            return std::unique_ptr<d3d::Driver>();
        return std::unique_ptr<d3d::Driver>(std::move(driver));
    };
    b.graphicsWindow = nullptr;
    ShopGame game(std::move(b));
    EngineWindow window("Korvanta test", &game);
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

    Form* sheet = game.FindForm(String("HeroSheet"));
    ASSERT_NE(sheet, nullptr);
    game.ShowForm(sheet, false);
    for (int i = 0; i < 60; ++i)
    {
        fixture.now += 10;
        game.FrameTick();
    }
    auto* picture = dynamic_cast<Static*>(sheet->FindControl(String("Hero")));
    ASSERT_NE(picture, nullptr);
    RenderTexture* target = picture->GetRenderTexture();
    ASSERT_TRUE(target != nullptr && target->IsValid());
    {
        // The inner scope ends the hero, and its quad, only after the game has dropped its pointer
        // to it.
        SquareHero hero(*game.GetGraphics());
        game.SetFighters(&hero, nullptr);
        game.SetPortraitForms(sheet, nullptr);
        game.SetupPortraitCamera(sheet, String("Hero"));
        game.PreRender();
        game.SetPortraitForms(nullptr, nullptr);
        game.SetFighters(nullptr, nullptr);
    }
    d3d::Surface& surface = *target->GetSurface();
    // Alpha is masked off here, while the pixel outside the square is compared with all 32 bits.
    EXPECT_EQ(Pixel(surface, 8, 8) & 0x00FFFFFFu, 0x00FF00u);
    EXPECT_EQ(Pixel(surface, 48, 48), 0u) << "cleared to transparent black";
    window.ReleaseGame();
}

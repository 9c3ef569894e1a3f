// The hit number of the shipped content, drawn by the OpenGL device without a
// display where the battle puts it (over the defender, in the world) through
// the framework's camera of the shipped Game.def in the background's band: it
// shows there, in its colour, at a size that reads.
//
// When it fails, the picture is written beside the test program as
// GlHitNumberTest.png for a look.

#include "common/directx/Graphics.h"
#include "engine/GameDef.h"
#include "tests/SkipOrFail.h"
#include "tests/common/MemoryStream.h"
#include "tests/media/FontTextTestEngine.h"
#include "tests/media/GlGraphicsTest.h"
#include "tests/media/PictureTestUtil.h"
#include "tests/world/GlProgramFolder.h"
#include "tests/world/ParticleTestUtil.h"
#include "world/ParticleItem.h"
#include "world/ParticleItemDef.h"
#include "world/World.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{

constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr uint32_t kClear = 0x000000;

TEST(GlHitNumberTest, TheNumberShowsOverTheDefenderInItsColourAtASizeThatReads)
{
    const fs::path folder = world_test::ProgramFolder();
    if (!fs::exists(folder / "Defs" / "World.def") || !fs::exists(folder / "Textures" / "Numbers.dds"))
        KORVANTA_SKIP_OR_FAIL("the program folder " << folder << " holds no built content");
    bool created = false;
    std::unique_ptr<GraphicsSystem> system = CreateOffscreenGraphics(kWidth, kHeight, created);
    if (!created)
        KORVANTA_SKIP_OR_FAIL("no OpenGL context");
    Graphics& g = system->GetGraphics();
    ResourceSystem resources(String("ENU"), false, String((folder.string() + "/").c_str()));
    TextureManager textures(g, resources, false);
    TestTextEngine text(g, textures);
    particle_test::ParticleTestEngine engine;
    engine.resources = &resources;
    engine.textures = &textures;
    engine.graphics = &g;
    engine.text = &text;
    World world;
    ASSERT_TRUE(world.Init(&engine));

    MemoryStream game(picture_test::ReadBytes(folder / "Defs" / "Game.def"));
    GameSettings settings;
    LevelTable levels;
    ASSERT_TRUE(settings.Read(game) && levels.Read(game));
    const ParticleItemDef* band = world.FindParticleDefinition(String("Background"));
    ASSERT_NE(band, nullptr);
    const int top = int(band->Track(ParticleTrack::OffsetY).GetValue() + 0.5f);
    const int bottom = top + int(band->Track(ParticleTrack::SizeY).GetValue() + 0.5f);
    g.SetViewport(ViewportDesc{0, 0, kWidth, kHeight, 0.0f, 1.0f});
    engine.camera.Set(g, settings.cameraPosition, settings.cameraLookAt, Vec3(0, 1, 0),
                      settings.cameraFieldOfView, settings.cameraNearPlane, settings.cameraFarPlane,
                      Camera::kAspectFromViewport);
    engine.camera.SetViewRect(Rect(0, top, kWidth, bottom));

    // The monster's number, where the battle places it: over its spot on the right.
    const float fight = levels.Find(String("LevelCommon"))->GetFloat("FightDistance");
    auto* number = dynamic_cast<ParticleItem*>(world.CreateItem(WorldDefType::Particle, String("HitPoints")));
    ASSERT_NE(number, nullptr);
    number->SetPosition(Vec3(fight / 2.0f + 0.2f, 1.5f, -1.1f));
    number->SetTextNumber(27);
    world.Update(0.05f);

    g.Clear(Color(0xFF000000u | kClear));
    g.BeginScene();
    g.SetCamera(engine.camera);
    g.SetCameraViewport(engine.camera);
    g.SetLighting(false);
    g.SetZEnable(false);
    g.SetAlphaBlend(true);
    g.SetTextureStageOps(0, TextureOp::Modulate, TextureOp::Modulate);
    g.BeginDrawLists(10);
    world.Render();
    g.StopRecording();
    g.DrawList(4);
    g.BeginDrawLists(0);
    g.EndScene();
    const std::vector<uint32_t> shown = picture_test::ReadBackBuffer(g, kWidth, kHeight);

    // The number's pixels: red over the black clear colour.
    int count = 0, left = kWidth, right = -1, upper = kHeight, lower = -1;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
        {
            const uint32_t c = shown[size_t(y) * kWidth + size_t(x)];
            const int r = int((c >> 16) & 0xFF), gr = int((c >> 8) & 0xFF);
            if (r > 96 && r > 2 * gr)
            {
                ++count;
                left = std::min(left, x);
                right = std::max(right, x);
                upper = std::min(upper, y);
                lower = std::max(lower, y);
            }
        }
    EXPECT_GT(count, 40);
    // On the monster's side of the screen, in the band's upper half, over its head.
    EXPECT_GT(left, kWidth / 2);
    EXPECT_GE(upper, top);
    EXPECT_LT(lower, (top + bottom) / 2);
    // Two digits between 16 and 64 pixels tall, wider than tall.
    EXPECT_GE(lower - upper, 16);
    EXPECT_LE(lower - upper, 64);
    EXPECT_GT(right - left, lower - upper);
    if (HasFailure())
        picture_test::WritePng(fs::path(KORVANTA_TOOLS_DIR).parent_path() / "tests" / "GlHitNumberTest.png",
                               shown, kWidth, kHeight);
    world.ClearItems();
    world.ClearDefinitions();
}

} // namespace

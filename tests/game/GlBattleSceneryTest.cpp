// The first chapter's scenery with the hero and its first monster, drawn by
// the OpenGL device without a display through the framework's camera of the
// shipped Game.def, into the band of the screen the background particle
// gives: the backdrop fills the band, the ground runs under the fighters,
// each fighter shows where the camera puts it, beside the board, and nothing
// is drawn outside the band.
//
// When it fails, the picture is written beside the test program as
// GlBattleSceneryTest.png for a look.

#include "FighterTestUtil.h"
#include "common/directx/Graphics.h"
#include "common/directx/MeshCache.h"
#include "engine/GameDef.h"
#include "game/FighterItem.h"
#include "game/GameClasses.h"
#include "tests/SkipOrFail.h"
#include "tests/common/MemoryStream.h"
#include "tests/game/ShippedContentUtil.h"
#include "tests/media/PictureTestUtil.h"
#include "tests/world/GlProgramFolder.h"
#include "world/ParticleItemDef.h"
#include "world/World.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{

constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr uint32_t kClear = 0x102030;

class GlBattleSceneryTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        gl = std::make_unique<world_test::GlProgramFolder>();
        RegisterGameItemClasses();
        const std::string missing = gl->Open(world, kWidth, kHeight, "Level1Backdrop.dds");
        if (!missing.empty())
            KORVANTA_SKIP_OR_FAIL(missing);
        meshes = std::make_unique<MeshCache>(&gl->G(), gl->resources.get(), gl->textures.get());
        gl->engine.meshes = meshes.get();
        MemoryStream game(picture_test::ReadBytes(world_test::ProgramFolder() / "Defs" / "Game.def"));
        ASSERT_TRUE(settings.Read(game) && levels.Read(game));
        const ParticleItemDef* background = world.FindParticleDefinition(String("Background"));
        ASSERT_NE(background, nullptr);
        bandTop = int(background->Track(ParticleTrack::OffsetY).GetValue() + 0.5f);
        bandBottom = bandTop + int(background->Track(ParticleTrack::SizeY).GetValue() + 0.5f);
        fight = levels.Find(String("LevelCommon"))->GetFloat("FightDistance");
    }
    void TearDown() override
    {
        world.ClearItems();
        world.ClearDefinitions();
        meshes.reset();
        gl.reset();
    }

    // The opaque and the fogless lists in the band, as the game's view draws
    // them, lit by a plain white light from the camera's side.
    std::vector<uint32_t> Draw()
    {
        Graphics& g = gl->G();
        Camera& camera = gl->engine.camera;
        g.SetViewport(ViewportDesc{0, 0, kWidth, kHeight, 0.0f, 1.0f});
        g.Clear(Color(0xFF000000u | kClear));
        camera.Set(g, settings.cameraPosition, settings.cameraLookAt, Vec3(0, 1, 0),
                   settings.cameraFieldOfView, settings.cameraNearPlane, settings.cameraFarPlane,
                   Camera::kAspectFromViewport);
        camera.SetViewRect(Rect(0, bandTop, kWidth, bandBottom));
        g.BeginScene();
        g.SetCamera(camera);
        g.SetCameraViewport(camera);
        g.SetLighting(false);
        g.SetZEnable(true);
        g.SetTextureStageOps(0, TextureOp::Modulate, TextureOp::Modulate);
        g.BeginDrawLists(10);
        world.Render();
        g.StopRecording();
        g.SetAlphaBlend(false);
        g.DrawList(0);
        g.SetAlphaBlend(true);
        for (int list : {7, 8, 3, 4, 6})
            g.DrawList(list);
        g.BeginDrawLists(0);
        g.EndScene();
        return picture_test::ReadBackBuffer(g, kWidth, kHeight);
    }

    FighterItem* Fighter(const char* definition, float x, float yaw)
    {
        auto* fighter =
            dynamic_cast<FighterItem*>(world.CreateItem(WorldDefType::Object, String(definition)));
        if (fighter != nullptr)
        {
            fighter->MoveTo(x, yaw, false, false, false);
            world.Update(0.0f);
        }
        return fighter;
    }

    std::unique_ptr<world_test::GlProgramFolder> gl;
    std::unique_ptr<MeshCache> meshes;
    World world;
    GameSettings settings;
    LevelTable levels;
    int bandTop = 0;
    int bandBottom = 0;
    float fight = 0.0f;
    fighter_test::FakeHost host;
    fighter_test::HostScope scope{&host};
};

TEST_F(GlBattleSceneryTest, TheFightersStandOnTheSceneryInTheBandBesideTheBoard)
{
    ASSERT_NE(world.CreateItem(WorldDefType::Object, String("Level1")), nullptr);
    world.Update(0.0f);
    const std::vector<uint32_t> scenery = Draw();
    ASSERT_NE(Fighter("Hero", -fight / 2.0f, -90.0f), nullptr);
    ASSERT_NE(Fighter("Monster1", fight / 2.0f, 90.0f), nullptr);
    const std::vector<uint32_t> shown = Draw();
    auto at = [&](const std::vector<uint32_t>& picture, int x, int y)
    { return picture[size_t(y) * kWidth + size_t(x)]; };

    // Outside the band nothing is drawn; inside it the scenery covers every
    // pixel, its sky at the top and its ground at the foot.
    for (int x = 0; x < kWidth; x += 40)
    {
        EXPECT_EQ(at(shown, x, bandTop - 2), kClear) << x;
        for (int y = bandTop + 1; y < bandBottom - 1; y += 16)
            EXPECT_NE(at(scenery, x, y), kClear) << x << ", " << y;
    }
    // Each fighter changes the picture left or right of the board; over the
    // board at most the tip of a weapon shows.
    const int boardLeft = levels.Find(String("LevelCommon"))->GetInt("FirstIconX") -
                          levels.Find(String("LevelCommon"))->GetInt("IconOffsetX") / 2;
    auto changedIn = [&](int x0, int x1)
    {
        int changed = 0;
        for (int y = bandTop; y < bandBottom; ++y)
            for (int x = x0; x < x1; ++x)
                changed += picture_test::ChannelDistance(at(shown, x, y), at(scenery, x, y)) > 24 ? 1 : 0;
        return changed;
    };
    EXPECT_GT(changedIn(0, boardLeft), 3000);
    EXPECT_GT(changedIn(kWidth - boardLeft, kWidth), 3000);
    EXPECT_LT(changedIn(boardLeft, kWidth - boardLeft), 100);
    if (HasFailure())
        picture_test::WritePng(fs::path(KORVANTA_TOOLS_DIR).parent_path() / "tests" /
                                   "GlBattleSceneryTest.png",
                               shown, kWidth, kHeight);
}

} // namespace

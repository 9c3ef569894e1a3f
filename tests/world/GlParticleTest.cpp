// Screen-space particle sprites drawn by the OpenGL device without a display
// and read back: where they land, which animation frame they show, and their
// alpha over the background.

#include "DefTestUtil.h"
#include "TestWorldEngine.h"
#include "common/ResourceSystem.h"
#include "common/directx/Texture.h"
#include "tests/SkipOrFail.h"
#include "tests/media/GlGraphicsTest.h"
#include "world/ParticleItem.h"
#include "world/World.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace
{

class GlParticleTest : public GlGraphicsTest
{
  protected:
    void SetUp() override
    {
        GlGraphicsTest::SetUp();
        if (!created)
            return;
        folder = std::make_unique<def_test::TempFolder>("glparticles");
        // Two 32 by 32 cells: red on the left, green on the right.
        std::vector<uint8_t> pixels;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 64; ++x)
            {
                const bool left = x < 32;
                pixels.insert(pixels.end(), {0, uint8_t(left ? 0 : 255), uint8_t(left ? 255 : 0), 255});
            }
        def_test::WriteArgbDds(folder->path, "Duo", 64, 32, pixels);
        def_test::WriteText(folder->path / "Languages" / "Strings.def", "");
        def_test::WriteText(folder->path / "Defs" / "World.def",
                            "TextureAnimations { Duo { Texture = \"Duo\" TimeInterval = 0.5 Frames { Count = 2 "
                            "( 0 , 0 ) x ( 32 , 32 ) } } } Particles { Sprite { 2D = true SizeX = 64 SizeY = 32 "
                            "Alpha = 128 TexAnimation = \"Duo\" } }");
        resources = std::make_unique<ResourceSystem>(String("ENU"), false,
                                                     String((folder->path.string() + "/").c_str()));
        textures = std::make_unique<TextureManager>(G(), *resources, false);
        engine.resources = resources.get();
        engine.textures = textures.get();
        engine.graphics = &G();
        engine.camera.SetNearFar(1.0f, 100.0f);
        world = std::make_unique<World>();
        ASSERT_TRUE(world->Init(&engine));
    }
    void TearDown() override
    {
        world.reset();
        textures.reset();
        resources.reset();
        folder.reset();
        GlGraphicsTest::TearDown();
    }

    // One frame: the world recorded into the draw lists, list 5 replayed
    // over a blue background.
    void DrawFrame()
    {
        G().SetViewport(ViewportDesc{0, 0, kSide, kSide, 0.0f, 1.0f});
        G().Clear(Color(0xFF0000FFu));
        G().BeginScene();
        Overlay();
        G().BeginDrawLists(6);
        world->Render();
        G().StopRecording();
        G().DrawList(5);
        G().BeginDrawLists(0);
        G().EndScene();
    }
    static int Channel(uint32_t rgb, int shift) { return int(rgb >> shift & 0xFF); }
    // Red, green and blue each within 2 of the wanted value.
    void ExpectPixel(int x, int y, int red, int green, int blue)
    {
        const uint32_t rgb = BackPixel(x, y);
        EXPECT_NEAR(Channel(rgb, 16), red, 2) << "at " << x << ", " << y << ": " << std::hex << rgb;
        EXPECT_NEAR(Channel(rgb, 8), green, 2) << "at " << x << ", " << y << ": " << std::hex << rgb;
        EXPECT_NEAR(Channel(rgb, 0), blue, 2) << "at " << x << ", " << y << ": " << std::hex << rgb;
    }

    std::unique_ptr<def_test::TempFolder> folder;
    std::unique_ptr<ResourceSystem> resources;
    std::unique_ptr<TextureManager> textures;
    world_test::TestWorldEngine engine;
    std::unique_ptr<World> world;
};

} // namespace

TEST_F(GlParticleTest, ASpriteCoversItsRectangleWithItsFrameAtItsAlpha)
{
    if (!created)
        KORVANTA_SKIP_OR_FAIL("no OpenGL context");
    WorldItem* sprite = world->CreateItem(WorldDefType::Particle, String("Sprite"));
    ASSERT_NE(sprite, nullptr);
    sprite->SetPositionXYZ(128.0f, 128.0f, 0.0f);
    world->Update(0.1f);
    DrawFrame();
    // 64 by 32 around (128, 128): pixels 96 to 159 across, 112 to 143 down,
    // covered at half alpha over the blue; inside, the first frame's red
    // (at the frame's right edge the filter reaches into the next cell).
    for (const auto& [x, y] : {std::pair{96, 112}, {159, 112}, {96, 143}, {159, 143}})
        EXPECT_NEAR(Channel(BackPixel(x, y), 0), 127, 2) << x << ", " << y;
    for (const auto& [x, y] : {std::pair{97, 113}, {150, 142}, {128, 128}})
        ExpectPixel(x, y, 128, 0, 127);
    for (const auto& [x, y] : {std::pair{95, 128}, {160, 128}, {128, 111}, {128, 144}})
        ExpectPixel(x, y, 0, 0, 255);

    // Past half a second the second frame shows.
    world->Update(0.5f);
    DrawFrame();
    ExpectPixel(128, 128, 0, 128, 127);
    ExpectPixel(150, 113, 0, 128, 127);
    ExpectPixel(95, 113, 0, 0, 255);
}

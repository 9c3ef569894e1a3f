// A dealt board on the shipped content (the program folder's World, common
// level and icon atlas), settled and drawn at 800 x 600 by the OpenGL device
// without a display: every icon lands in its cell, cells of one kind look
// alike and of two kinds differ, and the frame matches the reference picture.
//
// To write the reference again (after a deliberate change of the icons or
// the board's layout), run with KORVANTA_WRITE_REFERENCE=1 and look at the
// picture before committing it. A picture that differs is written beside the
// test program as GlBoardPictureTest.png for a look.

#include "common/Random.h"
#include "common/directx/Graphics.h"
#include "game/Board.h"
#include "game/BoardHost.h"
#include "tests/SkipOrFail.h"
#include "tests/game/ShippedContentUtil.h"
#include "tests/media/PictureTestUtil.h"
#include "tests/world/GlProgramFolder.h"
#include "world/World.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{

constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr uint32_t kBackground = 0x203040;

class GlBoardPictureTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        gl = std::make_unique<world_test::GlProgramFolder>();
        const std::string missing = gl->Open(world, kWidth, kHeight, "BoardIcons.dds");
        if (!missing.empty())
            KORVANTA_SKIP_OR_FAIL(missing);
        ASSERT_TRUE(shipped_test::ReadLevels(levels));
        host.world = &world;
        host.level = levels.Find(String(kCommonLevelName));
        ASSERT_NE(host.level, nullptr);
    }
    void TearDown() override
    {
        gl.reset();
    }

    // The World's 2D layer over the background; the back buffer.
    std::vector<uint32_t> Draw()
    {
        Graphics& g = gl->G();
        g.SetViewport(ViewportDesc{0, 0, kWidth, kHeight, 0.0f, 1.0f});
        g.Clear(Color(0xFF000000u | kBackground));
        g.BeginScene();
        g.SetLighting(false);
        g.SetZEnable(false);
        g.SetAlphaBlend(true);
        g.SetTextureStageOps(0, TextureOp::Modulate, TextureOp::Modulate);
        g.BeginDrawLists(6);
        world.Render();
        g.StopRecording();
        g.DrawList(5);
        g.BeginDrawLists(0);
        g.EndScene();
        return picture_test::ReadBackBuffer(g, kWidth, kHeight);
    }

    std::unique_ptr<world_test::GlProgramFolder> gl;
    World world;
    LevelTable levels;
    shipped_test::WorldHost host;
};

TEST_F(GlBoardPictureTest, ADealtBoardShowsEveryIconInItsCell)
{
    SeedRandom(5);
    Board board;
    board.Init(&host, false, true, host.level->GetInt("MaxIcons"));
    board.Start();
    // The icons fall in from above the board and come to rest; the deal's
    // sound ends on its own.
    constexpr float kStep = 1.0f / 60.0f;
    for (int i = 0; i < 240; ++i)
    {
        board.Update(kStep);
        world.Update(kStep);
    }
    ASSERT_TRUE(board.IsResting());
    const std::vector<uint32_t> shown = Draw();
    auto at = [&](float x, float y) { return shown[size_t(int(y)) * kWidth + size_t(int(x))]; };

    // Each cell's centre holds its icon, and the 4 pixels between two cells
    // (icons are 46 wide on a 50 pitch) show the background.
    for (int i = 0; i < board.GetCellCount(); ++i)
    {
        const float x = board.GetCellX(i);
        const float y = board.GetCellY(i);
        EXPECT_GT(picture_test::ChannelDistance(at(x, y), kBackground), 24) << "cell " << i;
        EXPECT_LE(picture_test::ChannelDistance(at(x + board.GetOffsetX() / 2.0f, y), kBackground), 24)
            << "right of cell " << i;
        EXPECT_LE(picture_test::ChannelDistance(at(x, y + board.GetOffsetY() / 2.0f), kBackground), 24)
            << "below cell " << i;
    }
    // The cells sit on whole pixels: two icons of one kind are drawn alike,
    // and of two kinds differ over much of the cell.
    auto cellPixels = [&](int i)
    {
        std::vector<uint32_t> out;
        for (int dy = -24; dy < 24; ++dy)
            for (int dx = -24; dx < 24; ++dx)
                out.push_back(at(board.GetCellX(i) + float(dx), board.GetCellY(i) + float(dy)));
        return out;
    };
    for (int a = 0; a < board.GetCellCount(); ++a)
        for (int b = a + 1; b < board.GetCellCount(); ++b)
        {
            const int differing = picture_test::CountDifferingPixels(cellPixels(a), cellPixels(b), 2);
            if (board.GetType(a) == board.GetType(b))
                EXPECT_EQ(differing, 0) << "cells " << a << " and " << b;
            else
                EXPECT_GT(differing, 200) << "cells " << a << " and " << b;
        }
    // Nothing drawn outside the board.
    for (const auto& [x, y] : {std::pair{100, 300}, {700, 300}, {400, 50}, {400, 550}})
        EXPECT_EQ(at(float(x), float(y)), kBackground) << x << ", " << y;

    const fs::path reference = fs::path(KORVANTA_FIXTURES) / "game" / "Board.png";
    if (std::getenv("KORVANTA_WRITE_REFERENCE") != nullptr)
    {
        fs::create_directories(reference.parent_path());
        ASSERT_TRUE(picture_test::WritePng(reference, shown, kWidth, kHeight));
    }
    int width = 0;
    int height = 0;
    const std::vector<uint32_t> expected = picture_test::ReadPicture(reference, width, height);
    ASSERT_FALSE(expected.empty()) << "no reference picture " << reference;
    ASSERT_EQ(width, kWidth);
    ASSERT_EQ(height, kHeight);
    const int differing = picture_test::CountDifferingPixels(shown, expected);
    const int allowed = kWidth * kHeight / 1000;
    if (differing > allowed)
        picture_test::WritePng(fs::current_path() / "GlBoardPictureTest.png", shown, kWidth, kHeight);
    EXPECT_LE(differing, allowed) << differing << " pixels differ from " << reference;
}

} // namespace

// The board over real particles: the host's look calls (alpha, fades, score
// numbers) on the particle class, and the shipped program folder's World and
// common level holding every particle the board creates, with icons that stay
// until the board removes them and effects that end on their own.

#include "engine/GameDef.h"
#include "game/Board.h"
#include "game/BoardCell.h"
#include "game/BoardHost.h"
#include "tests/SkipOrFail.h"
#include "tests/common/MemoryStream.h"
#include "tests/game/ShippedContentUtil.h"
#include "tests/world/ParticleTestUtil.h"
#include "world/ParticleItem.h"
#include "world/World.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{

using shipped_test::ProgramFolder;
using shipped_test::WorldHost;

// Whether the World still holds the item, without touching an item it may
// have deleted.
bool IsInWorld(World& world, WorldItem* item)
{
    // Compares addresses and never looks into the item, so a pointer to a deleted one may be
    // passed. A null item matches nothing and gives false.
    for (WorldItem* held = world.GetFirstItem(0); held != nullptr; held = held->GetNext(0))
        if (held == item)
            return item != nullptr;
    return false;
}

// ---- the look calls

class BoardLookTest : public particle_test::ParticleFixture
{
  protected:
    // The base class makes the World, so it goes first. The three particles are defined in the
    // test itself, which keeps these checks independent of the built content. Ring carries a
    // Spark, so a call on the outer particle can be followed down to a carried one.
    void SetUp() override
    {
        ParticleFixture::SetUp();
        ASSERT_TRUE(LoadParticles("Spark { 2D = true SizeX = 4 SizeY = 4 } "
                                  "Ring { 2D = true SizeX = 10 SizeY = 10 SubParticles { Spark } } "
                                  "Score { 2D = true SizeX = 40 SizeY = 20 }"));
        host.world = world.get();
    }
    WorldHost host;
};

// A board icon is given its alpha by height, and half a second of the particle's own updates must
// not change it.
TEST_F(BoardLookTest, AlphaIsHeldConstant)
{
    WorldItem* ring = host.CreateEffectAt(String("Ring"), 300.0f, 200.0f);
    ASSERT_NE(ring, nullptr);
    host.SetEffectAlpha(ring, 128.0f);
    world->Update(0.5f);
    // The item is looked up before it is used, since an update may have ended and deleted it.
    ASSERT_TRUE(IsInWorld(*world, ring));
    EXPECT_FLOAT_EQ(static_cast<ParticleItem*>(ring)->GetAlpha(), 128.0f);
}

// The alpha is set on the ring alone, yet its spark must show the same value and fade along with
// it. After 0.02 s both stand at 204 - 51 = 153.
TEST_F(BoardLookTest, FadeRunsFromTheCurrentAlphaOverTheCarriedParticlesAndEnds)
{
    auto* ring = static_cast<ParticleItem*>(host.CreateEffectAt(String("Ring"), 300.0f, 200.0f));
    ASSERT_NE(ring, nullptr);
    ASSERT_EQ(ring->GetSubParticles().GetCount(), 1);
    ParticleItem* spark = ring->GetSubParticles()[0].particle;
    host.SetEffectAlpha(ring, 204.0f);
    host.FadeEffect(ring, Board::kOverlayFadeRate);
    world->Update(0.02f);
    ASSERT_TRUE(IsInWorld(*world, ring));
    EXPECT_NEAR(ring->GetAlpha(), 204.0f - 2550.0f * 0.02f, 0.5f);
    EXPECT_NEAR(spark->GetAlpha(), 204.0f - 2550.0f * 0.02f, 0.5f);
    // 204 / 2550 = 0.08 s in all.
    world->Update(0.07f);
    EXPECT_FALSE(IsInWorld(*world, ring));
}

// The look calls can receive an item of another class. It has no alpha to run down, so a fade
// removes it right away, without waiting for an update.
TEST_F(BoardLookTest, AnItemThatIsNoParticleGoesAtOnceWhenFaded)
{
    WorldItem* plain = world->AddItem(new WorldItem());
    ASSERT_TRUE(IsInWorld(*world, plain));
    host.SetEffectAlpha(plain, 10.0f);
    host.SetEffectTextNumber(plain, 3);
    host.FadeEffect(plain, Board::kOverlayFadeRate);
    EXPECT_FALSE(IsInWorld(*world, plain));
}

TEST_F(BoardLookTest, ScoreShowsTheNumber)
{
    auto* score = static_cast<ParticleItem*>(host.CreateEffectAt(String("Score"), 400.0f, 300.0f));
    ASSERT_NE(score, nullptr);
    host.SetEffectTextNumber(score, 42);
    EXPECT_TRUE(score->GetText() == WString("42"));
}

// ---- the shipped content

// Every kind-11 name the board and its cells create.
struct NamedParticle
{
    std::string name;
    bool kept; // stays until the board removes or fades it
};

// The names are taken from GetIconName where possible, so a changed name there is followed here.
// Some appear more than once, as the overlays are the same for each kind; that just repeats a
// check.
std::vector<NamedParticle> BoardParticles()
{
    std::vector<NamedParticle> out;
    for (IconType type = 0; type < kIconKindCount; ++type)
    {
        for (IconState state : {IconState::Normal, IconState::Highlighted, IconState::SelectedHero,
                                IconState::SelectedOpponent})
        {
            for (bool overlay : {false, true})
            {
                const String& name = BoardCell::GetIconName(type, state, overlay);
                // The normal state has no overlay and returns an empty name, which is no particle
                // to look for.
                if (!name.IsEmpty())
                    out.push_back({name.c_str(), true});
            }
        }
        // A pop brings three effects whose names are built from one: IconPopGold, IconPopGoldScore
        // and SoundIconPopGold. All three have to end by themselves.
        const std::string pop = BoardCell::GetIconName(type, IconState::Pop, false).c_str();
        out.push_back({pop, false});
        out.push_back({pop + "Score", false});
        out.push_back({"Sound" + pop, false});
    }
    for (int wave = 1; wave <= 5; ++wave)
        out.push_back({"SoundIconPop" + std::to_string(wave), false});
    for (const char* name : {"SoundNewBoard", "SoundStopIcon1", "SoundStopIcon2", "Sfx2DIconHint", "Sfx2DLostTurn",
                             "Sfx2DFourMatch", "Sfx2DFourMatchMonster", "Sfx2DCombo"})
        out.push_back({name, false});
    return out;
}

// Builds a World on the real program folder, with a sound device that plays nothing, so that
// missing or wrongly made content shows up as a failed test.
class ShippedBoardContentTest : public def_test::ContentFixture
{
  protected:
    void SetUp() override
    {
        ContentFixture::SetUp();
        // Both files serve as signs that the content has been built. If either is missing the
        // tests can't say anything about it, so they are skipped or failed here, before anything
        // is opened.
        if (!fs::exists(ProgramFolder() / "Defs" / "World.def") ||
            !fs::exists(ProgramFolder() / "Textures" / "BoardIcons.dds"))
            KORVANTA_SKIP_OR_FAIL("the program folder " << ProgramFolder() << " holds no built content");
        Open(ProgramFolder());
        meshes = std::make_unique<MeshCache>(&null.G(), resources.get(), manager.get());
        sounds = std::make_unique<SoundManager>(nullptr, resources.get(),
                                                std::make_unique<platform::NullSoundDevice>());
        text = std::make_unique<TestTextEngine>(null.G(), *manager);
        // The World reaches the caches through this engine record, so the pointers are filled in
        // before Init.
        engine.resources = resources.get();
        engine.textures = manager.get();
        engine.meshes = meshes.get();
        engine.sounds = sounds.get();
        engine.graphics = &null.G();
        engine.text = text.get();
        ASSERT_TRUE(shipped.Init(&engine));

        ASSERT_TRUE(shipped_test::ReadLevels(levels));
        host.world = &shipped;
        host.level = levels.Find(String(kCommonLevelName));
        ASSERT_NE(host.level, nullptr);
    }
    // The World is a member and lives on after this call, while the caches are released in it. Its
    // items and definitions are therefore cleared first, then the caches, and the base class last,
    // as it holds the resources the caches were made with. This also runs after a skipped SetUp,
    // when the pointers are still empty.
    void TearDown() override
    {
        shipped.ClearItems();
        shipped.ClearDefinitions();
        text.reset();
        sounds.reset();
        meshes.reset();
        ContentFixture::TearDown();
    }

    std::unique_ptr<MeshCache> meshes;
    std::unique_ptr<SoundManager> sounds;
    std::unique_ptr<TestTextEngine> text;
    particle_test::ParticleTestEngine engine;
    World shipped;
    LevelTable levels;
    WorldHost host;
};

// Particles are updated directly and not through the World, so one that finishes isn't deleted
// while the test still holds it. Kept ones must last 600 frames, 10 seconds; the others must end
// within 300, 5 seconds.
TEST_F(ShippedBoardContentTest, EveryBoardParticleIsThereAndEndsAsTheBoardNeeds)
{
    for (const NamedParticle& named : BoardParticles())
    {
        SCOPED_TRACE(named.name);
        auto* item = dynamic_cast<ParticleItem*>(shipped.CreateItem(WorldDefType::Particle, String(named.name.c_str())));
        // A missing definition is reported and the loop goes on, so one run lists all the missing
        // names.
        if (item == nullptr || item->GetParticleDefinition() == nullptr)
        {
            ADD_FAILURE() << "no particle";
            continue;
        }
        EXPECT_TRUE(item->GetParticleDefinition()->is2D);
        if (named.kept)
        {
            EXPECT_NE(item->GetTexAnimation(), nullptr);
            // Icons above the board are given alpha 1: that must not end them.
            item->SetAlpha(1.0f);
            bool finished = false;
            for (int i = 0; i < 600 && !finished; ++i)
                finished = item->Update(1.0f / 60.0f);
            EXPECT_FALSE(finished);
        }
        else
        {
            bool finished = false;
            for (int i = 0; i < 300 && !finished; ++i)
                finished = item->Update(1.0f / 60.0f);
            EXPECT_TRUE(finished);
        }
        shipped.RemoveItem(item);
    }
}

// Board and World are stepped together through a deal and six moves. This catches icons that end
// too early and names the board asks for that the content lacks.
TEST_F(ShippedBoardContentTest, ALevelCommonBoardPlaysOnTheShippedWorld)
{
    Board board;
    board.Init(&host, false, true, host.level->GetInt("MaxIcons"));
    EXPECT_EQ(board.GetCountX(), 8);
    EXPECT_EQ(board.GetCountY(), 8);
    EXPECT_EQ(board.GetKinds(), 6);
    board.Start();
    const float step = 1.0f / 60.0f;
    // Waits until the icons rest, the board has settled and no swap runs. The first steps don't
    // count, as a move just started might not show in these states yet. The limit is 1200 steps,
    // or 20 seconds.
    auto settle = [&]
    {
        for (int i = 0; i < 1200; ++i)
        {
            board.Update(step);
            shipped.Update(step);
            if (board.IsResting() && board.IsSettled() && !board.IsSwapRunning() && i > 10)
                return true;
        }
        return false;
    };
    ASSERT_TRUE(settle());
    for (int move = 0; move < 6; ++move)
    {
        std::vector<IconType> types;
        for (int i = 0; i < board.GetCellCount(); ++i)
            types.push_back(board.GetType(i));
        int a = -1;
        int b = -1;
        // The search works on a plain array of types, so they are copied out anew for each move.
        // Finding none fails the test, since a settled board must still offer a move.
        ASSERT_TRUE(Board::FindBestMove(types.data(), 8, 8, 6, kNoIcon, a, b));
        // An earlier move may have passed the turn, so each swap is made as the hero's.
        board.SetTurn(true);
        board.StartSwap(a, b);
        ASSERT_TRUE(settle());
    }
    EXPECT_GT(host.matches, 0);
    // The name after the check is read just when the check fails, so an empty set is never
    // dereferenced.
    EXPECT_TRUE(host.missing.empty()) << *host.missing.begin();
    EXPECT_TRUE(host.asked.count("SoundNewBoard"));
    // Every cell's icon is still the World's: none ended on its own.
    for (int i = 0; i < board.GetCellCount(); ++i)
        EXPECT_TRUE(IsInWorld(shipped, board.GetCell(i).GetIcon())) << i;
}

} // namespace

// The battle on the null device with its log off.
// BattleFrame: the engine's frame tick and paint over the shipped content,
// the board's step, two fighters animating through their attacks and the
// game's battle steps; goal under 2 ms.
// SaveGame, LoadGame: a game with a dealt board and statistics written to a
// file through its temporary twin, and read back; goal under 5 ms each.

#include "bench/NullScene.h"
#include "common/Random.h"
#include "engine/EngineWindow.h"
#include "tests/engine/NullEngine.h"
#include "tests/game/GameAppTestUtil.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>

namespace
{

using namespace game_test;

// The engine's services made, but the test's level for the battle.
class EngineGame : public GameApp
{
  public:
    explicit EngineGame(EngineBackends backends) : GameApp(std::move(backends))
    {
        MemoryStream stream(kChapterText);
        level.Read(stream, nullptr);
        level.SetName("Chapter1");
    }
    const PropertySet* GetLevelSet() override { return &level; }
    void ShowFormByName(const String&) override {}

    PropertySet level;
};

struct Fighters
{
    explicit Fighters(GameApp& game)
    {
        hero.AttachBody(MakeFighterBody(heroBody, "Hero"));
        monster.AttachBody(MakeFighterBody(monsterBody, "Monster1"));
        monster.SetDisplayName(WString(u"Rat"));
        game.SetFighters(&hero, &monster);
        for (FighterItem* fighter : {static_cast<FighterItem*>(&hero), &monster})
        {
            fighter->SetStat(FighterItem::kHealthBase, 1 << 28);
            fighter->SetStat(FighterItem::kAttackBase, 100);
            fighter->SetStat(FighterItem::kShieldBase, 100);
            fighter->ResetForBattle(true);
        }
    }

    HeroItem hero;
    FighterItem monster;
    fighter_test::FakeBody* heroBody = nullptr;
    fighter_test::FakeBody* monsterBody = nullptr;
};

void BattleFrame(benchmark::State& state)
{
    uint32_t now = 0;
    EngineGame game(engine_test::NullEngineBackends(now));
    EngineWindow window("bench", &game, std::make_unique<engine_test::QueueWindow>());
    const bool ready = game.Init(window);
    if (ready)
        game.StartupFlow();
    if (!ready || !game.GetHudForm())
    {
        state.SkipWithError("the engine did not start");
        return;
    }
    bench_support::NullDeviceOf(*game.GetGraphics()).SetRecording(false);
    Fighters fighters(game);
    SeedRandom(3);
    game.GetBoard().Init(&game, true, true, game.GetIconTypeCount());
    game.GetBoard().Start();
    for (int i = 0; i < 100; ++i)
    {
        game.FrameTick();
        game.OnPaint();
    }
    int frame = 0;
    for (auto _ : state)
    {
        // An attack every half second, turn by turn.
        if (++frame % 30 == 0)
        {
            game.GetBoard().SetTurn(frame % 60 == 0);
            game.OnMatch(0, 3, 4);
        }
        game.GetBoard().Update(1.0f / 60.0f);
        fighters.hero.Update(1.0f / 60.0f);
        fighters.monster.Update(1.0f / 60.0f);
        game.UpdateBattle(1.0f / 60.0f);
        game.FrameTick();
        game.OnPaint();
        window.Queue().Clear();
    }
    game.SetFighters(nullptr, nullptr);
}
BENCHMARK(BattleFrame)->Unit(benchmark::kMicrosecond);

// A game in the middle of its first chapter, saved into a folder of its own.
struct SavedGame
{
    static std::filesystem::path MakeFolder()
    {
        auto made = std::filesystem::temp_directory_path() / ("korvanta-bench-" + std::to_string(std::random_device()()));
        std::filesystem::create_directories(made);
        return made;
    }
    static EngineBackends InFolder(const std::filesystem::path& where)
    {
        EngineBackends backends;
        backends.saveFolder = String(where.string().c_str());
        return backends;
    }

    SavedGame() : game("Chapter1", kChapterText, InFolder(folder)), fighters(game)
    {
        fighter_test::LoadTables(game.GetGameTables(), kTablesText);
        fighters.hero.EquipDefaults();
        game.SetPlayerName(WString("Player"));
        game.ResetProgress(true);
        for (int i = 0; i < 40; ++i)
            game.RecordStatEvent(String(("Chapter1-" + std::to_string(i)).c_str()), i * 100);
    }
    ~SavedGame() { std::filesystem::remove_all(folder); }

    bool Load()
    {
        const bool read = game.OpenSave(true, String()) && game.ReadSaveHeader(*game.GetSaveStream()) &&
                          game.ReadSaveData(*game.GetSaveStream());
        game.CloseSave();
        return read;
    }

    std::filesystem::path folder = MakeFolder();
    TestGame game;
    Fighters fighters;
};

void SaveGame(benchmark::State& state)
{
    SavedGame saved;
    for (auto _ : state)
        if (!saved.game.SaveGame())
        {
            state.SkipWithError("the game was not saved");
            return;
        }
}
BENCHMARK(SaveGame)->Unit(benchmark::kMicrosecond);

void LoadGame(benchmark::State& state)
{
    SavedGame saved;
    if (!saved.game.SaveGame())
    {
        state.SkipWithError("the game was not saved");
        return;
    }
    for (auto _ : state)
        if (!saved.Load())
        {
            state.SkipWithError("the game was not loaded");
            return;
        }
}
BENCHMARK(LoadGame)->Unit(benchmark::kMicrosecond);

} // namespace

// The whole game on the null device with its log off.
// ChapterFrame: a frame of the first chapter over the shipped content: the
// frame tick with the game's steps, then the paint with the portraits, the
// ten-list scene pass, the HUD and the fade; goal under 3 ms.

#include "bench/NullScene.h"
#include "common/Random.h"
#include "common/ResourceSystem.h"
#include "engine/EngineWindow.h"
#include "engine/GameDef.h"
#include "game/GameApp.h"
#include "tests/engine/NullEngine.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

namespace
{

void ChapterFrame(benchmark::State& state)
{
    uint32_t now = 1000;
    // The built program folder, spelled without "..": content names are checked against it.
    const std::filesystem::path folder =
        std::filesystem::weakly_canonical(std::filesystem::path(platform::ProgramFolder()) / ".." / "bin");
    EngineBackends backends = engine_test::NullEngineBackends(now, folder.string() + "/");
    ResourceSystem files(String("ENU"), false, backends.contentRoot);
    backends.definitionCheck = ComputeDefinitionCheck(files);
    GameApp game(std::move(backends));
    auto window = std::make_unique<engine_test::QueueWindow>();
    engine_test::QueueWindow* queue = window.get();
    EngineWindow engineWindow("bench", &game, std::move(window));
    PropertySet* chapter = nullptr;
    if (!game.Init(engineWindow) || (chapter = game.FindLevel(String("Chapter1"))) == nullptr)
    {
        state.SkipWithError("the game did not start over the shipped content");
        return;
    }
    SeedRandom(3);
    if (!game.StartLevel(chapter))
    {
        state.SkipWithError("the first chapter did not start");
        return;
    }
    game.BeginLevel();
    if (game.GetHero() == nullptr || game.GetOpponent() == nullptr)
    {
        state.SkipWithError("the first chapter placed no fight");
        return;
    }
    bench_support::NullDeviceOf(*game.GetGraphics()).SetRecording(false);
    for (int i = 0; i < 100; ++i)
    {
        game.FrameTick();
        game.OnPaint();
        queue->Queue().Clear();
    }
    for (auto _ : state)
    {
        game.FrameTick();
        game.OnPaint();
        queue->Queue().Clear();
    }
}
BENCHMARK(ChapterFrame)->Unit(benchmark::kMicrosecond);

} // namespace

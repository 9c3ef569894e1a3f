// The main menu as the program shows it (the shipped Game.def and World.def,
// the built fonts and pictures of the program folder beside this benchmark's
// folder) on the null device with its log off, the screen fade finished.
// MainMenuFrame: one frame tick and its paint (update, composition, the
// menu's draws); goal under 0.5 ms.

#include "bench/NullScene.h"
#include "engine/EngineWindow.h"
#include "game/GameApp.h"
#include "tests/engine/NullEngine.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{

void MainMenuFrame(benchmark::State& state)
{
    uint32_t now = 0;
    GameApp game(engine_test::NullEngineBackends(now));
    EngineWindow window("bench", &game, std::make_unique<engine_test::QueueWindow>());
    const bool ready = game.Init(window);
    if (ready)
        game.StartupFlow();
    if (!ready || !game.GetHudForm())
    {
        state.SkipWithError("the main menu did not start");
        return;
    }
    bench_support::NullDeviceOf(*game.GetGraphics()).SetRecording(false);
    for (int i = 0; i < 100; ++i) // the reveal runs out
    {
        game.FrameTick();
        game.OnPaint();
    }
    for (auto _ : state)
    {
        game.FrameTick();
        game.OnPaint();
        window.Queue().Clear();
    }
}
BENCHMARK(MainMenuFrame)->Unit(benchmark::kMicrosecond);

} // namespace

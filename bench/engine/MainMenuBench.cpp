// The main menu as the program shows it (the shipped Game.def and World.def,
// the built fonts and pictures of the program folder beside this benchmark's
// folder) on the null device with its log off, the screen fade finished.
// MainMenuFrame: one frame tick and its paint (update, composition, the
// menu's draws); goal under 0.5 ms.

#include "bench/NullScene.h"
#include "engine/EngineWindow.h"
#include "engine/FrameworkGame.h"
#include "platform/d3d/NullDevice.h"
#include "platform/sound/SoundDevice.h"
#include "platform/system/FileSystem.h"
#include "tests/media/MediaTestUtil.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{

// A window of nothing but its message queue.
class QueueWindow final : public MainWindow
{
  public:
    platform::WindowCreateResult Create(const std::string&) override { return platform::WindowCreateResult::Ok; }
    std::string GetLastError() const override { return {}; }
    void Destroy() override {}
    bool Exists() const override { return true; }
    void Show() override {}
    void Hide() override {}
    bool IsVisible() const override { return true; }
    bool HasFocus() const override { return true; }
    void SetAboutCommand(uint16_t) override {}
    void ShowAbout(const std::string&, const std::string&) override {}
    platform::MessageQueue& Queue() override { return queue; }
    platform::Window* GetPlatformWindow() override { return nullptr; }

  private:
    platform::MessageQueue queue;
};

void MainMenuFrame(benchmark::State& state)
{
    uint32_t now = 0;
    EngineBackends b;
    b.graphicsDriver = [] { return std::unique_ptr<platform::d3d::Driver>(std::make_unique<platform::d3d::NullDriver>()); };
    b.graphicsSleep = [](uint32_t) {};
    b.graphicsWindow = [](EngineWindow&) { return std::make_unique<FakeWindow>(); };
    b.soundDevice = [] { return std::make_unique<platform::NullSoundDevice>(); };
    b.desktopSize = [](int& w, int& h)
    {
        w = 1920;
        h = 1080;
        return true;
    };
    // Every reading of the clock is 10 ms on: frames never wait for the cap.
    b.clock = [&now] { return now += 10; };
    b.sleep = [](uint32_t) {};
    b.language = "ENU";
    b.contentRoot = String((platform::ProgramFolder() + "../bin/").c_str());

    FrameworkGame game(std::move(b));
    EngineWindow window("bench", &game, std::make_unique<QueueWindow>());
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

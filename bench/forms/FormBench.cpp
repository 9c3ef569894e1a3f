// A form of 200 controls (20 groups of texts in the bitmap test font, buttons
// with mouse-over looks and framed pictures) on the null device with its log
// off, laid out once. FormFrame200: one frame drawn into draw list 5 and
// replayed; goal under 0.3 ms. FormMouseMove200: one mouse move offered
// through the whole tree, the hover moving between buttons; goal under 20 us.
// FormShow200: the form closed, shown again and its first frame drawn.

#include "bench/NullScene.h"
#include "forms/Form.h"
#include "platform/window/Messages.h"
#include "tests/common/MemoryStream.h"
#include "tests/forms/BasicFormHost.h"
#include "world/World.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace
{

constexpr int kGroups = 20; // each with 9 controls: 200 in all

std::string FormText()
{
    std::string t = "Bench\n{\n   Size = 800x600\n   Controls\n   {\n";
    for (int g = 0; g < kGroups; ++g)
    {
        const int x = (g % 5) * 160, y = (g / 5) * 150;
        t += "      Group G" + std::to_string(g) + " { Position = (" + std::to_string(x) + ", " +
             std::to_string(y) + ") Size = 160x150 BackgroundColor = (20, 20, 30, 200) Controls {\n";
        for (int i = 0; i < 3; ++i)
            t += "         Static T" + std::to_string(g) + "_" + std::to_string(i) +
                 " { Size = 150x14 TopMargin = " + std::to_string(4 + i * 16) +
                 " LeftMargin = 5 BackgroundColor = (0, 0, 0, 90) Text = \"LABEL\" Font = \"TestSans12\" }\n";
        for (int i = 0; i < 4; ++i)
            t += "         Button B" + std::to_string(g) + "_" + std::to_string(i) +
                 " { Size = 70x20 TopMargin = " + std::to_string(54 + (i / 2) * 24) +
                 " LeftMargin = " + std::to_string(5 + (i % 2) * 80) +
                 " BackgroundColor = (60, 60, 90) BorderColor = (200, 200, 200) Text = \"OK\" Font = "
                 "\"TestSans12\""
                 " MouseOverBackgroundColor = (90, 90, 140) MouseOverBorderColor = (255, 255, 255)"
                 " MouseOverBorderWidth = 2 Action = \"Press\" }\n";
        for (int i = 0; i < 2; ++i)
            t += "         Static F" + std::to_string(g) + "_" + std::to_string(i) +
                 " { Size = 70x40 TopMargin = 104" + " LeftMargin = " + std::to_string(5 + i * 80) +
                 " BorderColor = (120, 120, 160) BorderWidth = 2 }\n";
        t += "      } }\n";
    }
    t += "   }\n}\n";
    return t;
}

class BenchWorld : public World
{
  public:
    WString GetString(const String& key) const override
    {
        return key.IsEmpty() ? WString() : WString(key == "LABEL" ? "Toy axe, Tao yea" : "Wax");
    }
    FontDef* FindFontDefinition(const String& fontName) const override
    {
        return fontName == "TestSans12" ? font : nullptr;
    }
    ParticleItemDef* FindParticleDefinition(const String&) const override { return nullptr; }
    TextureManager* GetTextureManager() const override { return textures; }

    FontDef* font = nullptr;
    TextureManager* textures = nullptr;
};

struct Scene
{
    Scene() : system(bench_support::NullDriverFactory()), host(800, 600, &system.GetGraphics(), &world)
    {
        bench_support::CreateQuietNullDevice(system);
        fixture = std::make_unique<bench_support::FixtureFont>(G());
        world.font = &fixture->font;
        world.textures = fixture->textures.get();
        MemoryStream stream(FormText());
        ok = fixture->ok && form.Read(stream);
        form.Attach(&host);
    }

    Graphics& G() { return system.GetGraphics(); }

    void Frame()
    {
        G().BeginScene();
        G().BeginDrawLists(6);
        form.Render(0.0f);
        G().StopRecording();
        G().DrawList(5);
        G().BeginDrawLists(0);
        G().EndScene();
    }

    GraphicsSystem system;
    std::unique_ptr<bench_support::FixtureFont> fixture;
    BenchWorld world;
    form_support::BasicFormHost host;
    Form form;
    bool ok = false;
};

int CountControls(const Control& control)
{
    int n = 0;
    for (int i = 0; i < control.GetChildCount(); ++i)
        n += 1 + CountControls(*control.GetChild(i));
    return n;
}

void FormFrame(benchmark::State& state)
{
    Scene scene;
    if (!scene.ok)
    {
        state.SkipWithError("the form or the fixture font cannot be read");
        return;
    }
    scene.Frame(); // the first frame builds the quads and texts
    for (auto _ : state)
        scene.Frame();
    state.counters["controls"] = double(CountControls(scene.form));
}

void FormMouseMove(benchmark::State& state)
{
    Scene scene;
    if (!scene.ok)
    {
        state.SkipWithError("the form or the fixture font cannot be read");
        return;
    }
    scene.Frame();
    // Across the buttons of every group, in and out of them.
    int step = 0;
    for (auto _ : state)
    {
        const int x = (step * 37) % 800, y = (step * 53) % 600;
        benchmark::DoNotOptimize(scene.form.OnMessage(platform::kMsgMouseMove, 0, 0, x, y));
        ++step;
    }
    state.counters["controls"] = double(CountControls(scene.form));
}

void FormShow(benchmark::State& state)
{
    Scene scene;
    if (!scene.ok)
    {
        state.SkipWithError("the form or the fixture font cannot be read");
        return;
    }
    // Closed and shown again: laid out with its states reset, and its quads
    // and texts built anew by the first frame.
    for (auto _ : state)
    {
        scene.form.Reset();
        scene.form.Attach(&scene.host);
        scene.Frame();
    }
}

} // namespace

BENCHMARK(FormFrame)->Name("FormFrame200")->Unit(benchmark::kMicrosecond);
BENCHMARK(FormMouseMove)->Name("FormMouseMove200")->Unit(benchmark::kMicrosecond);
BENCHMARK(FormShow)->Name("FormShow200")->Unit(benchmark::kMicrosecond);

// One frame of 2,000 characters of word-wrapped text on the null device with
// its log off: laid out, recorded into a draw list and replayed, in a bitmap
// font and in a system font; and a system-font text that does not change,
// only recorded and replayed. "rasterised" counts the glyphs a frame
// rasterises into the system font's atlas. Times are per frame.

#include "bench/NullScene.h"
#include "common/directx/Camera.h"
#include "common/directx/FontText.h"
#include "common/directx/Graphics.h"
#include "common/directx/TextEngine.h"
#include "common/directx/Texture.h"
#include "platform/d3dx/SystemFont.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace
{

constexpr int kCharacters = 2000;

// Words of the fixture font's letters.
WString MakeText()
{
    const std::u16string words[] = {u"Toy", u"axe", u"eye", u"Tao", u"yea", u"Wax.", u"Vex", u"AyA!", u"oxo"};
    std::u16string text;
    for (int i = 0; int(text.size()) < kCharacters; ++i)
        text += words[(i * 7) % 9] + u" ";
    text.resize(kCharacters);
    return WString(text.c_str());
}

struct Scene : TextEngine
{
    Scene() : system(bench_support::NullDriverFactory()), text(MakeText())
    {
        bench_support::CreateQuietNullDevice(system);
        camera.SetNearFar(1.0f, 1000.0f);
        fixture = std::make_unique<bench_support::FixtureFont>(G());
        ok = fixture->ok;
        systemFont.family = "DejaVu Sans";
        systemFont.pointSize = 10;
        systemFont.style = FontStyle::Normal;
        // Its own size: its first frame rasterises whatever ran before.
        unchangedFont.family = "DejaVu Sans";
        unchangedFont.pointSize = 11;
        unchangedFont.style = FontStyle::Normal;
    }

    Graphics& GetGraphics() override { return system.GetGraphics(); }
    TextureManager& GetTextureManager() override { return *fixture->textures; }
    const Camera& GetCamera() override { return camera; }
    void ZoomVertex(Vec2&) override {}

    Graphics& G() { return system.GetGraphics(); }
    uint64_t Rasterised() { return G().GetFontCache()->GetRasterisedGlyphCount(); }

    void Lay(FontText& laid, FontDef& font)
    {
        laid.SetText(*this, &font, text, RectF(0, 800, 0, 600), 1.0f, Color(255, 255, 255),
                     TextFormat::WordBreak);
    }

    void RecordAndReplay(FontText& laid)
    {
        G().BeginScene();
        G().BeginDrawLists(6);
        G().AddDrawItem(5, 0.0f);
        laid.Render();
        G().EndDrawItem();
        G().StopRecording();
        G().DrawList(5);
        G().BeginDrawLists(0);
        G().EndScene();
    }

    GraphicsSystem system;
    Camera camera;
    std::unique_ptr<bench_support::FixtureFont> fixture;
    FontDef systemFont;
    FontDef unchangedFont;
    WString text;
    bool ok = false;
};

void LayOutAndDraw(benchmark::State& state, bool bitmap)
{
    // A scene of its own: its resource thread ends with the benchmark.
    Scene scene;
    if (!scene.ok)
    {
        state.SkipWithError("the fixture font cannot be read");
        return;
    }
    FontText laid;
    FontDef& font = bitmap ? scene.fixture->font : scene.systemFont;
    scene.Lay(laid, font);
    scene.RecordAndReplay(laid); // the first frame fills the atlas
    const uint64_t before = scene.Rasterised();
    for (auto _ : state)
    {
        scene.Lay(laid, font);
        scene.RecordAndReplay(laid);
    }
    state.counters["rasterised"] =
        benchmark::Counter(double(scene.Rasterised() - before), benchmark::Counter::kAvgIterations);
    if (bitmap)
        state.counters["glyphs"] = double(laid.GetTriangles().GetCount() / 6);
}

void BitmapFont(benchmark::State& state)
{
    LayOutAndDraw(state, true);
}

void SystemFontLaidOutEachFrame(benchmark::State& state)
{
    LayOutAndDraw(state, false);
}

void SystemFontUnchanged(benchmark::State& state)
{
    Scene scene;
    FontText laid;
    scene.Lay(laid, scene.unchangedFont);
    const uint64_t before = scene.Rasterised();
    bool first = true;
    uint64_t afterFirst = before;
    for (auto _ : state)
    {
        scene.RecordAndReplay(laid);
        if (first)
        {
            afterFirst = scene.Rasterised();
            first = false;
        }
    }
    state.counters["first_frame_rasterised"] = double(afterFirst - before);
    state.counters["rasterised_after_first"] =
        benchmark::Counter(double(scene.Rasterised() - afterFirst), benchmark::Counter::kAvgIterations);
}

} // namespace

BENCHMARK(BitmapFont)->Name("FontTextBitmap/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(SystemFontLaidOutEachFrame)->Name("FontTextSystem/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(SystemFontUnchanged)->Name("FontTextSystemUnchanged/ours")->Unit(benchmark::kMicrosecond);

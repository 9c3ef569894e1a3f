// One frame of 2,000 textured screen quads on the null device with its log
// off (so both sides pay only for the device's checks): recorded into a draw
// list and replayed ("ours"), against the same quads drawn at once
// ("reference_direct"). Times are per frame.

#include "bench/NullScene.h"
#include "common/directx/Graphics.h"
#include "common/directx/Texture.h"
#include "common/directx/TexturedQuad.h"
#include "platform/d3d/NullDevice.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{
// The quads form 50 columns by 40 rows of 16 x 15 pixel cells, which fill an 800 x 600 screen.
constexpr int kQuads = 2000;

struct Scene
{
    // The constructor does all the building, so the timed loops create no textures or quads and
    // fill no vertices.
    Scene() : system(bench_support::NullDriverFactory())
    {
        bench_support::CreateQuietNullDevice(system);
        Graphics& g = system.GetGraphics();
        for (auto& t : textures)
        {
            t = std::make_unique<RenderTexture>();
            t->Create(g, 4, 4);
        }
        quads.resize(kQuads);
        for (int i = 0; i < kQuads; ++i)
        {
            quads[i] = std::make_unique<TexturedQuad>(g, VertexFormat::Table[3], false, false);
            // Quad 1999 falls in column 49 and row 39, so its cell starts at (784, 585). The
            // corners below lie half a pixel up and left, the Direct3D 9 way to put texel centres
            // on pixel centres.
            const float x = float(i % 50) * 16.0f, y = float(i / 50) * 15.0f;
            quads[i]->Lock();
            quads[i]->SetCorners(Vec2(x - 0.5f, y - 0.5f), Vec2(x + 15.5f, y + 14.5f), 0.0f, 1.0f, true);
            quads[i]->SetDiffuse(16, Color(255, 255, 255));
            quads[i]->SetUVs(24, Vec2(0.0f, 0.0f), Vec2(1.0f, 1.0f));
            quads[i]->Unlock();
        }
    }
    Graphics& G() { return system.GetGraphics(); }

    void Direct()
    {
        G().BeginScene();
        for (int i = 0; i < kQuads; ++i)
        {
            // The texture changes with every quad, so no two neighbouring draws share one.
            G().SetTexture(0, textures[i & 3].get());
            quads[i]->Draw();
        }
        G().EndScene();
    }

    void Recorded(bool sorted)
    {
        G().BeginScene();
        G().BeginDrawLists(6);
        G().SetDrawListSorted(5, sorted);
        for (int i = 0; i < kQuads; ++i)
        {
            // 7919 and 1000 share no factor, so the keys run 0, 919, 838 and so on, and each value
            // from 0 to 999 comes up twice in 2000 quads. The sorted run thus gets its items well
            // out of order.
            G().AddDrawItem(5, float((i * 7919) % 1000));
            G().SetTexture(0, textures[i & 3].get());
            quads[i]->Draw();
            G().EndDrawItem();
        }
        G().StopRecording();
        G().DrawList(5);
        G().BeginDrawLists(0);
        G().EndScene();
    }

    // Members are destroyed in reverse order, so the quads and textures go before the system whose
    // device they were made on.
    GraphicsSystem system;
    std::unique_ptr<RenderTexture> textures[4];
    std::vector<std::unique_ptr<TexturedQuad>> quads;
};

Scene& TheScene()
{
    // Built on the first call and shared by the three benchmarks. Each asks for it before its
    // loop, so the setup is not timed.
    static Scene scene;
    return scene;
}

void Direct(benchmark::State& state)
{
    Scene& scene = TheScene();
    for (auto _ : state)
        scene.Direct();
}

void RecordReplay(benchmark::State& state)
{
    Scene& scene = TheScene();
    for (auto _ : state)
        scene.Recorded(false);
}

void RecordReplaySorted(benchmark::State& state)
{
    Scene& scene = TheScene();
    for (auto _ : state)
        scene.Recorded(true);
}
} // namespace

// Direct is registered twice, so that both the unsorted and the sorted "ours" have a reference
// under their own prefix.
BENCHMARK(Direct)->Name("DrawLists/reference_direct")->Unit(benchmark::kMicrosecond);
BENCHMARK(RecordReplay)->Name("DrawLists/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(Direct)->Name("DrawListsSorted/reference_direct")->Unit(benchmark::kMicrosecond);
BENCHMARK(RecordReplaySorted)->Name("DrawListsSorted/ours")->Unit(benchmark::kMicrosecond);

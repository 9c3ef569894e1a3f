// MeshItemFrame50: a frame of 50 animated mesh items of 2,000 triangles each
// in the World on the null device: the World's update, each item's
// animation advanced by its owner's step, and the render pass recorded into
// the draw lists. The mesh is a flag of 40 x 25 quads skinned to two bones,
// waving. Goal: under 2.5 ms a frame.
// MeshItemFrame50Replayed: the same frame with the lists replayed on the
// device (bone matrices, materials and the subsets' draws through the
// device's checks), which is where a mesh costs its triangles.

#include "ItemBenchWorld.h"
#include "world/MeshItem.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{

constexpr int kItems = 50;
constexpr int kColumns = 40, kRows = 25;
static_assert(2 * kColumns * kRows == 2000);

std::string Number(float v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.4f", double(v));
    return text;
}

// The flag: a grid in the x-y plane from the pole (x 0) to the tip (x 4),
// each vertex weighted between the bones "Pole" and "Tip" by its x; the set
// "Wave" turns the tip about y and back in a second.
std::string FlagX()
{
    const int across = kColumns + 1, vertices = across * (kRows + 1);
    std::string x =
        "xof 0303txt 0032\nFrame Flag {\n FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1;; }\n"
        " Frame Pole { FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1;; }\n"
        "  Frame Tip { FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 4,0,0,1;; } } }\n"
        " Mesh Cloth {\n  " +
        std::to_string(vertices) + ";\n";
    for (int v = 0; v < vertices; ++v)
        x += "  " + Number(0.1f * float(v % across)) + ";" + Number(0.1f * float(v / across)) + ";0;" +
             (v + 1 < vertices ? ",\n" : ";\n");
    x += "  " + std::to_string(2 * kColumns * kRows) + ";\n";
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kColumns; ++c)
        {
            const int a = r * across + c, b = a + 1, d = a + across, e = d + 1;
            const bool last = r + 1 == kRows && c + 1 == kColumns;
            x += "  3;" + std::to_string(a) + "," + std::to_string(d) + "," + std::to_string(e) + ";,\n  3;" +
                 std::to_string(a) + "," + std::to_string(e) + "," + std::to_string(b) + ";" +
                 (last ? ";\n" : ",\n");
        }
    x += "  MeshMaterialList { 1; 1; 0;; Material { 0.8;0.2;0.2;1;; 4; 0;0;0;; 0;0;0;; } }\n"
         "  XSkinMeshHeader { 2; 2; 2; }\n";
    for (int bone = 0; bone < 2; ++bone)
    {
        std::string indices, weights;
        for (int v = 0; v < vertices; ++v)
        {
            const float toTip = float(v % across) / float(kColumns);
            indices += std::to_string(v) + (v + 1 < vertices ? "," : ";");
            weights += Number(bone == 0 ? 1.0f - toTip : toTip) + (v + 1 < vertices ? "," : ";");
        }
        x += std::string("  SkinWeights { \"") + (bone == 0 ? "Pole" : "Tip") + "\"; " +
             std::to_string(vertices) + "; " + indices + " " + weights + " 1,0,0,0, 0,1,0,0, 0,0,1,0, " +
             (bone == 0 ? "0" : "-4") + ",0,0,1;; }\n";
    }
    const std::string turned = Number(std::cos(0.3f)) + ",0," + Number(std::sin(0.3f)) + ",0";
    x += " }\n}\nAnimationSet Wave { Animation { { Tip }\n"
         "  AnimationKey { 0; 3; 0; 4; 1,0,0,0;;, 1800; 4; " +
         turned + ";;, 3600; 4; 1,0,0,0;;; } } }\n";
    return x;
}

void MeshItemFrame(benchmark::State& state, bool replayed)
{
    ItemBenchWorld bench("meshitem", "Meshes\n{\n   Flag { Animations { Wave } }\n}\n", {{"Flag", FlagX()}});
    if (!bench.IsReady())
    {
        state.SkipWithError("the World could not be read on the null device");
        return;
    }
    std::vector<MeshItem*> items;
    for (int i = 0; i < kItems; ++i)
    {
        auto* item = dynamic_cast<MeshItem*>(bench.GetWorld().CreateItem(WorldDefType::Mesh, String("Flag")));
        if (item == nullptr || item->GetMeshFile() == nullptr)
        {
            state.SkipWithError("no mesh item of the flag");
            return;
        }
        ItemBenchWorld::Place(*item, i);
        item->PlayAnimationByName(String("Wave"));
        // Each a little further into its wave.
        item->AdvanceAnimation(0.013f * float(i));
        items.push_back(item);
    }
    constexpr float kStep = 1.0f / 60.0f;
    for (auto _ : state)
    {
        bench.Update(kStep);
        for (MeshItem* item : items)
            item->AdvanceAnimation(kStep);
        bench.Record();
        if (replayed)
            bench.Replay();
    }
    if (bench.RecordedItems() != kItems)
        state.SkipWithError(("recorded " + std::to_string(bench.RecordedItems()) + " draw items").c_str());
    state.counters["items"] = kItems;
    state.SetLabel(replayed ? "drawn too" : "goal: under 2.5 ms");
}

void MeshItemFrame50(benchmark::State& state)
{
    MeshItemFrame(state, false);
}
BENCHMARK(MeshItemFrame50)->Unit(benchmark::kMillisecond);

void MeshItemFrame50Replayed(benchmark::State& state)
{
    MeshItemFrame(state, true);
}
BENCHMARK(MeshItemFrame50Replayed)->Unit(benchmark::kMillisecond);

} // namespace

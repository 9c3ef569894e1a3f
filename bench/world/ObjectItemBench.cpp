// ObjectItemFrame2000: a frame of 2,000 object items (each with its mesh
// item as visual) in the World on the null device: the World's update, then
// the render pass recorded into the draw lists. The object is a crate, a
// cube of 12 triangles. Goal: under 1 ms a frame.

#include "ItemBenchWorld.h"
#include "world/ObjectItem.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{

constexpr int kItems = 2000;

const char* const kCrate = R"(xof 0303txt 0032
Frame Crate {
 FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1;; }
 Mesh Box {
  8; -0.5;0;-0.5;, -0.5;1;-0.5;, 0.5;1;-0.5;, 0.5;0;-0.5;, -0.5;0;0.5;, -0.5;1;0.5;, 0.5;1;0.5;, 0.5;0;0.5;;
  12; 3;0,1,2;, 3;0,2,3;, 3;4,6,5;, 3;4,7,6;, 3;0,4,5;, 3;0,5,1;, 3;3,2,6;, 3;3,6,7;, 3;1,5,6;, 3;1,6,2;,
   3;0,3,7;, 3;0,7,4;;
  MeshMaterialList { 1; 1; 0;; Material { 0.6;0.4;0.2;1;; 4; 0;0;0;; 0;0;0;; } }
 }
}
)";

void ObjectItemFrame2000(benchmark::State& state)
{
    ItemBenchWorld bench("objectitem", "Objects\n{\n   Crate\n}\nMeshes\n{\n   Crate\n}\n",
                         {{"Crate", kCrate}});
    if (!bench.IsReady())
    {
        state.SkipWithError("the World could not be read on the null device");
        return;
    }
    for (int i = 0; i < kItems; ++i)
    {
        auto* item =
            dynamic_cast<ObjectItem*>(bench.GetWorld().CreateItem(WorldDefType::Object, String("Crate")));
        if (item == nullptr || item->GetVisual() == nullptr)
        {
            state.SkipWithError("no object item of the crate");
            return;
        }
        ItemBenchWorld::Place(*item, i);
    }
    for (auto _ : state)
    {
        bench.Update(1.0f / 60.0f);
        bench.Record();
    }
    if (bench.RecordedItems() != kItems)
        state.SkipWithError(("recorded " + std::to_string(bench.RecordedItems()) + " draw items").c_str());
    state.counters["items"] = kItems;
    state.SetLabel("goal: under 1 ms");
}
BENCHMARK(ObjectItemFrame2000)->Unit(benchmark::kMillisecond);

} // namespace

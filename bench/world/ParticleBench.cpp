// ParticleSprites/5000: one frame of 5,000 live sprite particles (half of them
// on screen, half in the world; each fading, spinning, drifting and running a
// four-frame texture animation, so every sprite is rebuilt every frame):
// World::Update of 1/60 s, then World::Render recorded into the draw lists,
// on a null device. Goal: under 2 ms a frame. Also run with 1,000 particles,
// which shows how much of the time is the memory of the larger set.

#include "common/directx/Graphics.h"
#include "platform/image/ImageWriter.h"
#include "tools/content/ContentEngine.h"
#include "world/World.h"
#include "world/WorldItem.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;

constexpr float kFrame = 1.0f / 60.0f;

void WriteFile(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Alive for minutes: the alpha fades by 1 a second.
const char* const kWorldText =
    "TextureAnimations { Spark { Texture = \"Spark.bmp\" TimeInterval = 0.05 Frames { Count = 4 ( 0 , 0 ) x ( 16 , "
    "16 ) } } }\n"
    "Particles {\n"
    "   ScreenSpark { 2D = true ZOrder = 3 SizeX = 16 SizeY = 16 Scale = Sequence( 0.5 , { 1 , 1.5 , 1 } , true )\n"
    "      OrientationSpeed = 45 SpeedX = 1 Alpha = Linear( 255 , 0 , -1 ) TexAnimation = \"Spark\" }\n"
    "   WorldSpark { Type = \"CameraAligned\" SizeX = 0.5 SizeY = 0.5 Orientation = Linear( 0 , 90 ) SpeedY = 0.1\n"
    "      Alpha = Linear( 255 , 0 , -1 ) TexAnimation = \"Spark\" }\n"
    "}\n";

// The content folder, written on first use and removed at exit.
const fs::path& Folder()
{
    static const struct Root
    {
        fs::path path = fs::temp_directory_path() / "korvanta_particle_bench";
        Root()
        {
            fs::remove_all(path);
            WriteFile(path / "Defs" / "World.def", kWorldText);
            WriteFile(path / "Languages" / "Strings.def", "");
            fs::create_directories(path / "Textures");
            const std::vector<uint8_t> pixels(64 * 16 * 4, 0x80);
            platform::WriteBmp((path / "Textures" / "Spark.bmp").string(), pixels.data(), 64, 16);
        }
        ~Root() { fs::remove_all(path); }
    } root;
    return root.path;
}

void ParticleSprites(benchmark::State& state)
{
    const int count = int(state.range(0));
    ContentEngine engine(Folder().string() + "/", "ENU");
    if (!engine.Create())
    {
        state.SkipWithError("the null device could not be created");
        return;
    }
    World world;
    if (!world.Init(&engine))
    {
        state.SkipWithError("World.def could not be read");
        return;
    }
    for (int i = 0; i < count; ++i)
    {
        const bool screen = i % 2 == 0;
        WorldItem* item =
            world.CreateItem(WorldDefType::Particle, String(screen ? "ScreenSpark" : "WorldSpark"));
        if (item == nullptr)
        {
            state.SkipWithError("a particle could not be made");
            return;
        }
        if (screen)
            item->SetPositionXYZ(float(i % 800), float(i % 600), 0.0f);
        else
            item->SetPositionXYZ(float(i % 50) - 25.0f, float(i % 30), float(i % 40) + 5.0f);
    }
    Graphics& graphics = *engine.GetGraphics();
    auto frame = [&]
    {
        world.Update(kFrame);
        graphics.BeginScene();
        graphics.BeginDrawLists(10);
        graphics.SetDrawListSorted(4, true);
        world.Render();
        graphics.StopRecording();
        graphics.EndScene();
    };
    // The sprites' buffers are made by the first frame.
    frame();
    for (auto _ : state)
        frame();
    const int alive = world.GetItemCount();
    if (alive != count)
        state.SkipWithError(("only " + std::to_string(alive) + " particles lived").c_str());
    int recorded = 0;
    for (int list = 0; list < graphics.GetDrawListCount(); ++list)
        recorded += graphics.GetDrawListAt(list).used;
    state.counters["particles"] = alive;
    state.counters["recorded"] = recorded;
    if (count == 5000)
        state.SetLabel("goal: under 2 ms");
    world.ClearItems();
}
BENCHMARK(ParticleSprites)->Arg(5000)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace

// WorldDefInit500: World::Init reading a World.def of 500 definitions of every
// kind (objects, meshes, texture animations, fonts, particles with animated
// values and sub-particles, emitters) and a Strings.def of 200 texts, then the
// resolve pass, on a null device. The folder is written once into the
// temporary folder. The texture cache keeps the one texture after the first
// run, as the game's does across its one start-up. Goal: under 20 ms a read.

#include "platform/image/ImageWriter.h"
#include "tools/content/ContentEngine.h"
#include "world/World.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;

// The counts double as moduli for the references between sections in WorldText, so changing one
// also changes which names are referred to. There must be at least as many meshes as objects, or
// some bare PropN would have no mesh of its name.
constexpr int kObjects = 100, kMeshes = 100, kAnimations = 50, kFonts = 20, kParticles = 150, kEmitters = 80;
static_assert(kObjects + kMeshes + kAnimations + kFonts + kParticles + kEmitters == 500);
constexpr int kStrings = 200;

// Creates the parent folders first, since opening an output stream makes none. The temporary
// stream closes at the end of its statement, so the file is complete on return.
void WriteFile(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Builds the text section by section, with names made of a prefix and an index. References to
// emitters, particles, texts, fonts and animations are wrapped by the count of their kind, so that
// each finds an existing entry.
std::string WorldText()
{
    std::string t = "Objects\n{\n";
    for (int i = 0; i < kObjects; ++i)
    {
        const std::string n = std::to_string(i);
        // Objects without a stage list take the mesh named like themselves.
        if (i % 2 == 0)
            t += "   Prop" + n + " { ClassName = \"ObjectItem\" Category = \"Props\" SubCategory = \"Set" +
                 std::to_string(i % 7) + "\" ShowInTheList = true }\n";
        else
            t += "   Prop" + n + "\n";
    }
    t += "}\nMeshes\n{\n";
    for (int i = 0; i < kMeshes; ++i)
    {
        const std::string n = std::to_string(i);
        // Mesh 85 names Smoke5, as 85 % 80 is 5, but Spark85, as there are 150 particles.
        t += "   Prop" + n + " { TerrainBound = false ShowShadow = true DebugScale = 1.5 Sound = \"Hum" + n +
             "\" SoundLooped = true SoundBuffers = 2\n"
             "      TransparentFrames { Glass* , Window }\n"
             "      Animations { Stand { } Run { PosAdvanceZ = 2 NextAnimations { Stand } } }\n"
             "      StartAnimations { Stand }\n"
             "      Emitters { Smoke" +
             std::to_string(i % kEmitters) +
             " StartPosition = ( 0 , 1 , 0 ) }\n"
             "      SubParticles { Spark" +
             std::to_string(i % kParticles) + " TrailPosition = 0.5 } }\n";
    }
    t += "}\nTextureAnimations\n{\n";
    for (int i = 0; i < kAnimations; ++i)
        t += "   Anim" + std::to_string(i) +
             " { Texture = \"Spark.bmp\" TimeInterval = 0.1 Frames { Count = 4 ( 0 , 0 ) x ( 16 , 16 ) } }\n";
    t += "}\nFonts\n{\n";
    for (int i = 0; i < kFonts; ++i)
        t += "   Font" + std::to_string(i) + " { PointSize = " + std::to_string(8 + i) + " }\n";
    t += "}\nParticles\n{\n";
    for (int i = 0; i < kParticles; ++i)
    {
        const std::string n = std::to_string(i);
        t += "   Spark" + n +
             " { Type = \"CameraAligned\" Scale = Sequence( 0.1 , { 1 , 2 , 3 , 2 } , true )\n"
             "      Orientation = Linear( 0 , 90 ) Speed = Random( 1 , 3 ) Gravity = 9.8 Lifetime = 1.5\n"
             "      Alpha = Linear( 255 , 0 , -170 ) Text = \"Text" +
             std::to_string(i % kStrings) + "\" Font = \"Font" + std::to_string(i % kFonts) +
             "\" TexAnimation = \"Anim" + std::to_string(i % kAnimations) + "\"\n";
        // Each particle may lead only to later ones: no loops.
        if (i + 1 < kParticles)
            t += "      SubParticles { Spark" + std::to_string(i + 1) + " Delay = 0.2 }";
        // Closes the block for the last particle too, which has no SubParticles and so ends the
        // chain from Spark0 to Spark149.
        t += " }\n";
    }
    t += "}\nExplosionsAndEmitters\n{\n";
    // The factor 7 spreads the second reference: Smoke79 names Spark79 and Spark103, as 553 % 150
    // is 103. For emitters 0, 25, 50 and 75 both references name the same particle.
    for (int i = 0; i < kEmitters; ++i)
        t += "   Smoke" + std::to_string(i) + " { Count = 3 Interval = 0.5 Particles { Spark" +
             std::to_string(i % kParticles) + " StartOffset = ( 0 , 1 , 0 ) Delay = 0.1 , Spark" +
             std::to_string((i * 7) % kParticles) + " } }\n";
    t += "}\n";
    return t;
}

// The names must match the Text names that WorldText gives to its particles.
std::string StringsText()
{
    std::string t;
    for (int i = 0; i < kStrings; ++i)
        t += "Text" + std::to_string(i) + " { ENU = \"Text number " + std::to_string(i) +
             "\" DEU = \"Text Nummer " + std::to_string(i) + "\" }\n";
    return t;
}

// The content folder, written on first use and removed at exit.
const fs::path& Folder()
{
    // A static local is built on the first call only, so repeated runs of the benchmark function
    // reuse the same files.
    static const struct Root
    {
        fs::path path = fs::temp_directory_path() / "korvanta_worlddef_bench";
        Root()
        {
            // Files left by a run that ended without its destructor must not mix with the new
            // ones.
            fs::remove_all(path);
            WriteFile(path / "Defs" / "World.def", WorldText());
            WriteFile(path / "Languages" / "Strings.def", StringsText());
            fs::create_directories(path / "Textures");
            const std::vector<uint8_t> pixels(64 * 64 * 4, 0x80);
            platform::WriteBmp((path / "Textures" / "Spark.bmp").string(), pixels.data(), 64, 64);
        }
        ~Root() { fs::remove_all(path); }
    } root;
    return root.path;
}

void WorldDefInit500(benchmark::State& state)
{
    // Declared before the World, so it is destroyed after it: Init is handed the engine's address.
    ContentEngine engine(Folder().string() + "/", "ENU");
    World world;
    if (!engine.Create())
    {
        state.SkipWithError("the null device could not be created");
        return;
    }
    // Only Init is timed. The same World is read into each time, so the check below holds only if
    // a read replaces the definitions of the one before.
    for (auto _ : state)
    {
        const bool read = world.Init(&engine);
        benchmark::DoNotOptimize(read);
    }
    int count = 0;
    // The sum over these type codes must equal the 500 that the static_assert fixes; the 200 texts
    // are not part of it.
    for (int code = 0; code <= 13; ++code)
        count += world.GetDefinitionCount(WorldDefType(code));
    if (count != 500)
        state.SkipWithError(("read " + std::to_string(count) + " definitions instead of 500").c_str());
    state.counters["definitions"] = count;
    state.SetLabel("goal: under 20 ms");
    world.ClearDefinitions();
}
BENCHMARK(WorldDefInit500)->Unit(benchmark::kMillisecond);

} // namespace

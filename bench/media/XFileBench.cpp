// Reading a 5 MB text X file (frames holding meshes with normals and texture
// coordinates, and an animation set), in MB/s: the whole reader ("ours")
// against a scan that only converts every number of the text with strtod
// ("reference_strtod"), a floor any text reader pays.

#include "platform/d3dx/XFile.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

using platform::d3dx::XFile;

namespace
{

// The text follows a fixed pattern, so it is the same in each run. The size is tested only before
// a frame is begun, and the animation set is added after the last one, so the result runs somewhat
// past targetBytes.
std::string MakeText(size_t targetBytes)
{
    std::string text = "xof 0303txt 0032\n";
    char line[160];
    int frame = 0;
    while (text.size() < targetBytes)
    {
        const int n = 200;
        std::snprintf(line, sizeof line,
                      "Frame F%d {\n FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, %d,0,0,1;; }\n", frame,
                      frame);
        text += line;
        text += " Mesh {\n  " + std::to_string(n) + ";\n";
        // The last row of a list takes ';' where the others take ',', so together with the row's
        // own ';' it ends in ';;'. Here i = 199 closes the list; the loops below follow the same
        // rule.
        for (int i = 0; i < n; ++i)
        {
            std::snprintf(line, sizeof line, "  %.6f; %.6f; %.6f;%s\n", i * 0.013 - 1.0, (i % 17) * 0.251,
                          (frame % 9) * -0.75, i + 1 < n ? "," : ";");
            text += line;
        }
        text += "  " + std::to_string(n - 2) + ";\n";
        // Each face joins three neighbouring vertices, so n vertices give n - 2 faces: with n =
        // 200 the last is i = 197, using 197, 198 and 199.
        for (int i = 0; i + 2 < n; ++i)
        {
            std::snprintf(line, sizeof line, "  3; %d, %d, %d;%s\n", i, i + 1, i + 2, i + 3 < n ? "," : ";");
            text += line;
        }
        text += "  MeshNormals { 1; 0.0; 0.0; -1.0;; " + std::to_string(n - 2) + ";\n";
        for (int i = 0; i + 2 < n; ++i)
            text += i + 3 < n ? "  3; 0, 0, 0;,\n" : "  3; 0, 0, 0;;\n";
        text += "  }\n  MeshTextureCoords { " + std::to_string(n) + ";\n";
        for (int i = 0; i < n; ++i)
        {
            std::snprintf(line, sizeof line, "  %.5f; %.5f;%s\n", i / double(n), 1.0 - i / double(n),
                          i + 1 < n ? "," : ";");
            text += line;
        }
        text += "  }\n  MeshMaterialList { 1; 1; 0;; Material { 1.0;1.0;1.0;1.0;; 8.0; 0.5;0.5;0.5;; "
                "0.0;0.0;0.0;; TextureFilename { \"Skin.png\"; } } }\n }\n}\n";
        ++frame;
    }
    text += "AnimationSet Idle {\n";
    // By now frame is the number of frames written, so each Animation names one that exists above,
    // from F0 to F(frame - 1).
    for (int f = 0; f < frame; ++f)
    {
        text += " Animation { { F" + std::to_string(f) + " }\n  AnimationKey { 0; 4;\n";
        for (int k = 0; k < 4; ++k)
        {
            std::snprintf(line, sizeof line, "   %d; 4; 1.000000, 0.000000, %.6f, 0.000000;;%s\n", k * 1200,
                          k * 0.1, k < 3 ? "," : ";");
            text += line;
        }
        text += "  }\n }\n";
    }
    text += "}\n";
    return text;
}

const std::string& Text()
{
    // Built on the first call and kept. Both benchmarks fetch it before their loops, so they read
    // the same bytes and neither times the building.
    static const std::string text = MakeText(5u << 20);
    return text;
}

void XFileText_ours(benchmark::State& state)
{
    const std::string& text = Text();
    for (auto _ : state)
    {
        // A new reader for each iteration, so its construction and destruction are part of the
        // time.
        XFile file;
        std::string error;
        if (!file.Load(text.data(), text.size(), &error))
        {
            state.SkipWithError(error.c_str());
            // SkipWithError does not leave the loop by itself.
            break;
        }
        benchmark::DoNotOptimize(file.GetObjectCount());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.counters["MB/s"] = benchmark::Counter(double(text.size()) / 1e6 * double(state.iterations()),
                                                benchmark::Counter::kIsRate);
}
BENCHMARK(XFileText_ours)->Name("XFileText/ours")->Unit(benchmark::kMillisecond);

void XFileText_reference_strtod(benchmark::State& state)
{
    const std::string& text = Text();
    for (auto _ : state)
    {
        double sum = 0.0;
        // Steps over the 16 characters of "xof 0303txt 0032", whose digits are no data.
        const char* p = text.c_str() + 16;
        const char* end = text.c_str() + text.size();
        while (p < end)
        {
            // Digits in names count as well: in "F12" the F is passed over and 12 is converted.
            if ((*p >= '0' && *p <= '9') || *p == '-')
            {
                char* next = nullptr;
                sum += std::strtod(p, &next);
                // If strtod converts nothing, it leaves next at p; moving on one character then
                // keeps the loop from hanging.
                p = next > p ? next : p + 1;
            }
            else
                ++p;
        }
        // Without a use of the sum the compiler could drop the conversions.
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.counters["MB/s"] = benchmark::Counter(double(text.size()) / 1e6 * double(state.iterations()),
                                                benchmark::Counter::kIsRate);
}
BENCHMARK(XFileText_reference_strtod)->Name("XFileText/reference_strtod")->Unit(benchmark::kMillisecond);

} // namespace

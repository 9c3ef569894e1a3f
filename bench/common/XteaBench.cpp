// XTEA of 1 MB: enciphering and deciphering by the buffer routines alone,
// and an enciphered file written and read through the stream (the way saves
// are written and read).

#include "common/FileStream.h"
#include "common/Xtea.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace
{

// Measures 1 MB of XTEA in two settings: the bare routine over a buffer in memory, and a
// FileStream that opens, transfers and enciphers or deciphers a temporary file. Comparing the two
// shows what the stream and the file system add. The same size is used throughout, so the byte
// rates can be compared directly.
constexpr int kBytes = 1 << 20;

// The buffer routine alone, over 1 MB: XteaEncipherWithProgramKey or
// XteaDecipherWithProgramKey.
template <auto kProcess> void XteaBufferBench(benchmark::State& state)
{
    std::vector<char> data(kBytes, 'k');
    for (auto _ : state)
    {
        // Works in place, so each iteration takes the previous one's output as input. XTEA does
        // the same rounds whatever the data, so this does not affect the time.
        kProcess(data.data(), kBytes);
        benchmark::DoNotOptimize(data.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kBytes);
}

// 1 MB of bytes that vary.
std::vector<char> SaveData()
{
    std::vector<char> data(kBytes);
    // Seven is odd, so the low byte takes all 256 values before it repeats: 0, 7, 14, and at i =
    // 37, 259 becomes 3.
    for (int i = 0; i < kBytes; ++i)
        data[size_t(i)] = char(i * 7);
    return data;
}

std::string TemporarySavePath()
{
    return (std::filesystem::temp_directory_path() /
            ("korvanta-xtea-" + std::to_string(std::random_device{}()) + ".save"))
        .string();
}

void XteaEncipherFileBench(benchmark::State& state)
{
    const std::string path = TemporarySavePath();
    const std::vector<char> data = SaveData();
    for (auto _ : state)
    {
        FileStream out(path.c_str(), false, true, true);
        out.OpenWrite();
        // Close is checked too, and timed, since buffered data may only reach the file there.
        if (!out.WriteBytes(data.data(), kBytes) || !out.Close())
            state.SkipWithError("write failed");
    }
    std::filesystem::remove(path);
    state.SetBytesProcessed(int64_t(state.iterations()) * kBytes);
}

void XteaDecipherFileBench(benchmark::State& state)
{
    // Written once, however often the benchmark function is called, and outside the timed loop.
    static const std::string path = []
    {
        std::string p = TemporarySavePath();
        FileStream out(p.c_str(), false, true, true);
        out.OpenWrite();
        const std::vector<char> data = SaveData();
        out.WriteBytes(data.data(), kBytes);
        out.Close();
        return p;
    }();
    // Constructed after path and so destroyed before it, which keeps path valid in the destructor.
    static const struct Remover
    {
        ~Remover() { std::filesystem::remove(path); }
    } remover;
    std::vector<char> buffer(kBytes);
    for (auto _ : state)
    {
        FileStream in(path.c_str(), false, true, true);
        in.OpenRead();
        if (in.ReadBytes(buffer.data(), kBytes) != kBytes)
            state.SkipWithError("short read");
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kBytes);
}

} // namespace

// None of these names has an "ours" or "reference" part, so RatioReporter::Parse rejects them and
// they get no ratio line.
BENCHMARK(XteaBufferBench<XteaEncipherWithProgramKey>)->Name("XteaEncipher/buffer")->Unit(benchmark::kMillisecond);
BENCHMARK(XteaEncipherFileBench)->Name("XteaEncipher/file")->Unit(benchmark::kMillisecond);
BENCHMARK(XteaBufferBench<XteaDecipherWithProgramKey>)->Name("XteaDecipher/buffer")->Unit(benchmark::kMillisecond);
BENCHMARK(XteaDecipherFileBench)->Name("XteaDecipher/file")->Unit(benchmark::kMillisecond);

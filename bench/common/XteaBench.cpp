// XTEA deciphering of 1 MB: the buffer routine alone, and an enciphered file
// read through the stream (the way saves are read).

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

constexpr int kBytes = 1 << 20;

void XteaDecipherBufferBench(benchmark::State& state)
{
    std::vector<char> data(kBytes, 'k');
    for (auto _ : state)
    {
        XteaDecipherWithProgramKey(data.data(), kBytes);
        benchmark::DoNotOptimize(data.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kBytes);
}

void XteaDecipherFileBench(benchmark::State& state)
{
    static const std::string path = []
    {
        std::filesystem::path p = std::filesystem::temp_directory_path() /
                                  ("korvanta-xtea-" + std::to_string(std::random_device{}()) + ".save");
        FileStream out(p.string().c_str(), false, true, true);
        out.OpenWrite();
        std::vector<char> data(kBytes);
        for (int i = 0; i < kBytes; ++i)
            data[size_t(i)] = char(i * 7);
        out.WriteBytes(data.data(), kBytes);
        out.Close();
        return p.string();
    }();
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

BENCHMARK(XteaDecipherBufferBench)->Name("XteaDecipher/buffer")->Unit(benchmark::kMillisecond);
BENCHMARK(XteaDecipherFileBench)->Name("XteaDecipher/file")->Unit(benchmark::kMillisecond);

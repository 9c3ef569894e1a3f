// HashMap<String,int> lookups against std::unordered_map<std::string,int>
// over 1,000 names, looked up with keys that are separate copies.
#include "common/HashMap.h"
#include "common/Memory.h"
#include "common/String.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace
{

// Times successful lookups, one per iteration, walking the keys in the order they were inserted.
// Names gives both maps the same shuffled list, with a fixed seed. Its numbers are all different,
// because 7919 and 10007 are distinct primes and i stays below 10007, so each map holds 1,000
// entries and every lookup hits.
std::vector<std::string> Names()
{
    static const char* const kinds[] = {"Texture", "Sound", "Mesh", "Form", "Level", "Control", "Particle"};
    std::vector<std::string> names;
    for (int i = 0; i < 1000; ++i)
        names.push_back(std::string(kinds[i % 7]) + "_" + std::to_string(i * 7919 % 10007) +
                        (i % 3 ? "Idle" : ""));
    std::shuffle(names.begin(), names.end(), std::mt19937(7));
    return names;
}

void FindOurs(benchmark::State& state)
{
    SetMemoryPooling(true);
    HashMap<String, int> map(int(state.range(0)));
    std::vector<String> keys;
    int value = 0;
    for (const std::string& name : Names())
    {
        map.Set(String(name.c_str()), value++);
        keys.emplace_back(name.c_str()); // separate representations
    }
    size_t i = 0;
    for (auto _ : state)
    {
        int* found = map.Find(keys[i]);
        benchmark::DoNotOptimize(found);
        // Wrapping by comparison keeps a division out of the timed loop.
        if (++i == keys.size())
            i = 0;
    }
}

void FindReference(benchmark::State& state)
{
    std::unordered_map<std::string, int> map;
    std::vector<std::string> keys;
    int value = 0;
    for (const std::string& name : Names())
    {
        map[name] = value++;
        keys.push_back(name);
    }
    size_t i = 0;
    for (auto _ : state)
    {
        auto found = map.find(keys[i]);
        benchmark::DoNotOptimize(found);
        if (++i == keys.size())
            i = 0;
    }
}

// The argument goes to the map's constructor. "ours/17" finds no reference with arguments "17", so
// RatioReporter falls back to the one without arguments, and all four share it.
BENCHMARK(FindOurs)->Name("HashMapFind1000/ours")->Arg(17)->Arg(150)->Arg(320)->Arg(1024);
BENCHMARK(FindReference)->Name("HashMapFind1000/reference_unordered_map");

} // namespace

// String copies and comparisons against std::string, 64-byte texts: a plain
// copy (ours shares the representation), and a copy that is then changed
// (ours pays the copy on write there).
#include "common/Memory.h"
#include "common/String.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{

const char* const kText = "Objects/Defs/Monsters/ForestTroll/Animations/Attack.def:01234567"; // 64 characters

void CopyOurs(benchmark::State& state)
{
    SetMemoryPooling(true);
    const String source(kText);
    for (auto _ : state)
    {
        String copy(source);
        benchmark::DoNotOptimize(copy);
    }
}

void CopyReference(benchmark::State& state)
{
    const std::string source(kText);
    for (auto _ : state)
    {
        std::string copy(source);
        benchmark::DoNotOptimize(copy);
    }
}

// A copy whose first character is then changed: ours makes its private
// representation at the change.
void CopyAndChangeOurs(benchmark::State& state)
{
    SetMemoryPooling(true);
    const String source(kText);
    for (auto _ : state)
    {
        String copy(source);
        copy.MakeUnique();
        copy.GetBuffer()[0] = 'o';
        benchmark::DoNotOptimize(copy.c_str());
        benchmark::ClobberMemory();
    }
}

void CopyAndChangeReference(benchmark::State& state)
{
    const std::string source(kText);
    for (auto _ : state)
    {
        std::string copy(source);
        copy[0] = 'o';
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
}

// Two texts with the same characters in separate representations.
void CompareOurs(benchmark::State& state)
{
    SetMemoryPooling(true);
    const String a(kText);
    const String b(kText);
    for (auto _ : state)
    {
        bool equal = a.EqualsString(b);
        benchmark::DoNotOptimize(equal);
        benchmark::ClobberMemory();
    }
}

void CompareReference(benchmark::State& state)
{
    const std::string a(kText);
    const std::string b(kText);
    for (auto _ : state)
    {
        bool equal = a == b;
        benchmark::DoNotOptimize(equal);
        benchmark::ClobberMemory();
    }
}

BENCHMARK(CopyOurs)->Name("StringCopy64/ours");
BENCHMARK(CopyReference)->Name("StringCopy64/reference_std_string");
BENCHMARK(CopyAndChangeOurs)->Name("StringCopyAndChange64/ours");
BENCHMARK(CopyAndChangeReference)->Name("StringCopyAndChange64/reference_std_string");
BENCHMARK(CompareOurs)->Name("StringCompare64/ours");
BENCHMARK(CompareReference)->Name("StringCompare64/reference_std_string");

} // namespace

// MemAlloc and MemFree (pooling on) against the runtime's malloc and free.
#include "common/Memory.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

namespace
{

// Runs the same allocation patterns over two interchangeable allocators. Pooled and Runtime offer
// the same pair of static functions, and the templates take one of them as A, so the calls are
// bound at compile time and the loops are otherwise identical. Single and Lifo use one block size
// per run, while Mixed replays the steps a Script worked out beforehand.
struct Pooled
{
    static void* Alloc(size_t size) { return MemAlloc(size); }
    static void Free(void* block) { MemFree(block); }
};

struct Runtime
{
    static void* Alloc(size_t size) { return std::malloc(size); }
    static void Free(void* block) { std::free(block); }
};

// One block at a time: taken and given back at once.
template <typename A> void Single(benchmark::State& state)
{
    SetMemoryPooling(true);
    const size_t size = size_t(state.range(0));
    for (auto _ : state)
    {
        void* block = A::Alloc(size);
        benchmark::DoNotOptimize(block);
        A::Free(block);
    }
}

// A batch of 64 blocks of one size, freed in reverse order.
template <typename A> void Lifo(benchmark::State& state)
{
    SetMemoryPooling(true);
    const size_t size = size_t(state.range(0));
    void* blocks[64];
    for (auto _ : state)
    {
        for (void*& block : blocks)
        {
            block = A::Alloc(size);
            benchmark::DoNotOptimize(block);
        }
        for (int i = 63; i >= 0; --i)
            A::Free(blocks[i]);
    }
    // One item is an allocation together with its free.
    state.SetItemsProcessed(state.iterations() * 64);
}

// Sizes from 16 to 3,840 bytes (small ones more often), up to 512 blocks
// alive, freed in random order: one fixed script for both allocators.
struct Script
{
    struct Step
    {
        uint32_t size; // 0: free the block in `slot`
        uint32_t slot;
    };
    std::vector<Step> steps;
    Script()
    {
        std::mt19937 random(12345);
        std::vector<uint32_t> live;
        std::vector<uint32_t> freeSlots;
        // Filled from 511 down to 0, so that back() hands out slot 0 first.
        for (uint32_t i = 0; i < 512; ++i)
            freeSlots.push_back(511 - i);
        for (int i = 0; i < 8192; ++i)
        {
            // With all slots free it must allocate, and with none free it must release; only in
            // between does a random draw decide. A release therefore always finds a live block,
            // and the modulo below never divides by zero.
            const bool allocate = freeSlots.size() == 512 || (!freeSlots.empty() && random() % 2 == 0);
            if (allocate)
            {
                const uint32_t slot = freeSlots.back();
                freeSlots.pop_back();
                const uint32_t bucket = random() % 8;
                // Five draws in eight give 16 to 128 bytes, two give 129 to 1,024 and one gives
                // 1,025 to 3,840. No size is 0, which is kept to mark a free.
                const uint32_t size = bucket < 5   ? 16 + random() % 113
                                      : bucket < 7 ? 129 + random() % 896
                                                   : 1025 + random() % 2816;
                steps.push_back({size, slot});
                live.push_back(slot);
            }
            else
            {
                const size_t pick = random() % live.size();
                steps.push_back({0, live[pick]});
                freeSlots.push_back(live[pick]);
                // The last entry fills the gap, so removal needs no shifting; the order of live
                // does not matter.
                live[pick] = live.back();
                live.pop_back();
            }
        }
        // Frees what is left, so every replay starts with no live blocks and none leak from one
        // iteration to the next.
        for (uint32_t slot : live)
            steps.push_back({0, slot});
    }
};

template <typename A> void Mixed(benchmark::State& state)
{
    SetMemoryPooling(true);
    // Each instantiation builds its own Script, but the fixed seed makes the steps equal.
    static const Script script;
    void* slots[512] = {};
    for (auto _ : state)
    {
        for (const Script::Step& step : script.steps)
        {
            if (step.size != 0)
            {
                slots[step.slot] = A::Alloc(step.size);
                benchmark::DoNotOptimize(slots[step.slot]);
            }
            else
                A::Free(slots[step.slot]);
        }
    }
    // Here an item is one step, either an allocation or a free, unlike in Lifo.
    state.SetItemsProcessed(state.iterations() * int64_t(script.steps.size()));
}

// Every size class at its block size.
void EverySizeClass(benchmark::internal::Benchmark* b)
{
    for (int size : {16, 32, 68, 128, 256, 512, 1024, 2204, 3840})
        b->Arg(size);
}

BENCHMARK(Single<Pooled>)->Name("MemAllocSingle/ours")->Apply(EverySizeClass);
BENCHMARK(Single<Runtime>)->Name("MemAllocSingle/reference_malloc")->Apply(EverySizeClass);
BENCHMARK(Lifo<Pooled>)->Name("MemAllocLifo/ours")->Apply(EverySizeClass);
BENCHMARK(Lifo<Runtime>)->Name("MemAllocLifo/reference_malloc")->Apply(EverySizeClass);
BENCHMARK(Mixed<Pooled>)->Name("MemAllocMixed/ours");
BENCHMARK(Mixed<Runtime>)->Name("MemAllocMixed/reference_malloc");

} // namespace

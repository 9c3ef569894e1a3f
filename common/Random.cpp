#include "common/Random.h"

#include <atomic>
#include <ctime>

namespace
{

std::atomic<uint32_t> randomState{1};

// Seeded once before main, as the game expects a fresh sequence each run.
const bool kSeededAtStart = []
{
    SeedRandom();
    return true;
}();

} // namespace

void SeedRandom()
{
    SeedRandom(uint32_t(std::time(nullptr)));
}

void SeedRandom(uint32_t seed)
{
    randomState.store(seed, std::memory_order_relaxed);
}

int RandomNext()
{
    // The event-wait thread draws numbers too: the step is one atomic update.
    uint32_t state = randomState.load(std::memory_order_relaxed);
    uint32_t next;
    do
    {
        next = state * 214013u + 2531011u;
    } while (!randomState.compare_exchange_weak(state, next, std::memory_order_relaxed));
    return int((next >> 16) & 0x7FFF);
}

int RandomIntFromSample(int sample, int n)
{
    if (sample == 32767)
        return n;
    return int(int64_t(sample) * (int64_t(n) + 1) / 32768);
}

int RandomInt(int n)
{
    return RandomIntFromSample(RandomNext(), n);
}

float RandomFloat()
{
    return float(RandomNext() / 32767.0);
}

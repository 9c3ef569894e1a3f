#pragma once
// The program's random numbers: a 15-bit linear congruential generator (0 to
// 32767, the range the scaling formulas below assume), shared by all threads.

#include <cstdint>

// Seeds from the time of day (done once at start-up).
void SeedRandom();
// Seeds with a fixed value, for reproducible runs in tests.
void SeedRandom(uint32_t seed);

// The next raw value, 0 to 32767.
int RandomNext();

// An integer from 0 to n inclusive.
int RandomInt(int n);

// A float from 0 to 1 inclusive.
float RandomFloat();

// The scaling of RandomInt applied to a raw value `sample` (0 to 32767).
int RandomIntFromSample(int sample, int n);

#pragma once
// XTEA block cipher (64-bit blocks, 128-bit key, 32 cycles) used to encipher
// saved games and the high-score table. Blocks and key words are little-endian.

#include <cstdint>

struct XteaKey
{
    uint32_t k[4];
};

void XteaEncipherBlock(uint8_t block[8], const XteaKey& key);
void XteaDecipherBlock(uint8_t block[8], const XteaKey& key);

// Whole 8-byte blocks from the start, in place; a tail of 1 to 7 bytes stays as
// it is.
void XteaEncipherBuffer(void* buffer, int length, const XteaKey& key);
// Returns the number of blocks deciphered.
int XteaDecipherBuffer(void* buffer, int length, const XteaKey& key);

// The same with the program's stream key.
void XteaEncipherWithProgramKey(void* buffer, int length);
int XteaDecipherWithProgramKey(void* buffer, int length);

// The program's stream key. It comes from the "StreamKey" setting of section
// "Korvanta" in the program's INI file (32 hex digits, the key's 16 bytes in
// order), read on first use; a missing or malformed setting means the default.
const XteaKey& GetProgramStreamKey();
// The built-in default key.
const XteaKey& GetDefaultStreamKey();
// Replaces the program key for the rest of the process (tests, tools).
void SetProgramStreamKey(const XteaKey& key);
// The key a "StreamKey" setting stands for: the parsed key, or the default
// when the text is empty or malformed (a malformed one is noted in the error
// log).
XteaKey StreamKeyFromSetting(const char* text);
// 32 hex digits -> key; false (key unchanged) when the text is not exactly
// that.
bool ParseStreamKey(const char* text, XteaKey& key);

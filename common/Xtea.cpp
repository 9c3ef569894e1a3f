/*
 * Enciphers and deciphers buffers in place with XTEA in 8-byte blocks, and supplies the program's
 * key. Buffer calls go to ProcessBlocks, which takes four blocks at a time and leaves the rest to
 * the single-block functions. The variants without a key parameter use GetProgramStreamKey, which
 * reads the setting on first use and keeps the result. A key given to SetProgramStreamKey takes
 * the setting's place.
 */
#include "common/Xtea.h"

#include "common/Errors.h"
#include "common/String.h"
#include "platform/system/Ascii.h"
#include "platform/system/Ini.h"

#include <cstring>
#include <mutex>
#include <string>

namespace
{

// Both directions depend on these two constants; changing either makes data enciphered earlier
// unreadable.
constexpr uint32_t kDelta = 0x9E3779B9u;
constexpr int kCycles = 32;

// The bytes 3A 7C 19 E5 8D 02 F4 6B C1 59 7E 38 64 B0 A2 DF.
constexpr XteaKey kDefaultKey = {{0xE5197C3Au, 0x6BF4028Du, 0x387E59C1u, 0xDFA2B064u}};

inline uint32_t Load32(const uint8_t* p)
{
    // Little-endian on any processor: 01 02 03 04 gives 0x04030201. Each byte is widened first,
    // since a promoted int shifted by 24 could reach the sign bit.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline void Store32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

inline void Encipher(uint32_t& v0, uint32_t& v1, const uint32_t* k)
{
    uint32_t sum = 0;
    for (int i = 0; i < kCycles; ++i)
    {
        // The order matters: v0 changes first, sum advances, then v1 is mixed from the new v0.
        v0 += (((v1 << 4) ^ (v1 >> 5)) + v1) ^ (sum + k[sum & 3]);
        sum += kDelta;
        v1 += (((v0 << 4) ^ (v0 >> 5)) + v0) ^ (sum + k[(sum >> 11) & 3]);
    }
}

inline void Decipher(uint32_t& v0, uint32_t& v1, const uint32_t* k)
{
    // Starts at the sum where Encipher ends, 32 x 0x9E3779B9 modulo 2^32 = 0xC6EF3720, and undoes
    // its steps in reverse, v1 before v0.
    uint32_t sum = kDelta * kCycles;
    for (int i = 0; i < kCycles; ++i)
    {
        v1 -= (((v0 << 4) ^ (v0 >> 5)) + v0) ^ (sum + k[(sum >> 11) & 3]);
        sum -= kDelta;
        v0 -= (((v1 << 4) ^ (v1 >> 5)) + v1) ^ (sum + k[sum & 3]);
    }
}

// The setting's text, or empty when absent. A longer buffer than the 32 digits
// lets an over-long value show up as malformed instead of being cut to fit.
std::string ReadStreamKeySetting()
{
    return platform::ReadProfileString(platform::ProgramIniPath(), "Korvanta", "StreamKey", "", 64);
}

struct ProgramKey
{
    std::once_flag loaded;
    XteaKey key = kDefaultKey;
    bool overridden = false;
};

ProgramKey& TheProgramKey()
{
    static ProgramKey state;
    return state;
}

} // namespace

void XteaEncipherBlock(uint8_t block[8], const XteaKey& key)
{
    uint32_t v0 = Load32(block), v1 = Load32(block + 4);
    Encipher(v0, v1, key.k);
    Store32(block, v0);
    Store32(block + 4, v1);
}

void XteaDecipherBlock(uint8_t block[8], const XteaKey& key)
{
    uint32_t v0 = Load32(block), v1 = Load32(block + 4);
    Decipher(v0, v1, key.k);
    Store32(block, v0);
    Store32(block + 4, v1);
}

// Four independent blocks at a time: each block is one long dependency chain,
// so interleaving them keeps the processor busy.
template <bool kEncipher> static void ProcessBlocks(uint8_t* p, int blocks, const XteaKey& key)
{
    constexpr int kLanes = 4;
    // Ten blocks make two rounds here and leave two for the loop at the end, with the same result
    // as ten single-block calls.
    for (; blocks >= kLanes; blocks -= kLanes, p += 8 * kLanes)
    {
        uint32_t v0[kLanes], v1[kLanes];
        for (int l = 0; l < kLanes; ++l)
        {
            v0[l] = Load32(p + 8 * l);
            v1[l] = Load32(p + 8 * l + 4);
        }
        const uint32_t* k = key.k;
        if constexpr (kEncipher)
        {
            uint32_t sum = 0;
            for (int i = 0; i < kCycles; ++i)
            {
                // The value depends on sum and the key alone, so it serves all four lanes.
                uint32_t a = sum + k[sum & 3];
                for (int l = 0; l < kLanes; ++l)
                    v0[l] += (((v1[l] << 4) ^ (v1[l] >> 5)) + v1[l]) ^ a;
                sum += kDelta;
                uint32_t b = sum + k[(sum >> 11) & 3];
                for (int l = 0; l < kLanes; ++l)
                    v1[l] += (((v0[l] << 4) ^ (v0[l] >> 5)) + v0[l]) ^ b;
            }
        }
        else
        {
            uint32_t sum = kDelta * kCycles;
            for (int i = 0; i < kCycles; ++i)
            {
                uint32_t b = sum + k[(sum >> 11) & 3];
                for (int l = 0; l < kLanes; ++l)
                    v1[l] -= (((v0[l] << 4) ^ (v0[l] >> 5)) + v0[l]) ^ b;
                sum -= kDelta;
                uint32_t a = sum + k[sum & 3];
                for (int l = 0; l < kLanes; ++l)
                    v0[l] -= (((v1[l] << 4) ^ (v1[l] >> 5)) + v1[l]) ^ a;
            }
        }
        for (int l = 0; l < kLanes; ++l)
        {
            Store32(p + 8 * l, v0[l]);
            Store32(p + 8 * l + 4, v1[l]);
        }
    }
    for (; blocks > 0; --blocks, p += 8)
    {
        if constexpr (kEncipher)
            XteaEncipherBlock(p, key);
        else
            XteaDecipherBlock(p, key);
    }
}

void XteaEncipherBuffer(void* buffer, int length, const XteaKey& key)
{
    // A length of 20 gives 2 blocks and leaves the last 4 bytes as they were; below 8, nothing
    // changes.
    if (length >= 8)
        ProcessBlocks<true>(static_cast<uint8_t*>(buffer), length / 8, key);
}

int XteaDecipherBuffer(void* buffer, int length, const XteaKey& key)
{
    // Clamped so that a negative length returns 0 blocks. The result counts blocks, not bytes.
    int blocks = length > 0 ? length / 8 : 0;
    ProcessBlocks<false>(static_cast<uint8_t*>(buffer), blocks, key);
    return blocks;
}

void XteaEncipherWithProgramKey(void* buffer, int length)
{
    XteaEncipherBuffer(buffer, length, GetProgramStreamKey());
}

int XteaDecipherWithProgramKey(void* buffer, int length)
{
    return XteaDecipherBuffer(buffer, length, GetProgramStreamKey());
}

bool ParseStreamKey(const char* text, XteaKey& key)
{
    if (!text || std::strlen(text) != 32)
        return false;
    // All digits are decoded before key is touched, so a malformed text leaves it as it was.
    // StreamKeyFromSetting relies on this to keep its default.
    uint8_t bytes[16];
    for (int i = 0; i < 16; ++i)
    {
        int hi = platform::HexDigit(text[2 * i]), lo = platform::HexDigit(text[2 * i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        bytes[i] = uint8_t(hi << 4 | lo);
    }
    for (int i = 0; i < 4; ++i)
        key.k[i] = Load32(bytes + 4 * i);
    return true;
}

XteaKey StreamKeyFromSetting(const char* text)
{
    XteaKey key = kDefaultKey;
    // A null or empty text keeps the default without a log entry.
    if (text && *text && !ParseStreamKey(text, key))
    {
        // The text itself stays out of the log: it is meant to be a secret.
        AppendErrorLog(String("Malformed StreamKey in ") + platform::ProgramIniPath().c_str() +
                       " (32 hex digits expected): the default stream key is used");
    }
    return key;
}

const XteaKey& GetDefaultStreamKey()
{
    return kDefaultKey;
}

const XteaKey& GetProgramStreamKey()
{
    ProgramKey& state = TheProgramKey();
    // The first caller loads the key while others arriving meanwhile wait. Later calls skip the
    // load, so editing the setting during a run has no effect.
    std::call_once(state.loaded,
                   [&state]
                   {
                       if (state.overridden)
                           return;
                       // The setting keeps the default when absent or malformed, so saves stay
                       // readable.
                       state.key = StreamKeyFromSetting(ReadStreamKeySetting().c_str());
                   });
    // Refers to the stored key itself, so a later SetProgramStreamKey shows through references
    // already handed out.
    return state.key;
}

void SetProgramStreamKey(const XteaKey& key)
{
    ProgramKey& state = TheProgramKey();
    state.overridden = true;
    state.key = key;
    // Uses up the flag, so a later GetProgramStreamKey does not load the setting over this key. If
    // the load has already run, this does nothing.
    std::call_once(state.loaded, [] {});
}

#pragma once
// The definition tokenizer's internals, shared by the tokenizer and the
// readers: the character classes, the word-at-a-time whitespace scan and the
// stream's inline look-ahead into its buffer.

#include "common/Stream.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace definition
{

// Character classes of the tokenizer, one table lookup per byte.
enum : uint8_t
{
    kWhitespace = 1,   // 1..32 and every byte with its high bit set
    kBareEnd = 2,      // zero , = space tab CR LF
    kSeparatorEnd = 4, // zero space tab CR LF
    kLetter = 8,       // ASCII letters
};

constexpr std::array<uint8_t, 256> MakeClasses()
{
    std::array<uint8_t, 256> t{};
    for (int c = 0; c < 256; ++c)
    {
        uint8_t k = 0;
        if ((c >= 1 && c <= 32) || c >= 128)
            k |= kWhitespace;
        if (c == 0 || c == ',' || c == '=' || c == ' ' || c == '\t' || c == '\r' || c == '\n')
            k |= kBareEnd;
        if (c == 0 || c == ' ' || c == '\t' || c == '\r' || c == '\n')
            k |= kSeparatorEnd;
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
            k |= kLetter;
        t[size_t(c)] = k;
    }
    return t;
}

inline constexpr std::array<uint8_t, 256> kClasses = MakeClasses();

inline bool Is(char c, uint8_t classes)
{
    return (kClasses[uint8_t(c)] & classes) != 0;
}

inline bool IsWhitespace(char c)
{
    return Is(c, kWhitespace);
}

inline bool IsAsciiLetter(char c)
{
    return Is(c, kLetter);
}

inline bool EndsBareToken(char c)
{
    return Is(c, kBareEnd);
}

inline bool EndsBareSeparatorToken(char c)
{
    return Is(c, kSeparatorEnd);
}

// Bit 7 of each byte of the result is set for the bytes of `word` that are not
// whitespace: a high bit marks whitespace, and so does 1..32 below it, where
// +127 sets bit 7 from 1 up and +95 from 33 up.
inline uint64_t NonWhitespaceBytes(uint64_t word)
{
    constexpr uint64_t kHigh = 0x8080808080808080ull, kLow = 0x7F7F7F7F7F7F7F7Full;
    uint64_t low = word & kLow;
    uint64_t whitespace = (word | ((low + kLow) & ~(low + 0x5F5F5F5F5F5F5F5Full))) & kHigh;
    return ~whitespace & kHigh;
}

// The first byte of [p, e) that is not whitespace (or e), eight bytes at a time.
inline const char* SkipWhitespaceRun(const char* p, const char* e)
{
    while (e - p >= 8)
    {
        uint64_t word;
        std::memcpy(&word, p, 8);
        if (uint64_t other = definition::NonWhitespaceBytes(word))
            return p + std::countr_zero(other) / 8;
        p += 8;
    }
    while (p < e && IsWhitespace(*p))
        ++p;
    return p;
}

// Copies a token's text, turning \" and \\ back into " and \; returns the
// length written (a zero follows).
int CopyUnescaped(char* out, const char* text, int length);

// Bytes taken by a number run of `length` bytes: the run and a "px" right after it.
inline int WithUnit(const char* w, int length, int count)
{
    if (length + 2 <= count && (w[length] == 'p' || w[length] == 'P') &&
        (w[length + 1] == 'x' || w[length + 1] == 'X'))
        return length + 2;
    return length;
}

// How a key compares with the bytes at a position.
enum class KeyMatch
{
    None,    // different bytes, or a letter after a key that begins with one
    Whole,   // the key, to be consumed
    TooLong, // the key runs past the bytes compared: ask the general form
};

// Compares `key` with the bytes from `p` up to `end` (which hold at least 64
// bytes unless the data ends there); `length` is the key's length on a match.
KeyMatch MatchKeyAt(const char* p, const char* end, const char* key, int& length);

} // namespace definition

inline const char* Stream::PeekWindow(int n, int& count)
{
    // Most peeks fall inside the buffered data.
    if (bufferPosition >= 0 && buffered && reading)
    {
        int available = filled - bufferPosition;
        if (available >= n || rawDone)
        {
            count = std::min(n, available);
            return buffer + bufferPosition;
        }
    }
    return PeekWindowSlow(n, count);
}

inline void Stream::SkipWhitespaceInline()
{
    // Inside the buffered data, eight bytes at once and without a call; the
    // general form handles longer runs and block ends.
    if (bufferPosition >= 0 && filled - bufferPosition >= 8 && buffered && reading)
    {
        uint64_t word;
        std::memcpy(&word, buffer + bufferPosition, 8);
        if (uint64_t other = definition::NonWhitespaceBytes(word))
        {
            bufferPosition += std::countr_zero(other) / 8;
            return;
        }
    }
    SkipWhitespace();
}

inline const char* Stream::FastSkip(int need, const char*& limit)
{
    if (bufferPosition < 0 || !buffered || !reading || filled - bufferPosition < 8)
        return nullptr;
    const char* p = buffer + bufferPosition;
    uint64_t word;
    std::memcpy(&word, p, 8);
    uint64_t other = definition::NonWhitespaceBytes(word);
    if (!other)
        return nullptr;
    p += std::countr_zero(other) / 8;
    limit = buffer + filled;
    if (limit - p < need && !rawDone)
        return nullptr;
    return p;
}

inline void Stream::ConsumeFrom(const char* start, int n)
{
    if (buffered)
        bufferPosition = int(start - buffer) + n;
    else
        RawSkip(n);
}

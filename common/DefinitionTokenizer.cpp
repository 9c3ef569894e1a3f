#include "common/DefinitionTokenizer.h"

#include <algorithm>
#include <cstring>

using namespace definition;

bool Stream::SkipWhitespace()
{
    if (buffered && reading)
    {
        // Straight over the buffer, refilling when a run reaches its end.
        for (;;)
        {
            if (bufferPosition < 0 || bufferPosition >= filled)
            {
                if (rawDone && bufferPosition >= 0)
                    return true;
                FillBuffer(false);
                if (Available() <= 0)
                    return true;
            }
            const char* p = buffer + bufferPosition;
            const char* e = buffer + filled;
            p = SkipWhitespaceRun(p, e);
            bufferPosition = int(p - buffer);
            if (p < e)
                return true;
        }
    }
    for (;;)
    {
        int count = 0;
        const char* window = PeekWindow(255, count);
        int i = 0;
        while (i < count && IsWhitespace(window[i]))
            ++i;
        if (i > 0)
            Consume(i);
        if (i < 255)
            return true;
    }
}

// Finds the token at the current position (whitespace already skipped) inside a
// window of `size` - 1 bytes of text: its bytes start at `start` and run for
// `length`; `consumed` bytes belong to it in the stream (quotes included);
// `escaped` tells whether its text holds backslash pairs still to be undone.
bool Stream::ScanToken(int size, const char*& start, int& length, int& consumed, bool& escaped)
{
    escaped = false;
    if (size < 1)
        return false;
    int count = 0;
    // Room for the opening quote, size - 1 bytes of text and the closing quote.
    const char* w = PeekWindow(size + 1, count);
    if (count == 0 || w[0] == 0)
        return false;
    if (w[0] == '"')
    {
        for (int i = 1; i < count; ++i)
        {
            char c = w[i];
            if (c == 0)
                return false;
            if (c == '"')
            {
                start = w + 1;
                length = i - 1;
                consumed = i + 1;
                return true;
            }
            if (c == '\\')
            {
                if (i + 1 >= count || w[i + 1] == 0)
                    return false;
                escaped = true;
                ++i;
            }
        }
        // The closing quote lies beyond the window (or the data ended): refuse
        // rather than resume in the middle of the text.
        return false;
    }
    int limit = std::min(count, size - 1);
    int i = 0;
    if (w[0] == ',' || w[0] == '=')
        while (i < limit && !EndsBareSeparatorToken(w[i]))
            ++i;
    else
        while (i < limit && !EndsBareToken(w[i]))
            ++i;
    if (i == 0)
        return false;
    start = w;
    length = i;
    consumed = i;
    return true;
}

int definition::CopyUnescaped(char* out, const char* text, int length)
{
    int n = 0;
    for (int i = 0; i < length; ++i)
    {
        char c = text[i];
        if (c == '\\' && i + 1 < length && (text[i + 1] == '"' || text[i + 1] == '\\'))
            c = text[++i];
        out[n++] = c;
    }
    out[n] = 0;
    return n;
}

bool Stream::ReadToken(char* out, int size)
{
    if (size < 1)
        return false;
    out[0] = 0;
    SkipWhitespaceInline();
    const char* start = nullptr;
    int length = 0, consumed = 0;
    bool escaped = false;
    if (!ScanToken(size, start, length, consumed, escaped))
        return false;
    if (escaped)
        CopyUnescaped(out, start, length);
    else
    {
        std::memcpy(out, start, size_t(length));
        out[length] = 0;
    }
    Consume(consumed);
    return true;
}

// The number token at the current position: `length` number characters from
// `start`, and the bytes it takes from the stream ("px" included).
bool Stream::NumberWindow(int size, const char*& window, int& count)
{
    if (!textMode || size < 1)
        return false;
    const char* windowEnd;
    if (const char* p = FastSkip(size, windowEnd))
    {
        window = p;
        count = int(std::min<ptrdiff_t>(size - 1, windowEnd - p));
        return true;
    }
    SkipWhitespace();
    window = PeekWindow(size - 1, count);
    return true;
}

bool Stream::ScanNumber(int size, const char*& start, int& length, int& consumed)
{
    const char* w;
    int count = 0;
    if (!NumberWindow(size, w, count))
        return false;
    int i = NumberRunLength(w, count);
    if (i == 0)
    {
        ConsumeFrom(w, 0);
        return false;
    }
    start = w;
    length = i;
    consumed = WithUnit(w, i, count);
    return true;
}

bool Stream::ReadNumberToken(char* out, int size)
{
    if (size < 1)
        return false;
    out[0] = 0;
    const char* start = nullptr;
    int length = 0, consumed = 0;
    if (!ScanNumber(size, start, length, consumed))
        return false;
    std::memcpy(out, start, size_t(length));
    out[length] = 0;
    Consume(consumed);
    return true;
}

// Keys of up to this many bytes are compared straight in the buffer.
static constexpr int kFastKey = 64;

KeyMatch definition::MatchKeyAt(const char* p, const char* end, const char* key, int& length)
{
    int i = 0;
    for (; key[i] != 0; ++i)
    {
        if (i == kFastKey - 1)
            return KeyMatch::TooLong;
        if (p + i >= end || p[i] != key[i])
            return KeyMatch::None;
    }
    char after = p + i < end ? p[i] : ' ';
    if (i > 0 && IsAsciiLetter(key[0]) && IsAsciiLetter(after))
        return KeyMatch::None;
    length = i;
    return KeyMatch::Whole;
}

bool Stream::MatchKeyword(const char* text, bool skipWhitespace)
{
    const char* windowEnd;
    if (const char* p = skipWhitespace ? FastSkip(kFastKey, windowEnd) : nullptr)
    {
        // Whitespace, key and the byte after it all lie in the buffer: one pass, one store.
        int length = 0;
        KeyMatch match = MatchKeyAt(p, windowEnd, text, length);
        if (match != KeyMatch::TooLong)
        {
            ConsumeFrom(p, match == KeyMatch::Whole ? length : 0);
            return match == KeyMatch::Whole;
        }
        ConsumeFrom(p, 0); // a long key: the general form below
        skipWhitespace = false;
    }
    if (skipWhitespace)
        SkipWhitespaceInline();
    if (text[0] != 0 && text[1] == 0 && bufferPosition >= 0 && bufferPosition + 1 < filled && buffered &&
        reading)
    {
        // One-byte keywords ("=", "(", ",", "x", "{", ...) straight from the buffer.
        const char* p = buffer + bufferPosition;
        if (p[0] != text[0] || (IsAsciiLetter(text[0]) && IsAsciiLetter(p[1])))
            return false;
        ++bufferPosition;
        return true;
    }
    // Keys are short: compare inside one window without measuring the key first.
    constexpr int kWindow = 128;
    int count = 0;
    const char* w = PeekWindow(kWindow, count);
    int length = 0;
    while (text[length] != 0)
    {
        if (length >= count)
            return count == kWindow && MatchLongKeyword(text);
        if (w[length] != text[length])
            return false;
        ++length;
    }
    if (length == count && count == kWindow)
        return MatchLongKeyword(text); // the byte after lies beyond this window
    char after = count > length ? w[length] : ' ';
    if (length > 0 && IsAsciiLetter(text[0]) && IsAsciiLetter(after))
        return false;
    Consume(length);
    return true;
}

bool Stream::MatchLongKeyword(const char* text)
{
    int length = int(std::strlen(text));
    int count = 0;
    const char* w = PeekWindow(length + 1, count);
    if (count < length || std::memcmp(w, text, size_t(length)) != 0)
        return false;
    char after = count > length ? w[length] : ' ';
    if (IsAsciiLetter(text[0]) && IsAsciiLetter(after))
        return false;
    Consume(length);
    return true;
}

bool Stream::MatchLiteral(const char* text, int length, bool skipWhitespace)
{
    if (length < 0)
        return false;
    if (skipWhitespace)
        SkipWhitespace();
    int count = 0;
    const char* w = PeekWindow(length, count);
    if (count < length || std::memcmp(w, text, size_t(length)) != 0)
        return false;
    Consume(length);
    return true;
}

bool Stream::MatchKey(const char* key)
{
    const char* windowEnd;
    if (const char* p = FastSkip(kFastKey, windowEnd))
    {
        // Key, whitespace and "=" in one pass over the buffer.
        int length = 0;
        KeyMatch match = MatchKeyAt(p, windowEnd, key, length);
        if (match == KeyMatch::None)
        {
            ConsumeFrom(p, 0);
            return false;
        }
        if (match == KeyMatch::Whole)
        {
            const char* q = SkipWhitespaceRun(p + length, windowEnd);
            if (q < windowEnd || rawDone)
            {
                bool equals = q < windowEnd && *q == '=';
                ConsumeFrom(q, equals ? 1 : 0);
                return equals;
            }
            ConsumeFrom(p, length);
            return MatchKeyword("=", true);
        }
        ConsumeFrom(p, 0);
    }
    return MatchKeyword(key, true) && MatchKeyword("=", true);
}

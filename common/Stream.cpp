#include "common/Stream.h"

#include "common/Xtea.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <zlib.h>

static_assert(std::endian::native == std::endian::little, "binary definitions are little-endian");

namespace
{

// Whitespace between tokens: 1..32 and every byte with its high bit set.
inline bool IsWhitespace(char c)
{
    return c <= 32 && c != 0;
}

inline bool IsAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

inline bool EndsBareToken(char c)
{
    return c == 0 || c == ',' || c == '=' || c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

inline bool EndsBareSeparatorToken(char c)
{
    return c == 0 || c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool EqualsNoCase(const char* a, const char* b)
{
    for (; *a && *b; ++a, ++b)
    {
        char x = *a, y = *b;
        if (x >= 'A' && x <= 'Z')
            x = char(x + 32);
        if (y >= 'A' && y <= 'Z')
            y = char(y + 32);
        if (x != y)
            return false;
    }
    return *a == *b;
}

// Decimal exponent of the leading digit of a number text (sign already taken),
// used only to tell an overflow from an underflow.
long EstimateDecimalExponent(const char* s)
{
    long position = 0;
    bool seenNonZero = false;
    long leadingFractionZeros = 0;
    while (*s >= '0' && *s <= '9')
    {
        if (*s != '0' || seenNonZero)
        {
            seenNonZero = true;
            if (position < 100000)
                ++position;
        }
        ++s;
    }
    long exponent = seenNonZero ? position - 1 : 0;
    if (*s == '.')
    {
        ++s;
        if (!seenNonZero)
        {
            while (*s == '0')
            {
                if (leadingFractionZeros < 100000)
                    ++leadingFractionZeros;
                ++s;
            }
            exponent = -(leadingFractionZeros + 1);
        }
        while (*s >= '0' && *s <= '9')
            ++s;
    }
    if (*s == 'e' || *s == 'E')
    {
        ++s;
        bool negative = false;
        if (*s == '+' || *s == '-')
            negative = *s++ == '-';
        long e = 0;
        while (*s >= '0' && *s <= '9')
        {
            if (e < 100000)
                e = e * 10 + (*s - '0');
            ++s;
        }
        exponent += negative ? -e : e;
    }
    return exponent;
}

inline float ToFloat(double d)
{
    if (d > FLT_MAX)
        return std::numeric_limits<float>::infinity();
    if (d < -FLT_MAX)
        return -std::numeric_limits<float>::infinity();
    return float(d);
}

} // namespace

int ParseIntPrefix(const char* text)
{
    const char* s = text;
    while (*s == ' ' || (*s >= '\t' && *s <= '\r'))
        ++s;
    bool negative = false;
    if (*s == '+' || *s == '-')
        negative = *s++ == '-';
    int64_t v = 0;
    const int64_t limit = int64_t(std::numeric_limits<int>::max()) + 1;
    while (*s >= '0' && *s <= '9')
    {
        v = v * 10 + (*s++ - '0');
        if (v > limit)
            v = limit;
    }
    if (negative)
        v = -v;
    return int(std::clamp<int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

double ParseFloatPrefix(const char* text)
{
    const char* s = text;
    while (*s == ' ' || (*s >= '\t' && *s <= '\r'))
        ++s;
    bool negative = false;
    if (*s == '+' || *s == '-')
        negative = *s++ == '-';
    double zero = negative ? -0.0 : 0.0;
    if (!((*s >= '0' && *s <= '9') || *s == '.'))
        return zero;
    const char* end = s + std::strlen(s);
    double value = 0;
    auto result = std::from_chars(s, end, value, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range)
        value = EstimateDecimalExponent(s) < 0 ? 0.0 : HUGE_VAL;
    else if (result.ec != std::errc())
        return zero;
    return negative ? -value : value;
}

int FormatInt(char* buffer, int value)
{
    auto result = std::to_chars(buffer, buffer + 63, value);
    *result.ptr = 0;
    return int(result.ptr - buffer);
}

int FormatFloat(char* buffer, float value)
{
    auto result = std::to_chars(buffer, buffer + 63, double(value), std::chars_format::fixed, 6);
    if (result.ec != std::errc())
    {
        buffer[0] = 0;
        return 0;
    }
    *result.ptr = 0;
    return int(result.ptr - buffer);
}

// ---------------------------------------------------------------- construction

Stream::Stream() = default;

Stream::Stream(const String& path, bool textMode, bool buffered, bool enciphered)
    : path_(path), textMode_(textMode), enciphered_(enciphered), buffered_(buffered || enciphered)
{
}

Stream::~Stream()
{
    std::free(buffer_);
    std::free(scratch_);
}

// ---------------------------------------------------------------- opening and
// closing

bool Stream::Open(const String& path, bool forReading)
{
    if (IsOpen())
        Close();
    path_ = path;
    return forReading ? OpenRead() : OpenWrite();
}

bool Stream::OpenWithMode(const String& path, bool forReading, bool textMode)
{
    if (IsOpen())
        Close();
    path_ = path;
    textMode_ = textMode;
    return forReading ? OpenRead() : OpenWrite();
}

bool Stream::OpenRead()
{
    ResetBuffer();
    reading_ = true;
    return RawOpenRead();
}

bool Stream::OpenWrite()
{
    ResetBuffer();
    reading_ = false;
    return RawOpenWrite();
}

bool Stream::Close()
{
    bool flushed = true;
    if (!reading_ && IsOpen())
        flushed = FlushPending(true);
    ResetBuffer();
    bool closed = RawClose();
    return flushed && closed;
}

bool Stream::SetTextMode(bool textMode)
{
    if (IsOpen())
        return true;
    textMode_ = textMode;
    return false;
}

int Stream::GetSize()
{
    int size = RawGetSize();
    if (buffered_)
        end_ = size;
    return size;
}

bool Stream::AtEnd() const
{
    if (!buffered_)
        return RawIsEof();
    int position = blockOffset_ < 0 ? 0 : blockOffset_ + std::max(bufferPosition_, 0);
    return end_ >= 0 && position == end_;
}

// ---------------------------------------------------------------- buffer

void Stream::ResetBuffer()
{
    std::free(buffer_);
    buffer_ = nullptr;
    blockOffset_ = -1;
    bufferPosition_ = -1;
    end_ = -1;
    filled_ = 0;
    nextStart_ = 0;
    pendingSkip_ = 0;
    rawDone_ = false;
}

int Stream::Available() const
{
    if (!buffer_ || bufferPosition_ < 0)
        return 0;
    return filled_ - bufferPosition_;
}

int Stream::ReadIntoBuffer(int at, int count)
{
    int got = RawRead(buffer_ + at, count);
    if (got < 0)
        got = 0;
    // The stream was enciphered from file offset 0 in whole 8-byte units; every
    // read here starts on a unit boundary, so whole units decipher in place.
    if (enciphered_)
        XteaDecipherWithProgramKey(buffer_ + at, got);
    if (got < count)
    {
        rawDone_ = true;
        end_ = blockOffset_ + at + got;
    }
    return got;
}

void Stream::FillBuffer(bool topUp)
{
    if (!buffer_)
    {
        buffer_ = static_cast<char*>(std::malloc(kBlockSize));
        if (!buffer_)
            throw std::bad_alloc();
        bufferPosition_ = -1;
    }
    if (bufferPosition_ < 0)
    {
        blockOffset_ = nextStart_;
        bufferPosition_ = 0;
        filled_ = ReadIntoBuffer(0, kBlockSize);
        bufferPosition_ = std::min(pendingSkip_, filled_);
        pendingSkip_ = 0;
        return;
    }
    if (rawDone_)
        return;
    if (bufferPosition_ >= filled_)
    {
        blockOffset_ += filled_;
        bufferPosition_ = 0;
        filled_ = ReadIntoBuffer(0, kBlockSize);
        return;
    }
    if (!topUp)
        return;
    int available = filled_ - bufferPosition_;
    std::memmove(buffer_, buffer_ + bufferPosition_, size_t(available));
    blockOffset_ += bufferPosition_;
    bufferPosition_ = 0;
    int want = kBlockSize - available;
    // Keep the file position on a unit boundary so that later reads stay aligned.
    if (enciphered_)
        want &= ~7;
    filled_ = available + ReadIntoBuffer(available, want);
}

int Stream::ReadBytes(void* destination, int n)
{
    if (n <= 0)
        return 0;
    if (!buffered_)
        return std::max(RawRead(destination, n), 0);
    if (!reading_)
        return 0;
    char* out = static_cast<char*>(destination);
    int copied = 0;
    FillBuffer(false);
    while (copied < n)
    {
        int available = Available();
        if (available <= 0)
        {
            if (rawDone_)
                break;
            FillBuffer(false);
            available = Available();
            if (available <= 0)
                break;
        }
        int take = std::min(available, n - copied);
        std::memcpy(out + copied, buffer_ + bufferPosition_, size_t(take));
        bufferPosition_ += take;
        copied += take;
    }
    return copied;
}

const char* Stream::PeekWindow(int n, int& count)
{
    if (!buffered_)
    {
        if (!scratch_)
        {
            scratch_ = static_cast<char*>(std::malloc(kScratchSize));
            if (!scratch_)
                throw std::bad_alloc();
        }
        count = std::max(RawPeek(scratch_, std::min(n, kScratchSize)), 0);
        return scratch_;
    }
    if (!reading_)
    {
        count = 0;
        return "";
    }
    n = std::min(n, kBlockSize);
    FillBuffer(false);
    if (Available() < n && !rawDone_)
        FillBuffer(true);
    count = std::min(n, Available());
    return buffer_ + bufferPosition_;
}

void Stream::Consume(int n)
{
    if (buffered_)
        bufferPosition_ += n;
    else
        RawSkip(n);
}

int Stream::PeekBytes(void* destination, int n)
{
    if (n <= 0)
        return 0;
    if (!buffered_)
    {
        if (destination)
            return std::max(RawPeek(destination, n), 0);
        char* temporary = static_cast<char*>(std::malloc(size_t(n)));
        if (!temporary)
            throw std::bad_alloc();
        int count = std::max(RawPeek(temporary, n), 0);
        std::free(temporary);
        return count;
    }
    int count = 0;
    const char* window = PeekWindow(n, count);
    if (destination && count > 0)
        std::memcpy(destination, window, size_t(count));
    return count;
}

bool Stream::Skip(int n)
{
    if (n <= 0)
        return n == 0;
    if (!buffered_)
        return RawSkip(n);
    while (n > 0)
    {
        int step = std::min(n, kBlockSize);
        int count = PeekBytes(nullptr, step);
        bufferPosition_ += count;
        if (count != step)
            return false;
        n -= step;
    }
    return true;
}

bool Stream::WriteBytes(const void* source, int n)
{
    if (n <= 0)
        return n == 0;
    if (!buffered_)
        return RawWrite(source, n);
    if (reading_)
        return false;
    const char* in = static_cast<const char*>(source);
    while (n > 0)
    {
        if (!buffer_)
        {
            buffer_ = static_cast<char*>(std::malloc(kBlockSize));
            if (!buffer_)
                throw std::bad_alloc();
            filled_ = 0;
        }
        int take = std::min(n, kBlockSize - filled_);
        std::memcpy(buffer_ + filled_, in, size_t(take));
        filled_ += take;
        in += take;
        n -= take;
        if (filled_ == kBlockSize && !FlushPending(false))
            return false;
    }
    return true;
}

bool Stream::FlushPending(bool final)
{
    if (!buffered_ || reading_ || !buffer_ || filled_ == 0)
        return true;
    // Mid-stream an enciphered stream writes whole units only, so that the file
    // stays enciphered in units aligned to offset 0; the tail waits for more.
    int count = enciphered_ && !final ? filled_ & ~7 : filled_;
    if (count == 0)
        return true;
    if (enciphered_)
        XteaEncipherWithProgramKey(buffer_, count);
    if (!RawWrite(buffer_, count))
    {
        if (enciphered_)
            XteaDecipherWithProgramKey(buffer_, count);
        return false;
    }
    filled_ -= count;
    std::memmove(buffer_, buffer_ + count, size_t(filled_));
    return true;
}

bool Stream::Flush()
{
    return FlushPending(false);
}

bool Stream::Seek(int position)
{
    if (position < 0)
        return false;
    if (!buffered_)
        return RawSeek(position);
    if (!reading_)
    {
        if (!FlushPending(true))
            return false;
        return RawSeek(position);
    }
    int aligned = enciphered_ ? position & ~7 : position;
    if (!RawSeek(aligned))
        return false;
    ResetBuffer();
    nextStart_ = aligned;
    pendingSkip_ = position - aligned;
    return true;
}

uint32_t Stream::ComputeCrc32()
{
    return UpdateCrc32(uint32_t(crc32(0L, Z_NULL, 0)));
}

uint32_t Stream::UpdateCrc32(uint32_t start)
{
    if (!OpenRead())
        return start;
    uLong crc = start;
    char piece[8192];
    for (;;)
    {
        int n = ReadBytes(piece, int(sizeof(piece)));
        if (n <= 0)
            break;
        crc = crc32(crc, reinterpret_cast<const Bytef*>(piece), uInt(n));
    }
    Close();
    return uint32_t(crc);
}

// ---------------------------------------------------------------- tokenizer

bool Stream::SkipWhitespace()
{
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

bool Stream::ReadToken(char* buffer, int size)
{
    if (size < 1)
        return false;
    buffer[0] = 0;
    SkipWhitespace();
    int count = 0;
    // Room for the opening quote, size - 1 bytes of text and the closing quote.
    const char* w = PeekWindow(size + 1, count);
    if (count == 0 || w[0] == 0)
        return false;
    if (w[0] == '"')
    {
        int out = 0;
        for (int i = 1; i < count; ++i)
        {
            char c = w[i];
            if (c == 0)
                return false;
            if (c == '"')
            {
                buffer[out] = 0;
                Consume(i + 1);
                return true;
            }
            if (c == '\\')
            {
                if (i + 1 >= count)
                    return false;
                char next = w[i + 1];
                if (next == 0)
                    return false;
                ++i;
                if (next != '"' && next != '\\')
                    buffer[out++] = c;
                c = next;
            }
            if (out >= size - 1)
                return false;
            buffer[out++] = c;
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
    std::memcpy(buffer, w, size_t(i));
    buffer[i] = 0;
    Consume(i);
    return true;
}

bool Stream::ReadNumberToken(char* buffer, int size)
{
    if (size < 1)
        return false;
    buffer[0] = 0;
    if (!textMode_)
        return false;
    SkipWhitespace();
    int count = 0;
    const char* w = PeekWindow(size - 1, count);
    int i = 0;
    while (i < count && ScanNumberChar(w[i]))
        ++i;
    if (i == 0)
        return false;
    std::memcpy(buffer, w, size_t(i));
    buffer[i] = 0;
    int consumed = i;
    if (i + 2 <= count && (w[i] == 'p' || w[i] == 'P') && (w[i + 1] == 'x' || w[i + 1] == 'X'))
        consumed += 2;
    Consume(consumed);
    return true;
}

bool Stream::MatchKeyword(const char* text, bool skipWhitespace)
{
    if (skipWhitespace)
        SkipWhitespace();
    int length = int(std::strlen(text));
    int count = 0;
    const char* w = PeekWindow(length + 1, count);
    if (count < length)
        return false;
    char after = count > length ? w[length] : ' ';
    if (std::memcmp(w, text, size_t(length)) != 0)
        return false;
    if (length > 0 && IsAsciiLetter(text[0]) && IsAsciiLetter(after))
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

// ---------------------------------------------------------------- readers

bool Stream::MatchKey(const char* key)
{
    return MatchKeyword(key, true) && MatchKeyword("=", true);
}

bool Stream::ReadIntValue(int& value)
{
    if (!textMode_)
        return ReadRaw(&value, 4);
    char token[kIntTokenLimit + 1];
    if (!ReadNumberToken(token, sizeof(token)))
        return false;
    value = ParseIntPrefix(token);
    return true;
}

bool Stream::ReadInt(const char* key, int& value)
{
    return (!textMode_ || MatchKey(key)) && ReadIntValue(value);
}

bool Stream::ReadUInt16Value(uint16_t& value)
{
    if (!textMode_)
        return ReadRaw(&value, 2);
    int v = 0;
    if (!ReadIntValue(v))
        return false;
    value = uint16_t(uint32_t(v) & 0xFFFF);
    return true;
}

bool Stream::ReadUInt16(const char* key, uint16_t& value)
{
    return (!textMode_ || MatchKey(key)) && ReadUInt16Value(value);
}

bool Stream::ReadWordValue(int& value)
{
    int v = 0;
    if (!ReadIntValue(v))
        return false;
    value = int(uint32_t(v) & 0xFFFF);
    return true;
}

bool Stream::ReadWord(const char* key, int& value)
{
    return (!textMode_ || MatchKey(key)) && ReadWordValue(value);
}

bool Stream::ReadLongValue(int& value)
{
    if (!textMode_)
        return ReadRaw(&value, 4);
    char token[kFloatTokenLimit + 1];
    if (!ReadNumberToken(token, sizeof(token)))
        return false;
    value = ParseIntPrefix(token);
    return true;
}

bool Stream::ReadLong(const char* key, int& value)
{
    return (!textMode_ || MatchKey(key)) && ReadLongValue(value);
}

bool Stream::ReadFloatValue(float& value)
{
    if (!textMode_)
        return ReadRaw(&value, 4);
    char token[kFloatTokenLimit + 1];
    if (!ReadNumberToken(token, sizeof(token)))
        return false;
    value = ToFloat(ParseFloatPrefix(token));
    return true;
}

bool Stream::ReadFloat(const char* key, float& value)
{
    return (!textMode_ || MatchKey(key)) && ReadFloatValue(value);
}

bool Stream::ReadBoolValue(bool& value)
{
    if (!textMode_)
    {
        uint8_t b = 0;
        if (!ReadRaw(&b, 1))
            return false;
        value = b != 0;
        return true;
    }
    char token[kIntTokenLimit + 1];
    if (!ReadToken(token, sizeof(token)))
        return false;
    if (EqualsNoCase(token, "true"))
        value = true;
    else if (EqualsNoCase(token, "false"))
        value = false;
    else
        return false;
    return true;
}

bool Stream::ReadBool(const char* key, bool& value)
{
    return (!textMode_ || MatchKey(key)) && ReadBoolValue(value);
}

bool Stream::ReadTextValue(char* buffer, int& length)
{
    length = 0;
    if (!textMode_)
    {
        uint16_t n = 0;
        if (!ReadRaw(&n, 2) || n > kStringTokenLimit)
            return false;
        if (!ReadRaw(buffer, n))
            return false;
        buffer[n] = 0;
        length = n;
        return true;
    }
    if (!ReadToken(buffer, kStringTokenLimit + 1))
        return false;
    length = int(std::strlen(buffer));
    return true;
}

bool Stream::ReadStringValue(String& value)
{
    char text[kStringTokenLimit + 1];
    int length = 0;
    if (!ReadTextValue(text, length))
        return false;
    value = String(text, length);
    return true;
}

bool Stream::ReadString(const char* key, String& value)
{
    return (!textMode_ || MatchKey(key)) && ReadStringValue(value);
}

bool Stream::ReadWStringValue(WString& value)
{
    char text[kStringTokenLimit + 1];
    int length = 0;
    if (!ReadTextValue(text, length))
        return false;
    value = WString(text);
    return true;
}

bool Stream::ReadWString(const char* key, WString& value)
{
    return (!textMode_ || MatchKey(key)) && ReadWStringValue(value);
}

bool Stream::ReadIntPair(const char* key, int& first, int& second)
{
    if (!textMode_)
        return ReadIntValue(first) && ReadIntValue(second);
    return MatchKey(key) && ReadIntValue(first) && MatchKeyword("x") && ReadIntValue(second);
}

bool Stream::ReadLongPair(const char* key, int& first, int& second)
{
    if (!textMode_)
        return ReadLongValue(first) && ReadLongValue(second);
    return MatchKey(key) && ReadLongValue(first) && MatchKeyword("x") && ReadLongValue(second);
}

bool Stream::ReadUInt16Pair(const char* key, uint16_t& first, uint16_t& second)
{
    if (!textMode_)
        return ReadUInt16Value(first) && ReadUInt16Value(second);
    return MatchKey(key) && ReadUInt16Value(first) && MatchKeyword("x") && ReadUInt16Value(second);
}

bool Stream::ReadFloatPair(const char* key, float& first, float& second)
{
    if (!textMode_)
        return ReadFloatValue(first) && ReadFloatValue(second);
    return MatchKey(key) && ReadFloatValue(first) && MatchKeyword("x") && ReadFloatValue(second);
}

bool Stream::ReadFloatTriple(const char* key, float& first, float& second, float& third)
{
    if (!textMode_)
        return ReadFloatValue(first) && ReadFloatValue(second) && ReadFloatValue(third);
    return MatchKey(key) && ReadFloatValue(first) && MatchKeyword("x") && ReadFloatValue(second) &&
           MatchKeyword("x") && ReadFloatValue(third);
}

template <typename T> bool Stream::ReadNumberList(Array<T>& list)
{
    if (!textMode_ || !MatchKeyword("{"))
        return false;
    list.Clear(false);
    for (;;)
    {
        if (MatchKeyword("}"))
            return true;
        T* element = list.AddNew();
        bool read;
        if constexpr (std::is_same_v<T, float>)
            read = ReadFloatValue(*element);
        else
            read = ReadIntValue(*element);
        if (!read)
            return false;
        MatchKeyword(",");
    }
}

bool Stream::ReadIntList(const char* key, Array<int>& list)
{
    return textMode_ && MatchKeyword(key) && ReadNumberList(list);
}

bool Stream::ReadFloatList(const char* key, Array<float>& list)
{
    return textMode_ && MatchKeyword(key) && ReadNumberList(list);
}

bool Stream::ReadFloatListValue(Array<float>& list)
{
    return ReadNumberList(list);
}

bool Stream::ReadBlockBegin()
{
    return textMode_ && MatchKeyword("{");
}

bool Stream::ReadBlockEnd()
{
    return textMode_ && MatchKeyword("}");
}

// ---------------------------------------------------------------- writers

bool Stream::WriteText(const char* text)
{
    if (!textMode_)
        return false;
    return WriteBytes(text, int(std::strlen(text)));
}

bool Stream::WriteNewLine()
{
    if (!textMode_)
        return false;
    char line[256];
    int spaces = std::max(indentation_, 0);
    if (spaces < int(sizeof(line)) - 1)
    {
        line[0] = '\n';
        std::memset(line + 1, ' ', size_t(spaces));
        return WriteBytes(line, spaces + 1);
    }
    if (!WriteBytes("\n", 1))
        return false;
    for (int i = 0; i < spaces; ++i)
        if (!WriteBytes(" ", 1))
            return false;
    return true;
}

bool Stream::WriteKeyed(const char* key, const char* separator, const char* value)
{
    return WriteText(key) && WriteText(separator) && WriteText(value) && WriteNewLine();
}

bool Stream::WriteIntValue(int value)
{
    if (!textMode_)
        return WriteBytes(&value, 4);
    char text[64];
    FormatInt(text, value);
    return WriteText(text);
}

bool Stream::WriteLongValue(int value)
{
    return WriteIntValue(value);
}

bool Stream::WriteFloatValue(float value)
{
    if (!textMode_)
        return WriteBytes(&value, 4);
    char text[64];
    FormatFloat(text, value);
    return WriteText(text);
}

bool Stream::WriteBoolValue(bool value)
{
    if (!textMode_)
    {
        uint8_t b = value ? 1 : 0;
        return WriteBytes(&b, 1);
    }
    return WriteText(value ? "true" : "false");
}

bool Stream::WriteInt(const char* key, int value)
{
    if (!textMode_)
        return WriteIntValue(value);
    char text[64];
    FormatInt(text, value);
    return WriteKeyed(key, " = ", text);
}

bool Stream::WriteLong(const char* key, int value)
{
    return WriteInt(key, value);
}

bool Stream::WriteFloat(const char* key, float value)
{
    if (!textMode_)
        return WriteFloatValue(value);
    char text[64];
    FormatFloat(text, value);
    return WriteKeyed(key, " = ", text);
}

bool Stream::WriteBool(const char* key, bool value)
{
    if (!textMode_)
        return WriteBoolValue(value);
    return WriteKeyed(key, "=", value ? "true" : "false");
}

bool Stream::WriteQuoted(const char* text)
{
    if (!textMode_)
        return false;
    // Escape exactly the two bytes the reader unescapes, so any text reads back
    // whole.
    if (!WriteBytes("\"", 1))
        return false;
    const char* run = text;
    for (const char* p = text;; ++p)
    {
        if (*p == 0 || *p == '"' || *p == '\\')
        {
            if (p > run && !WriteBytes(run, int(p - run)))
                return false;
            if (*p == 0)
                break;
            char escaped[2] = {'\\', *p};
            if (!WriteBytes(escaped, 2))
                return false;
            run = p + 1;
        }
    }
    return WriteBytes("\"", 1);
}

bool Stream::WriteCString(const char* key, const char* value)
{
    return WriteText(key) && WriteText(" = ") && WriteQuoted(value ? value : "") && WriteNewLine();
}

bool Stream::WriteString(const char* key, const String& value)
{
    return WriteCString(key, value.c_str());
}

bool Stream::WriteStringValue(const String& value)
{
    return WriteQuoted(value.c_str()) && WriteNewLine();
}

bool Stream::WriteWString(const char* key, const WString& value)
{
    return WriteString(key, String(value));
}

bool Stream::WriteWideText(const char* key, const char16_t* value)
{
    return WriteWString(key, WString(value));
}

bool Stream::WriteWStringValue(const WString& value)
{
    return WriteStringValue(String(value));
}

bool Stream::WriteIntPair(const char* key, int first, int second)
{
    if (!textMode_)
        return WriteIntValue(first) && WriteIntValue(second);
    char a[64], b[64];
    FormatInt(a, first);
    FormatInt(b, second);
    return WriteText(key) && WriteText("=") && WriteText(a) && WriteText("x") && WriteText(b) &&
           WriteNewLine();
}

bool Stream::WriteBlockBegin()
{
    if (!textMode_ || !WriteNewLine() || !WriteText("{"))
        return false;
    Indent();
    return WriteNewLine();
}

bool Stream::WriteBlockEnd()
{
    if (!textMode_)
        return false;
    Unindent();
    return WriteNewLine() && WriteText("}") && WriteNewLine();
}

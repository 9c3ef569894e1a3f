#include "common/Stream.h"

#include "common/Xtea.h"

#include <algorithm>
#include <array>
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

// Character classes of the tokenizer, one table lookup per byte.
enum : uint8_t
{
    kWhitespace = 1,   // 1..32 and every byte with its high bit set
    kNumber = 2,       // 0-9 + - e E .
    kBareEnd = 4,      // zero , = space tab CR LF
    kSeparatorEnd = 8, // zero space tab CR LF
    kLetter = 16,      // ASCII letters
};

constexpr std::array<uint8_t, 256> MakeClasses()
{
    std::array<uint8_t, 256> t{};
    for (int c = 0; c < 256; ++c)
    {
        uint8_t k = 0;
        if ((c >= 1 && c <= 32) || c >= 128)
            k |= kWhitespace;
        if ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == 'e' || c == 'E' || c == '.')
            k |= kNumber;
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

constexpr std::array<uint8_t, 256> kClasses = MakeClasses();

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
long EstimateDecimalExponent(const char* s, const char* end)
{
    auto digit = [&](const char* p) { return p < end && *p >= '0' && *p <= '9'; };
    long position = 0;
    bool seenNonZero = false;
    while (digit(s))
    {
        if ((*s != '0' || seenNonZero) && position < 100000)
            ++position;
        seenNonZero = seenNonZero || *s != '0';
        ++s;
    }
    long exponent = seenNonZero ? position - 1 : 0;
    if (s < end && *s == '.')
    {
        ++s;
        if (!seenNonZero)
        {
            long zeros = 0;
            while (s < end && *s == '0')
            {
                if (zeros < 100000)
                    ++zeros;
                ++s;
            }
            exponent = -(zeros + 1);
        }
        while (digit(s))
            ++s;
    }
    if (s < end && (*s == 'e' || *s == 'E'))
    {
        ++s;
        bool negative = false;
        if (s < end && (*s == '+' || *s == '-'))
            negative = *s++ == '-';
        long e = 0;
        while (digit(s))
        {
            if (e < 100000)
                e = e * 10 + (*s - '0');
            ++s;
        }
        exponent += negative ? -e : e;
    }
    return exponent;
}

// atoi over [s, end): optional sign, digits, clamped to the int range.
int ParseIntRange(const char* s, const char* end)
{
    while (s < end && (*s == ' ' || (*s >= '\t' && *s <= '\r')))
        ++s;
    bool negative = false;
    if (s < end && (*s == '+' || *s == '-'))
        negative = *s++ == '-';
    int64_t v = 0;
    const int64_t limit = int64_t(std::numeric_limits<int>::max()) + 1;
    while (s < end && *s >= '0' && *s <= '9')
    {
        v = v * 10 + (*s++ - '0');
        if (v > limit)
            v = limit;
    }
    if (negative)
        v = -v;
    return int(std::clamp<int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// atof over [s, end), without the locale's decimal point.
double ParseFloatRange(const char* s, const char* end)
{
    while (s < end && (*s == ' ' || (*s >= '\t' && *s <= '\r')))
        ++s;
    bool negative = false;
    if (s < end && (*s == '+' || *s == '-'))
        negative = *s++ == '-';
    double zero = negative ? -0.0 : 0.0;
    if (!(s < end && ((*s >= '0' && *s <= '9') || *s == '.')))
        return zero;
    // Plain decimals of up to 15 digits convert exactly with one division (both
    // operands are exact doubles and the division rounds correctly).
    {
        static constexpr double kPowers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                             1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
        const char* p = s;
        uint64_t mantissa = 0;
        int digits = 0, fraction = 0;
        while (p < end && *p >= '0' && *p <= '9' && digits < 16)
            mantissa = mantissa * 10 + uint64_t(*p++ - '0'), ++digits;
        if (p < end && *p == '.')
        {
            ++p;
            while (p < end && *p >= '0' && *p <= '9' && digits < 16)
                mantissa = mantissa * 10 + uint64_t(*p++ - '0'), ++digits, ++fraction;
        }
        bool more = p < end && ((*p >= '0' && *p <= '9') || *p == 'e' || *p == 'E' || *p == '.');
        if (digits > 0 && digits <= 15 && !more)
        {
            double value = double(mantissa) / kPowers[fraction];
            return negative ? -value : value;
        }
    }
    double value = 0;
    auto result = std::from_chars(s, end, value, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range)
        value = EstimateDecimalExponent(s, end) < 0 ? 0.0 : HUGE_VAL;
    else if (result.ec != std::errc())
        return zero;
    return negative ? -value : value;
}

// A double stored into a float, rounding to nearest: beyond the largest float
// only from half a step above it on does the result become infinite.
inline float ToFloat(double d)
{
    constexpr double kHalfStepAboveMax = 0x1.ffffffp127;
    if (std::fabs(d) >= kHalfStepAboveMax)
        return d > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
    if (std::fabs(d) > FLT_MAX)
        return d > 0 ? FLT_MAX : -FLT_MAX;
    return float(d);
}

} // namespace

int ParseIntPrefix(const char* text)
{
    return ParseIntRange(text, text + std::strlen(text));
}

double ParseFloatPrefix(const char* text)
{
    return ParseFloatRange(text, text + std::strlen(text));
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

inline const char* Stream::PeekWindow(int n, int& count)
{
    // Most peeks fall inside the buffered data.
    if (bufferPosition_ >= 0 && buffered_ && reading_)
    {
        int available = filled_ - bufferPosition_;
        if (available >= n || rawDone_)
        {
            count = std::min(n, available);
            return buffer_ + bufferPosition_;
        }
    }
    return PeekWindowSlow(n, count);
}

const char* Stream::PeekWindowSlow(int n, int& count)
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

// The first byte of [p, e) that is not whitespace (or e), eight bytes at a time.
// Bit 7 of each byte of the result is set for the bytes of `word` that are not
// whitespace: a high bit marks whitespace, and so does 1..32 below it, where
// +127 sets bit 7 from 1 up and +95 from 33 up.
static inline uint64_t NonWhitespaceBytes(uint64_t word)
{
    constexpr uint64_t kHigh = 0x8080808080808080ull, kLow = 0x7F7F7F7F7F7F7F7Full;
    uint64_t low = word & kLow;
    uint64_t whitespace = (word | ((low + kLow) & ~(low + 0x5F5F5F5F5F5F5F5Full))) & kHigh;
    return ~whitespace & kHigh;
}

// The first byte of [p, e) that is not whitespace (or e), eight bytes at a time.
static const char* SkipWhitespaceRun(const char* p, const char* e)
{
    while (e - p >= 8)
    {
        uint64_t word;
        std::memcpy(&word, p, 8);
        if (uint64_t other = NonWhitespaceBytes(word))
            return p + std::countr_zero(other) / 8;
        p += 8;
    }
    while (p < e && IsWhitespace(*p))
        ++p;
    return p;
}

inline void Stream::SkipWhitespaceInline()
{
    // Inside the buffered data, eight bytes at once and without a call; the
    // general form handles longer runs and block ends.
    if (bufferPosition_ >= 0 && filled_ - bufferPosition_ >= 8 && buffered_ && reading_)
    {
        uint64_t word;
        std::memcpy(&word, buffer_ + bufferPosition_, 8);
        if (uint64_t other = NonWhitespaceBytes(word))
        {
            bufferPosition_ += std::countr_zero(other) / 8;
            return;
        }
    }
    SkipWhitespace();
}

inline const char* Stream::FastSkip(int need, const char*& end)
{
    if (bufferPosition_ < 0 || !buffered_ || !reading_ || filled_ - bufferPosition_ < 8)
        return nullptr;
    const char* p = buffer_ + bufferPosition_;
    uint64_t word;
    std::memcpy(&word, p, 8);
    uint64_t other = NonWhitespaceBytes(word);
    if (!other)
        return nullptr;
    p += std::countr_zero(other) / 8;
    end = buffer_ + filled_;
    if (end - p < need && !rawDone_)
        return nullptr;
    return p;
}

inline void Stream::ConsumeFrom(const char* start, int n)
{
    if (buffered_)
        bufferPosition_ = int(start - buffer_) + n;
    else
        RawSkip(n);
}

bool Stream::SkipWhitespace()
{
    if (buffered_ && reading_)
    {
        // Straight over the buffer, refilling when a run reaches its end.
        for (;;)
        {
            if (bufferPosition_ < 0 || bufferPosition_ >= filled_)
            {
                if (rawDone_ && bufferPosition_ >= 0)
                    return true;
                FillBuffer(false);
                if (Available() <= 0)
                    return true;
            }
            const char* p = buffer_ + bufferPosition_;
            const char* e = buffer_ + filled_;
            p = SkipWhitespaceRun(p, e);
            bufferPosition_ = int(p - buffer_);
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

// Copies a token's text, turning \" and \\ back into " and \; returns the length written.
static int CopyUnescaped(char* out, const char* text, int length)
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

bool Stream::ReadToken(char* buffer, int size)
{
    if (size < 1)
        return false;
    buffer[0] = 0;
    SkipWhitespaceInline();
    const char* start = nullptr;
    int length = 0, consumed = 0;
    bool escaped = false;
    if (!ScanToken(size, start, length, consumed, escaped))
        return false;
    if (escaped)
        CopyUnescaped(buffer, start, length);
    else
    {
        std::memcpy(buffer, start, size_t(length));
        buffer[length] = 0;
    }
    Consume(consumed);
    return true;
}

// The number token at the current position: `length` number characters from
// `start`, and the bytes it takes from the stream ("px" included).
bool Stream::NumberWindow(int size, const char*& window, int& count)
{
    if (!textMode_ || size < 1)
        return false;
    const char* end;
    if (const char* p = FastSkip(size, end))
    {
        window = p;
        count = int(std::min<ptrdiff_t>(size - 1, end - p));
        return true;
    }
    SkipWhitespace();
    window = PeekWindow(size - 1, count);
    return true;
}

// Bytes taken by a number run of `length` bytes: the run and a "px" right after it.
static inline int WithUnit(const char* w, int length, int count)
{
    if (length + 2 <= count && (w[length] == 'p' || w[length] == 'P') &&
        (w[length + 1] == 'x' || w[length + 1] == 'X'))
        return length + 2;
    return length;
}

bool Stream::ScanNumber(int size, const char*& start, int& length, int& consumed)
{
    const char* w;
    int count = 0;
    if (!NumberWindow(size, w, count))
        return false;
    int i = 0;
    while (i < count && Is(w[i], kNumber))
        ++i;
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

// atoi of a number run in one pass: returns the run's length (0 when there is none).
static int ParseIntRun(const char* w, int count, int& value)
{
    int i = 0;
    bool negative = false;
    if (count > 0 && (w[0] == '+' || w[0] == '-'))
    {
        negative = w[0] == '-';
        i = 1;
    }
    int64_t v = 0;
    const int64_t limit = int64_t(std::numeric_limits<int>::max()) + 1;
    while (i < count && w[i] >= '0' && w[i] <= '9')
    {
        v = std::min(v * 10 + (w[i] - '0'), limit);
        ++i;
    }
    while (i < count && Is(w[i], kNumber))
        ++i;
    if (negative)
        v = -v;
    value = int(std::clamp<int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    return i;
}

// atof of a number run in one pass for plain decimals, else by the general
// conversion; returns the run's length (0 when there is none).
static int ParseFloatRun(const char* w, int count, double& value)
{
    static constexpr double kPowers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    int i = 0;
    bool negative = false;
    if (count > 0 && (w[0] == '+' || w[0] == '-'))
    {
        negative = w[0] == '-';
        i = 1;
    }
    uint64_t mantissa = 0;
    int digits = 0, fraction = 0;
    while (i < count && w[i] >= '0' && w[i] <= '9' && digits < 16)
    {
        mantissa = mantissa * 10 + uint64_t(w[i++] - '0');
        ++digits;
    }
    if (i < count && w[i] == '.')
    {
        ++i;
        while (i < count && w[i] >= '0' && w[i] <= '9' && digits < 16)
        {
            mantissa = mantissa * 10 + uint64_t(w[i++] - '0');
            ++digits;
            ++fraction;
        }
    }
    if (digits > 0 && digits <= 15 && !(i < count && Is(w[i], kNumber)))
    {
        // Both operands are exact doubles and the division rounds correctly.
        double v = double(mantissa) / kPowers[fraction];
        value = negative ? -v : v;
        return i;
    }
    while (i < count && Is(w[i], kNumber))
        ++i;
    value = ParseFloatRange(w, w + i);
    return i;
}

bool Stream::ReadNumberToken(char* buffer, int size)
{
    if (size < 1)
        return false;
    buffer[0] = 0;
    const char* start = nullptr;
    int length = 0, consumed = 0;
    if (!ScanNumber(size, start, length, consumed))
        return false;
    std::memcpy(buffer, start, size_t(length));
    buffer[length] = 0;
    Consume(consumed);
    return true;
}

bool Stream::MatchKeyword(const char* text, bool skipWhitespace)
{
    constexpr int kFastKey = 64;
    const char* end;
    if (const char* p = skipWhitespace ? FastSkip(kFastKey, end) : nullptr)
    {
        // Whitespace, key and the byte after it all lie in the buffer: one pass, one store.
        int i = 0;
        for (; text[i] != 0 && i < kFastKey - 1; ++i)
        {
            if (p + i >= end || p[i] != text[i])
            {
                ConsumeFrom(p, 0);
                return false;
            }
        }
        if (text[i] == 0)
        {
            char after = p + i < end ? p[i] : ' ';
            bool letters = i > 0 && IsAsciiLetter(text[0]) && IsAsciiLetter(after);
            ConsumeFrom(p, letters ? 0 : i);
            return !letters;
        }
        ConsumeFrom(p, 0); // a long key: the general form below
        skipWhitespace = false;
    }
    if (skipWhitespace)
        SkipWhitespaceInline();
    if (text[0] != 0 && text[1] == 0 && bufferPosition_ >= 0 && bufferPosition_ + 1 < filled_ && buffered_ &&
        reading_)
    {
        // One-byte keywords ("=", "(", ",", "x", "{", ...) straight from the buffer.
        const char* p = buffer_ + bufferPosition_;
        if (p[0] != text[0] || (IsAsciiLetter(text[0]) && IsAsciiLetter(p[1])))
            return false;
        ++bufferPosition_;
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

// ---------------------------------------------------------------- readers

bool Stream::MatchKey(const char* key)
{
    constexpr int kFastKey = 64;
    const char* end;
    if (const char* p = FastSkip(kFastKey, end))
    {
        // Key, whitespace and "=" in one pass over the buffer.
        int i = 0;
        for (; key[i] != 0 && i < kFastKey - 1; ++i)
        {
            if (p + i >= end || p[i] != key[i])
            {
                ConsumeFrom(p, 0);
                return false;
            }
        }
        if (key[i] == 0)
        {
            char after = p + i < end ? p[i] : ' ';
            if (i > 0 && IsAsciiLetter(key[0]) && IsAsciiLetter(after))
            {
                ConsumeFrom(p, 0);
                return false;
            }
            const char* q = SkipWhitespaceRun(p + i, end);
            if (q < end || rawDone_)
            {
                bool equals = q < end && *q == '=';
                ConsumeFrom(q, equals ? 1 : 0);
                return equals;
            }
            ConsumeFrom(p, i);
            return MatchKeyword("=", true);
        }
        ConsumeFrom(p, 0);
    }
    return MatchKeyword(key, true) && MatchKeyword("=", true);
}

template <typename T, typename Parse> bool Stream::ReadNumberValue(int size, T& value, Parse parse)
{
    static_assert(sizeof(T) == 4, "binary numbers are four bytes");
    if (!textMode_)
        return ReadRaw(&value, 4);
    const char* w;
    int count = 0;
    if (!NumberWindow(size, w, count))
        return false;
    T v{};
    int length = parse(w, count, v);
    if (length == 0)
    {
        ConsumeFrom(w, 0);
        return false;
    }
    value = v;
    ConsumeFrom(w, WithUnit(w, length, count));
    return true;
}

bool Stream::ReadIntValue(int& value)
{
    return ReadNumberValue(kIntTokenLimit + 1, value, ParseIntRun);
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
    return ReadNumberValue(kFloatTokenLimit + 1, value, ParseIntRun);
}

bool Stream::ReadLong(const char* key, int& value)
{
    return (!textMode_ || MatchKey(key)) && ReadLongValue(value);
}

bool Stream::ReadFloatValue(float& value)
{
    return ReadNumberValue(kFloatTokenLimit + 1, value,
                           [](const char* w, int count, float& v)
                           {
                               double d = 0;
                               int length = ParseFloatRun(w, count, d);
                               v = ToFloat(d);
                               return length;
                           });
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

bool Stream::ReadBinaryText(char* buffer, int& length)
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

bool Stream::ReadStringValue(String& value)
{
    char text[kStringTokenLimit + 1];
    int length = 0;
    if (!textMode_)
    {
        if (!ReadBinaryText(text, length))
            return false;
        value = String(text, length);
        return true;
    }
    SkipWhitespaceInline();
    const char* start = nullptr;
    int consumed = 0;
    bool escaped = false;
    if (!ScanToken(kStringTokenLimit + 1, start, length, consumed, escaped))
        return false;
    if (escaped)
    {
        length = CopyUnescaped(text, start, length);
        start = text;
    }
    value = String(start, length);
    Consume(consumed);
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
    if (!textMode_)
    {
        if (!ReadBinaryText(text, length))
            return false;
    }
    else if (!ReadToken(text, kStringTokenLimit + 1))
        return false;
    value = WString(text);
    return true;
}

bool Stream::ReadWString(const char* key, WString& value)
{
    return (!textMode_ || MatchKey(key)) && ReadWStringValue(value);
}

template <typename T> bool Stream::ReadPair(const char* key, T& first, T& second, bool (Stream::*read)(T&))
{
    if (!textMode_)
        return (this->*read)(first) && (this->*read)(second);
    return MatchKey(key) && (this->*read)(first) && MatchKeyword("x") && (this->*read)(second);
}

bool Stream::ReadIntPair(const char* key, int& first, int& second)
{
    return ReadPair(key, first, second, &Stream::ReadIntValue);
}

bool Stream::ReadLongPair(const char* key, int& first, int& second)
{
    return ReadPair(key, first, second, &Stream::ReadLongValue);
}

bool Stream::ReadUInt16Pair(const char* key, uint16_t& first, uint16_t& second)
{
    return ReadPair(key, first, second, &Stream::ReadUInt16Value);
}

bool Stream::ReadFloatPair(const char* key, float& first, float& second)
{
    return ReadPair(key, first, second, &Stream::ReadFloatValue);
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

// Whether the quoted form of `text` reads back whole: its bytes between the
// quotes, escapes included, fit the string reader's window.
static bool FitsStringToken(const char* text)
{
    int length = 0;
    for (const char* p = text; *p != 0; ++p)
    {
        length += *p == '"' || *p == '\\' ? 2 : 1;
        if (length > Stream::kStringTokenLimit)
            return false;
    }
    return true;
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
    if (!FitsStringToken(value ? value : ""))
        return false;
    return WriteText(key) && WriteText(" = ") && WriteQuoted(value ? value : "") && WriteNewLine();
}

bool Stream::WriteString(const char* key, const String& value)
{
    return WriteCString(key, value.c_str());
}

bool Stream::WriteStringValue(const String& value)
{
    if (!FitsStringToken(value.c_str()))
        return false;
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

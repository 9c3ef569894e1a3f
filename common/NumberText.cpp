#include "common/NumberText.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace
{

// isspace of the "C" locale.
bool IsCSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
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

} // namespace

int NumberRunLength(const char* text, int count)
{
    int i = 0;
    while (i < count && ScanNumberChar(text[i]))
        ++i;
    return i;
}

int ParseIntRange(const char* s, const char* end)
{
    while (s < end && IsCSpace(*s))
        ++s;
    bool negative = false;
    if (s < end && (*s == '+' || *s == '-'))
        negative = *s++ == '-';
    int64_t v = 0;
    const int64_t limit = int64_t(std::numeric_limits<int>::max()) + 1;
    while (s < end && *s >= '0' && *s <= '9')
        v = std::min(v * 10 + (*s++ - '0'), limit);
    if (negative)
        v = -v;
    return int(std::clamp<int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

double ParseFloatRange(const char* s, const char* end)
{
    while (s < end && IsCSpace(*s))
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

int ParseIntPrefix(const char* text)
{
    return ParseIntRange(text, text + std::strlen(text));
}

double ParseFloatPrefix(const char* text)
{
    return ParseFloatRange(text, text + std::strlen(text));
}

int ParseIntRun(const char* text, int count, int& value)
{
    int length = NumberRunLength(text, count);
    if (length > 0)
        value = ParseIntRange(text, text + length);
    return length;
}

int ParseFloatRun(const char* text, int count, double& value)
{
    int length = NumberRunLength(text, count);
    if (length > 0)
        value = ParseFloatRange(text, text + length);
    return length;
}

float StoreFloat(double value)
{
    constexpr double kHalfStepAboveMax = 0x1.ffffffp127;
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    if (std::fabs(value) >= kHalfStepAboveMax)
        return value > 0 ? kInfinity : -kInfinity;
    if (std::fabs(value) > FLT_MAX)
        return value > 0 ? FLT_MAX : -FLT_MAX;
    return float(value);
}

bool ScanFloat(const char*& text, float& value)
{
    const char* s = text;
    while (IsCSpace(*s))
        ++s;
    bool negative = false;
    if (*s == '+' || *s == '-')
        negative = *s++ == '-';
    if (*s == '+' || *s == '-')
        return false;
    float v = 0.0f;
    auto result = std::from_chars(s, s + std::strlen(s), v);
    if (result.ec == std::errc::invalid_argument)
        return false;
    if (result.ec == std::errc::result_out_of_range) // as strtof: infinite or zero
        v = EstimateDecimalExponent(s, result.ptr) < 0 ? 0.0f : std::numeric_limits<float>::infinity();
    value = negative ? -v : v;
    text = result.ptr;
    return true;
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

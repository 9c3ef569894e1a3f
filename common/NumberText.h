#pragma once
// Number text of the definition format and of property sets: the C runtime's
// prefix conversions (atoi, atof, scanf's "%f") and the "%d" and "%f" forms,
// independent of the locale and clamped instead of overflowing.

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>

// Number token characters: 0-9 + - e E .
constexpr bool ScanNumberChar(char c)
{
    return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == 'e' || c == 'E' || c == '.';
}

// The length of the run of number characters at the start of the `count`
// bytes at `text`.
inline int NumberRunLength(const char* text, int count)
{
    int i = 0;
    while (i < count && ScanNumberChar(text[i]))
        ++i;
    return i;
}

// atoi of [text, end): whitespace, a sign and digits, clamped to the int range.
int ParseIntRange(const char* text, const char* end);
// atof of [text, end).
double ParseFloatRange(const char* text, const char* end);
// The same over zero-terminated texts.
int ParseIntPrefix(const char* text);
double ParseFloatPrefix(const char* text);

namespace numbertext
{

// The digits at `p` (moved past them), capped at 2^31 so that every int,
// negated or not, comes out exact.
inline int64_t AccumulateDigits(const char*& p, const char* end)
{
    constexpr int64_t kCap = int64_t(INT32_MAX) + 1;
    int64_t v = 0;
    while (p < end && unsigned(*p - '0') <= 9)
    {
        v = std::min(v * 10 + (*p - '0'), kCap);
        ++p;
    }
    return v;
}

// A sign at `p` (moved past it); true for a minus.
inline bool TakeSign(const char*& p, const char* end)
{
    if (p < end && (*p == '+' || *p == '-'))
        return *p++ == '-';
    return false;
}

inline int ClampedInt(int64_t v, bool negative)
{
    return int(std::clamp<int64_t>(negative ? -v : v, INT32_MIN, INT32_MAX));
}

// A plain decimal at `p` (digits, a point, digits; 1 to 15 digits in all),
// converted exactly: both operands of the one division are exact doubles, and
// the division rounds correctly. False, `p` unchanged, for anything else.
inline bool ParsePlainDecimal(const char*& p, const char* end, double& value)
{
    static constexpr double kPowers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const char* q = p;
    uint64_t mantissa = 0;
    int digits = 0, fraction = 0;
    while (q < end && unsigned(*q - '0') <= 9 && digits < 16)
        mantissa = mantissa * 10 + uint64_t(*q++ - '0'), ++digits;
    if (q < end && *q == '.')
    {
        ++q;
        while (q < end && unsigned(*q - '0') <= 9 && digits < 16)
            mantissa = mantissa * 10 + uint64_t(*q++ - '0'), ++digits, ++fraction;
    }
    if (digits == 0 || digits > 15)
        return false;
    value = double(mantissa) / kPowers[fraction];
    p = q;
    return true;
}

// ParseFloatRun beyond plain decimals.
int ParseFloatRunGeneral(const char* text, int count, double& value);

} // namespace numbertext

// The run of number characters at the start of the `count` bytes at `text`,
// converted as atoi or atof takes it; returns the run's length (0 when none
// starts there, `value` then unchanged).
inline int ParseIntRun(const char* text, int count, int& value)
{
    const char* p = text;
    const char* end = text + count;
    bool negative = numbertext::TakeSign(p, end);
    int64_t v = numbertext::AccumulateDigits(p, end);
    while (p < end && ScanNumberChar(*p))
        ++p;
    if (p == text)
        return 0;
    value = numbertext::ClampedInt(v, negative);
    return int(p - text);
}

inline int ParseFloatRun(const char* text, int count, double& value)
{
    const char* p = text;
    const char* end = text + count;
    bool negative = numbertext::TakeSign(p, end);
    double v;
    if (numbertext::ParsePlainDecimal(p, end, v) && !(p < end && ScanNumberChar(*p)))
    {
        value = negative ? -v : v;
        return int(p - text);
    }
    return numbertext::ParseFloatRunGeneral(text, count, value);
}

// A double stored into a float, rounding to nearest: past the largest float
// only half a step above it and more become infinite.
inline float StoreFloat(double value)
{
    constexpr double kHalfStepAboveMax = 0x1.ffffffp127;
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    if (std::fabs(value) >= kHalfStepAboveMax)
        return value > 0 ? kInfinity : -kInfinity;
    if (std::fabs(value) > FLT_MAX)
        return value > 0 ? FLT_MAX : -FLT_MAX;
    return float(value);
}

// scanf's "%f" at `text` (whitespace first); on success `text` moves past the
// number. A number out of the float range reads as infinity or zero.
bool ScanFloat(const char*& text, float& value);

// "%d" and "%f" (six decimals); return the length written (buffer of at least
// 64 bytes).
int FormatInt(char* buffer, int value);
int FormatFloat(char* buffer, float value);

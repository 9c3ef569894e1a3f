/*
 * Turns text into numbers and back without the locale. The range parsers skip whitespace, take the
 * sign themselves and convert the digits, giving 0 when none follow; the prefix parsers reach them
 * through strlen. Floats try the exact short-decimal path first and fall back on std::from_chars,
 * whose range errors are settled by an estimated decimal exponent. ScanFloat alone reports failure
 * and advances the caller's pointer.
 */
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
        // Leading zeros don't count, and the caps here and below keep the sum within even a 32-bit
        // long.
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
            // "0.00012" has three zeros after the point, so its exponent is -4.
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

int ParseIntRange(const char* s, const char* end)
{
    while (s < end && IsCSpace(*s))
        ++s;
    bool negative = numbertext::TakeSign(s, end);
    // The digits of "-2147483648" reach the cap of 2^31 and negate exactly; without the minus they
    // clamp to 2147483647.
    return numbertext::ClampedInt(numbertext::AccumulateDigits(s, end), negative);
}

double ParseFloatRange(const char* s, const char* end)
{
    while (s < end && IsCSpace(*s))
        ++s;
    bool negative = numbertext::TakeSign(s, end);
    double value = 0;
    const char* p = s;
    // "1e5" gets past the plain parse as 1 with 'e' next, so it must go on to from_chars.
    if (numbertext::ParsePlainDecimal(p, end, value) &&
        !(p < end && (unsigned(*p - '0') <= 9 || *p == 'e' || *p == 'E' || *p == '.')))
        return negative ? -value : value;
    value = 0;
    // from_chars would itself accept a minus, "inf" or "nan"; this test makes "--5" and "inf" read
    // as 0.
    if (s < end && (unsigned(*s - '0') <= 9 || *s == '.'))
    {
        auto result = std::from_chars(s, end, value, std::chars_format::general);
        if (result.ec == std::errc::result_out_of_range)
            value = EstimateDecimalExponent(s, end) < 0 ? 0.0 : HUGE_VAL;
        else if (result.ec != std::errc())
            value = 0;
    }
    return negative ? -value : value;
}

int numbertext::ParseFloatRunGeneral(const char* text, int count, double& value)
{
    int length = NumberRunLength(text, count);
    if (length > 0)
        value = ParseFloatRange(text, text + length);
    // The whole run counts as consumed even if conversion stops early: "1-2" gives 1 and length 3.
    return length;
}

int ParseIntPrefix(const char* text)
{
    return ParseIntRange(text, text + std::strlen(text));
}

double ParseFloatPrefix(const char* text)
{
    return ParseFloatRange(text, text + std::strlen(text));
}

bool ScanFloat(const char*& text, float& value)
{
    const char* s = text;
    while (IsCSpace(*s))
        ++s;
    bool negative = false;
    if (*s == '+' || *s == '-')
        negative = *s++ == '-';
    // Refuses "+-5", whose minus from_chars would take. Failures leave both `text` and `value`
    // untouched.
    if (*s == '+' || *s == '-')
        return false;
    float v = 0.0f;
    auto result = std::from_chars(s, s + std::strlen(s), v);
    if (result.ec == std::errc::invalid_argument)
        return false;
    // "0.00001e50" estimates -5 + 50 = 45, hence infinity; "1e-50" gives zero.
    if (result.ec == std::errc::result_out_of_range) // as strtof: infinite or zero
        v = EstimateDecimalExponent(s, result.ptr) < 0 ? 0.0f : std::numeric_limits<float>::infinity();
    value = negative ? -v : v;
    text = result.ptr;
    return true;
}

int FormatInt(char* buffer, int value)
{
    // Stopping at 63 leaves room for the terminating zero.
    auto result = std::to_chars(buffer, buffer + 63, value);
    *result.ptr = 0;
    return int(result.ptr - buffer);
}

int FormatFloat(char* buffer, float value)
{
    // The longest finite float needs 47 characters: sign, 39 digits, point and six decimals.
    auto result = std::to_chars(buffer, buffer + 63, double(value), std::chars_format::fixed, 6);
    if (result.ec != std::errc())
    {
        buffer[0] = 0;
        return 0;
    }
    *result.ptr = 0;
    return int(result.ptr - buffer);
}

#pragma once
// ASCII helpers for names, keys and paths (case folding, hex digits): the
// same result in every locale, bytes above 127 unchanged.

#include <cstddef>
#include <type_traits>

namespace platform
{

constexpr unsigned AsciiLower(unsigned c)
{
    return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
}

constexpr char AsciiLower(char c)
{
    return char(AsciiLower(static_cast<unsigned>(static_cast<unsigned char>(c))));
}

constexpr unsigned AsciiUpper(unsigned c)
{
    return c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c;
}

// The value of a hexadecimal digit, or -1.
constexpr int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Equal texts of `length` units, ignoring ASCII case.
template <typename C> bool EqualsNoCase(const C* a, const C* b, size_t length)
{
    for (size_t i = 0; i < length; ++i)
        if (AsciiLower(unsigned(std::make_unsigned_t<C>(a[i]))) != AsciiLower(unsigned(std::make_unsigned_t<C>(b[i]))))
            return false;
    return true;
}

} // namespace platform

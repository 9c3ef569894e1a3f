#pragma once
// ASCII case folding for names, keys and paths: the same result in every
// locale, bytes above 127 unchanged.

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

// Equal texts of `length` units, ignoring ASCII case.
template <typename C> bool EqualsNoCase(const C* a, const C* b, size_t length)
{
    for (size_t i = 0; i < length; ++i)
        if (AsciiLower(unsigned(std::make_unsigned_t<C>(a[i]))) != AsciiLower(unsigned(std::make_unsigned_t<C>(b[i]))))
            return false;
    return true;
}

} // namespace platform

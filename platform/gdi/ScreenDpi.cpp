/*
 * Supplies the fixed screen resolution and a rounded ratio calculation, worked in 64 bits, that
 * can scale sizes by it.
 */
#include "platform/gdi/ScreenDpi.h"

#include <cstdint>
#include <limits>

namespace platform::gdi
{

namespace
{
constexpr int kScreenDpi = 96;

int ReadScreenDpi()
{
    return kScreenDpi;
}
} // namespace

int GetScreenDpiY()
{
    static const int dpi = ReadScreenDpi();
    return dpi;
}

int MulDiv(int number, int numerator, int denominator)
{
    if (denominator == 0)
        return -1;
    int64_t product = int64_t(number) * int64_t(numerator);
    int64_t divisor = denominator;
    if (divisor < 0)
    {
        // Moving the sign to the product leaves one positive divisor to round with.
        divisor = -divisor;
        product = -product;
    }
    const int64_t half = divisor / 2;
    // Rounds the magnitude, then restores the sign: -5 x 1 / 2 gives -((5 + 1) / 2) = -3.
    const int64_t result = product >= 0 ? (product + half) / divisor : -((-product + half) / divisor);
    if (result > std::numeric_limits<int>::max() || result < std::numeric_limits<int>::min())
        return -1;
    return int(result);
}

} // namespace platform::gdi

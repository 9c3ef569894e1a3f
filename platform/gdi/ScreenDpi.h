#pragma once
// The screen's vertical resolution in dots per inch, which turns the point
// sizes of system fonts into pixels. The value is fixed at 96 so that text
// lays out the same on every display.

namespace platform::gdi
{

// Read once, on the first call.
int GetScreenDpiY();

// number x numerator / denominator in 64 bits, rounded half away from zero;
// -1 when the denominator is 0 or the result does not fit in an int.
int MulDiv(int number, int numerator, int denominator);

} // namespace platform::gdi

#pragma once
// Number text of the definition format and of property sets: the C runtime's
// prefix conversions (atoi, atof, scanf's "%f") and the "%d" and "%f" forms,
// independent of the locale and clamped instead of overflowing.

// Number token characters: 0-9 + - e E .
constexpr bool ScanNumberChar(char c)
{
    return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == 'e' || c == 'E' || c == '.';
}

// The length of the run of number characters at the start of the `count`
// bytes at `text`.
int NumberRunLength(const char* text, int count);

// atoi of [text, end): whitespace, a sign and digits, clamped to the int range.
int ParseIntRange(const char* text, const char* end);
// atof of [text, end).
double ParseFloatRange(const char* text, const char* end);
// The same over zero-terminated texts.
int ParseIntPrefix(const char* text);
double ParseFloatPrefix(const char* text);

// The run of number characters at the start of the `count` bytes at `text`,
// converted as atoi or atof takes it; returns the run's length (0 when none
// starts there, `value` then unchanged).
int ParseIntRun(const char* text, int count, int& value);
int ParseFloatRun(const char* text, int count, double& value);

// A double stored into a float, rounding to nearest: past the largest float
// only half a step above it and more become infinite.
float StoreFloat(double value);

// scanf's "%f" at `text` (whitespace first); on success `text` moves past the
// number. A number out of the float range reads as infinity or zero.
bool ScanFloat(const char*& text, float& value);

// "%d" and "%f" (six decimals); return the length written (buffer of at least
// 64 bytes).
int FormatInt(char* buffer, int value);
int FormatFloat(char* buffer, float value);

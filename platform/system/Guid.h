#pragma once
// Globally unique identifiers: 128 random bits from the system, laid out as
// the classic GUID record (one 32-bit field, two 16-bit fields, eight bytes).

#include <cstdint>

namespace platform
{

struct Guid
{
    uint32_t data1 = 0;
    uint16_t data2 = 0;
    uint16_t data3 = 0;
    uint8_t data4[8] = {};
};

// A new identifier (version 4, random); false only when the system gives no
// randomness, and then `out` is all zeros.
bool CreateGuid(Guid& out);

} // namespace platform

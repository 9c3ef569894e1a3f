#pragma once
// Little-endian reads of the fields of file headers (packs, images, sounds),
// independent of the host's byte order and alignment.

#include <cstdint>

namespace platform
{

inline uint16_t ReadLittle16(const uint8_t* p)
{
    return uint16_t(p[0] | p[1] << 8);
}

inline uint32_t ReadLittle32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}


} // namespace platform

/*
 * Draws 16 bytes from the kernel's random source, stamps the version and variant bits on them and
 * packs them into a Guid.
 */
#include "platform/system/Guid.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>

namespace platform
{

bool CreateGuid(Guid& out)
{
    out = Guid{};
    uint8_t bytes[16];
    size_t got = 0;
    while (got < sizeof bytes)
    {
        const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        got += size_t(n);
    }
    // Version 4 and the standard variant, as the system's own generator marks them.
    bytes[6] = uint8_t((bytes[6] & 0x0F) | 0x40);
    // Keeps the low six bits and sets the top two to binary 10: 0xFF becomes 0xBF, 0x12 becomes
    // 0x92.
    bytes[8] = uint8_t((bytes[8] & 0x3F) | 0x80);
    out.data1 = uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
    out.data2 = uint16_t(bytes[4] << 8 | bytes[5]);
    out.data3 = uint16_t(bytes[6] << 8 | bytes[7]);
    std::memcpy(out.data4, bytes + 8, 8);
    return true;
}

} // namespace platform

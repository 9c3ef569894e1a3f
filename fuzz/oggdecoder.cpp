// Feeds arbitrary bytes to the Ogg Vorbis decoder through its memory
// callbacks: opening, decoding in pieces and rewinding must never crash or
// read outside the input.

#include "common/directx/SoundDecoders.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> file(data, data + size);
    OggFile ogg;
    if (!ogg.OpenMemory(file.data(), static_cast<uint32_t>(file.size())))
        return 0;
    const platform::WaveFormat* format = ogg.GetFormat();
    if (format->channels == 0 || format->blockAlign != 2 * format->channels)
        __builtin_trap();
    std::vector<uint8_t> out(16384);
    // Bounded work per input: a stream may claim a long length.
    const uint32_t limit = 4u << 20;
    for (int pass = 0; pass < 2; ++pass)
    {
        uint32_t seen = 0, got = 0;
        while (seen < limit && ogg.Read(out.data(), static_cast<uint32_t>(out.size()), &got) && got > 0)
            seen += got;
        if (!ogg.Reset())
            break;
    }
    return 0;
}

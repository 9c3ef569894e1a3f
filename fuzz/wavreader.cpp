// Feeds arbitrary bytes to the WAV reader: opening, reading in pieces and
// rewinding must never read outside the input.

#include "common/directx/SoundDecoders.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The input is copied into a block of its exact size so that the
    // sanitizer sees any read past it.
    std::vector<uint8_t> file(data, data + size);
    WaveFile wav;
    if (!wav.OpenMemory(file.data(), static_cast<uint32_t>(file.size())))
        return 0;
    const platform::WaveFormat* format = wav.GetFormat();
    (void)format->extraSize;
    (void)wav.GetExtraBytes().size();
    uint32_t total = wav.GetSize();
    std::vector<uint8_t> out(4096);
    for (int pass = 0; pass < 2; ++pass)
    {
        uint32_t seen = 0, got = 0;
        while (wav.Read(out.data(), static_cast<uint32_t>(out.size()), &got) && got > 0)
        {
            seen += got;
            if (seen > total)
                __builtin_trap(); // more delivered than the chunk holds
        }
        if (!wav.Reset())
            break;
    }
    return 0;
}

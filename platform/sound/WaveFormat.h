#pragma once
// The PCM format record shared by the sound decoders and the sound device.

#include <cstdint>

namespace platform
{

constexpr uint16_t kWaveFormatPcm = 1;

struct WaveFormat
{
    uint16_t formatTag = kWaveFormatPcm;
    uint16_t channels = 0;
    uint32_t samplesPerSec = 0;
    uint32_t avgBytesPerSec = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 0;
    uint16_t extraSize = 0; // bytes of format-specific data after the 18-byte record
};

// A PCM format with block alignment and byte rate derived from the rest.
inline WaveFormat MakePcmFormat(uint16_t channels, uint32_t rate, uint16_t bits)
{
    WaveFormat f;
    f.formatTag = kWaveFormatPcm;
    f.channels = channels;
    f.samplesPerSec = rate;
    f.bitsPerSample = bits;
    f.blockAlign = static_cast<uint16_t>(channels * bits / 8);
    f.avgBytesPerSec = f.blockAlign * rate;
    f.extraSize = 0;
    return f;
}

} // namespace platform

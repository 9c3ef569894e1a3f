#pragma once
// Writes pictures to image files. Pixels come in the device's A8R8G8B8 memory
// order (bytes B, G, R, A), rows top first, no padding. Output is
// deterministic: the same pixels give the same bytes. Files are written
// through a temporary file and renamed over the old one.

#include <cstdint>
#include <string>
#include <vector>

namespace platform
{

// Baseline JPEG of the colour (alpha is dropped); quality 1 to 100.
bool EncodeJpeg(std::vector<uint8_t>& out, const uint8_t* bgra, int width, int height, int quality);
bool WriteJpeg(const std::string& path, const uint8_t* bgra, int width, int height, int quality);

// Uncompressed BMP of 32 bits per pixel: the 14-byte file header, the 40-byte
// info header (no compression, image size width x 4 x height, resolutions and
// palette counts 0), then the rows bottom first, each pixel's four bytes as
// given.
constexpr uint32_t kBmpHeaderSize = 14 + 40;
bool EncodeBmp(std::vector<uint8_t>& out, const uint8_t* bgra, int width, int height);
bool WriteBmp(const std::string& path, const uint8_t* bgra, int width, int height);

} // namespace platform

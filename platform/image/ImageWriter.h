#pragma once
// Writes pictures to image files. Pixels come in the device's A8R8G8B8 memory
// order (bytes B, G, R, A), rows top first, no padding. Output is
// deterministic: the same pixels give the same bytes.

#include <cstdint>
#include <string>
#include <vector>

namespace platform
{

// Baseline JPEG of the colour (alpha is dropped); quality 1 to 100.
bool EncodeJpeg(std::vector<uint8_t>& out, const uint8_t* bgra, int width, int height, int quality);
bool WriteJpeg(const std::string& path, const uint8_t* bgra, int width, int height, int quality);

} // namespace platform

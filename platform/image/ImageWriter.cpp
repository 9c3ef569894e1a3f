#include "platform/image/ImageWriter.h"

// Private copy of the writer: its functions stay local to this file, so a
// program that has its own copy links as well.
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#include <stb_image_write.h>
#pragma GCC diagnostic pop

#include <cstdio>

namespace platform
{

namespace
{
void Append(void* context, void* data, int size)
{
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    const auto* bytes = static_cast<const uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}
} // namespace

bool EncodeJpeg(std::vector<uint8_t>& out, const uint8_t* bgra, int width, int height, int quality)
{
    out.clear();
    if (bgra == nullptr || width <= 0 || height <= 0 || width > 65535 || height > 65535)
        return false;
    std::vector<uint8_t> rgb(size_t(width) * size_t(height) * 3);
    for (size_t i = 0, n = size_t(width) * size_t(height); i < n; ++i)
    {
        rgb[i * 3 + 0] = bgra[i * 4 + 2];
        rgb[i * 3 + 1] = bgra[i * 4 + 1];
        rgb[i * 3 + 2] = bgra[i * 4 + 0];
    }
    if (quality < 1)
        quality = 1;
    if (quality > 100)
        quality = 100;
    return stbi_write_jpg_to_func(&Append, &out, width, height, 3, rgb.data(), quality) != 0 && !out.empty();
}

bool WriteJpeg(const std::string& path, const uint8_t* bgra, int width, int height, int quality)
{
    std::vector<uint8_t> bytes;
    if (!EncodeJpeg(bytes, bgra, width, height, quality))
        return false;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && ok;
}

} // namespace platform

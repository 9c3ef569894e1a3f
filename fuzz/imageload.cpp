// Image decoding from untrusted bytes: header info, full decode, and the
// conversions the texture loader runs on a decoded image.

#include "platform/d3dx/Image.h"

#include <cstddef>
#include <cstdint>
#include <vector>

using namespace platform::d3dx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ImageInfo info;
    bool hasInfo = ReadImageInfo(data, size, &info);

    Image image;
    ImageInfo decodedInfo;
    if (!DecodeImage(data, size, &image, &decodedInfo))
        return 0;
    // A decodable file always has readable information that agrees with the image.
    if (!hasInfo || info.width != image.width || info.height != image.height)
        __builtin_trap();

    Image argb;
    if (!ConvertImageToArgb(image, &argb))
        __builtin_trap();
    // Into a small destination of every writable format, from the image's corner.
    const Format targets[] = {Format::A8R8G8B8, Format::X8R8G8B8, Format::R5G6B5,
                              Format::A1R5G5B5, Format::A4R4G4B4, Format::A8};
    uint32_t w = image.width < 8 ? image.width : 8, h = image.height < 8 ? image.height : 8;
    std::vector<uint8_t> out(8 * 8 * 4);
    for (Format f : targets)
        ConvertImageRect(image, image.width - w, image.height - h, w, h, out.data(), 32, f, 0, 0,
                         0xFF000000u);
    return 0;
}

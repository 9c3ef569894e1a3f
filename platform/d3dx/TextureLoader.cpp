/*
 * Turns image files held in memory into textures and fills surfaces from them, on top of the image
 * decoder and converters of the loader's header. File data passes through WithDecodedFile, which
 * decodes it and hands the image to a callback; the callback creates or locks the target and lets
 * WriteImage copy, convert or scale the pixels into it. Scaling and mip levels work on 32-bit
 * A8R8G8B8 copies, so block-compressed data is only copied at its own size. Failures come back as
 * Result codes, and the caller's texture pointer is assigned only once the work has succeeded.
 */
#include "platform/d3dx/TextureLoader.h"

#include <algorithm>
#include <new>

namespace platform::d3dx
{
namespace
{

using d3d::Format;

// A pixel rectangle as origin and size. ScaleArgb and WriteImage do no bounds check on it, so it
// must already lie inside its image or surface; ToArea ensures that for rectangles given by
// callers.
struct Area
{
    uint32_t x, y, width, height;
};

// The 32-bit format a refused format is replaced with.
Format FallbackFormat(Format f)
{
    // Formats that can carry alpha go to A8R8G8B8 and those without it to X8R8G8B8. Unknown means
    // there is no replacement, which is also the answer for the two 32-bit formats themselves.
    switch (f)
    {
    case Format::Dxt1:
    case Format::Dxt2:
    case Format::Dxt3:
    case Format::Dxt4:
    case Format::Dxt5:
    case Format::A1R5G5B5:
    case Format::A4R4G4B4:
        return Format::A8R8G8B8;
    case Format::R8G8B8:
    case Format::R5G6B5:
    case Format::X1R5G5B5:
    case Format::X4R4G4B4:
    case Format::R3G3B2:
        return Format::X8R8G8B8;
    default:
        return Format::Unknown;
    }
}

bool ToArea(const d3d::Rect* rect, uint32_t fullWidth, uint32_t fullHeight, Area* area)
{
    // No rectangle means the full image or surface.
    if (!rect)
    {
        *area = {0, 0, fullWidth, fullHeight};
        return true;
    }
    // Empty and inverted rectangles are refused, not only those out of bounds. The sign tests come
    // first: once left and top are at least 0, right and bottom are positive and the unsigned
    // casts keep their value. In a 64 wide image, left 60 and right 64 passes, right 65 does not.
    if (rect->left < 0 || rect->top < 0 || rect->right <= rect->left || rect->bottom <= rect->top ||
        uint32_t(rect->right) > fullWidth || uint32_t(rect->bottom) > fullHeight)
        return false;
    *area = {uint32_t(rect->left), uint32_t(rect->top), uint32_t(rect->right - rect->left),
             uint32_t(rect->bottom - rect->top)};
    return true;
}

// Nearest-sample scaling of an A8R8G8B8 area into a new width x height image.
Image ScaleArgb(const Image& argb, const Area& src, uint32_t width, uint32_t height)
{
    Image out;
    out.width = width;
    out.height = height;
    out.format = Format::A8R8G8B8;
    out.pitch = width * 4;
    out.pixels.resize(size_t(out.pitch) * height);
    for (uint32_t y = 0; y < height; ++y)
    {
        // Rounds down, so the result stays below src.height: 2 rows stretched to 4 read rows 0, 0,
        // 1, 1, and 4 rows shrunk to 3 read rows 0, 1, 2. The product is taken in 64 bits because
        // two 32-bit sizes could overflow.
        uint32_t sy = src.y + uint32_t(uint64_t(y) * src.height / height);
        for (uint32_t x = 0; x < width; ++x)
        {
            uint32_t sx = src.x + uint32_t(uint64_t(x) * src.width / width);
            std::copy_n(argb.pixels.data() + size_t(sy) * argb.pitch + size_t(sx) * 4, 4,
                        out.pixels.data() + size_t(y) * out.pitch + size_t(x) * 4);
        }
    }
    return out;
}

// Halves an A8R8G8B8 image (each side down to 1), averaging 2x2 boxes.
Image HalveArgb(const Image& src)
{
    Image out;
    out.width = std::max(1u, src.width / 2);
    out.height = std::max(1u, src.height / 2);
    out.format = Format::A8R8G8B8;
    out.pitch = out.width * 4;
    out.pixels.resize(size_t(out.pitch) * out.height);
    for (uint32_t y = 0; y < out.height; ++y)
        for (uint32_t x = 0; x < out.width; ++x)
        {
            // The clamp matters when a side is already 1: both samples then read the same column,
            // so a 4x1 image still halves to 2x1. With an odd side the last column is left out:
            // width 5 gives 2, built from columns 0 to 3.
            uint32_t x0 = std::min(x * 2, src.width - 1), x1 = std::min(x * 2 + 1, src.width - 1);
            uint32_t y0 = std::min(y * 2, src.height - 1), y1 = std::min(y * 2 + 1, src.height - 1);
            for (int c = 0; c < 4; ++c)
            {
                auto at = [&](uint32_t px, uint32_t py)
                { return src.pixels[size_t(py) * src.pitch + px * 4 + c]; };
                // Adding 2 before dividing by 4 rounds to nearest: 1, 2, 2, 2 sums to 7 and gives
                // 2, not 1. The four channels, alpha included, are averaged independently.
                out.pixels[size_t(y) * out.pitch + x * 4 + c] =
                    uint8_t((at(x0, y0) + at(x1, y0) + at(x0, y1) + at(x1, y1) + 2) / 4);
            }
        }
    return out;
}

// Writes an image area into locked pixels of a destination of `format`.
Result WriteImage(const Image& image, const Area& src, const d3d::LockedRect& locked, Format format,
                  const Area& dst, uint32_t filter, uint32_t colorKey)
{
    if (!locked.bits || locked.pitch <= 0)
        return Result::InvalidCall;
    uint8_t* bits = static_cast<uint8_t*>(locked.bits);
    uint32_t pitch = uint32_t(locked.pitch);
    bool sameSize = src.width == dst.width && src.height == dst.height;
    // Without a filter nothing is scaled: the overlap of both areas is copied from their top left
    // corners, and the rest of a larger destination is not written. Equal sizes take this path
    // with any filter, which spares the 32-bit copy and lets compressed blocks through.
    if (filter == Filter::None || sameSize)
    {
        uint32_t w = std::min(src.width, dst.width), h = std::min(src.height, dst.height);
        return ConvertImageRect(image, src.x, src.y, w, h, bits, pitch, format, dst.x, dst.y, colorKey)
                   ? Result::Ok
                   : Result::InvalidCall;
    }
    if (IsCompressedFormat(format))
        return Result::InvalidCall; // scaling would need a block encoder
    Image argb;
    if (!ConvertImageToArgb(image, &argb))
        return Result::InvalidCall;
    // Nearest sampling makes no new colours, so the colour key can be applied after scaling and
    // still meets the image's own pixel values.
    Image scaled = ScaleArgb(argb, src, dst.width, dst.height);
    return ConvertImageRect(scaled, 0, 0, dst.width, dst.height, bits, pitch, format, dst.x, dst.y, colorKey)
               ? Result::Ok
               : Result::InvalidCall;
}

// Decodes a file and hands the image and its information to `use`: a file
// that is no image is InvalidData, running out of memory OutOfMemory.
template <typename Use> Result WithDecodedFile(const void* data, size_t size, Use&& use)
{
    if (!data || size == 0)
        return Result::InvalidCall;
    // The callback runs inside the try as well, so an allocation failing while it scales or builds
    // mip levels also ends as OutOfMemory.
    try
    {
        Image image;
        ImageInfo fileInfo;
        if (!DecodeImage(data, size, &image, &fileInfo))
            return Result::InvalidData;
        return use(image, fileInfo);
    }
    catch (const std::bad_alloc&)
    {
        return Result::OutOfMemory;
    }
}

} // namespace

Result GetImageInfoFromFileInMemory(const void* data, size_t size, ImageInfo& info)
{
    if (!data || size == 0)
        return Result::InvalidCall;
    return ReadImageInfo(data, size, &info) ? Result::Ok : Result::InvalidData;
}

Result CreateTexture(d3d::Device& device, uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                     d3d::Format format, d3d::Pool pool, std::shared_ptr<d3d::Texture>& texture)
{
    // Default and zero sizes both become 256. The file loader fills in the image's size before
    // calling, so this concerns direct callers.
    if (width == kDefault || width == 0)
        width = 256;
    if (height == kDefault || height == 0)
        height = 256;
    if (levels == kDefault)
        levels = 0;
    if (format == Format::Unknown)
        format = Format::A8R8G8B8;
    std::shared_ptr<d3d::Texture> made;
    Result r = device.CreateTexture(width, height, levels, usage, format, pool, made);
    Format fallback = FallbackFormat(format);
    // Only a refusal that may be due to the format is tried again, and just once; other errors go
    // straight back. Size, levels, usage and pool stay as they were, so the caller may get a
    // different format than asked for and must read it from the texture.
    if ((r == Result::InvalidCall || r == Result::NotAvailable) && fallback != Format::Unknown)
        r = device.CreateTexture(width, height, levels, usage, fallback, pool, made);
    if (d3d::Succeeded(r))
        texture = std::move(made);
    return r;
}

Result CreateTextureFromFileInMemoryEx(d3d::Device& device, const void* data, size_t size, uint32_t width,
                                       uint32_t height, uint32_t mipLevels, uint32_t usage,
                                       d3d::Format format, d3d::Pool pool, uint32_t filter,
                                       uint32_t /*mipFilter*/, uint32_t colorKey, ImageInfo* info,
                                       std::shared_ptr<d3d::Texture>& texture)
{
    return WithDecodedFile(
        data, size,
        [&](const Image& image, const ImageInfo& fileInfo)
        {
            if (width == kDefault || width == 0)
                width = image.width;
            if (height == kDefault || height == 0)
                height = image.height;
            if (format == Format::Unknown)
                format = image.format;
            // Blocks survive only with one level, unchanged size and no colour key. A 256x256 Dxt5
            // file loaded at 128x128, or with a mip chain, becomes A8R8G8B8 instead.
            bool keepBlocks =
                mipLevels == 1 && width == image.width && height == image.height && colorKey == 0;
            // Blocks are only ever copied: anything that reworks pixels needs them decoded.
            if (IsCompressedFormat(format) && !keepBlocks)
                format = Format::A8R8G8B8;

            std::shared_ptr<d3d::Texture> made;
            Result r = CreateTexture(device, width, height, mipLevels, usage, format, pool, made);
            if (d3d::Failed(r))
                return r;

            // Level 0 from the file, every further level halved from the one above.
            Image chain; // 32-bit copy of the level above
            uint32_t levels = made->GetLevelCount();
            for (uint32_t level = 0; level < levels; ++level)
            {
                // Size and format are read back from the texture, because CreateTexture may have
                // put a fallback format in place of the requested one.
                d3d::SurfaceDesc desc;
                if (d3d::Failed(r = made->GetLevelDesc(level, desc)))
                    return r;
                Area full{0, 0, desc.width, desc.height};
                Area whole{0, 0, image.width, image.height};
                // The 32-bit copy is needed only as the source of further levels, so a
                // single-level texture skips it.
                if (level == 0 && levels > 1)
                {
                    // The same fitting as level 0 gets, into a 32-bit canvas.
                    chain.width = desc.width;
                    chain.height = desc.height;
                    chain.format = Format::A8R8G8B8;
                    chain.pitch = desc.width * 4;
                    // Zero filled because an unscaled image smaller than the level leaves part of
                    // the canvas unwritten.
                    chain.pixels.assign(size_t(chain.pitch) * desc.height, 0);
                    d3d::LockedRect canvas{int32_t(chain.pitch), chain.pixels.data()};
                    if (d3d::Failed(
                            r = WriteImage(image, whole, canvas, Format::A8R8G8B8, full, filter, colorKey)))
                        return r;
                }
                else if (level > 0)
                    chain = HalveArgb(chain);

                d3d::LockedRect locked;
                if (d3d::Failed(r = made->LockRect(level, locked, nullptr, 0)))
                    return r;
                // Level 0 is converted directly from the file's image, not from the canvas. Later
                // levels pass key 0, since keying was already done when the canvas was filled.
                if (level == 0)
                    r = WriteImage(image, whole, locked, desc.format, full, filter, colorKey);
                else
                    r = WriteImage(chain, {0, 0, chain.width, chain.height}, locked, desc.format, full,
                                   Filter::None, 0);
                // Unlocked before the result is looked at, so a failed write does not return with
                // the level still locked.
                made->UnlockRect(level);
                if (d3d::Failed(r))
                    return r;
            }
            if (info)
                *info = fileInfo;
            texture = std::move(made);
            return Result::Ok;
        });
}

Result CreateTextureFromFileInMemory(d3d::Device& device, const void* data, size_t size,
                                     std::shared_ptr<d3d::Texture>& texture)
{
    // Takes size and format from the file. The default level count is not 1, so a compressed file
    // is decoded to A8R8G8B8 here.
    return CreateTextureFromFileInMemoryEx(device, data, size, kDefault, kDefault, kDefault, 0,
                                           Format::Unknown, d3d::Pool::Managed, kDefault, kDefault, 0,
                                           nullptr, texture);
}

Result LoadSurfaceFromImage(d3d::Surface& surface, const d3d::Rect* destRect, const Image& image,
                            const d3d::Rect* srcRect, uint32_t filter, uint32_t colorKey)
{
    try
    {
        d3d::SurfaceDesc desc = surface.GetDesc();
        Area src, dst;
        // Both rectangles are checked before the lock, so a bad one returns with the surface
        // untouched.
        if (!ToArea(srcRect, image.width, image.height, &src) ||
            !ToArea(destRect, desc.width, desc.height, &dst))
            return Result::InvalidCall;
        d3d::LockedRect locked;
        // Locks the whole surface, not the destination rectangle: WriteImage adds the offsets of
        // dst itself.
        Result r = surface.LockRect(locked, nullptr, 0);
        if (d3d::Failed(r))
            return r;
        r = WriteImage(image, src, locked, desc.format, dst, filter, colorKey);
        surface.UnlockRect();
        return r;
    }
    catch (const std::bad_alloc&)
    {
        return Result::OutOfMemory;
    }
}

Result LoadSurfaceFromFileInMemory(d3d::Surface& surface, const d3d::Rect* destRect, const void* data,
                                   size_t size, const d3d::Rect* srcRect, uint32_t filter, uint32_t colorKey,
                                   ImageInfo* info)
{
    return WithDecodedFile(data, size,
                           [&](const Image& image, const ImageInfo& fileInfo)
                           {
                               Result r =
                                   LoadSurfaceFromImage(surface, destRect, image, srcRect, filter, colorKey);
                               // The file's information is handed out only after the pixels were
                               // written; on failure the caller's info keeps its old content.
                               if (d3d::Succeeded(r) && info)
                                   *info = fileInfo;
                               return r;
                           });
}

} // namespace platform::d3dx

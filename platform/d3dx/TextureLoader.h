#pragma once
// Textures made on the device and filled from image files in memory, and
// image information read from such files.

#include "platform/d3d/Device.h"
#include "platform/d3dx/Image.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace platform::d3dx
{

using d3d::Result;

// "Take it from the file" (sizes, format) or "the whole chain" (mip levels).
constexpr uint32_t kDefault = 0xFFFFFFFFu;

// How an image is fitted into a destination of another size.
namespace Filter
{
constexpr uint32_t None = 1;  // no scaling: the overlap is copied to the top-left corner
constexpr uint32_t Point = 2; // the others scale (nearest sample)
constexpr uint32_t Linear = 3;
constexpr uint32_t Triangle = 4;
constexpr uint32_t Box = 5;
} // namespace Filter

// InvalidData for a file that is not a readable image.
Result GetImageInfoFromFileInMemory(const void* data, size_t size, ImageInfo& info);

// A texture of the given size and format. width/height kDefault (or 0): 256;
// levels kDefault or 0: the full chain; format Unknown: A8R8G8B8. A format
// the device refuses is replaced by the nearest 32-bit one (DXT and the
// 16-bit formats with alpha: A8R8G8B8; without alpha: X8R8G8B8); read the
// level description for the format made.
Result CreateTexture(d3d::Device& device, uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                     d3d::Format format, d3d::Pool pool, std::shared_ptr<d3d::Texture>& texture);

// A texture made from an image file. width/height kDefault (or 0): the
// file's; format Unknown: the file's own (with the fallback of
// CreateTexture); mipLevels kDefault or 0: the full chain, each level a box
// reduction of the one above. `filter` fits the image to another size,
// `mipFilter` is accepted for the lower levels (always a box). `colorKey`
// (A8R8G8B8, 0 for none) makes matching pixels transparent black. `info`
// (may be null) receives the file's information.
Result CreateTextureFromFileInMemoryEx(d3d::Device& device, const void* data, size_t size, uint32_t width,
                                       uint32_t height, uint32_t mipLevels, uint32_t usage,
                                       d3d::Format format, d3d::Pool pool, uint32_t filter,
                                       uint32_t mipFilter, uint32_t colorKey, ImageInfo* info,
                                       std::shared_ptr<d3d::Texture>& texture);

// The file's size and format, full chain, managed pool.
Result CreateTextureFromFileInMemory(d3d::Device& device, const void* data, size_t size,
                                     std::shared_ptr<d3d::Texture>& texture);

// Loads the source rectangle of an image file (null: the whole image) into
// the destination rectangle of a surface (null: the whole surface),
// converting the pixel format. With Filter::None the overlap of the two
// rectangles is copied to the destination's top-left corner and the rest of
// the surface is left as it was; other filters scale the source to fill the
// destination. InvalidData for an unreadable file, InvalidCall for
// rectangles outside the image or the surface or a conversion that cannot
// be made (e.g. into a compressed format from another).
Result LoadSurfaceFromFileInMemory(d3d::Surface& surface, const d3d::Rect* destRect, const void* data,
                                   size_t size, const d3d::Rect* srcRect, uint32_t filter, uint32_t colorKey,
                                   ImageInfo* info);

// The same from an image already decoded.
Result LoadSurfaceFromImage(d3d::Surface& surface, const d3d::Rect* destRect, const Image& image,
                            const d3d::Rect* srcRect, uint32_t filter, uint32_t colorKey);

} // namespace platform::d3dx

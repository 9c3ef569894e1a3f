/*
 * Reads the back buffer, halves it by keeping every second pixel and row, and writes numbered BMP
 * files. The constructor clears the old series and fixes the image size; each Capture then fills
 * the one shared pixel buffer and writes it out. Because the size is fixed once, a back buffer
 * that later becomes smaller makes Capture fail.
 */
#include "common/directx/FrameCapture.h"

#include "common/directx/Graphics.h"
#include "platform/d3d/Device.h"
#include "platform/d3dx/Image.h"
#include "platform/image/ImageWriter.h"
#include "platform/system/FileSystem.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace d3d = platform::d3d;

namespace
{
constexpr const char* kFolderName = "VideoCap";

// Null when there is no device or the device refuses, so callers need only one test.
std::shared_ptr<d3d::Surface> BackBuffer(Graphics& graphics)
{
    std::shared_ptr<d3d::Surface> surface;
    d3d::Device* device = graphics.GetDevice();
    if (!device || d3d::Failed(device->GetBackBuffer(surface)))
        surface.reset();
    return surface;
}
} // namespace

FrameCapture::FrameCapture(Graphics& owner, const String& namePrefix, const String& baseFolder)
    : prefix(namePrefix), graphics(owner), folder(baseFolder)
{
    // Files beside the program's own: its folder when writable, else the per-user one.
    if (folder.IsEmpty())
        folder = platform::WritableProgramFileFolder().c_str();
    while (platform::RemoveFile(PathOf(NextFileName())))
    {
    }
    // The deletion loop raised the counter with each name it tried, so the new series starts again
    // at 1.
    counter = 1;
    if (auto back = BackBuffer(graphics))
    {
        const d3d::SurfaceDesc desc = back->GetDesc();
        // A back buffer of 1023 x 767 gives images of 511 x 383. Without one both stay 0 and
        // ReadFrame refuses.
        width = desc.width / 2;
        height = desc.height / 2;
    }
    pixels.resize(size_t(width) * 4 * height);
}

FrameCapture::~FrameCapture() = default;

String FrameCapture::NextFileName()
{
    char number[16];
    std::snprintf(number, sizeof number, "%04d", counter);
    ++counter;
    String name(kFolderName);
    name += "\\";
    name += prefix;
    name += number;
    name += ".bmp";
    return name;
}

std::string FrameCapture::PathOf(const String& name) const
{
    return std::string(folder.c_str()) + name.c_str();
}

bool FrameCapture::ReadFrame()
{
    auto back = BackBuffer(graphics);
    if (!back || width == 0 || height == 0)
        return false;
    const d3d::SurfaceDesc desc = back->GetDesc();
    if (desc.width < 2 * width || desc.height < 2 * height)
        return false;
    d3d::LockedRect locked;
    if (d3d::Failed(back->LockRect(locked, nullptr, d3d::LockFlag::ReadOnly)) || !locked.bits)
        return false;
    platform::d3dx::Image frame;
    frame.width = desc.width;
    frame.height = desc.height;
    frame.format = desc.format;
    frame.pitch = uint32_t(locked.pitch);
    const auto* bits = static_cast<const uint8_t*>(locked.bits);
    // The rows are copied with their pitch, padding included, so the surface can be unlocked
    // before the conversion.
    frame.pixels.assign(bits, bits + size_t(frame.pitch) * frame.height);
    back->UnlockRect();
    platform::d3dx::Image argb;
    if (!platform::d3dx::ConvertImageToArgb(frame, &argb))
        return false;
    for (uint32_t y = 0; y < height; ++y)
    {
        const uint8_t* from = argb.pixels.data() + size_t(2 * y) * argb.pitch;
        uint8_t* to = pixels.data() + size_t(y) * width * 4;
        for (uint32_t x = 0; x < width; ++x, to += 4)
        {
            // Two source pixels of 4 bytes make a step of 8: output pixel 3 comes from column 6,
            // at byte 24.
            std::memcpy(to, from + size_t(8) * x, 3);
            to[3] = 0; // unused in a BMP of 32 bits per pixel
        }
    }
    return true;
}

bool FrameCapture::Capture()
{
    if (!ReadFrame())
        return false;
    // The name is taken only after a successful read, so a missing frame leaves no gap in the
    // numbers, at which the next clean-up would stop.
    const std::string path = PathOf(NextFileName());
    return platform::CreateFolder(std::string(folder.c_str()) + kFolderName) &&
           platform::WriteBmp(path, pixels.data(), int(width), int(height));
}

#pragma once
// What the GL benchmarks share: a device on the offscreen renderer and the
// buffers of screen quads drawn one strip each, as the engine draws them.
#include "platform/d3d/GlDevice.h"

#include <cstring>
#include <memory>
#include <vector>

namespace bench
{

struct QuadVertex // 0x1C4: position, rhw, diffuse, specular, one texture set
{
    float x, y, z, rhw;
    uint32_t diffuse, specular;
    float u, v;
};

// Null when the driver has no OpenGL 3.3 context to give.
inline std::unique_ptr<platform::d3d::GlDevice> MakeBenchDevice(platform::d3d::GlDriver& driver, uint32_t width,
                                                                 uint32_t height)
{
    using namespace platform::d3d;
    PresentParameters p;
    p.backBufferWidth = width;
    p.backBufferHeight = height;
    p.backBufferFormat = Format::X8R8G8B8;
    p.autoDepthStencilFormat = Format::D24X8;
    std::unique_ptr<Device> base;
    if (!driver.IsAvailable() || Failed(driver.CreateDevice(CreateFlag::SoftwareVertexProcessing, p, base)))
        return nullptr;
    return std::unique_ptr<GlDevice>(static_cast<GlDevice*>(base.release()));
}

// One dynamic block of every quad's 4 vertices, and the 4 indices of a strip.
inline void MakeQuadBuffers(platform::d3d::GlDevice& device, const std::vector<QuadVertex>& vertices,
                            std::shared_ptr<platform::d3d::VertexBuffer>& vb,
                            std::shared_ptr<platform::d3d::IndexBuffer>& ib)
{
    using namespace platform::d3d;
    const auto bytes = static_cast<uint32_t>(vertices.size() * sizeof(QuadVertex));
    device.CreateVertexBuffer(bytes, Usage::WriteOnly | Usage::Dynamic, 0x1C4, Pool::Default, vb);
    device.CreateIndexBuffer(4 * 2, Usage::WriteOnly | Usage::Dynamic, Format::Index16, Pool::Default, ib);
    void* data = nullptr;
    vb->Lock(0, 0, &data, LockFlag::Discard);
    std::memcpy(data, vertices.data(), bytes);
    vb->Unlock();
    ib->Lock(0, 0, &data, 0);
    const uint16_t strip[4] = {0, 1, 2, 3};
    std::memcpy(data, strip, sizeof strip);
    ib->Unlock();
}

// The back buffer's pixels, rows top first, as 32-bit ARGB.
inline std::vector<uint32_t> BackBufferPixels(platform::d3d::GlDevice& device)
{
    using namespace platform::d3d;
    std::shared_ptr<Surface> back;
    device.GetBackBuffer(back);
    const SurfaceDesc d = back->GetDesc();
    std::vector<uint32_t> pixels(static_cast<size_t>(d.width) * d.height);
    LockedRect r;
    back->LockRect(r, nullptr, LockFlag::ReadOnly);
    for (uint32_t y = 0; y < d.height; ++y)
        std::memcpy(&pixels[static_cast<size_t>(y) * d.width], static_cast<uint8_t*>(r.bits) + y * r.pitch,
                    d.width * 4);
    back->UnlockRect();
    return pixels;
}

} // namespace bench

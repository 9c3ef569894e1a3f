// A frame of 2,000 textured, coloured screen quads in 20 textures, one draw
// call each through GlDevice, against the same quads drawn by a minimal GL
// program in one call, in the same run on the same context.
#include "platform/d3d/GlDevice.h"
#include "platform/d3d/GlReferenceQuads.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

using namespace platform::d3d;

namespace
{

constexpr uint32_t kWidth = 800, kHeight = 600, kQuads = 2000, kTextures = 20, kSide = 64, kFrames = 30;

struct Vertex
{
    float x, y, z, rhw;
    uint32_t diffuse, specular;
    float u, v;
};

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main()
{
    GlDriver driver(true);
    PresentParameters p;
    p.backBufferWidth = kWidth;
    p.backBufferHeight = kHeight;
    p.backBufferFormat = Format::X8R8G8B8;
    p.autoDepthStencilFormat = Format::D24X8;
    std::unique_ptr<Device> base;
    if (!driver.IsAvailable() || Failed(driver.CreateDevice(CreateFlag::SoftwareVertexProcessing, p, base)))
    {
        std::printf("no OpenGL 3.3 context: nothing measured\n");
        return 0;
    }
    auto* device = static_cast<GlDevice*>(base.get());

    // Images and quads: a 40 x 50 grid of 16 x 12 quads, each quad in one of 20 textures.
    std::vector<std::vector<uint32_t>> images(kTextures, std::vector<uint32_t>(kSide * kSide));
    std::vector<std::shared_ptr<Texture>> textures(kTextures);
    for (uint32_t t = 0; t < kTextures; ++t)
    {
        for (uint32_t i = 0; i < kSide * kSide; ++i)
            images[t][i] = 0xFF000000u | ((t * 12) << 16) | (((i % kSide) * 4) << 8) | ((i / kSide) * 4);
        device->CreateTexture(kSide, kSide, 1, 0, Format::A8R8G8B8, Pool::Managed, textures[t]);
        LockedRect r;
        textures[t]->LockRect(0, r, nullptr, 0);
        for (uint32_t y = 0; y < kSide; ++y)
            std::memcpy(static_cast<uint8_t*>(r.bits) + y * r.pitch, &images[t][y * kSide], kSide * 4);
        textures[t]->UnlockRect(0);
    }
    std::vector<Vertex> vertices;
    std::vector<uint32_t> layers;
    for (uint32_t q = 0; q < kQuads; ++q)
    {
        float x0 = float((q % 50) * 16) - 0.5f, y0 = float((q / 50) * 15) - 0.5f, x1 = x0 + 16, y1 = y0 + 12;
        uint32_t c = 0xFF000000u | ((q * 37) & 255) << 16 | ((q * 91) & 255) << 8 | 0xC0;
        vertices.push_back({x0, y0, 0.5f, 1, c, 0xFF000000u, 0, 0});
        vertices.push_back({x1, y0, 0.5f, 1, c, 0xFF000000u, 1, 0});
        vertices.push_back({x0, y1, 0.5f, 1, c, 0xFF000000u, 0, 1});
        vertices.push_back({x1, y1, 0.5f, 1, c, 0xFF000000u, 1, 1});
        layers.push_back((q * 7) % kTextures);
    }
    // As the engine draws them: one shared dynamic block of vertices, four indices a quad.
    std::shared_ptr<VertexBuffer> vb;
    std::shared_ptr<IndexBuffer> ib;
    device->CreateVertexBuffer(kQuads * 4 * sizeof(Vertex), Usage::WriteOnly | Usage::Dynamic, 0x1C4,
                               Pool::Default, vb);
    device->CreateIndexBuffer(4 * 2, Usage::WriteOnly | Usage::Dynamic, Format::Index16, Pool::Default, ib);
    void* data = nullptr;
    vb->Lock(0, 0, &data, LockFlag::Discard);
    std::memcpy(data, vertices.data(), vertices.size() * sizeof(Vertex));
    vb->Unlock();
    ib->Lock(0, 0, &data, 0);
    const uint16_t strip[4] = {0, 1, 2, 3};
    std::memcpy(data, strip, sizeof strip);
    ib->Unlock();

    auto deviceFrame = [&]
    {
        device->Clear(0, nullptr, ClearFlag::Target | ClearFlag::ZBuffer, 0xFF000000u, 1.0f, 0);
        device->BeginScene();
        device->SetRenderState(RenderState::ZEnable, 0);
        device->SetRenderState(RenderState::ZWriteEnable, 0);
        device->SetRenderState(RenderState::Lighting, 0);
        device->SetTextureStageState(0, TextureStageState::AlphaOp, TextureOp::Modulate);
        device->SetTextureStageState(0, TextureStageState::MinFilter, TextureFilter::Linear);
        device->SetTextureStageState(0, TextureStageState::MagFilter, TextureFilter::Linear);
        device->SetTextureStageState(0, TextureStageState::AddressU, TextureAddress::Clamp);
        device->SetTextureStageState(0, TextureStageState::AddressV, TextureAddress::Clamp);
        for (uint32_t q = 0; q < kQuads; ++q)
        {
            device->SetTexture(0, textures[layers[q]]);
            device->SetStreamSource(0, vb, sizeof(Vertex));
            device->SetVertexShader(0x1C4);
            device->SetIndices(ib, q * 4);
            device->DrawIndexedPrimitive(PrimitiveType::TriangleStrip, 0, 4, 0, 2);
            device->SetIndices(nullptr, 0);
            device->SetStreamSource(0, nullptr, 0);
        }
        device->EndScene();
        device->Finish();
    };
    using Clock = std::chrono::steady_clock;
    std::vector<double> deviceTimes, referenceTimes;
    for (int i = 0; i < 3; ++i)
        deviceFrame();
    device->ResetShaderStats();
    for (uint32_t i = 0; i < kFrames; ++i)
    {
        auto t0 = Clock::now();
        deviceFrame();
        deviceTimes.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    GlShaderStats stats = device->ShaderStats();
    std::shared_ptr<Surface> back;
    device->GetBackBuffer(back);
    LockedRect lr;
    back->LockRect(lr, nullptr, LockFlag::ReadOnly);
    const uint32_t probeX = 8 * 16 + 5, probeY = 9 * 15 + 6;
    uint32_t devicePixel =
        *reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.bits) + probeY * lr.pitch + probeX * 4);
    back->UnlockRect();

    GlReferenceQuads reference;
    std::vector<uint8_t> bytes(vertices.size() * sizeof(Vertex));
    std::memcpy(bytes.data(), vertices.data(), bytes.size());
    if (!reference.Init(bytes, layers, images, kSide, kWidth, kHeight))
    {
        std::printf("the reference program could not be set up\n");
        return 1;
    }
    for (int i = 0; i < 3; ++i)
        reference.DrawFrame();
    for (uint32_t i = 0; i < kFrames; ++i)
    {
        auto t0 = Clock::now();
        reference.DrawFrame();
        referenceTimes.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    uint32_t referencePixel = reference.Pixel(probeX, probeY);

    const double d = Median(deviceTimes), r = Median(referenceTimes);
    std::printf("frame of %u quads in %u textures, %ux%u, median of %u frames\n", kQuads, kTextures, kWidth,
                kHeight, kFrames);
    std::printf("GlDevice, one draw a quad:     %8.3f ms\n", d);
    std::printf("minimal GL 3.3, one draw:      %8.3f ms\n", r);
    std::printf("ratio:                         %8.2fx (target: within 3x)\n", d / r);
    std::printf("shader cache: %llu lookups, %llu hits (%.2f%%), %zu programs\n",
                static_cast<unsigned long long>(stats.lookups), static_cast<unsigned long long>(stats.hits),
                stats.lookups ? 100.0 * double(stats.hits) / double(stats.lookups) : 0.0, stats.programs);
    std::printf("probe pixel: device %08X, reference %08X\n", devicePixel, referencePixel);
    return 0;
}

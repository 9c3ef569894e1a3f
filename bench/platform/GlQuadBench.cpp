// A frame of 2,000 textured, coloured screen quads in 20 textures, one draw
// call each through GlDevice ("ours"), against the same quads drawn by a
// minimal GL program in one call ("reference", the practical limit), in the
// same run on the same context. Target: our frame within 2 times the limit
// (a printed ratio of at least 0.5). Other benchmarks of this program run
// first, on devices of their own.
#include "bench/RatioReporter.h"
#include "bench/platform/GlBenchDevice.h"
#include "bench/platform/TextureStorageBench.h"
#include "platform/d3d/GlDevice.h"
#include "bench/platform/GlReferenceQuads.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

using namespace platform::d3d;
using bench::GlReferenceQuads;

namespace
{

constexpr uint32_t kWidth = 800, kHeight = 600, kQuads = 2000, kTextures = 20, kSide = 64;
// A pixel inside quad 408 (row 8, column 8), compared between the two renderers.
constexpr uint32_t kProbeX = 8 * 16 + 5, kProbeY = 9 * 15 + 6;

using Vertex = bench::QuadVertex;

// The device, its textures and buffers, and the reference renderer on its context; made once.
class QuadScene
{
  public:
    QuadScene() : driver(true)
    {
        device = bench::MakeBenchDevice(driver, kWidth, kHeight);
        if (!device)
            return;

        // Images and quads: a 40 x 50 grid of 16 x 12 quads, each quad in one of 20 textures.
        std::vector<std::vector<uint32_t>> pictures(kTextures, std::vector<uint32_t>(kSide * kSide));
        textures.resize(kTextures);
        for (uint32_t t = 0; t < kTextures; ++t)
        {
            for (uint32_t i = 0; i < kSide * kSide; ++i)
                pictures[t][i] = 0xFF000000u | ((t * 12) << 16) | (((i % kSide) * 4) << 8) | ((i / kSide) * 4);
            device->CreateTexture(kSide, kSide, 1, 0, Format::A8R8G8B8, Pool::Managed, textures[t]);
            LockedRect r;
            textures[t]->LockRect(0, r, nullptr, 0);
            for (uint32_t y = 0; y < kSide; ++y)
                std::memcpy(static_cast<uint8_t*>(r.bits) + y * r.pitch, &pictures[t][y * kSide], kSide * 4);
            textures[t]->UnlockRect(0);
        }
        std::vector<Vertex> vertices;
        for (uint32_t q = 0; q < kQuads; ++q)
        {
            float x0 = float((q % 50) * 16) - 0.5f, y0 = float((q / 50) * 15) - 0.5f, x1 = x0 + 16,
                  y1 = y0 + 12;
            uint32_t c = 0xFF000000u | ((q * 37) & 255) << 16 | ((q * 91) & 255) << 8 | 0xC0;
            vertices.push_back({x0, y0, 0.5f, 1, c, 0xFF000000u, 0, 0});
            vertices.push_back({x1, y0, 0.5f, 1, c, 0xFF000000u, 1, 0});
            vertices.push_back({x0, y1, 0.5f, 1, c, 0xFF000000u, 0, 1});
            vertices.push_back({x1, y1, 0.5f, 1, c, 0xFF000000u, 1, 1});
            layers.push_back((q * 7) % kTextures);
        }
        // As the engine draws them: one shared dynamic block of vertices, four indices a quad.
        bench::MakeQuadBuffers(*device, vertices, vb, ib);

        vertexBytes.resize(vertices.size() * sizeof(Vertex));
        std::memcpy(vertexBytes.data(), vertices.data(), vertexBytes.size());
        images = std::move(pictures);
    }

    GlDevice* Gl() const { return device.get(); }

    // The reference changes GL state behind the device's back, so it is set up only once the
    // device has drawn its last frame.
    bool StartReference()
    {
        if (!referenceStarted)
        {
            referenceStarted = true;
            referenceReady = reference.Init(vertexBytes, layers, images, kSide, kWidth, kHeight);
        }
        return referenceReady;
    }
    bool ReferenceStarted() const { return referenceStarted; }

    void DeviceFrame()
    {
        GlDevice* d = device.get();
        d->Clear(0, nullptr, ClearFlag::Target | ClearFlag::ZBuffer, 0xFF000000u, 1.0f, 0);
        d->BeginScene();
        d->SetRenderState(RenderState::ZEnable, 0);
        d->SetRenderState(RenderState::ZWriteEnable, 0);
        d->SetRenderState(RenderState::Lighting, 0);
        d->SetTextureStageState(0, TextureStageState::AlphaOp, TextureOp::Modulate);
        d->SetTextureStageState(0, TextureStageState::MinFilter, TextureFilter::Linear);
        d->SetTextureStageState(0, TextureStageState::MagFilter, TextureFilter::Linear);
        d->SetTextureStageState(0, TextureStageState::AddressU, TextureAddress::Clamp);
        d->SetTextureStageState(0, TextureStageState::AddressV, TextureAddress::Clamp);
        for (uint32_t q = 0; q < kQuads; ++q)
        {
            d->SetTexture(0, textures[layers[q]]);
            d->SetStreamSource(0, vb, sizeof(Vertex));
            d->SetVertexShader(0x1C4);
            d->SetIndices(ib, q * 4);
            d->DrawIndexedPrimitive(PrimitiveType::TriangleStrip, 0, 4, 0, 2);
            d->SetIndices(nullptr, 0);
            d->SetStreamSource(0, nullptr, 0);
        }
        d->EndScene();
        d->Finish();
    }

    void ReferenceFrame() { reference.DrawFrame(); }

    uint32_t DevicePixel() const { return bench::BackBufferPixels(*device)[kProbeY * kWidth + kProbeX]; }
    uint32_t ReferencePixel() { return reference.Pixel(kProbeX, kProbeY); }

  private:
    GlDriver driver;
    std::unique_ptr<GlDevice> device;
    std::vector<std::shared_ptr<Texture>> textures;
    std::vector<uint32_t> layers;
    std::shared_ptr<VertexBuffer> vb;
    std::shared_ptr<IndexBuffer> ib;
    std::vector<uint8_t> vertexBytes;
    std::vector<std::vector<uint32_t>> images;
    GlReferenceQuads reference;
    bool referenceStarted = false, referenceReady = false;
};

std::unique_ptr<QuadScene> g_scene;
uint32_t g_devicePixel = 0, g_referencePixel = 0;

// Made on first use, after the benchmarks that run devices of their own.
QuadScene* Scene()
{
    if (!g_scene)
        g_scene = std::make_unique<QuadScene>();
    return g_scene->Gl() ? g_scene.get() : nullptr;
}

void DeviceFrames(benchmark::State& state)
{
    QuadScene* scene = Scene();
    if (!scene)
    {
        state.SkipWithError("no OpenGL 3.3 context");
        return;
    }
    if (scene->ReferenceStarted())
    {
        state.SkipWithError("the device runs before the reference");
        return;
    }
    GlDevice* device = scene->Gl();
    scene->DeviceFrame(); // the programs of this frame are made before timing
    device->ResetShaderStats();
    for (auto _ : state)
        scene->DeviceFrame();
    const GlShaderStats stats = device->ShaderStats();
    state.counters["shader_hit_%"] = stats.lookups ? 100.0 * double(stats.hits) / double(stats.lookups) : 0.0;
    state.counters["programs"] = double(stats.programs);
    state.counters["gl_draws"] = double(stats.glDraws) / double(state.iterations());
    g_devicePixel = scene->DevicePixel();
}

void ReferenceFrames(benchmark::State& state)
{
    QuadScene* scene = Scene();
    if (!scene || !scene->StartReference())
    {
        state.SkipWithError("the reference program could not be set up");
        return;
    }
    scene->ReferenceFrame();
    for (auto _ : state)
        scene->ReferenceFrame();
    g_referencePixel = scene->ReferencePixel();
}

} // namespace

int main(int argc, char** argv)
{
    RegisterTextureStorageBenchmarks();
    // The renderer works on threads of its own; the wall clock is what a frame costs. The
    // device's benchmark runs first (see StartReference).
    benchmark::RegisterBenchmark("GlQuadFrame2000/ours", DeviceFrames)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("GlQuadFrame2000/reference", ReferenceFrames)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    const int result = RunBenchmarksWithRatios(argc, argv);
    PrintTextureStorageChecksums();
    // Both renderers must have drawn the same picture for the times to compare.
    if (g_scene && g_scene->Gl())
        std::printf("probe pixel: device %08X, reference %08X\n", g_devicePixel, g_referencePixel);
    g_scene.reset();
    return result;
}

// Texture storage on GlDevice with the sizes the game uses: an 800 x 600
// background, 64-pixel icons, 256 and 512 atlases, a few render targets. Each
// storage is measured making and filling the whole set ("Create") and drawing
// a battle-like frame from it ("Frame"): the background, a board of 64 icons
// in 7 images, 240 glyphs from two 256 atlases, 24 pieces of two 512 atlases,
// and the render targets, one draw each, blended. "ours" is the device's
// default; "reference_shared" puts every texture of one size in a shared array,
// "reference_separate" gives each its own GL texture. Every storage must draw
// the same picture (the printed checksums).
#include "bench/platform/TextureStorageBench.h"
#include "bench/platform/GlBenchDevice.h"
#include "platform/d3d/GlDevice.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace platform::d3d;

namespace
{

constexpr uint32_t kWidth = 800, kHeight = 600;
// Limits handed to SetSharedTextureSide. The largest texture of the set is 800 pixels wide, so
// 8192 takes in every one of them and 0 takes in none.
constexpr uint32_t kSharedEverything = 8192, kSharedNothing = 0;

using Vertex = bench::QuadVertex;

// One draw of the frame, in pixels of the 800 x 600 back buffer. The texture field is an index
// into the list that GameTextures returns.
struct Quad
{
    int texture;
    float x, y, w, h;
};

// The texture set: (width, height, render target) of each.
struct TextureSpec
{
    uint32_t width, height;
    bool target;
};

// The order is part of the contract: FrameQuads names textures by fixed index (0, 1, 17, 19 and
// 21), so an entry inserted in the middle would shift what each quad shows.
std::vector<TextureSpec> GameTextures()
{
    std::vector<TextureSpec> specs{{800, 600, false}}; // 0: background
    for (int i = 0; i < 16; ++i)                        // 1 to 16: icons (7 on the board)
        specs.push_back({64, 64, false});
    specs.push_back({256, 256, false}); // 17, 18: glyph atlases
    specs.push_back({256, 256, false});
    specs.push_back({512, 512, false}); // 19, 20: picture atlases
    specs.push_back({512, 512, false});
    for (int i = 0; i < 3; ++i) // 21 to 23: render targets
        specs.push_back({256, 256, true});
    return specs;
}

std::vector<Quad> FrameQuads()
{
    std::vector<Quad> quads{{0, 0, 0, 800, 600}};
    // The factor 5 walks the seven icons as 0, 5, 3, 1, 6, 4, 2, so neighbouring draws never share
    // an icon texture. Icon 9 lands in column 1 of row 1, at (250, 150).
    for (int i = 0; i < 64; ++i)
        quads.push_back({1 + (i * 5) % 7, 200.0f + (i % 8) * 50.0f, 100.0f + (i / 8) * 50.0f, 48, 48});
    // Three rows of 80 glyphs. The atlas changes every 40 glyphs, so each row starts on texture 17
    // and switches to 18 halfway.
    for (int i = 0; i < 240; ++i)
        quads.push_back({17 + (i / 40) % 2, 10.0f + (i % 80) * 9.5f, 520.0f + (i / 80) * 22.0f, 9, 18});
    // Two rows of 12 pieces, with the atlas changing every six.
    for (int i = 0; i < 24; ++i)
        quads.push_back({19 + (i / 6) % 2, 20.0f + (i % 12) * 64.0f, 10.0f + (i / 12) * 70.0f, 60, 60});
    // The render targets come last and bring the frame to 332 quads: 1 + 64 + 240 + 24 + 3.
    for (int i = 0; i < 3; ++i)
        quads.push_back({21 + i, 20.0f + i * 60.0f, 300.0f, 56, 56});
    return quads;
}

// Alpha is 0x80, so every filled texture really blends with what lies below. Red identifies the
// texture: the step of 40 wraps at 256 (texture 7 gives 280, so 24) but stays distinct over the 24
// textures, so a quad drawn from the wrong one changes the checksum.
uint32_t Texel(size_t texture, uint32_t x, uint32_t y)
{
    return 0x80000000u | ((texture * 40) & 255) << 16 | ((x * 3) & 255) << 8 | ((y * 5) & 255);
}

// Owns a device and everything drawn on it. Check Gl() for null first, then call MakeTextures
// before Frame, which indexes the textures it made, and Checksum after Frame. Members are
// destroyed in reverse order, so buffers and textures go before the device, and the device before
// the driver.
class StorageScene
{
  public:
    explicit StorageScene(uint32_t sharedSide) : driver(true)
    {
        device = bench::MakeBenchDevice(driver, kWidth, kHeight);
        if (!device)
            return;
        // Set before the first texture is created, so the whole set is made under the same limit.
        if (sharedSide != ~0u)
            device->SetSharedTextureSide(sharedSide);
        quads = FrameQuads();
        std::vector<Vertex> vertices;
        for (const Quad& q : quads)
        {
            // Direct3D puts pixel centres at whole coordinates, so the half-pixel shift lines
            // texels up with pixels. The background runs from -0.5 to 799.5, and pixel 0 samples u
            // = 0.5 / 800, the centre of texel 0.
            const float x0 = q.x - 0.5f, y0 = q.y - 0.5f, x1 = x0 + q.w, y1 = y0 + q.h;
            // Bit 0 of k picks right and bit 1 picks bottom, which gives strip order: top left,
            // top right, bottom left, bottom right. White diffuse leaves the texture colour
            // unchanged under Modulate.
            for (int k = 0; k < 4; ++k)
                vertices.push_back({k & 1 ? x1 : x0, k & 2 ? y1 : y0, 0.5f, 1, 0xFFFFFFFFu, 0, float(k & 1),
                                    float((k & 2) >> 1)});
        }
        bench::MakeQuadBuffers(*device, vertices, vb, ib);
    }
    GlDevice* Gl() const { return device.get(); }

    // Makes and fills every texture of the set (render targets get a clear).
    void MakeTextures()
    {
        textures.clear();
        const std::vector<TextureSpec> specs = GameTextures();
        std::shared_ptr<Surface> back;
        // The loop below redirects drawing to the render targets, so the back buffer is kept here
        // and put back afterwards. Otherwise Frame would draw into the last texture.
        device->GetRenderTarget(back);
        for (size_t t = 0; t < specs.size(); ++t)
        {
            const TextureSpec& s = specs[t];
            std::shared_ptr<Texture> texture;
            device->CreateTexture(s.width, s.height, 1, s.target ? Usage::RenderTarget : 0, Format::A8R8G8B8,
                                  s.target ? Pool::Default : Pool::Managed, texture);
            if (s.target)
            {
                std::shared_ptr<Surface> level;
                texture->GetSurfaceLevel(0, level);
                device->SetRenderTarget(level, nullptr);
                // The product exceeds one byte and carries into red: texture 21 gives 630 = 0x276,
                // so the colour is 0xC0027600. The three targets still differ in green.
                device->Clear(0, nullptr, ClearFlag::Target, 0xC0000000u | uint32_t(t * 30) << 8, 1.0f, 0);
            }
            else
            {
                LockedRect r;
                texture->LockRect(0, r, nullptr, 0);
                for (uint32_t y = 0; y < s.height; ++y)
                {
                    // Rows are found by the pitch in bytes, since a locked row may be longer than
                    // width * 4.
                    auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(r.bits) + y * r.pitch);
                    for (uint32_t x = 0; x < s.width; ++x)
                        row[x] = Texel(t, x, y);
                }
                texture->UnlockRect(0);
            }
            textures.push_back(texture);
        }
        device->SetRenderTarget(back, nullptr);
        device->Finish();
    }

    void Frame()
    {
        GlDevice* d = device.get();
        d->Clear(0, nullptr, ClearFlag::Target | ClearFlag::ZBuffer, 0xFF000000u, 1.0f, 0);
        d->BeginScene();
        // With depth testing off, the order of the quads alone decides what covers what, which
        // blending depends on.
        d->SetRenderState(RenderState::ZEnable, 0);
        d->SetRenderState(RenderState::Lighting, 0);
        d->SetRenderState(RenderState::AlphaBlendEnable, 1);
        d->SetRenderState(RenderState::SrcBlend, Blend::SrcAlpha);
        d->SetRenderState(RenderState::DestBlend, Blend::InvSrcAlpha);
        d->SetTextureStageState(0, TextureStageState::AlphaOp, TextureOp::Modulate);
        d->SetTextureStageState(0, TextureStageState::MinFilter, TextureFilter::Linear);
        d->SetTextureStageState(0, TextureStageState::MagFilter, TextureFilter::Linear);
        d->SetTextureStageState(0, TextureStageState::AddressU, TextureAddress::Clamp);
        d->SetTextureStageState(0, TextureStageState::AddressV, TextureAddress::Clamp);
        // State is set again for every quad, as separate draws would do it. The base vertex q * 4
        // lets all quads use the same first four indices: quad 2 reads vertices 8 to 11.
        for (size_t q = 0; q < quads.size(); ++q)
        {
            d->SetTexture(0, textures[static_cast<size_t>(quads[q].texture)]);
            d->SetStreamSource(0, vb, sizeof(Vertex));
            d->SetVertexShader(0x1C4);
            d->SetIndices(ib, static_cast<uint32_t>(q * 4));
            d->DrawIndexedPrimitive(PrimitiveType::TriangleStrip, 0, 4, 0, 2);
        }
        d->EndScene();
        d->Finish();
    }

    uint64_t Checksum() const
    {
        // Multiplying after each xor makes the sum depend on pixel order as well as colour. The
        // mask leaves out alpha.
        uint64_t sum = 1469598103934665603ull;
        for (uint32_t pixel : bench::BackBufferPixels(*device))
            sum = (sum ^ (pixel & 0xFFFFFFu)) * 1099511628211ull;
        return sum;
    }

  private:
    GlDriver driver;
    std::unique_ptr<GlDevice> device;
    std::vector<std::shared_ptr<Texture>> textures;
    std::vector<Quad> quads;
    std::shared_ptr<VertexBuffer> vb;
    std::shared_ptr<IndexBuffer> ib;
};

// Filled by DrawFrames and read after the runs. A benchmark function can be called several times
// while the library settles the iteration count, and a later call overwrites the entry of its
// name.
std::map<std::string, uint64_t>& Checksums()
{
    static std::map<std::string, uint64_t> sums;
    return sums;
}

// ~0u: the device's own default.
void CreateTextures(benchmark::State& state, uint32_t sharedSide)
{
    StorageScene scene(sharedSide);
    if (!scene.Gl())
    {
        state.SkipWithError("no OpenGL 3.3 context");
        return;
    }
    for (auto _ : state)
        scene.MakeTextures();
}

void DrawFrames(benchmark::State& state, uint32_t sharedSide, const char* name)
{
    StorageScene scene(sharedSide);
    if (!scene.Gl())
    {
        state.SkipWithError("no OpenGL 3.3 context");
        return;
    }
    scene.MakeTextures();
    scene.Frame(); // programs are made before timing
    // Drops the counts of the warm-up frame, so that gl_draws below is an average over timed
    // frames only. Compare it with the 332 draws a frame asks of the device.
    scene.Gl()->ResetShaderStats();
    for (auto _ : state)
        scene.Frame();
    state.counters["gl_draws"] = double(scene.Gl()->ShaderStats().glDraws) / double(state.iterations());
    Checksums()[name] = scene.Checksum();
}

} // namespace

void RegisterTextureStorageBenchmarks()
{
    const struct
    {
        const char* label;
        uint32_t side;
    } storages[] = {{"ours", ~0u}, {"reference_shared", kSharedEverything}, {"reference_separate", kSharedNothing}};
    for (const auto& s : storages)
    {
        // The benchmarks run after this function has returned, so the lambdas capture copies. The
        // label pointer stays valid because it points to a string literal.
        const uint32_t side = s.side;
        const char* label = s.label;
        benchmark::RegisterBenchmark((std::string("TextureStorageCreate/") + label).c_str(),
                                     [side](benchmark::State& state) { CreateTextures(state, side); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark((std::string("TextureStorageFrame/") + label).c_str(),
                                     [side, label](benchmark::State& state) { DrawFrames(state, side, label); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
}

void PrintTextureStorageChecksums()
{
    for (const auto& [name, sum] : Checksums())
        std::printf("frame checksum %-18s %016llX\n", name.c_str(), static_cast<unsigned long long>(sum));
}

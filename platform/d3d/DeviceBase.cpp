/*
 * Holds the device state that the drawing calls set and turns each draw request into a checked
 * DrawCall for ExecuteDraw. Setters validate first and write afterwards, so a refused call leaves
 * the state as it was; changes of values raise stateSerial, while binds of textures, buffers and
 * the vertex format do not. Buffer draws resolve the bound stream and indices to raw pointers with
 * known limits, and user-memory draws take the caller's pointers; both pass through Draw, which
 * needs an open scene. Objects made in the default pool are tracked weakly so that Reset can drop
 * them, have the targets rebuilt and restore the defaults.
 */
#include "platform/d3d/DeviceBase.h"

#include "platform/d3dx/Math.h"

#include <algorithm>
#include <cstring>

namespace platform::d3d
{

// Copies the bit pattern without converting the number, so 1.0f gives 0x3F800000. Render states
// are stored as 32-bit words, and this is how float-valued ones such as FogEnd are put there.
// Using memcpy avoids the undefined behaviour of reading a float through an integer pointer.
uint32_t FloatBits(float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return bits;
}

// The inverse of FloatBits: 0x3F800000 comes back as 1.0f.
float BitsFloat(uint32_t bits)
{
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// Does no bounds check; the caller must know that entry i exists. 16-bit entries are widened to 32
// bits, so callers handle both sizes alike.
uint32_t ReadIndex(const uint8_t* indices, bool index32, uint32_t i)
{
    if (index32)
    {
        uint32_t v;
        // Copying byte by byte puts no alignment demand on the index pointer, which may come
        // straight from the user. Widening i before the multiplication keeps the byte offset from
        // wrapping at 32 bits where size_t is wider.
        std::memcpy(&v, indices + 4 * static_cast<size_t>(i), 4);
        return v;
    }
    uint16_t v;
    std::memcpy(&v, indices + 2 * static_cast<size_t>(i), 2);
    return v;
}

// Several of these values mirror limits enforced elsewhere in this file, so a change to a limit
// has to be made in both places or callers will be told something the validation does not honour.
Caps DefaultCaps()
{
    Caps c;
    c.deviceType = DeviceType::Hal;
    c.caps = 0x20000;     // reads scanline
    c.caps2 = 0x20000000; // dynamic textures
    c.caps3 = 0x20;       // alpha full-screen flip
    c.presentationIntervals = PresentInterval::Immediate | PresentInterval::One;
    c.devCaps = DevCap::HwTransformAndLight | 0x1FFD0;
    c.primitiveMiscCaps = 0x2F2;
    c.rasterCaps = 0x7731F1;
    c.zCmpCaps = 0xFF;
    c.srcBlendCaps = 0x1FFF;
    c.destBlendCaps = 0x1FFF;
    c.alphaCmpCaps = 0xFF;
    c.shadeCaps = 0x84208;
    c.textureCaps = 0x4045;
    c.textureFilterCaps = 0x3030300;
    c.textureAddressCaps = 0x3F;
    c.lineCaps = 0x1F;
    // The same constant bounds CreateTexture, CreateRenderTarget and CreateDepthStencilSurface, so
    // a texture at the advertised size passes their size check.
    c.maxTextureWidth = MaxSurfaceSide;
    c.maxTextureHeight = MaxSurfaceSide;
    c.maxVolumeExtent = 2048;
    c.maxTextureRepeat = 8192;
    c.maxTextureAspectRatio = 8192;
    c.maxAnisotropy = 16;
    c.maxVertexW = 1e10f;
    c.guardBandLeft = -16384.0f;
    c.guardBandTop = -16384.0f;
    c.guardBandRight = 16384.0f;
    c.guardBandBottom = 16384.0f;
    c.extentsAdjust = 0.0f;
    c.stencilCaps = 0xFF;
    c.fvfCaps = 0x80008; // 8 texture coordinate sets, point size
    c.textureOpCaps = 0x1FFFF;
    c.maxTextureBlendStages = MaxTextureStages;
    c.maxSimultaneousTextures = MaxSampledStages;
    c.vertexProcessingCaps = 0x3B;
    // SetLight and LightEnable refuse indices from this value upwards.
    c.maxActiveLights = MaxLights;
    c.maxUserClipPlanes = 0;
    // Matches the four world matrices of the state block, reached through transform types 256 to
    // 259.
    c.maxVertexBlendMatrices = 4;
    c.maxVertexBlendMatrixIndex = 0;
    // The same 64 is the default of PointSizeMax in SetDefaults.
    c.maxPointSize = 64.0f;
    c.maxPrimitiveCount = 0xFFFFF;
    c.maxVertexIndex = 0xFFFFFF;
    // SetStreamSource refuses any stream but 0.
    c.maxStreams = 1;
    c.maxStreamStride = 255;
    // Version 0 means no programmable shaders; SetVertexShader accordingly accepts only vertex
    // format codes.
    c.vertexShaderVersion = 0;
    c.maxVertexShaderConst = 0;
    c.pixelShaderVersion = 0;
    c.maxPixelShaderValue = 1.0f;
    return c;
}

// Meaningful only for states whose word was stored as float bits, such as FogStart or PointSize;
// an integer state read this way gives an unrelated number.
float StateBlock::RenderFloat(RenderState s) const
{
    return BitsFloat(Render(s));
}

// Rewrites every field of the block, bindings included, so nothing set before a reset survives it.
// The depth test starts enabled only when a depth buffer comes with the target.
void StateBlock::SetDefaults(bool autoDepth, uint32_t width, uint32_t height)
{
    // States that are not listed below keep this zero.
    render.fill(0);
    // Values go in as raw words, which is why the float defaults below pass through FloatBits.
    auto set = [this](RenderState s, uint32_t v) { render[static_cast<uint32_t>(s)] = v; };
    set(RenderState::ZEnable, autoDepth ? ZBuffer::True : ZBuffer::False);
    set(RenderState::FillMode, Fill::Solid);
    set(RenderState::ShadeMode, Shade::Gouraud);
    set(RenderState::ZWriteEnable, 1);
    set(RenderState::AlphaTestEnable, 0);
    set(RenderState::LastPixel, 1);
    set(RenderState::SrcBlend, Blend::One);
    set(RenderState::DestBlend, Blend::Zero);
    set(RenderState::CullMode, Cull::CCW);
    set(RenderState::ZFunc, Cmp::LessEqual);
    set(RenderState::AlphaRef, 0);
    set(RenderState::AlphaFunc, Cmp::Always);
    set(RenderState::DitherEnable, 0);
    set(RenderState::AlphaBlendEnable, 0);
    set(RenderState::FogEnable, 0);
    set(RenderState::SpecularEnable, 0);
    set(RenderState::FogColor, 0);
    set(RenderState::FogTableMode, Fog::None);
    set(RenderState::FogStart, FloatBits(0.0f));
    set(RenderState::FogEnd, FloatBits(1.0f));
    set(RenderState::FogDensity, FloatBits(1.0f));
    set(RenderState::ZBias, 0);
    set(RenderState::RangeFogEnable, 0);
    set(RenderState::StencilEnable, 0);
    set(RenderState::StencilFail, StencilOp::Keep);
    set(RenderState::StencilZFail, StencilOp::Keep);
    set(RenderState::StencilPass, StencilOp::Keep);
    set(RenderState::StencilFunc, Cmp::Always);
    set(RenderState::StencilRef, 0);
    set(RenderState::StencilMask, 0xFFFFFFFFu);
    set(RenderState::StencilWriteMask, 0xFFFFFFFFu);
    set(RenderState::TextureFactor, 0xFFFFFFFFu);
    set(RenderState::Clipping, 1);
    set(RenderState::Lighting, 1);
    set(RenderState::Ambient, 0);
    set(RenderState::FogVertexMode, Fog::None);
    set(RenderState::ColorVertex, 1);
    set(RenderState::LocalViewer, 1);
    set(RenderState::NormalizeNormals, 0);
    set(RenderState::DiffuseMaterialSource, MaterialSource::Color1);
    set(RenderState::SpecularMaterialSource, MaterialSource::Color2);
    set(RenderState::AmbientMaterialSource, MaterialSource::Material);
    set(RenderState::EmissiveMaterialSource, MaterialSource::Material);
    set(RenderState::VertexBlend, VertexBlendMode::Disable);
    set(RenderState::PointSize, FloatBits(1.0f));
    set(RenderState::PointSizeMin, FloatBits(0.0f));
    set(RenderState::PointSizeMax, FloatBits(64.0f));
    set(RenderState::MultisampleAntialias, 1);
    set(RenderState::MultisampleMask, 0xFFFFFFFFu);
    set(RenderState::ColorWriteEnable, ColorWrite::All);
    set(RenderState::BlendOp, BlendOp::Add);

    for (uint32_t i = 0; i < MaxTextureStages; ++i)
    {
        auto& s = stage[i];
        s.fill(0);
        auto put = [&s](TextureStageState t, uint32_t v) { s[static_cast<uint32_t>(t)] = v; };
        // Only stage 0 starts active: it multiplies the texture with the current colour and takes
        // alpha from the texture alone. A disabled colour operation ends the chain, so later
        // stages have no effect until they are set.
        put(TextureStageState::ColorOp, i == 0 ? TextureOp::Modulate : TextureOp::Disable);
        put(TextureStageState::ColorArg1, TextureArg::Texture);
        put(TextureStageState::ColorArg2, TextureArg::Current);
        put(TextureStageState::AlphaOp, i == 0 ? TextureOp::SelectArg1 : TextureOp::Disable);
        put(TextureStageState::AlphaArg1, TextureArg::Texture);
        put(TextureStageState::AlphaArg2, TextureArg::Current);
        // Each stage reads the texture coordinate set of its own number, so stage 1 uses set 1
        // unless told otherwise.
        put(TextureStageState::TexCoordIndex, i);
        put(TextureStageState::AddressU, TextureAddress::Wrap);
        put(TextureStageState::AddressV, TextureAddress::Wrap);
        put(TextureStageState::AddressW, TextureAddress::Wrap);
        put(TextureStageState::MagFilter, TextureFilter::Point);
        put(TextureStageState::MinFilter, TextureFilter::Point);
        put(TextureStageState::MipFilter, TextureFilter::None);
        put(TextureStageState::MaxAnisotropy, 1);
        put(TextureStageState::TextureTransformFlags, TextureTransformFlags::Disable);
        put(TextureStageState::ColorArg0, TextureArg::Current);
        put(TextureStageState::AlphaArg0, TextureArg::Current);
        put(TextureStageState::ResultArg, TextureArg::Current);
    }

    view = projection = MatrixIdentity();
    world.fill(MatrixIdentity());
    texture.fill(MatrixIdentity());
    // Covers the whole target with the full depth range. A size of 0 x 0, as the constructor
    // passes, leaves an empty viewport until ApplyDefaults runs with a real target.
    viewport = Viewport{0, 0, width, height, 0.0f, 1.0f};
    material = Material{};
    // Each light gets a usable value, white and shining along +Z, but all are switched off below,
    // so enabling one that was never set still works with defined data.
    for (Light& light : lights)
    {
        light = Light{};
        light.type = LightType::Directional;
        light.diffuse = ColorValue{1, 1, 1, 0};
        light.direction = Vector3{0, 0, 1};
    }
    lightEnabled.fill(false);
    // Resetting the shared pointers gives up the block's ownership; an object held nowhere else is
    // destroyed here.
    for (auto& t : textures)
        t.reset();
    stream.reset();
    streamStride = 0;
    indices.reset();
    baseVertex = 0;
    fvf = 0;
}

// The targets do not exist yet, so the state is filled for no depth buffer and a size of zero. The
// derived device has to call ApplyDefaults once it has made them.
DeviceBase::DeviceBase()
{
    state.SetDefaults(false, 0, 0);
}

DeviceBase::~DeviceBase() = default;

// Lifting the force does not bring the device back to work: Lost becomes NotReset, and only a
// successful Reset clears that. A device that was not lost when the force is lifted keeps its
// present state.
void DeviceBase::ForceDeviceLoss(bool lost)
{
    forcedLoss = lost;
    if (lost)
        loss = Loss::Lost;
    else if (loss == Loss::Lost)
        loss = Loss::NotReset;
}

// Callers poll this to learn what to do next: DeviceLost means wait, DeviceNotReset means Reset
// may now be tried, Ok means carry on.
Result DeviceBase::TestCooperativeLevel()
{
    PollLoss();
    // Applied after PollLoss so that the forced state wins over whatever the device found out from
    // its window.
    if (forcedLoss)
        loss = Loss::Lost;
    switch (loss)
    {
    case Loss::None:
        return Result::Ok;
    case Loss::Lost:
        return Result::DeviceLost;
    case Loss::NotReset:
        return Result::DeviceNotReset;
    }
    // Not reached for the three enumerators; it gives the function a return value on every path.
    return Result::Ok;
}

bool ValidPresentParameters(const PresentParameters& p)
{
    // Both sides must lie in 1 to 16384. Zero is refused too, so the size has to be filled in
    // before the call.
    if (p.backBufferWidth == 0 || p.backBufferHeight == 0 || p.backBufferWidth > 16384 ||
        p.backBufferHeight > 16384)
        return false;
    // The depth format is looked at only when an automatic depth buffer is asked for; otherwise
    // the field may hold anything.
    if (p.enableAutoDepthStencil && !IsDepthFormat(p.autoDepthStencilFormat))
        return false;
    // A windowed device takes the default or immediate interval only; full screen, the interval is
    // not checked.
    if (p.windowed && p.presentationInterval != PresentInterval::Default &&
        p.presentationInterval != PresentInterval::Immediate)
        return false;
    return true;
}

// Order matters here. Loss and parameters are checked before anything is released, then the
// default pool is dropped, the targets rebuilt and the defaults applied. Any failure after the
// loss check leaves the device in NotReset, from which another Reset can be tried.
Result DeviceBase::Reset(const PresentParameters& newParameters)
{
    PollLoss();
    if (forcedLoss || loss == Loss::Lost)
        return Result::DeviceLost;
    // Refused parameters leave resources and bindings untouched, yet the device still has to be
    // reset successfully before TestCooperativeLevel reports Ok again.
    if (!ValidPresentParameters(newParameters))
    {
        loss = Loss::NotReset;
        return Result::InvalidCall;
    }
    // The old targets and default-pool objects are let go before ResetTargets builds the new ones.
    // From here on a failure can no longer restore the earlier resources.
    DropDefaultPool();
    // A reset in the middle of a scene ends it, so the caller needs a new BeginScene before
    // drawing and must not call EndScene for the old one.
    inScene = false;
    Result r = ResetTargets(newParameters);
    if (Failed(r))
    {
        loss = Loss::NotReset;
        return r;
    }
    // Stored only after the targets were built, so GetPresentParameters keeps reporting the last
    // set that worked.
    parameters = newParameters;
    ApplyDefaults();
    loss = Loss::None;
    return Result::Ok;
}

// Expects backBuffer and autoDepth to be in place already, since the bound targets and the
// viewport size are taken from them.
void DeviceBase::ApplyDefaults()
{
    // Has to come before TargetSize, which measures the bound target rather than the back buffer.
    target = backBuffer;
    depth = autoDepth;
    uint32_t w = 0, h = 0;
    TargetSize(w, h);
    state.SetDefaults(depth != nullptr, w, h);
    // The defaults replace every value at once, so anything derived from the old serial has to be
    // rebuilt.
    ++stateSerial;
}

// Keeps a weak reference only: tracking never prolongs an object's life, and the list serves just
// to find the survivors at reset.
void DeviceBase::Track(const std::shared_ptr<Droppable>& object)
{
    // Forget the ones that are gone so the list stays short.
    std::erase_if(defaultPool, [](const std::weak_ptr<Droppable>& w) { return w.expired(); });
    defaultPool.push_back(object);
}

// Expired entries may still sit in the list because they are purged only when something new is
// tracked, so they are skipped rather than counted.
size_t DeviceBase::LiveDefaultPoolObjects() const
{
    size_t n = 0;
    for (const auto& w : defaultPool)
        if (!w.expired())
            ++n;
    return n;
}

// Unbinds first and drops second, so objects held only by the device die with their bindings, and
// those the program still holds are told through Drop that their contents are gone. backBuffer and
// autoDepth are not released here; rebuilding them is left to ResetTargets.
void DeviceBase::DropDefaultPool()
{
    // Textures of every pool are unbound, not just those of the default pool.
    for (auto& t : state.textures)
        t.reset();
    state.stream.reset();
    state.indices.reset();
    target.reset();
    depth.reset();
    // Locking gives a strong reference for the length of the call, so the object cannot vanish
    // while Drop runs.
    for (auto& w : defaultPool)
        if (auto p = w.lock())
            p->Drop();
    // Dropped objects are no longer tracked, even if the program goes on holding them, and
    // LiveDefaultPoolObjects returns 0 afterwards.
    defaultPool.clear();
}

// Scenes do not nest: a second BeginScene without an EndScene fails and leaves the first one open.
Result DeviceBase::BeginScene()
{
    if (inScene)
        return Result::InvalidCall;
    inScene = true;
    return Result::Ok;
}

Result DeviceBase::EndScene()
{
    if (!inScene)
        return Result::InvalidCall;
    inScene = false;
    return Result::Ok;
}

// This and the three factories below make plain CPU-side resources. A device overrides them to
// return its own derived kinds, while the Create methods keep validation and tracking in one
// place.
std::shared_ptr<CpuVertexBuffer> DeviceBase::MakeVertexBuffer(const VertexBufferDesc& desc)
{
    return std::make_shared<CpuVertexBuffer>(desc);
}

std::shared_ptr<CpuIndexBuffer> DeviceBase::MakeIndexBuffer(const IndexBufferDesc& desc)
{
    return std::make_shared<CpuIndexBuffer>(desc);
}

std::shared_ptr<CpuTexture> DeviceBase::MakeTexture(uint32_t width, uint32_t height, uint32_t levels,
                                                    uint32_t usage, Format format, Pool pool)
{
    return std::make_shared<CpuTexture>(width, height, levels, usage, format, pool);
}

std::shared_ptr<CpuSurface> DeviceBase::MakeSurface(const SurfaceDesc& desc)
{
    return std::make_shared<CpuSurface>(desc);
}

// The output is cleared before any check, so a failed call leaves the caller with null and not
// with an older buffer.
Result DeviceBase::CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, Pool pool,
                                      std::shared_ptr<VertexBuffer>& buffer)
{
    buffer.reset();
    // The length may go up to 1 << 28, which is 268,435,456 bytes. That also lets byte offsets
    // into the buffer fit the 32-bit offset fields of DrawCall.
    if (length == 0 || length > (1u << 28) || pool > Pool::SystemMem)
        return Result::InvalidCall;
    // A format code of 0 is accepted and means that none is declared; any other code must describe
    // a vertex with a size.
    if (fvf != 0 && FvfStride(fvf) == 0)
        return Result::InvalidCall;
    VertexBufferDesc desc;
    desc.usage = usage;
    desc.pool = pool;
    desc.size = length;
    desc.fvf = fvf;
    auto b = MakeVertexBuffer(desc);
    if (pool == Pool::Default)
        Track(b);
    buffer = b;
    return Result::Ok;
}

Result DeviceBase::CreateIndexBuffer(uint32_t length, uint32_t usage, Format format, Pool pool,
                                     std::shared_ptr<IndexBuffer>& buffer)
{
    buffer.reset();
    if (length == 0 || length > (1u << 28) || pool > Pool::SystemMem ||
        (format != Format::Index16 && format != Format::Index32))
        return Result::InvalidCall;
    IndexBufferDesc desc;
    desc.format = format;
    desc.usage = usage;
    desc.pool = pool;
    desc.size = length;
    auto b = MakeIndexBuffer(desc);
    if (pool == Pool::Default)
        Track(b);
    buffer = b;
    return Result::Ok;
}

// A level count of 0 passes the checks and goes to MakeTexture as it is, except for render
// targets, which are forced to one level. Only default-pool textures are tracked, since the others
// are meant to outlive a reset.
Result DeviceBase::CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                                 Format format, Pool pool, std::shared_ptr<Texture>& texture)
{
    texture.reset();
    if (width == 0 || height == 0 || width > MaxSurfaceSide || height > MaxSurfaceSide ||
        !IsTextureFormat(format) || pool > Pool::SystemMem)
        return Result::InvalidCall;
    if (levels > FullChainLevels(width, height))
        return Result::InvalidCall;
    if (usage & Usage::RenderTarget)
    {
        // Render textures live in the default pool, one level, in a 32-bit or 16-bit colour format.
        if (pool != Pool::Default ||
            (format != Format::A8R8G8B8 && format != Format::X8R8G8B8 && format != Format::R5G6B5))
            return Result::InvalidCall;
        levels = 1;
    }
    auto t = MakeTexture(width, height, levels, usage, format, pool);
    // The base factory never returns null, but an override may do so when it cannot allocate.
    if (!t)
        return Result::OutOfVideoMemory;
    if (pool == Pool::Default)
        Track(t);
    texture = t;
    return Result::Ok;
}

// The surface always belongs to the default pool, so it is always tracked and is dropped by the
// next reset.
Result DeviceBase::CreateDepthStencilSurface(uint32_t width, uint32_t height, Format format,
                                             std::shared_ptr<Surface>& surface)
{
    surface.reset();
    if (width == 0 || height == 0 || width > MaxSurfaceSide || height > MaxSurfaceSide ||
        !IsDepthFormat(format))
        return Result::InvalidCall;
    SurfaceDesc desc;
    desc.format = format;
    desc.usage = Usage::DepthStencil;
    desc.pool = Pool::Default;
    desc.width = width;
    desc.height = height;
    auto s = MakeSurface(desc);
    if (!s)
        return Result::NotAvailable;
    Track(s);
    surface = s;
    return Result::Ok;
}

// Accepts the same three colour formats as a render-target texture in CreateTexture; keep the two
// lists in step.
Result DeviceBase::CreateRenderTarget(uint32_t width, uint32_t height, Format format,
                                      std::shared_ptr<Surface>& surface)
{
    surface.reset();
    if (width == 0 || height == 0 || width > MaxSurfaceSide || height > MaxSurfaceSide ||
        (format != Format::A8R8G8B8 && format != Format::X8R8G8B8 && format != Format::R5G6B5))
        return Result::InvalidCall;
    SurfaceDesc desc;
    desc.format = format;
    desc.usage = Usage::RenderTarget;
    desc.pool = Pool::Default;
    desc.width = width;
    desc.height = height;
    auto s = MakeSurface(desc);
    if (!s)
        return Result::NotAvailable;
    Track(s);
    surface = s;
    return Result::Ok;
}

Result DeviceBase::GetBackBuffer(std::shared_ptr<Surface>& surface)
{
    surface = backBuffer;
    return surface ? Result::Ok : Result::InvalidCall;
}

Result DeviceBase::GetRenderTarget(std::shared_ptr<Surface>& surface)
{
    surface = target;
    return surface ? Result::Ok : Result::InvalidCall;
}

// Having no depth surface is a normal state, for example after SetRenderTarget with a null one, so
// it has its own result instead of InvalidCall.
Result DeviceBase::GetDepthStencilSurface(std::shared_ptr<Surface>& surface)
{
    surface = depth;
    return surface ? Result::Ok : Result::NotAvailable;
}

// Gives 0 x 0 when no target is bound, which makes SetViewport refuse every viewport.
void DeviceBase::TargetSize(uint32_t& width, uint32_t& height) const
{
    width = height = 0;
    if (target)
    {
        SurfaceDesc d = target->GetDesc();
        width = d.width;
        height = d.height;
    }
}

// The two null arguments differ in meaning: a null target keeps the current one, while a null
// depth surface unbinds depth. Both are checked before either is stored, so a failure changes
// nothing.
Result DeviceBase::SetRenderTarget(const std::shared_ptr<Surface>& renderTarget,
                                   const std::shared_ptr<Surface>& depthStencil)
{
    std::shared_ptr<Surface> newTarget = renderTarget ? renderTarget : target;
    if (!newTarget || !newTarget->IsValid())
        return Result::InvalidCall;
    SurfaceDesc t = newTarget->GetDesc();
    if (!(t.usage & Usage::RenderTarget))
        return Result::InvalidCall;
    if (depthStencil)
    {
        // The depth surface may be larger than the target but not smaller in either direction:
        // 1024 x 1024 serves an 800 x 600 target, 1024 x 512 does not.
        SurfaceDesc d = depthStencil->GetDesc();
        if (!depthStencil->IsValid() || !IsDepthFormat(d.format) || d.width < t.width || d.height < t.height)
            return Result::InvalidCall;
    }
    target = newTarget;
    depth = depthStencil;
    // Any viewport set earlier is lost, so callers must set a partial one after changing the
    // target, not before.
    state.viewport = Viewport{0, 0, t.width, t.height, 0.0f, 1.0f};
    ++stateSerial;
    return Result::Ok;
}

// Accepts the type numbers the state block has a matrix for: 2 and 3, one from 16 up for each
// texture stage, and 256 to 259. All others give -1.
static int TransformSlot(TransformType type)
{
    uint32_t v = static_cast<uint32_t>(type);
    if (v == 2 || v == 3)
        return static_cast<int>(v);
    if (v >= 16 && v < 16 + MaxTextureStages)
        return static_cast<int>(v);
    if (v >= 256 && v < 260)
        return static_cast<int>(v);
    return -1;
}

// Maps a type to its matrix inside the block: 17 gives texture[1] and 257 gives world[1]. Null
// marks an unsupported type, which the callers turn into InvalidCall.
static Matrix* TransformOf(StateBlock& s, TransformType type)
{
    int slot = TransformSlot(type);
    if (slot < 0)
        return nullptr;
    if (slot == 2)
        return &s.view;
    if (slot == 3)
        return &s.projection;
    if (slot >= 256)
        return &s.world[slot - 256];
    return &s.texture[slot - 16];
}

Result DeviceBase::SetTransform(TransformType type, const Matrix& matrix)
{
    Matrix* m = TransformOf(state, type);
    if (!m)
        return Result::InvalidCall;
    *m = matrix;
    ++stateSerial;
    return Result::Ok;
}

Result DeviceBase::GetTransform(TransformType type, Matrix& matrix) const
{
    // The const_cast lets the lookup serve both getter and setters; the matrix is only read here.
    const Matrix* m = TransformOf(const_cast<StateBlock&>(state), type);
    if (!m)
        return Result::InvalidCall;
    matrix = *m;
    return Result::Ok;
}

// The given matrix is the left operand and the stored one the right. With Direct3D's row vectors
// the new transform therefore acts before the one already set.
Result DeviceBase::MultiplyTransform(TransformType type, const Matrix& matrix)
{
    Matrix* m = TransformOf(state, type);
    if (!m)
        return Result::InvalidCall;
    *m = MatrixMultiply(matrix, *m);
    ++stateSerial;
    return Result::Ok;
}

Result DeviceBase::SetViewport(const Viewport& viewport)
{
    uint32_t w = 0, h = 0;
    TargetSize(w, h);
    // The position is tested before it is subtracted, so w - x cannot wrap below zero. On a target
    // 640 wide, x = 600 allows a width of up to 40.
    if (viewport.width == 0 || viewport.height == 0 || viewport.x > w || viewport.y > h ||
        viewport.width > w - viewport.x || viewport.height > h - viewport.y)
        return Result::InvalidCall;
    // Written as a negated condition so that a NaN in either depth bound is refused, since
    // comparisons with NaN are false.
    if (!(viewport.minZ >= 0.0f && viewport.maxZ <= 1.0f && viewport.minZ <= viewport.maxZ))
        return Result::InvalidCall;
    state.viewport = viewport;
    ++stateSerial;
    return Result::Ok;
}

Result DeviceBase::GetViewport(Viewport& viewport) const
{
    viewport = state.viewport;
    return Result::Ok;
}

Result DeviceBase::SetMaterial(const Material& material)
{
    state.material = material;
    ++stateSerial;
    return Result::Ok;
}

Result DeviceBase::GetMaterial(Material& material) const
{
    material = state.material;
    return Result::Ok;
}

// Storing a light does not switch it on; LightEnable does that separately, and the two may come in
// either order.
Result DeviceBase::SetLight(uint32_t index, const Light& light)
{
    if (index >= MaxLights || (light.type != LightType::Point && light.type != LightType::Spot &&
                               light.type != LightType::Directional))
        return Result::InvalidCall;
    state.lights[index] = light;
    ++stateSerial;
    return Result::Ok;
}

Result DeviceBase::GetLight(uint32_t index, Light& light) const
{
    if (index >= MaxLights)
        return Result::InvalidCall;
    light = state.lights[index];
    return Result::Ok;
}

Result DeviceBase::LightEnable(uint32_t index, bool enable)
{
    if (index >= MaxLights)
        return Result::InvalidCall;
    state.lightEnabled[index] = enable;
    ++stateSerial;
    return Result::Ok;
}

Result DeviceBase::GetLightEnable(uint32_t index, bool& enable) const
{
    if (index >= MaxLights)
        return Result::InvalidCall;
    enable = state.lightEnabled[index];
    return Result::Ok;
}

// Only the state number is checked. The value is stored as given, and float states expect their
// bit pattern.
Result DeviceBase::SetRenderState(RenderState s, uint32_t value)
{
    uint32_t i = static_cast<uint32_t>(s);
    if (i >= RenderStateCount)
        return Result::InvalidCall;
    state.render[i] = value;
    ++stateSerial;
    return Result::Ok;
}

Result DeviceBase::GetRenderState(RenderState s, uint32_t& value) const
{
    uint32_t i = static_cast<uint32_t>(s);
    if (i >= RenderStateCount)
        return Result::InvalidCall;
    value = state.render[i];
    return Result::Ok;
}

Result DeviceBase::SetTextureStageState(uint32_t stage, TextureStageState s, uint32_t value)
{
    uint32_t i = static_cast<uint32_t>(s);
    if (stage >= MaxTextureStages || i >= StageStateCount)
        return Result::InvalidCall;
    state.stage[stage][i] = value;
    ++stateSerial;
    return Result::Ok;
}

Result DeviceBase::GetTextureStageState(uint32_t stage, TextureStageState s, uint32_t& value) const
{
    uint32_t i = static_cast<uint32_t>(s);
    if (stage >= MaxTextureStages || i >= StageStateCount)
        return Result::InvalidCall;
    value = state.stage[stage][i];
    return Result::Ok;
}

// A null texture unbinds the stage. The serial is not raised, because it counts changes of values
// and not of bindings.
Result DeviceBase::SetTexture(uint32_t stage, const std::shared_ptr<Texture>& texture)
{
    if (stage >= MaxTextureStages || (texture && !texture->IsValid()))
        return Result::InvalidCall;
    state.textures[stage] = texture;
    return Result::Ok;
}

Result DeviceBase::GetTexture(uint32_t stage, std::shared_ptr<Texture>& texture) const
{
    if (stage >= MaxTextureStages)
        return Result::InvalidCall;
    texture = state.textures[stage];
    return Result::Ok;
}

Result DeviceBase::SetStreamSource(uint32_t stream, const std::shared_ptr<VertexBuffer>& buffer,
                                   uint32_t stride)
{
    // One stream is all the engine uses.
    if (stream != 0 || (buffer && (!buffer->IsValid() || stride == 0)))
        return Result::InvalidCall;
    state.stream = buffer;
    // Without a buffer the stride is kept at 0. Whether a stride can hold the vertex format is
    // checked per draw in StartCall, as the format may be set later.
    state.streamStride = buffer ? stride : 0;
    return Result::Ok;
}

// The argument is a vertex format code, and one that describes no vertex is refused.
Result DeviceBase::SetVertexShader(uint32_t fvf)
{
    if (FvfStride(fvf) == 0)
        return Result::InvalidCall;
    state.fvf = fvf;
    return Result::Ok;
}

Result DeviceBase::SetIndices(const std::shared_ptr<IndexBuffer>& buffer, uint32_t baseVertex)
{
    if (buffer && !buffer->IsValid())
        return Result::InvalidCall;
    state.indices = buffer;
    // The base vertex belongs to the index binding: DrawIndexedPrimitive adds it to each index,
    // and DrawPrimitive ignores it.
    state.baseVertex = buffer ? baseVertex : 0;
    return Result::Ok;
}

// Catches numbers outside 1 to 6 that were cast to the enum before they reach the vertex count
// calculation.
static bool ValidType(PrimitiveType type)
{
    uint32_t t = static_cast<uint32_t>(type);
    return t >= 1 && t <= 6;
}

// Checks that every index stays below vertexCount, and gives the range they reach.
static bool IndicesInRange(const uint8_t* indices, bool index32, uint32_t count, uint32_t vertexCount,
                           uint32_t& low, uint32_t& high, bool& consecutive)
{
    // Starts at the largest value so that the first index read always lowers it. Indices 4, 5, 6
    // give low 4, high 6 and consecutive; 4, 6, 5 give the same range but are not consecutive.
    low = ~0u;
    high = 0;
    consecutive = true;
    uint32_t previous = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint32_t v = ReadIndex(indices, index32, i);
        if (v >= vertexCount)
            return false;
        if (i > 0 && v != previous + 1)
            consecutive = false;
        previous = v;
        low = std::min(low, v);
        high = std::max(high, v);
    }
    // With nothing read, low would still hold its starting value, so it is brought back to 0 to
    // match high.
    if (count == 0)
        low = 0;
    return true;
}

// Vertices of `stride` readable from `available` bytes when each needs `vertexSize` bytes.
static uint32_t ReadableVertices(size_t available, uint32_t stride, uint32_t vertexSize)
{
    // The last vertex needs only its own bytes, not a full stride. With 88 bytes, stride 32 and a
    // vertex size of 24, (88 - 24) / 32 + 1 = 3 vertices fit, where 88 / 32 would give 2. This
    // test also keeps the subtraction from wrapping.
    if (available < vertexSize || stride == 0)
        return 0;
    return static_cast<uint32_t>((available - vertexSize) / stride + 1);
}

// The one gate to ExecuteDraw, so no draw reaches the device outside a scene.
Result DeviceBase::Draw(DrawCall& call)
{
    if (!inScene)
        return Result::InvalidCall;
    return ExecuteDraw(call);
}

// The part of a draw call every kind of draw fills the same way; false for a vertex format
// the stride cannot hold.
bool DeviceBase::StartCall(DrawCall& call, PrimitiveType type, uint32_t primitiveCount, uint32_t stride) const
{
    call.type = type;
    call.primitiveCount = primitiveCount;
    call.elementCount = VerticesForPrimitives(type, primitiveCount);
    call.fvf = state.fvf;
    call.layout = DecodeFvf(state.fvf);
    call.stride = stride;
    // The stride may exceed the size of the format, leaving unused bytes between vertices, but may
    // not be smaller.
    return call.layout.valid && stride >= call.layout.stride;
}

// Draws from user memory leave stream 0 and the indices unset.
Result DeviceBase::DrawUser(DrawCall& call)
{
    // The unbinding below happens even if the draw fails here, for instance outside a scene. Calls
    // refused before DrawUser leave the bindings alone.
    Result r = Draw(call);
    state.stream.reset();
    state.streamStride = 0;
    state.indices.reset();
    state.baseVertex = 0;
    return r;
}

Result DeviceBase::DrawPrimitive(PrimitiveType type, uint32_t startVertex, uint32_t primitiveCount)
{
    if (!ValidType(type) || !state.stream)
        return Result::InvalidCall;
    DrawCall call;
    if (!StartCall(call, type, primitiveCount, state.streamStride))
        return Result::InvalidCall;
    // The draw needs the bytes on the CPU side, so a buffer of any other kind is refused. The raw
    // pointer stays valid during the call because the state block holds the reference.
    auto* cpu = dynamic_cast<CpuVertexBuffer*>(state.stream.get());
    if (!cpu || !cpu->IsValid())
        return Result::InvalidCall;
    const auto& data = cpu->Data();
    size_t start = static_cast<size_t>(startVertex) * call.stride;
    // Guards the subtraction below. The start vertex becomes part of the pointer: vertex 10 at
    // stride 32 moves it by 320 bytes, and the draw then counts from 0.
    if (start > data.size())
        return Result::InvalidCall;
    call.vertexCount = ReadableVertices(data.size() - start, call.stride, call.layout.stride);
    if (call.elementCount > call.vertexCount)
        return Result::InvalidCall;
    // Drawing nothing succeeds inside a scene and never reaches the device.
    if (primitiveCount == 0)
        return inScene ? Result::Ok : Result::InvalidCall;
    call.vertices = data.data() + start;
    call.stream = cpu;
    call.streamOffset = static_cast<uint32_t>(start);
    return Draw(call);
}

Result DeviceBase::DrawIndexedPrimitive(PrimitiveType type, uint32_t minIndex, uint32_t vertexCount,
                                        uint32_t startIndex, uint32_t primitiveCount)
{
    if (!ValidType(type) || !state.stream || !state.indices)
        return Result::InvalidCall;
    DrawCall call;
    if (!StartCall(call, type, primitiveCount, state.streamStride))
        return Result::InvalidCall;
    call.minIndex = minIndex;
    auto* vb = dynamic_cast<CpuVertexBuffer*>(state.stream.get());
    auto* ib = dynamic_cast<CpuIndexBuffer*>(state.indices.get());
    if (!vb || !ib || !vb->IsValid() || !ib->IsValid())
        return Result::InvalidCall;
    call.index32 = ib->GetDesc().format == Format::Index32;
    const uint32_t indexSize = call.index32 ? 4 : 2;
    const auto& indexData = ib->Data();
    size_t indexStart = static_cast<size_t>(startIndex) * indexSize;
    // Tested in two steps so that the remaining size is computed only once the start is known to
    // lie within the buffer.
    if (indexStart > indexData.size() ||
        static_cast<size_t>(call.elementCount) * indexSize > indexData.size() - indexStart)
        return Result::InvalidCall;
    const auto& data = vb->Data();
    size_t base = static_cast<size_t>(state.baseVertex) * call.stride;
    if (base > data.size())
        return Result::InvalidCall;
    call.vertexCount = ReadableVertices(data.size() - base, call.stride, call.layout.stride);
    // Added in 64 bits so that a large minIndex cannot wrap around and pass. Only the declared
    // range is tested here; the actual index values are tested next.
    if (static_cast<uint64_t>(minIndex) + vertexCount > call.vertexCount)
        return Result::InvalidCall;
    // Reading past the buffer would be undefined; the index values are checked against it.
    uint32_t low = 0, high = 0;
    if (!IndicesInRange(indexData.data() + indexStart, call.index32, call.elementCount, call.vertexCount, low,
                        high, call.consecutive))
        return Result::InvalidCall;
    if (primitiveCount == 0)
        return inScene ? Result::Ok : Result::InvalidCall;
    call.vertices = data.data() + base;
    // The range found replaces the declared one, which may be far wider. Indices 10, 11, 12, 12,
    // 11, 13 give minIndex 10 and rangeCount 4, so a device can limit its work to those four
    // vertices.
    call.minIndex = low;
    call.rangeCount = high - low + 1;
    call.indices = indexData.data() + indexStart;
    call.stream = vb;
    call.streamOffset = static_cast<uint32_t>(base);
    call.indexBuffer = ib;
    call.indexOffset = static_cast<uint32_t>(indexStart);
    return Draw(call);
}

Result DeviceBase::DrawPrimitiveUP(PrimitiveType type, uint32_t primitiveCount, const void* vertices,
                                   uint32_t stride)
{
    // Unlike draws from buffers, a count of zero is an error here.
    if (!ValidType(type) || !vertices || primitiveCount == 0)
        return Result::InvalidCall;
    DrawCall call;
    if (!StartCall(call, type, primitiveCount, stride))
        return Result::InvalidCall;
    // The size of user memory is unknown, so the count is simply what the primitives consume; the
    // caller must supply at least that many vertices at the given stride.
    call.vertexCount = call.elementCount;
    call.vertices = static_cast<const uint8_t*>(vertices);
    call.user = true;
    return DrawUser(call);
}

Result DeviceBase::DrawIndexedPrimitiveUP(PrimitiveType type, uint32_t minIndex, uint32_t vertexCount,
                                          uint32_t primitiveCount, const void* indices, Format indexFormat,
                                          const void* vertices, uint32_t stride)
{
    if (!ValidType(type) || !vertices || !indices || primitiveCount == 0 ||
        (indexFormat != Format::Index16 && indexFormat != Format::Index32))
        return Result::InvalidCall;
    DrawCall call;
    if (!StartCall(call, type, primitiveCount, stride))
        return Result::InvalidCall;
    call.minIndex = minIndex;
    call.index32 = indexFormat == Format::Index32;
    // The vertex pointer addresses vertex 0, not vertex minIndex. With minIndex 4 and vertexCount
    // 8, index values below 12 pass.
    call.vertexCount = minIndex + vertexCount;
    call.vertices = static_cast<const uint8_t*>(vertices);
    call.indices = static_cast<const uint8_t*>(indices);
    call.user = true;
    uint32_t low = 0, high = 0;
    if (!IndicesInRange(call.indices, call.index32, call.elementCount, call.vertexCount, low, high,
                        call.consecutive))
        return Result::InvalidCall;
    // As with buffer draws, the range the indices really reach takes the place of the declared
    // one.
    call.minIndex = low;
    call.rangeCount = high - low + 1;
    return DrawUser(call);
}

} // namespace platform::d3d

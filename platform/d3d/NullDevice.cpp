/*
 * Simulates a Direct3D driver and device in memory, with no graphics hardware behind them: answers
 * come from a NullScript, and what was asked goes into a NullLog. NullDriver hands its own script
 * and log to the devices it creates, so driver and device entries land in one sequence and later
 * script changes reach a live device. Device methods mostly run the DeviceBase implementation and
 * pass its result through Record, which appends the entry while recording is on. Draws also go
 * through ExecuteDraw, which copies vertices and indices into a NullDraw whose accessors decode
 * them later. A draw's snapshot is stored before its call entry, so the index linking the two
 * depends on that order.
 */
#include "platform/d3d/NullDevice.h"

#include <algorithm>
#include <cstring>

namespace platform::d3d
{

namespace
{

// Log arguments are integers, so objects are logged by address. Such a value only identifies an
// object while it lives, since a later allocation may reuse the address; null becomes 0.
uint64_t Ptr(const void* p)
{
    return reinterpret_cast<uintptr_t>(p);
}

// A plain cast to an integer would drop the fraction, turning 0.5 into 0, so floats are logged
// through FloatBits. Compare a logged float with the FloatBits value of the expected one.
uint64_t F(float f)
{
    return FloatBits(f);
}

// The presentation parameters both creation and reset record, in this order.
std::vector<uint64_t> ParameterArgs(const PresentParameters& p)
{
    return {p.backBufferWidth,
            p.backBufferHeight,
            static_cast<uint64_t>(p.backBufferFormat),
            p.backBufferCount,
            static_cast<uint64_t>(p.swapEffect),
            Ptr(p.deviceWindow),
            p.windowed,
            p.enableAutoDepthStencil,
            static_cast<uint64_t>(p.autoDepthStencilFormat)};
}

// Puts the transform type first and then the matrix row by row, so m[i][j] is at index 1 + 4 * i +
// j. For example, m[2][3] is argument 12, and Record then places the result at 17.
std::vector<uint64_t> MatrixArgs(uint32_t type, const Matrix& m)
{
    std::vector<uint64_t> args{type};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            args.push_back(F(m.m[i][j]));
    return args;
}

// The built-in rule of NullDriver::CheckDeviceType, used when the script has no deviceTypeAccepted
// callback.
bool IsColourBackBufferFormat(Format f)
{
    switch (f)
    {
    case Format::R8G8B8:
    case Format::X8R8G8B8:
    case Format::A8R8G8B8:
    case Format::R5G6B5:
    case Format::X1R5G5B5:
    case Format::R3G3B2:
    case Format::X4R4G4B4:
        return true;
    default:
        return false;
    }
}

} // namespace

// ---- NullDraw ----

uint32_t NullDraw::ElementCount() const
{
    return VerticesForPrimitives(type, primitiveCount);
}

// Finds the i-th element in drawing order, not the i-th stored vertex: an indexed draw goes
// through its index list first. The stored bytes begin at firstVertex, so with firstVertex 10 and
// stride 24, index 12 is at offset 48. Returns null when the vertex is outside the captured range;
// for an indexed draw, i past the index list throws from at().
const uint8_t* NullDraw::Vertex(uint32_t i) const
{
    uint32_t v = indexed ? indices.at(i) : firstVertex + i;
    size_t offset = static_cast<size_t>(v - firstVertex) * stride;
    // The subtraction above wraps when v is below firstVertex, so that case is tested explicitly.
    // The end is checked with the vertex format's size instead of the stride, because ExecuteDraw
    // stores the last vertex without its trailing padding.
    if (v < firstVertex || offset + FvfStride(fvf) > vertices.size())
        return nullptr;
    return vertices.data() + offset;
}

// Returns the origin when the vertex was not captured, so a caller that must tell the two apart
// should check Vertex(i) first. The data is a plain byte array, hence memcpy instead of a float
// pointer.
Vector3 NullDraw::Position(uint32_t i) const
{
    Vector3 p{0, 0, 0};
    if (const uint8_t* v = Vertex(i))
        std::memcpy(&p, v, 12);
    return p;
}

// The value directly follows the 12 bytes of position. Formats without it give 0, as does a vertex
// outside the capture.
float NullDraw::Rhw(uint32_t i) const
{
    float rhw = 0.0f;
    const uint8_t* v = Vertex(i);
    if (v && DecodeFvf(fvf).rhw)
        std::memcpy(&rhw, v + 12, 4);
    return rhw;
}

// Falls back to opaque white when the format has no diffuse colour, which a negative layout offset
// marks, or when the vertex is missing.
uint32_t NullDraw::Diffuse(uint32_t i) const
{
    FvfLayout l = DecodeFvf(fvf);
    uint32_t c = 0xFFFFFFFFu;
    const uint8_t* v = Vertex(i);
    if (v && l.diffuse >= 0)
        std::memcpy(&c, v + l.diffuse, 4);
    return c;
}

// Works like Diffuse, but the fallback is 0, so an absent specular colour adds nothing.
uint32_t NullDraw::Specular(uint32_t i) const
{
    FvfLayout l = DecodeFvf(fvf);
    uint32_t c = 0;
    const uint8_t* v = Vertex(i);
    if (v && l.specular >= 0)
        std::memcpy(&c, v + l.specular, 4);
    return c;
}

// Copies at most two floats of the set. A one-component set fills x and leaves y at 0, and a
// three-component set loses its third value. A set the format does not have gives (0, 0).
Vector2 NullDraw::TexCoord(uint32_t i, uint32_t set) const
{
    FvfLayout l = DecodeFvf(fvf);
    Vector2 t{0, 0};
    const uint8_t* v = Vertex(i);
    if (v && set < l.texCount)
        std::memcpy(&t, v + l.texOffset[set], std::min<uint32_t>(8, 4 * l.texSize[set]));
    return t;
}

// ---- script and log ----

NullScript::NullScript() : caps(DefaultCaps()) {}

void NullLog::Add(std::string name, std::vector<uint64_t> args)
{
    calls.push_back(NullCall{std::move(name), std::move(args)});
}

// Counts calls whatever their outcome, since the result is an argument and not part of the name.
size_t NullLog::Count(const std::string& name) const
{
    return static_cast<size_t>(
        std::count_if(calls.begin(), calls.end(), [&](const NullCall& c) { return c.name == name; }));
}

// Searches from the newest entry back and returns null if the name was not logged. The pointer
// refers into the calls vector, so a later Add or Clear can invalidate it.
const NullCall* NullLog::Last(const std::string& name) const
{
    for (auto it = calls.rbegin(); it != calls.rend(); ++it)
        if (it->name == name)
            return &*it;
    return nullptr;
}

// Both lists must be emptied together, because NullDraw::call is an index into calls.
void NullLog::Clear()
{
    calls.clear();
    draws.clear();
}

// ---- device ----

PresentParameters NullDevice::DefaultParameters()
{
    PresentParameters p;
    p.backBufferWidth = 800;
    p.backBufferHeight = 600;
    p.backBufferFormat = Format::X8R8G8B8;
    p.windowed = true;
    p.enableAutoDepthStencil = true;
    p.autoDepthStencilFormat = Format::D16;
    return p;
}

// Gives a device created without a NullDriver its own script and log, with software vertex
// processing.
NullDevice::NullDevice(const PresentParameters& presentParameters)
    : NullDevice(std::make_shared<NullScript>(), std::make_shared<NullLog>(), presentParameters,
                 CreateFlag::SoftwareVertexProcessing)
{
}

// Takes shared ownership of the script and log, so both outlive whichever of driver and device is
// destroyed first.
NullDevice::NullDevice(std::shared_ptr<NullScript> sharedScript, std::shared_ptr<NullLog> sharedLog,
                       const PresentParameters& presentParameters, uint32_t flags)
    : script(std::move(sharedScript)), log(std::move(sharedLog)), behaviourFlags(flags)
{
    parameters = presentParameters;
    CreateTargets(presentParameters);
    ApplyDefaults();
}

NullDevice::~NullDevice() = default;

void NullDevice::CreateTargets(const PresentParameters& p)
{
    SurfaceDesc desc;
    // An unspecified format becomes X8R8G8B8, and a zero width or height below becomes 1, so the
    // surface has a concrete format and at least one pixel.
    desc.format = p.backBufferFormat == Format::Unknown ? Format::X8R8G8B8 : p.backBufferFormat;
    desc.usage = Usage::RenderTarget;
    desc.pool = Pool::Default;
    desc.width = std::max(1u, p.backBufferWidth);
    desc.height = std::max(1u, p.backBufferHeight);
    backBuffer = std::make_shared<CpuSurface>(desc);
    // Dropped first so that a reset which turns the automatic depth buffer off does not keep the
    // previous one.
    autoDepth.reset();
    if (p.enableAutoDepthStencil)
    {
        // Copying the back buffer's description keeps the depth surface at the same, already
        // clamped, size and in the same pool.
        SurfaceDesc d = desc;
        d.format = p.autoDepthStencilFormat;
        d.usage = Usage::DepthStencil;
        autoDepth = std::make_shared<CpuSurface>(d);
    }
}

// Follows the same rules as construction. Both surfaces are new objects, so addresses logged for
// the previous ones no longer identify them.
Result NullDevice::ResetTargets(const PresentParameters& presentParameters)
{
    CreateTargets(presentParameters);
    return Result::Ok;
}

// Returns r unchanged in either case, so callers can wrap a call in a single return statement. The
// DeviceBase call is evaluated as an argument, so anything logged during it comes before this
// entry.
Result NullDevice::Record(const char* name, std::initializer_list<uint64_t> args, Result r)
{
    if (recording)
        Record(name, std::vector<uint64_t>(args), r);
    return r;
}

Result NullDevice::Record(const char* name, std::vector<uint64_t>&& args, Result r)
{
    if (!recording)
        return r;
    // The result is the last argument of an entry: a three-argument SetTextureStageState has it at
    // index 3.
    args.push_back(static_cast<uint64_t>(r));
    log->Add(name, std::move(args));
    return r;
}

Result NullDevice::TestCooperativeLevel()
{
    // Scripted answers are used up one per call, in order, and once the queue is empty the base
    // class decides. Results other than Ok and DeviceNotReset are treated as a lost device.
    if (!script->cooperativeAnswers.empty())
    {
        Result r = script->cooperativeAnswers.front();
        script->cooperativeAnswers.pop_front();
        // The scripted answer becomes the device's state, so a reset sees it.
        loss = r == Result::Ok ? Loss::None : r == Result::DeviceNotReset ? Loss::NotReset : Loss::Lost;
        return Record("TestCooperativeLevel", {}, r);
    }
    return Record("TestCooperativeLevel", {}, DeviceBase::TestCooperativeLevel());
}

Result NullDevice::Reset(const PresentParameters& p)
{
    // Gathered before the reset runs, so the live object count is the one the reset found. The
    // entry holds nine parameters, the interval, the count at index 10 and the result at 11.
    std::vector<uint64_t> args = ParameterArgs(p);
    args.insert(args.end(), {p.presentationInterval, LiveDefaultPoolObjects()});
    // A scripted failure skips DeviceBase::Reset, so targets and parameters stay as they were, and
    // the device is left waiting for another reset.
    if (Failed(script->resetResult))
    {
        loss = Loss::NotReset;
        return Record("Reset", std::move(args), script->resetResult);
    }
    return Record("Reset", std::move(args), DeviceBase::Reset(p));
}

Result NullDevice::Present()
{
    // A scripted failure is returned as it is, without polling or changing the loss state. Only a
    // scripted success can be overruled by a lost device.
    Result r = script->presentResult;
    if (Succeeded(r))
    {
        PollLoss();
        if (forcedLoss || loss != Loss::None)
            r = Result::DeviceLost;
    }
    // Counts only presents that succeeded, after the loss check, so frames can be lower than the
    // number of logged Present calls.
    if (Succeeded(r))
        ++frames;
    return Record("Present", {}, r);
}

Result NullDevice::BeginScene()
{
    return Record("BeginScene", {}, DeviceBase::BeginScene());
}

Result NullDevice::EndScene()
{
    return Record("EndScene", {}, DeviceBase::EndScene());
}

Result NullDevice::Clear(uint32_t rectCount, const Rect* rects, uint32_t flags, uint32_t color, float z,
                         uint32_t stencil)
{
    // Only the number of rectangles is logged, not their coordinates. Depth and stencil values are
    // logged too, but no depth pixels are written.
    std::vector<uint64_t> args{rectCount, flags, color, F(z), stencil};
    // Refuses a count without rectangles, no flags at all, flags above the low three bits, depth
    // or stencil without a depth surface, and stencil on a format that has none. The checks come
    // before the fill, so a refused clear changes no pixels.
    if ((rectCount > 0 && !rects) || (flags & ~7u) != 0 || flags == 0 ||
        ((flags & (ClearFlag::ZBuffer | ClearFlag::Stencil)) && !depth) ||
        ((flags & ClearFlag::Stencil) && depth && !HasStencil(depth->GetDesc().format)))
        return Record("Clear", std::move(args), Result::InvalidCall);
    // Fill the colour of 32-bit targets so a read-back sees the frame.
    auto* surface = dynamic_cast<CpuSurface*>(target.get());
    // A target that is not a CpuSurface is skipped, and the clear still succeeds.
    if ((flags & ClearFlag::Target) && surface)
    {
        // A surface that is a texture level keeps its pixels in the parent texture, so the fill
        // must go there for a read of the texture to see it.
        SurfaceDesc d = surface->GetDesc();
        std::vector<uint8_t>* bits =
            surface->Parent() ? &surface->Parent()->Bits(surface->Level()) : &surface->Bits();
        if (BytesPerPixel(d.format) == 4 && !bits->empty())
        {
            const Viewport& vp = state.viewport;
            std::vector<Rect> areas;
            Rect whole{static_cast<int32_t>(vp.x), static_cast<int32_t>(vp.y),
                       static_cast<int32_t>(vp.x + vp.width), static_cast<int32_t>(vp.y + vp.height)};
            // With no rectangles the whole viewport is cleared, not the whole surface.
            if (rectCount == 0)
                areas.push_back(whole);
            // Clips the rectangles to the viewport. With an 800x600 viewport at the origin, {-10,
            // -10, 20, 20} becomes {0, 0, 20, 20}. One lying wholly outside, from x 900 to 950,
            // ends up with left 900 and right 800, so the loops below do not run for it.
            for (uint32_t i = 0; i < rectCount; ++i)
                areas.push_back(Rect{std::max(rects[i].left, whole.left), std::max(rects[i].top, whole.top),
                                     std::min(rects[i].right, whole.right),
                                     std::min(rects[i].bottom, whole.bottom)});
            for (const Rect& a : areas)
                for (int32_t y = a.top; y < a.bottom; ++y)
                    for (int32_t x = a.left; x < a.right; ++x)
                        std::memcpy(bits->data() + (static_cast<size_t>(y) * d.width + x) * 4, &color, 4);
        }
    }
    return Record("Clear", std::move(args), Result::Ok);
}

// Reads the script at the time of the call, so a change to script->caps shows at once. Neither
// this query nor GetDisplayMode is logged by the device.
Result NullDevice::GetDeviceCaps(Caps& caps) const
{
    caps = script->caps;
    return Result::Ok;
}

Result NullDevice::GetDisplayMode(DisplayMode& mode) const
{
    mode = script->desktopMode;
    // A full-screen device reports its own back buffer mode; a windowed one reports the scripted
    // desktop.
    if (!parameters.windowed)
        mode = DisplayMode{parameters.backBufferWidth, parameters.backBufferHeight,
                           parameters.fullScreenRefreshRate, parameters.backBufferFormat};
    return Result::Ok;
}

Result NullDevice::CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, Pool pool,
                                      std::shared_ptr<VertexBuffer>& buffer)
{
    // The creation must finish before the arguments are built, because the buffer's address is one
    // of them. The other creation methods keep this order for the same reason.
    Result r = DeviceBase::CreateVertexBuffer(length, usage, fvf, pool, buffer);
    return Record("CreateVertexBuffer", {length, usage, fvf, static_cast<uint64_t>(pool), Ptr(buffer.get())},
                  r);
}

Result NullDevice::CreateIndexBuffer(uint32_t length, uint32_t usage, Format format, Pool pool,
                                     std::shared_ptr<IndexBuffer>& buffer)
{
    Result r = DeviceBase::CreateIndexBuffer(length, usage, format, pool, buffer);
    return Record(
        "CreateIndexBuffer",
        {length, usage, static_cast<uint64_t>(format), static_cast<uint64_t>(pool), Ptr(buffer.get())}, r);
}

Result NullDevice::CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                                 Format format, Pool pool, std::shared_ptr<Texture>& texture)
{
    Result r = DeviceBase::CreateTexture(width, height, levels, usage, format, pool, texture);
    return Record("CreateTexture",
                  {width, height, levels, usage, static_cast<uint64_t>(format), static_cast<uint64_t>(pool),
                   Ptr(texture.get())},
                  r);
}

Result NullDevice::CreateDepthStencilSurface(uint32_t width, uint32_t height, Format format,
                                             std::shared_ptr<Surface>& surface)
{
    Result r = DeviceBase::CreateDepthStencilSurface(width, height, format, surface);
    return Record("CreateDepthStencilSurface",
                  {width, height, static_cast<uint64_t>(format), Ptr(surface.get())}, r);
}

Result NullDevice::CreateRenderTarget(uint32_t width, uint32_t height, Format format,
                                      std::shared_ptr<Surface>& surface)
{
    Result r = DeviceBase::CreateRenderTarget(width, height, format, surface);
    return Record("CreateRenderTarget", {width, height, static_cast<uint64_t>(format), Ptr(surface.get())},
                  r);
}

Result NullDevice::SetRenderTarget(const std::shared_ptr<Surface>& renderTarget,
                                   const std::shared_ptr<Surface>& depthStencil)
{
    return Record("SetRenderTarget", {Ptr(renderTarget.get()), Ptr(depthStencil.get())},
                  DeviceBase::SetRenderTarget(renderTarget, depthStencil));
}

Result NullDevice::SetTransform(TransformType type, const Matrix& matrix)
{
    // Leaves before the seventeen-entry argument list is built, as transforms would otherwise
    // allocate even with recording off. MultiplyTransform, SetMaterial and SetLight do the same.
    if (!recording)
        return DeviceBase::SetTransform(type, matrix);
    return Record("SetTransform", MatrixArgs(static_cast<uint32_t>(type), matrix),
                  DeviceBase::SetTransform(type, matrix));
}

Result NullDevice::MultiplyTransform(TransformType type, const Matrix& matrix)
{
    if (!recording)
        return DeviceBase::MultiplyTransform(type, matrix);
    return Record("MultiplyTransform", MatrixArgs(static_cast<uint32_t>(type), matrix),
                  DeviceBase::MultiplyTransform(type, matrix));
}

Result NullDevice::SetViewport(const Viewport& v)
{
    return Record("SetViewport", {v.x, v.y, v.width, v.height, F(v.minZ), F(v.maxZ)},
                  DeviceBase::SetViewport(v));
}

Result NullDevice::SetMaterial(const Material& m)
{
    if (!recording)
        return DeviceBase::SetMaterial(m);
    // Colours go in as four floats apiece, in the order diffuse, ambient, specular, emissive, so
    // specular starts at 8 and power is at 16.
    std::vector<uint64_t> args;
    for (const ColorValue& c : {m.diffuse, m.ambient, m.specular, m.emissive})
        for (float f : {c.r, c.g, c.b, c.a})
            args.push_back(F(f));
    args.push_back(F(m.power));
    return Record("SetMaterial", std::move(args), DeviceBase::SetMaterial(m));
}

Result NullDevice::SetLight(uint32_t index, const Light& l)
{
    if (!recording)
        return DeviceBase::SetLight(index, l);
    // The colour order differs from SetMaterial: specular comes before ambient. After index and
    // type, diffuse starts at 2, specular at 6, ambient at 10, position at 14 and direction at 17;
    // range is at 20 and phi at 26.
    std::vector<uint64_t> args{index, static_cast<uint64_t>(l.type)};
    for (const ColorValue& c : {l.diffuse, l.specular, l.ambient})
        for (float f : {c.r, c.g, c.b, c.a})
            args.push_back(F(f));
    for (float f : {l.position.x, l.position.y, l.position.z, l.direction.x, l.direction.y, l.direction.z,
                    l.range, l.falloff, l.attenuation0, l.attenuation1, l.attenuation2, l.theta, l.phi})
        args.push_back(F(f));
    return Record("SetLight", std::move(args), DeviceBase::SetLight(index, l));
}

Result NullDevice::LightEnable(uint32_t index, bool enable)
{
    return Record("LightEnable", {index, enable}, DeviceBase::LightEnable(index, enable));
}

Result NullDevice::SetRenderState(d3d::RenderState s, uint32_t value)
{
    return Record("SetRenderState", {static_cast<uint64_t>(s), value}, DeviceBase::SetRenderState(s, value));
}

Result NullDevice::SetTextureStageState(uint32_t stage, TextureStageState s, uint32_t value)
{
    return Record("SetTextureStageState", {stage, static_cast<uint64_t>(s), value},
                  DeviceBase::SetTextureStageState(stage, s, value));
}

Result NullDevice::SetTexture(uint32_t stage, const std::shared_ptr<Texture>& texture)
{
    return Record("SetTexture", {stage, Ptr(texture.get())}, DeviceBase::SetTexture(stage, texture));
}

Result NullDevice::SetStreamSource(uint32_t stream, const std::shared_ptr<VertexBuffer>& buffer,
                                   uint32_t stride)
{
    return Record("SetStreamSource", {stream, Ptr(buffer.get()), stride},
                  DeviceBase::SetStreamSource(stream, buffer, stride));
}

Result NullDevice::SetVertexShader(uint32_t fvf)
{
    return Record("SetVertexShader", {fvf}, DeviceBase::SetVertexShader(fvf));
}

Result NullDevice::SetIndices(const std::shared_ptr<IndexBuffer>& buffer, uint32_t baseVertex)
{
    return Record("SetIndices", {Ptr(buffer.get()), baseVertex}, DeviceBase::SetIndices(buffer, baseVertex));
}

Result NullDevice::DrawPrimitive(PrimitiveType type, uint32_t startVertex, uint32_t primitiveCount)
{
    // Set before the base call because ExecuteDraw takes the snapshot's name from it. A draw that
    // fails before reaching ExecuteDraw leaves a call entry but no NullDraw.
    pendingDraw = "DrawPrimitive";
    return Record("DrawPrimitive", {static_cast<uint64_t>(type), startVertex, primitiveCount},
                  DeviceBase::DrawPrimitive(type, startVertex, primitiveCount));
}

Result NullDevice::DrawIndexedPrimitive(PrimitiveType type, uint32_t minIndex, uint32_t vertexCount,
                                        uint32_t startIndex, uint32_t primitiveCount)
{
    pendingDraw = "DrawIndexedPrimitive";
    return Record("DrawIndexedPrimitive",
                  {static_cast<uint64_t>(type), minIndex, vertexCount, startIndex, primitiveCount},
                  DeviceBase::DrawIndexedPrimitive(type, minIndex, vertexCount, startIndex, primitiveCount));
}

Result NullDevice::DrawPrimitiveUP(PrimitiveType type, uint32_t primitiveCount, const void* vertices,
                                   uint32_t stride)
{
    // The caller's vertex pointer is not logged; the vertex contents are in the snapshot instead.
    pendingDraw = "DrawPrimitiveUP";
    return Record("DrawPrimitiveUP", {static_cast<uint64_t>(type), primitiveCount, stride},
                  DeviceBase::DrawPrimitiveUP(type, primitiveCount, vertices, stride));
}

Result NullDevice::DrawIndexedPrimitiveUP(PrimitiveType type, uint32_t minIndex, uint32_t vertexCount,
                                          uint32_t primitiveCount, const void* indices, Format indexFormat,
                                          const void* vertices, uint32_t stride)
{
    pendingDraw = "DrawIndexedPrimitiveUP";
    return Record("DrawIndexedPrimitiveUP",
                  {static_cast<uint64_t>(type), minIndex, vertexCount, primitiveCount,
                   static_cast<uint64_t>(indexFormat), stride},
                  DeviceBase::DrawIndexedPrimitiveUP(type, minIndex, vertexCount, primitiveCount, indices,
                                                     indexFormat, vertices, stride));
}

// Copies the vertices and indices the draw uses, so the snapshot stays readable after the caller's
// memory or the buffers change. With recording off it copies nothing and reports success.
Result NullDevice::ExecuteDraw(const DrawCall& call)
{
    if (!recording)
        return Result::Ok;
    NullDraw d;
    // The entry is appended only when the draw method calls Record, so the present size is the
    // index it will get. Logging anything between here and there would break the link.
    d.call = log->calls.size(); // the draw's own entry follows
    d.name = pendingDraw;
    d.type = call.type;
    d.primitiveCount = call.primitiveCount;
    d.fvf = call.fvf;
    d.stride = call.stride;
    d.indexed = call.indices != nullptr;
    // A draw without indices uses its elements in sequence from vertex 0. An indexed one is
    // narrowed below to the range the caller declared: minIndex 4 and rangeCount 6 give [4, 10).
    uint32_t first = 0, last = call.elementCount; // [first, last)
    if (d.indexed)
    {
        // Both index widths are widened to one list, so readers of the snapshot need not know the
        // original format.
        d.indices.resize(call.elementCount);
        for (uint32_t i = 0; i < call.elementCount; ++i)
            d.indices[i] = ReadIndex(call.indices, call.index32, i);
        first = call.minIndex;
        last = call.minIndex + call.rangeCount;
    }
    d.firstVertex = first;
    // The last vertex is copied only up to its layout size, because the source may end there
    // without padding. Three vertices with stride 32 and a 24-byte layout take 2 * 32 + 24 = 88
    // bytes. The range must hold at least one vertex, as the subtraction is unsigned.
    size_t bytes = static_cast<size_t>(last - first - 1) * call.stride + call.layout.stride;
    d.vertices.assign(call.vertices + static_cast<size_t>(first) * call.stride,
                      call.vertices + static_cast<size_t>(first) * call.stride + bytes);
    d.state = state;
    // A bare pointer that does not keep the surface alive, so use it to compare targets, not to
    // read pixels.
    d.target = target.get();
    log->draws.push_back(std::move(d));
    return Result::Ok;
}

// ---- driver ----

NullDriver::NullDriver() : script(std::make_shared<NullScript>()), log(std::make_shared<NullLog>()) {}

// Answers `scripted` unless the script still holds failures for this query.
template <class T>
static Result ScriptedQuery(NullScript& script, NullLog& log, const char* name, int& failures,
                            const T& scripted, T& out)
{
    // The counter is how many more calls will fail: with 2, two calls return script.failure and
    // the third succeeds. A failing call leaves out untouched. The entry holds the result alone
    // and is written regardless of a device's recording flag.
    Result r = Result::Ok;
    if (failures > 0)
    {
        --failures;
        r = script.failure;
    }
    else
        out = scripted;
    log.Add(name, {static_cast<uint64_t>(r)});
    return r;
}

Result NullDriver::GetAdapterDisplayMode(DisplayMode& mode)
{
    return ScriptedQuery(*script, *log, "GetAdapterDisplayMode", script->failDisplayMode,
                         script->desktopMode, mode);
}

Result NullDriver::GetDeviceCaps(Caps& caps)
{
    return ScriptedQuery(*script, *log, "GetDeviceCaps", script->failDeviceCaps, script->caps, caps);
}

Result NullDriver::GetAdapterIdentifier(AdapterIdentifier& identifier)
{
    return ScriptedQuery(*script, *log, "GetAdapterIdentifier", script->failAdapterIdentifier,
                         script->identifier, identifier);
}

Result NullDriver::GetVideoMemory(std::vector<VideoMemory>& memory)
{
    // An empty list means the query is unsupported. This is answered before the failure counter is
    // looked at, so it does not use up a scripted failure.
    if (script->videoMemory.empty())
    {
        log->Add("GetVideoMemory", {static_cast<uint64_t>(Result::NotAvailable)});
        return Result::NotAvailable;
    }
    return ScriptedQuery(*script, *log, "GetVideoMemory", script->failVideoMemory, script->videoMemory,
                         memory);
}

Result NullDriver::CheckDeviceType(Format displayFormat, Format backBufferFormat, bool windowed)
{
    // A scripted callback replaces the built-in rule entirely. By that rule a windowed back buffer
    // must match the display format exactly, so A8R8G8B8 on an X8R8G8B8 desktop is accepted only
    // in full screen, where the display format is not looked at.
    bool ok =
        script->deviceTypeAccepted
            ? script->deviceTypeAccepted(displayFormat, backBufferFormat, windowed)
            : IsColourBackBufferFormat(backBufferFormat) && (!windowed || displayFormat == backBufferFormat);
    Result r = ok ? Result::Ok : Result::NotAvailable;
    log->Add("CheckDeviceType",
              {static_cast<uint64_t>(displayFormat), static_cast<uint64_t>(backBufferFormat), windowed,
               static_cast<uint64_t>(r)});
    return r;
}

Result NullDriver::CheckDeviceFormat(Format adapterFormat, uint32_t usage, ResourceType type, Format format)
{
    bool ok;
    // Depth formats are checked before the callback, so a script cannot make a colour format pass
    // as depth. Without a callback, D16 passes on an R5G6B5 adapter but not on X1R5G5B5. For other
    // usages only the format counts; the adapter format and resource type are merely logged.
    if (usage & Usage::DepthStencil)
        ok = IsDepthFormat(format) &&
             (script->depthAccepted
                  ? script->depthAccepted(adapterFormat, format)
                  : (adapterFormat == Format::X8R8G8B8 || adapterFormat == Format::R5G6B5) &&
                        (format == Format::D24X8 || format == Format::D16 || format == Format::D24S8));
    else
        ok = IsTextureFormat(format);
    Result r = ok ? Result::Ok : Result::NotAvailable;
    log->Add("CheckDeviceFormat", {static_cast<uint64_t>(adapterFormat), usage, static_cast<uint64_t>(type),
                                    static_cast<uint64_t>(format), static_cast<uint64_t>(r)});
    return r;
}

Result NullDriver::CreateDevice(uint32_t behaviourFlags, const PresentParameters& p,
                                std::unique_ptr<Device>& device)
{
    // Cleared first, so the caller holds no device after a failure, even if one was passed in.
    device.reset();
    std::vector<uint64_t> args = ParameterArgs(p);
    // The flags go in front, which shifts the shared parameters by one: the back buffer width is
    // at index 1. Three more values follow at 10 to 12, and the result is at 13.
    args.insert(args.begin(), behaviourFlags);
    args.insert(args.end(), {p.flags, p.fullScreenRefreshRate, p.presentationInterval});
    Result r = Result::Ok;
    // A scripted failure takes precedence over validation and is used up even when the parameters
    // are invalid.
    if (script->failCreateDevice > 0)
    {
        --script->failCreateDevice;
        r = script->failure;
    }
    else if (!ValidPresentParameters(p))
        r = Result::InvalidCall;
    args.push_back(static_cast<uint64_t>(r));
    // Logged before the device is constructed, so CreateDevice precedes anything the new device
    // writes to the shared log.
    log->Add("CreateDevice", std::move(args));
    if (Succeeded(r))
        device = std::make_unique<NullDevice>(script, log, p, behaviourFlags);
    return r;
}

} // namespace platform::d3d

// The OpenGL device: creation, targets, clear, present, and draws (merged where they share all state).
#include "platform/d3d/GlInternal.h"

#include <algorithm>
#include <cstring>

namespace platform::d3d
{

GlDevice::GlDevice() : impl(std::make_unique<Impl>()) {}

GlDevice::~GlDevice()
{
    Impl& m = *impl;
    // Create can fail before there is a context, and no GL call may be made then; the window and
    // the video subsystem still have to be released below.
    if (m.context)
    {
        SDL_GL_MakeCurrent(m.window, m.context);
        m.Flush();
        // Drop our own targets and bindings while the context is still there.
        state.SetDefaults(false, 0, 0);
        target.reset();
        depth.reset();
        backBuffer.reset();
        autoDepth.reset();
        for (auto& p : m.programs)
            glDeleteProgram(p.second.id);
        for (auto& f : m.fbos)
            glDeleteFramebuffers(1, &f.second);
        glDeleteSamplers(MaxSampledStages, m.samplers);
        glDeleteBuffers(1, &m.userVertices);
        glDeleteBuffers(1, &m.userIndices);
        glDeleteBuffers(1, &m.layerBuffer);
        glDeleteVertexArrays(1, &m.vao);
        *m.alive = false;
        SDL_GL_DeleteContext(m.context);
    }
    *m.alive = false;
    if (m.ownWindow && m.window)
        SDL_DestroyWindow(m.window);
    // Balances the SDL_InitSubSystem in Create, which SDL counts. Create makes the device object
    // only after that call has succeeded, so each device owes exactly one quit.
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// Builds the device in a local unique_ptr and moves it to out at the very end, so an early return
// destroys the partial device through its destructor and leaves out empty.
Result GlDevice::Create(const PresentParameters& presentParameters, uint32_t behaviourFlags,
                        std::unique_ptr<GlDevice>& out)
{
    (void)behaviourFlags;
    out.reset();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return Result::NotAvailable;
    std::unique_ptr<GlDevice> device(new GlDevice());
    Impl& m = *device->impl;
    if (!ValidPresentParameters(presentParameters))
        return Result::InvalidCall;
    // SDL reads the attributes when it makes the window and the context, so they have to be set
    // before both.
    SetContextAttributes();
    m.window = static_cast<SDL_Window*>(presentParameters.deviceWindow);
    if (!m.window)
    {
        m.window = SDL_CreateWindow("", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 64, 64,
                                    SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        m.ownWindow = true;
        if (!m.window)
            return Result::NotAvailable;
    }
    else if (!(SDL_GetWindowFlags(m.window) & SDL_WINDOW_OPENGL))
        return Result::InvalidCall;
    m.context = SDL_GL_CreateContext(m.window);
    if (!m.context)
        return Result::NotAvailable;
    SDL_GL_MakeCurrent(m.window, m.context);
    m.info = ReadContextInfo();
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &m.maxTextureSize);
    glGetIntegerv(GL_MAX_ARRAY_TEXTURE_LAYERS, &m.maxLayers);
    m.maxLayers = std::clamp(m.maxLayers, 1, 2048);
    glGenVertexArrays(1, &m.vao);
    // A core profile cannot draw without a vertex array object. The attribute and element buffer
    // bindings that ExecuteDraw caches are stored in this one, so binding another would make those
    // caches wrong.
    glBindVertexArray(m.vao);
    glGenBuffers(1, &m.userVertices);
    glGenBuffers(1, &m.userIndices);
    glGenBuffers(1, &m.layerBuffer);
    glGenSamplers(MaxSampledStages, m.samplers);
    glEnable(GL_PROGRAM_POINT_SIZE);
    // Flat-shaded primitives take their colour from the first vertex; GL's default is the last.
    glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
    glFrontFace(GL_CCW);
    // Rows of pixels are read tightly packed. With GL's default of 4, a row of three 16-bit pixels
    // (6 bytes) would be taken to span 8, skewing the rows after it.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    device->parameters = presentParameters;
    if (Failed(device->ResetTargets(presentParameters)))
        return Result::OutOfVideoMemory;
    device->ApplyDefaults();
    if (glGetError() != GL_NO_ERROR)
        return Result::DriverInternalError;
    out = std::move(device);
    return Result::Ok;
}

Result GlDevice::ResetTargets(const PresentParameters& p)
{
    Impl& m = *impl;
    m.Flush();
    // ExecuteDraw compares these addresses with the current target and depth. Cleared, they cannot
    // match a new surface that happens to be placed where a released one was.
    m.boundTarget = nullptr;
    m.boundDepth = nullptr;
    m.hadFocus = false;
    SurfaceDesc desc;
    desc.format = p.backBufferFormat == Format::Unknown ? Format::X8R8G8B8 : p.backBufferFormat;
    desc.usage = Usage::RenderTarget;
    desc.pool = Pool::Default;
    desc.width = p.backBufferWidth;
    desc.height = p.backBufferHeight;
    backBuffer = std::make_shared<GlSurface>(desc, &m);
    autoDepth.reset();
    if (p.enableAutoDepthStencil)
    {
        SurfaceDesc d = desc;
        d.format = p.autoDepthStencilFormat;
        d.usage = Usage::DepthStencil;
        autoDepth = std::make_shared<GlSurface>(d, &m);
    }
    // A window presents at once; full screen waits for the retrace unless told not to.
    SDL_GL_SetSwapInterval(!p.windowed && p.presentationInterval != PresentInterval::Immediate ? 1 : 0);
    // 0 stands for no state applied: the next draw sees a difference from stateSerial and sends
    // the fixed state again.
    m.appliedSerial = 0;
    ForgetFixedState(m);
    return glGetError() == GL_NO_ERROR ? Result::Ok : Result::OutOfVideoMemory;
}

void GlDevice::Finish()
{
    impl->Flush();
    glFinish();
}

// Moves loss to Lost while the window is away, and from Lost to NotReset once it is back, unless
// the loss was forced. It never sets loss back to None, so Present goes on failing until something
// else does.
void GlDevice::PollLoss()
{
    Impl& m = *impl;
    if (m.ownWindow || parameters.windowed || !m.window)
        return;
    // A full-screen window that is minimised, or that lost the focus it had, has lost its
    // device (a window that never had the focus, as under an X server without a window
    // manager, has not).
    Uint32 flags = SDL_GetWindowFlags(m.window);
    const bool focused = (flags & SDL_WINDOW_INPUT_FOCUS) != 0;
    m.hadFocus = m.hadFocus || focused;
    bool away = (flags & SDL_WINDOW_MINIMIZED) || (m.hadFocus && !focused);
    if (away)
        loss = Loss::Lost;
    else if (loss == Loss::Lost && !forcedLoss)
        loss = Loss::NotReset;
}

Result GlDevice::GetDeviceCaps(Caps& caps) const
{
    caps = impl->info.caps;
    return Result::Ok;
}

Result GlDevice::GetAdapterIdentifier(AdapterIdentifier& identifier) const
{
    identifier = impl->info.identifier;
    return Result::Ok;
}

Result GlDevice::GetVideoMemory(std::vector<VideoMemory>& memory) const
{
    std::vector<VideoMemory> read = ReadVideoMemory();
    if (read.empty())
        return Result::NotAvailable;
    memory = std::move(read);
    return Result::Ok;
}
Result GlDevice::GetDisplayMode(DisplayMode& mode) const
{
    if (!parameters.windowed)
    {
        mode = DisplayMode{parameters.backBufferWidth, parameters.backBufferHeight, 60,
                           parameters.backBufferFormat};
        return Result::Ok;
    }
    return DesktopMode(mode) ? Result::Ok : Result::NotAvailable;
}

PresentRect FitPresentRect(int imageWidth, int imageHeight, int windowWidth, int windowHeight)
{
    // A minimised window can have no area. Its size is handed back unchanged, so Present finds no
    // bars to clear and FitImage gets only positive sizes.
    if (imageWidth <= 0 || imageHeight <= 0 || windowWidth <= 0 || windowHeight <= 0)
        return {0, 0, windowWidth, windowHeight};
    return FitImage(imageWidth, imageHeight, windowWidth, windowHeight);
}

// Copies the back buffer to the window's own framebuffer, scaled and turned over, then swaps. Loss
// is checked before anything is drawn, and the waiting draws are flushed first because they belong
// to the frame being shown.
Result GlDevice::Present()
{
    Impl& m = *impl;
    PollLoss();
    if (forcedLoss || loss != Loss::None)
        return Result::DeviceLost;
    if (inScene)
        return Result::InvalidCall;
    m.Flush();
    GLuint tex = 0;
    GLint level = 0;
    if (!backBuffer || !ColourOf(backBuffer.get(), tex, level))
        return Result::InvalidCall;
    GLuint fbo = m.Framebuffer(tex, 0, 0, false);
    int w = 0, h = 0;
    // The size in pixels, which on a high-density display can exceed the window's size in screen
    // units.
    SDL_GL_GetDrawableSize(m.window, &w, &h);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // The scissor would cut both the clear of the bars and the blit.
    glDisable(GL_SCISSOR_TEST);
    const auto bw = static_cast<GLint>(parameters.backBufferWidth),
               bh = static_cast<GLint>(parameters.backBufferHeight);
    // A 640x480 image in a 1920x1080 window is scaled by 2.25 to 1440x1080 at x 240, y 0. The blit
    // then runs from (240, 1080) to (1680, 0), and the falling y turns the image over.
    const PresentRect to = FitPresentRect(bw, bh, w, h);
    if (to.width != w || to.height != h)
    {
        // Bars beside the image keep its aspect, as the window's mouse mapping expects.
        OpenClearMasks(m);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    // Our rows are top first; the window's are bottom first.
    glBlitFramebuffer(0, 0, bw, bh, to.x, h - to.y, to.x + to.width, h - to.y - to.height,
                      GL_COLOR_BUFFER_BIT, (to.width == bw && to.height == bh) ? GL_NEAREST : GL_LINEAR);
    SDL_GL_SwapWindow(m.window);
    // Puts back the framebuffer that boundTarget and boundDepth stand for, since ExecuteDraw
    // relies on them.
    glBindFramebuffer(GL_FRAMEBUFFER, m.boundFbo);
    m.appliedSerial = 0;
    return Result::Ok;
}

// Fills the given rectangles, or the whole viewport when the count is 0. It refuses a count
// without rectangles, flags that are empty or unknown, and depth or stencil that the bound depth
// surface cannot take.
Result GlDevice::Clear(uint32_t rectCount, const Rect* rects, uint32_t flags, uint32_t color, float z,
                       uint32_t stencil)
{
    Impl& m = *impl;
    if ((rectCount > 0 && !rects) || (flags & ~7u) != 0 || flags == 0 ||
        ((flags & (ClearFlag::ZBuffer | ClearFlag::Stencil)) && !depth) ||
        ((flags & ClearFlag::Stencil) && depth && !HasStencil(depth->GetDesc().format)))
        return Result::InvalidCall;
    m.Flush();
    if (!m.BindTarget(target.get(), depth.get()))
        return Result::InvalidCall;
    // glClear ignores the viewport but obeys the scissor, so each rectangle is cut to the viewport
    // here. With a 200x200 viewport at (100, 100), a rectangle from (50, 50) to (150, 400) becomes
    // (100, 100) to (150, 300), a scissor box of 50x200.
    const Viewport& vp = state.viewport;
    std::vector<Rect> areas;
    Rect whole{static_cast<int32_t>(vp.x), static_cast<int32_t>(vp.y), static_cast<int32_t>(vp.x + vp.width),
               static_cast<int32_t>(vp.y + vp.height)};
    if (rectCount == 0)
        areas.push_back(whole);
    for (uint32_t i = 0; i < rectCount; ++i)
        areas.push_back(Rect{std::max(rects[i].left, whole.left), std::max(rects[i].top, whole.top),
                             std::min(rects[i].right, whole.right), std::min(rects[i].bottom, whole.bottom)});
    ColorValue c = Unpack(color);
    glClearColor(c.r, c.g, c.b, c.a);
    glClearDepth(std::clamp(z, 0.0f, 1.0f));
    glClearStencil(static_cast<GLint>(stencil & 0xFF));
    // glClear obeys the write masks, so a mask left by an earlier draw would keep parts from being
    // cleared.
    OpenClearMasks(m);
    GLbitfield bits = 0;
    if (flags & ClearFlag::Target)
        bits |= GL_COLOR_BUFFER_BIT;
    if (flags & ClearFlag::ZBuffer)
        bits |= GL_DEPTH_BUFFER_BIT;
    if (flags & ClearFlag::Stencil)
        bits |= GL_STENCIL_BUFFER_BIT;
    glEnable(GL_SCISSOR_TEST);
    for (const Rect& a : areas)
    {
        // A rectangle outside the viewport comes out of the cut with its edges crossed. glScissor
        // rejects a negative size and keeps the previous box, so the clear would hit the wrong
        // area.
        if (a.right <= a.left || a.bottom <= a.top)
            continue;
        // Rows are stored top first, so the rectangle's top is GL's y.
        glScissor(a.left, a.top, a.right - a.left, a.bottom - a.top);
        glClear(bits);
    }
    glDisable(GL_SCISSOR_TEST);
    m.appliedSerial = 0; // the masks of the state go back on the next draw
    return Result::Ok;
}

// ---- draws ----

namespace
{

// Collects each stage's GL name, kind (1 for a plain texture, 2 for an array) and layer. The
// layers are floats because ExecuteDraw sends them as a vertex attribute.
StageTextures GatherTextures(const StateBlock& state)
{
    StageTextures t;
    for (uint32_t i = 0; i < MaxSampledStages; ++i)
        if (const GlTexture* g = TextureOf(state.textures[i].get()))
        {
            t.names[i] = g->Name();
            t.kinds[i] = g->Arrayed() ? 2 : 1;
            t.layers[i] = g->Arrayed() ? static_cast<float>(g->Layer()) : 0.0f;
        }
    return t;
}

// The vertices [start, end) of the stream buffer a draw reaches.
std::array<uint32_t, 2> VertexRange(const DrawCall& call)
{
    // The stream offset is taken as a whole number of vertices. Offset 96 with stride 32 gives
    // base 3: six vertices without indices reach [3, 9), while minIndex 4 with rangeCount 8
    // reaches [7, 15).
    const uint32_t base = call.streamOffset / call.stride;
    if (!call.indices)
        return {base, base + call.elementCount};
    return {base + call.minIndex, base + call.minIndex + call.rangeCount};
}

// What a buffered draw hands to GL.
struct BufferDraw
{
    GLenum mode = 0;
    bool elements = false;
    GLenum indexType = 0;
    GLuint vertices = 0, indices = 0;
    GLint first = 0; // first vertex, or base vertex of the indices
    GLsizei count = 0;
    const void* offset = nullptr;
    std::array<uint32_t, 2> range{};
};

// Consecutive indices become a plain run of vertices and leave indices and indexType at 0, so such
// a draw can merge with unindexed ones from the same vertex buffer.
BufferDraw DescribeDraw(const DrawCall& call, GLuint vertices, GLuint indices)
{
    BufferDraw d;
    d.mode = PrimitiveMode(call.type);
    d.count = static_cast<GLsizei>(call.elementCount);
    d.range = VertexRange(call);
    const auto base = static_cast<GLint>(call.streamOffset / call.stride);
    d.vertices = vertices;
    if (!call.indices)
        d.first = base;
    else if (call.consecutive)
    {
        // Indices that count up one by one (every quad) draw the same vertices without an index fetch.
        d.first = base + static_cast<GLint>(call.minIndex);
    }
    else
    {
        d.elements = true;
        d.indexType = call.index32 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
        d.indices = indices;
        d.first = base;
        d.offset = reinterpret_cast<const void*>(static_cast<uintptr_t>(call.indexOffset));
    }
    return d;
}

void Enqueue(PendingDraws& p, const BufferDraw& d, const std::array<float, MaxSampledStages>& layers)
{
    p.firsts.push_back(d.first);
    p.counts.push_back(d.count);
    p.offsets.push_back(d.offset);
    p.ranges.push_back(d.range);
    p.layers.push_back(layers);
    // Tested before the next line raises rangeEnd. Ranges [0, 4) and [4, 8) are disjoint; a
    // following [2, 6) clears the flag, which then stays clear until Flush.
    p.disjoint = p.disjoint && (p.count == 0 || d.range[0] >= p.rangeEnd);
    p.rangeEnd = std::max(p.rangeEnd, d.range[1]);
    ++p.count;
}

// Whether a draw can join the waiting ones: the same state, target, buffers, textures and
// layout, and either the same layers or vertices of its own past theirs.
bool Joins(const PendingDraws& p, const BufferDraw& d, uint32_t fvf, uint32_t stride,
           const StageTextures& t, uint64_t serial)
{
    if (p.count == 0 || p.serial != serial || p.mode != d.mode || p.elements != d.elements ||
        p.indexType != d.indexType || p.vertices != d.vertices || p.indices != d.indices || p.fvf != fvf ||
        p.stride != stride || std::memcmp(p.names, t.names, sizeof t.names) != 0 ||
        std::memcmp(p.kinds, t.kinds, sizeof t.kinds) != 0)
        return false;
    // While the queue is not layered, all its draws have the same layers, so the last entry speaks
    // for every one.
    if (!p.layered && t.layers == p.layers.back())
        return true;
    // Layers that differ go per vertex, so no two draws may share a vertex.
    return p.disjoint && d.range[0] >= p.rangeEnd;
}

} // namespace

// Sends the waiting draws as one GL call and empties the queue. ExecuteDraw bound the program,
// textures, target and buffers when it queued the first of them, and only the layer array is set
// up here, so code that changes those bindings has to call this first.
void GlDevice::Impl::Flush()
{
    PendingDraws& p = pending;
    if (p.count == 0)
        return;
    if (p.layered)
    {
        // Each draw's layers go with its own vertices, at their places in the stream.
        const uint32_t start = p.ranges.front()[0], end = p.rangeEnd;
        // A queue turns layered only while its ranges ascend without overlap, so the first one
        // starts lowest. Vertices in the gaps get layer 0, and no waiting draw reaches them.
        layerScratch.assign(static_cast<size_t>(end - start) * MaxSampledStages, 0);
        for (size_t k = 0; k < p.count; ++k)
            for (uint32_t v = p.ranges[k][0]; v < p.ranges[k][1]; ++v)
                for (uint32_t s = 0; s < MaxSampledStages; ++s)
                    layerScratch[(v - start) * MaxSampledStages + s] = static_cast<uint16_t>(p.layers[k][s]);
        const size_t entry = MaxSampledStages * sizeof(uint16_t);
        glBindBuffer(GL_ARRAY_BUFFER, layerBuffer);
        // The array is addressed by vertex number from the start of the stream, so it must reach
        // up to end although only [start, end) is filled. With four stages an entry is 8 bytes:
        // for vertices [100, 108), 64 bytes go in at 800 and the buffer needs 864.
        if (layerBufferSize < end * entry)
        {
            layerBufferSize = std::max<size_t>(end * entry, 2 * layerBufferSize);
            glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(layerBufferSize), nullptr, GL_STREAM_DRAW);
        }
        glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(start * entry),
                        static_cast<GLsizeiptr>(layerScratch.size() * sizeof(uint16_t)), layerScratch.data());
        glVertexAttribPointer(kLayerAttribute, MaxSampledStages, GL_UNSIGNED_SHORT, GL_FALSE,
                              static_cast<GLsizei>(entry), nullptr);
        glEnableVertexAttribArray(kLayerAttribute);
    }
    const auto count = static_cast<GLsizei>(p.count);
    ++stats.glDraws;
    if (!p.elements)
    {
        if (count == 1)
            glDrawArrays(p.mode, p.firsts[0], p.counts[0]);
        else
            glMultiDrawArrays(p.mode, p.firsts.data(), p.counts.data(), count);
    }
    else if (count == 1)
    {
        // The declared vertex range lets the driver fetch only those vertices.
        const auto low = static_cast<GLuint>(p.ranges[0][0] - static_cast<uint32_t>(p.firsts[0]));
        // Both bounds are index values before the base vertex is added: range [7, 15) with base 3
        // gives 4 to 11 inclusive.
        const auto high = static_cast<GLuint>(p.ranges[0][1] - static_cast<uint32_t>(p.firsts[0]) - 1);
        glDrawRangeElementsBaseVertex(p.mode, low, high, p.counts[0], p.indexType, p.offsets[0], p.firsts[0]);
    }
    else
        glMultiDrawElementsBaseVertex(p.mode, p.counts.data(), p.indexType, p.offsets.data(), count,
                                      p.firsts.data());
    if (p.layered)
    {
        // Later draws with equal layers must read the constant attribute again, not this array.
        glDisableVertexAttribArray(kLayerAttribute);
        constantLayers.fill(-1.0f); // the attribute's value is unknown after an array fed it
    }
    p.count = 0;
    p.layered = false;
    p.disjoint = true;
    p.rangeEnd = 0;
    p.firsts.clear();
    p.counts.clear();
    p.offsets.clear();
    p.ranges.clear();
    p.layers.clear();
}

// Either adds the draw to the waiting ones, or flushes those, brings GL to the current state and
// starts a new queue. Draws from the caller's memory skip the queue. A queued draw reaches GL at a
// later Flush, so Ok does not mean it has been sent.
Result GlDevice::ExecuteDraw(const DrawCall& call)
{
    Impl& m = *impl;
    GLuint vbo = 0, ibo = 0;
    if (!call.user)
    {
        auto* buffer = dynamic_cast<GlVertexBuffer*>(call.stream);
        auto* indexBuffer = call.indices ? dynamic_cast<GlIndexBuffer*>(call.indexBuffer) : nullptr;
        if (!buffer || (call.indices && !indexBuffer))
            return Result::InvalidCall; // a buffer of another device
        vbo = buffer->id;
        ibo = indexBuffer ? indexBuffer->id : 0;
    }
    const StageTextures textures = GatherTextures(state);
    BufferDraw draw;
    if (!call.user)
    {
        draw = DescribeDraw(call, vbo, ibo);
        if (m.boundTarget == target.get() && m.boundDepth == depth.get() && m.appliedSerial == stateSerial &&
            Joins(m.pending, draw, call.fvf, call.stride, textures, stateSerial))
        {
            // Has to come before Enqueue, which makes these layers the last entry and would hide
            // the difference.
            m.pending.layered = m.pending.layered || textures.layers != m.pending.layers.back();
            Enqueue(m.pending, draw, textures.layers);
            ++m.stats.lookups; // the program of the waiting draws serves this one too
            ++m.stats.hits;
            return Result::Ok;
        }
    }
    m.Flush();
    if (!m.BindTarget(target.get(), depth.get()))
        return Result::InvalidCall;
    if (m.appliedSerial != stateSerial)
    {
        ApplyFixedState(m, state);
        m.appliedSerial = stateSerial;
    }
    // Pre-transformed vertices carry their own depth, and are never clipped by it: controls,
    // screen particles and overlays put z at the camera's near distance, beyond [0, 1].
    ApplyDepthClamp(m, call.layout.rhw);

    bool arrayed = false;
    for (uint32_t i = 0; i < MaxSampledStages; ++i)
    {
        if (!textures.names[i])
            continue;
        arrayed = arrayed || textures.kinds[i] == 2;
        if (m.boundTextures[i] != textures.names[i])
        {
            glActiveTexture(GL_TEXTURE0 + i);
            glBindTexture(textures.kinds[i] == 2 ? GL_TEXTURE_2D_ARRAY : GL_TEXTURE_2D, textures.names[i]);
            m.boundTextures[i] = textures.names[i];
        }
        ApplySampler(m, i, state);
    }

    GlProgram* program = UseProgram(m, ShaderKey::Make(state, call.layout, textures.kinds));
    if (!program->id)
        return Result::DriverInternalError;
    // Uniform values belong to the program object, so each program remembers the serial it last
    // received. A second draw in the same state sends nothing.
    if (program->uploaded != stateSerial)
    {
        UploadUniforms(*program, state, m.stats);
        program->uploaded = stateSerial;
    }
    // One constant value serves all vertices while the layer array is off. If draws with other
    // layers join later, Flush uses the array instead.
    if (arrayed && m.constantLayers != textures.layers)
    {
        const auto& l = textures.layers;
        glVertexAttrib4f(kLayerAttribute, l[0], l[1], l[2], l[3]);
        m.constantLayers = l;
    }

    if (call.user)
    {
        // The last vertex counts only for the bytes its layout uses, so that no more of the
        // caller's memory is read: 3 vertices of stride 32 with a 24-byte layout take 2 * 32 + 24
        // = 88 bytes. There must be at least one vertex.
        size_t bytes = static_cast<size_t>(call.vertexCount - 1) * call.stride + call.layout.stride;
        glBindBuffer(GL_ARRAY_BUFFER, m.userVertices);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes), call.vertices, GL_STREAM_DRAW);
        vbo = m.userVertices;
    }
    else
        glBindBuffer(GL_ARRAY_BUFFER, vbo);
    // Attribute pointers keep the buffer that was bound when they were set, so the binding above
    // has to come first. The stream offset need not be compared, as the first or base vertex
    // carries it.
    if (m.attribBuffer != vbo || m.attribFvf != call.fvf || m.attribStride != call.stride)
    {
        SetupAttributes(call.layout, call.stride);
        m.attribBuffer = vbo;
        m.attribFvf = call.fvf;
        m.attribStride = call.stride;
    }
    const GLenum mode = PrimitiveMode(call.type);
    const auto count = static_cast<GLsizei>(call.elementCount);
    if (call.user)
    {
        // The next draw from user memory overwrites these vertices, so these go to GL at once.
        ++m.stats.glDraws;
        if (!call.indices)
            glDrawArrays(mode, 0, count);
        else
        {
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.userIndices);
            m.boundElements = m.userIndices;
            glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(count) * (call.index32 ? 4 : 2),
                         call.indices, GL_STREAM_DRAW);
            glDrawElements(mode, count, call.index32 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT, nullptr);
        }
        return Result::Ok;
    }
    if (draw.elements && m.boundElements != ibo)
    {
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
        m.boundElements = ibo;
    }
    // The queue is empty after the Flush above, so the fields that Joins compares can be set for a
    // new batch.
    PendingDraws& p = m.pending;
    p.serial = stateSerial;
    p.mode = draw.mode;
    p.elements = draw.elements;
    p.indexType = draw.indexType;
    p.vertices = draw.vertices;
    p.indices = draw.indices;
    p.fvf = call.fvf;
    p.stride = call.stride;
    std::memcpy(p.names, textures.names, sizeof p.names);
    std::memcpy(p.kinds, textures.kinds, sizeof p.kinds);
    Enqueue(p, draw, textures.layers);
    return Result::Ok;
}

} // namespace platform::d3d

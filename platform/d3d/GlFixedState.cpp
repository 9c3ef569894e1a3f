// The fixed GL state of a draw: viewport, depth, blending, culling, masks, stencil, fill,
// depth bias, and the samplers of the stages. Each group goes to GL only when it differs
// from what GL holds (GlFixedState), as a draw's state changes in a few places at a time.
#include "platform/d3d/GlInternal.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace platform::d3d
{

namespace
{

// Brings GL in line with a StateBlock by way of a record in the device, impl.fixed.
// ApplyFixedState runs nine group functions; each one compares its render states with the record,
// updates it, calls GL and tells whether it sent anything, which is then counted. Clears and depth
// clamping go through the same record, so the next draw sees what they left behind. Samplers are
// compared per stage with impl.samplerState. Code that sets this state directly in GL must call
// ForgetFixedState afterwards, or later draws skip calls they need. kUnknown marks an integer
// field as not known.
constexpr uint32_t kUnknown = ~0u;

// Records `want` in `held`; true when it differs from what was there (and must go to GL).
template <class T> bool Take(T& held, const T& want)
{
    if (held == want)
        return false;
    // The record changes before GL is called, so a caller must act on a true result: the next
    // comparison would find the values equal and skip the call.
    held = want;
    return true;
}

void Toggle(GLenum capability, uint32_t on)
{
    if (on)
        glEnable(capability);
    else
        glDisable(capability);
}

// Switches a capability on or off when GL holds otherwise; true when it did.
bool Switch(uint32_t& held, uint32_t on, GLenum capability)
{
    // Callers pass 0 or 1, so a field holding kUnknown differs from both and the capability is
    // sent.
    if (!Take(held, on))
        return false;
    Toggle(capability, on);
    return true;
}

// Rectangle and depth range are compared apart, as each has its own GL call, but they count as one
// group.
bool ApplyViewport(GlFixedState& f, const Viewport& vp)
{
    const std::array<GLint, 4> rect{static_cast<GLint>(vp.x), static_cast<GLint>(vp.y),
                                    static_cast<GLint>(vp.width), static_cast<GLint>(vp.height)};
    bool sent = false;
    if (Take(f.viewport, rect))
    {
        glViewport(rect[0], rect[1], rect[2], rect[3]);
        sent = true;
    }
    if (Take(f.depthRange, std::array<float, 2>{vp.minZ, vp.maxZ}))
    {
        glDepthRange(vp.minZ, vp.maxZ);
        sent = true;
    }
    return sent;
}

bool ApplyDepthTest(GlFixedState& f, const StateBlock& s)
{
    const uint32_t on = s.Render(RenderState::ZEnable) != ZBuffer::False;
    bool sent = Switch(f.depthTest, on, GL_DEPTH_TEST);
    // Testing `on` first keeps Take from recording a function that is not sent while the test is
    // off. Once the test is on again, the comparison is still with what GL really has.
    if (on && Take(f.depthFunc, static_cast<uint32_t>(CompareFunc(s.Render(RenderState::ZFunc)))))
    {
        glDepthFunc(f.depthFunc);
        sent = true;
    }
    return sent;
}

bool ApplyDepthWrite(GlFixedState& f, const StateBlock& s)
{
    const uint32_t on = s.Render(RenderState::ZWriteEnable) != 0;
    if (!Take(f.depthWrite, on))
        return false;
    glDepthMask(on ? GL_TRUE : GL_FALSE);
    return true;
}

GLenum BlendEquation(uint32_t op)
{
    switch (op)
    {
    case BlendOp::Subtract:
        return GL_FUNC_SUBTRACT;
    case BlendOp::RevSubtract:
        return GL_FUNC_REVERSE_SUBTRACT;
    case BlendOp::Min:
        return GL_MIN;
    case BlendOp::Max:
        return GL_MAX;
    default:
        return GL_FUNC_ADD;
    }
}

// With blending off, factors and equation are neither sent nor recorded; they are compared again
// when a draw turns it on.
bool ApplyBlend(GlFixedState& f, const StateBlock& s)
{
    const uint32_t on = s.Render(RenderState::AlphaBlendEnable) != 0;
    bool sent = Switch(f.blend, on, GL_BLEND);
    if (!on)
        return sent;
    uint32_t src = s.Render(RenderState::SrcBlend), dst = s.Render(RenderState::DestBlend);
    // The two Both values set the pair from the source state alone and override DestBlend. Here
    // src can stay as it is, since BlendFactor turns BothSrcAlpha into GL_SRC_ALPHA. With
    // BothInvSrcAlpha and a source alpha of 0.25, the source weighs 0.75 and the destination 0.25.
    if (src == Blend::BothSrcAlpha)
        dst = Blend::InvSrcAlpha;
    else if (src == Blend::BothInvSrcAlpha)
    {
        src = Blend::InvSrcAlpha;
        dst = Blend::SrcAlpha;
    }
    const uint32_t srcFactor = BlendFactor(src), dstFactor = BlendFactor(dst);
    // One call sets both factors, so both are recorded together. Two Take calls joined by || would
    // stop at the first difference and leave the second factor unrecorded.
    if (f.blendSrc != srcFactor || f.blendDst != dstFactor)
    {
        f.blendSrc = srcFactor;
        f.blendDst = dstFactor;
        glBlendFunc(srcFactor, dstFactor);
        sent = true;
    }
    if (Take(f.blendEquation, static_cast<uint32_t>(BlendEquation(s.Render(RenderState::BlendOp)))))
    {
        glBlendEquation(f.blendEquation);
        sent = true;
    }
    return sent;
}

bool ApplyCull(GlFixedState& f, const StateBlock& s)
{
    // Clockwise on screen is the front; with rows stored top first that is GL's counter-clockwise.
    const uint32_t mode = s.Render(RenderState::CullMode);
    // A mode other than CW or CCW turns culling off and leaves the recorded face alone.
    const uint32_t on = mode == Cull::CW || mode == Cull::CCW;
    bool sent = Switch(f.cull, on, GL_CULL_FACE);
    if (on && Take(f.cullFace, static_cast<uint32_t>(mode == Cull::CW ? GL_FRONT : GL_BACK)))
    {
        glCullFace(f.cullFace);
        sent = true;
    }
    return sent;
}

// Sends without comparing; the callers check the record first.
void SendColourMask(GlFixedState& f, uint32_t mask)
{
    f.colourMask = mask;
    glColorMask((mask & ColorWrite::Red) != 0, (mask & ColorWrite::Green) != 0, (mask & ColorWrite::Blue) != 0,
                (mask & ColorWrite::Alpha) != 0);
}

bool ApplyColourMask(GlFixedState& f, const StateBlock& s)
{
    // Bits outside ColorWrite::All are dropped, so a change in those alone sends nothing.
    const uint32_t mask = s.Render(RenderState::ColorWriteEnable) & ColorWrite::All;
    if (f.colourMask == mask)
        return false;
    SendColourMask(f, mask);
    return true;
}

bool ApplyStencil(GlFixedState& f, const StateBlock& s)
{
    const uint32_t on = s.Render(RenderState::StencilEnable) != 0;
    bool sent = Switch(f.stencil, on, GL_STENCIL_TEST);
    if (!on)
        return sent;
    const uint32_t func = CompareFunc(s.Render(RenderState::StencilFunc));
    // GL clamps a reference that is too large instead of cutting it to its low bits: with 8
    // stencil bits, 0x100 would become 255, while the mask makes it 0.
    const uint32_t ref = s.Render(RenderState::StencilRef) & 0xFF, readMask = s.Render(RenderState::StencilMask);
    if (f.stencilFunc != func || f.stencilRef != ref || f.stencilReadMask != readMask)
    {
        f.stencilFunc = func;
        f.stencilRef = ref;
        f.stencilReadMask = readMask;
        glStencilFunc(func, static_cast<GLint>(ref), readMask);
        sent = true;
    }
    // The order matters to glStencilOp: stencil test failed, stencil passed but depth failed, both
    // passed.
    const uint32_t fail = StencilOperation(s.Render(RenderState::StencilFail)),
                   zFail = StencilOperation(s.Render(RenderState::StencilZFail)),
                   pass = StencilOperation(s.Render(RenderState::StencilPass));
    if (f.stencilFail != fail || f.stencilZFail != zFail || f.stencilPass != pass)
    {
        f.stencilFail = fail;
        f.stencilZFail = zFail;
        f.stencilPass = pass;
        glStencilOp(fail, zFail, pass);
        sent = true;
    }
    if (Take(f.stencilWriteMask, s.Render(RenderState::StencilWriteMask)))
    {
        glStencilMask(f.stencilWriteMask);
        sent = true;
    }
    return sent;
}

bool ApplyFill(GlFixedState& f, const StateBlock& s)
{
    uint32_t mode = GL_FILL;
    switch (s.Render(RenderState::FillMode))
    {
    case Fill::Point:
        mode = GL_POINT;
        break;
    case Fill::Wireframe:
        mode = GL_LINE;
        break;
    default:
        break;
    }
    if (!Take(f.fill, mode))
        return false;
    glPolygonMode(GL_FRONT_AND_BACK, mode);
    return true;
}

// The bias becomes negative offset units, capped at 16: a ZBias of 3 gives -3 and one of 20 gives
// -16. Zero switches the offset off and leaves the recorded units as GL has them.
bool ApplyBias(GlFixedState& f, const StateBlock& s)
{
    const uint32_t bias = s.Render(RenderState::ZBias);
    const uint32_t on = bias != 0;
    bool sent = false;
    if (Take(f.bias, on))
    {
        // GL has a separate switch for each polygon mode, so filled and wireframe polygons both
        // need theirs. The single field f.bias stands for the two, which must therefore change
        // together.
        Toggle(GL_POLYGON_OFFSET_FILL, on);
        Toggle(GL_POLYGON_OFFSET_LINE, on);
        sent = true;
    }
    // Each step pulls the polygon a little toward the viewer.
    if (on && Take(f.biasUnits, -static_cast<float>(std::min<uint32_t>(bias, 16))))
    {
        glPolygonOffset(0.0f, f.biasUnits);
        sent = true;
    }
    return sent;
}

} // namespace

void GlFixedState::Forget()
{
    // No valid viewport has a negative width, so the next one differs from this.
    viewport.fill(INT_MIN);
    depthRange.fill(NAN); // equal to nothing, itself included
    for (uint32_t* field : {&depthTest, &depthFunc, &depthWrite, &blend, &blendSrc, &blendDst, &blendEquation,
                            &cull, &cullFace, &colourMask, &stencil, &stencilFunc, &stencilRef, &stencilReadMask,
                            &stencilFail, &stencilZFail, &stencilPass, &stencilWriteMask, &fill, &bias,
                            &depthClamp})
        *field = kUnknown;
    // NAN compares unequal to every number, so the next draw with a bias sends its units.
    biasUnits = NAN;
}

void ApplyFixedState(GlDevice::Impl& impl, const StateBlock& s)
{
    GlFixedState& f = impl.fixed;
    // Every group must run, whatever the ones before it returned; chaining the calls with || would
    // skip groups after the first that sent something. The count rises by 0 to 9 per call.
    const bool sent[] = {ApplyViewport(f, s.viewport), ApplyDepthTest(f, s), ApplyDepthWrite(f, s),
                         ApplyBlend(f, s),             ApplyCull(f, s),      ApplyColourMask(f, s),
                         ApplyStencil(f, s),           ApplyFill(f, s),      ApplyBias(f, s)};
    impl.stats.fixedStateGroups += static_cast<uint64_t>(std::count(std::begin(sent), std::end(sent), true));
}

void ApplyDepthClamp(GlDevice::Impl& impl, bool clamp)
{
    Switch(impl.fixed.depthClamp, clamp, GL_DEPTH_CLAMP);
}

// glClear obeys the write masks, so a mask left by a draw would hold back part of the clear. The
// opened masks are recorded, and the next draw that needs narrower ones finds a difference and
// sends them.
void OpenClearMasks(GlDevice::Impl& impl)
{
    GlFixedState& f = impl.fixed;
    if (f.colourMask != ColorWrite::All)
        SendColourMask(f, ColorWrite::All);
    if (Take(f.depthWrite, 1u))
        glDepthMask(GL_TRUE);
    if (Take(f.stencilWriteMask, 0xFFu))
        glStencilMask(0xFF);
}

void ForgetFixedState(GlDevice::Impl& impl)
{
    impl.fixed.Forget();
    // The saved sampler values stay, but without this flag ApplySampler does not trust them.
    std::fill(std::begin(impl.samplerKnown), std::end(impl.samplerKnown), false);
}

void ApplySampler(GlDevice::Impl& impl, uint32_t stage, const StateBlock& state)
{
    const uint32_t want[6] = {state.Stage(stage, TextureStageState::MinFilter),
                              state.Stage(stage, TextureStageState::MagFilter),
                              state.Stage(stage, TextureStageState::MipFilter),
                              state.Stage(stage, TextureStageState::AddressU),
                              state.Stage(stage, TextureStageState::AddressV),
                              state.Stage(stage, TextureStageState::BorderColor)};
    const GLuint sampler = impl.samplers[stage];
    // A match also skips glBindSampler, so this relies on the sampler still being bound to its
    // unit. The flag is tested first because the zeros in a fresh samplerState could equal a real
    // request.
    if (impl.samplerKnown[stage] && std::memcmp(want, impl.samplerState[stage], sizeof want) == 0)
        return;
    std::memcpy(impl.samplerState[stage], want, sizeof want);
    impl.samplerKnown[stage] = true;
    ++impl.stats.fixedStateGroups;
    // Filter values above Linear are treated as Linear too.
    const bool linearMin = want[0] >= TextureFilter::Linear, linearMag = want[1] >= TextureFilter::Linear;
    // GL packs the filter within a level and the one between levels into one value. Without a mip
    // filter only the base level is read; linear MinFilter with Point MipFilter gives
    // GL_LINEAR_MIPMAP_NEAREST.
    GLint minFilter = linearMin ? GL_LINEAR : GL_NEAREST;
    if (want[2] == TextureFilter::Point)
        minFilter = linearMin ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    else if (want[2] >= TextureFilter::Linear)
        minFilter = linearMin ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
    glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, minFilter);
    glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, linearMag ? GL_LINEAR : GL_NEAREST);
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, AddressMode(want[3]));
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, AddressMode(want[4]));
    ColorValue border = Unpack(want[5]);
    // GL reads four floats from this address, so r, g, b and a must lie next to each other in
    // ColorValue in that order.
    glSamplerParameterfv(sampler, GL_TEXTURE_BORDER_COLOR, &border.r);
    glBindSampler(stage, sampler);
}

} // namespace platform::d3d

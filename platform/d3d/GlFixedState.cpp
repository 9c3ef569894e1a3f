// The fixed GL state of a draw: viewport, depth, blending, culling, masks, stencil, fill,
// depth bias, and the samplers of the stages.
#include "platform/d3d/GlInternal.h"

#include <algorithm>
#include <cstring>

namespace platform::d3d
{

void ApplyFixedState(const StateBlock& s)
{
    const Viewport& vp = s.viewport;
    glViewport(static_cast<GLint>(vp.x), static_cast<GLint>(vp.y), static_cast<GLsizei>(vp.width),
               static_cast<GLsizei>(vp.height));
    glDepthRange(vp.minZ, vp.maxZ);
    if (s.Render(RenderState::ZEnable) != ZBuffer::False)
    {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(CompareFunc(s.Render(RenderState::ZFunc)));
    }
    else
        glDisable(GL_DEPTH_TEST);
    glDepthMask(s.Render(RenderState::ZWriteEnable) ? GL_TRUE : GL_FALSE);
    if (s.Render(RenderState::AlphaBlendEnable))
    {
        glEnable(GL_BLEND);
        uint32_t src = s.Render(RenderState::SrcBlend), dst = s.Render(RenderState::DestBlend);
        if (src == Blend::BothSrcAlpha)
            dst = Blend::InvSrcAlpha;
        else if (src == Blend::BothInvSrcAlpha)
        {
            src = Blend::InvSrcAlpha;
            dst = Blend::SrcAlpha;
        }
        glBlendFunc(BlendFactor(src), BlendFactor(dst));
        switch (s.Render(RenderState::BlendOp))
        {
        case BlendOp::Subtract:
            glBlendEquation(GL_FUNC_SUBTRACT);
            break;
        case BlendOp::RevSubtract:
            glBlendEquation(GL_FUNC_REVERSE_SUBTRACT);
            break;
        case BlendOp::Min:
            glBlendEquation(GL_MIN);
            break;
        case BlendOp::Max:
            glBlendEquation(GL_MAX);
            break;
        default:
            glBlendEquation(GL_FUNC_ADD);
            break;
        }
    }
    else
        glDisable(GL_BLEND);
    // Clockwise on screen is the front; with rows stored top first that is GL's counter-clockwise.
    switch (s.Render(RenderState::CullMode))
    {
    case Cull::CW:
        glEnable(GL_CULL_FACE);
        glCullFace(GL_FRONT);
        break;
    case Cull::CCW:
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        break;
    default:
        glDisable(GL_CULL_FACE);
        break;
    }
    uint32_t mask = s.Render(RenderState::ColorWriteEnable);
    glColorMask((mask & ColorWrite::Red) != 0, (mask & ColorWrite::Green) != 0,
                (mask & ColorWrite::Blue) != 0, (mask & ColorWrite::Alpha) != 0);
    if (s.Render(RenderState::StencilEnable))
    {
        glEnable(GL_STENCIL_TEST);
        glStencilFunc(CompareFunc(s.Render(RenderState::StencilFunc)),
                      static_cast<GLint>(s.Render(RenderState::StencilRef) & 0xFF),
                      s.Render(RenderState::StencilMask));
        glStencilOp(StencilOperation(s.Render(RenderState::StencilFail)),
                    StencilOperation(s.Render(RenderState::StencilZFail)),
                    StencilOperation(s.Render(RenderState::StencilPass)));
        glStencilMask(s.Render(RenderState::StencilWriteMask));
    }
    else
        glDisable(GL_STENCIL_TEST);
    switch (s.Render(RenderState::FillMode))
    {
    case Fill::Point:
        glPolygonMode(GL_FRONT_AND_BACK, GL_POINT);
        break;
    case Fill::Wireframe:
        glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
        break;
    default:
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        break;
    }
    uint32_t bias = s.Render(RenderState::ZBias);
    if (bias != 0)
    {
        // Each step pulls the polygon a little toward the viewer.
        glEnable(GL_POLYGON_OFFSET_FILL);
        glEnable(GL_POLYGON_OFFSET_LINE);
        glPolygonOffset(0.0f, -static_cast<float>(std::min<uint32_t>(bias, 16)));
    }
    else
    {
        glDisable(GL_POLYGON_OFFSET_FILL);
        glDisable(GL_POLYGON_OFFSET_LINE);
    }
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
    if (std::memcmp(want, impl.samplerState[stage], sizeof want) == 0 && sampler != 0)
        return;
    std::memcpy(impl.samplerState[stage], want, sizeof want);
    const bool linearMin = want[0] >= TextureFilter::Linear, linearMag = want[1] >= TextureFilter::Linear;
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
    glSamplerParameterfv(sampler, GL_TEXTURE_BORDER_COLOR, &border.r);
    glBindSampler(stage, sampler);
}

} // namespace platform::d3d

#include "platform/d3dx/RenderToSurface.h"

namespace platform::d3dx
{

using d3d::Result;

RenderToSurface::RenderToSurface(d3d::Device& device, const Desc& desc) : device_(device), desc_(desc) {}

RenderToSurface::~RenderToSurface()
{
    // An object dropped inside its scene still hands the targets back.
    if (inScene_)
        EndScene();
}

Result RenderToSurface::Create(d3d::Device& device, uint32_t width, uint32_t height, d3d::Format format,
                               bool depthStencil, d3d::Format depthStencilFormat,
                               std::unique_ptr<RenderToSurface>& out)
{
    if (width == 0 || height == 0)
        return Result::InvalidCall;
    Desc desc{width, height, format, depthStencil, depthStencilFormat};
    std::unique_ptr<RenderToSurface> made(new RenderToSurface(device, desc));
    if (depthStencil)
    {
        Result r = device.CreateDepthStencilSurface(width, height, depthStencilFormat, made->depth_);
        if (d3d::Failed(r))
            return r;
    }
    out = std::move(made);
    return Result::Ok;
}

void RenderToSurface::Restore()
{
    // SetRenderTarget resets the viewport, so the viewport goes back last.
    if (savedTarget_)
        device_.SetRenderTarget(savedTarget_, savedDepth_);
    device_.SetViewport(savedViewport_);
    savedTarget_.reset();
    savedDepth_.reset();
}

Result RenderToSurface::BeginScene(const std::shared_ptr<d3d::Surface>& surface,
                                   const d3d::Viewport* viewport)
{
    if (inScene_ || !surface)
        return Result::InvalidCall;
    d3d::SurfaceDesc sd = surface->GetDesc();
    if (sd.width != desc_.width || sd.height != desc_.height || sd.format != desc_.format)
        return Result::InvalidCall;

    Result r = device_.GetRenderTarget(savedTarget_);
    if (d3d::Failed(r))
        return r;
    // No depth buffer is a valid state to return to.
    if (d3d::Failed(device_.GetDepthStencilSurface(savedDepth_)))
        savedDepth_.reset();
    device_.GetViewport(savedViewport_);

    r = device_.SetRenderTarget(surface, depth_);
    if (d3d::Succeeded(r) && viewport)
        r = device_.SetViewport(*viewport);
    if (d3d::Succeeded(r))
        r = device_.BeginScene();
    if (d3d::Failed(r))
    {
        Restore();
        return r;
    }
    inScene_ = true;
    return Result::Ok;
}

Result RenderToSurface::EndScene()
{
    if (!inScene_)
        return Result::InvalidCall;
    inScene_ = false;
    Result r = device_.EndScene();
    Restore();
    return r;
}

} // namespace platform::d3dx

/*
 * Redirects a device's drawing into a caller's surface for one scene. Create fixes the size and
 * format and may make a depth surface; BeginScene checks the surface against them, remembers the
 * device's targets and viewport and switches over. EndScene, or the destructor, puts them back
 * through Restore, and inScene keeps the two calls paired.
 */
#include "platform/d3dx/RenderToSurface.h"

namespace platform::d3dx
{

using d3d::Result;

RenderToSurface::RenderToSurface(d3d::Device& targetDevice, const Desc& description)
    : device(targetDevice), desc(description)
{
}

RenderToSurface::~RenderToSurface()
{
    // An object dropped inside its scene still hands the targets back.
    if (inScene)
        EndScene();
}

Result RenderToSurface::Create(d3d::Device& targetDevice, uint32_t width, uint32_t height, d3d::Format format,
                               bool depthStencil, d3d::Format depthStencilFormat,
                               std::unique_ptr<RenderToSurface>& out)
{
    if (width == 0 || height == 0)
        return Result::InvalidCall;
    Desc description{width, height, format, depthStencil, depthStencilFormat};
    // Held by a local pointer until the depth surface exists, so a failure frees it and leaves out
    // untouched.
    std::unique_ptr<RenderToSurface> made(new RenderToSurface(targetDevice, description));
    if (depthStencil)
    {
        Result r = targetDevice.CreateDepthStencilSurface(width, height, depthStencilFormat, made->depth);
        if (d3d::Failed(r))
            return r;
    }
    out = std::move(made);
    return Result::Ok;
}

void RenderToSurface::Restore()
{
    // SetRenderTarget resets the viewport, so the viewport goes back last.
    if (savedTarget)
        device.SetRenderTarget(savedTarget, savedDepth);
    device.SetViewport(savedViewport);
    savedTarget.reset();
    savedDepth.reset();
}

Result RenderToSurface::BeginScene(const std::shared_ptr<d3d::Surface>& surface,
                                   const d3d::Viewport* viewport)
{
    if (inScene || !surface)
        return Result::InvalidCall;
    d3d::SurfaceDesc sd = surface->GetDesc();
    if (sd.width != desc.width || sd.height != desc.height || sd.format != desc.format)
        return Result::InvalidCall;

    Result r = device.GetRenderTarget(savedTarget);
    if (d3d::Failed(r))
        return r;
    // No depth buffer is a valid state to return to.
    if (d3d::Failed(device.GetDepthStencilSurface(savedDepth)))
        savedDepth.reset();
    device.GetViewport(savedViewport);

    // A null depth, when Create was asked for none, leaves the scene without a depth buffer.
    r = device.SetRenderTarget(surface, depth);
    if (d3d::Succeeded(r) && viewport)
        r = device.SetViewport(*viewport);
    if (d3d::Succeeded(r))
        r = device.BeginScene();
    // Whichever of the three steps failed, the device may already point at the new surface.
    if (d3d::Failed(r))
    {
        Restore();
        return r;
    }
    inScene = true;
    return Result::Ok;
}

Result RenderToSurface::EndScene()
{
    if (!inScene)
        return Result::InvalidCall;
    // Cleared before the device call, so even a failed EndScene restores the targets and allows
    // another BeginScene.
    inScene = false;
    Result r = device.EndScene();
    Restore();
    return r;
}

} // namespace platform::d3dx

#pragma once
// Renders a scene into a surface of its own size and format: BeginScene
// points the device at the surface (with a depth buffer of its own when one
// was asked for) and opens the device's scene; EndScene closes it and gives
// the device back its previous targets and viewport.

#include "platform/d3d/Device.h"

#include <cstdint>
#include <memory>

namespace platform::d3dx
{

class RenderToSurface
{
  public:
    struct Desc
    {
        uint32_t width = 0;
        uint32_t height = 0;
        d3d::Format format = d3d::Format::Unknown;
        bool depthStencil = false;
        d3d::Format depthStencilFormat = d3d::Format::Unknown;
    };

    // The device must outlive the object. With depthStencil the depth surface
    // is made now (a DEFAULT-pool object: re-create this after a reset).
    static d3d::Result Create(d3d::Device& targetDevice, uint32_t width, uint32_t height, d3d::Format format,
                              bool depthStencil, d3d::Format depthStencilFormat,
                              std::unique_ptr<RenderToSurface>& out);
    ~RenderToSurface();

    RenderToSurface(const RenderToSurface&) = delete;
    RenderToSurface& operator=(const RenderToSurface&) = delete;

    const Desc& GetDesc() const { return desc; }
    // surface: of this object's width, height and format. viewport null: the
    // whole surface. InvalidCall when a scene is already open or the surface
    // does not match.
    d3d::Result BeginScene(const std::shared_ptr<d3d::Surface>& surface, const d3d::Viewport* viewport);
    // InvalidCall without an open scene.
    d3d::Result EndScene();

  private:
    RenderToSurface(d3d::Device& targetDevice, const Desc& description);
    void Restore();

    d3d::Device& device;
    Desc desc;
    std::shared_ptr<d3d::Surface> depth;
    bool inScene = false;
    std::shared_ptr<d3d::Surface> savedTarget;
    std::shared_ptr<d3d::Surface> savedDepth;
    d3d::Viewport savedViewport;
};

} // namespace platform::d3dx

// The OpenGL driver: adapter queries, format checks and device creation.
#include "platform/d3d/DefaultDriver.h"
#include "platform/d3d/GlInternal.h"

#include <cstdlib>

namespace platform::d3d
{

bool DesktopMode(DisplayMode& mode)
{
    SDL_DisplayMode dm{};
    if (SDL_GetDesktopDisplayMode(0, &dm) != 0)
        return false;
    // Drivers without a screen may answer nonsense; give them a plain desktop.
    if (dm.w <= 0 || dm.h <= 0 || dm.w > 16384 || dm.h > 16384)
    {
        dm.w = 1024;
        dm.h = 768;
        dm.refresh_rate = 60;
        dm.format = SDL_PIXELFORMAT_RGB888;
    }
    mode.width = static_cast<uint32_t>(dm.w);
    mode.height = static_cast<uint32_t>(dm.h);
    mode.refreshRate =
        dm.refresh_rate > 0 && dm.refresh_rate < 1000 ? static_cast<uint32_t>(dm.refresh_rate) : 60;
    mode.format = SDL_BITSPERPIXEL(dm.format) == 16 ? Format::R5G6B5 : Format::X8R8G8B8;
    return true;
}

GlDriver::GlDriver(bool headless)
{
    if (headless && !SDL_WasInit(SDL_INIT_VIDEO) && !std::getenv("SDL_VIDEODRIVER") &&
        !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    videoReady = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
}

GlDriver::~GlDriver()
{
    if (videoReady)
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

Result GlDriver::GetAdapterDisplayMode(DisplayMode& mode)
{
    if (!videoReady)
        return Result::NotAvailable;
    return DesktopMode(mode) ? Result::Ok : Result::NotAvailable;
}

Result GlDriver::GetDeviceCaps(Caps& caps)
{
    if (!videoReady)
        return Result::NotAvailable;
    caps = DefaultCaps();
    return Result::Ok;
}

Result GlDriver::GetAdapterIdentifier(AdapterIdentifier& identifier)
{
    identifier = AdapterIdentifier{};
    identifier.driver = videoReady ? SDL_GetCurrentVideoDriver() : "";
    identifier.description = "OpenGL 3.3";
    return Result::Ok;
}

static bool ColourBackBuffer(Format f)
{
    // 24-bit back buffers are refused, as modern adapters do, so full screen lands on 32 bits.
    return f == Format::X8R8G8B8 || f == Format::A8R8G8B8 || f == Format::R5G6B5 || f == Format::X1R5G5B5;
}

Result GlDriver::CheckDeviceType(Format displayFormat, Format backBufferFormat, bool windowed)
{
    if (!videoReady)
        return Result::NotAvailable;
    (void)windowed;
    return ColourBackBuffer(displayFormat) && ColourBackBuffer(backBufferFormat) ? Result::Ok
                                                                                 : Result::NotAvailable;
}

Result GlDriver::CheckDeviceFormat(Format adapterFormat, uint32_t usage, ResourceType type, Format format)
{
    (void)type;
    if (!videoReady || !ColourBackBuffer(adapterFormat))
        return Result::NotAvailable;
    if (usage & Usage::DepthStencil)
        return format == Format::D16 || format == Format::D24X8 || format == Format::D24S8 ||
                       format == Format::D32
                   ? Result::Ok
                   : Result::NotAvailable;
    if (usage & Usage::RenderTarget)
        return format == Format::A8R8G8B8 || format == Format::X8R8G8B8 || format == Format::R5G6B5
                   ? Result::Ok
                   : Result::NotAvailable;
    return IsTextureFormat(format) ? Result::Ok : Result::NotAvailable;
}

Result GlDriver::CreateDevice(uint32_t behaviourFlags, const PresentParameters& parameters,
                              std::unique_ptr<Device>& device)
{
    device.reset();
    if (!videoReady)
        return Result::NotAvailable;
    std::unique_ptr<GlDevice> gl;
    Result r = GlDevice::Create(parameters, behaviourFlags, gl);
    if (Succeeded(r))
        device = std::move(gl);
    return r;
}


std::unique_ptr<Driver> CreateDefaultDriver()
{
    auto gl = std::make_unique<GlDriver>(false);
    if (!gl->IsAvailable())
        return nullptr;
    return gl;
}

} // namespace platform::d3d

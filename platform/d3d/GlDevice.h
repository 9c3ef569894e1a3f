#pragma once
// The device over OpenGL 3.3 core, through SDL2. The context lives on the
// SDL_Window* given as the device window, or on a hidden window of the
// device's own. Every target, the back buffer included, is a framebuffer
// object stored top row first; Present blits the back buffer to the window.
// The fixed-function pipeline runs in generated programs cached by state key;
// uniforms, lights and the fixed GL state go to GL only where they changed.
// Consecutive draws from one buffer that share every state go to GL as one
// call. The parts: GlFormats, GlBuffers, GlTextures, GlPrograms, GlFixedState,
// GlDriver (sharing GlInternal.h), and this device's GlDevice.cpp.

#include "platform/d3d/DeviceBase.h"
#include "platform/window/ClientMapping.h"

#include <memory>

namespace platform::d3d
{

struct GlShaderStats
{
    uint64_t lookups = 0;
    uint64_t hits = 0;
    size_t programs = 0;
    uint64_t glDraws = 0; // GL draw calls made (draws merged into one count once)
    uint64_t lightUploads = 0;   // times a program was sent the lights
    uint64_t uniformUploads = 0; // other uniform values sent (a matrix, a colour, ...)
    // Groups of fixed GL state sent by draws (the viewport, depth test, depth mask, blend, cull,
    // colour mask, stencil, fill, depth bias, or one stage's sampler), each counted once.
    uint64_t fixedStateGroups = 0;
};

// Where Present puts the back buffer in a window (top-left origin): scaled to the largest
// centred rectangle of its own aspect, bars on the other sides. The same fit as the
// window's mouse mapping.
using PresentRect = ImageRect;
PresentRect FitPresentRect(int imageWidth, int imageHeight, int windowWidth, int windowHeight);

// The driver's own release, major and minor, from a GL_VERSION text: the first
// "a.b" number after the GL version that leads the text (the vendor's part, as
// "Mesa 22.3.6" or "NVIDIA 535.154.05"), else that GL version; 0 and 0 when
// the text holds no such number.
void ParseDriverVersion(const char* version, uint32_t& major, uint32_t& minor);

class GlDevice : public DeviceBase
{
  public:
    // Use GlDriver::CreateDevice, or Create for a device without a driver.
    static Result Create(const PresentParameters& presentParameters, uint32_t behaviourFlags,
                         std::unique_ptr<GlDevice>& device);
    ~GlDevice() override;

    GlShaderStats ShaderStats() const;
    void ResetShaderStats();
    // Waits until every command issued has run (for timing).
    void Finish();
    // Textures (other than render textures) of at most side x side pixels share array storage
    // with the others of their size and format, so draws with them can merge; larger ones,
    // and all with 0, get a GL texture each. Applies to textures made after the call.
    void SetSharedTextureSide(uint32_t side);

    Result Present() override;
    Result Clear(uint32_t rectCount, const Rect* rects, uint32_t flags, uint32_t color, float z,
                 uint32_t stencil) override;
    Result GetDeviceCaps(Caps& caps) const override;
    Result GetDisplayMode(DisplayMode& mode) const override;
    // The adapter of this device's context: its renderer, vendor and driver release.
    Result GetAdapterIdentifier(AdapterIdentifier& identifier) const;
    Result GetVideoMemory(std::vector<VideoMemory>& memory) const;

    struct Impl;

  protected:
    void PollLoss() override;
    Result ResetTargets(const PresentParameters& presentParameters) override;
    Result ExecuteDraw(const DrawCall& call) override;
    std::shared_ptr<CpuVertexBuffer> MakeVertexBuffer(const VertexBufferDesc& desc) override;
    std::shared_ptr<CpuIndexBuffer> MakeIndexBuffer(const IndexBufferDesc& desc) override;
    std::shared_ptr<CpuTexture> MakeTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                                            Format format, Pool pool) override;
    std::shared_ptr<CpuSurface> MakeSurface(const SurfaceDesc& desc) override;

  private:
    GlDevice();
    std::unique_ptr<Impl> impl;
};

struct GlContextInfo;

class GlDriver : public Driver
{
  public:
    // headless: when SDL's video is not running yet and no driver is chosen in the
    // environment, pick the offscreen video driver (tests without a display).
    explicit GlDriver(bool headless = false);
    ~GlDriver() override;
    bool IsAvailable() const { return videoReady; }

    Result GetAdapterDisplayMode(DisplayMode& mode) override;
    Result GetDeviceCaps(Caps& caps) override;
    // The identifier and caps come from the current context (a device's) when there is one,
    // else from a context made for the question and dropped again; read once.
    Result GetAdapterIdentifier(AdapterIdentifier& identifier) override;
    // Asked anew every time, as the free memory changes.
    Result GetVideoMemory(std::vector<VideoMemory>& memory) override;
    Result CheckDeviceType(Format displayFormat, Format backBufferFormat, bool windowed) override;
    Result CheckDeviceFormat(Format adapterFormat, uint32_t usage, ResourceType type, Format format) override;
    Result CreateDevice(uint32_t behaviourFlags, const PresentParameters& parameters,
                        std::unique_ptr<Device>& device) override;

  private:
    // Runs `read` with a current context; false when none can be made.
    template <class Read> bool WithContext(Read read);
    bool Probe();

    bool videoReady = false;
    bool probed = false;
    std::unique_ptr<GlContextInfo> info;
};

} // namespace platform::d3d

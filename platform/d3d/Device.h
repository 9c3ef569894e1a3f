#pragma once
// The graphics device: adapter queries (Driver), the device with its states,
// transforms, lights, material, streams and draws (Device), and its resources
// (vertex and index buffers, textures, surfaces). Two implementations exist:
// GlDriver/GlDevice (OpenGL 3.3 core) and NullDriver/NullDevice (no output,
// records every call, for tests).
//
// Resources are shared: the device keeps what is bound alive, as the engine
// expects when it releases a texture that is still set on a stage.
// Surfaces and render targets store their rows top row first.

#include "platform/d3d/DeviceEnums.h"
#include "platform/d3dx/MathTypes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform::d3d
{

struct Rect
{
    int32_t left, top, right, bottom;
};

struct DisplayMode
{
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t refreshRate = 0;
    Format format = Format::Unknown;
};

struct PresentParameters
{
    uint32_t backBufferWidth = 0;
    uint32_t backBufferHeight = 0;
    Format backBufferFormat = Format::Unknown;
    uint32_t backBufferCount = 1;
    uint32_t multiSampleType = 0;
    SwapEffect swapEffect = SwapEffect::Discard;
    void* deviceWindow = nullptr; // SDL_Window*, or null for a hidden window of the device's own
    bool windowed = true;
    bool enableAutoDepthStencil = true;
    Format autoDepthStencilFormat = Format::D16;
    uint32_t flags = 0;
    uint32_t fullScreenRefreshRate = 0;
    uint32_t presentationInterval = PresentInterval::Default;
};

struct Viewport
{
    uint32_t x = 0;
    uint32_t y = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    float minZ = 0.0f;
    float maxZ = 1.0f;
};

struct Material
{
    ColorValue diffuse;
    ColorValue ambient;
    ColorValue specular;
    ColorValue emissive;
    float power;
};

struct Light
{
    LightType type;
    ColorValue diffuse;
    ColorValue specular;
    ColorValue ambient;
    Vector3 position;
    Vector3 direction; // the way the light travels
    float range;
    float falloff;
    float attenuation0;
    float attenuation1;
    float attenuation2;
    float theta;
    float phi;
};

struct SurfaceDesc
{
    Format format = Format::Unknown;
    ResourceType type = ResourceType::Surface;
    uint32_t usage = 0;
    Pool pool = Pool::Default;
    uint32_t size = 0; // bytes
    uint32_t multiSampleType = 0;
    uint32_t width = 0;
    uint32_t height = 0;
};

struct LockedRect
{
    int32_t pitch = 0; // bytes from one row to the next (block row for compressed formats)
    void* bits = nullptr;
};

struct VertexBufferDesc
{
    Format format = Format::Unknown;
    ResourceType type = ResourceType::VertexBuffer;
    uint32_t usage = 0;
    Pool pool = Pool::Default;
    uint32_t size = 0;
    uint32_t fvf = 0;
};

struct IndexBufferDesc
{
    Format format = Format::Index16;
    ResourceType type = ResourceType::IndexBuffer;
    uint32_t usage = 0;
    Pool pool = Pool::Default;
    uint32_t size = 0;
};

struct AdapterIdentifier
{
    std::string driver;
    std::string description;
    // The driver's release: major and minor number (0 when the driver does not tell).
    uint32_t driverVersionHigh = 0;
    uint32_t driverVersionLow = 0;
    uint32_t vendorId = 0;
    uint32_t deviceId = 0;
};

// One kind of memory the adapter tells apart, in bytes; a total of 0 is not known.
struct VideoMemory
{
    uint64_t free = 0;
    uint64_t total = 0;
};

// What the adapter can do; every field the hardware report prints. A limit the
// driver does not tell stays 0.
struct Caps
{
    DeviceType deviceType = DeviceType::Hal;
    uint32_t adapterOrdinal = 0;
    uint32_t caps = 0;
    uint32_t caps2 = 0;
    uint32_t caps3 = 0;
    uint32_t presentationIntervals = 0;
    uint32_t cursorCaps = 0;
    uint32_t devCaps = 0;
    uint32_t primitiveMiscCaps = 0;
    uint32_t rasterCaps = 0;
    uint32_t zCmpCaps = 0;
    uint32_t srcBlendCaps = 0;
    uint32_t destBlendCaps = 0;
    uint32_t alphaCmpCaps = 0;
    uint32_t shadeCaps = 0;
    uint32_t textureCaps = 0;
    uint32_t textureFilterCaps = 0;
    uint32_t cubeTextureFilterCaps = 0;
    uint32_t volumeTextureFilterCaps = 0;
    uint32_t textureAddressCaps = 0;
    uint32_t volumeTextureAddressCaps = 0;
    uint32_t lineCaps = 0;
    uint32_t maxTextureWidth = 0;
    uint32_t maxTextureHeight = 0;
    uint32_t maxVolumeExtent = 0;
    uint32_t maxTextureRepeat = 0;
    uint32_t maxTextureAspectRatio = 0;
    uint32_t maxAnisotropy = 0;
    float maxVertexW = 0.0f;
    float guardBandLeft = 0.0f;
    float guardBandTop = 0.0f;
    float guardBandRight = 0.0f;
    float guardBandBottom = 0.0f;
    float extentsAdjust = 0.0f;
    uint32_t stencilCaps = 0;
    uint32_t fvfCaps = 0;
    uint32_t textureOpCaps = 0;
    uint32_t maxTextureBlendStages = 0;
    uint32_t maxSimultaneousTextures = 0;
    uint32_t vertexProcessingCaps = 0;
    uint32_t maxActiveLights = 0;
    uint32_t maxUserClipPlanes = 0;
    uint32_t maxVertexBlendMatrices = 0;
    uint32_t maxVertexBlendMatrixIndex = 0;
    float maxPointSize = 0.0f;
    uint32_t maxPrimitiveCount = 0;
    uint32_t maxVertexIndex = 0;
    uint32_t maxStreams = 0;
    uint32_t maxStreamStride = 0;
    uint32_t vertexShaderVersion = 0;
    uint32_t maxVertexShaderConst = 0;
    uint32_t pixelShaderVersion = 0;
    float maxPixelShaderValue = 0.0f;
};

class Resource
{
  public:
    virtual ~Resource() = default;
    virtual Pool GetPool() const = 0;
    // False once a reset has dropped this DEFAULT-pool object; every call on it then fails.
    virtual bool IsValid() const = 0;
};

class VertexBuffer : public Resource
{
  public:
    // offset and size in bytes; size 0 locks from offset to the end.
    virtual Result Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) = 0;
    virtual Result Unlock() = 0;
    virtual VertexBufferDesc GetDesc() const = 0;
};

class IndexBuffer : public Resource
{
  public:
    virtual Result Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) = 0;
    virtual Result Unlock() = 0;
    virtual IndexBufferDesc GetDesc() const = 0;
};

// A 2D image: a texture level, a render target, the back buffer or a depth buffer.
class Surface : public Resource
{
  public:
    virtual SurfaceDesc GetDesc() const = 0;
    // rect null: the whole surface. Render targets can be locked (the pixels are read
    // back); depth surfaces cannot.
    virtual Result LockRect(LockedRect& locked, const Rect* rect, uint32_t flags) = 0;
    virtual Result UnlockRect() = 0;
};

class Texture : public Resource
{
  public:
    virtual uint32_t GetLevelCount() const = 0;
    virtual Result GetLevelDesc(uint32_t level, SurfaceDesc& desc) const = 0;
    virtual Result LockRect(uint32_t level, LockedRect& locked, const Rect* rect, uint32_t flags) = 0;
    virtual Result UnlockRect(uint32_t level) = 0;
    // The level as a surface (for a render texture: the surface to render into).
    virtual Result GetSurfaceLevel(uint32_t level, std::shared_ptr<Surface>& surface) = 0;
};

class Device
{
  public:
    virtual ~Device() = default;

    // Life and frame.
    // Ok; DeviceNotReset (lost, can be reset now); DeviceLost (lost, not yet).
    virtual Result TestCooperativeLevel() = 0;
    // Restores every state to its default and drops DEFAULT-pool resources.
    virtual Result Reset(const PresentParameters& parameters) = 0;
    virtual Result Present() = 0;
    virtual Result BeginScene() = 0;
    virtual Result EndScene() = 0;
    // rects null (count 0): the whole viewport; otherwise each rectangle clipped to the viewport.
    virtual Result Clear(uint32_t rectCount, const Rect* rects, uint32_t flags, uint32_t color, float z,
                         uint32_t stencil) = 0;
    virtual Result GetDeviceCaps(Caps& caps) const = 0;
    virtual Result GetDisplayMode(DisplayMode& mode) const = 0;
    virtual PresentParameters GetPresentParameters() const = 0;

    // Resources.
    virtual Result CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, Pool pool,
                                      std::shared_ptr<VertexBuffer>& buffer) = 0;
    virtual Result CreateIndexBuffer(uint32_t length, uint32_t usage, Format format, Pool pool,
                                     std::shared_ptr<IndexBuffer>& buffer) = 0;
    // levels 0: the full chain down to 1x1.
    virtual Result CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                                 Format format, Pool pool, std::shared_ptr<Texture>& texture) = 0;
    virtual Result CreateDepthStencilSurface(uint32_t width, uint32_t height, Format format,
                                             std::shared_ptr<Surface>& surface) = 0;
    virtual Result CreateRenderTarget(uint32_t width, uint32_t height, Format format,
                                      std::shared_ptr<Surface>& surface) = 0;

    // Targets. The back buffer and the automatic depth buffer are surfaces like any other.
    virtual Result GetBackBuffer(std::shared_ptr<Surface>& surface) = 0;
    virtual Result GetRenderTarget(std::shared_ptr<Surface>& surface) = 0;
    virtual Result GetDepthStencilSurface(std::shared_ptr<Surface>& surface) = 0;
    // Sets the viewport to the whole new target. depth may be null (no depth buffer).
    virtual Result SetRenderTarget(const std::shared_ptr<Surface>& target,
                                   const std::shared_ptr<Surface>& depth) = 0;

    // Transforms, viewport, material, lights.
    virtual Result SetTransform(TransformType type, const Matrix& matrix) = 0;
    virtual Result GetTransform(TransformType type, Matrix& matrix) const = 0;
    // slot = matrix x slot
    virtual Result MultiplyTransform(TransformType type, const Matrix& matrix) = 0;
    virtual Result SetViewport(const Viewport& viewport) = 0;
    virtual Result GetViewport(Viewport& viewport) const = 0;
    virtual Result SetMaterial(const Material& material) = 0;
    virtual Result GetMaterial(Material& material) const = 0;
    virtual Result SetLight(uint32_t index, const Light& light) = 0;
    virtual Result GetLight(uint32_t index, Light& light) const = 0;
    virtual Result LightEnable(uint32_t index, bool enable) = 0;
    virtual Result GetLightEnable(uint32_t index, bool& enable) const = 0;

    // States. Float states (fog start, end, density, point size) carry the float's bits.
    virtual Result SetRenderState(RenderState state, uint32_t value) = 0;
    virtual Result GetRenderState(RenderState state, uint32_t& value) const = 0;
    virtual Result SetTextureStageState(uint32_t stage, TextureStageState state, uint32_t value) = 0;
    virtual Result GetTextureStageState(uint32_t stage, TextureStageState state, uint32_t& value) const = 0;
    virtual Result SetTexture(uint32_t stage, const std::shared_ptr<Texture>& texture) = 0;
    virtual Result GetTexture(uint32_t stage, std::shared_ptr<Texture>& texture) const = 0;

    // Streams and draws. Vertex formats are FVF codes.
    virtual Result SetStreamSource(uint32_t stream, const std::shared_ptr<VertexBuffer>& buffer,
                                   uint32_t stride) = 0;
    virtual Result SetVertexShader(uint32_t fvf) = 0;
    virtual Result SetIndices(const std::shared_ptr<IndexBuffer>& buffer, uint32_t baseVertex) = 0;
    virtual Result DrawPrimitive(PrimitiveType type, uint32_t startVertex, uint32_t primitiveCount) = 0;
    // Indices are relative to the base vertex of SetIndices; minIndex and vertexCount bound
    // the vertices they reach.
    virtual Result DrawIndexedPrimitive(PrimitiveType type, uint32_t minIndex, uint32_t vertexCount,
                                        uint32_t startIndex, uint32_t primitiveCount) = 0;
    // From user memory; these leave stream 0 and the indices unset afterwards.
    virtual Result DrawPrimitiveUP(PrimitiveType type, uint32_t primitiveCount, const void* vertices,
                                   uint32_t stride) = 0;
    virtual Result DrawIndexedPrimitiveUP(PrimitiveType type, uint32_t minIndex, uint32_t vertexCount,
                                          uint32_t primitiveCount, const void* indices, Format indexFormat,
                                          const void* vertices, uint32_t stride) = 0;
};

// The adapter: display modes, formats, caps, and device creation.
class Driver
{
  public:
    virtual ~Driver() = default;
    virtual Result GetAdapterDisplayMode(DisplayMode& mode) = 0;
    virtual Result GetDeviceCaps(Caps& caps) = 0;
    virtual Result GetAdapterIdentifier(AdapterIdentifier& identifier) = 0;
    // The adapter's memory, one entry a kind of memory; NotAvailable when the driver cannot say.
    virtual Result GetVideoMemory(std::vector<VideoMemory>& memory) = 0;
    // Can the adapter run with this display and back-buffer format in this window mode?
    virtual Result CheckDeviceType(Format displayFormat, Format backBufferFormat, bool windowed) = 0;
    // Can a resource of this usage, type and format be made for the adapter format?
    virtual Result CheckDeviceFormat(Format adapterFormat, uint32_t usage, ResourceType type,
                                     Format format) = 0;
    // behaviourFlags: CreateFlag bits. parameters.deviceWindow is the SDL_Window* (or null).
    virtual Result CreateDevice(uint32_t behaviourFlags, const PresentParameters& parameters,
                                std::unique_ptr<Device>& device) = 0;
};

} // namespace platform::d3d

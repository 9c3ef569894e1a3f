#pragma once
// The device wrapper through which every draw, transform, light, material,
// texture binding and render state of the program passes, and its holder
// GraphicsSystem, which owns the adapter driver. Graphics also carries the
// deferred draw lists and the vertex and index buffer pools.

#include "common/Array.h"
#include "common/HashMap.h"
#include "common/String.h"
#include "common/ValueTypes.h"
#include "common/directx/DrawList.h"
#include "common/directx/GraphicsConstants.h"
#include "common/directx/RenderBuffers.h"
#include "platform/d3d/Device.h"

#include <cstdint>
#include <functional>
#include <memory>

class Camera;
class Texture;
class GraphicsSystem;
class WString;

namespace platform::d3dx
{
class Font;
class FontCache;
} // namespace platform::d3dx

using ViewportDesc = platform::d3d::Viewport;

// Window styles of DisplaySettings::windowStyle and GraphicsWindow.
namespace WindowStyle
{
constexpr uint32_t Popup = 0x1;
constexpr uint32_t Caption = 0x2;
constexpr uint32_t SysMenu = 0x4;
constexpr uint32_t MinimizeBox = 0x8;
constexpr uint32_t Windowed = Caption | SysMenu | MinimizeBox;
} // namespace WindowStyle

struct DisplaySettings
{
    bool multithreaded = false;
    bool softwareVertexProcessing = false;
    bool windowed = true;
    bool vsync = true;
    int32_t backBufferCount = 1;
    bool needStencil = false;
    int32_t width = 0;
    int32_t height = 0;
    int32_t x = 0;
    int32_t y = 0;
    uint32_t windowStyle = WindowStyle::Windowed;
};

// The window steps of device creation and reset.
class GraphicsWindow
{
  public:
    virtual ~GraphicsWindow() = default;
    // The SDL_Window* the device draws into (null: the device's own hidden one).
    virtual void* GetDeviceHandle() const = 0;
    // Makes the window the active one and gives it the focus.
    virtual void Activate() = 0;
    virtual void Show(bool shown) = 0;
    virtual uint32_t GetStyle() const = 0;
    // A style with WindowStyle::Popup is full screen.
    virtual void SetStyle(uint32_t style) = 0;
    // Position and client size.
    virtual void SetBounds(int x, int y, int width, int height) = 0;
};

class Graphics
{
  public:
    using SleepFunction = std::function<void(uint32_t milliseconds)>;

    Graphics();
    virtual ~Graphics();
    Graphics(const Graphics&) = delete;
    Graphics& operator=(const Graphics&) = delete;

    // ---- device life
    bool Create(GraphicsSystem& system, GraphicsWindow* window, const DisplaySettings& settings);
    bool CreateOrReset(const DisplaySettings& settings, bool create, bool forceWindowed,
                       bool forceFullScreen);
    bool Reset(const DisplaySettings& settings) { return CreateOrReset(settings, false, false, false); }
    bool IsDeviceLost(bool& canReset);
    void Release();
    platform::d3d::Device* GetDevice() const { return device.get(); }
    const platform::d3d::Caps& GetCaps() const { return caps; }
    bool AreCapsRead() const { return capsRead; }
    const platform::d3d::DisplayMode& GetDesktopMode() const { return desktopMode; }
    // The pause between failed creation tries (1000 ms); tests pass their own.
    void SetSleepFunction(SleepFunction sleep) { sleepFunction = std::move(sleep); }

    // ---- frame
    void Clear(Color colour);
    void BeginScene();
    void EndScene();
    platform::d3d::Result Present();

    // ---- transforms, viewport, lights, material
    void SetCamera(const Camera& camera);
    void SetTransforms(const SharedMatrix& world, const SharedMatrix& view, const SharedMatrix& projection);
    void SetWorldTransform(const SharedMatrix& world);
    void GetWorldTransform(SharedMatrix& out);
    void SetCameraViewport(const Camera& camera);
    void SetViewport(const ViewportDesc& viewport);
    void GetViewport(ViewportDesc& out);
    void SetLight(int index, const LightDesc* light);
    void EnableLight(int index, bool enable);
    void SetMaterial(const Material& material);
    void SetDefaultMaterial();

    // ---- render states
    void SetLighting(bool on);
    void SetSpecular(bool on);
    void SetZEnable(bool on);
    void SetZWriteEnable(bool on);
    void SetStencilEnable(bool on);
    // Comparison values of platform::d3d::Cmp, operations of platform::d3d::StencilOp.
    void SetStencilFunc(uint32_t comparison);
    void SetStencilOps(uint32_t fail, uint32_t depthFail, uint32_t pass);
    void SetStencilRef(uint32_t ref);
    void SetStencilMasks(uint32_t readMask, uint32_t writeMask);
    // Frame clears take the stencil buffer too (off by default).
    void SetStencilClear(bool on) { stencilClear = on; }
    void SetAlphaBlend(bool on);
    void SetAlphaTest(bool on);
    void SetAlphaTestRef(bool on, int ref);
    void SetFogEnable(bool on);
    void SetFog(bool enable, Color colour, const FogMode& mode, float start, float end, float density);
    void SetColorWriteEnable(uint32_t mask);
    void SetAmbient(Color colour);
    void SetZBias(int bias);
    void SetFillMode(const FillMode& mode);
    void SetCullMode(const CullMode& mode);
    void SetDefaultCullMode();
    void SetShadeMode(const ShadeMode& mode);
    void SetPointSize(float size);
    void SetTextureFilter(int stage, const TextureFilter& filter);
    void SetTextureAddress(int stage, const TextureAddress& address);
    void SetTextureStageOps(int stage, const TextureOp& colour, const TextureOp& alpha);
    // While recording, the current item keeps a reference to a shared texture.
    void SetTexture(int stage, Texture* texture);
    // While recording, the item shares the handle's reference.
    void SetTexture(int stage, const TextureRef& texture);
    void SetDefaultStates();

    // ---- draw lists
    bool BeginDrawLists(int count);
    void SetDrawListSorted(int list, bool sorted);
    bool IsDrawListSorted(int list) const;
    void AddDrawItem(int list, float key);
    void EndDrawItem() { currentItem = nullptr; }
    void StopRecording() { recording = false; }
    void DrawList(int list);
    bool IsRecording() const { return recording; }
    int GetDrawListCount() const { return drawLists.GetCount(); }
    const ::DrawList& GetDrawListAt(int list) const;
    // Told of every replay before it runs, for tracing the passes (none: nothing).
    using ReplayObserver = std::function<void(int list)>;
    void SetReplayObserver(ReplayObserver observer) { replayObserver = std::move(observer); }

    // Recording-aware: executed now, or stored into the current item.
    void BindVertexBuffer(int stream, const VertexAllocationRef& range);
    void UnbindVertexBuffer(int stream, const VertexAllocationRef& range);
    void DrawIndexed(const PrimitiveDesc& desc, int minIndex, int maxIndex, int start, int primitiveCount,
                     const IndexAllocationRef& indices);
    void DrawPrimitive(const PrimitiveDesc& desc, int start, int primitiveCount,
                       const VertexAllocationRef& range);
    void DrawMesh(const SharedMatrix& world, int pass, Color colour, MeshInstance* instance,
                  TextureSubstitutionMap* substitutions, MeshFile* mesh);
    void DrawMeshNode(MeshNode* node, MeshInstance* instance, Color colour,
                      TextureSubstitutionMap* substitutions, MeshFile* mesh);
    static void SetMeshDrawFunctions(const MeshDrawFunctions& functions);
    // Text in a system font, clipped to the rectangle.
    void DrawSystemText(const std::shared_ptr<platform::d3dx::Font>& font, const WString& text,
                        const platform::d3d::Rect& rect, Color colour, uint32_t flags);

    // ---- system fonts
    // The fonts of the current device, made on first use; null without a device.
    platform::d3dx::FontCache* GetFontCache();

    // ---- buffers
    VertexBufferPool* GetVertexPool(int mode, const VertexFormat& format, int count, bool writeOnly,
                                    bool dynamic, bool systemMemory);
    IndexBufferPool* GetIndexPool(int mode, bool is16, int count);
    // From user memory, never recorded.
    void DrawUserPrimitives(const PrimitiveDesc& desc, int primitiveCount, const void* vertices,
                            const VertexFormat& format);
    void DrawIndexedUserPrimitives(const PrimitiveDesc& desc, int primitiveCount, const uint16_t* indices,
                                   const void* vertices, const VertexFormat& format);
    void SetBaseVertex(int first) { currentFirstVertex = first; }
    // A current vertex range is bound on stream 0 (an indexed draw needs one).
    void SetStreamBound(bool bound) { streamBound = bound; }
    int GetBaseVertex() const { return currentFirstVertex; }
    const std::shared_ptr<DeviceEpoch>& GetEpoch() const { return epoch; }
    int GetVertexPoolCount() const { return vertexPools.GetCount(); }
    int GetIndexPoolCount() const { return indexPools.GetCount(); }

  private:
    void DeletePools();
    void SetState(platform::d3d::RenderState state, uint32_t value, int line);
    void SetStageState(int stage, platform::d3d::TextureStageState state, uint32_t value, int line);
    void ApplyWindowStyle(bool windowed, const DisplaySettings& settings, bool reset);
    void HideWindowIfFullScreen(bool windowed);
    // The lists never shrink.
    void GrowDrawLists(int count);
    void ReplayTextures(const DrawItem& item);
    void ClearReplayTextures(const DrawItem& item);
    // Brings a sorted list's order up to date with the items added since.
    static void SettleOrder(::DrawList& l);

    GraphicsSystem* system = nullptr;
    GraphicsWindow* window = nullptr;
    platform::d3d::Caps caps;
    bool capsRead = false;
    platform::d3d::DisplayMode desktopMode;
    std::unique_ptr<platform::d3d::Device> device;
    // Declared after the device: it goes first.
    std::unique_ptr<platform::d3dx::FontCache> fontCache;
    bool stencilClear = false;
    HashMap<IndexPoolKey, IndexBufferPool*> indexPools{17};
    HashMap<VertexPoolKey, VertexBufferPool*> vertexPools{17};
    // Mutable: a sorted list's order is brought up to date when it is read.
    mutable Array<::DrawList> drawLists{320, 16};
    bool recording = false;
    DrawItem* currentItem = nullptr;
    int currentFirstVertex = 0;
    bool streamBound = false;
    std::shared_ptr<DeviceEpoch> epoch;
    SleepFunction sleepFunction;
    ReplayObserver replayObserver;
};

class GraphicsSystem
{
  public:
    using DriverFactory = std::function<std::unique_ptr<platform::d3d::Driver>()>;

    // Without a factory the OpenGL driver is used.
    explicit GraphicsSystem(DriverFactory factory = DriverFactory());
    virtual ~GraphicsSystem();
    GraphicsSystem(const GraphicsSystem&) = delete;
    GraphicsSystem& operator=(const GraphicsSystem&) = delete;

    bool Create(GraphicsWindow* window, const DisplaySettings& settings);
    void Release();
    Graphics& GetGraphics() { return graphics; }
    platform::d3d::Driver* GetDriver() const { return driver.get(); }

    bool CheckDeviceType(platform::d3d::Format format, bool windowed);
    bool CheckDepthFormat(platform::d3d::Format adapterFormat, platform::d3d::Format depthFormat);
    // Unknown when none is accepted.
    platform::d3d::Format FindDepthStencilFormat(platform::d3d::Format format, bool windowed,
                                                 bool needStencil);
    bool IsHardwareAcceptable() const { return true; }

  private:
    DriverFactory factory;
    std::unique_ptr<platform::d3d::Driver> driver;
    Graphics graphics;
};

// Keeps a scene render from overlapping itself or a device creation.
bool TryEnterRenderGuard();
void LeaveRenderGuard();
bool IsDeviceChanging();
// True when the device was last created or reset full screen.
bool IsFullScreenMode();

/*
 * Owns the Direct3D 8 driver and device and passes drawing state on to it. GraphicsSystem makes
 * the driver and picks depth formats; Graphics reads the capabilities, creates or resets the
 * device, and keeps the buffer pools and the font cache that depend on it. While draw lists
 * record, world matrices and textures go into the current item, but the other states still go
 * straight to the device. File-wide flags keep rendering and device changes apart, and the shared
 * epoch counts pool and device generations. Most failed device calls end in RaiseFatalError, while
 * Present and a failed reset report back to the caller.
 */
#include "common/directx/Graphics.h"

#include "common/Errors.h"
#include "common/directx/Camera.h"
#include "common/directx/Texture.h"
#include "platform/d3d/DefaultDriver.h"
#include "platform/d3dx/SystemFont.h"
#include "platform/system/Clock.h"
#include "platform/system/Dialogs.h"

#include <cstring>

namespace d3d = platform::d3d;
using d3d::RenderState;
using d3d::Result;
using d3d::TextureStageState;

namespace
{
bool g_renderRunning = false;
bool g_deviceChanging = false;
bool g_fullScreenMode = false;

const char* const kNeedDirectX = "Sorry, you need Microsoft DirectX 8 and 3D Video Card to play this game!";
const char* const kRequirements =
    "Sorry, it looks like your computer does not meet this game's minimum system requirements!";
const char* const kNoDepthFormat = "Can't find DepthStencil format!";

void Check(Result r, const char* source, int line)
{
    if (d3d::Failed(r))
        RaiseFatalError(String(d3d::ResultName(r)), source, line);
}

void ShowErrorBox(const char* text)
{
    platform::ShowMessageBox("Error", text, platform::MessageBoxIcon::Error);
}

// Render states take 32-bit words, so a float is passed as its bit pattern: 1.0f becomes
// 0x3F800000.
uint32_t Bits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

const Material& DefaultMaterial()
{
    static const Material material(ColorF(1.0f, 1.0f, 1.0f, 1.0f));
    return material;
}

const d3d::Material& DeviceMaterial(const Material& m)
{
    // The cast needs the fields in the same order as well; the assertion catches only a difference
    // in size.
    static_assert(sizeof(Material) == sizeof(d3d::Material), "materials share one layout");
    return reinterpret_cast<const d3d::Material&>(m);
}
} // namespace

// True means the caller now holds the guard and must call LeaveRenderGuard; until then a nested
// attempt gets false. A device change also refuses entry.
bool TryEnterRenderGuard()
{
    if (g_renderRunning || g_deviceChanging)
        return false;
    g_renderRunning = true;
    return true;
}

void LeaveRenderGuard()
{
    g_renderRunning = false;
}

bool IsDeviceChanging()
{
    return g_deviceChanging;
}

bool IsFullScreenMode()
{
    return g_fullScreenMode;
}

// ---- GraphicsSystem

GraphicsSystem::GraphicsSystem(DriverFactory driverFactory) : factory(std::move(driverFactory)) {}

GraphicsSystem::~GraphicsSystem()
{
    Release();
}

bool GraphicsSystem::Create(GraphicsWindow* window, const DisplaySettings& settings)
{
    if (factory)
    {
        driver = factory();
    }
    else
        driver = d3d::CreateDefaultDriver();
    if (!driver)
    {
        ShowErrorBox(kNeedDirectX);
        RaiseFatalError(String(kNeedDirectX), "Graphics", __LINE__);
    }
    return graphics.Create(*this, window, settings);
}

void GraphicsSystem::Release()
{
    // The device and all that hangs on it go before the driver that made the device.
    graphics.Release();
    driver.reset();
}

bool GraphicsSystem::CheckDeviceType(d3d::Format format, bool windowed)
{
    return driver && d3d::Succeeded(driver->CheckDeviceType(format, format, windowed));
}

bool GraphicsSystem::CheckDepthFormat(d3d::Format adapterFormat, d3d::Format depthFormat)
{
    return driver && d3d::Succeeded(driver->CheckDeviceFormat(adapterFormat, d3d::Usage::DepthStencil,
                                                              d3d::ResourceType::Surface, depthFormat));
}

d3d::Format GraphicsSystem::FindDepthStencilFormat(d3d::Format format, bool windowed, bool needStencil)
{
    // A display format that the adapter rejects ends the search before depth formats are tried.
    if (!CheckDeviceType(format, windowed))
        return d3d::Format::Unknown;
    static const d3d::Format plain[] = {d3d::Format::D32, d3d::Format::D24X8, d3d::Format::D16};
    static const d3d::Format stencil[] = {d3d::Format::D24S8, d3d::Format::D24X4S4, d3d::Format::D15S1};
    // The tables are in order of preference and the first format accepted wins: with stencil
    // D24S8, then D24X4S4, then D15S1.
    for (d3d::Format depth : needStencil ? stencil : plain)
    {
        if (CheckDepthFormat(format, depth))
            return depth;
    }
    return d3d::Format::Unknown;
}

// ---- Graphics: device life

Graphics::Graphics() : epoch(std::make_shared<DeviceEpoch>())
{
    epoch->graphics = this;
    sleepFunction = [](uint32_t ms) { platform::SleepMs(ms); };
}

Graphics::~Graphics()
{
    Release();
    // The epoch may be shared beyond this object's life; the null tells its holders that the
    // Graphics is gone.
    epoch->graphics = nullptr;
}

bool Graphics::Create(GraphicsSystem& owner, GraphicsWindow* graphicsWindow, const DisplaySettings& settings)
{
    // Rendering is locked out from here on. Each way out clears the flag first, even before a
    // fatal error, or TryEnterRenderGuard would go on refusing.
    g_deviceChanging = true;
    system = &owner;
    window = graphicsWindow;
    if (system->GetDriver() == nullptr)
    {
        g_deviceChanging = false;
        return false;
    }
    d3d::Driver& driver = *system->GetDriver();

    Result r = Result::NotAvailable;
    // Up to three attempts, bringing the window to the front before each.
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        if (window != nullptr)
            window->Activate();
        r = driver.GetDeviceCaps(caps);
        if (d3d::Succeeded(r))
            break;
    }
    if (d3d::Failed(r))
    {
        capsRead = false;
        g_deviceChanging = false;
        ShowErrorBox(kRequirements);
        RaiseFatalError(String(d3d::ResultName(r)), "Graphics", __LINE__);
    }
    capsRead = true;
    if (!system->IsHardwareAcceptable())
    {
        g_deviceChanging = false;
        ShowErrorBox(kRequirements);
        RaiseFatalError(String(kRequirements), "Graphics", __LINE__);
    }
    r = driver.GetAdapterDisplayMode(desktopMode);
    if (d3d::Failed(r))
    {
        g_deviceChanging = false;
        ShowErrorBox(kRequirements);
        RaiseFatalError(String(d3d::ResultName(r)), "Graphics", __LINE__);
    }
    // The first attempt follows the settings, with neither mode forced.
    return CreateOrReset(settings, true, false, false);
}

void Graphics::HideWindowIfFullScreen(bool windowed)
{
    if (!windowed && window != nullptr)
        window->Show(false);
}

void Graphics::ApplyWindowStyle(bool windowed, const DisplaySettings& settings, bool reset)
{
    if (window == nullptr)
        return;
    if (windowed)
    {
        // The popup bit and the windowed bits exclude each other, so one is removed as the other
        // is added; the remaining style bits are kept.
        window->SetStyle((window->GetStyle() & ~WindowStyle::Popup) | settings.windowStyle);
        // In windowed mode only a reset moves and shows the window; on creation its bounds are
        // left alone.
        if (reset)
        {
            window->SetBounds(settings.x, settings.y, settings.width, settings.height);
            window->Show(true);
        }
    }
    else
    {
        window->SetStyle((window->GetStyle() & ~WindowStyle::Windowed) | WindowStyle::Popup);
        window->SetBounds(0, 0, settings.width, settings.height);
    }
}

bool Graphics::CreateOrReset(const DisplaySettings& settings, bool create, bool forceWindowed,
                             bool forceFullScreen)
{
    g_deviceChanging = true;
    if (system == nullptr || system->GetDriver() == nullptr)
    {
        g_deviceChanging = false;
        return false;
    }
    d3d::Driver& driver = *system->GetDriver();

    // Forcing full screen wins over both the setting and forceWindowed.
    bool windowed = (settings.windowed || forceWindowed) && !forceFullScreen;
    // Without a readable desktop mode there is no format for a window, so the choice falls to full
    // screen unless a window is forced.
    if (windowed && d3d::Failed(driver.GetAdapterDisplayMode(desktopMode)) && !forceWindowed)
        windowed = false;

    d3d::Format format = d3d::Format::Unknown;
    d3d::Format depth = d3d::Format::Unknown;
    if (windowed)
    {
        // A window shares the desktop's display mode, so its back buffer takes that format.
        format = desktopMode.format;
        depth = system->FindDepthStencilFormat(format, true, settings.needStencil);
    }
    // Reached for full screen, and for a window whose desktop format has no usable depth format. A
    // forced window skips the search and ends in the error below.
    if (depth == d3d::Format::Unknown && !forceWindowed)
    {
        windowed = false;
        static const d3d::Format fullScreenFormats[] = {d3d::Format::R8G8B8, d3d::Format::X8R8G8B8,
                                                        d3d::Format::R5G6B5, d3d::Format::X1R5G5B5,
                                                        d3d::Format::R3G3B2, d3d::Format::X4R4G4B4};
        // The first format for which a depth format is found decides both.
        for (d3d::Format candidate : fullScreenFormats)
        {
            depth = system->FindDepthStencilFormat(candidate, false, settings.needStencil);
            if (depth != d3d::Format::Unknown)
            {
                format = candidate;
                break;
            }
        }
    }
    if (depth == d3d::Format::Unknown)
    {
        HideWindowIfFullScreen(windowed);
        g_deviceChanging = false;
        RaiseFatalError(String(kNoDepthFormat), "Graphics", __LINE__);
    }

    d3d::PresentParameters parameters;
    parameters.backBufferWidth = uint32_t(settings.width);
    parameters.backBufferHeight = uint32_t(settings.height);
    parameters.backBufferFormat = format;
    parameters.backBufferCount = uint32_t(settings.backBufferCount);
    parameters.multiSampleType = 0;
    // Discard leaves the back buffer undefined after Present, so a reader such as FrameCapture
    // must fetch the frame before that.
    parameters.swapEffect = d3d::SwapEffect::Discard;
    parameters.deviceWindow = window != nullptr ? window->GetDeviceHandle() : nullptr;
    parameters.windowed = windowed;
    parameters.enableAutoDepthStencil = true;
    parameters.autoDepthStencilFormat = depth;
    parameters.flags = 0;
    parameters.fullScreenRefreshRate = 0;
    // Direct3D 8 accepts only the default interval in a window, so Immediate is left to full
    // screen without vsync.
    parameters.presentationInterval =
        (windowed || settings.vsync) ? d3d::PresentInterval::Default : d3d::PresentInterval::Immediate;
    g_fullScreenMode = !windowed;

    // Hardware vertex processing needs the transform and light capability, and a setting can still
    // choose software.
    uint32_t flags = (settings.softwareVertexProcessing || !(caps.devCaps & d3d::DevCap::HwTransformAndLight))
                         ? d3d::CreateFlag::SoftwareVertexProcessing
                         : d3d::CreateFlag::HardwareVertexProcessing;
    if (settings.multithreaded)
        flags |= d3d::CreateFlag::Multithreaded;

    // The window becomes a borderless one of the full size before the device takes over the
    // screen; it is hidden meanwhile so that the change does not show.
    if (!windowed && window != nullptr)
    {
        window->Show(false);
        window->SetStyle((window->GetStyle() & ~WindowStyle::Windowed) | WindowStyle::Popup);
        window->SetBounds(0, 0, settings.width, settings.height);
        window->Show(true);
    }

    if (create)
    {
        // The font cache is bound to the old device and must go before that device is replaced.
        fontCache.reset();
        Result r = Result::NotAvailable;
        for (int attempt = 0; attempt < 3; ++attempt)
        {
            if (!windowed && window != nullptr)
                window->Activate();
            r = driver.CreateDevice(flags, parameters, device);
            if (d3d::Succeeded(r) && device)
                break;
            // Emptied after each failure, so the test after the loop sees a device only when an
            // attempt succeeded. Each failure is followed by a pause of one second.
            device.reset();
            if (sleepFunction)
                sleepFunction(1000);
        }
        if (!device)
        {
            if (forceWindowed || forceFullScreen)
            {
                // already the other mode: no second fallback
                HideWindowIfFullScreen(windowed);
                g_deviceChanging = false;
                // A call that succeeded but gave no device has no error of its own, so
                // NotAvailable is reported instead.
                RaiseFatalError(String(d3d::ResultName(d3d::Failed(r) ? r : Result::NotAvailable)),
                                "Graphics", __LINE__);
            }
            g_deviceChanging = false;
            // Tries once more in the other mode. After a failed window, forceWindowed is false and
            // forceFullScreen true; after failed full screen it is the reverse. One flag is then
            // always set, so a second failure ends in the error above and the recursion stops.
            return CreateOrReset(settings, true, !windowed, windowed);
        }
    }
    else
    {
        if (!device)
        {
            g_deviceChanging = false;
            return false;
        }
        // Recorded items give their ranges back before the pools go.
        BeginDrawLists(0);
        // Direct3D refuses a reset while resources in its default pool are alive, so the buffers
        // are given up first.
        DeletePools();
        device->Reset(parameters);
        // The device's own state decides whether the reset took; on false the device is kept, so
        // the caller can try again later.
        if (d3d::Failed(device->TestCooperativeLevel()))
        {
            g_deviceChanging = false;
            return false;
        }
    }

    ApplyWindowStyle(windowed, settings, !create);
    // A new or reset device has Direct3D's initial states, so the defaults are set again each
    // time.
    SetDefaultStates();
    g_deviceChanging = false;
    return true;
}

// Without a device the answer is false. True with canReset false means the device cannot be
// restored yet; true with canReset true means a reset may be tried now.
bool Graphics::IsDeviceLost(bool& canReset)
{
    canReset = false;
    if (!device)
        return false;
    const Result r = device->TestCooperativeLevel();
    if (d3d::Succeeded(r))
        return false;
    canReset = r == Result::DeviceNotReset;
    return true;
}

void Graphics::DeletePools()
{
    // The maps own their pools through plain pointers, so each pool is deleted before the map is
    // emptied.
    for (auto p = indexPools.GetFirst(); p != nullptr; indexPools.GetNext(p))
        delete *indexPools.GetValue(p);
    indexPools.Clear();
    for (auto p = vertexPools.GetFirst(); p != nullptr; vertexPools.GetNext(p))
        delete *vertexPools.GetValue(p);
    vertexPools.Clear();
    currentFirstVertex = 0;
    // Pointers and ranges obtained from these pools end here; the raised generation lets holders
    // of the epoch notice it.
    ++epoch->generation;
}

void Graphics::Release()
{
    // Recording ends first, so nothing points at an item that is about to be emptied.
    recording = false;
    currentItem = nullptr;
    for (::DrawList& list : drawLists)
    {
        // Items give back their buffer ranges, so they are reset while the pools still exist.
        for (DrawItem& item : list.items)
            item.Reset();
    }
    drawLists.Clear(true);
    DeletePools();
    fontCache.reset();
    device.reset();
    // Counted apart from the pool generation, because a reset drops the pools but keeps the
    // device.
    ++epoch->deviceGeneration;
    capsRead = false;
}

// ---- frame

void Graphics::Clear(Color colour)
{
    uint32_t flags = d3d::ClearFlag::Target | d3d::ClearFlag::ZBuffer;
    // Direct3D fails a clear that names the stencil when the depth format has none, so the flag is
    // added only on request.
    if (stencilClear)
        flags |= d3d::ClearFlag::Stencil;
    Check(device->Clear(0, nullptr, flags, colour.argb, 1.0f, 0), "Graphics", __LINE__);
}

void Graphics::BeginScene()
{
    // Both kinds of pool discard their contents before the scene opens, so data meant for this
    // frame must be staged after this call.
    for (auto p = indexPools.GetFirst(); p != nullptr; indexPools.GetNext(p))
        (*indexPools.GetValue(p))->DiscardAll();
    for (auto p = vertexPools.GetFirst(); p != nullptr; vertexPools.GetNext(p))
        (*vertexPools.GetValue(p))->DiscardAll();
    Check(device->BeginScene(), "Graphics", __LINE__);
}

void Graphics::EndScene()
{
    Check(device->EndScene(), "Graphics", __LINE__);
}

Result Graphics::Present()
{
    if (!device)
        return Result::InvalidCall;
    // The result is returned rather than treated as fatal, because a lost device shows itself here
    // and can be recovered.
    return device->Present();
}

// ---- transforms, viewport, lights, material

void Graphics::SetCamera(const Camera& camera)
{
    SetTransforms(camera.GetWorldMatrix(), camera.GetViewMatrix(), camera.GetProjectionMatrix());
}

void Graphics::SetTransforms(const SharedMatrix& world, const SharedMatrix& view,
                             const SharedMatrix& projection)
{
    // All three matrices reach the device even while draw lists record, unlike a call to
    // SetWorldTransform.
    Check(device->SetTransform(d3d::TransformType::World, world.GetMatrix()), "Graphics", __LINE__);
    Check(device->SetTransform(d3d::TransformType::View, view.GetMatrix()), "Graphics", __LINE__);
    Check(device->SetTransform(d3d::TransformType::Projection, projection.GetMatrix()), "Graphics", __LINE__);
}

void Graphics::SetWorldTransform(const SharedMatrix& world)
{
    if (recording)
    {
        // With no current item the matrix is dropped; it is not kept for the next item.
        if (currentItem != nullptr)
            currentItem->world = world;
        return;
    }
    Check(device->SetTransform(d3d::TransformType::World, world.GetMatrix()), "Graphics", __LINE__);
}

void Graphics::GetWorldTransform(SharedMatrix& out)
{
    platform::Matrix m;
    Check(device->GetTransform(d3d::TransformType::World, m), "Graphics", __LINE__);
    // Starting from a reset matrix, the single multiplication leaves exactly the device's matrix
    // in out.
    out.Reset();
    out.MultiplyBy(m);
}

void Graphics::SetCameraViewport(const Camera& camera)
{
    SetViewport(camera.GetViewport());
}

void Graphics::SetViewport(const ViewportDesc& viewport)
{
    Check(device->SetViewport(viewport), "Graphics", __LINE__);
}

void Graphics::GetViewport(ViewportDesc& out)
{
    Check(device->GetViewport(out), "Graphics", __LINE__);
}

void Graphics::SetLight(int index, const LightDesc* light)
{
    // A null light only switches the slot off and leaves its description on the device.
    if (light != nullptr)
        Check(device->SetLight(uint32_t(index), *light), "Graphics", __LINE__);
    Check(device->LightEnable(uint32_t(index), light != nullptr), "Graphics", __LINE__);
}

void Graphics::EnableLight(int index, bool enable)
{
    Check(device->LightEnable(uint32_t(index), enable), "Graphics", __LINE__);
}

void Graphics::SetMaterial(const Material& material)
{
    Check(device->SetMaterial(DeviceMaterial(material)), "Graphics", __LINE__);
}

void Graphics::SetDefaultMaterial()
{
    SetMaterial(DefaultMaterial());
}

// ---- render states

void Graphics::SetState(RenderState state, uint32_t value, int line)
{
    // The line is that of the calling setter, so an error message shows which state was refused.
    Check(device->SetRenderState(state, value), "DX", line);
}

void Graphics::SetStageState(int stage, TextureStageState state, uint32_t value, int line)
{
    Check(device->SetTextureStageState(uint32_t(stage), state, value), "DX", line);
}

void Graphics::SetLighting(bool on)
{
    SetState(RenderState::Lighting, on, __LINE__);
}

void Graphics::SetSpecular(bool on)
{
    SetState(RenderState::SpecularEnable, on, __LINE__);
    // Highlights depend on normals of length 1, which a scaling world matrix would spoil, so
    // normalising is switched along with them.
    SetState(RenderState::NormalizeNormals, on, __LINE__);
}

void Graphics::SetZEnable(bool on)
{
    SetState(RenderState::ZEnable, on, __LINE__);
}

void Graphics::SetZWriteEnable(bool on)
{
    SetState(RenderState::ZWriteEnable, on, __LINE__);
}

void Graphics::SetStencilEnable(bool on)
{
    SetState(RenderState::StencilEnable, on, __LINE__);
}

void Graphics::SetStencilFunc(uint32_t comparison)
{
    SetState(RenderState::StencilFunc, comparison, __LINE__);
}

void Graphics::SetStencilOps(uint32_t fail, uint32_t depthFail, uint32_t pass)
{
    // The three outcomes are: the stencil test fails, it passes but the depth test fails, or both
    // pass.
    SetState(RenderState::StencilFail, fail, __LINE__);
    SetState(RenderState::StencilZFail, depthFail, __LINE__);
    SetState(RenderState::StencilPass, pass, __LINE__);
}

void Graphics::SetStencilRef(uint32_t ref)
{
    SetState(RenderState::StencilRef, ref, __LINE__);
}

void Graphics::SetStencilMasks(uint32_t readMask, uint32_t writeMask)
{
    SetState(RenderState::StencilMask, readMask, __LINE__);
    SetState(RenderState::StencilWriteMask, writeMask, __LINE__);
}

void Graphics::SetAlphaBlend(bool on)
{
    SetState(RenderState::AlphaBlendEnable, on, __LINE__);
    // The factors are set even when blending is turned off. They mix source times alpha with
    // target times the rest: alpha 0.25 gives a quarter new and three quarters old.
    SetState(RenderState::SrcBlend, d3d::Blend::SrcAlpha, __LINE__);
    SetState(RenderState::DestBlend, d3d::Blend::InvSrcAlpha, __LINE__);
}

void Graphics::SetAlphaTest(bool on)
{
    SetState(RenderState::AlphaTestEnable, on, __LINE__);
}

void Graphics::SetAlphaTestRef(bool on, int ref)
{
    SetState(RenderState::AlphaTestEnable, on, __LINE__);
    SetState(RenderState::AlphaRef, uint32_t(ref), __LINE__);
    // GreaterEqual keeps the reference itself: with 128, alpha 128 to 255 is drawn and 127 is not.
    SetState(RenderState::AlphaFunc, d3d::Cmp::GreaterEqual, __LINE__);
}

void Graphics::SetFogEnable(bool on)
{
    SetState(RenderState::FogEnable, on, __LINE__);
}

void Graphics::SetFog(bool enable, Color colour, const FogMode& mode, float start, float end, float density)
{
    SetState(RenderState::FogEnable, enable, __LINE__);
    SetState(RenderState::FogColor, colour.argb, __LINE__);
    SetState(RenderState::FogVertexMode, mode.GetValue(), __LINE__);
    // Linear fog reads the start and end distances, the other modes read the density; the values
    // not used keep what the device had.
    if (mode == FogMode::Linear)
    {
        SetState(RenderState::FogStart, Bits(start), __LINE__);
        SetState(RenderState::FogEnd, Bits(end), __LINE__);
    }
    else
    {
        SetState(RenderState::FogDensity, Bits(density), __LINE__);
    }
}

void Graphics::SetColorWriteEnable(uint32_t mask)
{
    SetState(RenderState::ColorWriteEnable, mask, __LINE__);
}

void Graphics::SetAmbient(Color colour)
{
    SetState(RenderState::Ambient, colour.argb, __LINE__);
}

void Graphics::SetZBias(int bias)
{
    // Direct3D 8 takes a bias from 0 to 16; a negative one would turn into a huge unsigned number.
    SetState(RenderState::ZBias, uint32_t(bias), __LINE__);
}

void Graphics::SetFillMode(const FillMode& mode)
{
    SetState(RenderState::FillMode, mode.value, __LINE__);
}

void Graphics::SetCullMode(const CullMode& mode)
{
    SetState(RenderState::CullMode, mode.value, __LINE__);
}

void Graphics::SetDefaultCullMode()
{
    SetCullMode(CullMode::CCW);
}

void Graphics::SetShadeMode(const ShadeMode& mode)
{
    SetState(RenderState::ShadeMode, mode.value, __LINE__);
}

void Graphics::SetPointSize(float size)
{
    // The limit comes from the capabilities read in Create, so this setter must not run before
    // that.
    if (size > caps.maxPointSize)
        size = caps.maxPointSize;
    SetState(RenderState::PointSize, Bits(size), __LINE__);
}

void Graphics::SetTextureFilter(int stage, const TextureFilter& filter)
{
    SetStageState(stage, TextureStageState::MinFilter, filter.value, __LINE__);
    SetStageState(stage, TextureStageState::MagFilter, filter.value, __LINE__);
    // No mip filter means that only the largest level of a texture is sampled.
    SetStageState(stage, TextureStageState::MipFilter, TextureFilter::None.value, __LINE__);
}

void Graphics::SetTextureAddress(int stage, const TextureAddress& address)
{
    SetStageState(stage, TextureStageState::AddressU, address.value, __LINE__);
    SetStageState(stage, TextureStageState::AddressV, address.value, __LINE__);
}

void Graphics::SetTextureStageOps(int stage, const TextureOp& colour, const TextureOp& alpha)
{
    struct Slots
    {
        TextureStageState op, arg1, arg2;
    };
    const Slots colourSlots{TextureStageState::ColorOp, TextureStageState::ColorArg1,
                            TextureStageState::ColorArg2};
    const Slots alphaSlots{TextureStageState::AlphaOp, TextureStageState::AlphaArg1,
                           TextureStageState::AlphaArg2};
    auto apply = [&](const TextureOp& op, const Slots& slots)
    {
        // Both select operations map to SelectArg1 and differ only in what the first argument
        // names. The second argument keeps its old value, which SelectArg1 does not read.
        if (op == TextureOp::SelectTexture || op == TextureOp::SelectCurrent)
        {
            SetStageState(stage, slots.op, d3d::TextureOp::SelectArg1, __LINE__);
            SetStageState(stage, slots.arg1,
                          op == TextureOp::SelectTexture ? d3d::TextureArg::Texture
                                                         : d3d::TextureArg::Current,
                          __LINE__);
        }
        else
        {
            SetStageState(stage, slots.op, op.GetValue(), __LINE__);
            // Other operations combine the texture, as first argument, with the result of the
            // stage before. The order matters where the operation is not symmetric, as in a
            // subtraction.
            SetStageState(stage, slots.arg1, d3d::TextureArg::Texture, __LINE__);
            SetStageState(stage, slots.arg2, d3d::TextureArg::Current, __LINE__);
        }
    };
    apply(colour, colourSlots);
    apply(alpha, alphaSlots);
}

void Graphics::SetTexture(int stage, Texture* texture)
{
    if (recording)
    {
        // A null is ignored while recording, so code that unbinds its texture after drawing does
        // not wipe it from the recorded item.
        if (texture != nullptr && currentItem != nullptr)
        {
            // A texture no handle holds is recorded without a reference: its owner keeps it.
            TextureRef held = texture->weak_from_this().lock();
            // Sharing an empty owner gives a handle that points at the texture but counts no
            // reference, so the texture must live until the item is done with it.
            if (!held)
                held = TextureRef(TextureRef(), texture);
            (stage == 0 ? currentItem->texture0 : currentItem->texture1) = std::move(held);
        }
        return;
    }
    Check(device->SetTexture(uint32_t(stage), texture != nullptr ? texture->GetDeviceTexture() : nullptr),
          "Graphics", __LINE__);
}

void Graphics::SetTexture(int stage, const TextureRef& texture)
{
    // A null handle, or the lack of a current item, falls through to the pointer overload, which
    // then does nothing while recording.
    if (recording && texture != nullptr && currentItem != nullptr)
    {
        (stage == 0 ? currentItem->texture0 : currentItem->texture1) = texture;
        return;
    }
    SetTexture(stage, texture.get());
}

void Graphics::SetDefaultStates()
{
    SetDefaultMaterial();
    SetDefaultCullMode();
    // The test is off, but the reference and comparison are ready for a later SetAlphaTest(true).
    SetAlphaTestRef(false, 128);
    SetSpecular(false);
    SetTextureFilter(0, TextureFilter::Linear);
    SetTextureFilter(1, TextureFilter::Linear);
    SetTextureAddress(0, TextureAddress::Clamp);
    SetTextureAddress(1, TextureAddress::Clamp);
}

// ---- system fonts

platform::d3dx::FontCache* Graphics::GetFontCache()
{
    if (!device)
        return nullptr;
    // Made on first use and owned here. Callers should ask again each time, since Release and a
    // new device creation destroy the cache.
    if (!fontCache)
        fontCache = std::make_unique<platform::d3dx::FontCache>(*device);
    return fontCache.get();
}

// ---- buffers

VertexBufferPool* Graphics::GetVertexPool(int mode, const VertexFormat& format, int count, bool writeOnly,
                                          bool dynamic, bool systemMemory)
{
    // The key takes the format's address, so the VertexFormat must outlive the pool.
    const VertexPoolKey key{mode, &format, count, writeOnly, dynamic, systemMemory};
    if (VertexBufferPool** found = vertexPools.Find(key))
        return *found;
    // Made on the first request for a combination and then shared. It stays owned here, so the
    // returned pointer is valid only until DeletePools runs.
    VertexBufferPool* pool = new VertexBufferPool(*this, key);
    vertexPools.Set(key, pool);
    return pool;
}

IndexBufferPool* Graphics::GetIndexPool(int mode, bool is16, int count)
{
    const IndexPoolKey key{mode, is16, count};
    if (IndexBufferPool** found = indexPools.Find(key))
        return *found;
    IndexBufferPool* pool = new IndexBufferPool(*this, key);
    indexPools.Set(key, pool);
    return pool;
}

void Graphics::DrawUserPrimitives(const PrimitiveDesc& desc, int primitiveCount, const void* vertices,
                                  const VertexFormat& format)
{
    Check(device->SetVertexShader(format.fvf), "RenderBuffers", __LINE__);
    // The vertices are read from the caller's memory during the call. Direct3D unbinds vertex
    // stream 0 afterwards, so a later draw from a buffer must bind its stream again.
    Check(device->DrawPrimitiveUP(desc.type, uint32_t(primitiveCount), vertices, uint32_t(format.stride)),
          "RenderBuffers", __LINE__);
}

void Graphics::DrawIndexedUserPrimitives(const PrimitiveDesc& desc, int primitiveCount,
                                         const uint16_t* indices, const void* vertices,
                                         const VertexFormat& format)
{
    // The vertices the indices reach, not the index count: the caller's array holds no more.
    const int indexCount = desc.CountVertices(primitiveCount);
    int vertexCount = 0;
    for (int i = 0; i < indexCount; ++i)
    {
        // Indices 0, 1, 2, 2, 1, 3 give 4 vertices, though there are 6 indices. The sum is
        // computed as int, so index 65535 gives 65536 without wrapping.
        if (indices[i] + 1 > vertexCount)
            vertexCount = indices[i] + 1;
    }
    Check(device->SetVertexShader(format.fvf), "RenderBuffers", __LINE__);
    Check(device->DrawIndexedPrimitiveUP(desc.type, 0, uint32_t(vertexCount), uint32_t(primitiveCount),
                                         indices, d3d::Format::Index16, vertices, uint32_t(format.stride)),
          "RenderBuffers", __LINE__);
}

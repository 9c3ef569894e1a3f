// The OpenGL driver: adapter queries, format checks and device creation.
#include "platform/d3d/DefaultDriver.h"
#include "platform/d3d/GlInternal.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace platform::d3d
{

namespace
{

// Memory queries of the two vendor extensions (values in kilobytes).
constexpr GLenum kNvxDedicatedVidmem = 0x9047;
constexpr GLenum kNvxTotalAvailableMemory = 0x9048;
constexpr GLenum kNvxCurrentAvailableVidmem = 0x9049;
constexpr GLenum kAtiVboFreeMemory = 0x87FB;
constexpr GLenum kAtiTextureFreeMemory = 0x87FC;
constexpr GLenum kAtiRenderbufferFreeMemory = 0x87FD;

// A core profile no longer gives the extensions as one string, so they are asked for one by one.
// The whole name is compared, so a longer name that starts the same does not match.
bool HasExtension(const char* name)
{
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i)
    {
        const auto* e = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
        if (e && std::strcmp(e, name) == 0)
            return true;
    }
    return false;
}

// Gives an empty string when GL has no answer, since a std::string must not be built from null.
std::string ContextString(GLenum name)
{
    const auto* text = reinterpret_cast<const char*>(glGetString(name));
    return text ? std::string(text) : std::string();
}

// A negative value would turn into a huge one in the conversion to unsigned, so it counts as 0.
uint32_t Positive(GLint value)
{
    return value > 0 ? static_cast<uint32_t>(value) : 0;
}

// Widened before the shift: 8388608 kilobytes are 8589934592 bytes, which 32 bits cannot hold.
uint64_t Kilobytes(GLint value)
{
    return static_cast<uint64_t>(Positive(value)) << 10;
}

// The digits at `p` (moved past them), held below 2^31.
uint32_t TakeNumber(const char*& p)
{
    uint32_t v = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        v = std::min<uint32_t>(v * 10 + static_cast<uint32_t>(*p - '0'), 0x7FFFFFFF);
    return v;
}

// The first "a.b" at or after `p`.
bool FindDottedNumber(const char* p, uint32_t& major, uint32_t& minor)
{
    for (; *p; ++p)
    {
        // A number is tried only at its first digit, so "12.3" cannot be read again as "2.3". This
        // looks at the character before `p`, so the caller must provide one whenever `p` starts on
        // a digit.
        if (*p < '0' || *p > '9' || (p[-1] >= '0' && p[-1] <= '9'))
            continue;
        const char* q = p;
        uint32_t a = TakeNumber(q);
        // A number without a dot and a digit after it is passed over: in "22 3.6" the 22 is
        // skipped and 3 and 6 are returned. On failure major and minor stay as they were.
        if (*q == '.' && q[1] >= '0' && q[1] <= '9')
        {
            ++q;
            major = a;
            minor = TakeNumber(q);
            return true;
        }
    }
    return false;
}

} // namespace

void ParseDriverVersion(const char* version, uint32_t& major, uint32_t& minor)
{
    major = minor = 0;
    if (!version)
        return;
    // "<gl major>.<gl minor>[.<release>] <vendor part>"; the blank before the first character
    // lets FindDottedNumber look one back everywhere.
    std::string text = std::string(" ") + version;
    // The search starts at 1 to pass the added blank. "4.5 (Core Profile) Mesa 22.3.6" is searched
    // from after the 4.5 and gives 22 and 3; "3.3.0" has no blank of its own, so the fallback
    // below gives 3 and 3.
    const size_t space = text.find(' ', 1);
    if (space != std::string::npos && FindDottedNumber(text.c_str() + space, major, minor))
        return;
    FindDottedNumber(text.c_str() + 1, major, minor);
}

// SDL keeps these settings for windows and contexts made later. GlDevice::Create and WithContext
// both use them, so the context that is probed is of the same kind as a device's.
void SetContextAttributes()
{
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
}

// Needs a current context. It copies everything out of GL, so the result can outlive that context,
// as Probe requires.
GlContextInfo ReadContextInfo()
{
    GlContextInfo info;
    AdapterIdentifier& id = info.identifier;
    id.description = ContextString(GL_RENDERER);
    id.driver = ContextString(GL_VENDOR);
    const std::string version = ContextString(GL_VERSION);
    ParseDriverVersion(version.c_str(), id.driverVersionHigh, id.driverVersionLow);

    // What the emulation does is ours to state; the limits of the context are read from it,
    // and those GL does not tell (guard band, largest w, texture repeat, primitive and index
    // counts) stay 0.
    Caps& c = info.caps;
    // Starts from the common defaults; the lines below then replace those that depend on the
    // context or do not hold for it.
    c = DefaultCaps();
    c.caps = 0; // no scanline is read
    GLint size = 0, units = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
    glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &units);
    const uint32_t side = std::min(Positive(size), MaxSurfaceSide);
    c.maxTextureWidth = c.maxTextureHeight = side;
    // Any side up to the largest goes with any other, so the largest is also the aspect ratio.
    c.maxTextureAspectRatio = side;
    c.maxTextureRepeat = 0;
    c.maxVolumeExtent = 0; // no volume textures
    c.maxAnisotropy = 0;   // filtering stops at linear
    c.maxVertexW = 0.0f;
    c.guardBandLeft = c.guardBandTop = c.guardBandRight = c.guardBandBottom = 0.0f;
    c.maxSimultaneousTextures = std::min(MaxSampledStages, Positive(units));
    GLfloat pointSizes[2] = {0.0f, 0.0f};
    glGetFloatv(GL_POINT_SIZE_RANGE, pointSizes);
    // GL answers with the smallest and the largest size, in that order.
    c.maxPointSize = std::max(pointSizes[1], 0.0f);
    c.maxPrimitiveCount = 0;
    c.maxVertexIndex = 0;
    return info;
}

// Each entry holds the free bytes, then the total. The result is empty when the context has
// neither extension, which the callers turn into NotAvailable.
std::vector<VideoMemory> ReadVideoMemory()
{
    std::vector<VideoMemory> memory;
    if (HasExtension("GL_NVX_gpu_memory_info"))
    {
        GLint dedicated = 0, total = 0, available = 0;
        glGetIntegerv(kNvxDedicatedVidmem, &dedicated);
        glGetIntegerv(kNvxTotalAvailableMemory, &total);
        glGetIntegerv(kNvxCurrentAvailableVidmem, &available);
        // The adapter's own memory, and all it may use; both with what is free of its own.
        memory.push_back({Kilobytes(available), Kilobytes(dedicated)});
        memory.push_back({Kilobytes(available), Kilobytes(total)});
    }
    else if (HasExtension("GL_ATI_meminfo"))
    {
        // Free memory of each pool, with no total: the totals stay unknown (0).
        for (GLenum pool : {kAtiVboFreeMemory, kAtiTextureFreeMemory, kAtiRenderbufferFreeMemory})
        {
            // This query writes four values, so a single integer would be overrun. Only the first,
            // the pool's total free memory, is used.
            GLint values[4] = {0, 0, 0, 0};
            glGetIntegerv(pool, values);
            memory.push_back({Kilobytes(values[0]), 0});
        }
    }
    return memory;
}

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
    // SDL gives 0 for an unknown rate; that, and anything from 1000 up, becomes 60.
    mode.refreshRate =
        dm.refresh_rate > 0 && dm.refresh_rate < 1000 ? static_cast<uint32_t>(dm.refresh_rate) : 60;
    // Only a 16-bit desktop is reported as R5G6B5. SDL counts 24 bits for RGB888, so the test is
    // for 16, and everything else becomes X8R8G8B8.
    mode.format = SDL_BITSPERPIXEL(dm.format) == 16 ? Format::R5G6B5 : Format::X8R8G8B8;
    return true;
}

GlDriver::GlDriver(bool headless)
{
    // The hint has an effect only if it is set before the video subsystem starts. A running
    // subsystem, a chosen driver or a display in the environment takes precedence.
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

// A context that is already current is used and left as it is. Otherwise a hidden window and a
// context live just for the call, so `read` must copy out what it wants to keep. The result tells
// whether `read` has run.
template <class Read> bool GlDriver::WithContext(Read read)
{
    if (!videoReady)
        return false;
    if (SDL_GL_GetCurrentContext())
    {
        read();
        return true;
    }
    SetContextAttributes();
    SDL_Window* window = SDL_CreateWindow("", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 1, 1,
                                          SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!window)
        return false;
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (context)
    {
        read();
        // SDL_GL_CreateContext made the context current, so it is released before it is deleted.
        SDL_GL_MakeCurrent(window, nullptr);
        SDL_GL_DeleteContext(context);
    }
    SDL_DestroyWindow(window);
    return context != nullptr;
}

// Only success is remembered, so a failed attempt is repeated on the next call. When this returns
// true, info is set.
bool GlDriver::Probe()
{
    if (!probed)
        probed = WithContext([this] { info = std::make_unique<GlContextInfo>(ReadContextInfo()); });
    return probed;
}

Result GlDriver::GetDeviceCaps(Caps& caps)
{
    if (!Probe())
        return Result::NotAvailable;
    caps = info->caps;
    return Result::Ok;
}

Result GlDriver::GetAdapterIdentifier(AdapterIdentifier& identifier)
{
    if (!Probe())
        return Result::NotAvailable;
    identifier = info->identifier;
    return Result::Ok;
}

Result GlDriver::GetVideoMemory(std::vector<VideoMemory>& memory)
{
    std::vector<VideoMemory> read;
    // The read has to run before the test for emptiness, which the order of || ensures. The
    // caller's vector is left alone on failure.
    if (!WithContext([&read] { read = ReadVideoMemory(); }) || read.empty())
        return Result::NotAvailable;
    memory = std::move(read);
    return Result::Ok;
}

static bool ColourBackBuffer(Format f)
{
    // 24-bit back buffers are refused, as modern adapters do, so full screen lands on 32 bits.
    return f == Format::X8R8G8B8 || f == Format::A8R8G8B8 || f == Format::R5G6B5 || f == Format::X1R5G5B5;
}

// The two formats are checked separately and need not match: a 32-bit back buffer on a 16-bit
// display passes.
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
    // Depth is looked at first, so a usage with both flags is judged as a depth surface. With
    // neither flag the format has to be one that textures support.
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

// The caller's old device is destroyed before the new one is made, and the pointer stays null on
// failure.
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


// Returns null when SDL's video cannot start, so the caller has to check.
std::unique_ptr<Driver> CreateDefaultDriver()
{
    auto gl = std::make_unique<GlDriver>(false);
    if (!gl->IsAvailable())
        return nullptr;
    return gl;
}

} // namespace platform::d3d

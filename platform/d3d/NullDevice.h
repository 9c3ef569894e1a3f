#pragma once
// A device with no output, for tests. It records every call with its
// arguments and, for every draw, the states in effect and the vertex and
// index data consumed. Its driver answers from a script the test fills in
// (display mode, accepted formats, failures for a number of tries, caps,
// cooperative-level answers, the reset result). Buffers and textures keep real
// memory; Clear fills the colour of the current target's viewport.

#include "platform/d3d/DeviceBase.h"

#include <deque>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace platform::d3d
{

struct NullCall
{
    std::string name;
    std::vector<uint64_t> args; // integers as they are, floats as their bits, objects as addresses
};

struct NullDraw
{
    size_t call = 0;  // index in the call log
    std::string name; // "DrawPrimitive", "DrawIndexedPrimitive", ...
    PrimitiveType type = PrimitiveType::TriangleList;
    uint32_t primitiveCount = 0;
    uint32_t fvf = 0;
    uint32_t stride = 0;
    bool indexed = false;
    std::vector<uint8_t> vertices; // the vertices the draw reaches, from `firstVertex` on
    uint32_t firstVertex = 0;
    std::vector<uint32_t> indices;   // the indices it consumes, in order (empty when not indexed)
    StateBlock state;                // states, transforms, lights, material and textures in effect
    const Surface* target = nullptr; // the render target drawn into

    uint32_t ElementCount() const;
    // The i-th vertex in draw order (index resolved).
    const uint8_t* Vertex(uint32_t i) const;
    Vector3 Position(uint32_t i) const;
    float Rhw(uint32_t i) const;
    uint32_t Diffuse(uint32_t i) const;
    uint32_t Specular(uint32_t i) const;
    Vector2 TexCoord(uint32_t i, uint32_t set = 0) const;
    uint32_t RenderState(d3d::RenderState s) const { return state.Render(s); }
};

// What the test scripts. Counts of failures are tries still to fail.
struct NullScript
{
    DisplayMode desktopMode{1024, 768, 60, Format::X8R8G8B8};
    int failDisplayMode = 0;
    int failDeviceCaps = 0;
    int failCreateDevice = 0;
    int failAdapterIdentifier = 0;
    int failVideoMemory = 0;
    Result failure = Result::NotAvailable; // what a scripted failure returns
    // Null: every colour format of the full-screen list and the desktop format work.
    std::function<bool(Format adapter, Format backBuffer, bool windowed)> deviceTypeAccepted;
    // Null: D24X8, D16 and D24S8 work with X8R8G8B8 and R5G6B5.
    std::function<bool(Format adapter, Format depth)> depthAccepted;
    Caps caps;
    AdapterIdentifier identifier{"null", "Null device", 0, 0, 0, 0};
    // An adapter of 64 MB, 48 MB of it free; empty: the driver cannot say.
    std::vector<VideoMemory> videoMemory{{48u << 20, 64u << 20}};
    // Answers of TestCooperativeLevel, taken one a call; when empty the device's own state answers.
    std::deque<Result> cooperativeAnswers;
    Result resetResult = Result::Ok;
    Result presentResult = Result::Ok;

    NullScript();
};

struct NullLog
{
    std::vector<NullCall> calls;
    std::vector<NullDraw> draws;

    void Add(std::string name, std::vector<uint64_t> args = {});
    size_t Count(const std::string& name) const;
    // The last call of that name, or null.
    const NullCall* Last(const std::string& name) const;
    void Clear();
};

class NullDevice : public DeviceBase
{
  public:
    // A device of its own script and log.
    explicit NullDevice(const PresentParameters& presentParameters = DefaultParameters());
    NullDevice(std::shared_ptr<NullScript> sharedScript, std::shared_ptr<NullLog> sharedLog,
               const PresentParameters& presentParameters, uint32_t flags);
    ~NullDevice() override;

    static PresentParameters DefaultParameters(); // 800 x 600 windowed, X8R8G8B8, D16

    NullScript& Script() { return *script; }
    NullLog& Log() { return *log; }
    const std::vector<NullDraw>& Draws() const { return log->draws; }
    uint32_t BehaviourFlags() const { return behaviourFlags; }
    uint32_t FramesPresented() const { return frames; }
    // Off: the device logs no call and no draw, and so costs what its checks cost (benchmarks).
    void SetRecording(bool on) { recording = on; }

    Result TestCooperativeLevel() override;
    Result Reset(const PresentParameters& newParameters) override;
    Result Present() override;
    Result BeginScene() override;
    Result EndScene() override;
    Result Clear(uint32_t rectCount, const Rect* rects, uint32_t flags, uint32_t color, float z,
                 uint32_t stencil) override;
    Result GetDeviceCaps(Caps& caps) const override;
    Result GetDisplayMode(DisplayMode& mode) const override;

    Result CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, Pool pool,
                              std::shared_ptr<VertexBuffer>& buffer) override;
    Result CreateIndexBuffer(uint32_t length, uint32_t usage, Format format, Pool pool,
                             std::shared_ptr<IndexBuffer>& buffer) override;
    Result CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, Format format,
                         Pool pool, std::shared_ptr<Texture>& texture) override;
    Result CreateDepthStencilSurface(uint32_t width, uint32_t height, Format format,
                                     std::shared_ptr<Surface>& surface) override;
    Result CreateRenderTarget(uint32_t width, uint32_t height, Format format,
                              std::shared_ptr<Surface>& surface) override;
    Result SetRenderTarget(const std::shared_ptr<Surface>& renderTarget,
                           const std::shared_ptr<Surface>& depthStencil) override;

    Result SetTransform(TransformType type, const Matrix& matrix) override;
    Result MultiplyTransform(TransformType type, const Matrix& matrix) override;
    Result SetViewport(const Viewport& viewport) override;
    Result SetMaterial(const Material& material) override;
    Result SetLight(uint32_t index, const Light& light) override;
    Result LightEnable(uint32_t index, bool enable) override;
    Result SetRenderState(d3d::RenderState renderState, uint32_t value) override;
    Result SetTextureStageState(uint32_t stage, TextureStageState stageState, uint32_t value) override;
    Result SetTexture(uint32_t stage, const std::shared_ptr<Texture>& texture) override;
    Result SetStreamSource(uint32_t stream, const std::shared_ptr<VertexBuffer>& buffer,
                           uint32_t stride) override;
    Result SetVertexShader(uint32_t fvf) override;
    Result SetIndices(const std::shared_ptr<IndexBuffer>& buffer, uint32_t baseVertex) override;
    Result DrawPrimitive(PrimitiveType type, uint32_t startVertex, uint32_t primitiveCount) override;
    Result DrawIndexedPrimitive(PrimitiveType type, uint32_t minIndex, uint32_t vertexCount,
                                uint32_t startIndex, uint32_t primitiveCount) override;
    Result DrawPrimitiveUP(PrimitiveType type, uint32_t primitiveCount, const void* vertices,
                           uint32_t stride) override;
    Result DrawIndexedPrimitiveUP(PrimitiveType type, uint32_t minIndex, uint32_t vertexCount,
                                  uint32_t primitiveCount, const void* indices, Format indexFormat,
                                  const void* vertices, uint32_t stride) override;

  protected:
    Result ResetTargets(const PresentParameters& presentParameters) override;
    Result ExecuteDraw(const DrawCall& call) override;

  private:
    Result Record(const char* name, std::initializer_list<uint64_t> args, Result r);
    Result Record(const char* name, std::vector<uint64_t>&& args, Result r);
    void CreateTargets(const PresentParameters& presentParameters);

    std::shared_ptr<NullScript> script;
    std::shared_ptr<NullLog> log;
    uint32_t behaviourFlags = 0;
    uint32_t frames = 0;
    const char* pendingDraw = "";
    bool recording = true;
};

class NullDriver : public Driver
{
  public:
    NullDriver();
    NullScript& Script() { return *script; }
    NullLog& Log() { return *log; }
    std::shared_ptr<NullScript> SharedScript() const { return script; }
    std::shared_ptr<NullLog> SharedLog() const { return log; }

    Result GetAdapterDisplayMode(DisplayMode& mode) override;
    Result GetDeviceCaps(Caps& caps) override;
    Result GetAdapterIdentifier(AdapterIdentifier& identifier) override;
    Result GetVideoMemory(std::vector<VideoMemory>& memory) override;
    Result CheckDeviceType(Format displayFormat, Format backBufferFormat, bool windowed) override;
    Result CheckDeviceFormat(Format adapterFormat, uint32_t usage, ResourceType type, Format format) override;
    Result CreateDevice(uint32_t behaviourFlags, const PresentParameters& parameters,
                        std::unique_ptr<Device>& device) override;

  private:
    std::shared_ptr<NullScript> script;
    std::shared_ptr<NullLog> log;
};

} // namespace platform::d3d

#pragma once
// What both devices share: the state block with its defaults, validation of
// every call, the lost/reset state machine, tracking of DEFAULT-pool objects
// for reset, and the gathering of what a draw consumes. A device supplies its
// resources, targets, clear, present and the execution of a draw.

#include "platform/d3d/Device.h"
#include "platform/d3d/Formats.h"
#include "platform/d3d/Resources.h"

#include <array>
#include <memory>
#include <vector>

namespace platform::d3d
{

struct StateBlock
{
    std::array<uint32_t, RenderStateCount> render{};
    std::array<std::array<uint32_t, StageStateCount>, MaxTextureStages> stage{};
    Matrix view, projection;
    std::array<Matrix, 4> world; // World and the blend matrices 1 to 3
    std::array<Matrix, MaxTextureStages> texture;
    Viewport viewport;
    Material material;
    std::array<Light, MaxLights> lights;
    std::array<bool, MaxLights> lightEnabled{};
    std::array<std::shared_ptr<Texture>, MaxTextureStages> textures;
    std::shared_ptr<VertexBuffer> stream;
    uint32_t streamStride = 0;
    std::shared_ptr<IndexBuffer> indices;
    uint32_t baseVertex = 0;
    uint32_t fvf = 0;

    // The state after creation and after every reset, for a target of width x height.
    void SetDefaults(bool autoDepth, uint32_t width, uint32_t height);
    float RenderFloat(RenderState s) const;
    uint32_t Render(RenderState s) const { return render[static_cast<uint32_t>(s)]; }
    uint32_t Stage(uint32_t index, TextureStageState s) const { return stage[index][static_cast<uint32_t>(s)]; }
};

// The largest side of a texture, render target or depth surface either device makes.
constexpr uint32_t MaxSurfaceSide = 8192;

// Plausible caps of a hardware adapter (both devices start from these).
Caps DefaultCaps();

// What creation and reset accept: a sane size, a depth format, a window's presentation interval.
bool ValidPresentParameters(const PresentParameters& parameters);
// The i-th entry of an array of 16-bit or 32-bit indices.
uint32_t ReadIndex(const uint8_t* indices, bool index32, uint32_t i);
uint32_t FloatBits(float f);
float BitsFloat(uint32_t bits);

// Everything a draw reads, resolved and checked.
struct DrawCall
{
    PrimitiveType type = PrimitiveType::TriangleList;
    uint32_t primitiveCount = 0;
    uint32_t elementCount = 0; // vertices (or indices) the primitives consume
    uint32_t fvf = 0;
    FvfLayout layout;
    uint32_t stride = 0;
    // Vertex 0 of the draw's addressing: stream start + base vertex (indexed) or + start vertex.
    const uint8_t* vertices = nullptr;
    uint32_t vertexCount = 0;         // vertices readable from `vertices`
    const uint8_t* indices = nullptr; // null: not indexed
    bool index32 = false;
    bool user = false; // from user memory
    VertexBuffer* stream = nullptr;
    uint32_t streamOffset = 0; // bytes from the stream buffer's start to `vertices`
    IndexBuffer* indexBuffer = nullptr;
    uint32_t indexOffset = 0; // bytes from the index buffer's start to `indices`
    // Indexed draws: the lowest index and the count of vertices up to the highest (the declared
    // range of the call is replaced by the one the indices really reach).
    uint32_t minIndex = 0;
    uint32_t rangeCount = 0;
    bool consecutive = false; // the indices are minIndex, minIndex + 1, ... in order
};

class DeviceBase : public Device
{
  public:
    DeviceBase();
    ~DeviceBase() override;

    // Test hook: while forced, the device reports lost (not resettable); once lifted it
    // reports resettable until a reset.
    void ForceDeviceLoss(bool lost);
    bool IsInScene() const { return inScene; }
    const StateBlock& State() const { return state; }

    Result TestCooperativeLevel() override;
    Result Reset(const PresentParameters& newParameters) override;
    Result BeginScene() override;
    Result EndScene() override;
    PresentParameters GetPresentParameters() const override { return parameters; }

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

    Result GetBackBuffer(std::shared_ptr<Surface>& surface) override;
    Result GetRenderTarget(std::shared_ptr<Surface>& surface) override;
    Result GetDepthStencilSurface(std::shared_ptr<Surface>& surface) override;
    Result SetRenderTarget(const std::shared_ptr<Surface>& renderTarget,
                           const std::shared_ptr<Surface>& depthStencil) override;

    Result SetTransform(TransformType type, const Matrix& matrix) override;
    Result GetTransform(TransformType type, Matrix& matrix) const override;
    Result MultiplyTransform(TransformType type, const Matrix& matrix) override;
    Result SetViewport(const Viewport& viewport) override;
    Result GetViewport(Viewport& viewport) const override;
    Result SetMaterial(const Material& material) override;
    Result GetMaterial(Material& material) const override;
    Result SetLight(uint32_t index, const Light& light) override;
    Result GetLight(uint32_t index, Light& light) const override;
    Result LightEnable(uint32_t index, bool enable) override;
    Result GetLightEnable(uint32_t index, bool& enable) const override;

    Result SetRenderState(RenderState renderState, uint32_t value) override;
    Result GetRenderState(RenderState renderState, uint32_t& value) const override;
    Result SetTextureStageState(uint32_t stage, TextureStageState stageState, uint32_t value) override;
    Result GetTextureStageState(uint32_t stage, TextureStageState stageState, uint32_t& value) const override;
    Result SetTexture(uint32_t stage, const std::shared_ptr<Texture>& texture) override;
    Result GetTexture(uint32_t stage, std::shared_ptr<Texture>& texture) const override;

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

    // Pointers of the live DEFAULT-pool objects (for tests and leak reports).
    size_t LiveDefaultPoolObjects() const;

  protected:
    enum class Loss
    {
        None,
        Lost,
        NotReset
    };

    // Called by the constructor of a device once its targets exist (and by Reset).
    void ApplyDefaults();
    // Drops every DEFAULT-pool object and unbinds everything.
    void DropDefaultPool();
    void Track(const std::shared_ptr<Droppable>& object);
    // Lets a device update the loss state from its window before it answers.
    virtual void PollLoss() {}
    // A reset after validation: the device rebuilds its back buffer and depth buffer.
    virtual Result ResetTargets(const PresentParameters& presentParameters) = 0;
    virtual Result ExecuteDraw(const DrawCall& call) = 0;
    // Resource factories of the device's own kinds.
    virtual std::shared_ptr<CpuVertexBuffer> MakeVertexBuffer(const VertexBufferDesc& desc);
    virtual std::shared_ptr<CpuIndexBuffer> MakeIndexBuffer(const IndexBufferDesc& desc);
    virtual std::shared_ptr<CpuTexture> MakeTexture(uint32_t width, uint32_t height, uint32_t levels,
                                                    uint32_t usage, Format format, Pool pool);
    virtual std::shared_ptr<CpuSurface> MakeSurface(const SurfaceDesc& desc);

    // The size of the current render target.
    void TargetSize(uint32_t& width, uint32_t& height) const;
    Result Draw(DrawCall& call);
    bool StartCall(DrawCall& call, PrimitiveType type, uint32_t primitiveCount, uint32_t stride) const;
    Result DrawUser(DrawCall& call);

    StateBlock state;
    PresentParameters parameters;
    std::shared_ptr<Surface> backBuffer, autoDepth;
    std::shared_ptr<Surface> target, depth;
    std::vector<std::weak_ptr<Droppable>> defaultPool;
    Loss loss = Loss::None;
    bool forcedLoss = false;
    bool inScene = false;
    // Raised by every change that reaches shader constants or fixed GL state (not by binds).
    uint64_t stateSerial = 1;
};

} // namespace platform::d3d

#pragma once
// What the parts of the OpenGL device share: GL names of our formats and
// states, the GL-side state of a device (GlDevice::Impl), the resource kinds it
// makes, and the queue of draws that go to GL as one call. Only the device's
// own sources (platform/d3d/Gl*.cpp) include this.

#include "platform/d3d/GlDevice.h"
#include "platform/d3d/GlShaderGen.h"

#include <SDL2/SDL.h>
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <array>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

namespace platform::d3d
{

// ---- formats and state values (GlFormats.cpp) ----

struct GlFormat
{
    GLenum internal = 0, format = 0, type = 0;
    bool alphaOne = false;  // X formats: alpha reads 1
    bool alphaOnly = false; // A8: colour reads 0
    bool decode = false;    // block-compressed: decoded on the CPU
    uint32_t alignment = 4;
};

GlFormat GlFormatOf(Format format);
GLenum DepthInternal(Format format);
GLenum PrimitiveMode(PrimitiveType type);
GLenum CompareFunc(uint32_t compare);
GLenum BlendFactor(uint32_t blend);
GLenum StencilOperation(uint32_t op);
GLint AddressMode(uint32_t address);
ColorValue Unpack(uint32_t argb);

// Uploads and creation bind here, so the units of the stages keep their textures.
constexpr GLenum kScratchUnit = GL_TEXTURE0 + MaxSampledStages;
// The vertex attribute that carries the array layers of the stages (see GlShaderGen).
constexpr GLuint kLayerAttribute = 14;
// Textures up to this side share array storage unless the device is told otherwise: icons,
// many of one size drawn in turn, merge into few draws (a texture switch is dear on software
// renderers); backgrounds, atlases and targets measured no gain and keep a texture each.
constexpr uint32_t kDefaultSharedTextureSide = 128;

class GlTexture;

// Textures of one size, format and level count share the layers of an array texture,
// so drawing with another of them binds nothing new and draws can merge.
struct TexturePage
{
    GLuint id = 0;
    uint32_t width = 0, height = 0, levels = 0;
    Format format = Format::Unknown;
    std::vector<GlTexture*> layers; // null: free
};

// Floats of one light's uniforms: direction, position and cone (3 each); diffuse, specular,
// ambient and attenuation (4 each).
constexpr size_t kLightFloats = 3 * 3 + 4 * 4;

struct GlProgram
{
    GLuint id = 0;
    uint64_t uploaded = 0;
    GLint world = -1, view = -1, projection = -1, viewport = -1;
    GLint matDiffuse = -1, matAmbient = -1, matSpecular = -1, matEmissive = -1, matPower = -1, ambient = -1;
    GLint lightDirection = -1, lightDiffuse = -1, lightSpecular = -1, lightAmbient = -1;
    GLint lightPosition = -1, lightSpot = -1, lightAttenuation = -1;
    // The light uniforms last uploaded, so that only a change of the lights sends them again.
    std::array<float, MaxLights * kLightFloats> lights{};
    bool lightsUploaded = false;
    // The other uniforms as last sent (UploadUniforms lays them out).
    std::array<float, 134> values{};
    bool valuesUploaded = false;
    GLint fogParams = -1, pointSize = -1, textureFactor = -1, fogColor = -1, alphaRef = -1;
};

// The textures a draw samples: GL name, kind (ShaderStageKey::textured) and layer of each stage.
struct StageTextures
{
    GLuint names[MaxSampledStages] = {};
    uint8_t kinds[MaxSampledStages] = {};
    std::array<float, MaxSampledStages> layers{};
};

// Consecutive draws that share every state, target, buffer and texture binding, waiting
// to go to GL as one (multi-)draw. They may differ in the array layers they sample; the
// layers then go per vertex, which needs their vertex ranges to follow one another.
struct PendingDraws
{
    size_t count = 0;
    uint64_t serial = 0; // the state serial they were set up under
    GLenum mode = 0;
    bool elements = false; // drawn from the index buffer
    GLenum indexType = 0;
    GLuint vertices = 0, indices = 0;
    uint32_t fvf = 0, stride = 0;
    GLuint names[MaxSampledStages] = {};
    uint8_t kinds[MaxSampledStages] = {};
    bool layered = false;  // the layers differ between the draws
    bool disjoint = true;  // each draw's vertices lie past those of the draws before it
    uint32_t rangeEnd = 0; // the end of the highest vertex range
    // Per draw: first vertex (arrays) or base vertex (elements), element count, index offset,
    // the vertices it reaches [start, end) and its layers.
    std::vector<GLint> firsts;
    std::vector<GLsizei> counts;
    std::vector<const void*> offsets;
    std::vector<std::array<uint32_t, 2>> ranges;
    std::vector<std::array<float, MaxSampledStages>> layers;
};

// The fixed state GL holds, as this device last sent it, so that a draw sends only the
// groups that differ. Fields of a switched-off feature keep what GL still holds.
struct GlFixedState
{
    std::array<GLint, 4> viewport{};
    std::array<float, 2> depthRange{};
    uint32_t depthTest = 0, depthFunc = 0;
    uint32_t depthWrite = 0;
    uint32_t blend = 0, blendSrc = 0, blendDst = 0, blendEquation = 0;
    uint32_t cull = 0, cullFace = 0;
    uint32_t colourMask = 0; // ColorWrite bits
    uint32_t stencil = 0, stencilFunc = 0, stencilRef = 0, stencilReadMask = 0;
    uint32_t stencilFail = 0, stencilZFail = 0, stencilPass = 0, stencilWriteMask = 0;
    uint32_t fill = 0;
    uint32_t bias = 0;
    float biasUnits = 0.0f;
    uint32_t depthClamp = 0;

    GlFixedState() { Forget(); }
    // After anything that set GL state behind this record: every field unknown, so the next
    // draw sends all of it.
    void Forget();
};

// What a context tells of its adapter.
struct GlContextInfo
{
    AdapterIdentifier identifier;
    Caps caps;
};

struct GlDevice::Impl
{
    SDL_Window* window = nullptr;
    bool ownWindow = false;
    SDL_GLContext context = nullptr;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    GLuint vao = 0, userVertices = 0, userIndices = 0, layerBuffer = 0;
    size_t layerBufferSize = 0;
    std::vector<uint16_t> layerScratch;
    std::unordered_map<ShaderKey, GlProgram, ShaderKeyHash> programs;
    GlShaderStats stats;
    GlProgram* lastProgram = nullptr;
    ShaderKey lastKey{};
    bool haveLastKey = false;
    GLuint samplers[MaxSampledStages] = {};
    uint32_t samplerState[MaxSampledStages][6] = {};
    bool samplerKnown[MaxSampledStages] = {}; // samplerState holds what the sampler was given
    GlFixedState fixed;
    GLuint boundTextures[MaxSampledStages] = {};
    std::array<float, MaxSampledStages> constantLayers{-1, -1, -1, -1}; // the layer attribute's value
    std::map<std::pair<uint64_t, GLuint>, GLuint> fbos; // (colour texture << 8 | level, depth) -> framebuffer
    GLuint boundFbo = 0;
    const Surface* boundTarget = nullptr;
    const Surface* boundDepth = nullptr;
    uint64_t appliedSerial = 0;
    // Attribute setup last made: buffer, fvf, stride.
    GLuint attribBuffer = ~0u;
    uint32_t attribFvf = 0, attribStride = 0;
    GLuint boundElements = ~0u;
    GlContextInfo info;
    GLint maxTextureSize = 4096;
    GLint maxLayers = 256;
    uint32_t sharedTextureSide = kDefaultSharedTextureSide;
    bool hadFocus = false; // the full-screen window had the focus since the last reset
    std::vector<std::unique_ptr<TexturePage>> pages;
    PendingDraws pending;

    // Drops the framebuffers made with this colour texture, or with this depth renderbuffer.
    void ForgetTexture(GLuint texture);
    void ForgetRenderbuffer(GLuint renderbuffer);
    void ForgetBuffer(GLuint buffer);
    GLuint Framebuffer(GLuint colour, GLint level, GLuint depth, bool stencil);
    // Binds the target and depth buffer; false when they cannot be drawn into.
    bool BindTarget(const Surface* target, const Surface* depth);
    // Sends the waiting draws to GL (before anything that reads, changes or deletes what they use).
    void Flush();

  private:
    template <class Match> void ForgetFramebuffers(Match match);
};

// ---- buffers (GlBuffers.cpp) ----

// A buffer whose bytes are mirrored into a GL buffer object as they are unlocked.
template <class Base> class GlBuffer : public Base
{
  public:
    template <class Desc>
    GlBuffer(const Desc& description, GlDevice::Impl* owner) : Base(description), impl(owner), alive(owner->alive)
    {
        glGenBuffers(1, &id);
        glBindBuffer(GL_COPY_WRITE_BUFFER, id);
        glBufferData(GL_COPY_WRITE_BUFFER, description.size, this->data.data(), GL_DYNAMIC_DRAW);
    }
    ~GlBuffer() override { Release(); }
    GLuint id = 0;

  protected:
    void OnUnlock(uint32_t offset, uint32_t size, uint32_t flags) override
    {
        if (!*alive)
            return;
        // Waiting draws read the bytes they were given.
        impl->Flush();
        const auto& bytes = this->data;
        glBindBuffer(GL_COPY_WRITE_BUFFER, id);
        // A discard orphans the storage; our copy keeps the contents, so all of it goes up again.
        if ((flags & LockFlag::Discard) || size == bytes.size())
            glBufferData(GL_COPY_WRITE_BUFFER, bytes.size(), bytes.data(), GL_DYNAMIC_DRAW);
        else
            glBufferSubData(GL_COPY_WRITE_BUFFER, offset, size, bytes.data() + offset);
    }
    void OnDrop() override { Release(); }

  private:
    void Release()
    {
        if (id && *alive)
        {
            impl->ForgetBuffer(id);
            glDeleteBuffers(1, &id);
        }
        id = 0;
    }
    GlDevice::Impl* impl;
    std::shared_ptr<bool> alive;
};

using GlVertexBuffer = GlBuffer<CpuVertexBuffer>;
using GlIndexBuffer = GlBuffer<CpuIndexBuffer>;

// Points the vertex attributes at a buffer of this layout and stride (bound to GL_ARRAY_BUFFER).
void SetupAttributes(const FvfLayout& layout, uint32_t stride);

// ---- textures and targets (GlTextures.cpp) ----

class GlTexture : public CpuTexture
{
  public:
    GlTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, Format format, Pool pool,
              GlDevice::Impl* owner);
    ~GlTexture() override { Release(); }

    // What a stage binds: the texture (2D) or the array page and the layer.
    GLuint Name() const { return page ? page->id : id; }
    bool Arrayed() const { return page != nullptr; }
    uint32_t Layer() const { return layer; }
    GLuint id = 0;               // a texture of its own
    TexturePage* page = nullptr; // or a layer of a shared array
    uint32_t layer = 0;

    // Sends every level to GL (after the page moved to a bigger array, and at creation).
    void UploadAll();

  protected:
    void OnLock(uint32_t level, uint32_t flags) override;
    void OnUnlock(uint32_t level, uint32_t flags) override;
    void OnDrop() override { Release(); }

  private:
    void AcquireLayer();
    void Release();
    GlDevice::Impl* impl;
    std::shared_ptr<bool> alive;
};

// A standalone surface: a colour texture (back buffer, render target) or a depth renderbuffer.
class GlSurface : public CpuSurface
{
  public:
    GlSurface(const SurfaceDesc& desc, GlDevice::Impl* owner);
    ~GlSurface() override { Release(); }
    GLuint colour = 0, depth = 0;

  protected:
    void OnLock(uint32_t flags) override;
    void OnUnlock(uint32_t flags) override;
    void OnDrop() override { Release(); }

  private:
    void Release();
    GlDevice::Impl* impl;
    std::shared_ptr<bool> alive;
};

// The colour attachment of a target surface.
bool ColourOf(const Surface* surface, GLuint& texture, GLint& level);
GLuint DepthOf(const Surface* surface);
// Our texture behind a stage's texture, when it can be sampled.
const GlTexture* TextureOf(const Texture* texture);

// ---- programs and uniforms (GlPrograms.cpp) ----

GlProgram BuildProgram(const ShaderKey& key);
// The program of a key, made on first use and made current.
GlProgram* UseProgram(GlDevice::Impl& impl, const ShaderKey& key);
void UploadUniforms(GlProgram& program, const StateBlock& state, GlShaderStats& stats);

// ---- fixed state (GlFixedState.cpp) ----

// Viewport, depth, blend, cull, colour mask, stencil, fill and depth bias: sends the groups
// that differ from impl.fixed, and counts them.
void ApplyFixedState(GlDevice::Impl& impl, const StateBlock& state);
// Depth clamping, for pre-transformed vertices (they carry their own depth).
void ApplyDepthClamp(GlDevice::Impl& impl, bool clamp);
// The masks a clear writes through: every colour channel, depth and stencil bits.
void OpenClearMasks(GlDevice::Impl& impl);
// Sets the sampler of a stage from its filter and address states when they changed.
void ApplySampler(GlDevice::Impl& impl, uint32_t stage, const StateBlock& state);
// Everything GL holds of the fixed state and the samplers is unknown (after a reset).
void ForgetFixedState(GlDevice::Impl& impl);

// ---- driver (GlDriver.cpp) ----

// The desktop's mode (a plain one where the video driver has no screen); false without video.
bool DesktopMode(DisplayMode& mode);

// The context every device and every adapter query asks for: OpenGL 3.3 core, double-buffered.
void SetContextAttributes();

// What the current context tells of its adapter.
GlContextInfo ReadContextInfo();
// The memory the current context reports (empty when it offers no memory query).
std::vector<VideoMemory> ReadVideoMemory();

} // namespace platform::d3d

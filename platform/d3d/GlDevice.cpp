#include "platform/d3d/GlDevice.h"

#include "platform/d3d/GlShaderGen.h"

#include <SDL2/SDL.h>
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <unordered_map>

namespace platform::d3d
{

namespace
{

struct GlFormat
{
    GLenum internal = 0, format = 0, type = 0;
    bool alphaOne = false;  // X formats: alpha reads 1
    bool alphaOnly = false; // A8: colour reads 0
    bool decode = false;    // block-compressed: decoded on the CPU
    uint32_t alignment = 4;
};

GlFormat GlFormatOf(Format f)
{
    GlFormat g;
    switch (f)
    {
    case Format::A8R8G8B8:
        g = {GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV};
        break;
    case Format::X8R8G8B8:
        g = {GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV};
        g.alphaOne = true;
        break;
    case Format::R8G8B8:
        g = {GL_RGB8, GL_BGR, GL_UNSIGNED_BYTE};
        g.alignment = 1;
        break;
    case Format::R5G6B5:
        g = {GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5};
        g.alignment = 2;
        break;
    case Format::X1R5G5B5:
    case Format::A1R5G5B5:
        g = {GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV};
        g.alphaOne = f == Format::X1R5G5B5;
        g.alignment = 2;
        break;
    case Format::A4R4G4B4:
    case Format::X4R4G4B4:
        g = {GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV};
        g.alphaOne = f == Format::X4R4G4B4;
        g.alignment = 2;
        break;
    case Format::R3G3B2:
        g = {GL_R3_G3_B2, GL_RGB, GL_UNSIGNED_BYTE_3_3_2};
        g.alignment = 1;
        break;
    case Format::A8:
        g = {GL_R8, GL_RED, GL_UNSIGNED_BYTE};
        g.alphaOnly = true;
        g.alignment = 1;
        break;
    default:
        if (IsCompressed(f))
        {
            g = {GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV};
            g.decode = true;
        }
        break;
    }
    return g;
}

GLenum DepthInternal(Format f)
{
    switch (f)
    {
    case Format::D16:
        return GL_DEPTH_COMPONENT16;
    case Format::D24X8:
        return GL_DEPTH_COMPONENT24;
    case Format::D32:
        return GL_DEPTH_COMPONENT32F;
    default:
        return GL_DEPTH24_STENCIL8;
    }
}

GLenum PrimitiveMode(PrimitiveType t)
{
    switch (t)
    {
    case PrimitiveType::PointList:
        return GL_POINTS;
    case PrimitiveType::LineList:
        return GL_LINES;
    case PrimitiveType::LineStrip:
        return GL_LINE_STRIP;
    case PrimitiveType::TriangleList:
        return GL_TRIANGLES;
    case PrimitiveType::TriangleStrip:
        return GL_TRIANGLE_STRIP;
    case PrimitiveType::TriangleFan:
        return GL_TRIANGLE_FAN;
    }
    return GL_TRIANGLES;
}

GLenum CompareFunc(uint32_t c)
{
    static const GLenum table[] = {GL_ALWAYS,  GL_NEVER,    GL_LESS,   GL_EQUAL, GL_LEQUAL,
                                   GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
    return c <= 8 ? table[c] : GL_ALWAYS;
}

GLenum BlendFactor(uint32_t b)
{
    switch (b)
    {
    case Blend::Zero:
        return GL_ZERO;
    case Blend::One:
        return GL_ONE;
    case Blend::SrcColor:
        return GL_SRC_COLOR;
    case Blend::InvSrcColor:
        return GL_ONE_MINUS_SRC_COLOR;
    case Blend::SrcAlpha:
    case Blend::BothSrcAlpha:
        return GL_SRC_ALPHA;
    case Blend::InvSrcAlpha:
    case Blend::BothInvSrcAlpha:
        return GL_ONE_MINUS_SRC_ALPHA;
    case Blend::DestAlpha:
        return GL_DST_ALPHA;
    case Blend::InvDestAlpha:
        return GL_ONE_MINUS_DST_ALPHA;
    case Blend::DestColor:
        return GL_DST_COLOR;
    case Blend::InvDestColor:
        return GL_ONE_MINUS_DST_COLOR;
    case Blend::SrcAlphaSat:
        return GL_SRC_ALPHA_SATURATE;
    default:
        return GL_ONE;
    }
}

GLenum StencilOperation(uint32_t op)
{
    switch (op)
    {
    case StencilOp::Zero:
        return GL_ZERO;
    case StencilOp::Replace:
        return GL_REPLACE;
    case StencilOp::IncrSat:
        return GL_INCR;
    case StencilOp::DecrSat:
        return GL_DECR;
    case StencilOp::Invert:
        return GL_INVERT;
    case StencilOp::Incr:
        return GL_INCR_WRAP;
    case StencilOp::Decr:
        return GL_DECR_WRAP;
    default:
        return GL_KEEP;
    }
}

GLint AddressMode(uint32_t a)
{
    switch (a)
    {
    case TextureAddress::Wrap:
        return GL_REPEAT;
    case TextureAddress::Mirror:
        return GL_MIRRORED_REPEAT;
    case TextureAddress::Border:
        return GL_CLAMP_TO_BORDER;
    default:
        return GL_CLAMP_TO_EDGE;
    }
}

ColorValue Unpack(uint32_t argb)
{
    return ColorValue{((argb >> 16) & 255) / 255.0f, ((argb >> 8) & 255) / 255.0f, (argb & 255) / 255.0f,
                      ((argb >> 24) & 255) / 255.0f};
}

// Uploads and creation bind here, so the units of the stages keep their textures.
constexpr GLenum kScratchUnit = GL_TEXTURE0 + MaxSampledStages;

// Colour storage of a render surface: always a 2D texture, so it can be sampled, read and blitted.
GLuint MakeColourTexture(uint32_t width, uint32_t height)
{
    GLuint tex = 0;
    glGenTextures(1, &tex);
    glActiveTexture(kScratchUnit);
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(width), static_cast<GLsizei>(height), 0,
                 GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    return tex;
}

} // namespace

namespace
{
class GlTexture;
}

// Textures of one size, format and level count share the layers of an array texture,
// so drawing with another of them binds nothing new (a texture bind is dear on software renderers).
struct TexturePage
{
    GLuint id = 0;
    uint32_t width = 0, height = 0, levels = 0;
    Format format = Format::Unknown;
    std::vector<GlTexture*> layers; // null: free
};

struct GlProgram
{
    GLuint id = 0;
    uint64_t uploaded = 0;
    GLint world = -1, view = -1, projection = -1, viewport = -1;
    GLint matDiffuse = -1, matAmbient = -1, matSpecular = -1, matEmissive = -1, matPower = -1, ambient = -1;
    GLint lightDirection = -1, lightDiffuse = -1, lightSpecular = -1, lightAmbient = -1;
    GLint fogParams = -1, pointSize = -1, textureFactor = -1, fogColor = -1, alphaRef = -1;
    GLint layer[MaxSampledStages] = {-1, -1, -1, -1};
    float layerValue[MaxSampledStages] = {-1, -1, -1, -1};
};

struct GlDevice::Impl
{
    SDL_Window* window = nullptr;
    bool ownWindow = false;
    SDL_GLContext context = nullptr;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    GLuint vao = 0, userVertices = 0, userIndices = 0;
    std::unordered_map<ShaderKey, GlProgram, ShaderKeyHash> programs;
    GlShaderStats stats;
    GlProgram* lastProgram = nullptr;
    ShaderKey lastKey{};
    bool haveLastKey = false;
    GLuint samplers[MaxSampledStages] = {};
    uint32_t samplerState[MaxSampledStages][6] = {};
    GLuint boundTextures[MaxSampledStages] = {};
    std::map<std::pair<uint64_t, GLuint>, GLuint> fbos; // (colour texture << 8 | level, depth) -> framebuffer
    GLuint boundFbo = 0;
    const Surface* boundTarget = nullptr;
    const Surface* boundDepth = nullptr;
    uint64_t appliedSerial = 0;
    // Attribute setup last made: buffer, fvf, stride.
    GLuint attribBuffer = ~0u;
    uint32_t attribFvf = 0, attribStride = 0;
    GLuint boundElements = ~0u;
    GLint maxTextureSize = 4096;
    GLint maxLayers = 256;
    bool hadFocus = false; // the full-screen window had the focus since the last reset
    std::vector<std::unique_ptr<TexturePage>> pages;

    void ForgetTexture(GLuint tex)
    {
        for (auto it = fbos.begin(); it != fbos.end();)
        {
            if ((it->first.first >> 8) == tex)
            {
                if (boundFbo == it->second)
                {
                    glBindFramebuffer(GL_FRAMEBUFFER, 0);
                    boundFbo = 0;
                    boundTarget = nullptr;
                }
                glDeleteFramebuffers(1, &it->second);
                it = fbos.erase(it);
            }
            else
                ++it;
        }
        for (GLuint& b : boundTextures)
            if (b == tex)
                b = 0;
    }
    void ForgetRenderbuffer(GLuint rb)
    {
        for (auto it = fbos.begin(); it != fbos.end();)
        {
            if (it->first.second == rb && rb != 0)
            {
                if (boundFbo == it->second)
                {
                    glBindFramebuffer(GL_FRAMEBUFFER, 0);
                    boundFbo = 0;
                    boundTarget = nullptr;
                }
                glDeleteFramebuffers(1, &it->second);
                it = fbos.erase(it);
            }
            else
                ++it;
        }
    }
    void ForgetBuffer(GLuint buffer)
    {
        if (attribBuffer == buffer)
            attribBuffer = ~0u;
        if (boundElements == buffer)
            boundElements = ~0u;
    }
    GLuint Framebuffer(GLuint colour, GLint level, GLuint depth, bool stencil);
};

// ---- resources ----

namespace
{

// A buffer whose bytes are mirrored into a GL buffer object as they are unlocked.
template <class Base> class GlBuffer : public Base
{
  public:
    template <class Desc>
    GlBuffer(const Desc& desc, GlDevice::Impl* impl) : Base(desc), impl_(impl), alive_(impl->alive)
    {
        glGenBuffers(1, &id);
        glBindBuffer(GL_COPY_WRITE_BUFFER, id);
        glBufferData(GL_COPY_WRITE_BUFFER, desc.size, this->data_.data(), GL_DYNAMIC_DRAW);
    }
    ~GlBuffer() override { Release(); }
    GLuint id = 0;

  protected:
    void OnUnlock(uint32_t offset, uint32_t size, uint32_t flags) override
    {
        if (!*alive_)
            return;
        const auto& data = this->data_;
        glBindBuffer(GL_COPY_WRITE_BUFFER, id);
        // A discard orphans the storage; our copy keeps the contents, so all of it goes up again.
        if ((flags & LockFlag::Discard) || size == data.size())
            glBufferData(GL_COPY_WRITE_BUFFER, data.size(), data.data(), GL_DYNAMIC_DRAW);
        else
            glBufferSubData(GL_COPY_WRITE_BUFFER, offset, size, data.data() + offset);
    }
    void OnDrop() override { Release(); }

  private:
    void Release()
    {
        if (id && *alive_)
        {
            impl_->ForgetBuffer(id);
            glDeleteBuffers(1, &id);
        }
        id = 0;
    }
    GlDevice::Impl* impl_;
    std::shared_ptr<bool> alive_;
};

using GlVertexBuffer = GlBuffer<CpuVertexBuffer>;
using GlIndexBuffer = GlBuffer<CpuIndexBuffer>;

// Reads a colour attachment into `bits` in `format`, rows top first (the storage order).
void ReadColour(GlDevice::Impl* impl, GLuint tex, GLint level, uint32_t width, uint32_t height, Format format,
                std::vector<uint8_t>& bits)
{
    GlFormat g = GlFormatOf(format);
    if (g.decode || g.format == 0)
        return;
    GLuint fbo = impl->Framebuffer(tex, level, 0, false);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    glPixelStorei(GL_PACK_ALIGNMENT, static_cast<GLint>(g.alignment));
    glReadPixels(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height), g.format, g.type,
                 bits.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, impl->boundFbo);
}

void UploadLevel(GLuint tex, GLint level, uint32_t width, uint32_t height, Format format,
                 const std::vector<uint8_t>& bits)
{
    GlFormat g = GlFormatOf(format);
    glActiveTexture(kScratchUnit);
    glBindTexture(GL_TEXTURE_2D, tex);
    glPixelStorei(GL_UNPACK_ALIGNMENT, static_cast<GLint>(g.alignment));
    if (g.decode)
    {
        std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
        DecodeCompressed(format, bits.data(), width, height, rgba.data());
        glTexSubImage2D(GL_TEXTURE_2D, level, 0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height),
                        GL_BGRA, GL_UNSIGNED_BYTE, rgba.data());
    }
    else
        glTexSubImage2D(GL_TEXTURE_2D, level, 0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height),
                        g.format, g.type, bits.data());
}

void UploadLayer(const TexturePage& page, GLint level, uint32_t layer, uint32_t width, uint32_t height,
                 const std::vector<uint8_t>& bits)
{
    GlFormat g = GlFormatOf(page.format);
    glActiveTexture(kScratchUnit);
    glBindTexture(GL_TEXTURE_2D_ARRAY, page.id);
    glPixelStorei(GL_UNPACK_ALIGNMENT, static_cast<GLint>(g.alignment));
    if (g.decode)
    {
        std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
        DecodeCompressed(page.format, bits.data(), width, height, rgba.data());
        glTexSubImage3D(GL_TEXTURE_2D_ARRAY, level, 0, 0, static_cast<GLint>(layer),
                        static_cast<GLsizei>(width), static_cast<GLsizei>(height), 1, GL_BGRA,
                        GL_UNSIGNED_BYTE, rgba.data());
    }
    else
        glTexSubImage3D(GL_TEXTURE_2D_ARRAY, level, 0, 0, static_cast<GLint>(layer),
                        static_cast<GLsizei>(width), static_cast<GLsizei>(height), 1, g.format, g.type,
                        bits.data());
}

void ApplySwizzle(GLenum target, const GlFormat& g)
{
    if (g.alphaOne)
        glTexParameteri(target, GL_TEXTURE_SWIZZLE_A, GL_ONE);
    if (g.alphaOnly)
    {
        const GLint swizzle[4] = {GL_ZERO, GL_ZERO, GL_ZERO, GL_RED};
        glTexParameteriv(target, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
    }
}

class GlTexture : public CpuTexture
{
  public:
    GlTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, Format format, Pool pool,
              GlDevice::Impl* impl)
        : CpuTexture(width, height, levels, usage, format, pool), impl_(impl), alive_(impl->alive)
    {
        GlFormat g = GlFormatOf(format);
        if (usage & Usage::RenderTarget)
        {
            // Render textures are framebuffer attachments of their own.
            glGenTextures(1, &id);
            glActiveTexture(kScratchUnit);
            glBindTexture(GL_TEXTURE_2D, id);
            for (uint32_t i = 0; i < levels_.size(); ++i)
                glTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(i), static_cast<GLint>(g.internal),
                             static_cast<GLsizei>(levels_[i].width), static_cast<GLsizei>(levels_[i].height),
                             0, g.format, g.type, nullptr);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(levels_.size() - 1));
            ApplySwizzle(GL_TEXTURE_2D, g);
        }
        else
            AcquireLayer();
    }
    ~GlTexture() override { Release(); }

    // What a stage binds: the texture (2D) or the array page and the layer.
    GLuint Name() const { return page ? page->id : id; }
    bool Arrayed() const { return page != nullptr; }
    uint32_t Layer() const { return layer; }
    GLuint id = 0;               // render textures
    TexturePage* page = nullptr; // every other texture
    uint32_t layer = 0;

    // Sends every level to the page (after the page moved to a bigger array).
    void UploadAll()
    {
        for (uint32_t i = 0; i < levels_.size(); ++i)
            UploadLayer(*page, static_cast<GLint>(i), layer, levels_[i].width, levels_[i].height,
                        levels_[i].bits);
    }

  protected:
    void OnLock(uint32_t level, uint32_t) override
    {
        if ((usage_ & Usage::RenderTarget) && *alive_)
            ReadColour(impl_, id, static_cast<GLint>(level), levels_[level].width, levels_[level].height,
                       format_, levels_[level].bits);
    }
    void OnUnlock(uint32_t level, uint32_t) override
    {
        if (!*alive_)
            return;
        if (page)
            UploadLayer(*page, static_cast<GLint>(level), layer, levels_[level].width, levels_[level].height,
                        levels_[level].bits);
        else
            UploadLevel(id, static_cast<GLint>(level), levels_[level].width, levels_[level].height, format_,
                        levels_[level].bits);
    }
    void OnDrop() override { Release(); }

  private:
    void AcquireLayer();
    void Release();
    GlDevice::Impl* impl_;
    std::shared_ptr<bool> alive_;
};

// Makes an array of `count` layers for the page's textures and moves the members into it.
void ResizePage(GlDevice::Impl& m, TexturePage& page, uint32_t count)
{
    GlFormat g = GlFormatOf(page.format);
    GLuint old = page.id;
    glGenTextures(1, &page.id);
    glActiveTexture(kScratchUnit);
    glBindTexture(GL_TEXTURE_2D_ARRAY, page.id);
    for (uint32_t i = 0; i < page.levels; ++i)
        glTexImage3D(GL_TEXTURE_2D_ARRAY, static_cast<GLint>(i), static_cast<GLint>(g.internal),
                     static_cast<GLsizei>(std::max(1u, page.width >> i)),
                     static_cast<GLsizei>(std::max(1u, page.height >> i)), static_cast<GLsizei>(count), 0,
                     g.decode ? GL_BGRA : g.format, g.decode ? GL_UNSIGNED_BYTE : g.type, nullptr);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(page.levels - 1));
    ApplySwizzle(GL_TEXTURE_2D_ARRAY, g);
    page.layers.resize(count, nullptr);
    // Our copies of every level refill the new array.
    for (GlTexture* t : page.layers)
        if (t)
            t->UploadAll();
    if (old)
    {
        m.ForgetTexture(old);
        glDeleteTextures(1, &old);
    }
}

void GlTexture::AcquireLayer()
{
    GlDevice::Impl& m = *impl_;
    TexturePage* found = nullptr;
    for (auto& p : m.pages)
    {
        if (p->width != levels_[0].width || p->height != levels_[0].height || p->levels != levels_.size() ||
            p->format != format_)
            continue;
        auto free = std::find(p->layers.begin(), p->layers.end(), nullptr);
        if (free != p->layers.end() || p->layers.size() < static_cast<size_t>(m.maxLayers))
        {
            found = p.get();
            break;
        }
    }
    if (!found)
    {
        auto p = std::make_unique<TexturePage>();
        p->width = levels_[0].width;
        p->height = levels_[0].height;
        p->levels = static_cast<uint32_t>(levels_.size());
        p->format = format_;
        found = p.get();
        m.pages.push_back(std::move(p));
    }
    auto free = std::find(found->layers.begin(), found->layers.end(), nullptr);
    if (free == found->layers.end())
    {
        uint32_t count = std::max<uint32_t>(4, static_cast<uint32_t>(found->layers.size()) * 2);
        ResizePage(m, *found, std::min<uint32_t>(count, static_cast<uint32_t>(m.maxLayers)));
        free = std::find(found->layers.begin(), found->layers.end(), nullptr);
    }
    *free = this;
    page = found;
    layer = static_cast<uint32_t>(free - found->layers.begin());
    // A texture never written reads transparent black, as its zeroed copy does.
    UploadAll();
}

void GlTexture::Release()
{
    if (!*alive_)
    {
        id = 0;
        page = nullptr;
        return;
    }
    if (id)
    {
        impl_->ForgetTexture(id);
        glDeleteTextures(1, &id);
        id = 0;
    }
    if (page)
    {
        page->layers[layer] = nullptr;
        if (std::all_of(page->layers.begin(), page->layers.end(), [](GlTexture* t) { return t == nullptr; }))
        {
            impl_->ForgetTexture(page->id);
            glDeleteTextures(1, &page->id);
            auto& pages = impl_->pages;
            pages.erase(std::find_if(pages.begin(), pages.end(), [&](auto& p) { return p.get() == page; }));
        }
        page = nullptr;
    }
}

// A standalone surface: a colour texture (back buffer, render target) or a depth renderbuffer.
class GlSurface : public CpuSurface
{
  public:
    GlSurface(const SurfaceDesc& desc, GlDevice::Impl* impl)
        : CpuSurface(desc), impl_(impl), alive_(impl->alive)
    {
        if (IsDepthFormat(desc.format))
        {
            glGenRenderbuffers(1, &depth);
            glBindRenderbuffer(GL_RENDERBUFFER, depth);
            glRenderbufferStorage(GL_RENDERBUFFER, DepthInternal(desc.format),
                                  static_cast<GLsizei>(desc.width), static_cast<GLsizei>(desc.height));
        }
        else
            colour = MakeColourTexture(desc.width, desc.height);
    }
    ~GlSurface() override { Release(); }
    GLuint colour = 0, depth = 0;

  protected:
    void OnLock(uint32_t) override
    {
        if (colour && *alive_)
            ReadColour(impl_, colour, 0, desc_.width, desc_.height, desc_.format, bits_);
    }
    void OnUnlock(uint32_t flags) override
    {
        if (colour && *alive_ && !(flags & LockFlag::ReadOnly))
        {
            UploadLevel(colour, 0, desc_.width, desc_.height, desc_.format, bits_);
        }
    }
    void OnDrop() override { Release(); }

  private:
    void Release()
    {
        if (!*alive_)
            return;
        if (colour)
        {
            impl_->ForgetTexture(colour);
            glDeleteTextures(1, &colour);
        }
        if (depth)
        {
            impl_->ForgetRenderbuffer(depth);
            glDeleteRenderbuffers(1, &depth);
        }
        colour = depth = 0;
    }
    GlDevice::Impl* impl_;
    std::shared_ptr<bool> alive_;
};

// The colour attachment of a target surface.
bool ColourOf(const Surface* s, GLuint& tex, GLint& level)
{
    if (auto* g = dynamic_cast<const GlSurface*>(s))
    {
        tex = g->colour;
        level = 0;
        return tex != 0;
    }
    if (auto* c = dynamic_cast<const CpuSurface*>(s))
        if (auto* t = dynamic_cast<const GlTexture*>(c->Parent()))
        {
            tex = t->id;
            level = static_cast<GLint>(c->Level());
            return tex != 0;
        }
    return false;
}

GLuint DepthOf(const Surface* s)
{
    auto* g = dynamic_cast<const GlSurface*>(s);
    return g ? g->depth : 0;
}

const GlTexture* TextureOf(const Texture* t)
{
    auto* g = dynamic_cast<const GlTexture*>(t);
    return g && g->IsValid() && g->Name() != 0 ? g : nullptr;
}

} // namespace

GLuint GlDevice::Impl::Framebuffer(GLuint colour, GLint level, GLuint depthRb, bool stencil)
{
    auto key = std::make_pair((static_cast<uint64_t>(colour) << 8) | static_cast<uint64_t>(level), depthRb);
    auto it = fbos.find(key);
    if (it != fbos.end())
        return it->second;
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, level);
    if (depthRb)
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
                                  GL_RENDERBUFFER, depthRb);
    glBindFramebuffer(GL_FRAMEBUFFER, boundFbo);
    fbos[key] = fbo;
    return fbo;
}

// ---- device ----

GlDevice::GlDevice() : impl_(std::make_unique<Impl>()) {}

GlDevice::~GlDevice()
{
    Impl& m = *impl_;
    if (m.context)
    {
        SDL_GL_MakeCurrent(m.window, m.context);
        // Drop our own targets and bindings while the context is still there.
        state_.SetDefaults(false, 0, 0);
        target_.reset();
        depth_.reset();
        backBuffer_.reset();
        autoDepth_.reset();
        for (auto& p : m.programs)
            glDeleteProgram(p.second.id);
        for (auto& f : m.fbos)
            glDeleteFramebuffers(1, &f.second);
        glDeleteSamplers(MaxSampledStages, m.samplers);
        glDeleteBuffers(1, &m.userVertices);
        glDeleteBuffers(1, &m.userIndices);
        glDeleteVertexArrays(1, &m.vao);
        *m.alive = false;
        SDL_GL_DeleteContext(m.context);
    }
    *m.alive = false;
    if (m.ownWindow && m.window)
        SDL_DestroyWindow(m.window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

Result GlDevice::Create(const PresentParameters& parameters, uint32_t behaviourFlags,
                        std::unique_ptr<GlDevice>& out)
{
    (void)behaviourFlags;
    out.reset();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return Result::NotAvailable;
    std::unique_ptr<GlDevice> device(new GlDevice());
    Impl& m = *device->impl_;
    if (!ValidPresentParameters(parameters))
        return Result::InvalidCall;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    m.window = static_cast<SDL_Window*>(parameters.deviceWindow);
    if (!m.window)
    {
        m.window = SDL_CreateWindow("", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 64, 64,
                                    SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        m.ownWindow = true;
        if (!m.window)
            return Result::NotAvailable;
    }
    else if (!(SDL_GetWindowFlags(m.window) & SDL_WINDOW_OPENGL))
        return Result::InvalidCall;
    m.context = SDL_GL_CreateContext(m.window);
    if (!m.context)
        return Result::NotAvailable;
    SDL_GL_MakeCurrent(m.window, m.context);
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &m.maxTextureSize);
    glGetIntegerv(GL_MAX_ARRAY_TEXTURE_LAYERS, &m.maxLayers);
    m.maxLayers = std::clamp(m.maxLayers, 1, 2048);
    glGenVertexArrays(1, &m.vao);
    glBindVertexArray(m.vao);
    glGenBuffers(1, &m.userVertices);
    glGenBuffers(1, &m.userIndices);
    glGenSamplers(MaxSampledStages, m.samplers);
    glEnable(GL_PROGRAM_POINT_SIZE);
    glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
    glFrontFace(GL_CCW);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    device->parameters_ = parameters;
    if (Failed(device->ResetTargets(parameters)))
        return Result::OutOfVideoMemory;
    device->ApplyDefaults();
    if (glGetError() != GL_NO_ERROR)
        return Result::DriverInternalError;
    out = std::move(device);
    return Result::Ok;
}

Result GlDevice::ResetTargets(const PresentParameters& p)
{
    Impl& m = *impl_;
    m.boundTarget = nullptr;
    m.boundDepth = nullptr;
    m.hadFocus = false;
    SurfaceDesc desc;
    desc.format = p.backBufferFormat == Format::Unknown ? Format::X8R8G8B8 : p.backBufferFormat;
    desc.usage = Usage::RenderTarget;
    desc.pool = Pool::Default;
    desc.width = p.backBufferWidth;
    desc.height = p.backBufferHeight;
    backBuffer_ = std::make_shared<GlSurface>(desc, &m);
    autoDepth_.reset();
    if (p.enableAutoDepthStencil)
    {
        SurfaceDesc d = desc;
        d.format = p.autoDepthStencilFormat;
        d.usage = Usage::DepthStencil;
        autoDepth_ = std::make_shared<GlSurface>(d, &m);
    }
    // A window presents at once; full screen waits for the retrace unless told not to.
    SDL_GL_SetSwapInterval(!p.windowed && p.presentationInterval != PresentInterval::Immediate ? 1 : 0);
    m.appliedSerial = 0;
    return glGetError() == GL_NO_ERROR ? Result::Ok : Result::OutOfVideoMemory;
}

std::shared_ptr<CpuVertexBuffer> GlDevice::MakeVertexBuffer(const VertexBufferDesc& desc)
{
    return std::make_shared<GlVertexBuffer>(desc, impl_.get());
}

std::shared_ptr<CpuIndexBuffer> GlDevice::MakeIndexBuffer(const IndexBufferDesc& desc)
{
    return std::make_shared<GlIndexBuffer>(desc, impl_.get());
}

std::shared_ptr<CpuTexture> GlDevice::MakeTexture(uint32_t width, uint32_t height, uint32_t levels,
                                                  uint32_t usage, Format format, Pool pool)
{
    if (width > static_cast<uint32_t>(impl_->maxTextureSize) ||
        height > static_cast<uint32_t>(impl_->maxTextureSize))
        return nullptr;
    return std::make_shared<GlTexture>(width, height, levels, usage, format, pool, impl_.get());
}

std::shared_ptr<CpuSurface> GlDevice::MakeSurface(const SurfaceDesc& desc)
{
    return std::make_shared<GlSurface>(desc, impl_.get());
}

GlShaderStats GlDevice::ShaderStats() const
{
    GlShaderStats s = impl_->stats;
    s.programs = impl_->programs.size();
    return s;
}

void GlDevice::ResetShaderStats()
{
    impl_->stats = GlShaderStats{};
}

void GlDevice::Finish()
{
    glFinish();
}

void GlDevice::PollLoss()
{
    Impl& m = *impl_;
    if (m.ownWindow || parameters_.windowed || !m.window)
        return;
    // A full-screen window that is minimised, or that lost the focus it had, has lost its
    // device (a window that never had the focus, as under an X server without a window
    // manager, has not).
    Uint32 flags = SDL_GetWindowFlags(m.window);
    const bool focused = (flags & SDL_WINDOW_INPUT_FOCUS) != 0;
    m.hadFocus = m.hadFocus || focused;
    bool away = (flags & SDL_WINDOW_MINIMIZED) || (m.hadFocus && !focused);
    if (away)
        loss_ = Loss::Lost;
    else if (loss_ == Loss::Lost && !forcedLoss_)
        loss_ = Loss::NotReset;
}

Result GlDevice::GetDeviceCaps(Caps& caps) const
{
    caps = DefaultCaps();
    caps.maxTextureWidth = caps.maxTextureHeight = static_cast<uint32_t>(impl_->maxTextureSize);
    caps.maxTextureRepeat = caps.maxTextureAspectRatio = static_cast<uint32_t>(impl_->maxTextureSize);
    return Result::Ok;
}

static bool DesktopMode(DisplayMode& mode)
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

Result GlDevice::GetDisplayMode(DisplayMode& mode) const
{
    if (!parameters_.windowed)
    {
        mode = DisplayMode{parameters_.backBufferWidth, parameters_.backBufferHeight, 60,
                           parameters_.backBufferFormat};
        return Result::Ok;
    }
    return DesktopMode(mode) ? Result::Ok : Result::NotAvailable;
}

PresentRect FitPresentRect(int imageWidth, int imageHeight, int windowWidth, int windowHeight)
{
    if (imageWidth <= 0 || imageHeight <= 0 || windowWidth <= 0 || windowHeight <= 0)
        return {0, 0, windowWidth, windowHeight};
    return FitImage(imageWidth, imageHeight, windowWidth, windowHeight);
}

Result GlDevice::Present()
{
    Impl& m = *impl_;
    PollLoss();
    if (forcedLoss_ || loss_ != Loss::None)
        return Result::DeviceLost;
    if (inScene_)
        return Result::InvalidCall;
    GLuint tex = 0;
    GLint level = 0;
    if (!backBuffer_ || !ColourOf(backBuffer_.get(), tex, level))
        return Result::InvalidCall;
    GLuint fbo = m.Framebuffer(tex, 0, 0, false);
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(m.window, &w, &h);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glDisable(GL_SCISSOR_TEST);
    const auto bw = static_cast<GLint>(parameters_.backBufferWidth),
               bh = static_cast<GLint>(parameters_.backBufferHeight);
    const PresentRect to = FitPresentRect(bw, bh, w, h);
    if (to.width != w || to.height != h)
    {
        // Bars beside the image keep its aspect, as the window's mouse mapping expects.
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    // Our rows are top first; the window's are bottom first.
    glBlitFramebuffer(0, 0, bw, bh, to.x, h - to.y, to.x + to.width, h - to.y - to.height,
                      GL_COLOR_BUFFER_BIT, (to.width == bw && to.height == bh) ? GL_NEAREST : GL_LINEAR);
    SDL_GL_SwapWindow(m.window);
    glBindFramebuffer(GL_FRAMEBUFFER, m.boundFbo);
    m.appliedSerial = 0;
    return Result::Ok;
}

// Binds the current target and depth buffer; false when they cannot be drawn into.
static bool BindTarget(GlDevice::Impl& m, const Surface* target, const Surface* depth)
{
    if (m.boundTarget == target && m.boundDepth == depth && m.boundFbo != 0)
        return true;
    GLuint tex = 0;
    GLint level = 0;
    if (!target || !ColourOf(target, tex, level))
        return false;
    GLuint rb = depth ? DepthOf(depth) : 0;
    bool stencil = depth && HasStencil(depth->GetDesc().format);
    GLuint fbo = m.Framebuffer(tex, level, rb, stencil);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    m.boundFbo = fbo;
    m.boundTarget = target;
    m.boundDepth = depth;
    m.appliedSerial = 0;
    return true;
}

Result GlDevice::Clear(uint32_t rectCount, const Rect* rects, uint32_t flags, uint32_t color, float z,
                       uint32_t stencil)
{
    Impl& m = *impl_;
    if ((rectCount > 0 && !rects) || (flags & ~7u) != 0 || flags == 0 ||
        ((flags & (ClearFlag::ZBuffer | ClearFlag::Stencil)) && !depth_) ||
        ((flags & ClearFlag::Stencil) && depth_ && !HasStencil(depth_->GetDesc().format)))
        return Result::InvalidCall;
    if (!BindTarget(m, target_.get(), depth_.get()))
        return Result::InvalidCall;
    const Viewport& vp = state_.viewport;
    std::vector<Rect> areas;
    Rect whole{static_cast<int32_t>(vp.x), static_cast<int32_t>(vp.y), static_cast<int32_t>(vp.x + vp.width),
               static_cast<int32_t>(vp.y + vp.height)};
    if (rectCount == 0)
        areas.push_back(whole);
    for (uint32_t i = 0; i < rectCount; ++i)
        areas.push_back(Rect{std::max(rects[i].left, whole.left), std::max(rects[i].top, whole.top),
                             std::min(rects[i].right, whole.right), std::min(rects[i].bottom, whole.bottom)});
    ColorValue c = Unpack(color);
    glClearColor(c.r, c.g, c.b, c.a);
    glClearDepth(std::clamp(z, 0.0f, 1.0f));
    glClearStencil(static_cast<GLint>(stencil & 0xFF));
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glStencilMask(0xFF);
    GLbitfield bits = 0;
    if (flags & ClearFlag::Target)
        bits |= GL_COLOR_BUFFER_BIT;
    if (flags & ClearFlag::ZBuffer)
        bits |= GL_DEPTH_BUFFER_BIT;
    if (flags & ClearFlag::Stencil)
        bits |= GL_STENCIL_BUFFER_BIT;
    glEnable(GL_SCISSOR_TEST);
    for (const Rect& a : areas)
    {
        if (a.right <= a.left || a.bottom <= a.top)
            continue;
        // Rows are stored top first, so the rectangle's top is GL's y.
        glScissor(a.left, a.top, a.right - a.left, a.bottom - a.top);
        glClear(bits);
    }
    glDisable(GL_SCISSOR_TEST);
    m.appliedSerial = 0; // masks changed
    return Result::Ok;
}

static GLuint CompileShader(GLenum type, const std::string& source)
{
    GLuint s = glCreateShader(type);
    const char* text = source.c_str();
    glShaderSource(s, 1, &text, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok)
    {
        char log[2048];
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        std::fprintf(stderr, "shader compile failed: %s\n%s\n", log, text);
        glDeleteShader(s);
        return 0;
    }
    return s;
}

static GlProgram BuildProgram(const ShaderKey& key)
{
    GlProgram p;
    GLuint vs = CompileShader(GL_VERTEX_SHADER, VertexShaderSource(key));
    GLuint fs = CompileShader(GL_FRAGMENT_SHADER, FragmentShaderSource(key));
    if (!vs || !fs)
    {
        if (vs)
            glDeleteShader(vs);
        if (fs)
            glDeleteShader(fs);
        return p;
    }
    p.id = glCreateProgram();
    glAttachShader(p.id, vs);
    glAttachShader(p.id, fs);
    glLinkProgram(p.id);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(p.id, GL_LINK_STATUS, &ok);
    if (!ok)
    {
        char log[2048];
        glGetProgramInfoLog(p.id, sizeof log, nullptr, log);
        std::fprintf(stderr, "program link failed: %s\n", log);
        glDeleteProgram(p.id);
        p.id = 0;
        return p;
    }
    auto loc = [&](const char* name) { return glGetUniformLocation(p.id, name); };
    p.world = loc("uWorld");
    p.view = loc("uView");
    p.projection = loc("uProjection");
    p.viewport = loc("uViewport");
    p.matDiffuse = loc("uMaterialDiffuse");
    p.matAmbient = loc("uMaterialAmbient");
    p.matSpecular = loc("uMaterialSpecular");
    p.matEmissive = loc("uMaterialEmissive");
    p.matPower = loc("uMaterialPower");
    p.ambient = loc("uAmbient");
    p.lightDirection = loc("uLightDirection");
    p.lightDiffuse = loc("uLightDiffuse");
    p.lightSpecular = loc("uLightSpecular");
    p.lightAmbient = loc("uLightAmbient");
    p.fogParams = loc("uFogParams");
    p.pointSize = loc("uPointSize");
    p.textureFactor = loc("uTextureFactor");
    p.fogColor = loc("uFogColor");
    p.alphaRef = loc("uAlphaRef");
    glUseProgram(p.id);
    for (uint32_t i = 0; i < MaxSampledStages; ++i)
    {
        const std::string n = std::to_string(i);
        GLint sampler = loc(("uStage" + n).c_str());
        if (sampler >= 0)
            glUniform1i(sampler, static_cast<GLint>(i));
        p.layer[i] = loc(("uLayer" + n).c_str());
    }
    return p;
}

static void UploadUniforms(const GlProgram& p, const StateBlock& s)
{
    glUniformMatrix4fv(p.world, 4, GL_FALSE, &s.world[0].m[0][0]);
    glUniformMatrix4fv(p.view, 1, GL_FALSE, &s.view.m[0][0]);
    glUniformMatrix4fv(p.projection, 1, GL_FALSE, &s.projection.m[0][0]);
    glUniform4f(p.viewport, static_cast<float>(s.viewport.x), static_cast<float>(s.viewport.y),
                static_cast<float>(s.viewport.width), static_cast<float>(s.viewport.height));
    glUniform4fv(p.matDiffuse, 1, &s.material.diffuse.r);
    glUniform4fv(p.matAmbient, 1, &s.material.ambient.r);
    glUniform4fv(p.matSpecular, 1, &s.material.specular.r);
    glUniform4fv(p.matEmissive, 1, &s.material.emissive.r);
    glUniform1f(p.matPower, s.material.power);
    ColorValue ambient = Unpack(s.Render(RenderState::Ambient));
    glUniform4fv(p.ambient, 1, &ambient.r);
    if (p.lightDirection >= 0)
    {
        float dir[MaxLights * 3] = {}, dif[MaxLights * 4] = {}, spe[MaxLights * 4] = {},
                              amb[MaxLights * 4] = {};
        int n = 0;
        for (uint32_t i = 0; i < MaxLights; ++i)
        {
            const Light& l = s.lights[i];
            if (!s.lightEnabled[i] || l.type != LightType::Directional)
                continue;
            // Toward the light, in view space (row vector times the view's 3x3).
            Vector3 d{-l.direction.x, -l.direction.y, -l.direction.z};
            float v[3];
            for (int c = 0; c < 3; ++c)
                v[c] = d.x * s.view.m[0][c] + d.y * s.view.m[1][c] + d.z * s.view.m[2][c];
            float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
            if (len > 0)
                for (float& c : v)
                    c /= len;
            std::memcpy(dir + 3 * n, v, sizeof v);
            std::memcpy(dif + 4 * n, &l.diffuse.r, 16);
            std::memcpy(spe + 4 * n, &l.specular.r, 16);
            std::memcpy(amb + 4 * n, &l.ambient.r, 16);
            ++n;
        }
        glUniform3fv(p.lightDirection, MaxLights, dir);
        glUniform4fv(p.lightDiffuse, MaxLights, dif);
        glUniform4fv(p.lightSpecular, MaxLights, spe);
        glUniform4fv(p.lightAmbient, MaxLights, amb);
    }
    glUniform3f(p.fogParams, s.RenderFloat(RenderState::FogStart), s.RenderFloat(RenderState::FogEnd),
                s.RenderFloat(RenderState::FogDensity));
    glUniform1f(p.pointSize, s.RenderFloat(RenderState::PointSize));
    ColorValue factor = Unpack(s.Render(RenderState::TextureFactor));
    glUniform4fv(p.textureFactor, 1, &factor.r);
    ColorValue fog = Unpack(s.Render(RenderState::FogColor));
    glUniform4fv(p.fogColor, 1, &fog.r);
    glUniform1f(p.alphaRef, static_cast<float>(s.Render(RenderState::AlphaRef) & 0xFF));
}

static void ApplyFixedState(const StateBlock& s, bool rhw)
{
    const Viewport& vp = s.viewport;
    glViewport(static_cast<GLint>(vp.x), static_cast<GLint>(vp.y), static_cast<GLsizei>(vp.width),
               static_cast<GLsizei>(vp.height));
    glDepthRange(vp.minZ, vp.maxZ);
    (void)rhw;
    if (s.Render(RenderState::ZEnable) != ZBuffer::False)
    {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(CompareFunc(s.Render(RenderState::ZFunc)));
    }
    else
        glDisable(GL_DEPTH_TEST);
    glDepthMask(s.Render(RenderState::ZWriteEnable) ? GL_TRUE : GL_FALSE);
    if (s.Render(RenderState::AlphaBlendEnable))
    {
        glEnable(GL_BLEND);
        uint32_t src = s.Render(RenderState::SrcBlend), dst = s.Render(RenderState::DestBlend);
        if (src == Blend::BothSrcAlpha)
            dst = Blend::InvSrcAlpha;
        else if (src == Blend::BothInvSrcAlpha)
        {
            src = Blend::InvSrcAlpha;
            dst = Blend::SrcAlpha;
        }
        glBlendFunc(BlendFactor(src), BlendFactor(dst));
        switch (s.Render(RenderState::BlendOp))
        {
        case BlendOp::Subtract:
            glBlendEquation(GL_FUNC_SUBTRACT);
            break;
        case BlendOp::RevSubtract:
            glBlendEquation(GL_FUNC_REVERSE_SUBTRACT);
            break;
        case BlendOp::Min:
            glBlendEquation(GL_MIN);
            break;
        case BlendOp::Max:
            glBlendEquation(GL_MAX);
            break;
        default:
            glBlendEquation(GL_FUNC_ADD);
            break;
        }
    }
    else
        glDisable(GL_BLEND);
    // Clockwise on screen is the front; with rows stored top first that is GL's counter-clockwise.
    switch (s.Render(RenderState::CullMode))
    {
    case Cull::CW:
        glEnable(GL_CULL_FACE);
        glCullFace(GL_FRONT);
        break;
    case Cull::CCW:
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        break;
    default:
        glDisable(GL_CULL_FACE);
        break;
    }
    uint32_t mask = s.Render(RenderState::ColorWriteEnable);
    glColorMask((mask & ColorWrite::Red) != 0, (mask & ColorWrite::Green) != 0,
                (mask & ColorWrite::Blue) != 0, (mask & ColorWrite::Alpha) != 0);
    if (s.Render(RenderState::StencilEnable))
    {
        glEnable(GL_STENCIL_TEST);
        glStencilFunc(CompareFunc(s.Render(RenderState::StencilFunc)),
                      static_cast<GLint>(s.Render(RenderState::StencilRef) & 0xFF),
                      s.Render(RenderState::StencilMask));
        glStencilOp(StencilOperation(s.Render(RenderState::StencilFail)),
                    StencilOperation(s.Render(RenderState::StencilZFail)),
                    StencilOperation(s.Render(RenderState::StencilPass)));
        glStencilMask(s.Render(RenderState::StencilWriteMask));
    }
    else
        glDisable(GL_STENCIL_TEST);
    switch (s.Render(RenderState::FillMode))
    {
    case Fill::Point:
        glPolygonMode(GL_FRONT_AND_BACK, GL_POINT);
        break;
    case Fill::Wireframe:
        glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
        break;
    default:
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        break;
    }
    uint32_t bias = s.Render(RenderState::ZBias);
    if (bias != 0)
    {
        // Each step pulls the polygon a little toward the viewer.
        glEnable(GL_POLYGON_OFFSET_FILL);
        glEnable(GL_POLYGON_OFFSET_LINE);
        glPolygonOffset(0.0f, -static_cast<float>(std::min<uint32_t>(bias, 16)));
    }
    else
    {
        glDisable(GL_POLYGON_OFFSET_FILL);
        glDisable(GL_POLYGON_OFFSET_LINE);
    }
}

static void SetupAttributes(const FvfLayout& l, uint32_t stride)
{
    auto attrib = [&](GLuint index, int32_t offset, GLint size, GLenum type, GLboolean normalised)
    {
        if (offset < 0 || size == 0)
        {
            glDisableVertexAttribArray(index);
            return;
        }
        glEnableVertexAttribArray(index);
        glVertexAttribPointer(index, size, type, normalised, static_cast<GLsizei>(stride),
                              reinterpret_cast<const void*>(static_cast<uintptr_t>(offset)));
    };
    attrib(0, 0, l.rhw ? 4 : 3, GL_FLOAT, GL_FALSE);
    attrib(1, l.blendWeights ? 12 : -1, static_cast<GLint>(std::min<uint32_t>(l.blendWeights, 4)), GL_FLOAT,
           GL_FALSE);
    attrib(2, l.normal, 3, GL_FLOAT, GL_FALSE);
    attrib(3, l.pointSize, 1, GL_FLOAT, GL_FALSE);
    // Colours are 32-bit ARGB words: bytes B, G, R, A in memory.
    attrib(4, l.diffuse, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE);
    attrib(5, l.specular, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE);
    for (uint32_t i = 0; i < 8; ++i)
        attrib(6 + i, i < l.texCount ? l.texOffset[i] : -1, static_cast<GLint>(l.texSize[i]), GL_FLOAT,
               GL_FALSE);
}

Result GlDevice::ExecuteDraw(const DrawCall& call)
{
    Impl& m = *impl_;
    if (!BindTarget(m, target_.get(), depth_.get()))
        return Result::InvalidCall;
    // Pre-transformed vertices carry their own depth, and are never clipped by it.
    if (m.appliedSerial != stateSerial_)
    {
        ApplyFixedState(state_, call.layout.rhw);
        m.appliedSerial = stateSerial_;
    }
    if (call.layout.rhw)
        glEnable(GL_DEPTH_CLAMP);
    else
        glDisable(GL_DEPTH_CLAMP);

    // Textures and samplers of the stages in use.
    uint8_t textured[MaxSampledStages] = {};
    float layers[MaxSampledStages] = {};
    for (uint32_t i = 0; i < MaxSampledStages; ++i)
    {
        const GlTexture* t = TextureOf(state_.textures[i].get());
        if (!t)
            continue;
        const GLuint tex = t->Name();
        textured[i] = t->Arrayed() ? 2 : 1;
        layers[i] = static_cast<float>(t->Layer());
        if (m.boundTextures[i] != tex)
        {
            glActiveTexture(GL_TEXTURE0 + i);
            glBindTexture(t->Arrayed() ? GL_TEXTURE_2D_ARRAY : GL_TEXTURE_2D, tex);
            m.boundTextures[i] = tex;
        }
        uint32_t want[6] = {
            state_.Stage(i, TextureStageState::MinFilter), state_.Stage(i, TextureStageState::MagFilter),
            state_.Stage(i, TextureStageState::MipFilter), state_.Stage(i, TextureStageState::AddressU),
            state_.Stage(i, TextureStageState::AddressV),  state_.Stage(i, TextureStageState::BorderColor)};
        if (std::memcmp(want, m.samplerState[i], sizeof want) != 0 || m.samplers[i] == 0)
        {
            std::memcpy(m.samplerState[i], want, sizeof want);
            bool linearMin = want[0] >= TextureFilter::Linear, linearMag = want[1] >= TextureFilter::Linear;
            GLint minFilter = linearMin ? GL_LINEAR : GL_NEAREST;
            if (want[2] == TextureFilter::Point)
                minFilter = linearMin ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
            else if (want[2] >= TextureFilter::Linear)
                minFilter = linearMin ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
            glSamplerParameteri(m.samplers[i], GL_TEXTURE_MIN_FILTER, minFilter);
            glSamplerParameteri(m.samplers[i], GL_TEXTURE_MAG_FILTER, linearMag ? GL_LINEAR : GL_NEAREST);
            glSamplerParameteri(m.samplers[i], GL_TEXTURE_WRAP_S, AddressMode(want[3]));
            glSamplerParameteri(m.samplers[i], GL_TEXTURE_WRAP_T, AddressMode(want[4]));
            ColorValue border = Unpack(want[5]);
            glSamplerParameterfv(m.samplers[i], GL_TEXTURE_BORDER_COLOR, &border.r);
            glBindSampler(i, m.samplers[i]);
        }
    }

    // The program for this state.
    ShaderKey key = ShaderKey::Make(state_, call.layout, textured);
    ++m.stats.lookups;
    GlProgram* program = nullptr;
    if (m.haveLastKey && key == m.lastKey)
    {
        program = m.lastProgram;
        ++m.stats.hits;
    }
    else
    {
        auto it = m.programs.find(key);
        if (it != m.programs.end())
            ++m.stats.hits;
        else
            it = m.programs.emplace(key, BuildProgram(key)).first;
        program = &it->second;
        m.lastKey = key;
        m.haveLastKey = true;
        m.lastProgram = program;
        glUseProgram(program->id);
        program->uploaded = 0; // uniforms of a program just switched to may be stale
        std::fill(std::begin(program->layerValue), std::end(program->layerValue), -1.0f);
    }
    if (!program->id)
        return Result::DriverInternalError;
    if (program->uploaded != stateSerial_)
    {
        UploadUniforms(*program, state_);
        program->uploaded = stateSerial_;
    }
    for (uint32_t i = 0; i < MaxSampledStages; ++i)
        if (textured[i] == 2 && program->layerValue[i] != layers[i])
        {
            glUniform1f(program->layer[i], layers[i]);
            program->layerValue[i] = layers[i];
        }

    // Vertices.
    const GLsizei count = static_cast<GLsizei>(call.elementCount);
    GLuint vbo = 0;
    if (call.user)
    {
        vbo = m.userVertices;
        size_t bytes = static_cast<size_t>(call.vertexCount - 1) * call.stride + call.layout.stride;
        glBindBuffer(GL_ARRAY_BUFFER, vbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes), call.vertices, GL_STREAM_DRAW);
    }
    else
    {
        auto* buffer = dynamic_cast<GlVertexBuffer*>(call.stream);
        if (!buffer || (call.indices && !dynamic_cast<GlIndexBuffer*>(call.indexBuffer)))
            return Result::InvalidCall; // a buffer of another device
        vbo = buffer->id;
        glBindBuffer(GL_ARRAY_BUFFER, vbo);
    }
    if (m.attribBuffer != vbo || m.attribFvf != call.fvf || m.attribStride != call.stride)
    {
        SetupAttributes(call.layout, call.stride);
        m.attribBuffer = vbo;
        m.attribFvf = call.fvf;
        m.attribStride = call.stride;
    }
    const GLenum mode = PrimitiveMode(call.type);
    if (!call.indices)
    {
        GLint first = call.user ? 0 : static_cast<GLint>(call.streamOffset / call.stride);
        glDrawArrays(mode, first, count);
    }
    else
    {
        const GLenum type = call.index32 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
        if (call.user)
        {
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.userIndices);
            m.boundElements = m.userIndices;
            glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(count) * (call.index32 ? 4 : 2),
                         call.indices, GL_STREAM_DRAW);
            glDrawElements(mode, count, type, nullptr);
        }
        else if (call.consecutive)
        {
            // Indices that count up one by one (every quad) draw the same vertices without an index fetch.
            glDrawArrays(mode, static_cast<GLint>(call.streamOffset / call.stride + call.minIndex), count);
        }
        else
        {
            GLuint ibo = static_cast<GlIndexBuffer*>(call.indexBuffer)->id;
            if (m.boundElements != ibo)
            {
                glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
                m.boundElements = ibo;
            }
            // The declared vertex range lets the driver fetch only those vertices.
            glDrawRangeElementsBaseVertex(
                mode, call.minIndex, call.minIndex + call.rangeCount - 1, count, type,
                reinterpret_cast<const void*>(static_cast<uintptr_t>(call.indexOffset)),
                static_cast<GLint>(call.streamOffset / call.stride));
        }
    }
    return Result::Ok;
}

// ---- driver ----

GlDriver::GlDriver(bool headless)
{
    if (headless && !SDL_WasInit(SDL_INIT_VIDEO) && !std::getenv("SDL_VIDEODRIVER") &&
        !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    videoReady_ = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
}

GlDriver::~GlDriver()
{
    if (videoReady_)
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

Result GlDriver::GetAdapterDisplayMode(DisplayMode& mode)
{
    if (!videoReady_)
        return Result::NotAvailable;
    return DesktopMode(mode) ? Result::Ok : Result::NotAvailable;
}

Result GlDriver::GetDeviceCaps(Caps& caps)
{
    if (!videoReady_)
        return Result::NotAvailable;
    caps = DefaultCaps();
    return Result::Ok;
}

Result GlDriver::GetAdapterIdentifier(AdapterIdentifier& identifier)
{
    identifier = AdapterIdentifier{};
    identifier.driver = videoReady_ ? SDL_GetCurrentVideoDriver() : "";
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
    if (!videoReady_)
        return Result::NotAvailable;
    (void)windowed;
    return ColourBackBuffer(displayFormat) && ColourBackBuffer(backBufferFormat) ? Result::Ok
                                                                                 : Result::NotAvailable;
}

Result GlDriver::CheckDeviceFormat(Format adapterFormat, uint32_t usage, ResourceType type, Format format)
{
    (void)type;
    if (!videoReady_ || !ColourBackBuffer(adapterFormat))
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
    if (!videoReady_)
        return Result::NotAvailable;
    std::unique_ptr<GlDevice> gl;
    Result r = GlDevice::Create(parameters, behaviourFlags, gl);
    if (Succeeded(r))
        device = std::move(gl);
    return r;
}

} // namespace platform::d3d

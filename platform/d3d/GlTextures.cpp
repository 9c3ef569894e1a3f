// Textures, their shared array pages, standalone surfaces and the framebuffers of targets.
#include "platform/d3d/GlInternal.h"

#include <algorithm>

namespace platform::d3d
{

namespace
{

// Colour storage of a render surface: always a 2D texture, so it can be sampled, read and blitted.
GLuint MakeColourTexture(uint32_t width, uint32_t height)
{
    // Bound on the scratch unit, so the units that draws sample from keep their textures. Without
    // the level limit and a filter that ignores mipmaps, GL would treat this one-level texture as
    // incomplete when sampled.
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glActiveTexture(kScratchUnit);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(width), static_cast<GLsizei>(height), 0,
                 GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    return texture;
}

// Reads a colour attachment into `bits` in `format`, rows top first (the storage order).
void ReadColour(GlDevice::Impl* impl, GLuint texture, GLint level, uint32_t width, uint32_t height,
                Format format, std::vector<uint8_t>& bits)
{
    // Compressed formats and those without a GL transfer format are not read back; bits then keeps
    // what it held. Otherwise bits already has to be large enough for the whole level.
    GlFormat g = GlFormatOf(format);
    if (g.decode || g.format == 0)
        return;
    // Queued draws may still be aimed at this texture, so they are issued before the read.
    impl->Flush();
    GLuint fbo = impl->Framebuffer(texture, level, 0, false);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    glPixelStorei(GL_PACK_ALIGNMENT, static_cast<GLint>(g.alignment));
    glReadPixels(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height), g.format, g.type,
                 bits.data());
    // Puts back the framebuffer that boundFbo records, so BindTarget's shortcut stays true.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, impl->boundFbo);
}

// Sends one level of an image to a 2D texture, or to one layer of an array texture.
void Upload(GLenum target, GLuint texture, GLint level, int layer, uint32_t width, uint32_t height,
            Format format, const std::vector<uint8_t>& bits)
{
    // The storage has to exist already, since only its contents are replaced here.
    GlFormat g = GlFormatOf(format);
    glActiveTexture(kScratchUnit);
    glBindTexture(target, texture);
    // Has to match how the rows are packed: under GL's default of 4, a row of three 16-bit texels
    // would be read as 8 bytes instead of 6, and the image would shear.
    glPixelStorei(GL_UNPACK_ALIGNMENT, static_cast<GLint>(g.alignment));
    std::vector<uint8_t> rgba;
    const void* pixels = bits.data();
    GLenum pixelFormat = g.format, pixelType = g.type;
    // Formats marked for decoding are expanded to four bytes a pixel, so a 64 by 64 level needs
    // 16384 bytes. The storage of such textures is created with the same GL_BGRA layout.
    if (g.decode)
    {
        rgba.resize(static_cast<size_t>(width) * height * 4);
        DecodeCompressed(format, bits.data(), width, height, rgba.data());
        pixels = rgba.data();
        pixelFormat = GL_BGRA;
        pixelType = GL_UNSIGNED_BYTE;
    }
    const auto w = static_cast<GLsizei>(width), h = static_cast<GLsizei>(height);
    if (target == GL_TEXTURE_2D_ARRAY)
        glTexSubImage3D(target, level, 0, 0, layer, w, h, 1, pixelFormat, pixelType, pixels);
    else
        glTexSubImage2D(target, level, 0, 0, w, h, pixelFormat, pixelType, pixels);
}

// Makes the shader see what the format means: alphaOne formats read as opaque whatever their
// fourth channel holds, and alphaOnly formats, kept in the red channel, read as black with that
// value as alpha.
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

// Makes an array of `count` layers for the page's textures and moves the members into it.
void ResizePage(GlDevice::Impl& impl, TexturePage& page, uint32_t count)
{
    // An array texture cannot grow in place, so a new one is made and refilled. page.id is
    // replaced before the refill because each member's OnUnlock uploads to it.
    GlFormat g = GlFormatOf(page.format);
    GLuint old = page.id;
    glGenTextures(1, &page.id);
    glActiveTexture(kScratchUnit);
    glBindTexture(GL_TEXTURE_2D_ARRAY, page.id);
    // Sides halve down to 1 while the layer count stays: a 64 by 16 page has a level 5 of 2 by 1.
    for (uint32_t i = 0; i < page.levels; ++i)
        glTexImage3D(GL_TEXTURE_2D_ARRAY, static_cast<GLint>(i), static_cast<GLint>(g.internal),
                     static_cast<GLsizei>(std::max(1u, page.width >> i)),
                     static_cast<GLsizei>(std::max(1u, page.height >> i)), static_cast<GLsizei>(count), 0,
                     g.decode ? GL_BGRA : g.format, g.decode ? GL_UNSIGNED_BYTE : g.type, nullptr);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(page.levels - 1));
    ApplySwizzle(GL_TEXTURE_2D_ARRAY, g);
    // The list only grows, so members keep their layer numbers. New entries are null, which marks
    // them free.
    page.layers.resize(count, nullptr);
    // Our copies of every level refill the new array.
    for (GlTexture* t : page.layers)
        if (t)
            t->UploadAll();
    // Caches forget the old name before it is deleted, because GL may hand the same name to a new
    // texture.
    if (old)
    {
        impl.ForgetTexture(old);
        glDeleteTextures(1, &old);
    }
}

} // namespace

// ---- textures ----

GlTexture::GlTexture(uint32_t width, uint32_t height, uint32_t levelCount, uint32_t usageFlags,
                     Format textureFormat, Pool texturePool, GlDevice::Impl* owner)
    : CpuTexture(width, height, levelCount, usageFlags, textureFormat, texturePool), impl(owner),
      alive(owner->alive)
{
    // A side of 0 keeps every new texture out of the pages. A shared texture has no GL name of its
    // own: id stays 0 and page and layer identify it.
    const uint32_t side = impl->sharedTextureSide;
    if (!(usage & Usage::RenderTarget) && width <= side && height <= side)
    {
        AcquireLayer();
        return;
    }
    // Render textures are framebuffer attachments of their own; large images gain nothing by sharing.
    GlFormat g = GlFormatOf(format);
    glGenTextures(1, &id);
    glActiveTexture(kScratchUnit);
    glBindTexture(GL_TEXTURE_2D, id);
    for (uint32_t i = 0; i < levels.size(); ++i)
        glTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(i), static_cast<GLint>(g.internal),
                     static_cast<GLsizei>(levels[i].width), static_cast<GLsizei>(levels[i].height), 0,
                     g.decode ? GL_BGRA : g.format, g.decode ? GL_UNSIGNED_BYTE : g.type, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(levels.size() - 1));
    ApplySwizzle(GL_TEXTURE_2D, g);
    // A texture never written reads transparent black, as its zeroed copy does.
    if (!(usage & Usage::RenderTarget))
        UploadAll();
}

void GlTexture::UploadAll()
{
    for (uint32_t i = 0; i < levels.size(); ++i)
        OnUnlock(i, 0);
}

// Only a render target can have newer pixels on the GPU than in its copy, so only it is read back.
// For others the copy is already current.
void GlTexture::OnLock(uint32_t level, uint32_t)
{
    if ((usage & Usage::RenderTarget) && *alive)
        ReadColour(impl, id, static_cast<GLint>(level), levels[level].width, levels[level].height, format,
                   levels[level].bits);
}

void GlTexture::OnUnlock(uint32_t level, uint32_t)
{
    // Once alive is false, neither impl nor GL may be touched.
    if (!*alive)
        return;
    // Draws already queued have to see the old pixels, so they go out before the level is
    // overwritten.
    impl->Flush();
    const LevelData& l = levels[level];
    if (page)
        Upload(GL_TEXTURE_2D_ARRAY, page->id, static_cast<GLint>(level), static_cast<int>(layer), l.width,
               l.height, page->format, l.bits);
    else
        Upload(GL_TEXTURE_2D, id, static_cast<GLint>(level), 0, l.width, l.height, format, l.bits);
}

// Pages are shared by textures of the same size, level count and format. The first that has a free
// layer or may still grow is taken; full pages at the layer limit are passed over, so several
// pages of one kind can exist.
void GlTexture::AcquireLayer()
{
    GlDevice::Impl& m = *impl;
    TexturePage* found = nullptr;
    for (auto& p : m.pages)
    {
        if (p->width != levels[0].width || p->height != levels[0].height || p->levels != levels.size() ||
            p->format != format)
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
        p->width = levels[0].width;
        p->height = levels[0].height;
        p->levels = static_cast<uint32_t>(levels.size());
        p->format = format;
        found = p.get();
        m.pages.push_back(std::move(p));
    }
    auto free = std::find(found->layers.begin(), found->layers.end(), nullptr);
    // Pages grow 4, 8, 16 and so on up to maxLayers; with a limit of 6 the steps are 4 and 6. The
    // slot is searched for again because resizing invalidates the iterator. This texture joins the
    // list only afterwards, so ResizePage does not upload it before its layer is known.
    if (free == found->layers.end())
    {
        uint32_t count = std::max<uint32_t>(4, static_cast<uint32_t>(found->layers.size()) * 2);
        ResizePage(m, *found, std::min<uint32_t>(count, static_cast<uint32_t>(m.maxLayers)));
        free = std::find(found->layers.begin(), found->layers.end(), nullptr);
    }
    *free = this;
    // Both are set before UploadAll, since OnUnlock uses them to choose the destination.
    page = found;
    layer = static_cast<uint32_t>(free - found->layers.begin());
    // A texture never written reads transparent black, as its zeroed copy does.
    UploadAll();
}

void GlTexture::Release()
{
    // The GL objects and the pages may be gone with the device, so the names are only dropped.
    if (!*alive)
    {
        id = 0;
        page = nullptr;
        return;
    }
    // Queued draws may still sample this texture, so they are issued before its storage goes.
    impl->Flush();
    if (id)
    {
        impl->ForgetTexture(id);
        glDeleteTextures(1, &id);
        id = 0;
    }
    if (page)
    {
        // The slot becomes free but its pixels stay until the next owner uploads over them. The
        // last member to leave deletes the array and the page with it.
        page->layers[layer] = nullptr;
        if (std::all_of(page->layers.begin(), page->layers.end(), [](GlTexture* t) { return t == nullptr; }))
        {
            impl->ForgetTexture(page->id);
            glDeleteTextures(1, &page->id);
            auto& pages = impl->pages;
            pages.erase(std::find_if(pages.begin(), pages.end(), [&](auto& p) { return p.get() == page; }));
        }
        page = nullptr;
    }
}

// ---- standalone surfaces ----

GlSurface::GlSurface(const SurfaceDesc& surfaceDesc, GlDevice::Impl* owner)
    : CpuSurface(surfaceDesc), impl(owner), alive(owner->alive)
{
    // Depth lives in a renderbuffer, which can be attached but not sampled. colour stays 0 then,
    // and locking such a surface moves no pixels.
    if (IsDepthFormat(surfaceDesc.format))
    {
        glGenRenderbuffers(1, &depth);
        glBindRenderbuffer(GL_RENDERBUFFER, depth);
        glRenderbufferStorage(GL_RENDERBUFFER, DepthInternal(surfaceDesc.format),
                              static_cast<GLsizei>(surfaceDesc.width), static_cast<GLsizei>(surfaceDesc.height));
    }
    else
        colour = MakeColourTexture(surfaceDesc.width, surfaceDesc.height);
}

// The GPU may have drawn here since the last lock, so the copy is refreshed each time.
void GlSurface::OnLock(uint32_t)
{
    if (colour && *alive)
        ReadColour(impl, colour, 0, desc.width, desc.height, desc.format, bits);
}

void GlSurface::OnUnlock(uint32_t flags)
{
    // A read-only lock changed nothing, so the upload and the flush before it are spared.
    if (colour && *alive && !(flags & LockFlag::ReadOnly))
    {
        impl->Flush();
        Upload(GL_TEXTURE_2D, colour, 0, 0, desc.width, desc.height, desc.format, bits);
    }
}

void GlSurface::Release()
{
    if (!*alive)
        return;
    impl->Flush();
    if (colour)
    {
        impl->ForgetTexture(colour);
        glDeleteTextures(1, &colour);
    }
    if (depth)
    {
        impl->ForgetRenderbuffer(depth);
        glDeleteRenderbuffers(1, &depth);
    }
    // Zeroed names make a second call harmless.
    colour = depth = 0;
}

// A standalone surface gives its own texture, and a level of a texture gives that texture and
// level number. A texture in a shared page has id 0 and yields false, so it cannot be a target.
// The outputs count only when the result is true.
bool ColourOf(const Surface* surface, GLuint& texture, GLint& level)
{
    if (auto* g = dynamic_cast<const GlSurface*>(surface))
    {
        texture = g->colour;
        level = 0;
        return texture != 0;
    }
    if (auto* c = dynamic_cast<const CpuSurface*>(surface))
        if (auto* t = dynamic_cast<const GlTexture*>(c->Parent()))
        {
            texture = t->id;
            level = static_cast<GLint>(c->Level());
            return texture != 0;
        }
    return false;
}

// Gives 0 for null and for colour surfaces, which Framebuffer takes as no depth attachment.
GLuint DepthOf(const Surface* surface)
{
    auto* g = dynamic_cast<const GlSurface*>(surface);
    return g ? g->depth : 0;
}

const GlTexture* TextureOf(const Texture* texture)
{
    auto* g = dynamic_cast<const GlTexture*>(texture);
    return g && g->IsValid() && g->Name() != 0 ? g : nullptr;
}

// ---- framebuffers ----

template <class Match> void GlDevice::Impl::ForgetFramebuffers(Match match)
{
    for (auto it = fbos.begin(); it != fbos.end();)
    {
        if (!match(it->first))
        {
            ++it;
            continue;
        }
        // The tracked state is cleared along with the binding, so the next BindTarget does not
        // take its shortcut to a deleted framebuffer.
        if (boundFbo == it->second)
        {
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            boundFbo = 0;
            boundTarget = nullptr;
        }
        glDeleteFramebuffers(1, &it->second);
        it = fbos.erase(it);
    }
}

void GlDevice::Impl::ForgetTexture(GLuint texture)
{
    // The shift drops the level, so framebuffers on any level of the texture go. Its units are
    // cleared as well; otherwise a new texture given the same name would be taken as already
    // bound.
    ForgetFramebuffers([texture](const auto& key) { return (key.first >> 8) == texture; });
    for (GLuint& b : boundTextures)
        if (b == texture)
            b = 0;
}

void GlDevice::Impl::ForgetRenderbuffer(GLuint renderbuffer)
{
    // 0 is the key of framebuffers without depth, so letting it through would drop all of those.
    if (renderbuffer != 0)
        ForgetFramebuffers([renderbuffer](const auto& key) { return key.second == renderbuffer; });
}

GLuint GlDevice::Impl::Framebuffer(GLuint colour, GLint level, GLuint depthRb, bool stencil)
{
    // Texture 5 at level 2 gives 5 * 256 + 2 = 1282, so levels have to stay below 256. Stencil is
    // left out of the key: for a given renderbuffer its format settles it.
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
    // Creating a framebuffer had to bind it, so the recorded one is put back. Callers bind the
    // result themselves.
    glBindFramebuffer(GL_FRAMEBUFFER, boundFbo);
    fbos[key] = fbo;
    return fbo;
}

bool GlDevice::Impl::BindTarget(const Surface* target, const Surface* depth)
{
    // The last test matters after ForgetFramebuffers, which sets boundFbo to 0 when it deletes the
    // bound framebuffer.
    if (boundTarget == target && boundDepth == depth && boundFbo != 0)
        return true;
    GLuint texture = 0;
    GLint level = 0;
    // On failure the earlier target stays bound and recorded.
    if (!target || !ColourOf(target, texture, level))
        return false;
    GLuint rb = depth ? DepthOf(depth) : 0;
    bool stencil = depth && HasStencil(depth->GetDesc().format);
    GLuint fbo = Framebuffer(texture, level, rb, stencil);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    boundFbo = fbo;
    boundTarget = target;
    boundDepth = depth;
    appliedSerial = 0;
    return true;
}

// ---- the device's factories ----

std::shared_ptr<CpuTexture> GlDevice::MakeTexture(uint32_t width, uint32_t height, uint32_t levels,
                                                  uint32_t usage, Format format, Pool pool)
{
    // A size beyond GL's limit gives null, which the caller has to check for.
    if (width > static_cast<uint32_t>(impl->maxTextureSize) || height > static_cast<uint32_t>(impl->maxTextureSize))
        return nullptr;
    return std::make_shared<GlTexture>(width, height, levels, usage, format, pool, impl.get());
}

std::shared_ptr<CpuSurface> GlDevice::MakeSurface(const SurfaceDesc& desc)
{
    return std::make_shared<GlSurface>(desc, impl.get());
}

void GlDevice::SetSharedTextureSide(uint32_t side)
{
    // Applies to textures made from now on; existing ones stay where they are.
    impl->sharedTextureSide = side;
}

} // namespace platform::d3d

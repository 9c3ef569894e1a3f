/*
 * Loads image files into device textures, creates render targets and caches loaded textures by
 * name. TextureManager opens the files and builds a Texture, whose Load decodes the colour and the
 * optional alpha image and ends in Adopt. Adopt stores the device texture with the generation
 * counter of that moment, and GetDeviceTexture returns null once the counter has moved on.
 * RenderTexture shares this path but follows the counter for the default pool. The mip test
 * textures are process-wide raw pointers into the cache, so they must be cleared when their
 * entries go.
 */
#include "common/directx/Texture.h"

#include "common/Errors.h"
#include "common/ResourceFile.h"
#include "common/ResourceSystem.h"
#include "common/directx/Graphics.h"
#include "platform/d3dx/RenderToSurface.h"
#include "platform/d3dx/TextureLoader.h"

#include <cstring>
#include <vector>

namespace d3d = platform::d3d;
namespace d3dx = platform::d3dx;

namespace
{
// These pointers own nothing. Release and the manager's destructor clear them before the cache
// lets the textures go, or they would dangle.
Texture* g_mipTest[TextureManager::kMipTestCount] = {};
// The order matters: GetMipTestD3DTexture takes slot i as the texture for size 32 << i.
const char* const kMipTestNames[TextureManager::kMipTestCount] = {
    "VozIdoraTestMipMap32", "VozIdoraTestMipMap64", "VozIdoraTestMipMap128", "VozIdoraTestMipMap256",
    "VozIdoraTestMipMap512"};

// A trial open, closed again at once, so that GetTexture can report whether the colour or the
// alpha file is at fault before any decoding starts.
bool Opens(ResourceFile* file)
{
    if (file == nullptr || !file->OpenRead())
        return false;
    file->Close();
    return true;
}

String FileName(ResourceFile* file)
{
    return file != nullptr ? file->GetPath() : String();
}

// The image into level 0 of a texture, top-left, unscaled.
bool LoadLevel0(d3d::Texture& texture, const d3dx::Image& image)
{
    std::shared_ptr<d3d::Surface> surface;
    if (d3d::Failed(texture.GetSurfaceLevel(0, surface)) || !surface)
        return false;
    const d3d::Rect source{0, 0, int32_t(image.width), int32_t(image.height)};
    return d3d::Succeeded(
        d3dx::LoadSurfaceFromImage(*surface, nullptr, image, &source, d3dx::Filter::None, 0));
}
} // namespace

// ---- Texture

Texture::Texture(Graphics& graphics, ResourceFile* colour, ResourceFile* alpha)
    : colourFile(colour), alphaFile(alpha)
{
    Load(graphics);
}

Texture::~Texture() = default;

// Rounds up: 100 gives 128, 128 stays 128, and zero or less gives 1. The bound stops the shift
// before it overflows an int, so the largest result is 1 << 30.
int Texture::NextPowerOfTwo(int n)
{
    int p = 1;
    while (p < n && p < (1 << 30))
        p <<= 1;
    return p;
}

// In Direct3D 9 a device reset invalidates default-pool resources while managed ones survive it,
// hence two counters. GetDeviceTexture must pick the counter by the same rule, or the comparison
// means nothing.
void Texture::Adopt(Graphics& graphics, std::shared_ptr<d3d::Texture> made, bool inDefaultPool)
{
    texture = std::move(made);
    epoch = graphics.GetEpoch();
    defaultPool = inDefaultPool;
    generation = defaultPool ? epoch->generation : epoch->deviceGeneration;
}

std::shared_ptr<d3d::Texture> Texture::GetDeviceTexture() const
{
    if (!texture || !epoch)
        return nullptr;
    // A stale texture is withheld here but stays referenced until the next Load or Release.
    if ((defaultPool ? epoch->generation : epoch->deviceGeneration) != generation)
        return nullptr;
    return texture;
}

// With no texture the result is true and `out` keeps what the caller had in it.
bool Texture::GetLevelDesc(d3d::SurfaceDesc& out) const
{
    if (!texture)
        return true;
    return d3d::Succeeded(texture->GetLevelDesc(0, out));
}

// A test texture answers with itself, any other with the test texture of its own size. Size is the
// mean of the two sides: 128x128 gives 128 and so slot 2, while 256x128 gives 192, matches no slot
// and yields null.
std::shared_ptr<d3d::Texture> Texture::GetMipTestD3DTexture() const
{
    for (Texture* test : g_mipTest)
    {
        if (test == this)
            return GetDeviceTexture();
    }
    for (int i = 0; i < TextureManager::kMipTestCount; ++i)
    {
        if (size == (32 << i) && g_mipTest[i] != nullptr)
            return g_mipTest[i]->GetDeviceTexture();
    }
    return nullptr;
}

// Combines the colour of one texture with the alpha of another. Both sources must be at least as
// large as the target and are read from the top-left. The caller must see to it that target and
// colour have 4-byte pixels, since only the alpha format is examined; an alpha format other than
// A8 is read as 4 bytes too.
bool Texture::MergeAlpha(d3d::Texture& target, d3d::Texture& colour, d3d::Texture& alpha)
{
    d3d::SurfaceDesc targetDesc, colourDesc, alphaDesc;
    if (d3d::Failed(target.GetLevelDesc(0, targetDesc)) || d3d::Failed(colour.GetLevelDesc(0, colourDesc)) ||
        d3d::Failed(alpha.GetLevelDesc(0, alphaDesc)))
        return false;
    const int alphaBytes = alphaDesc.format == d3d::Format::A8 ? 1 : 4;
    if (colourDesc.width < targetDesc.width || colourDesc.height < targetDesc.height ||
        alphaDesc.width < targetDesc.width || alphaDesc.height < targetDesc.height)
        return false;
    d3d::LockedRect t, c, a;
    if (d3d::Failed(target.LockRect(0, t, nullptr, 0)))
        return false;
    // A lock that fails releases those taken before it, so no level stays locked on return.
    if (d3d::Failed(colour.LockRect(0, c, nullptr, d3d::LockFlag::ReadOnly)))
    {
        target.UnlockRect(0);
        return false;
    }
    if (d3d::Failed(alpha.LockRect(0, a, nullptr, d3d::LockFlag::ReadOnly)))
    {
        colour.UnlockRect(0);
        target.UnlockRect(0);
        return false;
    }
    for (uint32_t y = 0; y < targetDesc.height; ++y)
    {
        // Rows are found by each surface's own pitch, which may be larger than width times pixel
        // size and may differ between the three.
        uint8_t* dst = static_cast<uint8_t*>(t.bits) + size_t(y) * size_t(t.pitch);
        const uint8_t* src = static_cast<const uint8_t*>(c.bits) + size_t(y) * size_t(c.pitch);
        const uint8_t* al = static_cast<const uint8_t*>(a.bits) + size_t(y) * size_t(a.pitch);
        for (uint32_t x = 0; x < targetDesc.width; ++x)
        {
            // These 32-bit formats lie in memory as blue, green, red, alpha, so byte 3 is the
            // alpha. An A8 row has one byte per pixel and is indexed by x alone.
            dst[x * 4 + 0] = src[x * 4 + 0];
            dst[x * 4 + 1] = src[x * 4 + 1];
            dst[x * 4 + 2] = src[x * 4 + 2];
            dst[x * 4 + 3] = alphaBytes == 1 ? al[x] : al[x * 4 + 3];
        }
    }
    alpha.UnlockRect(0);
    colour.UnlockRect(0);
    target.UnlockRect(0);
    return true;
}

// Serves the first load and each reload, working in place so that holders of this object see the
// new image. The old device texture is dropped first, so a failed load leaves the object without
// one. A null colour file is no error: it just leaves the object empty.
void Texture::Load(Graphics& graphics)
{
    texture.reset();
    epoch.reset();
    size = width = height = 0;
    if (colourFile == nullptr)
        return;
    d3d::Device* device = graphics.GetDevice();

    std::vector<uint8_t> colourData, alphaData;
    // The chain stops at the first failure, and a missing device counts as a load failure like an
    // unreadable file.
    bool ok =
        device != nullptr && ReadWholeResource(colourFile, colourData) &&
        d3d::Succeeded(d3dx::GetImageInfoFromFileInMemory(colourData.data(), colourData.size(), colourInfo));
    if (ok && alphaFile != nullptr)
        ok =
            ReadWholeResource(alphaFile, alphaData) &&
            d3d::Succeeded(d3dx::GetImageInfoFromFileInMemory(alphaData.data(), alphaData.size(), alphaInfo));

    std::shared_ptr<d3d::Texture> made;
    // A colour image alone with power-of-two sides, such as 256x64, goes straight to the D3DX
    // loader. An image with another side, or with an alpha file, is decoded and placed by the code
    // below.
    if (ok && alphaFile == nullptr && IsPowerOfTwo(int(colourInfo.width)) &&
        IsPowerOfTwo(int(colourInfo.height)))
    {
        ok = d3d::Succeeded(d3dx::CreateTextureFromFileInMemoryEx(
            *device, colourData.data(), colourData.size(), d3dx::kDefault, d3dx::kDefault, 1, 0,
            d3d::Format::Unknown, d3d::Pool::Managed, d3dx::kDefault, d3dx::kDefault, 0, nullptr, made));
    }
    else if (ok)
    {
        // So far only the headers were read: pixels that do not decode are a
        // load error, not a texture left transparent black.
        d3dx::Image colourImage, alphaImage;
        ok = d3dx::DecodeImage(colourData.data(), colourData.size(), &colourImage) &&
             (alphaFile == nullptr || d3dx::DecodeImage(alphaData.data(), alphaData.size(), &alphaImage));
        // The image is padded, not stretched: 100x60 sits in the top-left of a 128x64 texture, and
        // width and height later report 128 and 64.
        const uint32_t w = uint32_t(NextPowerOfTwo(int(colourInfo.width)));
        const uint32_t h = uint32_t(NextPowerOfTwo(int(colourInfo.height)));
        // With an alpha file the target must be A8R8G8B8, because MergeAlpha writes 4 bytes per
        // pixel; otherwise the image keeps its own format.
        ok = ok && d3d::Succeeded(d3dx::CreateTexture(
                       *device, w, h, 1, 0, alphaFile != nullptr ? d3d::Format::A8R8G8B8 : colourInfo.format,
                       d3d::Pool::Managed, made));
        if (ok && alphaFile == nullptr)
        {
            LoadLevel0(*made, colourImage); // its result leaves ok as it is
        }
        else if (ok)
        {
            // Two cases pass: X8R8G8B8 colour with A8R8G8B8 alpha, or colour of any format with A8
            // alpha. An R5G6B5 colour image is therefore accepted beside A8, but is a load error
            // beside A8R8G8B8.
            const bool mergeable =
                (colourInfo.format == d3d::Format::X8R8G8B8 && alphaInfo.format == d3d::Format::A8R8G8B8) ||
                alphaInfo.format == d3d::Format::A8;
            if (!mergeable)
            {
                ok = false;
            }
            else
            {
                // The merge reads colour pixels as 4 bytes: beside an A8 alpha a colour image of
                // another size (16-bit, compressed) is converted to X8R8G8B8 first.
                std::shared_ptr<d3d::Texture> colourTemp, alphaTemp;
                // Both temporaries get the padded size of the target, so images with odd sides
                // still meet MergeAlpha's size test.
                ok = d3d::Succeeded(d3dx::CreateTexture(*device, w, h, 1, 0, d3d::Format::X8R8G8B8,
                                                        d3d::Pool::Managed, colourTemp)) &&
                     d3d::Succeeded(d3dx::CreateTexture(*device, w, h, 1, 0, alphaInfo.format,
                                                        d3d::Pool::Managed, alphaTemp));
                if (ok)
                {
                    d3d::SurfaceDesc desc;
                    // D3DX may create a texture in another format than the one asked for.
                    // MergeAlpha derives its alpha pixel size from the format, so a substitute is
                    // refused.
                    ok = d3d::Succeeded(alphaTemp->GetLevelDesc(0, desc)) &&
                         desc.format == alphaInfo.format && LoadLevel0(*colourTemp, colourImage) &&
                         LoadLevel0(*alphaTemp, alphaImage) && MergeAlpha(*made, *colourTemp, *alphaTemp);
                }
            }
        }
    }
    // Failures from all the branches end here, and the error names the colour file even when the
    // alpha image was the cause.
    if (!ok || !made)
        RaiseLoadError(String("Texture"), FileName(colourFile));

    Adopt(graphics, made, false);
    d3d::SurfaceDesc desc;
    if (d3d::Succeeded(texture->GetLevelDesc(0, desc)))
    {
        width = int(desc.width);
        height = int(desc.height);
    }
    // The mean of the sides, the value GetMipTestD3DTexture matches on: 128x64 gives 96.
    size = (width + height) >> 1;
}

// ---- RenderTexture

RenderTexture::RenderTexture() = default;

RenderTexture::RenderTexture(Graphics& graphics, int wantedWidth, int wantedHeight)
{
    Create(graphics, wantedWidth, wantedHeight);
}

RenderTexture::~RenderTexture()
{
    Release();
}

// The old target is released before anything is checked, and the members are filled only once
// texture, surface and helper all exist. A false result therefore leaves the object empty, never
// half built.
bool RenderTexture::Create(Graphics& graphics, int wantedWidth, int wantedHeight)
{
    Release();
    d3d::Device* device = graphics.GetDevice();
    if (device == nullptr || wantedWidth <= 0 || wantedHeight <= 0)
        return false;
    std::shared_ptr<d3d::Texture> made;
    // Direct3D 9 allows render targets only in the default pool, which is why Adopt is told so
    // below and the target has to be created again after a device reset.
    if (d3d::Failed(d3dx::CreateTexture(*device, uint32_t(wantedWidth), uint32_t(wantedHeight), 1,
                                        d3d::Usage::RenderTarget, d3d::Format::A8R8G8B8, d3d::Pool::Default,
                                        made)) ||
        !made)
        return false;
    std::shared_ptr<d3d::Surface> level;
    if (d3d::Failed(made->GetSurfaceLevel(0, level)) || !level)
        return false;
    const d3d::SurfaceDesc desc = level->GetDesc();
    std::unique_ptr<d3dx::RenderToSurface> helper;
    // Size and format come from the surface that was made, not from the request, since D3DX may
    // have adjusted them.
    if (d3d::Failed(d3dx::RenderToSurface::Create(*device, desc.width, desc.height, desc.format, true,
                                                  d3d::Format::D16, helper)) ||
        !helper)
        return false;
    surface = std::move(level);
    renderToSurface = std::move(helper);
    Adopt(graphics, made, true);
    width = int(desc.width);
    height = int(desc.height);
    size = (width + height) / 2;
    return true;
}

// Direct3D 9 refuses to reset a device while default-pool resources are still referenced, so all
// three references have to go here.
void RenderTexture::Release()
{
    renderToSurface.reset();
    surface.reset();
    texture.reset();
    epoch.reset();
    width = height = size = 0;
}

// Does nothing without a usable target. EndScene makes the same test, so a skipped begin is
// matched by a skipped end as long as the target's state does not change in between.
void RenderTexture::BeginScene()
{
    if (!renderToSurface || !IsValid())
        return;
    const d3d::Result r = renderToSurface->BeginScene(surface, nullptr);
    if (d3d::Failed(r))
        RaiseFatalError(String(d3d::ResultName(r)), "Texture", __LINE__);
}

void RenderTexture::EndScene()
{
    if (!renderToSurface || !IsValid())
        return;
    const d3d::Result r = renderToSurface->EndScene();
    if (d3d::Failed(r))
        RaiseFatalError(String(d3d::ResultName(r)), "Texture", __LINE__);
}

// ---- TextureManager

TextureManager::TextureManager(Graphics& graphicsDevice, ResourceSystem& resourceSystem, bool mipTest)
    : graphics(graphicsDevice), resources(resourceSystem)
{
    if (mipTest)
    {
        for (int i = 0; i < kMipTestCount; ++i)
            g_mipTest[i] = GetTextureByName(String(kMipTestNames[i])).get();
    }
}

TextureManager::~TextureManager()
{
    for (Texture*& test : g_mipTest)
        test = nullptr;
    cache.Clear();
}

Texture* TextureManager::GetMipTestTexture(int i)
{
    return i >= 0 && i < kMipTestCount ? g_mipTest[i] : nullptr;
}

// "Wall.dds" and "Wall" share the key "Wall". The cut affects the key only; GetTexture opens the
// file by the name it was given.
String TextureManager::MakeKey(const String& name)
{
    if (name.EndsWithNoCase(".dds"))
        return String(name.c_str(), name.GetLength() - 4);
    return name;
}

// The alpha name is not part of the key, so a cached texture comes back with the alpha it was
// first loaded with. The lock covers the load as well, which keeps two threads from loading one
// name twice.
TextureRef TextureManager::GetTexture(const String& name, const String& alphaName)
{
    const String key = MakeKey(name);
    CriticalSectionLock hold(lock); // released also when a load error unwinds
    if (TextureRef* found = cache.Find(key))
        return *found;

    ResourceFile* colour = resources.OpenResource(ResTex, name);
    ResourceFile* alpha = nullptr;
    if (!alphaName.IsEmpty())
        alpha = resources.OpenResource(ResTex, alphaName);
    if (!Opens(colour))
        RaiseLoadError(String("Texture"), name);
    if (!alphaName.IsEmpty() && !Opens(alpha))
        RaiseLoadError(String("Alpha Texture"), alphaName);

    TextureRef texture = std::make_shared<Texture>(graphics, colour, alpha);
    // An unusable texture is not cached, so the next request tries again.
    if (!texture->IsValid())
        return nullptr;
    texture->SetName(key);
    cache.Set(key, texture);
    return texture;
}

// Drops the cache's reference; a TextureRef held elsewhere keeps the texture alive.
void TextureManager::Release(const String& name)
{
    const String key = MakeKey(name);
    CriticalSectionLock hold(lock);
    if (TextureRef* found = cache.Find(key))
    {
        for (Texture*& test : g_mipTest)
        {
            if (test == found->get())
                test = nullptr;
        }
        cache.Remove(key);
    }
}

void TextureManager::ReleaseTexture(Texture* texture)
{
    if (texture == nullptr)
        return;
    // Release takes this lock again, so the code relies on CriticalSection letting the same thread
    // enter twice.
    CriticalSectionLock hold(lock);
    // A handle kept past its release must not drop the texture loaded since under its name.
    TextureRef* found = cache.Find(texture->GetName());
    if (found != nullptr && found->get() == texture)
        Release(texture->GetName());
}

// Matching textures reload in place, so existing references stay good. A load error unwinds out of
// the loop and leaves the textures after it as they were.
void TextureManager::ReloadFile(ResourceFile* file)
{
    CriticalSectionLock hold(lock);
    for (auto p = cache.GetFirst(); p != nullptr; cache.GetNext(p))
    {
        Texture* texture = cache.GetValue(p)->get();
        if (texture->GetColourFile() == file || texture->GetAlphaFile() == file)
            texture->Load(graphics);
    }
}

void TextureManager::ReloadAll()
{
    CriticalSectionLock hold(lock);
    for (auto p = cache.GetFirst(); p != nullptr; cache.GetNext(p))
        (*cache.GetValue(p))->Load(graphics);
}

// Appends to the caller's array. Alpha files are not listed.
void TextureManager::GetFileNames(Array<String>& out)
{
    CriticalSectionLock hold(lock);
    for (auto p = cache.GetFirst(); p != nullptr; cache.GetNext(p))
    {
        ResourceFile* file = (*cache.GetValue(p))->GetColourFile();
        if (file != nullptr)
            out.Add(file->GetPath());
    }
}

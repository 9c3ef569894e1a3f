#pragma once
// Textures made from a colour image found by the resource locator, with an
// optional second image that supplies the alpha channel; render textures a
// scene can be drawn into; and the name-keyed texture cache.

#include "common/Array.h"
#include "common/CriticalSection.h"
#include "common/HashMap.h"
#include "common/String.h"
#include "common/directx/RenderBuffers.h"
#include "common/directx/TextureRef.h"
#include "platform/d3d/Device.h"
#include "platform/d3dx/Image.h"

#include <memory>

class Graphics;
class ResourceFile;
class ResourceSystem;

namespace platform::d3dx
{
class RenderToSurface;
}

// Shared through TextureRef; a texture no handle holds (a render texture its
// owner keeps by value) works as well, but is the owner's to keep alive.
class Texture : public std::enable_shared_from_this<Texture>
{
  public:
    // Loads at once (a failed load raises the "Texture" load error).
    Texture(Graphics& graphics, ResourceFile* colour, ResourceFile* alpha);
    virtual ~Texture();
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    void Load(Graphics& graphics);
    // Level 0 of target: blue, green and red from the colour texture's
    // pixels, alpha from the alpha texture (A8R8G8B8 or A8).
    static bool MergeAlpha(platform::d3d::Texture& target, platform::d3d::Texture& colour,
                           platform::d3d::Texture& alpha);
    static int NextPowerOfTwo(int n);
    static bool IsPowerOfTwo(int n) { return n != 0 && (n & (n - 1)) == 0; }

    // Null for a texture that is not loaded, or that belongs to a device released since.
    std::shared_ptr<platform::d3d::Texture> GetDeviceTexture() const;
    bool IsValid() const { return GetDeviceTexture() != nullptr; }
    int GetWidth() const { return width; }
    int GetHeight() const { return height; }
    int GetSize() const { return size; }
    const String& GetName() const { return name; }
    void SetName(const String& key) { name = key; }
    // True with nothing written when there is no texture; false when the device refuses.
    bool GetLevelDesc(platform::d3d::SurfaceDesc& out) const;
    std::shared_ptr<platform::d3d::Texture> GetMipTestD3DTexture() const;
    const platform::d3dx::ImageInfo& GetColourInfo() const { return colourInfo; }
    const platform::d3dx::ImageInfo& GetAlphaInfo() const { return alphaInfo; }
    ResourceFile* GetColourFile() const { return colourFile; }
    ResourceFile* GetAlphaFile() const { return alphaFile; }

  protected:
    Texture() = default;
    void Adopt(Graphics& graphics, std::shared_ptr<platform::d3d::Texture> made, bool inDefaultPool);

    ResourceFile* colourFile = nullptr;
    ResourceFile* alphaFile = nullptr;
    std::shared_ptr<platform::d3d::Texture> texture;
    platform::d3dx::ImageInfo colourInfo;
    platform::d3dx::ImageInfo alphaInfo;
    int size = 0;
    int width = 0;
    int height = 0;
    String name;
    // The device generation the texture was made in.
    std::shared_ptr<const DeviceEpoch> epoch;
    uint32_t generation = 0;
    bool defaultPool = false;
};

// An A8R8G8B8 render target with a D16 depth buffer, in the default pool: its
// owner releases and re-creates it around a device reset.
class RenderTexture : public Texture
{
  public:
    RenderTexture();
    RenderTexture(Graphics& graphics, int wantedWidth, int wantedHeight);
    ~RenderTexture() override;

    // False (nothing raised) when any step fails.
    bool Create(Graphics& graphics, int wantedWidth, int wantedHeight);
    void Release();
    void BeginScene();
    void EndScene();
    const std::shared_ptr<platform::d3d::Surface>& GetSurface() const { return surface; }

  private:
    std::shared_ptr<platform::d3d::Surface> surface;
    std::unique_ptr<platform::d3dx::RenderToSurface> renderToSurface;
};

class TextureManager
{
  public:
    static constexpr int kMipTestCount = 5;

    TextureManager(Graphics& graphicsDevice, ResourceSystem& resourceSystem, bool mipTest);
    virtual ~TextureManager();
    TextureManager(const TextureManager&) = delete;
    TextureManager& operator=(const TextureManager&) = delete;

    // Cached by the colour name without a final ".dds" (any case); the alpha
    // name is not part of the key.
    TextureRef GetTexture(const String& name, const String& alphaName);
    TextureRef GetTextureByName(const String& name) { return GetTexture(name, String()); }
    // Drops the cache's reference: a texture another holder keeps stays
    // loaded for it, and the name loads afresh when asked for again.
    void Release(const String& name);
    // Only while the texture is still the one cached under its name.
    void ReleaseTexture(Texture* texture);
    void ReloadFile(ResourceFile* file);
    void ReloadAll();
    void GetFileNames(Array<String>& out);
    // Every texture, cached or held elsewhere, lives in the managed pool:
    // nothing to do. A released device leaves each of them empty through its
    // device generation.
    void OnDeviceLost() {}
    void OnDeviceReset() {}

    static String MakeKey(const String& name);
    int GetCount() const { return cache.GetCount(); }

    // The mip-test textures, or null; a view of cache entries, cleared when
    // the cache lets them go.
    static Texture* GetMipTestTexture(int i);

  private:
    Graphics& graphics;
    ResourceSystem& resources;
    HashMap<TextureRef> cache{17};
    CriticalSection lock;
};

#pragma once
// The World's engine over a content folder: real resource, texture and mesh
// caches on a null device, so definitions meet the files as the game would;
// no sounds (a missing sound is silent in the game too). The content linter
// reads with it, and the definition benchmark times reading with it.

#include "common/ResourceSystem.h"
#include "common/directx/Camera.h"
#include "common/directx/Graphics.h"
#include "common/directx/MeshCache.h"
#include "common/directx/Texture.h"
#include "platform/d3d/NullDevice.h"
#include "world/WorldEngine.h"

#include <memory>
#include <string>

class ContentEngine : public WorldEngine
{
  public:
    // `root` ends with a separator.
    ContentEngine(const std::string& root, const std::string& language)
        : graphicsSystem([]
                         { return std::unique_ptr<platform::d3d::Driver>(new platform::d3d::NullDriver()); }),
          resources(String(language.c_str()), false, String(root.c_str()))
    {
    }
    ~ContentEngine() override { Release(); }
    ContentEngine(const ContentEngine&) = delete;
    ContentEngine& operator=(const ContentEngine&) = delete;

    // The device and the caches; false when the device cannot be made.
    bool Create()
    {
        DisplaySettings settings;
        settings.softwareVertexProcessing = true;
        settings.vsync = false;
        settings.width = 800;
        settings.height = 600;
        if (!graphicsSystem.Create(nullptr, settings))
            return false;
        textures = std::make_unique<TextureManager>(graphicsSystem.GetGraphics(), resources, false);
        meshes = std::make_unique<MeshCache>(&graphicsSystem.GetGraphics(), &resources, textures.get());
        return true;
    }
    // The caches before the device they hold resources of.
    void Release()
    {
        meshes.reset();
        textures.reset();
        graphicsSystem.Release();
    }

    ResourceSystem* GetResourceSystem() override { return &resources; }
    TextureManager* GetTextureManager() override { return textures.get(); }
    MeshCache* GetMeshCache() override { return meshes.get(); }
    SoundManager* GetSoundManager() override { return nullptr; }
    Graphics* GetGraphics() override { return &graphicsSystem.GetGraphics(); }
    const Camera& GetCamera() override { return camera; }
    bool IsMipMapTestEnabled() const override { return false; }
    bool IsSideScrollMode() const override { return false; }
    float GetZScaleStart() const override { return 0.0f; }
    float GetZScaleRate() const override { return 1.0f; }

  private:
    GraphicsSystem graphicsSystem;
    ResourceSystem resources;
    std::unique_ptr<TextureManager> textures;
    std::unique_ptr<MeshCache> meshes;
    Camera camera;
};

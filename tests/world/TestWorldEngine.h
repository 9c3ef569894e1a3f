#pragma once
// A WorldEngine for the world's tests: every service is a pointer the test
// sets (null by default), the camera is an identity camera the test may
// change, and the settings are plain fields.

#include "common/directx/Camera.h"
#include "world/WorldEngine.h"

namespace world_test
{

class TestWorldEngine : public WorldEngine
{
  public:
    ResourceSystem* GetResourceSystem() override { return resources; }
    TextureManager* GetTextureManager() override { return textures; }
    MeshCache* GetMeshCache() override { return meshes; }
    SoundManager* GetSoundManager() override { return sounds; }
    Graphics* GetGraphics() override { return graphics; }
    const Camera& GetCamera() override { return camera; }

    bool IsMipMapTestEnabled() const override { return mipMapTest; }
    bool IsSideScrollMode() const override { return sideScroll; }
    float GetZScaleStart() const override { return zScaleStart; }
    float GetZScaleRate() const override { return zScaleRate; }

    ResourceSystem* resources = nullptr;
    TextureManager* textures = nullptr;
    MeshCache* meshes = nullptr;
    SoundManager* sounds = nullptr;
    Graphics* graphics = nullptr;
    Camera camera;

    bool mipMapTest = false;
    bool sideScroll = false;
    float zScaleStart = 0.0f;
    float zScaleRate = 1.0f;
};

} // namespace world_test

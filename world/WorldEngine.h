#pragma once
// What the World and its items need of the engine that owns them: the shared
// caches, the graphics holder (null while there is none), the main camera and a
// few of the game's settings. The framework's engine implements it; tests give
// their own.

class Camera;
class Graphics;
class MeshCache;
class ResourceSystem;
class SoundManager;
class TextEngine;
class TextureManager;
struct Vec2;

class WorldEngine
{
  public:
    virtual ~WorldEngine() = default;

    virtual ResourceSystem* GetResourceSystem() = 0;
    virtual TextureManager* GetTextureManager() = 0;
    virtual MeshCache* GetMeshCache() = 0;
    virtual SoundManager* GetSoundManager() = 0;
    // Null while the engine has no graphics holder.
    virtual Graphics* GetGraphics() = 0;
    virtual const Camera& GetCamera() = 0;

    // Items inserted into the world get no first zero-second update while set.
    virtual bool IsMipMapTestEnabled() const = 0;
    // Side-scroll mode shrinks items with depth ("ZScaleStart", "ZScaleRate").
    virtual bool IsSideScrollMode() const = 0;
    virtual float GetZScaleStart() const = 0;
    virtual float GetZScaleRate() const = 0;

    // What laid-out text needs; null while there is none (texts are not drawn).
    virtual TextEngine* GetTextEngine() { return nullptr; }
    // Maps a screen point by the screen zoom, in place; no zoom by default.
    virtual void ZoomPoint(Vec2&) {}
    // The angles camera-aligned particles add to their own.
    virtual float GetCameraYaw() const { return 0.0f; }
    virtual float GetCameraPitch() const { return 0.0f; }
    virtual float GetCameraRoll() const { return 0.0f; }
};

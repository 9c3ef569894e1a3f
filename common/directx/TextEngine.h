#pragma once
// What laid-out text needs of the engine that owns it: the graphics device,
// the texture cache, the main camera (its near plane gives screen glyphs
// their depth) and the screen zoom. The framework's engine implements it.

class Camera;
class Graphics;
class TextureManager;
struct Vec2;

class TextEngine
{
  public:
    virtual ~TextEngine() = default;

    virtual Graphics& GetGraphics() = 0;
    virtual TextureManager& GetTextureManager() = 0;
    virtual const Camera& GetCamera() = 0;
    // Maps a screen vertex's x and y by the screen zoom, in place.
    virtual void ZoomVertex(Vec2& position) = 0;
};

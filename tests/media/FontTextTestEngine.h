#pragma once
// The engine side of laid-out text in the tests: the graphics, a texture
// cache over a folder, a camera and a screen zoom the test chooses.

#include "common/directx/Camera.h"
#include "common/directx/Graphics.h"
#include "common/directx/TextEngine.h"
#include "common/directx/Texture.h"

#include <functional>

class TestTextEngine : public TextEngine
{
  public:
    TestTextEngine(Graphics& graphicsDevice, TextureManager& textureManager)
        : graphics(graphicsDevice), textures(textureManager)
    {
        camera.SetNearFar(10.0f, 100.0f);
    }

    Graphics& GetGraphics() override { return graphics; }
    TextureManager& GetTextureManager() override { return textures; }
    const Camera& GetCamera() override { return camera; }
    void ZoomVertex(Vec2& position) override
    {
        ++zoomed;
        if (zoom)
            zoom(position);
    }

    Graphics& graphics;
    TextureManager& textures;
    Camera camera;
    std::function<void(Vec2&)> zoom; // none: no zoom
    int zoomed = 0;
};

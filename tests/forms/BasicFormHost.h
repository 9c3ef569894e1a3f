#pragma once
// A plain host for forms outside the game (the fuzz target, the benchmarks):
// a client size the camera's viewport follows, a camera whose near plane is
// 10, the graphics and World it is given (either may be null), laid-out text
// through them (zoomed by ZoomPoint), no zoom, and a pop-up and command posting that do nothing.

#include "common/directx/Camera.h"
#include "common/directx/TextEngine.h"
#include "forms/FormHost.h"
#include "world/World.h"

namespace form_support
{

class BasicFormHost : public FormHost
{
  public:
    BasicFormHost(int width, int height, Graphics* device = nullptr, World* texts = nullptr)
        : graphics(device), world(texts), text(*this)
    {
        camera.SetNearFar(10.0f, 1000.0f);
        SetClientSize(width, height);
    }
    void SetClientSize(int width, int height)
    {
        clientWidth = width;
        clientHeight = height;
        ViewportDesc viewport;
        viewport.width = uint32_t(width);
        viewport.height = uint32_t(height);
        camera.SetViewport(viewport);
    }

    int GetClientWidth() override { return clientWidth; }
    int GetClientHeight() override { return clientHeight; }
    const Camera& GetCamera() override { return camera; }
    Graphics* GetGraphics() override { return graphics; }
    World* GetWorld() override { return world; }
    TextEngine& GetTextEngine() override { return text; }
    void ZoomPoint(Vec2&) override {}
    Point GetCursorPosition() override { return Point(0, 0); }
    void GetTooltipText(WString& out, Form*, Control*, const String&, bool) override { out.Clear(); }
    void ShowMessage(const WString&, float) override {}
    void PlaceMessageAt(int, int) override {}
    void PostFormCommand(Form*, const String&) override {}

    Graphics* graphics;
    World* world;
    Camera camera;
    int clientWidth = 0;
    int clientHeight = 0;

  private:
    // Text is laid out only by controls that found a font, so only with a
    // World and graphics.
    class Text : public TextEngine
    {
      public:
        explicit Text(BasicFormHost& owner) : host(owner) {}
        Graphics& GetGraphics() override { return *host.graphics; }
        TextureManager& GetTextureManager() override { return *host.world->GetTextureManager(); }
        const Camera& GetCamera() override { return host.camera; }
        void ZoomVertex(Vec2& position) override { host.ZoomPoint(position); }

      private:
        BasicFormHost& host;
    };

    Text text;
};

} // namespace form_support

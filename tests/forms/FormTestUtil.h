#pragma once
// Helpers of the forms' tests: a World whose strings, fonts and particle
// definitions the test chooses (the particle lookups are the sounds played),
// a host that records the pop-up, tooltip and command calls, and a fixture
// with both over a null device, a client area of 800 x 600 and a camera
// whose near plane is 10.

#include "common/directx/Camera.h"
#include "common/directx/FontDef.h"
#include "common/directx/Graphics.h"
#include "common/directx/TextEngine.h"
#include "common/directx/Texture.h"
#include "forms/Control.h"
#include "forms/FormHost.h"
#include "tests/forms/BasicFormHost.h"
#include "tests/common/MemoryStream.h"
#include "tests/media/MediaTestUtil.h"
#include "world/World.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace form_test
{

class FormTestWorld : public World
{
  public:
    WString GetString(const String& key) const override
    {
        if (key.IsEmpty())
            return WString();
        auto found = strings.find(key.c_str());
        return WString(found != strings.end() ? found->second.c_str() : key.c_str());
    }
    FontDef* FindFontDefinition(const String& name) const override
    {
        auto found = fonts.find(name.c_str());
        return found != fonts.end() ? found->second : nullptr;
    }
    ParticleItemDef* FindParticleDefinition(const String& name) const override
    {
        sounds.push_back(name.c_str());
        return nullptr;
    }
    TextureManager* GetTextureManager() const override { return textures; }
    ResourceSystem* GetResourceSystem() const override { return resources; }

    std::map<std::string, std::string> strings; // key to UTF-8 text
    std::map<std::string, FontDef*> fonts;      // not owned
    TextureManager* textures = nullptr;
    ResourceSystem* resources = nullptr;
    mutable std::vector<std::string> sounds; // particle definitions asked for, in order
};

class FormTestHost : public form_support::BasicFormHost
{
  public:
    struct Shown
    {
        std::string text;
        float delay;
    };
    struct Posted
    {
        Form* form;
        std::string command;
    };

    explicit FormTestHost(Graphics* device) : BasicFormHost(800, 600, device) { camera.SetNearFar(10.0f, 100.0f); }

    void ZoomPoint(Vec2& point) override
    {
        if (zoom)
            zoom(point);
    }
    Point GetCursorPosition() override { return cursor; }
    void GetTooltipText(WString& out, Form*, Control* control, const String& key, bool disabled) override
    {
        tooltipAsked.push_back(control);
        tooltipDisabled = disabled;
        out = world != nullptr ? world->GetString(key) : WString();
    }
    void ShowMessage(const WString& message, float delaySeconds) override
    {
        shown.push_back({String(message).c_str(), delaySeconds});
    }
    void PlaceMessageAt(int x, int y) override { placed.push_back(Point(x, y)); }
    void PostFormCommand(Form* form, const String& command) override
    {
        posted.push_back({form, command.c_str()});
    }

    Point cursor{0, 0};
    std::function<void(Vec2&)> zoom; // none: no zoom
    std::vector<Control*> tooltipAsked;
    bool tooltipDisabled = false;
    std::vector<Shown> shown;
    std::vector<Point> placed;
    std::vector<Posted> posted;
};

// Reads a control of the given kind from definition text.
template <typename Kind> std::unique_ptr<Kind> ReadControl(const std::string& definition, bool* ok = nullptr)
{
    auto control = std::make_unique<Kind>();
    MemoryStream stream(definition);
    const bool read = control->Read(stream);
    if (ok != nullptr)
        *ok = read;
    return control;
}

// A created null device with a scene begun, a World and a host.
class FormFixture : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(null.Create());
        null.G().BeginScene();
        host.world = &world;
    }
    // Attaches a root control with no form and lays its tree out.
    void Show(Control& root)
    {
        root.Attach(&host, nullptr, nullptr);
        root.LayoutTree(true);
    }
    // The draws of rendering the tree, in order.
    const std::vector<platform::d3d::NullDraw>& Render(Control& root)
    {
        null.Log().Clear();
        root.RenderTree(0.0f);
        return null.Log().draws;
    }

    NullGraphics null;
    FormTestWorld world;
    FormTestHost host{&null.G()};
};

} // namespace form_test

/*
 * Lets tests run graphics code without a real device or window and look afterwards at what it
 * asked for. GraphicsSystem gets its driver from a factory that hands out a NullDriver, the device
 * logs the draws, and FakeWindow keeps the window calls as strings in call order. A test may set
 * script first, then calls Create, and uses Device and Log after that.
 */
#pragma once
// A Graphics on the recording null device, with a fake window that logs the
// window steps of creation and reset.

#include "common/directx/Graphics.h"
#include "platform/d3d/Formats.h"
#include "platform/d3d/NullDevice.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class FakeWindow : public GraphicsWindow
{
  public:
    void* GetDeviceHandle() const override { return const_cast<FakeWindow*>(this); }
    void Activate() override { steps.push_back("Activate"); }
    void Show(bool shown) override { steps.push_back(shown ? "Show" : "Hide"); }
    uint32_t GetStyle() const override { return style; }
    void SetStyle(uint32_t s) override
    {
        style = s;
        steps.push_back((s & WindowStyle::Popup) ? "Style:popup" : "Style:windowed");
    }
    void SetBounds(int x, int y, int w, int h) override
    {
        steps.push_back("Bounds:" + std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(w) +
                        "," + std::to_string(h));
    }
    int Count(const std::string& step) const
    {
        int n = 0;
        for (const std::string& s : steps)
            n += s == step;
        return n;
    }

    uint32_t style = WindowStyle::Windowed;
    std::vector<std::string> steps;
};

struct NullGraphics
{
    platform::d3d::NullDriver* driver = nullptr;
    std::unique_ptr<GraphicsSystem> system;
    FakeWindow window;
    int sleeps = 0;

    // Both lambdas capture this, so a NullGraphics must stay where it was built: a moved one would
    // leave them writing to the old object.
    NullGraphics()
    {
        system = std::make_unique<GraphicsSystem>(
            [this]()
            {
                auto d = std::make_unique<platform::d3d::NullDriver>();
                if (script)
                    script(d->Script());
                // Taken before the move below gives the driver away. The pointer is borrowed, not
                // owned, and stays null until the factory has run.
                driver = d.get();
                return std::unique_ptr<platform::d3d::Driver>(std::move(d));
            });
        system->GetGraphics().SetSleepFunction([this](uint32_t) { ++sleeps; });
    }

    static DisplaySettings Settings(bool windowed = true)
    {
        DisplaySettings s;
        s.softwareVertexProcessing = true;
        s.vsync = false;
        s.windowed = windowed;
        s.width = 800;
        s.height = 600;
        return s;
    }

    bool Create(const DisplaySettings& settings = Settings()) { return system->Create(&window, settings); }

    Graphics& G() { return system->GetGraphics(); }
    platform::d3d::NullDevice& Device() { return static_cast<platform::d3d::NullDevice&>(*G().GetDevice()); }
    platform::d3d::NullLog& Log() { return driver->Log(); }

    // Run on a new driver before it is handed over, so it has to be set before the factory is
    // called.
    std::function<void(platform::d3d::NullScript&)> script;
};

// A created null device with a scene begun: draws run inside a scene.
class NullSceneTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(null.Create());
        null.G().BeginScene();
    }
    NullGraphics null;
};

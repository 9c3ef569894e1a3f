#pragma once
// What the tests and benchmarks that run the engine's frames without a screen
// share: a main window of nothing but its message queue, and the null
// graphics and sound devices over a content folder.

#include "engine/GameEngine.h"
#include "engine/MainWindow.h"
#include "platform/d3d/NullDevice.h"
#include "platform/sound/SoundDevice.h"
#include "platform/system/FileSystem.h"
#include "platform/window/MessageQueue.h"
#include "tests/media/MediaTestUtil.h"

#include <memory>
#include <string>

namespace engine_test
{

class QueueWindow final : public MainWindow
{
  public:
    platform::WindowCreateResult Create(const std::string&) override { return platform::WindowCreateResult::Ok; }
    std::string GetLastError() const override { return {}; }
    void Destroy() override {}
    bool Exists() const override { return true; }
    void Show() override {}
    void Hide() override {}
    bool IsVisible() const override { return true; }
    bool HasFocus() const override { return true; }
    void SetAboutCommand(uint16_t) override {}
    void ShowAbout(const std::string&, const std::string&) override {}
    platform::MessageQueue& Queue() override { return queue; }
    platform::Window* GetPlatformWindow() override { return nullptr; }

  private:
    platform::MessageQueue queue;
};

// Every reading of the clock is 10 ms on: frames never wait for the cap. The
// content folder ends in a separator; by default the built program folder.
inline EngineBackends NullEngineBackends(uint32_t& now, const std::string& contentRoot = {})
{
    EngineBackends b;
    b.graphicsDriver = [] { return std::unique_ptr<platform::d3d::Driver>(std::make_unique<platform::d3d::NullDriver>()); };
    b.graphicsSleep = [](uint32_t) {};
    b.graphicsWindow = [](EngineWindow&) { return std::make_unique<FakeWindow>(); };
    b.soundDevice = [] { return std::make_unique<platform::NullSoundDevice>(); };
    b.desktopSize = [](int& w, int& h)
    {
        w = 1920;
        h = 1080;
        return true;
    };
    b.clock = [&now] { return now += 10; };
    b.sleep = [](uint32_t) {};
    b.language = "ENU";
    b.contentRoot = String((contentRoot.empty() ? platform::ProgramFolder() + "../bin/" : contentRoot).c_str());
    return b;
}

} // namespace engine_test

#pragma once
// A window for the loop's tests: no display, its own queue, and an input
// script that hands messages to the queue once the game has run a given
// number of frame ticks. A game that records what it is asked to do.

#include "engine/EngineWindow.h"
#include "engine/MainWindow.h"
#include "engine/WindowGame.h"
#include "platform/window/MessageQueue.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace engine_test
{

class ScriptedWindow : public MainWindow, public platform::InputSource
{
  public:
    struct Entry
    {
        int afterTicks;
        platform::Message message;
    };

    ScriptedWindow() { queue.SetInputSource(this); }
    ~ScriptedWindow() override { queue.SetInputSource(nullptr); }

    platform::WindowCreateResult Create(const std::string& windowTitle) override
    {
        title = windowTitle;
        if (createResult == platform::WindowCreateResult::Ok)
            exists = true;
        return createResult;
    }
    std::string GetLastError() const override { return "scripted"; }
    void Destroy() override
    {
        exists = false;
        visible = false;
        queue.ClearInput();
        queue.Validate();
        log.push_back("destroy");
    }
    bool Exists() const override { return exists; }
    void Show() override
    {
        visible = true;
        log.push_back("show");
    }
    void Hide() override
    {
        visible = false;
        log.push_back("hide");
    }
    bool IsVisible() const override { return visible; }
    bool HasFocus() const override { return focus; }
    void SetAboutCommand(uint16_t id) override { aboutCommand = id; }
    void ShowAbout(const std::string& boxTitle, const std::string& text) override
    {
        log.push_back("about: " + boxTitle + " / " + text);
    }
    platform::MessageQueue& Queue() override { return queue; }
    platform::Window* GetPlatformWindow() override { return nullptr; }

    // InputSource: the entries whose tick count has been reached.
    void Pump(platform::MessageQueue& target) override
    {
        while (next < script.size() && script[next].afterTicks <= (ticks ? *ticks : 0))
            target.PostInput(script[next++].message);
    }
    // Nothing more can come: the script has run out. A loop waiting here
    // would hang the test, so it closes the window.
    void Wait(platform::MessageQueue& target, uint32_t) override
    {
        Pump(target);
        if (next >= script.size() && !target.IsQueued(platform::kMsgClose) && exists)
        {
            ++waitsWithoutInput;
            target.PostInput(platform::Message{platform::kMsgClose, 0, 0});
        }
    }

    platform::MessageQueue queue;
    std::vector<Entry> script;
    size_t next = 0;
    const int* ticks = nullptr;
    platform::WindowCreateResult createResult = platform::WindowCreateResult::Ok;
    std::string title;
    bool exists = false;
    bool visible = false;
    bool focus = true;
    uint16_t aboutCommand = 0;
    int waitsWithoutInput = 0;
    std::vector<std::string> log;
};

// Records every call in one list. Its frame tick and idle act as the
// framework's: a tick asks for a paint, the paint renders and then idles,
// and idling posts the next tick unless one is queued.
class RecordingGame : public WindowGame
{
  public:
    bool Init(EngineWindow& engineWindow) override
    {
        window = &engineWindow;
        calls.push_back("init");
        return initResult;
    }
    void Release() override
    {
        calls.push_back(window && window->HasWindow() ? "release (window up)" : "release");
        ++releases;
    }
    int OnPaint() override
    {
        calls.push_back("paint");
        OnIdle();
        return 0;
    }
    int OnEraseBackground(uintptr_t) override { return 1; }
    void OnShowWindow(uintptr_t, intptr_t) override { calls.push_back("show"); }
    void OnKillFocus(uintptr_t) override { calls.push_back("kill focus"); }
    void OnSetFocus(uintptr_t) override { calls.push_back("set focus"); }
    int OnSize(uint32_t type, int width, int height) override
    {
        calls.push_back("size " + std::to_string(type) + " " + std::to_string(width) + "x" + std::to_string(height));
        return 0;
    }
    int OnSetCursor(uintptr_t, int hitTest, int mouseMessage) override
    {
        calls.push_back("cursor " + std::to_string(hitTest) + " " + std::to_string(mouseMessage));
        return 1;
    }
    bool OnKey(uint32_t message, uint32_t key, int repeat, bool previous) override
    {
        calls.push_back((message == platform::kMsgKeyDown ? "key down " : "key up ") + std::to_string(key) + " " +
                        std::to_string(repeat) + (previous ? " held" : ""));
        return keyAnswer;
    }
    bool OnChar(uint32_t character, int, bool) override
    {
        calls.push_back("char " + std::to_string(character));
        return true;
    }
    bool OnTimer(uint32_t id) override
    {
        calls.push_back("timer " + std::to_string(id));
        return false;
    }
    bool OnMouse(uint32_t message, uint32_t flags, int wheel, int x, int y) override
    {
        calls.push_back("mouse " + std::to_string(message) + " " + std::to_string(flags) + " " +
                        std::to_string(wheel) + " " + std::to_string(x) + "," + std::to_string(y));
        return true;
    }
    void StartupFlow() override
    {
        calls.push_back("startup");
        window->PostUnlessQueued(platform::kMsgFrameTick);
    }
    void Suspend() override { calls.push_back("suspend"); }
    void FrameTick() override
    {
        ++ticks;
        calls.push_back("tick");
        // The tick just taken was the only one.
        EXPECT_FALSE(window->IsQueued(platform::kMsgFrameTick));
        if (ticks != silentTick)
            window->Invalidate();
    }
    void OnFormCommandMessage() override { calls.push_back("form command"); }
    void OnIdle() override
    {
        calls.push_back("idle");
        window->PostUnlessQueued(platform::kMsgFrameTick);
    }
    bool HasPauseForm() const override { return pauseForm; }
    void Pause() override { calls.push_back("pause"); }

    EngineWindow* window = nullptr;
    std::vector<std::string> calls;
    bool initResult = true;
    bool keyAnswer = true;
    bool pauseForm = false;
    int ticks = 0;
    int silentTick = -1; // a tick that asks for no paint (a level switch)
    int releases = 0;
};

} // namespace engine_test

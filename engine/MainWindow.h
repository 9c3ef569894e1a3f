#pragma once
// The window the EngineWindow runs: the platform's SDL window in the program,
// a scripted stand-in in tests. It carries the message queue.

#include "platform/window/MessageQueue.h"
#include "platform/window/Window.h"

#include <cstdint>
#include <memory>
#include <string>

class MainWindow
{
  public:
    virtual ~MainWindow() = default;

    // Created hidden, 800 x 600, not resizable.
    virtual platform::WindowCreateResult Create(const std::string& title) = 0;
    virtual std::string GetLastError() const = 0;
    // No destroy message is queued: the caller hands it to its procedure.
    virtual void Destroy() = 0;
    virtual bool Exists() const = 0;

    virtual void Show() = 0;
    // Leaves full screen first, so that a box after it can be seen.
    virtual void Hide() = 0;
    virtual bool IsVisible() const = 0;
    virtual bool HasFocus() const = 0;

    // Alt with "/" or "?" gives the command with this id.
    virtual void SetAboutCommand(uint16_t commandId) = 0;
    // Modal; the loop waits for it.
    virtual void ShowAbout(const std::string& title, const std::string& text) = 0;

    virtual platform::MessageQueue& Queue() = 0;
    // The platform window (for the graphics device), none in tests.
    virtual platform::Window* GetPlatformWindow() = 0;
};

// The SDL window of the platform layer.
class PlatformMainWindow final : public MainWindow
{
  public:
    platform::WindowCreateResult Create(const std::string& title) override;
    std::string GetLastError() const override { return window.LastError(); }
    void Destroy() override { window.Destroy(); }
    bool Exists() const override { return window.Exists(); }
    void Show() override { window.Show(); }
    void Hide() override;
    bool IsVisible() const override { return window.IsVisible(); }
    bool HasFocus() const override { return window.HasFocus(); }
    void SetAboutCommand(uint16_t commandId) override { window.SetAboutCommand(commandId); }
    void ShowAbout(const std::string& title, const std::string& text) override { window.ShowAbout(title, text); }
    platform::MessageQueue& Queue() override { return window.Queue(); }
    platform::Window* GetPlatformWindow() override { return &window; }

  private:
    platform::Window window;
};

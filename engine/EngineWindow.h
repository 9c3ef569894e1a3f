#pragma once
// The program's one top-level window and its message loop: it turns the
// window's messages into calls of the game object and schedules the
// framework's own work through private messages (1041 start-up flow, 1042
// suspend, 1043 frame tick, 1064 deferred form command). One instance
// exists, made by the entry point. GUI thread only.

#include "common/String.h"
#include "engine/MainWindow.h"
#include "engine/WindowGame.h"
#include "platform/window/Messages.h"

#include <cstdint>
#include <memory>

// The identifiers of the accelerators, the icon, the Exit and About commands
// and the About box.
struct WindowResources
{
    uint16_t accelerators = 109;
    uint16_t icon = 107;
    uint16_t exitCommand = 105;
    uint16_t aboutCommand = 104;
    uint16_t aboutDialog = 103;
};

constexpr const char* kAboutTitle = "About";
constexpr const char* kAboutText = "Korvanta Version 1.0\n(c) 2008 Brellin";

class EngineWindow
{
  public:
    // The game is not owned; the window only releases it. Without a window
    // the platform's SDL window is used.
    EngineWindow(const String& title, WindowGame* game, std::unique_ptr<MainWindow> window = nullptr);
    virtual ~EngineWindow();
    EngineWindow(const EngineWindow&) = delete;
    EngineWindow& operator=(const EngineWindow&) = delete;

    // Creates the window (a failure is raised as a fatal error), then the
    // game's Init; true only when that answers true.
    bool Init(const WindowResources& ids = WindowResources());
    // Posts the start-up message, shows the window and runs the loop until
    // the quit message; then the game is released and the window destroyed.
    // The quit code, or -1 when the queue failed.
    int Run();

    // Releases the game once and forgets it.
    void ReleaseGame();
    void PostStartupMessage();
    void ShowMainWindow();
    // Destroys the window, handing its destroy message to the procedure.
    void DestroyMainWindow();

    // One message for the game; the result is the procedure's.
    intptr_t WindowProc(const platform::Message& message);

    // Posts a private message (both parameters 0) unless one of the same id
    // is already queued; false when it was.
    bool PostUnlessQueued(uint32_t id);
    void PostPrivateMessage(uint32_t id);
    bool IsQueued(uint32_t id);
    // Asks for a paint.
    void Invalidate();

    WindowGame* GetGame() const { return game; }
    MainWindow& GetMainWindow() { return *window; }
    platform::MessageQueue& Queue() { return window->Queue(); }
    bool HasWindow() const { return window->Exists(); }
    const String& GetTitle() const { return title; }

    static EngineWindow* GetInstance();

  private:
    void CreateMainWindow();
    intptr_t DefaultProc(const platform::Message& message);

    String className;
    String title;
    WindowGame* game = nullptr;
    std::unique_ptr<MainWindow> window;
    WindowResources resources;
};

#pragma once
// The program's one top-level window: an 800 x 600 client area, not
// resizable, created hidden, windowed or desktop full screen (the client image
// scaled to the screen, the mouse mapped back into 800 x 600). Its events feed
// its message queue. GUI thread only.

#include "platform/system/Dialogs.h"
#include "platform/window/ClientMapping.h"
#include "platform/window/MessageQueue.h"
#include "platform/window/Messages.h"

#include <cstdint>
#include <memory>
#include <string>

struct SDL_Window;
struct SDL_Cursor;

namespace platform
{

class InputTranslator;

enum class WindowCreateResult
{
    Ok,
    VideoUnavailable, // the video subsystem did not start
    CreateFailed,     // the window could not be made
};

class Window : public InputSource
{
  public:
    Window();
    ~Window() override;
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Starts the video subsystem (once per Window) and creates the window,
    // hidden, at the default position. With `openGl` the window is made for an
    // OpenGL 3.3 core context with depth 24 and stencil 8.
    WindowCreateResult Create(const std::string& title, bool openGl = true);
    // The SDL text of the last failure.
    const std::string& LastError() const { return error; }

    // Destroys the window; pending input for it is dropped. Destruction is
    // synchronous: no kMsgDestroy is queued, the caller hands it to its own
    // window procedure as the desktop system sends it.
    void Destroy();
    bool Exists() const { return window != nullptr; }

    // The SDL_Window*, for the graphics device.
    void* NativeHandle() const { return window; }

    void SetTitle(const std::string& utf8);
    // Pixels are 32-bit 0xAARRGGBB values, row after row, no padding.
    bool SetIcon(const uint32_t* pixels, int width, int height);

    void Show();
    void Hide();
    // Shown and not hidden; a minimised window still counts as visible.
    bool IsVisible() const;
    bool IsMinimized() const;

    // Desktop full screen, or windowed with an 800 x 600 client area.
    bool SetFullScreen(bool fullScreen);
    bool IsFullScreen() const { return fullScreen; }
    void SetPosition(int x, int y);

    // Where the 800 x 600 image goes: in window coordinates (mouse) and in
    // drawable pixels (the viewport of the graphics device).
    ImageRect GetImageRect() const;
    ImageRect GetDrawableImageRect() const;

    // The window has the keyboard focus (as of the last message retrieved).
    bool HasFocus() const;

    // Cursor: the standard arrow, or none.
    void ShowCursor(bool shown);
    bool IsCursorShown() const { return cursorShown; }
    void CaptureMouse(bool capture);
    // Moves the cursor to a client position.
    void WarpMouse(int clientX, int clientY);
    // The cursor position in client coordinates; false without a window.
    bool GetMousePosition(int& clientX, int& clientY) const;

    // The next time the mouse leaves the window, kMsgMouseLeave (one-shot).
    void TrackMouseLeave();

    // Alt with "/" or "?" gives kMsgCommand with this id (0: off).
    void SetAboutCommand(uint16_t commandId);

    // Modal boxes through platform::ShowMessageBox (SDL's box, or standard
    // error without a display). The About box has one "OK" button, which
    // Enter and Escape both press.
    void ShowAbout(const std::string& title, const std::string& text);
    MessageBoxResult ShowMessage(const std::string& text, const std::string& title, MessageBoxIcon icon);

    // Whether a key is held now (modifier keys: kVkShift, kVkLShift, ...).
    static bool IsKeyDown(uint32_t virtualKey);
    // The desktop size of the first display; false when it cannot be had.
    static bool GetDesktopSize(int& width, int& height);

    MessageQueue& Queue() { return queue; }
    InputTranslator& Translator() { return *translator; }

    // InputSource: SDL events of this window into the queue.
    void Pump(MessageQueue& target) override;
    void Wait(MessageQueue& target, uint32_t timeoutMs) override;

  private:
    void RefreshImageRect();

    SDL_Window* window = nullptr;
    SDL_Cursor* arrow = nullptr;
    std::unique_ptr<InputTranslator> translator;
    MessageQueue queue;
    std::string error;
    bool videoStarted = false;
    bool fullScreen = false;
    bool cursorShown = true;
    bool cursorApplied = false;
};

} // namespace platform

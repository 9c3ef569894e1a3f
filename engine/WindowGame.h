#pragma once
// The game object as the window procedure sees it: the operations that the
// window's messages are turned into. The framework's GameEngine implements
// them; tests put a recording game in its place.

#include <cstdint>

class EngineWindow;

class WindowGame
{
  public:
    virtual ~WindowGame() = default;

    // Sets the game up on the created window; false stops the program
    // before its loop.
    virtual bool Init(EngineWindow& window) = 0;
    // Safe to call again, and with the window already gone.
    virtual void Release() = 0;

    virtual int OnPaint() = 0;
    virtual int OnEraseBackground(uintptr_t wParam) = 0;
    virtual void OnShowWindow(uintptr_t wParam, intptr_t lParam) = 0;
    virtual void OnKillFocus(uintptr_t wParam) = 0;
    virtual void OnSetFocus(uintptr_t wParam) = 0;
    virtual int OnSize(uint32_t type, int width, int height) = 0;
    virtual int OnSetCursor(uintptr_t wParam, int hitTest, int mouseMessage) = 0;
    virtual bool OnKey(uint32_t message, uint32_t key, int repeat, bool previousState) = 0;
    virtual bool OnChar(uint32_t character, int repeat, bool previousState) = 0;
    virtual bool OnTimer(uint32_t id) = 0;
    virtual bool OnMouse(uint32_t message, uint32_t keyFlags, int wheelDelta, int x, int y) = 0;

    // The private messages.
    virtual void StartupFlow() = 0;
    virtual void Suspend() = 0;
    virtual void FrameTick() = 0;
    virtual void OnFormCommandMessage() = 0;

    // The queue has run empty.
    virtual void OnIdle() = 0;

    // Losing the activation pauses only a game that has a pause form.
    virtual bool HasPauseForm() const = 0;
    virtual void Pause() = 0;
};

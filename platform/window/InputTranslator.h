#pragma once
// Turns SDL events of the one window into window messages on a queue. Pure
// apart from two optional probes, so tests feed it synthetic events.

#include "platform/window/ClientMapping.h"
#include "platform/window/MessageQueue.h"

#include <SDL2/SDL.h>

#include <cstdint>
#include <functional>

namespace platform
{

// The virtual-key code of a key, 0 when it has none. Letters and digits come
// from the layout's key code, falling back to the key's position when the
// layout gives a character outside ASCII. Keypad digits depend on Num Lock.
uint32_t VirtualKeyOf(SDL_Keycode key, SDL_Scancode scancode, uint16_t modifiers);

class InputTranslator
{
  public:
    // Events of other windows are ignored; 0 accepts every window id.
    void SetWindowId(uint32_t id) { windowId = id; }

    // Where the client image lies in the window; updated from size events.
    void SetImageRect(const ImageRect& rect) { image = rect; }
    const ImageRect& GetImageRect() const { return image; }

    // Whether the window has the keyboard focus right now (the first click on
    // an inactive window is preceded by its activation). None: never.
    void SetFocusProbe(std::function<bool()> probe) { focusProbe = std::move(probe); }
    // The current keyboard modifiers, read when the focus comes back.
    void SetModifierProbe(std::function<uint16_t()> probe) { modifierProbe = std::move(probe); }

    // Alt with "/" or "?" gives kMsgCommand with this id in the low word (0: off).
    void SetAboutCommand(uint16_t id) { aboutCommand = id; }

    // One-shot: the next time the mouse leaves the window, kMsgMouseLeave.
    void ArmMouseLeave() { leaveArmed = true; }
    bool IsMouseLeaveArmed() const { return leaveArmed; }

    // A new window may be closed again.
    void ResetCloseRequest() { closeRequested = false; }

    bool HasFocus() const { return focused; }
    void SetFocused(bool value) { focused = value; }
    bool IsVisible() const { return visible; }
    bool IsMinimized() const { return minimized; }
    // Shown or hidden by the program (also updated from window events).
    void SetVisible(bool value, MessageQueue& queue);

    uint32_t ButtonState() const { return buttons; }
    uint16_t Modifiers() const { return modifiers; }

    // The last mouse position in client coordinates.
    int MouseX() const { return mouseX; }
    int MouseY() const { return mouseY; }

    void Translate(const SDL_Event& event, MessageQueue& queue);

  private:
    void TranslateWindowEvent(const SDL_WindowEvent& event, MessageQueue& queue);
    void TranslateKey(const SDL_KeyboardEvent& event, MessageQueue& queue);
    void TranslateText(const SDL_TextInputEvent& event, MessageQueue& queue);
    void TranslateMotion(const SDL_MouseMotionEvent& event, MessageQueue& queue);
    void TranslateButton(const SDL_MouseButtonEvent& event, MessageQueue& queue);
    void TranslateWheel(const SDL_MouseWheelEvent& event, MessageQueue& queue);
    void GainFocus(MessageQueue& queue, uint32_t how);
    void LoseFocus(MessageQueue& queue);
    void UpdatePaintAllowed(MessageQueue& queue);
    uint32_t MouseFlags() const;
    bool ForUs(uint32_t id) const { return windowId == 0 || id == windowId; }

    uint32_t windowId = 0;
    ImageRect image;
    std::function<bool()> focusProbe;
    std::function<uint16_t()> modifierProbe;
    uint16_t aboutCommand = 0;
    bool leaveArmed = false;
    bool closeRequested = false;
    bool focused = false;
    bool visible = true;
    bool minimized = false;
    uint32_t buttons = 0; // kMouseFlagLeft/Right/Middle
    uint16_t modifiers = 0;
    intptr_t lastKeyDownLParam = 1;
    int mouseX = -1;
    int mouseY = -1;
};

} // namespace platform

/*
 * Turns SDL window, keyboard, text and mouse events into window messages posted to a MessageQueue.
 * Translate drops events that ForUs rejects and passes the others by type to a handler. The
 * handlers share state, so events must come in the order SDL delivers them: key events leave the
 * modifiers that mouse flags and text filtering use, a key-down leaves the lParam for the text
 * after it, a size change refits the image rectangle that maps mouse positions, and motion and
 * button events leave the position the wheel reports.
 */
#include "platform/window/InputTranslator.h"

namespace platform
{

namespace
{

// Names a key by where it sits, as a US keyboard labels it, whatever character the user's layout
// puts there. On a French layout the key in the place of 7 gives "è", which has no case in
// VirtualKeyOf, and so becomes '7' here. 0 means the position has no code.
uint32_t VirtualKeyOfPosition(SDL_Scancode scancode)
{
    if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z)
    {
        return 'A' + uint32_t(scancode - SDL_SCANCODE_A);
    }
    // SDL orders these positions 1 to 9 and then 0, unlike ASCII, so 0 needs its own case below.
    if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9)
    {
        return '1' + uint32_t(scancode - SDL_SCANCODE_1);
    }
    switch (scancode)
    {
    case SDL_SCANCODE_0:
        return '0';
    case SDL_SCANCODE_SEMICOLON:
        return kVkOemSemicolon;
    case SDL_SCANCODE_EQUALS:
        return kVkOemPlus;
    case SDL_SCANCODE_COMMA:
        return kVkOemComma;
    case SDL_SCANCODE_MINUS:
        return kVkOemMinus;
    case SDL_SCANCODE_PERIOD:
        return kVkOemPeriod;
    case SDL_SCANCODE_SLASH:
        return kVkOemSlash;
    case SDL_SCANCODE_GRAVE:
        return kVkOemTilde;
    case SDL_SCANCODE_LEFTBRACKET:
        return kVkOemOpenBracket;
    case SDL_SCANCODE_BACKSLASH:
        return kVkOemBackslash;
    case SDL_SCANCODE_RIGHTBRACKET:
        return kVkOemCloseBracket;
    case SDL_SCANCODE_APOSTROPHE:
        return kVkOemQuote;
    default:
        return 0;
    }
}

// A result of 0 means "not a keypad key handled here" and lets VirtualKeyOf go on to its other
// tables.
uint32_t VirtualKeyOfKeypad(SDL_Keycode key, bool numLock)
{
    if (key >= SDLK_KP_1 && key <= SDLK_KP_9)
    {
        // Indexed from keypad 1, so the bottom row comes first. Keypad 7 has index 6: kVkHome
        // without Num Lock, kVkNumpad0 + 7 with it.
        static const uint32_t navigation[9] = {kVkEnd,   kVkDown, kVkNext, kVkLeft, kVkClear,
                                               kVkRight, kVkHome, kVkUp,   kVkPrior};
        const int index = int(key - SDLK_KP_1);
        return numLock ? kVkNumpad0 + 1 + uint32_t(index) : navigation[index];
    }
    switch (key)
    {
    case SDLK_KP_0:
        return numLock ? kVkNumpad0 : kVkInsert;
    case SDLK_KP_PERIOD:
        return numLock ? kVkDecimal : kVkDelete;
    case SDLK_KP_ENTER:
        return kVkReturn;
    case SDLK_KP_MULTIPLY:
        return kVkMultiply;
    case SDLK_KP_PLUS:
        return kVkAdd;
    case SDLK_KP_MINUS:
        return kVkSubtract;
    case SDLK_KP_DIVIDE:
        return kVkDivide;
    default:
        return 0;
    }
}

// Appends the UTF-16 units of a UTF-8 text; malformed sequences are skipped.
template <typename Sink> void ForEachUtf16Unit(const char* text, Sink sink)
{
    // Plain char may be signed, and then bytes from 0x80 up would be negative and pass the ASCII
    // test below.
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p)
    {
        uint32_t cp = 0;
        int extra = 0;
        const unsigned char c = *p;
        if (c < 0x80)
        {
            cp = c;
        }
        else if ((c & 0xE0) == 0xC0)
        {
            cp = c & 0x1F;
            extra = 1;
        }
        else if ((c & 0xF0) == 0xE0)
        {
            cp = c & 0x0F;
            extra = 2;
        }
        else if ((c & 0xF8) == 0xF0)
        {
            cp = c & 0x07;
            extra = 3;
        }
        else
        {
            // A stray continuation byte, or one from 0xF8 up, cannot begin a sequence; only that
            // byte is dropped.
            ++p;
            continue;
        }
        ++p;
        bool ok = true;
        for (int i = 0; i < extra; ++i)
        {
            // The terminating zero fails this test as well, so a sequence cut off at the end of
            // the text never leads to a read past it.
            if ((p[i] & 0xC0) != 0x80)
            {
                ok = false;
                break;
            }
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        if (!ok)
        {
            continue; // resume at the byte that broke the sequence
        }
        p += extra;
        // The smallest code point that needs each number of extra bytes. Overlong forms fall below
        // it: C0 80 decodes to 0, under the 0x80 required, and is dropped. Surrogates and values
        // above 0x10FFFF go too, and as p has already moved on, the whole sequence is skipped.
        static const uint32_t kMinimum[4] = {0, 0x80, 0x800, 0x10000};
        if (cp < kMinimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        {
            continue;
        }
        if (cp >= 0x10000)
        {
            // Example: U+1F600 leaves 0xF600, whose upper bits 0x3D give 0xD83D and whose lower
            // ten bits 0x200 give 0xDE00.
            cp -= 0x10000;
            sink(uint16_t(0xD800 + (cp >> 10)));
            sink(uint16_t(0xDC00 + (cp & 0x3FF)));
        }
        else
        {
            sink(uint16_t(cp));
        }
    }
}

} // namespace

// Tries the layout's key symbol first, so letters follow what the user's keyboard types, then the
// keypad, then the named keys, and only last the physical position. Returns 0 when none of them
// knows the key.
uint32_t VirtualKeyOf(SDL_Keycode key, SDL_Scancode scancode, uint16_t modifiers)
{
    if (key >= SDLK_a && key <= SDLK_z)
    {
        return 'A' + uint32_t(key - SDLK_a);
    }
    // SDL's digit symbols are the ASCII codes, which are the virtual key codes as well.
    if (key >= SDLK_0 && key <= SDLK_9)
    {
        return uint32_t(key);
    }
    if (key >= SDLK_F1 && key <= SDLK_F12)
    {
        return kVkF1 + uint32_t(key - SDLK_F1);
    }
    // SDL keeps F13 to F24 in a separate run from F1 to F12, while the virtual codes go straight
    // on, so F13 is kVkF1 + 12.
    if (key >= SDLK_F13 && key <= SDLK_F24)
    {
        return kVkF1 + 12 + uint32_t(key - SDLK_F13);
    }
    if (const uint32_t keypad = VirtualKeyOfKeypad(key, (modifiers & KMOD_NUM) != 0))
    {
        return keypad;
    }
    switch (key)
    {
    case SDLK_BACKSPACE:
        return kVkBack;
    case SDLK_TAB:
        return kVkTab;
    case SDLK_CLEAR:
        return kVkClear;
    case SDLK_RETURN:
    case SDLK_RETURN2:
        return kVkReturn;
    // Left and right variants of Shift, Ctrl and Alt share one code; only the two GUI keys below
    // stay distinct.
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
        return kVkShift;
    case SDLK_LCTRL:
    case SDLK_RCTRL:
        return kVkControl;
    case SDLK_LALT:
    case SDLK_RALT:
        return kVkMenu;
    case SDLK_PAUSE:
        return kVkPause;
    case SDLK_CAPSLOCK:
        return kVkCapital;
    case SDLK_ESCAPE:
        return kVkEscape;
    case SDLK_SPACE:
        return kVkSpace;
    case SDLK_PAGEUP:
        return kVkPrior;
    case SDLK_PAGEDOWN:
        return kVkNext;
    case SDLK_END:
        return kVkEnd;
    case SDLK_HOME:
        return kVkHome;
    case SDLK_LEFT:
        return kVkLeft;
    case SDLK_UP:
        return kVkUp;
    case SDLK_RIGHT:
        return kVkRight;
    case SDLK_DOWN:
        return kVkDown;
    case SDLK_PRINTSCREEN:
        return kVkSnapshot;
    case SDLK_INSERT:
        return kVkInsert;
    case SDLK_DELETE:
        return kVkDelete;
    case SDLK_LGUI:
        return kVkLWin;
    case SDLK_RGUI:
        return kVkRWin;
    case SDLK_APPLICATION:
        return kVkApps;
    case SDLK_NUMLOCKCLEAR:
        return kVkNumLock;
    case SDLK_SCROLLLOCK:
        return kVkScroll;
    case SDLK_SEMICOLON:
        return kVkOemSemicolon;
    case SDLK_EQUALS:
        return kVkOemPlus;
    case SDLK_COMMA:
        return kVkOemComma;
    case SDLK_MINUS:
        return kVkOemMinus;
    case SDLK_PERIOD:
        return kVkOemPeriod;
    case SDLK_SLASH:
        return kVkOemSlash;
    case SDLK_BACKQUOTE:
        return kVkOemTilde;
    case SDLK_LEFTBRACKET:
        return kVkOemOpenBracket;
    case SDLK_BACKSLASH:
        return kVkOemBackslash;
    case SDLK_RIGHTBRACKET:
        return kVkOemCloseBracket;
    case SDLK_QUOTE:
        return kVkOemQuote;
    default:
        break;
    }
    // Keys whose layout gives a character outside ASCII take the code of the
    // key's position.
    return VirtualKeyOfPosition(scancode);
}

void InputTranslator::SetVisible(bool value, MessageQueue& queue)
{
    visible = value;
    if (value)
    {
        queue.Invalidate();
    }
    UpdatePaintAllowed(queue);
}

void InputTranslator::UpdatePaintAllowed(MessageQueue& queue)
{
    // Painting needs both conditions, so each change to `visible` or `minimized` in the event
    // handling must be followed by this call.
    queue.SetPaintAllowed(visible && !minimized);
}

uint32_t InputTranslator::MouseFlags() const
{
    // Shift and Ctrl come from the last key event or focus gain, not from the mouse event, which
    // carries no modifiers.
    uint32_t flags = buttons;
    if (modifiers & KMOD_SHIFT)
    {
        flags |= kMouseFlagShift;
    }
    if (modifiers & KMOD_CTRL)
    {
        flags |= kMouseFlagControl;
    }
    return flags;
}

void InputTranslator::GainFocus(MessageQueue& queue, uint32_t how)
{
    focused = true;
    // Keys pressed or released while another window had the focus sent no events here, so the
    // remembered modifiers may be stale; the probe, when set, refreshes them before the messages
    // go out.
    if (modifierProbe)
    {
        modifiers = modifierProbe();
    }
    queue.PostInput(Message{kMsgActivate, MakeWParam(int(how), 0), 0});
    queue.PostInput(Message{kMsgSetFocus, 0, 0});
}

void InputTranslator::LoseFocus(MessageQueue& queue)
{
    focused = false;
    queue.PostInput(Message{kMsgActivate, MakeWParam(int(kActivateInactive), 0), 0});
    queue.PostInput(Message{kMsgKillFocus, 0, 0});
}

void InputTranslator::Translate(const SDL_Event& event, MessageQueue& queue)
{
    switch (event.type)
    {
    case SDL_WINDOWEVENT:
        if (ForUs(event.window.windowID))
        {
            TranslateWindowEvent(event.window, queue);
        }
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        if (ForUs(event.key.windowID))
        {
            TranslateKey(event.key, queue);
        }
        break;
    case SDL_TEXTINPUT:
        if (ForUs(event.text.windowID))
        {
            TranslateText(event.text, queue);
        }
        break;
    case SDL_MOUSEMOTION:
        if (ForUs(event.motion.windowID))
        {
            TranslateMotion(event.motion, queue);
        }
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        if (ForUs(event.button.windowID))
        {
            TranslateButton(event.button, queue);
        }
        break;
    case SDL_MOUSEWHEEL:
        if (ForUs(event.wheel.windowID))
        {
            TranslateWheel(event.wheel, queue);
        }
        break;
    case SDL_QUIT:
        // Closing the last window also brings SDL_QUIT: one close is enough.
        if (!closeRequested)
        {
            // The flag is shared with the window's close event and Alt+F4, and none of the three
            // paths clears it, so whichever comes first posts the single kMsgClose.
            closeRequested = true;
            queue.PostInput(Message{kMsgClose, 0, 0});
        }
        break;
    default:
        break;
    }
}

void InputTranslator::TranslateWindowEvent(const SDL_WindowEvent& event, MessageQueue& queue)
{
    switch (event.event)
    {
    case SDL_WINDOWEVENT_SHOWN:
        SetVisible(true, queue);
        break;
    case SDL_WINDOWEVENT_HIDDEN:
        SetVisible(false, queue);
        break;
    case SDL_WINDOWEVENT_EXPOSED:
        queue.Invalidate();
        break;
    case SDL_WINDOWEVENT_MINIMIZED:
        minimized = true;
        UpdatePaintAllowed(queue);
        queue.PostInput(Message{kMsgSize, kSizeMinimized, 0});
        break;
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED:
        // Only a return from the minimized state posts a size message; maximizing a window that
        // was not minimized just invalidates it.
        if (minimized)
        {
            minimized = false;
            UpdatePaintAllowed(queue);
            queue.PostInput(Message{kMsgSize, kSizeRestored, MakeLParam(kClientWidth, kClientHeight)});
        }
        queue.Invalidate();
        break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        // Later mouse events are mapped through this rectangle. A 1920 x 1080 window gives an
        // image of 1440 x 1080 at x = 240, so window x 960 becomes client x 400.
        image = FitClientImage(event.data1, event.data2);
        queue.PostInput(Message{kMsgSize, kSizeRestored, MakeLParam(event.data1, event.data2)});
        queue.Invalidate();
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        // A click may already have activated the window through TranslateButton; the check keeps
        // this event from posting a second activation.
        if (!focused)
        {
            GainFocus(queue, kActivateActive);
        }
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        if (focused)
        {
            LoseFocus(queue);
        }
        break;
    case SDL_WINDOWEVENT_LEAVE:
        // -1 lies outside the client area, so wheel events are dropped until a motion or button
        // event gives a new position.
        mouseX = -1;
        mouseY = -1;
        // Disarmed before posting, so one arming yields at most one leave message.
        if (leaveArmed)
        {
            leaveArmed = false;
            queue.PostInput(Message{kMsgMouseLeave, 0, 0});
        }
        break;
    case SDL_WINDOWEVENT_CLOSE:
        if (!closeRequested)
        {
            closeRequested = true;
            queue.PostInput(Message{kMsgClose, 0, 0});
        }
        break;
    default:
        break;
    }
}

void InputTranslator::TranslateKey(const SDL_KeyboardEvent& event, MessageQueue& queue)
{
    // The event carries the modifiers as they are after it.
    modifiers = event.keysym.mod;
    const bool down = event.type == SDL_KEYDOWN;
    const uint32_t vk = VirtualKeyOf(event.keysym.sym, event.keysym.scancode, event.keysym.mod);

    // Alt combinations and F10 are system keys: the game never sees them.
    // Alt with "/" or "?" is the About accelerator.
    if ((event.keysym.mod & KMOD_ALT) || vk == kVkMenu || vk == kVkF10)
    {
        const bool aboutKey = event.keysym.sym == SDLK_SLASH || event.keysym.sym == SDLK_QUESTION;
        if (down && !event.repeat && aboutKey && aboutCommand != 0 && (event.keysym.mod & KMOD_ALT))
        {
            queue.PostInput(Message{kMsgCommand, MakeWParam(aboutCommand, 1), 0});
        }
        // Alt+F4 closes the window, as the system's default handling does
        // (also where no window manager would).
        if (down && !event.repeat && event.keysym.sym == SDLK_F4 && (event.keysym.mod & KMOD_ALT) && !closeRequested)
        {
            closeRequested = true;
            queue.PostInput(Message{kMsgClose, 0, 0});
        }
        // Leaving here also keeps lastKeyDownLParam as the last ordinary key-down set it.
        return;
    }
    if (vk == 0)
    {
        return;
    }
    if (!down)
    {
        // As in Windows key messages, the low part is a repeat count of 1, and a release sets both
        // the previous-state and the transition bit.
        queue.PostInput(Message{kMsgKeyUp, vk, 1 | kKeyPreviousStateBit | kKeyTransitionBit});
        return;
    }
    const intptr_t lParam = 1 | (event.repeat ? kKeyPreviousStateBit : 0);
    // Text events say nothing of the key behind them, so TranslateText borrows this value for its
    // character messages.
    lastKeyDownLParam = lParam;
    queue.PostInput(Message{kMsgKeyDown, vk, lParam});
    // Text input gives no control characters; these four are made here.
    if (vk == kVkBack || vk == kVkTab || vk == kVkReturn || vk == kVkEscape)
    {
        // For these four the key code is also the control character, so vk is posted unchanged,
        // after its key-down. Keypad Enter takes this way too, since it maps to kVkReturn.
        queue.PostInput(Message{kMsgChar, vk, lParam});
    }
}

void InputTranslator::TranslateText(const SDL_TextInputEvent& event, MessageQueue& queue)
{
    // Matches TranslateKey, which keeps Alt combinations from the game: their text must not slip
    // through either.
    if (modifiers & KMOD_ALT)
    {
        return;
    }
    // One text event may hold several characters, and each unit is posted with this same value. A
    // character beyond U+FFFF arrives as two messages, high surrogate first.
    const intptr_t lParam = lastKeyDownLParam;
    ForEachUtf16Unit(event.text,
                     [&](uint16_t unit)
                     {
                         // Control characters come from the key-down synthesis only.
                         if (unit >= 0x20 && unit != 0x7F)
                         {
                             queue.PostInput(Message{kMsgChar, unit, lParam});
                         }
                     });
}

void InputTranslator::TranslateMotion(const SDL_MouseMotionEvent& event, MessageQueue& queue)
{
    // Rebuilt from the state SDL reports instead of adjusted, so a press or release that sent no
    // button event is put right by the next motion.
    buttons = 0;
    if (event.state & SDL_BUTTON_LMASK)
    {
        buttons |= kMouseFlagLeft;
    }
    if (event.state & SDL_BUTTON_RMASK)
    {
        buttons |= kMouseFlagRight;
    }
    if (event.state & SDL_BUTTON_MMASK)
    {
        buttons |= kMouseFlagMiddle;
    }
    // The position is stored before the inside test, so that after a move into the bars the wheel
    // is ignored as well.
    WindowToClient(image, event.x, event.y, mouseX, mouseY);
    if (!IsInsideClient(mouseX, mouseY))
    {
        return;
    }
    const intptr_t position = MakeLParam(mouseX, mouseY);
    // The cursor message goes ahead of the move it belongs to and names that move in its upper
    // half.
    queue.PostInput(Message{kMsgSetCursor, 0, MakeLParam(int(kHitClient), int(kMsgMouseMove))});
    queue.PostInput(Message{kMsgMouseMove, MouseFlags(), position});
}

void InputTranslator::TranslateButton(const SDL_MouseButtonEvent& event, MessageQueue& queue)
{
    const bool down = event.type == SDL_MOUSEBUTTONDOWN;
    uint32_t flag = 0;
    uint32_t id = 0;
    switch (event.button)
    {
    case SDL_BUTTON_LEFT:
        flag = kMouseFlagLeft;
        id = down ? kMsgLButtonDown : kMsgLButtonUp;
        break;
    case SDL_BUTTON_RIGHT:
        flag = kMouseFlagRight;
        id = down ? kMsgRButtonDown : kMsgRButtonUp;
        break;
    case SDL_BUTTON_MIDDLE:
        flag = kMouseFlagMiddle;
        id = down ? kMsgMButtonDown : kMsgMButtonUp;
        break;
    default:
        // Further buttons change neither the kept state nor the stored position.
        return;
    }
    // The state is kept even when the event falls outside and is dropped.
    if (down)
    {
        buttons |= flag;
    }
    else
    {
        buttons &= ~flag;
    }
    WindowToClient(image, event.x, event.y, mouseX, mouseY);
    if (!IsInsideClient(mouseX, mouseY))
    {
        return;
    }
    // A click that activates the window counts: its activation comes first.
    if (down && !focused && focusProbe && focusProbe())
    {
        // This sets `focused`, so the focus event SDL sends afterwards finds nothing left to do.
        // Without a probe, or when it returns false, activation is left to that event.
        GainFocus(queue, kActivateClick);
    }
    if (down)
    {
        queue.PostInput(Message{kMsgSetCursor, 0, MakeLParam(int(kHitClient), int(id))});
    }
    // `buttons` is already updated, so a press carries its own button's flag and a release does
    // not.
    queue.PostInput(Message{id, MouseFlags(), MakeLParam(mouseX, mouseY)});
}

void InputTranslator::TranslateWheel(const SDL_MouseWheelEvent& event, MessageQueue& queue)
{
    int notches = event.y;
    // SDL reports flipped scrolling with the sign reversed; negating it restores the usual
    // direction.
    if (event.direction == SDL_MOUSEWHEEL_FLIPPED)
    {
        notches = -notches;
    }
    // The position tested is the one left by the last motion or button event, or -1 after the
    // pointer has left the window.
    if (notches == 0 || !IsInsideClient(mouseX, mouseY))
    {
        return;
    }
    // The delta travels in 16 bits.
    const int limit = 32767 / kWheelDelta;
    // Whole notches are clamped before multiplying, so the delta stays a multiple of kWheelDelta.
    // If that were 120, the limit would be 273 notches and the largest delta 32760, which still
    // fits a signed 16-bit half.
    const int delta = (notches > limit ? limit : notches < -limit ? -limit : notches) * kWheelDelta;
    queue.PostInput(
        Message{kMsgMouseWheel, MakeWParam(int(MouseFlags()), delta), MakeLParam(mouseX, mouseY)});
}

} // namespace platform

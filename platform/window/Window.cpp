/*
 * Owns the one SDL window and acts as the queue's input source: when the queue looks for a
 * message, Pump takes SDL events and the translator turns them into messages on that queue.
 * Visibility, focus and the image rectangle live in the translator, so Create, Show, Hide, Destroy
 * and SetFullScreen update it alongside the SDL call. Create comes first, since without a window
 * most operations return early or report false. Mouse positions cross between window and client
 * coordinates through the translator's image rectangle.
 */
#include "platform/window/Window.h"

#include "platform/window/InputTranslator.h"

#include <SDL2/SDL.h>

namespace platform
{

// The translator starts out visible by default, so it is set to hidden here, before there is a
// window to show.
Window::Window() : translator(std::make_unique<InputTranslator>())
{
    translator->SetVisible(false, queue);
    queue.SetInputSource(this);
}

Window::~Window()
{
    // Detached first, so the queue no longer holds a pointer to this object. The window and the
    // cursor then go before the video subsystem they depend on.
    queue.SetInputSource(nullptr);
    Destroy();
    if (arrow)
    {
        SDL_FreeCursor(arrow);
        arrow = nullptr;
    }
    if (videoStarted)
    {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        videoStarted = false;
    }
}

// With a window already open this returns Ok and ignores both arguments. After a failed window
// creation the video subsystem stays started, so a retry skips that step and the destructor still
// shuts it down once.
WindowCreateResult Window::Create(const std::string& title, bool openGl)
{
    error.clear();
    if (window)
    {
        return WindowCreateResult::Ok;
    }
    if (!videoStarted)
    {
        // Without OS capture no mouse message comes from outside the client
        // area, not even the release after dragging out.
        SDL_SetHint(SDL_HINT_MOUSE_AUTO_CAPTURE, "0");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        {
            error = SDL_GetError();
            return WindowCreateResult::VideoUnavailable;
        }
        videoStarted = true;
    }
    // Hidden until Show, which matches the translator state set below.
    Uint32 flags = SDL_WINDOW_HIDDEN;
    if (openGl)
    {
        // Depth and stencil pick the visual, so they are set before creation.
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
        flags |= SDL_WINDOW_OPENGL;
    }
    window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, kClientWidth,
                              kClientHeight, flags);
    if (!window)
    {
        error = SDL_GetError();
        return WindowCreateResult::CreateFailed;
    }
    fullScreen = false;
    // A recreated window gets a new id, and focus, visibility and the close request must not carry
    // over from the previous one.
    translator->SetWindowId(SDL_GetWindowID(window));
    // The probe outlives Destroy, hence the null test: it answers false between two windows.
    translator->SetFocusProbe([this] { return window != nullptr && SDL_GetKeyboardFocus() == window; });
    translator->SetModifierProbe([] { return uint16_t(SDL_GetModState()); });
    translator->SetFocused(false);
    translator->ResetCloseRequest();
    translator->SetVisible(false, queue);
    RefreshImageRect();
    SDL_StartTextInput();
    return WindowCreateResult::Ok;
}

// Does nothing without a window, so the destructor can follow an explicit call. Video stays
// started, and Create may open another window.
void Window::Destroy()
{
    if (!window)
    {
        return;
    }
    SDL_DestroyWindow(window);
    window = nullptr;
    fullScreen = false;
    // Only input and the pending paint belonged to this window; posted messages and a quit request
    // stay queued.
    queue.ClearInput();
    queue.Validate();
    translator->SetFocused(false);
    translator->SetVisible(false, queue);
}

void Window::SetTitle(const std::string& utf8)
{
    if (window)
    {
        SDL_SetWindowTitle(window, utf8.c_str());
    }
}

// Pixels are 32-bit values laid out as 0xAARRGGBB, in tightly packed rows: a width of 32 gives a
// pitch of 128 bytes.
bool Window::SetIcon(const uint32_t* pixels, int width, int height)
{
    if (!window || !pixels || width <= 0 || height <= 0)
    {
        return false;
    }
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(pixels), width, height,
                                                              32, width * 4, SDL_PIXELFORMAT_ARGB8888);
    if (!surface)
    {
        error = SDL_GetError();
        return false;
    }
    // The surface only borrows the caller's pixels, and SDL keeps its own copy of the icon, so the
    // surface can be freed at once and the caller keeps ownership of the array.
    SDL_SetWindowIcon(window, surface);
    SDL_FreeSurface(surface);
    return true;
}

void Window::Show()
{
    if (!window)
    {
        return;
    }
    SDL_ShowWindow(window);
    translator->SetVisible(true, queue);
}

void Window::Hide()
{
    if (!window)
    {
        return;
    }
    SDL_HideWindow(window);
    translator->SetVisible(false, queue);
}

bool Window::IsVisible() const
{
    return window != nullptr && translator->IsVisible();
}

// Asks SDL directly, whereas IsVisible reports the state held by the translator.
bool Window::IsMinimized() const
{
    return window != nullptr && (SDL_GetWindowFlags(window) & SDL_WINDOW_MINIMIZED) != 0;
}

bool Window::SetFullScreen(bool wanted)
{
    if (!window)
    {
        return false;
    }
    // The desktop variant keeps the display mode and resizes the window instead, so the image has
    // to be fitted again. On failure the flag and the image rectangle stay as they were.
    if (SDL_SetWindowFullscreen(window, wanted ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0)
    {
        error = SDL_GetError();
        return false;
    }
    if (!wanted)
    {
        SDL_SetWindowSize(window, kClientWidth, kClientHeight);
    }
    fullScreen = wanted;
    RefreshImageRect();
    queue.Invalidate();
    return true;
}

void Window::SetPosition(int x, int y)
{
    if (window)
    {
        SDL_SetWindowPosition(window, x, y);
    }
}

void Window::RefreshImageRect()
{
    int w = kClientWidth;
    int h = kClientHeight;
    if (window)
    {
        SDL_GetWindowSize(window, &w, &h);
    }
    translator->SetImageRect(FitClientImage(w, h));
}

ImageRect Window::GetImageRect() const
{
    return translator->GetImageRect();
}

// Measured in drawable pixels for an OpenGL window. GetImageRect uses window units, as mouse
// positions do, and the two can differ on scaled displays.
ImageRect Window::GetDrawableImageRect() const
{
    int w = kClientWidth;
    int h = kClientHeight;
    if (window)
    {
        if (SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL)
        {
            SDL_GL_GetDrawableSize(window, &w, &h);
        }
        else
        {
            SDL_GetWindowSize(window, &w, &h);
        }
    }
    return FitClientImage(w, h);
}

bool Window::HasFocus() const
{
    return window != nullptr && translator->HasFocus();
}

void Window::ShowCursor(bool shown)
{
    // Asked on every mouse move: only changes reach the system.
    if (cursorApplied && shown == cursorShown)
    {
        return;
    }
    // Before video starts only the wish is recorded. cursorApplied stays false, so a later call
    // with the same value still reaches SDL.
    cursorShown = shown;
    if (!videoStarted)
    {
        return;
    }
    cursorApplied = true;
    if (shown)
    {
        // Created on first use, then kept until the destructor frees it.
        if (!arrow)
        {
            arrow = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
        }
        if (arrow)
        {
            SDL_SetCursor(arrow);
        }
    }
    SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE);
}

void Window::CaptureMouse(bool capture)
{
    if (videoStarted)
    {
        SDL_CaptureMouse(capture ? SDL_TRUE : SDL_FALSE);
    }
}

void Window::WarpMouse(int clientX, int clientY)
{
    if (!window)
    {
        return;
    }
    int x = 0;
    int y = 0;
    ClientToWindow(translator->GetImageRect(), clientX, clientY, x, y);
    SDL_WarpMouseInWindow(window, x, y);
}

bool Window::GetMousePosition(int& clientX, int& clientY) const
{
    if (!window)
    {
        return false;
    }
    // Global position minus the window's, so that it is known outside too.
    int globalX = 0;
    int globalY = 0;
    int windowX = 0;
    int windowY = 0;
    SDL_GetGlobalMouseState(&globalX, &globalY);
    SDL_GetWindowPosition(window, &windowX, &windowY);
    // With the window at x 100, a pointer at global x 90 gives -10, a position left of the window,
    // which is then mapped to client coordinates.
    WindowToClient(translator->GetImageRect(), globalX - windowX, globalY - windowY, clientX, clientY);
    return true;
}

// Good for one leave message; call it again to get another.
void Window::TrackMouseLeave()
{
    translator->ArmMouseLeave();
}

void Window::SetAboutCommand(uint16_t commandId)
{
    translator->SetAboutCommand(commandId);
}

void Window::ShowAbout(const std::string& title, const std::string& text)
{
    ShowMessageBox(title, text, MessageBoxIcon::Information, MessageBoxButtons::Ok);
}

MessageBoxResult Window::ShowMessage(const std::string& text, const std::string& title, MessageBoxIcon icon)
{
    return ShowMessageBox(title, text, icon, MessageBoxButtons::Ok);
}

// Reads the state SDL had after its last event processing and does not pump. Keys outside the
// modifiers, letters, digits and the five named keys report false.
bool Window::IsKeyDown(uint32_t virtualKey)
{
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0)
    {
        return false;
    }
    // Modifier keys are read from SDL's modifier state, the others from the key state.
    static constexpr struct
    {
        uint32_t virtualKey;
        // The side-neutral masks combine both bits, so kVkShift is down when either shift key is.
        int mask;
    } kModifierKeys[] = {
        {kVkShift, KMOD_SHIFT},  {kVkLShift, KMOD_LSHIFT},  {kVkRShift, KMOD_RSHIFT},
        {kVkControl, KMOD_CTRL}, {kVkLControl, KMOD_LCTRL}, {kVkRControl, KMOD_RCTRL},
        {kVkMenu, KMOD_ALT},     {kVkLMenu, KMOD_LALT},     {kVkRMenu, KMOD_RALT},
    };
    for (const auto& m : kModifierKeys)
    {
        if (m.virtualKey == virtualKey)
        {
            return (SDL_GetModState() & m.mask) != 0;
        }
    }
    SDL_Keycode key = SDLK_UNKNOWN;
    if (virtualKey >= 'A' && virtualKey <= 'Z')
    {
        // SDL key codes use lowercase letters: 'C' is 67, offset 2, giving SDLK_c.
        key = SDL_Keycode(SDLK_a + int(virtualKey - 'A'));
    }
    else if ((virtualKey >= '0' && virtualKey <= '9') || virtualKey == kVkSpace || virtualKey == kVkReturn ||
             virtualKey == kVkEscape || virtualKey == kVkTab || virtualKey == kVkBack)
    {
        // For these keys the virtual-key code and the SDL key code are the same number, such as 13
        // for Return.
        key = SDL_Keycode(virtualKey);
    }
    if (key == SDLK_UNKNOWN)
    {
        return false;
    }
    // The state array is indexed by physical position, so the key is first looked up in the
    // current layout.
    const SDL_Scancode scancode = SDL_GetScancodeFromKey(key);
    int count = 0;
    const Uint8* state = SDL_GetKeyboardState(&count);
    return scancode != SDL_SCANCODE_UNKNOWN && int(scancode) < count && state[scancode] != 0;
}

// Reads the first display only. On failure both outputs are left untouched.
bool Window::GetDesktopSize(int& width, int& height)
{
    SDL_DisplayMode mode{};
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0 || SDL_GetDesktopDisplayMode(0, &mode) != 0)
    {
        return false;
    }
    width = mode.w;
    height = mode.h;
    return true;
}

// Runs on each Peek, IsQueued and IsEmpty of the queue, and drains SDL completely so that the
// queue can rank everything pending.
void Window::Pump(MessageQueue& target)
{
    if (!window)
    {
        return;
    }
    SDL_Event event;
    while (SDL_PollEvent(&event))
    {
        translator->Translate(event, target);
    }
}

void Window::Wait(MessageQueue& target, uint32_t timeoutMs)
{
    if (!window)
    {
        // Nothing can arrive; do not spin.
        SDL_Delay(timeoutMs);
        return;
    }
    SDL_Event event;
    // The wait removes one event, which must be translated here or it would be lost; Pump then
    // collects the rest of the burst. A timeout adds nothing, and the queue's Get simply loops.
    if (SDL_WaitEventTimeout(&event, int(timeoutMs)))
    {
        translator->Translate(event, target);
        Pump(target);
    }
}

} // namespace platform

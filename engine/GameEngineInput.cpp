// GameEngine's pause state and the routing of keys, characters and the
// mouse to the forms.

#include "engine/GameEngine.h"

#include "common/directx/Camera.h"
#include "common/directx/SoundManager.h"
#include "engine/EngineWindow.h"
#include "forms/Form.h"
#include "platform/window/Messages.h"
#include "platform/window/Window.h"
#include "world/World.h"

namespace
{
constexpr uint32_t kKeyEnter = 13;
constexpr uint32_t kKeyEscape = 27;
constexpr uint32_t kKeySpace = 32;
constexpr uint32_t kKeyP = 80;
} // namespace

// Returns null while no engine window exists, so callers check the result before each use.
platform::Window* GameEngine::GetPlatformWindow() const
{
    return window ? window->GetMainWindow().GetPlatformWindow() : nullptr;
}

bool GameEngine::WindowHasFocus() const
{
    return window && window->GetMainWindow().HasFocus();
}

// Acts once per pause: an inactive or already paused game is left alone. The mouse is released,
// but capturingMouse stays set, so Resume knows to take it back.
void GameEngine::Pause()
{
    if (!active || paused)
        return;
    if (capturingMouse)
    {
        if (platform::Window* platformWindow = GetPlatformWindow())
            platformWindow->CaptureMouse(false);
    }
    // Set first: showing the pause form pauses again.
    paused = true;
    // A form already on screen is not replaced, so the game can be paused with a form other than
    // pauseForm open.
    if (pauseForm && !currentForm)
        ShowForm(pauseForm, true);
    // OnMouse passes the HUD nothing while paused, so the HUD is told now that the pointer has
    // gone.
    if (hudForm)
        hudForm->MouseLeaveTree();
    UpdateCursor();
}

// Undoes Pause in the same terms: it closes the pause form, recaptures the mouse if capturingMouse
// is still set, and recomputes the cursor.
void GameEngine::Resume()
{
    if (!active || !paused)
        return;
    // Cleared first: closing the pause form resumes again.
    paused = false;
    if (currentForm && currentForm == pauseForm)
        ShowForm(nullptr, true);
    platform::Window* platformWindow = GetPlatformWindow();
    if (capturingMouse && platformWindow)
    {
        // The pointer may have moved anywhere while free, so it restarts at the viewport's centre:
        // x 100 with width 800 gives 500.
        platformWindow->CaptureMouse(true);
        if (camera)
        {
            const ViewportDesc& view = camera->GetViewport();
            platformWindow->WarpMouse(int(view.x + view.width / 2), int(view.y + view.height / 2));
        }
    }
    if (mouseLeaveForm)
        TrackMouseLeave();
    // No focus is taken: raising the window would steal it from another program.
    UpdateCursor();
}

// Pause does the releasing, then the flag is cleared directly. Going through Resume would capture
// the mouse again; with active false, later Pause and Resume calls do nothing.
void GameEngine::Suspend()
{
    Pause();
    paused = false;
    active = false;
}

void GameEngine::ClearPauseForms()
{
    // Cleared before Resume runs, so Resume finds no match with currentForm and closes no form.
    pauseForm = nullptr;
    SetMouseLeaveForm(nullptr);
    if (paused)
        Resume();
}

void GameEngine::UsePauseForms()
{
    pauseForm = FindForm("GamePaused");
    Form* leaveForm = FindForm("GamePausedMouseLeave");
    SetMouseLeaveForm(leaveForm);
    int x = 0;
    int y = 0;
    platform::Window* platformWindow = GetPlatformWindow();
    // Client coordinates run from 0 to size minus one: at width 800, x 799 is inside and 800
    // outside. A failed position query counts as inside.
    const bool outside = platformWindow && platformWindow->GetMousePosition(x, y) &&
                         (x < 0 || x >= GetClientWidth() || y < 0 || y >= GetClientHeight());
    // The game may start unfocused or with the pointer already away, when no further event would
    // report it. The pointer matters only if there is a form for that case.
    if (!WindowHasFocus() || (outside && leaveForm))
        Pause();
}

// An earlier capture is released before the new state is set. The wish is recorded even without a
// window, and Resume reads it later.
void GameEngine::CaptureMouse(bool on)
{
    platform::Window* platformWindow = GetPlatformWindow();
    if (capturingMouse && platformWindow)
        platformWindow->CaptureMouse(false);
    capturingMouse = on;
    if (on && platformWindow)
        platformWindow->CaptureMouse(true);
    UpdateCursor();
}

void GameEngine::TrackMouseLeave()
{
    if (platform::Window* platformWindow = GetPlatformWindow())
        platformWindow->TrackMouseLeave();
}

bool GameEngine::UpdateCursor()
{
    // The cursor is hidden only while the mouse is captured and the game is running.
    cursorShown = paused || !capturingMouse;
    if (platform::Window* platformWindow = GetPlatformWindow())
        platformWindow->ShowCursor(cursorShown);
    return true;
}

// Overrides the computed state only until the next UpdateCursor call works it out afresh.
void GameEngine::ShowGameCursor(bool shown)
{
    cursorShown = shown;
    if (platform::Window* platformWindow = GetPlatformWindow())
        platformWindow->ShowCursor(shown);
}

int GameEngine::OnSetCursor(uintptr_t, int, int)
{
    return UpdateCursor() ? 1 : 0;
}

void GameEngine::OnKillFocus(uintptr_t)
{
    if (pauseForm)
        Pause();
}

void GameEngine::OnSetFocus(uintptr_t)
{
    if (!window || !window->GetMainWindow().IsVisible())
        return;
    // Focus can return with the pointer already back inside, so the leave form is closed here
    // without waiting for a mouse move.
    if (mouseLeaveForm && currentForm == mouseLeaveForm)
    {
        int x = 0;
        int y = 0;
        platform::Window* platformWindow = GetPlatformWindow();
        if (platformWindow && platformWindow->GetMousePosition(x, y) && x >= 0 && x < GetClientWidth() && y >= 0 &&
            y < GetClientHeight())
            ShowForm(nullptr, true);
    }
    if (sounds)
        sounds->SetMute(soundMute);
}

// Returns true when the key was used up. The idle time is reset first, so even an ignored key
// counts as activity.
bool GameEngine::OnKey(uint32_t message, uint32_t key, int, bool)
{
    idleTime = 0.0f;
    if (!world || !active || message != platform::kMsgKeyDown)
        return false;
    if (currentForm && currentForm->GetName() == "CreatePlayer" && OnCreatePlayerKey(key))
        return true;
    if (key == kKeyEscape)
    {
        // Escape opens its form only over a bare game, and is reported as unused even then.
        if (!currentForm && escapeForm && escapeEnabled)
            ShowForm(escapeForm, true);
        return false;
    }
    if (key == kKeySpace || key == kKeyP)
    {
        if (paused)
        {
            // These keys close the pause form, but must not resume a game that is paused behind
            // another form.
            if (currentForm && currentForm == pauseForm)
            {
                Resume();
                return true;
            }
            return false;
        }
        // A hidden cursor means play with the mouse captured or the cursor switched off, and there
        // the escape form takes precedence over the pause form.
        if (!cursorShown && escapeForm && escapeEnabled)
        {
            ShowForm(escapeForm, true);
            return true;
        }
        if (pauseForm)
        {
            Pause();
            return true;
        }
    }
    return false;
}

bool GameEngine::IsKeyHeld(uint32_t virtualKey) const
{
    // A supplied key source replaces the platform's keyboard state entirely.
    if (backends.keyHeld)
        return backends.keyHeld(virtualKey);
    return platform::Window::IsKeyDown(virtualKey);
}

bool GameEngine::OnChar(uint32_t character, int, bool)
{
    idleTime = 0.0f;
    if (world && active && currentForm && currentForm->GetName() == "CreatePlayer")
        return EditPlayerName(character);
    return false;
}

bool GameEngine::OnMouse(uint32_t message, uint32_t keyFlags, int wheelDelta, int x, int y)
{
    idleTime = 0.0f;
    if (!WindowHasFocus())
        return false;
    // Forms get mouse messages only while the cursor is visible, and an open form only once both
    // the screen and form fades have settled.
    if (cursorShown)
    {
        if (currentForm && screenFade.IsSteady() && formFade.IsSteady())
        {
            // A click the open form does not take is not the HUD's either.
            if (currentForm->OnMessage(message, keyFlags, wheelDelta, x, y))
                return true;
        }
        else if (hudForm && !paused && hudForm->OnMessage(message, keyFlags, wheelDelta, x, y))
            return true;
    }
    // Leaving the window opens the leave form if nothing else is open; the first move back inside
    // closes that form and no other.
    if (message == platform::kMsgMouseLeave)
    {
        if (!currentForm && mouseLeaveForm)
            ShowForm(mouseLeaveForm, true);
    }
    else if (message == platform::kMsgMouseMove && WindowHasFocus() && currentForm && currentForm == mouseLeaveForm)
        ShowForm(nullptr, true);
    return false;
}

bool GameEngine::OnCreatePlayerKey(uint32_t key)
{
    if (key != kKeyEnter)
        return false;
    // An Enter while the form still fades would take the name a second time.
    if (formFade.IsSteady())
        PostFormCommand(currentForm, "Done");
    // Enter is used up even when the fade blocks the command, so OnKey does not look at it
    // further.
    return true;
}

/*
 * Shows message boxes and ends the process through two replaceable handlers, kept in
 * function-local statics under one shared lock. A request goes to the installed handler or, when
 * that is empty, to the default box, which logs the text and then tries SDL. If the box cannot be
 * shown, the request's fallback becomes the answer. Process exit runs its handler first and ends
 * the process itself if the handler returns.
 */
#include "platform/system/Dialogs.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>

namespace platform
{

namespace
{

std::mutex& HandlerLock()
{
    static std::mutex lock;
    return lock;
}

// Returns the shared handler itself, not a copy, so callers hold HandlerLock while they touch it.
MessageBoxHandler& CurrentBoxHandler()
{
    static MessageBoxHandler handler;
    return handler;
}

ExitHandler& CurrentExitHandler()
{
    static ExitHandler handler;
    return handler;
}

Uint32 SdlFlags(MessageBoxIcon icon)
{
    switch (icon)
    {
    case MessageBoxIcon::Error:
        return SDL_MESSAGEBOX_ERROR;
    case MessageBoxIcon::Warning:
        return SDL_MESSAGEBOX_WARNING;
    case MessageBoxIcon::Information:
    case MessageBoxIcon::None:
        break;
    }
    return SDL_MESSAGEBOX_INFORMATION;
}

// A box can only be shown on a real display; the offscreen and dummy drivers
// (headless tests) have none.
bool DisplayUsable()
{
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0)
        return true; // SDL opens the display for the box itself when it can
    // A null driver name also counts as no display.
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0;
}

// False means SDL could not show the box; `result` is then left as it was.
bool ShowSdlBox(const MessageBoxRequest& request, MessageBoxResult& result)
{
    SDL_MessageBoxButtonData buttons[2];
    int count = 0;
    auto add = [&](MessageBoxResult id, const char* text, Uint32 flags)
    {
        buttons[count].flags = flags;
        // The enum value serves as SDL's button id, so the pressed id converts straight back:
        // Cancel goes out as 1 and comes back as 1.
        buttons[count].buttonid = int(id);
        buttons[count].text = text;
        ++count;
    };
    switch (request.buttons)
    {
    case MessageBoxButtons::Ok:
        // The only button answers both Return and Escape; the two-button boxes split these keys
        // between accepting and declining.
        add(MessageBoxResult::Ok, "OK",
            SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT);
        break;
    case MessageBoxButtons::OkCancel:
        add(MessageBoxResult::Ok, "OK", SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT);
        add(MessageBoxResult::Cancel, "Cancel", SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT);
        break;
    case MessageBoxButtons::YesNo:
        add(MessageBoxResult::Yes, "Yes", SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT);
        add(MessageBoxResult::No, "No", SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT);
        break;
    }
    SDL_MessageBoxData data{};
    data.flags = SdlFlags(request.icon);
    data.window = nullptr;
    data.title = request.title.c_str();
    data.message = request.text.c_str();
    data.numbuttons = count;
    data.buttons = buttons;
    int pressed = -1;
    if (SDL_ShowMessageBox(&data, &pressed) != 0)
        return false;
    // A negative id means the box was closed without choosing a button, which counts as the
    // fallback answer.
    result = pressed < 0 ? request.fallback : MessageBoxResult(pressed);
    return true;
}

} // namespace

MessageBoxResult DefaultMessageBox(const MessageBoxRequest& request)
{
    // Every box is also written to standard error: the trace of what a
    // run showed, and the only copy when there is no display.
    std::fprintf(stderr, "%s: %s\n", request.title.c_str(), request.text.c_str());
    // Pushes the text out before the modal box can hold up this thread.
    std::fflush(stderr);
    MessageBoxResult result = request.fallback;
    if (DisplayUsable() && ShowSdlBox(request, result))
        return result;
    return request.fallback;
}

MessageBoxResult ShowMessageBox(const MessageBoxRequest& request)
{
    MessageBoxHandler handler;
    {
        std::lock_guard<std::mutex> guard(HandlerLock());
        // Copies the handler so that it runs with the lock released: it may then open another box
        // or install a new handler without deadlocking on the non-recursive mutex.
        handler = CurrentBoxHandler();
    }
    return handler ? handler(request) : DefaultMessageBox(request);
}

MessageBoxResult ShowMessageBox(const std::string& title, const std::string& text, MessageBoxIcon icon,
                                MessageBoxButtons buttons)
{
    MessageBoxRequest request;
    request.title = title;
    request.text = text;
    request.icon = icon;
    request.buttons = buttons;
    // With two buttons the fallback is the declining answer, so a run without a display never
    // agrees to a question; a lone OK button leaves only Ok.
    request.fallback = buttons == MessageBoxButtons::YesNo      ? MessageBoxResult::No
                       : buttons == MessageBoxButtons::OkCancel ? MessageBoxResult::Cancel
                                                                : MessageBoxResult::Ok;
    return ShowMessageBox(request);
}

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler)
{
    std::lock_guard<std::mutex> guard(HandlerLock());
    // Hands the previous handler to the caller, who can pass it back later to restore it.
    return std::exchange(CurrentBoxHandler(), std::move(handler));
}

void ExitProcess(int code)
{
    ExitHandler handler;
    {
        std::lock_guard<std::mutex> guard(HandlerLock());
        handler = CurrentExitHandler();
    }
    // A handler that throws leaves the function here, so the process goes on; one that returns
    // falls through to the end below.
    if (handler)
        handler(code);
    // Ends the process as it stands: static destructors must not run while
    // other threads (the event wait, the mixer) still use what they destroy.
    std::fflush(nullptr);
    // _Exit need not flush stdio, which is why all streams are flushed just before it.
    std::_Exit(code);
}

ExitHandler SetExitHandler(ExitHandler handler)
{
    std::lock_guard<std::mutex> guard(HandlerLock());
    return std::exchange(CurrentExitHandler(), std::move(handler));
}

} // namespace platform

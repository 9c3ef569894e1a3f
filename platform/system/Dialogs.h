#pragma once
// Message boxes and the process exit, both routed through replaceable handlers
// so that tests (and headless runs) can observe them without a display and
// without ending the test process.

#include <functional>
#include <string>

namespace platform
{

enum class MessageBoxIcon
{
    None,
    Information,
    Warning,
    Error
};

enum class MessageBoxButtons
{
    Ok,
    OkCancel,
    YesNo
};

enum class MessageBoxResult
{
    Ok,
    Cancel,
    Yes,
    No
};

struct MessageBoxRequest
{
    std::string title;
    std::string text;
    MessageBoxIcon icon = MessageBoxIcon::None;
    MessageBoxButtons buttons = MessageBoxButtons::Ok;
    // The answer when no one can be asked (no display): Ok, Cancel or No.
    MessageBoxResult fallback = MessageBoxResult::Ok;
};

using MessageBoxHandler = std::function<MessageBoxResult(const MessageBoxRequest&)>;
using ExitHandler = std::function<void(int code)>;

// Shows a modal box without owner through the current handler. The default
// handler uses SDL's message box when a video display is available and writes
// the title and text to standard error otherwise (answering the fallback).
MessageBoxResult ShowMessageBox(const MessageBoxRequest& request);
MessageBoxResult ShowMessageBox(const std::string& title, const std::string& text,
                                MessageBoxIcon icon = MessageBoxIcon::Error,
                                MessageBoxButtons buttons = MessageBoxButtons::Ok);

// Installs a handler and returns the previous one; an empty handler restores
// the default.
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);

// Ends the process with `code` through the current exit handler. A handler may
// throw to unwind instead (tests); one that returns is followed by the end of
// the process as it stands (stdio flushed, no static destructors).
[[noreturn]] void ExitProcess(int code);
ExitHandler SetExitHandler(ExitHandler handler);

// The default box on its own (for handlers that log and then show it).
MessageBoxResult DefaultMessageBox(const MessageBoxRequest& request);

} // namespace platform

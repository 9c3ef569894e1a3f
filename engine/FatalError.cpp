/*
 * Ends the process on a fatal error. ReportFatalError writes the log, hides the window, shows the
 * box and exits, in that order. The terminate handler leads there, while fault signals go to the
 * platform's handler, which is given the same log path and exit code.
 */
#include "engine/FatalError.h"

#include "common/Errors.h"
#include "engine/ProcessTexts.h"
#include "platform/system/Dialogs.h"
#include "platform/system/FatalSignals.h"

#include <exception>
#include <string>
#include <utility>

namespace
{

std::function<void()>& WindowHider()
{
    static std::function<void()> hider;
    return hider;
}

std::terminate_handler previousTerminate = nullptr;
bool handlersInstalled = false;

[[noreturn]] void OnTerminate()
{
    ReportFatalError(kNoExceptionInfoText, 0, nullptr);
}

} // namespace

void ReportFatalError(const char* message, uint32_t code, const void* address)
{
    std::string entry = message ? message : "";
    char suffix[128];
    const size_t length = platform::FormatFatalErrorSuffix(suffix, sizeof suffix, code, address, kVersionText);
    entry.append(suffix, length);
    // The log first: the box may never be answered.
    const String path = GetProgramFilePath(kFatalErrorLogFile);
    if (!GetProgramFolder().IsEmpty())
        platform::AppendToFile(path.c_str(), entry.data(), entry.size());

    // Called through a copy, so the hider may replace or clear the stored one while it runs.
    if (std::function<void()> hide = WindowHider())
        hide();
    SetModalBoxFlag(true);
    platform::ShowMessageBox("Error", kFatalErrorBoxText, platform::MessageBoxIcon::Error);
    platform::ExitProcess(kFatalExitCode);
}

void SetFatalErrorWindowHider(std::function<void()> hider)
{
    WindowHider() = std::move(hider);
}

void InstallFatalErrorHandlers()
{
    const String path = GetProgramFilePath(kFatalErrorLogFile);
    platform::InstallFatalSignalHandler(GetProgramFolder().IsEmpty() ? "" : path.c_str(), kVersionText,
                                        kFatalExitCode);
    std::terminate_handler previous = std::set_terminate(OnTerminate);
    // A second install gets OnTerminate itself back as the previous handler; keeping the first one
    // lets removal restore what was there before.
    if (!handlersInstalled)
        previousTerminate = previous;
    handlersInstalled = true;
}

void RemoveFatalErrorHandlers()
{
    if (!handlersInstalled)
        return;
    platform::RemoveFatalSignalHandler();
    std::set_terminate(previousTerminate);
    handlersInstalled = false;
}

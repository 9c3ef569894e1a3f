#pragma once
// The end of a process that met an error it cannot go on from: one entry in
// "FatalErrors.log" of the program folder, the main window hidden, the box
// "Unexpected error! Please restart." and the process ended at once with
// kFatalExitCode (a crash is never reported as success).

#include <cstdint>
#include <functional>

constexpr int kFatalExitCode = 1;
constexpr const char* kFatalErrorLogFile = "FatalErrors.log";
constexpr const char* kFatalErrorBoxText = "Unexpected error! Please restart.";
// Logged when the runtime ends the process without telling why.
constexpr const char* kNoExceptionInfoText = "NoExceptionInfo";

// Appends the message (when given) and " (eCode: <code> eAddr:<address>) in
// v1.8.1;" to the log (no line break: a raised error brings its own entry
// separators), hides the main window, sets the modal-box flag, shows the box
// and ends the process.
[[noreturn]] void ReportFatalError(const char* message, uint32_t code, const void* address);

// What hides the main window before the box (the window sets it while it
// exists); none by default.
void SetFatalErrorWindowHider(std::function<void()> hider);

// Fault signals log their entry and end the process; the runtime's terminate
// (an exception nothing caught) goes to ReportFatalError with
// "NoExceptionInfo". The log path is taken from the program folder now.
void InstallFatalErrorHandlers();
void RemoveFatalErrorHandlers();

#pragma once
// The error channels: fatal errors and load errors are raised as a RaisedError
// carrying their text and caught only by the entry point; minor notes go to
// "Errors.txt"; a definition file that cannot be read ends the process with a
// message box (ReportDefinitionError).

#include "common/String.h"

#include <exception>
#include <string>

class Stream;

// What RaiseFatalError and RaiseLoadError throw. The text is a copy, so it
// stays valid while the stack unwinds whatever else is raised meanwhile.
class RaisedError : public std::exception
{
  public:
    enum class Kind
    {
        Fatal,
        Load
    };

    RaisedError(Kind errorKind, const char* message) : kind(errorKind), text(message ? message : "") {}
    const char* what() const noexcept override { return text.c_str(); }
    const char* GetText() const noexcept { return text.c_str(); }
    Kind GetKind() const noexcept { return kind; }
    bool IsLoadError() const noexcept { return kind == Kind::Load; }

  private:
    Kind kind;
    std::string text;
};

// Sets the last-error text, appends "Fatal Error: '<message>' in source file
// '<file>' at line <n>" to the fatal-error log (entries separated by
// "\r\n\r\n") and throws the whole log text.
[[noreturn]] void RaiseFatalError(const String& message, const char* sourceFile, int line);
// "Sorry! Required condition check (<expression>) failed in source file ..." as
// a fatal error.
[[noreturn]] void RequiredConditionFailed(const char* expression, const char* sourceFile, int line);
// Throws "Error: Can't load <kind> from file: <file>"; the fatal log and the
// last-error text stay.
[[noreturn]] void RaiseLoadError(const String& kind, const String& file);

// Shows "<message> <path> - error <last error>[ at: \n<up to 255 bytes where
// reading stopped>]" in a box titled "Error", then ends the process with -1.
// The path is the stream's when one is given, else `fileName`.
[[noreturn]] void ReportDefinitionError(const String& message, Stream* stream, const char* fileName);

// The process-wide texts are safe to use from any thread; the getters hand
// out copies.
void ClearLastErrorText();
void SetLastErrorText(const String& text);
String GetLastErrorText();
// Every fatal-error entry raised so far, oldest first.
String GetFatalErrorLogText();
// The text of the latest load error.
String GetLoadErrorText();

// "Errors.txt" in the program folder, or in the per-user folder when the
// program folder is not writable; computed once, and again while it is still
// empty (no folder could be had).
String GetErrorLogPath();
// Puts the log elsewhere (tests that run side by side keep one log each);
// an empty path goes back to the default.
void SetErrorLogPath(const String& path);
// Appends the text and a line feed; a log that cannot be opened loses the note.
void AppendErrorLog(const String& text);
void DeleteErrorLog();

// Set while the entry point's error box is open.
void SetModalBoxFlag(bool up);
bool IsModalBoxUp();

void MarkMainThread();
bool IsMainThread();

// A warning Yes/No box "Assertion Failed!"; true when the user does not choose
// Yes.
bool AssertDialog(const char* expression, const char* sourceFile, int line);

void DebugPrint(const char* text);
void DebugPrintError(const char* text);

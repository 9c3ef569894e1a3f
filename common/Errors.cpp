/*
 * Keeps the process-wide error texts, throws fatal and load errors, and shows the message boxes
 * for broken definitions and failed assertions. The raising functions store their text under one
 * lock and throw RaisedError after releasing it, so a handler can fetch the text through the
 * getters. Writing to the error log file has its own lock, while the modal-box flag and the main
 * thread's id are atomics. MarkMainThread must run on the main thread before IsMainThread can
 * answer true.
 */
#include "common/Errors.h"

#include "common/Stream.h"
#include "platform/system/Dialogs.h"
#include "platform/system/FileSystem.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <thread>

namespace
{

// Fatal errors may be raised on the event-wait thread while the main thread
// reports, so every process-wide text is kept under one lock.
struct ErrorTexts
{
    std::mutex lock;
    String lastError;
    String fatalLog;
    String loadError;
    String logPath;
};

// Built on first use, so an error raised while other globals are still being constructed finds it
// ready.
ErrorTexts& Texts()
{
    static ErrorTexts texts;
    return texts;
}

// String counts its sharers without atomics: a text crossing threads gets
// its own representation.
String Detached(const String& text)
{
    return String(text.c_str(), text.GetLength());
}

// The member pointer picks the text. The copy is made while the lock is held, since another thread
// may be replacing or extending the stored one.
String LockedCopy(String ErrorTexts::*text)
{
    ErrorTexts& texts = Texts();
    std::lock_guard<std::mutex> guard(texts.lock);
    return Detached(texts.*text);
}

// "<lead><expression>) failed in source file '<file>' at line <n><tail>"
String FailedCheckText(const char* lead, const char* expression, const char* sourceFile, int line,
                       const char* tail)
{
    String text(lead);
    text += expression ? expression : "";
    text += ") failed in source file '";
    text += sourceFile ? sourceFile : "";
    text += "' at line ";
    text.AppendInt(line);
    text += tail;
    return text;
}

std::atomic<bool> modalBoxUp{false};
std::atomic<std::thread::id> mainThreadId{}; // no thread until recorded

} // namespace

// Never returns. lastError is replaced while fatalLog grows, so a second error throws both
// messages, separated by a blank line.
void RaiseFatalError(const String& message, const char* sourceFile, int line)
{
    // Carries the text out of the locked block without sharing anything with the stored log.
    std::string thrown;
    {
        ErrorTexts& texts = Texts();
        std::lock_guard<std::mutex> guard(texts.lock);
        texts.lastError = Detached(message);
        String& log = texts.fatalLog;
        if (!log.IsEmpty())
            log += "\r\n\r\n";
        log += "Fatal Error: '";
        log += message;
        log += "' in source file '";
        log += sourceFile ? sourceFile : "";
        log += "' at line ";
        log.AppendInt(line);
        thrown = log.c_str();
    }
    throw RaisedError(RaisedError::Kind::Fatal, thrown.c_str());
}

void RequiredConditionFailed(const char* expression, const char* sourceFile, int line)
{
    // The failing place is already part of the message; the fixed pair at the end fills the
    // location that RaiseFatalError adds around it.
    RaiseFatalError(FailedCheckText("Sorry! Required condition check (", expression, sourceFile, line,
                                    ".\n\n Have to abort..."),
                    "Common", 75);
}

// Sets loadError alone; lastError and the fatal log stay as they were.
void RaiseLoadError(const String& kind, const String& file)
{
    String text("Error: Can't load ");
    text += kind;
    text += " from file: ";
    text += file;
    {
        ErrorTexts& texts = Texts();
        std::lock_guard<std::mutex> guard(texts.lock);
        texts.loadError = Detached(text);
    }
    throw RaisedError(RaisedError::Kind::Load, text.c_str());
}

void ReportDefinitionError(const String& message, Stream* stream, const char* fileName)
{
    String text(message);
    text += " ";
    if (stream)
        text += stream->GetPath();
    else
        text += fileName ? fileName : "";
    text += " - error ";
    text += GetLastErrorText();
    if (stream && stream->IsTextMode())
    {
        // Show where reading stopped.
        char excerpt[256];
        // This advances the stream. Asking for 255 bytes leaves room for the closing zero, and a
        // negative result gives an empty excerpt.
        int n = stream->ReadBytes(excerpt, 255);
        excerpt[n < 0 ? 0 : n] = 0;
        text += " at: \n";
        text += excerpt;
    }
    platform::ShowMessageBox("Error", text.c_str(), platform::MessageBoxIcon::Error);
    platform::ExitProcess(-1);
}

void ClearLastErrorText()
{
    ErrorTexts& texts = Texts();
    std::lock_guard<std::mutex> guard(texts.lock);
    texts.lastError.Clear();
}

void SetLastErrorText(const String& text)
{
    String copy = Detached(text);
    ErrorTexts& texts = Texts();
    std::lock_guard<std::mutex> guard(texts.lock);
    texts.lastError = std::move(copy);
}

String GetLastErrorText()
{
    return LockedCopy(&ErrorTexts::lastError);
}

String GetFatalErrorLogText()
{
    return LockedCopy(&ErrorTexts::fatalLog);
}

String GetLoadErrorText()
{
    return LockedCopy(&ErrorTexts::loadError);
}

String GetErrorLogPath()
{
    ErrorTexts& texts = Texts();
    std::lock_guard<std::mutex> guard(texts.lock);
    String& path = texts.logPath;
    // Filled in on demand. With no writable folder the path stays empty and the next call tries
    // again; setting an empty path brings the default back.
    if (path.IsEmpty())
    {
        std::string folder = platform::WritableProgramFileFolder();
        if (!folder.empty())
            path = (folder + "Errors.txt").c_str();
    }
    return Detached(path);
}

void SetErrorLogPath(const String& path)
{
    ErrorTexts& texts = Texts();
    std::lock_guard<std::mutex> guard(texts.lock);
    texts.logPath = Detached(path);
}

void AppendErrorLog(const String& text)
{
    // GetErrorLogPath releases the text lock before the file lock is taken, so this function never
    // holds both. Without a path, or when the file cannot be opened, the note is dropped.
    String path = GetErrorLogPath();
    if (path.IsEmpty())
        return;
    // One writer at a time, so that notes from two threads stay whole lines.
    static std::mutex fileLock;
    std::lock_guard<std::mutex> guard(fileLock);
    FILE* file = std::fopen(path.c_str(), "a");
    if (!file)
        return;
    std::fprintf(file, "%s\n", text.c_str());
    std::fclose(file);
}

void DeleteErrorLog()
{
    String path = GetErrorLogPath();
    if (!path.IsEmpty())
        platform::RemoveFile(path.c_str());
}

void SetModalBoxFlag(bool up)
{
    modalBoxUp = up;
}

bool IsModalBoxUp()
{
    return modalBoxUp;
}

void MarkMainThread()
{
    mainThreadId = std::this_thread::get_id();
}

bool IsMainThread()
{
    return mainThreadId.load() == std::this_thread::get_id();
}

// True means do not continue: the box asks whether to ignore the failure, so Yes gives false and
// another answer gives true.
bool AssertDialog(const char* expression, const char* sourceFile, int line)
{
    String text = FailedCheckText("Assertion (", expression, sourceFile, line, ".\n\n Ignore and continue?");
    SetModalBoxFlag(true);
    platform::MessageBoxResult answer =
        platform::ShowMessageBox("Assertion Failed!", text.c_str(), platform::MessageBoxIcon::Warning,
                                 platform::MessageBoxButtons::YesNo);
    SetModalBoxFlag(false);
    return answer != platform::MessageBoxResult::Yes;
}

// Null prints nothing, and no newline is added.
void DebugPrint(const char* text)
{
    std::fputs(text ? text : "", stdout);
}

void DebugPrintError(const char* text)
{
    std::fputs(text ? text : "", stderr);
}

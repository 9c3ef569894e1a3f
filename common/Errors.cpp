#include "common/Errors.h"

#include "common/Stream.h"
#include "platform/system/Dialogs.h"
#include "platform/system/FileSystem.h"

#include <atomic>
#include <cstdio>
#include <thread>

namespace
{

String& LastErrorText()
{
    static String text;
    return text;
}

String& FatalLogText()
{
    static String text;
    return text;
}

String& LoadErrorText()
{
    static String text;
    return text;
}

String& ErrorLogPath()
{
    static String path;
    return path;
}

std::atomic<bool> modalBoxUp{false};

std::thread::id& MainThreadId()
{
    static std::thread::id id; // no thread until recorded
    return id;
}

} // namespace

void RaiseFatalError(const String& message, const char* sourceFile, int line)
{
    LastErrorText() = message;
    String& log = FatalLogText();
    if (!log.IsEmpty())
        log += "\r\n\r\n";
    log += "Fatal Error: '";
    log += message;
    log += "' in source file '";
    log += sourceFile ? sourceFile : "";
    log += "' at line ";
    log.AppendInt(line);
    throw RaisedError(RaisedError::Kind::Fatal, log.c_str());
}

void RequiredConditionFailed(const char* expression, const char* sourceFile, int line)
{
    String message("Sorry! Required condition check (");
    message += expression ? expression : "";
    message += ") failed in source file '";
    message += sourceFile ? sourceFile : "";
    message += "' at line ";
    message.AppendInt(line);
    message += ".\n\n Have to abort...";
    RaiseFatalError(message, "Common", 75);
}

void RaiseLoadError(const String& kind, const String& file)
{
    String text("Error: Can't load ");
    text += kind;
    text += " from file: ";
    text += file;
    LoadErrorText() = text;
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
    text += LastErrorText();
    if (stream && stream->IsTextMode())
    {
        // Show where reading stopped.
        char excerpt[256];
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
    LastErrorText().Clear();
}

void SetLastErrorText(const String& text)
{
    LastErrorText() = text;
}

const String& GetLastErrorText()
{
    return LastErrorText();
}

const String& GetFatalErrorLogText()
{
    return FatalLogText();
}

const String& GetLoadErrorText()
{
    return LoadErrorText();
}

const String& GetErrorLogPath()
{
    String& path = ErrorLogPath();
    if (path.IsEmpty())
    {
        // Single call site for the folder: the per-user fallback for a read-only
        // program folder belongs here once the platform offers it.
        const std::string& folder = platform::ProgramFolder();
        if (!folder.empty())
            path = (folder + "Errors.txt").c_str();
    }
    return path;
}

void AppendErrorLog(const String& text)
{
    const String& path = GetErrorLogPath();
    if (path.IsEmpty())
        return;
    FILE* file = std::fopen(path.c_str(), "a");
    if (!file)
        return;
    std::fprintf(file, "%s\n", text.c_str());
    std::fclose(file);
}

void DeleteErrorLog()
{
    const String& path = GetErrorLogPath();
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
    MainThreadId() = std::this_thread::get_id();
}

bool IsMainThread()
{
    return MainThreadId() == std::this_thread::get_id();
}

bool AssertDialog(const char* expression, const char* sourceFile, int line)
{
    String text("Assertion (");
    text += expression ? expression : "";
    text += ") failed in source file '";
    text += sourceFile ? sourceFile : "";
    text += "' at line ";
    text.AppendInt(line);
    text += ".\n\n Ignore and continue?";
    SetModalBoxFlag(true);
    platform::MessageBoxResult answer =
        platform::ShowMessageBox("Assertion Failed!", text.c_str(), platform::MessageBoxIcon::Warning,
                                 platform::MessageBoxButtons::YesNo);
    SetModalBoxFlag(false);
    return answer != platform::MessageBoxResult::Yes;
}

void DebugPrint(const char* text)
{
    std::fputs(text ? text : "", stdout);
}

void DebugPrintError(const char* text)
{
    std::fputs(text ? text : "", stderr);
}

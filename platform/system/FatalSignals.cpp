/*
 * Turns a fault signal into one line of text at the end of a log file and then ends the process.
 * Installation copies the path, version and exit code into static storage, so the handler depends
 * on no string of the caller. The handler formats into a buffer on its stack and writes with plain
 * system calls.
 */
#include "platform/system/FatalSignals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform
{

namespace
{

constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr size_t kPathSize = 4096;
constexpr size_t kVersionSize = 32;

// Fixed storage: the handler may not allocate.
char logPathText[kPathSize];
char versionText[kVersionSize];
// The type that a signal handler can read without seeing a half-written value.
volatile sig_atomic_t exitCodeValue = 1;
bool installed = false;
// A stack of its own, so that a stack overflow still gets its entry.
alignas(16) char alternateStack[64 * 1024];

// Returns the new end, so calls chain. It stops one byte short of `size` to leave room for a
// terminator, which the caller writes; text that does not fit is cut.
size_t Append(char* out, size_t size, size_t at, const char* text)
{
    while (*text && at + 1 < size)
        out[at++] = *text++;
    return at;
}

// Digits are collected lowest first and copied out backwards: 0x1F with minDigits 4 is stored as
// F, 1, 0, 0 and written as 001F. The do loop gives zero its one digit. `minDigits` must not
// exceed 16, the size of the buffer.
size_t AppendHex(char* out, size_t size, size_t at, uint64_t value, int minDigits, bool upper)
{
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    char buffer[16];
    int count = 0;
    do
    {
        buffer[count++] = digits[value & 0xF];
        value >>= 4;
    } while (value != 0 && count < 16);
    while (count < minDigits)
        buffer[count++] = '0';
    while (count > 0 && at + 1 < size)
        out[at++] = buffer[--count];
    return at;
}

// A null source gives an empty text; a longer one is cut to size - 1 characters.
void CopyText(char* to, size_t size, const char* from)
{
    size_t i = 0;
    for (; from && from[i] && i + 1 < size; ++i)
        to[i] = from[i];
    to[i] = 0;
}

void OnFaultSignal(int signal, siginfo_t* info, void*)
{
    char suffix[128];
    const void* address = info ? info->si_addr : nullptr;
    const size_t length = FormatFatalErrorSuffix(suffix, sizeof suffix, uint32_t(signal), address, versionText);
    AppendToFile(logPathText, suffix, length);
    // _exit runs no exit handlers and flushes no stdio. Returning instead would repeat a faulting
    // instruction.
    _exit(exitCodeValue);
}

} // namespace

size_t FormatFatalErrorSuffix(char* out, size_t size, uint32_t code, const void* address, const char* version)
{
    if (!out || size == 0)
        return 0;
    size_t at = Append(out, size, 0, " (eCode: ");
    at = AppendHex(out, size, at, code, 1, false);
    at = Append(out, size, at, " eAddr:");
    at = AppendHex(out, size, at, uint64_t(reinterpret_cast<uintptr_t>(address)), 16, true);
    at = Append(out, size, at, ") in v");
    at = Append(out, size, at, version ? version : "");
    at = Append(out, size, at, ";");
    // Append and AppendHex keep `at` below `size`, so the terminator fits even after a cut.
    out[at] = 0;
    return at;
}

bool AppendToFile(const char* path, const char* data, size_t size)
{
    if (!path || !*path)
        return false;
    const int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    bool ok = true;
    while (size > 0)
    {
        const ssize_t n = write(fd, data, size);
        if (n < 0)
        {
            // Interrupted before any byte was written, so the same write is tried again.
            if (errno == EINTR)
                continue;
            ok = false;
            break;
        }
        // A write may take only part of the data; the loop goes on with the rest.
        data += n;
        size -= size_t(n);
    }
    close(fd);
    return ok;
}

bool InstallFatalSignalHandler(const char* logPath, const char* version, int exitCode)
{
    // The texts are filled in before the handler is registered, so a fault right after
    // registration finds them ready.
    CopyText(logPathText, sizeof logPathText, logPath);
    CopyText(versionText, sizeof versionText, version);
    exitCodeValue = exitCode;

    stack_t stack{};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof alternateStack;
    sigaltstack(&stack, nullptr);

    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_sigaction = OnFaultSignal;
    // SA_SIGINFO selects the three-argument handler that receives the fault address; SA_ONSTACK
    // runs it on the alternate stack.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    bool ok = true;
    // The call stands before `&& ok`, so one failure does not keep the remaining signals from
    // being tried.
    for (int signal : kFaultSignals)
        ok = sigaction(signal, &action, nullptr) == 0 && ok;
    // Set even after a partial failure, so that removal still resets the signals that did get the
    // handler.
    installed = true;
    return ok;
}

void RemoveFatalSignalHandler()
{
    if (!installed)
        return;
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int signal : kFaultSignals)
        sigaction(signal, &action, nullptr);
    installed = false;
}

} // namespace platform

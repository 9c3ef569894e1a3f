#pragma once
// The last line of a crashing process: a fault signal (bad memory access, bus
// error, arithmetic fault, illegal instruction, abort) appends one entry to
// the fatal-error log and ends the process at once. Everything the handler
// does is safe inside a signal handler; the formatting helpers here are too,
// so the ordinary fatal-error path writes the same text.

#include <cstddef>
#include <cstdint>

namespace platform
{

// " (eCode: <code in lower-case hex> eAddr:<address as 16 upper-case hex
// digits>) in v<version>;" into `out` (always terminated when size > 0);
// the length written.
size_t FormatFatalErrorSuffix(char* out, size_t size, uint32_t code, const void* address, const char* version);

// Appends the bytes to the file, creating it; false when it cannot be opened
// or not every byte was written.
bool AppendToFile(const char* path, const char* data, size_t size);

// Installs the handler for the fault signals: it appends the suffix (the
// signal number as code, the faulting address) to `logPath` and ends the
// process with `exitCode`. The texts are copied; a later call replaces them.
// False when a handler could not be installed.
bool InstallFatalSignalHandler(const char* logPath, const char* version, int exitCode);
// Puts the system's default handling back.
void RemoveFatalSignalHandler();

} // namespace platform

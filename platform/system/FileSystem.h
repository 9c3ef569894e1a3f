#pragma once
// Files and folders. Paths written with '\' (as content and saves do) are
// mapped to '/', and a path whose exact spelling does not exist is matched
// case-insensitively, one component at a time.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace platform
{

// The running executable's full path; empty when the system does not tell.
std::string ExecutablePath();
// Folder of the running executable, with a trailing '/'.
const std::string& ProgramFolder();

// The per-user data folder ("~/.local/share/Brellin/Korvanta/" here), created
// when missing, with a trailing '/'; empty when the system gives none.
std::string UserDataFolder();
// `folder` when it exists and this process may write to it, else
// UserDataFolder().
std::string WritableFolderOrUserData(const std::string& folder);
// Where files kept beside the program ("Errors.txt", "Guid.txt", ...) go: the
// program folder when it is writable, else the per-user folder.
std::string WritableProgramFileFolder();

// '\' becomes '/'.
std::string MapSeparators(const std::string& path);
// Equal names without regard to ASCII case (in every locale).
bool SameNameNoCase(const std::string& a, const std::string& b);

// The path as it exists on disk: the exact spelling when present, else the
// first case-insensitive match of each missing component. A path that matches
// nothing comes back mapped but otherwise unchanged (so it can be created).
std::string ResolvePath(const std::string& path);

bool FileExists(const std::string& path);   // a regular file
bool FolderExists(const std::string& path); // a directory
// Size in bytes, or -1 when the file cannot be examined.
int64_t FileSize(const std::string& path);
bool RemoveFile(const std::string& path);
// Replaces `to` atomically by `from` (both in the same folder).
bool RenameReplace(const std::string& from, const std::string& to);
// Creates the folder and any missing parents; true when it exists afterwards
// (false when a file stands at the path or on the way).
bool CreateFolder(const std::string& path);
// The names in a folder (without "." and ".."); empty when it cannot be read.
std::vector<std::string> ListFolder(const std::string& path);
// Writes what the runtime still buffers for `file` and waits until the
// system has it on disk; false when either fails.
bool FlushToDisk(std::FILE* file);
// Writes `size` bytes to `path` through a temporary file beside it, renamed
// over the path only once the bytes are on disk: a failure keeps the old file
// whole and leaves no temporary behind.
bool WriteFileReplacing(const std::string& path, const void* data, size_t size);

} // namespace platform

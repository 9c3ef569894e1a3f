/*
 * Finds files whose names come with backslashes or different letter case on a case-sensitive file
 * system, and carries out file operations on the names found. Queries, removal, renaming, listing
 * and writing all pass their paths through ResolvePath first, so callers need not prepare them.
 * Other functions choose a folder to write to: the program's own if permitted, otherwise the
 * user's data folder from SDL. Failed system calls are reported as false, -1 or an empty result.
 */
#include "platform/system/FileSystem.h"

#include "platform/system/Ascii.h"

#include <SDL2/SDL_filesystem.h>
#include <SDL2/SDL_stdinc.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <string>
#include <vector>

namespace platform
{

std::string ExecutablePath()
{
    // readlink adds no terminator, so the string is built from the returned length.
    std::vector<char> buffer(PATH_MAX + 1);
    ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    return n > 0 ? std::string(buffer.data(), size_t(n)) : std::string();
}

const std::string& ProgramFolder()
{
    // Worked out once, on first use. The trailing slash stays, so a file name can be appended
    // directly: /opt/app/run gives /opt/app/.
    static const std::string folder = []
    {
        std::string exe = ExecutablePath();
        size_t slash = exe.rfind('/');
        return slash == std::string::npos ? std::string("./") : exe.substr(0, slash + 1);
    }();
    return folder;
}

std::string UserDataFolder()
{
    char* pref = SDL_GetPrefPath("Brellin", "Korvanta"); // creates the folder
    if (!pref)
        return {};
    std::string folder = pref;
    // SDL allocated the text, so SDL frees it, after the copy is made.
    SDL_free(pref);
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder;
}

std::string WritableFolderOrUserData(const std::string& folder)
{
    // Only the permission is tested; a folder that does not exist fails here too and leads to the
    // user's folder.
    if (!folder.empty() && access(folder.c_str(), W_OK) == 0)
        return folder;
    return UserDataFolder();
}

std::string WritableProgramFileFolder()
{
    return WritableFolderOrUserData(ProgramFolder());
}

std::string MapSeparators(const std::string& path)
{
    std::string out = path;
    for (char& c : out)
        if (c == '\\')
            c = '/';
    return out;
}

bool SameNameNoCase(const std::string& a, const std::string& b)
{
    // The sizes are compared first because EqualsNoCase reads the same number of characters from
    // both texts.
    return a.size() == b.size() && EqualsNoCase(a.data(), b.data(), a.size());
}

static bool Exists(const std::string& path)
{
    struct stat st;
    // stat follows symbolic links, so a link to nothing counts as missing.
    return stat(path.c_str(), &st) == 0;
}

// Finds `name` in `folder` ignoring ASCII case; empty when there is none.
static std::string FindNoCase(const std::string& folder, const std::string& name)
{
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return {};
    std::string found;
    while (dirent* e = readdir(dir))
    {
        // When several names differ only in case, the first in the folder's own listing order is
        // taken.
        if (SameNameNoCase(e->d_name, name))
        {
            found = e->d_name;
            break;
        }
    }
    closedir(dir);
    return found;
}

// An exact match is taken at once; otherwise each part is corrected in turn. With data/maps on
// disk, Data\Maps\A.txt becomes data/, then data/maps/, and, if no such file is there, ends as
// data/maps/A.txt.
std::string ResolvePath(const std::string& path)
{
    std::string mapped = MapSeparators(path);
    if (mapped.empty() || Exists(mapped))
        return mapped;

    std::string out = mapped[0] == '/' ? "/" : "";
    size_t pos = mapped[0] == '/' ? 1 : 0;
    while (pos <= mapped.size())
    {
        size_t next = mapped.find('/', pos);
        if (next == std::string::npos)
            next = mapped.size();
        std::string part = mapped.substr(pos, next - pos);
        // Empty parts come from doubled or trailing slashes; skipping them turns a//b into a/b.
        if (!part.empty())
        {
            std::string candidate = out + part;
            if (!Exists(candidate))
            {
                std::string match = FindNoCase(out.empty() ? "." : out, part);
                // Nothing matches from here on: the rest stays as given, after
                // the corrections made so far (a new file lands in the folder
                // that exists).
                if (match.empty())
                    return out + mapped.substr(pos);
                candidate = out + match;
            }
            out = candidate;
            if (next < mapped.size())
                out += '/';
        }
        else if (next < mapped.size() && !out.empty() && out.back() != '/')
            out += '/';
        pos = next + 1;
    }
    return out;
}

bool FileExists(const std::string& path)
{
    struct stat st;
    return stat(ResolvePath(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool FolderExists(const std::string& path)
{
    struct stat st;
    return stat(ResolvePath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int64_t FileSize(const std::string& path)
{
    struct stat st;
    // A folder or a missing file gives -1, which keeps it distinct from an empty file's 0.
    if (stat(ResolvePath(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    return int64_t(st.st_size);
}

bool RemoveFile(const std::string& path)
{
    return unlink(ResolvePath(path).c_str()) == 0;
}

bool RenameReplace(const std::string& from, const std::string& to)
{
    // If the target exists under a different case, its existing name is the one replaced, so no
    // second file appears beside it.
    return rename(ResolvePath(from).c_str(), ResolvePath(to).c_str()) == 0;
}

bool CreateFolder(const std::string& path)
{
    std::string mapped = MapSeparators(path);
    // Trailing slashes go first, or the parent found below would be the same folder again; the
    // size test keeps a lone "/".
    while (mapped.size() > 1 && mapped.back() == '/')
        mapped.pop_back();
    if (mapped.empty() || FolderExists(mapped))
        return true;
    size_t slash = mapped.rfind('/');
    // Makes the parents first: for a/b/c the recursion reaches a, then a/b. It ends at a folder
    // that exists, at a name without a slash, or just below the root.
    if (slash != std::string::npos && slash > 0 && !CreateFolder(mapped.substr(0, slash)))
        return false;
    std::string resolved = ResolvePath(mapped);
    if (mkdir(resolved.c_str(), 0755) == 0)
        return true;
    // Made meanwhile by someone else is fine; a file standing there is not.
    struct stat st;
    // errno is tested before stat is called, since stat may overwrite it.
    return errno == EEXIST && stat(resolved.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::vector<std::string> ListFolder(const std::string& path)
{
    std::vector<std::string> names;
    DIR* dir = opendir(ResolvePath(path).c_str());
    if (!dir)
        return names;
    // Names come in the folder's own order, unsorted, and include subfolders.
    while (dirent* e = readdir(dir))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            names.push_back(e->d_name);
    closedir(dir);
    return names;
}

bool FlushToDisk(std::FILE* file)
{
    if (!file)
        return false;
    bool ok = std::fflush(file) == 0;
    // fflush hands stdio's buffer to the system and must come before fsync, which sends the
    // system's copy to disk. fsync is called even when the flush failed, but the result is then
    // still false.
    return fsync(fileno(file)) == 0 && ok;
}

// Writes a temporary file beside the target and renames it over the target, so a reader opening
// the path meets the old contents or the complete new ones. Being in the same folder keeps both on
// one file system, which rename requires.
bool WriteFileReplacing(const std::string& path, const void* data, size_t size)
{
    const std::string target = ResolvePath(path);
    std::string temporary;
    std::FILE* file = nullptr;
    // "x" fails when the name exists, so a leftover of another writer is never reused.
    for (int attempt = 0; attempt < 100 && !file; ++attempt)
    {
        // Tries .tmp0 to .tmp99 and gives up when every one of these names is taken.
        temporary = target + ".tmp" + std::to_string(attempt);
        file = std::fopen(temporary.c_str(), "wbx");
    }
    if (!file)
        return false;
    // With size 0 `data` is not read, so it may be null, and the result is an empty file.
    bool ok = (size == 0 || std::fwrite(data, 1, size, file) == size) && FlushToDisk(file);
    // fclose stands first so that the file is closed even after a failed write.
    ok = std::fclose(file) == 0 && ok;
    // The rename happens only once writing, flushing and closing have all succeeded; otherwise the
    // target keeps its old contents and the temporary file is removed.
    ok = ok && rename(temporary.c_str(), target.c_str()) == 0;
    if (!ok)
        unlink(temporary.c_str());
    return ok;
}

} // namespace platform

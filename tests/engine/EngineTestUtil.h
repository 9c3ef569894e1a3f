#pragma once
// Helpers of the framework's tests: a folder of the test's own, removed
// afterwards, and small file reads and writes.

#include "engine/ProcessTexts.h"
#include "platform/system/Guid.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace engine_test
{

namespace fs = std::filesystem;

class TempFolder
{
  public:
    TempFolder()
    {
        platform::Guid guid;
        platform::CreateGuid(guid);
        std::string id = FormatGuid(guid).c_str();
        path = fs::temp_directory_path() / ("korvanta-engine-" + id.substr(1, id.size() - 2));
        fs::create_directories(path);
    }
    ~TempFolder()
    {
        std::error_code ignored;
        fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(path, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // With a trailing separator.
    std::string Text() const { return path.string() + "/"; }
    fs::path operator/(const std::string& name) const { return path / name; }

    fs::path path;
};

inline std::string ReadAll(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline void WriteAll(const fs::path& file, const std::string& text)
{
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out << text;
}

// Points the program folder at a temporary folder while it lives.
class ProgramFolderScope
{
  public:
    ProgramFolderScope() { SetProgramFolder(String(folder.Text().c_str())); }
    ~ProgramFolderScope() { SetProgramFolder(String()); }
    ProgramFolderScope(const ProgramFolderScope&) = delete;
    ProgramFolderScope& operator=(const ProgramFolderScope&) = delete;

    TempFolder folder;
};

} // namespace engine_test

#include "platform/system/FileSystem.h"
#include "common/Errors.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

namespace fs = std::filesystem;

TEST(FileSystem, UserDataFolderIsCreatedWithATrailingSlash)
{
    std::string folder = platform::UserDataFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
    EXPECT_TRUE(folder.ends_with("/Brellin/Korvanta/")) << folder;
    EXPECT_TRUE(fs::is_directory(folder));
}

TEST(FileSystem, ProgramFilesGoToAWritableFolderElseToTheUserFolder)
{
    fs::path dir =
        fs::temp_directory_path() / ("korvanta-writable-" + std::to_string(std::random_device{}()));
    fs::create_directories(dir);
    std::string writable = dir.string() + "/";
    EXPECT_EQ(platform::WritableFolderOrUserData(writable), writable);
    // A folder that cannot be written (here: one that does not exist, which
    // also holds when the tests run with every permission).
    EXPECT_EQ(platform::WritableFolderOrUserData(writable + "missing/"), platform::UserDataFolder());
    EXPECT_EQ(platform::WritableFolderOrUserData(""), platform::UserDataFolder());
    fs::remove_all(dir);

    // The test folder is writable, so the program's own files stay beside it.
    EXPECT_EQ(platform::WritableProgramFileFolder(), platform::ProgramFolder());
    const String ownLog = GetErrorLogPath();
    SetErrorLogPath(String());
    EXPECT_EQ(std::string(GetErrorLogPath().c_str()), platform::ProgramFolder() + "Errors.txt");
    SetErrorLogPath(ownLog);
}

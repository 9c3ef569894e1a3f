#include "platform/system/FileSystem.h"
#include "common/Errors.h"
#include "tests/SkipOrFail.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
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

namespace
{

// A folder of its own for each test, removed afterwards.
class FileSystemFolder : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        root = fs::temp_directory_path() /
               ("korvanta-fs-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                "-" + std::to_string(std::random_device{}()));
        fs::create_directories(root / "Textures" / "Terrain");
        fs::create_directories(root / "Defs");
        Write("Textures/Sky.dds", "sky");
        Write("Textures/Terrain/Grass.dds", "grass");
        Write("Defs/Game.def", "game");
        // Two spellings of one name: the exact one wins.
        Write("Defs/World.def", "exact");
        Write("Defs/WORLD.def", "upper");
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    std::string At(const std::string& relative) const { return root.string() + "/" + relative; }
    void Write(const std::string& relative, const std::string& text) const
    {
        std::ofstream(At(relative), std::ios::binary) << text;
    }
    std::string Read(const std::string& relative) const
    {
        std::ifstream in(At(relative), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }

    fs::path root;
};

TEST_F(FileSystemFolder, PathsResolveToTheirSpellingOnDisk)
{
    struct Case
    {
        const char* given;
        const char* resolved;
    } cases[] = {
        {"Textures/Sky.dds", "Textures/Sky.dds"},
        {"textures/sky.DDS", "Textures/Sky.dds"},
        {"TEXTURES\\TERRAIN\\grass.dds", "Textures/Terrain/Grass.dds"},
        {"Defs/World.def", "Defs/World.def"},
        {"Defs/WORLD.def", "Defs/WORLD.def"},
        {"textures/", "Textures/"},
        // The missing last component keeps the corrections before it, so a
        // new file lands in the folder that exists.
        {"textures/New.dds", "Textures/New.dds"},
        {"textures\\terrain\\New.dds", "Textures/Terrain/New.dds"},
        // A missing folder: the rest stays as given.
        {"textures/Missing/Sky.dds", "Textures/Missing/Sky.dds"},
        {"Nowhere/sky.dds", "Nowhere/sky.dds"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(platform::ResolvePath(At(c.given)), At(c.resolved)) << c.given;
    }
    EXPECT_EQ(platform::ResolvePath(""), "");
}

TEST_F(FileSystemFolder, NewFileUnderAMiscasedFolderLandsInTheExistingOne)
{
    std::string path = platform::ResolvePath(At("textures\\New.dds"));
    std::ofstream(path, std::ios::binary) << "new";
    EXPECT_EQ(Read("Textures/New.dds"), "new");
    EXPECT_FALSE(fs::exists(root / "textures"));
}

TEST_F(FileSystemFolder, FileSizesOfFilesOnly)
{
    Write("Defs/Empty.def", "");
    struct Case
    {
        const char* path;
        int64_t size;
    } cases[] = {
        {"Textures/Sky.dds", 3}, {"textures/terrain/GRASS.dds", 5}, {"Defs/Empty.def", 0},
        {"Defs", -1}, // a folder
        {"Defs/Missing.def", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::FileSize(At(c.path)), c.size) << c.path;
    EXPECT_TRUE(platform::FileExists(At("defs/game.DEF")));
    EXPECT_FALSE(platform::FileExists(At("Defs")));
    EXPECT_TRUE(platform::FolderExists(At("DEFS")));
    EXPECT_FALSE(platform::FolderExists(At("Defs/Game.def")));
}

TEST_F(FileSystemFolder, RenameReplacesTheTargetWhole)
{
    Write("Defs/Game.def.tmp", "new game");
    ASSERT_TRUE(platform::RenameReplace(At("Defs/Game.def.tmp"), At("defs/game.def")));
    EXPECT_EQ(Read("Defs/Game.def"), "new game");
    EXPECT_FALSE(fs::exists(At("Defs/Game.def.tmp")));
    // A new target under a miscased folder.
    Write("Defs/Fresh.tmp", "fresh");
    ASSERT_TRUE(platform::RenameReplace(At("defs/Fresh.tmp"), At("DEFS/Fresh.def")));
    EXPECT_EQ(Read("Defs/Fresh.def"), "fresh");
    // Nothing to move: false, and the target stays.
    EXPECT_FALSE(platform::RenameReplace(At("Defs/None.tmp"), At("Defs/Game.def")));
    EXPECT_EQ(Read("Defs/Game.def"), "new game");
}

TEST_F(FileSystemFolder, FoldersAreCreatedWithTheirParents)
{
    struct Case
    {
        const char* path;
        bool created;
        const char* onDisk; // the folder that exists afterwards, "" for none
    } cases[] = {
        {"Saves", true, "Saves"},
        {"Saves/Profiles/One/", true, "Saves/Profiles/One"},
        {"textures\\Cache", true, "Textures/Cache"}, // inside the existing folder
        {"Textures", true, "Textures"},               // already there
        {"Defs/Game.def", false, ""},                 // a file stands there
        {"Defs/game.def/Sub", false, ""},             // a file stands on the way
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(platform::CreateFolder(At(c.path)), c.created) << c.path;
        if (*c.onDisk)
        {
            EXPECT_TRUE(fs::is_directory(At(c.onDisk))) << c.path;
        }
    }
    EXPECT_FALSE(fs::exists(root / "textures"));
    EXPECT_TRUE(fs::is_regular_file(At("Defs/Game.def")));
}

TEST_F(FileSystemFolder, FlushToDiskReportsWhetherTheBytesWereWritten)
{
    std::FILE* file = std::fopen(At("Defs/Flushed.def").c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fputs("flushed", file);
    EXPECT_TRUE(platform::FlushToDisk(file));
    EXPECT_EQ(Read("Defs/Flushed.def"), "flushed"); // on disk before the close
    std::fclose(file);

    // A device that takes no bytes: the buffered tail cannot be written.
    std::FILE* full = std::fopen("/dev/full", "wb");
    if (!full)
        KORVANTA_SKIP_OR_FAIL("no /dev/full");
    std::fputs("lost", full);
    EXPECT_FALSE(platform::FlushToDisk(full));
    std::fclose(full);
    EXPECT_FALSE(platform::FlushToDisk(nullptr));
}

TEST(FileSystem, ExecutablePathNamesTheRunningProgram)
{
    std::string exe = platform::ExecutablePath();
    ASSERT_FALSE(exe.empty());
    EXPECT_EQ(exe, fs::read_symlink("/proc/self/exe").string());
    EXPECT_EQ(platform::ProgramFolder(), exe.substr(0, exe.rfind('/') + 1));
}

} // namespace

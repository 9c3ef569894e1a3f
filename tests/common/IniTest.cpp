/*
 * Checks how values are read from an ini file and how that file's path is derived from the
 * executable's path. The fixture gives each test an empty folder; Write stores the text there and
 * returns the path that goes to ReadProfileString. The path tests only compare strings, so they
 * use no fixture.
 */
#include "platform/system/Ini.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace
{

class IniTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        folder = std::filesystem::path(::testing::TempDir()) /
                 ("ini_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // An aborted run skips TearDown, so leftovers are cleared here too.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    std::string Write(const std::string& text)
    {
        std::string path = (folder / "korvanta.ini").string();
        // Binary mode keeps \r\n as written, and the temporary stream closes at the end of this
        // statement, so the file is complete before it is read.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    std::filesystem::path folder;
};

TEST_F(IniTest, MissingFileGivesDefault)
{
    EXPECT_EQ(platform::ReadProfileString((folder / "none.ini").string(), "Korvanta", "Language", "ENU"),
              "ENU");
}

TEST_F(IniTest, MissingKeyOrSectionGivesDefault)
{
    std::string path = Write("[Other]\nLanguage=DEU\n[Korvanta]\nVolume=3\n");
    EXPECT_EQ(platform::ReadProfileString(path, "Korvanta", "Language", "ENU"), "ENU");
    EXPECT_EQ(platform::ReadProfileString(path, "Missing", "Volume", "x"), "x");
}

TEST_F(IniTest, SectionAndKeyIgnoreCaseValueTrimmedAndUnquoted)
{
    std::string path = Write("; comment\r\n[korVANTA]\r\n  language  =  FRA  \r\nQuoted = \" a b \"\r\n"
                             ";Language=XXX\r\n");
    EXPECT_EQ(platform::ReadProfileString(path, "Korvanta", "Language", "ENU"), "FRA");
    EXPECT_EQ(platform::ReadProfileString(path, "KORVANTA", "quoted", ""), " a b ");
}

TEST_F(IniTest, LongValueIsCutTo31Characters)
{
    std::string longValue(40, 'a');
    // Index 30 is the 31st character, so finding Z at the back shows that the first 31 were kept.
    longValue[30] = 'Z';
    std::string path = Write("[Korvanta]\nLanguage=" + longValue + "\n");
    std::string value = platform::ReadProfileString(path, "Korvanta", "Language", "ENU");
    EXPECT_EQ(value.size(), 31u);
    EXPECT_EQ(value.back(), 'Z');
    // The limit counts one more than the characters returned: 4 gives three.
    EXPECT_EQ(platform::ReadProfileString(path, "Korvanta", "Language", "ENU", 4), "aaa");
}

TEST(IniPathTest, NameFollowsTheExecutable)
{
    // A dot in a folder name, as in v1.8, or at the start of the file name does not begin an
    // extension.
    struct Case
    {
        const char* exe;
        const char* ini;
    } cases[] = {
        {"/opt/game/korvanta", "/opt/game/korvanta.ini"},
        {"/opt/game/korvanta.bin", "/opt/game/korvanta.ini"},
        {"/home/u/.local/bin/korvanta", "/home/u/.local/bin/korvanta.ini"},
        {"/opt/v1.8/korvanta", "/opt/v1.8/korvanta.ini"},
        {"/opt/game/.hidden", "/opt/game/.hidden.ini"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::IniPathForExecutable(c.exe), c.ini) << c.exe;
}

TEST(IniPathTest, ProgramIniLiesBesideTheExecutable)
{
    std::string path = platform::ProgramIniPath();
    EXPECT_NE(path.find("tests_common.ini"), std::string::npos) << path;
}

} // namespace

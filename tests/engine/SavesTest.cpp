/*
 * Tests the files kept for a player: saves, preferences and the high score table. WriteFileWith
 * hands a stream to a body, and only when that body succeeds do the finished bytes go to a
 * replacer, which puts them in place of the target; ReadFileWith runs a reading body the same way.
 * The flag after the path selects enciphering and has to match between writing and reading. The
 * tests swap in replacers that fail, to show that the old file survives, and feed plain text
 * through MemoryStream to check versions, missing keys and ranges.
 */
#include "engine/HighScores.h"
#include "engine/Prefs.h"
#include "engine/Saves.h"

#include "tests/common/MemoryStream.h"
#include "tests/engine/EngineTestUtil.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

using namespace engine_test;

namespace
{

// Joins without adding a separator, so the folder's text has to end in one.
String PathIn(const TempFolder& folder, const char* name)
{
    return String((folder.Text() + name).c_str());
}

// Without a replacer an empty one is passed on, and WriteFileWith then replaces the file in its
// own way; tests pass their own to make that last step fail.
bool WriteSave(const String& path, const char* level, const FileReplacer& replace = {})
{
    return WriteFileWith(path, true, [&](Stream& s) { return WriteSaveHeader(s, level); }, replace);
}

// The level comes back through the captured reference. The flag is true as in WriteSave, since a
// save is enciphered on disk.
bool ReadSaveLevel(const String& path, String& level)
{
    return ReadFileWith(path, true, [&](Stream& s) { return ReadSaveHeader(s, level); });
}

TEST(SaveFileTest, HeaderRoundTripsEnciphered)
{
    TempFolder folder;
    const String path = PathIn(folder, "Anna.save");
    ASSERT_TRUE(WriteSave(path, "Town"));
    const std::string bytes = ReadAll(folder / "Anna.save");
    // Every accepted header holds the key Version, so finding that word in the raw bytes would
    // mean they were not enciphered.
    EXPECT_EQ(bytes.find("Version"), std::string::npos) << "written in the clear";
    String level;
    ASSERT_TRUE(ReadSaveLevel(path, level));
    EXPECT_EQ(level, String("Town"));
    EXPECT_FALSE(ReadSaveLevel(PathIn(folder, "Nobody.save"), level));
    EXPECT_EQ(fs::directory_iterator(folder.path) == fs::directory_iterator(), false);
    int files = 0;
    for (const auto& entry : fs::directory_iterator(folder.path))
        files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 1) << "no temporary left behind";
}

// Both keys must be there and the version must be 0.3. An empty Level is accepted, a missing one
// is not: the reader tells an empty value from an absent key.
TEST(SaveFileTest, HeaderWithAnotherVersionIsRefused)
{
    const struct
    {
        const char* text;
        bool accepted;
    } cases[] = {
        {"Version = \"0.3\"\nLevel = \"Town\"\n", true},
        {"Version = \"0.3\"\nLevel = \"\"\n", true},
        {"Version = \"0.2\"\nLevel = \"Town\"\n", false},
        {"Version = \"0.3\"\n", false},
        {"Level = \"Town\"\n", false},
        {"", false},
    };
    for (const auto& c : cases)
    {
        MemoryStream stream(c.text);
        String level("before");
        EXPECT_EQ(ReadSaveHeader(stream, level), c.accepted) << c.text;
        // A refused header may still have changed the level: it ends up empty or as the text's own
        // value, never as "before". Callers can't count on their old value after a failure.
        if (!c.accepted)
        {
            EXPECT_TRUE(level.IsEmpty() || level == "Town") << c.text;
        }
    }
}

TEST(SaveFileTest, InterruptedAfterTheTemporaryIsWrittenKeepsTheOldSave)
{
    TempFolder folder;
    const String path = PathIn(folder, "Anna.save");
    ASSERT_TRUE(WriteSave(path, "Old"));
    const std::string before = ReadAll(folder / "Anna.save");

    // The process dies after the temporary is on disk, before the rename.
    std::string temporary;
    // Plays the part of the replacer up to the crash: the complete new bytes reach a neighbour of
    // the target, the target itself is not touched, and false reports that the replacement did not
    // happen.
    const FileReplacer dies = [&](const std::string& target, const std::string& bytes) {
        temporary = target + ".tmp0";
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before the test looks at it. Binary mode keeps the enciphered bytes from being
        // altered as line ends.
        std::ofstream(temporary, std::ios::binary) << bytes;
        return false;
    };
    EXPECT_FALSE(WriteSave(path, "New", dies));
    EXPECT_TRUE(fs::exists(temporary));
    EXPECT_EQ(ReadAll(folder / "Anna.save"), before);
    String level;
    ASSERT_TRUE(ReadSaveLevel(path, level));
    EXPECT_EQ(level, String("Old"));

    // The next save is not stopped by the leftover and replaces the old one.
    ASSERT_TRUE(WriteSave(path, "New"));
    ASSERT_TRUE(ReadSaveLevel(path, level));
    EXPECT_EQ(level, String("New"));
}

// Three failures at different stages, one after another on the same folder: in the body, in the
// replacer and on a path whose folder doesn't exist. The old save is compared only at the end, so
// it has to outlast all of them.
TEST(SaveFileTest, FailingWritesReportFailureAndLoseNothing)
{
    TempFolder folder;
    const String path = PathIn(folder, "Anna.save");
    ASSERT_TRUE(WriteSave(path, "Old"));
    const std::string before = ReadAll(folder / "Anna.save");

    // A body whose write fails halfway (a text too long for the format).
    const String tooLong(std::string(5000, 'x').c_str());
    // The header succeeds and the following string fails, so the body returns false with part of
    // the data already in the stream. That part must not reach the file.
    EXPECT_FALSE(WriteFileWith(path, true, [&](Stream& s) {
        return WriteSaveHeader(s, "Town") && s.WriteString("Name", tooLong);
    }));
    // The disk refuses the file.
    EXPECT_FALSE(WriteSave(path, "New", [](const std::string&, const std::string&) { return false; }));
    // The folder is gone.
    EXPECT_FALSE(WriteSave(PathIn(folder, "gone/Anna.save"), "New"));
    EXPECT_EQ(ReadAll(folder / "Anna.save"), before);
    // One regular file means the failed attempts left no temporaries beside the save.
    int files = 0;
    for (const auto& entry : fs::directory_iterator(folder.path))
        files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 1);
}

// On Linux /dev/full can be opened like a file, but writes to it fail for lack of space. The
// replacer writes straight to the target, because a rename would never send the data to the
// device.
TEST(SaveFileTest, FullDiskReportsFailure)
{
    if (!fs::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full on this system";
    // Writing to the full device through a plain replace fails at the write.
    EXPECT_FALSE(WriteFileWith("/dev/full", true, [](Stream& s) { return WriteSaveHeader(s, "Town"); },
                               [](const std::string& target, const std::string& bytes) {
                                   std::FILE* file = std::fopen(target.c_str(), "wb");
                                   if (!file)
                                       return false;
                                   const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
                                   // fwrite may only fill the buffer and report success, so the
                                   // error can first show when fclose flushes. fclose stands first
                                   // in the condition so that the file is closed even after a
                                   // short write.
                                   return std::fclose(file) == 0 && ok;
                               }));
}

TEST(PrefsTest, RoundTripThroughAFile)
{
    TempFolder folder;
    const String path = PathIn(folder, "Anna.prefs");
    // All four values differ from the defaults, so a key lost on the way would show as a default
    // in the preferences read back.
    Preferences written;
    written.windowed = true;
    written.soundMute = true;
    written.soundVolume = 0.25f;
    written.musicVolume = 0.5f;
    ASSERT_TRUE(WriteFileWith(path, false, [&](Stream& s) { return WritePrefs(s, written); }));
    EXPECT_NE(ReadAll(folder / "Anna.prefs").find("MusicVolume"), std::string::npos) << "plain text";
    Preferences read;
    ASSERT_TRUE(ReadFileWith(path, false, [&](Stream& s) { return ReadPrefs(s, read); }));
    EXPECT_TRUE(read.windowed);
    EXPECT_TRUE(read.soundMute);
    EXPECT_FLOAT_EQ(read.soundVolume, 0.25f);
    EXPECT_FLOAT_EQ(read.musicVolume, 0.5f);
}

TEST(PrefsTest, MissingKeysKeepValuesAndAnotherVersionChangesNothing)
{
    const Preferences defaults;
    EXPECT_FALSE(defaults.windowed);
    EXPECT_FALSE(defaults.soundMute);
    EXPECT_FLOAT_EQ(defaults.soundVolume, 0.9f);
    EXPECT_FLOAT_EQ(defaults.musicVolume, 0.8f);

    Preferences prefs;
    // Neither the default 0.9 nor a value from the text, so the check below can tell a kept value
    // from a reset one.
    prefs.soundVolume = 0.4f;
    MemoryStream partial("Version = \"0.3\"\nWindowed = true\nMusicVolume = 0.1\n");
    ASSERT_TRUE(ReadPrefs(partial, prefs));
    EXPECT_TRUE(prefs.windowed);
    EXPECT_FLOAT_EQ(prefs.soundVolume, 0.4f);
    EXPECT_FLOAT_EQ(prefs.musicVolume, 0.1f);

    // The refused text asks for Windowed = true; that it stays false shows the version is checked
    // before any value is stored.
    Preferences untouched;
    MemoryStream old("Version = \"0.2\"\nWindowed = true\n");
    EXPECT_FALSE(ReadPrefs(old, untouched));
    EXPECT_FALSE(untouched.windowed);

    // Volumes out of range don't make the read fail: they are clamped to 0 to 1, so 7 becomes 1
    // and -2 becomes 0.
    MemoryStream loud("Version = \"0.3\"\nWindowed = false\nSoundMute = false\nSoundVolume = 7\nMusicVolume = -2\n");
    ASSERT_TRUE(ReadPrefs(loud, untouched));
    EXPECT_FLOAT_EQ(untouched.soundVolume, 1.0f);
    EXPECT_FLOAT_EQ(untouched.musicVolume, 0.0f);
}

TEST(HighScoreTest, DefaultTable)
{
    const HighScoreTable table;
    ASSERT_EQ(table.GetEntries().size(), 10u);
    EXPECT_EQ(String(table.GetEntries()[0].name), String("Player1"));
    EXPECT_EQ(table.GetEntries()[0].level, String("10-1"));
    EXPECT_EQ(table.GetEntries()[0].score, 100000);
    EXPECT_EQ(String(table.GetEntries()[9].name), String("Player10"));
    EXPECT_EQ(table.GetEntries()[9].level, String("1-1"));
    EXPECT_EQ(table.GetEntries()[9].score, 10000);
}

TEST(HighScoreTest, RoundTripThroughAnEncipheredFile)
{
    TempFolder folder;
    const String path = PathIn(folder, "High.score");
    HighScoreTable table;
    // 55000 lands behind five default entries, at index 5. This makes the table differ from the
    // defaults that the second one starts with, so the comparison proves something was read.
    ASSERT_TRUE(table.Add(WString("Anna"), "3-2", 55000));
    ASSERT_TRUE(WriteFileWith(path, true, [&](Stream& s) { return table.Write(s); }));
    HighScoreTable read;
    ASSERT_TRUE(ReadFileWith(path, true, [&](Stream& s) { return read.Read(s); }));
    ASSERT_EQ(read.GetEntries().size(), 10u);
    for (size_t i = 0; i < 10; ++i)
    {
        EXPECT_EQ(String(read.GetEntries()[i].name), String(table.GetEntries()[i].name)) << i;
        EXPECT_EQ(read.GetEntries()[i].level, table.GetEntries()[i].level) << i;
        EXPECT_EQ(read.GetEntries()[i].score, table.GetEntries()[i].score) << i;
    }
    EXPECT_EQ(String(read.GetEntries()[5].name), String("Anna"));
}

TEST(HighScoreTest, AnotherVersionLeavesTheDefaults)
{
    HighScoreTable table;
    MemoryStream old("Version = \"0.2\"\nPlayer1Name = \"Cheat\"\nPlayer1Level = \"9-9\"\nPlayer1Score = 999999\n");
    EXPECT_FALSE(table.Read(old));
    EXPECT_EQ(String(table.GetEntries()[0].name), String("Player1"));
    // Read fills entries by the number in the key and doesn't sort: Zoe keeps first place with 5
    // points. The missing Player1Level leaves the default 10-1.
    MemoryStream some("Version = \"0.3\"\nPlayer1Name = \"Zoe\"\nPlayer1Score = 5\n");
    EXPECT_TRUE(table.Read(some));
    EXPECT_EQ(String(table.GetEntries()[0].name), String("Zoe"));
    EXPECT_EQ(table.GetEntries()[0].level, String("10-1"));
    EXPECT_EQ(table.GetEntries()[0].score, 5);
}

// Add returns whether the score entered the table, and each call builds on the table the previous
// ones left.
TEST(HighScoreTest, AddKeepsOneEntryAPlayerInScoreOrder)
{
    HighScoreTable table;
    EXPECT_FALSE(table.Add(WString("Player3"), "1-1", 80000)); // 80000 already
    EXPECT_FALSE(table.Add(WString("Low"), "1-1", 5000));      // below the tenth
    EXPECT_TRUE(table.Add(WString("Player3"), "9-9", 95000));  // replaces its own
    // 95000 passes Player2 but not Player1's 100000, so Player3 moves from index 2 to 1 and
    // Player2 drops to 2.
    EXPECT_EQ(String(table.GetEntries()[1].name), String("Player3"));
    EXPECT_EQ(table.GetEntries()[1].score, 95000);
    EXPECT_EQ(String(table.GetEntries()[2].name), String("Player2"));
    EXPECT_TRUE(table.Add(WString("Top"), "1-1", 200000));
    EXPECT_EQ(String(table.GetEntries()[0].name), String("Top"));
    EXPECT_EQ(table.GetEntries().size(), 10u);
    EXPECT_EQ(table.GetEntries()[9].score, 20000); // the old tenth fell off
    EXPECT_FALSE(table.Add(WString("Tie"), "1-1", 20000)); // a tie goes behind: off the table
    EXPECT_EQ(String(table.GetEntries()[9].name), String("Player9"));
}

} // namespace

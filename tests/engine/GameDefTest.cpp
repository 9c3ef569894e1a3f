/*
 * Checks how definitions are read: settings, levels and forms from Game.def, the check value
 * computed over it and World.def, and the world map reader and writer. The fixture writes small
 * definition files into a temporary folder, points a ResourceSystem at it and runs LoadGameDef
 * with a callback that notes the forms it is handed. A load that fails shows a box and ends the
 * process; here the box is captured and the exit arrives as an ExitCalled exception, so a test can
 * compare the text. The check value has to be computed after the last write, because a mismatch
 * stops the load before anything is read.
 */
#include "engine/GameDef.h"

#include "common/Errors.h"
#include "common/ResourceSystem.h"
#include "tests/DialogCapture.h"
#include "tests/common/MemoryStream.h"
#include "tests/engine/EngineTestUtil.h"
#include "tests/engine/SkipBlock.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace engine_test;

namespace
{

constexpr const char* kKeys = "TimeOfDay = \"Noon\"\n"
                              "SideScrollMode = true\n"
                              "CameraToGroundPitch = 30\n"
                              "CameraToGroundDistance = 55\n"
                              "CameraPosition = (1, 2, -300)\n"
                              "CameraLookAt = (0, 5, 0)\n"
                              "CameraFieldOfView = 40\n"
                              "CameraNearPlane = 12\n"
                              "CameraFarPlane = 9000\n"
                              "CameraToScrollPlaneDistance = 400\n"
                              "ZScaleStart = 100\n"
                              "ZScaleRate = 0.5\n";
// LevelCommon stands first and so acts as parent: Splash overrides its Music, while MainMenu is
// empty and inherits it. One block is followed by a comma and the next is not; both must read.
constexpr const char* kLevels = "Levels {\n"
                                "  LevelCommon { Music = Theme Sound2DPanRate = 1.5 },\n"
                                "  Splash { Music = *None* }\n"
                                "  MainMenu { }\n"
                                "}\n";
// MainMenu nests further blocks, so the form callback must stop at the matching brace or Options
// would not be found.
constexpr const char* kForms = "Forms {\n"
                               "  MainMenu { Size = 800x600 Controls { Button { Name = Play } } },\n"
                               "  Options { Size = 800x600 }\n"
                               "}\n";

class GameDefTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // World.def has to exist for an ordinary load: without it the check value is 0.
        WriteAll(root / "Defs/World.def", "Strings { }\n");
        resources = std::make_unique<ResourceSystem>(String("ENU"), false, String(root.Text().c_str()));
    }

    void WriteGame(const std::string& text) { WriteAll(root / "Defs/Game.def", text); }
    // Asks the resource system for the path, so the expected message spells it as the loader does.
    std::string GamePath() { return resources->OpenResource(ResDef, "Game")->GetPath().c_str(); }
    std::string WorldPath() { return resources->OpenResource(ResDef, "World")->GetPath().c_str(); }

    // Takes the check value from the files as they are now, so the integrity check passes and the
    // load goes on to the reading itself.
    bool Load() { return Load(ComputeDefinitionCheck(*resources)); }
    bool Load(uint32_t expected)
    {
        return LoadGameDef(*resources, expected, settings, levels,
                           [this](const String& name, Stream& stream)
                           {
                               std::string word;
                               // Noted before the block is skipped, so a form whose block is cut
                               // short is still listed. A repeated name is listed again here but
                               // overwrites its entry in the map.
                               formReads.push_back(name.c_str());
                               const bool ok = SkipBlock(stream, &word);
                               forms[name.c_str()] = word;
                               return ok;
                           },
                           nullptr);
    }
    // The box text of a load that must end the process with -1.
    std::string FailedLoad(uint32_t expected)
    {
        try
        {
            Load(expected);
            ADD_FAILURE() << "the load did not end the process";
        }
        catch (const test_support::ExitCalled& exit)
        {
            EXPECT_EQ(exit.code, -1);
        }
        // EXPECT and not ASSERT, since ASSERT returns without a value and this method returns a
        // string.
        EXPECT_EQ(dialogs.boxes.size(), 1u);
        std::string text = dialogs.boxes.empty() ? "" : dialogs.boxes.back().text;
        // Emptied so that the next failed load in the same test again finds exactly one box.
        dialogs.boxes.clear();
        return text;
    }
    std::string FailedLoad() { return FailedLoad(ComputeDefinitionCheck(*resources)); }

    // Declared before resources and so destroyed after it: the folder outlives the system that
    // reads from it.
    TempFolder root;
    std::unique_ptr<ResourceSystem> resources;
    test_support::DialogCapture dialogs;
    GameSettings settings;
    LevelTable levels;
    std::vector<std::string> formReads;
    std::map<std::string, std::string> forms;
};

} // namespace

TEST_F(GameDefTest, EveryKeyInItsPlace)
{
    WriteGame(std::string(kKeys) + kLevels + kForms);
    ASSERT_TRUE(Load());
    EXPECT_STREQ(settings.timeOfDay.c_str(), "Noon");
    EXPECT_TRUE(settings.sideScrollMode);
    // Angles are written in degrees and kept in radians: 30 becomes about 0.5236.
    EXPECT_FLOAT_EQ(settings.cameraToGroundPitch, 30.0f * 0.017453292f);
    EXPECT_FLOAT_EQ(settings.cameraToGroundDistance, 55.0f);
    EXPECT_FLOAT_EQ(settings.cameraPosition.z, -300.0f);
    EXPECT_FLOAT_EQ(settings.cameraLookAt.y, 5.0f);
    EXPECT_FLOAT_EQ(settings.cameraFieldOfView, 40.0f * 0.017453292f);
    EXPECT_FLOAT_EQ(settings.cameraNearPlane, 12.0f);
    EXPECT_FLOAT_EQ(settings.cameraFarPlane, 9000.0f);
    EXPECT_FLOAT_EQ(settings.cameraToScrollPlaneDistance, 400.0f);
    EXPECT_FLOAT_EQ(settings.zScaleStart, 100.0f);
    EXPECT_FLOAT_EQ(settings.zScaleRate, 0.5f);
    EXPECT_EQ(formReads, (std::vector<std::string>{"MainMenu", "Options"}));
    EXPECT_EQ(forms["MainMenu"], "Size");
    EXPECT_TRUE(dialogs.boxes.empty());
}

TEST_F(GameDefTest, OptionalKeysKeepTheirDefaults)
{
    // Left over from an earlier reading, and reset before this one.
    settings.sideScrollMode = true;
    settings.zScaleRate = 7.0f;
    // Only the time of day, field of view and the two planes are given; the settings checked
    // below, apart from the field of view, must come from defaults.
    WriteGame("TimeOfDay = Dusk\nCameraFieldOfView = 35\nCameraNearPlane = 10\nCameraFarPlane = 20000\n" +
              std::string(kLevels) + kForms);
    ASSERT_TRUE(Load());
    EXPECT_FALSE(settings.sideScrollMode);
    EXPECT_FLOAT_EQ(settings.cameraToGroundPitch, 0.0f);
    EXPECT_FLOAT_EQ(settings.cameraToGroundDistance, 70.0f);
    EXPECT_FLOAT_EQ(settings.cameraPosition.z, -100.0f);
    EXPECT_FLOAT_EQ(settings.zScaleStart, 0.0f);
    EXPECT_FLOAT_EQ(settings.zScaleRate, 1.0f);
    EXPECT_FLOAT_EQ(settings.cameraFieldOfView, 35.0f * 0.017453292f);
}

TEST_F(GameDefTest, LevelCommonIsTheParentOnlyWhenFirst)
{
    WriteGame(std::string(kKeys) + kLevels + kForms);
    ASSERT_TRUE(Load());
    ASSERT_EQ(levels.GetCount(), 3);
    EXPECT_STREQ(levels.Find("Splash")->Get("Sound2DPanRate").c_str(), "1.5");
    EXPECT_STREQ(levels.Find("Splash")->Get("Music").c_str(), "*None*"); // its own value wins
    EXPECT_STREQ(levels.Find("MainMenu")->Get("Music").c_str(), "Theme");
    EXPECT_TRUE(levels.Find("LevelCommon")->Get("Missing").IsEmpty());
    // Three levels take the indexes 0 to 2, so 3 is one past the end and gives null.
    EXPECT_EQ(levels.Get(3), nullptr);
    EXPECT_EQ(levels.Find("splash"), nullptr); // names compare exactly

    // With LevelCommon second there is no parent at all: even MainMenu, which comes after it, does
    // not see B.
    LevelTable other;
    MemoryStream splashFirst("Levels { Splash { A = 1 } LevelCommon { B = 2 } MainMenu { } }");
    ASSERT_TRUE(other.Read(splashFirst));
    EXPECT_TRUE(other.Find("MainMenu")->Get("B").IsEmpty());
    EXPECT_TRUE(other.Find("Splash")->Get("B").IsEmpty());
}

TEST_F(GameDefTest, ANameGivenTwiceIsReadAgain)
{
    WriteGame(std::string(kKeys) +
              "Levels { LevelCommon { A = 1 } Town { B = 1 C = 1 } Town { B = 2 } LevelCommon { A = 3 } }\n"
              "Forms { Menu { First { } } Menu { Second { } } }\n");
    ASSERT_TRUE(Load());
    // The second Town replaces the first in place instead of adding a level or merging: B becomes
    // 2, C is gone and the count stays 2.
    ASSERT_EQ(levels.GetCount(), 2);
    EXPECT_STREQ(levels.Find("Town")->Get("B").c_str(), "2");
    EXPECT_TRUE(levels.Find("Town")->Get("C").IsEmpty());
    // The parent is looked up when asked, so its second reading counts.
    EXPECT_STREQ(levels.Find("Town")->Get("A").c_str(), "3");
    EXPECT_STREQ(levels.Find("LevelCommon")->Get("A").c_str(), "3");
    EXPECT_EQ(formReads, (std::vector<std::string>{"Menu", "Menu"}));
    EXPECT_EQ(forms["Menu"], "Second");
}

TEST_F(GameDefTest, TheStartupLevelIsChosenInItsOrder)
{
    // A preferred name wins wherever it stands: Town comes before MainMenu, yet MainMenu is
    // chosen. Without such a name the first level besides LevelCommon is taken, and LevelCommon
    // alone gives none.
    struct Case
    {
        const char* levels;
        const char* startup; // nullptr: none
    } cases[] = {
        {"LevelCommon { } Splash { } MainMenu { }", "Splash"},
        {"LevelCommon { } MainMenu { } Loading { }", "Loading"},
        {"LevelCommon { } Town { } MainMenu { }", "MainMenu"},
        {"LevelCommon { } Town { }", "Town"},
        {"Town { } LevelCommon { }", "Town"},
        {"LevelCommon { }", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.levels);
        LevelTable table;
        MemoryStream stream(std::string("Levels { ") + c.levels + " }");
        ASSERT_TRUE(table.Read(stream));
        PropertySet* level = table.FindStartup();
        if (c.startup)
        {
            ASSERT_NE(level, nullptr);
            EXPECT_STREQ(level->GetName().c_str(), c.startup);
        }
        else
        {
            EXPECT_EQ(level, nullptr);
        }
    }
}

TEST_F(GameDefTest, AGameDefWithNoLevelToStartIsADefinitionError)
{
    // The text itself reads well, so this failure has its own message instead of the one for
    // unreadable definitions.
    WriteGame(std::string(kKeys) + "Levels { LevelCommon { } }\n" + kForms);
    const std::string text = FailedLoad();
    EXPECT_TRUE(text.starts_with("No level to start (\"Splash\", \"Loading\", \"MainMenu\" or one besides "
                                 "\"LevelCommon\") in " +
                                 GamePath() + " - error "))
        << text;
}

TEST_F(GameDefTest, AFailedReadingShowsWhereItStopped)
{
    // The box ends with the unread text, which shows the key or block that did not fit. The first
    // case leaves out CameraFieldOfView, so the rest begins at CameraNearPlane; the fourth has no
    // Levels, so it begins at Forms.
    struct Case
    {
        std::string game;
        const char* stoppedAt;
    } cases[] = {
        {"TimeOfDay = Noon\nCameraNearPlane = 10\nCameraFarPlane = 9\n" + std::string(kLevels) + kForms,
         "CameraNearPlane = 10"},
        {"SideScrollMode = true\nCameraFieldOfView = 35\n", "SideScrollMode = true"},
        {"CameraToGroundPitch = 5\nCameraFieldOfView = 35\n", "CameraFieldOfView = 35"},
        {std::string(kKeys) + kForms, "Forms {"},
        {std::string(kKeys) + kLevels, ""},
        {std::string(kKeys) + "Levels { LevelCommon { A = 1 }", ""},
        {std::string(kKeys) + kLevels + "Forms { Menu { Size = 1 }", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.game);
        WriteGame(c.game);
        const std::string text = FailedLoad();
        const std::string head = "Unable to read Game Definition from " + GamePath() + " - error " +
                                 GetLastErrorText().c_str() + " at: \n";
        EXPECT_TRUE(text.starts_with(head)) << text;
        // The start is clamped because substr throws when it lies past the end; a box text shorter
        // than the head then fails the comparison and is printed.
        EXPECT_TRUE(text.substr(std::min(head.size(), text.size())).starts_with(c.stoppedAt)) << text;
    }
}

TEST_F(GameDefTest, TheIntegrityCheckCoversBothFilesBeforeAnythingIsRead)
{
    WriteGame(std::string(kKeys) + kLevels + kForms);
    const uint32_t shipped = ComputeDefinitionCheck(*resources);
    EXPECT_NE(shipped, 0u);
    ASSERT_TRUE(Load(shipped));

    // One byte of World.def, Game.def unchanged.
    WriteAll(root / "Defs/World.def", "Strings { }\r");
    // The changed byte keeps the file length the same, so the value must depend on the content and
    // not just the size.
    EXPECT_NE(ComputeDefinitionCheck(*resources), shipped);
    EXPECT_TRUE(FailedLoad(shipped).starts_with("Invalid Game Definition in " + WorldPath() + " - error "));
    // The two entries come from the first load; another reading would have made four.
    EXPECT_EQ(formReads.size(), 2u); // nothing read the second time

    // Without World.def the value is 0; without Game.def only World.def counts.
    fs::remove(root / "Defs/World.def");
    EXPECT_EQ(ComputeDefinitionCheck(*resources), 0u);
    // Restored to its first content, so the missing Game.def is the only difference from the
    // shipped state.
    WriteAll(root / "Defs/World.def", "Strings { }\n");
    fs::remove(root / "Defs/Game.def");
    const uint32_t worldOnly = ComputeDefinitionCheck(*resources);
    EXPECT_NE(worldOnly, 0u);
    EXPECT_NE(worldOnly, shipped);
    // The message names World.def even though Game.def is the file that is gone.
    EXPECT_TRUE(FailedLoad(shipped).starts_with("Invalid Game Definition in " + WorldPath()));
}

// Ties the built-in value to the content folder: an edit to either definition file that changes
// the computed value needs the built-in one changed with it.
TEST(ShippedDefinitions, TheBuildsValueMatchesTheContentFiles)
{
    // Two steps up and into content: a fixtures path of a/tests/fixtures leads to a/content.
    const fs::path content = fs::path(KORVANTA_FIXTURES).parent_path().parent_path() / "content";
    ResourceSystem resources(String("ENU"), false, String((content.string() + "/").c_str()));
    EXPECT_EQ(ComputeDefinitionCheck(resources), GetShippedDefinitionCheck());
}

TEST_F(GameDefTest, WorldMaps)
{
    // An empty name means no map: it counts as success and shows no box.
    EXPECT_TRUE(LoadWorldMap(*resources, String(), nullptr, nullptr));
    EXPECT_TRUE(dialogs.boxes.empty());

    try
    {
        LoadWorldMap(*resources, "Arena", nullptr, nullptr);
        ADD_FAILURE() << "a missing map was loaded";
    }
    catch (const test_support::ExitCalled& exit)
    {
        EXPECT_EQ(exit.code, -1);
    }
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    // Opening a map that does not exist still yields an object with a path, which is how the
    // expected text can name it.
    const std::string mapPath = resources->OpenResource(ResMap, "Arena")->GetPath().c_str();
    EXPECT_TRUE(dialogs.boxes[0].text.starts_with("Unable to load World Map from " + mapPath + " - error "))
        << dialogs.boxes[0].text;

    MemoryStream written;
    written.OpenWrite();
    ASSERT_TRUE(WriteWorldMapStream(written, nullptr, "Noon"));
    written.Close();
    EXPECT_EQ(written.Data(), "\nTimeOfDay = \"Noon\"\n\n"); // each value ends its line
    // Feeds the written text to the reader, so the two must agree on the format.
    MemoryStream read(written.Data());
    EXPECT_TRUE(ReadWorldMapStream(read, nullptr, nullptr));
}

/*
 * Runs the engine through what it keeps for a player: profiles found in the Saves folder, saved
 * games, preferences, high scores, the player list, name editing and statistics. SavingEngine
 * supplies the game's part of a save, and the fixture supplies the content folder, the window and
 * the clock that the tests move by hand. Files that a test wants found at startup have to exist
 * before Start, because Init reads the profiles. The form and level tests then call StartupFlow
 * and Settle before they look at the result, since forms and levels change over several frames.
 */
#include "engine/GameEngine.h"

#include "engine/Saves.h"
#include "engine/Statistics.h"
#include "forms/Button.h"
#include "forms/Form.h"
#include "forms/Static.h"
#include "tests/engine/EngineFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

using namespace engine_test;

namespace
{

// The list has four rows, PlayerText1 to 4 with their backgrounds, so six profiles can scroll by
// two at most. Only CreatePlayer has a "PlayerName" control, which the name editing needs. The
// tests find controls by these names and cast them to the types declared here.
const std::string kForms =
    "SelectPlayer { Size = 400x300 Controls { "
    "  Button SliderUp { Size = 20x20 } Button SliderDown { Position = (0, 30) Size = 20x20 } "
    "  Static PlayerText1 { Position = (30, 0) Size = 100x20 } Static PlayerText2 { Position = (30, 30) Size = 100x20 } "
    "  Static PlayerText3 { Position = (30, 60) Size = 100x20 } Static PlayerText4 { Position = (30, 90) Size = 100x20 } "
    "  Button SelectPlayerBackground1 { Position = (150, 0) Size = 20x20 } "
    "  Button SelectPlayerBackground2 { Position = (150, 30) Size = 20x20 } "
    "  Button SelectPlayerBackground3 { Position = (150, 60) Size = 20x20 } "
    "  Button SelectPlayerBackground4 { Position = (150, 90) Size = 20x20 } "
    "  Button SelectPlayerDeleteButton { Position = (0, 200) Size = 20x20 } } } "
    "CreatePlayer { Size = 400x300 Controls { Static PlayerName { Size = 200x20 } } }";

// An engine whose game keeps one key of its own in the save.
class SavingEngine : public GameEngine
{
  public:
    using GameEngine::GameEngine;
    String GetSaveLevelName() override { return levelName; }
    // With failData set this answers false before writing anything of its own, which stands for a
    // save that breaks off after it was begun.
    bool WriteSaveData(Stream& stream) override { return failData ? false : stream.WriteInt("Gold", gold); }
    bool EnterLevel(Stream* save) override
    {
        // The save pointer is only noted as present or not, because the stream does not stay open:
        // once the level has settled, GetSaveStream gives null again.
        enteredWithSave = save != nullptr;
        // Reset on each entry, so a level entered without a save shows -1 and not the gold of an
        // earlier one.
        savedGold = -1;
        if (save)
            save->ReadInt("Gold", savedGold);
        // The base class gets the same stream after "Gold" has been read from it.
        return GameEngine::EnterLevel(save);
    }
    bool enteredWithSave = false;
    int savedGold = -1;

    String levelName;
    int gold = 0;
    bool failData = false;
};

class GameEngineProfilesTest : public ::testing::Test, public EngineFixture
{
  protected:
    // Three levels and the forms above make up the whole game; the tests continue and start
    // "Town", while "MainMenu" serves as the other level.
    GameEngineProfilesTest() : EngineFixture(MakeGameDef("LevelCommon { } MainMenu { } Town { }", kForms)) {}

    // Makes a new engine over the same content folder, so a second call in one test acts like a
    // restart of the program. Init is checked with EXPECT because the ASSERT macros can only be
    // used in functions that return void.
    std::unique_ptr<SavingEngine> Start()
    {
        auto engine = std::make_unique<SavingEngine>(MatchingBackends());
        EXPECT_TRUE(engine->Init(window));
        return engine;
    }
    std::string Saves() const { return root.Text() + "Saves/"; }
    // Leaves an empty file with a chosen age. The time is set after the write, as writing would
    // set it anew, and the tests need not depend on the order in which files are made.
    void Touch(const std::string& name, int hoursAgo)
    {
        WriteAll(root / ("Saves/" + name), "");
        fs::last_write_time(root / ("Saves/" + name),
                            fs::file_time_type::clock::now() - std::chrono::hours(hoursAgo));
    }
    // Turns the wide names into plain strings, so that a whole list can be compared at once and
    // printed when it differs.
    static std::vector<std::string> Names(const GameEngine& engine)
    {
        std::vector<std::string> out;
        for (const WString& name : engine.GetProfiles())
            out.push_back(String(name).c_str());
        return out;
    }
};

// The names come sorted without regard to case: by character codes "Bob" would stand before
// "anna". "Bob_T.save" adds no profile of its own, and "notes.txt" is passed over although it is
// as new as Bob's save. Bob's is the newest save, so he is the current player at index 1.
TEST_F(GameEngineProfilesTest, TheNewestSaveNamesTheCurrentPlayer)
{
    Touch("anna.save", 24);
    Touch("Bob.save", 0);
    Touch("Bob_T.save", 48);
    Touch("carl.save", 30);
    Touch("notes.txt", 0);
    auto engine = Start();
    EXPECT_EQ(Names(*engine), (std::vector<std::string>{"anna", "Bob", "carl"}));
    EXPECT_EQ(String(engine->GetPlayerName()), String("Bob"));
    EXPECT_EQ(engine->GetProfileIndex(), 1);
}

// With no player name there is no file to work on, so each save and preference call answers false,
// while volumes and high scores keep their defaults.
TEST_F(GameEngineProfilesTest, WithoutAProfileTheDefaultsStay)
{
    auto engine = Start();
    EXPECT_TRUE(engine->GetProfiles().empty());
    EXPECT_TRUE(engine->GetPlayerName().IsEmpty());
    EXPECT_FALSE(engine->SavePrefs());
    EXPECT_FALSE(engine->LoadPrefs());
    EXPECT_FALSE(engine->CreateSave(String()));
    EXPECT_FALSE(engine->SaveGame());
    EXPECT_FALSE(engine->OpenSave(true, String()));
    EXPECT_FALSE(engine->CloseSave());
    EXPECT_FALSE(engine->IsWindowedPreferred());
    EXPECT_FALSE(engine->IsSoundMuted());
    EXPECT_FLOAT_EQ(engine->GetSoundVolume(), 0.9f);
    EXPECT_FLOAT_EQ(engine->GetMusicVolume(), 0.8f);
    EXPECT_EQ(engine->GetHighScores().GetEntries().size(), 10u);
    // The refused calls must not leave even an empty folder behind.
    EXPECT_FALSE(fs::exists(root / "Saves"));
}

TEST_F(GameEngineProfilesTest, ACreatedPlayerIsFoundAgainWithSaveAndPreferences)
{
    {
        // This engine lives only in the inner block. It is gone before the second one starts, so
        // whatever that one knows must have come from the files.
        auto engine = Start();
        engine->InsertProfileName(WString("Anna"));
        engine->SetPlayerName(WString("Anna"));
        // The level name reaches the save through GetSaveLevelName and comes back below as the
        // level to continue.
        engine->levelName = "Town";
        engine->gold = 12;
        ASSERT_TRUE(engine->CreateSave(String()));
        ASSERT_TRUE(engine->SavePrefs());
        ASSERT_TRUE(engine->AddHighScore("2-1", 75000));
    }
    EXPECT_NE(ReadAll(root / "Saves/Anna.prefs").find("MusicVolume"), std::string::npos);
    auto engine = Start();
    EXPECT_EQ(String(engine->GetPlayerName()), String("Anna"));
    ASSERT_NE(engine->GetContinueLevel(), nullptr);
    EXPECT_EQ(engine->GetContinueLevel(), engine->FindLevel("Town"));
    // 75000 points take the fourth place, index 3. AddHighScore was given no name, so the entry
    // carries that of the current player.
    EXPECT_EQ(String(engine->GetHighScores().GetEntries()[3].name), String("Anna"));
    ASSERT_TRUE(engine->OpenSave(true, String()));
    // The header stands before the game's own keys, so it has to be read off the stream before
    // "Gold".
    String level;
    ASSERT_TRUE(ReadSaveHeader(*engine->GetSaveStream(), level));
    int gold = 0;
    EXPECT_TRUE(engine->GetSaveStream()->ReadInt("Gold", gold));
    EXPECT_EQ(gold, 12);
    EXPECT_TRUE(engine->CloseSave());
}

// Saving is made to fail in two places: while the data is written, and when the new file is to
// take the place of the old. Both times the file on disk must keep its earlier content, byte for
// byte.
TEST_F(GameEngineProfilesTest, AFailedSaveAnswersFalseAndKeepsTheOldOne)
{
    auto engine = Start();
    engine->SetPlayerName(WString("Anna"));
    engine->levelName = "Town";
    ASSERT_TRUE(engine->CreateSave(String()));
    const std::string before = ReadAll(root / "Saves/Anna.save");

    // A different level than in the good save, so that any part of a failed one reaching the file
    // would show in the comparison.
    engine->levelName = "MainMenu";
    engine->failData = true;
    EXPECT_FALSE(engine->SaveGame());
    engine->failData = false;
    // From here on no finished file can be put in place. Preferences go the same way as saves, so
    // SavePrefs fails too and leaves no file.
    engine->SetFileReplacer([](const std::string&, const std::string&) { return false; });
    EXPECT_FALSE(engine->SaveGame());
    EXPECT_FALSE(engine->SavePrefs());
    EXPECT_EQ(ReadAll(root / "Saves/Anna.save"), before);
    EXPECT_FALSE(fs::exists(root / "Saves/Anna.prefs"));

    engine->SetFileReplacer({});
    // Reads the saves from disk again. The engine's levelName is still "MainMenu", so "Town" can
    // only come from the file that was kept.
    EXPECT_TRUE(engine->LoadSaves());
    EXPECT_EQ(engine->GetContinueLevel(), engine->FindLevel("Town"));
}

// A player can have several saves, told apart by a suffix such as "_L" or "_T". Each readable one
// replaces the level found before it, and one with a header that is not accepted sets it to null
// instead of leaving the earlier level.
TEST_F(GameEngineProfilesTest, TheLastReadableSaveNamesTheLevelAndABadHeaderClearsIt)
{
    auto engine = Start();
    engine->SetPlayerName(WString("Anna"));
    // The saves are written by hand here, before the engine has saved anything, so the test makes
    // the folder itself.
    fs::create_directories(root / "Saves");
    // An ASSERT inside the lambda leaves only the lambda; the test itself would go on.
    auto write = [&](const char* name, const char* text) {
        ASSERT_TRUE(WriteFileWith((Saves() + name).c_str(), true, [&](Stream& s) {
            return s.WriteBytes(text, int(std::strlen(text)));
        }));
    };
    write("Anna.save", "Version = \"0.3\"\nLevel = \"Town\"\n");
    write("Anna_L.save", "Version = \"0.3\"\nLevel = \"MainMenu\"\n");
    engine->LoadSaves();
    EXPECT_EQ(engine->GetContinueLevel(), engine->FindLevel("MainMenu"));
    // Version 0.1 is refused where 0.3 was taken, although the level it names exists.
    write("Anna_T.save", "Version = \"0.1\"\nLevel = \"Town\"\n");
    engine->LoadSaves();
    EXPECT_EQ(engine->GetContinueLevel(), nullptr);
    // Only the suffix is passed; the player's name completes the file name. The second call finds
    // no such file and answers false.
    EXPECT_TRUE(engine->DeleteSave("_T"));
    EXPECT_FALSE(engine->DeleteSave("_T"));
    engine->LoadSaves();
    EXPECT_EQ(engine->GetContinueLevel(), engine->FindLevel("MainMenu"));
}

// Six profiles in four rows allow first rows 0 to 2, as 6 - 4 = 2. The selected profile has to
// stay among the visible rows, so scrolling takes the selection along, and with it the player
// name.
TEST_F(GameEngineProfilesTest, TheSelectPlayerListScrollsWithinItsProfiles)
{
    for (const char* name : {"a1", "a2", "a3", "a4", "a5", "a6"})
        Touch(std::string(name) + ".save", 1);
    auto engine = Start();
    engine->StartupFlow();
    Settle(*engine);
    engine->ShowFormByName("SelectPlayer", false);
    Settle(*engine);
    Form* form = engine->GetCurrentForm();
    ASSERT_NE(form, nullptr);
    ASSERT_STREQ(form->GetName().c_str(), "SelectPlayer");
    auto text = [&](const char* name) { return String(static_cast<Static*>(form->FindControl(name))->GetText()); };
    auto button = [&](const char* name) { return static_cast<Button*>(form->FindControl(name)); };

    // Sets selection and first row outright, so it does not matter which of the six saves counted
    // as the newest.
    engine->UpdateSelectPlayerList(0, 0);
    EXPECT_TRUE(button("SliderUp")->IsDisabled());
    EXPECT_FALSE(button("SliderDown")->IsDisabled());
    EXPECT_TRUE(button("SelectPlayerBackground1")->IsChecked());
    // The first rows asked for are 1, 2 and 3, and the last is held at 2. The selection starts at
    // 0 and is pushed to 1 and then 2 as the rows above leave the view.
    for (int step = 1; step <= 3; ++step) // the third step down stays where the second went
        engine->UpdateSelectPlayerList(engine->GetProfileIndex(), engine->GetFirstProfileRow() + 1);
    EXPECT_EQ(engine->GetFirstProfileRow(), 2);
    EXPECT_EQ(text("PlayerText1"), String("a3"));
    EXPECT_EQ(text("PlayerText4"), String("a6"));
    EXPECT_EQ(engine->GetProfileIndex(), 2);
    EXPECT_EQ(String(engine->GetPlayerName()), String("a3"));
    EXPECT_TRUE(button("SliderDown")->IsDisabled());
    EXPECT_FALSE(button("SliderUp")->IsDisabled());
    // The checked background follows the visible row, not the profile: profile 2 less first row 2
    // is the first row.
    EXPECT_TRUE(button("SelectPlayerBackground1")->IsChecked());
    EXPECT_FALSE(button("SelectPlayerBackground2")->IsChecked());
    EXPECT_FALSE(button("SelectPlayerDeleteButton")->IsDisabled());

    // On another form nothing happens.
    engine->ShowFormByName("CreatePlayer", false);
    Settle(*engine); // the list fades out, the other form comes
    Settle(*engine);
    ASSERT_STREQ(engine->GetCurrentForm()->GetName().c_str(), "CreatePlayer");
    // Index 5 would be valid for six profiles, so the selection stays at 2 only because another
    // form is shown.
    engine->UpdateSelectPlayerList(5, 0);
    EXPECT_EQ(engine->GetProfileIndex(), 2);
}

// A letter is refused and leaves the text as it was, while backspace needs no font. The result
// says whether the key was handled, not whether the text changed.
TEST_F(GameEngineProfilesTest, PlayerNameEditingWithoutAFontTakesOnlyBackspace)
{
    auto engine = Start();
    engine->StartupFlow();
    Settle(*engine);
    EXPECT_FALSE(engine->EditPlayerName('a')); // no form with a "PlayerName"
    engine->ShowFormByName("CreatePlayer", false);
    Settle(*engine);
    ASSERT_STREQ(engine->GetCurrentForm()->GetName().c_str(), "CreatePlayer");
    engine->SetPlayerNameText(WString("Ann"));
    EXPECT_FALSE(engine->EditPlayerName('a'));
    // 8 is the character code of backspace.
    EXPECT_TRUE(engine->EditPlayerName(8));
    EXPECT_EQ(String(engine->GetPlayerNameText()), String("An"));
    // The remaining "An" becomes "A", then empty, and the third call still answers true.
    EXPECT_TRUE(engine->EditPlayerName(8));
    EXPECT_TRUE(engine->EditPlayerName(8));
    EXPECT_TRUE(engine->EditPlayerName(8)); // nothing left to remove
    EXPECT_TRUE(engine->GetPlayerNameText().IsEmpty());
}

// One recorded name yields several values under suffixes: 16 and 8 give a "FrameTimeMin" of 8 and
// an average of (16 + 8) / 2 = 12. AddStat keeps a plain sum instead.
TEST_F(GameEngineProfilesTest, StatisticsAreKeptAndWritten)
{
    auto engine = Start();
    engine->RecordStat("FrameTime", 16);
    engine->RecordStat("FrameTime", 8);
    engine->AddStat("Wins", 2);
    EXPECT_EQ(engine->GetStatInt("FrameTimeMin"), 8);
    EXPECT_EQ(engine->GetStatAverage("FrameTime"), 12);
    EXPECT_EQ(engine->GetStat("Wins"), String("2"));
    EXPECT_TRUE(engine->FormatStats().EndsWith("; "));
}

TEST_F(GameEngineProfilesTest, FramesRecordTheirTimesAndPlayTimeStopsAfterThreeIdleMinutes)
{
    auto engine = Start();
    engine->StartupFlow();
    Settle(*engine);
    ASSERT_NE(engine->GetCurrentLevel(), nullptr);
    const String level = engine->GetCurrentLevel()->GetName();
    // Settle has already run frames, so counts are compared with this reading and not with zero.
    const int frames = engine->GetStatInt("FrameTimeCount");
    EXPECT_GT(frames, 0);
    EXPECT_EQ(engine->GetStatInt(String("FrameTime") + level + "Count") > 0, true);
    now += 10;
    engine->FrameTick();
    EXPECT_EQ(engine->GetStatInt("FrameTimeCount"), frames + 1);
    EXPECT_EQ(engine->GetStatInt("FrameTimeMax") >= 10, true);
    const int played = engine->GetStatInt("PlayTime");
    EXPECT_GT(played, 0);
    // Only one level has been played, so its own time equals the total.
    EXPECT_EQ(engine->GetStatInt(String("PlayTime") + level), engine->GetStatInt("PlayTime"));
    EXPECT_EQ(engine->GetStatInt("PlayTimeNoSound"), 0); // sound on at 0.9 and 0.8

    // A frame of over a second is no sample; three minutes without input stop the play time.
    const int samples = engine->GetStatInt("FrameTimeCount");
    // 181 seconds in one step pass the limit of 180 without input. The play time is read after
    // this step, so the test leaves open whether the step itself still counts.
    engine->Update(181.0f, true);
    const int idle = engine->GetStatInt("PlayTime");
    // The clock is in milliseconds, so this frame takes more than the one second up to which
    // frames are sampled.
    now += 1200;
    engine->FrameTick();
    EXPECT_EQ(engine->GetStatInt("FrameTimeCount"), samples);
    engine->Update(0.5f, true);
    EXPECT_EQ(engine->GetStatInt("PlayTime"), idle);
}

TEST_F(GameEngineProfilesTest, ALevelEntersWithTheSaveAndALevelLeftIsSaved)
{
    auto engine = Start();
    engine->StartupFlow();
    Settle(*engine);
    EXPECT_FALSE(engine->enteredWithSave); // nobody plays
    EXPECT_TRUE(engine->HasNoLevelToContinue(String()));
    EXPECT_FALSE(engine->ContinueSavedGame());

    engine->SetPlayerName(WString("Anna"));
    engine->levelName = "Town";
    engine->gold = 7;
    ASSERT_TRUE(engine->CreateSave(String()));
    EXPECT_FALSE(engine->HasNoLevelToContinue(String()));
    // Changed after the save was made: 7 is on disk and 9 only in memory, so reading 9 in the town
    // proves that leaving the menu saved again.
    engine->gold = 9;
    engine->SetSaveOnUnload(true);
    engine->RequestLevelByName("Town");
    Settle(*engine);
    ASSERT_EQ(engine->GetCurrentLevel(), engine->FindLevel("Town"));
    EXPECT_TRUE(engine->enteredWithSave);
    EXPECT_EQ(engine->savedGold, 9); // saved as the menu was left, read as the town began
    EXPECT_EQ(engine->GetSaveStream(), nullptr);

    // Continuing does not save the level it leaves.
    engine->gold = 11;
    // Had leaving the town saved as well, the level would now read 11.
    EXPECT_TRUE(engine->ContinueSavedGame());
    Settle(*engine);
    EXPECT_EQ(engine->savedGold, 9);
}

// Without a player the wanted level is only remembered as pending and the form for a new player
// comes up. With a player and no save the switch is requested at once.
TEST_F(GameEngineProfilesTest, ANewGameAsksForAPlayerOrAboutTheSaveFirst)
{
    auto engine = Start();
    engine->StartupFlow();
    Settle(*engine);
    engine->StartNewGame(engine->FindLevel("Town"));
    EXPECT_EQ(engine->GetPendingLevel(), engine->FindLevel("Town"));
    EXPECT_FALSE(engine->IsSwitchPending());
    Settle(*engine);
    ASSERT_NE(engine->GetCurrentForm(), nullptr);
    EXPECT_STREQ(engine->GetCurrentForm()->GetName().c_str(), "CreatePlayer");

    engine->SetPlayerName(WString("Anna"));
    // Takes the form away, so that the second start begins without one.
    engine->ShowForm(nullptr, false);
    Settle(*engine);
    engine->StartNewGame(engine->FindLevel("Town"));
    EXPECT_TRUE(engine->IsSwitchPending()); // nothing saved to continue
}

TEST_F(GameEngineProfilesTest, TheHardwareTextNamesSystemProcessorMemoryAndAdapter)
{
    auto engine = Start();
    const std::string text = BuildHardwareSpecs(*engine).c_str();
    // A search backwards from position 0 can match only at the very start. The values after the
    // labels depend on the machine, so only the labels are looked for.
    EXPECT_EQ(text.rfind("OS:", 0), 0u) << text;
    for (const char* part : {"; CPU:", "; MEM:", "of", "VID:"})
        EXPECT_NE(text.find(part), std::string::npos) << part << " in " << text;
}

} // namespace

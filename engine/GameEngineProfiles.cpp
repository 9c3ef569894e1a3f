// GameEngine's player profiles: the profile list from the save folder, the
// saves, the preferences, the high-score table, the player-name and
// select-player screens, and the statistics.

#include "engine/GameEngine.h"

#include "common/FileStream.h"
#include "common/directx/FontDef.h"
#include "common/directx/SoundManager.h"
#include "engine/Profiles.h"
#include "engine/Saves.h"
#include "forms/Button.h"
#include "forms/Form.h"
#include "forms/Static.h"
#include "platform/system/FileSystem.h"

#include <cstdio>
#include <filesystem>

namespace
{

String WithSlash(const String& folder)
{
    // An empty folder stays empty; adding a slash would turn it into the root folder.
    if (folder.IsEmpty() || folder.EndsWith("/") || folder.EndsWith("\\"))
        return folder;
    return folder + "/";
}

} // namespace

// ---------------------------------------------------------------- folders and profiles

String GameEngine::GetSaveFolder() const
{
    // A configured folder takes the place of the user's data folder, and may be given with or
    // without its final slash.
    if (!backends.saveFolder.IsEmpty())
        return WithSlash(backends.saveFolder);
    return String(platform::UserDataFolder().c_str());
}

// Joins the parts into one name: player Ann with "_L" and ".save" gives Ann_L.save in the save
// folder. Without a player the result is empty, which OpenSave treats as a failure.
String GameEngine::GetPlayerFilePath(const String& suffix, const char* extension) const
{
    if (playerName.IsEmpty())
        return String();
    return GetSaveFolder() + String(playerName) + suffix + extension;
}

// Rebuilds the profile list from the save files and makes the player with the most recently
// written save the current one.
bool GameEngine::ScanProfiles()
{
    const String folder = GetSaveFolder();
    profiles.clear();
    profileIndex = 0;
    std::filesystem::file_time_type newest{};
    bool found = false;
    WString chosen;
    for (const std::string& file : platform::ListFolder(folder.c_str()))
    {
        // The extension takes five characters, so a file must be longer than that to name a
        // player: Ann.save has eight and leaves Ann. Case does not matter in the extension.
        if (file.size() <= 5 || !platform::SameNameNoCase(file.substr(file.size() - 5), ".save"))
            continue;
        const WString name(file.substr(0, file.size() - 5).c_str());
        InsertProfileName(name);
        std::error_code error;
        // The error_code form does not throw. A file whose time cannot be read is still listed,
        // but cannot be chosen as the newest.
        const auto written = std::filesystem::last_write_time(std::string(folder.c_str()) + file, error);
        if (!error && (!found || written > newest))
        {
            newest = written;
            // Kept without the save suffix, so that any of a player's several saves can make that
            // player the newest.
            chosen = StripSaveSuffix(name);
            found = true;
        }
    }
    // Later names move earlier ones: the choice is found by name at the end.
    if (found)
        profileIndex = FindProfileName(profiles, chosen);
    // The range check covers an empty list, where the index is still 0, and a failed search. Both
    // leave the player name empty.
    playerName = profileIndex >= 0 && profileIndex < int(profiles.size()) ? profiles[size_t(profileIndex)] : WString();
    firstProfileRow = 0;
    return true;
}

int GameEngine::InsertProfileName(const WString& name)
{
    // The leading :: selects the free function; without it the method would be looked up instead.
    return ::InsertProfileName(profiles, name);
}

void GameEngine::SetPlayerName(const WString& name)
{
    // Finishes any save still open for the previous player before the name changes.
    CloseSave();
    playerName = name;
}

// ---------------------------------------------------------------- saves

bool GameEngine::OpenSave(bool forReading, const String& suffix)
{
    // There is one save stream, shared by reading and writing, so an earlier one is finished
    // before another is opened.
    CloseSave();
    const String path = GetPlayerFilePath(suffix, ".save");
    if (path.IsEmpty())
        return false;
    if (forReading)
    {
        auto stream = std::make_unique<FileStream>(path, true, true, true);
        if (!stream->OpenRead())
            return false;
        // Stored only after a successful open, so a failed open leaves saveStream null and
        // CloseSave has nothing to do.
        saveStream = std::move(stream);
    }
    else
    {
        // Written whole in memory; CloseSave puts it over the old file.
        auto stream = std::make_unique<CollectingStream>(true, true);
        if (!stream->OpenWrite())
            return false;
        saveStream = std::move(stream);
        // A path set here also marks the stream as a write: CloseSave relies on it to know the
        // stream's type and that there is a file to replace.
        saveWritePath = path;
    }
    return true;
}

// Ends a read or a write and resets the state for the next one. It returns false when no save is
// open as well as when closing or writing fails.
bool GameEngine::CloseSave()
{
    if (!saveStream)
        return false;
    bool ok = saveStream->Close();
    if (!saveWritePath.IsEmpty())
    {
        // The cast holds because OpenSave sets saveWritePath only along with a CollectingStream.
        const std::string& bytes = static_cast<CollectingStream&>(*saveStream).GetBytes();
        // The file is replaced only if the stream closed well and SaveGame wrote everything. After
        // a failed write the previous save is not touched.
        ok = ok && saveWriteOk &&
             (fileReplacer ? fileReplacer(saveWritePath.c_str(), bytes)
                           : platform::WriteFileReplacing(saveWritePath.c_str(), bytes.data(), bytes.size()));
    }
    saveStream.reset();
    saveWritePath.Clear();
    // Back to true, so that one failed write does not block the next save.
    saveWriteOk = true;
    return ok;
}

// The argument is not used: SaveGame takes its suffix from GetSaveSuffix. The folder is created
// first because a new user may not have one.
bool GameEngine::CreateSave(const String&)
{
    if (playerName.IsEmpty() || !platform::CreateFolder(GetSaveFolder().c_str()))
        return false;
    return SaveGame();
}

bool GameEngine::SaveGame()
{
    if (!OpenSave(false, GetSaveSuffix()))
        return false;
    // The outcome is kept in a member instead of returned here, because CloseSave must still run
    // and decides from it whether to replace the file.
    saveWriteOk = WriteSaveHeader(*saveStream) && WriteSaveData(*saveStream);
    return CloseSave();
}

bool GameEngine::WriteSaveHeader(Stream& stream)
{
    return ::WriteSaveHeader(stream, GetSaveLevelName());
}

bool GameEngine::ReadSaveHeader(Stream& stream)
{
    String level;
    const bool ok = ::ReadSaveHeader(stream, level);
    // Reset to null on a bad header, so the level of an earlier save is not offered in its place.
    // A good header may also give null, if its level is not found.
    continueLevel = ok ? FindLevel(level) : nullptr;
    return ok;
}

// Reads just the header, whose lasting effect is continueLevel; the save data after it is not read
// here.
bool GameEngine::LoadSave(const String& suffix)
{
    if (!OpenSave(true, suffix))
        return false;
    const bool ok = ReadSaveHeader(*saveStream);
    CloseSave();
    return ok;
}

// The order matters: each save that opens sets continueLevel anew, so a later suffix wins over an
// earlier one. A player need not have all three, so failures are ignored.
bool GameEngine::LoadSaves()
{
    LoadSave(String());
    LoadSave("_L");
    LoadSave("_T");
    return true;
}

// Besides answering, this leaves continueLevel set from the save it read, which ContinueSavedGame
// then uses. A save that cannot be opened counts as having no level.
bool GameEngine::HasNoLevelToContinue(const String& suffix)
{
    if (!OpenSave(true, suffix))
        return true;
    const bool named = ReadSaveHeader(*saveStream) && continueLevel;
    CloseSave();
    return !named;
}

// Starts the level at once only if there is a player and no save to continue. Otherwise the level
// waits in pendingLevel while a form asks for a name or a choice.
void GameEngine::StartNewGame(PropertySet* level)
{
    if (playerName.IsEmpty())
    {
        pendingLevel = level;
        ShowFormByName("CreatePlayer", true);
        return;
    }
    if (!HasNoLevelToContinue(GetSaveSuffix()))
    {
        pendingLevel = level;
        ShowFormByName("ContinueGame", true);
        return;
    }
    RequestLevel(level);
}

bool GameEngine::ContinueSavedGame()
{
    // Must come before RequestLevel: this call reads the save afresh and fills continueLevel.
    if (HasNoLevelToContinue(GetSaveSuffix()))
        return false;
    saveOnUnload = false;
    RequestLevel(continueLevel);
    return true;
}

bool GameEngine::DeleteSave(const String& suffix)
{
    if (playerName.IsEmpty())
        return false;
    // Closed before the file is removed, since closing a pending write afterwards would put the
    // save back.
    CloseSave();
    ResetProgress(true);
    return platform::RemoveFile(GetPlayerFilePath(suffix, ".save").c_str());
}

// ---------------------------------------------------------------- preferences

bool GameEngine::SavePrefs()
{
    if (playerName.IsEmpty() || !platform::CreateFolder(GetSaveFolder().c_str()))
        return false;
    Preferences prefs = GetPreferences();
    return WriteFileWith(GetPlayerFilePath(String(), ".prefs"), false,
                         [&](Stream& stream) { return WritePrefs(stream, prefs); }, fileReplacer);
}

bool GameEngine::LoadPrefs()
{
    if (playerName.IsEmpty())
        return false;
    // Starts from the present settings, so a value that ReadPrefs does not set keeps its present
    // state. The members change only after the whole read has succeeded.
    Preferences prefs = GetPreferences();
    if (!ReadFileWith(GetPlayerFilePath(String(), ".prefs"), false,
                      [&](Stream& stream) { return ReadPrefs(stream, prefs); }))
        return false;
    // A windowed preference is dropped on a small desktop, whatever the file says.
    if (prefs.windowed && smallDesktop)
        prefs.windowed = false;
    preferWindowed = prefs.windowed;
    soundMute = prefs.soundMute;
    soundVolume = prefs.soundVolume;
    musicVolume = prefs.musicVolume;
    // The new player's volumes play at once, not only the mute at the next focus.
    if (sounds)
    {
        sounds->SetMute(soundMute);
        sounds->SetSoundVolume(soundVolume);
        sounds->SetMusicVolume(musicVolume);
    }
    return true;
}

bool GameEngine::DeletePrefs()
{
    if (playerName.IsEmpty())
        return false;
    return platform::RemoveFile(GetPlayerFilePath(String(), ".prefs").c_str());
}

// Gathers the settings from the members; SavePrefs writes this copy and LoadPrefs uses it as its
// starting point.
Preferences GameEngine::GetPreferences() const
{
    Preferences prefs;
    prefs.windowed = preferWindowed;
    prefs.soundMute = soundMute;
    prefs.soundVolume = soundVolume;
    prefs.musicVolume = musicVolume;
    return prefs;
}

// ---------------------------------------------------------------- high scores

String GameEngine::GetHighScorePath(bool createFolders) const
{
    // A configured file is used as given, with no folder created for it.
    if (!backends.highScoreFile.IsEmpty())
        return backends.highScoreFile;
    // The all-users table is read where it stands and written only where this user may write.
    const std::string shared = "/var/lib/Brellin/Korvanta/";
    std::string folder = platform::UserDataFolder();
    // Writing takes the shared folder if this user can write there, else the user's own. Reading
    // takes the shared folder only if it holds a table, so a shared folder without one leads to
    // the user's own file.
    if (platform::FolderExists(shared))
        folder = createFolders                                 ? platform::WritableFolderOrUserData(shared)
                 : platform::FileExists(shared + "High.score") ? shared
                                                               : folder;
    // The folder is created only for writing; a read leaves the disk as it was.
    if (folder.empty() || (createFolders && !platform::CreateFolder(folder)))
        return String();
    return String((folder + "High.score").c_str());
}

// The file is read into a separate table and copied over only on success, so a missing or rejected
// file leaves the defaults standing.
void GameEngine::LoadHighScores()
{
    highScores.SetDefaults();
    HighScoreTable read;
    if (ReadFileWith(GetHighScorePath(false), true, [&](Stream& stream) { return read.Read(stream); }))
        highScores = read;
}

bool GameEngine::SaveHighScores()
{
    return WriteFileWith(GetHighScorePath(true), true, [this](Stream& stream) { return highScores.Write(stream); },
                         fileReplacer);
}

// The result tells whether the score entered the table, not whether the file was written: a failed
// write still returns true.
bool GameEngine::AddHighScore(const String& level, int score)
{
    if (!highScores.Add(playerName, level, score))
        return false;
    SaveHighScores();
    return true;
}

// ---------------------------------------------------------------- player screens

bool GameEngine::EditPlayerName(uint32_t character)
{
    Static* name = FindStaticControl(currentForm, "PlayerName");
    if (!name)
        return false;
    WString text = name->GetText();
    // Character 8 is backspace. It is used up even on an empty name, where there is nothing to
    // remove.
    if (character == 8)
    {
        if (!text.IsEmpty())
            SetPlayerNameText(WString(text.c_str(), text.GetLength() - 1));
        return true;
    }
    // The name is built from 16-bit units, so a larger character cannot be added as one unit;
    // values below 0x20 are control characters.
    if (text.GetLength() >= kPlayerNameLimit || character > 0xFFFF || character < 0x20)
        return false;
    const FontDef* font = name->GetFont();
    // A character the control's font cannot draw is refused, so the name shows in full on screen.
    if (!font || !font->FindGlyph(uint16_t(character)))
        return false;
    text.AppendChar(char16_t(character));
    SetPlayerNameText(text);
    return true;
}

WString GameEngine::GetPlayerNameText() const
{
    Static* name = FindStaticControl(currentForm, "PlayerName");
    return name ? name->GetText() : WString();
}

void GameEngine::SetPlayerNameText(const WString& text)
{
    Static* name = FindStaticControl(currentForm, "PlayerName");
    if (!name)
        return;
    name->SetText(text, false);
    if (Control* cursor = currentForm->FindControl("Cursor"))
    {
        int width = 0;
        int height = 0;
        name->GetTextExtentInt(width, height);
        const int parentWidth = int(cursor->GetParentSize().x);
        // Puts the cursor at the right end of centred text: a parent 400 wide and text 100 wide
        // give 200 + 50 = 250.
        cursor->SetLeftMargin(float(parentWidth / 2 + width / 2));
    }
}

// Redraws the list for a selection and scroll position and makes the selected profile the current
// player. It does nothing unless the SelectPlayer form is open.
void GameEngine::UpdateSelectPlayerList(int selection, int firstRow)
{
    if (!currentForm || currentForm->GetName() != "SelectPlayer")
        return;
    const int count = int(profiles.size());
    // Comes before the values are stored, since the rows, the buttons and the player name below
    // all depend on them.
    ClampPlayerList(count, selection, firstRow);
    profileIndex = selection;
    firstProfileRow = firstRow;
    if (currentForm->FindControl("SliderUp"))
    {
        if (Button* up = FindButtonControl(currentForm, "SliderUp"))
            up->SetDisabled(firstRow == 0, true);
        if (Button* down = FindButtonControl(currentForm, "SliderDown"))
            down->SetDisabled(firstRow >= count - kPlayerListRows, true);
    }
    for (int i = 1; i <= kPlayerListRows; ++i)
    {
        // Control names count from 1 and profiles from 0: with firstRow 3, PlayerText1 shows
        // profile 3. Rows past the end are emptied and disabled.
        const int row = firstRow + i - 1;
        char name[48];
        std::snprintf(name, sizeof(name), "PlayerText%d", i);
        if (Static* text = FindStaticControl(currentForm, name))
            text->SetText(row < count ? profiles[size_t(row)] : WString(), false);
        std::snprintf(name, sizeof(name), "SelectPlayerBackground%d", i);
        if (Button* background = FindButtonControl(currentForm, name))
        {
            background->SetDisabled(row >= count, true);
            background->SetChecked(row < count && row == selection);
        }
    }
    if (Button* remove = FindButtonControl(currentForm, "SelectPlayerDeleteButton"))
        remove->SetDisabled(count == 0, true);
    // An empty list gives an empty name, for which no save path exists, so LoadSaves then opens
    // nothing.
    SetPlayerName(selection >= 0 && selection < count ? profiles[size_t(selection)] : WString());
    LoadSaves();
}

// ---------------------------------------------------------------- statistics

void GameEngine::RecordStat(const String& key, int sample)
{
    stats.Record(key, sample);
}

void GameEngine::RecordPlayTime(float seconds)
{
    // Time is not counted once idleTime passes 180; key, character and mouse messages set it back
    // to zero.
    if (idleTime > 180.0f)
        return;
    // Adding 0.5 before the cut rounds to the nearest millisecond: 0.0166 seconds is 16.6, then
    // 17.1, stored as 17.
    const int ms = int(int64_t(double(seconds) * 1000.0 + 0.5));
    stats.Add("PlayTime", ms);
    // Counted in addition to the total, and one quiet volume is enough: music at 0.2 counts even
    // with sound effects at full.
    if (soundMute || soundVolume < 0.3f || musicVolume < 0.3f)
        stats.Add("PlayTimeNoSound", ms);
    if (currentLevel)
        stats.Add(String("PlayTime") + currentLevel->GetName(), ms);
}

bool GameEngine::WriteStatsFile()
{
    return stats.WriteFile(String(platform::WritableProgramFileFolder().c_str()) + "Stats.txt");
}

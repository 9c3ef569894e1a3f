/*
 * Reads the game's definition and reads or writes the world maps. LoadGameDef takes the settings,
 * the levels and the forms from one open stream, so their order in the code is their order in the
 * file. Levels and forms share ReadNamedEntries, which walks the block and leaves each entry's
 * content to a callback. Failures while loading go to ReportDefinitionError, which ends the
 * process, so the code after such a call can rely on the file being there.
 */
#include "engine/GameDef.h"

#include "common/Errors.h"
#include "common/ResourceSystem.h"
#include "common/directx/WorldTimeOfDay.h"
#include "engine/DefinitionCheck.h"
#include "world/World.h"

namespace
{

constexpr const char* kGameDefFile = "Game.def";
constexpr const char* kNoStartableLevelText =
    "No level to start (\"Splash\", \"Loading\", \"MainMenu\" or one besides \"LevelCommon\") in";

} // namespace

// The time of day, the field of view and the two clip planes are left out, because Read fails
// without them and no default is needed.
void GameSettings::ResetOptionalKeys()
{
    sideScrollMode = false;
    cameraToScrollPlaneDistance = 0.0f;
    zScaleStart = 0.0f;
    zScaleRate = 1.0f;
    cameraToGroundPitch = 0.0f;
    cameraToGroundDistance = 70.0f;
    cameraPosition = Vec3(0.0f, 0.0f, -100.0f);
    cameraLookAt = Vec3(0.0f, 0.0f, 0.0f);
}

bool GameSettings::Read(Stream& stream)
{
    // Degrees in the file; kept apart so that a failed read converts nothing twice.
    float pitch = cameraToGroundPitch / kDegreesToRadians;
    float fieldOfView = cameraFieldOfView / kDegreesToRadians;

    bool ok = stream.ReadString("TimeOfDay", timeOfDay);
    if (ok)
        stream.ReadBool("SideScrollMode", sideScrollMode);
    // The results of these four are ignored: a missing key leaves the value set before the read
    // and does not fail the definition.
    stream.ReadFloat("CameraToGroundPitch", pitch);
    stream.ReadFloat("CameraToGroundDistance", cameraToGroundDistance);
    cameraPosition.Read(stream, "CameraPosition");
    cameraLookAt.Read(stream, "CameraLookAt");
    ok = ok && stream.ReadFloat("CameraFieldOfView", fieldOfView) &&
         stream.ReadFloat("CameraNearPlane", cameraNearPlane) && stream.ReadFloat("CameraFarPlane", cameraFarPlane);
    if (ok)
    {
        stream.ReadFloat("CameraToScrollPlaneDistance", cameraToScrollPlaneDistance);
        stream.ReadFloat("ZScaleStart", zScaleStart);
        stream.ReadFloat("ZScaleRate", zScaleRate);
    }
    // A file value of 35 is stored as about 0.611 radians. If a key was not read, its value only
    // went to degrees and comes back unchanged apart from rounding.
    cameraToGroundPitch = pitch * kDegreesToRadians;
    cameraFieldOfView = fieldOfView * kDegreesToRadians;
    return ok;
}

bool ReadNamedEntries(Stream& stream, const char* keyword, const std::function<bool(const String& name)>& readEntry)
{
    if (!stream.MatchKeyword(keyword) || !stream.ReadBlockBegin())
        return false;
    // The callback must consume its whole entry, since the loop next expects a name or the block's
    // end. An empty block succeeds without calling it.
    while (!stream.ReadBlockEnd())
    {
        String name;
        if (!stream.ReadStringValue(name) || !readEntry(name))
            return false;
        // The result is ignored, so entries may follow each other with or without a comma.
        stream.MatchKeyword(",");
    }
    return true;
}

bool LevelTable::Read(Stream& stream)
{
    const PropertySet* parent = nullptr;
    bool first = true;
    return ReadNamedEntries(stream, "Levels",
                            [&](const String& name)
                            {
                                PropertySet* level = Find(name);
                                if (!level)
                                {
                                    // Each set has its own allocation, so the pointers in byName
                                    // and the parent pointer stay valid when the vector grows.
                                    levels.push_back(std::make_unique<PropertySet>());
                                    level = levels.back().get();
                                    level->SetName(name);
                                    byName.Set(name, level);
                                }
                                // "LevelCommon" read again is never its own parent.
                                if (!level->Read(stream, parent == level ? nullptr : parent))
                                    return false;
                                // With LevelCommon, Splash, MainMenu in the file, the first is
                                // read without a parent and the other two get it as theirs. If
                                // Splash came first, LevelCommon would be an ordinary level and no
                                // set would have a parent.
                                if (first && name == kCommonLevelName)
                                    parent = level;
                                first = false;
                                return true;
                            });
}

PropertySet* LevelTable::Find(const String& name) const
{
    PropertySet* const* found = byName.Find(name);
    return found ? *found : nullptr;
}

PropertySet* LevelTable::Get(int index) const
{
    return index >= 0 && index < GetCount() ? levels[size_t(index)].get() : nullptr;
}

void LevelTable::Clear()
{
    // The name table holds plain pointers into the sets, so it is emptied before they are
    // destroyed.
    byName.Clear();
    levels.clear();
}

PropertySet* LevelTable::FindFirstPlayable() const
{
    for (const auto& level : levels)
        if (level->GetName() != kCommonLevelName)
            return level.get();
    return nullptr;
}

PropertySet* LevelTable::FindStartup() const
{
    // The order of this list decides, not the order in the file: Loading is chosen over a MainMenu
    // that was defined earlier.
    for (const char* name : {"Splash", "Loading", "MainMenu"})
        if (PropertySet* level = Find(name))
            return level;
    return FindFirstPlayable();
}

bool ReadForms(Stream& stream, const FormEntryReader& readForm)
{
    return ReadNamedEntries(stream, "Forms", [&](const String& name) { return readForm(name, stream); });
}

uint32_t ComputeDefinitionCheck(ResourceSystem& resources)
{
    ResourceFile* game = resources.OpenResource(ResDef, "Game");
    const uint32_t crc = game ? game->ComputeCrc32() : 0;
    ResourceFile* world = resources.OpenResource(ResDef, "World");
    // Opening here only tests that World.def can be read; it is closed again before the checksum
    // continues from Game.def's value.
    if (!world || !world->OpenRead())
        return 0;
    world->Close();
    return world->UpdateCrc32(crc);
}

uint32_t GetShippedDefinitionCheck()
{
    return kShippedDefinitionCheck;
}

bool LoadGameDef(ResourceSystem& resources, uint32_t expectedCheck, GameSettings& settings, LevelTable& levels,
                 const FormEntryReader& readForm, WorldTimeOfDay* timeOfDay)
{
    // Checked before any key is parsed, so a mismatch leaves the settings, levels and forms
    // untouched.
    if (ComputeDefinitionCheck(resources) != expectedCheck)
        ReportDefinitionError("Invalid Game Definition in", resources.OpenResource(ResDef, "World"), kGameDefFile);

    settings.ResetOptionalKeys();
    ResourceFile* game = resources.OpenResource(ResDef, "Game");
    // The chain stops at the first failure, so no later block is read from a stream that is out of
    // step.
    bool ok = game && game->OpenRead() && settings.Read(*game);
    ok = ok && levels.Read(*game) && ReadForms(*game, readForm);
    if (!ok)
        ReportDefinitionError("Unable to read Game Definition from", game, kGameDefFile);
    const String path = game->GetPath();
    game->Close();
    // The start-up flow needs a level to start.
    if (!levels.FindStartup())
        ReportDefinitionError(kNoStartableLevelText, nullptr, path.c_str());
    if (timeOfDay)
        timeOfDay->Load(settings.timeOfDay, true);
    return true;
}

bool ReadWorldMapStream(Stream& stream, World* world, WorldTimeOfDay* timeOfDay)
{
    String name;
    stream.ReadString("TimeOfDay", name);
    const bool ok = world ? world->LoadItems(stream) : true;
    // The time of day is loaded even when the items failed; the result reports the items alone.
    if (timeOfDay)
        timeOfDay->Load(name, false);
    return ok;
}

bool LoadWorldMap(ResourceSystem& resources, const String& mapName, World* world, WorldTimeOfDay* timeOfDay)
{
    if (mapName.IsEmpty())
        return true;
    ResourceFile* map = resources.OpenResource(ResMap, mapName);
    const bool ok = map && map->OpenRead() && ReadWorldMapStream(*map, world, timeOfDay);
    if (!ok)
        ReportDefinitionError("Unable to load World Map from", map, mapName.c_str());
    map->Close();
    return true;
}

bool WriteWorldMapStream(Stream& stream, World* world, const String& timeOfDayName)
{
    // Writes in the order ReadWorldMapStream reads: the time of day, then the items. A change to
    // one must be matched in the other.
    return stream.WriteNewLine() && stream.WriteString("TimeOfDay", timeOfDayName) && stream.WriteNewLine() &&
           (world ? world->SaveItems(stream) : true);
}

void SaveWorldMap(ResourceSystem& resources, const String& mapName, World* world, const String& timeOfDayName)
{
    ResourceFile* map = resources.OpenResource(ResMap, mapName);
    bool ok = map && map->OpenWrite() && WriteWorldMapStream(*map, world, timeOfDayName);
    // Close stands first in the condition so that the file is closed even after a failed write; a
    // failing close also makes the save fail.
    if (map)
        ok = map->Close() && ok;
    if (!ok)
        RaiseFatalError(String("Unable to save World Map to ") + mapName, "GameEngine", 2187);
}

#pragma once
// Game.def, the game's top-level definition: the time of day, the side-scroll
// switch, the camera keys, the "Levels" block (one property set per level,
// "LevelCommon" first and parent of the others) and the "Forms" block (every
// screen). Read once at start-up after an integrity check over Game.def and
// World.def; every failure ends the process with the definition error box.
// Also the world maps: a time of day and the placed objects of a level.

#include "common/HashMap.h"
#include "common/PropertySet.h"
#include "common/String.h"
#include "common/ValueTypes.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class ResourceSystem;
class Stream;
class World;
class WorldTimeOfDay;

constexpr const char* kCommonLevelName = "LevelCommon";

// The keys of Game.def before its blocks, in their order in the file.
struct GameSettings
{
    String timeOfDay;
    bool sideScrollMode = false;
    float cameraToGroundPitch = 0.0f; // radians
    float cameraToGroundDistance = 70.0f;
    Vec3 cameraPosition{0.0f, 0.0f, -100.0f};
    Vec3 cameraLookAt{0.0f, 0.0f, 0.0f};
    float cameraFieldOfView = 35.0f * kDegreesToRadians; // radians
    float cameraNearPlane = 10.0f;
    float cameraFarPlane = 20000.0f;
    float cameraToScrollPlaneDistance = 0.0f;
    float zScaleStart = 0.0f;
    float zScaleRate = 1.0f;

    // The defaults of the optional keys, before each reading.
    void ResetOptionalKeys();
    // The keys in order: a missing optional key keeps its default; a missing
    // required key fails, and nothing after the next required key is read
    // (the four optional camera keys after "TimeOfDay" are still tried). The
    // pitch and the field of view are turned into radians either way.
    bool Read(Stream& stream);
};

// The level property sets in file order and by name (names compare exactly).
// Sets stay where they are while the table lives.
class LevelTable
{
  public:
    LevelTable() = default;
    LevelTable(const LevelTable&) = delete;
    LevelTable& operator=(const LevelTable&) = delete;

    // "Levels { Name { key = value ... } [,] ... }". When the first entry is
    // "LevelCommon" it is the parent of every later one; a level named twice
    // is read again into its set.
    bool Read(Stream& stream);

    PropertySet* Find(const String& name) const;
    int GetCount() const { return int(levels.size()); }
    // None when the index is out of range.
    PropertySet* Get(int index) const;
    void Clear();

    // The first level that is not "LevelCommon"; none when there is none.
    PropertySet* FindFirstPlayable() const;
    // "Splash", else "Loading", else "MainMenu", else the first playable.
    PropertySet* FindStartup() const;

  private:
    std::vector<std::unique_ptr<PropertySet>> levels;
    HashMap<String, PropertySet*> byName{17};
};

// Reads one named entry of the "Forms" block from the stream: the form is
// found by name or made, then reads its definition.
using FormEntryReader = std::function<bool(const String& name, Stream& stream)>;
// "Forms { Name { form definition } [,] ... }".
bool ReadForms(Stream& stream, const FormEntryReader& readForm);

// "<keyword> { <name> <entry> [,] ... }" with the entry read by `readEntry`.
bool ReadNamedEntries(Stream& stream, const char* keyword, const std::function<bool(const String& name)>& readEntry);

// The integrity check value: the CRC-32 of Game.def's bytes continued over
// World.def's (each as the resource system resolves it); 0 when either
// cannot be opened.
uint32_t ComputeDefinitionCheck(ResourceSystem& resources);
// The value the build computed from the shipped Game.def and World.def.
uint32_t GetShippedDefinitionCheck();

// Checks the integrity value against `expectedCheck`, reads the keys, the
// levels and the forms, and hands the time of day to `timeOfDay` (when
// given). True, or the process ends in the definition error box: also when
// no level can be started.
bool LoadGameDef(ResourceSystem& resources, uint32_t expectedCheck, GameSettings& settings, LevelTable& levels,
                 const FormEntryReader& readForm, WorldTimeOfDay* timeOfDay);

// A map of "Maps": an empty name loads nothing and answers true; a map that
// cannot be read ends the process in the definition error box.
bool LoadWorldMap(ResourceSystem& resources, const String& mapName, World* world, WorldTimeOfDay* timeOfDay);
// "TimeOfDay" (may be absent), then the world's objects (true without a world).
bool ReadWorldMapStream(Stream& stream, World* world, WorldTimeOfDay* timeOfDay);
bool WriteWorldMapStream(Stream& stream, World* world, const String& timeOfDayName);
// Raises "Unable to save World Map to <name>" when the map cannot be written.
void SaveWorldMap(ResourceSystem& resources, const String& mapName, World* world, const String& timeOfDayName);

#pragma once
// The board's tests over the shipped content: the program folder the build
// fills, its common level, and a host whose particles are a real World's.

#include "common/PropertySet.h"
#include "engine/GameDef.h"
#include "game/BoardHost.h"
#include "tests/common/MemoryStream.h"
#include "tests/media/PictureTestUtil.h"
#include "tests/world/GlProgramFolder.h"
#include "world/World.h"

#include <filesystem>
#include <set>
#include <string>

namespace shipped_test
{

using world_test::ProgramFolder;

// Game.def's levels from the program folder; false when it cannot be read.
inline bool ReadLevels(LevelTable& levels)
{
    MemoryStream game(picture_test::ReadBytes(ProgramFolder() / "Defs" / "Game.def"));
    GameSettings settings;
    return settings.Read(game) && levels.Read(game);
}

// The board's questions answered plainly; the particles are the World's, and
// the names asked for (and those it lacks) are kept.
class WorldHost : public BoardHost
{
  public:
    void OnMatch(int, int, int) override { ++matches; }
    void UpdateTurnIndicator(bool) override {}
    bool IsTutorialTurnReady() override { return true; }
    bool IsAttackHintDone() override { return true; }
    void UpdateMatchHints() override {}
    int GetOpponentLevel() override { return 6; }
    bool IsFightDecided() override { return false; }
    bool IsHeroAttackQueued() override { return false; }
    bool IsFormOpen() override { return false; }
    const PropertySet* GetLevelSet() override { return level; }
    World* GetWorld() override { return world; }
    WorldItem* CreateEffect(const String& name) override
    {
        asked.insert(name.c_str());
        WorldItem* item = BoardHost::CreateEffect(name);
        if (item == nullptr)
            missing.insert(name.c_str());
        return item;
    }

    World* world = nullptr;
    const PropertySet* level = nullptr;
    std::set<std::string> asked;
    std::set<std::string> missing;
    int matches = 0;
};

} // namespace shipped_test

#pragma once
// Helpers of the game object's tests: a game that is never initialised (no
// window, no services) whose level is a property set of the test's own, whose
// forms are recorded by name, and a hero and a monster on scripted bodies.

#include "../common/MemoryStream.h"
#include "FighterTestUtil.h"
#include "common/PropertySet.h"
#include "game/GameApp.h"
#include "game/HeroItem.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace game_test
{

// The board's geometry, six icon kinds, the hero's level curve.
inline const char* kChapterText =
    "{ IconCountX = 8 IconCountY = 8 FirstIconX = 225 FirstIconY = 125 IconOffsetX = 50 IconOffsetY = 50 "
    "MaxIcons = 6 HeroNextLevelXPBase = 100 HeroNextLevelXPMultiplier = 0 }";

inline const char* kTablesText =
    "{ HeroDefaultHair = HeroAccessory1 HeroDefaultOutfit = HeroAccessory2 HeroDefaultGloves = HeroAccessory3\n"
    "HeroDefaultBoots = HeroAccessory4 HeroDefaultWeapon = HeroAccessory5\n"
    "HeroAccessory1Type = Hair HeroAccessory2Type = Outfit HeroAccessory3Type = Gloves\n"
    "HeroAccessory4Type = Boots HeroAccessory5Type = Weapon HeroAccessory158Type = Ring }";

class TestGame : public GameApp
{
  public:
    explicit TestGame(const char* levelName = "Chapter1", const char* levelText = kChapterText,
                      EngineBackends backends = {})
        : GameApp(std::move(backends))
    {
        MemoryStream stream(levelText);
        level.Read(stream, nullptr);
        level.SetName(levelName);
    }

    const PropertySet* GetLevelSet() override { return &level; }
    void ShowFormByName(const String& name) override
    {
        forms.push_back(name.c_str());
        shown = name;
    }
    String GetShownFormName() override { return shown; }
    bool IsFormOpen() override { return !shown.IsEmpty(); }
    void CloseForm() { shown.Clear(); }

    PropertySet level;
    std::vector<std::string> forms;
    String shown;
};

// Stand leads to the attacks, the fall and the death; a hit lands at 0.3 s.
inline std::unique_ptr<FighterBody> MakeFighterBody(fighter_test::FakeBody*& out, const char* definition)
{
    auto body = std::make_unique<fighter_test::FakeBody>();
    body->definitionName = definition;
    body->animations["Stand"] = {
        1.0f, {"AttackHit", "AttackHitDouble", "AttackHitTripple", "FallBack", "Die", "RunBack", "Stand"}, {}};
    body->animations["AttackHit"] = {1.0f, {"Stand"}, {{"HitTime", "0.3"}}};
    body->animations["AttackHitDouble"] = {1.0f, {"Stand"}, {{"HitTime", "0.3"}, {"HitTime2", "0.6"}}};
    body->animations["AttackHitTripple"] = {1.0f, {"Stand"}, {{"HitTime", "0.3"}, {"HitTime2", "0.6"}}};
    body->animations["FallBack"] = {0.5f, {"Stand"}, {}};
    body->animations["Die"] = {1.0f, {}, {{"SfxDelay", "0.5"}, {"VictoryFormDelay", "0.5"}}};
    body->animations["RunBack"] = {1.0f, {"StandBack"}, {}};
    body->animations["StandBack"] = {1.0f, {"StandBack"}, {}};
    body->PlayAnimation("Stand");
    out = body.get();
    return body;
}

} // namespace game_test

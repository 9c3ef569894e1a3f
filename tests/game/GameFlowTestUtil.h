#pragma once
// A game object started on the null devices over a content folder of the
// test's own: levels for every screen, HUD forms with the controls the level
// flow touches, a hero definition, and lighting blocks for the day and for
// the first chapter.

#include "game/GameApp.h"
#include "game/HeroItem.h"
#include "tests/world/DefTestUtil.h"
#include "tests/engine/EngineFixture.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace flow_test
{

inline std::string LightingBlock(const std::string& name)
{
    std::string block = engine_test::kNoonLighting;
    return name + block.substr(block.find(' '));
}

inline const char* kFlowLevels =
    "LevelCommon { FightDistance = 4 RunDistance = 10 MaxIcons = 6 "
    "  IconCountX = 8 IconCountY = 8 FirstIconX = 225 FirstIconY = 125 IconOffsetX = 50 IconOffsetY = 50 "
    "  Monster10Level = 1 Monster11Level = 2 Monster20Level = 3 Monster30Level = 4 } "
    "Loading { } MainMenu { } Map { } Shop { } Barber { } "
    "HeroInventory { HeroAccessoryCellSize = 40 HeroAccessoryCellTexSize = 32 } "
    "Credits1 { } HowToPlay1 { Form = Help } Story1 { } "
    "Arena { Monster1 = Monster30 } ArenaFight { Monster1 = Monster30 } "
    "Chapter1 { Monster1 = Monster10 Monster2 = Nobody Monster3 = Monster11 Monster5 = Monster30 } "
    "Chapter2 { } Chapter3 { Monster1 = Monster20 }";

inline const char* kFlowForms =
    "MainMenu { Size = 800x600 } Map { Size = 800x600 } ShopInventory { Size = 800x600 } "
    "Barber { Size = 800x600 } Credits { Size = 800x600 } "
    "HeroInventory { Size = 800x600 Controls { Static HeroInventoryItems { Size = 240x120 } } } "
    "Arena { Size = 800x600 } HUD_ARENA { Size = 800x600 } Help { Size = 400x300 } Story1 { Size = 400x300 } "
    "CreatePlayer { Size = 400x200 } "
    "PopUp { Size = 160x32 TopMargin = 0 LeftMargin = 0 Controls { Static Text { Size = 144x20 } } } "
    "HUD_1 { Size = 800x600 Controls { Button Sound { Size = 32x32 } Button Sound1 { Size = 32x32 } } } "
    "Loading { Size = 800x600 Controls { ProgressBar ProgressBar { Size = 400x50 } } }";

// A quad with a shadow frame and a one-second stand.
inline const char* kFlowMesh = R"(xof 0303txt 0032
Material White { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; }
Frame Rig {
 FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1;; }
 Frame Body {
  FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1;; }
  Mesh BodyQuad { 4; -0.5;0;0;, -0.5;1;0;, 0.5;1;0;, 0.5;0;0;; 2; 3;0,1,2;, 3;0,2,3;;
   MeshMaterialList { 1; 2; 0,0;; { White } } }
 }
 Frame Shadow {
  FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1;; }
 }
}
AnimationSet Stand { Animation { { Body } AnimationKey { 2; 2; 0; 3; 0,0,0;;, 3600; 3; 0,0,0;;; } } }
)";

// Objects of the classes named, each on its own copy of the quad.
inline std::string FlowWorld(const std::vector<std::pair<std::string, std::string>>& objects)
{
    std::string text = "Objects { ";
    for (const auto& [name, className] : objects)
        text += name + " { ClassName = \"" + className + "\" } ";
    text += "} Meshes { ";
    for (const auto& object : objects)
        text += object.first + " { Animations { Stand { NextAnimations { Stand } } } } ";
    return text + "}\n";
}

class FlowFixture : public engine_test::EngineFixture
{
  public:
    FlowFixture() : EngineFixture(engine_test::MakeGameDef(kFlowLevels, kFlowForms))
    {
        WriteWorld({{"Hero", "HeroItem"}});
        engine_test::WriteAll(root / "Defs/SkySunAndHorizon.def",
                              std::string(engine_test::kNoonLighting) + LightingBlock("Afternoon") +
                                  LightingBlock("Chapter1"));
    }

    void WriteWorld(const std::vector<std::pair<std::string, std::string>>& objects)
    {
        engine_test::WriteAll(root / "Defs/World.def", FlowWorld(objects));
        for (const auto& object : objects)
        {
            engine_test::WriteAll(root / "Objects" / (object.first + ".x"), kFlowMesh);
            if (object.second == "HeroItem")
                WriteHeroSkins();
        }
    }
    // The hero dresses its body parts in the skin's textures.
    void WriteHeroSkins()
    {
        for (int part = 0; part < HeroItem::kBodyPartCount; ++part)
            for (int skin = 0; skin < HeroItem::kSkinCount; ++skin)
            {
                std::string name = std::string(HeroItem::GetBodyPart(part)) + HeroItem::GetSkinSuffix(skin);
                def_test::WriteArgbDds(root.path, name.substr(0, name.size() - 4), 1, 1, {0, 0, 0, 255});
            }
    }

    // Started, with no level yet.
    template <class Game> std::unique_ptr<Game> Start()
    {
        auto game = std::make_unique<Game>(MatchingBackends());
        started = game->Init(window);
        return game;
    }
    // The level started and entered, as the framework's switch does.
    static bool Enter(GameApp& game, const char* level)
    {
        PropertySet* set = game.FindLevel(level);
        if (set == nullptr || !game.StartLevel(set))
            return false;
        game.BeginLevel();
        return true;
    }

    bool started = false;
};

inline std::string FormName(const Form* form)
{
    return form != nullptr ? form->GetName().c_str() : "(none)";
}

} // namespace flow_test

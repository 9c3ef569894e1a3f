#pragma once
// The game object started on the null devices over a small content folder of
// its own: the screens' levels and forms, keys held as the test says, and
// readings of the level asked for and the form on its way.

#include "engine/GameEngine.h"
#include "forms/Form.h"
#include "game/GameApp.h"
#include "tests/engine/EngineFixture.h"
#include "tests/game/MenuBackgrounds.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

namespace screens_test
{

inline const char* const kLevels = "LevelCommon { } MainMenu { } Map { } Shop { HeroAccessoryCellSize = 40 } "
                                   "Barber { } HeroInventory { } Arena { } ArenaFight { } "
                                   "Chapter1 { } Chapter2 { } Chapter3 { } StoryChapter1 { } "
                                   "HowToPlay { } HowToPlayChapter2 { } Credits { }";

inline const char* const kForms =
    "MainMenu { Size = 800x600 Controls { Static Version { Size = 100x20 } } } "
    "Map { Size = 800x600 } "
    "ShopInventory { Size = 800x600 Controls { Static ShopInventoryItems { Position = (0, 0) Size = 400x400 "
    "} } } "
    "HUD_1 { Size = 800x600 Controls { Button Sound { Position = (0, 0) Size = 32x32 } "
    "  Button Sound1 { Position = (40, 0) Size = 32x32 Visible = false } } } "
    "HUD_ARENA { Size = 800x600 } "
    "Menu { Size = 300x300 } "
    "Options { Size = 400x300 } "
    "Victory { Size = 400x300 } BossVictory { Size = 400x300 } Defeat { Size = 400x300 } "
    "ArenaVictory { Size = 400x300 } ArenaDefeat { Size = 400x300 } GameWin { Size = 400x300 } "
    "HintForm1 { Size = 200x100 } HintForm2 { Size = 200x100 } "
    "StoryDialog { Size = 400x300 } "
    "HowToPlay1 { Size = 400x300 } HowToPlay2 { Size = 400x300 } "
    "SelectPlayer { Size = 400x300 Controls { Button SelectHeroPrev { Position = (0, 0) Size = 32x32 } "
    "  Button SelectHeroNext { Position = (40, 0) Size = 32x32 } } } "
    "HeroInventory { Size = 800x600 Controls { "
    "  Static VictoryMedal1 { Size = 10x10 } Static VictoryMedal2 { Size = 10x10 } "
    "  Static VictoryMedal3 { Size = 10x10 } Static VictoryMedal4 { Size = 10x10 } "
    "  Static VictoryMedal5 { Size = 10x10 } Static VictoryMedal6 { Size = 10x10 } "
    "  Static VictoryMedal7 { Size = 10x10 } Static VictoryMedal8 { Size = 10x10 } } }";

// Forms and control names are recorded as the game closes them.
class ScreensGame : public GameApp
{
  public:
    using GameApp::GameApp;
    void OnFormClosed(const String& name) override
    {
        closed.insert(name.c_str());
        GameApp::OnFormClosed(name);
    }
    std::set<std::string> closed;
};

class ScreensFixture : public engine_test::EngineFixture
{
  public:
    explicit ScreensFixture(const std::string& levels = kLevels, const std::string& forms = kForms)
        : EngineFixture(engine_test::MakeGameDef(levels, forms))
    {
        game_test::WriteMenuBackgrounds(root.path);
    }

    // Started, with a player, at the level; its fades settled.
    ScreensGame& Start(const char* level)
    {
        EngineBackends b = MatchingBackends();
        b.keyHeld = [this](uint32_t key) { return held.count(key) != 0; };
        game = std::make_unique<ScreensGame>(std::move(b));
        EXPECT_TRUE(game->Init(window));
        game->SetPlayerName(WString("Ann"));
        game->StartupFlow();
        Enter(level);
        return *game;
    }
    void Enter(const char* level)
    {
        ASSERT_NE(game->FindLevel(level), nullptr) << level;
        game->StartLevel(game->FindLevel(level));
        game->BeginLevel();
        Settle(*game);
    }
    // Shown and faded in.
    void Open(const char* form, bool dim = true)
    {
        game->ShowFormByName(form, dim);
        Settle(*game);
        ASSERT_EQ(engine_test::CurrentFormName(*game), form);
    }
    // The level asked for, "" when none.
    std::string Requested() const
    {
        return game->GetPendingLevel() ? game->GetPendingLevel()->GetName().c_str() : "";
    }
    // The form on its way or staying, "(closing)" for one fading out to
    // nothing, "(none)".
    std::string Shown() const
    {
        if (Form* pending = game->GetPendingForm())
            return pending->GetName().c_str();
        if (Form* current = game->GetCurrentForm())
            return game->GetFormFade().GetSpeed() < 0.0f ? "(closing)" : current->GetName().c_str();
        return "(none)";
    }

    std::set<uint32_t> held;
    std::unique_ptr<ScreensGame> game;
};

} // namespace screens_test

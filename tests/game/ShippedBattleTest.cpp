// A battle of the first chapter over the shipped content on the null devices:
// the hero and the chapter's first monster placed, runs of swords traded turn
// by turn, the fighters' own animations landing the hits, until one falls.
// The same seed gives the same fight.

#include "common/Random.h"
#include "common/ResourceSystem.h"
#include "engine/EngineWindow.h"
#include "engine/GameDef.h"
#include "game/GameApp.h"
#include "game/HeroItem.h"
#include "tests/SkipOrFail.h"
#include "tests/engine/NullEngine.h"
#include "tests/world/GlProgramFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace
{

class RecordingGame : public GameApp
{
  public:
    explicit RecordingGame(EngineBackends backends) : GameApp(std::move(backends)) {}
    void ShowFormByName(const String& name) override
    {
        forms.push_back(name.c_str());
        GameApp::ShowFormByName(name);
    }
    std::vector<std::string> forms;
};

struct Outcome
{
    std::vector<std::string> forms;
    std::vector<int> health; // the hero's and the monster's after every exchange
    int heroXP = 0;
    bool operator==(const Outcome&) const = default;
};

Outcome PlayFirstChapter(uint32_t seed, bool& started)
{
    const std::filesystem::path folder = world_test::ProgramFolder();
    uint32_t now = 1000;
    EngineBackends b = engine_test::NullEngineBackends(now, folder.string() + "/");
    ResourceSystem files(String("ENU"), false, b.contentRoot);
    b.definitionCheck = ComputeDefinitionCheck(files);

    Outcome outcome;
    RecordingGame game(std::move(b));
    EngineWindow window("battle", &game, std::make_unique<engine_test::QueueWindow>());
    PropertySet* chapter = nullptr;
    started = game.Init(window) && (chapter = game.FindLevel("Chapter1")) != nullptr;
    if (!started)
        return outcome;
    SeedRandom(seed);
    started = game.StartLevel(chapter);
    game.BeginLevel();
    started = started && game.GetHero() != nullptr && game.GetOpponent() != nullptr;
    if (!started)
        return outcome;
    FighterItem* monster = game.GetOpponent();
    // Turn by turn a run of three swords, then the animations play out.
    for (int exchange = 0; exchange < 40 && game.forms.empty(); ++exchange)
    {
        if (!game.IsFightDecided() && game.GetOpponent() != nullptr)
        {
            game.GetBoard().SetTurn(exchange % 2 == 0);
            game.OnMatch(GameApp::kSwordIcon, 3 + RandomInt(2), 4);
        }
        for (int step = 0; step < 150 && game.forms.empty(); ++step)
            game.Update(1.0f / 50.0f, true);
        outcome.health.push_back(game.GetHero()->GetHealth());
        outcome.health.push_back(game.GetOpponent() == monster ? monster->GetHealth() : 0);
    }
    outcome.forms = game.forms;
    outcome.heroXP = game.GetHero()->GetXP();
    return outcome;
}

TEST(ShippedBattleTest, TheFirstFightOfTheFirstChapterEndsAndASeedRepeatsIt)
{
    if (!std::filesystem::exists(world_test::ProgramFolder() / "Defs" / "World.def"))
        KORVANTA_SKIP_OR_FAIL("the program folder " << world_test::ProgramFolder() << " holds no built content");
    bool started = false;
    const Outcome first = PlayFirstChapter(5, started);
    ASSERT_TRUE(started) << "Chapter1 did not place a hero and a monster";
    ASSERT_FALSE(first.forms.empty()) << "the fight never ended";
    EXPECT_TRUE(first.forms.front() == "Victory" || first.forms.front() == "Defeat") << first.forms.front();
    ASSERT_GE(first.health.size(), size_t(2));
    EXPECT_TRUE(first.health[first.health.size() - 1] == 0 || first.health[first.health.size() - 2] == 0);
    const Outcome second = PlayFirstChapter(5, started);
    EXPECT_EQ(first, second);
}

} // namespace

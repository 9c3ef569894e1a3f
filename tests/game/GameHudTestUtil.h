/*
 * Builds the small world the HUD and hint tests run in and gives them short ways to look at it.
 * The text builders make the definition files, the fixture's constructor writes them to the test's
 * folder, and Start() then creates the game, loads the tables, sets up both fighters and shows the
 * battle HUD. A test changes the game through its own methods and reads it back through TextOf(),
 * Effects(), CurrentForm() and HintText(). The positions and sizes given here are the ones the
 * tests compute their expected effect positions from, so the two must change together.
 */
#pragma once
// The HUD's and the hints' tests: a game object on the null devices with a
// small Game.def of its own (the battle HUD, another HUD, the hint forms), a
// World.def of empty effects and a few strings; its level is a property set
// of the test's, and the hero and the monster stand on scripted bodies.

#include "GameAppTestUtil.h"
#include "common/PropertySet.h"
#include "forms/Button.h"
#include "forms/Form.h"
#include "forms/ProgressBar.h"
#include "forms/Static.h"
#include "game/GameApp.h"
#include "game/HeroItem.h"
#include "tests/engine/EngineFixture.h"
#include "tests/world/DefTestUtil.h"
#include "world/World.h"
#include "world/WorldItem.h"
#include "world/WorldItemDef.h"

#include <memory>
#include <string>
#include <vector>

namespace hud_test
{

// Every effect the HUD and the hints make, each a particle that lasts.
inline const char* const kEffects[] = {"Sfx2DMagicDust",
                                       "Sfx2DTurn",
                                       "SoundSfxTurn",
                                       "Sfx2DSuperAttackProgress",
                                       "Sfx2DSuperAttackActivate",
                                       "Sfx2DSuperShieldActivate",
                                       "Sfx2DMagicIconTwinkling",
                                       "Sfx2DMagicIconActivate",
                                       "HintArrowR",
                                       "HintArrowL",
                                       "Sfx2DIconHint",
                                       "LevelArrow"};

// Without the cell highlight "Sfx2DIconHint" is left out of the file, which gives a test a world
// where that one effect isn't defined.
inline std::string WorldDef(bool withCellHighlight)
{
    std::string text = "Particles { ";
    for (const char* name : kEffects)
        if (withCellHighlight || std::string(name) != "Sfx2DIconHint")
            text += std::string(name) + " { } ";
    return text + "}\n";
}

// Pairs of key and English text. A "%1" marks where the game puts a value, and tests compare
// against these words, so an edit here changes their expected texts.
inline const char* const kStrings[][2] = {{"CHAPTER_1", "Chapter %1"},
                                          {"LEVEL_1", "Level %1"},
                                          {"MAGIC", "Magic"},
                                          {"HEALTH_1", "Health %1"},
                                          {"FIRE_ATTACK_1", "Fire %1"},
                                          {"ICE_ATTACK_1", "Ice %1"},
                                          {"POISON_ATTACK_1", "Poison %1"},
                                          {"TTIP_NEXT_LEVEL_XP_1", "Next level at %1"},
                                          {"HINT39", "Not enough gold"},
                                          {"ManaTip", "The mana it costs"},
                                          {"PLUS_1", "Plus %1"},
                                          {"SALE_PRICE_1", "Sells for %1"},
                                          {"HeroAccessory9", "Ring"}};

// Each hint's text is its key.
inline const char* const kHintTexts[] = {"HINT1",  "HINT2",  "HINT3",  "HINT4",  "HINT5",      "HINT6",
                                         "HINT7",  "HINT8",  "HINT9",  "HINT10", "HINT11",     "HINT12",
                                         "HINT14", "HINT29", "HINT30", "HINT31", "MAP_HINT_A", "MAP_HINT_B"};

// Writes one block per key with its text under "ENU". The result is a plain string, so a test can
// append blocks of its own before writing the file.
inline std::string StringsDef()
{
    std::string text;
    for (const auto& entry : kStrings)
        text += std::string(entry[0]) + "\n{\n   ENU = \"" + entry[1] + "\"\n}\n";
    for (const char* key : kHintTexts)
        text += std::string(key) + "\n{\n   ENU = \"" + key + "\"\n}\n";
    return text;
}

// Lists the controls both HUDs share. The super bars are 100 high, so one percent of filling is
// one unit of height, which keeps the expected positions easy to work out.
inline std::string BattleHudControls()
{
    std::string text = "Static ChapterText { Position = (0, 0) Size = 100x20 } "
                       "Static HeroName { Position = (0, 20) Size = 100x20 } "
                       "Static HeroLevel { Position = (0, 40) Size = 100x20 } "
                       "Static HeroXPArea { Position = (0, 60) Size = 100x20 } "
                       "ProgressBar HeroLife { Position = (10, 100) Size = 100x20 } "
                       "Static HeroLifeNum { Position = (10, 120) Size = 100x20 } "
                       "Static HeroGold { Position = (10, 140) Size = 100x20 } "
                       "Static HeroXP { Position = (10, 160) Size = 100x20 } "
                       "ProgressBar HeroSuperShield { Position = (200, 300) Size = 20x100 } "
                       "Static HeroSuperShieldNum { Position = (200, 400) Size = 40x20 } "
                       "ProgressBar HeroSuperAttack { Position = (100, 300) Size = 20x100 } "
                       "Static HeroSuperAttackNum { Position = (100, 400) Size = 40x20 } "
                       "ProgressBar HeroMana { Position = (10, 180) Size = 100x20 } "
                       "Static HeroManaCounter { Position = (10, 200) Size = 100x20 } "
                       "Static HeroTurn { Position = (20, 500) Size = 40x40 } "
                       "Static OpponentTurn { Position = (700, 500) Size = 40x40 } "
                       "Static OpponentName { Position = (600, 0) Size = 100x20 } "
                       "Static OpponentLevel { Position = (600, 20) Size = 100x20 } "
                       "ProgressBar OpponentLife { Position = (600, 40) Size = 100x20 } "
                       "Static OpponentLifeNum { Position = (600, 60) Size = 100x20 } "
                       "Static OpponentGold { Position = (600, 80) Size = 100x20 } "
                       "Static OpponentXP { Position = (600, 100) Size = 100x20 } "
                       "Static OpponentShield { Position = (600, 120) Size = 100x20 } "
                       "Static OpponentAttack { Position = (600, 140) Size = 100x20 } ";
    // Four slots side by side, 50 apart: slot 1 is at x = 350 and slot 4 at x = 500.
    for (int slot = 1; slot <= 4; ++slot)
    {
        const std::string n = std::to_string(slot);
        const std::string x = std::to_string(300 + 50 * slot);
        // No text is defined for "SlotTip", so what a tooltip says over this button has to come
        // from the slot's magic; "ManaTip" below does have a text of its own.
        text +=
            "Button HeroMagic" + n + " { Position = (" + x + ", 540) Size = 40x40 Tooltip = \"SlotTip\" } ";
        text += "Static HeroMagic" + n + "Mana { Position = (" + x +
                ", 580) Size = 40x20 Tooltip = \"ManaTip\" } ";
        // Lies exactly over the button, as one of the two pictures takes the other's place.
        text += "Static HeroMagic" + n + "Disabled { Position = (" + x + ", 540) Size = 40x40 } ";
    }
    // Named like a slot but beyond the four there are, for the case of a control whose number
    // leads to no slot.
    text += "Button HeroMagic7 { Position = (0, 580) Size = 10x10 } ";
    // Opens the group and its list of controls; the two braces added at the return close them.
    text += "Group OpponentExtra { Position = (600, 300) Size = 200x100 Controls { ";
    // A third row the panel never fills.
    for (int row = 1; row <= 3; ++row)
    {
        // Every row gets ten controls: attack, defence and an icon for each of three elements, and
        // one number. That makes 30 children in the group.
        const std::string n = std::to_string(row);
        for (const char* element : {"Fire", "Ice", "Poison"})
        {
            for (const char* kind : {"Attack", "Defense"})
                text += "Static OpponentExtra" + n + element + kind + " { Size = 10x10 } ";
            text += "Static OpponentExtra" + n + element + "Icon { Size = 10x10 } ";
        }
        text += "Static OpponentExtra" + n + "Num { Size = 10x10 } ";
    }
    return text + "} } ";
}

// "HUD_1" and "Barber" get the same battle controls from one string, so a difference in how the
// game fills them comes from the form's name alone. The hint forms differ in size but both have a
// "HintText" for HintText() to read, while "Victory" has none.
inline std::string Forms()
{
    const std::string battle = BattleHudControls();
    return "HUD_1 { Size = 800x600 Controls { " + battle + "} } " +
           "Barber { Size = 800x600 Controls { Button BuyHairStyle { Position = (0, 0) Size = 10x10 "
           "Tooltip = \"PLUS_1\" } " +
           battle +
           "} } "
           "HintForm1 { Size = 200x100 Controls { Static HintText { Size = 180x80 } } } "
           "HintForm2 { Size = 300x120 Controls { Static HintText { Size = 280x100 } } } "
           "Victory { Size = 400x300 } ";
}

// The game with a level of the test's own and a barber price to set.
class HudGame : public GameApp
{
  public:
    explicit HudGame(EngineBackends backends) : GameApp(std::move(backends)) {}
    // Hands out the address of the member, which stays the game's own; a later SetLevel() changes
    // the set behind a pointer already given out.
    const PropertySet* GetLevelSet() override { return &level; }
    int GetBarberPrice() override { return barberPrice; }
    void SetLevel(const char* name, const char* text)
    {
        // Emptied first, so no property of an earlier level is left beside the new ones. The name
        // is set after reading, as the last step.
        level.Clear();
        MemoryStream stream(text);
        level.Read(stream, nullptr);
        level.SetName(name);
    }

    PropertySet level;
    int barberPrice = 0;
};

// The using declaration makes the inherited SetMagicSlots() public, so that a test can fill the
// slots directly.
class TestHero : public HeroItem
{
  public:
    using FighterItem::SetMagicSlots;
};

// The definition files are written in the constructor but the game is created in Start(), so a
// derived test can replace a file in its SetUp() before it calls Start(). Until then the game
// pointer is null and the helpers that go through it can't be used.
class HudFixture : public engine_test::EngineFixture
{
  public:
    explicit HudFixture(bool withCellHighlight = true)
        : EngineFixture(engine_test::MakeGameDef("LevelCommon { } Chapter1 { }", Forms()))
    {
        engine_test::WriteAll(root / "Defs/World.def", WorldDef(withCellHighlight));
        engine_test::WriteAll(root / "Languages/Strings.def", StringsDef());
        // Ids 0 to 3 with looks 1 to 3 make twelve textures of a single pixel. Look 1 is the
        // disabled picture and look 2 the button's, as the tests check by name.
        for (int id = 0; id <= 3; ++id)
            for (int look = 1; look <= 3; ++look)
                def_test::WriteArgbDds(root.path,
                                       "MagicIcon" + std::to_string(id) + "_" + std::to_string(look), 1, 1,
                                       {0, 0, 0, 255});
    }

    // The game with its fighters on the battle HUD of "Chapter1".
    void Start()
    {
        game = std::make_unique<HudGame>(MatchingBackends());
        // A failure returns from Start() alone, so the test body would still run, without fighters
        // or a HUD.
        ASSERT_TRUE(game->Init(window));
        game->SetLevel("Chapter1", game_test::kChapterText);
        std::string tables = game_test::kTablesText;
        // Inserted before the last character, so that whatever ends the table text still ends it.
        // The text must not be empty, or size() - 1 wraps around and insert() throws.
        tables.insert(tables.size() - 1, "Magic1Mana = 30 Magic1Damage = 10 Magic1FireDamage = 5 "
                                         "Magic2Mana = 60 Magic2Health = 40 Magic0Mana = 5 "
                                         "Magic3Mana = 20 Magic3Damage = 8 HeroAccessory9Type = Ring "
                                         "HeroAccessory9PlusHealth = 5 HeroAccessory9Magic = 1 "
                                         "HeroAccessory9Price = 40 ");
        fighter_test::LoadTables(game->GetGameTables(), tables.c_str());
        hero.AttachBody(game_test::MakeFighterBody(heroBody, "Hero"));
        hero.EquipDefaults();
        monster.AttachBody(game_test::MakeFighterBody(monsterBody, "Monster1"));
        monster.SetDisplayName(WString(u"Rat"));
        // Comes after the bodies and the equipment, because Stats() sets every stat to zero before
        // it gives the numbers the tests expect.
        Stats(hero, 100, 50);
        Stats(monster, 80, 0);
        game->SetFighters(&hero, &monster);
        game->GetBoard().Init(game.get(), true, true, 6);
        // Comes last, when the fighters and the board the HUD reads from are in place.
        game->ShowHudFormByName("HUD_1");
    }
    static void Stats(FighterItem& fighter, int health, int mana)
    {
        // Clears the whole range first, so the element rows and bonuses start empty and a test
        // sees just what it sets itself.
        for (int stat = 0; stat < FighterItem::kStatCount; ++stat)
            fighter.SetStat(FighterItem::Stat(stat), 0);
        fighter.SetStat(FighterItem::kHealthBase, health);
        fighter.SetStat(FighterItem::kAttackBase, 100);
        fighter.SetStat(FighterItem::kShieldBase, 100);
        fighter.SetStat(FighterItem::kManaBase, mana);
        // The bases are set before the reset and the mana is added after it, which leaves the hero
        // with 50 of 50 and the monster with none.
        fighter.ResetForBattle(true);
        fighter.AddMana(mana);
    }

    World& GetWorld() { return *game->GetWorld(); }
    // Asked from the game at every use, since ShowHudFormByName() changes which form this is.
    Form* Hud() { return game->GetHudForm(); }
    Control* HudControl(const char* name) { return Hud()->FindControl(name); }
    // The cast isn't checked, so the name must belong to a Static on the HUD now shown.
    std::string TextOf(const char* name) { return Narrow(static_cast<Static*>(HudControl(name))->GetText()); }
    // The live items of an effect, newest first.
    std::vector<WorldItem*> Effects(const char* name)
    {
        std::vector<WorldItem*> found;
        // Items without a definition are passed over before their name is read. The pointers
        // returned are good until the items are removed from the world.
        for (WorldItem* item = GetWorld().GetFirstItem(0); item != nullptr; item = item->GetNext(0))
            if (item->GetDefinition() != nullptr && item->GetDefinition()->name == name)
                found.push_back(item);
        return found;
    }
    size_t Count(const char* name) { return Effects(name).size(); }
    void RemoveAllEffects()
    {
        // Effects() returns a list of its own, so removing items doesn't disturb the walk through
        // the world that found them.
        for (const char* name : kEffects)
            for (WorldItem* item : Effects(name))
                GetWorld().RemoveItem(item);
    }
    std::string CurrentForm() { return engine_test::CurrentFormName(*game); }
    std::string HintText()
    {
        Form* form = game->GetCurrentForm();
        // With no form open, or one without a "HintText", the result is an empty string, so a test
        // can compare it without checking the form first.
        Control* text = form != nullptr ? form->FindControl("HintText") : nullptr;
        return text != nullptr ? Narrow(static_cast<Static*>(text)->GetText()) : "";
    }
    static std::string Narrow(const WString& text)
    {
        std::string out;
        // Cuts every character down to one char, which keeps plain ASCII as it is; texts to be
        // compared should hold nothing else.
        for (int i = 0; i < text.GetLength(); ++i)
            out += char(text.c_str()[i]);
        return out;
    }

    // Declared before the fighters, so it is destroyed after them. It was given their addresses in
    // SetFighters(), which is why they are members and not locals of Start().
    std::unique_ptr<HudGame> game;
    TestHero hero;
    FighterItem monster;
    fighter_test::FakeBody* heroBody = nullptr;
    fighter_test::FakeBody* monsterBody = nullptr;
};

} // namespace hud_test

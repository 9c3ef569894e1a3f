/*
 * Builds a small game out of definition text and gives the town tests helpers to read its forms.
 * Levels(), Forms(), WorldDef() and kStrings are written to disk by the TownFixture constructor,
 * and SetUp then initialises a TownGame on them and gives it a hero. After that a test picks a
 * level with UseLevel, shows a form with Hud and reads controls by name. The two icon tables are
 * shared by the text that lays out the frames and the helpers that turn a frame back into a name,
 * so a shown picture is recognised by its rectangle.
 */
#pragma once
// The screens between battles in a test: a game object initialised over the
// null devices from a small Game.def (the common level's accessories, the
// barber's offer, two chapters of monsters) and a World.def whose monster
// icons are frames of one picture, each 32 pixels right of the last. The
// hero is made by hand on a scripted body; the level the screens read is
// named by the test.

#include "FighterTestUtil.h"
#include "forms/Button.h"
#include "forms/Form.h"
#include "forms/Static.h"
#include "game/GameApp.h"
#include "game/GameRecords.h"
#include "game/HeroItem.h"
#include "tests/engine/EngineFixture.h"
#include "tests/media/PictureTestUtil.h"
#include "world/ObjectItemDef.h"
#include "world/World.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace town_test
{

using namespace engine_test;

// Chapter 1 has five monsters, chapter 2 three.
constexpr int kChapterOneMonsters = 5;
// Both counts must agree with the Monster entries of Chapter1 and Chapter2 in Levels() and with
// the icon names below.
constexpr int kChapterTwoMonsters = 3;

// The place in this table sets the frame's left edge, 32 pixels per entry: MonsterIcon2_1 is entry
// 5 and starts at 160. WorldDef() and Icon() both go by it, so entries can be added or moved here
// without touching either.
inline const char* const kIconNames[] = {"MonsterIcon1_1", "MonsterIcon1_2", "MonsterIcon1_3",
                                         "MonsterIcon1_4", "MonsterIcon1_5", "MonsterIcon2_1",
                                         "MonsterIcon2_2", "MonsterIcon2_3", "MonsterIconUnknown"};

// The same scheme with 64 pixels per entry, giving left edges 0, 64 and 128.
inline const char* const kHairIconNames[] = {"HeroAccessory1Icon", "HeroAccessory12Icon", "HeroAccessory13Icon"};

// Some gaps are on purpose: accessories 98 and 99 appear in the barber's offers but are defined
// nowhere, and accessory 1 has no price. The uneven spaces in "1, 12,99,13" make the reader of the
// list cope with both spellings.
inline std::string Levels()
{
    return "LevelCommon {\n"
           " HeroDefaultHair = \"HeroAccessory1\" HeroDefaultOutfit = \"HeroAccessory2\"\n"
           " HeroAccessory1Type = \"Hair\" HeroAccessory2Type = \"Outfit\"\n"
           " HeroAccessory12Type = \"Hair\" HeroAccessory12Price = 100\n"
           " HeroAccessory13Type = \"Hair\" HeroAccessory13Price = 30 HeroAccessory13PlusHealth = 12\n"
           " HeroAccessory20Type = \"Outfit\" HeroAccessory21Type = \"Outfit\"\n"
           " HeroNewHair1 = \"HeroAccessory1\" HeroNewHair2 = \"HeroAccessory12\" HeroNewHair3 = "
           "\"HeroAccessory13\"\n"
           " HeroNewOutfit1 = \"HeroAccessory2\" HeroNewOutfit2 = \"HeroAccessory20\"\n"
           " HeroNewOutfit3 = \"HeroAccessory21\"\n"
           " HeroNextLevelXPBase = 100 HeroNextLevelXPMultiplier = 0\n"
           "}\n"
           "Barber { BarberItems1 = \"1, 12,99,13\" BarberItems2 = \"98\" }\n"
           "Arena { }\n"
           "ArenaFight { }\n"
           "Chapter1 { Monster1 = \"A\" Monster2 = \"B\" Monster3 = \"C\" Monster4 = \"D\" Monster5 = \"E\" "
           "}\n"
           "Chapter2 { Monster1 = \"F\" Monster2 = \"G\" Monster3 = \"H\" }\n";
}

// The trailing space lets the pieces be joined without a separator; ButtonText does the same.
inline std::string StaticText(const std::string& name)
{
    return "Static " + name + " { Size = 10x10 } ";
}
inline std::string ButtonText(const std::string& name)
{
    return "Button " + name + " { Size = 10x10 } ";
}

inline std::string Forms()
{
    std::string town = "MainMenu { Size = 800x600 Controls { ";
    for (int n = 1; n <= 8; ++n)
    {
        const std::string i = std::to_string(n);
        town += StaticText("Bk" + i) + ButtonText("Shop" + i) + StaticText("Shop" + i + "Text") +
                ButtonText("Barber" + i) + StaticText("Barber" + i + "Text") + ButtonText("Map" + i) +
                StaticText("Map" + i + "Text");
    }
    town += StaticText("ArenaLock") + ButtonText("Arena") + StaticText("ShopLock") +
            StaticText("BarberLock") + StaticText("PlayQuestText") + ButtonText("PlayQuest") +
            StaticText("Hero") + "} }\n";

    // Cities 1 to 8 with three dots each, but city 3 lacks its active dot.
    std::string map = "Map { Size = 800x600 Controls { ";
    // The same map with the button of city 4 left out and all its dots in place.
    std::string gap = "MapGap { Size = 800x600 Controls { ";
    for (int n = 1; n <= 8; ++n)
    {
        const std::string i = std::to_string(n);
        map += ButtonText("City" + i);
        if (n != 4)
            gap += ButtonText("City" + i);
        for (int m = 1; m <= 3; ++m)
        {
            const std::string dot = i + "_" + std::to_string(m);
            // City 3 gets its plain dots but no "A" partners, the case in which an update has
            // nothing to switch to.
            map += StaticText(dot) + (n == 3 ? "" : StaticText(dot + "A"));
            gap += StaticText(dot) + StaticText(dot + "A");
        }
    }
    map += "} }\n";
    gap += "} }\n";

    std::string barber = "Barber { Size = 800x600 Controls { " + StaticText("HairStyle") +
                         StaticText("SkinTone") + StaticText("HairPrice") + ButtonText("SelectHairStyleL") +
                         ButtonText("SelectHairStyleR") + ButtonText("SelectSkinToneL") +
                         ButtonText("SelectSkinToneR") + ButtonText("BuyHairStyle") + "} }\n";

    std::string hero = "CreatePlayer { Size = 400x300 Controls { ";
    for (const char* name :
         {"SelectHairStyleL", "SelectHairStyleR", "SelectOutfitL", "SelectOutfitR", "SelectSkinL",
          "SelectSkinR", "DifficultyNormal", "DifficultyHeroic", "Male", "Femail", "Done"})
        hero += ButtonText(name);
    hero += "} }\n";

    std::string arena = "Arena { Size = 800x600 Controls { ";
    for (int slot = 1; slot <= 11; ++slot)
        arena += StaticText("MonsterIcon" + std::to_string(slot));
    // The thumb is a button inside the slider, and its action is the same "SelectMonster" the
    // arena test passes to OnArenaCommand by hand.
    arena += ButtonText("SelectMonsterL") + ButtonText("SelectMonsterR") +
             "Slider ChooseMonster { Position = (0, 100) Size = 224x32 Controls { Button ChooseMonsterThumb "
             "{ Size = 24x32 TopMargin = 0 LeftMargin = 0 Action = \"SelectMonster\" } } } } }\n";

    std::string sheet = "HeroInventory { Size = 800x600 Controls { ";
    for (const char* name : {"Name", "Chapter", "Level", "XP", "Gold", "Gold_1", "HealthVal", "AttackVal",
                             "ShieldVal", "ManaVal", "FireA", "IceA", "PoisonA", "FireR", "IceR", "PoisonR"})
        sheet += StaticText(name);
    sheet += "} }\n";
    return town + map + gap + barber + hero + arena + sheet;
}

inline std::string WorldDef()
{
    std::string text = "TextureAnimations {\n";
    int left = 0;
    for (const char* name : kIconNames)
    {
        // A frame is written as its left and top edge, then its width and height.
        text += std::string(name) + " { Texture = \"ArenaIcons\" Frames { ( " + std::to_string(left) +
                " , 0 ) x ( 32 , 32 ) } }\n";
        left += 32;
    }
    // The barber's hair pictures, 64 pixels apart on the row below.
    left = 0;
    for (const char* name : kHairIconNames)
    {
        text += std::string(name) + " { Texture = \"ArenaIcons\" Frames { ( " + std::to_string(left) +
                " , 32 ) x ( 64 , 64 ) } }\n";
        left += 64;
    }
    return text + "}\n";
}

// The texts the town tests expect on the quest button; changing one here means changing the tests.
inline const char* const kStrings = "START_QUEST { ENU = \"Start\" }\n"
                                    "CONTINUE_QUEST { ENU = \"Continue\" }\n"
                                    "QUEST_COMPLETE { ENU = \"Complete\" }\n";

// A game whose level set and level name are the test's choice.
class TownGame : public GameApp
{
  public:
    // The backends are taken by value and moved on, so the caller hands them over.
    explicit TownGame(EngineBackends backends) : GameApp(std::move(backends)) {}

    const PropertySet* GetLevelSet() override { return level; }
    // Before a level is chosen the name is empty, so it can be asked for at any time.
    String GetLevelName() override { return level != nullptr ? level->GetName() : String(); }

    // Borrowed, not owned, and null until UseLevel sets it.
    const PropertySet* level = nullptr;
};

// Each test gets a game and a hero of its own. The fixture owns both, while the game holds a plain
// pointer to the hero, which decides the order of the destructor's steps.
class TownFixture : public ::testing::Test, public EngineFixture
{
  protected:
    // The files have to exist before SetUp calls Init, which is why they are written in the
    // constructor.
    TownFixture() : EngineFixture(MakeGameDef(Levels(), Forms()))
    {
        WriteAll(root / "Defs/World.def", WorldDef());
        WriteAll(root / "Languages/Strings.def", kStrings);
        fs::create_directories(root / "Textures");
        // Nine icons of 32 pixels need 288 of the 512. All pixels are the same grey, so the tests
        // tell icons apart by their rectangles and not by their colours.
        picture_test::WritePng(root / "Textures/ArenaIcons.dds", std::vector<uint32_t>(512 * 32, 0x808080u),
                               512, 32);
    }
    ~TownFixture() override
    {
        // The game lets go of the hero and is destroyed while the hero still exists. Left to the
        // members alone the order would be the reverse, as hero is declared last and so destroyed
        // first. The game is already null here if a test class has reset it in its own TearDown.
        if (game != nullptr)
            game->SetFighters(nullptr, nullptr);
        game.reset();
    }

    void SetUp() override
    {
        game = std::make_unique<TownGame>(MatchingBackends());
        ASSERT_TRUE(game->Init(window));
        // The arena's monsters: fighters without a mesh.
        auto* monster = new ObjectItemDef();
        // This is the name the arena test's records give as their definition; without it there
        // would be nothing to make an opponent from.
        monster->name = "Monster1";
        monster->className = "FighterItem";
        game->GetWorld()->AddDefinition(WorldDefType::Object, monster);
        hero = std::make_unique<HeroItem>();
        // The body comes first, then the defaults, which put on accessory 1 as hair and accessory
        // 2 as outfit.
        hero->AttachBody(std::make_unique<fighter_test::FakeBody>());
        hero->EquipDefaults();
        game->SetFighters(hero.get(), nullptr);
    }

    // Sets the pointer the game's two overrides return, and nothing else: forms and counters stay
    // as they are. It needs the game from SetUp. An unknown name fails the test, but the assertion
    // leaves this function only, not the caller.
    void UseLevel(const char* name)
    {
        game->level = game->FindLevel(name);
        ASSERT_NE(game->level, nullptr) << name;
    }
    // Shows the form and returns what the game then holds as its HUD form. A null is recorded as a
    // failure and still returned, since the helpers below accept it.
    Form* Hud(const char* name)
    {
        game->ShowHudFormByName(name);
        Form* form = game->GetHudForm();
        EXPECT_NE(form, nullptr) << name;
        return form;
    }

    // A null form or a missing control is recorded as a failure and gives null, so a test reports
    // the name and goes on instead of crashing. The helpers below rely on this and each check for
    // null.
    static Control* Find(Form* form, const std::string& name)
    {
        Control* control = form != nullptr ? form->FindControl(name.c_str()) : nullptr;
        EXPECT_NE(control, nullptr) << name;
        return control;
    }
    // False means hidden or missing; the missing case has already failed in Find, so an expected
    // false cannot pass on a misspelt name. Disabled works the same way.
    static bool Visible(Form* form, const std::string& name)
    {
        Control* control = Find(form, name);
        return control != nullptr && control->IsVisible();
    }
    static bool Disabled(Form* form, const std::string& name)
    {
        Control* control = Find(form, name);
        return control != nullptr && control->IsDisabled();
    }
    static std::string Text(Form* form, const std::string& name)
    {
        auto* control = dynamic_cast<Static*>(Find(form, name));
        // The temporary String lives until the result has been copied into the returned
        // std::string, so the pointer is still good when it is read. "?" stands for a control that
        // is missing or not a Static.
        return control != nullptr ? String(control->GetText()).c_str() : "?";
    }
    static std::string Texture(Form* form, const std::string& name)
    {
        auto* control = dynamic_cast<Static*>(Find(form, name));
        return control != nullptr ? control->GetTextureName().c_str() : "?";
    }
    // The monster icon a slot shows, by its picture's left edge; "-" when hidden.
    static std::string Icon(Form* form, int slot)
    {
        auto* control = dynamic_cast<Static*>(Find(form, "MonsterIcon" + std::to_string(slot)));
        if (control == nullptr || !control->IsVisible())
            return "-";
        // A left edge of 160 gives 5, MonsterIcon2_1, and 256 gives 8, the unknown monster. An
        // edge past the table gives "?", which matches no expected name.
        const int index = int(control->GetTextureTopLeft().x) / 32;
        return index >= 0 && index < int(std::size(kIconNames)) ? kIconNames[index] : "?";
    }

    std::unique_ptr<TownGame> game;
    std::unique_ptr<HeroItem> hero;
};

} // namespace town_test

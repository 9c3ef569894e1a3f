// The screens between the battles as the build ships them: every control the
// game looks up on the town, the map, the shop, the barber, the hero's page,
// the arena, the new-hero and hero forms, the arena's HUD and results and the
// story; the pictures they name exist; no picture the game releases when a
// form closes is shared by a HUD and a form shown over it; and the texts the
// game asks for are written.

#include "forms/Button.h"
#include "forms/Static.h"
#include "tests/game/ShippedFormsUtil.h"
#include "tests/media/PictureTestUtil.h"
#include "tests/world/GlProgramFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{

using world_test::ProgramFolder;

// Expands a printf pattern that must hold exactly one %d, since n is the only argument passed:
// Numbered("Shop%dText", 3) gives "Shop3Text". The tests build the names of numbered controls,
// actions and picture files with it.
std::string Numbered(const char* pattern, int n)
{
    // snprintf cuts the result to 63 characters plus the terminator, so a longer pattern would
    // give a shortened name that no lookup finds, not an overrun. The names built here are far
    // shorter.
    char text[64];
    std::snprintf(text, sizeof text, pattern, n);
    return text;
}

// Fixture for the checks on names, actions, pictures and texts. The base SetUp reads Game.def into
// shipped anew for each test, and a fatal failure there keeps the test body from running. The two
// helpers report every wrong name of a form in one run, because their per-name checks are not
// fatal.
class ShippedScreensTest : public shipped_test::ShippedFormsTest
{
  protected:
    // Each name a control of the form.
    void ExpectControls(const std::string& form, const std::vector<std::string>& names)
    {
        // Puts the form's name into every failure below, as the messages themselves give only the
        // control.
        SCOPED_TRACE(form);
        // An unknown form stops the helper here with one failure in place of one for each name.
        // The ASSERT returns from this helper only, and the calling test goes on to its next
        // statement.
        ASSERT_EQ(shipped.forms.count(form), 1u);
        for (const std::string& name : names)
            EXPECT_TRUE(shipped.Has(form, name)) << name;
    }
    // Each pair a button of the form and its action.
    void ExpectActions(const std::string& form, const std::vector<std::pair<std::string, std::string>>& buttons)
    {
        SCOPED_TRACE(form);
        // Action gives "(no button)" when the control is absent or is not a Button, so this one
        // comparison covers presence, type and action. No separate Has check is needed.
        for (const auto& [name, action] : buttons)
            EXPECT_EQ(shipped.Action(form, name), action) << name;
    }
};

// The fifteen value fields shared by the shop, the barber, the hero's page and SelectPlayer. A
// name added here is at once required on all four forms.
const std::vector<std::string> kHeroSheet = {"Name", "Chapter", "Level", "XP", "Gold", "HealthVal", "AttackVal",
                                             "ShieldVal", "ManaVal", "FireA", "IceA", "PoisonA", "FireR", "IceR",
                                             "PoisonR"};

// The four magic slots, each with its mana and its disabled look.
void ExpectMagicSlots(const shipped_test::ShippedForms& shipped, const std::string& form)
{
    // A free function has no access to the fixture's members, so the forms come in as a parameter
    // and each message carries the form's name itself.
    for (int slot = 1; slot <= 4; ++slot)
    {
        // Slot 2 needs a button "HeroMagic2" whose action is also "HeroMagic2", and the controls
        // "HeroMagic2Mana" and "HeroMagic2Disabled".
        const std::string magic = Numbered("HeroMagic%d", slot);
        EXPECT_EQ(shipped.Action(form, magic), magic) << form;
        EXPECT_TRUE(shipped.Has(form, magic + "Mana")) << form << " " << magic;
        EXPECT_TRUE(shipped.Has(form, magic + "Disabled")) << form << " " << magic;
    }
}

TEST_F(ShippedScreensTest, TheTownHasEveryCitysPlacesAndTheFrameworksMenu)
{
    std::vector<std::string> names = {"ShopLock", "BarberLock", "ArenaLock", "PlayQuestText", "Version", "Welcome",
                                      "NotYou", "Hero", "Sound", "Sound1"};
    // Each n adds four names, for n = 1 "Bk1", "Shop1Text", "Barber1Text" and "Map1Text". With the
    // ten above, 42 controls are looked up.
    for (int n = 1; n <= 8; ++n)
        for (const char* pattern : {"Bk%d", "Shop%dText", "Barber%dText", "Map%dText"})
            names.push_back(Numbered(pattern, n));
    ExpectControls("MainMenu", names);
    // The first string is the control's name and the second its action. They may differ: both
    // sound buttons post "Mute".
    std::vector<std::pair<std::string, std::string>> buttons = {
        {"Arena", "Arena"},       {"PlayQuest", "PlayQuest"},     {"Sound", "Mute"},
        {"Sound1", "Mute"},       {"SelectPlayer", "SelectPlayer"}, {"Options", "Options"},
        {"HowToPlay", "HowToPlay"}, {"HighScores", "HighScores"},   {"Credits", "Credits"},
        {"Exit", "Exit"},         {"HeroInventory", "HeroInventory"}};
    for (int n = 1; n <= 8; ++n)
    {
        // All eight shop buttons post the same action, as do the barbers and the maps, so the
        // action does not tell which city was clicked. Only the control's name carries the number.
        buttons.emplace_back(Numbered("Shop%d", n), "ShopInventory");
        buttons.emplace_back(Numbered("Barber%d", n), "Barber");
        buttons.emplace_back(Numbered("Map%d", n), "Map");
        // Only the first city's places show until the game picks the city.
        EXPECT_EQ(shipped.Find("MainMenu", Numbered("Bk%d", n))->IsVisible(), n == 1) << n;
    }
    ExpectActions("MainMenu", buttons);
    // The hero's portrait is drawn into a picture of its own.
    const auto* hero = dynamic_cast<const Static*>(shipped.Find("MainMenu", "Hero"));
    // Fatal, because the lines below read through the pointer. The cast also gives null when
    // "Hero" exists but is not a Static.
    ASSERT_NE(hero, nullptr);
    // The std::string makes EXPECT_EQ compare the characters; two bare C strings would be compared
    // by address. The name in angle brackets stands for no file, and the picture test below skips
    // it for that reason.
    EXPECT_EQ(std::string(hero->GetTextureName().c_str()), "<RenderTexture>");
    // The part of the texture that is shown must have a positive width; equal left and right edges
    // would fail.
    EXPECT_GT(hero->GetTextureBottomRight().x, hero->GetTextureTopLeft().x);
    // One city stands as a sample for the numbering: background 3 must use picture 3.
    EXPECT_EQ(std::string(dynamic_cast<const Static*>(shipped.Find("MainMenu", "Bk3"))->GetTextureName().c_str()),
              "MainMenu3.jpg");
}

TEST_F(ShippedScreensTest, TheMapHasEightCitiesAndTheDotsOfTheirMonsters)
{
    // The chapters' monster counts: two in the first, three in the others.
    const int dots[8] = {2, 3, 3, 3, 3, 3, 3, 3};
    // Adds up to 2 + 7 * 3 = 23 monsters with two dots each, so 46 dots are looked for. The array
    // counts from 0 and the cities from 1, hence dots[n - 1].
    for (int n = 1; n <= 8; ++n)
    {
        EXPECT_EQ(shipped.Action("Map", Numbered("City%d", n)), Numbered("City%d", n));
        for (int m = 1; m <= dots[n - 1]; ++m)
        {
            // City 1 and monster 2 give "1_2", and the loop below also asks for "1_2A". Both must
            // start hidden.
            const std::string done = std::to_string(n) + "_" + std::to_string(m);
            for (const std::string& dot : {done, done + "A"})
            {
                // Fatal, since the next line calls through the pointer that Find returns, which is
                // null for a missing dot.
                ASSERT_TRUE(shipped.Has("Map", dot)) << dot;
                EXPECT_FALSE(shipped.Find("Map", dot)->IsVisible()) << dot;
            }
        }
    }
    EXPECT_EQ(shipped.Action("Map", "MainMenu"), "MainMenu");
}

TEST_F(ShippedScreensTest, TheShopTheBarberAndTheHerosPageShowTheHeroSheetAndItsGrid)
{
    // A copy, so the names added below do not reach SelectPlayer, which is checked against the
    // bare sheet. Fifteen sheet fields, four more controls and nine slots with three names each
    // make 46. The empty suffix gives the slot itself, as in "Hair", "HairBk" and "HairStar".
    std::vector<std::string> page = kHeroSheet;
    for (const char* name : {"Gold_1", "Hero", "HeroInventoryItems", "HeroInventoryItemIcon"})
        page.push_back(name);
    // The worn items, each with its frame and star.
    for (const char* slot : {"Hair", "Outfit", "Gloves", "Boots", "Weapon", "Shield", "Helmet", "Ring", "Amulet"})
        for (const char* suffix : {"", "Bk", "Star"})
            page.push_back(std::string(slot) + suffix);
    for (const char* form : {"ShopInventory", "Barber", "HeroInventory"})
    {
        ExpectControls(form, page);
        ExpectMagicSlots(shipped, form);
        // The grids' item pictures are copies of a template that stays hidden.
        EXPECT_FALSE(shipped.Find(form, "HeroInventoryItemIcon")->IsVisible()) << form;
    }
    ExpectControls("ShopInventory", {"ShopInventoryItems"});
    // "ShopInventoryItems" is used twice: as the name of a control, checked above, and as the
    // action of the ShopStock button. Renaming one does not rename the other.
    ExpectActions("ShopInventory", {{"ShopStock", "ShopInventoryItems"},
                                    {"SoldInventoryItems", "SoldInventoryItems"},
                                    {"ContinueSaveGame", "ContinueSaveGame"}});
    ExpectControls("Barber", {"HairStyle", "SkinTone", "HairPrice"});
    // The buy button is one whose name and action differ: "BuyHairStyle" posts "BuyStyle".
    ExpectActions("Barber", {{"SelectHairStyleL", "SelectHairStyleL"},
                             {"SelectHairStyleR", "SelectHairStyleR"},
                             {"SelectSkinToneL", "SelectSkinToneL"},
                             {"SelectSkinToneR", "SelectSkinToneR"},
                             {"BuyHairStyle", "BuyStyle"},
                             {"ContinueSaveGame", "ContinueSaveGame"}});
    // Collects fifteen names, "VictoryMedal1" to "VictoryMedal8" and "Statistic1N" to
    // "Statistic7N", for a single check of the form.
    std::vector<std::string> medals;
    for (int n = 1; n <= 8; ++n)
        medals.push_back(Numbered("VictoryMedal%d", n));
    for (int n = 1; n <= 7; ++n)
        medals.push_back(Numbered("Statistic%dN", n));
    ExpectControls("HeroInventory", medals);
    ExpectActions("HeroInventory", {{"MainMenu", "MainMenu"}});
}

TEST_F(ShippedScreensTest, TheArenaChoosesAmongElevenMonstersWithArrowsAndASlider)
{
    std::vector<std::string> names = {"Monster",       "OpponentName",   "OpponentLevel", "OpponentLifeNum",
                                      "OpponentGold",  "OpponentXP",     "OpponentShield", "OpponentAttack"};
    for (int slot = 1; slot <= 11; ++slot)
        names.push_back(Numbered("MonsterIcon%d", slot));
    ExpectControls("Arena", names);
    ExpectActions("Arena", {{"SelectMonsterL", "SelectMonsterL"},
                            {"SelectMonsterR", "SelectMonsterR"},
                            {"ArenaFight", "ArenaFight"},
                            {"MainMenu", "MainMenu"}});
    // The slider's thumb posts the chooser's command.
    const Control* slider = shipped.Find("Arena", "ChooseMonster");
    // The fatal checks build on one another: the slider must exist before it is asked its kind,
    // and must have one child before GetChild(0) is called.
    ASSERT_NE(slider, nullptr);
    ASSERT_TRUE(slider->IsSlider());
    ASSERT_EQ(slider->GetChildCount(), 1);
    // Null when the slider's only child is some other kind of control, so the check after it tests
    // the type too.
    const auto* thumb = dynamic_cast<const Button*>(slider->GetChild(0));
    ASSERT_NE(thumb, nullptr);
    // The thumb's action has no L or R at its end, which keeps it apart from the two arrows'
    // actions.
    EXPECT_EQ(std::string(thumb->GetAction().c_str()), "SelectMonster");
}

TEST_F(ShippedScreensTest, BothBattleHudsHoldTheOpponentsElementRowsAndTheSoundButtons)
{
    for (const char* hud : {"HUD_1", "HUD_ARENA"})
    {
        // Built afresh for each HUD, so both are held to the same list of 27 names: these seven
        // and ten for each of the two rows.
        std::vector<std::string> names = {"ChapterText", "HeroTurn", "OpponentTurn", "HeroXPArea", "HeroSuperAttackNum",
                                          "HeroSuperShieldNum", "OpponentExtra"};
        for (int row = 1; row <= 2; ++row)
        {
            names.push_back(Numbered("OpponentExtra%dNum", row));
            for (const char* element : {"Fire", "Ice", "Poison"})
            {
                // Row 1 and "Fire" give "OpponentExtra1FireIcon", then "OpponentExtra1FireAttack"
                // and "OpponentExtra1FireDefense".
                names.push_back(Numbered("OpponentExtra%d", row) + element + "Icon");
                for (const char* kind : {"Attack", "Defense"})
                    names.push_back(Numbered("OpponentExtra%d", row) + element + kind);
            }
        }
        ExpectControls(hud, names);
        ExpectMagicSlots(shipped, hud);
        ExpectActions(hud, {{"Sound", "Mute"}, {"Sound1", "Mute"}});
        // The rows show only when the opponent has such a value.
        const Control* extra = shipped.Find(hud, "OpponentExtra");
        ASSERT_NE(extra, nullptr);
        EXPECT_TRUE(extra->IsGroup());
        // Looks at the group's direct children only. The group's own visibility is not tested.
        for (int i = 0; i < extra->GetChildCount(); ++i)
            EXPECT_FALSE(extra->GetChild(i)->IsVisible()) << hud << " " << extra->GetChild(i)->GetName().c_str();
    }
}

TEST_F(ShippedScreensTest, TheArenasResultsAndTheOtherEndingsLeadOn)
{
    for (const char* form : {"ArenaVictory", "ArenaDefeat"})
    {
        ExpectControls(form, {"XP_N", "Gold_N", "BonusXP_N", "BonusGold_N", "TotalXP_N", "TotalGold_N", "NEXT_MONSTER"});
        ExpectActions(form, {{"Continue", "Continue"}, {"MainMenu", "MainMenu"}});
    }
    ExpectControls("Defeat", {"TIPSText1", "TIPSText2"});
    ExpectActions("GameWin", {{"Credits", "Credits"}, {"MainMenu", "MainMenu"}});
    ExpectActions("Credits", {{"MainMenu", "MainMenu"}});
    ExpectActions("HowToPlay", {{"MainMenu", "MainMenu"}});
    for (const char* story : {"StoryChapter1", "StoryChapter2"})
    {
        ExpectControls(story, {"DialogText1"});
        ExpectActions(story, {{"PlayQuest", "PlayQuest"}});
    }
}

TEST_F(ShippedScreensTest, TheNewHeroAndHeroFormsOfferTheLooksAndTheSheet)
{
    ExpectControls("CreatePlayer", {"PlayerName", "Cursor", "Hero"});
    // Names and actions are compared letter for letter, "Femail" included, so a change of spelling
    // has to be made in the content and here together.
    ExpectActions("CreatePlayer", {{"SelectHairStyleL", "SelectHairStyleL"},
                                   {"SelectHairStyleR", "SelectHairStyleR"},
                                   {"SelectOutfitL", "SelectOutfitL"},
                                   {"SelectOutfitR", "SelectOutfitR"},
                                   {"SelectSkinL", "SelectSkinL"},
                                   {"SelectSkinR", "SelectSkinR"},
                                   {"DifficultyNormal", "DifficultyNormal"},
                                   {"DifficultyHeroic", "DifficultyHeroic"},
                                   {"Male", "Male"},
                                   {"Femail", "Femail"},
                                   {"Done", "Done"},
                                   {"Cancel", "Cancel"}});
    ExpectControls("SelectPlayer", kHeroSheet);
    ExpectMagicSlots(shipped, "SelectPlayer");
    // Here the actions are shorter than the names: "SelectHeroPrev" posts just "Prev".
    ExpectActions("SelectPlayer", {{"SelectHeroPrev", "Prev"}, {"SelectHeroNext", "Next"}});
    ExpectActions("Menu", {{"Continue", "Continue"}, {"MainMenu", "MainMenu"}, {"Exit", "Exit"}});
}

// Pictures whose names carry no extension are the cache's default, ".dds".
std::string PictureFile(const std::string& name)
{
    // "FormVictory" becomes "FormVictory.dds", while "FormMap.jpg" stays as it is. A dot anywhere
    // in the name counts as an extension.
    return name.find('.') == std::string::npos ? name + ".dds" : name;
}

TEST_F(ShippedScreensTest, EveryPictureAFormNamesIsInTheProgramFolder)
{
    // Gathers every missing file before judging, so the walk over the forms is not cut short by
    // the first one.
    std::set<std::string> missing;
    for (const auto& [form, controls] : shipped.forms)
        for (const auto& [name, control] : controls)
        {
            // Only controls that are a Static, or derive from it, name a picture here. An empty
            // name and the render texture have no file to look for and are passed over.
            const auto* picture = dynamic_cast<const Static*>(control);
            if (picture == nullptr || picture->GetTextureName().IsEmpty() ||
                picture->GetTextureName() == String("<RenderTexture>"))
                continue;
            const std::string file = PictureFile(picture->GetTextureName().c_str());
            if (!fs::exists(ProgramFolder() / "Textures" / file))
                missing.insert(form + "." + name + ": " + file);
        }
    // The message is evaluated only when the check fails, so begin() is never dereferenced on an
    // empty set. It shows the first entry in sorted order, in the form "Form.Control: file".
    EXPECT_TRUE(missing.empty()) << *missing.begin();
    // The town's backgrounds and their alphas, and the barber's skin tones.
    for (int n = 1; n <= 8; ++n)
        for (const char* pattern : {"MainMenu%d.jpg", "MainMenuA%d.dds"})
            EXPECT_TRUE(fs::exists(ProgramFolder() / "Textures" / Numbered(pattern, n))) << Numbered(pattern, n);
    for (const char* swatch :
         {"HeroSkin4Icon.dds", "HeroSkinIcon.dds", "HeroSkin1Icon.dds", "HeroSkin3Icon.dds", "HeroSkin2Icon.dds"})
        EXPECT_TRUE(fs::exists(ProgramFolder() / "Textures" / swatch)) << swatch;
}

TEST_F(ShippedScreensTest, NoReleasedPictureIsSharedByAHudAndAFormOverIt)
{
    // Closing one of these forms drops the named pictures from the cache,
    // under any other form still drawing them.
    const std::set<std::string> released = {
        "HUDBackground", "FormGameWin.jpg", "FormVictory", "FormVictoryBoss", "FormOptionMenu.jpg",
        "FormNewSelectHero.jpg", "FormWindow.jpg", "FormCredits.dds", "FormMap.jpg", "MapCity.dds",
        "MapCityOver.dds", "MapCityColor.dds", "FormInventory.jpg", "FormHowToPlay.jpg", "FormHtpIcons2.dds",
        "FormHtpIcons.dds", "MainMenuBk.jpg", "MainMenuButtonBk.jpg", "MainMenuButtons.dds", "FormDialog.jpg",
        "FormDialogImage.dds", "FormDialogSity.dds", "FormArena.jpg", "MainMenu1.jpg", "MainMenu2.jpg",
        "MainMenu3.jpg", "MainMenu4.jpg", "MainMenu5.jpg", "MainMenu6.jpg", "MainMenu7.jpg", "MainMenu8.jpg"};
    // Forms listed here count as the lower layer, and every form not listed is treated as one that
    // may open over any of them. A new HUD has to be added, or its pictures are compared as a
    // covering form's.
    const std::set<std::string> huds = {"MainMenu", "Map", "ShopInventory", "Barber", "HeroInventory", "Arena",
                                        "Credits", "HUD_1", "HUD_ARENA"};
    // Gives the released pictures that a form's controls name, each once however many controls use
    // it. The lookup with [] inserts an empty entry for an unknown form, so the map cannot be
    // const here.
    const auto pictures = [&](const std::string& form)
    {
        std::set<std::string> out;
        for (const auto& [name, control] : shipped.forms[form])
            if (const auto* picture = dynamic_cast<const Static*>(control))
                if (released.count(picture->GetTextureName().c_str()) != 0)
                    out.insert(picture->GetTextureName().c_str());
        return out;
    };
    // The union over all HUDs, so a covering form is compared with every HUD and not just the one
    // it usually opens over.
    std::set<std::string> onHuds;
    for (const std::string& hud : huds)
        for (const std::string& picture : pictures(hud))
            onHuds.insert(picture);
    for (const auto& [form, controls] : shipped.forms)
    {
        // Without this a HUD would be found sharing pictures with itself, as its own are already
        // in onHuds. Two HUDs may use the same picture.
        if (huds.count(form) != 0)
            continue;
        for (const std::string& picture : pictures(form))
            EXPECT_EQ(onHuds.count(picture), 0u) << form << " shares " << picture << " with a HUD";
    }
}

// The keys of the string table: its top-level names.
std::set<std::string> StringKeys()
{
    // Reads the table as plain lines without parsing it. A line starting with a space or a brace
    // belongs to an entry's body; any other line that is not empty is taken whole as a key, so
    // keys must stand alone at the left edge.
    std::istringstream lines(picture_test::ReadBytes(ProgramFolder() / "Languages" / "Strings.def"));
    std::set<std::string> keys;
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && line[0] != ' ' && line[0] != '{' && line[0] != '}')
            keys.insert(line);
    return keys;
}

TEST_F(ShippedScreensTest, EveryTextAndTooltipTheScreensNameIsWritten)
{
    const std::set<std::string> keys = StringKeys();
    // With no keys every lookup below would fail by itself; stopping here leaves one clear
    // message.
    ASSERT_FALSE(keys.empty());
    for (const auto& [form, controls] : shipped.forms)
        for (const auto& [name, control] : controls)
        {
            // Any control may have a tooltip, so this is asked before the cast. A text key is
            // asked of Static controls only, and an empty key means there is nothing to look up.
            if (!control->GetTooltipKey().IsEmpty())
            {
                EXPECT_EQ(keys.count(control->GetTooltipKey().c_str()), 1u) << form << "." << name << " tooltip";
            }
            const auto* text = dynamic_cast<const Static*>(control);
            if (text != nullptr && !text->GetTextKey().IsEmpty())
            {
                EXPECT_EQ(keys.count(text->GetTextKey().c_str()), 1u) << form << "." << name;
            }
        }
    // The texts the game fills in by key, and the place hints the levels name.
    for (const char* key : {"START_QUEST", "CONTINUE_QUEST", "QUEST_COMPLETE", "DIALOG_1", "DIALOG_7", "HINT39",
                            "HINT_MAP_1", "HINT_MAP_2", "HINT_SHOP_1", "HINT_BARBER_1", "HINT_INVENTORY_1"})
        EXPECT_EQ(keys.count(key), 1u) << key;
}

} // namespace

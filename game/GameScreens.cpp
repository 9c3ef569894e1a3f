// The game's screens: keys, clicks, the forms it fills when they open and
// releases when they close, and the order in which a form command is matched.

#include "game/GameApp.h"

#include "common/directx/Texture.h"
#include "engine/ProcessTexts.h"
#include "forms/Button.h"
#include "forms/Form.h"
#include "game/HeroItem.h"
#include "game/InventoryGrid.h"
#include "platform/window/Messages.h"
#include "world/World.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace
{

// Windows key codes for letters equal their capital ASCII codes, so this matches the S key with or
// without Shift.
constexpr uint32_t kKeyS = 'S';

// The shop's grid with the view of its form, which lives as long as it does.
struct ShopViewHolder
{
    std::unique_ptr<InventoryFormView> shopView;
};

// The holder is the first base on purpose: bases are built in order and destroyed in reverse, so
// the view exists before InventoryGrid receives its pointer and outlives the grid.
class ShopGrid final : private ShopViewHolder, public InventoryGrid
{
  public:
    ShopGrid(Form& form, FighterHost& host, const GameTables* tables)
        : ShopViewHolder{std::make_unique<InventoryFormView>(form, host)},
          InventoryGrid(nullptr, tables, shopView.get())
    {
    }
};

// Null both when there is no hero and when the hero's inventory is not an InventoryGrid, so
// callers test the result before using it.
InventoryGrid* HeroGrid(HeroItem* hero)
{
    return hero != nullptr ? dynamic_cast<InventoryGrid*>(hero->GetInventory()) : nullptr;
}

// Accepts a null form, which lets callers pass GetHudForm() straight in.
bool HasControl(Form* form, const char* name)
{
    return form != nullptr && form->FindControl(name) != nullptr;
}

// The form must not be null here. A missing control or one that is not a button is skipped; the
// IsButton test has to come first because static_cast checks nothing.
void SetButtonChecked(Form* form, const char* name, bool on)
{
    Control* control = form->FindControl(name);
    if (control != nullptr && control->IsButton())
        static_cast<Button*>(control)->SetChecked(on);
}

bool IsHintForm(const String& name)
{
    return name == "HintForm1" || name == "HintForm2";
}

// The pictures a closed form lets go of.
struct FormTextures
{
    const char* form;
    // Entries with fewer than four names leave the rest null, and ReleaseFormTextures skips those.
    const char* textures[4];
};

// "FormBarber.jpg" and "FormShopSold.jpg" stay cached: no form lets them go.
const FormTextures kReleasedTextures[] = {
    {"Splash", {"FormSplash.jpg"}},
    {"SplashPortal", {"FormSplashPortal.jpg"}},
    {"SplashPortal2", {"FormSplashPortal2.jpg"}},
    {"Loading", {"FormLoading.jpg"}},
    {"HUD_1", {"HUDBackground"}},
    {"HUD_ARENA", {"HUDBackground"}},
    {"GameWin", {"FormGameWin.jpg"}},
    {"Victory", {"FormVictory"}},
    {"Defeat", {"FormVictory"}},
    {"ArenaVictory", {"FormVictory"}},
    {"ArenaDefeat", {"FormVictory"}},
    {"BossVictory", {"FormVictoryBoss"}},
    {"Menu", {"FormOptionMenu.jpg"}},
    {"SelectPlayer", {"FormNewSelectHero.jpg"}},
    {"CreatePlayer", {"FormNewSelectHero.jpg"}},
    {"DeletePlayer", {"FormWindow.jpg"}},
    {"CreatePlayerUnique", {"FormWindow.jpg"}},
    {"Options", {"FormOptionMenu.jpg"}},
    {"Credits", {"FormCredits.dds"}},
    {"Map", {"FormMap.jpg", "MapCity.dds", "MapCityOver.dds", "MapCityColor.dds"}},
    {"HeroInventory", {"FormInventory.jpg"}},
    {"Barber", {"FormInventory.jpg"}},
    {"ShopInventory", {"FormInventory.jpg"}},
    {"HowToPlay", {"FormHowToPlay.jpg", "FormHtpIcons2.dds", "FormHtpIcons.dds"}},
    {"Arena", {"FormArena.jpg"}},
};

const char* const kStoryTextures[] = {"FormDialog.jpg", "FormDialogImage.dds", "FormDialogSity.dds"};

// Covers the pictures of all eight towns, not just the one last shown: seven name formats for each
// city, plus the names that carry no city number.
void ReleaseMainMenuTextures(TextureManager& textures)
{
    for (const char* name : {"MainMenuBk.jpg", "MainMenuButtonBk.jpg", "MainMenuButtons.dds"})
        textures.Release(name);
    static const char* const kTownFormats[] = {"MainMenu%d.jpg", "MM%dBarber_1.dds", "MM%dBarber_2.dds",
                                               "MM%dMap_1.dds",  "MM%dMap_2.dds",    "MM%dShop_1.dds",
                                               "MM%dShop_2.dds"};
    for (int city = 1; city <= 8; ++city)
        for (const char* format : kTownFormats)
        {
            char name[32];
            // For city 3, "MM%dBarber_1.dds" becomes "MM3Barber_1.dds". That is 15 characters, the
            // longest of these names, so 32 bytes leave room.
            std::snprintf(name, sizeof name, format, city);
            textures.Release(name);
        }
    for (const char* name : {"MMArena_1.dds", "MMOnlineArena.dds", "MMOnlineArena_1.dds"})
        textures.Release(name);
}

// The main menu and the story chapters are handled before the table, the first because its names
// are generated, the second because they are matched by prefix. A form found in none of the three
// releases nothing.
void ReleaseFormTextures(TextureManager& textures, const String& formName)
{
    if (formName == "MainMenu")
    {
        ReleaseMainMenuTextures(textures);
        return;
    }
    if (formName.StartsWith("StoryChapter"))
    {
        for (const char* name : kStoryTextures)
            textures.Release(name);
        return;
    }
    for (const FormTextures& entry : kReleasedTextures)
        if (formName == entry.form)
            for (const char* name : entry.textures)
                if (name != nullptr)
                    textures.Release(name);
}

// The commands that leave for a screen of the town, and its level.
struct CommandLevel
{
    const char* command;
    const char* level;
};

// The command and the level share a name except for "ShopInventory", which opens the level "Shop".
const CommandLevel kTownLevels[] = {{"Map", "Map"},       {"ShopInventory", "Shop"},
                                    {"Barber", "Barber"}, {"HeroInventory", "HeroInventory"},
                                    {"Arena", "Arena"},   {"MainMenu", "MainMenu"}};

} // namespace

// "GameWin" is not in this list, so IsEscapeMenuBlocked and OnFormShown test for it separately.
bool GameApp::IsResultForm(const String& name)
{
    return name == "Victory" || name == "BossVictory" || name == "Defeat" || name == "ArenaVictory" ||
           name == "ArenaDefeat";
}

WString GameApp::FormatStatTime(int ms)
{
    char text[32];
    // Whole division drops part seconds: 3725000 ms gives 1 hour, 62 % 60 = 2 minutes and 3725 %
    // 60 = 5 seconds, "01:02:05". Hours are not wrapped at 24, so long play times go on counting.
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", ms / 3600000, ms / 60000 % 60, ms / 1000 % 60);
    return WString(text);
}

// ---- input

bool GameApp::IsEscapeMenuBlocked()
{
    // The form on its way counts too: "Menu" would take its place.
    for (Form* form : {GetCurrentForm(), GetPendingForm()})
        if (form != nullptr &&
            (IsResultForm(form->GetName()) || form->GetName() == "GameWin" || IsHintForm(form->GetName())))
            return true;
    return false;
}

// The shortcuts do not swallow their key: after opening the menu or writing the statistics, the
// message still goes on to the engine, whose result is returned.
bool GameApp::OnKey(uint32_t message, uint32_t key, int repeat, bool previousState)
{
    if (message == platform::kMsgKeyDown && key == platform::kVkEscape)
    {
        const String level = GetLevelName();
        if ((NameContains(level, "Chapter") || level == "ArenaFight") && !IsEscapeMenuBlocked())
            GameEngine::ShowFormByName("Menu", true);
    }
    ResetIdleTime();
    if (message == platform::kMsgKeyDown && key == kKeyS && IsKeyHeld(platform::kVkLShift))
        WriteStatsFile();
    return GameEngine::OnKey(message, key, repeat, previousState);
}

// Offers the message in a fixed order: an open hint, the shop's grid, the hero's grid, the board,
// then the engine. The first one to take it ends the search, so a click acts in one place.
bool GameApp::OnMouse(uint32_t message, uint32_t keyFlags, int wheelDelta, int x, int y)
{
    ResetIdleTime();
    Form* current = GetCurrentForm();
    // A click during the fade does not close the hint. It falls through to the engine, since the
    // grids and the board are skipped while a form is open.
    if (message == platform::kMsgLButtonDown && current != nullptr && GetFormFade().IsSteady() &&
        IsHintForm(current->GetName()))
    {
        CloseHint();
        hintClosed = true;
        return true;
    }
    Form* hud = GetHudForm();
    // The grids lie on the HUD form, so they get the mouse only while no other form is open above
    // it and the game is not paused.
    if (!IsPaused() && hud != nullptr && current == nullptr)
    {
        if (shopGrid != nullptr && HasControl(hud, "ShopInventoryItems") &&
            shopGrid->OnMouseMessage(message, float(x), float(y)))
            return true;
        InventoryGrid* heroGrid = HeroGrid(hero);
        if (heroGrid != nullptr && HasControl(hud, "HeroInventoryItems") &&
            heroGrid->OnMouseMessage(message, float(x), float(y)))
            return true;
    }
    // The board takes input only with both fighters present, which keeps it out of play on screens
    // without an opponent.
    if (!IsPaused() && hero != nullptr && opponent != nullptr && current == nullptr &&
        board.OnMouseMessage(message, keyFlags, x, y))
        return true;
    return GameEngine::OnMouse(message, keyFlags, wheelDelta, x, y);
}

// ---- forms shown and closed

void GameApp::SetupPortrait(Form* form, const char* controlName)
{
    if (!HasControl(form, controlName))
        return;
    // The HUD and the other forms have separate pointers, so a portrait on an opened form does not
    // replace the one on the HUD. OnFormClosed clears each of them by form name.
    if (form == GetHudForm())
        portraitHud = form;
    else
        portraitForm = form;
    SetupPortraitCamera(form, controlName);
}

void GameApp::UpdateSelectHeroButtons(Form* form)
{
    const int index = GetProfileIndex();
    SetButtonDisabled(form, "SelectHeroPrev", index == 0);
    // The cast to int matters with no profiles: 0 - 1 is then -1 and "Next" is disabled, where an
    // unsigned size would wrap to a huge number. With three profiles, index 2 disables it.
    SetButtonDisabled(form, "SelectHeroNext", index >= int(GetProfiles().size()) - 1);
    UpdateHeroSheet(form);
}

void GameApp::FillHeroStatistics(Form* form)
{
    for (int n = 1; n <= 8; ++n)
    {
        String medal("VictoryMedal");
        medal.AppendInt(n);
        // A medal shows for the cities below maxCityNum: at 4, medals 1 to 3 are visible.
        SetControlVisible(form, medal, n < maxCityNum);
    }
    SetControlTextIfChanged(form, "Statistic1N", FormatStatTime(GetStatInt("PlayTime")), false);
    SetControlTextIfChanged(form, "Statistic2N", FormatStatTime(GetStatInt("PlayTimeBattle")), false);
    static const char* const kCounts[] = {"BossesDefeated", "MonstersDefeated", "Defeates", "XPGathered",
                                          "GoldGathered"};
    // Rows 1 and 2 hold the times above, so the counts fill "Statistic3N" to "Statistic7N" in the
    // order of kCounts. Reordering that list moves the numbers to other rows.
    int row = 3;
    for (const char* key : kCounts)
    {
        char control[16];
        std::snprintf(control, sizeof control, "Statistic%dN", row++);
        char number[16];
        std::snprintf(number, sizeof number, "%d", GetStatInt(key));
        SetControlTextIfChanged(form, control, WString(number), false);
    }
}

// Runs after the engine's own handling and fills the form according to its name or the controls it
// holds. The tests are not exclusive, so one form can pass through several of them.
void GameApp::OnFormShown(Form* form)
{
    GameEngine::OnFormShown(form);
    if (form == nullptr)
        return;
    const String& name = form->GetName();
    SetupPortrait(form, "Hero");
    // The HUD keeps its hero portrait hidden until the player has a name.
    if (form == GetHudForm() && HasControl(form, "Hero"))
        SetControlVisible(form, "Hero", !GetPlayerName().IsEmpty());
    SetupPortrait(form, "Monster");
    if (name == "CreatePlayer")
    {
        InitNewHeroChoice();
        UpdateNewHeroScreen();
        // A first player has nothing to go back to.
        SetButtonDisabled(form, "Cancel", GetPlayerName().IsEmpty());
        if (hero != nullptr)
        {
            SetButtonChecked(form, "DifficultyNormal", !hero->IsHeroic());
            SetButtonChecked(form, "DifficultyHeroic", hero->IsHeroic());
        }
    }
    if (name == "SelectPlayer")
        UpdateSelectHeroButtons(form);
    if (HasControl(form, "ShopInventoryItems"))
    {
        // A grid left from an earlier form goes first, because the new one is bound to this form's
        // view and the pointer is about to be overwritten.
        DeleteShopGrid();
        shopGrid = new ShopGrid(*form, *this, &tables);
    }
    if (name == "HeroInventory")
        FillHeroStatistics(form);
    if (name.StartsWith("StoryChapter") && GetWorld() != nullptr)
    {
        // The control and the text key are chosen as a pair: a form with "DialogText1" gets
        // DIALOG_1, and one without it gets DIALOG_7 in "DialogText7".
        const bool first = HasControl(form, "DialogText1");
        SetControlText(form, first ? "DialogText1" : "DialogText7",
                       GetWorld()->FormatString(first ? "DIALOG_1" : "DIALOG_7", GetPlayerName()));
    }
    // Matching by part of the name takes in "BossVictory", "ArenaVictory" and "ArenaDefeat" as
    // well.
    if (NameContains(name, "Victory") || NameContains(name, "Defeat") || name == "GameWin")
        FillResultForm(name);
    if (name == "MainMenu")
        SetControlText(form, "Version", WString(kVersionText));
}

// Does nothing without a grid, so it can be called both before a new grid is made and when the
// shop closes.
void GameApp::DeleteShopGrid()
{
    if (shopGrid == nullptr)
        return;
    // The hero's grid lets go of its partner first.
    InventoryGrid* heroGrid = HeroGrid(hero);
    if (heroGrid != nullptr && heroGrid->GetOther() == shopGrid)
        heroGrid->Detach();
    delete shopGrid;
    // Mouse and command handling test this pointer, so it must not keep the deleted address.
    shopGrid = nullptr;
}

// Undoes what OnFormShown set up: grids are unpaired, the shop's grid is deleted, portrait
// pointers are dropped and the form's pictures are released.
void GameApp::OnFormClosed(const String& name)
{
    GameEngine::OnFormClosed(name);
    if (name == "HeroInventory" || name == "ShopInventory" || name == "Barber")
        if (InventoryGrid* heroGrid = HeroGrid(hero))
            heroGrid->Detach();
    if (name == "ShopInventory")
        DeleteShopGrid();
    if (portraitForm != nullptr && portraitForm->GetName() == name)
        portraitForm = nullptr;
    if (portraitHud != nullptr && portraitHud->GetName() == name)
        portraitHud = nullptr;
    if (TextureManager* textures = GetTextureManager())
        ReleaseFormTextures(*textures, name);
}

// ---- form commands

bool GameApp::OnHudFormCommand(const String& command)
{
    // With no opponent, or one without health left, the command is not taken here and the tests
    // below go on with it.
    if (command.StartsWith("HeroMagic") && opponent != nullptr && opponent->GetHealth() > 0)
    {
        // The number follows the nine letters of "HeroMagic": "HeroMagic12" casts 12.
        CastHeroMagic(std::atoi(command.c_str() + 9));
        return true;
    }
    if (command.StartsWith("City"))
    {
        // Goes on: "City<n>" names no form, so the current one closes.
        mapCityNum = std::atoi(command.c_str() + 4);
        RequestLevelByName("MainMenu");
        return false;
    }
    Form* hud = GetHudForm();
    const String hudName = hud != nullptr ? hud->GetName() : String();
    // Both item commands switch the view of the same grid, and both count as handled even when
    // there is no grid.
    if (hudName == "ShopInventory")
    {
        if (command == "ShopInventoryItems")
        {
            if (shopGrid != nullptr)
                shopGrid->SetSoldView(false);
            return true;
        }
        if (command == "SoldInventoryItems")
        {
            RecordStatEvent("SoldItems", 1);
            if (shopGrid != nullptr)
                shopGrid->SetSoldView(true);
            return true;
        }
        return false;
    }
    if (hudName == "Barber")
        return OnBarberCommand(command);
    if (hudName == "Arena")
        return OnArenaCommand(command);
    return false;
}

bool GameApp::OnDialogFormCommand(const String& command)
{
    Form* current = GetCurrentForm();
    const String currentName = current != nullptr ? current->GetName() : String();
    if (currentName == "CreatePlayer")
        return OnNewHeroCommand(command);
    if (currentName == "SelectPlayer")
    {
        if (command != "Next" && command != "Prev")
            return false;
        // From index 2, "Next" selects 3 and "Prev" selects 1. The buttons are updated afterwards,
        // because which of them is disabled depends on the new index.
        const int index = GetProfileIndex() + (command == "Next" ? 1 : -1);
        UpdateSelectPlayerList(index, index);
        UpdateSelectHeroButtons(current);
        return true;
    }
    // "Replay" starts the level again and goes on.
    if (IsResultForm(currentName))
        return OnResultCommand(currentName, command);
    return false;
}

// The first match wins, so the order is part of the behaviour. Commands that mean the same on many
// screens come first, then the handler of the HUD or the open form, then the general commands, and
// last the engine. A handler returning false lets the search go on.
bool GameApp::OnFormCommand(bool fromHud, const String& command)
{
    RemoveNewWorldParticles();
    const String level = GetLevelName();
    Form* current = GetCurrentForm();
    if (command == "PlayQuest")
    {
        char name[32];
        // Playing goes through the story first. With maxCityNum 3 and monsterNum 0, the main menu
        // leads to "StoryChapter3"; from that level the same command leads to "Chapter3". A
        // nonzero monsterNum skips the story.
        std::snprintf(name, sizeof name,
                      monsterNum != 0 || level.StartsWith("Story") ? "Chapter%d" : "StoryChapter%d",
                      maxCityNum);
        RequestLevelByName(name);
        return true;
    }
    if (command.StartsWith("Story"))
    {
        GameEngine::ShowFormByName(command, true);
        return true;
    }
    if (command.StartsWith("HowToPlay") || command == "Credits")
    {
        // With a help page already open, the next one is just another form in the same level. From
        // elsewhere the help is entered as a level, as the credits are in either case.
        if (command != "Credits" && current != nullptr && current->GetName().StartsWith("HowToPlay"))
            GameEngine::ShowFormByName(command, true);
        else
            RequestLevelByName(command);
        return true;
    }
    // A help level can carry the level to return to after its nine-letter prefix:
    // "HowToPlayChapter2" continues with "Chapter2". Plain "HowToPlay" carries none and is left to
    // the later test for this command, so this one must stay ahead of it.
    if (command == "ContinueSaveGame" && level.StartsWith("HowToPlay") && level != "HowToPlay")
    {
        RequestLevelByName(String(level.c_str() + 9));
        return true;
    }
    if (fromHud ? OnHudFormCommand(command) : OnDialogFormCommand(command))
        return true;
    if (command == "PlayAgain")
    {
        // The command ends here whatever OnResultCommand returns; with no form open it is given an
        // empty name.
        OnResultCommand(GetCurrentForm() != nullptr ? GetCurrentForm()->GetName() : String(), command);
        return true;
    }
    if (command == "Close")
    {
        ShowForm(FindForm(command), true);
        return true;
    }
    for (const CommandLevel& entry : kTownLevels)
        if (command == entry.command)
        {
            RequestLevelByName(entry.level);
            return true;
        }
    if (command == "ContinueSaveGame")
    {
        // Without a level to continue, the player lands in the main menu.
        if (PropertySet* saved = GetContinueLevel())
            RequestLevel(saved);
        else
            RequestLevelByName("MainMenu");
        return true;
    }
    if (command == "Mute")
    {
        // The engine is asked first and the sound is switched here only if it declines, so the
        // mute state is not flipped a second time.
        if (!GameEngine::OnFormCommand(fromHud, command))
            SetSoundMute(!IsSoundMuted());
        Form* hud = GetHudForm();
        if (HasControl(hud, "Sound") && HasControl(hud, "Sound1"))
        {
            // The two controls share one state: "Sound" shows while sound is on, "Sound1" while it
            // is muted. They are set after the switch so that they show the new state.
            SetControlVisible(hud, "Sound", !IsSoundMuted());
            SetControlVisible(hud, "Sound1", IsSoundMuted());
        }
        return true;
    }
    if (command == "HintContinue")
    {
        // The same two steps as a click on an open hint in OnMouse; keep them alike.
        CloseHint();
        hintClosed = true;
        return true;
    }
    if (!GameEngine::OnFormCommand(fromHud, command))
        // A command naming no form closes the current one.
        ShowForm(FindForm(command), true);
    return true;
}

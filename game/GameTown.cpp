// The screens between battles: the town, the city map, the barber, the new
// hero, the arena's monster chooser and the hero sheet.

#include "game/GameApp.h"

#include "common/PropertySet.h"
#include "common/directx/Texture.h"
#include "forms/Button.h"
#include "forms/Form.h"
#include "forms/Static.h"
#include "game/HeroItem.h"
#include "game/InventoryGrid.h"
#include "world/World.h"

#include <algorithm>
#include <cstdio>

namespace
{

constexpr int kCityCount = 8;
constexpr int kChapterMonsterCount = 15;
constexpr int kArenaSlotCount = 11;
// Slots count from 1 to 11, so slot 6 leaves five neighbours on either side of the chosen monster.
constexpr int kArenaMiddleSlot = 6;
constexpr float kArenaChooserDelay = 0.5f;
constexpr int kSkinChangePrice = 50;

// The barber's skin pictures by skin index; the order follows the hero's
// skin texture suffixes, not the numbers in the names.
const char* const kSkinIcons[HeroItem::kSkinCount] = {
    "HeroSkin4Icon.dds", "HeroSkinIcon.dds", "HeroSkin1Icon.dds", "HeroSkin3Icon.dds", "HeroSkin2Icon.dds"};

// The result is cut at 63 characters, so formats have to stay short. The format must take exactly
// one int.
String Named(const char* format, int n)
{
    char text[64];
    std::snprintf(text, sizeof text, format, n);
    return String(text);
}

String Named(const char* format, int a, int b)
{
    char text[64];
    std::snprintf(text, sizeof text, format, a, b);
    return String(text);
}

// The item texts of a comma-separated list, spaces around each dropped.
Array<String> SplitList(const String& list)
{
    Array<String> items{8, 8};
    const char* text = list.c_str();
    while (*text != '\0')
    {
        const char* end = text;
        while (*end != '\0' && *end != ',')
            ++end;
        const char* first = text;
        const char* last = end;
        while (first < last && *first == ' ')
            ++first;
        // The bound on first stops an item made of spaces alone from running back past its own
        // start.
        while (last > first && last[-1] == ' ')
            --last;
        // Empty items are dropped, so " 12, ,7," yields "12" and "7".
        if (last > first)
            items.Add(String(first, int(last - first)));
        // Steps over a comma but stays on the terminator, which is what ends the outer loop.
        text = *end == ',' ? end + 1 : end;
    }
    return items;
}

int FindName(const Array<String>& list, const HeroAccessory* item)
{
    // A missing item or one that is not in the list falls back to index 0, so the result can start
    // a chooser directly. With an empty list, 0 is still not a valid index.
    return item != nullptr ? std::max(list.Find(item->name), 0) : 0;
}

// A null form, a missing control and a control of another kind all give null, so callers need a
// single test.
Static* FindStatic(Form* form, const String& name)
{
    Control* control = form != nullptr ? form->FindControl(name) : nullptr;
    return control != nullptr && control->IsStatic() ? static_cast<Static*>(control) : nullptr;
}

Button* FindButton(Form* form, const String& name)
{
    Control* control = form != nullptr ? form->FindControl(name) : nullptr;
    return control != nullptr && control->IsButton() ? static_cast<Button*>(control) : nullptr;
}

// The slider's thumb: the button of the name, or the first thumb inside the
// slider of that name.
Button* FindSliderThumb(Form* form, const String& name)
{
    Control* control = form != nullptr ? form->FindControl(name) : nullptr;
    if (control == nullptr)
        return nullptr;
    if (control->IsButton())
        return static_cast<Button*>(control);
    // Looks at direct children alone; a thumb nested deeper is not found.
    for (int i = 0; i < control->GetChildCount(); ++i)
    {
        Control* child = control->GetChild(i);
        if (child->IsButton() && static_cast<Button*>(child)->IsSliderThumb())
            return static_cast<Button*>(child);
    }
    return nullptr;
}

} // namespace

// ---- town and map

void GameApp::RegisterMenuBackgrounds()
{
    TextureManager* textures = GetTextureManager();
    if (textures == nullptr)
        return;
    // The returned textures are not kept here. Each city pairs a picture with a second file, such
    // as MainMenu3.jpg with MainMenuA3.dds.
    for (int n = 1; n <= kCityCount; ++n)
        textures->GetTexture(Named("MainMenu%d.jpg", n), Named("MainMenuA%d.dds", n));
}

// Derives the whole screen from mapCityNum (the city shown), maxCityNum (the furthest one reached)
// and monsterNum (progress in that furthest city). It keeps no state of its own, so calling it
// again after any of them changes is enough.
void GameApp::UpdateTown(Form* form)
{
    if (form == nullptr)
        return;
    static const char* const kCityControls[] = {"Bk%d",         "Shop%d", "Shop%dText", "Barber%d",
                                                "Barber%dText", "Map%d",  "Map%dText"};
    // Every city's controls share one form, so the other seven cities' sets have to be hidden as
    // well as the current one shown.
    for (int n = 1; n <= kCityCount; ++n)
        for (const char* format : kCityControls)
            SetControlVisible(form, Named(format, n), n == mapCityNum);

    const bool arenaLocked = maxCityNum < 2;
    SetControlVisible(form, "ArenaLock", arenaLocked);
    SetButtonDisabled(form, "Arena", arenaLocked);

    // Shop and barber open once monsterNum reaches 2 in the first city, or as soon as a second
    // city is reached.
    const bool firstVisit = mapCityNum == 1 && maxCityNum == 1 && monsterNum <= 1;
    SetControlVisible(form, "ShopLock", firstVisit);
    SetControlVisible(form, "BarberLock", firstVisit);
    // Naming city 1 is enough: firstVisit can hold only while city 1 is shown, and the loop above
    // has hidden the other cities' buttons.
    SetButtonDisabled(form, "Shop1", firstVisit);
    SetButtonDisabled(form, "Barber1", firstVisit);

    // The last city counts as done when monsterNum is one past kChapterMonsterCount, not when it
    // equals it.
    const bool finished = maxCityNum == kCityCount && monsterNum >= 16;
    const char* quest = "CONTINUE_QUEST";
    if (maxCityNum == 1 && monsterNum == 0)
        quest = "START_QUEST";
    else if (finished)
        quest = "QUEST_COMPLETE";
    if (World* world = GetWorld())
        SetControlText(form, "PlayQuestText", world->GetString(quest));
    SetButtonDisabled(form, "PlayQuest", finished);
}

void GameApp::UpdateCityMap(Form* form, bool newCity)
{
    if (form == nullptr)
        return;
    for (int n = 1; n <= kCityCount; ++n)
    {
        const String city = Named("City%d", n);
        // A form without the city buttons is not treated as a map, and the return also skips the
        // monster marks and the active-level effect below.
        if (form->FindControl(city) == nullptr)
            return;
        SetButtonDisabled(form, city, n > maxCityNum);
        // The next city shows ahead of time but disabled: with maxCityNum 3, cities 1 to 4 are
        // visible and 4 cannot be pressed. City 2 is the exception and stays hidden while
        // maxCityNum is 1.
        SetControlVisible(form, city, n <= maxCityNum + 1 && !(n == 2 && maxCityNum == 1));
        if (newCity && n == maxCityNum)
            SpawnEffectAtControl(form, city, "Sfx2DMapNewCity");
    }
    for (int n = 1; n <= kCityCount; ++n)
    {
        const bool unlocked = n <= maxCityNum;
        for (int m = 1; m <= kChapterMonsterCount; ++m)
        {
            const String done = Named("%d_%d", n, m);
            const String active = Named("%d_%dA", n, m);
            // Chapters may have fewer than fifteen marks. The first number lacking either control
            // ends the chapter, so the marks must be numbered without gaps.
            if (form->FindControl(done) == nullptr || form->FindControl(active) == nullptr)
                break;
            // With maxCityNum 2 and monsterNum 3, all of chapter 1 and marks 2_1 to 2_3 show as
            // done, 2_4 onward show their "A" control, and chapter 3 hides both.
            const bool beaten = n < maxCityNum || (n == maxCityNum && monsterNum >= m);
            SetControlVisible(form, done, unlocked && beaten);
            SetControlVisible(form, active, unlocked && !beaten);
        }
    }
    // A monsterNum of 0 asks for a control such as "2_0", which the loops above do not touch
    // because they count from 1.
    SpawnEffectAtControl(form, Named("%d_%d", maxCityNum, monsterNum), "Sfx2DActiveLevel");
}

// ---- barber

void GameApp::SetupBarber()
{
    barberHair.Clear(false);
    barberHairIndex = 0;
    barberPrice = 0;
    // boughtSkin and boughtHair hold the look that is paid for, while barberSkin and
    // barberHairIndex hold the one being tried on. The hero wears the latter while the screen is
    // open, so the former is what makes pricing and undoing possible. Without a hero, -1 and null
    // mean there is nothing to restore.
    boughtSkin = hero != nullptr ? hero->GetSkin() : -1;
    barberSkin = std::max(boughtSkin, 0);
    boughtHair = hero != nullptr ? hero->GetDefaultHair() : nullptr;
    if (const PropertySet* level = GetLevelSet())
        for (const String& number : SplitList(level->Get(Named("BarberItems%d", mapCityNum))))
        {
            const String name = String("HeroAccessory") + number;
            // Numbers with no accessory behind them are left out, so each name in barberHair had a
            // record when it was added.
            if (FindAccessory(name) == nullptr)
                continue;
            // Taken before the add, so the count is the index this name is about to get. If the
            // worn hair is not sold in this city the index stays 0, and the first style offered is
            // tried on instead.
            if (boughtHair != nullptr && boughtHair->name == name)
                barberHairIndex = barberHair.GetCount();
            barberHair.Add(name);
        }
    UpdateBarberScreen();
}

// The single place where a choice takes effect. Commands just step the indices, even out of range;
// this brings them back, puts the look on the hero, works out the price and sets the buttons.
void GameApp::UpdateBarberScreen()
{
    Form* form = GetHudForm();
    barberSkin = std::clamp(barberSkin, 0, HeroItem::kSkinCount - 1);
    if (hero != nullptr)
        hero->SetSkin(barberSkin);
    const int count = barberHair.GetCount();
    // With no hair on offer, count - 1 is -1 and the outer max brings the index to 0. std::clamp
    // would not do here, as its upper bound would lie below the lower one. The index can therefore
    // still equal count, which is tested next.
    barberHairIndex = std::max(std::min(barberHairIndex, count - 1), 0);

    const HeroAccessory* hair = nullptr;
    Static* hairStyle = FindStatic(form, "HairStyle");
    if (barberHairIndex < count)
    {
        const String& name = barberHair[barberHairIndex];
        if (hero != nullptr)
            hero->SetDefaultHair(name);
        hair = FindAccessory(name);
        if (hairStyle != nullptr)
        {
            // A texture animation's frame, not a file of that name.
            ShowFirstFrame(form, hairStyle->GetName(), name + "Icon");
            hairStyle->SetVisible(true);
        }
    }
    else if (hairStyle != nullptr)
        hairStyle->SetVisible(false);
    if (Static* skinTone = FindStatic(form, "SkinTone"))
        skinTone->SetTexture(kSkinIcons[barberSkin]);

    // Pays for what differs from the bought look. A new style priced 120 with a new skin costs 120
    // + 50 = 170, and stepping back to the bought look brings it to 0. Hair is compared by
    // pointer, so both sides must refer to the same record in the accessory table.
    barberPrice = hair != nullptr && hair != boughtHair ? hair->price : 0;
    if (barberSkin != boughtSkin)
        barberPrice += kSkinChangePrice;
    SetControlTextNumber(form, "HairPrice", WString("%1"), barberPrice, false);

    SetButtonDisabled(form, "SelectHairStyleL", barberHairIndex == 0);
    // Also true for an empty list, where 0 >= -1.
    SetButtonDisabled(form, "SelectHairStyleR", barberHairIndex >= count - 1);
    SetButtonDisabled(form, "SelectSkinToneL", barberSkin == 0);
    // Index 4 is the last of the five skin pictures. This literal does not follow kSkinCount, so a
    // new skin needs a change here too.
    SetButtonDisabled(form, "SelectSkinToneR", barberSkin > 3);
    SetButtonDisabled(form, "BuyHairStyle",
                      barberPrice == 0 || hero == nullptr || hero->GetGold() < barberPrice);
}

// Returns true when the command changed the barber's state and the screen was refreshed.
// "ContinueSaveGame" restores the hero but still returns false, so the caller sees it as not
// consumed.
bool GameApp::OnBarberCommand(const String& command)
{
    if (command == "ContinueSaveGame")
    {
        // Only the paid-for look leaves the barber.
        if (hero != nullptr)
        {
            if (boughtHair != nullptr)
                hero->SetDefaultHair(boughtHair->name);
            if (boughtSkin != -1)
                hero->SetSkin(boughtSkin);
        }
        return false;
    }
    if (command == "SelectHairStyleL")
        --barberHairIndex;
    else if (command == "SelectHairStyleR")
        ++barberHairIndex;
    else if (command == "SelectSkinToneL")
        --barberSkin;
    else if (command == "SelectSkinToneR")
        ++barberSkin;
    else if (command == "BuyStyle")
    {
        // Spending more than the purse holds would empty it and still give the look.
        if (hero != nullptr && barberPrice > 0 && hero->GetGold() >= barberPrice)
        {
            hero->SpendGold(barberPrice);
            // The hero already wears the previewed look, so buying it means recording it as the
            // bought one. The refresh at the end then finds no difference, prices it at 0 and
            // disables the buy button.
            boughtHair = hero->GetDefaultHair();
            boughtSkin = hero->GetSkin();
            if (boughtHair != nullptr)
                RecordStatEvent(boughtHair->name, 1);
        }
    }
    else
        return false;
    UpdateBarberScreen();
    return true;
}

// ---- new hero

void GameApp::InitNewHeroChoice()
{
    // Starts the chooser from what the hero already wears. A look that is not on offer starts at
    // the first entry.
    newHeroHair = hero != nullptr ? FindName(tables.GetNewHeroHair(), hero->GetDefaultHair()) : 0;
    newHeroOutfit = hero != nullptr ? FindName(tables.GetNewHeroOutfits(), hero->GetDefaultOutfit()) : 0;
    newHeroSkin = hero != nullptr ? hero->GetSkin() : 0;
}

// Works like the barber's refresh, without a price: bring the stepped indices into range, dress
// the hero, then disable the arrows that lead nowhere.
void GameApp::UpdateNewHeroScreen()
{
    const Array<String>& hairs = tables.GetNewHeroHair();
    const Array<String>& outfits = tables.GetNewHeroOutfits();
    // The lists may be empty, for instance after ClearNewHeroChoices. The index then ends at 0,
    // and the size tests below keep the hero's look as it is.
    newHeroHair = std::max(std::min(newHeroHair, hairs.GetCount() - 1), 0);
    newHeroOutfit = std::max(std::min(newHeroOutfit, outfits.GetCount() - 1), 0);
    newHeroSkin = std::clamp(newHeroSkin, 0, HeroItem::kSkinCount - 1);
    if (hero != nullptr)
    {
        hero->SetSkin(newHeroSkin);
        if (newHeroHair < hairs.GetCount())
            hero->SetDefaultHair(hairs[newHeroHair]);
        if (newHeroOutfit < outfits.GetCount())
            hero->SetDefaultOutfit(outfits[newHeroOutfit]);
    }
    // The buttons live on the current form here, not on the HUD form as at the barber.
    Form* form = GetCurrentForm();
    SetButtonDisabled(form, "SelectHairStyleL", newHeroHair == 0);
    SetButtonDisabled(form, "SelectHairStyleR", newHeroHair >= hairs.GetCount() - 1);
    SetButtonDisabled(form, "SelectOutfitL", newHeroOutfit == 0);
    SetButtonDisabled(form, "SelectOutfitR", newHeroOutfit >= outfits.GetCount() - 1);
    SetButtonDisabled(form, "SelectSkinL", newHeroSkin == 0);
    SetButtonDisabled(form, "SelectSkinR", newHeroSkin == HeroItem::kSkinCount - 1);
}

bool GameApp::OnNewHeroCommand(const String& command)
{
    if (command == "Done")
    {
        // Returning false after this leaves "Done" unconsumed for the caller.
        SetHudControlVisible("Hero", true);
        return false;
    }
    if (command == "SelectHairStyleL")
        --newHeroHair;
    else if (command == "SelectHairStyleR")
        ++newHeroHair;
    else if (command == "SelectOutfitL")
        --newHeroOutfit;
    else if (command == "SelectOutfitR")
        ++newHeroOutfit;
    else if (command == "SelectSkinL")
        --newHeroSkin;
    else if (command == "SelectSkinR")
        ++newHeroSkin;
    else if (command == "DifficultyNormal" || command == "DifficultyHeroic")
    {
        if (hero != nullptr)
        {
            hero->SetHeroic(command == "DifficultyHeroic");
            Form* form = GetCurrentForm();
            // The two buttons act as a pair. Both are set from IsHeroic, so one is checked and the
            // other not, whichever was pressed.
            if (Button* normal = FindButton(form, "DifficultyNormal"))
                normal->SetChecked(!hero->IsHeroic());
            if (Button* heroic = FindButton(form, "DifficultyHeroic"))
                heroic->SetChecked(hero->IsHeroic());
        }
    }
    else if (command != "Male" && command != "Femail")
        return false;
    // "Male" and "Femail" also arrive here: they change nothing in this method but count as
    // handled. The second is matched exactly as spelled.
    UpdateNewHeroScreen();
    return true;
}

// ---- arena chooser

bool GameApp::UpdateMonsterIcon(int slot, String& iconName)
{
    // iconName is filled for a known monster and stays empty for an unknown one or for a slot
    // beyond the list's ends.
    iconName.Clear();
    // With monster 3 chosen, slot 6 shows 3, slot 11 shows 8 and slot 1 works out to -2, which is
    // outside the list.
    const int position = arenaMonsterNum + slot - kArenaMiddleSlot;
    // A slot outside the list keeps this true and its animation empty: the icon is hidden, yet the
    // slot is not reported as unknown. UpdateMonsterChooser relies on that, or the blank slots
    // near the start would push its selection back.
    bool known = true;
    String animation;
    if (position >= 1 && position <= GetLevelMonsterCount())
    {
        // The chapters' own lists, counted from the first: every monster of an
        // earlier chapter is known, of the current one those already met.
        int counted = 0;
        bool found = false;
        for (int c = 1; c <= kCityCount && !found && known; ++c)
        {
            if (c > maxCityNum)
            {
                known = false;
                break;
            }
            const PropertySet* chapter = FindLevel(Named("Chapter%d", c));
            bool metUnknown = false;
            for (int m = 1; m <= kChapterMonsterCount; ++m)
            {
                // A chapter's list ends at its first empty key, and a level that cannot be found
                // adds no monsters to the count.
                if (chapter == nullptr || chapter->Get(Named("Monster%d", m)).IsEmpty())
                    break;
                // In the current chapter with monsterNum 4, monsters 1 to 4 are known and 5 onward
                // are not. Earlier chapters are known in full.
                const bool unknown = c == maxCityNum && (monsterNum == 0 || m > monsterNum);
                metUnknown = metUnknown || unknown;
                // Turns a position in the whole list into chapter and number. If chapter 1 has 15
                // monsters, position 18 is reached at c = 2, m = 3 and uses "MonsterIcon2_3".
                if (++counted == position)
                {
                    found = true;
                    known = !unknown;
                    animation = Named("MonsterIcon%d_%d", c, m);
                    break;
                }
            }
            // A position past the unmet monsters of the current chapter must be unmet too, so the
            // search can stop here.
            if (!found && metUnknown)
                known = false;
        }
        // A list longer than the chapters' keys: nothing to show but the unknown one.
        if (!found)
            known = false;
        if (!known)
            animation = "MonsterIconUnknown";
        else
            iconName = animation;
    }

    // A missing control affects the display alone; the result below does not depend on it. That
    // lets the chooser probe monsters through the middle slot.
    if (Static* icon = FindStatic(GetHudForm(), Named("MonsterIcon%d", slot)))
        icon->SetVisible(!animation.IsEmpty() && ShowFirstFrame(GetHudForm(), icon->GetName(), animation));
    return known;
}

// Serves three calls. Index -1 enters the arena: find the starting monster, draw the icons and
// spawn at once. Another index without spawn selects that monster, redraws and starts the delay.
// With spawn set and an index other than -1 the selection is skipped, and arenaMonsterNum, not
// index, names the monster that appears.
void GameApp::UpdateMonsterChooser(int index, bool spawn)
{
    const int count = GetLevelMonsterCount();
    if (index == -1 || !spawn)
    {
        bool changed = false;
        String name;
        if (index == -1)
        {
            // Entering: the chooser starts at the last known monster.
            arenaMonsterNum = 1;
            // Stops at the first unknown monster and steps back one. If all are known the number
            // runs to count + 1, and the end test below brings it back to count.
            while (arenaMonsterNum <= count)
            {
                if (!UpdateMonsterIcon(kArenaMiddleSlot, name))
                {
                    arenaMonsterNum = std::max(arenaMonsterNum - 1, 1);
                    break;
                }
                ++arenaMonsterNum;
            }
            changed = true;
        }
        else
        {
            // An empty list still gives 1, because the outer max is applied last.
            index = std::max(std::min(index, count), 1);
            if (index != arenaMonsterNum)
            {
                // The opponent goes while the number still names it, so that
                // its own skin texture is the one released.
                if (GetOpponent() != nullptr)
                    ReleaseOpponent();
                arenaMonsterNum = index;
                changed = true;
            }
        }
        bool atEnd = false;
        if (arenaMonsterNum >= count)
        {
            arenaMonsterNum = std::max(count, 1);
            atEnd = true;
        }
        // Redraws every slot until the chosen monster and the ones to its left are known. With
        // five known monsters and 7 requested, the selection steps to 6, then to 5, where slot 7
        // shows the first unknown one and ends the list. Each repeat lowers the number and none
        // happens at 1, so the loop ends.
        for (bool again = true; again;)
        {
            again = false;
            for (int slot = 1; slot <= kArenaSlotCount && !again; ++slot)
            {
                const bool known = UpdateMonsterIcon(slot, name);
                // Overwritten on each pass, so the name kept belongs to the final selection.
                if (slot == kArenaMiddleSlot)
                    arenaMonsterIconName = name;
                if (known)
                    continue;
                if (slot <= kArenaMiddleSlot && arenaMonsterNum > 1)
                {
                    --arenaMonsterNum;
                    again = true;
                }
                else if (slot == kArenaMiddleSlot + 1)
                    atEnd = true;
            }
        }
        Form* form = GetHudForm();
        SetButtonDisabled(form, "SelectMonsterL", arenaMonsterNum < 2);
        SetButtonDisabled(form, "SelectMonsterR", atEnd);
        // Spreads the monsters evenly over 0 to 1: with five of them, number 3 sits at 2 / 4 =
        // 0.5. OnArenaCommand applies the reverse formula.
        if (Button* thumb = FindSliderThumb(form, "ChooseMonster"))
            // One monster leaves the slider nowhere to go.
            thumb->SetSliderValue(count > 1 ? float(arenaMonsterNum - 1) / float(count - 1) : 0.0f);
        if (index != -1)
        {
            // Selecting the same monster again does not restart a running delay.
            if (changed)
                arenaChooserDelay = kArenaChooserDelay;
            // The spawn is left to UpdateArenaChooserDelay, so stepping quickly through the list
            // creates one opponent at the end rather than one for each step.
            return;
        }
    }
    SpawnMonster(arenaMonsterNum, 0.0f);
    UpdateOpponentHud(true);
    // Cancels any pending choice, which the spawn above has just satisfied.
    arenaChooserDelay = 0.0f;
}

bool GameApp::OnArenaCommand(const String& command)
{
    // Stepping past either end is harmless, as the chooser limits the index itself.
    if (command == "SelectMonsterL")
        UpdateMonsterChooser(arenaMonsterNum - 1, false);
    else if (command == "SelectMonsterR")
        UpdateMonsterChooser(arenaMonsterNum + 1, false);
    else if (command == "SelectMonster")
    {
        const Button* thumb = FindSliderThumb(GetHudForm(), "ChooseMonster");
        const float value = thumb != nullptr ? thumb->GetSliderValue() : 0.0f;
        // The cast rounds down, so each monster owns a stretch of the slider: with five, a value
        // of 0.6 gives 3.4 and picks 3. The chooser then moves the thumb to that monster's exact
        // place. Without a thumb the value is 0, which picks monster 1.
        UpdateMonsterChooser(int(float(GetLevelMonsterCount() - 1) * value + 1.0f), false);
    }
    else
    {
        if (command == "ArenaFight")
            RequestLevelByName("ArenaFight");
        // "ArenaFight" requests its level and is still reported as not consumed.
        return false;
    }
    return true;
}

// Counts down the wait started by the chooser and spawns the selected monster when it runs out.
// Zero means nothing is pending.
void GameApp::UpdateArenaChooserDelay(float seconds)
{
    if (arenaChooserDelay <= 0.0f)
        return;
    // A choice left pending as the arena closes must not replace the next
    // level's opponent.
    if (GetLevelName() != "Arena")
    {
        arenaChooserDelay = 0.0f;
        return;
    }
    arenaChooserDelay -= seconds;
    if (arenaChooserDelay <= 0.0f)
    {
        arenaChooserDelay = 0.0f;
        UpdateMonsterChooser(arenaMonsterNum, true);
    }
}

// ---- hero sheet

void GameApp::UpdateHeroSheet(Form* form)
{
    if (form == nullptr)
        return;
    if (!GetPlayerName().IsEmpty())
        SetControlText(form, "Name", GetPlayerName());
    // Controls a form lacks are skipped by SetSheetValue, so one method can fill both the HUD and
    // other forms that show just some of these values.
    SetSheetValue(form, "Chapter", maxCityNum, 0, false);
    if (hero != nullptr)
    {
        SetSheetValue(form, "Level", hero->GetLevel(), 0, false);
        SetSheetValue(form, "XP", hero->GetXP(), 0, false);
        SetSheetValue(form, "Gold", hero->GetGold(), 0, false);
        SetSheetValue(form, "Gold_1", hero->GetGold(), 0, false);
        SetSheetValue(form, "HealthVal", hero->GetStat(FighterItem::kHealthBase),
                      hero->GetStat(FighterItem::kHealthBonus), false);
        SetSheetValue(form, "AttackVal", hero->GetStat(FighterItem::kAttackBase),
                      hero->GetStat(FighterItem::kAttackBonus), false);
        SetSheetValue(form, "ShieldVal", hero->GetStat(FighterItem::kShieldBase),
                      hero->GetStat(FighterItem::kShieldBonus), false);
        // Unlike the three values above, this shows the hero's present mana in front of the bonus,
        // not a base.
        SetSheetValue(form, "ManaVal", hero->GetMana(), hero->GetStat(FighterItem::kManaBonus), false);
        struct Rating
        {
            const char* control;
            FighterItem::Stat stat;
        };
        static const Rating kRatings[] = {
            {"FireA", FighterItem::kFireAttack},     {"IceA", FighterItem::kIceAttack},
            {"PoisonA", FighterItem::kPoisonAttack}, {"FireR", FighterItem::kFireDefence},
            {"IceR", FighterItem::kIceDefence},      {"PoisonR", FighterItem::kPoisonDefence}};
        for (const Rating& rating : kRatings)
            SetSheetValue(form, rating.control, hero->GetStat(rating.stat), 0, true);
        // Icons are numbered from 1 while the hero's magic slots start at 0.
        for (int slot = 1; slot <= FighterItem::kMagicSlotCount; ++slot)
            UpdateMagicIcon(form, slot, hero->GetMagicSlot(slot - 1), hero->GetMana(), false);
    }
    // Refreshed even without a hero, as it depends only on the grid being there.
    if (shopGrid != nullptr)
        shopGrid->RefreshIcons();
}

void GameApp::UpdateHudHeroSheet()
{
    if (Form* hud = GetHudForm())
        UpdateHeroSheet(hud);
}

// Writes one of three forms: 30 as a percentage becomes "30%", 120 with a bonus of 15 becomes
// "120+15", and a bonus of zero or less shows the plain number. A percentage ignores the bonus.
void GameApp::SetSheetValue(Form* form, const String& controlName, int value, int bonus, bool percent)
{
    Static* control = FindStatic(form, controlName);
    if (control == nullptr)
        return;
    // Large enough for the longest case: two full-range ints, the plus sign and the terminator
    // take fewer than 32 characters.
    char text[32];
    if (percent)
        std::snprintf(text, sizeof text, "%d%%", value);
    else if (bonus < 1)
    {
        control->SetTextNumber(value, false);
        return;
    }
    else
        std::snprintf(text, sizeof text, "%d+%d", value, bonus);
    control->SetText(WString(text), false);
}

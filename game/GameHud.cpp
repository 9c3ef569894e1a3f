// The battle HUD: the hero's and the opponent's panels, the turn indicator,
// the magic slots, and the tooltips.

#include "game/GameApp.h"

#include "forms/Button.h"
#include "forms/Form.h"
#include "forms/ProgressBar.h"
#include "forms/Static.h"
#include "game/HeroItem.h"
#include "game/InventoryGrid.h"
#include "world/World.h"
#include "world/WorldItem.h"

#include <algorithm>
#include <cstdio>

namespace
{

WString Decimal(int value)
{
    String text;
    text.AppendInt(value);
    return WString(text.c_str());
}

// Formats that use only one number are fine, since printf ignores surplus arguments: "%d%%" with
// 25 and 0 gives "25%". Results are cut at 47 characters.
WString Printed(const char* format, int a, int b)
{
    char text[48];
    std::snprintf(text, sizeof text, format, a, b);
    return WString(text);
}

// Builds control and texture names. The format must take the number first and then up to two
// strings: "OpponentExtra%d%s%s" with 1, "Fire" and "Attack" gives "OpponentExtra1FireAttack".
// Results are cut at 95 characters.
String Named(const char* format, int a, const char* b = "", const char* c = "")
{
    char text[96];
    std::snprintf(text, sizeof text, format, a, b, c);
    return String(text);
}

// Gives null for a missing form, a missing control or one of another type, so callers need a
// single test. The type check is what makes the cast valid.
Static* FindStatic(Form* form, const String& name)
{
    Control* control = form != nullptr ? form->FindControl(name) : nullptr;
    return control != nullptr && control->IsStatic() ? static_cast<Static*>(control) : nullptr;
}

// A missing form or control is skipped silently, so a form need not contain every optional
// control.
void SetVisible(Form* form, const String& name, bool visible)
{
    if (Control* control = form != nullptr ? form->FindControl(name) : nullptr)
        control->SetVisible(visible);
}

} // namespace

// ---- the HUD's forms and effects

Form* GameApp::GetBattleHud()
{
    Form* hud = GetHudForm();
    if (hud == nullptr)
        return nullptr;
    const String& name = hud->GetName();
    // Any other form gives null, which makes UpdateHud, UpdateMagicSlots and UpdateTurnIndicator
    // return without doing anything.
    return name == "HUD" || name == "HUD_1" || name == "HUD_ARENA" ? hud : nullptr;
}

// Drops the handles without removing the items from the world, unlike RemoveMagicTwinkles.
void GameApp::ForgetHudEffects()
{
    for (ItemHandle& twinkle : magicTwinkles)
        twinkle = kNoItem;
    turnIndicator = kNoItem;
}

// Slots count from 1 here, while the array counts from 0. The item is looked up afresh each time,
// so a stored handle whose effect has ended gives null and UpdateMagicIcon can start a new one.
WorldItem* GameApp::GetMagicTwinkle(int slot)
{
    World* world = GetWorld();
    if (world == nullptr || slot < 1 || slot > FighterItem::kMagicSlotCount ||
        magicTwinkles[slot - 1] == kNoItem)
        return nullptr;
    return world->GetItem(magicTwinkles[slot - 1]);
}

void GameApp::RemoveMagicTwinkles()
{
    for (int slot = 1; slot <= FighterItem::kMagicSlotCount; ++slot)
    {
        // A twinkle that was found proves that the world exists, since GetMagicTwinkle returns
        // null without one.
        if (WorldItem* twinkle = GetMagicTwinkle(slot))
            GetWorld()->RemoveItem(twinkle);
        magicTwinkles[slot - 1] = kNoItem;
    }
}

int GameApp::GetBarberPrice()
{
    return GetCurrentBarberPrice();
}

// ---- the panels

void GameApp::UpdateHud(bool effects)
{
    // The effects flag travels down to the text and bar setters, which use it only when a value
    // differs from the one shown. Passing false refreshes the hero's panel silently.
    Form* hud = GetBattleHud();
    World* world = GetWorld();
    if (hud == nullptr || world == nullptr)
        return;
    SetControlTextIfChanged(hud, "ChapterText", world->FormatStringInt("CHAPTER_1", maxCityNum), effects);
    SetControlTextIfChanged(hud, "HeroName", GameEngine::GetPlayerName(), effects);
    if (hero != nullptr)
    {
        SetControlTextIfChanged(hud, "HeroLevel", world->FormatStringInt("LEVEL_1", hero->GetLevel()),
                                effects);
        SetPanelBar(true, "Life", hero->GetHealth(), hero->GetMaxHealth(), effects);
        SetPanelNumber(true, "Gold", hero->GetGold(), effects);
        SetPanelNumber(true, "XP", hero->GetXP(), effects);
        SetPanelBar(true, "SuperShield", hero->GetSuperShieldPoints(), hero->GetSuperShieldMax(), effects);
        SetPanelBar(true, "SuperAttack", hero->GetSuperAttackPoints(), hero->GetSuperAttackMax(), effects);
        SetPanelBar(true, "Mana", hero->GetMana(), hero->GetMaxMana(), effects);
        // Mana appears twice, in the "HeroMana" bar and in the separate "HeroManaCounter" text.
        SetPanelNumber(true, "ManaCounter", hero->GetMana(), effects);
    }
    UpdateMagicSlots(effects);
    // The opponent's panel takes no effects flag and passes false throughout, so its changes are
    // always silent.
    UpdateOpponentHud(false);
}

// Also the arena chooser's compact panel, which is not a battle HUD.
void GameApp::UpdateOpponentHud(bool compact)
{
    Form* hud = GetHudForm();
    World* world = GetWorld();
    if (opponent == nullptr || hud == nullptr || world == nullptr)
        return;
    SetControlTextIfChanged(hud, "OpponentName", opponent->GetDisplayName(), false);
    if (compact)
    {
        SetPanelNumber(false, "Level", opponent->GetLevel(), false);
        // The compact panel writes the maximum alone into "OpponentLifeNum". In battle SetPanelBar
        // fills a control of that same name with text such as "80/100".
        SetPanelNumber(false, "LifeNum", opponent->GetMaxHealth(), false);
    }
    else
    {
        SetControlTextIfChanged(hud, "OpponentLevel", world->FormatStringInt("LEVEL_1", opponent->GetLevel()),
                                false);
        SetPanelBar(false, "Life", opponent->GetHealth(), opponent->GetMaxHealth(), false);
    }
    SetPanelNumber(false, "Gold", opponent->GetGold(), false);
    SetPanelNumber(false, "XP", opponent->GetXP(), false);
    SetPanelNumber(false, "Shield", opponent->GetShield(), false);
    SetPanelNumber(false, "Attack", opponent->GetAttack(), false);
    Control* extra = hud->FindControl("OpponentExtra");
    if (extra == nullptr)
        return;
    // Rows are only ever shown below, never hidden, so icons of an earlier opponent would stay
    // visible without this reset.
    for (int i = 0; i < extra->GetChildCount(); ++i)
        extra->GetChild(i)->SetVisible(false);
    struct Row
    {
        const char* element;
        const char* kind;
        FighterItem::Stat stat;
    };
    // The order decides which values are shown, since only the first two positive ones get a row.
    // Fire attack 5, ice defence 10 and poison attack 15 fill rows 1 and 2 with fire and ice, and
    // poison is left out.
    static const Row kRows[] = {
        {"Fire", "Attack", FighterItem::kFireAttack},     {"Fire", "Defense", FighterItem::kFireDefence},
        {"Ice", "Attack", FighterItem::kIceAttack},       {"Ice", "Defense", FighterItem::kIceDefence},
        {"Poison", "Attack", FighterItem::kPoisonAttack}, {"Poison", "Defense", FighterItem::kPoisonDefence}};
    int counter = 1;
    for (const Row& row : kRows)
        ShowOpponentExtraRow(counter, row.element, row.kind, opponent->GetStat(row.stat));
}

void GameApp::ShowOpponentExtraRow(int& counter, const char* element, const char* kind, int value)
{
    // The shared counter moves on only after a row is filled, so skipped values leave no gap
    // between the rows.
    if (value <= 0 || counter > 2)
        return;
    Form* hud = GetHudForm();
    SetVisible(hud, Named("OpponentExtra%d%s%s", counter, element, kind), true);
    SetVisible(hud, Named("OpponentExtra%d%sIcon", counter, element), true);
    const String number = Named("OpponentExtra%dNum", counter);
    SetVisible(hud, number, true);
    SetControlTextIfChanged(hud, number, Printed("%d%%", value, 0), false);
    ++counter;
}

void GameApp::UpdateTurnIndicator(bool wrongMove)
{
    Form* hud = GetBattleHud();
    World* world = GetWorld();
    if (hud == nullptr || world == nullptr)
        return;
    // The old indicator has to go before its handle is overwritten, or it could no longer be found
    // for removal.
    if (WorldItem* previous = turnIndicator != kNoItem ? world->GetItem(turnIndicator) : nullptr)
        world->RemoveItem(previous);
    turnIndicator = kNoItem;
    const bool heroTurn = board.IsHeroTurn();
    // With no opponent or a decided fight no new indicator appears, but the hints further down can
    // still come on an opponent's turn.
    if (board.HasOpponent() && !fightDecided)
    {
        WorldItem* indicator = SpawnEffectAtControl(hud, heroTurn ? "HeroTurn" : "OpponentTurn", "Sfx2DTurn");
        // Only the visible indicator's handle is kept for later removal; the sound effect's is not
        // stored.
        turnIndicator = indicator != nullptr ? indicator->GetHandle() : kNoItem;
        if (!heroTurn)
            SpawnEffectAtControl(hud, "OpponentTurn", "SoundSfxTurn");
    }
    if (heroTurn)
        return;
    ShowArrowHint(kHintMonsterTurn);
    // If the turn hint has just opened its form, this test fails and the flag stays false, so the
    // wrong-move hint can come after a later mistake.
    if (wrongMove && !hints[kHintWrongMove] && !IsFormCurrent())
    {
        ShowHint("HINT12", "HintForm2");
        hints[kHintWrongMove] = true;
    }
}

// ---- the magic slots

void GameApp::UpdateMagicSlots(bool effects)
{
    Form* hud = GetBattleHud();
    if (hud == nullptr || hero == nullptr)
        return;
    // Control names and twinkles number the slots from 1, while the hero's GetMagicSlot counts
    // from 0.
    for (int slot = 1; slot <= FighterItem::kMagicSlotCount; ++slot)
        UpdateMagicIcon(hud, slot, hero->GetMagicSlot(slot - 1), hero->GetMana(), effects);
}

// Every id a slot can hold counts, 0 too, as for the mana icons of the board.
void GameApp::UpdateMagicIcon(Form* form, int slot, int id, int mana, bool effects)
{
    if (form == nullptr || slot < 1 || slot > FighterItem::kMagicSlotCount)
        return;
    const String iconName = Named("HeroMagic%d", slot);
    const String manaName = Named("HeroMagic%dMana", slot);
    const String disabledName = Named("HeroMagic%dDisabled", slot);
    // A negative id is an empty slot. An id that FindMagic does not know is treated alike, and the
    // icon, cost and disabled picture are all hidden.
    const Magic* magic = id >= 0 ? FindMagic(id) : nullptr;
    if (magic == nullptr)
    {
        SetVisible(form, iconName, false);
        SetVisible(form, manaName, false);
        SetVisible(form, disabledName, false);
        return;
    }
    if (Control* icon = form->FindControl(iconName))
    {
        const String normal = Named("MagicIcon%d_2", id);
        Static* picture = icon->IsStatic() ? static_cast<Static*>(icon) : nullptr;
        // Must be worked out before the texture and visibility are changed, because it compares
        // with the old state. It is true for a new magic and for an icon that was hidden, for
        // example while mana was short, so the activation effect is not repeated on each refresh.
        const bool appears = picture == nullptr || picture->GetTextureName() != normal || !icon->IsVisible();
        if (picture != nullptr)
            picture->SetTexture(normal);
        if (icon->IsButton())
        {
            Button* button = static_cast<Button*>(icon);
            button->SetMouseOverTexture(Named("MagicIcon%d_3", id));
            button->SetMouseDownTexture(normal);
            // Mana equal to the cost is enough. With a cost of 10, mana 9 swaps the button for its
            // disabled picture and ends the twinkle, while mana 10 keeps the button.
            if (mana < magic->manaCost)
            {
                icon->SetVisible(false);
                if (Static* disabled = FindStatic(form, disabledName))
                {
                    disabled->SetTexture(Named("MagicIcon%d_1", id));
                    disabled->SetVisible(true);
                }
                if (WorldItem* twinkle = GetMagicTwinkle(slot))
                    GetWorld()->RemoveItem(twinkle);
                magicTwinkles[slot - 1] = kNoItem;
            }
            else
            {
                icon->SetVisible(true);
                // An affordable magic still needs a living opponent and an undecided fight.
                // Otherwise its button stays visible but disabled, and no new twinkle starts.
                const bool unusable = opponent == nullptr || opponent->GetHealth() < 1 || fightDecided;
                button->SetDisabled(unusable, true);
                SetVisible(form, disabledName, false);
                // Starting one only when none is alive keeps repeated refreshes from piling
                // effects onto the same icon.
                if (!unusable && GetMagicTwinkle(slot) == nullptr)
                {
                    WorldItem* twinkle = SpawnEffectAtControl(form, iconName, "Sfx2DMagicIconTwinkling");
                    magicTwinkles[slot - 1] = twinkle != nullptr ? twinkle->GetHandle() : kNoItem;
                }
                // The magic hint is tied to the activation effect, so a silent refresh that
                // reveals an icon does not bring it.
                if (appears && effects)
                {
                    SpawnEffectAtControl(form, iconName, "Sfx2DMagicIconActivate");
                    ShowArrowHint(kHintMagic);
                }
            }
        }
        else
            icon->SetVisible(true);
    }
    // The cost is shown whether or not the hero can pay it.
    if (Static* cost = FindStatic(form, manaName))
    {
        SetControlTextIfChanged(form, manaName, Decimal(magic->manaCost), false);
        cost->SetVisible(true);
    }
}

// ---- control helpers

// In client pixels, unlike the framework's helper of the same name.
WorldItem* GameApp::SpawnEffectAtControl(Form* form, const String& controlName, const String& effect)
{
    Control* control = form != nullptr ? form->FindControl(controlName) : nullptr;
    World* world = GetWorld();
    if (control == nullptr || world == nullptr)
        return nullptr;
    WorldItem* item = world->CreateItem(WorldDefType::Particle, effect);
    if (item != nullptr)
    {
        // The effect goes to the control's centre: left 100, top 50, width 40 and height 20 give
        // (120, 60).
        const RectF& rect = control->GetAbsoluteRect();
        item->SetPositionXYZ(rect.left + rect.GetWidth() / 2.0f, rect.top + rect.GetHeight() / 2.0f, 0.0f);
    }
    return item;
}

void GameApp::SetPanelNumber(bool heroPanel, const char* name, int value, bool effects)
{
    // The panel's prefix and the short name form the control's name, so "Gold" becomes "HeroGold"
    // or "OpponentGold".
    SetControlTextIfChanged(GetHudForm(), String(heroPanel ? "Hero" : "Opponent") + name, Decimal(value),
                            effects);
}

void GameApp::SetPanelBar(bool heroPanel, const char* name, int value, int maximum, bool effects)
{
    Form* hud = GetHudForm();
    const String barName = String(heroPanel ? "Hero" : "Opponent") + name;
    Control* control = hud != nullptr ? hud->FindControl(barName) : nullptr;
    // Without a progress bar of this name the matching "Num" text is not updated either.
    if (control == nullptr || !control->IsProgressBar())
        return;
    ProgressBar* bar = static_cast<ProgressBar*>(control);
    // No maximum shows an empty bar; beyond it a full one, so that the
    // same values never count as a change again.
    const float progress =
        maximum > 0 ? std::clamp(float(value) * 100.0f / float(maximum), 0.0f, 100.0f) : 0.0f;
    // The bar works in percent: 30 of 120 gives 25, and 150 of 120 is held at 100. Comparing with
    // the shown value keeps effects from repeating while nothing changes.
    if (progress != bar->GetProgress())
    {
        bar->SetProgress(progress);
        const String nameText(name);
        const bool superAttack = nameText == "SuperAttack";
        // Only the two super bars have effects. Any change that ends above zero triggers one, a
        // fall included, while emptying the bar is silent.
        if (progress > 0.0f && effects && (superAttack || nameText == "SuperShield"))
        {
            const RectF& rect = bar->GetAbsoluteRect();
            const float height = rect.GetHeight();
            const bool full = bar->GetProgress() == 100.0f;
            // A partly filled bar gets its effect at the fill level, counted from the top: height
            // 200 at 25 percent gives 200 - 50 = 150. A full bar gets it in the middle, at 100.
            const float offset = full ? height / 2.0f : height - bar->GetProgress() * height / 100.0f;
            const char* effect = !full         ? "Sfx2DSuperAttackProgress"
                                 : superAttack ? "Sfx2DSuperAttackActivate"
                                               : "Sfx2DSuperShieldActivate";
            if (World* world = GetWorld())
                if (WorldItem* item = world->CreateItem(WorldDefType::Particle, effect))
                    item->SetPositionXYZ(rect.left + rect.GetWidth() / 2.0f, rect.top + offset, 0.0f);
            // This stands inside the effects branch, so a bar filled by a silent refresh shows no
            // hint.
            if (full)
                ShowArrowHint(superAttack ? kHintSuperAttack : kHintSuperShield);
        }
    }
    // Kept outside the progress check because the numbers can change while the percentage does
    // not: 10/20 and 20/40 both stand at 50.
    const String numName = barName + "Num";
    if (hud->FindControl(numName) != nullptr)
        SetControlTextIfChanged(hud, numName, Printed("%d/%d", value, maximum), effects);
}

void GameApp::SetControlTextIfChanged(Form* form, const String& controlName, const WString& text,
                                      bool effects)
{
    Static* control = FindStatic(form, controlName);
    // Returning on equal text spares the dust effect, so the HUD can be refreshed often and only
    // real changes are marked.
    if (control == nullptr || control->GetText() == text)
        return;
    control->SetText(text, false);
    if (effects)
        SpawnEffectAtControl(form, controlName, "Sfx2DMagicDust");
}

void GameApp::SetControlTextNumber(Form* form, const String& controlName, const WString& text, int number,
                                   bool effects)
{
    const char16_t* chars = text.c_str();
    const int length = text.GetLength();
    // Replaces the first "%1" only. "Level %1!" with 7 is found at index 6 and becomes "Level ",
    // "7" and "!" joined. The bound keeps the look at the next character inside the text, and an
    // empty text skips the loop.
    for (int i = 0; i + 1 < length; ++i)
    {
        if (chars[i] == u'%' && chars[i + 1] == u'1')
        {
            WString replaced(chars, i);
            replaced += Decimal(number);
            replaced += chars + i + 2;
            SetControlTextIfChanged(form, controlName, replaced, effects);
            return;
        }
    }
    // A text without the marker is shown as it stands, and the number is not used.
    SetControlTextIfChanged(form, controlName, text, effects);
}

// ---- tooltips

namespace
{

// The grids' tooltips through the game's line operations.
class TooltipLines : public TooltipWriter
{
  public:
    TooltipLines(GameApp& game, WString& text) : game(game), text(text) {}
    void AppendLine(const WString& line) override { game.AppendTooltipLine(text, line); }
    void AppendString(const char* key) override { game.AppendTooltipString(text, key); }
    void AppendNumber(const char* key, int value) override { game.AppendTooltipNumber(text, key, value); }
    void AppendPair(const char* key, int first, int second) override
    {
        game.AppendTooltipPair(text, key, first, second);
    }
    void AppendMagic(const Magic& magic) override { game.AppendMagicTooltip(text, &magic); }
    WString GetString(const String& key) override { return game.GetString(key); }

  private:
    // Both the game and the text are held by reference and must outlive the writer. GetItemTooltip
    // meets this by keeping the text and the writer as locals of one call.
    GameApp& game;
    WString& text;
};

} // namespace

WString GameApp::GetItemTooltip(const InventoryGrid& grid, const HeroAccessory& item)
{
    WString text;
    TooltipLines lines(*this, text);
    // The grid chooses the lines and their order; each one comes back through the writer and is
    // added to text.
    grid.WriteTooltip(item, lines);
    return text;
}

void GameApp::GetTooltipText(WString& out, Form* form, Control* control, const String& key, bool disabled)
{
    const String name = control != nullptr ? control->GetName() : String();
    // The prefix has nine characters, so the length test guarantees a character at index 9.
    // "HeroMagic2" and "HeroMagic2Disabled" both pass, while "HeroMagic2Mana" falls through to the
    // engine's tooltip.
    if (name.GetLength() > 9 && name.StartsWith("HeroMagic") && !name.EndsWith("Mana"))
    {
        out = WString();
        const char slot = name.c_str()[9];
        // The digit is turned into the hero's index from 0, so '2' reads slot 1. An empty slot may
        // give no magic, which AppendMagicTooltip accepts, leaving the tooltip empty.
        if (slot >= '1' && slot <= '4' && hero != nullptr)
            AppendMagicTooltip(out, FindMagic(hero->GetMagicSlot(slot - '1')));
        return;
    }
    if (name == "HeroLevel" || name == "HeroXPArea")
    {
        // Cleared before the hero is checked, so that without a hero the tooltip is empty instead
        // of keeping the caller's earlier text.
        out = WString();
        if (hero != nullptr)
            AppendTooltipNumber(out, "TTIP_NEXT_LEVEL_XP_1", hero->GetNextLevelXP());
        return;
    }
    if (name == "BuyHairStyle")
    {
        out = WString();
        // The hint appears only when gold is below the price; with exactly enough the tooltip
        // stays empty.
        if (hero != nullptr && hero->GetGold() < GetBarberPrice())
            AppendTooltipString(out, "HINT39");
        return;
    }
    GameEngine::GetTooltipText(out, form, control, key, disabled);
}

void GameApp::AppendMagicTooltip(WString& text, const Magic* magic)
{
    if (magic == nullptr)
        return;
    // After other lines this makes a blank separator: "A" becomes "A", an empty line, then the
    // heading. On an empty text it adds nothing, so a magic's own tooltip starts directly with its
    // heading.
    AppendTooltipLine(text, WString());
    AppendTooltipString(text, "MAGIC");
    AppendTooltipNumber(text, "HEALTH_1", magic->health);
    // An element's line carries the magic's plain damage as well.
    struct Element
    {
        const char* key;
        int damage;
    };
    // With plain damage 10 and fire damage 5 the fire line shows 15. An element of 0 is passed on
    // as 0, which AppendTooltipNumber drops, so plain damage alone does not create element lines.
    for (const Element& element :
         {Element{"FIRE_ATTACK_1", magic->fireDamage}, Element{"ICE_ATTACK_1", magic->iceDamage},
          Element{"POISON_ATTACK_1", magic->poisonDamage}})
        AppendTooltipNumber(text, element.key,
                            element.damage > 0 ? magic->damage + element.damage : element.damage);
}

void GameApp::AppendTooltipLine(WString& text, const WString& line)
{
    // The break goes before a line, not after it, so the finished text has no trailing break
    // unless its last line is empty.
    if (!text.IsEmpty())
        text += u"\n";
    text += line;
}

void GameApp::AppendTooltipString(WString& text, const String& key)
{
    World* world = GetWorld();
    AppendTooltipLine(text, world != nullptr ? world->GetString(key) : WString());
}

void GameApp::AppendTooltipNumber(WString& text, const String& key, int number)
{
    World* world = GetWorld();
    // Zero means there is nothing to tell and adds no line; negative numbers are still written.
    if (number != 0)
        AppendTooltipLine(text, world != nullptr ? world->FormatStringInt(key, number) : WString());
}

void GameApp::AppendTooltipPair(WString& text, const String& key, int a, int b)
{
    // The pair (5, 0) is written as the number 5, (0, 3) as "+3" and (5, 3) as "5+3", while (0, 0)
    // adds no line.
    if (b == 0)
        AppendTooltipNumber(text, key, a);
    else
        AppendTooltipFormatted(text, key, a == 0 ? Printed("+%d", b, 0) : Printed("%d+%d", a, b));
}

// AppendTooltipPair sends the same key here or to AppendTooltipNumber, so the string behind it has
// to work with a text as well as with an integer.
void GameApp::AppendTooltipFormatted(WString& text, const String& key, const WString& value)
{
    World* world = GetWorld();
    AppendTooltipLine(text, world != nullptr ? world->FormatString(key, value) : WString());
}

// The tutorial: one-shot hints of the first battles and the places' hints.

#include "game/GameApp.h"

#include "common/AnimatedValue.h"
#include "common/PropertySet.h"
#include "forms/Form.h"
#include "game/GameRecords.h"
#include "game/HeroItem.h"
#include "world/ParticleItem.h"
#include "world/World.h"
#include "world/WorldItem.h"

#include <algorithm>

namespace
{

// The arrow's fade as a hint closes: a seventh of a second.
constexpr float kArrowFadeRate = -1785.0f;
// Measured from the form's lower edge to the centre of the upper cell, not to that cell's top
// edge.
constexpr float kCellHintGap = 20.0f;

// Ties a one-shot flag to its text key, places and arrow effect. ShowArrowHint looks rows up by
// flag, so a flag without a row shows nothing and stays false.
struct ArrowHint
{
    GameApp::Hint flag;
    const char* key;
    Vec2 form;
    Vec2 arrow;
    const char* effect;
};

const ArrowHint kArrowHints[] = {
    {GameApp::kHintAttack, "HINT3", {445.0f, 35.0f}, {730.0f, 190.0f}, "HintArrowR"},
    {GameApp::kHintMonsterTurn, "HINT4", {450.0f, 160.0f}, {725.0f, 315.0f}, "HintArrowR"},
    {GameApp::kHintLevelUp, "HINT14", {35.0f, 130.0f}, {75.0f, 280.0f}, "HintArrowL"},
    {GameApp::kHintSuperAttack, "HINT29", {50.0f, 200.0f}, {95.0f, 355.0f}, "HintArrowL"},
    {GameApp::kHintSuperShield, "HINT30", {160.0f, 200.0f}, {205.0f, 355.0f}, "HintArrowL"},
    {GameApp::kHintMagic, "HINT31", {100.0f, 300.0f}, {140.0f, 455.0f}, "HintArrowL"},
};

// The cell hint of each icon kind, and whether it waits for the second monster.
struct MatchHint
{
    int type;
    GameApp::Hint flag;
    const char* key;
    bool laterMonster;
};

// UpdateMatchHints reads the found row without a null check, so each kind in its loop needs a row
// here. The order of rows carries no priority; that loop has its own order.
const MatchHint kMatchHints[] = {
    {GameApp::kSwordIcon, GameApp::kHintMatchSword, "HINT2", false},
    {GameApp::kLifeIcon, GameApp::kHintMatchLife, "HINT5", false},
    {GameApp::kGoldIcon, GameApp::kHintMatchGold, "HINT8", true},
    {GameApp::kXPIcon, GameApp::kHintMatchXP, "HINT9", true},
    {GameApp::kShieldIcon, GameApp::kHintMatchShield, "HINT11", true},
    {GameApp::kEnergyIcon, GameApp::kHintMatchEnergy, "HINT10", true},
    {GameApp::kManaIcon, GameApp::kHintMatchMana, "HINT7", true},
};

const MatchHint* FindMatchHint(int type)
{
    for (const MatchHint& hint : kMatchHints)
        if (hint.type == type)
            return &hint;
    return nullptr;
}

// Turns a missing item into kNoItem, so callers can store the result without a test.
ItemHandle HandleOf(const WorldItem* item)
{
    return item != nullptr ? item->GetHandle() : kNoItem;
}

} // namespace

void GameApp::ResetHints()
{
    for (bool& flag : hints)
        flag = false;
    hintClosed = false;
    // ShowNextLevelHint increments before it reads, so -1 makes the first record, index 0, come
    // first.
    levelHintIndex = -1;
    hintItem1 = kNoItem;
    hintItem2 = kNoItem;
}

// Returns false when another form is already current or the named form did not open. Callers then
// attach no arrow and store no highlights.
bool GameApp::ShowHint(const String& key, const String& formName)
{
    if (IsFormCurrent())
        return false;
    GameEngine::ShowFormByName(formName, false);
    Form* form = GetCurrentForm();
    if (form == nullptr)
        return false;
    if (World* world = GetWorld())
        SetControlText(form, "HintText", world->GetString(key));
    // Handles of an earlier hint are dropped here, so a caller with items of its own must store
    // them after this method returns.
    hintItem1 = kNoItem;
    hintItem2 = kNoItem;
    // Unset margins centre the form.
    form->SetLeftMargin(Control::kUnset);
    form->SetTopMargin(Control::kUnset);
    return true;
}

// The arrow only comes with its form: nothing else would take it away.
bool GameApp::ShowHintWithArrow(const String& key, const String& formName, const Vec2& formPosition,
                                const Vec2& arrowPosition, const String& arrowEffect)
{
    if (!ShowHint(key, formName))
        return false;
    // Both are authored for 800 x 600; the margins and particles are client pixels.
    Form* form = GetCurrentForm();
    const Vec2 margins = form->ScaleVec2(formPosition);
    form->SetLeftMargin(margins.x);
    form->SetTopMargin(margins.y);
    if (World* world = GetWorld())
        if (WorldItem* arrow = world->CreateItem(WorldDefType::Particle, arrowEffect))
        {
            const Vec2 at = form->ScaleVec2(arrowPosition);
            arrow->SetPositionXYZ(at.x, at.y, 0.0f);
            // Only the first handle is set. CloseHint takes a first handle without a second as the
            // sign of an arrow that must be faded out.
            hintItem1 = arrow->GetHandle();
        }
    return true;
}

void GameApp::ShowArrowHint(Hint flag)
{
    // Leaving before the flag is touched keeps a hint that another form blocks available for a
    // later call.
    if (hints[flag] || IsFormCurrent())
        return;
    for (const ArrowHint& hint : kArrowHints)
        if (hint.flag == flag)
        {
            ShowHintWithArrow(hint.key, "HintForm2", hint.form, hint.arrow, hint.effect);
            hints[flag] = true;
        }
}

// Both callers run board.FindHintMove first and come here only when it reports a move.
void GameApp::ShowHintAtCells(const String& key)
{
    WorldItem* first = board.ShowHintCell(1);
    WorldItem* second = board.ShowHintCell(2);
    if (!ShowHint(key, key == "HINT2" ? "HintForm1" : "HintForm2"))
        return;
    // The highlights stand at the cells' centres; without them the board's
    // geometry gives the same places.
    const int cell1 = board.GetHintCell(1);
    const int cell2 = board.GetHintCell(2);
    // A negative index means there is no cell to point at, and the form then stays centred as
    // ShowHint left it.
    if (cell1 >= 0 && cell2 >= 0)
    {
        const float x1 = first != nullptr ? first->GetPosition().x : board.GetCellX(cell1);
        const float y1 = first != nullptr ? first->GetPosition().y : board.GetCellY(cell1);
        const float x2 = second != nullptr ? second->GetPosition().x : board.GetCellX(cell2);
        const float y2 = second != nullptr ? second->GetPosition().y : board.GetCellY(cell2);
        Form* form = GetCurrentForm();
        const Vec2& size = form->GetSize();
        // Centres the form between the cells and puts it above the higher one. With centres at
        // (300, 200) and (350, 200) and a form of 240 by 100, the left margin is 325 - 120 = 205
        // and the top margin is 200 - 100 - 20 = 80.
        form->SetLeftMargin((x1 + x2) / 2.0f - size.x / 2.0f);
        form->SetTopMargin(std::min(y1, y2) - size.y - kCellHintGap);
    }
    // Must follow ShowHint, which resets both handles. UpdateHints watches the second one to know
    // when to renew the highlights.
    hintItem1 = HandleOf(first);
    hintItem2 = HandleOf(second);
}

void GameApp::CloseHint()
{
    GameEngine::ShowForm(nullptr, true);
    World* world = GetWorld();
    // Two set handles mean cell highlights, which get no fade here; only a lone first handle is
    // looked up as an arrow.
    WorldItem* arrow = world != nullptr && hintItem2 == kNoItem && hintItem1 != kNoItem
                           ? world->GetItem(hintItem1)
                           : nullptr;
    // The cast gives null for a null pointer too, so a missing world, arrow or handle simply skips
    // the fade.
    if (ParticleItem* particle = dynamic_cast<ParticleItem*>(arrow))
    {
        AnimatedValue fade;
        fade.SetLinearTo(255.0f, 0.0f, kArrowFadeRate);
        particle->SetAlphaTrack(fade);
    }
    hintItem1 = kNoItem;
    hintItem2 = kNoItem;
}

void GameApp::LoadLevelHints()
{
    // Cleared before the level is checked, so a level without a property set ends up with no hints
    // instead of the previous level's.
    levelHints.Clear(false);
    const PropertySet* level = GetLevelSet();
    if (level == nullptr)
        return;
    // Records are numbered from 1 and the first missing or empty one ends the list. With records
    // 1, 2 and 4 present, only two are loaded, at indices 0 and 1.
    for (int n = 1; n <= 9; ++n)
    {
        HintRecord record;
        if (!ReadHintRecord(record, *level, n) || record.text.IsEmpty())
            break;
        levelHints.Add(record);
    }
}

void GameApp::ShowPlaceHint()
{
    struct Place
    {
        const char* level;
        Hint flag;
    };
    static const Place kPlaces[] = {{"Map", kHintMap},
                                    {"Shop", kHintShop},
                                    {"Barber", kHintBarber},
                                    {"HeroInventory", kHintHeroInventory}};
    // One call moves one record forward. A place's flag turns true only when its records have run
    // out, so the place keeps getting calls until then.
    const String level = GetLevelName();
    for (const Place& place : kPlaces)
        if (level == place.level && !hints[place.flag])
            ShowNextLevelHint(hints[place.flag]);
    // Also needed where no place matched or its flag is already set. Otherwise UpdateHints would
    // keep taking this branch and never reach the opponent's turn hint.
    hintClosed = false;
}

void GameApp::ShowNextLevelHint(bool& placeFlag)
{
    // With two records, successive calls show index 0, then index 1, and the third call finds
    // index 2 past the end and sets placeFlag.
    ++levelHintIndex;
    if (levelHintIndex < levelHints.GetCount())
    {
        const HintRecord& record = levelHints[levelHintIndex];
        // One set coordinate is enough to ask for an arrow; with both unset the form is shown
        // centred and alone.
        if (record.arrowX != kHintPositionUnset || record.arrowY != kHintPositionUnset)
            ShowHintWithArrow(record.text, record.form, Vec2(record.formX, record.formY),
                              Vec2(record.arrowX, record.arrowY), record.arrowParticle);
        else
            ShowHint(record.text, record.form);
    }
    else
        placeFlag = true;
    hintClosed = false;
}

void GameApp::UpdateMatchHints()
{
    // The hint for longer runs waits until the sword and life hints have been given. The board
    // search stands last, so it runs only when the flags allow the hint.
    if (hints[kHintMatchSword] && hints[kHintMatchLife] && !hints[kHintMatch4] &&
        board.FindHintMove(kAnyLongRun))
    {
        ShowHintAtCells("HINT6");
        hints[kHintMatch4] = true;
        return;
    }
    // The list order is the priority, and the first unseen kind with a move ends the call, so at
    // most one hint is shown per call. Mana gets its turn only when none of these kinds has a
    // move.
    for (int type : {kSwordIcon, kLifeIcon, kShieldIcon, kEnergyIcon, kGoldIcon, kXPIcon})
        if (!hints[FindMatchHint(type)->flag] && TryMatchHint(type))
            return;
    if (!hints[kHintMatchMana])
        TryMatchHint(kManaIcon);
}

// A move found is an answer even when the hint waits for a later monster,
// so the kinds after it wait too.
bool GameApp::TryMatchHint(int type)
{
    const MatchHint* hint = FindMatchHint(type);
    if (hint == nullptr || !board.FindHintMove(type))
        return false;
    // During the first monster a gold move, for example, returns true but shows nothing. Its flag
    // stays false, so the hint can still come once monsterNum is above 1.
    if (!hint->laterMonster || monsterNum > 1)
    {
        ShowHintAtCells(hint->key);
        hints[hint->flag] = true;
    }
    return true;
}

void GameApp::ShowLevelUpHint()
{
    ShowArrowHint(kHintLevelUp);
}

// The hero's turn is ready at once, while the opponent's needs both flags. UpdateHints raises the
// second flag after the first, so an opponent's turn is not held up by a hint that another form
// had blocked.
bool GameApp::IsTutorialTurnReady()
{
    if (board.IsHeroTurn())
        return true;
    return hints[kHintAttack] && hints[kHintMonsterTurn];
}

void GameApp::UpdateFirstBattle()
{
    const String level = GetLevelName();
    // A battle starts only with no form open, an idle board, a hero who is not running and an
    // opponent who is not dying. The call can be repeated until all of this holds.
    if (IsFormCurrent() || !(level.StartsWith("Chapter") || level == "ArenaFight") || hero == nullptr ||
        board.IsActive() || hero->IsRunning() || opponent == nullptr || opponent->IsDying())
        return;
    // The scripted board is loaded once, before Start. Start is called in the same pass and does
    // not wait here for the hint to be closed.
    if (!hints[kHintStart])
    {
        ShowHint("HINT1", "HintForm2");
        hints[kHintStart] = true;
        board.LoadScriptedBoard();
    }
    board.Start();
}

void GameApp::UpdateHints()
{
    World* world = GetWorld();
    if (IsFormCurrent())
    {
        // The cell highlights are short effects: they come again while the hint shows.
        if (world != nullptr && hintItem2 != kNoItem && world->GetItem(hintItem2) == nullptr)
        {
            // Both highlights are made again as soon as the second is gone. Arrow hints keep
            // hintItem2 at kNoItem and so never get here.
            hintItem1 = HandleOf(board.ShowHintCell(1));
            hintItem2 = HandleOf(board.ShowHintCell(2));
        }
    }
    else if (hintClosed)
        ShowPlaceHint();
    // An opponent's turn that began under another form waits for its hint,
    // which the opponent needs before it may move.
    else if (board.IsActive() && board.HasOpponent() && !board.IsHeroTurn() && hints[kHintAttack])
        ShowArrowHint(kHintMonsterTurn);
}

/*
 * Keeps one board cell's icon type together with the effects that draw it, and moves those
 * effects. Dealing or refilling chooses a type and spawning creates the icon; after that, Animate
 * lowers it until it reaches the cell's centre, slides it during a swap, or lets it drop out and
 * fade while the board is frozen. The board supplies geometry, kinds and the pair being swapped,
 * and its host creates, moves and removes the effects. Place must have set the board before a step
 * that reaches through it.
 */
#include "game/BoardCell.h"

#include "common/Random.h"
#include "game/Board.h"
#include "game/BoardHost.h"
#include "world/WorldItem.h"

#include <algorithm>

namespace
{

// The position in this table is the icon type, so the order must follow the types the board uses:
// type 2 gives IconGold_1.
constexpr const char* kKindWords[kIconKindCount] = {"Sword", "Life", "Gold", "XP", "Shield", "Energy", "Mana"};

// Built once, so that GetIconName can hand out references instead of joining strings at each call.
struct IconNames
{
    String normal[kIconKindCount];
    String highlight[kIconKindCount];
    String select[kIconKindCount];
    String pop[kIconKindCount];
    String overlayHighlight{"Sfx2DIconHighlight"};
    String overlayHero{"Sfx2DIconSelectHero"};
    String overlayOpponent{"Sfx2DIconSelectOpponent"};
    String none;

    IconNames()
    {
        for (int i = 0; i < kIconKindCount; ++i)
        {
            normal[i] = String("Icon") + kKindWords[i] + "_1";
            highlight[i] = String("IconHighlight") + kKindWords[i];
            select[i] = String("IconSelect") + kKindWords[i];
            pop[i] = String("IconPop") + kKindWords[i];
        }
    }
};

const IconNames& Names()
{
    static const IconNames names;
    return names;
}

} // namespace

// A cell that was never placed has no board to reach the host through, and ClearIcon itself tests
// for neither.
BoardCell::~BoardCell()
{
    if (board != nullptr && board->GetGame() != nullptr)
        ClearIcon();
}

const String& BoardCell::GetIconName(IconType type, IconState state, bool overlay)
{
    const IconNames& names = Names();
    if (type < 0 || type >= kIconKindCount)
        return names.none;
    if (overlay)
    {
        switch (state)
        {
        case IconState::Highlighted: return names.overlayHighlight;
        case IconState::SelectedHero: return names.overlayHero;
        case IconState::SelectedOpponent: return names.overlayOpponent;
        default: return names.none;
        }
    }
    switch (state)
    {
    case IconState::Highlighted: return names.highlight[type];
    case IconState::SelectedHero:
    case IconState::SelectedOpponent: return names.select[type];
    case IconState::Pop: return names.pop[type];
    default: return names.normal[type];
    }
}

void BoardCell::Place(Board* owner, int newIndex)
{
    board = owner;
    index = newIndex;
    x = board->GetCellX(index);
    y = board->GetCellY(index);
}

void BoardCell::Deal(Board* owner, IconType newType, int newIndex)
{
    Place(owner, newIndex);
    type = newType;
    if (type == kNoIcon)
    {
        // At least one kind is assumed, which keeps the bound from going below zero.
        const int top = std::max(board->GetKinds(), 1) - 1;
        for (int draw = 0; draw < Board::kMaxDealDraws; ++draw)
        {
            type = RandomInt(top);
            // The board measures runs through its live cells, so the draw has to be stored in type
            // before the lengths are asked for.
            if (board->RunLengthAt(index, true) < 3 && board->RunLengthAt(index, false) < 3)
                break;
        }
    }
    // With 8 rows spaced 50 apart, a cell centred at y 425 gets its icon at 25.
    SpawnIcon(y - float(board->GetCountY()) * board->GetOffsetY());
}

bool BoardCell::Refill()
{
    if (type != kNoIcon && icon != nullptr)
        return false;
    // Taken only once the cell is known to need a type, so full cells use up no part of the
    // script. The icon is left to SpawnIcon.
    const IconType scripted = Board::TakeScriptedType();
    type = scripted != kNoIcon ? scripted : RandomInt(std::max(board->GetKinds(), 1) - 1);
    return true;
}

void BoardCell::SetTypeAndIndex(IconType newType, int newIndex)
{
    type = newType;
    index = newIndex;
}

void BoardCell::SpawnIcon(float startY)
{
    BoardHost* game = board->GetGame();
    if (game == nullptr)
        return;
    icon = game->CreateEffectAt(GetIconName(type, IconState::Normal, false), x, startY);
    if (icon != nullptr)
        game->SetEffectAlpha(icon, board->IconAlpha(startY, false));
}

void BoardCell::SetState(IconState state)
{
    BoardHost* game = board != nullptr ? board->GetGame() : nullptr;
    if (type == kNoIcon || game == nullptr)
        return;
    const String& iconName = GetIconName(type, state, false);
    if (!iconName.IsEmpty())
    {
        if (icon != nullptr)
            game->RemoveEffect(icon);
        // The new icon stands at the cell's centre, wherever the old one was.
        icon = game->CreateEffectAt(iconName, x, y);
    }
    // The old overlay is let go first, so that the fade cannot touch the one created next.
    FadeOverlay();
    const String& overlayName = GetIconName(type, state, true);
    if (!overlayName.IsEmpty())
        overlay = game->CreateEffectAt(overlayName, x, y);
}

void BoardCell::SetSelected(bool on, bool heroTurn)
{
    SetState(!on ? IconState::Normal : heroTurn ? IconState::SelectedHero : IconState::SelectedOpponent);
}

void BoardCell::ClearIcon()
{
    if (icon != nullptr)
        board->GetGame()->RemoveEffect(icon);
    icon = nullptr;
    FadeOverlay();
    type = kNoIcon;
}

void BoardCell::FadeOverlay()
{
    if (overlay == nullptr)
        return;
    // The cell forgets the overlay at once and no longer moves it while it fades. From an alpha of
    // 255 the fade takes 0.1 seconds.
    board->GetGame()->FadeEffect(overlay, Board::kOverlayFadeRate);
    overlay = nullptr;
}

void BoardCell::Swap(BoardCell& other)
{
    std::swap(type, other.type);
    std::swap(icon, other.icon);
}

float BoardCell::GetIconX() const
{
    return icon != nullptr ? icon->GetPosition().x : x;
}

float BoardCell::GetIconY() const
{
    return icon != nullptr ? icon->GetPosition().y : y;
}

bool BoardCell::IsIconAbove() const
{
    return icon != nullptr && icon->GetPosition().y < y;
}

void BoardCell::BeginSwap(const BoardCell& other, bool vertical)
{
    verticalSwap = vertical;
    returning = false;
    swapTarget = vertical ? other.y : other.x;
}

void BoardCell::PlaceItems(float iconX, float iconY, float alpha)
{
    BoardHost* game = board->GetGame();
    game->MoveEffect(icon, iconX, iconY);
    game->SetEffectAlpha(icon, alpha);
    if (overlay != nullptr)
    {
        game->MoveEffect(overlay, iconX, iconY);
        game->SetEffectAlpha(overlay, alpha);
    }
}

void BoardCell::Fall(float seconds, float& iconY)
{
    // The step that crosses the top speed keeps it; the next one is held to it.
    if (fallSpeed < Board::kMaxFallSpeed)
        fallSpeed += Board::kFallAcceleration * seconds;
    else
        fallSpeed = Board::kMaxFallSpeed;
    // From rest, steps of 0.1 seconds give speeds of 225, 450, 675 and then 500; the first of them
    // moves the icon by 22.5.
    iconY += fallSpeed * seconds;
}

// A freeze goes before a swap, and a swap before falling. legEnded and moving are set here but not
// cleared, so the caller resets them before a step.
void BoardCell::Animate(float seconds, bool frozen, bool& legEnded, bool& moving)
{
    if (icon == nullptr || index == -1)
        return;
    const float iconX = GetIconX();
    float iconY = GetIconY();
    if (frozen)
    {
        moving = true;
        const float alpha = board->IconAlpha(iconY, true);
        if (alpha <= 1.0f)
        {
            ClearIcon();
            return;
        }
        Fall(seconds, iconY);
        PlaceItems(iconX, iconY, alpha);
        return;
    }
    if (board->IsSwapRunning())
    {
        if (index != board->GetSelected() && index != board->GetPartner())
            return;
        float coordinate = verticalSwap ? iconY : iconX;
        const float direction = swapTarget > coordinate ? 1.0f : -1.0f;
        coordinate += Board::kSwapSpeed * seconds * direction;
        // A step may overshoot and is then cut back: from 90 toward 100, 0.1 seconds would lead to
        // 115.
        if (direction > 0.0f ? coordinate >= swapTarget : coordinate <= swapTarget)
        {
            coordinate = swapTarget;
            // The next target is the cell's own centre, so a further leg slides the icon back
            // without another BeginSwap.
            swapTarget = verticalSwap ? y : x;
            legEnded = true;
        }
        PlaceItems(verticalSwap ? iconX : coordinate, verticalSwap ? coordinate : iconY,
                   board->IconAlpha(verticalSwap ? coordinate : iconY, false));
        return;
    }
    if (iconY >= y)
        return;
    Fall(seconds, iconY);
    if (iconY >= y)
    {
        // Without this the next fall would begin at the speed of the last one.
        fallSpeed = 0.0f;
        iconY = y;
    }
    else
        moving = true;
    PlaceItems(iconX, iconY, board->IconAlpha(iconY, false));
}

void BoardCell::AnimateAll(BoardCell* cells, int count, float seconds, bool frozen, bool& legEnded, bool& moving,
                           bool& gaps)
{
    bool anyGap = gaps;
    for (int i = 0; i < count; ++i)
    {
        BoardCell& cell = cells[i];
        if (cell.icon == nullptr || cell.type == kNoIcon)
            anyGap = true;
        // Animate's own first tests without the call: most icons rest at
        // their centres, and a swap moves two of them.
        if (cell.icon == nullptr || cell.index == -1)
            continue;
        if (!frozen)
        {
            const Board& owner = *cell.board;
            // Must stay in step with the tests in Animate, or icons that it would move are
            // skipped.
            if (owner.IsSwapRunning() ? cell.index != owner.GetSelected() && cell.index != owner.GetPartner()
                                      : cell.icon->GetPosition().y >= cell.y)
                continue;
        }
        cell.Animate(seconds, frozen, legEnded, moving);
        // Animate may have cleared the icon of a frozen cell, which leaves a gap as well.
        if (cell.icon == nullptr)
            anyGap = true;
    }
    gaps = anyGap;
}

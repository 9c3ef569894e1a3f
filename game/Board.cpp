/*
 * Runs a match-three board: a grid of cells stored row by row, where two neighbours trade places
 * and runs of three or more equal icons are removed. Init reads the geometry from the host's level
 * set, and Start lets Update work. The hero's mouse input and the opponent's timed search both end
 * in StartSwap; from there Update drives swap, match, gravity, refill, rescan and end of turn,
 * frame by frame. Index fields hold -1 for none, and a partner other than -1 means a swap is under
 * way. The move search works on plain type arrays, apart from the cells.
 */
#include "game/Board.h"

#include "common/PropertySet.h"
#include "common/Random.h"
#include "common/Stream.h"
#include "game/BoardHost.h"
#include "platform/window/Messages.h"

#include <algorithm>
#include <cmath>

namespace
{

// The tutorial's starting board, row by row from the top.
constexpr IconType kScriptedBoard[Board::kScriptedBoardCells] = {
    2, 5, 3, 1, 2, 1, 3, 5, //
    0, 4, 2, 3, 0, 3, 0, 4, //
    1, 4, 5, 4, 2, 1, 1, 2, //
    0, 5, 1, 4, 5, 0, 0, 5, //
    4, 3, 2, 1, 3, 3, 5, 1, //
    2, 5, 0, 0, 4, 0, 4, 3, //
    4, 3, 2, 5, 1, 2, 1, 5, //
    3, 0, 5, 3, 0, 3, 5, 0, //
};
// The tutorial's refills, taken from the counter's entry downward.
constexpr IconType kScriptedRefills[6] = {1, 2, 3, 4, 5, 0};
constexpr int kScriptedRefillStart = 5;
// At -1 no script is running. The counter is file-wide, so boards share it; Init and Regenerate
// reset it.
int scriptedRefill = -1;

constexpr int kBestStart = -524287;
constexpr int kMaxCellsPerSide = 256;
// Noise of the move scores at opponent levels 1 to 5.
constexpr int kNoise[5] = {85, 68, 51, 34, 17};

// The run through the cell at (column, row); callers that walk the grid know
// both, which keeps the division out of the move search's inner loop.
template <typename TypeAt>
inline int RunThrough(TypeAt typeAt, int countX, int countY, int index, int column, int row, bool horizontal)
{
    const IconType type = typeAt(index);
    if (type == kNoIcon)
        return 0;
    // A step of 1 walks along the row, countX down the column. The counts up to each edge keep the
    // walk from wrapping into the next row: on an 8-wide board cell 10 is column 2, with 2 cells
    // before it and 5 after.
    const int step = horizontal ? 1 : countX;
    const int before = horizontal ? column : row;
    const int after = horizontal ? countX - 1 - column : countY - 1 - row;
    int length = 1;
    for (int i = 1; i <= before && typeAt(index - i * step) == type; ++i)
        ++length;
    for (int i = 1; i <= after && typeAt(index + i * step) == type; ++i)
        ++length;
    return length;
}

int RunOfTypes(const IconType* types, int countX, int countY, int index, int column, int row, bool horizontal)
{
    return RunThrough([types](int i) { return types[i]; }, countX, countY, index, column, row, horizontal);
}

// Rates one run by what is wanted. With kNoIcon it counts weight times length, so three of type 0
// give 70 * 3 = 210. With kAnyLongRun, runs shorter than four give nothing. With a type, other
// types give nothing, and a run of exactly three rates above a longer one.
int RunContribution(IconType type, int length, bool horizontal, IconType wanted)
{
    if (length < 3)
        return 0;
    if (wanted == kNoIcon)
        return Board::MoveWeight(type) * length;
    if (wanted == kAnyLongRun)
        return length >= 4 ? (horizontal ? 2 : 1) : 0;
    if (type != wanted)
        return 0;
    if (horizontal)
        return length == 3 ? 4 : 2;
    return length == 3 ? 2 : 1;
}

} // namespace

Board::Board() = default;

Board::~Board()
{
    Clear();
}

// ---- set-up and turns

void Board::Init(BoardHost* host, bool withOpponent, bool fill, int kindCount)
{
    Clear();
    active = frozen = heroTurn = resting = moved = lostTurn = extraMove = false;
    // No scan for runs is due yet, and the first frame at rest will play the stop sound.
    settled = wasMoving = true;
    hasOpponent = withOpponent;
    opponentDelay = hintDelay = 0.0f;
    combo = 0;
    highlighted = selected = partner = hint1 = hint2 = -1;
    removalPause = 0.0f;
    scriptedRefill = -1;
    game = host;
    // Without a host the board stays empty, and Update and the mouse handler return at once.
    if (game == nullptr)
        return;
    kinds = kindCount;
    const PropertySet* level = game->GetLevelSet();
    auto readInt = [level](const char* key) {
        return level != nullptr ? std::clamp(level->GetInt(key), 0, kMaxCellsPerSide) : 0;
    };
    auto readFloat = [level](const char* key) { return level != nullptr ? level->GetFloat(key) : 0.0f; };
    countX = readInt("IconCountX");
    countY = readInt("IconCountY");
    // Level positions are given for an 800 by 600 client area; a width of 1600 doubles the
    // horizontal ones.
    const float scaleX = float(game->GetClientWidth()) / 800.0f;
    const float scaleY = float(game->GetClientHeight()) / 600.0f;
    firstX = readFloat("FirstIconX") * scaleX;
    firstY = readFloat("FirstIconY") * scaleY;
    offsetX = readFloat("IconOffsetX") * scaleX;
    offsetY = readFloat("IconOffsetY") * scaleY;
    // Regenerate allocates by this count, so it has to be set first. The clamped sides limit it to
    // 256 * 256 = 65536, and without a level set it is 0.
    cellCount = countX * countY;
    Regenerate(fill);
    SetTurn(true);
}

void Board::Start()
{
    active = true;
    frozen = false;
    if (game != nullptr)
        game->CreateEffect(String("SoundNewBoard"));
}

void Board::SetTurn(bool hero)
{
    heroTurn = hero;
    moved = lostTurn = extraMove = false;
    settled = true;
    combo = 0;
    hint1 = hint2 = -1;
    opponentDelay = hero ? 0.0f : kOpponentDelay;
    hintDelay = hero ? kHintDelay : 0.0f;
}

void Board::EndTurn()
{
    if (hasOpponent)
    {
        heroTurn = !heroTurn;
        if (game != nullptr)
            game->UpdateTurnIndicator(lostTurn);
    }
    // Cleared after the indicator has been given lostTurn. With the hints at -1, Update searches a
    // move for the side now playing and restarts its delay.
    combo = 0;
    moved = lostTurn = extraMove = false;
    hint1 = hint2 = -1;
}

// Update still animates a frozen board but returns before gravity, refill and turn handling. The
// marks are taken off here because no later step would do it; SetCellNormal ignores an index of
// -1.
void Board::Freeze()
{
    frozen = true;
    active = false;
    SetCellNormal(selected);
    SetCellNormal(partner);
    SetCellNormal(hint1);
    SetCellNormal(hint2);
}

void Board::Clear()
{
    cells.reset();
    cellCount = 0;
    highlighted = selected = partner = hint1 = hint2 = -1;
    active = frozen = false;
}

// Replaces the cells, so references to the old ones are dead afterwards. Without fill the cells
// are placed but not dealt, and the caller has to deal them, as Load and LoadScriptedBoard do.
void Board::Regenerate(bool fill)
{
    cells.reset();
    if (cellCount > 0)
        cells = std::make_unique<BoardCell[]>(size_t(cellCount));
    for (int i = 0; i < cellCount; ++i)
        cells[i].Place(this, i);
    // Sized here so that CopyTypes can write by index.
    search.assign(size_t(cellCount), kNoIcon);
    if (fill)
        for (int i = 0; i < cellCount; ++i)
            cells[i].Deal(this, kNoIcon, i);
    frozen = resting = false;
    hint1 = hint2 = -1;
    scriptedRefill = -1;
}

void Board::LoadScriptedBoard()
{
    Regenerate(false);
    // The table covers an 8 by 8 board; further cells are dealt at random.
    for (int i = 0; i < cellCount; ++i)
        cells[i].Deal(this, i < kScriptedBoardCells ? kScriptedBoard[i] : kNoIcon, i);
    // Set last, because Regenerate puts the counter back to -1.
    scriptedRefill = kScriptedRefillStart;
}

int Board::GetScriptedRefill()
{
    return scriptedRefill;
}

// The counter drops after the read: at 5 it yields entry 5, which is type 0, and moves to 4. From
// 0 down it yields kNoIcon and stays put.
IconType Board::TakeScriptedType()
{
    if (scriptedRefill <= 0)
        return kNoIcon;
    return kScriptedRefills[scriptedRefill--];
}

World* Board::GetWorld() const
{
    return game != nullptr ? game->GetWorld() : nullptr;
}

// ---- geometry

float Board::IconAlpha(float y, bool fadeBelow) const
{
    const float top = firstY;
    const float h = offsetY;
    // Without a row height there is no fade distance to divide by, so the alpha jumps at the top
    // row.
    if (h <= 0.0f)
        return y < top ? 1.0f : 255.0f;
    if (y <= top - h)
        return 1.0f;
    // The fade spans one row height above the top row: half a row above gives 255 - 127.5 = 127.5.
    // With fadeBelow the alpha falls over five row heights instead, reaching 127.5 two and a half
    // rows down.
    if (y < top)
        return 255.0f - (top - y) * 255.0f / h;
    return fadeBelow ? 255.0f - (y - top) * 255.0f / (5.0f * h) : 255.0f;
}

int Board::CellAt(int x, int y) const
{
    // firstX and firstY are the centre of the first cell, so the grid begins half a cell earlier.
    // With firstX 100 and offsetX 50 the left edge is 75, and x = 180 gives 105 / 50, column 2.
    const int left = int(std::lround(firstX - offsetX / 2.0f));
    const int top = int(std::lround(firstY - offsetY / 2.0f));
    const int width = int(std::lround(offsetX * float(countX)));
    const int height = int(std::lround(offsetY * float(countY)));
    const int dx = x - left;
    const int dy = y - top;
    // An offset of 0 makes the width or height 0 and ends here, before the divisions.
    if (dx < 0 || dx >= width || dy < 0 || dy >= height)
        return -1;
    const int column = std::min(int(float(dx) / offsetX), countX - 1);
    const int row = std::min(int(float(dy) / offsetY), countY - 1);
    return column + row * countX;
}

bool Board::AreNeighbours(int a, int b) const
{
    if (a < 0 || b < 0 || a >= cellCount || b >= cellCount)
        return false;
    const int difference = std::abs(a - b);
    // Indices one apart must also share a row: on an 8-wide board, 7 and 8 are the end of one row
    // and the start of the next. The range test above also rejects an empty board, so countX is
    // not 0 here.
    return (difference == 1 && a / countX == b / countX) || difference == countX;
}

// ---- searches

int Board::RunLengthAt(int index, bool horizontal) const
{
    return RunLengthAt(index, index % countX, index / countX, horizontal);
}

int Board::RunLengthAt(int index, int column, int row, bool horizontal) const
{
    const BoardCell* grid = cells.get();
    return RunThrough([grid](int i) { return grid[i].GetType(); }, countX, countY, index, column, row, horizontal);
}

bool Board::RunLength(const IconType* types, int countX, int countY, int index, bool horizontal, int& length)
{
    length = RunOfTypes(types, countX, countY, index, index % countX, index / countX, horizontal);
    return length >= 3;
}

int Board::MoveWeight(IconType type)
{
    static constexpr int kWeights[kIconKindCount] = {70, 60, 40, 40, 50, 50, 60};
    return type >= 0 && type < kIconKindCount ? kWeights[type] : 0;
}

// A run of three is worth 4 points for type 0, 1 for type 1 and 3 for the others.
int Board::MatchPoints(IconType type, int length)
{
    switch (type)
    {
    case 0: return length + 1;
    case 1: return length - 2;
    default: return length;
    }
}

namespace
{

struct Place
{
    int index;
    int column;
    int row;
};

// Inlined into the search's loop, where most pairs score nothing.
inline int ScoreSwap(IconType* types, int countX, int countY, int level, IconType wanted, const Place& a,
                     const Place& b)
{
    // The swap is made in the caller's array and undone before returning, so the array must be
    // writable but ends unchanged.
    std::swap(types[a.index], types[b.index]);
    auto contribution = [&](const Place& cell, bool horizontal) {
        return RunContribution(types[cell.index],
                               RunOfTypes(types, countX, countY, cell.index, cell.column, cell.row, horizontal),
                               horizontal, wanted);
    };
    const int score = contribution(a, true) + contribution(a, false) + contribution(b, true) + contribution(b, false);
    std::swap(types[a.index], types[b.index]);
    if (score == 0)
        return 0;
    // Levels outside 1 to 5 keep the exact score. Otherwise the noise shrinks as the level rises:
    // with a score of 210 and r = 0, level 1 adds 210 * 85 * 50 / 5000 = 178 and level 5 adds 35.
    int noisy = score;
    if (level >= 1 && level <= 5)
    {
        const int r = RandomInt(100);
        noisy += score * kNoise[level - 1] * (50 - r) / 5000;
    }
    // Callers read 0 as a swap without a run, so a scoring move must not end up at 0.
    return noisy == 0 ? 1 : noisy;
}

} // namespace

int Board::ScoreMove(IconType* types, int countX, int countY, int level, IconType wanted, int a, int b)
{
    return ScoreSwap(types, countX, countY, level, wanted, Place{a, a % countX, a / countX},
                     Place{b, b % countX, b / countX});
}

// Tries each neighbouring pair and writes the best to first and second, which stay untouched when
// nothing scores. Level 0 stops at the first scoring pair, which suits a mere test for whether a
// move exists.
bool Board::FindBestMove(IconType* types, int countX, int countY, int level, IconType wanted, int& first,
                         int& second)
{
    int best = kBestStart;
    bool found = false;
    auto consider = [&](const Place& a, const Place& b) {
        const int score = ScoreSwap(types, countX, countY, level, wanted, a, b);
        // Equal scores pass, so of several best moves the last one found wins.
        if (score == 0 || score < best)
            return false;
        best = score;
        first = a.index;
        second = b.index;
        found = true;
        return level == 0;
    };
    // Looking only right and down meets each pair once.
    for (int row = 0; row < countY; ++row)
        for (int column = 0; column < countX; ++column)
        {
            const int i = column + row * countX;
            const Place here{i, column, row};
            if (column < countX - 1 && consider(here, Place{i + 1, column + 1, row}))
                return true;
            if (row < countY - 1 && consider(here, Place{i + countX, column, row + 1}))
                return true;
        }
    return found;
}

const char* Board::GetHudControlName(IconType type, bool hero)
{
    static constexpr const char* kHero[kIconKindCount] = {"HeroPic",    "HeroLife",   "HeroGold", "HeroXP",
                                                          "HeroShield", "HeroEnergy", "HeroMana"};
    static constexpr const char* kOpponent[kIconKindCount] = {
        "OpponentPic", "OpponentLife", "OpponentGold", "OpponentXP", "OpponentShield", "OpponentEnergy",
        "OpponentMana"};
    if (type < 0 || type >= kIconKindCount)
        return "";
    return hero ? kHero[type] : kOpponent[type];
}

void Board::CopyTypes()
{
    for (int i = 0; i < cellCount; ++i)
        search[size_t(i)] = cells[i].GetType();
}

bool Board::FindHintMove(IconType wanted)
{
    if (cellCount == 0)
        return false;
    CopyTypes();
    int a = -1;
    int b = -1;
    // Level 6 is outside the noisy range, so the hint is the true best for the wanted type. On
    // failure the earlier hints stay.
    if (!FindBestMove(search.data(), countX, countY, 6, wanted, a, b))
        return false;
    hint1 = a;
    hint2 = b;
    hintDelay = kHintDelay;
    return true;
}

WorldItem* Board::ShowHintCell(int which)
{
    return CreateEffectAtCell(String("Sfx2DIconHint"), which == 1 ? hint1 : hint2);
}

WorldItem* Board::CreateEffectAtCell(const String& name, int index)
{
    if (game == nullptr || index < 0 || index >= cellCount)
        return nullptr;
    return game->CreateEffectAt(name, cells[index].GetX(), cells[index].GetY());
}

// ---- selection

void Board::SetCellNormal(int index)
{
    if (index >= 0 && index < cellCount)
        cells[index].SetNormal();
}

void Board::RemoveHighlight()
{
    // The selected cell keeps its selected look when the pointer leaves it.
    if (highlighted != -1 && highlighted != selected)
        SetCellNormal(highlighted);
    highlighted = -1;
}

// Takes -1 to deselect, or a valid cell index. The old selection is reset before the index is
// overwritten, as its cell could not be found afterwards.
void Board::SelectCell(int index)
{
    SetCellNormal(selected);
    selected = index;
    if (index == -1)
        return;
    if (highlighted == index)
        highlighted = -1;
    RemoveHighlight();
    cells[index].SetSelected(true, heroTurn);
}

void Board::ClearSelection()
{
    SelectCell(-1);
}

bool Board::OnMouseMessage(uint32_t message, uint32_t buttons, int x, int y)
{
    // Input counts only in the hero's turn, on a resting board and with no swap running. The
    // partner test also drops the button release that follows a swap begun by dragging. The result
    // is false on every path, whether the message was used or not.
    if (!active || frozen || !heroTurn || !resting || partner != -1 || cellCount == 0)
        return false;
    const int cell = CellAt(x, y);
    switch (message)
    {
    case platform::kMsgMouseMove:
        if (cell == selected)
            RemoveHighlight();
        else if (cell != highlighted)
        {
            RemoveHighlight();
            highlighted = cell;
            if (cell != -1)
                cells[cell].SetHighlight(true);
        }
        // Dragging from the selected cell onto a neighbour starts the swap without waiting for the
        // release.
        if ((buttons & platform::kMouseFlagLeft) != 0 && selected != -1 && AreNeighbours(selected, cell))
            StartSwap(selected, cell);
        break;
    case platform::kMsgLButtonDown:
        if (selected != -1 && AreNeighbours(selected, cell))
            StartSwap(selected, cell);
        else if (cell == selected)
            ClearSelection();
        else
            SelectCell(cell);
        break;
    // A release over the selected cell keeps the selection, so a second click on a neighbour can
    // complete the move. A release off the grid or over a distant cell drops it.
    case platform::kMsgLButtonUp:
        if (cell == -1)
            ClearSelection();
        else if (selected != -1 && AreNeighbours(selected, cell))
            StartSwap(selected, cell);
        else if (cell != selected && selected != -1)
            ClearSelection();
        break;
    default: break;
    }
    return false;
}

// ---- the swap

void Board::StartSwap(int a, int b)
{
    if (!AreNeighbours(a, b))
        return;
    combo = 0;
    RemoveHighlight();
    selected = a;
    partner = b;
    const bool vertical = std::abs(a - b) == countX;
    cells[a].BeginSwap(cells[b], vertical);
    cells[b].BeginSwap(cells[a], vertical);
}

// Update calls this when a swap animation ends, which happens twice for a swap without a match:
// after the way there and after the way back. The returning flags tell the two apart.
void Board::OnSwapLegEnded()
{
    BoardCell& first = cells[selected];
    BoardCell& second = cells[partner];
    if (first.IsReturning() && second.IsReturning())
    {
        // Both icons are home again: the failed swap ends.
        if (game->IsAttackHintDone())
        {
            moved = true;
            if (!lostTurn)
                game->CreateEffect(String("Sfx2DLostTurn"));
            lostTurn = true;
        }
        first.SetReturning(false);
        second.SetReturning(false);
        second.SetNormal();
        ClearSelection();
        partner = -1;
        return;
    }
    // The contents are exchanged first, so the runs are measured on the new layout; without a run
    // they are exchanged back and the icons travel home.
    first.Swap(second);
    second.SetNormal();
    const int lengths[4] = {RunLengthAt(selected, true), RunLengthAt(selected, false), RunLengthAt(partner, true),
                            RunLengthAt(partner, false)};
    if (std::none_of(lengths, lengths + 4, [](int length) { return length >= 3; }))
    {
        first.Swap(second);
        first.SetReturning(true);
        second.SetReturning(true);
        resting = false;
        return;
    }
    // Set before the matches are resolved, because ResolveMatch clears moved again for a run
    // longer than three.
    moved = true;
    lostTurn = extraMove = settled = false;
    combo = 1;
    const int ends[4] = {selected, selected, partner, partner};
    // Lengths and types are taken before the first match is resolved, since ResolveMatch clears
    // cells that a crossing run may share. Even entries are horizontal, odd ones vertical.
    const IconType types[4] = {first.GetType(), first.GetType(), second.GetType(), second.GetType()};
    for (int i = 0; i < 4; ++i)
        if (lengths[i] >= 3)
            ResolveMatch(ends[i], types[i], i % 2 == 0, lengths[i]);
    resting = false;
    ClearSelection();
    partner = -1;
}

// Removes one run and creates its effects. The length and type come from the caller, measured
// before any crossing run was cleared. Dropping the hints makes Update search again on the changed
// board.
void Board::ResolveMatch(int first, IconType type, bool horizontal, int length)
{
    hint1 = hint2 = -1;
    if (length > 3)
    {
        if (!extraMove)
        {
            game->CreateEffect(String(heroTurn ? "Sfx2DFourMatch" : "Sfx2DFourMatchMonster"));
            game->UpdateTurnIndicator(false);
        }
        // With moved cleared, Update does not reach EndTurn, so the same side plays again.
        extraMove = true;
        moved = lostTurn = false;
    }
    const int points = MatchPoints(type, length);
    game->OnMatch(type, length, points);

    // The run's extent from the first cell, both ways while the type holds.
    const int step = horizontal ? 1 : countX;
    // The walk compares neighbours with the given type and never tests the first cell, so a first
    // cell already cleared by a crossing run still works as the starting point.
    const int column = first % countX;
    const int row = first / countX;
    int low = first;
    for (int n = horizontal ? column : row; n > 0 && cells[low - step].GetType() == type; --n)
        low -= step;
    int high = first;
    for (int n = horizontal ? countX - 1 - column : countY - 1 - row; n > 0 && cells[high + step].GetType() == type;
         --n)
        high += step;

    const String& popName = BoardCell::GetIconName(type, IconState::Pop, false);
    float sumX = 0.0f;
    float sumY = 0.0f;
    for (int i = low; i <= high; i += step)
    {
        BoardCell& cell = cells[i];
        if (cell.GetType() != kNoIcon)
            game->CreateEffectAt(popName, cell.GetX(), cell.GetY());
        cell.ClearIcon();
        sumX += cell.GetX();
        sumY += cell.GetY();
    }
    removalPause = kRemovalPause;

    // The score appears at the run's centre, the mean of its cell positions: x values of 100, 150
    // and 200 give 150.
    const float count = float(std::max(length, 1));
    WorldItem* score = game->CreateEffectAt(popName + "Score", sumX / count, sumY / count);
    // The number shown is length times points, so four of type 1 show 4 * 2 = 8. Type 0 gets no
    // number.
    if (score != nullptr && type != 0)
        game->SetEffectTextNumber(score, length * points);

    const BoardCell& start = cells[first];
    game->CreateEffectAt(String("Sound") + popName, start.GetX(), start.GetY());
    String pop("SoundIconPop");
    // The pop sounds are numbered 1 to 5; longer combos keep using the fifth.
    pop.AppendInt(std::clamp(combo, 1, 5));
    game->CreateEffectAt(pop, start.GetX(), start.GetY());
}

// ---- the step

void Board::ApplyGravity(bool& moving)
{
    // Each column is closed from the bottom up, and a hole takes the nearest icon above it, which
    // keeps their order. With A, hole, B, hole from the top, B drops to the last row and A to the
    // one above it. Once nothing is left above, the column is done.
    for (int column = 0; column < countX; ++column)
        for (int row = countY - 1; row > 0; --row)
        {
            BoardCell& cell = cells[column + row * countX];
            if (cell.GetIcon() != nullptr)
                continue;
            int above = row - 1;
            while (above >= 0 && cells[column + above * countX].GetIcon() == nullptr)
                --above;
            if (above < 0)
                break;
            cell.Swap(cells[column + above * countX]);
            moving = true;
        }
}

// Needs ApplyGravity to have run, so that the holes of a column are all at its top. Types are
// chosen first and icons spawned last.
void Board::RefillCells(bool& moving)
{
    bool refilled = false;
    for (int i = 0; i < cellCount; ++i)
        if (cells[i].GetIcon() == nullptr && cells[i].Refill())
            refilled = true;
    if (!refilled)
        return;
    // Rolls new types until some move exists. The cells to roll again are recognised by their
    // missing icon, so spawning has to wait for the last roll. If the rolls run out without a
    // move, Update later deals a new board.
    for (int roll = 1; roll < kMaxRefillRolls; ++roll)
    {
        CopyTypes();
        int a = -1;
        int b = -1;
        if (FindBestMove(search.data(), countX, countY, 0, kNoIcon, a, b))
            break;
        for (int i = 0; i < cellCount; ++i)
            if (cells[i].GetIcon() == nullptr)
                cells[i].Refill();
    }
    for (int column = 0; column < countX; ++column)
    {
        // New icons queue above the grid in falling order. With firstY 100, offsetY 50 and three
        // holes, the lowest starts at 50, the next at 0 and the top one at -50. A full column ends
        // at -1 and spawns nothing.
        int lowest = countY - 1;
        while (lowest >= 0 && cells[column + lowest * countX].GetIcon() != nullptr)
            --lowest;
        for (int row = lowest, k = 1; row >= 0; --row, ++k)
            cells[column + row * countX].SpawnIcon(firstY - float(k) * offsetY);
    }
    moving = true;
}

// Returns true when no run was found, meaning the board has settled.
bool Board::ScanForRuns()
{
    bool found = false;
    for (int row = 0; row < countY; ++row)
        for (int column = 0; column < countX; ++column)
        {
            const int i = column + row * countX;
            const IconType type = cells[i].GetType();
            // Both directions are measured before either is resolved, so a cell where two runs
            // cross counts for both.
            const int across = RunLengthAt(i, column, row, true);
            const int down = RunLengthAt(i, column, row, false);
            if (across < 3 && down < 3)
                continue;
            if (!found)
            {
                found = true;
                // Raised once per scan, however many runs it finds. The swap itself sets combo to
                // 1, so the second cascade after it reaches 3 and plays the combo effect.
                ++combo;
                if (combo == 3 && heroTurn)
                    game->CreateEffect(String("Sfx2DCombo"));
            }
            if (across >= 3)
                ResolveMatch(i, type, true, across);
            if (down >= 3)
                ResolveMatch(i, type, false, down);
            resting = false;
        }
    return !found;
}

void Board::Update(float seconds)
{
    if ((!active && !frozen) || cellCount == 0 || game == nullptr)
        return;
    removalPause = std::max(0.0f, removalPause - seconds);

    bool moving = false;
    bool legEnded = false;
    // Gravity and the refill only act on a cell without an icon or a type;
    // a full board (most frames) skips both.
    bool gaps = false;
    // AnimateAll is skipped during the pause, so moving and gaps are worked out here. Gravity and
    // refill below still run.
    if (removalPause > 0.0f)
    {
        for (int i = 0; i < cellCount && !moving; ++i)
            moving = cells[i].GetIcon() == nullptr || cells[i].IsIconAbove();
        for (int i = 0; i < cellCount && !gaps; ++i)
            gaps = cells[i].GetIcon() == nullptr || cells[i].GetType() == kNoIcon;
    }
    else
        BoardCell::AnimateAll(cells.get(), cellCount, seconds, frozen, legEnded, moving, gaps);

    resting = !moving && game->IsTutorialTurnReady() && !game->IsFormOpen();
    if (legEnded && partner != -1)
    {
        OnSwapLegEnded();
        // The match may have emptied cells after the gaps were looked for.
        gaps = true;
    }
    if (frozen)
        return;

    if (gaps)
    {
        ApplyGravity(moving);
        RefillCells(moving);
    }

    if (moving)
    {
        wasMoving = true;
        resting = false;
    }
    else
    {
        // Plays the stop sound once per movement, not in each frame at rest.
        if (wasMoving)
        {
            String stop("SoundStopIcon");
            stop.AppendInt(RandomInt(1) + 1);
            game->CreateEffect(stop);
            wasMoving = false;
        }
        if (!settled)
            settled = ScanForRuns();
    }

    // A turn ends only after a scan without runs. If the board is not resting yet, moved stays set
    // and a later frame ends the turn.
    if (settled && moved)
    {
        if (game->IsAttackHintDone())
        {
            if (resting)
                EndTurn();
        }
        else if (heroTurn && !game->IsHeroAttackQueued())
            moved = false; // the tutorial's hero moves again until a move attacks
        else
            resting = false;
    }

    if (!resting || partner != -1)
        return;
    // The host goes first; if it has set both hints by the time this returns, the board's own
    // search is skipped.
    if (heroTurn && (hint1 == -1 || hint2 == -1))
        game->UpdateMatchHints();
    if (hint1 == -1 || hint2 == -1)
    {
        CopyTypes();
        int a = -1;
        int b = -1;
        // The hero's hint uses the noise of level 2, the opponent's move that of its own level. If
        // no swap scores, the board is dealt anew, and the return is needed because the hints are
        // unset again.
        if (!FindBestMove(search.data(), countX, countY, heroTurn ? 2 : game->GetOpponentLevel(), kNoIcon, a, b))
        {
            Regenerate(true);
            return;
        }
        hint1 = a;
        hint2 = b;
        if (heroTurn)
            hintDelay = kHintDelay;
        else if (game->IsFightDecided())
            opponentDelay = kDecidedOpponentDelay;
        else
        {
            // Marks the opponent's chosen pair so the player sees the move during the delay. A
            // decided fight skips the marks and uses its own delay.
            cells[hint1].SetSelected(true, false);
            cells[hint2].SetSelected(true, false);
            opponentDelay = kOpponentDelay;
        }
    }
    if (heroTurn)
    {
        if (hintDelay > 0.0f)
        {
            hintDelay -= seconds;
            if (hintDelay <= 0.0f)
            {
                hintDelay = kHintDelay;
                // While the player has one of the hinted cells selected, the hint waits another
                // full delay. Once shown, the pair is dropped and the next resting frame searches
                // afresh.
                if (selected != hint1 && selected != hint2)
                {
                    ShowHintCell(1);
                    ShowHintCell(2);
                    hint1 = hint2 = -1;
                }
            }
        }
    }
    else if (opponentDelay > 0.0f)
    {
        opponentDelay -= seconds;
        if (opponentDelay <= 0.0f)
        {
            opponentDelay = 0.0f;
            if (hint1 != -1 && hint2 != -1)
                StartSwap(hint1, hint2);
            // Cleared so that the opponent's next move is searched on the changed board.
            hint1 = hint2 = -1;
        }
    }
}

// ---- saved games

bool Board::Save(Stream& stream) const
{
    bool ok = stream.WriteString("Board", String("Board")) && stream.WriteInt("IconCount", cellCount);
    for (int i = 0; i < cellCount && ok; ++i)
        ok = stream.WriteInt("IconType", cells[i].GetType());
    return ok;
}

// Init comes first because the saved count is checked against the size given by the level set. It
// also hands the turn to the hero and leaves the board inactive until Start.
bool Board::Load(BoardHost* host, int kindCount, Stream& stream)
{
    Init(host, hasOpponent, false, kindCount);
    if (game == nullptr)
        return true;
    String tag;
    int count = -1;
    bool intact = stream.ReadString("Board", tag) && tag == "Board" && stream.ReadInt("IconCount", count) &&
                  count == cellCount;
    for (int i = 0; i < cellCount; ++i)
    {
        int type = kNoIcon;
        // The first failed read or out-of-range type ends the reading for good. If entry 10 is
        // bad, cells 0 to 9 keep their saved types and the rest are dealt at random, so a damaged
        // save still fills the board.
        intact = intact && stream.ReadInt("IconType", type) && type >= 0 && type < kIconKindCount;
        cells[i].Deal(this, intact ? type : kNoIcon, i);
    }
    return true;
}

#pragma once
// One place of the battle board: its icon type, the particle items that show
// the icon and its highlight or selection, its centre, and the icon's motion
// (falling in, sliding during a swap, falling out of a frozen board).

#include "common/String.h"

class Board;
class WorldItem;

using IconType = int;
constexpr IconType kNoIcon = -1;
constexpr int kIconKindCount = 7;

// The looks of a cell.
enum class IconState : int
{
    Normal = 0,
    Highlighted = 1,
    SelectedHero = 2,
    SelectedOpponent = 3,
    Pop = 4,
};

class BoardCell
{
  public:
    BoardCell() = default;
    ~BoardCell();
    BoardCell(const BoardCell&) = delete;
    BoardCell& operator=(const BoardCell&) = delete;

    // Takes its place; kNoIcon draws a kind that makes no run here. The icon
    // starts one board height above the cell.
    void Deal(Board* owner, IconType newType, int newIndex);
    // A new type (scripted, else random) unless the cell holds a type and an icon.
    bool Refill();
    void SetTypeAndIndex(IconType newType, int newIndex);
    // Takes its place on the board, empty.
    void Place(Board* owner, int newIndex);

    static const String& GetIconName(IconType type, IconState state, bool overlay);

    void SpawnIcon(float startY);
    void SetState(IconState state);
    void SetNormal() { SetState(IconState::Normal); }
    void SetHighlight(bool on) { SetState(on ? IconState::Highlighted : IconState::Normal); }
    void SetSelected(bool on, bool heroTurn);
    void ClearIcon();
    void FadeOverlay();
    // Exchanges type and icon item only.
    void Swap(BoardCell& other);
    // One step of motion; see Board::Update.
    void Animate(float seconds, bool frozen, bool& legEnded, bool& moving);
    // Animate over a board's cells; `gaps` when a cell is left without an
    // icon or a type.
    static void AnimateAll(BoardCell* cells, int count, float seconds, bool frozen, bool& legEnded, bool& moving,
                           bool& gaps);
    // Starts a swap leg toward the other cell's centre.
    void BeginSwap(const BoardCell& other, bool vertical);

    IconType GetType() const { return type; }
    int GetIndex() const { return index; }
    float GetX() const { return x; }
    float GetY() const { return y; }
    float GetFallSpeed() const { return fallSpeed; }
    bool IsReturning() const { return returning; }
    void SetReturning(bool on) { returning = on; }
    WorldItem* GetIcon() const { return icon; }
    WorldItem* GetOverlay() const { return overlay; }
    // The icon's centre, or the cell's when it has none.
    float GetIconY() const;
    float GetIconX() const;
    // An icon that has yet to come down to the cell.
    bool IsIconAbove() const;

  private:
    void PlaceItems(float iconX, float iconY, float alpha);
    void Fall(float seconds, float& iconY);

    IconType type = kNoIcon;
    int index = -1;
    float fallSpeed = 0.0f;
    bool verticalSwap = false;
    bool returning = false;
    float swapTarget = -1.0f;
    float x = -1.0f;
    float y = -1.0f;
    WorldItem* icon = nullptr;
    WorldItem* overlay = nullptr;
    Board* board = nullptr;
};

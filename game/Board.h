#pragma once
// The match-three board of a battle: a grid of icon cells on which the hero
// and the opponent take turns swapping neighbours. Runs of three or more are
// removed and reported to the game, the columns fall and refill so that a
// move always exists, cascades follow, four in a row earns another move, and
// the opponent picks its moves by weighted scoring with noise that shrinks as
// its level rises.

#include "game/BoardCell.h"

#include <cstdint>
#include <memory>
#include <vector>

class BoardHost;
class Stream;
class World;
class WorldItem;

// Stands for any run of four or more in hint searches.
constexpr IconType kAnyLongRun = 42;

class Board
{
  public:
    static constexpr float kHintDelay = 8.0f;
    static constexpr float kOpponentDelay = 1.0f;
    static constexpr float kDecidedOpponentDelay = 100.0f;
    static constexpr float kRemovalPause = 0.3f;
    static constexpr float kSwapSpeed = 250.0f;
    static constexpr float kFallAcceleration = 2250.0f;
    static constexpr float kMaxFallSpeed = 500.0f;
    static constexpr float kOverlayFadeRate = -2550.0f;
    // Refill rolls before the last one is kept (a resting board without a move is dealt anew).
    static constexpr int kMaxRefillRolls = 100;
    // Draws before a dealt cell keeps its last one (few kinds cannot always avoid a run).
    static constexpr int kMaxDealDraws = 100;
    static constexpr int kScriptedBoardCells = 64;

    Board();
    virtual ~Board();
    Board(const Board&) = delete;
    Board& operator=(const Board&) = delete;

    // ---- set-up and turns
    void Init(BoardHost* host, bool hasOpponent, bool fill, int kinds);
    void Start();
    void SetTurn(bool heroTurn);
    void EndTurn();
    void Freeze();
    void Clear();
    void Regenerate(bool fill);
    void LoadScriptedBoard();

    // ---- play
    bool OnMouseMessage(uint32_t message, uint32_t buttons, int x, int y);
    void Update(float seconds);
    void StartSwap(int a, int b);
    bool FindHintMove(IconType wanted);
    // The highlight at hint cell 1 or 2; null without a definition or a cell.
    WorldItem* ShowHintCell(int which);

    // ---- saved games
    bool Save(Stream& stream) const;
    bool Load(BoardHost* host, int kinds, Stream& stream);

    // ---- searches over a grid of types (row by row from the top)
    static bool RunLength(const IconType* types, int countX, int countY, int index, bool horizontal, int& length);
    static int MatchPoints(IconType type, int length);
    static int MoveWeight(IconType type);
    static bool FindBestMove(IconType* types, int countX, int countY, int level, IconType wanted, int& first,
                             int& second);
    static int ScoreMove(IconType* types, int countX, int countY, int level, IconType wanted, int a, int b);
    // The HUD control showing a kind's value for the hero or the opponent; empty for none.
    static const char* GetHudControlName(IconType type, bool hero);

    // ---- geometry
    float IconAlpha(float y, bool fadeBelow) const;
    int CellAt(int x, int y) const;
    bool AreNeighbours(int a, int b) const;
    float GetCellX(int index) const { return float(index % countX) * offsetX + firstX; }
    float GetCellY(int index) const { return float(index / countX) * offsetY + firstY; }

    // ---- state
    bool IsHeroTurn() const { return heroTurn; }
    bool IsActive() const { return active; }
    bool IsFrozen() const { return frozen; }
    bool IsResting() const { return resting; }
    bool IsSettled() const { return settled; }
    bool HasMoved() const { return moved; }
    bool HasLostTurn() const { return lostTurn; }
    bool HasExtraMove() const { return extraMove; }
    bool IsSwapRunning() const { return partner != -1; }
    bool HasOpponent() const { return hasOpponent; }
    int GetKinds() const { return kinds; }
    int GetCellCount() const { return cellCount; }
    int GetCountX() const { return countX; }
    int GetCountY() const { return countY; }
    float GetFirstX() const { return firstX; }
    float GetFirstY() const { return firstY; }
    float GetOffsetX() const { return offsetX; }
    float GetOffsetY() const { return offsetY; }
    int GetCombo() const { return combo; }
    int GetSelected() const { return selected; }
    int GetHighlighted() const { return highlighted; }
    int GetPartner() const { return partner; }
    int GetHintCell(int which) const { return which == 1 ? hint1 : hint2; }
    float GetHintDelay() const { return hintDelay; }
    float GetOpponentDelay() const { return opponentDelay; }
    float GetRemovalPause() const { return removalPause; }
    BoardCell& GetCell(int index) { return cells[index]; }
    const BoardCell& GetCell(int index) const { return cells[index]; }
    IconType GetType(int index) const { return cells[index].GetType(); }
    BoardHost* GetGame() const { return game; }
    World* GetWorld() const;

    // The scripted refill counter (-1 off), shared by every board.
    static int GetScriptedRefill();
    // The next scripted type, or kNoIcon when the script is off or spent.
    static IconType TakeScriptedType();

    // The run through a live cell (1 for a lone icon, 0 for an empty cell).
    int RunLengthAt(int index, bool horizontal) const;
    int RunLengthAt(int index, int column, int row, bool horizontal) const;

  private:
    void CopyTypes();
    void ResolveMatch(int first, IconType type, bool horizontal, int length);
    void OnSwapLegEnded();
    void ApplyGravity(bool& moving);
    void RefillCells(bool& moving);
    bool ScanForRuns();
    void RemoveHighlight();
    void SelectCell(int index);
    void ClearSelection();
    void SetCellNormal(int index);
    WorldItem* CreateEffectAtCell(const String& name, int index);

    bool active = false;
    bool frozen = false;
    bool hasOpponent = false;
    bool heroTurn = false;
    bool resting = false;
    bool moved = false;
    bool lostTurn = false;
    bool extraMove = false;
    bool wasMoving = true;
    float opponentDelay = 0.0f;
    float hintDelay = 0.0f;
    int kinds = 0;
    int cellCount = 0;
    int countX = 0;
    int countY = 0;
    float firstX = 0.0f;
    float firstY = 0.0f;
    float offsetX = 0.0f;
    float offsetY = 0.0f;
    int highlighted = -1;
    int selected = -1;
    int partner = -1;
    bool settled = true;
    int combo = 0;
    int hint1 = -1;
    int hint2 = -1;
    std::unique_ptr<BoardCell[]> cells;
    float removalPause = 0.0f;
    BoardHost* game = nullptr;
    // The types the searches work on.
    std::vector<IconType> search;
};

/*
 * Drives a Board without the game around it: FakeHost takes the place of everything the board asks
 * or tells its surroundings, and the free functions deal a board, step it and read it back.
 * LoadTypes turns a list of types into saved-game text and takes the board through Init, Load and
 * Start; RunUntilRest and PlaySwap then step it by kStep until it is quiet. What happened
 * meanwhile is read from the host's public records or through Types, HasRun and HasMove. The board
 * is given the host's address, so the host has to live as long as the board uses it.
 */
#pragma once
// Helpers of the board tests: a host that records the particles the board
// creates, moves, fades and removes and answers the game's questions from
// plain fields, and fixed boards written as saved-game text.

#include "../common/MemoryStream.h"
#include "common/PropertySet.h"
#include "common/Random.h"
#include "game/Board.h"
#include "game/BoardHost.h"
#include "world/WorldItem.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace board_test
{

// One created effect. For CreateEffect placed is false and x and y are just 0; only CreateEffectAt
// records a real position.
struct Created
{
    std::string name;
    bool placed = false;
    float x = 0.0f;
    float y = 0.0f;
    WorldItem* item = nullptr;
};

struct Match
{
    int type;
    int length;
    int points;
    bool operator==(const Match&) const = default;
};

// 8 by 8 cells of 50 pixels, the top-left centre at (225, 125).
inline const char* kLevelText = "{ IconCountX = 8 IconCountY = 8 FirstIconX = 225 FirstIconY = 125 "
                                "IconOffsetX = 50 IconOffsetY = 50 }";

class FakeHost : public BoardHost
{
  public:
    // The level is read here, so GetLevelSet can answer as soon as the board's Init is given this
    // host.
    explicit FakeHost(const char* levelText = kLevelText)
    {
        MemoryStream stream(levelText);
        level.Read(stream, nullptr);
    }

    void OnMatch(int type, int length, int points) override { matches.push_back({type, length, points}); }
    void UpdateTurnIndicator(bool lostTurn) override { turnIndicator.push_back(lostTurn); }
    bool IsTutorialTurnReady() override { return tutorialReady; }
    bool IsAttackHintDone() override { return attackHintDone; }
    void UpdateMatchHints() override { ++matchHintOffers; }
    int GetOpponentLevel() override { return opponentLevel; }
    bool IsFightDecided() override { return fightDecided; }
    bool IsHeroAttackQueued() override { return heroAttackQueued; }
    bool IsFormOpen() override { return formOpen; }
    const PropertySet* GetLevelSet() override { return &level; }
    int GetClientWidth() override { return clientWidth; }
    int GetClientHeight() override { return clientHeight; }
    World* GetWorld() override { return nullptr; }

    WorldItem* CreateEffect(const String& name) override { return Make(name, false, 0.0f, 0.0f); }
    WorldItem* CreateEffectAt(const String& name, float x, float y) override { return Make(name, true, x, y); }
    void RemoveEffect(WorldItem* item) override
    {
        // Counts calls, even for an item that is no longer alive. The item itself stays in items,
        // so pointers kept in created, fades or alphas remain valid for later checks.
        ++removed;
        alive.erase(item);
    }
    void SetEffectAlpha(WorldItem* item, float alpha) override { alphas[item] = alpha; }
    void FadeEffect(WorldItem* item, float rate) override { fades.push_back({item, rate}); }
    void SetEffectTextNumber(WorldItem* item, int number) override { numbers[item] = number; }

    int Count(const std::string& name) const
    {
        return int(std::count_if(created.begin(), created.end(), [&](const Created& c) { return c.name == name; }));
    }
    std::vector<Created> Named(const std::string& name) const
    {
        std::vector<Created> out;
        for (const Created& c : created)
            if (c.name == name)
                out.push_back(c);
        return out;
    }
    bool IsAlive(WorldItem* item) const { return alive.count(item) != 0; }

    PropertySet level;
    bool tutorialReady = true;
    bool attackHintDone = true;
    int opponentLevel = 6;
    bool fightDecided = false;
    bool heroAttackQueued = false;
    bool formOpen = false;
    int clientWidth = 800;
    int clientHeight = 600;

    std::vector<Created> created;
    std::vector<Match> matches;
    std::vector<bool> turnIndicator;
    std::vector<std::pair<WorldItem*, float>> fades;
    std::map<WorldItem*, float> alphas;
    std::map<WorldItem*, int> numbers;
    int matchHintOffers = 0;
    int removed = 0;

  private:
    WorldItem* Make(const String& name, bool placed, float x, float y)
    {
        // The vector may move its unique_ptrs as it grows, but not the items they own, so pointers
        // handed out stay good as long as the host.
        items.push_back(std::make_unique<WorldItem>());
        WorldItem* item = items.back().get();
        if (placed)
            item->SetPositionXYZ(x, y, 0.0f);
        created.push_back({name.c_str(), placed, x, y, item});
        alive.insert({item, 0});
        return item;
    }

    std::vector<std::unique_ptr<WorldItem>> items;
    // Used as a set: the value is 0 throughout and only the presence of the key counts.
    std::map<WorldItem*, int> alive;
};

// The saved-game text of a board of these types.
inline std::string SaveText(const std::vector<int>& types)
{
    // The count and the IconType lines come from the same vector and so agree: {2, 3} gives
    // IconCount = 2, then IconType = 2 and IconType = 3.
    std::string text = "Board = \"Board\"\nIconCount = " + std::to_string(types.size()) + "\n";
    for (int type : types)
        text += "IconType = " + std::to_string(type) + "\n";
    return text;
}

// A board of the kinds 2 to 5 with neither a run nor a move.
inline std::vector<int> Background()
{
    // Row 0 reads 2 3 4 5 2 3 4 5 and row 1 is shifted by two, 4 5 2 3 4 5 2 3. Equal types stand
    // four apart in a row and two apart in a column.
    std::vector<int> types(64);
    for (int row = 0; row < 8; ++row)
        for (int column = 0; column < 8; ++column)
            types[size_t(column + row * 8)] = 2 + (column + 2 * row) % 4;
    return types;
}

// Cells are numbered row by row with a fixed width of 8: row 2, column 3 is 19. Boards of another
// width need their own sum.
inline int At(int row, int column)
{
    return column + row * 8;
}

// Deals the types on `board` (with or without an opponent), started.
inline void LoadTypes(Board& board, FakeHost& host, const std::vector<int>& types, bool opponent = false)
{
    board.Init(&host, opponent, false, 6);
    MemoryStream stream(SaveText(types));
    board.Load(&host, 6, stream);
    board.Start();
}

inline std::vector<int> Types(const Board& board)
{
    std::vector<int> out;
    for (int i = 0; i < board.GetCellCount(); ++i)
        out.push_back(board.GetType(i));
    return out;
}

constexpr float kStep = 1.0f / 60.0f;

// Steps until the board rests with its move (if any) settled; false after `seconds`.
inline bool RunUntilRest(Board& board, float seconds = 20.0f)
{
    // At most about 1200 steps by default. The step comes before the check, so a board already at
    // rest is still updated once.
    for (float t = 0.0f; t < seconds; t += kStep)
    {
        board.Update(kStep);
        if (board.IsResting() && board.IsSettled() && !board.HasMoved() && !board.IsSwapRunning())
            return true;
    }
    return false;
}

// Steps until the swap has run and the board rests again.
inline bool PlaySwap(Board& board, int a, int b)
{
    // The swap has 5 seconds and the rest its own 20. If no swap starts, the loop is skipped, so
    // true means a quiet board, not a swap that was kept.
    board.StartSwap(a, b);
    for (float t = 0.0f; t < 5.0f && board.IsSwapRunning(); t += kStep)
        board.Update(kStep);
    return !board.IsSwapRunning() && RunUntilRest(board);
}

inline bool HasRun(const Board& board)
{
    for (int i = 0; i < board.GetCellCount(); ++i)
        if (board.RunLengthAt(i, true) >= 3 || board.RunLengthAt(i, false) >= 3)
            return true;
    return false;
}

inline bool HasMove(const Board& board)
{
    // The search runs on a copy of the types, and the pair it puts in a and b is dropped: only
    // whether a move exists matters.
    std::vector<int> types = Types(board);
    int a = -1;
    int b = -1;
    return Board::FindBestMove(types.data(), board.GetCountX(), board.GetCountY(), 0, kNoIcon, a, b);
}

} // namespace board_test

// The battle board's hot paths, on an 8 by 8 board of six kinds.
// MoveSearch/level: the opponent's full move search (112 pairs scored, four
//   runs each) on a dealt board; goal under 50 us, with pairs per second.
// SettleFromSwap/step: a swap of the best move played until the board rests
//   again, with every cascade, gravity, refill and the icons' motion, stepped
//   at the given milliseconds; the logic only (no drawing). Goal under 20 us
//   frame by frame (16 ms); whole steps (1000 ms) printed beside it.

#include "common/PropertySet.h"
#include "common/Random.h"
#include "game/Board.h"
#include "game/BoardHost.h"
#include "tests/common/MemoryStream.h"
#include "world/WorldItem.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{

// Hands out items for the icons and overlays the board keeps and nothing for
// the effects that would end on their own.
class PoolHost : public BoardHost
{
  public:
    PoolHost()
    {
        MemoryStream stream("{ IconCountX = 8 IconCountY = 8 FirstIconX = 225 FirstIconY = 125 "
                            "IconOffsetX = 50 IconOffsetY = 50 }");
        level.Read(stream, nullptr);
    }
    void OnMatch(int, int, int) override { ++matches; }
    void UpdateTurnIndicator(bool) override {}
    bool IsTutorialTurnReady() override { return true; }
    bool IsAttackHintDone() override { return true; }
    void UpdateMatchHints() override {}
    int GetOpponentLevel() override { return 3; }
    bool IsFightDecided() override { return false; }
    bool IsHeroAttackQueued() override { return false; }
    bool IsFormOpen() override { return false; }
    const PropertySet* GetLevelSet() override { return &level; }
    World* GetWorld() override { return nullptr; }

    WorldItem* CreateEffect(const String& name) override
    {
        const bool kept = (name.StartsWith("Icon") && !name.StartsWith("IconPop")) ||
                          name.StartsWith("Sfx2DIconSelect") || name.StartsWith("Sfx2DIconHighlight");
        if (!kept)
            return nullptr;
        if (free.empty())
        {
            owned.push_back(std::make_unique<WorldItem>());
            return owned.back().get();
        }
        WorldItem* item = free.back();
        free.pop_back();
        return item;
    }
    WorldItem* CreateEffectAt(const String& name, float x, float y) override
    {
        WorldItem* item = CreateEffect(name);
        if (item != nullptr)
            item->SetPositionXYZ(x, y, 0.0f);
        return item;
    }
    void RemoveEffect(WorldItem* item) override { free.push_back(item); }

    PropertySet level;
    long matches = 0;

  private:
    std::vector<std::unique_ptr<WorldItem>> owned;
    std::vector<WorldItem*> free;
};

void MoveSearch(benchmark::State& state)
{
    const int level = int(state.range(0));
    PoolHost host;
    Board board;
    SeedRandom(17);
    board.Init(&host, true, true, 6);
    std::vector<IconType> types(64);
    for (int i = 0; i < 64; ++i)
        types[size_t(i)] = board.GetType(i);
    int a = -1;
    int b = -1;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(Board::FindBestMove(types.data(), 8, 8, level, kNoIcon, a, b));
        benchmark::ClobberMemory();
    }
    constexpr int kPairs = 7 * 8 * 2;
    state.counters["pairs/s"] = benchmark::Counter(double(kPairs), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(MoveSearch)->Arg(3)->Arg(6)->Unit(benchmark::kMicrosecond);

void SettleFromSwap(benchmark::State& state)
{
    const float step = float(state.range(0)) / 1000.0f;
    PoolHost host;
    Board board;
    SeedRandom(29);
    board.Init(&host, false, true, 6);
    board.Start();
    auto settle = [&] {
        for (int i = 0; i < 100000; ++i)
        {
            board.Update(step);
            if (board.IsResting() && board.IsSettled() && !board.HasMoved() && !board.IsSwapRunning())
                return;
        }
    };
    settle();
    std::vector<IconType> types(64);
    for (auto _ : state)
    {
        for (int i = 0; i < 64; ++i)
            types[size_t(i)] = board.GetType(i);
        int a = -1;
        int b = -1;
        Board::FindBestMove(types.data(), 8, 8, 0, kNoIcon, a, b);
        board.StartSwap(a, b);
        settle();
    }
    state.counters["matches/settle"] =
        benchmark::Counter(double(host.matches), benchmark::Counter::kAvgIterations);
}
BENCHMARK(SettleFromSwap)->Arg(1000)->Arg(16)->Unit(benchmark::kMicrosecond);

} // namespace

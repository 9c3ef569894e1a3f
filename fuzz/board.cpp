// A saved board over arbitrary text: Board::Load on an 8 by 8 level, then a
// few steps of play, with the recording host of the board tests. Whatever the
// text, every cell must end with a kind that can be dealt.

#include "tests/game/BoardTestUtil.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    board_test::FakeHost host;
    Board board;
    SeedRandom(1);
    board.Init(&host, true, false, 6);
    MemoryStream stream(std::string(reinterpret_cast<const char*>(data), size));
    board.Load(&host, 6, stream);
    board.Start();
    for (int i = 0; i < 30; ++i)
        board.Update(0.1f);
    for (int i = 0; i < board.GetCellCount(); ++i)
        if (board.GetType(i) < -1 || board.GetType(i) >= kIconKindCount)
            std::abort();
    return 0;
}

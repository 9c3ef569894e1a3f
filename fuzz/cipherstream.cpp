// The enciphered stream: arbitrary reads, peeks, skips and seeks over an
// enciphered file of several blocks must see exactly the plain bytes, and
// writes in arbitrary pieces must produce the whole-file cipher. The blocks
// are small (16 to 512 bytes), so that every input crosses several block
// ends, top-ups and unaligned seeks at a few thousand bytes of cipher work.

#include "common/Stream.h"
#include "common/Xtea.h"
#include "tests/common/MemoryStream.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    const int blockSize = 16 * (1 + (data[0] & 31));
    // The file: the input repeated to a length of up to four blocks and a tail.
    const size_t chosen = size_t(data[1]) << 8 | data[2];
    const size_t length = chosen % (4 * size_t(blockSize) + 24);
    std::string plain(length, 0);
    for (size_t i = 0; i < length; ++i)
        plain[i] = char(data[3 + i % (size - 3)] ^ (i >> 8));
    std::string enciphered = plain;
    XteaEncipherWithProgramKey(enciphered.data(), int(enciphered.size()));

    MemoryStream in(enciphered, (data[3] & 1) != 0, true, true);
    in.UseBlockSize(blockSize);
    size_t at = 0;
    std::vector<char> piece(64 * size_t(blockSize / 6 + 1));
    for (size_t k = 4; k < size && at <= length; ++k)
    {
        const uint8_t op = data[k];
        // Lengths from 1 to well past a block: 1 + 0..63 steps of 1 or of
        // about a sixth of a block.
        const int n = (op >> 2) * (op & 2 ? blockSize / 6 + 1 : 1) + 1;
        const size_t expect = std::min<size_t>(size_t(n), length - at);
        switch (op & 3)
        {
        case 0:
        {
            int got = in.ReadBytes(piece.data(), n);
            if (size_t(got) != expect || std::memcmp(piece.data(), plain.data() + at, expect) != 0)
                std::abort();
            at += expect;
            break;
        }
        case 1:
        {
            // A peek looks at most one block ahead: whole units may stay
            // unread behind an unaligned position.
            const int ahead = std::min(n, blockSize - 7);
            const size_t shown = std::min<size_t>(size_t(ahead), length - at);
            int got = in.PeekBytes(piece.data(), ahead);
            if (size_t(got) != shown || std::memcmp(piece.data(), plain.data() + at, shown) != 0)
                std::abort();
            break;
        }
        case 2:
            if (in.Skip(n) != (expect == size_t(n)))
                std::abort();
            at += expect;
            break;
        default:
        {
            if (in.IsTextMode())
                break; // a text stream does not seek
            const size_t target = size_t(n) * 61 % (length + 1);
            if (!in.Seek(int(target)))
                std::abort();
            at = target;
            break;
        }
        }
    }

    MemoryStream out({}, true, true, true);
    out.UseBlockSize(blockSize);
    out.OpenWrite();
    size_t written = 0;
    for (size_t k = 4; written < length; ++k)
    {
        const uint8_t b = data[k % size];
        const size_t n = std::min<size_t>(length - written, size_t(b & 0x7F) * size_t(blockSize) / 32 + 1);
        if (!out.WriteBytes(plain.data() + written, int(n)))
            std::abort();
        written += n;
        if (b & 0x80)
            out.Flush();
    }
    if (!out.Close() || out.Data() != enciphered)
        std::abort();
    return 0;
}

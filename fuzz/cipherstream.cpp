// The enciphered stream: arbitrary reads, peeks, skips and seeks over an
// enciphered file (repeated past several blocks) must see exactly the plain
// bytes, and writes in arbitrary pieces must produce the whole-file cipher.

#include "common/Stream.h"
#include "common/Xtea.h"
#include "tests/common/MemoryStream.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    // The file: the input repeated to a length chosen by its first bytes, either
    // small or just past one block (where the top-ups must stay aligned).
    size_t chosen = size_t(data[0] & 0x7F) << 8 | data[1];
    size_t length = data[0] & 0x80 ? Stream::kBlockSize - 4096 + chosen % 12000 : chosen % 4096;
    std::string plain(length, 0);
    for (size_t i = 0; i < length; ++i)
        plain[i] = char(data[2 + i % (size - 2)] ^ (i >> 8));
    std::string enciphered = plain;
    XteaEncipherWithProgramKey(enciphered.data(), int(enciphered.size()));

    MemoryStream in(enciphered, (data[2] & 1) != 0, true, true);
    size_t at = 0;
    std::vector<char> piece(Stream::kBlockSize);
    for (size_t k = 3; k < size && at <= length; ++k)
    {
        uint8_t op = data[k];
        int n = (op >> 2) * (op & 2 ? 4099 : 7) + 1;
        size_t expect = std::min<size_t>(size_t(n), length - at);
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
            int got = in.PeekBytes(piece.data(), n);
            if (size_t(got) != expect || std::memcmp(piece.data(), plain.data() + at, expect) != 0)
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
            size_t target = length ? size_t(n) * 61 % (length + 1) : 0;
            if (in.IsTextMode())
                break; // a text stream does not seek
            if (!in.Seek(int(target)))
                std::abort();
            at = target;
            break;
        }
        }
    }

    MemoryStream out({}, true, true, true);
    out.OpenWrite();
    size_t written = 0;
    for (size_t k = 3; written < length; ++k)
    {
        size_t n = std::min<size_t>(length - written, size_t(data[k % size]) * 997 + 1);
        if (!out.WriteBytes(plain.data() + written, int(n)))
            std::abort();
        written += n;
        if (data[k % size] & 0x80)
            out.Flush();
    }
    if (!out.Close() || out.Data() != enciphered)
        std::abort();
    return 0;
}

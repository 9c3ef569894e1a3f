#pragma once
// A Stream over bytes in memory, for the tests of the stream machinery. It can
// be told to fail writes and counts the raw calls it receives.

#include "common/Stream.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

class MemoryStream : public Stream
{
  public:
    explicit MemoryStream(std::string bytes = {}, bool text = true, bool withBuffer = true,
                          bool withCipher = false)
        : Stream(String("memory"), text, withBuffer, withCipher), data(std::move(bytes))
    {
        OpenRead();
    }

    bool RawIsOpen() const override { return opened; }
    bool RawIsEof() const override { return eof; }
    bool RawOpenRead() override
    {
        opened = true;
        position = 0;
        eof = false;
        return true;
    }
    bool RawOpenWrite() override
    {
        opened = true;
        data.clear();
        position = 0;
        return true;
    }
    bool RawClose() override
    {
        opened = false;
        return !failClose;
    }
    int RawGetSize() override { return int(data.size()); }
    bool RawSeek(int target) override
    {
        position = std::min<size_t>(size_t(target), data.size());
        return true;
    }
    int RawRead(void* destination, int count) override
    {
        ++reads;
        int n = Peek(destination, count);
        position += size_t(n);
        if (n < count)
            eof = true;
        return n;
    }
    int RawPeek(void* destination, int count) override { return Peek(destination, count); }
    bool RawSkip(int count) override
    {
        size_t n = std::min(size_t(count), data.size() - position);
        position += n;
        return int(n) == count;
    }
    bool RawWrite(const void* source, int count) override
    {
        writes.push_back(count);
        if (failWrites)
            return false;
        data.append(static_cast<const char*>(source), size_t(count));
        return true;
    }

    const std::string& Data() const { return data; }
    // Blocks of `size` bytes instead of the usual 262,144 (before any read or
    // write): block ends within reach of small data.
    void UseBlockSize(int size)
    {
        ResetBuffer();
        SetBlockSize(size);
    }
    // What is left from the current position (reads through the stream).
    std::string Rest()
    {
        std::string out;
        char piece[4096];
        for (int n; (n = ReadBytes(piece, sizeof(piece))) > 0;)
            out.append(piece, size_t(n));
        return out;
    }

    bool failWrites = false;
    bool failClose = false;
    int reads = 0;
    std::vector<int> writes;

  private:
    int Peek(void* destination, int count) const
    {
        size_t n = std::min(size_t(std::max(count, 0)), data.size() - position);
        std::memcpy(destination, data.data() + position, n);
        return int(n);
    }

    std::string data;
    size_t position = 0;
    bool opened = false;
    bool eof = false;
};

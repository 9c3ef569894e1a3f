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
    explicit MemoryStream(std::string data = {}, bool textMode = true, bool buffered = true,
                          bool enciphered = false)
        : Stream(String("memory"), textMode, buffered, enciphered), data_(std::move(data))
    {
        OpenRead();
    }

    bool RawIsOpen() const override { return open_; }
    bool RawIsEof() const override { return eof_; }
    bool RawOpenRead() override
    {
        open_ = true;
        position_ = 0;
        eof_ = false;
        return true;
    }
    bool RawOpenWrite() override
    {
        open_ = true;
        data_.clear();
        position_ = 0;
        return true;
    }
    bool RawClose() override
    {
        open_ = false;
        return !failClose;
    }
    int RawGetSize() override { return int(data_.size()); }
    bool RawSeek(int position) override
    {
        position_ = std::min<size_t>(size_t(position), data_.size());
        return true;
    }
    int RawRead(void* destination, int count) override
    {
        ++reads;
        int n = Peek(destination, count);
        position_ += size_t(n);
        if (n < count)
            eof_ = true;
        return n;
    }
    int RawPeek(void* destination, int count) override { return Peek(destination, count); }
    bool RawSkip(int count) override
    {
        size_t n = std::min(size_t(count), data_.size() - position_);
        position_ += n;
        return int(n) == count;
    }
    bool RawWrite(const void* source, int count) override
    {
        writes.push_back(count);
        if (failWrites)
            return false;
        data_.append(static_cast<const char*>(source), size_t(count));
        return true;
    }

    const std::string& Data() const { return data_; }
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
        size_t n = std::min(size_t(std::max(count, 0)), data_.size() - position_);
        std::memcpy(destination, data_.data() + position_, n);
        return int(n);
    }

    std::string data_;
    size_t position_ = 0;
    bool open_ = false;
    bool eof_ = false;
};

#pragma once
// A Stream over a file of the C runtime. Paths may use '\' and are matched
// case-insensitively when their exact spelling is missing.

#include "common/Stream.h"

#include <cstdio>

class FileStream : public Stream
{
  public:
    FileStream();
    FileStream(const String& path, bool textMode, bool buffered, bool enciphered);
    // Closes the stream first.
    ~FileStream() override;

    bool RawIsOpen() const override;
    bool RawIsEof() const override;
    bool RawOpenRead() override;
    bool RawOpenWrite() override;
    bool RawClose() override;
    int RawGetSize() override;
    bool RawSeek(int position) override;
    int RawRead(void* destination, int count) override;
    int RawPeek(void* destination, int count) override;
    bool RawSkip(int count) override;
    bool RawWrite(const void* source, int count) override;

    // "rb"/"wb", or "rt"/"wt" for a text stream that is not enciphered.
    const char* GetOpenMode(bool forReading) const;

  private:
    bool OpenFile(bool forReading);

    FILE* file = nullptr;
};

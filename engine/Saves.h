#pragma once
// Writing and reading the player's files. A file is written whole into memory
// through the stream layer (text mode, buffered, enciphered when asked) and
// only then replaces the old file through a temporary beside it that is on
// disk before the rename: a failed step, a full disk or a kill during the
// write leaves the previous file whole.

#include "common/Stream.h"
#include "common/String.h"

#include <functional>
#include <string>

extern const char kSaveVersion[];

// Puts `bytes` at `path`; the default is the platform's temporary-and-rename.
using FileReplacer = std::function<bool(const std::string& path, const std::string& bytes)>;

// A stream whose writes collect in memory, for a file written in one piece.
class CollectingStream : public Stream
{
  public:
    CollectingStream(bool textMode, bool enciphered);
    ~CollectingStream() override;

    bool RawIsOpen() const override { return open; }
    bool RawIsEof() const override { return true; }
    bool RawOpenRead() override { return false; }
    bool RawOpenWrite() override;
    bool RawClose() override;
    int RawGetSize() override { return int(bytes.size()); }
    bool RawSeek(int) override { return false; }
    int RawRead(void*, int) override { return 0; }
    int RawPeek(void*, int) override { return 0; }
    bool RawSkip(int) override { return false; }
    bool RawWrite(const void* source, int count) override;

    const std::string& GetBytes() const { return bytes; }

  private:
    std::string bytes;
    bool open = false;
};

// Writes the file through `body`; true only when the body, the stream and the
// replacement all succeeded. On false the old file is untouched.
bool WriteFileWith(const String& path, bool enciphered, const std::function<bool(Stream&)>& body,
                   const FileReplacer& replace = {});

// Opens the file for reading (text mode, buffered, enciphered when asked) and
// gives it to `body`; false when it does not open, else the body's answer.
bool ReadFileWith(const String& path, bool enciphered, const std::function<bool(Stream&)>& body);

// The framework's keys at the head of every save: "Version" = "0.3" and
// "Level" = the level to continue.
bool WriteSaveHeader(Stream& stream, const String& levelName);
// True when "Version" reads as "0.3" and "Level" follows; the level's name in `levelName`.
bool ReadSaveHeader(Stream& stream, String& levelName);

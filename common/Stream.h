#pragma once
// The system's byte stream: a path, a text or binary mode, an optional buffer
// of one 262,144-byte block and an optional enciphered mode (XTEA over the
// buffered data, aligned to file offset 0). It also carries the readers and
// writers of the definition text format (keys, values, blocks and lists) and
// their raw binary twins. Implementations provide the Raw* operations.
//
// Stream.cpp holds the stream and its enciphered mode, DefinitionTokenizer.cpp
// the tokenizer, DefinitionReaders.cpp and DefinitionWriters.cpp the readers
// and writers, NumberText.cpp the number conversions.

#include "common/Array.h"
#include "common/NumberText.h"
#include "common/String.h"

#include <cstdint>

class Stream
{
  public:
    static constexpr int kBlockSize = 0x40000;

    // Token limits of the readers (bytes, terminating zero excluded).
    static constexpr int kIntTokenLimit = 31;
    static constexpr int kFloatTokenLimit = 63;
    static constexpr int kStringTokenLimit = 4095;

    // Empty path, binary, unbuffered, not enciphered.
    Stream();
    // Enciphered implies buffered.
    Stream(const String& newPath, bool newTextMode, bool newBuffered, bool newEnciphered);
    virtual ~Stream();

    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    // ---- raw operations of an implementation
    virtual bool RawIsOpen() const = 0;
    virtual bool RawIsEof() const = 0;
    virtual bool RawOpenRead() = 0;
    virtual bool RawOpenWrite() = 0;
    // False when the implementation could not complete the close (a failed final
    // write).
    virtual bool RawClose() = 0;
    virtual int RawGetSize() = 0;
    virtual bool RawSeek(int position) = 0;
    virtual int RawRead(void* destination, int count) = 0;
    virtual int RawPeek(void* destination, int count) = 0;
    virtual bool RawSkip(int count) = 0;
    virtual bool RawWrite(const void* source, int count) = 0;

    // ---- opening and closing
    // Closes the stream when open, sets the path, then OpenRead or OpenWrite.
    bool Open(const String& newPath, bool forReading);
    bool OpenWithMode(const String& newPath, bool forReading, bool newTextMode);
    bool OpenRead();
    bool OpenWrite();
    // Flushes pending writes and closes; false when the flush or the close
    // failed, in which case the written file must not be trusted.
    bool Close();
    // Changes the mode only while closed; returns whether the stream was open
    // (and so unchanged).
    bool SetTextMode(bool newTextMode);

    bool IsOpen() const { return RawIsOpen(); }
    int GetSize();
    bool AtEnd() const;
    bool IsBinary() const { return !textMode; }
    bool IsTextMode() const { return textMode; }
    bool IsReading() const { return reading; }
    bool IsEnciphered() const { return enciphered; }
    bool IsBuffered() const { return buffered; }
    const String& GetPath() const { return path; }

    // ---- bytes
    // Count read; fewer than n only at the end of the data.
    int ReadBytes(void* destination, int n);
    // Copies up to n bytes ahead without consuming them (only counts with a null
    // destination).
    int PeekBytes(void* destination, int n);
    // True when n bytes were skipped.
    bool Skip(int n);
    bool WriteBytes(const void* source, int n);
    // Absolute position; a buffered stream starts a fresh block there.
    bool Seek(int position);
    // Writes the pending buffered bytes. True when they were written or none were
    // pending.
    bool Flush();
    void ResetBuffer();

    // zlib CRC-32 of the whole stream (opened for reading, read to its end,
    // closed).
    uint32_t ComputeCrc32();
    // The same continuing from `start`; `start` when the stream cannot be opened.
    uint32_t UpdateCrc32(uint32_t start);

    // ---- tokenizer (text mode; nothing but whitespace is consumed on failure)
    bool SkipWhitespace();
    // One quoted or bare token into `out` (at most size - 1 bytes,
    // zero-terminated). A quoted token must close inside that window; \" and
    // \\ stand for " and \.
    bool ReadToken(char* out, int size);
    // A run of number characters, optionally followed by "px" (ignored); fails in
    // binary mode.
    bool ReadNumberToken(char* out, int size);
    // The exact text; one that begins with an ASCII letter must not be followed
    // by one.
    bool MatchKeyword(const char* text, bool skipWhitespace = true);
    // The key and then "=" (each after whitespace), as every keyed reader starts.
    bool MatchKey(const char* key);
    // Exactly `length` bytes, without the letter rule.
    bool MatchLiteral(const char* text, int length, bool skipWhitespace = true);

    // ---- readers: Key = value (binary mode: the raw value alone)
    bool ReadInt(const char* key, int& value);
    bool ReadIntValue(int& value);
    bool ReadUInt16(const char* key, uint16_t& value);
    bool ReadUInt16Value(uint16_t& value);
    // The low 16 bits, zero-extended.
    bool ReadWord(const char* key, int& value);
    bool ReadWordValue(int& value);
    bool ReadLong(const char* key, int& value);
    bool ReadLongValue(int& value);
    bool ReadFloat(const char* key, float& value);
    bool ReadFloatValue(float& value);
    // "true" or "false" in any case; a token that is neither is consumed.
    bool ReadBool(const char* key, bool& value);
    bool ReadBoolValue(bool& value);
    bool ReadString(const char* key, String& value);
    bool ReadStringValue(String& value);
    bool ReadWString(const char* key, WString& value);
    bool ReadWStringValue(WString& value);
    // Key = A x B (and A x B x C)
    bool ReadIntPair(const char* key, int& first, int& second);
    bool ReadLongPair(const char* key, int& first, int& second);
    bool ReadUInt16Pair(const char* key, uint16_t& first, uint16_t& second);
    bool ReadFloatPair(const char* key, float& first, float& second);
    bool ReadFloatTriple(const char* key, float& first, float& second, float& third);
    // Key { n, n n ... }: the list is emptied first; on a bad element the element
    // appended for it stays. Fail in binary mode.
    bool ReadIntList(const char* key, Array<int>& list);
    bool ReadFloatList(const char* key, Array<float>& list);
    bool ReadFloatListValue(Array<float>& list);
    bool ReadBlockBegin();
    bool ReadBlockEnd();

    // ---- writers (text mode; text, strings, new lines and blocks fail in binary
    // mode)
    bool WriteText(const char* text);
    // "\n" and the indentation.
    bool WriteNewLine();
    bool WriteInt(const char* key, int value);
    bool WriteLong(const char* key, int value);
    bool WriteFloat(const char* key, float value);
    bool WriteBool(const char* key, bool value);
    // Key = "text", with " and \ written as \" and \\; false, writing nothing,
    // when that form is longer than kStringTokenLimit (the reader could not take it).
    bool WriteString(const char* key, const String& value);
    bool WriteStringValue(const String& value);
    bool WriteCString(const char* key, const char* value);
    bool WriteWString(const char* key, const WString& value);
    bool WriteWideText(const char* key, const char16_t* value);
    bool WriteWStringValue(const WString& value);
    bool WriteIntPair(const char* key, int first, int second);
    bool WriteBlockBegin();
    bool WriteBlockEnd();
    bool WriteIntValue(int value);
    bool WriteLongValue(int value);
    bool WriteFloatValue(float value);
    bool WriteBoolValue(bool value);

    void Indent() { indentation += 3; }
    void Unindent() { indentation -= 3; }
    int GetIndentation() const { return indentation; }

  protected:
    void SetPath(const String& newPath) { path = newPath; }
    // Blocks of another size (a positive multiple of 8, set before the first
    // read or write) bring block boundaries within reach of small test data.
    // The tokenizer's windows need at least 4,104 bytes.
    void SetBlockSize(int size);

  private:
    static constexpr int kScratchSize = kStringTokenLimit + 3;

    int Available() const;
    void FillBuffer(bool topUp);
    int ReadIntoBuffer(int at, int count);
    // Buffered reading: up to n bytes into `out` (passed over when null); the
    // count taken.
    int TakeBuffered(char* out, int n);
    bool FlushPending(bool final);
    // Up to n bytes ahead without consuming them: a pointer into the buffer (or
    // into a scratch copy when unbuffered) and the count available.
    const char* PeekWindow(int n, int& count);
    const char* PeekWindowSlow(int n, int& count);
    bool ScanToken(int size, const char*& start, int& length, int& consumed, bool& escaped);
    bool ScanNumber(int size, const char*& start, int& length, int& consumed);
    // Skips whitespace and gives the window of a number token (at most size - 1 bytes).
    bool NumberWindow(int size, const char*& window, int& count);
    bool MatchLongKeyword(const char* text);
    void Consume(int n);
    void SkipWhitespaceInline();
    // The first byte after the whitespace at the current position, when at least
    // `need` bytes from it lie in the buffer (or the data ends there); else null.
    const char* FastSkip(int need, const char*& limit);
    // Consumes through `start` + n, where `start` came from a peek at the current position.
    void ConsumeFrom(const char* start, int n);
    bool ReadRaw(void* destination, int n) { return ReadBytes(destination, n) == n; }
    bool ReadBinaryText(char* out, int& length);
    bool WriteKeyed(const char* key, const char* separator, const char* value);
    bool WriteQuoted(const char* text);
    template <typename T> bool ReadNumberList(Array<T>& list);
    // Binary: four raw bytes. Text: a number token of at most size - 1 bytes
    // (and its "px") through `parse`; nothing is consumed when none starts here.
    template <typename T, typename Parse> bool ReadNumberValue(int size, T& value, Parse parse);
    // Key = A x B (binary: the two raw values).
    template <typename T> bool ReadPair(const char* key, T& first, T& second, bool (Stream::*read)(T&));

    String path;
    bool textMode = false;
    bool reading = true;
    bool enciphered = false;
    int indentation = 0;
    bool buffered = false;
    char* buffer = nullptr;
    int blockOffset = -1;
    int bufferPosition = -1;
    int end = -1;
    // Bytes of the buffer holding data (reading) or pending output (writing).
    int filled = 0;
    // Where the next fresh block starts (0, or the target of a Seek).
    int nextStart = 0;
    // Bytes to pass over after the next fresh block (an enciphered Seek lands on
    // a unit boundary).
    int pendingSkip = 0;
    // The implementation returned fewer bytes than asked: its data has ended.
    bool rawDone = false;
    char* scratch = nullptr;
    int blockSize = kBlockSize;
};

// Bytes that continue a quoted scan: anything but the zero byte and the double
// quote.
inline bool ScanQuotedChar(char c)
{
    return c != 0 && c != '"';
}

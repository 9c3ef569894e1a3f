/*
 * Moves bytes between callers and the Raw* operations of a derived class, directly or through one
 * block buffer. While reading, the block holds data fetched ahead, and the logical position is
 * blockOffset + bufferPosition. While writing, the same block holds `filled` bytes of pending
 * output. Enciphered data is deciphered as it enters the block and enciphered just before it
 * leaves, so the code between sees plain bytes.
 */
#include "common/Stream.h"

#include "common/DefinitionTokenizer.h"
#include "common/Xtea.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <zlib.h>

// ---------------------------------------------------------------- construction

Stream::Stream() = default;

Stream::Stream(const String& newPath, bool newTextMode, bool newBuffered, bool newEnciphered)
    : path(newPath), textMode(newTextMode), enciphered(newEnciphered), buffered(newBuffered || newEnciphered)
{
}

// Frees memory only: the derived part is already gone here, so Raw* can't be called, and pending
// output must have been flushed by Close before.
Stream::~Stream()
{
    std::free(buffer);
    std::free(scratch);
}

// ---------------------------------------------------------------- opening and closing

bool Stream::Open(const String& newPath, bool forReading)
{
    if (IsOpen())
        Close();
    path = newPath;
    return forReading ? OpenRead() : OpenWrite();
}

bool Stream::OpenWithMode(const String& newPath, bool forReading, bool newTextMode)
{
    if (IsOpen())
        Close();
    path = newPath;
    textMode = newTextMode;
    return forReading ? OpenRead() : OpenWrite();
}

bool Stream::OpenRead()
{
    ResetBuffer();
    reading = true;
    return RawOpenRead();
}

bool Stream::OpenWrite()
{
    ResetBuffer();
    reading = false;
    return RawOpenWrite();
}

bool Stream::Close()
{
    bool flushed = true;
    // The flush must precede ResetBuffer, which discards pending output. RawClose runs even when
    // the flush failed.
    if (!reading && IsOpen())
        flushed = FlushPending(true);
    ResetBuffer();
    bool closed = RawClose();
    return flushed && closed;
}

bool Stream::SetTextMode(bool newTextMode)
{
    if (IsOpen())
        return true;
    textMode = newTextMode;
    return false;
}

int Stream::GetSize()
{
    int size = RawGetSize();
    // Lets AtEnd recognise the end before a short read has revealed it.
    if (buffered)
        end = size;
    return size;
}

bool Stream::AtEnd() const
{
    if (!buffered)
        return RawIsEof();
    // `end` stays -1 until a short read or GetSize sets it. After consuming a file of exactly
    // 262,144 bytes, this is still false until another read gets 0 bytes.
    int position = blockOffset < 0 ? 0 : blockOffset + std::max(bufferPosition, 0);
    return end >= 0 && position == end;
}

// ---------------------------------------------------------------- buffer

void Stream::SetBlockSize(int size)
{
    // Multiples of 8 keep block boundaries on cipher units; an allocated buffer keeps its size.
    if (size > 0 && size % 8 == 0 && !buffer)
        blockSize = size;
}

void Stream::ResetBuffer()
{
    std::free(buffer);
    buffer = nullptr;
    blockOffset = -1;
    bufferPosition = -1;
    end = -1;
    filled = 0;
    nextStart = 0;
    pendingSkip = 0;
    rawDone = false;
}

int Stream::Available() const
{
    if (!buffer || bufferPosition < 0)
        return 0;
    return filled - bufferPosition;
}

int Stream::ReadIntoBuffer(int at, int count)
{
    int got = RawRead(buffer + at, count);
    if (got < 0)
        got = 0;
    // The stream was enciphered from file offset 0 in whole 8-byte units; every
    // read here starts on a unit boundary, so whole units decipher in place.
    if (enciphered)
        XteaDecipherWithProgramKey(buffer + at, got);
    // A short read counts as the end of the data. `end` is computed from blockOffset, so callers
    // must update that before calling.
    if (got < count)
    {
        rawDone = true;
        end = blockOffset + at + got;
    }
    return got;
}

// Handles three cases: no current block (starts one at nextStart), a used-up block (loads the
// next), and a partly used block, which changes only with topUp. Topping up moves the unread bytes
// to the front, so pointers from earlier peeks no longer hold.
void Stream::FillBuffer(bool topUp)
{
    if (!buffer)
    {
        buffer = static_cast<char*>(std::malloc(blockSize));
        if (!buffer)
            throw std::bad_alloc();
        bufferPosition = -1;
    }
    if (bufferPosition < 0)
    {
        blockOffset = nextStart;
        bufferPosition = 0;
        filled = ReadIntoBuffer(0, blockSize);
        // Clamped because a Seek may have landed past the end of the data.
        bufferPosition = std::min(pendingSkip, filled);
        pendingSkip = 0;
        return;
    }
    if (rawDone)
        return;
    if (bufferPosition >= filled)
    {
        blockOffset += filled;
        bufferPosition = 0;
        filled = ReadIntoBuffer(0, blockSize);
        return;
    }
    if (!topUp)
        return;
    int available = filled - bufferPosition;
    std::memmove(buffer, buffer + bufferPosition, size_t(available));
    blockOffset += bufferPosition;
    bufferPosition = 0;
    int want = blockSize - available;
    // Keep the file position on a unit boundary so that later reads stay aligned.
    if (enciphered)
        want &= ~7;
    filled = available + ReadIntoBuffer(available, want);
}

int Stream::ReadBytes(void* destination, int n)
{
    if (n <= 0)
        return 0;
    if (!buffered)
        return std::max(RawRead(destination, n), 0);
    return TakeBuffered(static_cast<char*>(destination), n);
}

// Shared by ReadBytes and Skip; requests larger than a block are served piece by piece, refilling
// only once the block is used up.
int Stream::TakeBuffered(char* out, int n)
{
    if (!reading)
        return 0;
    int taken = 0;
    FillBuffer(false);
    while (taken < n)
    {
        int available = Available();
        if (available <= 0)
        {
            if (rawDone)
                break;
            FillBuffer(false);
            available = Available();
            if (available <= 0)
                break;
        }
        int take = std::min(available, n - taken);
        if (out)
            std::memcpy(out + taken, buffer + bufferPosition, size_t(take));
        bufferPosition += take;
        taken += take;
    }
    return taken;
}

// The window must be contiguous, so it is limited to one block, or to kScratchSize when
// unbuffered. It stays usable only until the next peek, read or seek.
const char* Stream::PeekWindowSlow(int n, int& count)
{
    if (!buffered)
    {
        if (!scratch)
        {
            scratch = static_cast<char*>(std::malloc(kScratchSize));
            if (!scratch)
                throw std::bad_alloc();
        }
        count = std::max(RawPeek(scratch, std::min(n, kScratchSize)), 0);
        return scratch;
    }
    if (!reading)
    {
        count = 0;
        return "";
    }
    n = std::min(n, blockSize);
    FillBuffer(false);
    if (Available() < n && !rawDone)
        FillBuffer(true);
    count = std::min(n, Available());
    return buffer + bufferPosition;
}

// No bounds check when buffered: n must not exceed the count that a peek has just shown.
void Stream::Consume(int n)
{
    if (buffered)
        bufferPosition += n;
    else
        RawSkip(n);
}

int Stream::PeekBytes(void* destination, int n)
{
    if (n <= 0)
        return 0;
    if (!buffered)
    {
        if (destination)
            return std::max(RawPeek(destination, n), 0);
        char* temporary = static_cast<char*>(std::malloc(size_t(n)));
        if (!temporary)
            throw std::bad_alloc();
        int count = std::max(RawPeek(temporary, n), 0);
        std::free(temporary);
        return count;
    }
    int count = 0;
    const char* window = PeekWindow(n, count);
    if (destination && count > 0)
        std::memcpy(destination, window, size_t(count));
    return count;
}

bool Stream::Skip(int n)
{
    if (n <= 0)
        return n == 0;
    if (!buffered)
        return RawSkip(n);
    // As a read without the copy (not a peek: the top-up of an enciphered
    // block takes whole units only, so a peek may show less than remains).
    return TakeBuffered(nullptr, n) == n;
}

bool Stream::WriteBytes(const void* source, int n)
{
    if (n <= 0)
        return n == 0;
    if (!buffered)
        return RawWrite(source, n);
    if (reading)
        return false;
    const char* in = static_cast<const char*>(source);
    while (n > 0)
    {
        if (!buffer)
        {
            buffer = static_cast<char*>(std::malloc(blockSize));
            if (!buffer)
                throw std::bad_alloc();
            filled = 0;
        }
        int take = std::min(n, blockSize - filled);
        std::memcpy(buffer + filled, in, size_t(take));
        filled += take;
        in += take;
        n -= take;
        // After a failed flush the block stays full, so the next call copies nothing at first and
        // retries the flush.
        if (filled == blockSize && !FlushPending(false))
            return false;
    }
    return true;
}

// With 13 bytes pending, an enciphered mid-stream flush writes 8 and moves the other 5 to the
// front; a final one writes all 13.
bool Stream::FlushPending(bool final)
{
    if (!buffered || reading || !buffer || filled == 0)
        return true;
    // Mid-stream an enciphered stream writes whole units only, so that the file
    // stays enciphered in units aligned to offset 0; the tail waits for more.
    int count = enciphered && !final ? filled & ~7 : filled;
    if (count == 0)
        return true;
    if (enciphered)
        XteaEncipherWithProgramKey(buffer, count);
    if (!RawWrite(buffer, count))
    {
        // Restores the plain bytes, since a retry would otherwise encipher them twice.
        if (enciphered)
            XteaDecipherWithProgramKey(buffer, count);
        return false;
    }
    filled -= count;
    std::memmove(buffer, buffer + count, size_t(filled));
    return true;
}

// An enciphered stream may still hold up to 7 bytes after a true result; Close or Seek writes
// them.
bool Stream::Flush()
{
    return FlushPending(false);
}

bool Stream::Seek(int position)
{
    if (position < 0)
        return false;
    if (!buffered)
        return RawSeek(position);
    if (!reading)
    {
        if (!FlushPending(true))
            return false;
        return RawSeek(position);
    }
    // Deciphering must start on a unit boundary: position 13 seeks to 8 and leaves 5 bytes to pass
    // over.
    int aligned = enciphered ? position & ~7 : position;
    if (!RawSeek(aligned))
        return false;
    ResetBuffer();
    // Set after ResetBuffer, which zeroes both fields.
    nextStart = aligned;
    pendingSkip = position - aligned;
    return true;
}

uint32_t Stream::ComputeCrc32()
{
    return UpdateCrc32(uint32_t(crc32(0L, Z_NULL, 0)));
}

// Reads through ReadBytes, so an enciphered stream is summed over its deciphered bytes. OpenRead
// discards the buffer without closing first, so close a stream being written beforehand.
uint32_t Stream::UpdateCrc32(uint32_t start)
{
    if (!OpenRead())
        return start;
    uLong crc = start;
    char piece[8192];
    for (;;)
    {
        int n = ReadBytes(piece, int(sizeof(piece)));
        if (n <= 0)
            break;
        crc = crc32(crc, reinterpret_cast<const Bytef*>(piece), uInt(n));
    }
    Close();
    return uint32_t(crc);
}

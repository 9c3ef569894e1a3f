/*
 * Carries out the raw operations of a stream on one C runtime file handle, which is null while
 * closed. OpenFile sets the handle after closing any earlier one, and RawClose clears it. On a
 * closed stream, reads and the size give 0 and seeks, skips and writes give false, while closing
 * again succeeds.
 */
#include "common/FileStream.h"

#include "platform/system/FileSystem.h"

#include <cstdlib>
#include <memory>

FileStream::FileStream() = default;

FileStream::FileStream(const String& path, bool textMode, bool buffered, bool enciphered)
    : Stream(path, textMode, buffered, enciphered)
{
}

FileStream::~FileStream()
{
    Close();
}

const char* FileStream::GetOpenMode(bool forReading) const
{
    // Enciphered files are binary on disk whatever the text mode says.
    bool text = IsTextMode() && !IsEnciphered();
    if (forReading)
        return text ? "rt" : "rb";
    return text ? "wt" : "wb";
}

bool FileStream::RawIsOpen() const
{
    return file != nullptr;
}

// The runtime sets this mark when a read tries to pass the end; reading exactly the last byte
// leaves it false.
bool FileStream::RawIsEof() const
{
    return file != nullptr && std::feof(file) != 0;
}

bool FileStream::OpenFile(bool forReading)
{
    RawClose();
    if (GetPath().IsEmpty())
        return false;
    file = std::fopen(platform::ResolvePath(GetPath().c_str()).c_str(), GetOpenMode(forReading));
    return file != nullptr;
}

bool FileStream::RawOpenRead()
{
    return OpenFile(true);
}

bool FileStream::RawOpenWrite()
{
    return OpenFile(false);
}

bool FileStream::RawClose()
{
    if (!file)
        return true;
    // fclose writes what the runtime still holds; a failure there loses data.
    bool ok = std::ferror(file) == 0;
    // fclose stands first so that it runs even after an earlier write error.
    ok = std::fclose(file) == 0 && ok;
    file = nullptr;
    return ok;
}

// Measures by seeking to the end and back. 0 also stands for a closed file or a failed seek, and
// larger sizes are capped at 0x7FFFFFFF.
int FileStream::RawGetSize()
{
    if (!file)
        return 0;
    long position = std::ftell(file);
    if (position < 0 || std::fseek(file, 0, SEEK_END) != 0)
        return 0;
    long size = std::ftell(file);
    std::fseek(file, position, SEEK_SET);
    return size < 0 ? 0 : size > 0x7FFFFFFF ? 0x7FFFFFFF : int(size);
}

bool FileStream::RawSeek(int position)
{
    if (!file || IsTextMode() || position < 0)
        return false;
    return std::fseek(file, position, SEEK_SET) == 0;
}

int FileStream::RawRead(void* destination, int count)
{
    if (!file || count <= 0)
        return 0;
    return int(std::fread(destination, 1, size_t(count), file));
}

int FileStream::RawPeek(void* destination, int count)
{
    if (!file || count <= 0)
        return 0;
    long position = std::ftell(file);
    int got = int(std::fread(destination, 1, size_t(count), file));
    // Seeking back also clears the end mark: a peek of 8 with 3 bytes left returns 3 and the
    // stream is not at its end.
    if (got > 0)
        std::fseek(file, position, SEEK_SET);
    return got;
}

bool FileStream::RawSkip(int count)
{
    if (!file)
        return false;
    if (count <= 0)
        return count == 0;
    if (!IsTextMode())
    {
        if (std::fseek(file, count, SEEK_CUR) == 0)
            return true;
        return std::fseek(file, 0, SEEK_END) == 0;
    }
    // Text is skipped by reading, so the count is in characters after line-end translation, not in
    // bytes on disk.
    std::unique_ptr<char[]> scratch(new char[size_t(count)]);
    return std::fread(scratch.get(), 1, size_t(count), file) == size_t(count);
}

bool FileStream::RawWrite(const void* source, int count)
{
    if (!file)
        return false;
    if (count <= 0)
        return count == 0;
    return std::fwrite(source, 1, size_t(count), file) == size_t(count);
}

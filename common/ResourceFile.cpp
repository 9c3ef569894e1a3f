/*
 * Lets a loose file and a byte range inside a pack be read through the same stream calls. For a
 * loose file the overrides pass straight to FileStream, apart from the language copy tried on
 * opening. For a slice, slicePosition is the position callers see, and the pack's own position is
 * kept at sliceOffset + slicePosition; each read, seek and skip has to keep the two in step.
 */
#include "common/ResourceFile.h"

ResourceFile::ResourceFile(const String& path, const String& overridePathText, bool textMode, bool isRefused)
    : FileStream(path, textMode, true, false), textKind(textMode), refused(isRefused),
      overridePath(overridePathText)
{
}

// The pack itself is opened as binary; isTextKind only records what the entry holds.
ResourceFile::ResourceFile(const String& packPath, int offset, int size, bool isTextKind, const String& name)
    : FileStream(packPath, false, true, false), slice(true), sliceOffset(offset), sliceSize(size),
      textKind(isTextKind), entryName(name)
{
}

ResourceFile::~ResourceFile() = default;

bool ResourceFile::RawOpenRead()
{
    if (refused)
        return false;
    if (!slice)
    {
        if (!overridePath.IsEmpty())
        {
            // Open the language copy through the same path field, then put the
            // primary path back: GetPath names the primary file.
            String primary = GetPath();
            SetPath(overridePath);
            bool opened = FileStream::RawOpenRead();
            SetPath(primary);
            if (opened)
                return true;
        }
        return FileStream::RawOpenRead();
    }
    if (!FileStream::RawOpenRead())
        return false;
    slicePosition = 0;
    // A freshly opened pack stands at its own start, so it must be moved to the slice before the
    // first read; if that fails, the pack is closed again.
    if (!SeekInSlice())
    {
        FileStream::RawClose();
        return false;
    }
    return true;
}

bool ResourceFile::RawOpenWrite()
{
    // A slice's path names the whole pack, so writing through it would overwrite other entries.
    if (slice || refused)
        return false;
    return FileStream::RawOpenWrite();
}

bool ResourceFile::RawWrite(const void* source, int count)
{
    if (slice || refused)
        return false;
    return FileStream::RawWrite(source, count);
}

bool ResourceFile::RawIsEof() const
{
    if (!slice)
        return FileStream::RawIsEof();
    return slicePosition >= sliceSize;
}

int ResourceFile::RawGetSize()
{
    if (!slice)
        return FileStream::RawGetSize();
    return sliceSize;
}

bool ResourceFile::SeekInSlice()
{
    if (FileStream::RawSeek(sliceOffset + slicePosition))
        return true;
    // The pack may be shorter than the slice claims. With offset 100, size 80 and a file of 150
    // bytes, a failed seek ends at byte 150 and slicePosition becomes 50.
    int fileSize = FileStream::RawGetSize();
    if (!FileStream::RawSeek(fileSize))
        return false;
    // Never let the position leave the slice, so no read count goes negative.
    slicePosition = fileSize - sliceOffset;
    if (slicePosition < 0)
        slicePosition = 0;
    if (slicePosition > sliceSize)
        slicePosition = sliceSize;
    return true;
}

bool ResourceFile::RawSeek(int position)
{
    if (!slice)
        return FileStream::RawSeek(position);
    // A position equal to sliceSize is accepted: it is the end, where RawIsEof is true.
    if (position < 0 || position > sliceSize || !RawIsOpen())
        return false;
    slicePosition = position;
    return SeekInSlice();
}

int ResourceFile::RawRead(void* destination, int count)
{
    if (!slice)
        return FileStream::RawRead(destination, count);
    // With size 100, position 90 and count 20, n is 10, so a read stops before the next entry's
    // bytes.
    int n = SliceBytes(count);
    if (n <= 0)
        return 0;
    int got = FileStream::RawRead(destination, n);
    if (got > 0)
        slicePosition += got;
    return got;
}

int ResourceFile::RawPeek(void* destination, int count)
{
    if (!slice)
        return FileStream::RawPeek(destination, count);
    int n = SliceBytes(count);
    if (n <= 0)
        return 0;
    // slicePosition stays as it is, since a peek does not consume.
    return FileStream::RawPeek(destination, n);
}

bool ResourceFile::RawSkip(int count)
{
    if (!slice)
        return FileStream::RawSkip(count);
    if (count < 0 || !RawIsOpen())
        return false;
    // A skip past the end stops at the end of the slice instead of failing.
    slicePosition += SliceBytes(count);
    return SeekInSlice();
}

bool ReadWholeResource(ResourceFile* file, std::vector<uint8_t>& out)
{
    out.clear();
    if (file == nullptr || !file->OpenRead())
        return false;
    const int size = file->GetSize();
    bool ok = size > 0;
    if (ok)
    {
        out.resize(size_t(size));
        // After a short read out keeps its full size, so only the result tells that the data is
        // incomplete.
        ok = file->ReadBytes(out.data(), size) == size;
    }
    file->Close();
    return ok;
}

#pragma once
// One content file of the ResourceSystem: a loose file (the copy in the
// language's folder first, when there is one, then the plain one), or a slice
// of a pack file read in binary mode.

#include "common/FileStream.h"

#include <cstdint>
#include <vector>

class ResourceFile : public FileStream
{
  public:
    // A loose file at `path`; `overridePath` (empty: none) is tried first.
    // A refused file (a name that would leave its folder) never opens.
    ResourceFile(const String& path, const String& overridePath, bool textMode, bool refused = false);
    // `size` bytes at `offset` of the pack file `packPath`, the entry `name`.
    ResourceFile(const String& packPath, int offset, int size, bool textKind, const String& name = String());
    ~ResourceFile() override;

    bool RawIsEof() const override;
    bool RawOpenRead() override;
    bool RawOpenWrite() override;
    int RawGetSize() override;
    bool RawSeek(int position) override;
    int RawRead(void* destination, int count) override;
    int RawPeek(void* destination, int count) override;
    bool RawSkip(int count) override;
    bool RawWrite(const void* source, int count) override;

    // Positions the pack file at the slice's offset + position; when that
    // fails, at its end.
    bool SeekInSlice();

    bool IsSlice() const { return slice; }
    int GetSliceOffset() const { return sliceOffset; }
    int GetSliceSize() const { return sliceSize; }
    int GetSlicePosition() const { return slicePosition; }
    bool IsTextKind() const { return textKind; }
    bool IsRefused() const { return refused; }
    const String& GetOverridePath() const { return overridePath; }
    // The name that tells what the file holds: a slice's own entry name (the
    // path is the pack's), else the path.
    const String& GetName() const { return slice ? entryName : GetPath(); }

  private:
    // The part of `count` bytes that lies inside the slice from its position.
    int SliceBytes(int count) const
    {
        return count < sliceSize - slicePosition ? count : sliceSize - slicePosition;
    }

    bool slice = false;
    int sliceOffset = -1;
    int slicePosition = 0;
    int sliceSize = -1;
    bool textKind = false;
    bool refused = false;
    String overridePath;
    String entryName;
};

// The whole file into `out` (emptied first), closed again; false for a null
// or unopenable file, an empty one or one that reads short.
bool ReadWholeResource(ResourceFile* file, std::vector<uint8_t>& out);

#pragma once
// Sound decoders: a whole sound file in memory turned into PCM data of a known
// size and format. WaveFile reads RIFF/WAVE files (and writes them); OggFile
// decodes Ogg Vorbis through libvorbisfile.

#include "platform/sound/WaveFormat.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

class SoundDecoder
{
  public:
    virtual ~SoundDecoder() = default;
    // Decodes from the caller's buffer, which must outlive the decoder.
    virtual bool OpenMemory(const void* data, uint32_t size) = 0;
    virtual bool OpenFile(const char* path) = 0;
    // Back to the first sample.
    virtual bool Reset() = 0;
    virtual bool Close() = 0;
    // The decoded PCM size in bytes.
    virtual uint32_t GetSize() = 0;
    virtual const platform::WaveFormat* GetFormat() = 0;
    // Reads up to `bytes` bytes; `delivered` tells how many arrived.
    virtual bool Read(void* destination, uint32_t bytes, uint32_t* delivered) = 0;
};

class WaveFile : public SoundDecoder
{
  public:
    WaveFile();
    ~WaveFile() override;

    bool OpenMemory(const void* data, uint32_t size) override;
    bool OpenFile(const char* path) override;
    bool Reset() override;
    bool Close() override;
    uint32_t GetSize() override;
    const platform::WaveFormat* GetFormat() override;
    bool Read(void* destination, uint32_t bytes, uint32_t* delivered) override;

    // Reading over the caller's buffer (`format` is ignored when reading).
    bool OpenFromMemory(const void* data, uint32_t size, const platform::WaveFormat* format, bool reading);
    // Reading or writing a named file; writing needs the format.
    bool Open(const char* path, const platform::WaveFormat* format, bool reading);
    // Writing: appends PCM bytes to the "data" chunk.
    bool Write(uint32_t bytes, const void* data, uint32_t* written);
    // Raw PCM in the caller's buffer with a given format (no file structure).
    bool OpenRawMemory(const void* data, uint32_t size, const platform::WaveFormat& format);

    // Bytes after the 18-byte format record of a non-PCM format.
    const std::vector<uint8_t>& GetExtraBytes() const { return extra; }

  private:
    bool ReadHeader();
    bool WriteHeader();
    bool FindChunk(uint32_t from, const char* id, uint32_t* body, uint32_t* size) const;

    platform::WaveFormat format;
    std::vector<uint8_t> extra;
    bool open = false;
    bool reading = false;
    bool rawMemory = false;

    // Reading: the file's bytes (the caller's, or the named file's own copy).
    const uint8_t* memory = nullptr;
    uint32_t memorySize = 0;
    std::vector<uint8_t> ownedData;
    uint32_t riffEnd = 0;       // end of the RIFF chunk, within the file
    uint32_t dataOffset = 0;    // first byte of the "data" chunk's body
    uint32_t dataSize = 0;      // the "data" chunk's size taken at open
    uint32_t dataRemaining = 0; // bytes of the chunk not yet read
    uint32_t rawPosition = 0;

    // Writing.
    std::FILE* file = nullptr;
    long riffSizeAt = 0, factAt = 0, dataSizeAt = 0;
    uint32_t written = 0;
};

class OggFile : public SoundDecoder
{
  public:
    OggFile();
    ~OggFile() override;

    bool OpenMemory(const void* data, uint32_t size) override;
    bool OpenFile(const char* path) override;
    bool Reset() override;
    bool Close() override;
    uint32_t GetSize() override;
    const platform::WaveFormat* GetFormat() override;
    bool Read(void* destination, uint32_t bytes, uint32_t* delivered) override;

    // libvorbisfile's callbacks over the memory source (fread, fseek, fclose
    // and ftell on the buffer).
    static size_t MemoryRead(void* ptr, size_t size, size_t count, void* source);
    static int MemorySeek(void* source, int64_t offset, int whence);
    static int MemoryClose(void* source);
    static long MemoryTell(void* source);

    // Streams whose decoded size would exceed this are refused.
    static constexpr uint32_t kMaxDecodedBytes = 1u << 28;

  private:
    // libvorbisfile's stream state, kept out of this header.
    struct Vorbis;

    bool ReadFormat();
    // Marks the stream open and reads its format; closes it again on failure.
    bool FinishOpen();

    bool open = false;
    std::unique_ptr<Vorbis> vorbis;
    const uint8_t* memoryData = nullptr;
    uint32_t memorySize = 0;
    uint32_t memoryPosition = 0;
    platform::WaveFormat format;
    uint32_t size = 0;
};

// The decoder for a sound file: by the extension of its name (".ogg", in this
// case only, is Ogg Vorbis; any other is RIFF/WAVE), or by its first bytes
// when the name has none (pack entries).
std::unique_ptr<SoundDecoder> MakeSoundDecoder(const char* name, const void* data, uint32_t size);

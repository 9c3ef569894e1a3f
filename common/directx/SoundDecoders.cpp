/*
 * Decodes WAVE and Ogg Vorbis sounds behind one interface, from a named file or from memory. A
 * successful open fills in the format and the decoded size; Read then delivers samples in order
 * and Reset goes back to the start. Memory given by the caller is borrowed, so it must stay valid
 * until the decoder is closed. The WAVE class can also write a file, whose sizes are unknown at
 * first: their places are remembered and Close fills them in. Every open begins by closing
 * whatever was open before.
 */
#include "common/directx/SoundDecoders.h"

#include "platform/system/ByteOrder.h"

#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstring>
#include <limits>

// MemorySeek is declared with int64_t but assigned to a callback that takes ogg_int64_t, so the
// two must agree in size and sign.
static_assert(sizeof(ogg_int64_t) == sizeof(int64_t) && ogg_int64_t(-1) < 0,
              "OggFile::MemorySeek stands for libvorbisfile's seek callback");

namespace
{

using platform::ReadLittle16;
using platform::ReadLittle32;

bool Write16(std::FILE* f, uint16_t v)
{
    // The lowest byte goes first, as RIFF requires, whatever the byte order of the machine: 44100
    // (0xAC44) is written as 44 AC.
    uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
    return std::fwrite(b, 1, 2, f) == 2;
}

bool Write32(std::FILE* f, uint32_t v)
{
    uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                    static_cast<uint8_t>(v >> 24)};
    return std::fwrite(b, 1, 4, f) == 4;
}

bool WriteTag(std::FILE* f, const char* tag)
{
    // Exactly four characters are written, without a terminator, so shorter names need padding as
    // in "fmt ".
    return std::fwrite(tag, 1, 4, f) == 4;
}

} // namespace

// ---------------------------------------------------------------- WaveFile

WaveFile::WaveFile() = default;

WaveFile::~WaveFile()
{
    Close();
}

bool WaveFile::OpenMemory(const void* data, uint32_t size)
{
    return OpenFromMemory(data, size, nullptr, true);
}

bool WaveFile::OpenFile(const char* path)
{
    return Open(path, nullptr, true);
}

// The format argument is ignored, because a WAVE header carries its own.
bool WaveFile::OpenFromMemory(const void* data, uint32_t size, const platform::WaveFormat*, bool forReading)
{
    Close();
    // Writing goes to named files only.
    if (!forReading || !data)
        return false;
    memory = static_cast<const uint8_t*>(data);
    memorySize = size;
    // Both flags must be set before Reset runs: it refuses a decoder that is not open, and without
    // `reading` it would take the writing path.
    reading = true;
    open = true;
    if (!ReadHeader() || !Reset())
    {
        Close();
        return false;
    }
    // Reset has just set dataRemaining to the whole data chunk. Keeping that total lets Read work
    // out its position.
    dataSize = dataRemaining;
    return true;
}

bool WaveFile::Open(const char* path, const platform::WaveFormat* writeFormat, bool forReading)
{
    Close();
    if (!path)
        return false;
    if (forReading)
    {
        std::FILE* f = std::fopen(path, "rb");
        if (!f)
            return false;
        std::vector<uint8_t> bytes;
        uint8_t chunk[65536];
        size_t n;
        while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        {
            // Sizes and offsets are 32-bit throughout the class, so a longer file is refused.
            if (bytes.size() + n > std::numeric_limits<uint32_t>::max())
            {
                std::fclose(f);
                return false;
            }
            bytes.insert(bytes.end(), chunk, chunk + n);
        }
        std::fclose(f);
        std::vector<uint8_t> keep = std::move(bytes);
        if (keep.empty())
            return false;
        // OpenFromMemory starts with Close, which empties ownedData, so the bytes stay in a local
        // vector until it has succeeded.
        if (!OpenFromMemory(keep.data(), static_cast<uint32_t>(keep.size()), nullptr, true))
            return false;
        ownedData = std::move(keep); // the vector's block does not move
        memory = ownedData.data();
        return true;
    }
    if (!writeFormat)
        return false;
    file = std::fopen(path, "wb");
    if (!file)
        return false;
    format = *writeFormat;
    // PCM has no extra bytes, and WriteHeader leaves their count out for it.
    if (format.formatTag == platform::kWaveFormatPcm)
        format.extraSize = 0;
    // The given format supplies only the number of extra bytes; they are written as zeros.
    extra.assign(format.extraSize, 0);
    reading = false;
    open = true;
    written = 0;
    // Reset comes after the header because in writing mode it starts the data chunk, so that what
    // Write appends lands right behind it.
    if (!WriteHeader() || !Reset())
    {
        Close();
        return false;
    }
    return true;
}

bool WaveFile::OpenRawMemory(const void* data, uint32_t size, const platform::WaveFormat& rawFormat)
{
    Close();
    if (!data)
        return false;
    memory = static_cast<const uint8_t*>(data);
    memorySize = size;
    format = rawFormat;
    extra.clear();
    // The whole block is samples with no header to parse, so the caller supplies the format and
    // Read tracks its place in rawPosition.
    rawMemory = true;
    reading = true;
    open = true;
    dataSize = size;
    rawPosition = 0;
    return true;
}

// Searches the chunks of the RIFF body from `from` for `id`; every size is
// checked against the end of the RIFF chunk.
bool WaveFile::FindChunk(uint32_t from, const char* id, uint32_t* body, uint32_t* size) const
{
    uint32_t at = from;
    // Eight bytes must remain for a chunk's tag and size. Testing riffEnd first keeps the
    // subtraction from wrapping below zero.
    while (riffEnd >= 8 && at <= riffEnd - 8)
    {
        const uint8_t* header = memory + at;
        uint32_t chunkSize = ReadLittle32(header + 4);
        uint32_t start = at + 8;
        if (chunkSize > riffEnd - start)
            return false; // runs past the file: a malformed chunk ends the search
        if (std::memcmp(header, id, 4) == 0)
        {
            *body = start;
            *size = chunkSize;
            return true;
        }
        // Chunks start on even offsets, so an odd size is followed by a pad byte: a body at 20
        // with size 5 puts the next header at 26. The sum is made in 64 bits so that it cannot
        // wrap.
        uint64_t next = static_cast<uint64_t>(start) + chunkSize + (chunkSize & 1);
        if (next > riffEnd)
            return false;
        at = static_cast<uint32_t>(next);
    }
    return false;
}

bool WaveFile::ReadHeader()
{
    // The size test has to come first, because the comparisons read up to byte 11.
    if (memorySize < 12 || std::memcmp(memory, "RIFF", 4) != 0 || std::memcmp(memory + 8, "WAVE", 4) != 0)
        return false;
    // A RIFF size larger than the file is cut to the file.
    uint32_t riffSize = ReadLittle32(memory + 4);
    // The stored size leaves out the first 8 bytes, so a stored 1000 ends at 1008 unless the data
    // is shorter. Adding in 64 bits keeps a huge stored size from wrapping.
    riffEnd = static_cast<uint32_t>(std::min<uint64_t>(8ull + riffSize, memorySize));
    uint32_t body = 0, size = 0;
    // Sixteen bytes cover the fields read below at offsets 0 to 15.
    if (!FindChunk(12, "fmt ", &body, &size) || size < 16)
        return false;
    const uint8_t* p = memory + body;
    format.formatTag = ReadLittle16(p);
    format.channels = ReadLittle16(p + 2);
    format.samplesPerSec = ReadLittle32(p + 4);
    format.avgBytesPerSec = ReadLittle32(p + 8);
    format.blockAlign = ReadLittle16(p + 12);
    format.bitsPerSample = ReadLittle16(p + 14);
    format.extraSize = 0;
    extra.clear();
    if (format.formatTag != platform::kWaveFormatPcm)
    {
        // Other formats store a count of extra bytes after the 16 common ones, so 18 bytes must
        // exist before it is read. This test also keeps `size - 18` from wrapping.
        if (size < 18)
            return false;
        uint16_t extraSize = ReadLittle16(p + 16);
        if (extraSize > size - 18)
            return false; // every extra byte must be inside the chunk
        format.extraSize = extraSize;
        extra.assign(p + 18, p + 18 + extraSize);
    }
    return true;
}

bool WaveFile::Reset()
{
    if (!open)
        return false;
    if (rawMemory)
    {
        rawPosition = 0;
        return true;
    }
    if (reading)
    {
        uint32_t body = 0, size = 0;
        if (!FindChunk(12, "data", &body, &size))
            return false;
        dataOffset = body;
        // The read position is kept as bytes remaining, so restoring the full size is what
        // rewinds.
        dataRemaining = size;
        return true;
    }
    // Writing: the "data" chunk starts here.
    if (!WriteTag(file, "data"))
        return false;
    // The length is not known yet; Close returns to this offset to replace the zero.
    dataSizeAt = std::ftell(file);
    return Write32(file, 0);
}

bool WaveFile::WriteHeader()
{
    if (!file)
        return false;
    // Once a step fails, the `ok &&` chain skips the later writes, and the result covers the whole
    // header.
    bool ok = WriteTag(file, "RIFF");
    riffSizeAt = std::ftell(file);
    ok = ok && Write32(file, 0) && WriteTag(file, "WAVE");
    bool pcm = format.formatTag == platform::kWaveFormatPcm;
    // Formats other than PCM add a two-byte count and the extra bytes themselves: 2 extra bytes
    // make 20.
    uint32_t fmtSize = pcm ? 16 : 18u + format.extraSize;
    ok = ok && WriteTag(file, "fmt ") && Write32(file, fmtSize) && Write16(file, format.formatTag) &&
         Write16(file, format.channels) && Write32(file, format.samplesPerSec) &&
         Write32(file, format.avgBytesPerSec) && Write16(file, format.blockAlign) &&
         Write16(file, format.bitsPerSample);
    if (!pcm)
    {
        ok = ok && Write16(file, format.extraSize);
        if (format.extraSize > 0)
            ok = ok && std::fwrite(extra.data(), 1, extra.size(), file) == extra.size();
        // An odd-sized body gets a pad byte, which the size field does not count.
        if (fmtSize & 1)
            ok = ok && std::fputc(0, file) != EOF;
    }
    ok = ok && WriteTag(file, "fact");
    ok = ok && Write32(file, 4);
    factAt = std::ftell(file);
    ok = ok && Write32(file, 0xFFFFFFFFu);
    return ok;
}

bool WaveFile::Write(uint32_t bytes, const void* data, uint32_t* count)
{
    if (count)
        *count = 0;
    if (!open || reading || !file || (!data && bytes > 0))
        return false;
    size_t n = std::fwrite(data, 1, bytes, file);
    // Counts what was accepted even on a short write, so that the size recorded by Close follows
    // the data and not the request.
    written += static_cast<uint32_t>(n);
    if (count)
        *count = static_cast<uint32_t>(n);
    return n == bytes;
}

bool WaveFile::Read(void* destination, uint32_t bytes, uint32_t* delivered)
{
    if (!open || !reading || !destination || !delivered)
        return false;
    if (rawMemory)
    {
        uint32_t n = std::min(bytes, memorySize - rawPosition);
        std::memcpy(destination, memory + rawPosition, n);
        rawPosition += n;
        *delivered = n;
        return true;
    }
    // Cut to what is left, so a read at the end succeeds with 0 delivered.
    uint32_t n = std::min(bytes, dataRemaining);
    // The difference is what has been read already: with 1000 bytes in all and 400 left, copying
    // starts 600 bytes into the chunk.
    std::memcpy(destination, memory + dataOffset + (dataSize - dataRemaining), n);
    dataRemaining -= n;
    *delivered = n;
    return true;
}

uint32_t WaveFile::GetSize()
{
    return dataSize;
}

const platform::WaveFormat* WaveFile::GetFormat()
{
    return &format;
}

bool WaveFile::Close()
{
    bool ok = true;
    // Only writing keeps a stream open; a file opened for reading is held in memory.
    if (file)
    {
        // Fix the chunk sizes now that the data is known.
        long end = std::ftell(file);
        // The pad byte counts towards the RIFF size but not the data size: after 5 sample bytes
        // the data size says 5, although 6 bytes follow it.
        if (written & 1)
            ok = std::fputc(0, file) != EOF;
        long padded = std::ftell(file);
        ok = ok && end >= 0 && padded >= 8;
        ok = ok && std::fseek(file, dataSizeAt, SEEK_SET) == 0 && Write32(file, written);
        // The RIFF size leaves out its own tag and size field, hence 8 less than the file length.
        ok = ok && std::fseek(file, riffSizeAt, SEEK_SET) == 0 &&
             Write32(file, static_cast<uint32_t>(padded - 8));
        ok = ok && std::fseek(file, factAt, SEEK_SET) == 0 && Write32(file, 0);
        // fclose runs whatever failed before, so the stream is released; its own failure, such as
        // a last flush that does not fit on the disk, also makes the result false.
        ok = (std::fclose(file) == 0) && ok;
        file = nullptr;
    }
    open = false;
    reading = false;
    rawMemory = false;
    memory = nullptr;
    memorySize = 0;
    ownedData.clear();
    riffEnd = dataOffset = dataSize = dataRemaining = rawPosition = 0;
    return ok;
}

// ---------------------------------------------------------------- OggFile

struct OggFile::Vorbis
{
    OggVorbis_File stream{};
    ov_callbacks callbacks{};
};

OggFile::OggFile() : vorbis(std::make_unique<Vorbis>())
{
    // The library calls these with the OggFile itself as the source pointer. They serve OpenMemory
    // only; OpenFile leaves reading to the library.
    vorbis->callbacks.read_func = &OggFile::MemoryRead;
    vorbis->callbacks.seek_func = &OggFile::MemorySeek;
    vorbis->callbacks.close_func = &OggFile::MemoryClose;
    vorbis->callbacks.tell_func = &OggFile::MemoryTell;
}

OggFile::~OggFile()
{
    Close();
}

size_t OggFile::MemoryRead(void* ptr, size_t size, size_t count, void* source)
{
    auto* self = static_cast<OggFile*>(source);
    if (!self || !self->memoryData || size == 0 || count == 0)
        return 0;
    // The position stays within the size, because MemorySeek clamps it and reads stop at the end,
    // so this cannot wrap.
    size_t left = self->memorySize - self->memoryPosition;
    // With 10 bytes left and 5 items of 4 bytes wanted, 2 items are copied and the position moves
    // by 8.
    size_t wanted = count > left / size ? left / size : count; // whole items, no overflow
    size_t bytes = wanted * size;
    std::memcpy(ptr, self->memoryData + self->memoryPosition, bytes);
    self->memoryPosition += static_cast<uint32_t>(bytes);
    return wanted;
}

int OggFile::MemorySeek(void* source, int64_t offset, int whence)
{
    auto* self = static_cast<OggFile*>(source);
    if (!self || !self->memoryData)
        return -1;
    int64_t base = 0;
    if (whence == SEEK_CUR)
        base = self->memoryPosition;
    else if (whence == SEEK_END)
        base = self->memorySize;
    int64_t target = base + offset;
    // A target outside the data lands on the nearest end instead of failing: with 500 bytes, a
    // seek to 600 stops at 500 and still returns 0.
    self->memoryPosition = static_cast<uint32_t>(std::clamp<int64_t>(target, 0, self->memorySize));
    return 0;
}

// Reached through ov_clear in OggFile::Close, which is how the memory fields are reset there.
int OggFile::MemoryClose(void* source)
{
    auto* self = static_cast<OggFile*>(source);
    if (self)
    {
        self->memoryData = nullptr; // the caller owns the bytes
        self->memorySize = 0;
        self->memoryPosition = 0;
    }
    return 0;
}

long OggFile::MemoryTell(void* source)
{
    auto* self = static_cast<OggFile*>(source);
    if (!self || !self->memoryData)
        return -1;
    return static_cast<long>(self->memoryPosition);
}

bool OggFile::OpenMemory(const void* data, uint32_t bytes)
{
    Close();
    if (!data)
        return false;
    memoryData = static_cast<const uint8_t*>(data);
    memorySize = bytes;
    memoryPosition = 0;
    // Opening already reads through the callbacks, so the memory fields have to be set before this
    // call.
    if (ov_open_callbacks(this, &vorbis->stream, nullptr, 0, vorbis->callbacks) != 0)
    {
        // A failed open leaves nothing to clear.
        memoryData = nullptr;
        memorySize = 0;
        return false;
    }
    return FinishOpen();
}

bool OggFile::OpenFile(const char* path)
{
    Close();
    if (!path)
        return false;
    std::FILE* f = std::fopen(path, "rb");
    if (!f)
        return false;
    if (ov_open(f, &vorbis->stream, nullptr, 0) != 0)
    {
        std::fclose(f); // libvorbisfile closes the file only after a successful open
        return false;
    }
    return FinishOpen();
}

bool OggFile::FinishOpen()
{
    // Set before the format is checked, because Close clears the stream only when this flag is on.
    open = true;
    if (ReadFormat())
        return true;
    Close();
    return false;
}

bool OggFile::ReadFormat()
{
    vorbis_info* info = ov_info(&vorbis->stream, -1);
    // A stream that cannot seek is refused, since both the total length and Reset depend on
    // seeking.
    if (!info || info->channels <= 0 || info->channels > 255 || info->rate <= 0 || !ov_seekable(&vorbis->stream))
        return false;
    // The output is fixed at 16 bits, matching the sample size that Read requests.
    format =
        platform::MakePcmFormat(static_cast<uint16_t>(info->channels), static_cast<uint32_t>(info->rate), 16);
    ogg_int64_t samples = ov_pcm_total(&vorbis->stream, 0);
    if (samples < 0)
        return false;
    // A length field claiming more than we would ever hold is refused rather than allocated.
    uint64_t bytes = static_cast<uint64_t>(samples) * 2u * static_cast<uint64_t>(info->channels);
    // The product is two bytes per sample and channel: 441000 stereo samples, ten seconds at 44100
    // Hz, take 1764000 bytes. The limit is tested before the cast to 32 bits.
    if (bytes > kMaxDecodedBytes)
        return false;
    size = static_cast<uint32_t>(bytes);
    return true;
}

bool OggFile::Reset()
{
    if (!open)
        return false;
    return ov_pcm_seek(&vorbis->stream, 0) == 0;
}

bool OggFile::Read(void* destination, uint32_t bytes, uint32_t* delivered)
{
    if (!open || !destination)
        return false;
    auto* out = static_cast<char*>(destination);
    uint32_t total = 0;
    // ov_read often returns fewer bytes than asked for, so it is called until the request is
    // filled.
    while (total < bytes)
    {
        // Capped at 1 MiB so that the cast to int stays positive for very large requests.
        uint32_t want = std::min<uint32_t>(bytes - total, 1u << 20);
        int bitstream = 0;
        // The arguments after the length ask for little-endian, two-byte, signed samples.
        long got = ov_read(&vorbis->stream, out + total, static_cast<int>(want), 0, 2, 1, &bitstream);
        if (got <= 0)
            break; // the end, or a decoding error
        total += static_cast<uint32_t>(got);
    }
    if (delivered)
        *delivered = total;
    // A short decode still returns true, so the caller has to look at the delivered count.
    return true;
}

bool OggFile::Close()
{
    // Without an open stream there is nothing to clear, so the calls made by each open and by the
    // destructor may repeat.
    if (open)
    {
        ov_clear(&vorbis->stream);
        open = false;
        size = 0;
    }
    return true;
}

uint32_t OggFile::GetSize()
{
    return size;
}

const platform::WaveFormat* OggFile::GetFormat()
{
    return &format;
}

// ---------------------------------------------------------------- choice

std::unique_ptr<SoundDecoder> MakeSoundDecoder(const char* name, const void* data, uint32_t size)
{
    const char* base = name ? name : "";
    // Folders are cut off first, so that a dot in one is not taken for an extension: "v1.2/theme"
    // has none and is judged by its bytes.
    for (const char* c = base; *c; ++c)
        if (*c == '/' || *c == '\\')
            base = c + 1;
    const char* dot = std::strrchr(base, '.');
    bool ogg = false;
    // An extension settles the choice alone; the data is looked at only when the name has no dot.
    if (dot)
        ogg = std::strcmp(dot, ".ogg") == 0;
    else
        ogg = data && size >= 4 && std::memcmp(data, "OggS", 4) == 0;
    if (ogg)
        return std::make_unique<OggFile>();
    // Whatever is not recognised as Ogg goes to the WAVE decoder, whose open fails if the header
    // does not fit.
    return std::make_unique<WaveFile>();
}

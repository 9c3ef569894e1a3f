// The WAV reader and writer and the Ogg Vorbis decoder.

#include "common/directx/SoundDecoders.h"
#include "tests/SkipOrFail.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace
{

using Bytes = std::vector<uint8_t>;

// RIFF numbers are little-endian, so the low byte goes first whatever the host's byte order:
// 0x1234 becomes 34 12.
void Put16(Bytes& b, uint16_t v)
{
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}

void Put32(Bytes& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}

// Writes exactly four characters and no terminator, so a shorter name needs its trailing space, as
// in "fmt ".
void PutTag(Bytes& b, const char* tag)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(tag[i]));
}

// One chunk with its size field; odd bodies get their pad byte.
void PutChunk(Bytes& b, const char* tag, const Bytes& body, int64_t sizeField = -1)
{
    PutTag(b, tag);
    // A negative sizeField means the true size; any other value is written as given, so a test can
    // make the field lie. It is 64 bits wide so that 0xFFFFFFF0 does not turn negative. The pad
    // byte is not counted: a 13-byte body has the size 13 but takes up 14 bytes.
    Put32(b, sizeField < 0 ? uint32_t(body.size()) : uint32_t(sizeField));
    b.insert(b.end(), body.begin(), body.end());
    if (body.size() & 1)
        b.push_back(0);
}

// Builds the body of a "fmt " chunk. The fixed fields take 16 bytes; from a bodySize of 18 on, the
// length of `extra` and its bytes follow, and zeros fill up what is left. A bodySize below the
// bytes already written does not shorten the result.
Bytes FmtBody(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, int bodySize = 16,
              const Bytes& extra = {})
{
    Bytes f;
    Put16(f, tag);
    Put16(f, channels);
    Put32(f, rate);
    // Whole bytes per frame: 2 channels of 16 bits give 4. For the 4-bit formats used below, 1 * 4
    // / 8 rounds down to 0, and the byte rate becomes 0 with it.
    uint16_t align = uint16_t(channels * bits / 8);
    Put32(f, rate * align);
    Put16(f, align);
    Put16(f, bits);
    if (bodySize >= 18)
    {
        Put16(f, uint16_t(extra.size()));
        f.insert(f.end(), extra.begin(), extra.end());
    }
    while (int(f.size()) < bodySize)
        f.push_back(0);
    return f;
}

// RIFF/WAVE around the chunks; the RIFF size is right unless given.
Bytes Riff(const Bytes& chunks, int64_t riffSize = -1)
{
    Bytes b;
    PutTag(b, "RIFF");
    // The RIFF size counts what follows the size field, so the 4 bytes of "WAVE" are in it and the
    // 8 bytes before them are not.
    Put32(b, riffSize < 0 ? uint32_t(chunks.size() + 4) : uint32_t(riffSize));
    PutTag(b, "WAVE");
    b.insert(b.end(), chunks.begin(), chunks.end());
    return b;
}

Bytes Wav(uint16_t channels, uint32_t rate, uint16_t bits, const Bytes& data)
{
    Bytes chunks;
    PutChunk(chunks, "fmt ", FmtBody(1, channels, rate, bits));
    PutChunk(chunks, "data", data);
    return Riff(chunks);
}

// The bytes run 3, 10, 17 and so on. As 7 is odd, the values repeat only after 256 bytes, so data
// that arrives shifted by a few bytes does not compare equal.
Bytes Pattern(size_t n)
{
    Bytes d(n);
    for (size_t i = 0; i < n; ++i)
        d[i] = uint8_t(i * 7 + 3);
    return d;
}

Bytes ReadFileBytes(const std::string& path)
{
    // A missing file gives an empty vector, not an error; the opens that tests assert on then
    // fail.
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string Fixture(const char* name)
{
    return std::string(KORVANTA_FIXTURES) + "/sound/" + name;
}

// Decodes a whole Ogg file held in memory.
struct Decoded
{
    bool opened = false;
    platform::WaveFormat format;
    // The size in bytes that the decoder announces. `pcm` holds what really arrived, which can be
    // less for a damaged stream; after a failed open just `opened` has a meaning.
    uint32_t size = 0;
    std::vector<int16_t> pcm;
};

// `whole`: the stream is intact, so every byte of its decoded size arrives.
Decoded DecodeOgg(const Bytes& file, bool whole = true)
{
    Decoded d;
    OggFile ogg;
    d.opened = ogg.OpenMemory(file.data(), uint32_t(file.size()));
    if (!d.opened)
        return d;
    d.format = *ogg.GetFormat();
    d.size = ogg.GetSize();
    EXPECT_TRUE(ogg.Reset());
    // Sizes are in bytes and the buffer is in 16-bit samples, hence the halving here and after the
    // read.
    d.pcm.resize(d.size / 2);
    uint32_t got = 0;
    // Read reports success even when a damaged stream ends early; the shortfall shows only in
    // `got`. That is why the full length is checked just for intact streams.
    EXPECT_TRUE(ogg.Read(d.pcm.data(), d.size, &got));
    if (whole)
    {
        EXPECT_EQ(got, d.size);
    }
    d.pcm.resize(got / 2);
    return d;
}

// Root mean square of one channel of interleaved samples, with `skip` frames left out at both
// ends, where a lossy codec or a fade may disturb the level. A steady sine of amplitude A gives A
// / sqrt(2).
double ChannelRms(const std::vector<int16_t>& pcm, int channels, int channel, size_t skip)
{
    double sum = 0.0;
    size_t n = 0;
    // For 882,000 stereo samples and a skip of 4410, channel 0 runs from index 8820 up to, but not
    // including, 873,180.
    for (size_t i = skip * channels + channel; i + skip * channels < pcm.size(); i += channels, ++n)
        sum += double(pcm[i]) * pcm[i];
    // If the skips leave no samples the result is 0 instead of a division by zero, and a level
    // check then fails in the normal way.
    return n ? std::sqrt(sum / double(n)) : 0.0;
}

} // namespace

TEST(SoundWaveFileTest, ReadsPcmOfEveryLayout)
{
    struct Case
    {
        uint16_t channels, bits;
        uint32_t rate;
    } cases[] = {{1, 8, 11025}, {1, 16, 22050}, {2, 8, 44100}, {2, 16, 44100}};
    for (const Case& c : cases)
    {
        // The odd frame count makes the mono 8-bit body 301 bytes long, so its chunk gets a pad
        // byte that GetSize() must not include.
        Bytes data = Pattern(c.channels * c.bits / 8 * 301);
        Bytes file = Wav(c.channels, c.rate, c.bits, data);
        WaveFile wav;
        ASSERT_TRUE(wav.OpenMemory(file.data(), uint32_t(file.size()))) << c.channels << "x" << c.bits;
        const platform::WaveFormat* f = wav.GetFormat();
        EXPECT_EQ(f->formatTag, 1);
        EXPECT_EQ(f->channels, c.channels);
        EXPECT_EQ(f->bitsPerSample, c.bits);
        EXPECT_EQ(f->samplesPerSec, c.rate);
        EXPECT_EQ(f->blockAlign, c.channels * c.bits / 8);
        EXPECT_EQ(f->extraSize, 0);
        EXPECT_EQ(wav.GetSize(), data.size());
        ASSERT_TRUE(wav.Reset());
        Bytes out(data.size());
        uint32_t got = 0;
        ASSERT_TRUE(wav.Read(out.data(), uint32_t(out.size()), &got));
        EXPECT_EQ(got, data.size());
        EXPECT_EQ(out, data);
    }
}

TEST(SoundWaveFileTest, ReadsStopAtTheChunkAndResetRewinds)
{
    Bytes data = Pattern(100);
    Bytes chunks;
    // Other chunks (an odd-sized one with its pad byte) before "fmt " and "data".
    PutChunk(chunks, "LIST", Pattern(13));
    // Reaching this chunk takes a step of 14 bytes over the 13-byte "LIST" body; without the pad
    // byte the reader would look for the tag one byte too early.
    PutChunk(chunks, "fmt ", FmtBody(1, 1, 8000, 8));
    PutChunk(chunks, "junk", Pattern(6));
    PutChunk(chunks, "data", data);
    PutChunk(chunks, "LIST", Pattern(20));
    Bytes file = Riff(chunks);
    WaveFile wav;
    ASSERT_TRUE(wav.OpenMemory(file.data(), uint32_t(file.size())));
    EXPECT_EQ(wav.GetSize(), 100u);
    // Larger than the data and filled with a marker, so that a read running past the chunk would
    // be seen.
    Bytes out(500, 0xEE);
    uint32_t got = 0;
    ASSERT_TRUE(wav.Read(out.data(), 60, &got));
    EXPECT_EQ(got, 60u);
    // 400 bytes are asked for but 100 - 60 = 40 are left. A short read still succeeds, and `got`
    // is where the caller learns the length.
    ASSERT_TRUE(wav.Read(out.data() + 60, 400, &got));
    EXPECT_EQ(got, 40u);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), out.begin()));
    EXPECT_EQ(out[100], 0xEE); // nothing past the chunk was written
    // At the end of the chunk a read returns true with 0 bytes, so the end of the data is not an
    // error. A null destination, tried last, is one.
    ASSERT_TRUE(wav.Read(out.data(), 10, &got));
    EXPECT_EQ(got, 0u);
    ASSERT_TRUE(wav.Reset());
    ASSERT_TRUE(wav.Read(out.data(), 10, &got));
    EXPECT_EQ(got, 10u);
    EXPECT_EQ(out[0], data[0]);
    EXPECT_FALSE(wav.Read(nullptr, 10, &got));
}

TEST(SoundWaveFileTest, FormatRecordKeepsExtraBytesOfOtherTags)
{
    Bytes extra = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16,
                   17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};
    Bytes chunks;
    // The chunk is 18 + 32 = 50 bytes: the fixed fields, the 2-byte length and the extra bytes.
    PutChunk(chunks, "fmt ", FmtBody(2, 1, 22050, 4, int(18 + extra.size()), extra));
    PutChunk(chunks, "data", Pattern(64));
    Bytes file = Riff(chunks);
    WaveFile wav;
    ASSERT_TRUE(wav.OpenMemory(file.data(), uint32_t(file.size())));
    EXPECT_EQ(wav.GetFormat()->formatTag, 2);
    EXPECT_EQ(wav.GetFormat()->extraSize, 32);
    EXPECT_EQ(wav.GetExtraBytes(), extra);

    // PCM with an 18-byte "fmt " chunk still has no extra bytes.
    Bytes pcmChunks;
    PutChunk(pcmChunks, "fmt ", FmtBody(1, 1, 22050, 16, 18));
    PutChunk(pcmChunks, "data", Pattern(64));
    Bytes pcm = Riff(pcmChunks);
    // The same object is opened again, so this also shows that the 32 extra bytes of the earlier
    // format do not linger.
    ASSERT_TRUE(wav.OpenMemory(pcm.data(), uint32_t(pcm.size())));
    EXPECT_EQ(wav.GetFormat()->extraSize, 0);
    EXPECT_TRUE(wav.GetExtraBytes().empty());
}

TEST(SoundWaveFileTest, MalformedFilesAreRefused)
{
    Bytes good = Wav(1, 8000, 16, Pattern(40));
    // Puts a "fmt " and a "data" chunk into a file; dataSize replaces the size field of the data
    // without changing the bytes that follow.
    auto withData = [](const Bytes& fmt, const Bytes& data, int64_t dataSize = -1)
    {
        Bytes chunks;
        PutChunk(chunks, "fmt ", fmt);
        PutChunk(chunks, "data", data, dataSize);
        return Riff(chunks);
    };
    Bytes noFmt;
    PutChunk(noFmt, "data", Pattern(8));
    Bytes noData;
    PutChunk(noData, "fmt ", FmtBody(1, 1, 8000, 16));
    Bytes notRiff = good;
    std::memcpy(notRiff.data(), "RIFX", 4);
    Bytes notWave = good;
    // The form type stands at offset 8, after the RIFF tag and its size.
    std::memcpy(notWave.data() + 8, "AVI ", 4);
    Bytes truncatedData = withData(FmtBody(1, 1, 8000, 16), Pattern(40));
    // The data size field still says 40 while 30 bytes are left. Unlike an overlong RIFF size,
    // which is cut to the file, this makes the open fail.
    truncatedData.resize(truncatedData.size() - 10);
    Bytes longRiff = good; // a RIFF size beyond the file is cut to the file
    // The true size is 76, or 0x4C. Setting the two low bytes to 0xFF makes it 65535, far beyond
    // the 84 bytes of the file.
    longRiff[4] = 0xFF;
    longRiff[5] = 0xFF;

    // The huge data size is near the top of the 32-bit range: added to the chunk's position in 32
    // bits it would wrap to a small number and seem to fit, so the bounds check has to allow for
    // that.
    struct Case
    {
        const char* what;
        Bytes file;
        bool opens;
    } cases[] = {
        {"good", good, true},
        {"RIFF size past the end", longRiff, true},
        {"not RIFF", notRiff, false},
        {"not WAVE", notWave, false},
        {"no fmt", Riff(noFmt), false},
        {"no data", Riff(noData), false},
        {"short fmt", withData(Bytes(14, 1), Pattern(8)), false},
        {"data past the end", truncatedData, false},
        {"data size field huge", withData(FmtBody(1, 1, 8000, 16), Pattern(8), 0xFFFFFFF0), false},
        {"extra bytes inside fmt", withData(FmtBody(2, 1, 8000, 4, 20, {1, 2}), Pattern(8)), true},
        {"header only", Bytes(good.begin(), good.begin() + 12), false},
        {"eight bytes", Bytes(good.begin(), good.begin() + 8), false},
        {"empty", Bytes(), false},
    };
    // An extra size larger than its chunk is refused.
    Bytes badExtra = FmtBody(2, 1, 8000, 4, 18);
    // Offset 16 is the low byte of the extra size, right after the fixed fields. It claims 40
    // bytes, but the chunk ends at 18.
    badExtra[16] = 40;
    for (const Case& c : cases)
    {
        WaveFile wav;
        EXPECT_EQ(wav.OpenMemory(c.file.data(), uint32_t(c.file.size())), c.opens) << c.what;
    }
    Bytes file = withData(badExtra, Pattern(8));
    WaveFile wav;
    EXPECT_FALSE(wav.OpenMemory(file.data(), uint32_t(file.size())));
}

TEST(SoundWaveFileTest, WriterRoundTripsThroughANamedFile)
{
    std::string path = std::string(::testing::TempDir()) + "korvanta_wave_roundtrip.wav";
    platform::WaveFormat f = platform::MakePcmFormat(2, 32000, 16);
    Bytes data = Pattern(4 * 333);
    {
        WaveFile out;
        ASSERT_TRUE(out.Open(path.c_str(), &f, false));
        uint32_t written = 0;
        // Half of 1332 bytes is 666, which is not a multiple of the 4-byte frame, so the first
        // write ends in the middle of a frame and the second has to continue exactly there.
        ASSERT_TRUE(out.Write(uint32_t(data.size() / 2), data.data(), &written));
        ASSERT_TRUE(
            out.Write(uint32_t(data.size() - data.size() / 2), data.data() + data.size() / 2, &written));
        // The file is closed before it is read back, as the size fields checked below depend on
        // the total that was written.
        ASSERT_TRUE(out.Close());
    }
    Bytes file = ReadFileBytes(path);
    ASSERT_GE(file.size(), 12u);
    EXPECT_EQ(uint32_t(file[4] | file[5] << 8 | file[6] << 16 | file[7] << 24), file.size() - 8);
    WaveFile in;
    ASSERT_TRUE(in.OpenFile(path.c_str()));
    EXPECT_EQ(in.GetFormat()->channels, 2);
    EXPECT_EQ(in.GetFormat()->samplesPerSec, 32000u);
    EXPECT_EQ(in.GetSize(), data.size());
    Bytes back(data.size());
    uint32_t got = 0;
    ASSERT_TRUE(in.Read(back.data(), uint32_t(back.size()), &got));
    EXPECT_EQ(back, data);
    std::remove(path.c_str());
}

TEST(SoundWaveFileTest, RawMemoryReadsAdvance)
{
    Bytes data = Pattern(10);
    WaveFile wav;
    // Raw memory has no header, so the caller supplies the format and the data starts at the first
    // byte.
    ASSERT_TRUE(wav.OpenRawMemory(data.data(), uint32_t(data.size()), platform::MakePcmFormat(1, 8000, 8)));
    uint8_t out[8];
    uint32_t got = 0;
    ASSERT_TRUE(wav.Read(out, 6, &got));
    EXPECT_EQ(got, 6u);
    // Four of the ten bytes remain. out[0] must now be data[6], which shows that the second read
    // went on from the first and did not start over.
    ASSERT_TRUE(wav.Read(out, 6, &got));
    EXPECT_EQ(got, 4u);
    EXPECT_EQ(out[0], data[6]);
    ASSERT_TRUE(wav.Reset());
    ASSERT_TRUE(wav.Read(out, 1, &got));
    EXPECT_EQ(out[0], data[0]);
}

TEST(SoundOggFileTest, StereoFileDecodesToItsLengthAndLevel)
{
    // 441,000 samples per channel at 44,100 Hz stereo, a 441 Hz sine at half scale.
    Decoded d = DecodeOgg(ReadFileBytes(Fixture("Tone44kStereo10s.ogg")));
    ASSERT_TRUE(d.opened);
    EXPECT_EQ(d.format.formatTag, 1);
    EXPECT_EQ(d.format.channels, 2);
    EXPECT_EQ(d.format.samplesPerSec, 44100u);
    EXPECT_EQ(d.format.bitsPerSample, 16);
    EXPECT_EQ(d.format.blockAlign, 4);
    // 44,100 frames of 4 bytes make 176,400 bytes per second, and ten seconds of that make
    // 1,764,000.
    EXPECT_EQ(d.format.avgBytesPerSec, 176400u);
    EXPECT_EQ(d.size, 1764000u);
    // About 11,585. Vorbis is lossy, so the level is compared within 3 percent and a tenth of a
    // second is left out at each end.
    double expected = 0.5 * 32767.0 / std::sqrt(2.0);
    EXPECT_NEAR(ChannelRms(d.pcm, 2, 0, 4410), expected, expected * 0.03);
    EXPECT_NEAR(ChannelRms(d.pcm, 2, 1, 4410), expected, expected * 0.03);
}

TEST(SoundOggFileTest, MonoFileAndRepeatedDecodes)
{
    Bytes file = ReadFileBytes(Fixture("Tone22kMono1s.ogg"));
    OggFile ogg;
    ASSERT_TRUE(ogg.OpenMemory(file.data(), uint32_t(file.size())));
    EXPECT_EQ(ogg.GetFormat()->channels, 1);
    EXPECT_EQ(ogg.GetFormat()->samplesPerSec, 22050u);
    ASSERT_EQ(ogg.GetSize(), 22050u * 2);
    std::vector<int16_t> a(22050), b(22050);
    uint32_t got = 0;
    ASSERT_TRUE(ogg.Reset());
    ASSERT_TRUE(ogg.Read(a.data(), ogg.GetSize(), &got));
    EXPECT_EQ(got, ogg.GetSize());
    // A read past the end delivers nothing; a reset decodes the same samples again.
    int16_t more[16];
    ASSERT_TRUE(ogg.Read(more, sizeof more, &got));
    EXPECT_EQ(got, 0u);
    ASSERT_TRUE(ogg.Reset());
    ASSERT_TRUE(ogg.Read(b.data(), ogg.GetSize(), &got));
    // The two decodes must agree sample for sample, so a reset may leave nothing behind from the
    // decoder's earlier state.
    EXPECT_EQ(a, b);
    double expected = 0.25 * 32767.0 / std::sqrt(2.0);
    EXPECT_NEAR(ChannelRms(a, 1, 0, 2205), expected, expected * 0.03);
    EXPECT_TRUE(ogg.Close());
    // A closed file has size 0 and refuses both Read and Reset, unlike a file at its end, where
    // Read succeeds with 0 bytes.
    EXPECT_EQ(ogg.GetSize(), 0u);
    EXPECT_FALSE(ogg.Read(a.data(), 4, &got));
    EXPECT_FALSE(ogg.Reset());
}

// The callbacks take the OggFile itself as their data source, so the test can call them directly.
// This moves the read position under libvorbisfile, which is why nothing is decoded afterwards.
TEST(SoundOggFileTest, MemoryCallbacksBehaveLikeTheFileFunctions)
{
    Bytes file = ReadFileBytes(Fixture("Tone22kMono1s.ogg"));
    OggFile ogg;
    ASSERT_TRUE(ogg.OpenMemory(file.data(), uint32_t(file.size())));
    // Seek and tell work on the open source (libvorbisfile has moved it around).
    EXPECT_EQ(OggFile::MemorySeek(&ogg, 0, SEEK_END), 0);
    EXPECT_EQ(OggFile::MemoryTell(&ogg), long(file.size()));
    EXPECT_EQ(OggFile::MemorySeek(&ogg, 100, SEEK_END), 0); // clamped to the end
    EXPECT_EQ(OggFile::MemoryTell(&ogg), long(file.size()));
    EXPECT_EQ(OggFile::MemorySeek(&ogg, -50, SEEK_CUR), 0);
    EXPECT_EQ(OggFile::MemoryTell(&ogg), long(file.size() - 50));
    EXPECT_EQ(OggFile::MemorySeek(&ogg, -5, SEEK_SET), 0); // clamped to the start
    EXPECT_EQ(OggFile::MemoryTell(&ogg), 0);
    uint8_t buffer[64];
    OggFile::MemorySeek(&ogg, -10, SEEK_END);
    // The item size is 1, so the returned item count equals the bytes copied: 10 of the 64 asked
    // for.
    EXPECT_EQ(OggFile::MemoryRead(buffer, 1, 64, &ogg), 10u); // up to the end
    EXPECT_EQ(std::memcmp(buffer, file.data() + file.size() - 10, 10), 0);
    EXPECT_EQ(OggFile::MemoryRead(buffer, 1, 64, &ogg), 0u);
    EXPECT_EQ(OggFile::MemoryClose(&ogg), 0);
    // Once the source is closed, tell and seek answer -1, whereas a seek out of range on an open
    // source is clamped and returns 0.
    EXPECT_EQ(OggFile::MemoryTell(&ogg), -1);
    EXPECT_EQ(OggFile::MemorySeek(&ogg, 0, SEEK_SET), -1);
}

TEST(SoundOggFileTest, DamagedStreamsAreRefusedOrCutShort)
{
    Bytes file = ReadFileBytes(Fixture("Tone44kStereo10s.ogg"));
    ASSERT_FALSE(file.empty());
    Bytes garbage(4096);
    for (size_t i = 0; i < garbage.size(); ++i)
        garbage[i] = uint8_t((i * 2654435761u) >> 13);
    Bytes wav = Wav(1, 8000, 16, Pattern(100));
    EXPECT_FALSE(DecodeOgg(garbage).opened);
    EXPECT_FALSE(DecodeOgg(wav).opened);
    // 200 bytes begin as a real Ogg stream but end too soon for the open to succeed.
    EXPECT_FALSE(DecodeOgg(Bytes(file.begin(), file.begin() + 200)).opened);
    OggFile empty;
    EXPECT_FALSE(empty.OpenMemory(nullptr, 0));

    // A cut file either fails or decodes no more than it holds, never past its size.
    Bytes cut(file.begin(), file.begin() + file.size() / 2);
    OggFile ogg;
    // Either outcome is accepted for a cut file. If it opens, the 64 marker bytes behind the
    // announced size show whether the decoder wrote too far.
    if (ogg.OpenMemory(cut.data(), uint32_t(cut.size())))
    {
        std::vector<uint8_t> out(ogg.GetSize() + 64, 0xAB);
        uint32_t got = 0;
        ASSERT_TRUE(ogg.Reset());
        ASSERT_TRUE(ogg.Read(out.data(), ogg.GetSize(), &got));
        EXPECT_LE(got, ogg.GetSize());
        EXPECT_EQ(out[ogg.GetSize()], 0xAB);
    }
    // Corrupted bytes in the middle of the audio pages end the decode there.
    Bytes hurt = file;
    // XOR with a value other than zero changes each of the 300 bytes, whatever it held.
    for (size_t i = hurt.size() / 3; i < hurt.size() / 3 + 300; ++i)
        hurt[i] ^= 0x5A;
    Decoded d = DecodeOgg(hurt, false);
    ASSERT_TRUE(d.opened);
    EXPECT_GT(d.pcm.size(), 0u);
    // Samples are turned back into bytes for the comparison: some audio arrives, but less than the
    // announced size.
    EXPECT_LT(d.pcm.size() * 2, size_t(d.size));
}

TEST(SoundOggFileTest, SynthToolWritesDecodableFiles)
{
    std::string tool = std::string(KORVANTA_TOOLS_DIR) + "/sfxsynth";
    if (!std::ifstream(tool).good())
        KORVANTA_SKIP_OR_FAIL("sfxsynth is not built");
    std::string dir = std::string(::testing::TempDir());
    std::string ogg = dir + "korvanta_synth_tone.ogg", wav = dir + "korvanta_synth_tone.wav";
    // The two runs are joined with &&, so the exit status is 0 only if both files were written.
    std::string cmd = tool + " --tone 500 0.5 0.4 44100 2 0.5 " + ogg + " && " + tool +
                      " --tone 500 0.5 0.4 44100 2 0.5 " + wav;
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    Decoded d = DecodeOgg(ReadFileBytes(ogg));
    ASSERT_TRUE(d.opened);
    EXPECT_EQ(d.size, 22050u * 4);
    // Pan 0.5 halves the left channel.
    double full = 0.4 * 32767.0 / std::sqrt(2.0);
    EXPECT_NEAR(ChannelRms(d.pcm, 2, 0, 2205), full * 0.5, full * 0.04);
    EXPECT_NEAR(ChannelRms(d.pcm, 2, 1, 2205), full, full * 0.04);

    Bytes w = ReadFileBytes(wav);
    WaveFile reader;
    ASSERT_TRUE(reader.OpenMemory(w.data(), uint32_t(w.size())));
    EXPECT_EQ(reader.GetSize(), 22050u * 4);
    std::vector<int16_t> pcm(reader.GetSize() / 2);
    uint32_t got = 0;
    ASSERT_TRUE(reader.Read(pcm.data(), reader.GetSize(), &got));
    EXPECT_NEAR(ChannelRms(pcm, 2, 1, 0), full, full * 0.01);
    std::remove(ogg.c_str());
    std::remove(wav.c_str());
}

// The name's extension decides (".ogg" in this case only, as the loader has
// always done); a name without one, such as a pack entry's, is told by its
// first bytes.
TEST(SoundDecoderChoiceTest, ByExtensionElseByFirstBytes)
{
    const char ogg[] = "OggS\0\x02rest";
    const char riff[] = "RIFF\x10\0\0\0WAVE";
    // In the first three rows the bytes contradict the name, so they show that an extension wins
    // over the content. A null name counts as one without an extension, and with no bytes to look
    // at the choice is not Ogg.
    struct Case
    {
        const char* name;
        const char* bytes;
        bool isOgg;
    } cases[] = {
        {"/game/Sounds/Pop.ogg", riff, true},
        {"/game/Sounds/Pop.OGG", ogg, false},
        {"/game/Sounds/Pop.wav", ogg, false},
        {"SndTone", ogg, true},
        {"SndPop", riff, false},
        {"/game/Sounds/v1.2/Theme", ogg, true}, // the dot is in a folder's name
        {"SndEmpty", "", false},
        {nullptr, ogg, true},
    };
    for (const Case& c : cases)
    {
        auto decoder = MakeSoundDecoder(c.name, c.bytes, uint32_t(std::strlen(c.bytes) < 4 ? 0 : 12));
        ASSERT_NE(decoder, nullptr);
        // The cast tells an OggFile from any other decoder. The null name is replaced before
        // printing, because streaming a null char pointer is undefined.
        EXPECT_EQ(dynamic_cast<OggFile*>(decoder.get()) != nullptr, c.isOgg) << (c.name ? c.name : "null");
    }
}

// Sound benchmarks: the mixer with 32 voices, and Ogg Vorbis decoding through
// OggFile beside a bare libvorbisfile decode loop. After the benchmarks, a
// summary prints the mixer's share of a core (CPU time per second of mixed
// audio; the goal is under 0.5%) and decoding speed in times real time with
// the ratio to the bare loop.

#include "common/directx/SoundDecoders.h"
#include "platform/sound/SoundMixer.h"

#include <benchmark/benchmark.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace
{

// Cuts the source path at its last "/bench/": /src/bench/sound/SoundBench.cpp leads to
// /src/tests/fixtures/sound/. This needs forward slashes in __FILE__ and the source tree still in
// place at run time.
std::string FixturePath(const char* name)
{
    std::string here = __FILE__;
    return here.substr(0, here.rfind("/bench/")) + "/tests/fixtures/sound/" + name;
}

// A file that cannot be opened gives an empty vector, not an error.
std::vector<uint8_t> ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// 32 looping voices of mixed formats, with volume and pan set.
struct MixSetup
{
    std::shared_ptr<platform::SoundMixer> mixer =
        std::make_shared<platform::SoundMixer>(platform::MakePcmFormat(2, 44100, 16));
    std::vector<std::unique_ptr<platform::SoundBuffer>> buffers;

    MixSetup()
    {
        const platform::WaveFormat kFormats[] = {
            platform::MakePcmFormat(1, 22050, 16), platform::MakePcmFormat(2, 44100, 16),
            platform::MakePcmFormat(1, 44100, 16), platform::MakePcmFormat(2, 22050, 8)};
        for (int i = 0; i < 32; ++i)
        {
            const platform::WaveFormat& f = kFormats[i % 4];
            platform::SoundBufferDesc desc;
            desc.flags = platform::kBufferCtrlVolume | platform::kBufferCtrlPan;
            // Half a second plus 37 frames more per voice, so the loops do not all wrap in the
            // same block. Multiplying by blockAlign keeps whole frames: voice 3 (stereo, 8 bits)
            // gets 2 * (11025 + 111) = 22272 bytes.
            desc.bufferBytes = f.blockAlign * (f.samplesPerSec / 2 + 37 * i);
            desc.format = &f;
            platform::SoundBuffer* raw = nullptr;
            mixer->CreateBuffer(desc, &raw, mixer);
            void* data = nullptr;
            uint32_t bytes = 0;
            raw->Lock(&data, &bytes);
            // A pattern shifted by the voice number, so no voice is silent and each has its own
            // data.
            for (uint32_t k = 0; k < bytes; ++k)
                static_cast<uint8_t*>(data)[k] = static_cast<uint8_t>(k * 31 + i);
            raw->Unlock(data, bytes);
            // Volumes run from 0 down to -1800 and repeat every seven voices; pans run from -5000
            // to 4300.
            raw->SetVolume(-300 * (i % 7));
            raw->SetPan(-5000 + 300 * i);
            raw->Play(0, platform::kPlayLooping);
            buffers.emplace_back(raw);
        }
    }

    // Mixes one second of output in callback-sized blocks.
    void MixOneSecond(std::vector<int16_t>& out)
    {
        // Rounds up to whole blocks: 87 of them, 44,544 frames, about 1% over a second. Each block
        // overwrites the last, so out needs room for only 1,024 samples.
        for (uint32_t done = 0; done < 44100; done += 512)
            mixer->Mix(out.data(), 512);
    }
};

// Processor time rather than wall time, because the summary reports the mixer's share of a core.
double ProcessSeconds()
{
    return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

// A bare decode loop over libvorbisfile with its own memory source.
struct Memory
{
    // Borrows the file's bytes, which must outlive it. MemRead and MemSeek keep pos within 0 to
    // size, so size - pos cannot wrap.
    const uint8_t* data;
    size_t size, pos;
};

// Follows fread: only whole items are copied and counted. With 10 bytes left and items of 4, it
// returns 2 and advances by 8. At the end it returns 0.
size_t MemRead(void* ptr, size_t size, size_t count, void* source)
{
    auto* m = static_cast<Memory*>(source);
    size_t n = std::min(size * count, m->size - m->pos) / size;
    std::memcpy(ptr, m->data + m->pos, n * size);
    m->pos += n * size;
    return n;
}

// Clamps the target to the data and reports success, which lets libvorbisfile treat the source as
// seekable. ov_pcm_total in BareDecode depends on that.
int MemSeek(void* source, ogg_int64_t offset, int whence)
{
    auto* m = static_cast<Memory*>(source);
    ogg_int64_t base = whence == SEEK_SET   ? 0
                       : whence == SEEK_CUR ? ogg_int64_t(m->pos)
                                            : ogg_int64_t(m->size);
    m->pos = size_t(std::clamp<ogg_int64_t>(base + offset, 0, ogg_int64_t(m->size)));
    return 0;
}

long MemTell(void* source)
{
    return long(static_cast<Memory*>(source)->pos);
}

size_t BareDecode(const std::vector<uint8_t>& file, std::vector<char>& out)
{
    Memory m{file.data(), file.size(), 0};
    // No close callback, since the source is a local that borrows its bytes.
    ov_callbacks cb{MemRead, MemSeek, nullptr, MemTell};
    OggVorbis_File vf;
    if (ov_open_callbacks(&m, &vf, nullptr, 0, cb) != 0)
        return 0;
    // Frames times 2 bytes times channels: one second of 44,100 Hz stereo is 176,400 bytes.
    size_t total = size_t(ov_pcm_total(&vf, 0)) * 2 * size_t(ov_info(&vf, -1)->channels);
    out.resize(total);
    size_t got = 0;
    int bitstream = 0;
    while (got < total)
    {
        // ov_read usually returns far less than asked, hence the loop. The cap keeps the request
        // within int; the arguments after it ask for little-endian, 16-bit, signed samples.
        long n =
            ov_read(&vf, out.data() + got, int(std::min<size_t>(total - got, 1 << 20)), 0, 2, 1, &bitstream);
        // Zero is the end of the stream and a negative value an error; both stop with the bytes
        // decoded so far.
        if (n <= 0)
            break;
        got += size_t(n);
    }
    ov_clear(&vf);
    return got;
}

// Covers the same work as BareDecode, from opening to the last byte, so the two times compare
// directly. A failed open returns 0.
size_t OggFileDecode(const std::vector<uint8_t>& file, std::vector<char>& out)
{
    OggFile ogg;
    if (!ogg.OpenMemory(file.data(), uint32_t(file.size())))
        return 0;
    ogg.Reset();
    out.resize(ogg.GetSize());
    uint32_t got = 0;
    ogg.Read(out.data(), ogg.GetSize(), &got);
    return got;
}

void BM_Mix32Voices(benchmark::State& state)
{
    MixSetup setup;
    std::vector<int16_t> out(512 * 2);
    for (auto _ : state)
    {
        setup.mixer->Mix(out.data(), 512);
        benchmark::DoNotOptimize(out.data());
    }
    // An item is one stereo frame, so items per second divided by 44,100 gives the speed in times
    // real time.
    state.SetItemsProcessed(state.iterations() * 512);
}
BENCHMARK(BM_Mix32Voices);

void BM_OggFileDecode(benchmark::State& state)
{
    std::vector<uint8_t> file = ReadAll(FixturePath("MusicLoop.ogg"));
    std::vector<char> out;
    for (auto _ : state)
        benchmark::DoNotOptimize(OggFileDecode(file, out));
    // After the loop, out still has the size of one full decode, which each iteration repeats.
    state.SetBytesProcessed(state.iterations() * int64_t(out.size()));
}
BENCHMARK(BM_OggFileDecode)->Unit(benchmark::kMillisecond);

void BM_VorbisfileDecode(benchmark::State& state)
{
    std::vector<uint8_t> file = ReadAll(FixturePath("MusicLoop.ogg"));
    std::vector<char> out;
    for (auto _ : state)
        benchmark::DoNotOptimize(BareDecode(file, out));
    state.SetBytesProcessed(state.iterations() * int64_t(out.size()));
}
BENCHMARK(BM_VorbisfileDecode)->Unit(benchmark::kMillisecond);

// Takes the minimum because interference from the rest of the system only adds time.
template <typename F> double BestWallSeconds(int runs, F&& f)
{
    double best = 1e30;
    for (int i = 0; i < runs; ++i)
    {
        auto t0 = std::chrono::steady_clock::now();
        f();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    return best;
}

void PrintSummary()
{
    MixSetup setup;
    std::vector<int16_t> out(512 * 2);
    setup.MixOneSecond(out); // warm up
    double c0 = ProcessSeconds();
    const int seconds = 20;
    for (int i = 0; i < seconds; ++i)
        setup.MixOneSecond(out);
    // CPU seconds per mixed second, which is also the fraction of a core: 0.004 prints as 4.000 ms
    // and 0.400%. Averaging over 20 seconds evens out a coarse clock.
    double cpu = (ProcessSeconds() - c0) / seconds;
    std::printf("\nmixer: 32 voices, 44,100 Hz stereo: %.3f ms CPU per second of audio, %.3f%% of one core "
                "(goal: under 0.5%%)\n",
                cpu * 1000.0, cpu * 100.0);

    std::vector<uint8_t> file = ReadAll(FixturePath("MusicLoop.ogg"));
    std::vector<char> pcm;
    size_t bytes = OggFileDecode(file, pcm);
    if (bytes == 0)
    {
        std::printf("ogg: fixture %s missing or undecodable\n", FixturePath("MusicLoop.ogg").c_str());
        return;
    }
    // Assumes the fixture is 44,100 Hz stereo at 16 bits, 4 bytes a frame: 1,764,000 bytes would
    // be 10 seconds.
    double audioSeconds = double(bytes) / (44100.0 * 4.0);
    // Interleave the two so that neither gains from running first.
    double ours = 1e30, bare = 1e30;
    // Five rounds of two runs, so each figure is the best of ten.
    for (int round = 0; round < 5; ++round)
    {
        ours = std::min(ours, BestWallSeconds(2, [&] { OggFileDecode(file, pcm); }));
        bare = std::min(bare, BestWallSeconds(2, [&] { BareDecode(file, pcm); }));
    }
    std::printf(
        "ogg: %.2f s of 44,100 Hz stereo: OggFile %.1fx real time, bare libvorbisfile loop %.1fx real "
        "time; OggFile takes %.3fx the bare loop's time (target within 1.1x)\n",
        audioSeconds, audioSeconds / ours, audioSeconds / bare, ours / bare);
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Runs whatever benchmarks were selected, since it does its own measuring.
    PrintSummary();
    return 0;
}

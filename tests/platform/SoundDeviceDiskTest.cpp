// The SDL2 device end to end, through SDL's "disk" audio driver: a generated
// tone played by the real mixer must arrive in the written output at the level
// and pan asked for, and its end must be signalled by the notification thread.

#include "platform/sound/SoundDevice.h"
#include "platform/system/Event.h"
#include "tests/SkipOrFail.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

using namespace platform;

namespace
{

struct Rms
{
    double left = 0.0, right = 0.0;
};

// RMS of both channels over the frames where the tone is steadily on.
Rms MeasureTone(const std::vector<int16_t>& pcm)
{
    size_t frames = pcm.size() / 2;
    size_t first = frames, last = 0;
    for (size_t i = 0; i < frames; ++i)
    {
        if (std::abs(pcm[2 * i]) > 200 || std::abs(pcm[2 * i + 1]) > 200)
        {
            first = std::min(first, i);
            last = i;
        }
    }
    Rms r;
    if (first >= last || last - first < 8000)
        return r;
    // Leave the ramps and the edges out.
    first += 2000;
    last -= 2000;
    double sl = 0.0, sr = 0.0;
    for (size_t i = first; i < last; ++i)
    {
        sl += double(pcm[2 * i]) * pcm[2 * i];
        sr += double(pcm[2 * i + 1]) * pcm[2 * i + 1];
    }
    r.left = std::sqrt(sl / double(last - first));
    r.right = std::sqrt(sr / double(last - first));
    return r;
}

} // namespace

TEST(SoundDeviceDiskTest, ToneArrivesAtLevelAndPan)
{
    std::string path = std::string(::testing::TempDir()) + "korvanta_sound_disk.raw";
    std::remove(path.c_str());
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", path.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "2", 1); // faster than real time
    {
        std::unique_ptr<SoundDevice> device = CreateSoundDevice();
        if (!device)
            KORVANTA_SKIP_OR_FAIL("SDL's disk audio driver is not available");

        // 1 s of a 1 kHz sine at half scale, 22,050 Hz mono (resampled by the mixer).
        const uint32_t rate = 22050;
        std::vector<int16_t> tone(rate);
        for (size_t i = 0; i < tone.size(); ++i)
            tone[i] = static_cast<int16_t>(std::lrint(16384.0 * std::sin(2.0 * M_PI * 1000.0 * i / rate)));
        WaveFormat f = MakePcmFormat(1, rate, 16);
        SoundBufferDesc desc;
        desc.flags = kBufferCtrlVolume | kBufferCtrlPan | kBufferCtrlPositionNotify;
        desc.bufferBytes = static_cast<uint32_t>(tone.size() * 2);
        desc.format = &f;
        SoundBuffer* raw = nullptr;
        ASSERT_EQ(device->CreateSoundBuffer(desc, &raw), kSoundOk);
        std::unique_ptr<SoundBuffer> buffer(raw);
        void* data = nullptr;
        uint32_t bytes = 0;
        ASSERT_EQ(buffer->Lock(&data, &bytes), kSoundOk);
        std::memcpy(data, tone.data(), bytes);
        ASSERT_EQ(buffer->Unlock(data, bytes), kSoundOk);

        Event ended;
        SoundNotifyPosition pos{kNotifyOffsetStop, &ended};
        ASSERT_EQ(buffer->SetNotificationPositions(1, &pos), kSoundOk);
        ASSERT_EQ(buffer->SetVolume(-600), kSoundOk); // x 0.501
        ASSERT_EQ(buffer->SetPan(-600), kSoundOk);    // right x 0.501 more
        ASSERT_EQ(buffer->Play(0, 0), kSoundOk);
        ASSERT_TRUE(ended.Wait(20000)) << "the end of the buffer was never signalled";
        uint32_t status = 1;
        buffer->GetStatus(&status);
        EXPECT_EQ(status, 0u);
        buffer.reset();
    } // closing the device closes the output file

    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in.good());
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> pcm(bytes.size() / 2);
    std::memcpy(pcm.data(), bytes.data(), pcm.size() * 2);
    Rms rms = MeasureTone(pcm);
    const double sine = 16384.0 / std::sqrt(2.0);
    EXPECT_NEAR(rms.left, sine * 0.501187, sine * 0.02);
    EXPECT_NEAR(rms.right, sine * 0.501187 * 0.501187, sine * 0.02);
    std::remove(path.c_str());
}

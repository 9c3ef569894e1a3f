// The sound device with the null backend: buffers, playback, positions,
// gains and stop notifications on a clock that moves only when stepped.

#include "platform/sound/SoundDevice.h"
#include "platform/sound/SoundMixer.h"
#include "platform/system/Event.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

using namespace platform;

namespace
{

// Frees a buffer by plain delete, which is how the caller gives back what CreateSoundBuffer hands
// out. The tests declare their BufferPtr after the device, so the buffers go first when a test
// ends and the device is still there to let go of them.
struct BufferDeleter
{
    void operator()(SoundBuffer* b) const { delete b; }
};
using BufferPtr = std::unique_ptr<SoundBuffer, BufferDeleter>;

// The helpers use this set by default so that a test may set volume, pan, frequency or
// notifications without asking for them. A control left out at creation is refused later with
// kSoundErrControlUnavailable.
constexpr uint32_t kAllControls =
    kBufferCtrlVolume | kBufferCtrlPan | kBufferCtrlFrequency | kBufferCtrlPositionNotify;

// A buffer of `bytes` bytes in the format `f`, filled by `fill` between its
// lock and its unlock.
template <typename Fill>
BufferPtr MakeFilledBuffer(SoundDevice& device, const WaveFormat& f, uint32_t bytes, uint32_t flags, Fill fill)
{
    SoundBufferDesc desc;
    desc.flags = flags;
    desc.bufferBytes = bytes;
    // The description holds a pointer, not a copy. A temporary from MakePcmFormat lives until the
    // caller's full expression ends, so the pointer stays valid for the whole of this function.
    desc.format = &f;
    SoundBuffer* raw = nullptr;
    // EXPECT and not ASSERT, because googletest's ASSERT macros return without a value and this
    // function has one to return. A failed creation leaves raw null, and the null check below
    // passes that on to the caller.
    EXPECT_EQ(device.CreateSoundBuffer(desc, &raw), kSoundOk);
    BufferPtr buffer(raw);
    if (!buffer)
        return buffer;
    void* data = nullptr;
    uint32_t locked = 0;
    // Lock gives the address and length of the writable memory. The length must be the whole
    // buffer, because the fill callback is told no size and writes as many bytes as its caller
    // planned.
    EXPECT_EQ(buffer->Lock(&data, &locked), kSoundOk);
    EXPECT_EQ(locked, bytes);
    fill(static_cast<uint8_t*>(data));
    EXPECT_EQ(buffer->Unlock(data, locked), kSoundOk);
    return buffer;
}

// A buffer of 16-bit samples given per frame (and channel).
BufferPtr MakeBuffer16(SoundDevice& device, const std::vector<int16_t>& samples, uint16_t channels,
                       uint32_t rate, uint32_t flags = kAllControls)
{
    // Two bytes a sample, so 1000 mono samples ask for 2000 bytes. Stereo input would be
    // interleaved, left before right. The lambda may capture by reference because the fill runs
    // before this call returns.
    return MakeFilledBuffer(device, MakePcmFormat(channels, rate, 16), static_cast<uint32_t>(samples.size() * 2),
                            flags, [&](uint8_t* data) { std::memcpy(data, samples.data(), samples.size() * 2); });
}

// A mono buffer holding one value throughout. Once the start ramp is over, any other value in the
// output comes from gain, mixing, a fade or the end of the sound.
BufferPtr MakeConstant(SoundDevice& device, int16_t value, uint32_t frames, uint32_t rate = 44100)
{
    return MakeBuffer16(device, std::vector<int16_t>(frames, value), 1, rate);
}

uint32_t Status(SoundBuffer& b)
{
    uint32_t s = 0;
    EXPECT_EQ(b.GetStatus(&s), kSoundOk);
    return s;
}

// The play position in bytes, not frames: 50 frames of 16-bit mono read as 100. The write position
// is fetched because the call reports both, and is then dropped.
uint32_t Position(SoundBuffer& b)
{
    uint32_t play = 0, write = 0;
    EXPECT_EQ(b.GetCurrentPosition(&play, &write), kSoundOk);
    return play;
}

// Steps past the start ramp and returns the next output frame.
std::pair<int, int> SteadyFrame(NullSoundDevice& device)
{
    std::vector<int16_t> out;
    // Playback really moves on by these frames, so tests that go on stepping must count them in.
    device.Step(kSoundRampFrames + 8, &out);
    // Output is interleaved stereo, so the last two entries are the left and right samples of the
    // newest frame.
    return {out[out.size() - 2], out[out.size() - 1]};
}

} // namespace

TEST(SoundDeviceTest, PlaysToTheEndThenSignalsAndRewinds)
{
    NullSoundDevice device;
    Event stopped;
    BufferPtr b = MakeConstant(device, 8000, 1000);
    // The event is declared before the buffer and so outlives it; the notification holds only its
    // address.
    SoundNotifyPosition pos{kNotifyOffsetStop, &stopped};
    ASSERT_EQ(b->SetNotificationPositions(1, &pos), kSoundOk);

    ASSERT_EQ(b->Play(0xFFFFFFFFu, 0), kSoundOk);
    EXPECT_EQ(Status(*b), kStatusPlaying);
    auto [l, r] = SteadyFrame(device);
    EXPECT_EQ(l, 8000);
    EXPECT_EQ(r, 8000);
    // With the ramp and its 8 extra frames this is still short of 1000, so the buffer must be
    // playing and the event unset. The 600 frames stepped next reach past the end whatever the
    // ramp's length.
    device.Step(500);
    EXPECT_EQ(Status(*b), kStatusPlaying);
    EXPECT_FALSE(stopped.IsSet());

    std::vector<int16_t> out;
    device.Step(600, &out);
    EXPECT_EQ(Status(*b), 0u);
    EXPECT_TRUE(stopped.IsSet());
    EXPECT_EQ(Position(*b), 0u);
    // 1000 frames in all were played; then silence.
    size_t played = 1000 - (kSoundRampFrames + 8) - 500;
    // The last frame of the sound has its full value and the one after it is zero: a sound that
    // runs out gets no fade, unlike one cut short by Stop.
    EXPECT_EQ(out[2 * (played - 1)], 8000);
    EXPECT_EQ(out[2 * played], 0);
    EXPECT_EQ(device.GetPlayingCount(), 0);
}

TEST(SoundDeviceTest, LoopingNeverEndsAndStopSignalsKeepingThePosition)
{
    NullSoundDevice device;
    Event stopped;
    BufferPtr b = MakeConstant(device, 5000, 300);
    SoundNotifyPosition pos{kNotifyOffsetStop, &stopped};
    ASSERT_EQ(b->SetNotificationPositions(1, &pos), kSoundOk);
    ASSERT_EQ(b->Play(0, kPlayLooping), kSoundOk);
    EXPECT_EQ(Status(*b), kStatusPlaying | kStatusLooping);
    std::vector<int16_t> out;
    // 3050 frames are ten passes of the 300-frame buffer and 50 frames more. Output frame 3000 is
    // therefore the first of the eleventh pass, and the position is 50 frames, or 100 bytes.
    device.Step(3000 + 50, &out);
    EXPECT_EQ(Status(*b), kStatusPlaying | kStatusLooping);
    EXPECT_FALSE(stopped.IsSet());
    EXPECT_EQ(out[2 * 3000], 5000); // no gap at the loop seams
    EXPECT_EQ(Position(*b), 50u * 2);

    ASSERT_EQ(b->Stop(), kSoundOk);
    // Wait(0) returns at once and also uses up the signal. The check after the second Stop depends
    // on that: were the event still set from the first, it would fail.
    EXPECT_TRUE(stopped.Wait(0)); // signalled by the stop itself
    EXPECT_EQ(Status(*b), 0u);
    EXPECT_EQ(Position(*b), 50u * 2);
    // A second stop of a stopped buffer signals nothing.
    ASSERT_EQ(b->Stop(), kSoundOk);
    EXPECT_FALSE(stopped.IsSet());
    // Playing again resumes where it stopped.
    ASSERT_EQ(b->Play(0, 0), kSoundOk);
    // Ten more frames from the kept position of 50 give 60. A restart from the beginning would
    // give 10.
    device.Step(10);
    EXPECT_EQ(Position(*b), 60u * 2);
}

TEST(SoundDeviceTest, TheClockKeepsTimeInShortSteps)
{
    // 0.1 s at 44,100 Hz is 4410 frames, whether stepped at once or a
    // millisecond (44.1 frames) at a time; a sound of 4410 frames plays
    // until the last of them.
    for (uint32_t stepMs : {100u, 1u, 16u, 7u})
    {
        SCOPED_TRACE(stepMs);
        NullSoundDevice device;
        BufferPtr b = MakeConstant(device, 1000, 4410);
        ASSERT_EQ(b->Play(0, 0), kSoundOk);
        uint32_t elapsed = 0;
        // Stops short of 100 ms so that the remainder can be stepped alone. Steps of 16 reach 96
        // and leave 4, steps of 7 reach 98 and leave 2, and a step of 100 skips the loop.
        while (elapsed + stepMs < 100)
        {
            device.StepMs(stepMs);
            elapsed += stepMs;
        }
        EXPECT_EQ(Status(*b), kStatusPlaying) << "after " << elapsed << " ms";
        // The fraction of a frame must carry over between steps. If each 1 ms step were cut to 44
        // frames, 100 of them would make 4400 and the sound would still be playing here.
        device.StepMs(100 - elapsed);
        EXPECT_EQ(Status(*b), 0u);
    }
}

TEST(SoundDeviceTest, SetPositionChoosesWherePlaybackStarts)
{
    NullSoundDevice device;
    // Each sample is ten times its frame number, so an output value tells which source frame it
    // came from. The largest, 19990, fits 16 bits.
    std::vector<int16_t> ramp(2000);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = static_cast<int16_t>(i * 10);
    BufferPtr b = MakeBuffer16(device, ramp, 1, 44100);
    ASSERT_EQ(b->SetCurrentPosition(1000 * 2), kSoundOk);
    EXPECT_EQ(Position(*b), 2000u);
    // 4000 bytes is the size of the buffer, one past the last valid offset, and is refused rather
    // than wrapped to the start.
    EXPECT_EQ(b->SetCurrentPosition(2000 * 2), kSoundErrInvalidParam);
    ASSERT_EQ(b->Play(0, 0), kSoundOk);
    std::vector<int16_t> out;
    device.Step(200, &out);
    // Read 150 frames in because the first frames are scaled by the start ramp. Source frame 1150
    // holds 11500.
    EXPECT_EQ(out[2 * 150], (1000 + 150) * 10);
    EXPECT_EQ(Position(*b), 1200u * 2);
}

TEST(SoundDeviceTest, VolumeAndPanFollowTheDecibelCurves)
{
    // Volume and pan are in hundredths of a decibel, so a gain is 10^(value / 2000): -600 gives
    // 0.501187 and -2000 gives 0.1. Positive pan lowers the left side, negative pan the right, and
    // the two settings add up. In the last case the right side is at -1200, which gives 0.251189.
    struct Case
    {
        int32_t volume, pan;
        double left, right;
    } cases[] = {
        {0, 0, 1.0, 1.0},
        {-600, 0, 0.501187, 0.501187},
        {-2000, 0, 0.1, 0.1},
        {-10000, 0, 0.0, 0.0},
        {-20000, 0, 0.0, 0.0}, // clamped
        {500, 0, 1.0, 1.0},    // clamped
        {0, 600, 0.501187, 1.0},
        {0, -2000, 1.0, 0.1},
        {0, 10000, 0.0, 1.0},
        {0, -10000, 1.0, 0.0},
        {-600, -600, 0.501187, 0.251189},
    };
    for (const Case& c : cases)
    {
        NullSoundDevice device;
        BufferPtr b = MakeConstant(device, 20000, 4000);
        ASSERT_EQ(b->SetVolume(c.volume), kSoundOk);
        ASSERT_EQ(b->SetPan(c.pan), kSoundOk);
        ASSERT_EQ(b->Play(0, 0), kSoundOk);
        auto [l, r] = SteadyFrame(device);
        // One unit of tolerance leaves room for rounding the scaled sample to a whole number.
        EXPECT_NEAR(l, 20000 * c.left, 1.0) << c.volume << " " << c.pan;
        EXPECT_NEAR(r, 20000 * c.right, 1.0) << c.volume << " " << c.pan;
        // Started at 1, a value no case expects, so a getter that wrote nothing would show up as a
        // failure.
        int32_t v = 1, p = 1;
        b->GetVolume(&v);
        b->GetPan(&p);
        // The buffer reports the clamped volume, not the one passed in: 500 reads back as
        // kVolumeMax and -20000 as kVolumeMin.
        EXPECT_EQ(v, std::clamp(c.volume, kVolumeMin, kVolumeMax));
        EXPECT_EQ(p, c.pan);
    }
}

TEST(SoundDeviceTest, FormatsAreConvertedAndResampled)
{
    NullSoundDevice device;
    // 8-bit unsigned stereo: 128 is silence.
    BufferPtr b8 = MakeFilledBuffer(device, MakePcmFormat(2, 44100, 8), 2 * 1000, kBufferCtrlVolume,
                                    [](uint8_t* data)
                                    {
                                        for (uint32_t i = 0; i < 2 * 1000; i += 2)
                                        {
                                            data[i] = 128 + 64;
                                            data[i + 1] = 128 - 32;
                                        }
                                    });
    ASSERT_TRUE(b8);
    ASSERT_EQ(b8->Play(0, 0), kSoundOk);
    auto [l, r] = SteadyFrame(device);
    // An 8-bit sample becomes (value - 128) * 256 in the 16-bit mix: 192 gives 16384 and 96 gives
    // -8192.
    EXPECT_EQ(l, 64 * 256);
    EXPECT_EQ(r, -32 * 256);
    // The buffer is deleted while it is still playing, which must also take it out of the mix.
    b8.reset();

    // 22,050 Hz lasts twice as many output frames; a frequency change halves that again.
    BufferPtr slow = MakeConstant(device, 1000, 1000, 22050);
    ASSERT_EQ(slow->Play(0, 0), kSoundOk);
    // 1000 source frames at half the output rate last 2000 output frames. Stepping 1990 and then
    // 20 puts the end between the two checks without depending on the exact frame.
    device.Step(1990);
    EXPECT_EQ(Status(*slow), kStatusPlaying);
    device.Step(20);
    EXPECT_EQ(Status(*slow), 0u);
    // Set after the sound has ended and rewound, so the second Play runs through the whole buffer
    // at the new rate: 1000 output frames, bracketed by 990 and 1010.
    ASSERT_EQ(slow->SetFrequency(44100), kSoundOk);
    ASSERT_EQ(slow->Play(0, 0), kSoundOk);
    device.Step(990);
    EXPECT_EQ(Status(*slow), kStatusPlaying);
    device.Step(20);
    EXPECT_EQ(Status(*slow), 0u);
    uint32_t hz = 0;
    ASSERT_EQ(slow->SetFrequency(kFrequencyOriginal), kSoundOk);
    slow->GetFrequency(&hz);
    // The getter reports the rate of the buffer's own format, not the kFrequencyOriginal constant
    // that was passed in.
    EXPECT_EQ(hz, 22050u);
}

TEST(SoundDeviceTest, InterpolatesBetweenSourceFrames)
{
    NullSoundDevice device;
    // 0, 1000, 2000, ... at half the output rate: odd output frames fall halfway.
    std::vector<int16_t> ramp(1000);
    // Neighbouring samples differ by 20, so a midpoint is a whole number and can be compared
    // exactly.
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = static_cast<int16_t>(i * 20);
    BufferPtr b = MakeBuffer16(device, ramp, 1, 22050);
    ASSERT_EQ(b->Play(0, 0), kSoundOk);
    std::vector<int16_t> out;
    device.Step(400, &out);
    // Output frame 300 falls on source frame 150, which holds 3000. Frame 301 falls halfway to the
    // next, 3020, and must read 3010.
    EXPECT_EQ(out[2 * 300], 150 * 20);
    EXPECT_EQ(out[2 * 301], 150 * 20 + 10);
}

// Every source format at the output's rate and at half of it: whole frames as
// they are, frames in between at the exact midpoint, in both channels.
TEST(SoundDeviceTest, ResampledFramesAreExactForEveryFormat)
{
    struct Case
    {
        uint16_t channels;
        uint16_t bits;
        uint32_t rate;
    } cases[] = {{1, 16, 44100}, {2, 16, 44100}, {1, 8, 44100}, {2, 8, 44100},
                 {1, 16, 22050}, {2, 16, 22050}, {1, 8, 22050}, {2, 8, 22050}};
    constexpr uint32_t kFrames = 600;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.channels << " channels, " << c.bits << " bits, " << c.rate << " Hz");
        NullSoundDevice device;
        // Channel values as the mixer sums them: a rising saw on the left, a
        // falling one on the right (2048 apart per frame, so midpoints are whole).
        auto value = [&](uint32_t frame, int channel)
        {
            // Runs from -16384 to 14336 in both channels. The values are multiples of 256, so the
            // 8-bit buffers hold them without loss: -16384 is stored as 64 and 14336 as 184.
            int v = int(frame % 16) * 2048 - 16384;
            return channel == 0 ? v : -v - 2048;
        };
        WaveFormat f = MakePcmFormat(c.channels, c.rate, c.bits);
        BufferPtr b = MakeFilledBuffer(device, f, kFrames * f.blockAlign, kAllControls,
                                       [&](uint8_t* data)
                                       {
                                           for (uint32_t i = 0; i < kFrames; ++i)
                                               for (int ch = 0; ch < c.channels; ++ch)
                                               {
                                                   uint32_t at = i * c.channels + ch;
                                                   if (c.bits == 16)
                                                       reinterpret_cast<int16_t*>(data)[at] = int16_t(value(i, ch));
                                                   else
                                                       data[at] = uint8_t(value(i, ch) / 256 + 128);
                                               }
                                       });
        ASSERT_TRUE(b);
        // Looping is needed at the full rate, where 600 source frames are fewer than the 737
        // output frames stepped below.
        ASSERT_EQ(b->Play(0, kPlayLooping), kSoundOk);
        std::vector<int16_t> out;
        device.Step(400, &out); // past the start ramp, in blocks of odd and even lengths
        // Step appends to the vector, so out is one unbroken run of output. The odd length makes
        // the third block start at output frame 437, a midpoint at the half rate, so the fraction
        // has to survive from one block to the next.
        device.Step(37, &out);
        device.Step(300, &out);
        const uint32_t perSource = 44100 / c.rate;
        // Starts at 200 to leave the start ramp out, and ends within the 737 frames produced. At
        // the full rate the range also crosses the loop seam at frame 600.
        for (uint32_t k = 200; k < 700; ++k)
        {
            uint32_t frame = (k / perSource) % kFrames; // looping: the neighbour of the last is the first
            bool midpoint = k % perSource != 0;
            for (int side = 0; side < 2; ++side)
            {
                // A mono source plays the same on both sides, so each side is compared with
                // channel 0.
                int ch = c.channels == 2 ? side : 0;
                int expected = value(frame, ch);
                if (midpoint)
                    expected = (expected + value((frame + 1) % kFrames, ch)) / 2;
                ASSERT_EQ(out[2 * k + side], expected) << "output frame " << k << " side " << side;
            }
        }
    }
}

TEST(SoundDeviceTest, StartsAndStopsAreRamped)
{
    NullSoundDevice device;
    BufferPtr b = MakeConstant(device, 30000, 20000);
    ASSERT_EQ(b->Play(0, kPlayLooping), kSoundOk);
    std::vector<int16_t> out;
    device.Step(1000, &out);
    // The first frame is already close to silence: below 600, where the steady level is 30000.
    EXPECT_LT(std::abs(out[0]), 30000 / 50);
    ASSERT_EQ(b->Stop(), kSoundOk);
    device.Step(1000, &out);
    // No step between neighbouring frames is larger than a ramp's slope allows.
    int largest = 0;
    // Walks the left samples alone. Both steps went into the same vector, so the walk covers the
    // start, the steady part, the stop at frame 1000 and the fade in one pass.
    for (size_t i = 2; i < out.size(); i += 2)
        largest = std::max(largest, std::abs(out[i] - out[i - 2]));
    // A straight ramp climbs 30000 / kSoundRampFrames per frame; the 2 on top allows for rounding.
    // A click at the start or the stop would show as a far larger jump.
    EXPECT_LE(largest, 30000 / static_cast<int>(kSoundRampFrames) + 2);
    EXPECT_EQ(out.back(), 0);
    EXPECT_NE(out[2 * 1000], 0); // the fade starts where playback was
}

TEST(SoundDeviceTest, RefusesWhatItCannotPlay)
{
    NullSoundDevice device;
    // The refused rows cover the format tag, the channel count, the sample size, the rate, the
    // alignment and the length. The alignment must be channels * bits / 8, so 16-bit stereo needs
    // 4 and not 2. A length of 1 byte is refused because it is no whole 2-byte frame.
    struct Case
    {
        uint16_t tag, channels;
        uint32_t rate;
        uint16_t bits, align;
        uint32_t bytes;
        int32_t expected;
    } cases[] = {
        {1, 1, 44100, 16, 2, 100, kSoundOk},
        {1, 2, 8000, 8, 2, 100, kSoundOk},
        {2, 1, 44100, 16, 2, 100, kSoundErrBadFormat},
        {1, 3, 44100, 16, 6, 120, kSoundErrBadFormat},
        {1, 1, 44100, 24, 3, 120, kSoundErrBadFormat},
        {1, 1, 50, 16, 2, 100, kSoundErrBadFormat},
        {1, 2, 44100, 16, 2, 100, kSoundErrBadFormat}, // wrong block alignment
        {1, 1, 44100, 16, 2, 0, kSoundErrInvalidParam},
        {1, 1, 44100, 16, 2, 1, kSoundErrInvalidParam},
    };
    for (const Case& c : cases)
    {
        WaveFormat f;
        f.formatTag = c.tag;
        f.channels = c.channels;
        f.samplesPerSec = c.rate;
        f.bitsPerSample = c.bits;
        f.blockAlign = c.align;
        f.avgBytesPerSec = c.rate * c.align;
        SoundBufferDesc desc;
        desc.bufferBytes = c.bytes;
        desc.format = &f;
        SoundBuffer* raw = nullptr;
        EXPECT_EQ(device.CreateSoundBuffer(desc, &raw), c.expected) << c.channels << " " << c.bits;
        // A refused creation must leave the pointer null, which also makes the delete below a
        // no-op in those cases.
        EXPECT_EQ(raw != nullptr, c.expected == kSoundOk);
        delete raw;
    }
    // Controls the buffer was not created with are unavailable.
    BufferPtr plain = MakeBuffer16(device, std::vector<int16_t>(10), 1, 44100, 0);
    Event e;
    SoundNotifyPosition pos{kNotifyOffsetStop, &e};
    EXPECT_EQ(plain->SetVolume(-100), kSoundErrControlUnavailable);
    EXPECT_EQ(plain->SetPan(100), kSoundErrControlUnavailable);
    EXPECT_EQ(plain->SetFrequency(22050), kSoundErrControlUnavailable);
    EXPECT_FALSE(plain->HasNotify());
    EXPECT_EQ(plain->SetNotificationPositions(1, &pos), kSoundErrControlUnavailable);
    EXPECT_STREQ(SoundErrorName(kSoundErrControlUnavailable), "DSERR_CONTROLUNAVAIL");
    EXPECT_STREQ(SoundErrorName(kSoundErrInvalidParam), "DSERR_INVALIDPARAM");
}

TEST(SoundDeviceTest, PrimaryBufferCarriesTheOutputFormat)
{
    NullSoundDevice device;
    // A primary buffer is described by its flag alone. Size and format are left out because it
    // stands for the device's output and not for a sound.
    SoundBufferDesc desc;
    desc.flags = kBufferPrimary;
    SoundBuffer* raw = nullptr;
    ASSERT_EQ(device.CreateSoundBuffer(desc, &raw), kSoundOk);
    BufferPtr primary(raw);
    WaveFormat f;
    ASSERT_EQ(primary->GetFormat(&f), kSoundOk);
    EXPECT_EQ(f.channels, 2);
    EXPECT_EQ(f.samplesPerSec, 44100u);
    EXPECT_EQ(f.bitsPerSample, 16);
    EXPECT_EQ(f.blockAlign, 4);
    // Setting the format here changes the device's own output format, which the next two checks
    // read from the device rather than from the buffer.
    ASSERT_EQ(primary->SetFormat(MakePcmFormat(1, 22050, 16)), kSoundOk);
    EXPECT_EQ(device.GetOutputFormat().samplesPerSec, 22050u);
    EXPECT_EQ(device.GetOutputFormat().channels, 1);
    EXPECT_EQ(primary->SetFormat(MakePcmFormat(3, 22050, 16)), kSoundErrBadFormat);

    SoundCaps caps;
    // As in DirectSound, the caller states the size of the structure before the call, and an unset
    // size is an error.
    EXPECT_EQ(device.GetCaps(&caps), kSoundErrInvalidParam); // size not set
    caps.size = sizeof caps;
    EXPECT_EQ(device.GetCaps(&caps), kSoundOk);
}

TEST(SoundDeviceTest, ManyVoicesMixAndClip)
{
    NullSoundDevice device;
    std::vector<BufferPtr> voices;
    for (int i = 0; i < 4; ++i)
    {
        voices.push_back(MakeConstant(device, 10000, 2000));
        // The voices start with no step between them, so their ramps run together and the frame
        // read below has all four at full level.
        voices.back()->Play(0, 0);
    }
    auto [l, r] = SteadyFrame(device);
    EXPECT_EQ(l, 32767); // 40000 clipped
    EXPECT_EQ(r, 32767);
    EXPECT_EQ(device.GetVoiceCount(), 4);
    // Deleting a buffer takes its voice off the device, even in the middle of playback.
    voices.clear();
    EXPECT_EQ(device.GetVoiceCount(), 0);
}

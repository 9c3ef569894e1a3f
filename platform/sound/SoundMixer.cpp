/*
 * Mixes static PCM buffers into one output block and supplies the buffer objects and the null
 * device around that mixer. CreateBuffer builds a SoundVoice, and the SecondaryBuffer that owns it
 * lists it with the mixer; from then on the buffer's calls only change the voice's state under the
 * mixing lock. Mix walks the listed voices, sums them as floats in a stereo accumulator and
 * converts the sums to the output format. A voice that ends is only flagged there, and
 * DispatchNotifications signals its event afterwards. Where both locks are needed, notifyLock is
 * taken before lock.
 */
#include "platform/sound/SoundMixer.h"

#include "platform/system/Event.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <type_traits>

namespace platform
{

// Returns string literals, so the caller has nothing to free.
const char* SoundErrorName(int32_t result)
{
    switch (result)
    {
    case kSoundOk:
        return "DS_OK";
    case kSoundErrGeneric:
        return "DSERR_GENERIC";
    case kSoundErrInvalidParam:
        return "DSERR_INVALIDPARAM";
    case kSoundErrInvalidCall:
        return "DSERR_INVALIDCALL";
    case kSoundErrOutOfMemory:
        return "DSERR_OUTOFMEMORY";
    case kSoundErrBadFormat:
        return "DSERR_BADFORMAT";
    case kSoundErrControlUnavailable:
        return "DSERR_CONTROLUNAVAIL";
    case kSoundErrBufferLost:
        return "DSERR_BUFFERLOST";
    case kSoundErrNoDriver:
        return "DSERR_NODRIVER";
    case kSoundErrUnsupported:
        return "DSERR_UNSUPPORTED";
    // Unlisted codes follow SoundFailed: zero and above count as success, an unknown negative code
    // as a generic error.
    default:
        return result >= 0 ? "DS_OK" : "DSERR_GENERIC";
    }
}

void SoundGains(int32_t volume, int32_t pan, float* left, float* right)
{
    volume = std::clamp(volume, kVolumeMin, kVolumeMax);
    pan = std::clamp(pan, kPanLeft, kPanRight);
    // -10000 is silence, not just -100 dB.
    float gain = volume <= kVolumeMin ? 0.0f : static_cast<float>(std::pow(10.0, volume / 2000.0));
    float l = 1.0f, r = 1.0f;
    // The far side reaches exactly 0 at full pan instead of the small remainder the power would
    // give.
    if (pan > 0)
        l = pan >= kPanRight ? 0.0f : static_cast<float>(std::pow(10.0, -pan / 2000.0));
    else if (pan < 0)
        r = pan <= kPanLeft ? 0.0f : static_cast<float>(std::pow(10.0, pan / 2000.0));
    *left = gain * l;
    *right = gain * r;
}

namespace
{

// One source frame in the fixed-point positions and steps: the upper 32 bits hold the whole frame,
// the lower 32 bits the fraction.
constexpr uint64_t kOne = 1ull << 32;

// The block alignment isn't checked because SetFormat rebuilds the format from the channels, rate
// and bits alone. The lower rate bound also keeps zero out of Mix's division by the output rate.
bool IsOutputFormat(const WaveFormat& f)
{
    return f.formatTag == kWaveFormatPcm && (f.channels == 1 || f.channels == 2) &&
           (f.bitsPerSample == 8 || f.bitsPerSample == 16) && f.samplesPerSec >= 8000 &&
           f.samplesPerSec <= 192000;
}

// Brings both sample sizes to the 16-bit scale. 8-bit samples are unsigned with silence at 128, so
// 0 becomes -32768, 128 becomes 0 and 255 becomes 32512.
template <int Bits> inline float ReadSample(const uint8_t* __restrict data, uint32_t index)
{
    if constexpr (Bits == 16)
        return static_cast<float>(reinterpret_cast<const int16_t*>(data)[index]);
    else
        return static_cast<float>((static_cast<int>(data[index]) - 128) * 256);
}

// The samples of one frame's channel as the mixer sums them.
template <int Bits> inline float SampleValue(std::conditional_t<Bits == 16, int16_t, uint8_t> sample)
{
    if constexpr (Bits == 16)
        return static_cast<float>(sample);
    else
        return static_cast<float>((static_cast<int>(sample) - 128) * 256);
}

// Renders `count` frames from `pos` into the stereo accumulator; the caller
// keeps every read position below the end of the data. `Edge` handles the
// last source frame, whose neighbour wraps (looping) or repeats. `Ramp`:
// the gains move by `dl` and `dr` each frame, else they stay.
template <int Bits, int Channels, bool Edge, bool Ramp>
void RenderRun(const SoundVoice& v, bool loop, uint64_t& pos, uint64_t step, float* __restrict out, uint32_t count,
               float& gl, float& gr, float dl, float dr)
{
    // The output never overlaps the samples: with that said, the sums stay in
    // registers instead of being reloaded after every store.
    const uint8_t* __restrict data = v.data.get();
    // Needs at least one frame, or the subtraction wraps. CreateBuffer refuses smaller buffers and
    // Mix skips voices without frames.
    const uint32_t last = v.frames - 1;
    // 2^-31, matching the fraction once it has been shifted down to 31 bits so that it fits a
    // signed integer.
    const float toFraction = 1.0f / 2147483648.0f;
    float l = gl, r = gr;
    uint64_t p = pos;
    for (uint32_t k = 0; k < count; ++k)
    {
        uint32_t i = static_cast<uint32_t>(p >> 32);
        // Without Edge the neighbour is read unchecked, so the caller must keep i below the last
        // frame for the whole run.
        uint32_t j = i + 1;
        if constexpr (Edge)
            j = i < last ? i + 1 : (loop ? 0 : last);
        // The fraction goes through a signed 32-bit value: that conversion is one instruction.
        float frac = static_cast<float>(static_cast<int32_t>(static_cast<uint32_t>(p) >> 1)) * toFraction;
        // Linear interpolation between frames i and j: samples 100 and 200 at fraction 0.25 give
        // 125. A mono sample feeds both sides, each with its own gain.
        if constexpr (Channels == 1)
        {
            float s0 = ReadSample<Bits>(data, i);
            float s = s0 + (ReadSample<Bits>(data, j) - s0) * frac;
            out[2 * k] += s * l;
            out[2 * k + 1] += s * r;
        }
        else
        {
            float l0 = ReadSample<Bits>(data, 2 * i);
            float r0 = ReadSample<Bits>(data, 2 * i + 1);
            float sl = l0 + (ReadSample<Bits>(data, 2 * j) - l0) * frac;
            float sr = r0 + (ReadSample<Bits>(data, 2 * j + 1) - r0) * frac;
            out[2 * k] += sl * l;
            out[2 * k + 1] += sr * r;
        }
        if constexpr (Ramp)
        {
            l += dl;
            r += dr;
        }
        p += step;
    }
    // The gains and the position go back to the caller, so the next run or the next block
    // continues exactly where this one stopped.
    gl = l;
    gr = r;
    pos = p;
}

// A voice at the output's rate standing on a whole frame reads every source
// frame as it is: the neighbour's share is exactly zero, so skipping it gives
// the same sums, and the loop runs over contiguous frames.
template <int Bits, int Channels, bool Ramp>
void RenderUnitRun(const SoundVoice& v, uint64_t& pos, float* __restrict out, uint32_t count, float& gl, float& gr,
                   float dl, float dr)
{
    using Sample = std::conditional_t<Bits == 16, int16_t, uint8_t>;
    // Only the whole part of the position is used; the caller has checked that the fraction is
    // zero.
    const Sample* __restrict src =
        reinterpret_cast<const Sample*>(v.data.get()) + static_cast<size_t>(pos >> 32) * Channels;
    float l = gl, r = gr;
    const size_t n = count;
    for (size_t k = 0; k < n; ++k)
    {
        if constexpr (Channels == 1)
        {
            float s = SampleValue<Bits>(src[k]);
            out[2 * k] += s * l;
            out[2 * k + 1] += s * r;
        }
        else
        {
            out[2 * k] += SampleValue<Bits>(src[2 * k]) * l;
            out[2 * k + 1] += SampleValue<Bits>(src[2 * k + 1]) * r;
        }
        if constexpr (Ramp)
        {
            l += dl;
            r += dr;
        }
    }
    gl = l;
    gr = r;
    pos += static_cast<uint64_t>(count) << 32;
}

// A voice at half the output's rate (22,050 Hz content on a 44,100 Hz output)
// standing on a whole or a half frame, with steady gains: each source frame
// gives two output frames, the frame itself and the midpoint to the next one.
// The shares are exactly 0 and 0.5, so the sums are those of RenderRun, and
// the loop over source frames is contiguous. Every frame's right neighbour
// must lie inside the data.
template <int Bits, int Channels>
void RenderHalfRun(const SoundVoice& v, uint64_t& pos, float* __restrict out, uint32_t count, float l, float r)
{
    using Sample = std::conditional_t<Bits == 16, int16_t, uint8_t>;
    const Sample* __restrict src = reinterpret_cast<const Sample*>(v.data.get());
    size_t i = static_cast<size_t>(pos >> 32);
    size_t k = 0;
    const size_t n = count;
    // The frame at i (whole) or at i + 0.5 (midpoint) into output frame `at`.
    auto add = [&](size_t at, size_t frame, bool midpoint)
    {
        for (int c = 0; c < Channels; ++c)
        {
            float s0 = SampleValue<Bits>(src[Channels * frame + c]);
            float s = midpoint ? s0 + (SampleValue<Bits>(src[Channels * (frame + 1) + c]) - s0) * 0.5f : s0;
            if constexpr (Channels == 1)
            {
                out[2 * at] += s * l;
                out[2 * at + 1] += s * r;
            }
            else
                out[2 * at + c] += s * (c == 0 ? l : r);
        }
    };
    // A start on a half frame first emits that midpoint, which puts the pair loop on a whole
    // frame. From 5.5 with a count of 4 the output is 5.5, then the pair 6 and 6.5, then 7 alone,
    // and the position ends at 7.5.
    if (static_cast<uint32_t>(pos) != 0 && k < n)
        add(k++, i++, true);
    // Each pair uses up one source frame and writes two output frames, four floats in all.
    const size_t pairs = (n - k) / 2;
    float* __restrict to = out + 2 * k;
    const Sample* __restrict from = src + Channels * i;
    for (size_t q = 0; q < pairs; ++q)
    {
        if constexpr (Channels == 1)
        {
            float s0 = SampleValue<Bits>(from[q]);
            float mid = s0 + (SampleValue<Bits>(from[q + 1]) - s0) * 0.5f;
            to[4 * q] += s0 * l;
            to[4 * q + 1] += s0 * r;
            to[4 * q + 2] += mid * l;
            to[4 * q + 3] += mid * r;
        }
        else
        {
            float l0 = SampleValue<Bits>(from[2 * q]);
            float r0 = SampleValue<Bits>(from[2 * q + 1]);
            float midL = l0 + (SampleValue<Bits>(from[2 * q + 2]) - l0) * 0.5f;
            float midR = r0 + (SampleValue<Bits>(from[2 * q + 3]) - r0) * 0.5f;
            to[4 * q] += l0 * l;
            to[4 * q + 1] += r0 * r;
            to[4 * q + 2] += midL * l;
            to[4 * q + 3] += midR * r;
        }
    }
    k += 2 * pairs;
    i += pairs;
    bool half = false;
    // An odd frame left over is a whole one, so the position stops halfway to the next frame and
    // the following call begins with the midpoint.
    if (k < n)
    {
        add(k++, i, false);
        half = true;
    }
    pos = (static_cast<uint64_t>(i) << 32) | (half ? 0x80000000u : 0u);
}

// Picks the cheapest loop that gives the right sums, and splits the run where the right neighbour
// would leave the data. The count must already be limited so that each position read lies before
// the end of the data, as MixMain and MixTail do with FramesToEnd.
template <int Bits, int Channels, bool Ramp>
void Render(const SoundVoice& v, bool loop, uint64_t& pos, uint64_t step, float* out, uint32_t count,
            float& gl, float& gr, float dl, float dr)
{
    // This loop reads no neighbour, so it may also cover the last source frame.
    if (step == kOne && static_cast<uint32_t>(pos) == 0)
    {
        RenderUnitRun<Bits, Channels, Ramp>(v, pos, out, count, gl, gr, dl, dr);
        return;
    }
    // Frames whose right neighbour is inside the data take the plain loop.
    const uint64_t safeEnd = static_cast<uint64_t>(v.frames - 1) << 32;
    // Counts the positions below the last frame, rounded up. With 10 frames, position 8 and step
    // 0.5, two frames (8 and 8.5) are fast, and 9 is left to the Edge loop. A one-frame buffer has
    // no fast part.
    uint32_t fast = 0;
    if (pos < safeEnd)
        fast = static_cast<uint32_t>(std::min<uint64_t>(count, (safeEnd - pos + step - 1) / step));
    // The mask ignores the top bit of the fraction, so the test passes for fractions of exactly 0
    // and 0.5.
    const bool halfStep = step == kOne / 2 && (static_cast<uint32_t>(pos) & 0x7FFFFFFFu) == 0;
    // Ramps stay with RenderRun, because RenderHalfRun takes its gains by value and holds them
    // steady.
    if (fast > 0 && !Ramp && halfStep)
        RenderHalfRun<Bits, Channels>(v, pos, out, fast, gl, gr);
    else if (fast > 0)
        RenderRun<Bits, Channels, false, Ramp>(v, loop, pos, step, out, fast, gl, gr, dl, dr);
    // The fast run has already advanced the position and gains, so only the output pointer has to
    // be moved past its frames.
    if (fast < count)
        RenderRun<Bits, Channels, true, Ramp>(v, loop, pos, step, out + 2 * fast, count - fast, gl, gr, dl, dr);
}

// Resolves the voice's format once per run, so the sample loops contain no test of bits or
// channels.
template <bool Ramp>
void RenderFormat(const SoundVoice& v, bool loop, uint64_t& pos, uint64_t step, float* out, uint32_t count,
                  float& gl, float& gr, float dl, float dr)
{
    if (v.format.bitsPerSample == 16)
    {
        if (v.format.channels == 1)
            Render<16, 1, Ramp>(v, loop, pos, step, out, count, gl, gr, dl, dr);
        else
            Render<16, 2, Ramp>(v, loop, pos, step, out, count, gl, gr, dl, dr);
    }
    else
    {
        if (v.format.channels == 1)
            Render<8, 1, Ramp>(v, loop, pos, step, out, count, gl, gr, dl, dr);
        else
            Render<8, 2, Ramp>(v, loop, pos, step, out, count, gl, gr, dl, dr);
    }
}

void RenderAny(const SoundVoice& v, bool loop, uint64_t& pos, uint64_t step, float* out, uint32_t count,
               float& gl, float& gr, float dl, float dr)
{
    // A ramp whose gains already equal their targets has zero deltas and takes the steady loop;
    // MixMain still counts its frames down.
    if (dl != 0.0f || dr != 0.0f)
        RenderFormat<true>(v, loop, pos, step, out, count, gl, gr, dl, dr);
    else
        RenderFormat<false>(v, loop, pos, step, out, count, gl, gr, dl, dr);
}

// Frames that can be rendered from `pos` before the end of the data.
uint64_t FramesToEnd(uint64_t pos, uint64_t end, uint64_t step)
{
    if (pos >= end)
        return 0;
    // Rounded up, because a frame is rendered at the current position before stepping. From 9.5 to
    // an end of 10 with a step of 2, one frame fits, and it leaves the position at 11.5.
    return (end - pos + step - 1) / step;
}

// Mixes the voice's main playback; false when it reached its natural end.
bool MixMain(SoundVoice& v, uint64_t step, float* out, uint32_t frames)
{
    const uint64_t end = static_cast<uint64_t>(v.frames) << 32;
    uint32_t done = 0;
    // Each pass renders up to whichever comes first: the end of the block, the end of the data or
    // the end of the gain ramp. The state is then settled and the next pass goes on from there.
    while (done < frames)
    {
        uint64_t n = std::min<uint64_t>(frames - done, FramesToEnd(v.position, end, step));
        float dl = 0.0f, dr = 0.0f;
        if (v.rampLeft > 0)
        {
            n = std::min<uint64_t>(n, v.rampLeft);
            // The slope is worked out afresh from the current gain and the frames left, so a ramp
            // can span blocks and passes. From 0 to 1 over 128 frames it is 1/128; after 100
            // frames the gain is about 0.78, and the remaining 28 frames keep the same slope.
            dl = (v.targetLeft - v.gainLeft) / static_cast<float>(v.rampLeft);
            dr = (v.targetRight - v.gainRight) / static_cast<float>(v.rampLeft);
        }
        if (n > 0)
        {
            RenderAny(v, v.looping, v.position, step, out + 2 * done, static_cast<uint32_t>(n), v.gainLeft,
                      v.gainRight, dl, dr);
            done += static_cast<uint32_t>(n);
            if (v.rampLeft > 0)
            {
                v.rampLeft -= static_cast<uint32_t>(n);
                // Setting the exact targets removes the rounding gathered while adding the deltas.
                if (v.rampLeft == 0)
                {
                    v.gainLeft = v.targetLeft;
                    v.gainRight = v.targetRight;
                }
            }
        }
        // A step can carry the position past the end. The remainder is kept so that a loop stays
        // in time: 11.5 in a 10-frame buffer continues at 1.5. The modulo also covers steps longer
        // than the whole buffer.
        if (v.position >= end)
        {
            if (!v.looping)
                return false;
            v.position %= end;
        }
    }
    return true;
}

// Renders the fade-out left behind by a stop or a jump. It has its own position, gains and loop
// flag, so it can sound together with the main playback fading in elsewhere, and it leaves the
// position reported to the program alone.
void MixTail(SoundVoice& v, uint64_t step, float* out, uint32_t frames)
{
    const uint64_t end = static_cast<uint64_t>(v.frames) << 32;
    uint32_t done = 0;
    while (done < frames && v.tailFrames > 0)
    {
        uint64_t n =
            std::min<uint64_t>({frames - done, v.tailFrames, FramesToEnd(v.tailPosition, end, step)});
        // The slope leads to zero over the frames left, so the fade ends in silence even when it
        // is split between blocks or at a loop point.
        float dl = -v.tailLeft / static_cast<float>(v.tailFrames);
        float dr = -v.tailRight / static_cast<float>(v.tailFrames);
        if (n > 0)
        {
            RenderAny(v, v.tailLooping, v.tailPosition, step, out + 2 * done, static_cast<uint32_t>(n),
                      v.tailLeft, v.tailRight, dl, dr);
            done += static_cast<uint32_t>(n);
            v.tailFrames -= static_cast<uint32_t>(n);
        }
        if (v.tailPosition >= end)
        {
            // Data that doesn't loop has nothing left to fade, so the tail ends early. This also
            // ends the outer loop.
            if (!v.tailLooping)
                v.tailFrames = 0;
            else
                v.tailPosition %= end;
        }
    }
    if (v.tailFrames == 0)
        v.tailActive = false;
}

// Starts a fade-out of the current playback (called under the lock).
void BeginTail(SoundVoice& v)
{
    // Without playback or with both gains at zero there is nothing audible to fade.
    if (!v.playing || (v.gainLeft == 0.0f && v.gainRight == 0.0f))
        return;
    // Copies the state as it is now, so callers must do this before they clear the playing flag,
    // zero the gains or move the position. A voice has one tail, and a new one replaces it.
    v.tailActive = true;
    v.tailLooping = v.looping;
    v.tailPosition = v.position;
    v.tailLeft = v.gainLeft;
    v.tailRight = v.gainRight;
    v.tailFrames = kSoundRampFrames;
}

// Stands for the output itself, so only its format can be read or changed. It reports itself as
// playing and looping; Play and Stop succeed without effect, while locking, positions and the
// volume, pan and frequency controls are refused.
class PrimaryBuffer : public SoundBuffer
{
  public:
    explicit PrimaryBuffer(std::shared_ptr<SoundMixer> owner) : mixer(std::move(owner)) {}

    int32_t GetFormat(WaveFormat* format) override
    {
        if (!format)
            return kSoundErrInvalidParam;
        *format = mixer->GetOutputFormat();
        return kSoundOk;
    }
    int32_t SetFormat(const WaveFormat& format) override
    {
        if (!IsOutputFormat(format))
            return kSoundErrBadFormat;
        // Rebuilt from three fields so that the derived ones, such as the block alignment, agree
        // with them whatever the caller passed.
        WaveFormat f = MakePcmFormat(format.channels, format.samplesPerSec, format.bitsPerSample);
        // With a hook installed the change is left to it entirely, and its result is the caller's
        // result. Otherwise the mixer just takes the new format for its next block.
        if (mixer->reopenOutput)
            return mixer->reopenOutput(f);
        mixer->SetOutputFormat(f);
        return kSoundOk;
    }
    int32_t GetStatus(uint32_t* status) override
    {
        if (!status)
            return kSoundErrInvalidParam;
        *status = kStatusPlaying | kStatusLooping;
        return kSoundOk;
    }
    int32_t Restore() override { return kSoundOk; }
    int32_t Lock(void**, uint32_t*) override { return kSoundErrInvalidCall; }
    int32_t Unlock(void*, uint32_t) override { return kSoundErrInvalidCall; }
    int32_t Play(uint32_t, uint32_t) override { return kSoundOk; }
    int32_t Stop() override { return kSoundOk; }
    int32_t GetCurrentPosition(uint32_t*, uint32_t*) override { return kSoundErrInvalidCall; }
    int32_t SetCurrentPosition(uint32_t) override { return kSoundErrInvalidCall; }
    int32_t SetVolume(int32_t) override { return kSoundErrControlUnavailable; }
    int32_t GetVolume(int32_t*) override { return kSoundErrControlUnavailable; }
    int32_t SetPan(int32_t) override { return kSoundErrControlUnavailable; }
    int32_t GetPan(int32_t*) override { return kSoundErrControlUnavailable; }
    int32_t SetFrequency(uint32_t) override { return kSoundErrControlUnavailable; }
    int32_t GetFrequency(uint32_t*) override { return kSoundErrControlUnavailable; }
    bool HasNotify() const override { return false; }
    int32_t SetNotificationPositions(uint32_t, const SoundNotifyPosition*) override
    {
        return kSoundErrControlUnavailable;
    }

  private:
    std::shared_ptr<SoundMixer> mixer;
};

// Owns one voice, while the mixer's list holds a plain pointer to it. The constructor and
// destructor keep that list in step with the object's lifetime. Fields that change after creation
// are accessed under the mixing lock; the flags and format are fixed and read without it.
class SecondaryBuffer : public SoundBuffer
{
  public:
    SecondaryBuffer(std::shared_ptr<SoundMixer> owner, std::unique_ptr<SoundVoice> state)
        : mixer(std::move(owner)), voice(std::move(state))
    {
        std::lock_guard<std::mutex> guard(mixer->lock);
        mixer->voices.push_back(voice.get());
    }

    // Taking notifyLock first waits for a dispatch under way, which may still be about to signal
    // this buffer's event; the mixing lock then waits for a running Mix. Both are released at the
    // end of the body, before the members are destroyed, so the mutexes still exist even if this
    // buffer holds the last reference to the mixer.
    ~SecondaryBuffer() override
    {
        std::lock_guard<std::mutex> notifyGuard(mixer->notifyLock);
        std::lock_guard<std::mutex> guard(mixer->lock);
        auto& list = mixer->voices;
        list.erase(std::remove(list.begin(), list.end(), voice.get()), list.end());
    }

    int32_t GetFormat(WaveFormat* format) override
    {
        if (!format)
            return kSoundErrInvalidParam;
        *format = voice->format;
        return kSoundOk;
    }
    int32_t SetFormat(const WaveFormat&) override { return kSoundErrInvalidCall; }

    int32_t GetStatus(uint32_t* status) override
    {
        if (!status)
            return kSoundErrInvalidParam;
        std::lock_guard<std::mutex> guard(mixer->lock);
        *status = 0;
        // A fade-out still sounding after Stop doesn't count as playing.
        if (voice->playing)
            *status = kStatusPlaying | (voice->looping ? kStatusLooping : 0);
        return kSoundOk;
    }
    int32_t Restore() override { return kSoundOk; }

    int32_t Lock(void** data, uint32_t* bytes) override
    {
        if (!data || !bytes)
            return kSoundErrInvalidParam;
        std::lock_guard<std::mutex> guard(mixer->lock);
        // One lock at a time: a second call fails until Unlock. The mutex protects the flag and is
        // not held while the caller writes.
        if (voice->locked)
            return kSoundErrInvalidCall;
        voice->locked = true;
        *data = voice->data.get();
        *bytes = voice->bytes;
        return kSoundOk;
    }
    int32_t Unlock(void* data, uint32_t) override
    {
        std::lock_guard<std::mutex> guard(mixer->lock);
        // The pointer must be the one Lock gave out; the byte count is ignored.
        if (!voice->locked || data != voice->data.get())
            return kSoundErrInvalidParam;
        voice->locked = false;
        return kSoundOk;
    }

    // On a buffer that is already playing this only changes the loop flag; position and gains
    // carry on undisturbed. After a Stop the old tail may still be fading while the new ramp
    // rises, which gives a short crossfade.
    int32_t Play(uint32_t, uint32_t flags) override
    {
        std::lock_guard<std::mutex> guard(mixer->lock);
        SoundVoice& v = *voice;
        v.looping = (flags & kPlayLooping) != 0;
        if (!v.playing)
        {
            // Ramp in from silence so that a start mid-waveform does not click.
            v.playing = true;
            v.gainLeft = v.gainRight = 0.0f;
            v.rampLeft = kSoundRampFrames;
            // A signal still pending from an earlier end is dropped once the buffer plays again.
            v.notifyPending = false;
        }
        return kSoundOk;
    }

    // Signals only when the buffer was really playing; a second Stop does nothing. The event is
    // set after the mixing lock is released, so the audio thread needn't wait for it, but still
    // under notifyLock, so the notification can't be replaced or the buffer destroyed in between.
    int32_t Stop() override
    {
        Event* signal = nullptr;
        std::lock_guard<std::mutex> notifyGuard(mixer->notifyLock);
        {
            std::lock_guard<std::mutex> guard(mixer->lock);
            SoundVoice& v = *voice;
            if (v.playing)
            {
                // Must come before the flag is cleared, since BeginTail does nothing for a voice
                // that isn't playing.
                BeginTail(v);
                v.playing = false;
                v.notifyPending = false;
                signal = v.notify;
            }
        }
        if (signal)
            signal->Set();
        return kSoundOk;
    }

    int32_t GetCurrentPosition(uint32_t* play, uint32_t* write) override
    {
        std::lock_guard<std::mutex> guard(mixer->lock);
        // The fraction is dropped, so the result is a block boundary: position 100.5 in 16-bit
        // stereo gives 400 bytes.
        uint32_t bytes = static_cast<uint32_t>(voice->position >> 32) * voice->format.blockAlign;
        if (play)
            *play = bytes;
        if (write)
            *write = bytes;
        return kSoundOk;
    }

    int32_t SetCurrentPosition(uint32_t bytes) override
    {
        std::lock_guard<std::mutex> guard(mixer->lock);
        SoundVoice& v = *voice;
        if (bytes >= v.bytes)
            return kSoundErrInvalidParam;
        // Rounds down to a whole block: byte 10 with 4-byte blocks selects frame 2.
        uint64_t frame = bytes / v.format.blockAlign;
        // Catches offsets in an incomplete last block. A 10-byte buffer with 4-byte blocks has two
        // frames, so byte 9 is refused although it lies inside the buffer.
        if (frame >= v.frames)
            return kSoundErrInvalidParam;
        if (v.playing && (v.position >> 32) != frame)
        {
            // A jump while playing: fade the old place out and the new one in.
            BeginTail(v);
            // Zeroed only after BeginTail has copied the gains for the fade-out.
            v.gainLeft = v.gainRight = 0.0f;
            v.rampLeft = kSoundRampFrames;
        }
        v.position = frame << 32;
        return kSoundOk;
    }

    int32_t SetVolume(int32_t hundredthsDb) override
    {
        // Clamped before it is stored, so GetVolume reports the value in effect and not the one
        // asked for.
        return SetGain(kBufferCtrlVolume, &SoundVoice::volume,
                       std::clamp(hundredthsDb, kVolumeMin, kVolumeMax));
    }
    int32_t GetVolume(int32_t* hundredthsDb) override
    {
        return GetControl(kBufferCtrlVolume, &SoundVoice::volume, hundredthsDb);
    }
    int32_t SetPan(int32_t pan) override
    {
        return SetGain(kBufferCtrlPan, &SoundVoice::pan, std::clamp(pan, kPanLeft, kPanRight));
    }
    int32_t GetPan(int32_t* pan) override { return GetControl(kBufferCtrlPan, &SoundVoice::pan, pan); }
    int32_t SetFrequency(uint32_t hz) override
    {
        if (!(voice->flags & kBufferCtrlFrequency))
            return kSoundErrControlUnavailable;
        // Has to come before the clamp, which would turn 0 into the minimum of 100 Hz.
        if (hz == kFrequencyOriginal)
            hz = voice->format.samplesPerSec;
        hz = std::clamp(hz, kFrequencyMin, kFrequencyMax);
        std::lock_guard<std::mutex> guard(mixer->lock);
        // Mix derives its step from this for each block, so a playing voice changes pitch from the
        // next block on.
        voice->frequency = hz;
        return kSoundOk;
    }
    int32_t GetFrequency(uint32_t* hz) override
    {
        return GetControl(kBufferCtrlFrequency, &SoundVoice::frequency, hz);
    }

    bool HasNotify() const override { return (voice->flags & kBufferCtrlPositionNotify) != 0; }

    int32_t SetNotificationPositions(uint32_t count, const SoundNotifyPosition* positions) override
    {
        if (!HasNotify())
            return kSoundErrControlUnavailable;
        // A count of 0 is accepted with any pointer, as the positions are then not read.
        if (count > 1 || (count == 1 && (!positions || positions[0].offset != kNotifyOffsetStop)))
            return kSoundErrInvalidParam;
        // Waits for signals being sent, so the old event is no longer used once this call has
        // succeeded and the caller may then destroy it.
        std::lock_guard<std::mutex> notifyGuard(mixer->notifyLock);
        std::lock_guard<std::mutex> guard(mixer->lock);
        if (voice->playing)
            return kSoundErrInvalidCall;
        voice->notify = count == 1 ? positions[0].event : nullptr;
        voice->notifyPending = false;
        return kSoundOk;
    }

  private:
    // A volume or pan change, when the buffer was created with its control.
    int32_t SetGain(uint32_t control, int32_t SoundVoice::*field, int32_t value)
    {
        if (!(voice->flags & control))
            return kSoundErrControlUnavailable;
        // Storing the value and updating the targets under one lock keeps Mix from seeing a new
        // volume with old gains.
        std::lock_guard<std::mutex> guard(mixer->lock);
        (*voice).*field = value;
        UpdateTargets();
        return kSoundOk;
    }

    template <typename T> int32_t GetControl(uint32_t control, T SoundVoice::*field, T* value) const
    {
        if (!(voice->flags & control))
            return kSoundErrControlUnavailable;
        if (!value)
            return kSoundErrInvalidParam;
        std::lock_guard<std::mutex> guard(mixer->lock);
        *value = (*voice).*field;
        return kSoundOk;
    }

    // Call with the mixing lock held. A playing voice glides from its present gain to the new
    // target over a full ramp, even if an earlier ramp was unfinished. A stopped voice takes the
    // gains at once, since nothing is heard.
    void UpdateTargets()
    {
        SoundVoice& v = *voice;
        SoundGains(v.volume, v.pan, &v.targetLeft, &v.targetRight);
        if (v.playing)
            v.rampLeft = kSoundRampFrames;
        else
        {
            v.gainLeft = v.targetLeft;
            v.gainRight = v.targetRight;
        }
    }

    // Shared with the device, so a buffer may outlive it and still use the mixer and its locks.
    std::shared_ptr<SoundMixer> mixer;
    std::unique_ptr<SoundVoice> voice;
};

} // namespace

SoundMixer::SoundMixer(const WaveFormat& outputFormat) : output(outputFormat) {}

WaveFormat SoundMixer::GetOutputFormat()
{
    std::lock_guard<std::mutex> guard(lock);
    return output;
}

// Voices need no update, because Mix works out their steps from the output rate for each block.
// Callers of Mix must size their blocks by the new format.
void SoundMixer::SetOutputFormat(const WaveFormat& format)
{
    std::lock_guard<std::mutex> guard(lock);
    output = format;
}

int SoundMixer::GetVoiceCount()
{
    std::lock_guard<std::mutex> guard(lock);
    return static_cast<int>(voices.size());
}

int SoundMixer::GetPlayingCount()
{
    std::lock_guard<std::mutex> guard(lock);
    int n = 0;
    for (SoundVoice* v : voices)
        n += v->playing ? 1 : 0;
    return n;
}

// Grows the accumulator ahead of time, so that Mix needn't allocate for blocks up to this size.
void SoundMixer::Reserve(uint32_t frames)
{
    std::lock_guard<std::mutex> guard(lock);
    if (scratch.size() < 2 * static_cast<size_t>(frames))
        scratch.resize(2 * static_cast<size_t>(frames));
}

// Fills `out`, which must hold `frames` blocks of the current output format. Returns true when a
// voice with a notification has ended; the caller should then call DispatchNotifications, which
// takes the lock held here.
bool SoundMixer::Mix(void* out, uint32_t frames)
{
    std::lock_guard<std::mutex> guard(lock);
    // The scratch block only grows; the callback asks for the same size each time.
    if (scratch.size() < 2 * static_cast<size_t>(frames))
        scratch.resize(2 * static_cast<size_t>(frames));
    // Stereo whatever the output's channel count; a mono output is folded down at the end.
    float* acc = scratch.data();
    std::fill(acc, acc + 2 * static_cast<size_t>(frames), 0.0f);
    bool ended = false;
    for (SoundVoice* v : voices)
    {
        // A stopped voice is still visited while its tail fades.
        if ((!v->playing && !v->tailActive) || v->frames == 0)
            continue;
        // Source frames per output frame in 32.32 fixed point: 22,050 Hz on a 44,100 Hz output
        // gives 0x80000000, half a frame.
        uint64_t step = (static_cast<uint64_t>(v->frequency) << 32) / output.samplesPerSec;
        // A zero step would never advance and would make FramesToEnd divide by zero.
        if (step == 0)
            step = 1;
        if (v->tailActive)
            MixTail(*v, step, acc, frames);
        // A natural end rewinds to 0, unlike Stop, which keeps the position. The event is only
        // flagged, so nothing is signalled while the mixing lock is held.
        if (v->playing && !MixMain(*v, step, acc, frames))
        {
            v->playing = false;
            v->position = 0;
            if (v->notify)
            {
                v->notifyPending = true;
                ended = true;
            }
        }
    }
    const size_t n = frames;
    // Sums of several voices can exceed the sample range, so they are clamped before the
    // conversion: 40000 becomes 32767 instead of wrapping to a negative value. A mono output takes
    // the average of both sides.
    if (output.bitsPerSample == 16)
    {
        auto* dst = static_cast<int16_t*>(out);
        if (output.channels == 2)
        {
            for (size_t i = 0; i < 2 * n; ++i)
                dst[i] = static_cast<int16_t>(std::lrint(std::clamp(acc[i], -32768.0f, 32767.0f)));
        }
        else
        {
            for (size_t i = 0; i < n; ++i)
                dst[i] = static_cast<int16_t>(
                    std::lrint(std::clamp(0.5f * (acc[2 * i] + acc[2 * i + 1]), -32768.0f, 32767.0f)));
        }
    }
    else
    {
        auto* dst = static_cast<uint8_t*>(out);
        size_t count = output.channels == 2 ? 2 * n : n;
        for (size_t i = 0; i < count; ++i)
        {
            float s = output.channels == 2 ? acc[i] : 0.5f * (acc[2 * i] + acc[2 * i + 1]);
            // Back to unsigned 8-bit with silence at 128: a sum of 16384 becomes 64 and is stored
            // as 192.
            dst[i] = static_cast<uint8_t>(std::lrint(std::clamp(s / 256.0f, -128.0f, 127.0f)) + 128);
        }
    }
    return ended;
}

// Collects the events under the mixing lock but signals them after releasing it, so mixing isn't
// held up. notifyLock stays held throughout, which keeps buffers from being destroyed or given
// another event before the signals are sent.
void SoundMixer::DispatchNotifications()
{
    std::lock_guard<std::mutex> notifyGuard(notifyLock);
    std::vector<Event*> events;
    {
        std::lock_guard<std::mutex> guard(lock);
        for (SoundVoice* v : voices)
        {
            if (v->notifyPending)
            {
                // Cleared under the same lock that Mix sets it under, so one ending is signalled
                // once.
                v->notifyPending = false;
                if (v->notify)
                    events.push_back(v->notify);
            }
        }
    }
    for (Event* e : events)
        e->Set();
}

// `self` must be the shared pointer that owns this mixer; each buffer keeps a copy to hold the
// mixer alive.
int32_t SoundMixer::CreateBuffer(const SoundBufferDesc& desc, SoundBuffer** buffer,
                                 const std::shared_ptr<SoundMixer>& self)
{
    if (!buffer)
        return kSoundErrInvalidParam;
    *buffer = nullptr;
    if (desc.size != sizeof(SoundBufferDesc))
        return kSoundErrInvalidParam;
    if (desc.flags & kBufferPrimary)
    {
        // The primary buffer has no data of its own, so a size or a format in the description is
        // an error.
        if (desc.bufferBytes != 0 || desc.format)
            return kSoundErrInvalidParam;
        *buffer = new (std::nothrow) PrimaryBuffer(self);
        return *buffer ? kSoundOk : kSoundErrOutOfMemory;
    }
    if (!desc.format)
        return kSoundErrInvalidParam;
    if (!IsPlayableFormat(*desc.format))
        return kSoundErrBadFormat;
    // At least one whole block, so that the voice has a frame to play and `frames - 1` can't wrap
    // in the render loops.
    if (desc.bufferBytes < desc.format->blockAlign || desc.bufferBytes > 0x0FFFFFFFu)
        return kSoundErrInvalidParam;
    auto voice = std::unique_ptr<SoundVoice>(new (std::nothrow) SoundVoice);
    if (!voice)
        return kSoundErrOutOfMemory;
    voice->data.reset(new (std::nothrow) uint8_t[desc.bufferBytes]);
    if (!voice->data)
        return kSoundErrOutOfMemory;
    // A copy, so the caller's format needn't outlive this call.
    voice->format =
        MakePcmFormat(desc.format->channels, desc.format->samplesPerSec, desc.format->bitsPerSample);
    // Fills the buffer with silence, which is 128 for unsigned 8-bit samples, so playing it before
    // it is written is inaudible.
    std::memset(voice->data.get(), voice->format.bitsPerSample == 8 ? 128 : 0, desc.bufferBytes);
    voice->bytes = desc.bufferBytes;
    // Rounded down: bytes after the last whole block can be locked and written but are not played.
    voice->frames = desc.bufferBytes / voice->format.blockAlign;
    voice->flags = desc.flags;
    voice->frequency = voice->format.samplesPerSec;
    SoundGains(voice->volume, voice->pan, &voice->targetLeft, &voice->targetRight);
    voice->gainLeft = voice->targetLeft;
    voice->gainRight = voice->targetRight;
    *buffer = new (std::nothrow) SecondaryBuffer(self, std::move(voice));
    return *buffer ? kSoundOk : kSoundErrOutOfMemory;
}

int32_t GetMixerCaps(SoundCaps* caps)
{
    // The caller must set the size beforehand; on a mismatch the structure is left untouched.
    if (!caps || caps->size != sizeof(SoundCaps))
        return kSoundErrInvalidParam;
    caps->flags = 0;
    caps->minSecondarySampleRate = kFrequencyMin;
    caps->maxSecondarySampleRate = kFrequencyMax;
    caps->primaryBuffers = 1;
    caps->maxMixingBuffers = 0;
    return kSoundOk;
}

int32_t GetMixerSpeakerConfig(uint32_t* config)
{
    if (!config)
        return kSoundErrInvalidParam;
    *config = kSpeakerStereo;
    return kSoundOk;
}

// --- the null device ---

NullSoundDevice::NullSoundDevice() : mixer(std::make_shared<SoundMixer>(MakePcmFormat(2, 44100, 16))) {}

NullSoundDevice::~NullSoundDevice() = default;

int32_t NullSoundDevice::SetCooperativeLevel(void*, uint32_t)
{
    return kSoundOk;
}

int32_t NullSoundDevice::GetCaps(SoundCaps* caps)
{
    return GetMixerCaps(caps);
}

int32_t NullSoundDevice::GetSpeakerConfig(uint32_t* config)
{
    return GetMixerSpeakerConfig(config);
}

int32_t NullSoundDevice::CreateSoundBuffer(const SoundBufferDesc& desc, SoundBuffer** buffer)
{
    return mixer->CreateBuffer(desc, buffer, mixer);
}

// Runs everything on the calling thread: mix, append, then signal, so the output already holds the
// last samples when an event is set. Nothing is appended while the output format is 8-bit.
void NullSoundDevice::Step(uint32_t frames, std::vector<int16_t>* output)
{
    WaveFormat f = mixer->GetOutputFormat();
    std::vector<uint8_t> block(static_cast<size_t>(frames) * f.blockAlign);
    // Zero frames skip the mixer, so no voice advances or ends.
    bool ended = frames > 0 && mixer->Mix(block.data(), frames);
    if (output && f.bitsPerSample == 16)
    {
        const auto* s = reinterpret_cast<const int16_t*>(block.data());
        output->insert(output->end(), s, s + static_cast<size_t>(frames) * f.channels);
    }
    if (ended)
        mixer->DispatchNotifications();
}

void NullSoundDevice::StepMs(uint32_t ms)
{
    // The parts of a frame left over carry into the next step, so that many
    // short steps add up to the same time as one long one (1 ms at 44,100 Hz
    // is 44.1 frames).
    WaveFormat f = mixer->GetOutputFormat();
    // Counts in thousandths of a frame, in 64 bits because 100,000 ms at 44,100 Hz already exceeds
    // 32 bits. Steps of 1 ms at that rate give 44 frames and leave 100 over; the tenth finds 900
    // waiting and gives 45, making 441 frames for 10 ms.
    const uint64_t thousandths = static_cast<uint64_t>(ms) * f.samplesPerSec + msRemainder;
    msRemainder = thousandths % 1000;
    Step(static_cast<uint32_t>(thousandths / 1000));
}

WaveFormat NullSoundDevice::GetOutputFormat() const
{
    return mixer->GetOutputFormat();
}

int NullSoundDevice::GetVoiceCount() const
{
    return mixer->GetVoiceCount();
}

int NullSoundDevice::GetPlayingCount() const
{
    return mixer->GetPlayingCount();
}

} // namespace platform

#pragma once
// The sound device: one output stream mixed by our own mixer from static
// buffers of PCM data. Every operation returns a result code (kSoundOk or a
// negative error, named by SoundErrorName). Two implementations: the SDL2
// device (CreateSoundDevice) and a null device whose voices advance only when
// its clock is stepped (NullSoundDevice).
//
// Threads: buffers are used from the program's threads; the mixer runs on the
// audio thread and takes only the device's own mixing lock. Stop notifications
// are signalled from the thread that calls Stop, and for a buffer that plays to
// its end from the device's notification thread (the null device: from Step).

#include "platform/sound/WaveFormat.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace platform
{

class Event;

// Result codes.
constexpr int32_t kSoundOk = 0;
constexpr int32_t kSoundErrGeneric = -1;
constexpr int32_t kSoundErrInvalidParam = -2;
constexpr int32_t kSoundErrInvalidCall = -3;
constexpr int32_t kSoundErrOutOfMemory = -4;
constexpr int32_t kSoundErrBadFormat = -5;
constexpr int32_t kSoundErrControlUnavailable = -6;
constexpr int32_t kSoundErrBufferLost = -7;
constexpr int32_t kSoundErrNoDriver = -8;
constexpr int32_t kSoundErrUnsupported = -9;

inline bool SoundFailed(int32_t result)
{
    return result < 0;
}
// The error's name as fatal messages show it ("DSERR_INVALIDPARAM", ...).
const char* SoundErrorName(int32_t result);

// Cooperative levels (stored only).
constexpr uint32_t kSoundCoopNormal = 1;
constexpr uint32_t kSoundCoopPriority = 2;

// Buffer creation flags.
constexpr uint32_t kBufferPrimary = 0x01;
constexpr uint32_t kBufferStatic = 0x02;
constexpr uint32_t kBufferLocDefer = 0x04;
constexpr uint32_t kBufferCtrlVolume = 0x08;
constexpr uint32_t kBufferCtrlPan = 0x10;
constexpr uint32_t kBufferCtrlFrequency = 0x20;
constexpr uint32_t kBufferCtrlPositionNotify = 0x40;

// Play flags: bit 0 loops.
constexpr uint32_t kPlayLooping = 0x01;

// Status bits.
constexpr uint32_t kStatusPlaying = 0x01;
constexpr uint32_t kStatusBufferLost = 0x02;
constexpr uint32_t kStatusLooping = 0x04;

// Volume in hundredths of a decibel, pan from full left to full right;
// values outside the ranges are clamped.
constexpr int32_t kVolumeMax = 0;
constexpr int32_t kVolumeMin = -10000;
constexpr int32_t kPanLeft = -10000;
constexpr int32_t kPanCenter = 0;
constexpr int32_t kPanRight = 10000;

// Frequencies of secondary buffers (0 restores the buffer's own rate).
constexpr uint32_t kFrequencyOriginal = 0;
constexpr uint32_t kFrequencyMin = 100;
constexpr uint32_t kFrequencyMax = 200000;

// A format secondary buffers take: PCM, mono or stereo, 8 or 16 bits, its
// block alignment matching, its rate within the frequency range.
inline bool IsPlayableFormat(const WaveFormat& f)
{
    return f.formatTag == kWaveFormatPcm && (f.channels == 1 || f.channels == 2) &&
           (f.bitsPerSample == 8 || f.bitsPerSample == 16) && f.blockAlign == f.channels * f.bitsPerSample / 8 &&
           f.samplesPerSec >= kFrequencyMin && f.samplesPerSec <= kFrequencyMax;
}

// The notification offset that means "when the buffer stops".
constexpr uint32_t kNotifyOffsetStop = 0xFFFFFFFFu;

// Speaker configuration.
constexpr uint32_t kSpeakerStereo = 4;

// Length of the gain ramps at starts, stops and volume or pan changes.
constexpr uint32_t kSoundRampFrames = 128;

struct SoundCaps
{
    uint32_t size = 0; // must be sizeof(SoundCaps)
    uint32_t flags = 0;
    uint32_t minSecondarySampleRate = 0;
    uint32_t maxSecondarySampleRate = 0;
    uint32_t primaryBuffers = 0;
    uint32_t maxMixingBuffers = 0;
};

struct SoundBufferDesc
{
    uint32_t size = sizeof(SoundBufferDesc);
    uint32_t flags = 0;
    uint32_t bufferBytes = 0;           // secondary buffers: at least one block
    const WaveFormat* format = nullptr; // secondary buffers: PCM, 1 or 2 channels, 8 or 16 bits
};

struct SoundNotifyPosition
{
    uint32_t offset = kNotifyOffsetStop;
    Event* event = nullptr;
};

class SoundBuffer
{
  public:
    virtual ~SoundBuffer() = default;

    // Primary buffer: the output format. Secondary buffer: GetFormat gives its
    // own format and SetFormat fails.
    virtual int32_t GetFormat(WaveFormat* format) = 0;
    virtual int32_t SetFormat(const WaveFormat& format) = 0;

    virtual int32_t GetStatus(uint32_t* status) = 0;
    virtual int32_t Restore() = 0; // buffers are never lost here

    // The whole buffer, written in place; the lock must be given back with the
    // same pointer.
    virtual int32_t Lock(void** data, uint32_t* bytes) = 0;
    virtual int32_t Unlock(void* data, uint32_t bytes) = 0;

    // Plays from the current position; kPlayLooping repeats. The priority is
    // ignored. A buffer that plays to its end stops with its position at 0.
    virtual int32_t Play(uint32_t priority, uint32_t flags) = 0;
    // Stops and keeps the position.
    virtual int32_t Stop() = 0;

    // Positions in bytes of the buffer's format (the write position is the
    // play position: the buffer is static).
    virtual int32_t GetCurrentPosition(uint32_t* play, uint32_t* write) = 0;
    virtual int32_t SetCurrentPosition(uint32_t bytes) = 0;

    virtual int32_t SetVolume(int32_t hundredthsDb) = 0;
    virtual int32_t GetVolume(int32_t* hundredthsDb) = 0;
    virtual int32_t SetPan(int32_t pan) = 0;
    virtual int32_t GetPan(int32_t* pan) = 0;
    virtual int32_t SetFrequency(uint32_t hz) = 0;
    virtual int32_t GetFrequency(uint32_t* hz) = 0;

    // Position notifications; only kNotifyOffsetStop is supported, and only on
    // buffers created with kBufferCtrlPositionNotify (HasNotify). A count of 0
    // removes the notification. The event must outlive the buffer or the next
    // call here.
    virtual bool HasNotify() const = 0;
    virtual int32_t SetNotificationPositions(uint32_t count, const SoundNotifyPosition* positions) = 0;
};

class SoundDevice
{
  public:
    virtual ~SoundDevice() = default;

    virtual int32_t SetCooperativeLevel(void* window, uint32_t level) = 0;
    virtual int32_t GetCaps(SoundCaps* caps) = 0;
    virtual int32_t GetSpeakerConfig(uint32_t* config) = 0;
    // A new buffer owned by the caller (delete releases it); *buffer is null on failure.
    virtual int32_t CreateSoundBuffer(const SoundBufferDesc& desc, SoundBuffer** buffer) = 0;
};

// The default output through SDL2 (2 channels, 44,100 Hz, 16 bits until the
// primary buffer's format is set); null when no audio output can be opened.
std::unique_ptr<SoundDevice> CreateSoundDevice();

class SoundMixer;

// A device without output. Its clock stands still until Step mixes frames.
class NullSoundDevice : public SoundDevice
{
  public:
    NullSoundDevice();
    ~NullSoundDevice() override;

    int32_t SetCooperativeLevel(void* window, uint32_t level) override;
    int32_t GetCaps(SoundCaps* caps) override;
    int32_t GetSpeakerConfig(uint32_t* config) override;
    int32_t CreateSoundBuffer(const SoundBufferDesc& desc, SoundBuffer** buffer) override;

    // Mixes `frames` output frames (appended to `output` as interleaved 16-bit
    // samples when given), then signals the notifications of buffers that ended.
    void Step(uint32_t frames, std::vector<int16_t>* output = nullptr);
    // Steps the clock by whole milliseconds of the output rate; the parts of
    // a frame left over are kept for the next step.
    void StepMs(uint32_t ms);

    WaveFormat GetOutputFormat() const;
    int GetVoiceCount() const; // secondary buffers alive
    int GetPlayingCount() const;

  private:
    std::shared_ptr<SoundMixer> mixer;
    uint64_t msRemainder = 0; // thousandths of a frame not yet stepped
};

} // namespace platform

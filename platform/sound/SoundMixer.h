#pragma once
// The mixer shared by the SDL2 and the null sound devices (internal to
// platform/sound). It owns no thread: the SDL2 audio callback or a test's clock
// step calls Mix; notifications of buffers that ended are handed to the
// program's threads by DispatchNotifications.

#include "platform/sound/SoundDevice.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace platform
{

// The state of one secondary buffer; read and written under the mixer's lock.
struct SoundVoice
{
    std::unique_ptr<uint8_t[]> data;
    uint32_t bytes = 0;
    uint32_t frames = 0;
    WaveFormat format;
    uint32_t flags = 0;

    bool playing = false;
    bool looping = false;
    uint64_t position = 0; // frames, 32.32 fixed point
    uint32_t frequency = 0;
    int32_t volume = kVolumeMax;
    int32_t pan = kPanCenter;

    // Gains move to their targets over kSoundRampFrames.
    float targetLeft = 1.0f, targetRight = 1.0f;
    float gainLeft = 0.0f, gainRight = 0.0f;
    uint32_t rampLeft = 0;

    // After a stop or a jump, the old playback fades out from where it was.
    bool tailActive = false;
    bool tailLooping = false;
    uint64_t tailPosition = 0;
    float tailLeft = 0.0f, tailRight = 0.0f;
    uint32_t tailFrames = 0;

    Event* notify = nullptr;
    bool notifyPending = false;
    bool locked = false;
};

class SoundMixer
{
  public:
    explicit SoundMixer(const WaveFormat& outputFormat);

    WaveFormat GetOutputFormat();
    void SetOutputFormat(const WaveFormat& output);

    // Mixes `frames` frames in the output format into `out`. Takes only the
    // mixing lock; returns true when a buffer with a notification ended.
    bool Mix(void* out, uint32_t frames);
    // Sizes the mixing block ahead, so that the audio callback never allocates.
    void Reserve(uint32_t frames);

    // Signals the events of buffers that ended during mixing.
    void DispatchNotifications();

    // Creates a buffer; the device gives the primary buffer's format setter.
    int32_t CreateBuffer(const SoundBufferDesc& desc, SoundBuffer** buffer,
                         const std::shared_ptr<SoundMixer>& self);

    // Set by the SDL device: reopens the output in a new format.
    std::function<int32_t(const WaveFormat&)> reopenOutput;

    int GetVoiceCount();
    int GetPlayingCount();

    std::mutex lock;       // voices and the output format; the audio callback takes it
    std::mutex notifyLock; // held while events are signalled, so buffers outlive their signals
    std::vector<SoundVoice*> voices;

  private:
    WaveFormat output;
    std::vector<float> scratch;
};

// The caps and speaker layout both mixing devices report.
int32_t GetMixerCaps(SoundCaps* caps);
int32_t GetMixerSpeakerConfig(uint32_t* config);

// Gains of a volume in hundredths of a decibel and a pan (both clamped).
void SoundGains(int32_t volume, int32_t pan, float* left, float* right);

} // namespace platform

#pragma once
// A Sound is one sound file decoded whole into one to three static buffers
// (copies, so that it can sound several times at once), or a sequence of up
// to three part files played one after another in random order, chained by
// stop notifications on the resource system's event-wait thread. Callers only
// hold SoundInstance handles.

#include "common/CriticalSection.h"
#include "common/ResourceSystem.h"
#include "platform/sound/SoundDevice.h"

#include <cstdint>

class Sound;
class SoundDecoder;
class SoundManager;

// Starts a sequence sound's next part when a part buffer stops.
class SoundSequenceHandler : public SoundNotifyHandler
{
  public:
    explicit SoundSequenceHandler(Sound* served) : sound(served) {}
    ~SoundSequenceHandler() override;
    void OnSignal() override;

  private:
    Sound* sound;
};

// A play handle owned by its caller, who ends it with Destroy.
class SoundInstance
{
  public:
    static constexpr uint32_t kLoop = 0x01;

    explicit SoundInstance(Sound* played) : sound(played) {}
    virtual ~SoundInstance() = default;

    bool Play(int extra = 0);
    bool Stop();                  // true
    void Destroy();               // stops, then deletes the handle
    void SetLoop(bool loop);      // takes effect at the next play
    void SetVolume(float volume); // 0..1
    void SetPan(float pan);       // -1 left .. 1 right
    void SetFrequency(float factor);
    void SetRandomOrder(bool random);
    bool IsPlaying();

    Sound* GetSound() const { return sound; }
    platform::SoundBuffer* GetBuffer() const { return buffer; }
    uint32_t GetFlags() const { return flags; }
    float GetVolume() const { return volume; }
    float GetPan() const { return pan; }
    float GetFrequency() const { return frequency; }

  private:
    friend class Sound;
    Sound* sound;
    platform::SoundBuffer* buffer = nullptr;
    uint32_t flags = 0;
    float volume = 1.0f;
    float frequency = 1.0f;
    float pan = 0.0f;
};

class Sound
{
  public:
    static constexpr int kMaxCopies = 3;

    // A plain sound of one file with 1 to 3 copies.
    Sound(SoundManager* owner, ResourceFile* file, int copies, bool music);
    // A sequence sound of up to three parts (music).
    Sound(SoundManager* owner, ResourceFile* part1, ResourceFile* part2, ResourceFile* part3);
    virtual ~Sound();
    Sound(const Sound&) = delete;
    Sound& operator=(const Sound&) = delete;

    // (Re)loads the buffers from the part files.
    void Create();
    void ReleaseBuffers();

    void Bind(SoundInstance* instance);
    void Unbind(SoundInstance* instance);
    bool PlayBuffer(platform::SoundBuffer* buffer, float volume, float frequency, float pan, int extra,
                    uint32_t flags);
    bool StopBuffer(platform::SoundBuffer* buffer);
    // Runs on the event-wait thread when a part buffer stops.
    void PlayNextPart();
    bool IsBufferPlaying(platform::SoundBuffer* buffer);

    void SetBufferVolume(platform::SoundBuffer* buffer, float volume);
    void SetBufferPan(platform::SoundBuffer* buffer, float pan);
    void SetBufferFrequency(platform::SoundBuffer* buffer, float factor);
    void RefreshVolume();

    // Hundredths of a decibel for a 0..1 volume under the class volume and mute.
    int32_t ToDirectSoundVolume(float volume) const;
    static int32_t ToDirectSoundPan(float pan);

    bool IsSequence() const { return sequence; }
    bool IsMusic() const { return music; }
    int GetCopies() const { return copies; }
    ResourceFile* GetPartFile(int part) const; // 1 to 3
    bool UsesFile(const ResourceFile* file) const;
    platform::SoundBuffer* GetBuffer(int copy) const; // 1 to 3, null when absent
    int GetNextCopy() const { return nextCopy; }
    SoundInstance* GetBoundInstance(int copy) const; // 1 to 3
    SoundSequenceHandler* GetSequenceHandler() const { return handler; }

  private:
    // Decodes `file` into `count` buffers at `targets`.
    void Load(ResourceFile* file, int count, platform::SoundBuffer** targets);
    platform::SoundBuffer* FillBuffer(SoundDecoder& decoder);
    bool SetStopNotification(platform::SoundBuffer* buffer, platform::Event* event);
    void RestoreIfLost(platform::SoundBuffer* buffer, uint32_t status);
    int PartOf(platform::SoundBuffer* buffer) const;
    void Check(int32_t result, int line) const;
    // Applies `apply` to `buffer` and, for a sequence, to its other parts,
    // then keeps `value` in `*saved` for the parts still to come.
    template <typename Apply>
    void ApplyToParts(platform::SoundBuffer* buffer, float* saved, float value, Apply apply);

    ResourceFile* parts[3] = {nullptr, nullptr, nullptr};
    float lastVolume = 1.0f;
    bool sequence = false;
    bool playing = false;
    // Saved play parameters of a sequence sound.
    uint32_t savedFlags = 0;
    float savedVolume = 1.0f;
    float savedFrequency = 1.0f;
    float savedPan = 0.0f;
    int savedExtra = 0;
    SoundSequenceHandler* handler = nullptr;
    mutable CriticalSection lock;
    uint32_t createFlags = 0;
    int sampleRate = 0;
    bool music = false;
    int copies = 1;
    platform::SoundBuffer* buffers[3] = {nullptr, nullptr, nullptr};
    int nextCopy = 1;
    SoundInstance* bound[3] = {nullptr, nullptr, nullptr};
    SoundManager* manager = nullptr;
};

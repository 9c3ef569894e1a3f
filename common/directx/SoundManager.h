#pragma once
// The sound manager: the sound device and its output format, the mute switch,
// the two class volumes (sound effects and music) and the cache of sounds by
// name. Without a device the game runs silent.

#include "common/CriticalSection.h"
#include "common/HashMap.h"
#include "common/String.h"
#include "common/directx/Sound.h"
#include "platform/sound/SoundDevice.h"

#include <memory>

class ResourceSystem;
class ResourceFile;

class SoundManager
{
  public:
    // The default output device.
    SoundManager(void* window, ResourceSystem* resourceSystem);
    // A given device (tests pass the null device); a null device means silence.
    SoundManager(void* window, ResourceSystem* resourceSystem, std::unique_ptr<platform::SoundDevice> soundDevice);
    virtual ~SoundManager();
    SoundManager(const SoundManager&) = delete;
    SoundManager& operator=(const SoundManager&) = delete;

    bool GetPrimaryFormat();
    bool SetPrimaryFormat(int channels, int rate, int bits);

    // A new secondary buffer, or null (no device, or the device refused).
    platform::SoundBuffer* CreateBuffer(const platform::WaveFormat& format, uint32_t bytes, uint32_t flags);

    // New handles owned by the caller. The key of GetSound is the name without
    // a final ".ogg" (any case); that of GetSequenceSound is part 1's name.
    SoundInstance* GetSound(const String& name, int copies = 1, bool music = false);
    SoundInstance* GetSequenceSound(const String& part1, const String& part2, const String& part3);

    void SetMute(bool mute);
    // Settings are clamped to 0..1; the class volume is log10(v) + 1, at least 0.
    void SetSoundVolume(float volume);
    void SetMusicVolume(float volume);
    void SetSound2DPanRate(float rate) { pan2DRate = rate; }
    void SetSound3DPanRate(float rate) { pan3DRate = rate; }
    float GetSound2DPanRate() const { return pan2DRate; }
    float GetSound3DPanRate() const { return pan3DRate; }

    int GetSampleRate() const { return sampleRate; }
    int GetChannels() const { return channels; }
    int GetBitsPerSample() const { return bitsPerSample; }
    int GetBlockAlign() const { return blockAlign; }
    bool IsMuted() const { return muted; }
    float GetSoundVolume() const { return soundVolume; }
    float GetMusicVolume() const { return musicVolume; }
    bool HasDevice() const { return device != nullptr; }
    platform::SoundDevice* GetDevice() const { return device.get(); }
    ResourceSystem* GetResourceSystem() const { return resources; }

    // Hot reload: every cached sound that uses the file loads again.
    void ReloadSoundsOfFile(ResourceFile* file);
    // The full path of every cached sound's first part file, mapped to that file.
    void ListSoundFiles(HashMap<String, ResourceFile*>& files);
    // The cached sound of a key, or null.
    Sound* FindSound(const String& key) const;
    int GetSoundCount() const { return cache.GetCount(); }

  private:
    void Start(void* window);
    // Opens the primary buffer, sets `wanted` when given, and keeps the format
    // that took effect. The result is that of the set, or else of the read.
    bool UsePrimary(const platform::WaveFormat* wanted);
    void RefreshClass(bool musicClass);
    static float ClassVolume(float setting);

    ResourceSystem* resources = nullptr;
    std::unique_ptr<platform::SoundDevice> device;
    platform::SoundCaps caps{};
    uint32_t speakerConfig = 0;
    int channels = 0;
    int sampleRate = 0;
    int bitsPerSample = 0;
    int blockAlign = 0;
    bool muted = false;
    float soundVolume = 1.0f;
    float musicVolume = 1.0f;
    float pan2DRate = 1.0f;
    float pan3DRate = 1.0f;
    HashMap<String, Sound*> cache{17};
    CriticalSection lock;
};

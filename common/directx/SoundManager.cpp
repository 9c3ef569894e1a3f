/*
 * Keeps the sound device and a cache of Sound objects by name, and wraps a cached Sound in a new
 * SoundInstance for each request. Construction prepares the device and records the primary
 * buffer's format. A request looks its key up under the lock and opens resource files only on a
 * miss. Mute and the class volumes are stored first, and then the cached sounds are told to
 * refresh, so that order has to be kept. Without a device the set-up is skipped and CreateBuffer
 * returns null.
 */
#include "common/directx/SoundManager.h"

#include "common/Errors.h"
#include "common/ResourceSystem.h"

#include <cmath>

namespace
{

const char* const kSource = "SoundManager";

} // namespace

SoundManager::SoundManager(void* window, ResourceSystem* resourceSystem)
    : resources(resourceSystem), device(platform::CreateSoundDevice())
{
    Start(window);
}

SoundManager::SoundManager(void* window, ResourceSystem* resourceSystem,
                           std::unique_ptr<platform::SoundDevice> soundDevice)
    : resources(resourceSystem), device(std::move(soundDevice))
{
    Start(window);
}

// A device that fails the cooperative level, the caps or the speaker query is fatal. The results
// of the two primary format calls are not looked at, so a device that refuses the format still
// starts.
void SoundManager::Start(void* window)
{
    if (device)
    {
        int32_t r = device->SetCooperativeLevel(window, platform::kSoundCoopPriority);
        if (platform::SoundFailed(r))
            RaiseFatalError(String(platform::SoundErrorName(r)), kSource, __LINE__);
        caps = platform::SoundCaps{};
        caps.size = sizeof(platform::SoundCaps);
        r = device->GetCaps(&caps);
        if (platform::SoundFailed(r))
            RaiseFatalError(String(platform::SoundErrorName(r)), kSource, __LINE__);
        r = device->GetSpeakerConfig(&speakerConfig);
        if (platform::SoundFailed(r))
            RaiseFatalError(String(platform::SoundErrorName(r)), kSource, __LINE__);
        // The read comes first so that the format fields already hold the device's own values if
        // the set below cannot open the primary buffer.
        GetPrimaryFormat();
        SetPrimaryFormat(2, 44100, 16);
    }
    muted = false;
    soundVolume = musicVolume = 1.0f;
    pan2DRate = pan3DRate = 1.0f;
}

// The cache holds raw pointers, so the sounds are deleted by hand. They go before the device,
// because the buffers made by CreateBuffer come from it.
SoundManager::~SoundManager()
{
    for (auto p = cache.GetFirst(); p != nullptr; cache.GetNext(p))
        delete *cache.GetValue(p);
    cache.Clear();
    device.reset();
}

bool SoundManager::GetPrimaryFormat()
{
    return UsePrimary(nullptr);
}

bool SoundManager::SetPrimaryFormat(int ch, int rate, int bits)
{
    platform::WaveFormat f = platform::MakePcmFormat(static_cast<uint16_t>(ch), static_cast<uint32_t>(rate),
                                                     static_cast<uint16_t>(bits));
    return UsePrimary(&f);
}

// The primary buffer lives for this call alone. After a set, even a failed one, the format is read
// back, so the fields hold what the device reports and not what was asked: if 44100 is requested
// and the device settles on 22050, sampleRate becomes 22050.
bool SoundManager::UsePrimary(const platform::WaveFormat* wanted)
{
    if (!device)
        return false;
    platform::SoundBufferDesc desc;
    desc.flags = platform::kBufferPrimary;
    platform::SoundBuffer* created = nullptr;
    if (platform::SoundFailed(device->CreateSoundBuffer(desc, &created)) || !created)
        return false;
    std::unique_ptr<platform::SoundBuffer> primary(created);
    bool setOk = wanted && !platform::SoundFailed(primary->SetFormat(*wanted));
    // Keep what took effect.
    platform::WaveFormat now;
    bool readOk = !platform::SoundFailed(primary->GetFormat(&now));
    if (readOk)
    {
        channels = now.channels;
        sampleRate = static_cast<int>(now.samplesPerSec);
        bitsPerSample = now.bitsPerSample;
        blockAlign = now.blockAlign;
    }
    return wanted ? setOk : readOk;
}

// The caller takes ownership of the buffer, as UsePrimary does with its own. The descriptor points
// at `format`, which must therefore live through the create call.
platform::SoundBuffer* SoundManager::CreateBuffer(const platform::WaveFormat& format, uint32_t bytes,
                                                  uint32_t flags)
{
    if (!device)
        return nullptr;
    platform::SoundBufferDesc desc;
    desc.flags = flags;
    desc.bufferBytes = bytes;
    desc.format = &format;
    platform::SoundBuffer* buffer = nullptr;
    if (platform::SoundFailed(device->CreateSoundBuffer(desc, &buffer)))
        return nullptr;
    return buffer;
}

// `copies` and `music` count only when the key is first loaded; a later request gets the cached
// Sound as it is. The lock is held through the load, so two threads cannot load one key twice.
SoundInstance* SoundManager::GetSound(const String& name, int copies, bool music)
{
    Sound* sound = nullptr;
    {
        CriticalSectionLock guard(lock);
        String key = name;
        // "Step.ogg" is cut from 8 characters to 4, so it shares the entry "Step". The resource is
        // opened by the cut name as well.
        if (key.EndsWithNoCase(".ogg"))
            key = String(name.c_str(), name.GetLength() - 4);
        if (!cache.Lookup(key, sound) || !sound)
        {
            ResourceFile* file = resources ? resources->OpenResource(ResSnd, key) : nullptr;
            if (!file)
                RaiseLoadError(String("Sound1"), key);
            sound = new Sound(this, file, copies, music);
            cache.Set(key, sound);
        }
    }
    return new SoundInstance(sound);
}

// Part 1 alone is the key, in the same cache that GetSound uses, so whichever call loads a name
// first decides what later calls get.
SoundInstance* SoundManager::GetSequenceSound(const String& part1, const String& part2, const String& part3)
{
    Sound* sound = nullptr;
    {
        CriticalSectionLock guard(lock);
        if (!cache.Lookup(part1, sound) || !sound)
        {
            // An empty part name means the part is absent.
            auto open = [this](const String& name) -> ResourceFile*
            { return resources && !name.IsEmpty() ? resources->OpenResource(ResSnd, name) : nullptr; };
            ResourceFile* f1 = open(part1);
            if (!f1)
                RaiseLoadError(String("Sound3"), part1);
            // Parts 2 and 3 are optional: one that is absent or cannot be opened reaches the Sound
            // as null.
            ResourceFile* f2 = open(part2);
            ResourceFile* f3 = open(part3);
            sound = new Sound(this, f1, f2, f3);
            cache.Set(part1, sound);
        }
    }
    return new SoundInstance(sound);
}

void SoundManager::SetMute(bool mute)
{
    muted = mute;
    for (auto p = cache.GetFirst(); p != nullptr; cache.GetNext(p))
        (*cache.GetValue(p))->RefreshVolume();
}

// The curve is logarithmic: 1 gives 1, 0.5 gives about 0.70, 0.1 gives 0, and lower settings would
// turn negative and are raised to 0.
float SoundManager::ClassVolume(float setting)
{
    // Preference values outside 0..1 are clamped rather than passed on.
    if (!(setting > 0.0f))
        return 0.0f;
    if (setting > 1.0f)
        setting = 1.0f;
    float c = std::log10(setting) + 1.0f;
    return c < 0.0f ? 0.0f : c;
}

void SoundManager::RefreshClass(bool musicClass)
{
    for (auto p = cache.GetFirst(); p != nullptr; cache.GetNext(p))
    {
        Sound* sound = *cache.GetValue(p);
        if (sound->IsMusic() == musicClass)
            sound->RefreshVolume();
    }
}

void SoundManager::SetSoundVolume(float volume)
{
    soundVolume = ClassVolume(volume);
    RefreshClass(false);
}

void SoundManager::SetMusicVolume(float volume)
{
    musicVolume = ClassVolume(volume);
    RefreshClass(true);
}

// Create runs again on the existing object, so the cache entry and the pointers given to instances
// stay the same.
void SoundManager::ReloadSoundsOfFile(ResourceFile* file)
{
    for (auto p = cache.GetFirst(); p != nullptr; cache.GetNext(p))
    {
        Sound* sound = *cache.GetValue(p);
        if (sound->UsesFile(file))
            sound->Create();
    }
}

// Adds to the caller's map without clearing it first.
void SoundManager::ListSoundFiles(HashMap<String, ResourceFile*>& files)
{
    for (auto p = cache.GetFirst(); p != nullptr; cache.GetNext(p))
    {
        ResourceFile* file = (*cache.GetValue(p))->GetPartFile(1);
        if (file)
            files.Set(file->GetPath(), file);
    }
}

// Expects the key as GetSound stores it; no ".ogg" is cut here.
Sound* SoundManager::FindSound(const String& key) const
{
    Sound* sound = nullptr;
    cache.Lookup(key, sound);
    return sound;
}

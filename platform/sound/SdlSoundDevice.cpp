// The sound device over SDL2's audio output: the mixer runs in the audio
// callback; a small thread signals the stop notifications of buffers that
// played to their end, so that the callback never wakes program code itself.

#include "platform/sound/SoundMixer.h"
#include "platform/system/Thread.h"

#include <SDL.h>
#include <atomic>
#include <cerrno>
#include <semaphore.h>

namespace platform
{

namespace
{

// Joins SDL's audio callback, which mixes, with a notifier thread that sleeps on the wake
// semaphore. The mixer is held by shared pointer because it is also handed over when buffers are
// created.
class SdlSoundDevice : public SoundDevice
{
  public:
    SdlSoundDevice() : mixer(std::make_shared<SoundMixer>(MakePcmFormat(2, 44100, 16))) {}

    // The order matters. Closing the device first ends the callback, which uses the mixer and
    // posts wake; then the thread is woken to see quit and joined; only then can the semaphore go.
    // The flags let this run after a Start() that failed partway.
    ~SdlSoundDevice() override
    {
        if (device != 0)
            SDL_CloseAudioDevice(device);
        if (notifierStarted)
        {
            quit = true;
            sem_post(&wake);
            notifier.Join();
        }
        if (semaphoreReady)
            sem_destroy(&wake);
        // The function captures this, and the shared mixer may outlive the device.
        mixer->reopenOutput = nullptr;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    bool Start()
    {
        if (sem_init(&wake, 0, 0) != 0)
            return false;
        semaphoreReady = true;
        if (!Open(MakePcmFormat(2, 44100, 16)))
            return false;
        notifierStarted = notifier.Start(
            [this]
            {
                for (;;)
                {
                    // A signal can interrupt the wait; that is not a wake-up, so it waits again.
                    while (sem_wait(&wake) != 0 && errno == EINTR)
                    {
                    }
                    // The destructor sets quit before posting, so the thread sees it on that
                    // wake-up and leaves without dispatching.
                    if (quit)
                        return;
                    mixer->DispatchNotifications();
                }
            });
        if (!notifierStarted)
            return false;
        mixer->reopenOutput = [this](const WaveFormat& f) { return Reopen(f); };
        return true;
    }

    int32_t SetCooperativeLevel(void*, uint32_t) override { return kSoundOk; }

    int32_t GetCaps(SoundCaps* caps) override { return GetMixerCaps(caps); }
    int32_t GetSpeakerConfig(uint32_t* config) override { return GetMixerSpeakerConfig(config); }

    int32_t CreateSoundBuffer(const SoundBufferDesc& desc, SoundBuffer** buffer) override
    {
        return mixer->CreateBuffer(desc, buffer, mixer);
    }

  private:
    // SDL gives the length in bytes: 2048 bytes of 16-bit stereo are 512 frames. Posting a
    // semaphore does not block, so the callback can do it without delaying the audio.
    static void SDLCALL Callback(void* user, Uint8* stream, int len)
    {
        auto* self = static_cast<SdlSoundDevice*>(user);
        uint32_t frames = static_cast<uint32_t>(len) / self->blockAlign;
        if (self->mixer->Mix(stream, frames))
            sem_post(&self->wake);
    }

    // SDL opens a device paused, so the mixer's format and blockAlign are in place before the
    // callback first runs. On failure the mixer and the fields stay unchanged.
    bool Open(const WaveFormat& f)
    {
        SDL_AudioSpec want{};
        want.freq = static_cast<int>(f.samplesPerSec);
        want.format = f.bitsPerSample == 8 ? AUDIO_U8 : AUDIO_S16SYS;
        want.channels = static_cast<Uint8>(f.channels);
        want.samples = 512;
        want.callback = &SdlSoundDevice::Callback;
        want.userdata = this;
        SDL_AudioSpec have{};
        // No changes allowed: SDL converts to whatever the hardware takes.
        SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (id == 0)
            return false;
        mixer->SetOutputFormat(f);
        // Twice the buffer size SDL reports, 1024 for 512, or 4096 when it reports none.
        mixer->Reserve(have.samples > 0 ? have.samples * 2u : 4096u);
        blockAlign = f.blockAlign;
        device = id;
        SDL_PauseAudioDevice(device, 0);
        return true;
    }

    // An unchanged format keeps the device running. Otherwise the device is closed first, because
    // Open() changes values that a running callback reads. If the new format is refused, the old
    // one is opened again and the caller gets an error.
    int32_t Reopen(const WaveFormat& f)
    {
        WaveFormat old = mixer->GetOutputFormat();
        if (old.channels == f.channels && old.samplesPerSec == f.samplesPerSec &&
            old.bitsPerSample == f.bitsPerSample)
            return kSoundOk;
        if (device != 0)
            SDL_CloseAudioDevice(device); // waits for a running callback
        device = 0;
        if (Open(f))
            return kSoundOk;
        Open(old);
        return kSoundErrBadFormat;
    }

    std::shared_ptr<SoundMixer> mixer;
    SDL_AudioDeviceID device = 0;
    // Bytes per frame, the divisor in Callback(); 4 matches 16-bit stereo.
    uint32_t blockAlign = 4;
    sem_t wake{};
    bool semaphoreReady = false;
    bool notifierStarted = false;
    std::atomic<bool> quit{false};
    Thread notifier;
};

} // namespace

// From the moment the object exists, its destructor balances SDL_InitSubSystem, also when Start()
// fails.
std::unique_ptr<SoundDevice> CreateSoundDevice()
{
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return nullptr;
    auto device = std::make_unique<SdlSoundDevice>();
    if (!device->Start())
        return nullptr; // the destructor closes what was opened
    return device;
}

} // namespace platform

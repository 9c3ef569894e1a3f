/*
 * Turns sound files into filled device buffers and plays them on behalf of handles. Constructing a
 * sound loads its buffers at once; a handle claims one of them when it plays, may lose it to
 * another handle, and gives it back when stopped. A plain sound hands out its copies in turn,
 * while a sequence keeps its handle on the first buffer and lets the stop event of a finished part
 * start the next one. Sequence state is shared between the calling thread and the event-wait
 * thread, which is why the sound's lock guards it.
 */
#include "common/directx/Sound.h"

#include "common/Errors.h"
#include "common/Random.h"
#include "common/directx/SoundDecoders.h"
#include "common/directx/SoundManager.h"
#include "platform/system/Clock.h"

#include <cstdlib>
#include <cstring>
#include <memory>

namespace
{

const char* const kSource = "Sound";

// Holds a sound's lock only for sequence sounds (plain sounds stay on the GUI thread).
class SequenceLock
{
  public:
    SequenceLock(CriticalSection& soundLock, bool sequence) : section(sequence ? &soundLock : nullptr)
    {
        if (section)
            section->Enter();
    }
    ~SequenceLock()
    {
        if (section)
            section->Leave();
    }
    // A copy would leave the section a second time when it is destroyed.
    SequenceLock(const SequenceLock&) = delete;
    SequenceLock& operator=(const SequenceLock&) = delete;

  private:
    // Null for a plain sound, which turns both entering and leaving into no-ops.
    CriticalSection* section;
};

} // namespace

// ---------------------------------------------------------------- handler

SoundSequenceHandler::~SoundSequenceHandler()
{
    // Unregisters before the object goes, so that the wait thread cannot signal a deleted handler.
    if (ResourceSystem* resources = GetOwner())
        resources->UnregisterWaitHandler(this);
}

void SoundSequenceHandler::OnSignal()
{
    if (sound)
        sound->PlayNextPart();
}

// ---------------------------------------------------------------- instance

bool SoundInstance::Play(int extra)
{
    // A handle that lost its buffer, or never had one, claims one here. If the sound has no buffer
    // to give, the pointer stays null and PlayBuffer returns false.
    if (!buffer)
        sound->Bind(this);
    return sound->PlayBuffer(buffer, volume, frequency, pan, extra, flags);
}

bool SoundInstance::Stop()
{
    // The buffer is stopped before Unbind nulls the pointer to it. The next Play binds afresh and
    // may get another copy.
    if (buffer)
        sound->StopBuffer(buffer);
    sound->Unbind(this);
    return true;
}

// Stopping first takes the handle out of the sound's bound table, which would otherwise keep a
// pointer to deleted memory. The handle must have been made with new and must not be touched after
// this call.
void SoundInstance::Destroy()
{
    Stop();
    delete this;
}

void SoundInstance::SetLoop(bool loop)
{
    if (loop)
        flags |= kLoop;
    else
        flags &= ~kLoop;
}

void SoundInstance::SetVolume(float v)
{
    // Written as a negated comparison so that a NaN, which fails every ordered comparison, also
    // becomes 0.
    if (!(v >= 0.0f))
        v = 0.0f;
    if (v > 1.0f)
        v = 1.0f;
    // Kept even without a buffer, so a volume set before the first Play is used when the sound
    // starts.
    volume = v;
    if (buffer)
        sound->SetBufferVolume(buffer, v);
}

void SoundInstance::SetPan(float p)
{
    pan = p;
    if (buffer)
        sound->SetBufferPan(buffer, p);
}

void SoundInstance::SetFrequency(float factor)
{
    frequency = factor;
    if (buffer)
        sound->SetBufferFrequency(buffer, factor);
}

void SoundInstance::SetRandomOrder(bool)
{
    // Sequence parts are always chosen at random.
}

bool SoundInstance::IsPlaying()
{
    // A handle whose buffer was taken over by another handle counts as not playing.
    if (!buffer)
        return false;
    return sound->IsBufferPlaying(buffer);
}

// ---------------------------------------------------------------- sound

Sound::Sound(SoundManager* owner, ResourceFile* file, int copyCount, bool musicClass)
    : music(musicClass), manager(owner)
{
    parts[0] = file;
    // Clamped to the size of the buffer table: 0 becomes 1 and 5 becomes 3.
    copies = copyCount <= 0 ? 1 : (copyCount > kMaxCopies ? kMaxCopies : copyCount);
    // Frequency control is included so that a frequency change is never refused.
    createFlags = platform::kBufferLocDefer | platform::kBufferCtrlVolume | platform::kBufferCtrlPan |
                  platform::kBufferCtrlFrequency;
    Create();
}

Sound::Sound(SoundManager* owner, ResourceFile* part1, ResourceFile* part2, ResourceFile* part3)
    : sequence(true), music(true), manager(owner)
{
    parts[0] = part1;
    parts[1] = part2;
    parts[2] = part3;
    copies = 1;
    // Position notification is added for sequences because the chaining depends on an event being
    // set when a part stops.
    createFlags = platform::kBufferLocDefer | platform::kBufferCtrlVolume | platform::kBufferCtrlPan |
                  platform::kBufferCtrlFrequency | platform::kBufferCtrlPositionNotify;
    Create();
}

Sound::~Sound()
{
    ReleaseBuffers();
}

// `line` is the caller's __LINE__, so the error names the device call that failed.
void Sound::Check(int32_t result, int line) const
{
    if (platform::SoundFailed(result))
        RaiseFatalError(String(platform::SoundErrorName(result)), kSource, line);
}

ResourceFile* Sound::GetPartFile(int part) const
{
    return part >= 1 && part <= 3 ? parts[part - 1] : nullptr;
}

bool Sound::UsesFile(const ResourceFile* file) const
{
    return file && (parts[0] == file || parts[1] == file || parts[2] == file);
}

platform::SoundBuffer* Sound::GetBuffer(int copy) const
{
    return copy >= 1 && copy <= 3 ? buffers[copy - 1] : nullptr;
}

SoundInstance* Sound::GetBoundInstance(int copy) const
{
    return copy >= 1 && copy <= 3 ? bound[copy - 1] : nullptr;
}

// Gives the 1-based part number of a buffer. An unknown or null buffer counts as part 1, so the
// result minus 1 is a valid index into the tables.
int Sound::PartOf(platform::SoundBuffer* buffer) const
{
    for (int i = 0; i < 3; ++i)
        if (buffer && buffers[i] == buffer)
            return i + 1;
    return 1;
}

void Sound::ReleaseBuffers()
{
    // Unbinding stops the bound buffers and nulls the handles' pointers, so that no handle keeps a
    // buffer deleted below. The handles themselves survive and bind again at their next Play.
    for (int i = 0; i < 3; ++i)
        if (bound[i])
            Unbind(bound[i]);
    {
        CriticalSectionLock guard(lock);
        // Cleared under the lock, so a stop signal already on its way finds nothing to continue.
        playing = false;
        for (platform::SoundBuffer* b : buffers)
            if (b)
                b->Stop();
    }
    // The device lets go of the handler's event before the handler goes. The
    // handler is deleted without the lock held: unregistering waits for a
    // running call, which takes the lock.
    for (platform::SoundBuffer* b : buffers)
        if (b && b->HasNotify())
            b->SetNotificationPositions(0, nullptr);
    delete handler;
    handler = nullptr;
    for (platform::SoundBuffer*& b : buffers)
    {
        delete b;
        b = nullptr;
    }
    nextCopy = 1;
}

void Sound::Create()
{
    // Releasing first means that a repeated call reloads the same files; handles lose their
    // buffers and claim new ones when next played.
    ReleaseBuffers();
    sampleRate = manager ? manager->GetSampleRate() : 0;
    if (!parts[0])
        return;
    if (!sequence)
    {
        Load(parts[0], copies, buffers);
        return;
    }
    // Part i lands in buffer i. A missing part leaves a null entry, which is why the loops over
    // the buffers test each pointer.
    for (int i = 0; i < 3; ++i)
        if (parts[i])
            Load(parts[i], 1, &buffers[i]);
    handler = new SoundSequenceHandler(this);
    ResourceSystem* resources = manager ? manager->GetResourceSystem() : nullptr;
    // The stop events are attached only after the resource system has accepted the handler, since
    // PlayNextPart is reached through its signal alone.
    if (resources && resources->RegisterWaitHandler(handler) && handler->GetEvent())
    {
        for (platform::SoundBuffer* b : buffers)
            if (b)
                SetStopNotification(b, handler->GetEvent());
    }
}

void Sound::Load(ResourceFile* file, int count, platform::SoundBuffer** targets)
{
    // A file that does not open has size 0 and stays silent.
    bool opened = file->OpenRead();
    int size = opened ? file->GetSize() : 0;
    if (size < 0)
        size = 0;
    // At least one byte is requested, because malloc(0) may return null and would then look like a
    // lack of memory.
    auto* data = static_cast<uint8_t*>(std::malloc(size > 0 ? static_cast<size_t>(size) : 1));
    if (!data)
    {
        file->Close();
        RaiseFatalError(String("DSERR_OUTOFMEMORY"), kSource, __LINE__);
    }
    int got = size > 0 ? file->ReadBytes(data, size) : 0;
    // The relative path names the file in messages.
    String path = file->GetPath();
    String relative = path;
    ResourceSystem* resources = manager ? manager->GetResourceSystem() : nullptr;
    if (resources && !resources->GetRootFolder().IsEmpty() && path.StartsWith(resources->GetRootFolder()))
        relative = String(path.c_str() + resources->GetRootFolder().GetLength());
    // The memory and the file are given back before the error is raised, in case that call does
    // not return.
    if (got < size)
    {
        std::free(data);
        file->Close();
        RaiseLoadError(String("Sound2"), relative);
    }

    // A slice's path is its pack's: the entry's own name (or its bytes) tell the format.
    std::unique_ptr<SoundDecoder> decoder = MakeSoundDecoder(file->GetName().c_str(), data, uint32_t(size));
    if (decoder->OpenMemory(data, static_cast<uint32_t>(size)))
    {
        decoder->Reset();
        // A file that decodes to nothing leaves its targets null, and PlayBuffer returns false for
        // them.
        if (decoder->GetSize() != 0)
        {
            if (!platform::IsPlayableFormat(*decoder->GetFormat()))
                AppendErrorLog(String("Unplayable sound format in file: ") + relative);
            else
            {
                for (int i = 0; i < count; ++i)
                {
                    // Each further copy is decoded again from the start, since filling the
                    // previous one used up the data.
                    if (i > 0)
                        decoder->Reset();
                    targets[i] = FillBuffer(*decoder);
                }
            }
        }
    }
    else if (size > 0)
        AppendErrorLog(String("Can't decode sound file: ") + relative);
    // The decoder reads straight from `data`, so it has to go before that memory is freed.
    decoder.reset();
    std::free(data);
    file->Close();
}

platform::SoundBuffer* Sound::FillBuffer(SoundDecoder& decoder)
{
    // Without a device the buffer stays null and the sound is silent, with no error raised.
    if (!manager || !manager->HasDevice())
        return nullptr;
    const platform::WaveFormat* format = decoder.GetFormat();
    platform::SoundBuffer* buffer = manager->CreateBuffer(*format, decoder.GetSize(), createFlags);
    if (!buffer)
        return nullptr;
    void* memory = nullptr;
    uint32_t bytes = 0;
    int32_t result = buffer->Lock(&memory, &bytes);
    if (platform::SoundFailed(result))
    {
        // Deleted before Check reports the failure, because nothing else holds this buffer yet.
        delete buffer;
        Check(result, __LINE__);
    }
    // Silence is the middle of the sample range: 128 for unsigned 8-bit samples, 0 for signed
    // 16-bit ones.
    int silence = format->bitsPerSample == 8 ? 128 : 0;
    uint32_t delivered = 0;
    // A count beyond the locked size is treated as nothing delivered, so the subtraction below
    // cannot wrap. With 1000 bytes locked and 600 delivered, the last 400 are filled.
    if (!decoder.Read(memory, bytes, &delivered) || delivered > bytes)
        delivered = 0;
    // A failed or short decode ends in silence.
    std::memset(static_cast<uint8_t*>(memory) + delivered, silence, bytes - delivered);
    Check(buffer->Unlock(memory, bytes), __LINE__);
    return buffer;
}

bool Sound::SetStopNotification(platform::SoundBuffer* buffer, platform::Event* event)
{
    if (!buffer || !buffer->HasNotify())
        return false;
    platform::SoundNotifyPosition position;
    position.offset = platform::kNotifyOffsetStop;
    position.event = event;
    Check(buffer->SetNotificationPositions(1, &position), __LINE__);
    return true;
}

void Sound::Bind(SoundInstance* instance)
{
    int copy = 1;
    if (!sequence && copies > 1)
    {
        // nextCopy holds the copy handed out last. Starting from 1, three loaded copies are given
        // out as 2, 3, 1, 2; a missing buffer sends the turn back to 1.
        if (nextCopy == 1 && buffers[1])
            copy = 2;
        else if (nextCopy == 2 && buffers[2])
            copy = 3;
        else
            copy = 1;
        nextCopy = copy;
    }
    SoundInstance* previous = bound[copy - 1];
    // The handle that held this copy is stopped and loses its buffer, which is how a new play
    // takes over when all copies are in use.
    if (previous && previous != instance)
        Unbind(previous);
    bound[copy - 1] = instance;
    // For a sequence this is the first buffer whichever part is sounding; nextCopy tells which
    // part that is.
    instance->buffer = buffers[copy - 1];
}

void Sound::Unbind(SoundInstance* instance)
{
    if (!instance)
        return;
    // Stopping needs the buffer pointer, so it comes before the pointer is cleared.
    if (instance->buffer && IsBufferPlaying(instance->buffer))
        StopBuffer(instance->buffer);
    instance->buffer = nullptr;
    // Every slot is compared, since a handle does not know its own copy number.
    for (SoundInstance*& b : bound)
        if (b == instance)
            b = nullptr;
}

void Sound::RestoreIfLost(platform::SoundBuffer* buffer, uint32_t status)
{
    if (!(status & platform::kStatusBufferLost))
        return;
    // Tries again every 10 ms while the buffer is still reported lost; any other result, another
    // error included, ends the loop.
    while (buffer->Restore() == platform::kSoundErrBufferLost)
        platform::SleepMs(10);
}

bool Sound::PlayBuffer(platform::SoundBuffer* buffer, float volume, float frequency, float pan, int extra,
                       uint32_t flags)
{
    if (!buffer)
        return false;
    // Kept for RefreshVolume, which recomputes the device level from it.
    lastVolume = volume;
    // Sequence sounds hold the lock throughout, so that the event-wait thread
    // never sees a half-started part.
    SequenceLock guard(lock, sequence);
    if (sequence)
    {
        playing = true;
        // A looping part would never reach its end, so no stop event would start the next one.
        flags &= ~SoundInstance::kLoop;
        // PlayNextPart has no handle to ask, so it starts the following part with these saved
        // values.
        savedVolume = volume;
        savedFrequency = frequency;
        savedPan = pan;
        savedExtra = extra;
        savedFlags = flags;
        // StopBuffer relies on this number to find the part that is sounding.
        nextCopy = PartOf(buffer);
        // One part at a time: another part still sounding is stopped.
        for (platform::SoundBuffer* other : buffers)
        {
            if (!other || other == buffer)
                continue;
            uint32_t status = 0;
            Check(other->GetStatus(&status), __LINE__);
            if (status & platform::kStatusPlaying)
                Check(other->Stop(), __LINE__);
        }
    }
    uint32_t status = 0;
    Check(buffer->GetStatus(&status), __LINE__);
    RestoreIfLost(buffer, status);
    if (status & platform::kStatusPlaying)
        Check(buffer->Stop(), __LINE__);
    // Stopping leaves the play position where it was, so it is set back explicitly to start from
    // the beginning.
    Check(buffer->SetCurrentPosition(0), __LINE__);
    Check(buffer->SetVolume(ToDirectSoundVolume(volume)), __LINE__);
    Check(buffer->SetPan(ToDirectSoundPan(pan)), __LINE__);
    uint32_t playFlags = (flags & SoundInstance::kLoop) ? platform::kPlayLooping : 0;
    // A refused start is tried once more and, unlike the device calls above, raises no error.
    if (platform::SoundFailed(buffer->Play(0xFFFFFFFFu, playFlags)))
        buffer->Play(0xFFFFFFFFu, playFlags);
    return true;
}

void Sound::PlayNextPart()
{
    // The playing state is read under the lock, so a stop on the GUI thread
    // is never followed by a new part.
    CriticalSectionLock guard(lock);
    if (!playing)
        return;
    platform::SoundBuffer* present[3];
    int count = 0;
    for (platform::SoundBuffer* b : buffers)
    {
        if (!b)
            continue;
        uint32_t status = 0;
        Check(b->GetStatus(&status), __LINE__);
        // A part still sounding: this signal came from a stop made while
        // starting it.
        if (status & platform::kStatusPlaying)
            return;
        // The part that has just ended is collected too, so a sequence with a single part repeats
        // it.
        present[count++] = b;
    }
    if (count == 0)
        return;
    int pick = RandomInt(count - 1);
    // PlayBuffer enters the same lock again, so the critical section has to allow nested entry by
    // one thread.
    PlayBuffer(present[pick], savedVolume, savedFrequency, savedPan, savedExtra, savedFlags);
}

bool Sound::StopBuffer(platform::SoundBuffer* buffer)
{
    if (!buffer)
        return false;
    SequenceLock guard(lock, sequence);
    platform::SoundBuffer* target = buffer;
    if (sequence)
    {
        // Cleared before the Stop calls, because stopping sets the same event as a natural end and
        // PlayNextPart must then find nothing to do.
        playing = false;
        // The handle passes the first buffer, but another part may be sounding: with nextCopy at 3
        // the target becomes buffers[2].
        if (buffers[nextCopy - 1])
            target = buffers[nextCopy - 1];
        for (platform::SoundBuffer* other : buffers)
        {
            if (!other || other == target)
                continue;
            Check(other->Stop(), __LINE__);
            Check(other->SetCurrentPosition(0), __LINE__);
        }
    }
    uint32_t status = 0;
    Check(target->GetStatus(&status), __LINE__);
    RestoreIfLost(target, status);
    if (status & platform::kStatusPlaying)
    {
        Check(target->Stop(), __LINE__);
        Check(target->SetCurrentPosition(0), __LINE__);
    }
    return true;
}

bool Sound::IsBufferPlaying(platform::SoundBuffer* buffer)
{
    // A sequence answers from its own state, so the short gap between two parts still counts as
    // playing.
    if (sequence)
    {
        CriticalSectionLock guard(lock);
        return playing;
    }
    uint32_t status = 0;
    Check(buffer->GetStatus(&status), __LINE__);
    return (status & platform::kStatusPlaying) != 0;
}

int32_t Sound::ToDirectSoundVolume(float volume) const
{
    float c = 0.0f;
    // When muted or without a manager the factor stays 0, which gives -10000, the lowest level.
    if (manager && !manager->IsMuted())
        c = music ? manager->GetMusicVolume() : manager->GetSoundVolume();
    // Maps the product linearly onto -10000..0. A volume of 0.5 under a class volume of 0.5 gives
    // 2500 - 10000 = -7500, that is -75 dB.
    return static_cast<int32_t>(10000.0f * (volume * c)) - 10000;
}

int32_t Sound::ToDirectSoundPan(float pan)
{
    return static_cast<int32_t>(10000.0f * pan + 0.5f);
}

template <typename Apply>
void Sound::ApplyToParts(platform::SoundBuffer* buffer, float* saved, float value, Apply apply)
{
    apply(buffer);
    // On a plain sound only this handle's buffer changes; the other copies keep their settings.
    if (!sequence)
        return;
    CriticalSectionLock guard(lock);
    for (int i = 1; i < 3; ++i)
        if (buffers[i] && buffers[i] != buffer)
            apply(buffers[i]);
    *saved = value;
}

void Sound::SetBufferVolume(platform::SoundBuffer* buffer, float volume)
{
    lastVolume = volume;
    int32_t value = ToDirectSoundVolume(volume);
    ApplyToParts(buffer, &savedVolume, volume,
                 [&](platform::SoundBuffer* b) { Check(b->SetVolume(value), __LINE__); });
}

void Sound::SetBufferPan(platform::SoundBuffer* buffer, float pan)
{
    int32_t value = ToDirectSoundPan(pan);
    ApplyToParts(buffer, &savedPan, pan,
                 [&](platform::SoundBuffer* b) { Check(b->SetPan(value), __LINE__); });
}

void Sound::SetBufferFrequency(platform::SoundBuffer* buffer, float factor)
{
    // The factor scales the buffer's own rate, so 1.0 plays every file at its pitch.
    ApplyToParts(buffer, &savedFrequency, factor,
                 [&](platform::SoundBuffer* b)
                 {
                     // The rate is read from each buffer because the parts may differ. At 22050 Hz
                     // a factor of 1.5 sets 33075 Hz; the added 0.5 makes the cast round to the
                     // nearest whole number.
                     platform::WaveFormat f;
                     b->GetFormat(&f);
                     double hz = static_cast<double>(f.samplesPerSec) * factor + 0.5;
                     // Negated so that a NaN also ends at the lowest allowed rate instead of
                     // reaching the cast.
                     if (!(hz >= platform::kFrequencyMin))
                         hz = platform::kFrequencyMin;
                     if (hz > platform::kFrequencyMax)
                         hz = platform::kFrequencyMax;
                     Check(b->SetFrequency(static_cast<uint32_t>(hz)), __LINE__);
                 });
}

void Sound::RefreshVolume()
{
    SequenceLock guard(lock, sequence);
    int32_t value = ToDirectSoundVolume(lastVolume);
    for (platform::SoundBuffer* b : buffers)
    {
        if (!b)
            continue;
        uint32_t status = 0;
        Check(b->GetStatus(&status), __LINE__);
        // Idle buffers are left alone, because PlayBuffer works out their level afresh when they
        // start.
        if (status & platform::kStatusPlaying)
            Check(b->SetVolume(value), __LINE__);
    }
}

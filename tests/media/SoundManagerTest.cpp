// The sound manager, sounds and play handles over the null sound device and a
// resource system rooted in a temporary folder.

#include "common/directx/SoundManager.h"
#include "common/Errors.h"
#include "common/Random.h"
#include "common/ResourceSystem.h"
#include "common/directx/SoundDecoders.h"
#include "platform/sound/SoundDevice.h"
#include "platform/system/Clock.h"
#include "tests/PackFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{

// A 16-bit mono WAV of `frames` frames of one value.
void WriteConstantWav(const fs::path& path, int16_t value, uint32_t frames, uint32_t rate = 44100)
{
    // One channel of 16 bits makes a frame two bytes, so the byte count written below is twice the
    // frame count: 44100 frames give 88200 bytes.
    platform::WaveFormat f = platform::MakePcmFormat(1, rate, 16);
    std::vector<int16_t> pcm(frames, value);
    WaveFile wav;
    // A failed ASSERT here returns from this helper only; the calling SetUp or test carries on
    // without the file.
    ASSERT_TRUE(wav.Open(path.string().c_str(), &f, false));
    uint32_t written = 0;
    ASSERT_TRUE(wav.Write(uint32_t(pcm.size() * 2), pcm.data(), &written));
    ASSERT_TRUE(wav.Close());
}

// Gives each test its own folder of small WAV files, a resource system rooted there and a manager
// on a null device. Tests move playback forward with the device's Step and StepMs and read the
// results from the handles and the device buffers.
class SoundManagerTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        root = fs::path(::testing::TempDir()) /
               ("korvanta_sound_" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // Clears what an earlier run may have left behind, since the folder name depends on the
        // test name alone.
        fs::remove_all(root);
        fs::create_directories(root / "Sounds");
        // Named with their extension, so the WAV reader decodes them.
        WriteConstantWav(root / "Sounds" / "Pop.wav", 10000, 44100);
        // 441000 frames at 44100 Hz last 10 s, against 1 s for Pop.wav.
        WriteConstantWav(root / "Sounds" / "Long.wav", 10000, 441000);
        // The parts differ in length (2000, 3000 and 4000 frames, about 45, 68 and 91 ms). The
        // sequence tests step the device by these counts, so a change here must be made there too.
        WriteConstantWav(root / "Sounds" / "Part1.wav", 1000, 2000);
        WriteConstantWav(root / "Sounds" / "Part2.wav", 2000, 3000);
        WriteConstantWav(root / "Sounds" / "Part3.wav", 3000, 4000);
        // The file exists and starts like a WAV, so loading gets as far as the decoder and fails
        // there, unlike a name with no file.
        std::ofstream(root / "Sounds" / "Bad.wav") << "RIFF this is not a wave file at all";
        resources = std::make_unique<ResourceSystem>(String("ENU"), false, String(root.string().c_str()));
        auto nullDevice = std::make_unique<platform::NullSoundDevice>();
        // The raw pointer is taken before the move, because nullDevice is empty afterwards. It may
        // be used only while the manager that receives the device is alive.
        device = nullDevice.get();
        manager = std::make_unique<SoundManager>(nullptr, resources.get(), std::move(nullDevice));
    }

    void TearDown() override
    {
        // Handles go first, while the manager that gave them out still exists. A test that adds a
        // handle to this list must not destroy it itself.
        for (SoundInstance* i : handles)
            i->Destroy();
        handles.clear();
        manager.reset(); // before the resource system, as the game does
        resources.reset();
        fs::remove_all(root);
    }

    // Keeps the handle in the list that TearDown destroys, so callers can drop the returned
    // pointer. By default the sound has one copy and is not music.
    SoundInstance* Get(const char* name, int copies = 1, bool music = false)
    {
        handles.push_back(manager->GetSound(String(name), copies, music));
        return handles.back();
    }

    static int32_t Volume(platform::SoundBuffer* b)
    {
        // Starts at 1, above the range of -10000 to 0 that the tests expect, so a failed read is
        // not mistaken for full volume.
        int32_t v = 1;
        EXPECT_EQ(b->GetVolume(&v), platform::kSoundOk);
        return v;
    }

    static bool BufferPlaying(platform::SoundBuffer* b)
    {
        // Starts at zero, so a status that could not be read counts as not playing.
        uint32_t status = 0;
        b->GetStatus(&status);
        return (status & platform::kStatusPlaying) != 0;
    }

    // The part (1 to 3) now sounding, 0 for none; waits up to `ms` for one to start.
    static int WaitForPart(Sound* sound, uint32_t ms)
    {
        // Counts sleeps and not clock time, so the real wait can be longer than `ms`. The scan
        // comes before the limit check: with 0 it looks once without sleeping, with 2 it looks
        // three times around two sleeps.
        for (uint32_t waited = 0;; waited += 1)
        {
            // Buffers are numbered from 1, which leaves 0 free to mean none. If several parts
            // sound, the lowest number is returned, so overlap has to be checked separately.
            for (int i = 1; i <= 3; ++i)
                if (sound->GetBuffer(i) && BufferPlaying(sound->GetBuffer(i)))
                    return i;
            if (waited >= ms)
                return 0;
            platform::SleepMs(1);
        }
    }

    fs::path root;
    std::unique_ptr<ResourceSystem> resources;
    // Not owned; the manager holds the device.
    platform::NullSoundDevice* device = nullptr;
    std::unique_ptr<SoundManager> manager;
    // Kept in the order of the requests, which CacheKeysDropOggOnlyForPlainSounds relies on when
    // it picks handles by index.
    std::vector<SoundInstance*> handles;
};

} // namespace

TEST_F(SoundManagerTest, StartsWithThePrimaryFormatAndFullVolumes)
{
    EXPECT_TRUE(manager->HasDevice());
    EXPECT_EQ(manager->GetSampleRate(), 44100);
    EXPECT_EQ(manager->GetChannels(), 2);
    EXPECT_EQ(manager->GetBitsPerSample(), 16);
    // Two channels of 16 bits: 2 * 16 / 8 = 4 bytes a frame.
    EXPECT_EQ(manager->GetBlockAlign(), 4);
    EXPECT_FALSE(manager->IsMuted());
    EXPECT_EQ(manager->GetSoundVolume(), 1.0f);
    EXPECT_EQ(manager->GetMusicVolume(), 1.0f);
    EXPECT_EQ(manager->GetSound2DPanRate(), 1.0f);
    EXPECT_EQ(manager->GetSound3DPanRate(), 1.0f);
}

TEST_F(SoundManagerTest, CacheKeysDropOggOnlyForPlainSounds)
{
    // No file of this name is in the folder. A sound is still created and cached, so the test can
    // look at keys alone.
    SoundInstance* a = Get("Click");
    SoundInstance* b = Get("Click.OGG");
    SoundInstance* c = Get("click");
    EXPECT_EQ(a->GetSound(), b->GetSound());
    EXPECT_NE(a->GetSound(), c->GetSound()); // keys compare with case
    EXPECT_EQ(manager->FindSound(String("Click")), a->GetSound());

    // Three handles are in the list already, so these two become handles[3] and handles[4].
    handles.push_back(manager->GetSequenceSound(String("Theme.ogg"), String(""), String("")));
    handles.push_back(manager->GetSequenceSound(String("Theme"), String(""), String("")));
    EXPECT_NE(handles[3]->GetSound(), handles[4]->GetSound());
    // Five handles share four sounds: "Click" (asked for twice), "click", "Theme.ogg" and "Theme".
    EXPECT_EQ(manager->GetSoundCount(), 4);
    EXPECT_TRUE(handles[3]->GetSound()->IsSequence());
    EXPECT_TRUE(handles[3]->GetSound()->IsMusic());
}

TEST_F(SoundManagerTest, CopiesAreHandedOutInRotation)
{
    // The four requests share one sound with three copies, so there is one handle more than there
    // are buffers.
    SoundInstance* h[4] = {Get("Pop.wav", 3), Get("Pop.wav", 3), Get("Pop.wav", 3), Get("Pop.wav", 3)};
    Sound* sound = h[0]->GetSound();
    ASSERT_NE(sound->GetBuffer(3), nullptr);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(h[i]->Play());
    // The rotation begins at copy 2, goes on to 3 and then wraps to 1. The copy is chosen by the
    // order of the Play calls, not by the handle.
    EXPECT_EQ(h[0]->GetBuffer(), sound->GetBuffer(2));
    EXPECT_EQ(h[1]->GetBuffer(), sound->GetBuffer(3));
    EXPECT_EQ(h[2]->GetBuffer(), sound->GetBuffer(1));
    EXPECT_EQ(device->GetPlayingCount(), 3);
    EXPECT_TRUE(h[0]->IsPlaying() && h[1]->IsPlaying() && h[2]->IsPlaying());
    // The fourth takes copy 2 and ends the first handle's playback.
    EXPECT_TRUE(h[3]->Play());
    EXPECT_EQ(h[3]->GetBuffer(), sound->GetBuffer(2));
    EXPECT_EQ(h[0]->GetBuffer(), nullptr);
    EXPECT_FALSE(h[0]->IsPlaying());
    // The binding is kept on both sides: the copy knows its new handle, and the old handle has
    // lost its buffer. If only one side changed, the first handle could still act on a buffer it
    // no longer owns.
    EXPECT_EQ(sound->GetBoundInstance(2), h[3]);
    // Still three, because the fourth play took over a copy instead of adding a voice.
    EXPECT_EQ(device->GetPlayingCount(), 3);
}

TEST_F(SoundManagerTest, OneCopyMeansTheLatestHandleWins)
{
    SoundInstance* first = Get("Pop.wav");
    SoundInstance* second = Get("Pop.wav");
    first->Play();
    EXPECT_TRUE(first->IsPlaying());
    // Both handles compete for the single buffer, so this play takes it away from the first
    // handle.
    second->Play();
    EXPECT_FALSE(first->IsPlaying());
    EXPECT_TRUE(second->IsPlaying());
    EXPECT_EQ(device->GetPlayingCount(), 1);
    EXPECT_TRUE(second->Stop());
    EXPECT_FALSE(second->IsPlaying());
    EXPECT_EQ(device->GetPlayingCount(), 0);
}

TEST_F(SoundManagerTest, LoopedSoundsRepeatAndPlainOnesEnd)
{
    // Two copies let both handles sound together; with one, the second play would cut off the
    // first.
    SoundInstance* once = Get("Pop.wav", 2);
    SoundInstance* looped = Get("Pop.wav", 2);
    looped->SetLoop(true);
    once->Play();
    looped->Play();
    device->StepMs(1500); // past the 1 s file
    EXPECT_FALSE(once->IsPlaying());
    EXPECT_TRUE(looped->IsPlaying());
    looped->SetLoop(false); // takes effect at the next play
    EXPECT_TRUE(looped->IsPlaying());
    looped->Play();
    // 1100 ms is longer than the whole 1 s file, so a play without looping must have ended by now.
    device->StepMs(1100);
    EXPECT_FALSE(looped->IsPlaying());
}

TEST_F(SoundManagerTest, MuteAndClassVolumesReachPlayingBuffers)
{
    SoundInstance* effect = Get("Pop.wav");
    // The third argument puts this sound in the music class, so the two class volumes can be told
    // apart below.
    SoundInstance* tune = Get("Long.wav", 1, true);
    effect->SetVolume(0.5f);
    effect->Play();
    tune->Play();
    // A handle volume v becomes 10000 * v - 10000 in device units: 0.5 gives -5000, and the
    // untouched volume of the tune gives 0.
    EXPECT_EQ(Volume(effect->GetBuffer()), -5000);
    EXPECT_EQ(Volume(tune->GetBuffer()), 0);

    manager->SetMute(true);
    EXPECT_EQ(Volume(effect->GetBuffer()), -10000);
    EXPECT_EQ(Volume(tune->GetBuffer()), -10000);
    manager->SetMute(false);
    // The mute leaves the handle's own volume alone, so -5000 comes back without another
    // SetVolume.
    EXPECT_EQ(Volume(effect->GetBuffer()), -5000);

    // log10(0.5) + 1 = 0.69897: a full handle volume gives -3011.
    manager->SetMusicVolume(0.5f);
    // The getter returns the volume after the logarithmic conversion, not the setting that was
    // passed in.
    EXPECT_NEAR(manager->GetMusicVolume(), 0.69897f, 1e-5);
    // 10000 * 0.69897 is cut to 6989, and 6989 - 10000 = -3011.
    EXPECT_EQ(Volume(tune->GetBuffer()), -3011);
    EXPECT_EQ(Volume(effect->GetBuffer()), -5000); // the other class is untouched
    manager->SetSoundVolume(0.1f);
    // log10(0.1) + 1 = 0, so a setting of 0.1 is already full silence and the playing buffer drops
    // to -10000.
    EXPECT_EQ(manager->GetSoundVolume(), 0.0f);
    EXPECT_EQ(Volume(effect->GetBuffer()), -10000);
    EXPECT_EQ(Sound::ToDirectSoundPan(0.5f), 5000);
    EXPECT_EQ(Sound::ToDirectSoundPan(-0.5f), -4999);
    // The pan of a handle goes through the same conversion on its way to the bound buffer.
    tune->SetPan(-0.5f);
    int32_t pan = 0;
    tune->GetBuffer()->GetPan(&pan);
    EXPECT_EQ(pan, -4999);
}

TEST_F(SoundManagerTest, SettingsOutsideTheRangeAreClamped)
{
    struct Case
    {
        // A setting and the class volume expected from it. Zero has a logarithm of minus infinity
        // and must end at 0. NaN fails every ordered comparison, so it slips through a plain range
        // check unless it is handled, and it must also end at 0.
        float setting, classVolume;
    } cases[] = {{2.0f, 1.0f}, {1.0f, 1.0f}, {-1.0f, 0.0f}, {0.0f, 0.0f}, {NAN, 0.0f}, {INFINITY, 1.0f}};
    SoundInstance* effect = Get("Pop.wav");
    // Playing binds a buffer, so each setting in the loop has a device volume to read back.
    effect->Play();
    for (const Case& c : cases)
    {
        manager->SetSoundVolume(c.setting);
        manager->SetMusicVolume(c.setting);
        EXPECT_EQ(manager->GetSoundVolume(), c.classVolume) << c.setting;
        EXPECT_EQ(manager->GetMusicVolume(), c.classVolume) << c.setting;
        int32_t v = Volume(effect->GetBuffer());
        EXPECT_GE(v, platform::kVolumeMin);
        EXPECT_LE(v, platform::kVolumeMax);
    }
    // Handle volumes are clamped too; a pan past the ends reaches the device clamped.
    effect->SetVolume(3.0f);
    EXPECT_EQ(effect->GetVolume(), 1.0f);
    effect->SetPan(-2.0f);
    int32_t pan = 0;
    effect->GetBuffer()->GetPan(&pan);
    EXPECT_EQ(pan, platform::kPanLeft);
}

TEST_F(SoundManagerTest, MissingAndMalformedFilesStaySilent)
{
    String log = GetErrorLogPath();
    // Reads the whole log again at each call; a log that does not exist yet reads as empty text.
    auto logText = [&]
    {
        std::ifstream in(log.c_str());
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    // The log may already hold text from elsewhere, so the checks compare against this state and
    // do not expect an empty log.
    std::string before = logText();
    SoundInstance* missing = Get("Nothing");
    EXPECT_FALSE(missing->Play());
    EXPECT_FALSE(missing->IsPlaying());
    EXPECT_EQ(logText(), before); // a missing file is not reported

    SoundInstance* bad = Get("Bad.wav", 3);
    EXPECT_FALSE(bad->Play());
    // No copy is kept when decoding fails, although three were asked for.
    EXPECT_EQ(bad->GetSound()->GetBuffer(1), nullptr);
    std::string after = logText();
    ASSERT_GT(after.size(), before.size());
    // The search starts where the old text ended, so an earlier entry about the same file cannot
    // satisfy it.
    EXPECT_NE(after.find("Sounds/Bad.wav", before.size()), std::string::npos);
    EXPECT_EQ(device->GetVoiceCount(), 0);

    // None of the three parts exists. The handle is still given out, and the failure shows only as
    // Play returning false.
    handles.push_back(manager->GetSequenceSound(String("Gone1"), String("Gone2"), String("Gone3")));
    EXPECT_FALSE(handles.back()->Play());
}

TEST_F(SoundManagerTest, NoDeviceMeansSilence)
{
    SoundManager silent(nullptr, resources.get(), nullptr);
    EXPECT_FALSE(silent.HasDevice());
    EXPECT_EQ(silent.GetSampleRate(), 0);
    // Pop.wav exists and plays in other tests, so the silence here comes from the absent device.
    // The handle stays out of the fixture's list, because this manager is gone before TearDown
    // runs.
    SoundInstance* h = silent.GetSound(String("Pop.wav"));
    EXPECT_FALSE(h->Play());
    EXPECT_FALSE(h->IsPlaying());
    // Setting a volume has to work on a handle that never got a buffer.
    h->SetVolume(0.5f);
    h->Destroy();
    SoundInstance* s = silent.GetSequenceSound(String("Part1.wav"), String("Part2.wav"), String("Part3.wav"));
    EXPECT_FALSE(s->Play());
    s->Destroy();
}

TEST_F(SoundManagerTest, LoadErrorsWithoutAFileObject)
{
    // The device is present and the resource system is null, so the request itself raises the
    // error, before any Play.
    SoundManager noResources(nullptr, nullptr, std::make_unique<platform::NullSoundDevice>());
    try
    {
        noResources.GetSound(String("Click.ogg"));
        // FAIL records the failure and returns; it does not throw a RaisedError, so the catch
        // below cannot hide it.
        FAIL() << "no load error";
    }
    catch (const RaisedError& e)
    {
        EXPECT_TRUE(e.IsLoadError());
        // The text shows the cache key, so ".ogg" is gone here, while the sequence error below
        // keeps it.
        EXPECT_STREQ(e.GetText(), "Error: Can't load Sound1 from file: Click");
    }
    try
    {
        noResources.GetSequenceSound(String("Theme.ogg"), String(""), String(""));
        FAIL() << "no load error";
    }
    catch (const RaisedError& e)
    {
        EXPECT_STREQ(e.GetText(), "Error: Can't load Sound3 from file: Theme.ogg");
    }
}

TEST_F(SoundManagerTest, SequencePlaysPartsOneAfterAnotherOnTheWaitThread)
{
    // A fixed seed makes the drawn order of the parts repeatable; the check that all three turn up
    // within 15 changes depends on it.
    SeedRandom(1234);
    SoundInstance* music =
        manager->GetSequenceSound(String("Part1.wav"), String("Part2.wav"), String("Part3.wav"));
    handles.push_back(music);
    Sound* sound = music->GetSound();
    ASSERT_NE(sound->GetBuffer(3), nullptr);
    music->SetLoop(true); // parts never loop in the device
    music->SetVolume(0.8f);
    ASSERT_TRUE(music->Play());
    // A wait of 0 looks once: Play itself starts part 1, without help from the wait thread.
    EXPECT_EQ(WaitForPart(sound, 0), 1);
    EXPECT_TRUE(music->IsPlaying());
    uint32_t status = 0;
    sound->GetBuffer(1)->GetStatus(&status);
    // A part looping in the device would never reach its end, and the sequence could not move on.
    EXPECT_EQ(status & platform::kStatusLooping, 0u);

    std::set<int> seen = {1};
    int current = 1;
    for (int change = 0; change < 15; ++change)
    {
        // Run the current part out; only the wait thread starts the next one.
        const uint32_t frames[] = {0, 2000, 3000, 4000};
        // Ten frames past the end make sure the part is over. Index 0 of the table is unused
        // because parts count from 1.
        device->Step(frames[current] + 10);
        // The wait is in real time, because another thread has to wake up and start the part; 2000
        // ms leaves room for a busy machine.
        int next = WaitForPart(sound, 2000);
        ASSERT_NE(next, 0) << "no part followed part " << current;
        // Exactly one part sounds at a time, at the saved volume.
        int sounding = 0;
        for (int i = 1; i <= 3; ++i)
            sounding += BufferPlaying(sound->GetBuffer(i)) ? 1 : 0;
        EXPECT_EQ(sounding, 1);
        // With 0.8 this is 8000 - 10000 = -2000. A part started later must take the handle's
        // volume and not begin at full.
        EXPECT_EQ(Volume(sound->GetBuffer(next)), int32_t(10000.0f * 0.8f) - 10000);
        seen.insert(next);
        current = next;
    }
    EXPECT_EQ(seen.size(), 3u);

    // A stop ends it: no later part starts.
    EXPECT_TRUE(music->Stop());
    EXPECT_FALSE(music->IsPlaying());
    // 200 ms is longer than the longest part (about 91 ms), so a part still running would end and
    // signal the wait thread. The sleep then gives that thread time to react before the check.
    device->StepMs(200);
    platform::SleepMs(50);
    EXPECT_EQ(WaitForPart(sound, 0), 0);
    EXPECT_EQ(device->GetPlayingCount(), 0);
}

TEST_F(SoundManagerTest, StoppingASequenceRightAtAPartsEndStartsNothing)
{
    SoundInstance* music =
        manager->GetSequenceSound(String("Part1.wav"), String("Part2.wav"), String("Part3.wav"));
    handles.push_back(music);
    Sound* sound = music->GetSound();
    // Stop and the end notification meet in a race between two threads, so one round proves
    // little; fifty give the timing a chance to vary.
    for (int round = 0; round < 50; ++round)
    {
        ASSERT_TRUE(music->Play());
        device->Step(2000 + 10); // part 1 ends: its notification is on its way
        music->Stop();
        // Sleeps of 0, 1 and 2 ms in turn let the next Play meet the wait thread at different
        // points of its work.
        platform::SleepMs(round % 3);
    }
    platform::SleepMs(50);
    EXPECT_EQ(WaitForPart(sound, 0), 0);
    EXPECT_FALSE(music->IsPlaying());
}

TEST_F(SoundManagerTest, ReplayingASequenceNeverOverlapsParts)
{
    SoundInstance* music =
        manager->GetSequenceSound(String("Part1.wav"), String("Part2.wav"), String("Part3.wav"));
    handles.push_back(music);
    Sound* sound = music->GetSound();
    ASSERT_TRUE(music->Play());
    device->Step(2000 + 10);
    // Part 1 has run out, so a part started by the wait thread is sounding when Play is called
    // again.
    ASSERT_NE(WaitForPart(sound, 2000), 0);
    // Playing again while another part sounds restarts with part 1 alone.
    ASSERT_TRUE(music->Play());
    // Leaves time for a leftover notification from the first run to arrive; it must not start a
    // second part beside part 1.
    platform::SleepMs(50);
    EXPECT_EQ(device->GetPlayingCount(), 1);
    EXPECT_TRUE(BufferPlaying(sound->GetBuffer(1)));
}

TEST_F(SoundManagerTest, HotReloadAndFileListing)
{
    SoundInstance* pop = Get("Pop.wav");
    pop->Play();
    // A plain sound keeps its single file as part 1.
    ResourceFile* file = pop->GetSound()->GetPartFile(1);
    manager->ReloadSoundsOfFile(file);
    EXPECT_EQ(pop->GetBuffer(), nullptr); // unbound by the reload
    // The reload has already built a new buffer, but the handle takes it only at its next Play.
    EXPECT_NE(pop->GetSound()->GetBuffer(1), nullptr);
    EXPECT_TRUE(pop->Play());
    HashMap<String, ResourceFile*> files;
    manager->ListSoundFiles(files);
    // The folder holds more WAV files, but only the one requested through the manager is listed.
    EXPECT_EQ(files.GetCount(), 1);
    ResourceFile* listed = nullptr;
    EXPECT_TRUE(files.Lookup(file->GetPath(), listed));
    EXPECT_EQ(listed, file);
}

namespace
{

// Binary mode keeps the bytes unchanged on platforms that translate line ends. A file that cannot
// be opened gives an empty string.
std::string ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

} // namespace

// Pack entries carry no extension of their own and share the pack's path:
// the decoder is chosen from the entry's bytes.
TEST(SoundManagerPackTest, OggAndWaveEntriesOfAPackPlay)
{
    fs::path root = fs::path(::testing::TempDir()) / "korvanta_sound_pack";
    fs::remove_all(root);
    fs::create_directories(root / "Resources");
    // Only a source of bytes for the pack. It lies outside "Sounds", the folder the other tests
    // load from.
    WriteConstantWav(root / "Pop.wav", 10000, 4410);
    std::string ogg = ReadBytes(KORVANTA_FIXTURES "/sound/Tone22kMono1s.ogg");
    ASSERT_FALSE(ogg.empty());
    // The temporary stream closes at the end of the statement, so the pack is complete on disk
    // before it is loaded. Entries carry the prefix "Snd", while sounds are asked for without it.
    std::ofstream(root / "Resources" / "Sounds.brf", std::ios::binary)
        << test_support::MakePack("VERSION", {{"SndTone", ogg}, {"SndPop", ReadBytes(root / "Pop.wav")}});
    {
        // Declared before the manager and so destroyed after it. The inner scope ends both before
        // the folder is removed.
        ResourceSystem resources(String("ENU"), false, String(root.string().c_str()));
        ASSERT_TRUE(resources.LoadPack(String("Sounds.brf"), String("VERSION")));
        SoundManager manager(nullptr, &resources, std::make_unique<platform::NullSoundDevice>());
        struct Case
        {
            const char* name;
            uint16_t channels;
            uint32_t rate;
            // Bytes of decoded 16-bit mono: one second at 22050 Hz is 44100, and the 4410 frames
            // of the WAV are 8820.
            uint32_t bytes;
        } cases[] = {
            {"Tone", 1, 22050, 22050 * 2},
            {"Pop.ogg", 1, 44100, 4410 * 2}, // the key drops ".ogg"; the bytes are a WAV file
        };
        for (const Case& c : cases)
        {
            SoundInstance* handle = manager.GetSound(String(c.name));
            // Play binds a buffer to the handle, so it has to come before GetBuffer.
            ASSERT_TRUE(handle->Play());
            platform::SoundBuffer* buffer = handle->GetBuffer();
            ASSERT_NE(buffer, nullptr) << c.name;
            platform::WaveFormat format;
            ASSERT_EQ(buffer->GetFormat(&format), platform::kSoundOk);
            EXPECT_EQ(format.channels, c.channels) << c.name;
            EXPECT_EQ(format.samplesPerSec, c.rate) << c.name;
            void* data = nullptr;
            uint32_t bytes = 0;
            // Lock reports the size of the whole buffer, which shows that the entry was decoded to
            // its full length.
            ASSERT_EQ(buffer->Lock(&data, &bytes), platform::kSoundOk);
            EXPECT_EQ(bytes, c.bytes) << c.name;
            buffer->Unlock(data, bytes);
            // There is no fixture to clean up here, so the handle is returned while its manager is
            // still alive.
            handle->Destroy();
        }
    }
    fs::remove_all(root);
}

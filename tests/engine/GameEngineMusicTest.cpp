/*
 * Switches the engine's music between two looped sounds and checks the volume fades of its
 * channels. The fixture writes the definitions and sound files to disk before an engine exists,
 * since the engine reads them from there. The tests then call SetMusic and move time on with
 * UpdateMusic, reading definition, volume and speed from the channels. A rising channel gains 1.5
 * a second and a falling one loses 0.5.
 */
#include "engine/GameEngine.h"

#include "common/directx/SoundDecoders.h"
#include "tests/engine/EngineFixture.h"
#include "world/ParticleItem.h"

#include <gtest/gtest.h>

#include <vector>

using namespace engine_test;

namespace
{

// The minimum volume of 0.25 is the floor a channel fades down to. A starting channel begins just
// above it, at 0.251.
const char kMusic[] = "Particles { "
                      "  MusicX { Sound = \"Hum.wav\" SoundLooped = \"true\" SoundIsMusic = true MinSoundVolume = 0.25 } "
                      "  MusicY { Sound = \"Drone.wav\" SoundLooped = \"true\" SoundIsMusic = true MinSoundVolume = 0.25 } "
                      "}\n";

class GameEngineMusicTest : public ::testing::Test, public EngineFixture
{
  protected:
    GameEngineMusicTest() : EngineFixture(MakeGameDef("LevelCommon { } MainMenu { Music = \"MusicX\" }", ""))
    {
        WriteAll(root / "Defs/World.def", kMusic);
        // A tenth of a second of a 16-bit mono sound, looped by the definitions.
        platform::WaveFormat format = platform::MakePcmFormat(1, 44100, 16);
        // 4410 samples at 44100 a second make the tenth of a second. Each takes two bytes, which
        // is why the size passed to Write is doubled.
        std::vector<int16_t> pcm(4410, 1000);
        fs::create_directories(root / "Sounds");
        for (const char* name : {"Sounds/Hum.wav", "Sounds/Drone.wav"})
        {
            WaveFile wav;
            EXPECT_TRUE(wav.Open((root / name).string().c_str(), &format, false));
            uint32_t written = 0;
            EXPECT_TRUE(wav.Write(uint32_t(pcm.size() * 2), pcm.data(), &written));
            EXPECT_TRUE(wav.Close());
        }
    }

    std::unique_ptr<GameEngine> Start()
    {
        auto engine = std::make_unique<GameEngine>(MatchingBackends());
        EXPECT_TRUE(engine->Init(window));
        return engine;
    }
    static std::string Holds(ParticleItem& channel)
    {
        // The name is asked for only when a definition is set; a free channel gives an empty
        // string.
        return channel.IsDefinitionSet() ? channel.GetDefinitionName().c_str() : "";
    }
    static float Volume(ParticleItem& channel) { return channel.GetVolumeFade().GetValue(); }
    static float Speed(ParticleItem& channel) { return channel.GetVolumeFade().GetSpeed(); }
};

TEST_F(GameEngineMusicTest, SwitchingMusicCrossfadesTwoChannels)
{
    auto engine = Start();
    ParticleItem& first = engine->GetMusicChannel(0);
    ParticleItem& second = engine->GetMusicChannel(1);

    engine->SetMusic("MusicX");
    EXPECT_EQ(Holds(first), "MusicX");
    EXPECT_TRUE(first.IsSoundPlaying());
    EXPECT_FLOAT_EQ(Volume(first), 0.251f);
    EXPECT_FLOAT_EQ(Speed(first), 1.5f);
    EXPECT_EQ(engine->GetCurrentMusic(), String("MusicX"));
    engine->UpdateMusic(0.5f);
    // From 0.251 at 1.5 a second the top is reached after 0.749 / 1.5, just under half a second,
    // so this update ends held at 1.
    EXPECT_FLOAT_EQ(Volume(first), 1.0f);

    engine->SetMusic("MusicY");
    EXPECT_FLOAT_EQ(Speed(first), -0.5f); // from where it stands, down to the floor
    EXPECT_EQ(Holds(second), "MusicY");
    EXPECT_FLOAT_EQ(Volume(second), 0.251f);
    engine->UpdateMusic(0.5f);
    // Half a second at -0.5 takes 0.25 from 1. The old music is still well above its floor while
    // the new one is already full, so both are heard.
    EXPECT_NEAR(Volume(first), 0.75f, 1e-5f);
    EXPECT_NEAR(Volume(second), 1.0f, 1e-5f);
    EXPECT_TRUE(first.IsSoundPlaying());

    // Back to X while it still plays: its own channel rises again from 0.251.
    engine->SetMusic("MusicX");
    EXPECT_EQ(Holds(first), "MusicX");
    // The volume drops from 0.75 to the starting value; the rise does not continue from where the
    // fade stood.
    EXPECT_FLOAT_EQ(Volume(first), 0.251f);
    EXPECT_FLOAT_EQ(Speed(first), 1.5f);
    EXPECT_FLOAT_EQ(Speed(second), -0.5f);
    EXPECT_EQ(Holds(engine->GetMusicChannel(2)), "");

    // The same name again, and "*Current*", change nothing.
    engine->UpdateMusic(0.1f);
    // After 0.1 seconds the volume is about 0.401, part way up, so a restart would show as a jump
    // back to 0.251.
    const float rising = Volume(first);
    engine->SetMusic("MusicX");
    engine->SetMusic("*Current*");
    EXPECT_FLOAT_EQ(Volume(first), rising);
    EXPECT_FLOAT_EQ(Speed(second), -0.5f);
}

TEST_F(GameEngineMusicTest, NoneFadesEverythingAndTheSameMusicCanStartAgain)
{
    auto engine = Start();
    ParticleItem& first = engine->GetMusicChannel(0);
    engine->SetMusic("MusicX");
    engine->UpdateMusic(1.0f);
    engine->SetMusic("*None*");
    EXPECT_FLOAT_EQ(Speed(first), -0.5f);
    EXPECT_TRUE(engine->GetCurrentMusic().IsEmpty());
    // Faded to the floor, the channel stops its sound.
    for (int i = 0; i < 4; ++i)
        engine->UpdateMusic(0.5f);
    EXPECT_FALSE(first.IsSoundPlaying());

    // No music is current after "*None*", so this name counts as a change and is not ignored as a
    // repeat.
    engine->SetMusic("MusicX");
    EXPECT_TRUE(first.IsSoundPlaying());
    EXPECT_FLOAT_EQ(Volume(first), 0.251f);
    EXPECT_FLOAT_EQ(Speed(first), 1.5f);
    EXPECT_EQ(engine->GetCurrentMusic(), String("MusicX"));
}

TEST_F(GameEngineMusicTest, TheFirstLevelStartsItsMusicAndReleaseStopsTheChannels)
{
    auto engine = Start();
    // The other tests choose their music without a level; here it comes from the Music entry of
    // the MainMenu level.
    engine->StartupFlow();
    EXPECT_EQ(engine->GetCurrentMusic(), String("MusicX"));
    EXPECT_EQ(Holds(engine->GetMusicChannel(0)), "MusicX");
    engine->Release();
    EXPECT_EQ(Holds(engine->GetMusicChannel(0)), "");
    EXPECT_TRUE(engine->GetCurrentMusic().IsEmpty());
}

} // namespace

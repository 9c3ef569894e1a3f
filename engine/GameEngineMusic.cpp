// GameEngine's music: three channels, each a particle item playing a looped
// music sound; switching music fades the others down while one rises.

#include "engine/GameEngine.h"

#include "world/ParticleItem.h"
#include "world/ParticleItemDef.h"
#include "world/World.h"

namespace
{
// A fade-down ends at this volume, not at zero; UpdateMusicChannel then stops the sound.
constexpr float kMusicFadeFloor = 0.25f;
constexpr float kMusicFadeDownSpeed = -0.5f;
// A fade-in starts just above the floor, so the channel is not finished at once.
constexpr float kMusicFadeInStart = 0.251f;
constexpr float kMusicFadeUpSpeed = 1.5f;
} // namespace

bool GameEngine::ChannelHolds(const ParticleItem& channel, const String& name)
{
    return channel.IsDefinitionSet() && channel.GetDefinitionName() == name;
}

// Fades every channel that holds other music, then picks one channel to carry the new name. The
// name already current, or "*Current*", changes nothing.
void GameEngine::SetMusic(const String& name)
{
    if (name == currentMusic || name == "*Current*")
        return;
    bool held = false;
    for (ParticleItem& channel : musicChannels)
        held = !FadeMusicChannel(channel, name) || held;
    if (name == "*None*")
    {
        // Forgotten, so that the same music can start again later.
        currentMusic.Clear();
        return;
    }
    ParticleItem* start = nullptr;
    for (ParticleItem& channel : musicChannels)
    {
        // A channel that already holds the music is preferred, so it is not started twice;
        // otherwise the first silent channel is taken.
        if (held ? ChannelHolds(channel, name) : !channel.IsSoundPlaying())
        {
            start = &channel;
            break;
        }
    }
    if (start)
        StartMusicChannel(*start, name);
    currentMusic = name;
}

// Returns false when the channel is to be kept as it is, true when it is empty or on its way down.
bool GameEngine::FadeMusicChannel(ParticleItem& channel, const String& name)
{
    if (!channel.IsDefinitionSet())
        return true;
    if (name == "*Current*" || channel.GetDefinitionName() == name)
        return false;
    const AnimatedValue& volume = channel.GetVolumeFade();
    // A downward fade still running is not restarted. A new one begins at the present volume, so a
    // channel caught while rising turns without a jump.
    if (!(volume.GetSpeed() < 0.0f && !volume.IsFinished()))
        channel.FadeSoundVolume(volume.GetValue(), kMusicFadeFloor, kMusicFadeDownSpeed);
    return true;
}

void GameEngine::StartMusicChannel(ParticleItem& channel, const String& name)
{
    if (!world)
        return;
    bool attached = false;
    if (!ChannelHolds(channel, name))
    {
        // The old definition must be detached before the channel takes another. If the new one
        // cannot be found or attached, the channel stays detached.
        if (channel.IsDefinitionSet())
            world->DetachItem(&channel);
        ParticleItemDef* definition = world->FindParticleDefinition(name);
        if (!definition || !world->AttachItem(&channel, definition, nullptr))
            return;
        attached = true;
    }
    if (!channel.IsSoundPlaying())
        channel.UpdateSound();
    // A newly attached channel rises too, as a crossfade needs.
    if (attached || channel.GetVolumeFade().GetValue() != 1.0f)
        channel.FadeSoundVolume(kMusicFadeInStart, 1.0f, kMusicFadeUpSpeed);
}

// A true result from Update is taken as the end of the channel's life and silences it, which frees
// it for SetMusic's search.
void GameEngine::UpdateMusicChannel(ParticleItem& channel, float seconds)
{
    if (channel.IsDefinitionSet() && channel.Update(seconds))
        channel.StopSound();
}

void GameEngine::UpdateMusic(float seconds)
{
    for (ParticleItem& channel : musicChannels)
        UpdateMusicChannel(channel, seconds);
}

void GameEngine::StopMusicChannel(ParticleItem& channel)
{
    if (channel.IsDefinitionSet() && world)
        world->DetachItem(&channel);
}

// Detaches the channels at once instead of fading them, and leaves currentMusic as it was.
void GameEngine::StopMusic()
{
    for (ParticleItem& channel : musicChannels)
        StopMusicChannel(channel);
}

// Only fades out music that does not belong to the level; it starts nothing and does not touch
// currentMusic. A level naming "*Current*" leaves all channels playing.
void GameEngine::ApplyLevelMusic(PropertySet* level)
{
    const String name = level ? level->Get("Music") : String();
    for (ParticleItem& channel : musicChannels)
        FadeMusicChannel(channel, name);
}

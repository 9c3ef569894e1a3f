#pragma once
// A player's preferences: the ".prefs" file beside the save, plain text.

#include "common/Stream.h"

struct Preferences
{
    bool windowed = false;
    bool soundMute = false;
    float soundVolume = 0.9f;
    float musicVolume = 0.8f;
};

// "Version", "Windowed", "SoundMute", "SoundVolume", "MusicVolume" in this order.
bool WritePrefs(Stream& stream, const Preferences& prefs);
// False, changing nothing, unless "Version" reads as "0.3"; then each key
// present replaces its value (volumes held to 0..1) and a missing one keeps it.
bool ReadPrefs(Stream& stream, Preferences& prefs);

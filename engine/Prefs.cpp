/*
 * Stores the preferences as named values behind a version key and reads them back, refusing
 * another version and holding both volumes to the range 0 to 1.
 */
#include "engine/Prefs.h"

#include "engine/Saves.h"

#include <cmath>

namespace
{

float ClampVolume(float volume, float previous)
{
    // NaN fails both comparisons below and would come through as the volume, so the previous value
    // is kept.
    if (std::isnan(volume))
        return previous;
    return volume < 0.0f ? 0.0f : volume > 1.0f ? 1.0f : volume;
}

} // namespace

bool WritePrefs(Stream& stream, const Preferences& prefs)
{
    return stream.WriteCString("Version", kSaveVersion) && stream.WriteBool("Windowed", prefs.windowed) &&
           stream.WriteBool("SoundMute", prefs.soundMute) && stream.WriteFloat("SoundVolume", prefs.soundVolume) &&
           stream.WriteFloat("MusicVolume", prefs.musicVolume);
}

bool ReadPrefs(Stream& stream, Preferences& prefs)
{
    String version;
    if (!stream.ReadString("Version", version) || version != kSaveVersion)
        return false;
    stream.ReadBool("Windowed", prefs.windowed);
    stream.ReadBool("SoundMute", prefs.soundMute);
    // Read into a local first, so that a value such as 1.5 reaches the preferences only as 1.
    float volume = prefs.soundVolume;
    if (stream.ReadFloat("SoundVolume", volume))
        prefs.soundVolume = ClampVolume(volume, prefs.soundVolume);
    volume = prefs.musicVolume;
    if (stream.ReadFloat("MusicVolume", volume))
        prefs.musicVolume = ClampVolume(volume, prefs.musicVolume);
    return true;
}

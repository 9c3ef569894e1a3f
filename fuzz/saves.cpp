// The readers of the player's files over arbitrary bytes: the save header,
// the preferences and the high-score table, plain and enciphered.

#include "engine/HighScores.h"
#include "engine/Prefs.h"
#include "engine/Saves.h"
#include "tests/common/MemoryStream.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    for (bool enciphered : {false, true})
    {
        {
            MemoryStream stream(bytes, true, true, enciphered);
            String level;
            ReadSaveHeader(stream, level);
        }
        {
            MemoryStream stream(bytes, true, true, enciphered);
            Preferences prefs;
            ReadPrefs(stream, prefs);
            // Volumes stay playable whatever the file says.
            if (!(prefs.soundVolume >= 0.0f && prefs.soundVolume <= 1.0f) ||
                !(prefs.musicVolume >= 0.0f && prefs.musicVolume <= 1.0f))
                std::abort();
        }
        {
            MemoryStream stream(bytes, true, true, enciphered);
            HighScoreTable table;
            table.Read(stream);
            if (table.GetEntries().size() != size_t(kHighScoreCount))
                std::abort();
        }
    }
    return 0;
}

/*
 * Keeps a ranked table of scores, highest first, and stores it as named fields in a stream. A new
 * table is filled with defaults, which Read then overwrites field by field. Add relies on the
 * falling order to find a place, and keeps a player's best score only. Write and Read build their
 * field names through the same helper, so the two stay in step.
 */
#include "engine/HighScores.h"

#include "engine/Saves.h"

#include <cstdio>

namespace
{

struct EntryKeys
{
    // Numbers start at 1, so the first entry is stored as Player1Name, Player1Level and
    // Player1Score.
    explicit EntryKeys(int number)
    {
        std::snprintf(name, sizeof(name), "Player%dName", number);
        std::snprintf(level, sizeof(level), "Player%dLevel", number);
        std::snprintf(score, sizeof(score), "Player%dScore", number);
    }
    char name[32];
    char level[32];
    char score[32];
};

} // namespace

HighScoreTable::HighScoreTable()
{
    SetDefaults();
}

void HighScoreTable::SetDefaults()
{
    entries.clear();
    for (int i = 1; i <= kHighScoreCount; ++i)
    {
        HighScoreEntry entry;
        char text[32];
        std::snprintf(text, sizeof(text), "Player%d", i);
        entry.name = WString(text);
        // Levels and scores fall together: i = 1 gives "10-1" with 100000, i = 2 gives "9-1" with
        // 90000. The table thus starts in the order Add needs.
        std::snprintf(text, sizeof(text), "%d-1", 11 - i);
        entry.level = text;
        entry.score = 110000 - 10000 * i;
        entries.push_back(entry);
    }
}

bool HighScoreTable::Write(Stream& stream) const
{
    if (!stream.WriteCString("Version", kSaveVersion))
        return false;
    for (size_t i = 0; i < entries.size(); ++i)
    {
        const EntryKeys keys(int(i) + 1);
        if (!stream.WriteWString(keys.name, entries[i].name) || !stream.WriteString(keys.level, entries[i].level) ||
            !stream.WriteInt(keys.score, entries[i].score))
            return false;
    }
    return stream.WriteCString("VersionFooter", kSaveVersion);
}

bool HighScoreTable::Read(Stream& stream)
{
    String version;
    // A different version rejects the stream before any entry is changed.
    if (!stream.ReadString("Version", version) || version != kSaveVersion)
        return false;
    for (size_t i = 0; i < entries.size(); ++i)
    {
        const EntryKeys keys(int(i) + 1);
        // Results are ignored: one unreadable field does not make the whole read fail.
        stream.ReadWString(keys.name, entries[i].name);
        stream.ReadString(keys.level, entries[i].level);
        stream.ReadInt(keys.score, entries[i].score);
    }
    return true;
}

bool HighScoreTable::Add(const WString& player, const String& level, int score)
{
    for (size_t i = 0; i < entries.size(); ++i)
    {
        if (entries[i].name != player)
            continue;
        // An equal or better earlier score stands; otherwise the old entry goes, so the player is
        // not listed twice.
        if (entries[i].score >= score)
            return false;
        entries.erase(entries.begin() + std::ptrdiff_t(i));
        break;
    }
    size_t at = 0;
    // Ties go below the earlier holder: 90000 entering 100000, 90000, 80000 lands at index 2.
    while (at < entries.size() && entries[at].score >= score)
        ++at;
    entries.insert(entries.begin() + std::ptrdiff_t(at), HighScoreEntry{player, level, score});
    if (entries.size() > size_t(kHighScoreCount))
        entries.resize(size_t(kHighScoreCount));
    // An entry that fell off the end was not inserted.
    return at < size_t(kHighScoreCount);
}

#pragma once
// The high-score table kept in "High.score" (enciphered text).

#include "common/Stream.h"
#include "common/String.h"

#include <vector>

constexpr int kHighScoreCount = 10;

struct HighScoreEntry
{
    WString name;
    String level;
    int score = 0;
};

class HighScoreTable
{
  public:
    // The default ten: "Player1" .. "Player10", levels "10-1" .. "1-1",
    // scores 100000 down to 10000.
    HighScoreTable();
    void SetDefaults();

    // "Version", each entry's "Player%dName", "Player%dLevel" and
    // "Player%dScore", then "VersionFooter".
    bool Write(Stream& stream) const;
    // False, changing nothing, unless "Version" reads as "0.3"; a missing key
    // keeps that value.
    bool Read(Stream& stream);

    // The player's entry is replaced when the new score is higher (else false,
    // nothing changes); the entry goes before the first lower score and the
    // table keeps ten.
    bool Add(const WString& player, const String& level, int score);

    const std::vector<HighScoreEntry>& GetEntries() const { return entries; }

  private:
    std::vector<HighScoreEntry> entries;
};

#pragma once
// Player profiles as names: which names may become a profile (they name files
// in the per-user folder), the sorted profile list, and the scrolling of the
// four-row select-player list.

#include "common/String.h"

#include <functional>
#include <vector>

constexpr int kPlayerNameLimit = 12;
constexpr int kPlayerListRows = 4;

// Whether the name may become a profile: not empty or blank, no path
// separators, reserved characters (< > : " / \ | ? *) or control characters,
// no leading or trailing dot or space, not dots only, not ending in "_L" or
// "_T" (those suffixes name the other save files), at most 12 characters.
bool IsValidPlayerName(const WString& name);

// The login name pre-filled on the profile form: its characters that a name
// may hold and the font can show (`canShow`, none: all), cut to 12, with the
// ends a name may not have trimmed; empty when nothing valid is left.
WString MakeDefaultPlayerName(const WString& login, const std::function<bool(char16_t)>& canShow = {});

// A trailing "_L" or "_T" (exact case) cut off.
WString StripSaveSuffix(const WString& name);

// Case-insensitive comparison of names (ASCII letters), as the list is sorted.
int ComparePlayerNames(const WString& a, const WString& b);

// Inserts the name (less a save suffix) in case-insensitive order; an equal
// entry answers its index and nothing is inserted.
int InsertProfileName(std::vector<WString>& list, const WString& name);

// Index of the name compared case-insensitively, or -1.
int FindProfileName(const std::vector<WString>& list, const WString& name);

// The select-player list's selection and first row for `count` profiles: the
// selection within the list (-1 when empty), the first row within
// 0..count - 4, the selection within the four rows shown.
void ClampPlayerList(int count, int& selection, int& firstRow);

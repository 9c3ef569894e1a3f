#pragma once
// Keyed readers of the game's tables: the value of a key of a property set
// (its own or its parent's), the key written from a format whose "%i" takes
// an index. Each says whether a non-empty value was there.

#include "common/String.h"

class PropertySet;

// The key: `format` as it stands for index -1, else with "%i" replaced by the index.
String FormatDefKey(const char* format, int index);

bool ReadDefString(String& out, const PropertySet& set, const char* format, int index,
                   const char* fallback = nullptr);
bool ReadDefInt(int& out, const PropertySet& set, const char* format, int index, int fallback);
bool ReadDefFloat(float& out, const PropertySet& set, const char* format, int index, float fallback);
// Only the exact text "true" is true.
bool ReadDefBool(bool& out, const PropertySet& set, const char* format, int index, bool fallback);

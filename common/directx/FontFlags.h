#pragma once
// The style flags of system fonts and the layout flags of texts, with their
// names as written in definition files.

#include "common/String.h"

#include <cstdint>

struct FontStyle
{
    enum : int32_t
    {
        Normal = 1,
        Bold = 2,
        Italic = 0x10,
        Underline = 0x20,
        StrikeOut = 0x40,
    };

    // Names joined by exactly " | "; each name is the prefix of a flag name
    // (the first that fits, case-sensitive). Text after a space that does not
    // begin " | " is ignored.
    static int32_t Parse(const String& text);
    static String Format(int32_t flags);
};

struct TextFormat
{
    enum : int32_t
    {
        Top = 0,
        Left = 0,
        Center = 1,
        Right = 2,
        VCenter = 4,
        Bottom = 8,
        WordBreak = 0x10,
        SingleLine = 0x20,
        ExpandTabs = 0x40,
        NotPixelAligned = 0x1000,
    };

    // Names separated by spaces or "|" (empty names skipped); each name is the
    // prefix of a flag name (the first that fits, case-sensitive).
    static int32_t Parse(const String& text);
    static String Format(int32_t flags);
};

/*
 * Turns flag words into names joined by " | " and back, for font styles and for text layout. Two
 * constant name tables drive both directions: parsing cuts the text into names and ORs in the flag
 * each one matches, while formatting walks a table and writes the names whose bits are set. A name
 * that fits no entry adds nothing, so parsing reports no error.
 */
#include "common/directx/FontFlags.h"

#include <cstring>

namespace
{

struct FlagName
{
    const char* name;
    int32_t flag;
};

const FlagName kStyleNames[] = {
    {"Normal", FontStyle::Normal},       {"Bold", FontStyle::Bold},           {"Italic", FontStyle::Italic},
    {"Underline", FontStyle::Underline}, {"StrikeOut", FontStyle::StrikeOut},
};

// The order in which names are matched; written, they come in the same order
// (Top and Left, being 0, never appear).
const FlagName kFormatNames[] = {
    {"Center", TextFormat::Center},
    {"Top", TextFormat::Top},
    {"Bottom", TextFormat::Bottom},
    {"Left", TextFormat::Left},
    {"Right", TextFormat::Right},
    {"VCenter", TextFormat::VCenter},
    {"ExpandTabs", TextFormat::ExpandTabs},
    {"SingleLine", TextFormat::SingleLine},
    {"WordBreak", TextFormat::WordBreak},
    {"NotPixelAligned", TextFormat::NotPixelAligned},
};

// The flag of the first name that begins with the `length` bytes at `text`.
template <size_t N> int32_t MatchPrefix(const FlagName (&names)[N], const char* text, size_t length)
{
    for (const FlagName& entry : names)
    {
        // A length of 0 fits the first entry, which is why TextFormat::Parse passes on no empty
        // names.
        if (std::strlen(entry.name) >= length && std::strncmp(entry.name, text, length) == 0)
            return entry.flag;
    }
    return 0;
}

template <size_t N> String JoinNames(const FlagName (&names)[N], int32_t flags)
{
    String text;
    for (const FlagName& entry : names)
    {
        if ((flags & entry.flag) == 0)
            continue;
        if (!text.IsEmpty())
            text += " | ";
        text += entry.name;
    }
    return text;
}

} // namespace

int32_t FontStyle::Parse(const String& text)
{
    int32_t flags = 0;
    const char* p = text.c_str();
    while (*p != 0)
    {
        const char* end = std::strchr(p, ' ');
        const size_t length = end != nullptr ? size_t(end - p) : std::strlen(p);
        flags |= MatchPrefix(kStyleNames, p, length);
        // "Bold | It" gives 2 for "Bold", then the three separator characters are stepped over and
        // "It" gives 0x10, 0x12 in all.
        if (end == nullptr || std::strncmp(end, " | ", 3) != 0)
            break;
        p = end + 3;
    }
    return flags;
}

String FontStyle::Format(int32_t flags)
{
    return JoinNames(kStyleNames, flags);
}

int32_t TextFormat::Parse(const String& text)
{
    int32_t flags = 0;
    const char* p = text.c_str();
    while (*p != 0)
    {
        const size_t length = std::strcspn(p, " |");
        if (length > 0)
            flags |= MatchPrefix(kFormatNames, p, length);
        // One separator is stepped over per turn; the rest of a " | " comes back as names of
        // length 0. "Center | VC" gives 1 | 4 = 5.
        p += length;
        if (*p != 0)
            ++p;
    }
    return flags;
}

String TextFormat::Format(int32_t flags)
{
    return JoinNames(kFormatNames, flags);
}

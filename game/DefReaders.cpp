/*
 * Looks up values in a property set by a key that may carry an index, and converts them to text,
 * numbers or flags. The typed readers share one lookup, which treats an empty value as absent, and
 * they fill the output with the fallback in that case.
 */
#include "game/DefReaders.h"

#include "common/NumberText.h"
#include "common/PropertySet.h"

#include <cstring>

String FormatDefKey(const char* format, int index)
{
    if (index == -1)
        return String(format);
    const char* mark = std::strstr(format, "%i");
    if (mark == nullptr)
        return String(format);
    // Only the first mark is replaced: "Item%iName" with index 3 gives "Item3Name".
    String key(format, int(mark - format));
    key.AppendInt(index);
    key += mark + 2;
    return key;
}

namespace
{

const String* FindValue(const PropertySet& set, const char* format, int index)
{
    const String& value = set.Get(FormatDefKey(format, index));
    return value.IsEmpty() ? nullptr : &value;
}

} // namespace

bool ReadDefString(String& out, const PropertySet& set, const char* format, int index, const char* fallback)
{
    if (const String* value = FindValue(set, format, index))
    {
        out = *value;
        return true;
    }
    // A null fallback becomes an empty string.
    out = fallback != nullptr ? fallback : "";
    return false;
}

bool ReadDefInt(int& out, const PropertySet& set, const char* format, int index, int fallback)
{
    const String* value = FindValue(set, format, index);
    out = value != nullptr ? ParseIntPrefix(value->c_str()) : fallback;
    return value != nullptr;
}

bool ReadDefFloat(float& out, const PropertySet& set, const char* format, int index, float fallback)
{
    const String* value = FindValue(set, format, index);
    out = value != nullptr ? float(ParseFloatPrefix(value->c_str())) : fallback;
    return value != nullptr;
}

bool ReadDefBool(bool& out, const PropertySet& set, const char* format, int index, bool fallback)
{
    const String* value = FindValue(set, format, index);
    // A value such as "yes" gives false even if the fallback is true, and still counts as found.
    out = value != nullptr ? *value == "true" : fallback;
    return value != nullptr;
}

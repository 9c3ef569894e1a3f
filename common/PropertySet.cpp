/*
 * Parses a braced block of key = value texts into a map of heap strings and converts them on
 * request. Read fills the map and remembers the parent's map; the number and vector getters go
 * through Get, so the fallback to the parent and then to an empty text serves them too. The parent
 * is borrowed, not copied: it must stay alive until this set is cleared, read again or destroyed.
 */
#include "common/PropertySet.h"

#include "common/Memory.h"
#include "common/NumberText.h"
#include "common/Stream.h"
#include "common/ValueTypes.h"

#include <new>

static String* NewValue(const String& text)
{
    void* memory = EngineAlloc(sizeof(String));
    return new (memory) String(text);
}

static void DeleteValue(String* value)
{
    if (value)
    {
        // The string was built by placement new in EngineAlloc memory, so destruction and release
        // are two separate steps.
        value->~String();
        EngineFree(value);
    }
}

static const String& EmptyText()
{
    static const String empty;
    return empty;
}

PropertySet::PropertySet() = default;

PropertySet::~PropertySet()
{
    Clear();
}

void PropertySet::Clear()
{
    // The map holds bare pointers, so the strings must be freed before the map forgets them.
    for (auto position = values.GetFirst(); position; values.GetNext(position))
        DeleteValue(*values.GetValue(position));
    values.Clear();
    parent = nullptr;
}

bool PropertySet::Read(Stream& stream, const PropertySet* parentSet)
{
    Clear();
    parent = parentSet ? &parentSet->values : nullptr;
    if (!stream.ReadBlockBegin())
        return true;
    while (!stream.ReadBlockEnd())
    {
        String key, value;
        if (!stream.ReadStringValue(key) || !stream.MatchKeyword("=", true) || !stream.ReadStringValue(value))
            return false;
        // A new key's slot comes back null; a filled slot means a repeated key, whose later text
        // is dropped.
        String** slot = values.GetOrInsert(key);
        if (*slot == nullptr)
            *slot = NewValue(value);
    }
    return true;
}

const String& PropertySet::Get(const String& key) const
{
    String* const* own = values.Find(key);
    if (own && *own)
        return **own;
    if (parent)
    {
        String* const* inherited = parent->Find(key);
        if (inherited && *inherited)
            return **inherited;
    }
    return EmptyText();
}

const String& PropertySet::Get(const char* key) const
{
    // The temporary key dies on return, but the result refers to a stored value or the static
    // empty text, not to the key.
    return Get(String(key));
}

int PropertySet::GetInt(const char* key) const
{
    const String& text = Get(key);
    return text.IsEmpty() ? 0 : ParseIntPrefix(text.c_str());
}

float PropertySet::GetFloat(const char* key) const
{
    const String& text = Get(key);
    return text.IsEmpty() ? 0.0f : StoreFloat(ParseFloatPrefix(text.c_str()));
}

float PropertySet::GetAngle(const char* key) const
{
    return GetFloat(key) * kDegreesToRadians;
}

// Matches `format` as sscanf does with literal characters and "%f".
static int ScanFloats(const char* text, const char* format, float* out, int count)
{
    int read = 0;
    const char* p = text;
    // Stops once count numbers are read, so the closing bracket is not compared: "(1,2" gives 2
    // just as "(1,2)" does.
    for (const char* f = format; *f && read < count; ++f)
    {
        if (*f == '%')
        {
            ++f; // "%f"
            if (!ScanFloat(p, out[read]))
                break;
            ++read;
        }
        else if (*p == *f)
            ++p;
        else
            break;
    }
    return read;
}

void PropertySet::GetVec2(const char* key, float& x, float& y) const
{
    float v[2] = {0, 0};
    // A partial read such as "(5" has already put 5 in v[0], so both numbers are reset.
    if (ScanFloats(Get(key).c_str(), "(%f,%f)", v, 2) != 2)
        v[0] = v[1] = 0.0f;
    x = v[0];
    y = v[1];
}

void PropertySet::GetVec3(const char* key, float& x, float& y, float& z) const
{
    float v[3] = {0, 0, 0};
    if (ScanFloats(Get(key).c_str(), "(%f,%f,%f)", v, 3) != 3)
        v[0] = v[1] = v[2] = 0.0f;
    x = v[0];
    y = v[1];
    z = v[2];
}

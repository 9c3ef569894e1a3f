/*
 * Reads typed values, pairs, lists and block braces from a stream that is either text or raw
 * binary, as textMode tells. The keyed readers match the key and "=" and then call the matching
 * Value reader; binary data holds no keys, so fields must be read in the order and width they were
 * written. The four-byte numbers share one template that parses inside the stream's window and
 * moves the position afterwards. Lists and blocks are read in text only.
 */
#include "common/DefinitionTokenizer.h"

#include "platform/system/Ascii.h"

#include <bit>
#include <cstring>
#include <type_traits>

// Raw bytes go straight into ints and floats with no swapping, so a big-endian build would read
// wrong values.
static_assert(std::endian::native == std::endian::little, "binary definitions are little-endian");

using namespace definition;

// The whole token is `word`, ignoring ASCII case.
static bool IsWordNoCase(const char* token, const char* word)
{
    size_t length = std::strlen(word);
    return std::strlen(token) == length && platform::EqualsNoCase(token, word, length);
}

// `size` is one more than the longest number looked at, because the window holds size - 1 bytes.
// `parse` returns the bytes it used; 0 means no number, and then `value` stays as it was.
template <typename T, typename Parse> bool Stream::ReadNumberValue(int size, T& value, Parse parse)
{
    static_assert(sizeof(T) == 4, "binary numbers are four bytes");
    if (!textMode)
        return ReadRaw(&value, 4);
    const char* w;
    int count = 0;
    if (!NumberWindow(size, w, count))
        return false;
    T v{};
    int length = parse(w, count, v);
    if (length == 0)
    {
        ConsumeFrom(w, 0);
        return false;
    }
    value = v;
    // A "px" right behind the number goes with it: "12px" advances four bytes and yields 12.
    ConsumeFrom(w, WithUnit(w, length, count));
    return true;
}

bool Stream::ReadIntValue(int& value)
{
    return ReadNumberValue(kIntTokenLimit + 1, value, ParseIntRun);
}

// A key that does not match consumes only whitespace, so a caller may try one key after another.
// Once matched, the key stays consumed even if the value then fails.
bool Stream::ReadInt(const char* key, int& value)
{
    return (!textMode || MatchKey(key)) && ReadIntValue(value);
}

// Binary holds two bytes. Text holds an int of which the low 16 bits are kept: 65537 becomes 1 and
// -1 becomes 65535.
bool Stream::ReadUInt16Value(uint16_t& value)
{
    if (!textMode)
        return ReadRaw(&value, 2);
    int v = 0;
    if (!ReadIntValue(v))
        return false;
    value = uint16_t(uint32_t(v) & 0xFFFF);
    return true;
}

bool Stream::ReadUInt16(const char* key, uint16_t& value)
{
    return (!textMode || MatchKey(key)) && ReadUInt16Value(value);
}

// Unlike ReadUInt16Value this takes four bytes in binary, then clears the upper half, leaving
// 0..65535.
bool Stream::ReadWordValue(int& value)
{
    int v = 0;
    if (!ReadIntValue(v))
        return false;
    value = int(uint32_t(v) & 0xFFFF);
    return true;
}

bool Stream::ReadWord(const char* key, int& value)
{
    return (!textMode || MatchKey(key)) && ReadWordValue(value);
}

bool Stream::ReadLongValue(int& value)
{
    return ReadNumberValue(kFloatTokenLimit + 1, value, ParseIntRun);
}

bool Stream::ReadLong(const char* key, int& value)
{
    return (!textMode || MatchKey(key)) && ReadLongValue(value);
}

bool Stream::ReadFloatValue(float& value)
{
    return ReadNumberValue(kFloatTokenLimit + 1, value,
                           [](const char* w, int count, float& v)
                           {
                               double d = 0;
                               int length = ParseFloatRun(w, count, d);
                               v = StoreFloat(d);
                               return length;
                           });
}

bool Stream::ReadFloat(const char* key, float& value)
{
    return (!textMode || MatchKey(key)) && ReadFloatValue(value);
}

bool Stream::ReadBoolValue(bool& value)
{
    if (!textMode)
    {
        uint8_t b = 0;
        if (!ReadRaw(&b, 1))
            return false;
        value = b != 0;
        return true;
    }
    char token[kIntTokenLimit + 1];
    if (!ReadToken(token, sizeof(token)))
        return false;
    // The token is already consumed here, so another word, "1" included, fails with the position
    // behind it.
    if (IsWordNoCase(token, "true"))
        value = true;
    else if (IsWordNoCase(token, "false"))
        value = false;
    else
        return false;
    return true;
}

bool Stream::ReadBool(const char* key, bool& value)
{
    return (!textMode || MatchKey(key)) && ReadBoolValue(value);
}

// `out` needs kStringTokenLimit + 1 bytes. The length is checked before the copy, since a larger
// one would overrun it.
bool Stream::ReadBinaryText(char* out, int& length)
{
    uint16_t n = 0;
    if (!ReadRaw(&n, 2) || n > kStringTokenLimit)
        return false;
    if (!ReadRaw(out, n))
        return false;
    out[n] = 0;
    length = n;
    return true;
}

bool Stream::ReadStringValue(String& value)
{
    char text[kStringTokenLimit + 1];
    int length = 0;
    if (!textMode)
    {
        if (!ReadBinaryText(text, length))
            return false;
        value = String(text, length);
        return true;
    }
    SkipWhitespaceInline();
    const char* start = nullptr;
    int consumed = 0;
    bool escaped = false;
    if (!ScanToken(kStringTokenLimit + 1, start, length, consumed, escaped))
        return false;
    if (escaped)
    {
        length = CopyUnescaped(text, start, length);
        start = text;
    }
    // The String is built before Consume, because `start` may point into the stream's window,
    // which later reads can refill.
    value = String(start, length);
    Consume(consumed);
    return true;
}

bool Stream::ReadString(const char* key, String& value)
{
    return (!textMode || MatchKey(key)) && ReadStringValue(value);
}

bool Stream::ReadWStringValue(WString& value)
{
    char text[kStringTokenLimit + 1];
    int length = 0;
    if (!textMode)
    {
        if (!ReadBinaryText(text, length))
            return false;
    }
    else if (!ReadToken(text, kStringTokenLimit + 1))
        return false;
    value = WString(text);
    return true;
}

bool Stream::ReadWString(const char* key, WString& value)
{
    return (!textMode || MatchKey(key)) && ReadWStringValue(value);
}

// Text may be "key = 640 x 480" or "key=640x480": the "x" matches in both because no letter
// follows it. Binary holds the values back to back. If the second fails, `first` has already been
// changed.
template <typename T> bool Stream::ReadPair(const char* key, T& first, T& second, bool (Stream::*read)(T&))
{
    if (!textMode)
        return (this->*read)(first) && (this->*read)(second);
    return MatchKey(key) && (this->*read)(first) && MatchKeyword("x") && (this->*read)(second);
}

bool Stream::ReadIntPair(const char* key, int& first, int& second)
{
    return ReadPair(key, first, second, &Stream::ReadIntValue);
}

bool Stream::ReadLongPair(const char* key, int& first, int& second)
{
    return ReadPair(key, first, second, &Stream::ReadLongValue);
}

bool Stream::ReadUInt16Pair(const char* key, uint16_t& first, uint16_t& second)
{
    return ReadPair(key, first, second, &Stream::ReadUInt16Value);
}

bool Stream::ReadFloatPair(const char* key, float& first, float& second)
{
    return ReadPair(key, first, second, &Stream::ReadFloatValue);
}

bool Stream::ReadFloatTriple(const char* key, float& first, float& second, float& third)
{
    if (!textMode)
        return ReadFloatValue(first) && ReadFloatValue(second) && ReadFloatValue(third);
    return MatchKey(key) && ReadFloatValue(first) && MatchKeyword("x") && ReadFloatValue(second) &&
           MatchKeyword("x") && ReadFloatValue(third);
}

template <typename T> bool Stream::ReadNumberList(Array<T>& list)
{
    if (!textMode || !MatchKeyword("{"))
        return false;
    list.Clear(false);
    // Commas are optional, so "{1, 2 3,}" gives 1, 2, 3. At the end of the data the number read
    // fails, which ends the loop.
    for (;;)
    {
        if (MatchKeyword("}"))
            return true;
        // Added before it is read, so a failed list keeps its earlier numbers plus one unread
        // element.
        T* element = list.AddNew();
        bool read;
        if constexpr (std::is_same_v<T, float>)
            read = ReadFloatValue(*element);
        else
            read = ReadIntValue(*element);
        if (!read)
            return false;
        MatchKeyword(",");
    }
}

// List keys take no "=": the key is matched alone and "{" must come next, as in "key {1, 2}".
bool Stream::ReadIntList(const char* key, Array<int>& list)
{
    return textMode && MatchKeyword(key) && ReadNumberList(list);
}

bool Stream::ReadFloatList(const char* key, Array<float>& list)
{
    return textMode && MatchKeyword(key) && ReadNumberList(list);
}

bool Stream::ReadFloatListValue(Array<float>& list)
{
    return ReadNumberList(list);
}

bool Stream::ReadBlockBegin()
{
    return textMode && MatchKeyword("{");
}

bool Stream::ReadBlockEnd()
{
    return textMode && MatchKeyword("}");
}

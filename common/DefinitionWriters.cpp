/*
 * Writes values in the form the definition readers take back: raw bytes in binary mode, indented
 * "key = value" lines in text mode. The keyed writers format the value and finish the line through
 * WriteNewLine, which also puts down the next line's indentation. Binary numbers carry no key, so
 * the order of writing fixes the order of reading. Strings and blocks need text mode and return
 * false without it.
 */
#include "common/Stream.h"

#include <algorithm>
#include <cstring>

bool Stream::WriteText(const char* text)
{
    if (!textMode)
        return false;
    return WriteBytes(text, int(std::strlen(text)));
}

// The spaces belong to the line that follows, so a change of indentation must come before this
// call.
bool Stream::WriteNewLine()
{
    if (!textMode)
        return false;
    char line[256];
    int spaces = std::max(indentation, 0);
    // The buffer holds the newline and up to 254 spaces; up to that depth one write is enough.
    if (spaces < int(sizeof(line)) - 1)
    {
        line[0] = '\n';
        std::memset(line + 1, ' ', size_t(spaces));
        return WriteBytes(line, spaces + 1);
    }
    if (!WriteBytes("\n", 1))
        return false;
    for (int i = 0; i < spaces; ++i)
        if (!WriteBytes(" ", 1))
            return false;
    return true;
}

bool Stream::WriteKeyed(const char* key, const char* separator, const char* value)
{
    return WriteText(key) && WriteText(separator) && WriteText(value) && WriteNewLine();
}

bool Stream::WriteIntValue(int value)
{
    if (!textMode)
        return WriteBytes(&value, 4);
    char text[64];
    FormatInt(text, value);
    return WriteText(text);
}

bool Stream::WriteLongValue(int value)
{
    return WriteIntValue(value);
}

bool Stream::WriteFloatValue(float value)
{
    if (!textMode)
        return WriteBytes(&value, 4);
    char text[64];
    FormatFloat(text, value);
    return WriteText(text);
}

bool Stream::WriteBoolValue(bool value)
{
    if (!textMode)
    {
        uint8_t b = value ? 1 : 0;
        return WriteBytes(&b, 1);
    }
    return WriteText(value ? "true" : "false");
}

bool Stream::WriteInt(const char* key, int value)
{
    if (!textMode)
        return WriteIntValue(value);
    char text[64];
    FormatInt(text, value);
    return WriteKeyed(key, " = ", text);
}

bool Stream::WriteLong(const char* key, int value)
{
    return WriteInt(key, value);
}

bool Stream::WriteFloat(const char* key, float value)
{
    if (!textMode)
        return WriteFloatValue(value);
    char text[64];
    FormatFloat(text, value);
    return WriteKeyed(key, " = ", text);
}

bool Stream::WriteBool(const char* key, bool value)
{
    if (!textMode)
        return WriteBoolValue(value);
    // The missing spaces round "=" make no difference to MatchKey, which skips whitespace before
    // it.
    return WriteKeyed(key, "=", value ? "true" : "false");
}

// Whether the quoted form of `text` reads back whole: its bytes between the
// quotes, escapes included, fit the string reader's window.
static bool FitsStringToken(const char* text)
{
    // The reader's limit counts bytes before unescaping, so a quote or backslash costs two: a"b
    // counts as 4.
    int length = 0;
    for (const char* p = text; *p != 0; ++p)
    {
        length += *p == '"' || *p == '\\' ? 2 : 1;
        if (length > Stream::kStringTokenLimit)
            return false;
    }
    return true;
}

bool Stream::WriteQuoted(const char* text)
{
    if (!textMode)
        return false;
    // Escape exactly the two bytes the reader unescapes, so any text reads back
    // whole.
    if (!WriteBytes("\"", 1))
        return false;
    // Plain bytes are gathered in a run and written together. For a"b the loop writes a, then \"
    // and, on reaching the closing zero, b.
    const char* run = text;
    for (const char* p = text;; ++p)
    {
        if (*p == 0 || *p == '"' || *p == '\\')
        {
            if (p > run && !WriteBytes(run, int(p - run)))
                return false;
            if (*p == 0)
                break;
            char escaped[2] = {'\\', *p};
            if (!WriteBytes(escaped, 2))
                return false;
            run = p + 1;
        }
    }
    return WriteBytes("\"", 1);
}

// The length is checked before the key goes out, so a refused text leaves nothing half written.
// Null is written as an empty quoted text.
bool Stream::WriteCString(const char* key, const char* value)
{
    if (!FitsStringToken(value ? value : ""))
        return false;
    return WriteText(key) && WriteText(" = ") && WriteQuoted(value ? value : "") && WriteNewLine();
}

bool Stream::WriteString(const char* key, const String& value)
{
    return WriteCString(key, value.c_str());
}

bool Stream::WriteStringValue(const String& value)
{
    if (!FitsStringToken(value.c_str()))
        return false;
    return WriteQuoted(value.c_str()) && WriteNewLine();
}

bool Stream::WriteWString(const char* key, const WString& value)
{
    return WriteString(key, String(value));
}

bool Stream::WriteWideText(const char* key, const char16_t* value)
{
    return WriteWString(key, WString(value));
}

bool Stream::WriteWStringValue(const WString& value)
{
    return WriteStringValue(String(value));
}

// Text gives key=640x480, which ReadIntPair takes back; binary gives eight bytes.
bool Stream::WriteIntPair(const char* key, int first, int second)
{
    if (!textMode)
        return WriteIntValue(first) && WriteIntValue(second);
    char a[64], b[64];
    FormatInt(a, first);
    FormatInt(b, second);
    return WriteText(key) && WriteText("=") && WriteText(a) && WriteText("x") && WriteText(b) &&
           WriteNewLine();
}

bool Stream::WriteBlockBegin()
{
    if (!textMode || !WriteNewLine() || !WriteText("{"))
        return false;
    // Raised before the newline, so the block's first line already starts at the inner depth.
    Indent();
    return WriteNewLine();
}

bool Stream::WriteBlockEnd()
{
    if (!textMode)
        return false;
    // Lowered before the newline, so that the closing brace and the line after it stand at the
    // outer depth.
    Unindent();
    return WriteNewLine() && WriteText("}") && WriteNewLine();
}

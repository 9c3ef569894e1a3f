// Tokens of the text form: names, quoted strings, integers, floats, GUIDs in
// angle brackets, punctuation; comments run from "//" or "#" to the end of
// the line. Numbers never depend on the locale.

#include "platform/d3dx/XFileParser.h"

#include <charconv>

namespace platform::d3dx
{

namespace
{

// Plain range checks instead of isalpha keep the answer independent of the locale. A byte above
// 127 is in no range, so outside strings and comments it ends up as "unexpected character".
bool IsNameStart(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

// Digits, '-' and '.' count only after the first character, so "a-1.5" is one name and not a name
// followed by a number.
bool IsNameChar(char c)
{
    return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

// The message takes the current line number. Because error is then non-empty, the end-of-input
// branch of Next() gives Error again instead of End, so a failure cannot pass for a normal end.
void XTextLexer::Fail(XToken& token, const char* what)
{
    token.kind = XTokenKind::Error;
    error = std::string(what) + " on line " + std::to_string(line);
    cur = end; // every later call ends the stream
}

// Reads one token and leaves cur just behind it. Only the fields that belong to the token's kind
// are set; the others may hold values from an earlier call. Names and strings are views into the
// input, so the input must outlive them.
void XTextLexer::Next(XToken& token)
{
    for (;;)
    {
        // Lines are counted by '\n' alone, so "\r\n" counts once.
        while (cur < end && (*cur == ' ' || *cur == '\t' || *cur == '\r' || *cur == '\n'))
        {
            if (*cur == '\n')
                ++line;
            ++cur;
        }
        if (cur < end && (*cur == '#' || (*cur == '/' && cur + 1 < end && cur[1] == '/')))
        {
            // Stops on the newline without consuming it, so that the whitespace loop counts it.
            while (cur < end && *cur != '\n')
                ++cur;
            continue;
        }
        break;
    }
    if (cur >= end)
    {
        token.kind = error.empty() ? XTokenKind::End : XTokenKind::Error;
        return;
    }
    const char c = *cur;
    // Error serves here as the mark for "not a single-character token".
    XTokenKind single = XTokenKind::Error;
    switch (c)
    {
    case '{':
        single = XTokenKind::OpenBrace;
        break;
    case '}':
        single = XTokenKind::CloseBrace;
        break;
    case '[':
        single = XTokenKind::OpenBracket;
        break;
    case ']':
        single = XTokenKind::CloseBracket;
        break;
    case '(':
        single = XTokenKind::OpenParen;
        break;
    case ')':
        single = XTokenKind::CloseParen;
        break;
    case ',':
        single = XTokenKind::Comma;
        break;
    case ';':
        single = XTokenKind::Semicolon;
        break;
    default:
        break;
    }
    if (single != XTokenKind::Error)
    {
        token.kind = single;
        ++cur;
        return;
    }
    switch (c)
    {
    case '"':
    {
        const char* start = ++cur;
        // There are no escapes: a backslash is an ordinary character and the next quote ends the
        // string. Strings may span lines, so newlines are counted here too.
        while (cur < end && *cur != '"')
        {
            if (*cur == '\n')
                ++line;
            ++cur;
        }
        if (cur >= end)
            return Fail(token, "unterminated string");
        token.kind = XTokenKind::String;
        token.text = std::string_view(start, size_t(cur - start));
        ++cur;
        return;
    }
    case '<':
    {
        const char* start = ++cur;
        // At most 40 characters may stand between the brackets, padding included. The limit and
        // the stop at a newline keep an unclosed '<' from swallowing the rest of the input.
        while (cur < end && *cur != '>' && *cur != '\n' && cur - start < 40)
            ++cur;
        if (cur >= end || *cur != '>')
            return Fail(token, "malformed GUID");
        std::string_view text(start, size_t(cur - start));
        while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
            text.remove_prefix(1);
        while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
            text.remove_suffix(1);
        token.guid = XGuid{};
        if (!ParseGuidText(text, token.guid))
            return Fail(token, "malformed GUID");
        token.kind = XTokenKind::Guid;
        ++cur;
        return;
    }
    default:
        break;
    }
    // A dot directly before a digit starts a number, so ".5" is a float while "..." gives three
    // Dot tokens.
    if (c == '.' && !(cur + 1 < end && IsDigit(cur[1])))
    {
        token.kind = XTokenKind::Dot;
        ++cur;
        return;
    }
    if (IsNameStart(c))
    {
        const char* start = cur;
        while (cur < end && IsNameChar(*cur))
            ++cur;
        token.text = std::string_view(start, size_t(cur - start));
        if (token.text.size() > kXMaxNameLength)
            return Fail(token, "name too long");
        // The comparison is case-sensitive: "Template" is an ordinary name.
        if (token.text == "template")
            token.kind = XTokenKind::Template;
        else if (token.text == "array")
            token.kind = XTokenKind::Array;
        else
            token.kind = XTokenKind::Name;
        return;
    }
    if (IsDigit(c) || c == '-' || c == '+' || c == '.')
    {
        const char* start = cur;
        if (*cur == '+' || *cur == '-')
            ++cur;
        bool isFloat = false;
        // Only collects characters that could belong to a number; from_chars judges the form
        // afterwards. A sign is taken only right after an exponent letter, so "1-2" reads as 1 and
        // then -2.
        while (cur < end)
        {
            const char d = *cur;
            if (IsDigit(d))
                ++cur;
            else if (d == '.' || d == 'e' || d == 'E')
            {
                isFloat = true;
                ++cur;
                if ((d == 'e' || d == 'E') && cur < end && (*cur == '-' || *cur == '+'))
                    ++cur;
            }
            else
                break;
        }
        // from_chars accepts a leading '-' but not a '+', so the plus is stepped over.
        const char* first = *start == '+' ? start + 1 : start;
        std::from_chars_result r;
        if (isFloat)
        {
            token.kind = XTokenKind::Float;
            r = std::from_chars(first, cur, token.number);
        }
        else
        {
            token.kind = XTokenKind::Integer;
            r = std::from_chars(first, cur, token.integer);
        }
        // The whole collected text must be used up: "1.2.3" converts up to the second dot, leaves
        // r.ptr short of cur and fails. A lone sign and a value out of range fail through r.ec.
        if (r.ec != std::errc() || r.ptr != cur || first == cur)
            return Fail(token, "malformed number");
        return;
    }
    Fail(token, "unexpected character");
}

} // namespace platform::d3dx

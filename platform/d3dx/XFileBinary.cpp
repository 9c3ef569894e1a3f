// Tokens of the binary form: little-endian 16-bit token codes, some followed
// by their data (names and strings with a 32-bit length, one integer, a
// GUID, or a list of 32-bit integers or floats of the file's float size).

#include "platform/d3dx/XFileParser.h"
#include "platform/system/ByteOrder.h"

#include <cstring>

namespace platform::d3dx
{

namespace
{

// Each call of Next turns the bytes at the cursor into one token. A list is handed out as separate
// number tokens, with listLeft and listFloats carrying its state from call to call, so a list in
// the file looks to the caller like single values. Bounds are tested before the cursor moves, once
// for a whole list. The first failure is final: Fail stores a message and moves the cursor to the
// end, and later calls give Error again.
enum BinaryToken : uint16_t
{
    kName = 1,
    kString = 2,
    kInteger = 3,
    kGuid = 5,
    kIntegerList = 6,
    kFloatList = 7,
    kOpenBrace = 10,
    kCloseBrace = 11,
    kOpenParen = 12,
    kCloseParen = 13,
    kOpenBracket = 14,
    kCloseBracket = 15,
    kOpenAngle = 16,
    kCloseAngle = 17,
    kDot = 18,
    kComma = 19,
    kSemicolon = 20,
    kTemplate = 31,
    kWord = 40,
    kDword = 41,
    kFloat = 42,
    kDouble = 43,
    kChar = 44,
    kUchar = 45,
    kSword = 46,
    kSdword = 47,
    kVoid = 48,
    kLpstr = 49,
    kUnicode = 50,
    kCstring = 51,
    kArray = 52,
};

} // namespace

void XBinaryLexer::Fail(XToken& token, const char* what)
{
    token.kind = XTokenKind::Error;
    // The position has to be taken before the cursor jumps to the end. It is where reading
    // stopped, so an unknown code at byte 0 is reported at byte 2.
    error = std::string(what) + " at byte " + std::to_string(cur - start);
    cur = end;
    // Without this, the next call would read list values from the end of the data.
    listLeft = 0;
}

// The skipping loop steps over 6 bytes at a time, a 16-bit code and a 32-bit zero count. It must
// not run inside a list, where the bytes at the cursor are values and could look like a list code.
void XBinaryLexer::Next(XToken& token)
{
    // Empty lists hold no value: the loop goes on with the next token.
    while (listLeft == 0 && Take(6) &&
           (ReadLittle16(cur) == kIntegerList || ReadLittle16(cur) == kFloatList) &&
           ReadLittle32(cur + 2) == 0)
        cur += 6;
    if (listLeft > 0)
    {
        --listLeft;
        if (listFloats)
        {
            token.kind = XTokenKind::Float;
            if (doubles)
            {
                // Copying bytes avoids an unaligned read, since values can start at odd addresses.
                std::memcpy(&token.number, cur, 8); // the list's length was checked when it began
                cur += 8;
            }
            else
            {
                float f;
                std::memcpy(&f, cur, 4);
                token.number = f;
                cur += 4;
            }
        }
        else
        {
            token.kind = XTokenKind::Integer;
            // List integers are unsigned: four FF bytes give 4294967295, not -1.
            token.integer = int64_t(ReadLittle32(cur));
            cur += 4;
        }
        return;
    }
    if (cur >= end)
    {
        // A stored message tells a real end of data from the end Fail jumped to.
        token.kind = error.empty() ? XTokenKind::End : XTokenKind::Error;
        return;
    }
    if (!Take(2))
        return Fail(token, "truncated token");
    const uint16_t code = ReadLittle16(cur);
    cur += 2;
    // Tokens without data.
    static const struct
    {
        uint16_t code;
        XTokenKind kind;
    } kPlain[] = {
        {kOpenBrace, XTokenKind::OpenBrace},
        {kCloseBrace, XTokenKind::CloseBrace},
        {kOpenParen, XTokenKind::OpenParen},
        {kCloseParen, XTokenKind::CloseParen},
        {kOpenBracket, XTokenKind::OpenBracket},
        {kCloseBracket, XTokenKind::CloseBracket},
        {kOpenAngle, XTokenKind::OpenAngle},
        {kCloseAngle, XTokenKind::CloseAngle},
        {kDot, XTokenKind::Dot},
        {kComma, XTokenKind::Comma},
        {kSemicolon, XTokenKind::Semicolon},
        {kTemplate, XTokenKind::Template},
        {kArray, XTokenKind::Array},
    };
    for (const auto& plain : kPlain)
        if (plain.code == code)
        {
            token.kind = plain.kind;
            return;
        }
    switch (code)
    {
    case kName:
    case kString:
    {
        if (!Take(4))
            return Fail(token, "truncated name");
        const uint32_t length = ReadLittle32(cur);
        cur += 4;
        if (!Take(length))
            return Fail(token, "truncated name");
        // The text is a view into the input buffer, not a copy, so it is valid only while that
        // buffer lives.
        token.text = std::string_view(reinterpret_cast<const char*>(cur), length);
        cur += length;
        if (code == kName)
        {
            // The limit holds for names alone; strings may be as long as the data allows.
            if (length > kXMaxNameLength)
                return Fail(token, "name too long");
            token.kind = XTokenKind::Name;
            return;
        }
        // A string ends with a comma or semicolon token, written as 16 or 32 bits.
        if (Take(2) && (ReadLittle16(cur) == kComma || ReadLittle16(cur) == kSemicolon))
        {
            // The separator is consumed here and not seen by the caller. Written as 32 bits, a
            // semicolon is 14 00 00 00: the first half reads as 20, and the zero half is skipped.
            // No token has code 0, so this cannot swallow one. A string without a separator is
            // accepted as well.
            cur += 2;
            if (Take(2) && ReadLittle16(cur) == 0)
                cur += 2;
        }
        token.kind = XTokenKind::String;
        return;
    }
    case kInteger:
        if (!Take(4))
            return Fail(token, "truncated integer");
        token.kind = XTokenKind::Integer;
        token.integer = int64_t(ReadLittle32(cur));
        cur += 4;
        return;
    case kGuid:
        if (!Take(16))
            return Fail(token, "truncated GUID");
        token.kind = XTokenKind::Guid;
        token.guid.data1 = ReadLittle32(cur);
        token.guid.data2 = ReadLittle16(cur + 4);
        token.guid.data3 = ReadLittle16(cur + 6);
        std::memcpy(token.guid.data4, cur + 8, 8);
        cur += 16;
        return;
    case kIntegerList:
    case kFloatList:
    {
        if (!Take(4))
            return Fail(token, "truncated list");
        const uint32_t count = ReadLittle32(cur);
        cur += 4;
        const size_t width = code == kFloatList && doubles ? 8 : 4;
        // This one test covers the whole list, which lets the value branch above read without
        // checks. The product is formed in 64 bits because a large count times 8 would overflow
        // 32.
        if (uint64_t(count) * width > uint64_t(end - cur))
            return Fail(token, "list longer than the file");
        listLeft = count;
        listFloats = code == kFloatList;
        // The nested call goes one level deep, as listLeft is now above zero and it returns the
        // first value at once.
        return Next(token); // count > 0: empty lists were passed over above
    }
    case kWord:
    case kDword:
    case kFloat:
    case kDouble:
    case kChar:
    case kUchar:
    case kSword:
    case kSdword:
    case kLpstr:
    case kUnicode:
    case kCstring:
    {
        // Indexed by code minus 40, so the order must follow the token codes: kLpstr, 49, takes
        // entry 9, String. Entry 8 only fills the place of kVoid, which does not reach this case.
        static const XPrimitive kTypes[] = {
            XPrimitive::Word, XPrimitive::Dword,  XPrimitive::Float,  XPrimitive::Double,
            XPrimitive::Char, XPrimitive::Uchar,  XPrimitive::Sword,  XPrimitive::Sdword,
            XPrimitive::None, XPrimitive::String, XPrimitive::String, XPrimitive::String,
        };
        token.kind = XTokenKind::Primitive;
        token.primitive = kTypes[code - kWord];
        return;
    }
    case kVoid:
    default:
        return Fail(token, "unknown token");
    }
}

} // namespace platform::d3dx

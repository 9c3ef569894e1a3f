// The parser shared by the text and binary forms: template declarations,
// data objects read member by member after their template, children and
// references, which are resolved once the whole file is read.

#include "platform/d3dx/XFileParser.h"
#include "platform/system/Ascii.h"

#include <array>
#include <cstring>
#include <map>

namespace platform::d3dx
{

namespace
{

// Pairs a type keyword with the primitive it stands for; several keywords may share one primitive.
struct PrimitiveName
{
    const char* name;
    XPrimitive primitive;
};

// BYTE is read as the unsigned UCHAR, while CHAR is signed. The comparison is exact, so a
// lower-case spelling does not match.
const PrimitiveName kPrimitiveNames[] = {
    {"WORD", XPrimitive::Word},      {"DWORD", XPrimitive::Dword},  {"FLOAT", XPrimitive::Float},
    {"DOUBLE", XPrimitive::Double},  {"CHAR", XPrimitive::Char},    {"UCHAR", XPrimitive::Uchar},
    {"BYTE", XPrimitive::Uchar},     {"SWORD", XPrimitive::Sword},  {"SDWORD", XPrimitive::Sdword},
    {"STRING", XPrimitive::String},  {"LPSTR", XPrimitive::String}, {"CSTRING", XPrimitive::String},
    {"UNICODE", XPrimitive::String},
};

// Returns None for a name not in the table, which ParseMemberType takes as the cue to look for a
// template of that name.
XPrimitive PrimitiveFromName(std::string_view name)
{
    for (const PrimitiveName& p : kPrimitiveNames)
        if (name == p.name)
            return p.primitive;
    return XPrimitive::None;
}

// Decides both which members ReadPrimitive reads from an Integer token and which ones may serve as
// an array size.
bool IsIntegerPrimitive(XPrimitive p)
{
    return p == XPrimitive::Word || p == XPrimitive::Dword || p == XPrimitive::Char ||
           p == XPrimitive::Uchar || p == XPrimitive::Sword || p == XPrimitive::Sdword;
}

// Integers out of a member's range are refused. The binary form stores
// every integer as 32 unsigned bits and the text form writes signed ones,
// so both spellings of a value of the member's width are taken.
bool FitInteger(XPrimitive p, int64_t& v)
{
    switch (p)
    {
    case XPrimitive::Word:
        if (v < -32768 || v > 65535)
            return false;
        // The value is stored as unsigned, so -1 becomes 65535.
        v = int64_t(uint16_t(v));
        return true;
    case XPrimitive::Dword:
        if (v < INT32_MIN || v > int64_t(UINT32_MAX))
            return false;
        v = int64_t(uint32_t(v));
        return true;
    case XPrimitive::Char:
        if (v < -128 || v > 255)
            return false;
        // The stored value is signed: 255 and -1 both end up as -1, and 200 becomes -56.
        v = int64_t(int8_t(uint8_t(v)));
        return true;
    case XPrimitive::Uchar:
        // Negative spellings are refused for this type, and the value needs no change.
        return v >= 0 && v <= 255;
    case XPrimitive::Sword:
        if (v < -32768 || v > 65535)
            return false;
        v = int64_t(int16_t(uint16_t(v)));
        return true;
    case XPrimitive::Sdword:
        if (v < INT32_MIN || v > int64_t(UINT32_MAX))
            return false;
        // 4294967295 wraps to -1, the same value the text form writes with a sign.
        v = int64_t(int32_t(uint32_t(v)));
        return true;
    default:
        return false;
    }
}

// Packs the fields into 4 + 2 + 2 + 8 bytes so that a GUID can be a map key. The bytes follow the
// machine's own order, which is enough for lookups within one run but is not the order of the text
// form.
std::array<uint8_t, 16> GuidKey(const XGuid& guid)
{
    std::array<uint8_t, 16> key;
    std::memcpy(key.data(), &guid.data1, 4);
    std::memcpy(key.data() + 4, &guid.data2, 2);
    std::memcpy(key.data() + 6, &guid.data3, 2);
    std::memcpy(key.data() + 8, guid.data4, 8);
    return key;
}

} // namespace

// Leaves guid untouched unless the whole text is well formed.
bool ParseGuidText(std::string_view text, XGuid& guid)
{
    // 8-4-4-4-12 hex digits.
    if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-')
        return false;
    uint8_t bytes[16];
    size_t n = 0;
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == '-')
            continue;
        // Digits are taken in pairs, "1A" giving 26. Each group has an even length, so a proper
        // pair never straddles a dash, and a last digit without a partner gets -1 and fails.
        int hi = platform::HexDigit(text[i]), lo = i + 1 < text.size() ? platform::HexDigit(text[i + 1]) : -1;
        if (hi < 0 || lo < 0)
            return false;
        bytes[n++] = uint8_t(hi << 4 | lo);
        ++i;
    }
    // 36 characters less 4 dashes make 16 pairs. Extra dashes are skipped by the loop as well, so
    // a group with two of them comes out a byte short and is caught here.
    if (n != 16)
        return false;
    // The text has the most significant byte first; shifting builds the numbers the same way on
    // any machine.
    guid.data1 = uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
    guid.data2 = uint16_t(bytes[4] << 8 | bytes[5]);
    guid.data3 = uint16_t(bytes[6] << 8 | bytes[7]);
    std::memcpy(guid.data4, bytes + 8, 8);
    return true;
}

// The size is widened before it is multiplied. An input of 1000 bytes gets 1000 * 16 + 4096 =
// 20096 member visits.
XFileParser::XFileParser(XFile& target, XLexer& source, size_t size)
    : file(target), lexer(source), inputSize(size), budget(uint64_t(size) * 16 + 4096)
{
}

// There is one token and no way back, so whatever a caller needs from it must be taken before this
// call.
void XFileParser::Advance()
{
    lexer.Next(token);
}

// A run of any length and mix counts as one separator, so "1;;," and "1;" read alike.
void XFileParser::SkipSeparators()
{
    while (token.kind == XTokenKind::Comma || token.kind == XTokenKind::Semicolon)
        Advance();
}

// Keeps the first message, since callers further up may fail again on the way out. If the lexer
// stopped on an error, its own message replaces the parser's. The result is false so that callers
// can return it directly.
bool XFileParser::Fail(const std::string& what)
{
    if (message.empty())
        message = token.kind == XTokenKind::Error ? lexer.error : what;
    return false;
}

// Moves on only when the token matches; on a mismatch it stays current, so Fail can still see an
// Error token.
bool XFileParser::Expect(XTokenKind kind, const char* what)
{
    if (token.kind != kind)
        return Fail(std::string("expected ") + what);
    Advance();
    return true;
}

// Copies the text into the file's string list and returns a view of that copy. String values live
// in the same list, so their indices also count the names kept here. The views rely on stored
// strings staying in place as the list grows.
std::string_view XFileParser::KeepString(std::string_view text)
{
    file.strings.emplace_back(text);
    return file.strings.back();
}

bool XFileParser::Run(std::string& error)
{
    // Each parse method expects its first token to be loaded already and leaves the one after its
    // construct loaded.
    Advance();
    bool ok = true;
    while (ok)
    {
        SkipSeparators();
        if (token.kind == XTokenKind::End)
            break;
        if (token.kind == XTokenKind::Template)
            ok = ParseTemplate();
        else if (token.kind == XTokenKind::Name)
        {
            // Stays null for an object of an unknown template, which is skipped without an error
            // and gets no top-level entry.
            XFileData* made = nullptr;
            ok = ParseObject(0, made);
            if (ok && made)
                file.topLevel.push_back(made);
        }
        else
            ok = Fail("expected a template or a data object");
    }
    if (ok)
    {
        // References may name objects that come later in the file.
        std::map<std::array<uint8_t, 16>, const XFileData*> byGuid;
        // The GUID index is built only if some reference has no name, and once is enough, hence
        // the break. If several objects share a GUID, emplace keeps the first in the file.
        for (const PendingReference& p : pending)
            if (p.owner->children[p.child].referenceName.empty())
            {
                for (const XFileData& object : file.objects)
                    if (!object.guid.IsNull())
                        byGuid.emplace(GuidKey(object.guid), &object);
                break;
            }
        for (const PendingReference& p : pending)
        {
            XFileChild& child = p.owner->children[p.child];
            // A name takes precedence over a GUID, with no fallback from one to the other. A
            // reference that matches nothing does not fail the file.
            if (!child.referenceName.empty())
            {
                auto found = file.nameMap.find(child.referenceName);
                if (found != file.nameMap.end())
                    child.data = found->second;
            }
            else
            {
                auto found = byGuid.find(GuidKey(child.referenceGuid));
                if (found != byGuid.end())
                    child.data = found->second;
            }
        }
    }
    if (!ok)
        error = message.empty() ? "malformed file" : message;
    return ok;
}

// Accepts a primitive token from the binary form, or a name that is tried first as a primitive and
// then as a template. On success the token after the type is current.
bool XFileParser::ParseMemberType(XTemplateMember& member)
{
    if (token.kind == XTokenKind::Primitive)
        member.primitive = token.primitive;
    else if (token.kind == XTokenKind::Name)
    {
        member.primitive = PrimitiveFromName(token.text);
        if (member.primitive == XPrimitive::None)
        {
            // Only templates declared earlier: no template can contain itself.
            member.type = file.FindTemplate(token.text);
            if (!member.type)
                return Fail("unknown member type " + std::string(token.text));
        }
    }
    else
        return Fail("expected a member type");
    Advance();
    return true;
}

// Called on the opening bracket. "[...]" leaves the template open to any child, while a list of
// names makes it restricted; "[]" gives a restricted template with an empty list.
bool XFileParser::ParseRestrictions(XFileTemplate& type)
{
    Advance(); // [
    if (token.kind == XTokenKind::Dot)
    {
        // The lexer delivers the ellipsis as three separate Dot tokens.
        for (int i = 0; i < 3; ++i)
            if (!Expect(XTokenKind::Dot, "..."))
                return false;
        type.children = XFileTemplate::Children::Open;
        return Expect(XTokenKind::CloseBracket, "]");
    }
    type.children = XFileTemplate::Children::Restricted;
    while (token.kind != XTokenKind::CloseBracket)
    {
        if (token.kind == XTokenKind::Name)
        {
            type.restrictions.emplace_back(token.text);
            // GUIDs and commas are passed over, so only the names are recorded. End and Error
            // tokens fall to the failure below, which keeps the loop from running on at the end of
            // the input.
            Advance();
        }
        else if (token.kind == XTokenKind::Guid || token.kind == XTokenKind::Comma)
            Advance();
        else
            return Fail("malformed template restriction");
    }
    Advance();
    return true;
}

// Builds the template in a local and stores it only after the closing brace, so a failed
// declaration leaves nothing behind and a member cannot name the template it belongs to.
bool XFileParser::ParseTemplate()
{
    Advance(); // template
    if (token.kind != XTokenKind::Name)
        return Fail("expected a template name");
    XFileTemplate type;
    type.name = std::string(token.text);
    Advance();
    if (!Expect(XTokenKind::OpenBrace, "{ after the template name"))
        return false;
    if (token.kind == XTokenKind::Guid)
    {
        type.guid = token.guid;
        Advance();
    }
    while (token.kind != XTokenKind::CloseBrace)
    {
        if (token.kind == XTokenKind::OpenBracket)
        {
            if (!ParseRestrictions(type))
                return false;
            // A restriction ends at its bracket, without the semicolon that members need.
            continue;
        }
        XTemplateMember member;
        if (token.kind == XTokenKind::Array)
        {
            Advance();
            if (!ParseMemberType(member))
                return false;
            if (token.kind != XTokenKind::Name)
                return Fail("expected an array name");
            member.name = std::string(token.text);
            Advance();
            // One pass per dimension, so "m[4][n]" gives two entries.
            while (token.kind == XTokenKind::OpenBracket)
            {
                Advance();
                XTemplateMember::Dimension dimension;
                if (token.kind == XTokenKind::Integer && token.integer >= 0)
                    dimension.constant = token.integer;
                else if (token.kind == XTokenKind::Name)
                {
                    // The current member is not in the list yet, so a size can name only a member
                    // before it. ReadMembers depends on this: the size must have been read when
                    // the array is reached. It must also be a single integer, not an array.
                    int index = type.FindMember(token.text);
                    if (index < 0 || !IsIntegerPrimitive(type.members[size_t(index)].primitive) ||
                        !type.members[size_t(index)].dimensions.empty())
                        return Fail("array size names no earlier integer member");
                    dimension.constant = -1;
                    dimension.dimensionMember = index;
                }
                else
                    return Fail("malformed array size");
                Advance();
                if (!Expect(XTokenKind::CloseBracket, "]"))
                    return false;
                member.dimensions.push_back(dimension);
            }
            if (member.dimensions.empty())
                return Fail("array without a size");
        }
        else
        {
            if (!ParseMemberType(member))
                return false;
            // The name is optional here, unlike for an array.
            if (token.kind == XTokenKind::Name)
            {
                member.name = std::string(token.text);
                Advance();
            }
        }
        if (!Expect(XTokenKind::Semicolon, "; after a template member"))
            return false;
        type.members.push_back(std::move(member));
    }
    Advance(); // }
    file.templates.push_back(std::move(type));
    const XFileTemplate& kept = file.templates.back();
    // The map points at the stored copy, which therefore must not move when more templates are
    // added. A later declaration of the same name takes over the entry, while objects read before
    // it keep their earlier type.
    file.templateMap[kept.name] = &kept;
    return true;
}

// Counts braces only: in "{ 1; { A } }" the depth goes 1, 2, 1, 0. Objects nested inside are
// dropped too, even if their templates are known. The closing brace is consumed before the loop
// ends.
bool XFileParser::SkipObjectBody()
{
    // After the opening brace of an object whose template is unknown.
    int depth = 1;
    while (depth > 0)
    {
        if (token.kind == XTokenKind::OpenBrace)
            ++depth;
        else if (token.kind == XTokenKind::CloseBrace)
            --depth;
        else if (token.kind == XTokenKind::End || token.kind == XTokenKind::Error)
            return Fail("unterminated object");
        Advance();
    }
    return true;
}

// Appends exactly one entry to file.values per call, whatever the type. ReadMembers needs that to
// find an array's size by its position.
bool XFileParser::ReadPrimitive(XPrimitive primitive)
{
    SkipSeparators();
    XValue value{XValueKind::Integer, 0, 0.0};
    if (IsIntegerPrimitive(primitive))
    {
        if (token.kind != XTokenKind::Integer)
            return Fail("expected an integer");
        value.integer = token.integer;
        if (!FitInteger(primitive, value.integer))
            return Fail("integer out of range");
    }
    else if (primitive == XPrimitive::Float || primitive == XPrimitive::Double)
    {
        value.kind = XValueKind::Float;
        if (token.kind == XTokenKind::Float)
            value.number = token.number;
        else if (token.kind == XTokenKind::Integer)
            value.number = double(token.integer);
        else
            return Fail("expected a number");
    }
    else
    {
        if (token.kind != XTokenKind::String)
            return Fail("expected a string");
        value.kind = XValueKind::String;
        // A string value holds its index in the string list, taken before the text is added.
        value.integer = int64_t(file.strings.size());
        file.strings.emplace_back(token.text);
    }
    file.values.push_back(value);
    Advance();
    return true;
}

// Reads one instance of a template, calling itself for members that are templates, so nested
// values lie flat in file.values in declaration order. Only the outermost call, with top set,
// records member starts in the file.
bool XFileParser::ReadMembers(const XFileTemplate& type, int depth, bool top)
{
    if (depth > kXMaxDepth)
        return Fail("templates nested too deeply");
    // Nested calls stack their slots above this one's. An index is kept rather than a pointer,
    // because their resizing may move the storage.
    const size_t base = scratch.size();
    scratch.resize(base + type.members.size());
    for (size_t i = 0; i < type.members.size(); ++i)
    {
        const XTemplateMember& member = type.members[i];
        // Noted before reading, so an empty array has the same start as the member after it.
        scratch[base + i] = file.values.size();
        if (top)
            file.memberStarts.push_back(file.values.size());
        uint64_t count = 1;
        for (const XTemplateMember::Dimension& d : member.dimensions)
        {
            uint64_t n = uint64_t(d.constant);
            // The size is the one value of an earlier member of this same instance. A negative
            // size turns into a huge unsigned number and is refused below.
            if (d.dimensionMember >= 0)
                n = uint64_t(file.values[scratch[base + size_t(d.dimensionMember)]].integer);
            // With an input of 100 bytes, [20][10] passes 20 and fails at 200. Each n is also
            // tested alone, because the product could wrap around or already be zero.
            count *= n;
            // No element takes less than a byte of the input.
            if (n > inputSize || count > inputSize)
                return Fail("array larger than the file");
        }
        for (uint64_t e = 0; e < count; ++e)
        {
            // The array check alone does not bound nested arrays of templates without members,
            // which use up no input. Every element visited costs one here: three vectors take 3
            // visits plus 9 for their floats.
            if (budget-- == 0)
                return Fail("data larger than the file");
            bool ok =
                member.type ? ReadMembers(*member.type, depth + 1, false) : ReadPrimitive(member.primitive);
            if (!ok)
                return false;
        }
    }
    // Gives the slots back so that the caller's are on top again. Failures skip this, as they end
    // the whole parse.
    scratch.resize(base);
    return true;
}

// Called on the template name. Reads an optional name and GUID, then the members, then children
// until the closing brace, calling itself for nested objects.
bool XFileParser::ParseObject(int depth, XFileData*& made)
{
    made = nullptr;
    if (depth >= kXMaxDepth)
        return Fail("objects nested too deeply");
    // Looked up before Advance replaces the token.
    const XFileTemplate* type = file.FindTemplate(token.text);
    Advance();
    std::string_view name;
    if (token.kind == XTokenKind::Name)
    {
        name = token.text;
        Advance();
    }
    if (!Expect(XTokenKind::OpenBrace, "{ after a data object's template"))
        return false;
    // Returns success with made still null; the object's name is not recorded.
    if (!type)
        return SkipObjectBody();

    // Added before its children are read, so a parent precedes them in file.objects. The reference
    // is held while nested calls add more objects, so the container must keep its elements in
    // place.
    file.objects.emplace_back();
    XFileData& object = file.objects.back();
    object.file = &file;
    object.type = type;
    if (!name.empty())
        object.name = KeepString(name);
    if (token.kind == XTokenKind::Guid)
    {
        object.guid = token.guid;
        Advance();
    }
    // The values are complete before any child is read, which keeps each object's range unbroken.
    // If a Vector comes first, its range is 0 to 3 and its member starts are 0, 1 and 2; a child's
    // values begin at 3.
    object.valueBegin = file.values.size();
    object.memberStart = file.memberStarts.size();
    if (!ReadMembers(*type, 0, true))
        return false;
    object.valueEnd = file.values.size();
    if (!object.name.empty())
        file.nameMap.emplace(object.name, &object);

    for (;;)
    {
        SkipSeparators();
        if (token.kind == XTokenKind::CloseBrace)
        {
            Advance();
            break;
        }
        // The template has already consumed all member values, so a name here starts a nested
        // object and an opening brace starts a reference.
        if (token.kind == XTokenKind::Name)
        {
            XFileData* child = nullptr;
            if (!ParseObject(depth + 1, child))
                return false;
            // Children of unknown templates are left out.
            if (child)
                object.children.push_back(XFileChild{child, false, {}, {}});
        }
        else if (token.kind == XTokenKind::OpenBrace)
        {
            Advance();
            XFileChild reference;
            reference.isReference = true;
            if (token.kind == XTokenKind::Name)
            {
                reference.referenceName = KeepString(token.text);
                Advance();
            }
            if (token.kind == XTokenKind::Guid)
            {
                reference.referenceGuid = token.guid;
                Advance();
            }
            if (reference.referenceName.empty() && reference.referenceGuid.IsNull())
                return Fail("empty reference");
            if (!Expect(XTokenKind::CloseBrace, "} after a reference"))
                return false;
            // Stores the owner and the child's index, not its address, since adding further
            // children may move the list. The size before the push is the index of the new entry.
            pending.push_back({&object, object.children.size()});
            object.children.push_back(reference);
        }
        else if (token.kind == XTokenKind::End)
            return Fail("file ends inside " + type->name);
        else
            return Fail("unexpected data after the members of " + type->name);
    }
    // Set only once the closing brace has been read.
    made = &object;
    return true;
}

} // namespace platform::d3dx

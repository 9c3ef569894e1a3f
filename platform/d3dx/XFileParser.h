#pragma once
// Inside of the X-file reader: the tokens both lexers (text and binary)
// produce, and the one parser that builds templates and data objects from
// them. Binary integer and float lists come out as one token per value, so
// the parser sees the same stream for both forms.

#include "platform/d3dx/XFile.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform::d3dx
{

enum class XTokenKind : uint8_t
{
    End,
    Error,
    Name,
    String,
    Integer,
    Float,
    Guid,
    OpenBrace,
    CloseBrace,
    OpenBracket,
    CloseBracket,
    OpenParen,
    CloseParen,
    OpenAngle,
    CloseAngle,
    Comma,
    Semicolon,
    Dot,
    Template,
    Array,
    Primitive, // a type keyword of the binary form
};

struct XToken
{
    XTokenKind kind = XTokenKind::End;
    std::string_view text; // Name, String: points into the input
    int64_t integer = 0;
    double number = 0.0;
    XGuid guid;
    XPrimitive primitive = XPrimitive::None;
};

class XLexer
{
  public:
    virtual ~XLexer() = default;
    // Error tokens carry their message in `error`.
    virtual void Next(XToken& token) = 0;
    std::string error;
};

class XTextLexer final : public XLexer
{
  public:
    XTextLexer(const char* begin, const char* limit) : cur(begin), end(limit) {}
    void Next(XToken& token) override;

  private:
    void Fail(XToken& token, const char* what);
    const char* cur;
    const char* end;
    int line = 1;
};

class XBinaryLexer final : public XLexer
{
  public:
    XBinaryLexer(const uint8_t* begin, const uint8_t* limit, bool wideFloats)
        : start(begin), cur(begin), end(limit), doubles(wideFloats)
    {
    }
    void Next(XToken& token) override;

  private:
    void Fail(XToken& token, const char* what);
    bool Take(size_t bytes) { return size_t(end - cur) >= bytes; }
    const uint8_t* start;
    const uint8_t* cur;
    const uint8_t* end;
    bool doubles;
    // Inside an integer or float list: values left to hand out.
    uint32_t listLeft = 0;
    bool listFloats = false;
};

// Reads a GUID "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX"; false when malformed.
bool ParseGuidText(std::string_view text, XGuid& guid);

class XFileParser
{
  public:
    XFileParser(XFile& target, XLexer& source, size_t size);
    bool Run(std::string& error);

  private:
    void Advance();
    void SkipSeparators();
    bool Fail(const std::string& what);
    bool Expect(XTokenKind kind, const char* what);
    bool ParseTemplate();
    bool ParseMemberType(XTemplateMember& member);
    bool ParseRestrictions(XFileTemplate& type);
    // Parses one data object; `made` is the object, or null for a skipped one.
    bool ParseObject(int depth, XFileData*& made);
    bool SkipObjectBody();
    bool ReadMembers(const XFileTemplate& type, int depth, bool top);
    bool ReadPrimitive(XPrimitive primitive);
    std::string_view KeepString(std::string_view text);

    XFile& file;
    XLexer& lexer;
    XToken token;
    size_t inputSize;
    // Member visits left: a bound on the work any input can cause.
    uint64_t budget;
    // Start of each member's values for the template instances being read.
    std::vector<size_t> scratch;
    struct PendingReference
    {
        XFileData* owner;
        size_t child;
    };
    std::vector<PendingReference> pending;
    std::string message;

    friend class XFile;
};

} // namespace platform::d3dx

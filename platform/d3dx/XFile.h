#pragma once
// The X-file reader: text ("txt "), binary ("bin ") and their zlib-compressed
// forms ("tzip", "bzip"), 32- or 64-bit floats. A file is read whole into a
// tree of data objects: each has its template (name and GUID), an optional
// name and GUID, its member values (typed by the template's declaration) and
// its children, which are nested objects or references to named objects
// anywhere in the file. Templates declared in the file are used for its data;
// the standard mesh, frame and animation templates are known beforehand.
// Objects of templates nobody declared are skipped.
//
// Every object, template and string handed out lives as long as the XFile;
// none moves, whatever the file holds. Malformed input gives false with a
// message, never undefined behaviour.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace platform::d3dx
{

struct XGuid
{
    uint32_t data1 = 0;
    uint16_t data2 = 0;
    uint16_t data3 = 0;
    uint8_t data4[8] = {};

    bool IsNull() const;
    bool operator==(const XGuid& other) const;
};

// Longest object, template or reference name accepted.
constexpr size_t kXMaxNameLength = 127;
// Deepest nesting of data objects (and of templates inside templates).
constexpr int kXMaxDepth = 128;

enum class XValueKind : uint8_t
{
    Integer, // WORD, DWORD, CHAR, UCHAR, BYTE, SWORD, SDWORD
    Float,   // FLOAT, DOUBLE
    String,  // STRING, LPSTR, CSTRING, UNICODE
};

struct XValue
{
    XValueKind kind;
    int64_t integer; // Integer: the value; String: index into the file's strings
    double number;   // Float
};

enum class XPrimitive : uint8_t
{
    None, // a member whose type is another template
    Word,
    Dword,
    Float,
    Double,
    Char,
    Uchar,
    Sword,
    Sdword,
    String,
};

class XFileTemplate;

struct XTemplateMember
{
    std::string name;
    XPrimitive primitive = XPrimitive::None;
    const XFileTemplate* type = nullptr; // when primitive is None
    // Array dimensions, outermost first; empty for a single value. A
    // dimension is a constant, or (constant < 0) the value of the earlier
    // member with index `dimensionMember`.
    struct Dimension
    {
        int64_t constant = 0;
        int dimensionMember = -1;
    };
    std::vector<Dimension> dimensions;
};

class XFileTemplate
{
  public:
    std::string name;
    XGuid guid;
    std::vector<XTemplateMember> members;
    // Children allowed: closed (none), open (any), or restricted to `restrictions`.
    enum class Children : uint8_t
    {
        Closed,
        Open,
        Restricted,
    } children = Children::Closed;
    std::vector<std::string> restrictions;

    int FindMember(std::string_view memberName) const;
};

class XFile;

// Reads the values of one object (or one member of it) in order. Reads of
// the wrong kind, past the end, or out of the target type's range fail and
// leave the cursor where it was.
class XValueReader
{
  public:
    XValueReader() = default;
    XValueReader(const XFile* owner, const XValue* begin, const XValue* last);

    size_t GetRemaining() const { return size_t(end - cur); }
    bool AtEnd() const { return cur == end; }
    bool ReadUInt32(uint32_t& value);
    bool ReadInt32(int32_t& value);
    bool ReadFloat(float& value);
    bool ReadDouble(double& value);
    bool ReadString(std::string_view& value);
    // `count` floats in a row.
    bool ReadFloats(float* values, size_t count);
    bool Skip(size_t count);

  private:
    const XFile* file = nullptr;
    const XValue* cur = nullptr;
    const XValue* end = nullptr;
};

class XFileData;

// A child of an object: a nested object, or a reference `{ Name }` /
// `{ <GUID> }` whose target is the named object (null when the file holds
// no object of that name or GUID).
struct XFileChild
{
    const XFileData* data = nullptr;
    bool isReference = false;
    std::string_view referenceName; // empty for a reference by GUID only
    XGuid referenceGuid;
};

class XFileData
{
  public:
    const XFileTemplate& GetTemplate() const { return *type; }
    const std::string& GetTemplateName() const { return type->name; }
    const XGuid& GetTemplateGuid() const { return type->guid; }
    // Empty for an unnamed object.
    std::string_view GetName() const { return name; }
    const XGuid& GetGuid() const { return guid; }

    size_t GetChildCount() const { return children.size(); }
    const XFileChild& GetChild(size_t i) const { return children[i]; }

    // Every value of the object, members in template order, arrays flattened.
    XValueReader GetValues() const;
    size_t GetValueCount() const { return valueEnd - valueBegin; }
    // The values of one member; false when the template has no such member.
    bool FindMember(std::string_view memberName, XValueReader& reader) const;

  private:
    friend class XFile;
    friend class XFileParser;
    const XFile* file = nullptr;
    const XFileTemplate* type = nullptr;
    std::string_view name;
    XGuid guid;
    size_t valueBegin = 0;
    size_t valueEnd = 0;
    size_t memberStart = 0; // index of this object's first member start in the file's table
    std::vector<XFileChild> children;
};

enum class XFileFormat : uint8_t
{
    Text,
    Binary,
    CompressedText,
    CompressedBinary,
};

class XFile
{
  public:
    XFile();
    ~XFile();
    XFile(const XFile&) = delete;
    XFile& operator=(const XFile&) = delete;

    // Reads a whole file from memory, replacing what this object held. False
    // (with `error` set when not null) for anything malformed; the object is
    // then empty.
    bool Load(const void* data, size_t size, std::string* error = nullptr);

    XFileFormat GetFormat() const { return format; }
    bool HasDoubles() const { return doubles; }
    size_t GetTopLevelCount() const { return topLevel.size(); }
    const XFileData& GetTopLevel(size_t i) const { return *topLevel[i]; }
    // Every object of the file in document order (nested ones included).
    size_t GetObjectCount() const { return objects.size(); }
    const XFileData& GetObject(size_t i) const { return objects[i]; }
    // The first object of that name in document order, or null.
    const XFileData* FindObject(std::string_view objectName) const;
    // A declared or standard template, or null.
    const XFileTemplate* FindTemplate(std::string_view templateName) const;

    // Internal to the reader.
    std::string_view GetString(size_t index) const { return strings[index]; }
    const XValue* GetValueData() const { return values.data(); }
    const std::vector<size_t>& GetMemberStarts() const { return memberStarts; }

  private:
    friend class XFileParser;
    void Clear();
    bool Parse(const uint8_t* body, size_t size, bool binary, std::string& error);
    void AddStandardTemplates();

    XFileFormat format = XFileFormat::Text;
    bool doubles = false;
    std::deque<XFileTemplate> templates;
    std::unordered_map<std::string_view, const XFileTemplate*> templateMap;
    std::deque<XFileData> objects;
    std::vector<const XFileData*> topLevel;
    std::vector<XValue> values;
    std::vector<size_t> memberStarts; // per object and member: index of its first value
    std::deque<std::string> strings;  // string values and object/reference names
    std::unordered_map<std::string_view, const XFileData*> nameMap;
};

// Standard template declarations in the text form, known to every XFile.
extern const char* const kStandardXTemplates;

} // namespace platform::d3dx

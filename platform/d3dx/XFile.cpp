// The file header, the compressed forms, and the accessors of the object tree.

#include "platform/d3dx/XFile.h"
#include "platform/d3dx/XFileParser.h"
#include "platform/system/ByteOrder.h"

#include <zlib.h>

#include <cstring>

namespace platform::d3dx
{

namespace
{

// Loading runs from the 16-byte header through an optional inflate step to a lexer and an
// XFileParser, which fill the tables of the XFile they are given. Objects hold index ranges into
// the file's shared value and member-start tables, and an XValueReader walks such a range with a
// pair of pointers. The standard templates go through the same parser and must be in place before
// a file's body is read, so Load clears, adds them and only then parses. Readers, objects and
// names handed out point into the XFile and go stale with the next Load.
constexpr size_t kHeaderSize = 16;
// Bytes a compressed block may unpack to: a deflate window.
constexpr size_t kMaxBlockSize = 32768;

bool IsDigits(const uint8_t* p, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        if (p[i] < '0' || p[i] > '9')
            return false;
    return true;
}

// The compressed forms: a 32-bit total size, then blocks of (16-bit
// unpacked size, 16-bit packed size, "CK", raw deflate data). Each block's
// deflate stream may refer back into the previous block's bytes.
bool Inflate(const uint8_t* data, size_t size, std::vector<uint8_t>& out, std::string& error)
{
    if (size < 4)
    {
        error = "truncated compressed file";
        return false;
    }
    // The stored size counts the header too; some writers leave it out.
    const uint64_t total = ReadLittle32(data);
    data += 4;
    size -= 4;
    out.clear();
    while (size > 0)
    {
        if (size < 6)
        {
            error = "truncated compressed block";
            return false;
        }
        // The packed size counts the "CK" mark but not the two size fields. With a packed size of
        // 102, 100 bytes go to zlib and the next block starts 106 bytes further on.
        const size_t unpacked = ReadLittle16(data);
        const size_t packed = ReadLittle16(data + 2);
        // At least 6 bytes are left here, so size - 4 cannot wrap and both mark bytes can be read.
        // A packed size below 2 would make packed - 2 wrap further down.
        if (packed < 2 || packed > size - 4 || data[4] != 'C' || data[5] != 'K')
        {
            error = "malformed compressed block";
            return false;
        }
        // The stored total is an upper limit, not an exact match, because of the two ways of
        // counting it. It is tested before the buffer grows.
        if (unpacked > kMaxBlockSize || out.size() + unpacked > total)
        {
            error = "compressed block larger than the file says";
            return false;
        }
        // Zeroed allocator fields make zlib use its default allocator. The negative window bits
        // select raw deflate, which has no zlib header or checksum.
        z_stream z{};
        if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
        {
            error = "cannot start decompression";
            return false;
        }
        // A fresh inflater has no history, so the end of the output so far is handed to it as a
        // dictionary: 32768 bytes, or all of it while there is less. After 40000 bytes that is
        // bytes 7232 to 39999.
        const size_t previous = out.size() >= kMaxBlockSize ? kMaxBlockSize : out.size();
        bool ok = true;
        if (previous > 0)
            ok = inflateSetDictionary(&z, out.data() + out.size() - previous, uInt(previous)) == Z_OK;
        // An index is kept, not a pointer, because resize may move the buffer. The dictionary is
        // not affected, as zlib has copied it.
        const size_t at = out.size();
        out.resize(at + unpacked);
        z.next_in = const_cast<Bytef*>(data + 6);
        z.avail_in = uInt(packed - 2);
        z.next_out = out.data() + at;
        z.avail_out = uInt(unpacked);
        // A stream that wants more room than the block says is malformed.
        const int status = ok ? inflate(&z, Z_FINISH) : Z_DATA_ERROR;
        // Also reached when the dictionary was refused, so the inflater's memory is released on
        // both outcomes.
        inflateEnd(&z);
        // A stream that ends early leaves avail_out above zero and is refused too; otherwise the
        // zero bytes added by resize would pass as data.
        if (status != Z_STREAM_END || z.avail_out != 0)
        {
            error = "corrupt compressed block";
            return false;
        }
        data += 4 + packed;
        size -= 4 + packed;
    }
    return true;
}

} // namespace

bool XGuid::IsNull() const
{
    static const XGuid kNull;
    return *this == kNull;
}

bool XGuid::operator==(const XGuid& other) const
{
    return data1 == other.data1 && data2 == other.data2 && data3 == other.data3 &&
           std::memcmp(data4, other.data4, 8) == 0;
}

// Gives the first match, or -1. XFileData::FindMember adds the result to an object's memberStart,
// so the order of members must be the order in which their starts were stored.
int XFileTemplate::FindMember(std::string_view memberName) const
{
    for (size_t i = 0; i < members.size(); ++i)
        if (members[i].name == memberName)
            return int(i);
    return -1;
}

XValueReader::XValueReader(const XFile* owner, const XValue* begin, const XValue* last)
    : file(owner), cur(begin), end(last)
{
}

// The 64-bit value is compared with the target range before the cast: 4294967295 passes here but
// fails in ReadInt32, and -1 does the opposite.
bool XValueReader::ReadUInt32(uint32_t& value)
{
    if (cur == end || cur->kind != XValueKind::Integer || cur->integer < 0 ||
        cur->integer > int64_t(UINT32_MAX))
        return false;
    value = uint32_t(cur->integer);
    ++cur;
    return true;
}

bool XValueReader::ReadInt32(int32_t& value)
{
    if (cur == end || cur->kind != XValueKind::Integer || cur->integer < INT32_MIN ||
        cur->integer > INT32_MAX)
        return false;
    value = int32_t(cur->integer);
    ++cur;
    return true;
}

bool XValueReader::ReadDouble(double& value)
{
    if (cur == end || cur->kind != XValueKind::Float)
        return false;
    value = cur->number;
    ++cur;
    return true;
}

bool XValueReader::ReadFloat(float& value)
{
    double d;
    if (!ReadDouble(d))
        return false;
    value = float(d);
    return true;
}

// All kinds are checked before the first write, so a wrong kind in the middle leaves the output
// array as well as the cursor untouched.
bool XValueReader::ReadFloats(float* out, size_t count)
{
    if (GetRemaining() < count)
        return false;
    for (size_t i = 0; i < count; ++i)
        if (cur[i].kind != XValueKind::Float)
            return false;
    for (size_t i = 0; i < count; ++i)
        out[i] = float(cur[i].number);
    cur += count;
    return true;
}

bool XValueReader::ReadString(std::string_view& value)
{
    if (cur == end || cur->kind != XValueKind::String)
        return false;
    // For a string the integer field is an index into the file's string table, and the view refers
    // to the string stored there.
    value = file->GetString(size_t(cur->integer));
    ++cur;
    return true;
}

bool XValueReader::Skip(size_t count)
{
    if (GetRemaining() < count)
        return false;
    cur += count;
    return true;
}

XValueReader XFileData::GetValues() const
{
    // Objects keep indices because the value vector can move while it grows; pointers are made
    // only when a reader is asked for.
    const XValue* base = file->GetValueData();
    return XValueReader(file, base + valueBegin, base + valueEnd);
}

bool XFileData::FindMember(std::string_view memberName, XValueReader& reader) const
{
    const int index = type->FindMember(memberName);
    if (index < 0)
        return false;
    const std::vector<size_t>& starts = file->GetMemberStarts();
    const size_t i = memberStart + size_t(index);
    const size_t first = starts[i];
    // A member ends where the next one starts, and the last ends with the object. With memberStart
    // 10 and three members, member 1 runs from starts[11] to starts[12], and member 2 from
    // starts[12] to valueEnd.
    const size_t last = size_t(index) + 1 < type->members.size() ? starts[i + 1] : valueEnd;
    const XValue* base = file->GetValueData();
    reader = XValueReader(file, base + first, base + last);
    return true;
}

XFile::XFile()
{
    AddStandardTemplates();
}

XFile::~XFile() = default;

// The standard templates go too, so AddStandardTemplates has to follow before a file is parsed.
void XFile::Clear()
{
    templates.clear();
    templateMap.clear();
    objects.clear();
    topLevel.clear();
    values.clear();
    memberStarts.clear();
    strings.clear();
    nameMap.clear();
    format = XFileFormat::Text;
    doubles = false;
}

void XFile::AddStandardTemplates()
{
    const size_t length = std::strlen(kStandardXTemplates);
    XTextLexer lexer(kStandardXTemplates, kStandardXTemplates + length);
    XFileParser parser(*this, lexer, length);
    std::string error;
    parser.Run(error); // our own text: it always reads
}

const XFileData* XFile::FindObject(std::string_view objectName) const
{
    auto found = nameMap.find(objectName);
    return found == nameMap.end() ? nullptr : found->second;
}

const XFileTemplate* XFile::FindTemplate(std::string_view templateName) const
{
    auto found = templateMap.find(templateName);
    return found == templateMap.end() ? nullptr : found->second;
}

bool XFile::Parse(const uint8_t* body, size_t size, bool binary, std::string& error)
{
    if (binary)
    {
        // The float size sets the width of items in binary float lists, so doubles must be set
        // before this call. The text lexer does not need it.
        XBinaryLexer lexer(body, body + size, doubles);
        XFileParser parser(*this, lexer, size);
        return parser.Run(error);
    }
    const char* text = reinterpret_cast<const char*>(body);
    XTextLexer lexer(text, text + size);
    XFileParser parser(*this, lexer, size);
    return parser.Run(error);
}

bool XFile::Load(const void* data, size_t size, std::string* error)
{
    Clear();
    AddStandardTemplates();
    std::string message;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    bool ok = false;
    // The null and length tests come first because the comparisons read the header: mark at 0,
    // four digits at 4, form at 8, float size at 12.
    if (!bytes || size < kHeaderSize || std::memcmp(bytes, "xof ", 4) != 0 || !IsDigits(bytes + 4, 4))
        message = "not an X file";
    else if (std::memcmp(bytes + 12, "0032", 4) != 0 && std::memcmp(bytes + 12, "0064", 4) != 0)
        message = "unknown float size";
    else
    {
        doubles = std::memcmp(bytes + 12, "0064", 4) == 0;
        const uint8_t* body = bytes + kHeaderSize;
        const size_t bodySize = size - kHeaderSize;
        if (std::memcmp(bytes + 8, "txt ", 4) == 0)
        {
            format = XFileFormat::Text;
            ok = Parse(body, bodySize, false, message);
        }
        else if (std::memcmp(bytes + 8, "bin ", 4) == 0)
        {
            format = XFileFormat::Binary;
            ok = Parse(body, bodySize, true, message);
        }
        else if (std::memcmp(bytes + 8, "tzip", 4) == 0 || std::memcmp(bytes + 8, "bzip", 4) == 0)
        {
            const bool binary = bytes[8] == 'b';
            format = binary ? XFileFormat::CompressedBinary : XFileFormat::CompressedText;
            // These bytes die at the end of this branch, so nothing the parser stores may point
            // into them. If Inflate fails, Parse is not run and the message stays that of Inflate.
            std::vector<uint8_t> unpacked;
            ok = Inflate(body, bodySize, unpacked, message) &&
                 Parse(unpacked.data(), unpacked.size(), binary, message);
        }
        else
            message = "unknown X file format";
    }
    if (!ok)
    {
        // A failed parse may leave half a tree, which is dropped. The format survives so that
        // GetFormat still tells which form was recognised; it is Text when the header was refused
        // earlier.
        const XFileFormat kept = format;
        Clear();
        AddStandardTemplates();
        format = kept;
        if (error)
            *error = message;
    }
    return ok;
}

} // namespace platform::d3dx

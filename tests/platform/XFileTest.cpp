// The X-file reader: the four forms read alike, declared templates, skipped
// unknown objects, references across the file, stable object addresses, the
// frame and animation records, and malformed files as errors.

#include "platform/d3dx/XFile.h"
#include "platform/d3dx/XFileRecords.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace platform;
using namespace platform::d3dx;

namespace
{

// ---- writers of the binary and compressed forms

class BinaryWriter
{
  public:
    // The header is 16 bytes: magic, version, format and float size. "0032" or "0064" has to agree
    // with the width that Floats writes, which is why one flag controls both.
    explicit BinaryWriter(bool wideFloats = false) : doubles(wideFloats)
    {
        out = doubles ? "xof 0303bin 0064" : "xof 0303bin 0032";
    }
    // Writes a bare 16-bit token with no data after it. Like the other writers it returns the
    // object, so a file can be chained in reading order.
    BinaryWriter& Token(uint16_t t)
    {
        Put16(t);
        return *this;
    }
    // Token 1, then a 32-bit length and the characters, with no terminator.
    BinaryWriter& Name(const std::string& s)
    {
        Put16(1);
        Put32(uint32_t(s.size()));
        out += s;
        return *this;
    }
    // Like a name but with token 2 and a closing token. That closing one takes 32 bits here,
    // whereas Token(20) in a template writes 16.
    BinaryWriter& String(const std::string& s)
    {
        Put16(2);
        Put32(uint32_t(s.size()));
        out += s;
        Put32(20); // the terminating semicolon
        return *this;
    }
    // The array reference makes the compiler refuse anything but 16 bytes.
    BinaryWriter& Guid(const uint8_t (&bytes)[16])
    {
        // The length must be given because the second byte is zero and would otherwise end the
        // string after one.
        out.append(reinterpret_cast<const char*>("\x05\x00"), 2);
        out.append(reinterpret_cast<const char*>(bytes), 16);
        return *this;
    }
    BinaryWriter& Ints(std::initializer_list<uint32_t> values)
    {
        Put16(6);
        Put32(uint32_t(values.size()));
        for (uint32_t v : values)
            Put32(v);
        return *this;
    }
    // Token 7, a count and the raw values. The count is in values, not bytes, so the reader needs
    // the header's float size to know how far the list goes.
    BinaryWriter& Floats(std::initializer_list<double> values)
    {
        Put16(7);
        Put32(uint32_t(values.size()));
        for (double v : values)
        {
            if (doubles)
                out.append(reinterpret_cast<const char*>(&v), 8);
            else
            {
                const float f = float(v);
                out.append(reinterpret_cast<const char*>(&f), 4);
            }
        }
        return *this;
    }
    BinaryWriter& Open() { return Token(10); }
    BinaryWriter& Close() { return Token(11); }
    // Written low byte first by hand, so the result does not depend on the machine. Put32 builds
    // on it and puts the low half first.
    void Put16(uint16_t v)
    {
        out += char(v & 0xFF);
        out += char(v >> 8);
    }
    void Put32(uint32_t v)
    {
        Put16(uint16_t(v));
        Put16(uint16_t(v >> 16));
    }
    std::string out;
    bool doubles;
};

// The compressed form of an uncompressed file: blocks of `blockSize` bytes,
// each deflated with the previous block as its dictionary.
std::string Compress(const std::string& file, size_t blockSize)
{
    // The 16 header bytes stay uncompressed. Bytes 8 to 11 hold the format, so "txt " becomes
    // "tzip" and "bin " becomes "bzip" while version and float size are kept.
    std::string result = file.substr(0, 16);
    std::memcpy(&result[8], file.compare(8, 4, "bin ") == 0 ? "bzip" : "tzip", 4);
    const std::string body = file.substr(16);
    // The stored total is the size of the whole uncompressed file, its 16 header bytes included.
    const uint32_t total = uint32_t(file.size());
    for (int i = 0; i < 4; ++i)
        result += char(total >> (8 * i));
    std::string previous;
    for (size_t at = 0; at < body.size(); at += blockSize)
    {
        const std::string block = body.substr(at, blockSize);
        z_stream z{};
        // Negative window bits ask zlib for raw deflate data without its own header and checksum;
        // the "CK" written below stands in front of it instead.
        EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
        // The first block has nothing before it. Later ones may refer back into the previous
        // block, so a reader has to set the same dictionary before it inflates them.
        if (!previous.empty())
            deflateSetDictionary(&z, reinterpret_cast<const Bytef*>(previous.data()), uInt(previous.size()));
        std::vector<Bytef> packed(deflateBound(&z, uLong(block.size())) + 16);
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(block.data()));
        z.avail_in = uInt(block.size());
        z.next_out = packed.data();
        z.avail_out = uInt(packed.size());
        // The whole block goes through in one call, which works because the buffer was sized from
        // deflateBound; a smaller one would not reach Z_STREAM_END.
        EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
        const size_t n = packed.size() - z.avail_out;
        deflateEnd(&z);
        // Both sizes are 16-bit, so blockSize must stay below 65536; the largest used here is
        // 32768. The second counts the two signature bytes as well as the n packed ones.
        const uint16_t sizes[2] = {uint16_t(block.size()), uint16_t(n + 2)};
        result.append(reinterpret_cast<const char*>(sizes), 4);
        result += "CK";
        result.append(reinterpret_cast<const char*>(packed.data()), n);
        // Keeps the plain block, not the packed one, as that is what serves as the dictionary.
        previous = block;
    }
    return result;
}

// ---- a printable form of the tree, to compare files

void Dump(const XFileData& data, std::ostream& out, int depth)
{
    out << std::string(size_t(depth) * 2, ' ') << data.GetTemplateName() << " '" << data.GetName() << "' (";
    XValueReader values = data.GetValues();
    while (!values.AtEnd())
    {
        uint32_t u;
        float f;
        std::string_view s;
        // The reads can be tried in turn because one that meets the wrong kind leaves the cursor
        // where it is. Integers print bare and floats with an f, so 1 and 1f differ and a value
        // read as the wrong type shows up in the comparison.
        if (values.ReadUInt32(u))
            out << u << ' ';
        else if (values.ReadFloat(f))
            out << f << "f ";
        else if (values.ReadString(s))
            out << '"' << s << "\" ";
        else
        {
            out << "? ";
            // Steps over a value of another kind; without this the loop would stay on it for good.
            values.Skip(1);
        }
    }
    out << ")\n";
    for (size_t i = 0; i < data.GetChildCount(); ++i)
    {
        const XFileChild& child = data.GetChild(i);
        // A reference is printed as a name and its target's template but not followed, so a shared
        // object is not dumped twice and a loop of references cannot recurse. The target may be
        // null.
        if (child.isReference)
            out << std::string(size_t(depth + 1) * 2, ' ') << "-> " << child.referenceName << " = "
                << (child.data ? child.data->GetTemplateName() : std::string("none")) << '\n';
        else
            Dump(*child.data, out, depth + 1);
    }
}

std::string Dump(const XFile& file)
{
    std::ostringstream out;
    for (size_t i = 0; i < file.GetTopLevelCount(); ++i)
        Dump(file.GetTopLevel(i), out, 0);
    return out.str();
}

// Puts a load error into the returned string. Two files failing alike would then compare equal, so
// a caller must first rule out the "error" prefix for the expected text.
std::string LoadOrFail(const std::string& bytes, XFile& file)
{
    std::string error;
    if (!file.Load(bytes.data(), bytes.size(), &error))
        return "error: " + error;
    return Dump(file);
}

// The sample the four forms share. It declares its own template with an array sized by an earlier
// member, nests objects and refers from the mesh back to the material Red. Changing it means
// changing BinaryFile and the expected dump too.
const char kTextFile[] = R"(xof 0303txt 0032
template Custom {
  <A1B2C3D4-0001-0002-0304-05060708090A>
  DWORD n;
  array FLOAT v[n];
  STRING label;
}
Material Red {
  1.0;0.0;0.0;1.0;;
  5.0;
  0.25;0.5;0.75;;
  0.0;0.0;0.0;;
  TextureFilename { "red.png"; }
}
Frame Root {
  FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 2,3,4,1;; }
  Mesh Quad {
    4; 0;0;0;, 1;0;0;, 1;1;0;, 0;1;0;;
    1; 4;0,1,2,3;;
    MeshMaterialList { 1; 1; 0;; { Red } }
  }
}
Custom Extra { 3; 0.5, 1.5, -2.5; "hi"; }
)";

// The GUID of kTextFile as stored: the first three fields have their bytes reversed, low byte
// first, and the last eight bytes stay in the written order.
const uint8_t kCustomGuid[16] = {0xD4, 0xC3, 0xB2, 0xA1, 0x01, 0x00, 0x02, 0x00,
                                 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A};

// kTextFile written in the binary form, its lists split in other places.
std::string BinaryFile(bool doubles)
{
    BinaryWriter w(doubles);
    // template Custom { <guid> DWORD n; array FLOAT v[n]; LPSTR label; }
    w.Token(31).Name("Custom").Open().Guid(kCustomGuid);
    w.Token(41).Name("n").Token(20);
    // The tokens spell `array FLOAT v[n];` one by one, with the brackets and the semicolon as
    // tokens of their own.
    w.Token(52).Token(42).Name("v").Token(14).Name("n").Token(15).Token(20);
    w.Token(49).Name("label").Token(20).Close();
    // The first list holds the four colour values and the 5.0 after them, so it runs across a
    // member boundary. The reader has to count values and cannot take one list as one member.
    w.Name("Material").Name("Red").Open().Floats({1, 0, 0, 1, 5}).Floats({0.25, 0.5, 0.75, 0, 0, 0});
    w.Name("TextureFilename").Open().String("red.png").Close().Close();
    w.Name("Frame").Name("Root").Open();
    w.Name("FrameTransformMatrix").Open().Floats({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 2, 3, 4, 1}).Close();
    w.Name("Mesh").Name("Quad").Open().Ints({4}).Floats({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0});
    // The face 4;0,1,2,3 is cut after its second index, so one array is spread over two lists.
    w.Ints({1, 4, 0, 1}).Ints({2, 3});
    // An opening brace with no template name before it makes a reference, here to Red, not a
    // nested object.
    w.Name("MeshMaterialList").Open().Ints({1, 1, 0}).Open().Name("Red").Close().Close();
    w.Close().Close();
    w.Name("Custom").Name("Extra").Open().Ints({3}).Floats({0.5, 1.5, -2.5}).String("hi").Close();
    return w.out;
}

TEST(XFileTest, TheFourFormsOfOneFileReadAlike)
{
    XFile file;
    const std::string text = kTextFile;
    const std::string expected = LoadOrFail(text, file);
    // Must come before the comparisons below, for the reason given at LoadOrFail.
    ASSERT_EQ(expected.rfind("error", 0), std::string::npos) << expected;
    EXPECT_EQ(file.GetFormat(), XFileFormat::Text);
    // The tree itself, so that equal dumps mean equal reading.
    EXPECT_EQ(expected, "Material 'Red' (1f 0f 0f 1f 5f 0.25f 0.5f 0.75f 0f 0f 0f )\n"
                        "  TextureFilename '' (\"red.png\" )\n"
                        "Frame 'Root' ()\n"
                        "  FrameTransformMatrix '' (1f 0f 0f 0f 0f 1f 0f 0f 0f 0f 1f 0f 2f 3f 4f 1f )\n"
                        "  Mesh 'Quad' (4 0f 0f 0f 1f 0f 0f 1f 1f 0f 0f 1f 0f 1 4 0 1 2 3 )\n"
                        "    MeshMaterialList '' (1 1 0 )\n"
                        "      -> Red = Material\n"
                        "Custom 'Extra' (3 0.5f 1.5f -2.5f \"hi\" )\n");

    struct Form
    {
        const char* name;
        std::string bytes;
        XFileFormat format;
    };
    // Blocks of 64 and 50 bytes cut through words and numbers and need the dictionary of the block
    // before. At 32768 the whole text fits in one block and no dictionary is used.
    const Form forms[] = {
        {"binary", BinaryFile(false), XFileFormat::Binary},
        {"binary, 64-bit floats", BinaryFile(true), XFileFormat::Binary},
        {"compressed text", Compress(text, 64), XFileFormat::CompressedText},
        {"compressed binary", Compress(BinaryFile(false), 50), XFileFormat::CompressedBinary},
        {"compressed text in one block", Compress(text, 32768), XFileFormat::CompressedText},
    };
    for (const Form& form : forms)
    {
        XFile other;
        EXPECT_EQ(LoadOrFail(form.bytes, other), expected) << form.name;
        EXPECT_EQ(other.GetFormat(), form.format) << form.name;
    }
}

TEST(XFileTest, TreeHoldsTemplatesNamesMembersAndGuids)
{
    XFile file;
    // The sizeof counts the literal's closing zero, which is not part of the file, hence the - 1.
    ASSERT_TRUE(file.Load(kTextFile, sizeof kTextFile - 1));
    ASSERT_EQ(file.GetTopLevelCount(), 3u);
    const XFileData& extra = file.GetTopLevel(2);
    EXPECT_EQ(extra.GetTemplateName(), "Custom");
    EXPECT_EQ(extra.GetTemplateGuid().data1, 0xA1B2C3D4u);
    EXPECT_EQ(extra.GetTemplateGuid().data4[7], 0x0A);
    XValueReader v;
    ASSERT_TRUE(extra.FindMember("v", v));
    // The reader covers just the member asked for: three floats, without the count before them or
    // the string after them.
    EXPECT_EQ(v.GetRemaining(), 3u);
    float f[3];
    ASSERT_TRUE(v.ReadFloats(f, 3));
    EXPECT_FLOAT_EQ(f[2], -2.5f);
    XValueReader label;
    std::string_view text;
    ASSERT_TRUE(extra.FindMember("label", label));
    ASSERT_TRUE(label.ReadString(text));
    EXPECT_EQ(text, "hi");
    EXPECT_FALSE(extra.FindMember("missing", label));
    // Typed reads refuse the wrong kind and leave the cursor in place.
    XValueReader all = extra.GetValues();
    float wrong;
    EXPECT_FALSE(all.ReadFloat(wrong));
    uint32_t n = 0;
    // The first value of Extra is the integer 3. The refused float read above must not have moved
    // past it, or this would not find it.
    EXPECT_TRUE(all.ReadUInt32(n));
    EXPECT_EQ(n, 3u);
    // Quad lies inside Root, so the search has to go below the top level.
    EXPECT_EQ(file.FindObject("Quad")->GetTemplateName(), "Mesh");
    EXPECT_EQ(file.FindObject("Nothing"), nullptr);
}

TEST(XFileTest, UnknownTemplatesAreSkippedAndReadingGoesOn)
{
    // The unknown object holds a number, a string, an inner object and a reference to nothing, so
    // skipping it means matching braces, not looking for the first closing one.
    const char text[] = R"(xof 0302txt 0064
Mystery Thing { 1; 2.5; "x"; Inner { { Ref } 3; } }
Frame After {
  Unheard { 7; }
  Frame Child { }
}
)";
    XFile file;
    std::string error;
    ASSERT_TRUE(file.Load(text, sizeof text - 1, &error)) << error;
    ASSERT_EQ(file.GetTopLevelCount(), 1u);
    EXPECT_EQ(file.GetTopLevel(0).GetName(), "After");
    // Unheard leaves no gap or empty entry among the children, so Child is at index 0.
    ASSERT_EQ(file.GetTopLevel(0).GetChildCount(), 1u);
    EXPECT_EQ(file.GetTopLevel(0).GetChild(0).data->GetName(), "Child");
    // The float size comes from the header, 0064 here, even in the text form.
    EXPECT_TRUE(file.HasDoubles());
}

TEST(XFileTest, ReferencesResolveAcrossTheFile)
{
    // The animations come before the frames they name, so a reference cannot be settled at the
    // point where it is read. An unresolved one is no error: the file still loads.
    const char text[] = R"(xof 0303txt 0032
AnimationSet Walk {
  Animation { { Hip } AnimationKey { 2; 1; 0; 3; 1.0, 2.0, 3.0;;; } }
  Animation { { Missing } }
  Animation { { <11111111-2222-3333-4444-555555555555> } }
}
Frame Hip { <11111111-2222-3333-4444-555555555555> Frame Knee { } }
Frame Other { { Knee } }
)";
    XFile file;
    std::string error;
    ASSERT_TRUE(file.Load(text, sizeof text - 1, &error)) << error;
    const XFileData& walk = file.GetTopLevel(0);
    ASSERT_EQ(walk.GetChildCount(), 3u);
    const XFileData* hip = file.FindObject("Hip");
    ASSERT_NE(hip, nullptr);
    struct Case
    {
        size_t animation;
        std::string_view name;
        const XFileData* target;
    };
    const Case cases[] = {
        {0, "Hip", hip}, // forward, by name
        {1, "Missing", nullptr},
        {2, "", hip}, // by GUID
    };
    for (const Case& c : cases)
    {
        const XFileChild& ref = walk.GetChild(c.animation).data->GetChild(0);
        EXPECT_TRUE(ref.isReference);
        // A reference by GUID has an empty name, so code that looks up targets by name has to use
        // `data` instead.
        EXPECT_EQ(ref.referenceName, c.name);
        EXPECT_EQ(ref.data, c.target) << c.animation;
    }
    // Backward, to an object nested inside another.
    const XFileChild& knee = file.GetTopLevel(2).GetChild(0);
    ASSERT_NE(knee.data, nullptr);
    // Compares addresses, not contents: a reference leads to the same object that its parent
    // holds.
    EXPECT_EQ(knee.data, hip->GetChild(0).data);
}

TEST(XFileTest, ObjectsKeepTheirAddressesInLargeFiles)
{
    // Children are linked while the file is still being read: thousands of
    // them must not move under those links.
    std::string text = "xof 0303txt 0032\nFrame Root {\n";
    const int count = 3000;
    for (int i = 0; i < count; ++i)
        text += "Frame F" + std::to_string(i) +
                " { FrameTransformMatrix { 1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1;; } }\n";
    text += "}\nAnimationSet S {\n";
    // Refers to every seventh frame, so animation a names frame F(7a); the last loop of the test
    // finds the expected frame at index a * 7.
    for (int i = 0; i < count; i += 7)
        text += "Animation { { F" + std::to_string(i) + "} }\n";
    text += "}\n";
    XFile file;
    ASSERT_TRUE(file.Load(text.data(), text.size()));
    const XFileData& root = file.GetTopLevel(0);
    ASSERT_EQ(root.GetChildCount(), size_t(count));
    for (int i = 0; i < count; ++i)
    {
        const XFileData& frame = *root.GetChild(size_t(i)).data;
        ASSERT_EQ(frame.GetName(), "F" + std::to_string(i));
        ASSERT_EQ(frame.GetChild(0).data->GetTemplateName(), "FrameTransformMatrix");
    }
    const XFileData& set = file.GetTopLevel(1);
    // A frame moved in memory after being linked would fail here, because the two pointers would
    // differ.
    for (size_t a = 0; a < set.GetChildCount(); ++a)
        ASSERT_EQ(set.GetChild(a).data->GetChild(0).data, root.GetChild(a * 7).data);
}

TEST(XFileTest, FrameAndAnimationRecords)
{
    const char text[] = R"(xof 0303txt 0032
FrameTransformMatrix { 1,0,0,0, 0,2,0,0, 0,0,3,0, 4,5,6,1;; }
AnimationKey { 0; 2; 0; 4; 0.5, 0.1, 0.2, 0.3;;, 3600; 4; 1.0, 0.0, 0.0, 0.0;;; }
AnimationKey { 4; 1; 100; 16; 1,0,0,0, 0,1,0,0, 0,0,1,0, 7,8,9,1;;; }
AnimationKey { 3; 1; 10; 2; 1.0, 2.0;;; }
AnimationKey { 1; 1; 10; 2; 1.0, 2.0;;; }
AnimationOptions { 1; 0; }
)";
    XFile file;
    std::string error;
    ASSERT_TRUE(file.Load(text, sizeof text - 1, &error)) << error;
    Matrix m;
    ASSERT_TRUE(ReadFrameTransform(file.GetTopLevel(0), m));
    // The sixteen values fill the matrix row by row, so the 2 is at [1][1] and the translation
    // 4,5,6 is in the last row.
    EXPECT_EQ(m.m[1][1], 2.0f);
    EXPECT_EQ(m.m[3][0], 4.0f);
    EXPECT_EQ(m.m[3][2], 6.0f);
    // An object of another template is refused rather than read as a matrix.
    EXPECT_FALSE(ReadFrameTransform(file.GetTopLevel(1), m));

    AnimationKeyData rotation;
    ASSERT_TRUE(ReadAnimationKey(file.GetTopLevel(1), rotation));
    EXPECT_EQ(rotation.keyType, AnimationKeyType::Rotation);
    // Times and values go into two separate lists. With four values per rotation key, key k starts
    // at values[4 * k], so the second begins at index 4.
    EXPECT_EQ(rotation.times, (std::vector<uint32_t>{0, 3600}));
    // As stored: w first.
    EXPECT_EQ(rotation.values, (std::vector<float>{0.5f, 0.1f, 0.2f, 0.3f, 1, 0, 0, 0}));

    AnimationKeyData matrix;
    ASSERT_TRUE(ReadAnimationKey(file.GetTopLevel(2), matrix));
    EXPECT_EQ(matrix.valuesPerKey, 16u);
    EXPECT_EQ(matrix.times, std::vector<uint32_t>{100});
    // Index 13 is row 3, column 1 of the matrix (3 * 4 + 1), the 8 in the translation 7,8,9.
    EXPECT_EQ(matrix.values[13], 8.0f);

    AnimationKeyData other;
    ASSERT_TRUE(ReadAnimationKey(file.GetTopLevel(3), other));
    EXPECT_EQ(other.keyType, 3u);
    // Key type 3 is accepted and reported, but its keys are not kept. Callers have to expect a
    // successful read with empty lists.
    EXPECT_TRUE(other.times.empty());
    // A scale key needs three values.
    EXPECT_FALSE(ReadAnimationKey(file.GetTopLevel(4), other));

    AnimationOptionsData options;
    ASSERT_TRUE(ReadAnimationOptions(file.GetTopLevel(5), options));
    EXPECT_EQ(options.openClosed, 1u);
    EXPECT_EQ(options.positionQuality, 0u);
}

TEST(XFileTest, CommittedFixturesRead)
{
    for (const char* name : {"Folded.x", "Materials.x", "Skinned.x"})
    {
        // Opened as binary so that no line-end conversion changes the bytes or the length given to
        // Load.
        std::ifstream in(std::string(KORVANTA_FIXTURES) + "/mesh/" + name, std::ios::binary);
        ASSERT_TRUE(in) << name;
        std::stringstream bytes;
        bytes << in.rdbuf();
        const std::string data = bytes.str();
        XFile file;
        std::string error;
        EXPECT_TRUE(file.Load(data.data(), data.size(), &error)) << name << ": " << error;
        EXPECT_GT(file.GetTopLevelCount(), 0u) << name;
    }
}

// Adds a valid header, so that a case built with it can fail only because of its body.
std::string Text(const std::string& body)
{
    return "xof 0303txt 0032\n" + body;
}

std::string Binary(const BinaryWriter& w)
{
    return w.out;
}

TEST(XFileTest, MalformedFilesAreErrors)
{
    // One character past the limit; the end of the test loads a name of exactly the limit, and the
    // pair fixes where the border lies.
    const std::string longName(kXMaxNameLength + 1, 'n');
    std::string deep;
    for (int i = 0; i < kXMaxDepth + 2; ++i)
        deep += "Frame {";
    // Closes exactly as many braces as were opened, so the depth is what fails and not a missing
    // brace.
    deep += std::string(size_t(kXMaxDepth) + 2, '}');
    // Blocks of 8 bytes make several of them even from this short text, so the damaged copies
    // below still have blocks after the first.
    const std::string goodCompressed = Compress(Text("Frame A { Frame B { } }\n"), 8);
    std::string badSignature = goodCompressed;
    // 16 header bytes, 4 for the total and 4 for the block sizes put the signature at 24; this
    // overwrites its C.
    badSignature[16 + 4 + 4] = 'X';
    std::string corrupt = goodCompressed;
    // Two bytes further on, past the signature, is the first deflated byte. The sizes stay right,
    // so the error has to come from inflating.
    corrupt[16 + 4 + 6] ^= 0x55;
    std::string tooBig = goodCompressed;
    // The true total is 41 bytes, 17 of header line and 24 of body, so the blocks now unpack to
    // more than the file claims.
    tooBig[16] = 10; // the total says 10 bytes
    tooBig[17] = tooBig[18] = tooBig[19] = 0;

    struct Case
    {
        const char* what;
        std::string bytes;
    };
    // Counts are a main theme: three vertices announced with two given, or 4294967295, where a
    // size multiplied out in 32 bits would wrap to something small. Binary rows with zero bytes
    // give an explicit length, as the string would otherwise stop at the first zero.
    const Case cases[] = {
        {"empty", ""},
        {"short header", "xof 0303txt"},
        {"wrong magic", "xoff0303txt 0032Frame{}"},
        {"unknown format", "xof 0303abc 0032Frame{}"},
        {"unknown float size", "xof 0303txt 0016Frame{}"},
        {"truncated object", Text("Frame A { Frame B { ")},
        {"truncated mesh", Text("Mesh { 3; 0;0;0;, 1;0;0;")},
        {"count larger than the file", Text("Mesh { 100; 0;0;0;, 1;0;0;; 1; 3; 0,1,2;; }")},
        {"count larger than the data", Text("Mesh { 3; 0;0;0;, 1;0;0;; 1; 3; 0,1,2;; }")},
        {"huge count", Text("Mesh { 4294967295; 0;0;0;; 0;; }")},
        {"string where a number goes", Text("Vector { 1.0; \"y\"; 3.0; }")},
        {"float where an integer goes", Text("Mesh { 1.5; }")},
        {"integer too wide", Text("Header { 70000; 0; 0; }")},
        {"unterminated string", Text("TextureFilename { \"abc; }")},
        {"malformed number", Text("Vector { 1.0.0; 2; 3; }")},
        {"malformed GUID", Text("Frame A { <1234> }")},
        {"stray character", Text("Frame A { @ }")},
        {"data after the members", Text("Vector { 1; 2; 3; 4; }")},
        {"name past the limit", Text("Frame " + longName + " { }")},
        {"reference past the limit", Text("Frame A { { " + longName + " } }")},
        {"empty reference", Text("Frame A { { } }")},
        {"deep nesting", Text(deep)},
        {"template of an unknown type", Text("template T { Nothing x; }")},
        {"array sized by a float", Text("template T { FLOAT n; array DWORD a[n]; }")},
        {"array sized by nothing", Text("template T { array DWORD a[m]; }")},
        {"array without a size", Text("template T { array DWORD a; }")},
        {"unterminated template", Text("template T { DWORD a;")},
        {"binary truncated token", Binary(BinaryWriter()) + "\x01"},
        {"binary name longer than the file", Binary(BinaryWriter()) + std::string("\x01\x00\xFF\x00\x00\x00"
                                                                                  "ab",
                                                                                  8)},
        {"binary list longer than the file",
         Binary(BinaryWriter().Name("Vector").Open()) + std::string("\x07\x00\x10\x00\x00\x00", 6)},
        {"binary unknown token", Binary(BinaryWriter().Name("Frame").Open().Token(99))},
        {"binary unclosed object", Binary(BinaryWriter().Name("Frame").Open())},
        {"binary name past the limit", Binary(BinaryWriter().Name("Frame").Name(longName).Open().Close())},
        {"compressed, bad signature", badSignature},
        {"compressed, corrupt data", corrupt},
        {"compressed, larger than its total", tooBig},
        {"compressed, truncated block", goodCompressed.substr(0, goodCompressed.size() - 3)},
        {"compressed, no size", goodCompressed.substr(0, 18)},
    };
    // Each case is an error; a good file read after it reads whole.
    XFile file;
    // One XFile is used for the whole table on purpose: a failed load must leave no objects behind
    // and must not spoil the next load.
    for (const Case& c : cases)
    {
        std::string error;
        EXPECT_FALSE(file.Load(c.bytes.data(), c.bytes.size(), &error)) << c.what;
        // A failure has to come with a message, not just a false result.
        EXPECT_FALSE(error.empty()) << c.what;
        EXPECT_EQ(file.GetTopLevelCount(), 0u) << c.what;
    }
    ASSERT_TRUE(file.Load(goodCompressed.data(), goodCompressed.size()));
    EXPECT_EQ(file.GetTopLevel(0).GetChild(0).data->GetName(), "B");
    // At the limits, not past them.
    const std::string longest = Text("Frame " + std::string(kXMaxNameLength, 'n') + " { }");
    // Exactly kXMaxNameLength characters are still accepted, so the limit is inclusive.
    EXPECT_TRUE(file.Load(longest.data(), longest.size()));
}

} // namespace

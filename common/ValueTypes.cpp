/*
 * Reads and writes small value types as keyed text or raw binary numbers, converts colours between
 * packed and float form, and manages copy-on-write 4x4 matrices. Each Read checks the key in text
 * mode and hands over to ReadValue, which parses through the shared helpers at the top. Float
 * colours pass through the packed Color in both directions, so a stream carries 8 bits per
 * channel. Matrix handles share a counted block, and GetWritableData and MultiplyBy detach a
 * handle before its matrix changes.
 */
#include "common/ValueTypes.h"

#include "common/Memory.h"
#include "common/Stream.h"
#include "platform/d3dx/Math.h"

#include <cmath>
#include <cstring>
#include <new>

namespace
{

bool MatchKey(Stream& s, const char* key)
{
    return s.MatchKey(key);
}

// "(a,b,...)" of floats (binary: the raw floats).
bool ReadFloats(Stream& s, float* const* values, int n)
{
    // Values are stored as they are read, so a failure at the third number leaves the first two
    // already changed.
    if (s.IsBinary())
    {
        for (int i = 0; i < n; ++i)
            if (!s.ReadFloatValue(*values[i]))
                return false;
        return true;
    }
    if (!s.MatchKeyword("("))
        return false;
    for (int i = 0; i < n; ++i)
        if ((i > 0 && !s.MatchKeyword(",")) || !s.ReadFloatValue(*values[i]))
            return false;
    return s.MatchKeyword(")");
}

bool ReadLongs(Stream& s, int32_t* a, int32_t* b)
{
    if (s.IsBinary())
        return s.ReadLongValue(*a) && s.ReadLongValue(*b);
    return s.MatchKeyword("(") && s.ReadLongValue(*a) && s.MatchKeyword(",") && s.ReadLongValue(*b) &&
           s.MatchKeyword(")");
}

// "Key = (" followed by the values joined with commas, ")" and a new line.
bool WriteList(Stream& s, const char* key, const char* const* texts, int n)
{
    if (!s.WriteText(key) || !s.WriteText(" = ("))
        return false;
    for (int i = 0; i < n; ++i)
        if ((i > 0 && !s.WriteText(",")) || !s.WriteText(texts[i]))
            return false;
    return s.WriteText(")") && s.WriteNewLine();
}

bool WriteFloats(Stream& s, const char* key, const float* values, int n)
{
    if (s.IsBinary())
    {
        for (int i = 0; i < n; ++i)
            if (!s.WriteFloatValue(values[i]))
                return false;
        return true;
    }
    // Room for four values, so n must not exceed 4. The texts point into buffers, which must live
    // until WriteList returns.
    char buffers[4][64];
    const char* texts[4];
    for (int i = 0; i < n; ++i)
    {
        FormatFloat(buffers[i], values[i]);
        texts[i] = buffers[i];
    }
    return WriteList(s, key, texts, n);
}

// Text only: callers deal with binary mode first. Color writes its integers itself, while Point
// and IntSize return false.
bool WriteInts(Stream& s, const char* key, const int* values, int n)
{
    char buffers[4][64];
    const char* texts[4];
    for (int i = 0; i < n; ++i)
    {
        FormatInt(buffers[i], values[i]);
        texts[i] = buffers[i];
    }
    return WriteList(s, key, texts, n);
}

// Rounded (x 255 + 0.5) or truncated (x 255), clamped to a channel.
int FloatToChannel(float v, bool round)
{
    // 0.5 gives 128 when rounded (127.5 + 0.5) and 127 when truncated. The range checks precede
    // the cast because converting a float outside the int range is undefined.
    float scaled = v * 255.0f + (round ? 0.5f : 0.0f);
    // Every ordered comparison with NaN is false, so a plain scaled <= 0 would let NaN reach the
    // cast.
    if (!(scaled > 0.0f)) // also NaN
        return 0;
    if (scaled >= 255.0f)
        return 255;
    return int(scaled);
}

} // namespace

// ---------------------------------------------------------------- Point,
// IntSize

bool Point::ReadValue(Stream& stream)
{
    return ReadLongs(stream, &x, &y);
}

bool Point::Read(Stream& stream, const char* key)
{
    // In binary mode the || skips the key and the value follows at once. In text mode a wrong key
    // returns false before x or y is touched. The other Read methods work the same way.
    return (stream.IsBinary() || MatchKey(stream, key)) && ReadValue(stream);
}

bool Point::Write(Stream& stream, const char* key) const
{
    if (stream.IsBinary())
        return false;
    int values[2] = {x, y};
    return WriteInts(stream, key, values, 2);
}

bool IntSize::ReadValue(Stream& stream)
{
    return ReadLongs(stream, &width, &height);
}

bool IntSize::Read(Stream& stream, const char* key)
{
    return (stream.IsBinary() || MatchKey(stream, key)) && ReadValue(stream);
}

bool IntSize::Write(Stream& stream, const char* key) const
{
    if (stream.IsBinary())
        return false;
    int values[2] = {width, height};
    return WriteInts(stream, key, values, 2);
}

// ---------------------------------------------------------------- vectors

void Vec2::Rotate(float angle)
{
    float c = std::cos(angle), s = std::sin(angle);
    // Both results come from the old x and y; storing x first would feed the rotated value into y.
    // A quarter turn takes (1, 0) to (0, 1), up to rounding.
    float nx = x * c - y * s;
    float ny = y * c + x * s;
    x = nx;
    y = ny;
}

bool Vec2::ReadValue(Stream& stream)
{
    float* values[2] = {&x, &y};
    return ReadFloats(stream, values, 2);
}

bool Vec2::Read(Stream& stream, const char* key)
{
    return (stream.IsBinary() || MatchKey(stream, key)) && ReadValue(stream);
}

bool Vec2::Write(Stream& stream, const char* key) const
{
    float values[2] = {x, y};
    return WriteFloats(stream, key, values, 2);
}

bool Point2F::ReadValue(Stream& stream)
{
    float* values[2] = {&x, &y};
    return ReadFloats(stream, values, 2);
}

bool Point2F::Read(Stream& stream, const char* key)
{
    return (stream.IsBinary() || MatchKey(stream, key)) && ReadValue(stream);
}

bool Vec3::ReadValue(Stream& stream)
{
    float* values[3] = {&x, &y, &z};
    return ReadFloats(stream, values, 3);
}

bool Vec3::Read(Stream& stream, const char* key)
{
    return (stream.IsBinary() || MatchKey(stream, key)) && ReadValue(stream);
}

bool Vec3::Write(Stream& stream, const char* key) const
{
    float values[3] = {x, y, z};
    return WriteFloats(stream, key, values, 3);
}

float Vec3Length(const Vec3& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

void Vec3Normalize(Vec3& v)
{
    v = platform::Vector3Normalize(v);
}

bool Vec4::ReadValue(Stream& stream)
{
    float* values[4] = {&x, &y, &z, &w};
    return ReadFloats(stream, values, 4);
}

bool Vec4::Read(Stream& stream, const char* key)
{
    return (stream.IsBinary() || MatchKey(stream, key)) && ReadValue(stream);
}

bool Vec4::Write(Stream& stream, const char* key) const
{
    float values[4] = {x, y, z, w};
    return WriteFloats(stream, key, values, 4);
}

// ---------------------------------------------------------------- colours

void Color::SetFromFloats(float r, float g, float b, float a)
{
    *this = Color(FloatToChannel(r, true), FloatToChannel(g, true), FloatToChannel(b, true),
                  FloatToChannel(a, true));
}

// The constructor keeps the low 8 bits of each number, so 256 reads as 0 and -1 as 255.
bool Color::ReadValue(Stream& stream)
{
    // Alpha starts at 255 for the three-number form. Reading into locals leaves the colour
    // unchanged on failure.
    int r = 0, g = 0, b = 0, a = 255;
    if (stream.IsBinary())
    {
        if (!stream.ReadIntValue(r) || !stream.ReadIntValue(g) || !stream.ReadIntValue(b) ||
            !stream.ReadIntValue(a))
            return false;
    }
    else
    {
        if (!stream.MatchKeyword("(") || !stream.ReadIntValue(r) || !stream.MatchKeyword(",") ||
            !stream.ReadIntValue(g) || !stream.MatchKeyword(",") || !stream.ReadIntValue(b))
            return false;
        // A bracket after blue ends the short form; otherwise a comma and alpha must follow. This
        // relies on a failed MatchKeyword leaving the input where it was.
        if (!stream.MatchKeyword(")"))
        {
            if (!stream.MatchKeyword(",") || !stream.ReadIntValue(a) || !stream.MatchKeyword(")"))
                return false;
        }
    }
    *this = Color(r, g, b, a);
    return true;
}

bool Color::Read(Stream& stream, const char* key)
{
    return (stream.IsBinary() || MatchKey(stream, key)) && ReadValue(stream);
}

bool Color::Write(Stream& stream, const char* key) const
{
    int values[4] = {GetRed(), GetGreen(), GetBlue(), GetAlpha()};
    if (stream.IsBinary())
    {
        for (int v : values)
            if (!stream.WriteIntValue(v))
                return false;
        return true;
    }
    return WriteInts(stream, key, values, 4);
}

Color ModulateColors(Color a, Color b)
{
    // A channel of 255 keeps the other colour's value: (255 x 200 + 127) / 255 = 200. Two channels
    // of 128 give 64.
    return Color(MulDiv255(a.GetRed(), b.GetRed()), MulDiv255(a.GetGreen(), b.GetGreen()),
                 MulDiv255(a.GetBlue(), b.GetBlue()), MulDiv255(a.GetAlpha(), b.GetAlpha()));
}

void ColorF::SetFromColor(Color c)
{
    r = float(c.GetRed()) / 255.0f;
    g = float(c.GetGreen()) / 255.0f;
    b = float(c.GetBlue()) / 255.0f;
    a = float(c.GetAlpha()) / 255.0f;
}

Color ColorF::ToColor() const
{
    // Truncates where Color::SetFromFloats rounds: 0.999 gives 254 here (254.745) and 255 there
    // (255.245).
    return Color(FloatToChannel(r, false), FloatToChannel(g, false), FloatToChannel(b, false),
                 FloatToChannel(a, false));
}

bool ColorF::ReadValue(Stream& stream)
{
    Color c;
    if (!c.ReadValue(stream))
        return false;
    SetFromColor(c);
    return true;
}

bool ColorF::Read(Stream& stream, const char* key)
{
    return (stream.IsBinary() || MatchKey(stream, key)) && ReadValue(stream);
}

bool ColorF::Write(Stream& stream, const char* key) const
{
    // Saving loses precision: 0.5 is written as 127 and reads back as about 0.498, and values
    // above 1 come back as 1.
    return ToColor().Write(stream, key);
}

// ---------------------------------------------------------------- material

Material::Material()
{
    // All-zero bytes are 0.0f in every field. A virtual method or a member owning a resource would
    // not survive this.
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
}

Material::Material(const ColorF& diffuseAndAmbient) : Material()
{
    diffuse = diffuseAndAmbient;
    ambient = diffuseAndAmbient;
}

Material::Material(const ColorF& diffuseColor, const ColorF& ambientColor) : Material()
{
    diffuse = diffuseColor;
    ambient = ambientColor;
}

Material::Material(const ColorF& diffuseColor, const ColorF& ambientColor, const ColorF& specularColor,
                   float specularPower)
    : Material()
{
    diffuse = diffuseColor;
    ambient = ambientColor;
    specular = specularColor;
    power = specularPower;
}

Material::Material(const ColorF& diffuseColor, const ColorF& ambientColor, const ColorF& specularColor,
                   float specularPower, const ColorF& emissiveColor)
    : Material(diffuseColor, ambientColor, specularColor, specularPower)
{
    emissive = emissiveColor;
}

// ---------------------------------------------------------------- rays

void Ray::Set(const Vec3& from, const Vec3& to)
{
    origin = from;
    direction = to - from;
    // With unit length, t in OffsetAlong is a distance: from (0,0,0) to (0,0,5) the direction is
    // (0,0,1), and t = 2 moves a point by 2.
    Vec3Normalize(direction);
}

Vec3& Ray::OffsetAlong(Vec3& v, float t) const
{
    v += direction * t;
    return v;
}

void Ray::Transform(const SharedMatrix& m)
{
    origin = platform::Vector3TransformCoord(origin, m.GetMatrix());
    // Translation affects the origin alone. The direction is not normalized again, so a scaling by
    // 2 doubles its length and the step that OffsetAlong takes per unit of t.
    direction = platform::Vector3TransformNormal(direction, m.GetMatrix());
}

Ray2D::Ray2D(const Vec2& from, const Vec2& to)
    : origin(from), direction(platform::Vector2Normalize(to - from))
{
}

// ---------------------------------------------------------------- SharedMatrix

SharedMatrix::Block* SharedMatrix::IdentityBlock()
{
    // One static block serves all default handles. Its count of -1 tells Assign, MakeUnique and
    // Reset not to count or free it. Its matrix must not be written, or every default handle would
    // change.
    static Block identity = {-1, platform::MatrixIdentity()};
    return &identity;
}

SharedMatrix::SharedMatrix() : block(IdentityBlock()) {}

SharedMatrix::SharedMatrix(const SharedMatrix& other) : block(IdentityBlock())
{
    Assign(other);
}

void SharedMatrix::Assign(const SharedMatrix& other)
{
    // A sole owner keeps its block and copies the matrix, so nothing is allocated and pointers
    // from GetWritableData stay valid.
    if (block->count == 1)
    {
        if (block != other.block)
            block->matrix = other.block->matrix;
        return;
    }
    // Here the handle holds the identity or a block with other holders, so Reset frees nothing.
    // Between two handles on one block the count goes 2, 3, 2.
    Block* shared = other.block;
    if (shared->count != -1)
        ++shared->count;
    Reset();
    block = shared;
}

// Fetch the pointer again after copying the handle: the copy shares the block, and writes through
// the old pointer would change both.
float* SharedMatrix::GetWritableData()
{
    MakeUnique();
    return &block->matrix.m[0][0];
}

void SharedMatrix::MakeUnique()
{
    if (block->count == 1)
        return;
    Block* old = block;
    Block* fresh = static_cast<Block*>(MemAlloc(sizeof(Block)));
    fresh = new (fresh) Block{1, old->matrix};
    // A counted block had at least two holders here, so at least one remains and nothing needs
    // freeing.
    if (old->count != -1)
        --old->count;
    block = fresh;
}

void SharedMatrix::Reset()
{
    if (block->count == -1)
        return;
    if (--block->count <= 0)
        MemFree(block);
    // The handle stays usable as an identity, and a second Reset, such as the destructor's, does
    // nothing.
    block = IdentityBlock();
}

bool SharedMatrix::IsIdentity() const
{
    // The pointer test settles default handles quickly. A private block can hold identity values
    // too, as after GetWritableData on a new handle.
    return block == IdentityBlock() || platform::MatrixIsIdentity(block->matrix);
}

SharedMatrix& SharedMatrix::operator*=(const SharedMatrix& other)
{
    MultiplyBy(other.GetMatrix());
    return *this;
}

void SharedMatrix::MultiplyBy(const platform::Matrix& m)
{
    // Computed into a local first, because m may be this handle's own matrix, as in a *= a.
    platform::Matrix product = platform::MatrixMultiply(block->matrix, m);
    MakeUnique();
    block->matrix = product;
}

SharedMatrix MakeTranslationMatrix(float x, float y, float z)
{
    SharedMatrix result;
    platform::Matrix m = platform::MatrixTranslation(x, y, z);
    // GetWritableData moves the new handle off the shared identity block before all 16 floats are
    // overwritten.
    std::memcpy(result.GetWritableData(), &m, sizeof(m));
    return result;
}

SharedMatrix MakeScalingMatrix(float x, float y, float z)
{
    SharedMatrix result;
    platform::Matrix m = platform::MatrixScaling(x, y, z);
    std::memcpy(result.GetWritableData(), &m, sizeof(m));
    return result;
}

SharedMatrix MakeYawPitchRollMatrix(float yaw, float pitch, float roll)
{
    SharedMatrix result;
    platform::Matrix m = platform::MatrixRotationYawPitchRoll(yaw, pitch, roll);
    std::memcpy(result.GetWritableData(), &m, sizeof(m));
    return result;
}

void SetIdentityMatrix(float* m16)
{
    // The diagonal of a flat 4x4 array lies at 0, 5, 10 and 15.
    for (int i = 0; i < 16; ++i)
        m16[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

// ---------------------------------------------------------------- helpers

uint32_t HashEightBytes(const void* key)
{
    const uint8_t* p = static_cast<const uint8_t*>(key);
    uint32_t h = 0;
    for (int i = 0; i < 8; ++i)
    {
        h += p[i];
        // Multiplying by 1025 equals h += h << 10; below, 9 and 32769 do the same with shifts of 3
        // and 15. Overflow wraps modulo 2^32.
        h *= 1025u;
        h ^= h >> 6;
    }
    h *= 9u;
    h ^= h >> 11;
    h *= 32769u;
    return h;
}

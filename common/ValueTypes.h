#pragma once
// Small value types: integer points, sizes and rectangles, float vectors on the
// layouts of the platform math (so they pass straight to it), packed and float
// colours, the material, rays, float rectangles, bounding spheres and the
// shared 4x4 matrix handle. Types that occur in definition and save files read
// and write themselves as "Key = (a,b,...)".

#include "platform/d3dx/MathTypes.h"

#include <cstddef>
#include <cstdint>

class Stream;

struct IntSize;

struct Point
{
    int32_t x, y;

    Point() = default;
    Point(int32_t newX, int32_t newY) : x(newX), y(newY) {}
    // A mouse-message parameter: x in the low 16 bits, y in the high 16 bits,
    // both signed.
    static Point FromMouseParam(uint32_t param)
    {
        return Point(int16_t(uint16_t(param & 0xFFFF)), int16_t(uint16_t(param >> 16)));
    }

    Point operator+(const Point& o) const { return Point(x + o.x, y + o.y); }
    Point operator-(const Point& o) const { return Point(x - o.x, y - o.y); }

    bool Read(Stream& stream, const char* key);
    bool ReadValue(Stream& stream);
    // Fails (writing nothing) in binary mode.
    bool Write(Stream& stream, const char* key) const;
};

struct IntSize
{
    int32_t width, height;

    IntSize() = default;
    IntSize(int32_t w, int32_t h) : width(w), height(h) {}

    bool Read(Stream& stream, const char* key);
    bool ReadValue(Stream& stream);
    // Fails (writing nothing) in binary mode.
    bool Write(Stream& stream, const char* key) const;
};

struct Rect
{
    int32_t left, top, right, bottom;

    Rect() = default;
    Rect(int32_t l, int32_t t, int32_t r, int32_t b) : left(l), top(t), right(r), bottom(b) {}
    int32_t GetWidth() const { return right - left; }
    int32_t GetHeight() const { return bottom - top; }
    IntSize GetSize() const { return IntSize(GetWidth(), GetHeight()); }
};

struct Vec2 : platform::Vector2
{
    Vec2() = default;
    Vec2(float newX, float newY) : platform::Vector2{newX, newY} {}
    Vec2(int newX, int newY) : platform::Vector2{float(newX), float(newY)} {}
    Vec2(const platform::Vector2& v) : platform::Vector2(v) {}

    Vec2 operator+(const Vec2& o) const { return Vec2(x + o.x, y + o.y); }
    Vec2 operator-(const Vec2& o) const { return Vec2(x - o.x, y - o.y); }
    Vec2 operator*(float s) const { return Vec2(x * s, y * s); }
    // Multiplies by 1 / s.
    Vec2 Divide(float s) const
    {
        float inv = 1.0f / s;
        return Vec2(x * inv, y * inv);
    }
    bool operator!=(const Vec2& o) const { return x != o.x || y != o.y; }
    // In place, radians.
    void Rotate(float angle);

    bool Read(Stream& stream, const char* key);
    bool ReadValue(Stream& stream);
    bool Write(Stream& stream, const char* key) const;
};

struct Point2F
{
    float x, y;

    Point2F() = default;
    Point2F(float newX, float newY) : x(newX), y(newY) {}

    bool Read(Stream& stream, const char* key);
    bool ReadValue(Stream& stream);
};

struct Vec3 : platform::Vector3
{
    Vec3() = default;
    Vec3(float newX, float newY, float newZ) : platform::Vector3{newX, newY, newZ} {}
    Vec3(int newX, int newY, int newZ) : platform::Vector3{float(newX), float(newY), float(newZ)} {}
    Vec3(const platform::Vector3& v) : platform::Vector3(v) {}

    void Set(float newX, float newY, float newZ)
    {
        x = newX;
        y = newY;
        z = newZ;
    }
    Vec3 operator+(const Vec3& o) const { return Vec3(x + o.x, y + o.y, z + o.z); }
    Vec3 operator-(const Vec3& o) const { return Vec3(x - o.x, y - o.y, z - o.z); }
    Vec3 operator*(float s) const { return Vec3(x * s, y * s, z * s); }
    Vec3& operator+=(const Vec3& o)
    {
        x += o.x;
        y += o.y;
        z += o.z;
        return *this;
    }

    bool Read(Stream& stream, const char* key);
    bool ReadValue(Stream& stream);
    bool Write(Stream& stream, const char* key) const;
};

float Vec3Length(const Vec3& v);
// In place; a zero vector stays zero.
void Vec3Normalize(Vec3& v);

struct Vec4 : platform::Vector4
{
    Vec4() = default;
    Vec4(float newX, float newY, float newZ, float newW) : platform::Vector4{newX, newY, newZ, newW} {}
    Vec4(int newX, int newY, int newZ, int newW)
        : platform::Vector4{float(newX), float(newY), float(newZ), float(newW)}
    {
    }
    Vec4(const platform::Vector4& v) : platform::Vector4(v) {}

    void Set(float newX, float newY, float newZ, float newW)
    {
        x = newX;
        y = newY;
        z = newZ;
        w = newW;
    }

    bool Read(Stream& stream, const char* key);
    bool ReadValue(Stream& stream);
    bool Write(Stream& stream, const char* key) const;
};

// ARGB: alpha in bits 24-31, red 16-23, green 8-15, blue 0-7.
struct Color
{
    uint32_t argb;

    Color() = default;
    explicit Color(uint32_t value) : argb(value) {}
    // Alpha 255; each channel takes the low 8 bits of its argument.
    Color(int r, int g, int b) : Color(r, g, b, 255) {}
    Color(int r, int g, int b, int a)
        : argb(uint32_t(a & 0xFF) << 24 | uint32_t(r & 0xFF) << 16 | uint32_t(g & 0xFF) << 8 |
               uint32_t(b & 0xFF))
    {
    }

    int GetAlpha() const { return int(argb >> 24); }
    int GetRed() const { return int(argb >> 16 & 0xFF); }
    int GetGreen() const { return int(argb >> 8 & 0xFF); }
    int GetBlue() const { return int(argb & 0xFF); }
    void SetAlpha(int a) { argb = (argb & 0x00FFFFFFu) | uint32_t(a & 0xFF) << 24; }
    // Each channel: value x 255 + 0.5 truncated, clamped to 0..255.
    void SetFromFloats(float r, float g, float b, float a);

    bool operator==(const Color& o) const { return argb == o.argb; }
    bool operator!=(const Color& o) const { return argb != o.argb; }

    // Key = (r,g,b) with alpha 255, or Key = (r,g,b,a).
    bool Read(Stream& stream, const char* key);
    bool ReadValue(Stream& stream);
    // Always four numbers.
    bool Write(Stream& stream, const char* key) const;
};

// (a x b + 127) / 255
inline int MulDiv255(int a, int b)
{
    return (a * b + 127) / 255;
}
// Every channel, alpha included, MulDiv255 of the two.
Color ModulateColors(Color a, Color b);

struct ColorF : platform::ColorValue
{
    ColorF() = default;
    ColorF(float red, float green, float blue) : platform::ColorValue{red, green, blue, 1.0f} {}
    ColorF(float red, float green, float blue, float alpha) : platform::ColorValue{red, green, blue, alpha} {}
    explicit ColorF(Color c) { SetFromColor(c); }

    // Each channel / 255.
    void SetFromColor(Color c);
    // Each channel: value x 255 truncated towards zero, clamped to 0..255.
    Color ToColor() const;

    // As Color, each channel then / 255.
    bool Read(Stream& stream, const char* key);
    bool ReadValue(Stream& stream);
    bool Write(Stream& stream, const char* key) const;
};

struct Material
{
    ColorF diffuse, ambient, specular, emissive;
    float power;

    // Every constructor zeroes all fields first.
    Material();
    explicit Material(const ColorF& diffuseAndAmbient);
    Material(const ColorF& diffuseColor, const ColorF& ambientColor);
    Material(const ColorF& diffuseColor, const ColorF& ambientColor, const ColorF& specularColor,
             float specularPower);
    Material(const ColorF& diffuseColor, const ColorF& ambientColor, const ColorF& specularColor,
             float specularPower, const ColorF& emissiveColor);
};

static_assert(sizeof(Material) == 68, "Material keeps the device material layout");
static_assert(sizeof(Vec2) == 8 && sizeof(Vec3) == 12 && sizeof(Vec4) == 16 && sizeof(ColorF) == 16,
              "vectors and float colours keep the math layouts");
static_assert(sizeof(Rect) == 16 && sizeof(Color) == 4, "rectangles and packed colours keep their layouts");

class SharedMatrix;

struct Ray
{
    Vec3 origin, direction;

    Ray() = default;
    // Origin `from`, direction (to - from) normalized.
    Ray(const Vec3& from, const Vec3& to) { Set(from, to); }
    void Set(const Vec3& from, const Vec3& to);
    // v += direction x t; returns v.
    Vec3& OffsetAlong(Vec3& v, float t) const;
    // Origin as a point (with the division by w), direction as a normal.
    void Transform(const SharedMatrix& m);
    const Vec3& GetDirection() const { return direction; }
};

struct Ray2D
{
    Vec2 origin, direction;

    Ray2D() = default;
    Ray2D(const Vec2& from, const Vec2& to);
};

// Members in the order left, right, top, bottom.
struct RectF
{
    float left, right, top, bottom;

    RectF() = default;
    RectF(float l, float r, float t, float b) : left(l), right(r), top(t), bottom(b) {}
    float GetWidth() const { return right - left; }
    float GetHeight() const { return bottom - top; }
    // left <= x < right and top <= y < bottom.
    bool Contains(const Point& p) const
    {
        float x = float(p.x), y = float(p.y);
        return left <= x && x < right && top <= y && y < bottom;
    }
};

struct BoundingSphere
{
    Vec3 centre;
    float radius;

    void Set(const Vec3& c, float r)
    {
        centre = c;
        radius = r;
    }
    float GetRadius() const { return radius; }
};

// A reference-counted handle to a row-major 4x4 matrix. A default handle points
// at the shared identity block, which is never counted or freed.
class SharedMatrix
{
  public:
    SharedMatrix();
    SharedMatrix(const SharedMatrix& other);
    SharedMatrix& operator=(const SharedMatrix& other)
    {
        Assign(other);
        return *this;
    }
    ~SharedMatrix() { Reset(); }

    // A block of our own (count 1) receives a copy; otherwise the other's block
    // is shared.
    void Assign(const SharedMatrix& other);
    const float* GetData() const { return &block->matrix.m[0][0]; }
    const platform::Matrix& GetMatrix() const { return block->matrix; }
    float* GetWritableData();
    void MakeUnique();
    void Reset();
    bool IsIdentity() const;
    // this = this x other
    SharedMatrix& operator*=(const SharedMatrix& other);
    void MultiplyBy(const platform::Matrix& m);

    // Reference count of the block (-1 for the identity block); for tests.
    int GetShareCount() const { return block->count; }
    // Where the count and the matrix lie, for prefetching.
    const void* GetBlock() const { return block; }
    static constexpr size_t kBlockBytes = 68;

  private:
    struct Block
    {
        int32_t count;
        platform::Matrix matrix;
    };
    static_assert(sizeof(Block) == kBlockBytes, "matrix blocks are 68 bytes");
    static Block* IdentityBlock();

    Block* block;
};

SharedMatrix MakeTranslationMatrix(float x, float y, float z);
SharedMatrix MakeScalingMatrix(float x, float y, float z);
SharedMatrix MakeYawPitchRollMatrix(float yaw, float pitch, float roll);
void SetIdentityMatrix(float* m16);

// Degrees to radians, as definitions and property sets convert their angles.
constexpr float kDegreesToRadians = 0.017453292f;

// In place: into [0, 6.2831855]. Inline: the angle is nearly always inside already.
inline void WrapAngle(float& angle)
{
    const float full = 6.2831855f;
    if (angle < 0.0f)
    {
        while (angle < 0.0f)
            angle += full;
    }
    else
    {
        while (angle > full)
            angle -= full;
    }
}
// One-at-a-time hash of an 8-byte key.
uint32_t HashEightBytes(const void* key);

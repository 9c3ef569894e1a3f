#pragma once
// Plain float layouts shared by the device layer, the math routines and the
// system's own value types (which derive from or mirror these). Matrices are
// row-major and meant for row vectors (v' = v * M), left-handed.

namespace platform
{

struct Vector2
{
    float x, y;
};

struct Vector3
{
    float x, y, z;
};

struct Vector4
{
    float x, y, z, w;
};

struct Quaternion
{
    float x, y, z, w;
};

// a*x + b*y + c*z + d = 0
struct Plane
{
    float a, b, c, d;
};

struct Matrix
{
    float m[4][4];
};

// Four floats, red first: the device's float colour.
struct ColorValue
{
    float r, g, b, a;
};

static_assert(sizeof(Matrix) == 64, "Matrix must stay 16 packed floats");

} // namespace platform

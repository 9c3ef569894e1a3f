#pragma once
// Vector, matrix, quaternion and plane math over the plain layouts of
// MathTypes.h. Row vectors (v' = v * M), row-major storage, left-handed
// coordinates, angles in radians. Results come back by value; the few
// operations that can fail return false and leave their output untouched.

#include "platform/d3d/Device.h"
#include "platform/d3dx/MathTypes.h"

namespace platform
{

// Viewport of a projection: the device's own (pixels x, y, width, height and the depth range).
using Viewport = d3d::Viewport;

// ---- 2-vectors
float Vector2Length(const Vector2& v);
// A zero vector stays zero.
Vector2 Vector2Normalize(const Vector2& v);

// ---- 3-vectors
Vector3 Vector3Add(const Vector3& a, const Vector3& b);
Vector3 Vector3Subtract(const Vector3& a, const Vector3& b);
Vector3 Vector3Scale(const Vector3& v, float s);
float Vector3Dot(const Vector3& a, const Vector3& b);
Vector3 Vector3Cross(const Vector3& a, const Vector3& b);
float Vector3Length(const Vector3& v);
float Vector3LengthSquared(const Vector3& v);
// A zero vector stays zero.
Vector3 Vector3Normalize(const Vector3& v);
// a + (b - a) * t
Vector3 Vector3Lerp(const Vector3& a, const Vector3& b, float t);
Vector3 Vector3Minimize(const Vector3& a, const Vector3& b);
Vector3 Vector3Maximize(const Vector3& a, const Vector3& b);
// (x, y, z, 1) * m, all four components.
Vector4 Vector3Transform(const Vector3& v, const Matrix& m);
// (x, y, z, 1) * m, divided by the resulting w (no division when w is 0).
Vector3 Vector3TransformCoord(const Vector3& v, const Matrix& m);
// (x, y, z, 0) * m: direction only, no translation.
Vector3 Vector3TransformNormal(const Vector3& v, const Matrix& m);
// Object space to screen: world * view * projection, then the viewport.
Vector3 Vector3Project(const Vector3& v, const Viewport& viewport, const Matrix& projection,
                       const Matrix& view, const Matrix& world);
// Screen (x, y, depth in the viewport's range) back to object space. Returns
// false when the combined matrix is singular.
bool Vector3Unproject(Vector3* out, const Vector3& v, const Viewport& viewport, const Matrix& projection,
                      const Matrix& view, const Matrix& world);

// ---- 4-vectors
Vector4 Vector4Transform(const Vector4& v, const Matrix& m);

// ---- matrices
Matrix MatrixIdentity();
// Exactly 1 on the diagonal and 0 elsewhere.
bool MatrixIsIdentity(const Matrix& m);
// a * b: applies a first, then b.
Matrix MatrixMultiply(const Matrix& a, const Matrix& b);
Matrix MatrixTranspose(const Matrix& m);
float MatrixDeterminant(const Matrix& m);
// Returns false (output untouched) for a singular matrix; the determinant is
// stored when `determinant` is not null, also when the matrix is singular.
bool MatrixInverse(Matrix* out, float* determinant, const Matrix& m);
Matrix MatrixTranslation(float x, float y, float z);
Matrix MatrixScaling(float x, float y, float z);
Matrix MatrixRotationX(float angle);
Matrix MatrixRotationY(float angle);
Matrix MatrixRotationZ(float angle);
// Rotation about an arbitrary axis (normalized here).
Matrix MatrixRotationAxis(const Vector3& axis, float angle);
// Roll about z first, then pitch about x, then yaw about y.
Matrix MatrixRotationYawPitchRoll(float yaw, float pitch, float roll);
Matrix MatrixRotationQuaternion(const Quaternion& q);
Matrix MatrixLookAtLH(const Vector3& eye, const Vector3& at, const Vector3& up);
// Vertical field of view; depth maps to [0, 1].
Matrix MatrixPerspectiveFovLH(float fovY, float aspect, float zNear, float zFar);
Matrix MatrixOrthoLH(float width, float height, float zNear, float zFar);
Matrix MatrixOrthoOffCenterLH(float left, float right, float bottom, float top, float zNear, float zFar);

// ---- quaternions
Quaternion QuaternionIdentity();
float QuaternionLength(const Quaternion& q);
float QuaternionDot(const Quaternion& a, const Quaternion& b);
// A zero quaternion stays zero.
Quaternion QuaternionNormalize(const Quaternion& q);
// The rotation of a followed by that of b (the same order as matrix a * b).
Quaternion QuaternionMultiply(const Quaternion& a, const Quaternion& b);
Quaternion QuaternionRotationAxis(const Vector3& axis, float angle);
Quaternion QuaternionRotationYawPitchRoll(float yaw, float pitch, float roll);
// The rotation part of m (assumed orthonormal).
Quaternion QuaternionRotationMatrix(const Matrix& m);
// Spherical interpolation along the shorter arc; t = 0 gives a, t = 1 gives b
// (or -b, the same rotation, when the arc through -b is shorter).
Quaternion QuaternionSlerp(const Quaternion& a, const Quaternion& b, float t);

// ---- planes
// Plane through three points, normal (b - a) x (c - a) normalized.
Plane PlaneFromPoints(const Vector3& a, const Vector3& b, const Vector3& c);
Plane PlaneFromPointNormal(const Vector3& point, const Vector3& normal);
// Scales the plane so its normal has unit length; a zero normal stays zero.
Plane PlaneNormalize(const Plane& p);
// a*x + b*y + c*z + d: the signed distance for a normalized plane.
float PlaneDotCoord(const Plane& p, const Vector3& v);
// a*x + b*y + c*z
float PlaneDotNormal(const Plane& p, const Vector3& v);
// Where the line through a and b meets the plane; false when it is parallel.
bool PlaneIntersectLine(Vector3* out, const Plane& p, const Vector3& a, const Vector3& b);

// ---- bounds
// Smallest box around `count` positions, each the first three floats of a
// vertex `stride` bytes long. False (outputs untouched) for no vertices or a
// stride shorter than a position.
bool ComputeBoundingBox(const void* vertices, unsigned count, unsigned stride, Vector3* min, Vector3* max);
// Whether the ray from `origin` along `direction` (t >= 0) meets the box.
bool BoxBoundProbe(const Vector3& min, const Vector3& max, const Vector3& origin, const Vector3& direction);

} // namespace platform

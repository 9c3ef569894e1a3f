/*
 * Does the vector, matrix, quaternion, plane and bounding-box arithmetic of the platform layer.
 * Vectors are rows multiplied from the left, so translation sits in row 3 and a product of
 * matrices applies its left factor first; the quaternion product takes its operands in the same
 * order. Larger operations are built from the small ones: projection multiplies the three matrices
 * and transforms a point, the look-at matrix comes from cross and dot products. Functions share no
 * state. Normalizing something of zero length gives zeros, while operations that can have no
 * answer return false and leave their result untouched.
 */
#include "platform/d3dx/Math.h"

#include <cmath>
#include <cstring>
#include <utility>

namespace platform
{

// ---- 2-vectors

float Vector2Length(const Vector2& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y);
}

Vector2 Vector2Normalize(const Vector2& v)
{
    float len = Vector2Length(v);
    // An exact test that guards the division alone: a tiny but nonzero length is still divided by.
    if (len == 0.0f)
        return {0.0f, 0.0f};
    return {v.x / len, v.y / len};
}

// ---- 3-vectors

Vector3 Vector3Add(const Vector3& a, const Vector3& b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}

Vector3 Vector3Subtract(const Vector3& a, const Vector3& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

Vector3 Vector3Scale(const Vector3& v, float s)
{
    return {v.x * s, v.y * s, v.z * s};
}

float Vector3Dot(const Vector3& a, const Vector3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

Vector3 Vector3Cross(const Vector3& a, const Vector3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float Vector3LengthSquared(const Vector3& v)
{
    return v.x * v.x + v.y * v.y + v.z * v.z;
}

float Vector3Length(const Vector3& v)
{
    return std::sqrt(Vector3LengthSquared(v));
}

Vector3 Vector3Normalize(const Vector3& v)
{
    float len = Vector3Length(v);
    if (len == 0.0f)
        return {0.0f, 0.0f, 0.0f};
    return {v.x / len, v.y / len, v.z / len};
}

Vector3 Vector3Lerp(const Vector3& a, const Vector3& b, float t)
{
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}

Vector3 Vector3Minimize(const Vector3& a, const Vector3& b)
{
    // When the comparison is false, b's component is taken; that covers equal values and also a
    // NaN on either side.
    return {a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y, a.z < b.z ? a.z : b.z};
}

Vector3 Vector3Maximize(const Vector3& a, const Vector3& b)
{
    return {a.x > b.x ? a.x : b.x, a.y > b.y ? a.y : b.y, a.z > b.z ? a.z : b.z};
}

// Treats v as a point with w = 1, so row 3 is added in full. The resulting w is returned
// undivided; Vector3TransformCoord does the division.
Vector4 Vector3Transform(const Vector3& v, const Matrix& m)
{
    const auto& r = m.m;
    return {v.x * r[0][0] + v.y * r[1][0] + v.z * r[2][0] + r[3][0],
            v.x * r[0][1] + v.y * r[1][1] + v.z * r[2][1] + r[3][1],
            v.x * r[0][2] + v.y * r[1][2] + v.z * r[2][2] + r[3][2],
            v.x * r[0][3] + v.y * r[1][3] + v.z * r[2][3] + r[3][3]};
}

Vector3 Vector3TransformCoord(const Vector3& v, const Matrix& m)
{
    Vector4 t = Vector3Transform(v, m);
    // A point at infinity has no coordinate; keep the finite numerators
    // rather than handing infinities to the caller.
    if (t.w == 0.0f)
        return {t.x, t.y, t.z};
    return {t.x / t.w, t.y / t.w, t.z / t.w};
}

// Treats v as a direction with w = 0, so translation has no effect. The result is not
// renormalized, and the matrix is used as it is: to keep a surface normal perpendicular under
// non-uniform scale, the caller has to pass the inverse transpose.
Vector3 Vector3TransformNormal(const Vector3& v, const Matrix& m)
{
    const auto& r = m.m;
    return {v.x * r[0][0] + v.y * r[1][0] + v.z * r[2][0], v.x * r[0][1] + v.y * r[1][1] + v.z * r[2][1],
            v.x * r[0][2] + v.y * r[1][2] + v.z * r[2][2]};
}

Vector3 Vector3Project(const Vector3& v, const Viewport& viewport, const Matrix& projection,
                       const Matrix& view, const Matrix& world)
{
    // World first, projection last, since row vectors meet the left factor first.
    Matrix all = MatrixMultiply(MatrixMultiply(world, view), projection);
    Vector3 c = Vector3TransformCoord(v, all);
    float w = static_cast<float>(viewport.width);
    float h = static_cast<float>(viewport.height);
    // Maps -1..1 to the viewport rectangle, with y flipped because screen rows grow downward. With
    // x = 0 and width 640, c.x = 0.5 lands at 1.5 * 640 * 0.5 = 480; with y = 0 and height 480,
    // c.y = 0.5 lands at 120.
    return {static_cast<float>(viewport.x) + (1.0f + c.x) * w * 0.5f,
            static_cast<float>(viewport.y) + (1.0f - c.y) * h * 0.5f,
            viewport.minZ + c.z * (viewport.maxZ - viewport.minZ)};
}

// Undoes Vector3Project by inverting the combined matrix and mapping the screen point back to
// -1..1. Returns false, with out unwritten, when that matrix has no usable inverse.
bool Vector3Unproject(Vector3* out, const Vector3& v, const Viewport& viewport, const Matrix& projection,
                      const Matrix& view, const Matrix& world)
{
    Matrix all = MatrixMultiply(MatrixMultiply(world, view), projection);
    Matrix inv;
    if (!MatrixInverse(&inv, nullptr, all))
        return false;
    float w = static_cast<float>(viewport.width);
    float h = static_cast<float>(viewport.height);
    float range = viewport.maxZ - viewport.minZ;
    Vector3 c;
    // The inverse of the viewport mapping: with x = 0 and width 640, 480 becomes 2 * 480 / 640 - 1
    // = 0.5. A viewport with no width, height or depth range would divide by zero, so that
    // coordinate becomes 0 instead.
    c.x = w != 0.0f ? 2.0f * (v.x - static_cast<float>(viewport.x)) / w - 1.0f : 0.0f;
    c.y = h != 0.0f ? 1.0f - 2.0f * (v.y - static_cast<float>(viewport.y)) / h : 0.0f;
    c.z = range != 0.0f ? (v.z - viewport.minZ) / range : 0.0f;
    *out = Vector3TransformCoord(c, inv);
    return true;
}

// ---- 4-vectors

Vector4 Vector4Transform(const Vector4& v, const Matrix& m)
{
    const auto& r = m.m;
    return {v.x * r[0][0] + v.y * r[1][0] + v.z * r[2][0] + v.w * r[3][0],
            v.x * r[0][1] + v.y * r[1][1] + v.z * r[2][1] + v.w * r[3][1],
            v.x * r[0][2] + v.y * r[1][2] + v.z * r[2][2] + v.w * r[3][2],
            v.x * r[0][3] + v.y * r[1][3] + v.z * r[2][3] + v.w * r[3][3]};
}

// ---- matrices

Matrix MatrixIdentity()
{
    Matrix m{};
    m.m[0][0] = m.m[1][1] = m.m[2][2] = m.m[3][3] = 1.0f;
    return m;
}

// Compares exactly, so a matrix that is off by rounding is not an identity, and neither is one
// holding a NaN.
bool MatrixIsIdentity(const Matrix& m)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (m.m[r][c] != (r == c ? 1.0f : 0.0f))
                return false;
    return true;
}

// Transforming by the result equals transforming by a and then by b. Swapping the arguments
// generally gives a different transform.
Matrix MatrixMultiply(const Matrix& a, const Matrix& b)
{
    Matrix out;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out.m[r][c] =
                a.m[r][0] * b.m[0][c] + a.m[r][1] * b.m[1][c] + a.m[r][2] * b.m[2][c] + a.m[r][3] * b.m[3][c];
    return out;
}

Matrix MatrixTranspose(const Matrix& m)
{
    Matrix out;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out.m[r][c] = m.m[c][r];
    return out;
}

namespace
{

// Cofactor expansion in double precision: the adjugate and the determinant.
double Adjugate(const Matrix& src, double adj[4][4])
{
    // Widened to double because the minors subtract products of similar size, where float would
    // lose most of its digits.
    double a[4][4];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            a[r][c] = src.m[r][c];

    // Entry (r, c) of the adjugate is the signed minor of a without row c and column r.
    for (int r = 0; r < 4; ++r)
    {
        for (int c = 0; c < 4; ++c)
        {
            // The row and column indices that survive the deletion. For r = 0, c = 1 rows is {0,
            // 2, 3} and cols is {1, 2, 3}. Dropping row c rather than row r builds in the
            // transpose that turns cofactors into the adjugate.
            int rows[3], cols[3];
            for (int k = 0, n = 0; k < 4; ++k)
                if (k != c)
                    rows[n++] = k;
            for (int k = 0, n = 0; k < 4; ++k)
                if (k != r)
                    cols[n++] = k;
            auto at = [&](int i, int j) { return a[rows[i]][cols[j]]; };
            const double minor = at(0, 0) * (at(1, 1) * at(2, 2) - at(1, 2) * at(2, 1)) -
                                 at(0, 1) * (at(1, 0) * at(2, 2) - at(1, 2) * at(2, 0)) +
                                 at(0, 2) * (at(1, 0) * at(2, 1) - at(1, 1) * at(2, 0));
            // Signs alternate like a checkerboard: the entry at (0, 1) is negated, the one at (1,
            // 1) is not.
            adj[r][c] = (r + c) % 2 == 0 ? minor : -minor;
        }
    }
    // Along the first row of a.
    return a[0][0] * adj[0][0] + a[0][1] * adj[1][0] + a[0][2] * adj[2][0] + a[0][3] * adj[3][0];
}

} // namespace

float MatrixDeterminant(const Matrix& m)
{
    double adj[4][4];
    return static_cast<float>(Adjugate(m, adj));
}

// Divides the adjugate by the determinant. The adjugate is complete before out is written and m is
// not read afterwards, so out may point to m itself. On failure out keeps its old contents.
bool MatrixInverse(Matrix* out, float* determinant, const Matrix& m)
{
    double adj[4][4];
    double det = Adjugate(m, adj);
    float fdet = static_cast<float>(det);
    // Stored before the test below, so the caller receives the determinant even when the inverse
    // fails.
    if (determinant)
        *determinant = fdet;
    // Tested as float, so a determinant too small for that type counts as singular: a uniform
    // scale of 1e-16 has determinant 1e-48, which rounds to 0. The second test rejects overflow
    // and NaN.
    if (fdet == 0.0f || !std::isfinite(fdet))
        return false;
    double inv = 1.0 / det;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out->m[r][c] = static_cast<float>(adj[r][c] * inv);
    return true;
}

Matrix MatrixTranslation(float x, float y, float z)
{
    Matrix m = MatrixIdentity();
    m.m[3][0] = x;
    m.m[3][1] = y;
    m.m[3][2] = z;
    return m;
}

Matrix MatrixScaling(float x, float y, float z)
{
    Matrix m{};
    m.m[0][0] = x;
    m.m[1][1] = y;
    m.m[2][2] = z;
    // The matrix started as all zeros; without this 1 a transformed point would get w = 0.
    m.m[3][3] = 1.0f;
    return m;
}

// A rotation in the plane of axes i and j, turning i toward j.
static Matrix PlaneRotation(int i, int j, float angle)
{
    float s = std::sin(angle), c = std::cos(angle);
    Matrix m = MatrixIdentity();
    // Row i is where axis i ends up: at 90 degrees c = 0 and s = 1, so it lands on axis j.
    m.m[i][i] = c;
    m.m[i][j] = s;
    m.m[j][i] = -s;
    m.m[j][j] = c;
    return m;
}

Matrix MatrixRotationX(float angle)
{
    return PlaneRotation(1, 2, angle);
}

Matrix MatrixRotationY(float angle)
{
    // The pair is (2, 0), not (0, 2): turning z toward x continues the cycle y to z, x to y used
    // by the other two axes. Swapping the indices would reverse the direction of the angle.
    return PlaneRotation(2, 0, angle);
}

Matrix MatrixRotationZ(float angle)
{
    return PlaneRotation(0, 1, angle);
}

// The axis may have any nonzero length, as it is normalized first. A zero axis gives no rotation
// matrix: the three upper diagonal entries become cos(angle).
Matrix MatrixRotationAxis(const Vector3& axis, float angle)
{
    Vector3 n = Vector3Normalize(axis);
    float s = std::sin(angle), c = std::cos(angle), t = 1.0f - c;
    Matrix m = MatrixIdentity();
    m.m[0][0] = t * n.x * n.x + c;
    m.m[0][1] = t * n.x * n.y + s * n.z;
    m.m[0][2] = t * n.x * n.z - s * n.y;
    m.m[1][0] = t * n.x * n.y - s * n.z;
    m.m[1][1] = t * n.y * n.y + c;
    m.m[1][2] = t * n.y * n.z + s * n.x;
    m.m[2][0] = t * n.x * n.z + s * n.y;
    m.m[2][1] = t * n.y * n.z - s * n.x;
    m.m[2][2] = t * n.z * n.z + c;
    return m;
}

Matrix MatrixRotationYawPitchRoll(float yaw, float pitch, float roll)
{
    // Roll about z is applied first, then pitch about x, then yaw about y.
    // QuaternionRotationYawPitchRoll has to keep the same order.
    return MatrixMultiply(MatrixMultiply(MatrixRotationZ(roll), MatrixRotationX(pitch)),
                          MatrixRotationY(yaw));
}

// Expects a unit quaternion and does not normalize it. For 90 degrees about z, z and w are both
// about 0.7071, so zz = wz = 0.5, which gives m[0][0] = 0 and m[0][1] = 1, the same as
// MatrixRotationZ.
Matrix MatrixRotationQuaternion(const Quaternion& q)
{
    float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    Matrix m = MatrixIdentity();
    m.m[0][0] = 1.0f - 2.0f * (yy + zz);
    m.m[0][1] = 2.0f * (xy + wz);
    m.m[0][2] = 2.0f * (xz - wy);
    m.m[1][0] = 2.0f * (xy - wz);
    m.m[1][1] = 1.0f - 2.0f * (xx + zz);
    m.m[1][2] = 2.0f * (yz + wx);
    m.m[2][0] = 2.0f * (xz + wy);
    m.m[2][1] = 2.0f * (yz - wx);
    m.m[2][2] = 1.0f - 2.0f * (xx + yy);
    return m;
}

// Builds the inverse of the camera's placement. The direction must not be zero or parallel to up,
// or the cross product vanishes and the matrix becomes singular.
Matrix MatrixLookAtLH(const Vector3& eye, const Vector3& at, const Vector3& up)
{
    Vector3 z = Vector3Normalize(Vector3Subtract(at, eye));
    Vector3 x = Vector3Normalize(Vector3Cross(up, z));
    // Needs no normalizing, since z and x are already perpendicular unit vectors.
    Vector3 y = Vector3Cross(z, x);
    Matrix m = MatrixIdentity();
    // The camera axes go into columns, the transpose of a rotation being its inverse. The negated
    // dot products in row 3 then bring eye to the origin.
    m.m[0][0] = x.x;
    m.m[1][0] = x.y;
    m.m[2][0] = x.z;
    m.m[0][1] = y.x;
    m.m[1][1] = y.y;
    m.m[2][1] = y.z;
    m.m[0][2] = z.x;
    m.m[1][2] = z.y;
    m.m[2][2] = z.z;
    m.m[3][0] = -Vector3Dot(x, eye);
    m.m[3][1] = -Vector3Dot(y, eye);
    m.m[3][2] = -Vector3Dot(z, eye);
    return m;
}

Matrix MatrixPerspectiveFovLH(float fovY, float aspect, float zNear, float zFar)
{
    float yScale = 1.0f / std::tan(fovY * 0.5f);
    float xScale = yScale / aspect;
    // Chosen so that depth after the division by w runs from 0 at zNear to 1 at zFar. With planes
    // 1 and 5, q = 1.25: z = 5 gives (6.25 - 1.25) / 5 = 1, and z = 1 gives 0. The planes must
    // differ.
    float q = zFar / (zFar - zNear);
    Matrix m{};
    m.m[0][0] = xScale;
    m.m[1][1] = yScale;
    m.m[2][2] = q;
    // Copies view-space z into w, which makes the later division shrink distant points; m[3][3]
    // stays 0 for the same reason.
    m.m[2][3] = 1.0f;
    m.m[3][2] = -zNear * q;
    return m;
}

Matrix MatrixOrthoLH(float width, float height, float zNear, float zFar)
{
    Matrix m = MatrixIdentity();
    m.m[0][0] = 2.0f / width;
    m.m[1][1] = 2.0f / height;
    m.m[2][2] = 1.0f / (zFar - zNear);
    // Shifts zNear to depth 0, while the scale above makes zFar come out as 1. No perspective is
    // involved, so w stays 1.
    m.m[3][2] = zNear / (zNear - zFar);
    return m;
}

Matrix MatrixOrthoOffCenterLH(float left, float right, float bottom, float top, float zNear, float zFar)
{
    Matrix m = MatrixIdentity();
    m.m[0][0] = 2.0f / (right - left);
    m.m[1][1] = 2.0f / (top - bottom);
    m.m[2][2] = 1.0f / (zFar - zNear);
    // Moves the middle of the range to 0. With left = 0 and right = 800 the scale is 0.0025 and
    // the offset -1, so x = 0 gives -1 and x = 400 gives 0. Passing bottom = 600 and top = 0 flips
    // y, putting y = 0 at +1.
    m.m[3][0] = (left + right) / (left - right);
    m.m[3][1] = (top + bottom) / (bottom - top);
    m.m[3][2] = zNear / (zNear - zFar);
    return m;
}

// ---- quaternions

Quaternion QuaternionIdentity()
{
    return {0.0f, 0.0f, 0.0f, 1.0f};
}

float QuaternionDot(const Quaternion& a, const Quaternion& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}

float QuaternionLength(const Quaternion& q)
{
    return std::sqrt(QuaternionDot(q, q));
}

Quaternion QuaternionNormalize(const Quaternion& q)
{
    float len = QuaternionLength(q);
    // The result here is all zeros, not the identity, so it does not stand for a rotation.
    if (len == 0.0f)
        return {0.0f, 0.0f, 0.0f, 0.0f};
    return {q.x / len, q.y / len, q.z / len, q.w / len};
}

Quaternion QuaternionMultiply(const Quaternion& a, const Quaternion& b)
{
    // The Hamilton product b * a: rotating by a, then by b.
    return {b.w * a.x + b.x * a.w + b.y * a.z - b.z * a.y, b.w * a.y - b.x * a.z + b.y * a.w + b.z * a.x,
            b.w * a.z + b.x * a.y - b.y * a.x + b.z * a.w, b.w * a.w - b.x * a.x - b.y * a.y - b.z * a.z};
}

Quaternion QuaternionRotationAxis(const Vector3& axis, float angle)
{
    Vector3 n = Vector3Normalize(axis);
    // Half the angle, because a quaternion acts twice when it rotates a vector. 90 degrees about z
    // gives z = w = about 0.7071.
    float s = std::sin(angle * 0.5f);
    return {n.x * s, n.y * s, n.z * s, std::cos(angle * 0.5f)};
}

Quaternion QuaternionRotationYawPitchRoll(float yaw, float pitch, float roll)
{
    // Same order as the matrix form: roll, then pitch, then yaw.
    Quaternion r = QuaternionRotationAxis({0.0f, 0.0f, 1.0f}, roll);
    Quaternion p = QuaternionRotationAxis({1.0f, 0.0f, 0.0f}, pitch);
    Quaternion y = QuaternionRotationAxis({0.0f, 1.0f, 0.0f}, yaw);
    return QuaternionMultiply(QuaternionMultiply(r, p), y);
}

// Reads the upper 3x3 part, which must be a pure rotation without scale. The branches pick a
// component that is large enough to divide by safely and derive the others from sums or
// differences of mirrored entries.
Quaternion QuaternionRotationMatrix(const Matrix& m)
{
    const auto& r = m.m;
    float trace = r[0][0] + r[1][1] + r[2][2];
    Quaternion q;
    // For a rotation the trace is 4w² - 1, so a positive one means |w| is above 0.5. A half turn
    // about x has diagonal 1, -1, -1 and trace -1; it takes the next branch, where s = 4, x = 1
    // and w = 0.
    if (trace > 0.0f)
    {
        float s = std::sqrt(trace + 1.0f) * 2.0f; // 4w
        q.w = 0.25f * s;
        q.x = (r[1][2] - r[2][1]) / s;
        q.y = (r[2][0] - r[0][2]) / s;
        q.z = (r[0][1] - r[1][0]) / s;
    }
    else if (r[0][0] > r[1][1] && r[0][0] > r[2][2])
    {
        float s = std::sqrt(1.0f + r[0][0] - r[1][1] - r[2][2]) * 2.0f; // 4x
        q.w = (r[1][2] - r[2][1]) / s;
        q.x = 0.25f * s;
        q.y = (r[0][1] + r[1][0]) / s;
        q.z = (r[2][0] + r[0][2]) / s;
    }
    else if (r[1][1] > r[2][2])
    {
        float s = std::sqrt(1.0f + r[1][1] - r[0][0] - r[2][2]) * 2.0f; // 4y
        q.w = (r[2][0] - r[0][2]) / s;
        q.x = (r[0][1] + r[1][0]) / s;
        q.y = 0.25f * s;
        q.z = (r[1][2] + r[2][1]) / s;
    }
    else
    {
        float s = std::sqrt(1.0f + r[2][2] - r[0][0] - r[1][1]) * 2.0f; // 4z
        q.w = (r[0][1] - r[1][0]) / s;
        q.x = (r[2][0] + r[0][2]) / s;
        q.y = (r[1][2] + r[2][1]) / s;
        q.z = 0.25f * s;
    }
    return q;
}

// Expects unit quaternions, as the dot product is taken for the cosine of the angle between them.
Quaternion QuaternionSlerp(const Quaternion& a, const Quaternion& b, float t)
{
    float cosTheta = QuaternionDot(a, b);
    float sign = 1.0f;
    if (cosTheta < 0.0f)
    {
        // Go the short way round: -b is the same rotation as b.
        cosTheta = -cosTheta;
        sign = -1.0f;
    }
    float wa = 1.0f - t;
    float wb = t;
    // Nearly parallel: the sine ratio loses precision, straight lerp is as good.
    if (1.0f - cosTheta > 0.001f)
    {
        // The test above also keeps rounding from passing acos a value over 1, and keeps sinTheta
        // away from 0. With theta at 90 degrees and t = 0.5 both weights are about 0.7071.
        float theta = std::acos(cosTheta);
        float sinTheta = std::sin(theta);
        wa = std::sin((1.0f - t) * theta) / sinTheta;
        wb = std::sin(t * theta) / sinTheta;
    }
    // Flipping the weight has the same effect as negating b, and applies to both ways of computing
    // it.
    wb *= sign;
    return {wa * a.x + wb * b.x, wa * a.y + wb * b.y, wa * a.z + wb * b.z, wa * a.w + wb * b.w};
}

// ---- planes

Plane PlaneFromPointNormal(const Vector3& point, const Vector3& normal)
{
    // d is set so that PlaneDotCoord gives 0 at the point.
    return {normal.x, normal.y, normal.z, -Vector3Dot(point, normal)};
}

Plane PlaneFromPoints(const Vector3& a, const Vector3& b, const Vector3& c)
{
    // The order of the points decides which way the normal faces: (0,0,0), (1,0,0), (0,1,0) gives
    // +z. Points on one line give a zero normal.
    Vector3 n = Vector3Normalize(Vector3Cross(Vector3Subtract(b, a), Vector3Subtract(c, a)));
    return PlaneFromPointNormal(a, n);
}

Plane PlaneNormalize(const Plane& p)
{
    float len = std::sqrt(p.a * p.a + p.b * p.b + p.c * p.c);
    if (len == 0.0f)
        return {0.0f, 0.0f, 0.0f, 0.0f};
    // d is divided too, so the plane keeps its points and PlaneDotCoord then measures signed
    // distance.
    return {p.a / len, p.b / len, p.c / len, p.d / len};
}

float PlaneDotCoord(const Plane& p, const Vector3& v)
{
    return p.a * v.x + p.b * v.y + p.c * v.z + p.d;
}

// Leaves out d, as a direction has no position.
float PlaneDotNormal(const Plane& p, const Vector3& v)
{
    return p.a * v.x + p.b * v.y + p.c * v.z;
}

// Meets the endless line through a and b, not just the segment, as t is not limited to 0..1. A
// parallel line returns false even when it lies in the plane.
bool PlaneIntersectLine(Vector3* out, const Plane& p, const Vector3& a, const Vector3& b)
{
    Vector3 dir = Vector3Subtract(b, a);
    float denom = PlaneDotNormal(p, dir);
    if (denom == 0.0f)
        return false;
    // For the plane y = 2, (0, 1, 0, -2), and a line from y = 0 to y = 4, t = 2 / 4 = 0.5, which
    // gives y = 2.
    float t = -PlaneDotCoord(p, a) / denom;
    *out = Vector3Add(a, Vector3Scale(dir, t));
    return true;
}

// ---- bounds

bool ComputeBoundingBox(const void* vertices, unsigned count, unsigned stride, Vector3* min, Vector3* max)
{
    // The position must come first in the vertex, and the stride must at least cover it.
    if (!vertices || count == 0 || stride < sizeof(Vector3) || !min || !max)
        return false;
    const unsigned char* p = static_cast<const unsigned char*>(vertices);
    Vector3 lo, hi;
    // Copied rather than cast, so the vertex data needs no particular alignment. The first vertex
    // seeds both corners, and the loop starts at the second.
    std::memcpy(&lo, p, sizeof lo);
    hi = lo;
    for (unsigned i = 1; i < count; ++i)
    {
        Vector3 v;
        // The index is widened before multiplying, so where size_t is 64 bits a large buffer's
        // offset does not wrap at 32.
        std::memcpy(&v, p + size_t(i) * stride, sizeof v);
        lo = Vector3Minimize(lo, v);
        hi = Vector3Maximize(hi, v);
    }
    *min = lo;
    *max = hi;
    return true;
}

bool BoxBoundProbe(const Vector3& min, const Vector3& max, const Vector3& origin, const Vector3& direction)
{
    // Slab test: intersect the ray's parameter range with each axis' slab.
    const float lo[3] = {min.x, min.y, min.z};
    const float hi[3] = {max.x, max.y, max.z};
    const float o[3] = {origin.x, origin.y, origin.z};
    const float d[3] = {direction.x, direction.y, direction.z};
    // Starting at 0 ignores boxes behind the origin and lets a ray that starts inside count as a
    // hit. The far end is open, so direction needs no particular length.
    float tNear = 0.0f;
    float tFar = INFINITY;
    for (int i = 0; i < 3; ++i)
    {
        // A ray parallel to this slab stays inside or outside it for good. Dividing would give
        // infinities, or NaN when the origin lies exactly on a face.
        if (d[i] == 0.0f)
        {
            if (o[i] < lo[i] || o[i] > hi[i])
                return false;
            continue;
        }
        float t0 = (lo[i] - o[i]) / d[i];
        float t1 = (hi[i] - o[i]) / d[i];
        // A negative direction meets the high face first, so the two are put in order.
        if (t0 > t1)
            std::swap(t0, t1);
        tNear = t0 > tNear ? t0 : tNear;
        tFar = t1 < tFar ? t1 : tFar;
        // An x range of 1..2 and a y range of 3..4 leave tNear = 3 and tFar = 2, a miss. Equal
        // values pass, so touching an edge counts as a hit.
        if (tNear > tFar)
            return false;
    }
    return true;
}

} // namespace platform

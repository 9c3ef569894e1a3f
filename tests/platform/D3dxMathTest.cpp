/*
 * Checks the vector, matrix, quaternion, plane and box functions against results worked out by
 * hand, or against a second route to the same result, such as a product of single rotations or a
 * round trip. The expected values fix the conventions: vectors are rows multiplied from the left,
 * translation sits in the last row, and in a product the left matrix acts first. The tests share
 * no state and can run in any order. They lean on a builder that takes a matrix row by row and on
 * comparison helpers picked by the type of the actual value.
 */
#include "platform/d3dx/Math.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace platform;

namespace
{

constexpr float kPi = 3.14159265358979f;
// Absolute tolerance, not relative. Tests pass a larger one where float error grows, and 0 where
// the values must come through unchanged.
constexpr float kEps = 1e-5f;

// Value i goes to row i / 4, column i % 4, so the fifteenth value (i = 14) lands in m[3][2]. A
// list shorter than 16 leaves the remaining cells zero; a longer one would index past the matrix,
// so 16 is the limit.
Matrix Rows(std::initializer_list<float> values)
{
    Matrix m{};
    int i = 0;
    for (float v : values)
    {
        m.m[i / 4][i % 4] = v;
        ++i;
    }
    return m;
}

// The checks are non-fatal, so one call can report several wrong components. A failure is reported
// at the line in this helper, not at the caller's.
void ExpectNear(const Vector3& actual, const Vector3& expected, float eps = kEps)
{
    EXPECT_NEAR(actual.x, expected.x, eps);
    EXPECT_NEAR(actual.y, expected.y, eps);
    EXPECT_NEAR(actual.z, expected.z, eps);
}

// Compares sign for sign. q and -q are the same rotation but differ here, so a caller that may get
// either must align the signs first.
void ExpectNear(const Quaternion& actual, const Quaternion& expected, float eps = kEps)
{
    EXPECT_NEAR(actual.x, expected.x, eps);
    EXPECT_NEAR(actual.y, expected.y, eps);
    EXPECT_NEAR(actual.z, expected.z, eps);
    EXPECT_NEAR(actual.w, expected.w, eps);
}

void ExpectNear(const Matrix& actual, const Matrix& expected, float eps = kEps)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(actual.m[r][c], expected.m[r][c], eps) << "row " << r << " column " << c;
}

} // namespace

TEST(D3dxMath, NormalizeKeepsZeroVectorsZero)
{
    // Dividing by a zero length would give NaN, which compares unequal to everything, so these
    // exact checks would catch it.
    Vector3 z = Vector3Normalize({0, 0, 0});
    EXPECT_EQ(z.x, 0.0f);
    EXPECT_EQ(z.y, 0.0f);
    EXPECT_EQ(z.z, 0.0f);
    Vector2 z2 = Vector2Normalize({0, 0});
    EXPECT_EQ(z2.x, 0.0f);
    EXPECT_EQ(z2.y, 0.0f);

    ExpectNear(Vector3Normalize({3, 0, 4}), {0.6f, 0, 0.8f});
    Vector2 v2 = Vector2Normalize({0, -5});
    EXPECT_NEAR(v2.y, -1.0f, kEps);
    // 4 + 9 + 36 = 49, whose root is 7.
    EXPECT_FLOAT_EQ(Vector3Length({2, 3, 6}), 7.0f);
}

TEST(D3dxMath, CrossIsLeftHandedBasisOrder)
{
    // x cross y = z in either handedness; the check is the component order.
    ExpectNear(Vector3Cross({1, 0, 0}, {0, 1, 0}), {0, 0, 1});
    ExpectNear(Vector3Cross({0, 1, 0}, {0, 0, 1}), {1, 0, 0});
    // By component: 2*6 - 3*5 = -3, 3*4 - 1*6 = 6, 1*5 - 2*4 = -3. Swapped operands would flip the
    // signs.
    ExpectNear(Vector3Cross({1, 2, 3}, {4, 5, 6}), {-3, 6, -3});
    EXPECT_FLOAT_EQ(Vector3Dot({1, 2, 3}, {4, 5, 6}), 32.0f);
    // a + t * (b - a), so the last component is -2 + 0.25 * 4 = -1.
    ExpectNear(Vector3Lerp({0, 10, -2}, {10, 20, 2}, 0.25f), {2.5f, 12.5f, -1});
}

TEST(D3dxMath, TransformCoordDividesByW)
{
    // One input with two expected results: the four components before the divide, and the point
    // after x, y and z are divided by w.
    struct Case
    {
        Matrix m;
        Vector3 in;
        Vector4 full;
        Vector3 coord;
    };
    const Case cases[] = {
        // w = 2 everywhere: a uniform halving.
        {Rows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2}), {2, 4, 6}, {2, 4, 6, 2}, {1, 2, 3}},
        // w taken from z, as a perspective matrix does.
        {Rows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0}), {1, 2, 4}, {1, 2, 4, 4}, {0.25f, 0.5f, 1}},
        // translation only: w stays 1.
        {MatrixTranslation(1, -2, 3), {1, 1, 1}, {2, -1, 4, 1}, {2, -1, 4}},
    };
    for (const Case& c : cases)
    {
        Vector4 t = Vector3Transform(c.in, c.m);
        EXPECT_NEAR(t.x, c.full.x, kEps);
        EXPECT_NEAR(t.y, c.full.y, kEps);
        EXPECT_NEAR(t.z, c.full.z, kEps);
        EXPECT_NEAR(t.w, c.full.w, kEps);
        ExpectNear(Vector3TransformCoord(c.in, c.m), c.coord);
    }
    // A normal ignores the translation row.
    ExpectNear(Vector3TransformNormal({1, 1, 1}, MatrixTranslation(5, 6, 7)), {1, 1, 1});
    // The normal goes through the upper 3 x 3 part as it is, with no inverse transpose and no
    // renormalising: x becomes 2, not 0.5 or 1.
    ExpectNear(Vector3TransformNormal({1, 0, 0}, MatrixScaling(2, 3, 4)), {2, 0, 0});
}

TEST(D3dxMath, InverseOfKnownMatrix)
{
    // Scale by (2, 4, 8), then move by (1, 2, 3).
    Matrix m = MatrixMultiply(MatrixScaling(2, 4, 8), MatrixTranslation(1, 2, 3));
    // The bottom row shows the order. With the move first, the scale would act on it too and the
    // row would read 2, 8, 24.
    ExpectNear(m, Rows({2, 0, 0, 0, 0, 4, 0, 0, 0, 0, 8, 0, 1, 2, 3, 1}));
    Matrix inv;
    float det = 0;
    ASSERT_TRUE(MatrixInverse(&inv, &det, m));
    EXPECT_FLOAT_EQ(det, 64.0f);
    // The inverse undoes the move in scaled units: -1/2, -2/4 and -3/8. The diagonal holds the
    // reciprocals of the scales.
    ExpectNear(inv, Rows({0.5f, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, 0.125f, 0, -0.5f, -0.5f, -0.375f, 1}));

    // A general matrix: m * inverse = identity.
    Matrix g = Rows({2, 1, 0, 3, 0, 1, 4, 1, 1, 0, 1, 2, 3, 2, 1, 1});
    // The determinant of g is -22, so this also covers a negative one. It is compared with the
    // separate determinant function, and the inverse is multiplied on both sides.
    ASSERT_TRUE(MatrixInverse(&inv, &det, g));
    EXPECT_NEAR(det, MatrixDeterminant(g), 1e-4f);
    ExpectNear(MatrixMultiply(g, inv), MatrixIdentity(), 1e-5f);
    ExpectNear(MatrixMultiply(inv, g), MatrixIdentity(), 1e-5f);
}

TEST(D3dxMath, InverseOfSingularMatrixFailsAndLeavesOutput)
{
    // The second row is twice the first.
    Matrix s = Rows({1, 2, 3, 4, 2, 4, 6, 8, 0, 0, 1, 0, 0, 0, 0, 1});
    // The output and the determinant start with recognisable values, so the test can tell what a
    // failed call wrote: the determinant becomes 0 while the matrix keeps its old contents.
    Matrix out = MatrixTranslation(7, 7, 7);
    float det = 123.0f;
    EXPECT_FALSE(MatrixInverse(&out, &det, s));
    EXPECT_EQ(det, 0.0f);
    ExpectNear(out, MatrixTranslation(7, 7, 7), 0.0f);
    Matrix zero{};
    // The determinant pointer is optional, also when the inversion fails.
    EXPECT_FALSE(MatrixInverse(&out, nullptr, zero));
}

TEST(D3dxMath, IdentityTestIsExact)
{
    EXPECT_TRUE(MatrixIsIdentity(MatrixIdentity()));
    Matrix m = MatrixIdentity();
    // Far below kEps, so a comparison with the usual tolerance would still call this matrix an
    // identity.
    m.m[2][1] = 1e-7f;
    EXPECT_FALSE(MatrixIsIdentity(m));
    EXPECT_FALSE(MatrixIsIdentity(MatrixTranslation(0, 0, 1)));
    // Transposing moves the translation from the last row to the last column. It only copies
    // cells, hence the zero tolerance.
    ExpectNear(MatrixTranspose(MatrixTranslation(1, 2, 3)),
               Rows({1, 0, 0, 1, 0, 1, 0, 2, 0, 0, 1, 3, 0, 0, 0, 1}), 0.0f);
}

TEST(D3dxMath, RotationsFollowLeftHandedRowVectors)
{
    struct Case
    {
        Matrix m;
        Vector3 in, out;
    };
    // The expected points fix the direction of a positive angle: about y, +z turns to +x and +x to
    // -z. The axis of length 2 must give the same result as a unit one. A third of a turn about
    // (1, 1, 1) cycles the axes, taking x to y.
    const Case cases[] = {
        {MatrixRotationX(kPi / 2), {0, 1, 0}, {0, 0, 1}},
        {MatrixRotationY(kPi / 2), {1, 0, 0}, {0, 0, -1}},
        {MatrixRotationY(kPi / 2), {0, 0, 1}, {1, 0, 0}},
        {MatrixRotationZ(kPi / 2), {1, 0, 0}, {0, 1, 0}},
        {MatrixRotationAxis({0, 2, 0}, kPi / 2), {1, 0, 0}, {0, 0, -1}},
        {MatrixRotationAxis({1, 1, 1}, 2 * kPi / 3), {1, 0, 0}, {0, 1, 0}},
    };
    for (const Case& c : cases)
        ExpectNear(Vector3TransformCoord(c.in, c.m), c.out);
}

TEST(D3dxMath, YawPitchRollAppliesRollThenPitchThenYaw)
{
    struct Case
    {
        float yaw, pitch, roll;
        Vector3 in, out;
    };
    // Each of the first three cases would end elsewhere in another order. In the second, roll
    // takes x to y and pitch takes y to z; pitch first would leave x alone and roll would then
    // stop at y.
    const Case cases[] = {
        // Pitch before yaw: z goes down first and stays down.
        {kPi / 2, kPi / 2, 0, {0, 0, 1}, {0, -1, 0}},
        // Roll before pitch: x goes up, then forward.
        {0, kPi / 2, kPi / 2, {1, 0, 0}, {0, 0, 1}},
        // Roll before yaw: x goes up and yaw leaves it there.
        {kPi / 2, 0, kPi / 2, {1, 0, 0}, {0, 1, 0}},
        {kPi / 2, 0, 0, {1, 0, 0}, {0, 0, -1}},
    };
    for (const Case& c : cases)
    {
        Matrix m = MatrixRotationYawPitchRoll(c.yaw, c.pitch, c.roll);
        ExpectNear(Vector3TransformCoord(c.in, m), c.out);
        // One transformed point cannot pin down a whole matrix, so the cells are also compared
        // with the product of the single rotations, leftmost applied first.
        ExpectNear(m, MatrixMultiply(MatrixMultiply(MatrixRotationZ(c.roll), MatrixRotationX(c.pitch)),
                                     MatrixRotationY(c.yaw)));
        // The quaternion form is the same rotation.
        ExpectNear(MatrixRotationQuaternion(QuaternionRotationYawPitchRoll(c.yaw, c.pitch, c.roll)), m);
    }
}

TEST(D3dxMath, LookAtOfKnownCamera)
{
    // Behind the origin looking along +z: just a move by +10 in z.
    ExpectNear(MatrixLookAtLH({0, 0, -10}, {0, 0, 0}, {0, 1, 0}), MatrixTranslation(0, 0, 10));

    // From +x looking at the origin: right is +z, forward is -x.
    Matrix v = MatrixLookAtLH({10, 0, 0}, {0, 0, 0}, {0, 1, 0});
    // The columns are the camera's right, up and forward axes. The bottom row is minus the eye
    // position dotted with each; for forward (-1, 0, 0) and eye (10, 0, 0) that gives 10.
    ExpectNear(v, Rows({0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 10, 1}));
    ExpectNear(Vector3TransformCoord({0, 0, 0}, v), {0, 0, 10});
    ExpectNear(Vector3TransformCoord({0, 0, 1}, v), {1, 0, 10});
    // This point is straight above the eye, so it has height but no depth.
    ExpectNear(Vector3TransformCoord({10, 3, 0}, v), {0, 3, 0});
}

TEST(D3dxMath, PerspectiveFovMapsNearAndFarToZeroAndOne)
{
    // fov 90 degrees: cot(45) = 1; aspect 2 halves x.
    Matrix p = MatrixPerspectiveFovLH(kPi / 2, 2.0f, 1.0f, 101.0f);
    // The depth scale is far / (far - near) = 101 / 100 = 1.01, and the offset is -near times
    // that. The 1 at the end of the third row copies z into w for the later divide.
    ExpectNear(p, Rows({0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1.01f, 1, 0, 0, -1.01f, 0}));
    ExpectNear(Vector3TransformCoord({0, 0, 1}, p), {0, 0, 0});
    // (101 * 1.01 - 1.01) / 101 = 1. At the near plane the same sum gives 0.
    ExpectNear(Vector3TransformCoord({0, 0, 101}, p), {0, 0, 1});
    // The top edge of the view at distance 10 is y = 10, the right edge x = 20.
    ExpectNear(Vector3TransformCoord({20, 10, 10}, p), {1, 1, (1.01f * 10 - 1.01f) / 10});

    Matrix o = MatrixOrthoLH(8, 4, 1, 5);
    // Half of the 8 by 4 volume is 4 by 2, so x = 4 and y = -2 lie on its edges. Depth is (5 - 1)
    // / (5 - 1) = 1.
    ExpectNear(Vector3TransformCoord({4, -2, 5}, o), {1, -1, 1});
    ExpectNear(Vector3TransformCoord({-4, 2, 1}, o), {-1, 1, 0});
    // With bottom 600 and top 0, y runs downwards as in pixel coordinates, so (0, 0) is the top
    // left corner.
    Matrix oc = MatrixOrthoOffCenterLH(0, 800, 600, 0, 0, 1);
    ExpectNear(Vector3TransformCoord({0, 0, 0}, oc), {-1, 1, 0});
    ExpectNear(Vector3TransformCoord({800, 600, 1}, oc), {1, -1, 1});
}

TEST(D3dxMath, ProjectAndUnprojectRoundTrip)
{
    Viewport vp{10, 20, 800, 600, 0.0f, 1.0f};
    Matrix view = MatrixLookAtLH({3, 4, -10}, {0, 1, 0}, {0, 1, 0});
    Matrix proj = MatrixPerspectiveFovLH(kPi / 4, 4.0f / 3.0f, 1.0f, 1000.0f);
    Matrix world = MatrixIdentity();

    // The point looked at lands in the viewport's centre.
    Vector3 centre = Vector3Project({0, 1, 0}, vp, proj, view, world);
    // The viewport's offset plus half its size: 10 + 400 and 20 + 300.
    EXPECT_NEAR(centre.x, 410.0f, 1e-3f);
    EXPECT_NEAR(centre.y, 320.0f, 1e-3f);
    // The eye is (3, 3, -10) away from the point it looks at, so the view depth is sqrt(118),
    // about 10.86. With near 1 and far 1000 this gives a projected depth of about 0.909.
    float dist = std::sqrt(9.0f + 9.0f + 100.0f);
    EXPECT_NEAR(centre.z, 1000.0f / 999.0f * (1.0f - 1.0f / dist), 1e-5f);

    // Up in the world is up on the screen, which is a smaller y.
    Vector3 above = Vector3Project({0, 2, 0}, vp, proj, view, world);
    EXPECT_LT(above.y, centre.y);

    // A world matrix other than identity makes the round trip depend on undoing world, view and
    // projection together.
    world = MatrixTranslation(1, 0, 0.5f);
    const Vector3 points[] = {{0, 0, 0}, {1, 2, 3}, {-4, 1, 20}, {2, -1, 100}};
    for (const Vector3& p : points)
    {
        Vector3 s = Vector3Project(p, vp, proj, view, world);
        Vector3 back;
        ASSERT_TRUE(Vector3Unproject(&back, s, vp, proj, view, world));
        // Perspective depth crowds towards 1 with distance, so float error in the recovered point
        // grows. The tolerance grows too: about 0.2 for the point at z = 100.
        ExpectNear(back, p, 2e-3f * (1.0f + Vector3Length(p)));
    }

    // The depth range of the viewport scales z.
    Viewport half{0, 0, 100, 100, 0.5f, 1.0f};
    // The eye is 1 away from the point, exactly on the near plane, so the depth is the viewport's
    // minimum, 0.5.
    Vector3 nearPoint = Vector3Project({0, 1, 0}, half, proj,
                                       MatrixLookAtLH({0, 1, -1}, {0, 1, 0}, {0, 1, 0}), MatrixIdentity());
    EXPECT_NEAR(nearPoint.z, 0.5f, 1e-5f);

    // Unprojecting the near and far depths of one pixel gives a ray through the scene.
    Vector3 n, f;
    ASSERT_TRUE(Vector3Unproject(&n, {410, 320, 0}, vp, proj, view, MatrixIdentity()));
    ASSERT_TRUE(Vector3Unproject(&f, {410, 320, 1}, vp, proj, view, MatrixIdentity()));
    Vector3 dir = Vector3Normalize(Vector3Subtract(f, n));
    // Pixel (410, 320) is the viewport's centre, so the ray runs along the camera's forward
    // direction, from (3, 4, -10) to (0, 1, 0).
    ExpectNear(dir, Vector3Normalize({-3, -3, 10}), 1e-4f);

    Vector3 untouched{9, 9, 9};
    // An all-zero projection has no inverse: the call reports failure and the output keeps its old
    // value.
    EXPECT_FALSE(Vector3Unproject(&untouched, {1, 1, 1}, vp, Matrix{}, view, world));
    ExpectNear(untouched, {9, 9, 9}, 0.0f);
}

TEST(D3dxMath, SlerpEndpointsMidpointAndShortArc)
{
    Quaternion a = QuaternionIdentity();
    Quaternion b = QuaternionRotationAxis({0, 1, 0}, kPi / 2);
    // A quaternion holds half the angle, so a quarter turn gives the sine and cosine of 45
    // degrees.
    ExpectNear(b, {0, std::sin(kPi / 4), 0, std::cos(kPi / 4)});

    ExpectNear(QuaternionSlerp(a, b, 0.0f), a);
    ExpectNear(QuaternionSlerp(a, b, 1.0f), b);
    Quaternion mid = QuaternionSlerp(a, b, 0.5f);
    ExpectNear(mid, {0, std::sin(kPi / 8), 0, std::cos(kPi / 8)});
    EXPECT_NEAR(QuaternionLength(mid), 1.0f, kEps);

    // -b is the same rotation; the short way still passes 45 degrees.
    Quaternion negB{-b.x, -b.y, -b.z, -b.w};
    ExpectNear(QuaternionSlerp(a, negB, 0.5f), mid);
    // At the far end the result is b, not the negB passed in: the second operand is negated to
    // take the short way and is returned like that.
    ExpectNear(QuaternionSlerp(a, negB, 1.0f), b);

    // Nearly equal rotations interpolate without dividing by a tiny sine.
    Quaternion c = QuaternionRotationAxis({0, 1, 0}, 1e-4f);
    Quaternion m2 = QuaternionSlerp(a, c, 0.5f);
    EXPECT_TRUE(std::isfinite(m2.w));
    EXPECT_NEAR(m2.y, std::sin(0.25e-4f), 1e-6f);
}

TEST(D3dxMath, QuaternionMultiplyAndMatrixAgree)
{
    Quaternion qa = QuaternionRotationAxis({1, 0, 0}, 0.7f);
    Quaternion qb = QuaternionRotationAxis({0, 1, 1}, -1.3f);
    // The left quaternion is applied first, the same order as in the matrix product. The axis (0,
    // 1, 1) is not of unit length, so both rotation builders must normalise it.
    ExpectNear(MatrixRotationQuaternion(QuaternionMultiply(qa, qb)),
               MatrixMultiply(MatrixRotationQuaternion(qa), MatrixRotationQuaternion(qb)));
    ExpectNear(MatrixRotationQuaternion(qb), MatrixRotationAxis({0, 1, 1}, -1.3f));

    // Back from each branch of the matrix conversion (trace > 0 and the three large diagonals).
    const Quaternion samples[] = {
        QuaternionRotationAxis({0, 0, 1}, 0.3f), QuaternionRotationAxis({1, 0, 0}, 3.0f),
        QuaternionRotationAxis({0, 1, 0}, 3.0f), QuaternionRotationAxis({0, 0, 1}, 3.0f),
        QuaternionRotationAxis({1, -2, 0.5f}, 2.5f)};
    for (const Quaternion& q : samples)
    {
        Quaternion back = QuaternionRotationMatrix(MatrixRotationQuaternion(q));
        // The matrix is the same for q and -q, so the way back may give either sign.
        if (QuaternionDot(back, q) < 0)
            back = {-back.x, -back.y, -back.z, -back.w};
        ExpectNear(back, q, 1e-4f);
    }
    ExpectNear(QuaternionNormalize({0, 0, 0, 0}), {0, 0, 0, 0}, 0.0f);
    ExpectNear(QuaternionNormalize({0, 3, 0, 4}), {0, 0.6f, 0, 0.8f});
}

TEST(D3dxMath, Planes)
{
    // Normal (b - a) x (c - a): here +y, so the plane is y = 2.
    Plane p = PlaneFromPoints({0, 2, 0}, {0, 2, 1}, {1, 2, 0});
    EXPECT_NEAR(p.a, 0.0f, kEps);
    EXPECT_NEAR(p.b, 1.0f, kEps);
    EXPECT_NEAR(p.c, 0.0f, kEps);
    EXPECT_NEAR(p.d, -2.0f, kEps);
    EXPECT_NEAR(PlaneDotCoord(p, {5, 7, 5}), 5.0f, kEps);

    // The distance term is divided by the normal's length as well: 4 / 2 = 2. Otherwise the plane
    // would move.
    Plane n = PlaneNormalize({0, 0, 2, 4});
    EXPECT_NEAR(n.c, 1.0f, kEps);
    EXPECT_NEAR(n.d, 2.0f, kEps);

    Vector3 hit;
    // The line climbs from y = 0 to y = 4 and meets y = 2 halfway, at (1, 2, 2). The later line
    // stays at y = 0, parallel to the plane, so there is no hit.
    ASSERT_TRUE(PlaneIntersectLine(&hit, p, {1, 0, 1}, {1, 4, 3}));
    ExpectNear(hit, {1, 2, 2});
    EXPECT_FALSE(PlaneIntersectLine(&hit, p, {0, 0, 0}, {1, 0, 0}));
}

TEST(D3dxMath, BoundingBoxAndProbe)
{
    // The colour after the position makes the stride larger than the 12 bytes read, so stepping by
    // position size alone would mix colours into the bounds.
    struct Vertex
    {
        float x, y, z;
        unsigned color;
    };
    const Vertex v[] = {{1, 5, -1, 0}, {-2, 0, 3, 0}, {0, 7, 0, 0}};
    Vector3 lo, hi;
    ASSERT_TRUE(ComputeBoundingBox(v, 3, sizeof(Vertex), &lo, &hi));
    // Each bound is taken per component, so the corners need not be vertices: -2, 0 and -1 come
    // from the second vertex and the first.
    ExpectNear(lo, {-2, 0, -1}, 0.0f);
    ExpectNear(hi, {1, 7, 3}, 0.0f);
    EXPECT_FALSE(ComputeBoundingBox(v, 0, sizeof(Vertex), &lo, &hi));
    // A stride of 8 cannot hold three floats and is refused, as is an empty vertex list.
    EXPECT_FALSE(ComputeBoundingBox(v, 3, 8, &lo, &hi));

    struct Probe
    {
        Vector3 origin, direction;
        bool hits;
    };
    // The probe is a ray, not a whole line, so a box behind the origin is a miss. In the last case
    // x lies within the box for t from 4 to 6, while y goes from -4.2 to -3.8 and stays below -1.
    const Probe probes[] = {
        {{-5, 0, 0}, {1, 0, 0}, true},     // straight through
        {{5, 0, 0}, {1, 0, 0}, false},     // pointing away
        {{0, 0, 0}, {0, 1, 0}, true},      // starting inside
        {{-5, 2, 0}, {1, 0, 0}, false},    // parallel, above
        {{-5, -5, 0}, {1, 1, 0}, true},    // diagonal through a corner region
        {{-5, -5, 0}, {1, 0.2f, 0}, false} // passes under
    };
    for (const Probe& p : probes)
        EXPECT_EQ(BoxBoundProbe({-1, -1, -1}, {1, 1, 1}, p.origin, p.direction), p.hits)
            << p.origin.x << "," << p.origin.y;
}

/*
 * Checks boxes, spheres, segments and a capped point list against numbers worked out by hand. The
 * oriented boxes are built from two corners, moved by Transform or by setting the centre, and then
 * asked whether they meet another shape. Transform keeps the axes at unit length and puts scale
 * into the half extents, and the later intersection cases depend on that split. Many cases come in
 * pairs just inside and just outside a limit, and shapes that exactly touch are expected to meet.
 */
#include "common/directx/BoundingVolumes.h"
#include "platform/d3dx/Math.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Turns a centre and half an edge into the two opposite corners the box is built from. With the
// default half of 0.5 the bounding radius is sqrt(0.75), about 0.866.
OrientedBox Cube(float x, float y, float z, float half = 0.5f)
{
    return OrientedBox(Vec3(x - half, y - half, z - half), Vec3(x + half, y + half, z + half));
}
} // namespace

TEST(OrientedBox, SeparatingAxisCases)
{
    struct Case
    {
        const char* name;
        OrientedBox a, b;
        bool expected;
    };
    OrientedBox rotated = Cube(0, 0, 0);
    // An eighth of a turn points a corner along the x axis, 0.707 from the centre. The turn is
    // about the origin, so the centre is moved only afterwards.
    rotated.Transform(platform::MatrixRotationZ(0.7853982f));
    rotated.centre = Vec3(1.2f, 0.0f, 0.0f); // a corner reaches x = 1.2 - 0.707 = 0.493 < 0.5
    OrientedBox rotatedApart = rotated;
    rotatedApart.centre = Vec3(1.25f, 0.0f, 0.0f); // corner at 0.543: apart
    // At (5, 5, 5) the centres are 8.66 apart, beyond the radii's sum of 1.732, so the spheres
    // alone settle it. At (1.05, 1.05, 0) the distance is 1.485, the spheres overlap, and the
    // boxes are told apart along x, where 1.05 exceeds 0.5 + 0.5.
    const Case cases[] = {
        {"touching at 1.0", Cube(0, 0, 0), Cube(1.0f, 0, 0), true},
        {"apart at 1.0001", Cube(0, 0, 0), Cube(1.0001f, 0, 0), false},
        {"overlapping", Cube(0, 0, 0), Cube(0.3f, 0.2f, -0.1f), true},
        {"apart along z", Cube(0, 0, 0), Cube(0, 0, 1.5f), false},
        {"rotated corner inside", Cube(0, 0, 0), rotated, true},
        {"rotated corner outside", Cube(0, 0, 0), rotatedApart, false},
        {"sphere pre-test rejects", Cube(0, 0, 0), Cube(5, 5, 5), false},
        {"spheres meet, boxes do not", Cube(0, 0, 0), Cube(1.05f, 1.05f, 0), false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.a.Intersects(c.b), c.expected) << c.name;
        EXPECT_EQ(c.b.Intersects(c.a), c.expected) << c.name << " (swapped)";
    }
}

TEST(OrientedBox, EmptinessOnlyOfTheFirstBox)
{
    // Equal corners give a box without size. Intersects answers false when the box it is called on
    // is empty, so this point does not even meet itself.
    OrientedBox point(Vec3(0, 0, 0), Vec3(0, 0, 0));
    EXPECT_TRUE(point.IsEmpty());
    EXPECT_EQ(point.radius, 0.0f);
    EXPECT_FALSE(point.Intersects(point));
    // An empty B is still tested when A is not empty.
    EXPECT_TRUE(Cube(0, 0, 0).Intersects(point));
    OrientedBox reset;
    EXPECT_TRUE(reset.IsEmpty());
    EXPECT_FALSE(reset.Intersects(Cube(0, 0, 0)));
}

TEST(OrientedBox, TransformMovesScaleIntoTheHalfExtents)
{
    struct Case
    {
        const char* name;
        platform::Matrix m;
        Vec3 halfExtents; // of the cube centred at (1, 2, 3) with half extents 0.5
        Vec3 centre;
    };
    // Half extents stay in the box's own axes: in the second case they are 0.5 times 2, 3 and 4,
    // and the turn does not swap them. The centre goes through both steps, scale first: (1, 2, 3)
    // becomes (2, 6, 12), then (-6, 2, 12).
    const Case cases[] = {
        {"uniform 2", platform::MatrixScaling(2, 2, 2), Vec3(1.0f, 1.0f, 1.0f), Vec3(2, 4, 6)},
        {"2, 3, 4 then a quarter turn about z",
         platform::MatrixMultiply(platform::MatrixScaling(2, 3, 4), platform::MatrixRotationZ(1.5707964f)),
         Vec3(1.0f, 1.5f, 2.0f), Vec3(-6, 2, 12)},
        {"no scale", platform::MatrixRotationZ(0.5f), Vec3(0.5f, 0.5f, 0.5f),
         Vec3(std::cos(0.5f) - 2.0f * std::sin(0.5f), std::sin(0.5f) + 2.0f * std::cos(0.5f), 3.0f)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        OrientedBox box = Cube(1, 2, 3);
        box.Transform(c.m);
        // Scale left in an axis would count twice, since the half extents already carry it.
        for (const Vec3& axis : box.axis)
            EXPECT_NEAR(Vec3Length(axis), 1.0f, 1e-6f);
        EXPECT_NEAR(box.halfExtents.x, c.halfExtents.x, 1e-5f);
        EXPECT_NEAR(box.halfExtents.y, c.halfExtents.y, 1e-5f);
        EXPECT_NEAR(box.halfExtents.z, c.halfExtents.z, 1e-5f);
        // The radius has to follow the new extents, or the sphere pre-test could reject boxes that
        // meet. For (1, 1.5, 2) it is about 2.693.
        EXPECT_NEAR(box.radius, Vec3Length(c.halfExtents), 1e-5f);
        EXPECT_NEAR(box.centre.x, c.centre.x, 1e-5f);
        EXPECT_NEAR(box.centre.y, c.centre.y, 1e-5f);
        EXPECT_NEAR(box.centre.z, c.centre.z, 1e-5f);
        EXPECT_FALSE(box.IsEmpty());
    }
    // A scale of 0 flattens the box to a point: empty.
    OrientedBox flat = Cube(1, 2, 3);
    flat.Transform(platform::MatrixScaling(0, 0, 0));
    EXPECT_TRUE(flat.IsEmpty());
    EXPECT_EQ(flat.radius, 0.0f);
}

TEST(OrientedBox, ScaledBoxesMeetAsTheirShapes)
{
    // Starting at the origin keeps the centre there, so scaling and turning change only the shape.
    auto scaled = [](const platform::Matrix& m)
    {
        OrientedBox box = Cube(0, 0, 0);
        box.Transform(m);
        return box;
    };
    const OrientedBox big = scaled(platform::MatrixScaling(3, 3, 3));            // half extents 1.5
    const OrientedBox small = scaled(platform::MatrixScaling(0.5f, 0.5f, 0.5f)); // half extents 0.25
    // 4 along x, then turned a quarter about z: half extents 2 along y, 0.5 along x.
    const OrientedBox tall = scaled(
        platform::MatrixMultiply(platform::MatrixScaling(4, 1, 1), platform::MatrixRotationZ(1.5707964f)));
    struct Case
    {
        const char* name;
        OrientedBox a, b;
        bool expected;
    };
    // Each limit is a sum of half extents: 1.5 + 0.5 = 2.0 for big, 0.25 + 0.5 = 0.75 for small,
    // and for tall 2.5 along y but 1.0 along x. If the turn were lost, tall would reach the cube
    // at x 1.1.
    const Case cases[] = {
        {"big reaches a cube at 1.9", big, Cube(1.9f, 0, 0), true},
        {"big misses a cube at 2.1", big, Cube(2.1f, 0, 0), false},
        {"small reaches a cube at 0.7", small, Cube(0.7f, 0, 0), true},
        {"small misses a cube at 0.8", small, Cube(0.8f, 0, 0), false},
        {"tall reaches a cube at y 2.4", tall, Cube(0, 2.4f, 0), true},
        {"tall misses a cube at y 2.6", tall, Cube(0, 2.6f, 0), false},
        {"tall misses a cube at x 1.1", tall, Cube(1.1f, 0, 0), false},
        {"big and small, 1.7 apart", big,
         [&]
         {
             OrientedBox b = small;
             b.centre = Vec3(0.0f, 0.0f, 1.7f);
             return b;
         }(),
         true},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.a.Intersects(c.b), c.expected) << c.name;
        EXPECT_EQ(c.b.Intersects(c.a), c.expected) << c.name << " (swapped)";
    }

    BoundingSphere s;
    // The face of big is at x 1.5. This sphere reaches in to 1.4, the next only to 1.6.
    s.Set(Vec3(2.0f, 0.0f, 0.0f), 0.6f);
    EXPECT_TRUE(big.IntersectsSphere(s));
    s.Set(Vec3(2.2f, 0.0f, 0.0f), 0.6f);
    EXPECT_FALSE(big.IntersectsSphere(s));
    // This segment lies wholly inside the box, so it counts as meeting it without crossing a face.
    EXPECT_TRUE(big.IntersectsSegment(Vec3(-1.2f, 1.2f, 0.0f), Vec3(1.2f, 1.2f, 0.0f)));
    EXPECT_FALSE(big.IntersectsSegment(Vec3(-1.2f, 1.6f, 0.0f), Vec3(1.2f, 1.6f, 0.0f)));
}

TEST(OrientedBox, SphereAndSegment)
{
    const OrientedBox box = Cube(0, 0, 0);
    BoundingSphere s;
    s.Set(Vec3(1.0f, 0.0f, 0.0f), 0.5f);
    EXPECT_TRUE(box.IntersectsSphere(s));
    // Along x and y the sphere's centre is only 0.4 beyond the faces, less than the radius, so
    // testing each axis alone would wrongly report a hit.
    s.Set(Vec3(0.9f, 0.9f, 0.0f), 0.5f); // corner distance 0.566
    EXPECT_FALSE(box.IntersectsSphere(s));
    EXPECT_TRUE(box.IntersectsSegment(Vec3(-2, 0, 0), Vec3(2, 0, 0)));
    EXPECT_FALSE(box.IntersectsSegment(Vec3(-2, 1, 0), Vec3(2, 1, 0)));
    EXPECT_FALSE(box.IntersectsSegment(Vec3(1.0f, 1.2f, 0.0f), Vec3(1.2f, 1.0f, 0.0f)));
}

TEST(Geometry, SpheresAndSegments)
{
    EXPECT_TRUE(SpheresIntersect(Vec3(0, 0, 0), 1, Vec3(2, 0, 0), 1));
    EXPECT_FALSE(SpheresIntersect(Vec3(0, 0, 0), 1, Vec3(2.001f, 0.0f, 0.0f), 1));
    const Vec3 a(0, 0, 0), b(4, 0, 0);
    // The nearest point is held to the segment's ends: x -1 gives 0 and x 9 gives 4, while x 1
    // lies between them and stays.
    EXPECT_FLOAT_EQ(ClosestPointOnSegment(Vec3(-1, 3, 0), a, b).x, 0.0f);
    EXPECT_FLOAT_EQ(ClosestPointOnSegment(Vec3(9, 3, 0), a, b).x, 4.0f);
    EXPECT_FLOAT_EQ(ClosestPointOnSegment(Vec3(1, 3, 0), a, b).x, 1.0f);
}

TEST(BoundingBox, EmptyFlagsAndPoints)
{
    BoundingBox box;
    EXPECT_TRUE(box.IsEmpty());
    // The axes fill independently, and the first value on an axis becomes both its min and its
    // max.
    box.AddX(3);
    EXPECT_TRUE(box.IsEmpty()); // y and z still empty
    box.AddY(1);
    box.AddZ(2);
    EXPECT_FALSE(box.IsEmpty());
    box.AddX(-1);
    box.AddX(5);
    EXPECT_EQ(box.min.x, -1.0f);
    EXPECT_EQ(box.max.x, 5.0f);
    // The faces belong to the box: y is still just 1 and z just 2, so this point lies on them.
    EXPECT_TRUE(box.Contains(Vec3(0, 1, 2)));
    EXPECT_FALSE(box.Contains(Vec3(0.0f, 1.5f, 2.0f)));
    box.SetEmpty();
    box.AddPoint(Vec3(1, 1, 1));
    box.AddPoint(Vec3(-1, 3, 0));
    EXPECT_EQ(box.min.y, 1.0f);
    EXPECT_EQ(box.max.y, 3.0f);
    const BoundingSphere s = box.ToSphere();
    EXPECT_FLOAT_EQ(s.centre.y, 2.0f);
    // The second argument works as a point to aim at. Taken as a direction, it would keep the ray
    // at z -5, clear of the box, whose z runs from 0 to 1.
    Ray ray(Vec3(0, 2, -5), Vec3(0, 2, 0));
    EXPECT_TRUE(box.IntersectsRay(ray));
}

TEST(PointList, HoldsAtMost255)
{
    PointList list;
    // Each x equals its index, so Find can be checked by value. The last 45 points are dropped
    // without overwriting earlier ones, and a search must match both coordinates or gives -1.
    for (int i = 0; i < 300; ++i)
        list.Add(float(i), 1.0f);
    EXPECT_EQ(list.GetCount(), 255);
    EXPECT_EQ(list.Find(7.0f, 1.0f), 7);
    EXPECT_EQ(list.Find(7.0f, 2.0f), -1);
    list.Set(400, 0, 0); // ignored
}

/*
 * Builds bounding shapes and answers overlap questions about them. An axis-aligned box grows one
 * value or point at a time, and its empty flags decide whether a new value replaces the stored
 * bounds or widens them. Filling an oriented box goes through one setter that also derives its
 * empty flag and enclosing radius; the tests against boxes and spheres use that radius to reject
 * distant shapes before the exact work. Touching counts as contact. Sphere, segment and 2D point
 * helpers complete the set.
 */
#include "common/directx/BoundingVolumes.h"

#include "common/Errors.h"
#include "common/directx/Graphics.h"
#include "common/directx/RenderBuffers.h"
#include "platform/d3dx/Math.h"

#include <cmath>

namespace
{
float Dot(const Vec3& a, const Vec3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
float Component(const Vec3& v, int i)
{
    return i == 0 ? v.x : (i == 1 ? v.y : v.z);
}
} // namespace

void BoundingBox::Set(const Vec3& low, const Vec3& high)
{
    min = low;
    max = high;
    emptyX = emptyY = emptyZ = 0;
}

void BoundingBox::FromVertices(const void* vertices, int count, const VertexFormat& format)
{
    platform::Vector3 lo, hi;
    // The count test runs first, so a count of zero or less takes the fatal path and is never cast
    // to unsigned.
    if (count <= 0 ||
        !platform::ComputeBoundingBox(vertices, unsigned(count), unsigned(format.stride), &lo, &hi))
        RaiseFatalError(platform::d3d::ResultName(platform::d3d::Result::InvalidCall), "DXUtil", 82);
    Set(lo, hi);
}

namespace
{
// Widens one axis. While it is empty, the old lo and hi are ignored and the value becomes both:
// adding 5, 2 and 9 gives 5..5, then 2..5, then 2..9.
void AddAxis(uint8_t& empty, float& lo, float& hi, float value)
{
    if (empty)
    {
        lo = hi = value;
    }
    else if (lo > value)
    {
        lo = value;
    }
    else if (value > hi)
    {
        hi = value;
    }
    empty = 0;
}
} // namespace

void BoundingBox::AddX(float value)
{
    AddAxis(emptyX, min.x, max.x, value);
}
void BoundingBox::AddY(float value)
{
    AddAxis(emptyY, min.y, max.y, value);
}
void BoundingBox::AddZ(float value)
{
    AddAxis(emptyZ, min.z, max.z, value);
}

// One empty axis makes the whole box count as empty, so the point then replaces the bounds on all
// three axes, including those already filled through AddX, AddY or AddZ.
void BoundingBox::AddPoint(float x, float y, float z)
{
    if (IsEmpty())
    {
        min = max = Vec3(x, y, z);
    }
    else
    {
        if (x < min.x)
            min.x = x;
        if (x > max.x)
            max.x = x;
        if (y < min.y)
            min.y = y;
        if (y > max.y)
            max.y = y;
        if (z < min.z)
            min.z = z;
        if (z > max.z)
            max.z = z;
    }
    emptyX = emptyY = emptyZ = 0;
}

// The bounds are inclusive. The flags have to be checked first because SetEmpty leaves the old
// values in min and max.
bool BoundingBox::Contains(const Vec3& p) const
{
    return !IsEmpty() && min.x <= p.x && p.x <= max.x && min.y <= p.y && p.y <= max.y && min.z <= p.z &&
           p.z <= max.z;
}

bool BoundingBox::IntersectsRay(const Ray& ray) const
{
    return !IsEmpty() && platform::BoxBoundProbe(min, max, ray.origin, ray.direction);
}

// The sphere passes through the corners: min (0, 0, 0) and max (2, 4, 4) give centre (1, 2, 2) and
// radius 6 / 2 = 3.
BoundingSphere BoundingBox::ToSphere() const
{
    BoundingSphere s;
    s.centre = (min + max) * 0.5f;
    s.radius = Vec3Length(max - min) * 0.5f;
    return s;
}

void BoundingBox::Draw(Graphics& graphics) const
{
    struct LineVertex
    {
        float x, y, z;
        uint32_t colour;
    };
    const uint32_t colour = Color(255, 128, 255, 255).argb;
    const float xs[2] = {min.x, max.x}, ys[2] = {min.y, max.y}, zs[2] = {min.z, max.z};
    LineVertex v[24];
    int n = 0;
    auto line = [&](int a, int b)
    {
        // corner index bits: x = 1, y = 2, z = 4
        v[n++] = {xs[a & 1], ys[(a >> 1) & 1], zs[(a >> 2) & 1], colour};
        v[n++] = {xs[b & 1], ys[(b >> 1) & 1], zs[(b >> 2) & 1], colour};
    };
    // An edge joins two corners whose numbers differ in one bit. Starting only from the corner
    // with that bit clear yields each edge once: 8 * 3 / 2 = 12 edges, which fill the 24 vertices
    // exactly. Corner 5 (max x, min y, max z) adds just the edge to corner 7.
    for (int c = 0; c < 8; ++c)
    {
        for (int bit = 1; bit < 8; bit <<= 1)
        {
            if (!(c & bit))
                line(c, c | bit);
        }
    }
    graphics.SetLighting(false);
    graphics.DrawUserPrimitives(PrimitiveDesc::LineList, 12, v, VertexFormat::Table[8]);
    // Lighting ends up on, whatever it was before the call.
    graphics.SetLighting(true);
}

void OrientedBox::Reset()
{
    empty = 1;
    centre = Vec3(0.0f, 0.0f, 0.0f);
    halfExtents = Vec3(0.0f, 0.0f, 0.0f);
    axis[0] = axis[1] = axis[2] = Vec3(0.0f, 0.0f, 0.0f);
    radius = 0.0f;
}

void OrientedBox::Set(const Vec3& newCentre, const Vec3& newHalfExtents, const Vec3& axis0, const Vec3& axis1,
                      const Vec3& axis2)
{
    centre = newCentre;
    halfExtents = newHalfExtents;
    axis[0] = axis0;
    axis[1] = axis1;
    axis[2] = axis2;
    // Only a box without extent on all three axes is empty; a flat one such as (2, 3, 0) is not.
    empty = (halfExtents.x == 0.0f && halfExtents.y == 0.0f && halfExtents.z == 0.0f) ? 1 : 0;
    // Distance from the centre to a corner for perpendicular unit axes: (2, 3, 6) gives 7. Code
    // that writes halfExtents directly must keep this and the empty flag in step.
    radius = Vec3Length(halfExtents);
}

void OrientedBox::SetFromMinMax(const Vec3& low, const Vec3& high)
{
    Set((low + high) * 0.5f, (high - low) * 0.5f, Vec3(1.0f, 0.0f, 0.0f), Vec3(0.0f, 1.0f, 0.0f),
        Vec3(0.0f, 0.0f, 1.0f));
}

void OrientedBox::Transform(const platform::Matrix& m)
{
    // The overlap tests measure along unit axes, so the matrix's scale moves
    // out of the axes into the half extents (and with them the radius): the
    // box keeps its corners.
    Vec3 axes[3];
    float extent[3] = {halfExtents.x, halfExtents.y, halfExtents.z};
    for (int i = 0; i < 3; ++i)
    {
        axes[i] = platform::Vector3TransformNormal(axis[i], m);
        const float length = Vec3Length(axes[i]);
        // An axis that the matrix flattens to nothing stays a zero vector and its extent becomes
        // 0, with no division by zero. Otherwise an extent of 2 on an axis stretched to length 3
        // becomes 6.
        if (length > 0.0f)
            axes[i] = axes[i] * (1.0f / length);
        extent[i] *= length;
    }
    Set(platform::Vector3TransformCoord(centre, m), Vec3(extent[0], extent[1], extent[2]), axes[0], axes[1],
        axes[2]);
}

// Separating-axis test: the boxes are apart when their projections leave a gap on one of 15 axes,
// namely three of A, three of B and nine edge cross products. The first gap ends the test. The
// axes must be perpendicular and of unit length.
bool OrientedBox::Intersects(const OrientedBox& b) const
{
    if (empty)
        return false;
    if (!SpheresIntersect(centre, radius, b.centre, b.radius))
        return false;

    const float extentA[3] = {halfExtents.x, halfExtents.y, halfExtents.z};
    const float extentB[3] = {b.halfExtents.x, b.halfExtents.y, b.halfExtents.z};
    const Vec3 d = b.centre - centre;
    // t is the centre offset in A's axes and r[i][j] the cosine between A's axis i and B's axis j,
    // so the tests below run in A's frame.
    float t[3], r[3][3], ar[3][3];
    for (int i = 0; i < 3; ++i)
    {
        t[i] = Dot(d, axis[i]);
        for (int j = 0; j < 3; ++j)
        {
            r[i][j] = Dot(axis[i], b.axis[j]);
            ar[i][j] = std::fabs(r[i][j]);
        }
    }
    // A's axes
    for (int i = 0; i < 3; ++i)
    {
        // B's reach along A's axis i. Aligned boxes with half extents of 1 and centres 2.5 apart
        // in x pass the sphere test (radii sum to about 3.46), but 2.5 > 1 + 1 separates them
        // here.
        const float rb = extentB[0] * ar[i][0] + extentB[1] * ar[i][1] + extentB[2] * ar[i][2];
        if (std::fabs(t[i]) > extentA[i] + rb)
            return false;
    }
    // B's axes
    for (int j = 0; j < 3; ++j)
    {
        const float ra = extentA[0] * ar[0][j] + extentA[1] * ar[1][j] + extentA[2] * ar[2][j];
        const float tj = t[0] * r[0][j] + t[1] * r[1][j] + t[2] * r[2][j];
        if (std::fabs(tj) > ra + extentB[j])
            return false;
    }
    // A_i x B_j
    for (int i = 0; i < 3; ++i)
    {
        const int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
        for (int j = 0; j < 3; ++j)
        {
            const int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
            // The cross product is not normalised, which scales both sides of the comparison
            // alike. For exactly parallel edges every term is 0, and 0 > 0 separates nothing.
            const float ra = extentA[i1] * ar[i2][j] + extentA[i2] * ar[i1][j];
            const float rb = extentB[j1] * ar[i][j2] + extentB[j2] * ar[i][j1];
            const float tp = t[i2] * r[i1][j] - t[i1] * r[i2][j];
            if (std::fabs(tp) > ra + rb)
                return false;
        }
    }
    return true;
}

bool OrientedBox::IntersectsSphere(const BoundingSphere& sphere) const
{
    if (empty)
        return false;
    if (!SpheresIntersect(centre, radius, sphere.centre, sphere.radius))
        return false;
    const Vec3 d = sphere.centre - centre;
    const float extentA[3] = {halfExtents.x, halfExtents.y, halfExtents.z};
    // Sums the squared distance from the sphere's centre to the nearest point of the box. Offset 3
    // against extent 1 adds 4; an offset within the extent adds nothing.
    float s = 0.0f;
    for (int i = 0; i < 3; ++i)
    {
        const float di = Dot(d, axis[i]);
        if (di < -extentA[i])
            s += (di + extentA[i]) * (di + extentA[i]);
        else if (di > extentA[i])
            s += (di - extentA[i]) * (di - extentA[i]);
    }
    return sphere.radius * sphere.radius >= s;
}

// Moves the segment into the box's frame and treats it as a box with extent along one direction
// only, so six axes are enough.
bool OrientedBox::IntersectsSegment(const Vec3& from, const Vec3& to) const
{
    const Vec3 pf = from - centre, pt = to - centre;
    const Vec3 p0(Dot(pf, axis[0]), Dot(pf, axis[1]), Dot(pf, axis[2]));
    const Vec3 p1(Dot(pt, axis[0]), Dot(pt, axis[1]), Dot(pt, axis[2]));
    Vec3 w = p1 - p0;
    // The length must be taken before w is normalised, since h carries it from here on.
    const float length = Vec3Length(w);
    const float h = length * 0.5f;
    Vec3Normalize(w);
    const Vec3 m = (p0 + p1) * 0.5f;
    const Vec3 t = m * -1.0f;
    const float extentA[3] = {halfExtents.x, halfExtents.y, halfExtents.z};
    const float wa[3] = {std::fabs(w.x), std::fabs(w.y), std::fabs(w.z)};
    for (int i = 0; i < 3; ++i)
    {
        if (std::fabs(Component(t, i)) > extentA[i] + h * wa[i])
            return false;
    }
    // These axes are perpendicular to the segment, so h drops out. With half extents of 1, the
    // segment (0, 3, 0) to (3, 0, 0) passes the three tests above, but the last one below finds
    // 2.12 > 1.41.
    if (std::fabs(t.y * w.z - t.z * w.y) > extentA[1] * wa[2] + extentA[2] * wa[1])
        return false;
    if (std::fabs(t.z * w.x - t.x * w.z) > extentA[0] * wa[2] + extentA[2] * wa[0])
        return false;
    if (std::fabs(t.x * w.y - t.y * w.x) > extentA[0] * wa[1] + extentA[1] * wa[0])
        return false;
    return true;
}

// Twice the largest half extent always covers the corners, which lie at most about 1.73 times that
// far out. Half extents (1, 2, 3) give 6, looser than the radius field's 3.74.
BoundingSphere OrientedBox::ToSphere() const
{
    float largest = halfExtents.x;
    if (halfExtents.y > largest)
        largest = halfExtents.y;
    if (halfExtents.z > largest)
        largest = halfExtents.z;
    BoundingSphere s;
    s.centre = centre;
    s.radius = largest * 2.0f;
    return s;
}

void OrientedBox::Draw(Graphics& graphics, const platform::Matrix& world) const
{
    struct Corner
    {
        float x, y, z;
        float nx, ny, nz;
    };
    Corner corners[8];
    for (int c = 0; c < 8; ++c)
    {
        corners[c] = {(c & 1) ? halfExtents.x : -halfExtents.x,
                      (c & 2) ? halfExtents.y : -halfExtents.y,
                      (c & 4) ? halfExtents.z : -halfExtents.z,
                      0.0f,
                      0.0f,
                      0.0f};
    }
    uint16_t indices[24];
    int n = 0;
    for (int c = 0; c < 8; ++c)
    {
        for (int bit = 1; bit < 8; bit <<= 1)
        {
            if (!(c & bit))
            {
                indices[n++] = uint16_t(c);
                indices[n++] = uint16_t(c | bit);
            }
        }
    }
    // The rows hold the axes and the centre, so this matrix takes corners from box space to the
    // box's placement; world is applied after it. The product remains the world transform after
    // the call.
    platform::Matrix box = platform::MatrixIdentity();
    for (int i = 0; i < 3; ++i)
    {
        box.m[i][0] = axis[i].x;
        box.m[i][1] = axis[i].y;
        box.m[i][2] = axis[i].z;
    }
    box.m[3][0] = centre.x;
    box.m[3][1] = centre.y;
    box.m[3][2] = centre.z;
    SharedMatrix matrix;
    matrix.MultiplyBy(platform::MatrixMultiply(box, world));
    graphics.SetWorldTransform(matrix);
    graphics.DrawIndexedUserPrimitives(PrimitiveDesc::LineList, 12, indices, corners, VertexFormat::Table[7]);
}

// Compares squares to avoid a square root: centres 5 apart with radii 2 and 3 give 25 <= 25, a
// hit.
bool SpheresIntersect(const Vec3& centre1, float radius1, const Vec3& centre2, float radius2)
{
    const Vec3 d = centre2 - centre1;
    const float sum = radius1 + radius2;
    return Dot(d, d) <= sum * sum;
}

// t stays unscaled until the end, so both ends are settled without dividing. If a equals b, t is 0
// and a is returned before the division. For a (0, 0, 0), b (4, 0, 0) and point (1, 5, 0), 4 / 16
// gives (1, 0, 0).
Vec3 ClosestPointOnSegment(const Vec3& point, const Vec3& a, const Vec3& b)
{
    const Vec3 ab = b - a;
    const float t = Dot(point - a, ab);
    if (t <= 0.0f)
        return a;
    const float lengthSquared = Dot(ab, ab);
    if (lengthSquared <= t)
        return b;
    return a + ab * (t / lengthSquared);
}

// Once 255 points are stored, further ones are dropped without notice.
void PointList::Add(float x, float y)
{
    if (count >= kMaxPoints)
        return;
    points[count++] = Point2F(x, y);
}

// Overwrites points already added; it cannot extend the list.
void PointList::Set(int index, float x, float y)
{
    if (index < 0 || index >= count)
        return;
    points[index] = Point2F(x, y);
}

// Compares floats exactly and returns the first match among duplicates, or -1.
int PointList::Find(float x, float y) const
{
    for (int i = 0; i < count; ++i)
    {
        if (points[i].x == x && points[i].y == y)
            return i;
    }
    return -1;
}

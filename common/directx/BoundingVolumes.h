#pragma once
// Bounding volumes of the media engine: an axis-aligned box with one empty
// flag per axis, an oriented box (centre, half extents, three axes) with a
// sphere pre-test and the separating-axis overlap test, and small geometry
// helpers.

#include "common/ValueTypes.h"

#include <cstdint>

class Graphics;
struct VertexFormat;

class BoundingBox
{
  public:
    BoundingBox() { SetEmpty(); }

    void SetEmpty() { emptyX = emptyY = emptyZ = 1; }
    bool IsEmpty() const { return emptyX || emptyY || emptyZ; }

    void Set(const Vec3& low, const Vec3& high);
    void SetXEmpty() { emptyX = 1; }
    void SetYEmpty() { emptyY = 1; }
    void SetZEmpty() { emptyZ = 1; }
    // min and max of the positions; a failure is fatal.
    void FromVertices(const void* vertices, int count, const VertexFormat& format);
    void AddX(float value);
    void AddY(float value);
    void AddZ(float value);
    void AddPoint(float x, float y, float z);
    void AddPoint(const Vec3& p) { AddPoint(p.x, p.y, p.z); }
    bool ContainsX(float value) const { return !emptyX && min.x <= value && value <= max.x; }
    bool ContainsY(float value) const { return !emptyY && min.y <= value && value <= max.y; }
    bool ContainsZ(float value) const { return !emptyZ && min.z <= value && value <= max.z; }
    bool Contains(const Vec3& p) const;
    bool IntersectsRay(const Ray& ray) const;
    BoundingSphere ToSphere() const;
    // The twelve edges as lines, lighting off while drawing.
    void Draw(Graphics& graphics) const;

    uint8_t emptyX, emptyY, emptyZ;
    Vec3 min{0.0f, 0.0f, 0.0f};
    Vec3 max{0.0f, 0.0f, 0.0f};
};

class OrientedBox
{
  public:
    OrientedBox() { Reset(); }
    OrientedBox(const Vec3& low, const Vec3& high) { SetFromMinMax(low, high); }
    OrientedBox(const Vec3& boxCentre, const Vec3& boxHalfExtents, const Vec3& axis0, const Vec3& axis1,
                const Vec3& axis2)
    {
        Set(boxCentre, boxHalfExtents, axis0, axis1, axis2);
    }
    OrientedBox(const OrientedBox& other) = default;
    OrientedBox& operator=(const OrientedBox& other) = default;

    void Reset();
    void Assign(const OrientedBox& other) { *this = other; }
    void Set(const Vec3& newCentre, const Vec3& newHalfExtents, const Vec3& axis0, const Vec3& axis1,
             const Vec3& axis2);
    void SetFromMinMax(const Vec3& low, const Vec3& high);
    // Centre as a point, axes as directions; a scale of the matrix ends up in
    // the half extents and the radius, the axes stay of unit length.
    void Transform(const platform::Matrix& m);
    bool Intersects(const OrientedBox& other) const;
    bool IntersectsSphere(const BoundingSphere& sphere) const;
    bool IntersectsSegment(const Vec3& from, const Vec3& to) const;
    BoundingSphere ToSphere() const;
    void Draw(Graphics& graphics, const platform::Matrix& world) const;

    bool IsEmpty() const { return empty != 0; }

    uint32_t empty;
    Vec3 centre;
    Vec3 halfExtents;
    Vec3 axis[3];
    float radius;
};

// Touching spheres intersect.
bool SpheresIntersect(const Vec3& centre1, float radius1, const Vec3& centre2, float radius2);
Vec3 ClosestPointOnSegment(const Vec3& point, const Vec3& a, const Vec3& b);

class PointList
{
  public:
    static constexpr int kMaxPoints = 255;

    PointList() = default;
    void Add(float x, float y);
    void Set(int index, float x, float y);
    Point2F Get(int index) const { return points[index]; }
    int Find(float x, float y) const;
    int GetCount() const { return count; }

  private:
    Point2F points[kMaxPoints + 1] = {};
    int count = 0;
};

/*
 * Keeps a view's matrices, side planes and change counter in step with its settings, and converts
 * between 3D points and screen positions. A setter stores its values and rebuilds the view or
 * projection matrix, which drops the cached matrix product; the planes and counter follow once per
 * setter call. Changing the viewport rebuilds both matrices but refreshes the planes only after
 * the second. Projection uses the cached product, while picking runs the matrices backwards to
 * turn a pixel into a ray.
 */
#include "common/directx/Camera.h"

#include "common/directx/Graphics.h"
#include "platform/d3dx/Math.h"

#include <cmath>
#include <cstring>

// With row vectors, clip x, y and w are the point's products with columns 0, 1 and 3. Inside means
// -w <= x <= w, so w + x >= 0 is the left plane and w - x >= 0 the right, likewise for y.
// Distances are therefore positive on the inner side.
void Frustum::Compute(const SharedMatrix& world, const SharedMatrix& view, const SharedMatrix& projection)
{
    const platform::Matrix m = platform::MatrixMultiply(
        platform::MatrixMultiply(world.GetMatrix(), view.GetMatrix()), projection.GetMatrix());
    auto column = [&](int c, float sign)
    {
        return Plane{m.m[0][3] + sign * m.m[0][c], m.m[1][3] + sign * m.m[1][c], m.m[2][3] + sign * m.m[2][c],
                     m.m[3][3] + sign * m.m[3][c]};
    };
    planes[Left] = column(0, 1.0f);
    planes[Right] = column(0, -1.0f);
    planes[Top] = column(1, -1.0f);
    planes[Bottom] = column(1, 1.0f);
}

// Points behind the eye are rejected even without a near plane: there w is negative, and since the
// left and right distances sum to 2w, one of them is negative too.
bool Frustum::IsPointOutside(const Vec3& p) const
{
    for (const Plane& plane : planes)
    {
        if (plane.Distance(p) < 0.0f)
            return true;
    }
    return false;
}

int Frustum::TestBox(const BoundingBox& box) const
{
    for (const Plane& plane : planes)
    {
        // farCorner is the corner furthest along the plane's normal, nearCorner the one least far.
        // If even farCorner is behind the plane, so is the whole box. For a plane with a = 1 and
        // b, c, d = 0, a box from x = -1 to 2 gives 2 and -1: cut.
        Vec3 farCorner, nearCorner;
        farCorner.x = plane.a >= 0.0f ? box.max.x : box.min.x;
        nearCorner.x = plane.a >= 0.0f ? box.min.x : box.max.x;
        farCorner.y = plane.b >= 0.0f ? box.max.y : box.min.y;
        nearCorner.y = plane.b >= 0.0f ? box.min.y : box.max.y;
        farCorner.z = plane.c >= 0.0f ? box.max.z : box.min.z;
        nearCorner.z = plane.c >= 0.0f ? box.min.z : box.max.z;
        if (plane.Distance(farCorner) < 0.0f)
            return CullResult::Outside;
        // Later planes are not looked at, so Intersecting means only that the box was not found
        // outside so far.
        if (plane.Distance(nearCorner) <= 0.0f)
            return CullResult::Intersecting;
    }
    return CullResult::Inside;
}

bool Frustum::IsSphereOutside(const BoundingSphere& sphere) const
{
    for (const Plane& plane : planes)
    {
        if (plane.Distance(sphere.centre) < -sphere.radius)
            return true;
    }
    return false;
}

int Frustum::TestSphere(const BoundingSphere& sphere) const
{
    for (const Plane& plane : planes)
    {
        const float d = plane.Distance(sphere.centre);
        if (d < -sphere.radius)
            return CullResult::Outside;
        if (std::fabs(d) < sphere.radius)
            return CullResult::Intersecting;
    }
    return CullResult::Inside;
}

Camera::Camera(Graphics& graphics)
    : Camera(graphics, Vec3(0.0f, 1.0f, 0.0f), Vec3(0.0f, 0.0f, 0.0f), Vec3(0.0f, 1.0f, 0.0f),
             kDefaultFieldOfView, kDefaultNear, kDefaultFar, kAspectFromViewport)
{
}

Camera::Camera(Graphics& graphics, const Vec3& newEye, const Vec3& newTarget)
    : Camera(graphics, newEye, newTarget, Vec3(0.0f, 1.0f, 0.0f), kDefaultFieldOfView, kDefaultNear,
             kDefaultFar, kAspectFromViewport)
{
}

Camera::Camera(Graphics& graphics, const Vec3& newEye, const Vec3& newTarget, float nearPlane, float farPlane)
    : Camera(graphics, newEye, newTarget, Vec3(0.0f, 1.0f, 0.0f), kDefaultFieldOfView, nearPlane, farPlane,
             kAspectFromViewport)
{
}

// The other constructors that take a Graphics end up here. The counter starts at 1 and Set raises
// it, so a new camera reads 2 with the viewport's aspect and 3 with its own.
Camera::Camera(Graphics& graphics, const Vec3& newEye, const Vec3& newTarget, const Vec3& newUp,
               float newFieldOfView, float nearPlane, float farPlane, float newAspect)
{
    changeCounter = 1;
    Set(graphics, newEye, newTarget, newUp, newFieldOfView, nearPlane, farPlane, newAspect);
}

void Camera::Set(Graphics& graphics, const Vec3& newEye, const Vec3& newTarget, const Vec3& newUp,
                 float newFieldOfView, float nearPlane, float farPlane, float newAspect)
{
    eye = newEye;
    target = newTarget;
    up = newUp;
    fieldOfView = newFieldOfView;
    near = nearPlane;
    far = farPlane;
    world.Reset();
    worldViewProjectionKnown = false;
    // Must follow the field assignments, because it builds both matrices from them.
    SetViewportFromDevice(graphics);
    // An explicit aspect has to come after the device viewport, which has just overwritten it; the
    // projection is then built a second time.
    if (newAspect != kAspectFromViewport)
    {
        aspect = newAspect;
        UpdateProjection(true);
    }
}

void Camera::SetViewportFromDevice(Graphics& graphics)
{
    graphics.GetViewport(viewport);
    aspect = float(viewport.width) / float(viewport.height);
    // Passing false leaves the planes to the projection update below, so they are computed once,
    // from two fresh matrices, and the counter rises by one.
    UpdateView(false);
    UpdateProjection(true);
}

// Replaces any aspect set earlier and leaves the viewport's minZ and maxZ alone. The rectangle
// needs a non-zero height.
void Camera::SetViewRect(const Rect& rect)
{
    viewport.x = uint32_t(rect.left);
    viewport.y = uint32_t(rect.top);
    viewport.width = uint32_t(rect.right - rect.left);
    viewport.height = uint32_t(rect.bottom - rect.top);
    aspect = float(viewport.width) / float(viewport.height);
    UpdateView(false);
    UpdateProjection(true);
}

void Camera::SetViewport(const ViewportDesc& newViewport)
{
    // The full copy brings in minZ and maxZ, which the rectangle below cannot carry.
    viewport = newViewport;
    SetViewRect(Rect(int32_t(newViewport.x), int32_t(newViewport.y),
                     int32_t(newViewport.x + newViewport.width),
                     int32_t(newViewport.y + newViewport.height)));
}

void Camera::SetEye(const Vec3& newEye)
{
    eye = newEye;
    UpdateView(true);
}

void Camera::SetTarget(const Vec3& newTarget)
{
    target = newTarget;
    UpdateView(true);
}

void Camera::SetUp(const Vec3& newUp)
{
    up = newUp;
    UpdateView(true);
}

// One rebuild for all three vectors, so the counter rises by one instead of three.
void Camera::SetEyeTargetUp(const Vec3& newEye, const Vec3& newTarget, const Vec3& newUp)
{
    eye = newEye;
    target = newTarget;
    up = newUp;
    UpdateView(true);
}

void Camera::SetFieldOfView(float radians)
{
    fieldOfView = radians;
    UpdateProjection(true);
}

void Camera::SetNearFar(float nearPlane, float farPlane)
{
    near = nearPlane;
    far = farPlane;
    UpdateProjection(true);
}

void Camera::SetProjection(float newFieldOfView, float nearPlane, float farPlane, float newAspect)
{
    fieldOfView = newFieldOfView;
    near = nearPlane;
    far = farPlane;
    // Here kAspectFromViewport keeps the current aspect, even one that was set explicitly.
    if (newAspect != kAspectFromViewport)
        aspect = newAspect;
    UpdateProjection(true);
}

// With withFrustum false the planes and counter still describe the old view until UpdateFrustum
// runs.
void Camera::UpdateView(bool withFrustum)
{
    const platform::Matrix m = platform::MatrixLookAtLH(eye, target, up);
    std::memcpy(view.GetWritableData(), &m, sizeof(m));
    worldViewProjectionKnown = false;
    if (withFrustum)
        UpdateFrustum();
}

// Left-handed perspective with depth 0..1; near and far must differ and the field of view must not
// be 0. At 45 degrees c is about 2.414. With near 1 and far 1000, view depth 1 maps to 0 and 1000
// maps to 1.
void Camera::UpdateProjection(bool withFrustum)
{
    const float c = std::cos(fieldOfView / 2.0f) / std::sin(fieldOfView / 2.0f);
    platform::Matrix m;
    std::memset(&m, 0, sizeof(m));
    m.m[0][0] = c / aspect;
    m.m[1][1] = c;
    m.m[2][2] = far / (far - near);
    // Copies view depth into w, which the later division uses for perspective.
    m.m[2][3] = 1.0f;
    m.m[3][2] = -near * far / (far - near);
    std::memcpy(projection.GetWritableData(), &m, sizeof(m));
    worldViewProjectionKnown = false;
    if (withFrustum)
        UpdateFrustum();
}

void Camera::UpdateFrustum()
{
    frustum.Compute(world, view, projection);
    // Rises on every refresh, even when the new values equal the old.
    ++changeCounter;
}

platform::Viewport Camera::MathViewport() const
{
    return platform::Viewport{viewport.x,      viewport.y,    viewport.width,
                              viewport.height, viewport.minZ, viewport.maxZ};
}

// Although const, this fills the mutable cache. The returned reference shows new contents after a
// later change and call, so copy the matrix to keep it.
const platform::Matrix& Camera::WorldViewProjection() const
{
    if (!worldViewProjectionKnown)
    {
        worldViewProjection = platform::MatrixMultiply(platform::MatrixMultiply(world.GetMatrix(), view.GetMatrix()),
                                                       projection.GetMatrix());
        worldViewProjectionKnown = true;
    }
    return worldViewProjection;
}

void Camera::Project(Vec3& out, const Vec3& point) const
{
    // What Vector3Project does, with the product of the matrices kept.
    const platform::Viewport vp = MathViewport();
    const platform::Vector3 c = platform::Vector3TransformCoord(point, WorldViewProjection());
    const float w = static_cast<float>(vp.width);
    const float h = static_cast<float>(vp.height);
    // Clip -1..1 becomes pixels, with y flipped because screen y grows downward. In an 800 x 600
    // viewport at (0, 0), clip (0.5, 1) lands on (600, 0). Points outside the view are not
    // rejected.
    out = Vec3(static_cast<float>(vp.x) + (1.0f + c.x) * w * 0.5f, static_cast<float>(vp.y) + (1.0f - c.y) * h * 0.5f,
               vp.minZ + c.z * (vp.maxZ - vp.minZ));
}

// The object's matrix takes the place of the camera's world, so the cached product cannot serve
// here.
void Camera::ProjectWithWorld(Vec3& out, const Vec3& point, const SharedMatrix& objectWorld) const
{
    out = platform::Vector3Project(point, MathViewport(), projection.GetMatrix(), view.GetMatrix(),
                                   objectWorld.GetMatrix());
}

void Camera::ProjectToScreen(Vec4& out, const Vec3& point) const
{
    Vec3 p;
    Project(p, point);
    out = Vec4(p.x, p.y, p.z, ComputeRhw(p.z));
}

void Camera::WorldToScreen(Point& out, const Vec3& point) const
{
    Vec3 p;
    Project(p, point);
    out = Point(int32_t(p.x), int32_t(p.y));
}

// Runs the pixel back through the matrices at depths 0 and 1, which are the near and far planes
// when the viewport's depth range is 0..1.
void Camera::UnprojectScreenPoint(Vec3& nearPoint, Vec3& farPoint, int x, int y) const
{
    const platform::Viewport vp = MathViewport();
    platform::Vector3 n{0.0f, 0.0f, 0.0f}, f{0.0f, 0.0f, 0.0f};
    platform::Vector3Unproject(&n, platform::Vector3{float(x), float(y), 0.0f}, vp, projection.GetMatrix(),
                               view.GetMatrix(), world.GetMatrix());
    platform::Vector3Unproject(&f, platform::Vector3{float(x), float(y), 1.0f}, vp, projection.GetMatrix(),
                               view.GetMatrix(), world.GetMatrix());
    nearPoint = n;
    farPoint = f;
}

// The ray starts at the depth 0 point, not at the eye. Its unit direction makes distances along it
// true lengths.
void Camera::ScreenToRay(Ray& out, int x, int y) const
{
    Vec3 n, f;
    UnprojectScreenPoint(n, f, x, y);
    out.origin = n;
    out.direction = f - n;
    Vec3Normalize(out.direction);
}

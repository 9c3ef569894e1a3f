#pragma once
// One 3D view: eye, target, up, field of view, aspect, near and far planes,
// the world, view and projection matrices, the viewport and the side planes
// of the view. Every view or projection rebuild that asks for it refreshes
// the planes and raises the change counter, which items compare to learn
// that the camera moved.

#include "common/ValueTypes.h"
#include "common/directx/BoundingVolumes.h"
#include "platform/d3d/Device.h"
#include "platform/d3dx/Math.h"

#include <cstdint>

class Graphics;

using ViewportDesc = platform::d3d::Viewport;

// a x + b y + c z + d; never normalised.
struct Plane
{
    float a, b, c, d;

    float Distance(const Vec3& p) const { return a * p.x + b * p.y + c * p.z + d; }
};

struct CullResult
{
    static constexpr int Inside = 1;
    static constexpr int Outside = -1;
    static constexpr int Intersecting = 0;
};

// Left, right, top and bottom planes; no near or far plane.
class Frustum
{
  public:
    enum
    {
        Left,
        Right,
        Top,
        Bottom
    };

    void Compute(const SharedMatrix& world, const SharedMatrix& view, const SharedMatrix& projection);
    bool IsPointOutside(const Vec3& p) const;
    // Stops at the first plane that cuts the box.
    int TestBox(const BoundingBox& box) const;
    bool IsSphereOutside(const BoundingSphere& sphere) const;
    int TestSphere(const BoundingSphere& sphere) const;

    Plane planes[4] = {};
};

class Camera
{
  public:
    static constexpr float kDefaultFieldOfView = 0.7853982f;
    static constexpr float kDefaultNear = 1.0f;
    static constexpr float kDefaultFar = 1000.0f;
    // An aspect of -1 takes the viewport's width / height.
    static constexpr float kAspectFromViewport = -1.0f;

    // Fields stay unset until Set or the setters (identity matrices).
    Camera() = default;
    explicit Camera(Graphics& graphics);
    Camera(Graphics& graphics, const Vec3& newEye, const Vec3& newTarget);
    Camera(Graphics& graphics, const Vec3& newEye, const Vec3& newTarget, float nearPlane, float farPlane);
    Camera(Graphics& graphics, const Vec3& newEye, const Vec3& newTarget, const Vec3& newUp,
           float newFieldOfView, float nearPlane, float farPlane, float newAspect);

    void Set(Graphics& graphics, const Vec3& newEye, const Vec3& newTarget, const Vec3& newUp,
             float newFieldOfView, float nearPlane, float farPlane, float newAspect);
    void SetViewportFromDevice(Graphics& graphics);
    void SetViewRect(const Rect& rect);
    void SetViewport(const ViewportDesc& newViewport);
    void SetEye(const Vec3& newEye);
    void SetTarget(const Vec3& newTarget);
    void SetUp(const Vec3& newUp);
    void SetEyeTargetUp(const Vec3& newEye, const Vec3& newTarget, const Vec3& newUp);
    void SetFieldOfView(float radians);
    void SetNearFar(float nearPlane, float farPlane);
    void SetProjection(float newFieldOfView, float nearPlane, float farPlane, float newAspect);

    void UpdateView(bool withFrustum);
    void UpdateProjection(bool withFrustum);
    void UpdateFrustum();

    const SharedMatrix& GetWorldMatrix() const { return world; }
    const SharedMatrix& GetViewMatrix() const { return view; }
    const SharedMatrix& GetProjectionMatrix() const { return projection; }
    const ViewportDesc& GetViewport() const { return viewport; }
    void GetEye(Vec3& out) const { out = eye; }
    void GetTarget(Vec3& out) const { out = target; }
    void GetUp(Vec3& out) const { out = up; }
    const Vec3& GetEye() const { return eye; }
    float GetFieldOfView() const { return fieldOfView; }
    float GetAspect() const { return aspect; }
    float GetNearPlane() const { return near; }
    float GetFarPlane() const { return far; }
    int GetChangeCounter() const { return changeCounter; }
    const Frustum& GetFrustum() const { return frustum; }

    // x, y in viewport pixels, z the depth in 0..1.
    void Project(Vec3& out, const Vec3& point) const;
    void ProjectWithWorld(Vec3& out, const Vec3& point, const SharedMatrix& objectWorld) const;
    float ComputeRhw(float z) const { return 1.0f / (near + (far - near) * z); }
    // (x, y, z, rhw) of a pre-transformed vertex at a 3D point.
    void ProjectToScreen(Vec4& out, const Vec3& point) const;
    // Truncated toward zero.
    void WorldToScreen(Point& out, const Vec3& point) const;
    void UnprojectScreenPoint(Vec3& nearPoint, Vec3& farPoint, int x, int y) const;
    void ScreenToRay(Ray& out, int x, int y) const;

  private:
    platform::Viewport MathViewport() const;
    // world x view x projection, made on first use after a change of any.
    const platform::Matrix& WorldViewProjection() const;

    Vec3 eye{0.0f, 0.0f, 0.0f};
    Vec3 target{0.0f, 0.0f, 0.0f};
    Vec3 up{0.0f, 0.0f, 0.0f};
    float fieldOfView = 0.0f;
    float aspect = 0.0f;
    float near = 0.0f;
    float far = 0.0f;
    SharedMatrix world;
    SharedMatrix view;
    SharedMatrix projection;
    mutable platform::Matrix worldViewProjection{};
    mutable bool worldViewProjectionKnown = false;
    ViewportDesc viewport;
    Frustum frustum;
    int32_t changeCounter = 0;
};

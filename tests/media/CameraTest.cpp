/*
 * Checks the camera's numbers against values worked out by hand and against the platform's own
 * matrix and projection functions. Each test builds a camera from a null graphics device of 800 by
 * 600, changes it through its setters, and reads back the matrices, viewport, change counter,
 * screen points or culling results. The counter and the projected points are checked after changes
 * because the camera keeps derived state that has to follow its inputs. No scene is drawn; the
 * device supplies the viewport.
 */
#include "common/directx/Camera.h"
#include "MediaTestUtil.h"
#include "platform/d3dx/Math.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
class CameraTest : public ::testing::Test
{
  protected:
    void SetUp() override { ASSERT_TRUE(null.Create()); }
    NullGraphics null;
};
} // namespace

TEST_F(CameraTest, MainConstructorDefaultsAndCounter)
{
    Camera camera(null.G());
    Vec3 eye, target, up;
    camera.GetEye(eye);
    camera.GetTarget(target);
    camera.GetUp(up);
    EXPECT_EQ(eye.y, 1.0f);
    EXPECT_EQ(target.x, 0.0f);
    EXPECT_EQ(up.y, 1.0f);
    EXPECT_FLOAT_EQ(camera.GetFieldOfView(), 0.7853982f);
    EXPECT_EQ(camera.GetNearPlane(), 1.0f);
    EXPECT_EQ(camera.GetFarPlane(), 1000.0f);
    EXPECT_FLOAT_EQ(camera.GetAspect(), 800.0f / 600.0f);
    // The counter is compared exactly, so an extra internal update in the constructor fails here
    // even if the camera's values stay right.
    EXPECT_EQ(camera.GetChangeCounter(), 2);
    EXPECT_TRUE(camera.GetWorldMatrix().IsIdentity());

    // An explicit aspect raises the counter once more.
    Camera wide(null.G(), Vec3(0, 0, -10), Vec3(0, 0, 0), Vec3(0, 1, 0), 1.0f, 1.0f, 100.0f, 2.0f);
    EXPECT_EQ(wide.GetChangeCounter(), 3);
    EXPECT_EQ(wide.GetAspect(), 2.0f);
}

TEST_F(CameraTest, SettersRaiseTheCounterOnceEach)
{
    Camera camera(null.G());
    int n = camera.GetChangeCounter();
    camera.SetEye(Vec3(0, 5, -10));
    EXPECT_EQ(camera.GetChangeCounter(), ++n);
    // The rect is left, top, right, bottom: 800 wide and 500 - 100 = 400 high, which makes the
    // aspect 2. The negative aspect passed to SetProjection below means "keep the present one", so
    // that 2 must survive.
    camera.SetViewRect(Rect(0, 100, 800, 500));
    EXPECT_EQ(camera.GetChangeCounter(), ++n);
    camera.SetProjection(0.5f, 2.0f, 50.0f, -1.0f);
    EXPECT_EQ(camera.GetChangeCounter(), ++n);
    EXPECT_FLOAT_EQ(camera.GetAspect(), 2.0f); // kept from the view rect
    camera.SetViewportFromDevice(null.G());
    EXPECT_EQ(camera.GetChangeCounter(), ++n);
}

TEST_F(CameraTest, ViewRectKeepsDepthRange)
{
    // Set on the device before the camera is made, because the camera takes its depth range from
    // there. The view rect later replaces position and size only: 410 - 10 = 400 by 220 - 20 =
    // 200, so the aspect is 2 and the range stays 0.25 to 0.75.
    ViewportDesc vp{0, 0, 800, 600, 0.25f, 0.75f};
    null.G().SetViewport(vp);
    Camera camera(null.G());
    camera.SetViewRect(Rect(10, 20, 410, 220));
    EXPECT_EQ(camera.GetViewport().x, 10u);
    EXPECT_EQ(camera.GetViewport().height, 200u);
    EXPECT_EQ(camera.GetViewport().minZ, 0.25f);
    EXPECT_EQ(camera.GetViewport().maxZ, 0.75f);
    EXPECT_FLOAT_EQ(camera.GetAspect(), 2.0f);
}

TEST_F(CameraTest, ProjectionMatrixLayout)
{
    Camera camera(null.G());
    camera.SetProjection(1.0f, 2.0f, 102.0f, 1.5f);
    const platform::Matrix& m = camera.GetProjectionMatrix().GetMatrix();
    // The cotangent of half the field of view, about 1.830 for an angle of 1. It scales y directly
    // and x after division by the aspect, 1.830 / 1.5 = 1.220.
    const float c = std::cos(0.5f) / std::sin(0.5f);
    EXPECT_FLOAT_EQ(m.m[0][0], c / 1.5f);
    EXPECT_FLOAT_EQ(m.m[1][1], c);
    // Far / (far - near) = 1.02, and the offset below is -2.04. A point at z = 2 gets 2.04 - 2.04
    // = 0, and one at z = 102 gets 102, which divided by w = 102 gives depth 1.
    EXPECT_FLOAT_EQ(m.m[2][2], 102.0f / 100.0f);
    EXPECT_FLOAT_EQ(m.m[2][3], 1.0f);
    EXPECT_FLOAT_EQ(m.m[3][2], -2.0f * 102.0f / 100.0f);
    EXPECT_EQ(m.m[3][3], 0.0f);
    const platform::Matrix ref = platform::MatrixPerspectiveFovLH(1.0f, 1.5f, 2.0f, 102.0f);
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(m.m[r][k], ref.m[r][k], 1e-5f);
}

TEST_F(CameraTest, ProjectUnprojectAndPicking)
{
    Camera camera(null.G());
    camera.SetEyeTargetUp(Vec3(0, 0, -10), Vec3(0, 0, 0), Vec3(0, 1, 0));
    Vec3 p;
    camera.Project(p, Vec3(0, 0, 0));
    // The target lies on the view axis, so it lands in the middle of the 800 by 600 viewport.
    EXPECT_NEAR(p.x, 400.0f, 1e-3f);
    EXPECT_NEAR(p.y, 300.0f, 1e-3f);
    camera.Project(p, Vec3(1, 1, 0)); // up and right: screen y falls
    EXPECT_GT(p.x, 400.0f);
    EXPECT_LT(p.y, 300.0f);

    Vec3 nearPoint, farPoint;
    camera.UnprojectScreenPoint(nearPoint, farPoint, int(p.x + 0.5f), int(p.y + 0.5f));
    Ray ray;
    camera.ScreenToRay(ray, 400, 300);
    EXPECT_NEAR(Vec3Length(ray.direction), 1.0f, 1e-5f);
    EXPECT_NEAR(ray.direction.z, 1.0f, 1e-4f);
    EXPECT_NEAR(ray.origin.z, -9.0f, 1e-3f); // the near plane, 1 in front of the eye
    // A point projected and unprojected at its own depth comes back.
    const Vec3 world(2.0f, -1.0f, 5.0f);
    camera.Project(p, world);
    platform::Vector3 back;
    const ViewportDesc& v = camera.GetViewport();
    // The same viewport and matrices must go in as Project used; p.z carries the depth, without
    // which a screen point would only fix a line in the world.
    ASSERT_TRUE(
        platform::Vector3Unproject(&back, p, platform::Viewport{v.x, v.y, v.width, v.height, v.minZ, v.maxZ},
                                   camera.GetProjectionMatrix().GetMatrix(),
                                   camera.GetViewMatrix().GetMatrix(), camera.GetWorldMatrix().GetMatrix()));
    EXPECT_NEAR(back.x, world.x, 1e-3f);
    EXPECT_NEAR(back.y, world.y, 1e-3f);
    EXPECT_NEAR(back.z, world.z, 1e-3f);
}

// Projecting keeps the product of the matrices; every change of the camera
// (and a copy of it) projects as the full computation does.
TEST_F(CameraTest, ProjectFollowsEveryChange)
{
    Camera camera(null.G());
    const Vec3 point(2.0f, -1.0f, 5.0f);
    // Computes the point from the camera's current matrices and viewport, then asks the camera for
    // it. The comparison is exact, not within a tolerance, so the kept product must be formed in a
    // way that gives the very same floats.
    auto expectFull = [&point](const Camera& c, const char* what)
    {
        const ViewportDesc& v = c.GetViewport();
        const platform::Vector3 full = platform::Vector3Project(
            point, platform::Viewport{v.x, v.y, v.width, v.height, v.minZ, v.maxZ},
            c.GetProjectionMatrix().GetMatrix(), c.GetViewMatrix().GetMatrix(), c.GetWorldMatrix().GetMatrix());
        Vec3 p;
        c.Project(p, point);
        EXPECT_EQ(p.x, full.x) << what;
        EXPECT_EQ(p.y, full.y) << what;
        EXPECT_EQ(p.z, full.z) << what;
    };
    expectFull(camera, "made");
    camera.SetEye(Vec3(1, 2, -10));
    expectFull(camera, "eye");
    camera.SetTarget(Vec3(0, 1, 0));
    expectFull(camera, "target");
    camera.SetProjection(0.5f, 2.0f, 50.0f, 1.25f);
    expectFull(camera, "projection");
    camera.SetViewRect(Rect(10, 20, 300, 200));
    expectFull(camera, "viewport");
    // Moving the copy and then testing both shows that the kept product belongs to each camera: a
    // shared one would make the original project with the copy's eye.
    Camera copy = camera;
    copy.SetEye(Vec3(-3, 0, -4));
    expectFull(copy, "a copy moved");
    expectFull(camera, "the original");
    camera.Set(null.G(), Vec3(0, 0, -5), Vec3(0, 0, 0), Vec3(0, 1, 0), 1.0f, 1.0f, 100.0f, 1.0f);
    expectFull(camera, "set again");
}

TEST_F(CameraTest, RhwAndTruncation)
{
    Camera camera(null.G());
    camera.SetProjection(0.7853982f, 10.0f, 1000.0f, -1.0f);
    // The result is 1 / view depth: at depth value 0 the point is on the near plane, 1 / 10, and
    // at 1 on the far plane, 1 / 1000.
    EXPECT_FLOAT_EQ(camera.ComputeRhw(0.0f), 0.1f);
    EXPECT_FLOAT_EQ(camera.ComputeRhw(1.0f), 0.001f);

    camera.SetEyeTargetUp(Vec3(0, 0, -10), Vec3(0, 0, 0), Vec3(0, 1, 0));
    // Find world x values that project to 10.9 and -0.5 pixels.
    auto worldXFor = [&](float screenX)
    {
        Vec3 a, b;
        camera.Project(a, Vec3(0, 0, 0));
        camera.Project(b, Vec3(1, 0, 0));
        return (screenX - a.x) / (b.x - a.x);
    };
    Point s;
    camera.WorldToScreen(s, Vec3(worldXFor(10.9f), 0.0f, 0.0f));
    EXPECT_EQ(s.x, 10);
    camera.WorldToScreen(s, Vec3(worldXFor(-0.5f), 0.0f, 0.0f));
    // Conversion cuts towards zero; rounding down would give -1 here, and rounding to nearest
    // would give 11 above.
    EXPECT_EQ(s.x, 0);
    Vec4 screen;
    camera.ProjectToScreen(screen, Vec3(0, 0, 0));
    EXPECT_FLOAT_EQ(screen.w, camera.ComputeRhw(screen.z));
}

TEST_F(CameraTest, FrustumTests)
{
    Camera camera(null.G());
    // The square view and the aspect of 1 make the side planes symmetric, so at z = 10 the visible
    // half-width is 10 and x = 11 is just outside.
    camera.SetViewRect(Rect(0, 0, 600, 600));
    camera.SetProjection(1.5707964f, 1.0f, 100.0f, 1.0f); // 90 degrees: planes x = +-z, y = +-z
    camera.SetEyeTargetUp(Vec3(0, 0, 0), Vec3(0, 0, 1), Vec3(0, 1, 0));
    const Frustum& f = camera.GetFrustum();
    EXPECT_FALSE(f.IsPointOutside(Vec3(0, 0, 10)));
    EXPECT_TRUE(f.IsPointOutside(Vec3(11, 0, 10)));

    struct BoxCase
    {
        Vec3 min, max;
        int expected;
    };
    const BoxCase boxes[] = {
        {Vec3(-1, -1, 9), Vec3(1, 1, 11), CullResult::Inside},
        {Vec3(20, -1, 9), Vec3(22, 1, 11), CullResult::Outside},
        // cut by the left plane and wholly above the top plane: the first cutting plane wins
        {Vec3(-11, 30, 9), Vec3(-9, 32, 11), CullResult::Intersecting},
        {Vec3(9, -1, 9), Vec3(11, 1, 11), CullResult::Intersecting},
    };
    for (const BoxCase& c : boxes)
    {
        BoundingBox box;
        box.Set(c.min, c.max);
        EXPECT_EQ(f.TestBox(box), c.expected) << c.min.x << "," << c.min.y;
    }

    // The raw plane value is (z - x) for the right plane: radius compared with it directly.
    BoundingSphere s;
    s.Set(Vec3(0, 0, 10), 10.0f);
    EXPECT_EQ(f.TestSphere(s), CullResult::Inside); // exactly radius inside every plane
    s.Set(Vec3(0, 0, 10), 10.5f);
    // The centre's plane value is 10 - 0 = 10, less than the radius 10.5. For the sphere at x = 40
    // it is 10 - 40 = -30, below -5, so that one is wholly outside.
    EXPECT_EQ(f.TestSphere(s), CullResult::Intersecting);
    s.Set(Vec3(40, 0, 10), 5.0f);
    EXPECT_EQ(f.TestSphere(s), CullResult::Outside);
    EXPECT_TRUE(f.IsSphereOutside(s));
}

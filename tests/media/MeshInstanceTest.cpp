/*
 * Plays small X-file animations on a bound mesh instance and checks the resulting local matrices,
 * times, alphas and world matrices. The fixture writes one rig, loads it through the mesh cache
 * and binds the instance, so a test starts with a node tree and a playing set. PlayAnimation picks
 * a set and a time, the time is wrapped into the set's length and turned into a tick, and the keys
 * around that tick give the frame matrices. World matrices are worked out later, when a node's
 * position is asked for.
 */
#include "MeshTestFiles.h"

#include "common/directx/MeshInstance.h"
#include "platform/d3dx/Math.h"

#include <cmath>

using namespace mesh_test;
using platform::Matrix;

namespace
{
// Key times are ticks, 3600 to the second, so Grow lasts 1 s and Late 2 s. Key type 0 is rotation,
// 1 scale, 2 position and 4 a whole matrix. Arm's own offset (3,4,5) shows whether a track
// replaces the frame's transform or just one part of it. The expected numbers below depend on
// these keys and on the order of the sets.
const char* kRig = R"(xof 0303txt 0032
Frame Root {
  Frame Arm { FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 3,4,5,1;; } }
  Frame Leg { }
  Mesh Body { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;;
    MeshMaterialList { 1; 1; 0;; Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; } } }
}
AnimationSet Grow {
  Animation { { Arm } AnimationKey { 1; 3; 0; 3; 1,1,1;;, 1800; 3; 2,2,2;;, 3600; 3; 3,3,3;;; } }
}
AnimationSet Late {
  Animation { { Leg } AnimationKey { 2; 2; 3600; 3; 1,0,0;;, 7200; 3; 5,0,0;;; } }
}
AnimationSet Turn {
  Animation { { Arm } AnimationKey { 0; 2; 0; 4; 1,0,0,0;;, 3600; 4; 0.70710678,0,0.70710678,0;;; } }
}
AnimationSet Carry {
  Animation { { Arm }
    AnimationKey { 1; 2; 0; 3; 1,1,1;;, 1800; 3; 2,2,2;;; }
    AnimationKey { 0; 2; 0; 4; 1,0,0,0;;, 3600; 4; 1,0,0,0;;; }
    Animation { { Leg } AnimationKey { 2; 2; 0; 3; 0,0,0;;, 3600; 3; 3600,0,0;;; } } }
}
AnimationSet Snap {
  Animation { { Arm } AnimationKey { 4; 2; 0; 16; 1,0,0,0, 0,1,0,0, 0,0,1,0, 1,0,0,1;;,
                                               3600; 16; 1,0,0,0, 0,1,0,0, 0,0,1,0, 9,0,0,1;;; } }
}
AnimationSet Emptied {
  Animation { { Arm } AnimationKey { 1; 1; 0; 3; 7,7,7;;; } AnimationKey { 1; 0; } }
}
)";

class MeshInstanceTest : public MeshContent
{
  protected:
    // The rig must be on disk before Get reads it, and the instance must be bound before its nodes
    // can be found. Arm and Leg are looked up once here and stay usable while a test switches
    // sets.
    void SetUp() override
    {
        MeshContent::SetUp();
        WriteObject("Rig", kRig);
        file = Get("Rig");
        ASSERT_NE(file, nullptr);
        instance.Bind(file);
        arm = instance.FindNode(String("Arm"));
        leg = instance.FindNode(String("Leg"));
        ASSERT_TRUE(arm && leg);
    }

    MeshFile* file = nullptr;
    MeshInstance instance;
    MeshNode* arm = nullptr;
    MeshNode* leg = nullptr;
};

void ExpectMatrixNear(const Matrix& got, const Matrix& want)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(got.m[r][c], want.m[r][c], 1e-5f) << "row " << r << " column " << c;
}

// Scale comes first and translation second, so the offset is not scaled: Scaled(2, 3, 4, 5) still
// moves by (3, 4, 5).
Matrix Scaled(float s, float x, float y, float z)
{
    return platform::MatrixMultiply(platform::MatrixScaling(s, s, s), platform::MatrixTranslation(x, y, z));
}
} // namespace

TEST_F(MeshInstanceTest, BindingBuildsTheNodeTreeAndPlaysTheFirstSet)
{
    // The count covers top-level nodes: Arm and Leg are reached through Root, and the mesh Body
    // adds no child to it.
    ASSERT_EQ(instance.GetNodeCount(), 1);
    MeshNode* root = instance.GetNode(0);
    EXPECT_EQ(root->GetFrameName(), "Root");
    ASSERT_EQ(root->GetChildCount(), 2);
    EXPECT_EQ(MeshInstance::GetChildNode(root, 0), arm);
    EXPECT_EQ(arm->GetParent(), root);
    EXPECT_EQ(instance.FindNodeByFrame(file->FindFrame(String("Leg"))), leg);
    EXPECT_EQ(instance.FindNode(String("Nobody")), nullptr);
    // Nothing was played explicitly, so Bind chose the first set in the file. Its last key at tick
    // 3600 gives the length of 1 s.
    EXPECT_EQ(instance.GetAnimation(), file->FindAnimation(String("Grow")));
    EXPECT_FLOAT_EQ(instance.GetLength(), 1.0f);
    EXPECT_EQ(arm->GetAlpha(), 1.0f);
}

// The cases share one instance and run in sequence. Turn expects no scale although Grow scaled Arm
// before it, so a new set must start a targeted frame from the file's transform, not from the last
// pose.
TEST_F(MeshInstanceTest, KeysInterpolateAtTheTruncatedTick)
{
    const float quarterTurn = 1.5707964f;
    struct Case
    {
        // The 899 and 1799 in the expected values come from the truncation, as 3.6f lies just
        // below 3.6. For Grow at 0.75 s, tick 2699 is 899 past the key at 1800, so the scale is 2
        // + 899/1800, about 2.4994. Late at 1.5 s is tick 5399, 1799 past its first key.
        const char* set;
        float seconds;
        bool onArm;
        Matrix want;
    };
    // seconds x 1000 x 3.6f, truncated: 0.75 s is tick 2699, 0.5 s tick 1799
    const Case cases[] = {
        {"Grow", 0.0f, true, Scaled(1.0f, 3, 4, 5)},
        {"Grow", 0.75f, true, Scaled(2.0f + 899.0f / 1800.0f, 3, 4, 5)},
        {"Grow", 0.25f, true, Scaled(1.0f + 899.0f / 1800.0f, 3, 4, 5)},
        // before the first key: the first key, unblended
        {"Late", 0.5f, false, platform::MatrixTranslation(1, 0, 0)},
        {"Late", 1.5f, false, platform::MatrixTranslation(1.0f + 4.0f * 1799.0f / 3600.0f, 0, 0)},
        // the file's (w, x, y, z) quarter turn about y, turned the file's way round
        {"Turn", 0.5f, true,
         platform::MatrixMultiply(platform::MatrixRotationY(-quarterTurn * 1799.0f / 3600.0f),
                                  platform::MatrixTranslation(3, 4, 5))},
        // matrix keys switch past the middle, unblended
        {"Snap", 0.4f, true, platform::MatrixTranslation(1, 0, 0)},
        {"Snap", 0.6f, true, platform::MatrixTranslation(9, 0, 0)},
        // scale ends at 1800: tick 2500 wraps to 700 for the later rotation and the child too
        {"Carry", 0.6946f, true, Scaled(1.0f + 700.0f / 1800.0f, 3, 4, 5)},
        {"Carry", 0.6946f, false, platform::MatrixTranslation(700, 0, 0)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.set) + " at " + std::to_string(c.seconds));
        // Passing the time here evaluates the pose at once; the matrix is read without a separate
        // SetTime.
        instance.PlayAnimation(String(c.set), nullptr, nullptr, c.seconds);
        ExpectMatrixNear((c.onArm ? arm : leg)->GetFrameMatrix(), c.want);
    }
}

TEST_F(MeshInstanceTest, TimeWrapsIntoTheLength)
{
    struct Case
    {
        const char* set;
        float seconds;
        float want;
    };
    // Late is 2 s long: 4.5 loses two lengths and gives 0.5, -0.5 gains one and gives 1.5, and
    // exactly 2.0 becomes 0, so the end itself is outside the range.
    const Case cases[] = {
        {"Late", 4.5f, 0.5f}, {"Late", -0.5f, 1.5f}, {"Late", 2.0f, 0.0f}, {"Late", 1.25f, 1.25f},
        // no such set: nothing wraps
        {"Nope", 5.0f, 5.0f}, {"Nope", -3.0f, -3.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.set) + " at " + std::to_string(c.seconds));
        instance.PlayAnimation(String(c.set), nullptr, nullptr, c.seconds);
        EXPECT_FLOAT_EQ(instance.GetTime(), c.want);
    }
    // a time far beyond the length, where one step of the length is lost
    instance.PlayAnimation(String("Late"), nullptr, nullptr, 0.0f);
    // Floats of this size lie about 2e31 apart, so taking 2.0 away changes nothing and a loop of
    // such steps would not end. Just the range is checked, not the exact remainder.
    instance.SetTime(3.0e38f);
    EXPECT_GE(instance.GetTime(), 0.0f);
    EXPECT_LT(instance.GetTime(), 2.0f);
}

TEST_F(MeshInstanceTest, SwitchingKeepsUntargetedFramesAndReadsOnlyTheKeysThere)
{
    instance.PlayAnimation(String("Grow"), nullptr, nullptr, 0.75f);
    const Matrix grown = arm->GetFrameMatrix();
    // Late has a track for Leg alone, so Arm must keep the scale of about 2.4994 that Grow gave
    // it.
    instance.PlayAnimation(String("Late"), nullptr, nullptr, 1.5f);
    ExpectMatrixNear(arm->GetFrameMatrix(), grown);

    // an unknown set evaluates nothing, at any time
    instance.PlayAnimation(String("Nope"), nullptr, nullptr, 0.0f);
    EXPECT_EQ(instance.GetAnimation(), nullptr);
    EXPECT_EQ(instance.GetLength(), 0.0f);
    // The length is zero now, so wrapping must neither divide by it nor step by it.
    instance.SetTime(-1.0e30f);
    instance.SetTime(1.0e30f);
    ExpectMatrixNear(arm->GetFrameMatrix(), grown);

    // a track emptied by a later block of its kind is not read
    instance.PlayAnimation(String("Emptied"), nullptr, nullptr, 0.3f);
    // Neither the dropped key's scale of 7 nor the scale left by Grow may show: Arm is back at its
    // file transform.
    ExpectMatrixNear(arm->GetFrameMatrix(), platform::MatrixTranslation(3, 4, 5));
}

TEST_F(MeshInstanceTest, FrameAlphasStartAfreshOnANewAnimation)
{
    MeshInstance::AlphaMap exact(17), prefixes(17);
    AnimatedValue fadeIn(AnimatedValue::Linear);
    fadeIn.SetLinear(0.0f, 1.0f);
    exact.Set(String("Arm"), fadeIn);
    AnimatedValue half;
    half.SetConstant(0.5f);
    prefixes.Set(String("Le"), half);

    // Arm matches the exact map and starts its ramp at 0, Leg matches the prefix "Le" and gets
    // 0.5, and Root matches neither and stays at 1.
    instance.PlayAnimation(String("Late"), &exact, &prefixes, 0.0f);
    EXPECT_EQ(arm->GetAlpha(), 0.0f);
    EXPECT_EQ(leg->GetAlpha(), 0.5f);
    EXPECT_EQ(instance.GetNode(0)->GetAlpha(), 1.0f);
    instance.SetTime(0.25f);
    EXPECT_FLOAT_EQ(arm->GetAlpha(), 0.25f);
    // the switch goes back in time: the fresh ramp starts where it starts
    instance.SetTime(1.75f);
    instance.PlayAnimation(String("Grow"), &exact, nullptr, 0.0f);
    EXPECT_EQ(arm->GetAlpha(), 0.0f);
    // No prefix map is passed this time, so Leg must return to 1 instead of keeping 0.5.
    EXPECT_EQ(leg->GetAlpha(), 1.0f);
}

TEST_F(MeshInstanceTest, WorldMatricesFollowTheBaseLazily)
{
    // Late at 0.5 s holds its first key, which puts Leg at x = 1; with the base at 10 its world x
    // is 11, and Arm's is 10 + 3 = 13.
    instance.PlayAnimation(String("Late"), nullptr, nullptr, 0.5f);
    instance.SetWorldMatrix(platform::MatrixTranslation(10, 0, 0));
    EXPECT_TRUE(instance.IsDirty());
    // Reading one node's position brings the matrices up to date and clears the dirty mark, which
    // is why IsDirty is checked on both sides of it.
    const Vec3 armAt = arm->GetWorldPosition();
    EXPECT_FALSE(instance.IsDirty());
    EXPECT_FLOAT_EQ(armAt.x, 13.0f);
    EXPECT_FLOAT_EQ(armAt.y, 4.0f);
    EXPECT_FLOAT_EQ(leg->GetWorldPosition().x, 11.0f);
    EXPECT_NEAR(arm->GetDirectionYaw(), 3.1415927f, 1e-6f);
    EXPECT_NEAR(arm->GetDirectionPitch(), 0.0f, 1e-6f);

    // a disabled node keeps its subtree's old world matrices
    leg->enabled = false;
    instance.SetWorldMatrix(platform::MatrixTranslation(-10, 0, 0));
    EXPECT_FLOAT_EQ(arm->GetWorldPosition().x, -7.0f);
    EXPECT_FLOAT_EQ(leg->GetWorldPosition().x, 11.0f);

    EXPECT_FALSE(instance.HasTransparent());
    instance.GetNode(0)->SetFlagRecursive(true);
    EXPECT_TRUE(leg->transparent);
    EXPECT_TRUE(instance.HasTransparent());
}

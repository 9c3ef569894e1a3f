// The item base: angles, heading and motion, lifetime, the trail, health,
// the world matrix, the visual and the map body.

#include "WorldItemTestUtil.h"
#include "common/directx/Graphics.h"
#include "platform/d3dx/Math.h"
#include "tests/common/MemoryStream.h"

#include <cmath>

namespace
{
using namespace world_test;

constexpr float kFullTurn = 6.2831855f;
constexpr float kHalfPi = 1.5707964f;

void ExpectVec(const Vec3& actual, float x, float y, float z, float tolerance = 1e-5f)
{
    EXPECT_NEAR(actual.x, x, tolerance);
    EXPECT_NEAR(actual.y, y, tolerance);
    EXPECT_NEAR(actual.z, z, tolerance);
}

// Elements are addressed as row, then column, with the translation in row 3. The row and column in
// the message tell a wrong rotation from a wrong place.
void ExpectMatrix(const platform::Matrix& actual, const platform::Matrix& expected)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(actual.m[r][c], expected.m[r][c], 1e-4f) << r << "," << c;
}

// Angles are kept from 0 up to one full turn, however many turns were given: 20 loses three turns
// and becomes about 1.15, and -13 gains three and becomes about 5.85. The single setters and the
// combined one have to agree.
TEST(WorldItem, AnglesWrapIntoOneTurn)
{
    struct Case
    {
        float given;
        float kept;
    };
    const Case cases[] = {
        {-0.5f, kFullTurn - 0.5f},
        {7.0f, 7.0f - kFullTurn},
        {20.0f, 20.0f - 3 * kFullTurn},
        {-13.0f, -13.0f + 3 * kFullTurn},
        {1.0f, 1.0f},
        {0.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        WorldItem item;
        item.SetYaw(c.given);
        EXPECT_NEAR(item.GetYaw(), c.kept, 1e-5f) << c.given;
        item.SetPitch(c.given);
        EXPECT_NEAR(item.GetPitch(), c.kept, 1e-5f) << c.given;
        item.SetRoll(c.given);
        EXPECT_NEAR(item.GetRoll(), c.kept, 1e-5f) << c.given;
        WorldItem combined;
        combined.SetPositionYawPitchRoll(Vec3(1.0f, 2.0f, 3.0f), c.given, c.given, c.given);
        EXPECT_NEAR(combined.GetYaw(), c.kept, 1e-5f);
        EXPECT_NEAR(combined.GetPitch(), c.kept, 1e-5f);
        EXPECT_NEAR(combined.GetRoll(), c.kept, 1e-5f);
    }
}

// An unturned item faces -z. Setting an angle turns the velocity along with the heading: speed 2
// along -z becomes (-2, 0, 0) after a yaw of pi/2, and half a second then moves the item by -1 in
// x.
TEST(WorldItem, SpeedFollowsTheHeadingThroughATurn)
{
    WorldItem item;
    ExpectVec(item.GetHeading(), 0.0f, 0.0f, -1.0f);
    item.SetSpeed(2.0f);
    ExpectVec(item.GetVelocity(), 0.0f, 0.0f, -2.0f);
    item.SetYaw(kHalfPi);
    ExpectVec(item.GetHeading(), -1.0f, 0.0f, 0.0f);
    ExpectVec(item.GetVelocity(), -2.0f, 0.0f, 0.0f);
    // False from Update means that the item is not finished and stays alive.
    EXPECT_FALSE(item.Update(0.5f));
    ExpectVec(item.GetPosition(), -1.0f, 0.0f, 0.0f);

    // A pitch turns the heading up or down the same way.
    item.SetYawPitchRoll(0.0f, kHalfPi, 0.0f);
    ExpectVec(item.GetHeading(), 0.0f, 1.0f, 0.0f);
    ExpectVec(item.GetVelocity(), 0.0f, 2.0f, 0.0f);
}

TEST(WorldItem, GravityPullsDownAndAirResistanceStopsAtRest)
{
    WorldItem falling;
    falling.SetGravity(10.0f);
    falling.Update(1.0f);
    ExpectVec(falling.GetVelocity(), 0.0f, -10.0f, 0.0f);
    // The velocity changes before the position within one update. After one second from rest the
    // item has already fallen 10; moving first would leave it at 0.
    ExpectVec(falling.GetPosition(), 0.0f, -10.0f, 0.0f);

    struct Case
    {
        float resistance;
        float start;
        float after;
    };
    // The loss matches the resistance times the squared speed of the axis: 0.01 * 10 * 10 = 1, so
    // 10 becomes 9. With resistance 1 the loss would be 100, which must stop the axis at 0 instead
    // of reversing it.
    const Case cases[] = {
        {0.01f, 10.0f, 9.0f}, {0.01f, -10.0f, -9.0f}, {1.0f, 10.0f, 0.0f}, {1.0f, -10.0f, 0.0f}};
    for (const Case& c : cases)
    {
        WorldItem item;
        item.SetAirResistance(c.resistance);
        item.SetVelocity(Vec3(c.start, 0.0f, c.start));
        item.Update(1.0f);
        EXPECT_NEAR(item.GetVelocity().x, c.after, 1e-5f) << c.resistance << " " << c.start;
        EXPECT_NEAR(item.GetVelocity().z, c.after, 1e-5f);
    }
}

// A duration of 0.05 at steps of 0.01 has five gaps and so needs six samples. GetTrailPosition
// takes an age in seconds: with x at 6 now, age 0.01 gives 5 and age 0.05 gives 1. Ages outside
// the trail are held at its ends.
TEST(WorldItem, TrailKeepsSamplesEveryHundredthOfASecond)
{
    WorldItem item;
    item.SetTrailDuration(0.05f);
    EXPECT_EQ(item.GetTrailSampleCount(), 6);
    item.SetVelocity(Vec3(100.0f, 0.0f, 0.0f));
    for (int i = 0; i < 6; ++i)
        item.Update(0.01f); // x = 1 .. 6; the first fills the ring with x = 1
    EXPECT_NEAR(item.GetTrailPosition(0.0f).x, 6.0f, 1e-4f);
    EXPECT_NEAR(item.GetTrailPosition(0.01f).x, 5.0f, 1e-4f);
    EXPECT_NEAR(item.GetTrailPosition(0.05f).x, 1.0f, 1e-4f);
    EXPECT_NEAR(item.GetTrailPosition(1.0f).x, 1.0f, 1e-4f); // the oldest
    EXPECT_NEAR(item.GetTrailPosition(-1.0f).x, 6.0f, 1e-4f);

    // A longer step fills the samples on the straight line.
    item.Update(0.03f); // x = 9
    EXPECT_NEAR(item.GetTrailPosition(0.0f).x, 9.0f, 1e-4f);
    EXPECT_NEAR(item.GetTrailPosition(0.01f).x, 8.0f, 1e-4f);
    EXPECT_NEAR(item.GetTrailPosition(0.02f).x, 7.0f, 1e-4f);
    EXPECT_NEAR(item.GetTrailPosition(0.03f).x, 6.0f, 1e-4f);

    WorldItem none;
    // A negative duration means no trail at all, and the trail position is then the current
    // position for whatever age is asked.
    none.SetTrailDuration(-1.0f);
    EXPECT_EQ(none.GetTrailSampleCount(), 0);
    none.SetPositionXYZ(3.0f, 0.0f, 0.0f);
    none.Update(0.1f);
    EXPECT_FLOAT_EQ(none.GetTrailPosition(0.5f).x, 3.0f);
}

// The age runs on even while no lifetime is set. After the first 100 seconds a lifetime of 101
// leaves one more: at 100.5 the item goes on, and at exactly 101 it is finished.
TEST(WorldItem, LifetimeZeroMeansNone)
{
    WorldItem item;
    item.SetLifetime(0.0f);
    EXPECT_FALSE(item.Update(100.0f));
    item.SetLifetime(101.0f);
    EXPECT_FALSE(item.Update(0.5f));
    EXPECT_TRUE(item.Update(0.5f));
}

TEST(WorldItem, MapBodyRoundTrips)
{
    WorldItem item;
    // These values have exact binary forms, so a difference after loading comes from the text and
    // not from the choice of numbers. The yaw lies below one full turn and is therefore kept
    // without wrapping.
    item.SetPositionYaw(Vec3(1.5f, -2.25f, 300.125f), 4.5f);
    MemoryStream out({}, true, true, false);
    out.OpenWrite();
    EXPECT_TRUE(item.Save(out));
    // The stream is closed before its data is read back, and closing has to succeed as well.
    EXPECT_TRUE(out.Close());

    WorldItem copy;
    MemoryStream in(out.Data());
    ASSERT_TRUE(copy.Load(in)) << out.Data();
    ExpectVec(copy.GetPosition(), 1.5f, -2.25f, 300.125f);
    EXPECT_FLOAT_EQ(copy.GetYaw(), 4.5f);

    // Both fields are required, and a position needs all three coordinates: the texts lack the
    // orientation, the position and the z value in turn.
    for (const char* text : {"Position = (1,2,3)", "Orientation = 1", "Position = (1,2) Orientation = 1"})
    {
        WorldItem bad;
        MemoryStream broken(text);
        EXPECT_FALSE(bad.Load(broken)) << text;
    }

    MemoryStream failing({}, true, false, false);
    failing.OpenWrite();
    // A failed write has to come back as false from Save instead of being swallowed.
    failing.failWrites = true;
    EXPECT_FALSE(item.Save(failing));
}

// The calls written with WorldItem:: bypass the probe's overrides and reach the base versions,
// which answer with zero or empty values when no visual is attached. The item also belongs to no
// world and has no engine.
TEST(WorldItem, NoVisualGivesNeutralAnswers)
{
    ProbeItem item;
    EXPECT_EQ(item.WorldItem::GetBoxCount(), 0);
    EXPECT_FALSE(item.IsDamageable());
    EXPECT_EQ(item.WorldItem::GetDamageValue(), 0);
    EXPECT_FALSE(item.IsVertical());
    EXPECT_FALSE(item.IsTrajectoryAligned());
    EXPECT_FLOAT_EQ(item.WorldItem::GetLocalBoundingSphere().radius, 0.0f);
    EXPECT_TRUE(item.WorldItem::GetLocalBoundingBox().IsEmpty());
    EXPECT_FALSE(item.IsRegistered());
    // Transparent drawing without a visual is the item's own drawing.
    item.RenderTransparent();
    EXPECT_EQ(item.renders, 1);
    // Damage far above what the item has leaves its health at 0, not below, and without a visual
    // the call does not report destruction.
    EXPECT_FALSE(item.WorldItem::ApplyDamage(500));
    EXPECT_EQ(item.GetHealth(), 0);
}

// ---- the world matrix

class WorldMatrixTest : public ::testing::Test
{
  protected:
    TestWorldEngine engine;
};

// The expected matrix is built factor by factor: camera world matrix, pre-transform, scale,
// side-scroll shrink, rotation, translation, post-transform. Matrix products depend on the order,
// so moving a factor changes the result. The rows then switch single conditions off to show when
// the shrink applies.
TEST_F(WorldMatrixTest, IsTheProductInItsFixedOrder)
{
    struct Case
    {
        const char* what;
        WorldDefType type;
        bool sideScroll;
        float rate;
        float z;
        float uniform; // 1: the per-axis scale
        bool shrinks;
    };
    const Case cases[] = {
        {"everything", WorldDefType::Mesh, true, 0.1f, 3.0f, 1.0f, true},
        {"uniform scale wins", WorldDefType::Mesh, true, 0.1f, 3.0f, 3.0f, true},
        {"rate of exactly 1", WorldDefType::Mesh, true, 1.0f, 3.0f, 1.0f, false},
        {"not side-scrolling", WorldDefType::Mesh, false, 0.1f, 3.0f, 1.0f, false},
        {"not beyond the start", WorldDefType::Mesh, true, 0.1f, 1.0f, 1.0f, false},
        {"fence", WorldDefType::Fence, true, 0.1f, 3.0f, 1.0f, false},
        {"bridge", WorldDefType::Bridge, true, 0.1f, 3.0f, 1.0f, false},
    };
    for (const Case& c : cases)
    {
        engine.sideScroll = c.sideScroll;
        engine.zScaleStart = 1.0f;
        engine.zScaleRate = c.rate;
        // The definition is declared before the item, so it is destroyed after it and the item's
        // pointer stays valid to the end of the round.
        WorldItemDef definition(c.type);
        definition.scale = 2.0f;
        WorldItem item;
        item.SetEngine(&engine);
        item.SetDefinition(&definition);
        const SharedMatrix pre = MakeTranslationMatrix(1.0f, 2.0f, 3.0f);
        SharedMatrix post;
        post.MultiplyBy(platform::MatrixRotationX(0.5f));
        item.SetPreTransform(pre);
        item.SetPostTransform(post);
        item.SetScaleXYZ(1.0f, 2.0f, 3.0f);
        // SetScale comes after SetScaleXYZ to show that a uniform scale other than 1 replaces the
        // three axis values. Times the definition's scale of 2 this gives 6 on all axes, against
        // (2, 4, 6) for the per-axis scale.
        if (c.uniform != 1.0f)
            item.SetScale(c.uniform);
        item.SetPositionYawPitchRoll(Vec3(4.0f, 5.0f, c.z), 0.3f, 0.2f, 0.1f);

        platform::Matrix expected = engine.camera.GetWorldMatrix().GetMatrix();
        expected = platform::MatrixMultiply(expected, pre.GetMatrix());
        expected =
            platform::MatrixMultiply(expected, c.uniform != 1.0f ? platform::MatrixScaling(6.0f, 6.0f, 6.0f)
                                                                 : platform::MatrixScaling(2.0f, 4.0f, 6.0f));
        if (c.shrinks)
        {
            // For z = 3, a start of 1 and a rate of 0.1 the factor is 1 - 2 * 0.1 = 0.8. A rate of
            // exactly 1 switches the shrink off, as do fences, bridges, a z that is not beyond the
            // start and a world that does not side-scroll.
            const float shrink = 1.0f - (c.z - 1.0f) * c.rate;
            expected = platform::MatrixMultiply(expected, platform::MatrixScaling(shrink, shrink, shrink));
        }
        expected = platform::MatrixMultiply(expected, platform::MatrixRotationYawPitchRoll(0.3f, 0.2f, 0.1f));
        expected = platform::MatrixMultiply(expected, platform::MatrixTranslation(4.0f, 5.0f, c.z));
        expected = platform::MatrixMultiply(expected, post.GetMatrix());
        // The trace names the row, since a failure inside ExpectMatrix reports only the helper's
        // own line.
        SCOPED_TRACE(c.what);
        ExpectMatrix(item.ComputeWorldMatrix().GetMatrix(), expected);
    }
}

// Without factors before the rotation the product is built from the rotation
// itself; every element equals the full product's.
TEST_F(WorldMatrixTest, RotationAndPlaceAloneEqualTheFullProduct)
{
    const float angles[][3] = {{0.0f, 0.0f, 0.0f}, {0.3f, 0.0f, 0.0f}, {0.0f, 1.2f, 0.0f},
                               {0.0f, 0.0f, 2.5f}, {0.3f, 0.2f, 0.1f}, {6.0f, 3.1f, 4.7f}};
    // The large z makes rounding visible: a shortcut that adds the translation in another way
    // could differ in its last bits.
    const Vec3 places[] = {Vec3(0.0f, 0.0f, 0.0f), Vec3(4.0f, -5.0f, 1e6f)};
    for (const auto& a : angles)
    {
        for (const Vec3& place : places)
        {
            WorldItem item;
            item.SetEngine(&engine);
            item.SetPositionYawPitchRoll(place, a[0], a[1], a[2]);
            platform::Matrix expected = engine.camera.GetWorldMatrix().GetMatrix();
            // The angles are read back from the item, so both sides start from the same floats
            // after wrapping. That matters because the elements are compared for equality, without
            // a tolerance.
            expected = platform::MatrixMultiply(
                expected, platform::MatrixRotationYawPitchRoll(item.GetYaw(), item.GetPitch(), item.GetRoll()));
            expected = platform::MatrixMultiply(expected, platform::MatrixTranslation(place.x, place.y, place.z));
            const platform::Matrix& got = item.ComputeWorldMatrix().GetMatrix();
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c)
                    EXPECT_EQ(got.m[r][c], expected.m[r][c])
                        << r << "," << c << " at " << a[0] << " " << a[1] << " " << a[2];
        }
    }
}

// The matrix is cached. Changing the engine's side-scroll settings leaves the old result in place
// until a setter of the item marks it stale; code that changes such settings cannot expect a new
// matrix from items that stay still.
TEST_F(WorldMatrixTest, IsKeptUntilASetterChangesIt)
{
    WorldItem item;
    item.SetEngine(&engine);
    item.SetPositionXYZ(1.0f, 0.0f, 1.0f);
    EXPECT_FLOAT_EQ(item.ComputeWorldMatrix().GetMatrix().m[0][0], 1.0f);
    // Settings read while computing do not invalidate it by themselves.
    engine.sideScroll = true;
    engine.zScaleRate = 0.5f;
    EXPECT_FLOAT_EQ(item.ComputeWorldMatrix().GetMatrix().m[0][0], 1.0f);
    item.SetPositionXYZ(2.0f, 0.0f, 1.0f);
    // Now the new settings count: at z = 1 the shrink is 1 - 1 * 0.5 = 0.5. The x translation
    // below stays 2 because it is applied after the scale.
    EXPECT_FLOAT_EQ(item.ComputeWorldMatrix().GetMatrix().m[0][0], 0.5f);
    EXPECT_FLOAT_EQ(item.ComputeWorldMatrix().GetMatrix().m[3][0], 2.0f);
    // An identity pre-transform is no pre-transform.
    item.SetPreTransform(SharedMatrix());
    EXPECT_FLOAT_EQ(item.ComputeWorldMatrix().GetMatrix().m[3][0], 2.0f);
}

// ---- the visual and health (items in a World)

class WorldItemVisualTest : public WorldFixture
{
  protected:
    void SetUp() override
    {
        WorldFixture::SetUp();
        plainDef = Define(WorldDefType::Mesh, "Plain", "WorldItem");
        meshDef = Define(WorldDefType::Mesh, "Look");
        owner = world->CreateItemFromDefinition(plainDef);
        ASSERT_NE(owner, nullptr);
    }
    void TearDown() override
    {
        // The owner lets go of its visual before the visual goes.
        world->RemoveItem(owner);
        visual.reset();
        other.reset();
        WorldFixture::TearDown();
    }
    // The slot decides which pointer owns the probe. A second visual needs the other slot, because
    // refilling the first would destroy a probe that the owner still points to.
    ProbeItem* Attach(std::unique_ptr<ProbeItem>& slot)
    {
        slot = std::make_unique<ProbeItem>();
        EXPECT_TRUE(owner->AttachVisual(slot.get(), meshDef));
        return slot.get();
    }

    WorldItemDef* plainDef = nullptr;
    WorldItemDef* meshDef = nullptr;
    WorldItem* owner = nullptr;
    std::unique_ptr<ProbeItem> visual;
    std::unique_ptr<ProbeItem> other;
};

TEST_F(WorldItemVisualTest, AttachingMirrorsFlagsAndPlacement)
{
    owner->SetPositionYaw(Vec3(1.0f, 2.0f, 3.0f), 0.5f);
    owner->SetVelocity(Vec3(0.0f, 4.0f, 0.0f));
    // The probe copies this switch when it is constructed, so it has to be on before Attach.
    // OnCreated then sets the rendering flag, and the owner takes the flag over.
    ProbeItem::RenderFromStart() = true;
    ProbeItem* look = Attach(visual);
    ProbeItem::RenderFromStart() = false;
    EXPECT_TRUE(look->IsAttached());
    EXPECT_TRUE(look->attachedAsVisual);
    EXPECT_EQ(look->GetDefinition(), meshDef);
    EXPECT_EQ(look->created, 1);
    ExpectVec(look->GetPosition(), 1.0f, 2.0f, 3.0f);
    EXPECT_FLOAT_EQ(look->GetYaw(), 0.5f);
    ExpectVec(look->GetVelocity(), 0.0f, 4.0f, 0.0f);
    EXPECT_TRUE(owner->IsRendering());
    // The owner stands in the rendering list for its visual; the visual itself is in no list of
    // the world.
    EXPECT_EQ(List(4), std::vector<WorldItem*>{owner});

    // The visual follows later moves.
    owner->SetPositionXYZ(7.0f, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(look->GetPosition().x, 7.0f);
    owner->SetScaleXYZ(1.0f, 2.0f, 1.0f);
    world->Render();
    // The world draws the owner, and the owner passes the drawing on to the visual once.
    EXPECT_EQ(look->renders, 1);

    // A new visual clears the old one's mark; none drops the flags.
    ProbeItem* next = Attach(other);
    EXPECT_FALSE(look->attachedAsVisual);
    EXPECT_TRUE(next->attachedAsVisual);
    // The second probe was made with the switch off. The owner follows its new visual, loses the
    // flag and leaves list 4.
    EXPECT_FALSE(owner->IsRendering());
    EXPECT_TRUE(List(4).empty());
    ExpectListsConsistent();
}

// Clearing resets the definition-set state of both owner and visual and drops the trail, but
// GetDefinition still returns the old pointer. Code must therefore ask IsDefinitionSet, not
// compare the pointer with null. A second clear is allowed and changes nothing.
TEST_F(WorldItemVisualTest, ClearingDetachesTheVisualAndKeepsTheDefinition)
{
    ProbeItem* look = Attach(visual);
    owner->SetTrailDuration(0.1f);
    owner->ClearDefinition();
    EXPECT_EQ(owner->GetVisual(), nullptr);
    EXPECT_FALSE(look->IsDefinitionSet());
    EXPECT_FALSE(owner->IsDefinitionSet());
    EXPECT_EQ(owner->GetDefinition(), plainDef);
    EXPECT_EQ(owner->GetTrailSampleCount(), 0);
    owner->ClearDefinition();
    EXPECT_EQ(owner->GetVisual(), nullptr);
}

TEST_F(WorldItemVisualTest, LifetimeEndsBeforeTheVisualUpdates)
{
    ProbeItem* look = Attach(visual);
    owner->SetLifetime(1.0f);
    EXPECT_FALSE(owner->Update(0.5f));
    EXPECT_TRUE(owner->Update(0.5f));
    // The second update reaches the lifetime of 1 and returns before the visual's turn, so the
    // visual has seen only the first 0.5.
    EXPECT_EQ(look->updates, std::vector<float>{0.5f});
}

// The visual cannot be given a health value directly; it receives damage of 101 - 30 = 71 instead.
// Later damage of 40 takes the owner from 30 to 0, not to -10.
TEST_F(WorldItemVisualTest, SetHealthPassesTheDifferenceFromOneHundredAndOne)
{
    ProbeItem* look = Attach(visual);
    look->damageValue = 12;
    owner->SetHealth(30);
    EXPECT_EQ(owner->GetHealth(), 30);
    EXPECT_EQ(look->damageTaken, std::vector<int>{71});
    EXPECT_EQ(owner->GetDamageValue(), 12);
    // The visual's answer is the owner's.
    look->destroyedByDamage = true;
    EXPECT_TRUE(owner->ApplyDamage(40));
    EXPECT_EQ(owner->GetHealth(), 0);
}

// The item is added to both lists at the same depth. List 0 is unsorted and gets key 0, while list
// 1 is sorted and gets the depth. Since the depth lies strictly between 0 and 1, the two keys
// cannot be confused.
TEST_F(WorldItemVisualTest, DrawListsTakeTheDepthOnlyWhenSorted)
{
    Graphics& graphics = null.G();
    ASSERT_TRUE(graphics.BeginDrawLists(2));
    graphics.SetDrawListSorted(1, true);
    engine.camera = Camera(graphics, Vec3(0.0f, 0.0f, -10.0f), Vec3(0.0f, 0.0f, 0.0f));
    WorldItem* item = world->CreateItemFromDefinition(plainDef);
    item->SetGraphics(&graphics);
    item->SetFirstDrawList(0);
    item->SetDrawList(1);
    item->SetPositionXYZ(0.0f, 0.0f, 5.0f);
    item->AddToDrawList();
    item->EndDrawItem();
    item->AddToSecondDrawList();
    item->EndDrawItem();
    const float depth = item->GetScreenDepth();
    EXPECT_GT(depth, 0.0f);
    EXPECT_LT(depth, 1.0f);
    ASSERT_EQ(graphics.GetDrawListAt(0).used, 1);
    ASSERT_EQ(graphics.GetDrawListAt(1).used, 1);
    EXPECT_EQ(graphics.GetDrawListAt(0).items[0].key, 0.0f);
    EXPECT_FLOAT_EQ(graphics.GetDrawListAt(1).items[0].key, depth);
    // A move makes the depth stale.
    item->SetPositionXYZ(0.0f, 0.0f, 50.0f);
    // The camera stands at z = -10 and looks along +z, so the move from 5 to 50 takes the item
    // from 15 to 60 units away and its depth must grow.
    EXPECT_GT(item->GetScreenDepth(), depth);
    graphics.StopRecording();
}

// The item notices a changed camera in its own Update, even one of 0 seconds, and calls
// OnCameraChanged once per change however many updates follow. Recomputing the frustum counts as a
// change although the camera has not moved.
TEST_F(WorldItemVisualTest, ACameraChangeReachesTheItemOnce)
{
    ProbeItem item;
    item.SetEngine(&engine);
    item.Update(0.0f);
    EXPECT_EQ(item.cameraChanges, 0);
    engine.camera = Camera(null.G(), Vec3(0.0f, 0.0f, -10.0f), Vec3(0.0f, 0.0f, 0.0f));
    item.Update(0.0f);
    item.Update(0.1f);
    EXPECT_EQ(item.cameraChanges, 1);
    engine.camera.UpdateFrustum();
    item.Update(0.1f);
    EXPECT_EQ(item.cameraChanges, 2);
}

// While the item draws, its world matrix is the one set on the device, x = 5. Afterwards its own
// place, x = 1, is back. The hook takes the value during Render, since it could not be seen once
// the call has returned.
TEST_F(WorldItemVisualTest, DrawingWithTheDeviceTransformBorrowsItOnce)
{
    Graphics& graphics = null.G();
    graphics.SetWorldTransform(MakeTranslationMatrix(5.0f, 0.0f, 0.0f));
    ProbeItem item;
    item.SetGraphics(&graphics);
    item.SetPositionXYZ(1.0f, 0.0f, 0.0f);
    float seen = 0.0f;
    item.onRender = [&seen](ProbeItem& self) { seen = self.ComputeWorldMatrix().GetMatrix().m[3][0]; };
    item.RenderWithDeviceTransform();
    EXPECT_FLOAT_EQ(seen, 5.0f);
    EXPECT_FLOAT_EQ(item.ComputeWorldMatrix().GetMatrix().m[3][0], 1.0f);
}

} // namespace

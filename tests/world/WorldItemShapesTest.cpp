// World-space shapes and their overlap tests, spawning particles and emitter
// bursts relative to an item, the spring approach and the pick quad.

#include "WorldItemTestUtil.h"
#include "world/EmitterDef.h"

#include <cmath>

namespace
{
using namespace world_test;

constexpr float kPi = 3.14159265f;

// The tolerance is absolute and applies per component. It absorbs what float trigonometry leaves
// over: the sine of kPi is about -9e-8 here, so a turned coordinate is not exactly 0.
void ExpectVec(const Vec3& actual, float x, float y, float z, float tolerance = 1e-4f)
{
    EXPECT_NEAR(actual.x, x, tolerance);
    EXPECT_NEAR(actual.y, y, tolerance);
    EXPECT_NEAR(actual.z, z, tolerance);
}

// Both definitions make ProbeItem objects, so a test can read what was recorded on a spawned
// particle as well as on the spawner. The spawner already exists when a test starts, which is why
// tests compare item counts with a number taken beforehand instead of with fixed totals.
class WorldItemShapesTest : public WorldFixture
{
  protected:
    // The base set-up comes first because Define and Probe work on the world it creates.
    void SetUp() override
    {
        WorldFixture::SetUp();
        crate = Define(WorldDefType::Mesh, "Crate");
        spark = Define(WorldDefType::Particle, "Spark");
        spawner = Probe(crate);
    }
    // The newest item of the world: what the last spawn made.
    ProbeItem* Newest() const { return dynamic_cast<ProbeItem*>(world->GetFirstItem(0)); }
    // The definition is handed to the world while it still has no entries; the returned pointer is
    // used afterwards to fill it with AddEntry. The name is what the by-name spawn calls look up.
    EmitterDef* Emitter(const char* name, int count = 1)
    {
        EmitterDef* emitter = new EmitterDef();
        emitter->name = name;
        emitter->count = count;
        world->AddDefinition(WorldDefType::Emitter, emitter);
        return emitter;
    }
    // The particle is stored as a name and not looked up here, so an entry may name a particle
    // that does not exist. Start and offset stay separate because a spawner's yaw turns the start
    // but leaves the offset alone.
    static void AddEntry(EmitterDef& emitter, const char* particle, const Vec3& start, const Vec3& offset,
                         float delay)
    {
        EmitterParticleDef* entry = emitter.particles.AddNew();
        entry->particleName = particle;
        entry->startPosition = start;
        entry->startOffset = offset;
        entry->delay = delay;
    }

    WorldItemDef* crate = nullptr;
    WorldItemDef* spark = nullptr;
    ProbeItem* spawner = nullptr;
};

// The spawner stays at the origin with radius 1 and the other sphere has radius 1.5, so the limit
// is a distance of 2.5. Exactly 2.5 still counts as overlapping, 2.51 does not, and the answer
// must not depend on the argument order.
TEST_F(WorldItemShapesTest, TouchingSpheresOverlap)
{
    ProbeItem* other = Probe(crate);
    spawner->SetShape(1.0f, 0.5f);
    other->SetShape(1.5f, 0.5f);
    struct Case
    {
        float x;
        bool overlaps;
    };
    for (const Case& c : {Case{2.5f, true}, Case{2.4f, true}, Case{2.51f, false}, Case{-2.5f, true}})
    {
        other->SetPositionXYZ(c.x, 0.0f, 0.0f);
        EXPECT_EQ(WorldItem::SpheresOverlap(*spawner, *other), c.overlaps) << c.x;
        EXPECT_EQ(WorldItem::SpheresOverlap(*other, *spawner), c.overlaps) << c.x;
    }
    // The radius is not scaled with the item; the centre moves with it.
    other->SetScale(4.0f);
    other->SetPositionXYZ(3.0f, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(other->GetBoundingSphere().radius, 1.5f);
    ExpectVec(other->GetBoundingSphere().centre, 3.0f, 0.0f, 0.0f);
    // At distance 3 the unscaled radii reach 1 + 1.5 = 2.5 and miss. A radius scaled by 4 would be
    // 6 and would overlap, so this fails if scaling ever reaches the sphere.
    EXPECT_FALSE(WorldItem::SpheresOverlap(*spawner, *other));
}

TEST_F(WorldItemShapesTest, BoxesFollowTheItemAndRefusalsNeverCollide)
{
    ProbeItem* other = Probe(crate);
    // Radius 10 keeps the spheres overlapping throughout, so the boxes alone decide. With half
    // size 0.5 on both sides the cubes part at a distance of 1: 0.9 overlaps, 1.1 does not.
    spawner->SetShape(10.0f, 0.5f);
    other->SetShape(10.0f, 0.5f);
    other->SetPositionXYZ(0.9f, 0.0f, 0.0f);
    EXPECT_EQ(spawner->UpdateBoxes(), 1);
    ExpectVec(other->GetWorldBox(0).centre, 0.9f, 0.0f, 0.0f);
    EXPECT_TRUE(WorldItem::BoxesOverlap(*spawner, *other));
    other->SetPositionXYZ(1.1f, 0.0f, 0.0f);
    EXPECT_TRUE(WorldItem::SpheresOverlap(*spawner, *other));
    EXPECT_FALSE(WorldItem::BoxesOverlap(*spawner, *other));
    EXPECT_FALSE(spawner->BoxesIntersect(other->GetWorldBox(0)));

    other->SetPositionXYZ(0.5f, 0.0f, 0.0f);
    // At distance 0.5 the boxes do overlap, so a false result can come only from the refusal. One
    // refusing side is enough in either argument order, and the flag is set back so that the
    // second round tests the other item by itself.
    for (ProbeItem* refusing : {spawner, other})
    {
        refusing->collides = false;
        EXPECT_FALSE(WorldItem::BoxesOverlap(*spawner, *other));
        EXPECT_FALSE(WorldItem::BoxesOverlap(*other, *spawner));
        refusing->collides = true;
    }
    EXPECT_TRUE(WorldItem::BoxesOverlap(*other, *spawner));

    // Fewer boxes later leave the array as long as it was.
    other->boxes.clear();
    // Clearing the probe's public vector does not tell the item anything, so the transform is
    // invalidated by hand, as SetShape does, before the boxes are counted again.
    other->InvalidateTransform();
    EXPECT_EQ(other->UpdateBoxes(), 0);
    EXPECT_FALSE(WorldItem::BoxesOverlap(*spawner, *other));
}

// The yaw of pi turns the start (0, 0, 1) into (0, 0, -1), while the offset (1, 0, 0) is added as
// it stands: (10 + 1, 2 + 0, 5 - 1) = (11, 2, 4).
TEST_F(WorldItemShapesTest, TheStartPositionTurnsWithTheSpawnerAndTheOffsetDoesNot)
{
    spawner->SetPositionYaw(Vec3(10.0f, 2.0f, 5.0f), kPi);
    const int before = world->GetItemCount();
    WorldItem* made =
        spawner->SpawnEffect(String("Spark"), Vec3(0.0f, 0.0f, 1.0f), Vec3(1.0f, 0.0f, 0.0f), 0.25f);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made, Newest());
    EXPECT_EQ(world->GetItemCount(), before + 1);
    ExpectVec(made->GetPosition(), 11.0f, 2.0f, 4.0f);
    EXPECT_FLOAT_EQ(Newest()->delay, 0.25f);
    EXPECT_EQ(made->GetSpawner(), spawner->GetHandle());

    // An unknown name and a null definition both answer null, so callers have to check the result
    // before using it.
    EXPECT_EQ(spawner->SpawnEffect(String("Nothing"), Vec3(0, 0, 0), Vec3(0, 0, 0), 0.0f), nullptr);
    EXPECT_EQ(spawner->SpawnEffectAt(nullptr, Vec3(0, 0, 0), Vec3(0, 0, 0), 0.0f), nullptr);
}

// The labels give the meaning of the four motion values: alignment (2 object, 1 camera, 0 world),
// whether the speed is steady, the speed, and whether the directions are zero. Object alignment
// takes over the spawner's velocity in all its rows, with or without a speed of its own. For the
// first row that is 3 along -x plus (0, 1, 0), giving (-3, 1, 0). Camera alignment ignores the
// spawner: 3 along -z.
TEST_F(WorldItemShapesTest, SpawnedVelocityFollowsTheAlignmentAndTheSpeedTracks)
{
    struct Case
    {
        const char* what;
        SpawnMotion motion;
        Vec3 velocity;
    };
    // The spawner faces -x (yaw pi/2) and moves at (0, 1, 0); a turned
    // particle faces the same way, an unturned one faces -z.
    const Case cases[] = {
        {"object aligned, steady speed", {2, true, 3.0f, true}, Vec3(-3.0f, 1.0f, 0.0f)},
        {"object aligned, speed not steady", {2, false, 3.0f, true}, Vec3(0.0f, 1.0f, 0.0f)},
        {"object aligned, speed directions", {2, true, 3.0f, false}, Vec3(0.0f, 1.0f, 0.0f)},
        {"object aligned, speed 0", {2, true, 0.0f, true}, Vec3(0.0f, 1.0f, 0.0f)},
        {"camera aligned, steady speed", {1, true, 3.0f, true}, Vec3(0.0f, 0.0f, -3.0f)},
        {"world aligned, speed directions", {0, true, 3.0f, false}, Vec3(0.0f, 0.0f, 0.0f)},
        {"world aligned, not steady", {0, false, 3.0f, true}, Vec3(0.0f, 0.0f, 0.0f)},
    };
    spawner->SetYaw(kPi / 2.0f);
    spawner->SetVelocity(Vec3(0.0f, 1.0f, 0.0f));
    for (const Case& c : cases)
    {
        // The motion is shared by all probes and read through GetSpawnMotion, so it has to be in
        // place before the spawn call.
        ProbeSpawnMotion() = c.motion;
        WorldItem* made = spawner->SpawnEffectAt(spark, Vec3(0, 0, 0), Vec3(0, 0, 0), 0.0f);
        ASSERT_NE(made, nullptr) << c.what;
        ExpectVec(made->GetVelocity(), c.velocity.x, c.velocity.y, c.velocity.z);
        // Alignment 2 is the case that takes the spawner's yaw; the others keep 0.
        EXPECT_FLOAT_EQ(made->GetYaw(), c.motion.alignment == 2 ? kPi / 2.0f : 0.0f) << c.what;
    }
}

TEST_F(WorldItemShapesTest, ASpawnFinishedAtOnceIsRemoved)
{
    const int before = world->GetItemCount();
    ProbeItem::RenderFromStart() = true; // a drawn particle leaves list 4 too
    // Finished at its first update after insertion: the spawn's own.
    ItemFactory::Register(String("Fleeting"),
                          []() -> WorldItem*
                          {
                              ProbeItem* probe = new ProbeItem();
                              // The probe ends once its update count exceeds finishAfter: the
                              // first update passes because 1 > 1 is false, the second one
                              // finishes because 2 > 1.
                              probe->finishAfter = 1;
                              return probe;
                          });
    // The class name sends creation through the factory function registered above instead of the
    // plain probe.
    Define(WorldDefType::Particle, "Flash", "Fleeting");
    // A particle that is finished within the spawn call is gone when the call returns, so the
    // caller gets null and not a pointer to a removed item.
    EXPECT_EQ(spawner->SpawnEffect(String("Flash"), Vec3(0, 0, 0), Vec3(0, 0, 0), 0.0f), nullptr);
    EXPECT_EQ(spawner->SpawnParticleAt(String("Flash"), Vec3(0, 0, 0), 0.0f, 0.0f, 0.0f, 0.0f), nullptr);
    // The switch is a static that the fixture's SetUp does not reset. Left on, it would make
    // probes of later tests start in the rendering list.
    ProbeItem::RenderFromStart() = false;
    EXPECT_EQ(world->GetItemCount(), before);
    EXPECT_TRUE(List(4).empty());
    ExpectListsConsistent();
}

// The spawner's yaw of pi would turn (1, 2, 3) into (-1, 2, -3); the position has to arrive
// unchanged. The particle's yaw comes from the argument: pi/2 faces -x, so speed 2 gives (-2, 0,
// 0). No spawner is recorded, unlike with SpawnEffect.
TEST_F(WorldItemShapesTest, SpawnParticleAtPlacesWithoutTurningTheStartPosition)
{
    spawner->SetYaw(kPi);
    ProbeSpawnMotion() = SpawnMotion{2, true, 2.0f, false};
    WorldItem* turned =
        spawner->SpawnParticleAt(String("Spark"), Vec3(1.0f, 2.0f, 3.0f), 0.5f, kPi / 2.0f, 0.0f, 0.0f);
    ASSERT_NE(turned, nullptr);
    ExpectVec(turned->GetPosition(), 1.0f, 2.0f, 3.0f);
    EXPECT_FLOAT_EQ(Newest()->delay, 0.5f);
    EXPECT_FLOAT_EQ(turned->GetYaw(), kPi / 2.0f);
    // The speed needs no zero directions here.
    ExpectVec(turned->GetVelocity(), -2.0f, 0.0f, 0.0f);
    EXPECT_EQ(turned->GetSpawner(), kNoItem);

    ProbeSpawnMotion() = SpawnMotion{0, true, 2.0f, true};
    WorldItem* plain = spawner->SpawnParticleAt(String("Spark"), Vec3(0, 0, 0), 0.0f, kPi / 2.0f, 0.0f, 0.0f);
    ASSERT_NE(plain, nullptr);
    // World alignment drops the yaw argument as well, so the particle faces -z and its speed of 2
    // becomes (0, 0, -2).
    EXPECT_FLOAT_EQ(plain->GetYaw(), 0.0f);
    ExpectVec(plain->GetVelocity(), 0.0f, 0.0f, -2.0f);
    EXPECT_EQ(spawner->SpawnParticleAt(String("Nothing"), Vec3(0, 0, 0), 0.0f, 0.0f, 0.0f, 0.0f), nullptr);
}

TEST_F(WorldItemShapesTest, EmitterBurstsSpawnEveryEntry)
{
    EmitterDef* burst = Emitter("Burst", 2);
    AddEntry(*burst, "Spark", Vec3(0.0f, 0.0f, 1.0f), Vec3(1.0f, 0.0f, 0.0f), 0.1f);
    AddEntry(*burst, "Spark", Vec3(0.0f, 1.0f, 0.0f), Vec3(0.0f, 0.0f, 0.0f), 0.2f);
    // No definition has this name, so the entry is skipped and a burst of three entries adds two
    // items.
    AddEntry(*burst, "Unknown", Vec3(0.0f, 0.0f, 0.0f), Vec3(0.0f, 0.0f, 0.0f), 0.3f);
    spawner->SetPositionYaw(Vec3(10.0f, 0.0f, 0.0f), kPi);

    // Shifts add to both the turning start position and the offset.
    int before = world->GetItemCount();
    // The first entry starts at (0, 0, 1) + (0, 0, 1) = (0, 0, 2), turned to (0, 0, -2). Its
    // offset is (1, 0, 0) + (0, 5, 0), and from x = 10 that ends at (11, 5, -2). The second entry
    // works out as (0, 1, -1) + (0, 5, 0) + (10, 0, 0) = (10, 6, -1).
    spawner->SpawnEmitterShifted(burst, Vec3(0.0f, 0.0f, 1.0f), Vec3(0.0f, 5.0f, 0.0f));
    ASSERT_EQ(world->GetItemCount(), before + 2);
    // New items go to the head of list 0, so the later entry is met first.
    WorldItem* second = world->GetFirstItem(0);
    WorldItem* first = second->GetNext(0);
    ExpectVec(first->GetPosition(), 11.0f, 5.0f, -2.0f);
    ExpectVec(second->GetPosition(), 10.0f, 6.0f, -1.0f);
    EXPECT_FLOAT_EQ(static_cast<ProbeItem*>(second)->delay, 0.2f);

    // At a world position: nothing turns.
    before = world->GetItemCount();
    spawner->SpawnEmitterAtPosition(burst, Vec3(0.0f, 0.0f, 20.0f), 0.0f, 0.0f, 0.0f);
    ASSERT_EQ(world->GetItemCount(), before + 2);
    // The spawner still has yaw pi, but start, offset and position are simply added: (0, 0, 1) +
    // (1, 0, 0) + (0, 0, 20) = (1, 0, 21).
    ExpectVec(world->GetFirstItem(0)->GetNext(0)->GetPosition(), 1.0f, 0.0f, 21.0f);
    spawner->SpawnEmitterAt(String("Burst"), Vec3(0.0f, 0.0f, 0.0f), 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(world->GetItemCount(), before + 4);

    before = world->GetItemCount();
    // The result counts the entries, including the unknown one, so it is 3 although two items
    // appear.
    EXPECT_EQ(spawner->SpawnEmitter(burst), 3);
    EXPECT_EQ(world->GetItemCount(), before + 2);
    // The answer differs between the two emitters: Burst, with count 2, gives false and Once, with
    // count 1, gives true. An unknown name gives false too.
    EXPECT_FALSE(spawner->SpawnEmitterOnce(burst));
    EXPECT_FALSE(spawner->SpawnEmitterOnceByName(String("Burst")));
    EmitterDef* once = Emitter("Once", 1);
    AddEntry(*once, "Spark", Vec3(0, 0, 0), Vec3(0, 0, 0), 0.0f);
    EXPECT_TRUE(spawner->SpawnEmitterOnceByName(String("Once")));
    EXPECT_FALSE(spawner->SpawnEmitterOnceByName(String("Nothing")));
    WorldItem* lone = spawner->SpawnFirstEmitterParticle(String("Burst"));
    ASSERT_NE(lone, nullptr);
    EXPECT_EQ(lone->GetSpawner(), kNoItem);
    EXPECT_EQ(spawner->SpawnFirstEmitterParticle(String("Nothing")), nullptr);
}

TEST_F(WorldItemShapesTest, SpawnParticleStandsAtTheItem)
{
    spawner->SetPositionXYZ(4.0f, 5.0f, 6.0f);
    WorldItem* made = spawner->SpawnParticle(String("Spark"));
    ASSERT_NE(made, nullptr);
    ExpectVec(made->GetPosition(), 4.0f, 5.0f, 6.0f);
    // Crate exists, but as a mesh definition; SpawnParticle does not find it among the particles.
    EXPECT_EQ(spawner->SpawnParticle(String("Crate")), nullptr);
}

TEST_F(WorldItemShapesTest, TheMeshTestGetsTheRayInTheItemsSpace)
{
    // The holder is a plain WorldItem, so its own HitTest runs and passes the mesh question on to
    // the attached probe, which records the ray.
    WorldItem* holder = world->CreateItemFromDefinition(Define(WorldDefType::Mesh, "Holder", "WorldItem"));
    ASSERT_NE(holder, nullptr);
    ProbeItem look;
    look.meshHit = true;
    ASSERT_TRUE(holder->AttachVisual(&look, crate));
    holder->SetPositionYaw(Vec3(10.0f, 0.0f, 0.0f), kPi / 2.0f);
    // Far from the pick quad, so the mesh decides.
    const Ray ray(Vec3(10.0f, 0.0f, 20.0f), Vec3(10.0f, 0.0f, 30.0f));
    float distance = 0.0f;
    // Starting from true shows that a mesh hit clears the ring flag.
    bool ring = true;
    EXPECT_TRUE(holder->HitTest(ray, distance, ring));
    EXPECT_FALSE(ring);
    // The distance is the fixed 1 that the probe reports, handed through unchanged.
    EXPECT_FLOAT_EQ(distance, 1.0f);
    ASSERT_EQ(look.meshRays.size(), 1u);
    // Yaw pi/2 turns the item's -x to the world's +z: item space sees the
    // ray along -x from x = -20.
    ExpectVec(look.meshRays[0].origin, -20.0f, 0.0f, 0.0f);
    ExpectVec(look.meshRays[0].direction, -1.0f, 0.0f, 0.0f);
    // The visual is a local variable and dies at the end of the test, before the world does. The
    // holder has to go first so that it does not keep a pointer to it.
    world->RemoveItem(holder);
}

// With gain 1 the acceleration is the remaining way, limited to maxAccel. In the first row 10 is
// cut to 5, so velocity and value both become 5; in the second 10 stays below 20 and the target is
// reached in one step, still reported as moving. A dt or a maxAccel of 0 changes nothing, not even
// a velocity of 3, and reports no movement.
TEST(SpringApproach, StepsTowardTheTarget)
{
    struct Case
    {
        float value, target, velocity, dt, gain, maxAccel;
        float valueAfter, velocityAfter;
        bool moving;
    };
    const Case cases[] = {
        {0.0f, 10.0f, 0.0f, 1.0f, 1.0f, 5.0f, 5.0f, 5.0f, true},
        {0.0f, 10.0f, 0.0f, 1.0f, 1.0f, 20.0f, 10.0f, 10.0f, true},
        {0.0f, -10.0f, 0.0f, 1.0f, 1.0f, 5.0f, -5.0f, -5.0f, true},
        {0.0f, 10.0f, 0.0f, 0.0f, 1.0f, 5.0f, 0.0f, 0.0f, false},
        {0.0f, 10.0f, 3.0f, 1.0f, 1.0f, 0.0f, 0.0f, 3.0f, false},
        // A velocity below 0.000001 stops at the target.
        {0.0f, 1e-7f, 0.0f, 1.0f, 1.0f, 5.0f, 1e-7f, 0.0f, false},
    };
    for (const Case& c : cases)
    {
        float value = c.value, velocity = c.velocity;
        EXPECT_EQ(SpringApproach(value, c.target, velocity, c.dt, c.gain, c.maxAccel), c.moving) << c.target;
        EXPECT_FLOAT_EQ(value, c.valueAfter) << c.target << " " << c.maxAccel;
        EXPECT_FLOAT_EQ(velocity, c.velocityAfter) << c.target << " " << c.maxAccel;
    }
    Vec3 value(0.0f, 5.0f, 0.0f), velocity(0.0f, 0.0f, 0.0f);
    // The axes are limited separately: x and z both move the full 5, where a limit on the vector's
    // length would allow about 3.5 each. The y axis is already at its target, yet the result is
    // true because other axes move.
    EXPECT_TRUE(SpringApproach(value, Vec3(10.0f, 5.0f, -10.0f), velocity, 1.0f, 1.0f, 5.0f));
    ExpectVec(value, 5.0f, 5.0f, -5.0f);
}

// Unselected, the quad hits at distance 1 and misses at 2. Selected, it reaches past 3.4 but not
// to 3.6. The ring is reported only when the item is selected and also has a pick ring; without
// one, the hit at 2 counts as the item itself.
TEST(WorldItemPick, TheQuadHitsNearTheCentreAndTheRingWhenSelected)
{
    struct Case
    {
        float x;
        bool selected;
        bool pickRing;
        bool hits;
        bool ring;
    };
    const Case cases[] = {
        {1.0f, false, true, true, false},   {2.0f, false, true, false, false},
        {2.0f, true, true, true, true},     {2.0f, true, false, true, false},
        {3.4f, true, true, true, true},     {3.6f, true, true, false, false},
        {-1.0f, false, false, true, false},
    };
    for (const Case& c : cases)
    {
        ProbeItem item;
        item.pickRing = c.pickRing;
        item.SetPositionXYZ(0.0f, 1.0f, 0.0f);
        // The ray starts at y = 11 and the item lies at y = 1, hence the distance of 10 for the
        // hits.
        const Ray down(Vec3(c.x, 11.0f, 0.0f), Vec3(c.x, -11.0f, 0.0f));
        float distance = -1.0f;
        bool ring = true;
        EXPECT_EQ(item.HitTestQuad(down, c.selected, distance, ring), c.hits) << c.x;
        if (c.hits)
        {
            EXPECT_NEAR(distance, 10.0f, 1e-4f);
            EXPECT_EQ(ring, c.ring) << c.x;
        }
    }
    // Away from the ray's direction: no hit behind the origin.
    ProbeItem item;
    float distance = 0.0f;
    bool ring = false;
    EXPECT_FALSE(
        item.HitTestQuad(Ray(Vec3(0.0f, 5.0f, 0.0f), Vec3(0.0f, 10.0f, 0.0f)), false, distance, ring));
}

} // namespace

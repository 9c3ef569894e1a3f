/*
 * Answers where an item is in the world, what it touches, what a ray hits and what it spawns.
 * World spheres and boxes are cached: a dirty flag makes the next getter rebuild them from the
 * local shapes and the world matrix. Spawning goes from a name to a definition, then creates and
 * places the item, gives it a start motion and runs one zero-second update, which may already end
 * it. Picking tries the World's pick mesh, then a flat square around the position, then the
 * visual's mesh. The spring functions stand apart and touch no item.
 */
#include "world/WorldItem.h"

#include "common/directx/Camera.h"
#include "common/directx/MeshFile.h"
#include "platform/d3dx/Math.h"
#include "world/EmitterDef.h"
#include "world/World.h"
#include "world/WorldItemDef.h"

#include <cmath>

namespace
{

// Half the edge of the flat pick square, and also the outer reach of a selected item's ring.
constexpr float kQuadHalfSize = 3.5f;
// Hits nearer than this to the position count whether or not the item is selected.
constexpr float kPickRadius = 1.5f;

// The ray against the triangle (a, b, c), both faces: the distance along the
// ray and the barycentric u (toward b) and v (toward c) of the hit.
bool IntersectTriangle(const Ray& ray, const Vec3& a, const Vec3& b, const Vec3& c, float& u, float& v,
                       float& distance)
{
    const Vec3 edge1 = b - a;
    const Vec3 edge2 = c - a;
    const Vec3 p = platform::Vector3Cross(ray.direction, edge2);
    const float determinant = platform::Vector3Dot(edge1, p);
    // A determinant near 0 means the ray runs parallel to the triangle or the triangle has no
    // area; dividing by it would give useless numbers. Testing the absolute value keeps both faces
    // hittable.
    if (std::fabs(determinant) < 1e-8f)
        return false;
    const float inverse = 1.0f / determinant;
    const Vec3 t = ray.origin - a;
    u = platform::Vector3Dot(t, p) * inverse;
    if (u < 0.0f || u > 1.0f)
        return false;
    const Vec3 q = platform::Vector3Cross(t, edge1);
    v = platform::Vector3Dot(ray.direction, q) * inverse;
    // With u and v both at least 0, a sum above 1 lies beyond the edge from b to c.
    if (v < 0.0f || u + v > 1.0f)
        return false;
    // Measured in lengths of ray.direction. A negative value is a hit behind the origin and is
    // refused.
    distance = platform::Vector3Dot(edge2, q) * inverse;
    return distance >= 0.0f;
}

// The particle definition of the name, as the definition items are made of.
WorldItemDef* FindParticle(const World& world, const String& name)
{
    return world.FindDefinition(WorldDefType::Particle, name);
}

// A steady speed of 0 counts as none, so callers then leave the spawned item's motion as it is.
bool HasSteadySpeed(const SpawnMotion& motion)
{
    return motion.speedSteady && motion.speed != 0.0f;
}

} // namespace

// ---- shapes

void WorldItem::UpdateBoundingSphere()
{
    const BoundingSphere& local = GetLocalBoundingSphere();
    const float radius = local.radius;
    // Only the centre goes through the world matrix; the radius is used just as the local sphere
    // gives it.
    const Vec3 centre = platform::Vector3TransformCoord(local.centre, ComputeWorldMatrix().GetMatrix());
    worldSphere.Set(centre, radius);
    sphereDirty = 0;
}

// The reference is to the item's own cache, so its contents change with the next rebuild.
const BoundingSphere& WorldItem::GetBoundingSphere()
{
    if (sphereDirty)
        UpdateBoundingSphere();
    return worldSphere;
}

int WorldItem::UpdateBoxes()
{
    const int count = GetBoxCount();
    for (int i = 0; i < count; ++i)
    {
        // The array grows here but does not shrink. After the box count drops, old entries stay
        // behind the valid ones, so loops must be bounded by GetBoxCount().
        while (worldBoxes.GetCount() < i + 1)
            worldBoxes.AddNew();
        OrientedBox box = GetLocalBox(i);
        box.Transform(ComputeWorldMatrix().GetMatrix());
        worldBoxes[i] = box;
    }
    boxesDirty = 0;
    return count;
}

// The index must be below GetBoxCount(); the cached array may be longer or, with no boxes, empty.
const OrientedBox& WorldItem::GetWorldBox(int index)
{
    if (boxesDirty)
        UpdateBoxes();
    return worldBoxes[index];
}

bool WorldItem::SpheresOverlap(WorldItem& a, WorldItem& b)
{
    const BoundingSphere& first = a.GetBoundingSphere();
    const BoundingSphere& second = b.GetBoundingSphere();
    const float reach = first.radius + second.radius;
    // Comparing squares saves the root. Touching counts as overlap: radii 2 and 3 with centres 5
    // apart give 25 <= 25.
    return platform::Vector3LengthSquared(first.centre - second.centre) <= reach * reach;
}

// Both items have a say: a pair of boxes is tested only when each side's CanCollide accepts its
// own box against the other item. The first intersecting pair ends the search.
bool WorldItem::BoxesOverlap(WorldItem& a, WorldItem& b)
{
    const int countA = a.GetBoxCount();
    const int countB = b.GetBoxCount();
    for (int i = 0; i < countA; ++i)
    {
        if (!a.CanCollide(i, &b))
            continue;
        for (int j = 0; j < countB; ++j)
        {
            if (!b.CanCollide(j, &a))
                continue;
            if (a.GetWorldBox(i).Intersects(b.GetWorldBox(j)))
                return true;
        }
    }
    return false;
}

// Unlike BoxesOverlap this asks no CanCollide, as there is no other item to ask about.
bool WorldItem::BoxesIntersect(const OrientedBox& box)
{
    const int count = GetBoxCount();
    for (int i = 0; i < count; ++i)
    {
        if (GetWorldBox(i).Intersects(box))
            return true;
    }
    return false;
}

void WorldItem::TransformPoint(Vec3& out, const Vec3& in)
{
    out = platform::Vector3TransformCoord(in, ComputeWorldMatrix().GetMatrix());
}

void WorldItem::TransformPointInPlace(Vec3& point)
{
    // The copy keeps input and output apart, so the point is not overwritten while it is still
    // being read.
    TransformPoint(point, Vec3(point));
}

// Directions take the matrix's rotation and scale but not its translation. The result is not
// normalized, so a scaled item changes its length.
void WorldItem::TransformNormal(Vec3& out, const Vec3& in)
{
    out = platform::Vector3TransformNormal(in, ComputeWorldMatrix().GetMatrix());
}

void WorldItem::TransformNormalInPlace(Vec3& normal)
{
    TransformNormal(normal, Vec3(normal));
}

// ---- spawning

WorldItem* WorldItem::SpawnParticle(const String& particleName)
{
    if (world == nullptr)
        return nullptr;
    WorldItemDef* particle = FindParticle(*world, particleName);
    if (particle == nullptr)
        return nullptr;
    // The plain variant: the item only gets this item's position, with no spawner link, delay,
    // start motion or first update.
    WorldItem* item = world->CreateItemFromDefinition(particle);
    if (item != nullptr)
        item->SetPosition(position);
    return item;
}

WorldItem* WorldItem::SpawnEffect(const String& particleName, const Vec3& startPosition,
                                  const Vec3& startOffset, float delay)
{
    if (world == nullptr)
        return nullptr;
    WorldItemDef* particle = FindParticle(*world, particleName);
    if (particle == nullptr)
        return nullptr;
    return SpawnEffectAt(particle, startPosition, startOffset, delay);
}

WorldItem* WorldItem::SpawnEffectAt(WorldItemDef* particle, const Vec3& startPosition,
                                    const Vec3& startOffset, float delay)
{
    if (world == nullptr || particle == nullptr)
        return nullptr;
    Vec3 place;
    // The start position is local and follows this item's rotation and scale, while the offset is
    // added afterwards along the world axes. For an unturned, unscaled item at (10, 0, 0),
    // position (1, 0, 0) and offset (0, 2, 0) give (11, 2, 0).
    TransformPoint(place, startPosition);
    WorldItem* item = CreateSpawned(particle, place + startOffset, delay);
    if (item == nullptr)
        return nullptr;
    item->SetSpawner(this);
    StartSpawnedMotion(*item, yaw, pitch, roll);
    return SettleSpawned(item);
}

WorldItem* WorldItem::CreateSpawned(WorldItemDef* particle, const Vec3& place, float delay)
{
    if (world == nullptr || particle == nullptr)
        return nullptr;
    WorldItem* item = world->CreateItemFromDefinition(particle);
    if (item == nullptr)
        return nullptr;
    item->SetPosition(place);
    item->SetDelay(delay);
    return item;
}

void WorldItem::StartSpawnedMotion(WorldItem& spawned, float baseYaw, float basePitch, float baseRoll)
{
    const SpawnMotion motion = spawned.GetSpawnMotion();
    // The heading serves as the direction only if the speed-direction tracks add nothing of their
    // own.
    const bool alongHeading = HasSteadySpeed(motion) && motion.directionsSteadyZero;
    if (motion.alignment == 2)
    {
        // The angles must be set before GetHeading() is asked, since the heading is to follow the
        // new orientation.
        spawned.SetBaseOrientation(baseYaw, basePitch, baseRoll);
        const Vec3 own = alongHeading ? spawned.GetHeading() * motion.speed : spawned.GetVelocity();
        // The spawner's velocity is added, so the particle keeps up with a moving item. The other
        // alignments do not inherit it.
        spawned.SetVelocity(velocity + own);
    }
    else if (alongHeading)
        spawned.SetSpeed(motion.speed);
}

// Needs a non-null world, which callers have ensured by getting an item from CreateSpawned. After
// a null result the spawned pointer must not be used again.
WorldItem* WorldItem::SettleSpawned(WorldItem* spawned)
{
    if (spawned->Update(0.0f))
    {
        world->RemoveItem(spawned);
        return nullptr;
    }
    return spawned;
}

void WorldItem::SpawnEmitterShifted(const EmitterDef* emitter, const Vec3& positionShift,
                                    const Vec3& offsetShift)
{
    if (emitter == nullptr)
        return;
    // The two shifts act in different spaces: positionShift is added before the world matrix and
    // turns with the item, offsetShift after it along the world axes.
    for (const EmitterParticleDef& entry : emitter->particles)
        SpawnEffect(entry.particleName, entry.startPosition + positionShift, entry.startOffset + offsetShift,
                    entry.delay);
}

void WorldItem::SpawnEmitterAtPosition(const EmitterDef* emitter, const Vec3& worldPosition, float newYaw,
                                       float newPitch, float newRoll)
{
    if (emitter == nullptr)
        return;
    // No world matrix is involved here: start position and offset are both simply added to the
    // given world position.
    for (const EmitterParticleDef& entry : emitter->particles)
        SpawnParticleAt(entry.particleName, entry.startPosition + worldPosition + entry.startOffset,
                        entry.delay, newYaw, newPitch, newRoll);
}

int WorldItem::SpawnEmitter(const EmitterDef* emitter)
{
    if (emitter == nullptr)
        return 0;
    for (const EmitterParticleDef& entry : emitter->particles)
        SpawnEffect(entry.particleName, entry.startPosition, entry.startOffset, entry.delay);
    // This is the number of entries, not of living items; an entry whose particle is unknown or
    // finished at once still counts.
    return emitter->particles.GetCount();
}

bool WorldItem::SpawnEmitterOnce(const EmitterDef* emitter)
{
    // Emitters with any other count are refused and spawn nothing, so the caller can tell from
    // false that they are still to be handled.
    if (emitter == nullptr || emitter->count != 1)
        return false;
    SpawnEmitter(emitter);
    return true;
}

bool WorldItem::SpawnEmitterOnceByName(const String& emitterName)
{
    return world != nullptr && SpawnEmitterOnce(world->FindEmitterDefinition(emitterName));
}

WorldItem* WorldItem::SpawnFirstEmitterParticle(const String& emitterName)
{
    const EmitterDef* emitter = world != nullptr ? world->FindEmitterDefinition(emitterName) : nullptr;
    if (emitter == nullptr || emitter->particles.IsEmpty())
        return nullptr;
    const EmitterParticleDef& entry = emitter->particles[0];
    WorldItem* item = SpawnEffect(entry.particleName, entry.startPosition, entry.startOffset, entry.delay);
    // SpawnEffect has linked the item to this one; the link is dropped again, while the start
    // motion it received stays.
    if (item != nullptr)
        item->SetSpawner(nullptr);
    return item;
}

void WorldItem::SpawnEmitterAt(const String& emitterName, const Vec3& worldPosition, float newYaw,
                               float newPitch, float newRoll)
{
    if (world != nullptr)
        SpawnEmitterAtPosition(world->FindEmitterDefinition(emitterName), worldPosition, newYaw, newPitch,
                               newRoll);
}

WorldItem* WorldItem::SpawnParticleAt(const String& particleName, const Vec3& worldPosition, float delay,
                                      float newYaw, float newPitch, float newRoll)
{
    if (world == nullptr)
        return nullptr;
    // An unknown name gives a null definition, which CreateSpawned turns into a null item.
    WorldItem* item = CreateSpawned(FindParticle(*world, particleName), worldPosition, delay);
    if (item == nullptr)
        return nullptr;
    const SpawnMotion motion = item->GetSpawnMotion();
    if (motion.alignment == 2)
        item->SetYawPitchRoll(newYaw, newPitch, newRoll);
    // A steady speed is enough here, whatever the direction tracks say, and this item's velocity
    // is not added. The angles come first so that the speed can act along the new heading.
    if (HasSteadySpeed(motion))
        item->SetSpeed(motion.speed);
    return SettleSpawned(item);
}

// ---- the spring

bool SpringApproach(float& value, float target, float& velocity, float dt, float gain, float maxAccel)
{
    // Without time or acceleration nothing is changed, and the result is false even if the target
    // is not reached.
    if (maxAccel == 0.0f || dt == 0.0f)
        return false;
    const float desired = (target - value) * gain;
    const float need = desired - velocity;
    const float limit = maxAccel * dt;
    // The velocity jumps to the desired one only within the limit. From value 0 to target 10 with
    // velocity 0, gain 2, maxAccel 50 and dt 0.1, 20 is desired but 5 allowed, so velocity becomes
    // 5 and value 0.5.
    if (std::fabs(need) <= limit)
        velocity = desired;
    else if (need > 0.0f)
        velocity += limit;
    else
        velocity -= limit;
    // Snapping at a tiny velocity ends the approach, which would otherwise creep on with ever
    // smaller steps and keep returning true.
    if (std::fabs(velocity) < 0.000001f)
    {
        velocity = 0.0f;
        value = target;
    }
    value += velocity * dt;
    return velocity != 0.0f;
}

bool SpringApproach(Vec3& value, const Vec3& target, Vec3& velocity, float dt, float gain, float maxAccel)
{
    // Each axis is stepped into its own variable first; calls placed directly in the || would be
    // skipped once one axis was moving. The acceleration limit holds per axis, not for the
    // vector's length.
    const bool x = SpringApproach(value.x, target.x, velocity.x, dt, gain, maxAccel);
    const bool y = SpringApproach(value.y, target.y, velocity.y, dt, gain, maxAccel);
    const bool z = SpringApproach(value.z, target.z, velocity.z, dt, gain, maxAccel);
    return x || y || z;
}

// ---- picking

bool WorldItem::HitTestMesh(const Ray& ray, float& distance)
{
    return visual != nullptr && visual->HitTestMesh(ray, distance);
}

bool WorldItem::HitTest(const Ray& ray, float& distance, bool& ring)
{
    // Set up front because HitTestQuad writes it only on a hit, and the mesh tests not at all.
    ring = false;
    if (world == nullptr)
        return false;
    if (MeshFile* pick = world->GetPickMesh())
    {
        const Camera* camera = GetCamera();
        // The leftmost factor acts first: the camera's matrix, then the definition's scale, the
        // item's yaw and its position. The item's pitch, roll and own scale play no part in the
        // pick mesh.
        platform::Matrix reduced =
            camera != nullptr ? camera->GetWorldMatrix().GetMatrix() : platform::MatrixIdentity();
        const float definitionScale = definition != nullptr ? definition->scale : 1.0f;
        if (definitionScale != 1.0f)
            reduced = platform::MatrixMultiply(
                reduced, platform::MatrixScaling(definitionScale, definitionScale, definitionScale));
        reduced = platform::MatrixMultiply(reduced, platform::MatrixRotationY(yaw));
        reduced = platform::MatrixMultiply(reduced,
                                           platform::MatrixTranslation(position.x, position.y, position.z));
        platform::Matrix inverse;
        // A matrix without an inverse, such as one with scale 0, only skips this test; the square
        // and the visual still get their turn.
        if (platform::MatrixInverse(&inverse, nullptr, reduced))
        {
            SharedMatrix toItem;
            toItem.MultiplyBy(inverse);
            Ray local = ray;
            local.Transform(toItem);
            if (pick->RayPick(local, distance))
                return true;
        }
    }
    if (HitTestQuad(ray, world->IsSelected(this), distance, ring))
        return true;
    platform::Matrix inverse;
    if (!platform::MatrixInverse(&inverse, nullptr, ComputeWorldMatrix().GetMatrix()))
        return false;
    // The ray is brought into the item's local space, so the mesh needs no transforming.
    SharedMatrix toItem;
    toItem.MultiplyBy(inverse);
    Ray local = ray;
    local.Transform(toItem);
    return HitTestMesh(local, distance);
}

bool WorldItem::HitTestQuad(const Ray& ray, bool selected, float& distance, bool& ring)
{
    const Vec3 lowLow(position.x - kQuadHalfSize, position.y, position.z - kQuadHalfSize);
    const Vec3 highLow(position.x + kQuadHalfSize, position.y, position.z - kQuadHalfSize);
    const Vec3 lowHigh(position.x - kQuadHalfSize, position.y, position.z + kQuadHalfSize);
    const Vec3 highHigh(position.x + kQuadHalfSize, position.y, position.z + kQuadHalfSize);
    // The two triangles share the diagonal from highLow to lowHigh and together cover the square,
    // which lies level at the item's height.
    const Vec3* triangles[2][3] = {{&lowLow, &highLow, &lowHigh}, {&highLow, &lowHigh, &highHigh}};
    for (const auto& corners : triangles)
    {
        float u = 0.0f, v = 0.0f, along = 0.0f;
        if (!IntersectTriangle(ray, *corners[0], *corners[1], *corners[2], u, v, along))
            continue;
        // Written before the radius check, so the distance is meaningful only when true is
        // returned.
        distance = along;
        const Vec3 hit = *corners[0] + (*corners[1] - *corners[0]) * u + (*corners[2] - *corners[0]) * v;
        const float d = platform::Vector3Length(hit - position);
        // A hit 2 units away misses an unselected item but hits a selected one, as ring if it has
        // a pick ring. The square's corners, about 4.95 away, miss in both cases.
        if (d < kPickRadius || (selected && d <= kQuadHalfSize))
        {
            ring = HasPickRing() && d >= kPickRadius;
            return true;
        }
        // Both triangles lie in one plane, so the ray has already met the square at this point and
        // the second triangle cannot give a better one.
        return false;
    }
    return false;
}

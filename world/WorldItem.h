#pragma once
// The base of every object the World holds: its place in the world (handle,
// list links, flags), its definition and optional visual item, its transform
// with a cached world matrix, simple motion, a position trail, a lifetime and
// a health value. Most visual and shape questions go to the visual (normally
// a mesh item); without one the base answers with neutral values.
// Core: WorldItem.cpp. Shapes, hit tests and spawning: WorldItemShapes.cpp.

#include "common/Array.h"
#include "common/Memory.h"
#include "common/String.h"
#include "common/ValueTypes.h"
#include "common/directx/BoundingVolumes.h"
#include "world/World.h"

#include <cstddef>
#include <cstdint>

class EmitterDef;
class Graphics;
class MeshItemDef;
class Stream;
class World;
class WorldEngine;
class WorldItemDef;

// The flag bits of an item; bits 1 to 32 choose the World's lists 1 to 5.
struct WorldItemFlags
{
    static constexpr uint32_t Colliding = 1;
    static constexpr uint32_t Updating = 2;
    static constexpr uint32_t Ticking = 4;
    static constexpr uint32_t Rendering = 16;
    static constexpr uint32_t ShadowCasting = 32;
};

// What a spawned particle's definition says about its start motion: the
// alignment code (1 camera aligned, 0 world aligned, 2 object aligned) and
// whether "Speed" and the three speed-direction tracks are steady.
struct SpawnMotion
{
    int alignment = 0;
    bool speedSteady = false;
    float speed = 0.0f;
    // The three speed-direction tracks are steady and 0.
    bool directionsSteadyZero = false;
};

class WorldItem
{
  public:
    static constexpr float kTrailStep = 0.01f;
    // Bytes after the base part that PrefetchHot asks for too.
    static constexpr size_t kHotTailBytes = 320;

    WorldItem();
    WorldItem(const WorldItem&) = delete;
    WorldItem& operator=(const WorldItem&) = delete;

    // Items live in the engine's memory.
    static void* operator new(size_t size) { return EngineAlloc(size); }
    static void operator delete(void* block) { EngineFree(block); }

    // ---- the virtual operations, in their fixed order
    virtual bool IsVertical() const;
    virtual bool IsTrajectoryAligned() const;
    virtual bool IsRegistered() const;
    virtual void OnDeviceLost();
    virtual void OnDeviceReset();
    virtual void Render();
    virtual void RenderShadow(const Vec3& sunDirection, bool firstPass);
    virtual void RenderTransparent();
    virtual void RenderWithDeviceTransform();
    virtual const BoundingBox& GetLocalBoundingBox() const;
    virtual const BoundingSphere& GetLocalBoundingSphere() const;
    virtual int GetBoxCount() const;
    virtual const OrientedBox& GetLocalBox(int index) const;
    virtual bool CanCollide(int boxIndex, WorldItem* other);
    // True when the item is finished and is to be removed.
    virtual bool Update(float seconds);
    virtual bool Tick(float seconds);
    virtual bool IsDamageable() const;
    // True when the damage destroyed the item.
    virtual bool ApplyDamage(int amount);
    virtual void SetHealth(int value);
    virtual int GetDamageValue() const;
    virtual bool HasPickRing() const;
    virtual ~WorldItem();
    virtual bool AttachVisual(WorldItem* newVisual, WorldItemDef* visualDefinition);
    virtual bool SetDefinition(WorldItemDef* newDefinition);
    virtual void ClearDefinition();
    virtual bool OnCreated();
    virtual bool Load(Stream& stream);
    virtual bool Save(Stream& stream);
    virtual void OnMapLoaded() {}
    virtual void UpdateBoundingSphere();
    virtual int UpdateBoxes();
    virtual bool HitTestMesh(const Ray& ray, float& distance);
    virtual void OnMoved() {}
    virtual void OnScaled() {}
    virtual void OnReserved1() {}
    virtual void OnReserved2() {}
    virtual void OnYawChanged() {}
    virtual void OnPitchChanged() {}
    virtual void OnRollChanged() {}
    virtual void OnRotated() {}
    virtual void OnCameraChanged() {}

    // ---- hooks of the item classes built on this one
    // A mesh item keeps whether it is another item's visual.
    virtual void SetAttachedAsVisual(bool) {}
    // A mesh item answers from its own definition's "Vertical" and
    // "TrajectoryAligned" flags; other items have none.
    virtual bool IsDefinitionVertical() const { return false; }
    virtual bool IsDefinitionTrajectoryAligned() const { return false; }
    // A particle item waits this long before it updates and draws.
    virtual void SetDelay(float) {}
    // A particle item keeps the spawner's angles and starts along them; any
    // other item just takes the angles.
    virtual void SetBaseOrientation(float baseYaw, float basePitch, float baseRoll);
    // A particle item answers from its definition; other items start still.
    virtual SpawnMotion GetSpawnMotion() const { return SpawnMotion(); }

    // ---- access
    WorldEngine* GetEngine() const { return engine; }
    World* GetWorld() const { return world; }
    Graphics* GetGraphics() const { return graphics; }
    ItemHandle GetHandle() const { return handle; }
    WorldItemDef* GetDefinition() const { return definition; }
    WorldItem* GetVisual() const { return visual; }
    const Vec3& GetPosition() const { return position; }
    float GetYaw() const { return yaw; }
    float GetPitch() const { return pitch; }
    float GetRoll() const { return roll; }
    const Vec3& GetVelocity() const { return velocity; }
    float GetSpeed() const { return speed; }
    ItemHandle GetSpawner() const { return spawner; }
    int GetHealth() const { return health; }
    float GetAge() const { return age; }
    uint32_t GetFlags() const { return flags; }
    bool IsAttached() const { return attached != 0; }
    bool IsInWorld() const { return inWorld != 0; }
    bool IsDefinitionSet() const { return definitionSet != 0; }
    bool IsChanged() const { return changed != 0; }
    void ClearChanged() { changed = 0; }
    int GetFirstDrawList() const { return drawList; }
    int GetSecondDrawList() const { return secondDrawList; }
    // The definition's name; empty without a definition.
    const String& GetDefinitionName() const;

    // The World's side: set while creating, inserting, attaching and removing.
    void SetEngine(WorldEngine* value) { engine = value; }
    void SetWorld(World* value) { world = value; }
    void SetGraphics(Graphics* value) { graphics = value; }
    void SetHandle(ItemHandle value) { handle = value; }
    void SetAttached(bool on) { attached = on ? 1 : 0; }
    void SetInWorld(bool on) { inWorld = on ? 1 : 0; }
    bool IsDestroyedInPass() const { return destroyedInPass != 0; }
    void SetDestroyedInPass(bool on) { destroyedInPass = on ? 1 : 0; }
    WorldItem* GetNext(int list) const { return next[list]; }
    // The passes over a list ask for the next item's memory while they work
    // on one: the base part and what follows it, where subclasses keep what
    // every frame reads.
    void PrefetchHot() const { PrefetchBytes(this, sizeof(WorldItem) + kHotTailBytes); }
    // Then, one item later, for what lies behind pointers or further away:
    // for the update or for the render pass.
    virtual void PrefetchParts(bool /*rendering*/) const {}
    WorldItem* GetPrevious(int list) const { return previous[list]; }
    void SetNext(int list, WorldItem* item) { next[list] = item; }
    void SetPrevious(int list, WorldItem* item) { previous[list] = item; }

    // ---- flags
    // The flag word only (before the item is in the world).
    void SetFlag(uint32_t bit, bool on);
    // Relinks the item in the World's list of the bit when the bit changes.
    void ChangeFlag(uint32_t bit, bool on);
    void MirrorFlag(uint32_t bit, const WorldItem& other) { ChangeFlag(bit, (other.flags & bit) != 0); }
    bool IsColliding() const { return (flags & WorldItemFlags::Colliding) != 0; }
    bool IsUpdating() const { return (flags & WorldItemFlags::Updating) != 0; }
    bool IsTicking() const { return (flags & WorldItemFlags::Ticking) != 0; }
    bool IsRendering() const { return (flags & WorldItemFlags::Rendering) != 0; }
    bool IsShadowCasting() const { return (flags & WorldItemFlags::ShadowCasting) != 0; }

    // ---- placement (angles kept in [0, 2 pi])
    void SetPositionXYZ(float x, float y, float z);
    void SetPosition(const Vec3& value);
    void SetHeight(float y);
    void SetYaw(float value);
    void SetPitch(float value);
    void SetRoll(float value);
    void SetYawPitchRoll(float newYaw, float newPitch, float newRoll);
    void SetPositionYaw(const Vec3& value, float newYaw);
    void SetPositionYawPitch(const Vec3& value, float newYaw, float newPitch);
    void SetPositionYawPitchRoll(const Vec3& value, float newYaw, float newPitch, float newRoll);

    // ---- scale
    void SetScale(float value);
    void SetScaleXYZ(float x, float y, float z);
    void SetScaleVec(const Vec3& value);

    // ---- motion
    void SetSpeed(float value);
    void SetVelocity(const Vec3& value);
    // A positive value pulls down.
    void SetGravity(float value) { gravity = -value; }
    void SetAirResistance(float value) { airResistance = value; }
    // 0 means no lifetime.
    void SetLifetime(float seconds);
    void SetYawRate(float value) { yawRate = value; }
    void SetPitchRate(float value) { pitchRate = value; }
    void SetRollRate(float value) { rollRate = value; }
    void SetDrift(const Vec3& value) { drift = value; }

    // ---- trail (positions sampled every 0.01 s)
    void SetTrailDuration(float seconds);
    void RecordTrail(float seconds);
    Vec3 GetTrailPosition(float secondsBack) const;
    int GetTrailSampleCount() const { return trailCount; }

    // ---- transform
    void InvalidateTransform();
    const SharedMatrix& ComputeWorldMatrix();
    void ApplyWorldTransform();
    void SetPreTransform(const SharedMatrix& matrix);
    void SetPostTransform(const SharedMatrix& matrix);
    const Vec3& GetHeading();

    // ---- drawing
    float GetScreenDepth();
    void AddToDrawList() { AddToDrawListIndex(drawList); }
    void AddToSecondDrawList() { AddToDrawListIndex(secondDrawList); }
    void AddToDrawListIndex(int list);
    void BeginDrawItem(float key);
    void EndDrawItem();
    void SetFirstDrawList(int list) { drawList = list; }
    void SetDrawList(int list) { secondDrawList = list; }

    void SetChanged() { changed = 1; }
    void SetSpawner(const WorldItem* item) { spawner = item != nullptr ? item->handle : kNoItem; }

    // ---- shapes, hit tests and spawning (WorldItemShapes.cpp)
    const BoundingSphere& GetBoundingSphere();
    const OrientedBox& GetWorldBox(int index);
    static bool SpheresOverlap(WorldItem& a, WorldItem& b);
    static bool BoxesOverlap(WorldItem& a, WorldItem& b);
    bool BoxesIntersect(const OrientedBox& box);
    // A local point through the world matrix.
    void TransformPoint(Vec3& out, const Vec3& in);
    void TransformPointInPlace(Vec3& point);
    void TransformNormal(Vec3& out, const Vec3& in);
    void TransformNormalInPlace(Vec3& normal);

    WorldItem* SpawnParticle(const String& particleName);
    WorldItem* SpawnEffect(const String& particleName, const Vec3& startPosition, const Vec3& startOffset,
                           float delay);
    // `particle` is a particle definition (type 11).
    WorldItem* SpawnEffectAt(WorldItemDef* particle, const Vec3& startPosition, const Vec3& startOffset,
                             float delay);
    void SpawnEmitterShifted(const EmitterDef* emitter, const Vec3& positionShift, const Vec3& offsetShift);
    void SpawnEmitterAtPosition(const EmitterDef* emitter, const Vec3& worldPosition, float newYaw,
                                float newPitch, float newRoll);
    int SpawnEmitter(const EmitterDef* emitter);
    bool SpawnEmitterOnce(const EmitterDef* emitter);
    bool SpawnEmitterOnceByName(const String& emitterName);
    WorldItem* SpawnFirstEmitterParticle(const String& emitterName);
    void SpawnEmitterAt(const String& emitterName, const Vec3& worldPosition, float newYaw, float newPitch,
                        float newRoll);
    WorldItem* SpawnParticleAt(const String& particleName, const Vec3& worldPosition, float delay,
                               float newYaw, float newPitch, float newRoll);

    bool HitTest(const Ray& ray, float& distance, bool& ring);
    bool HitTestQuad(const Ray& ray, bool selected, float& distance, bool& ring);

  protected:
    // The base behaviour of SetDefinition, for overrides that call it directly.
    bool SetDefinitionBase(WorldItemDef* newDefinition);

    // The camera of the engine; the identity camera without one.
    const Camera* GetCamera() const;

    // A new item of the particle definition at the place, waiting `delay`
    // seconds; null without a world, a definition or an item.
    WorldItem* CreateSpawned(WorldItemDef* particle, const Vec3& place, float delay);
    // A spawned particle's start motion: an object-aligned one takes the
    // angles and moves on from this item's velocity; otherwise a steady
    // "Speed" sends it along its heading.
    void StartSpawnedMotion(WorldItem& spawned, float baseYaw, float basePitch, float baseRoll);
    // The spawned item's first zero-second step; null, with the item
    // removed, when it finished at once.
    WorldItem* SettleSpawned(WorldItem* spawned);

    // The follow-ups of the placement setters.
    void AfterMove();
    void AfterTurn();
    // One angle stored, wrapped and followed up; the visual gets it through
    // the same setter.
    void TurnOne(float WorldItem::*angle, float value, void (WorldItem::*visualSetter)(float),
                 void (WorldItem::*hook)());
    // All three stored and wrapped, then the turn follow-up.
    void StoreAngles(float newYaw, float newPitch, float newRoll);
    // A pre- or post-transform: kept, used unless it is the identity.
    void StoreTransform(SharedMatrix& target, uint8_t& used, const SharedMatrix& matrix);

    // World links.
    WorldEngine* engine = nullptr;
    World* world = nullptr;
    ItemHandle handle = kNoItem;
    WorldItem* next[kWorldListCount] = {};
    WorldItem* previous[kWorldListCount] = {};
    uint8_t attached = 0;
    uint8_t inWorld = 0;
    uint8_t destroyedInPass = 0;
    Graphics* graphics = nullptr;

    WorldItemDef* definition = nullptr; // not owned
    WorldItem* visual = nullptr;        // not owned

    uint8_t sphereDirty = 1;
    BoundingSphere worldSphere{Vec3(0.0f, 0.0f, 0.0f), 0.0f};
    uint8_t boxesDirty = 1;
    Array<OrientedBox> worldBoxes{320, 16};
    uint8_t definitionSet = 0;
    uint32_t flags = WorldItemFlags::Updating;
    int drawList = -1;
    int secondDrawList = -1;

    uint8_t matrixDirty = 1;
    SharedMatrix worldMatrix;
    uint8_t hasPreTransform = 0;
    SharedMatrix preTransform;
    uint8_t hasPostTransform = 0;
    SharedMatrix postTransform;

    uint8_t changed = 1;
    int cameraSnapshot = 0;
    uint8_t depthDirty = 1;
    float screenDepth = 0.0f;

    ItemHandle spawner = kNoItem;
    uint8_t previousPositionValid = 0;
    Vec3 previousPosition{0.0f, 0.0f, 0.0f};
    Vec3 position{0.0f, 0.0f, 0.0f};

    float trailDuration = 0.0f;
    float trailTime = 0.0f;
    int trailCount = 0;
    int trailHead = 0;
    Vec3* trail = nullptr; // owned

    float yaw = 0.0f;
    float pitch = 0.0f;
    float roll = 0.0f;
    float scale = 1.0f;
    Vec3 axisScale{1.0f, 1.0f, 1.0f};
    uint8_t headingDirty = 1;
    Vec3 heading{0.0f, 0.0f, -1.0f};

    float age = 0.0f;
    uint8_t hasLifetime = 0;
    float lifetime = 0.0f;

    float speed = 0.0f;
    Vec3 velocity{0.0f, 0.0f, 0.0f};
    float yawRate = 0.0f;
    float pitchRate = 0.0f;
    float rollRate = 0.0f;
    float gravity = 0.0f; // kept negated
    float airResistance = 0.0f;
    Vec3 drift{0.0f, 0.0f, 0.0f};

    int health = 100;
};

// Moves `value` toward `target` with a velocity that follows
// (target - value) x gain, its change limited to maxAccel x dt. True while
// still moving.
bool SpringApproach(float& value, float target, float& velocity, float dt, float gain, float maxAccel);
bool SpringApproach(Vec3& value, const Vec3& target, Vec3& velocity, float dt, float gain, float maxAccel);

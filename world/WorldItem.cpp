/*
 * Keeps an object placed, moving and drawable in a world, and hands much of its work to an
 * optional second item, its visual. The setters for place, angles and scale write the fields, mark
 * the cached matrix and bounds out of date, tell the visual and end in a hook such as OnMoved. The
 * matrix is rebuilt only when ComputeWorldMatrix next needs it; heading and screen depth are
 * cached the same way under flags of their own. Update moves and turns the item through those same
 * setters, then records the trail and tests the lifetime.
 */
#include "world/WorldItem.h"

#include "common/Stream.h"
#include "common/directx/Camera.h"
#include "common/directx/Graphics.h"
#include "platform/d3dx/Math.h"
#include "world/World.h"
#include "world/WorldEngine.h"
#include "world/WorldItemDef.h"

#include <cmath>
#include <cstring>

namespace
{

// The flags an item takes over from its visual in AttachVisual, and loses there when the visual is
// removed.
constexpr uint32_t kVisualFlags[] = {WorldItemFlags::Colliding, WorldItemFlags::Rendering,
                                     WorldItemFlags::ShadowCasting};

// To the nearest integer, halves up.
int RoundHalfUp(float value)
{
    return int(std::floor(value + 0.5f));
}

void StoreMatrix(SharedMatrix& target, const platform::Matrix& m)
{
    std::memcpy(target.GetWritableData(), &m, sizeof(m));
}

// Roll about z, then pitch about x, then yaw about y: the product of the three
// plane rotations written out, with the same products and sums less those
// with their zeros and ones.
platform::Matrix YawPitchRoll(float yaw, float pitch, float roll)
{
    const float sy = std::sin(yaw), cy = std::cos(yaw);
    const float sx = std::sin(pitch), cx = std::cos(pitch);
    const float sz = std::sin(roll), cz = std::cos(roll);
    // Roll then pitch: rows (cz, sz cx, sz sx), (-sz, cz cx, cz sx), (0, -sx, cx).
    const float a[3][3] = {{cz, sz * cx, sz * sx}, {-sz, cz * cx, cz * sx}, {0.0f, -sx, cx}};
    platform::Matrix m{};
    for (int r = 0; r < 3; ++r)
    {
        // The yaw rows are (cy, 0, -sy), (0, 1, 0), (sy, 0, cy), so the middle column passes
        // through unchanged.
        m.m[r][0] = a[r][0] * cy + a[r][2] * sy;
        m.m[r][1] = a[r][1];
        m.m[r][2] = a[r][0] * -sy + a[r][2] * cy;
    }
    m.m[3][3] = 1.0f;
    return m;
}

// m x the translation, without the products with its zeros and ones.
void Translate(platform::Matrix& m, const Vec3& by)
{
    // Only a row with a nonzero fourth element moves. In a plain rotation and scale that is the
    // last one, but a matrix set from outside may have others, so all four are treated alike.
    for (auto& row : m.m)
    {
        row[0] += row[3] * by.x;
        row[1] += row[3] * by.y;
        row[2] += row[3] * by.z;
    }
}

} // namespace

WorldItem::WorldItem() = default;

WorldItem::~WorldItem()
{
    // The trail buffer belongs to the item; the visual is not deleted here.
    delete[] trail;
}

// ---- the virtual operations

bool WorldItem::IsVertical() const
{
    return visual != nullptr && visual->IsDefinitionVertical();
}

bool WorldItem::IsTrajectoryAligned() const
{
    return visual != nullptr && visual->IsDefinitionTrajectoryAligned();
}

// The handle must lead back to this very object; finding some other item under it does not count.
bool WorldItem::IsRegistered() const
{
    return world != nullptr && world->GetItem(handle) == this;
}

void WorldItem::OnDeviceLost()
{
    if (visual != nullptr)
        visual->OnDeviceLost();
    SetChanged();
}

void WorldItem::OnDeviceReset()
{
    if (visual != nullptr)
        visual->OnDeviceReset();
}

void WorldItem::Render()
{
    if (visual != nullptr)
        visual->Render();
}

void WorldItem::RenderShadow(const Vec3& sunDirection, bool firstPass)
{
    if (visual != nullptr)
        visual->RenderShadow(sunDirection, firstPass);
}

void WorldItem::RenderTransparent()
{
    if (visual != nullptr)
        visual->RenderTransparent();
    else
        Render();
}

void WorldItem::RenderWithDeviceTransform()
{
    if (visual != nullptr)
    {
        visual->RenderWithDeviceTransform();
        return;
    }
    // Without a visual, the device's current transform is put in the cache and marked valid, so a
    // ComputeWorldMatrix call during Render returns it instead of the item's own placement.
    if (graphics != nullptr)
    {
        graphics->GetWorldTransform(worldMatrix);
        matrixDirty = 0;
    }
    Render();
    // The cache holds a borrowed matrix at this point; marking it stale makes the next use build
    // the item's own again.
    InvalidateTransform();
}

const BoundingBox& WorldItem::GetLocalBoundingBox() const
{
    // The result is a reference, so the fallback has to outlive the call.
    static const BoundingBox empty;
    return visual != nullptr ? visual->GetLocalBoundingBox() : empty;
}

const BoundingSphere& WorldItem::GetLocalBoundingSphere() const
{
    static const BoundingSphere zero{Vec3(0.0f, 0.0f, 0.0f), 0.0f};
    return visual != nullptr ? visual->GetLocalBoundingSphere() : zero;
}

int WorldItem::GetBoxCount() const
{
    return visual != nullptr ? visual->GetBoxCount() : 0;
}

const OrientedBox& WorldItem::GetLocalBox(int index) const
{
    static const OrientedBox empty;
    return visual != nullptr ? visual->GetLocalBox(index) : empty;
}

bool WorldItem::CanCollide(int, WorldItem*)
{
    return true;
}

// Returns true once the lifetime has run out, otherwise whatever the visual's own update returns.
// A step of zero seconds moves nothing and adds nothing to the trail, but still checks the camera
// and the lifetime.
bool WorldItem::Update(float seconds)
{
    if (engine != nullptr)
    {
        // The camera is compared by its change counter, so the depth is projected again only after
        // a real change.
        const int counter = engine->GetCamera().GetChangeCounter();
        if (counter != cameraSnapshot)
        {
            depthDirty = 1;
            OnCameraChanged();
            cameraSnapshot = counter;
        }
    }
    if (seconds != 0.0f)
    {
        if (gravity != 0.0f)
            velocity.y += gravity * seconds;
        if (airResistance != 0.0f)
        {
            // Toward 0, never past it.
            for (float* v : {&velocity.x, &velocity.y, &velocity.z})
            {
                // Drag grows with the square of the speed, on each axis apart. With resistance
                // 0.1, speed 10 and half a second, the step is 0.1 * 100 * 0.5 = 5, leaving 5;
                // over two seconds it would be 20, and the clamp gives 0.
                const float step = airResistance * *v * *v * seconds;
                if (*v > 0.0f)
                    *v = std::fmax(*v - step, 0.0f);
                else if (*v < 0.0f)
                    *v = std::fmin(*v + step, 0.0f);
            }
        }
        // Drift moves the item without entering velocity, so gravity and drag do not act on it.
        const Vec3 motion = velocity + drift;
        if (motion.x != 0.0f || motion.y != 0.0f || motion.z != 0.0f)
        {
            const Vec3 moved(position.x + motion.x * seconds, position.y + motion.y * seconds,
                             position.z + motion.z * seconds);
            // A motion too small to change the stored floats is dropped, which spares the
            // invalidation and the OnMoved hook.
            if (moved.x != position.x || moved.y != position.y || moved.z != position.z)
                SetPosition(moved);
        }
        const bool turnsRoll = rollRate != 0.0f;
        const bool turnsYaw = yawRate != 0.0f;
        const bool turnsPitch = pitchRate != 0.0f;
        const float newRoll = roll + rollRate * seconds;
        const float newYaw = yaw + yawRate * seconds;
        const float newPitch = pitch + pitchRate * seconds;
        // With all three angles turning, one call does a single invalidation and one OnRotated;
        // otherwise each turning angle goes through its own setter and hook.
        if (turnsRoll && turnsYaw && turnsPitch)
            SetYawPitchRoll(newYaw, newPitch, newRoll);
        else
        {
            if (turnsYaw)
                SetYaw(newYaw);
            if (turnsPitch)
                SetPitch(newPitch);
            if (turnsRoll)
                SetRoll(newRoll);
        }
    }
    // Taken after the move, so during the next update's move the hooks can still find here where
    // the item stood before it.
    previousPositionValid = 1;
    previousPosition = position;
    RecordTrail(seconds);
    age += seconds;
    // An expired item returns before its visual is updated.
    if (hasLifetime && age >= lifetime)
        return true;
    return visual != nullptr ? visual->Update(seconds) : false;
}

bool WorldItem::Tick(float)
{
    return false;
}

bool WorldItem::IsDamageable() const
{
    return visual != nullptr && visual->IsDamageable();
}

// Health stops at 0, but the visual receives the full amount and its answer is the result. Without
// a visual the result is false even at 0 health.
bool WorldItem::ApplyDamage(int amount)
{
    health -= amount;
    if (health < 0)
        health = 0;
    return visual != nullptr ? visual->ApplyDamage(amount) : false;
}

// Goes through ApplyDamage so that its clamp and any override apply. For 60, the damage is 101 -
// 60 = 41, and 101 - 41 leaves 60; a negative value ends at 0.
void WorldItem::SetHealth(int value)
{
    health = 101;
    ApplyDamage(101 - value);
}

int WorldItem::GetDamageValue() const
{
    return visual != nullptr ? visual->GetDamageValue() : 0;
}

bool WorldItem::HasPickRing() const
{
    return visual != nullptr && visual->HasPickRing();
}

bool WorldItem::AttachVisual(WorldItem* newVisual, WorldItemDef* visualDefinition)
{
    // The old visual only loses its mark here. Taking it out of the world is up to the caller, as
    // ClearDefinition does beforehand.
    if (visual != nullptr)
        visual->SetAttachedAsVisual(false);
    visual = newVisual;
    if (visual != nullptr)
    {
        visual->SetAttachedAsVisual(true);
        if (world == nullptr || !world->AttachItem(visual, visualDefinition, this))
            return false;
        for (uint32_t bit : kVisualFlags)
            MirrorFlag(bit, *visual);
        visual->SetPosition(position);
        visual->SetYawPitchRoll(yaw, pitch, roll);
        // Velocity comes last: turning an item whose speed is not zero overwrites its velocity.
        visual->SetVelocity(velocity);
    }
    else
    {
        // ChangeFlag rather than SetFlag, so the world's lists also drop the item.
        for (uint32_t bit : kVisualFlags)
            ChangeFlag(bit, false);
    }
    // The bounds were derived from the previous visual. The matrix stays valid, since the
    // placement has not changed.
    sphereDirty = 1;
    worldSphere.Set(Vec3(0.0f, 0.0f, 0.0f), 0.0f);
    boxesDirty = 1;
    worldBoxes.Clear(false);
    return true;
}

bool WorldItem::SetDefinition(WorldItemDef* newDefinition)
{
    return SetDefinitionBase(newDefinition);
}

bool WorldItem::SetDefinitionBase(WorldItemDef* newDefinition)
{
    ClearDefinition();
    definition = newDefinition;
    definitionSet = 1;
    return true;
}

void WorldItem::ClearDefinition()
{
    // Must come before AttachVisual, which clears the pointer needed here.
    if (visual != nullptr && world != nullptr)
        world->DetachItem(visual);
    AttachVisual(nullptr, nullptr);
    delete[] trail;
    trail = nullptr;
    trailDuration = 0.0f;
    trailTime = 0.0f;
    trailCount = 0;
    trailHead = 0;
    definitionSet = 0;
}

bool WorldItem::OnCreated()
{
    return true;
}

bool WorldItem::Load(Stream& stream)
{
    Vec3 place;
    float orientation = 0.0f;
    // Both values are read into locals first, so a failed load leaves the item as it was. Pitch
    // and roll are not part of the stored data.
    if (!place.Read(stream, "Position") || !stream.ReadFloat("Orientation", orientation))
        return false;
    SetPositionXYZ(place.x, place.y, place.z);
    SetYaw(orientation);
    return true;
}

bool WorldItem::Save(Stream& stream)
{
    // Separate results, so the orientation is still written when the position fails.
    const bool placed = position.Write(stream, "Position");
    const bool turned = stream.WriteFloat("Orientation", yaw);
    return placed && turned;
}

// ---- access and flags

const String& WorldItem::GetDefinitionName() const
{
    static const String empty;
    return definition != nullptr ? definition->name : empty;
}

void WorldItem::SetFlag(uint32_t bit, bool on)
{
    if (on)
        flags |= bit;
    else
        flags &= ~bit;
}

// Unlike SetFlag, tells the world, and only when the flag really changes; repeating a call does
// nothing.
void WorldItem::ChangeFlag(uint32_t bit, bool on)
{
    if (((flags & bit) != 0) == on)
        return;
    SetFlag(bit, on);
    if (world != nullptr)
        world->UpdateItemList(this, bit, on);
}

// ---- placement

void WorldItem::AfterMove()
{
    InvalidateTransform();
    if (visual != nullptr)
        visual->SetPosition(position);
    depthDirty = 1;
    OnMoved();
}

void WorldItem::AfterTurn()
{
    InvalidateTransform();
    // Must precede GetHeading below, or the velocity would follow the old direction. While speed
    // is nonzero, velocity is tied to the heading; at speed 0 a velocity set directly survives
    // turns.
    headingDirty = 1;
    if (speed != 0.0f)
        velocity = GetHeading() * speed;
}

void WorldItem::SetPositionXYZ(float x, float y, float z)
{
    position.Set(x, y, z);
    AfterMove();
}

void WorldItem::SetPosition(const Vec3& value)
{
    position = value;
    AfterMove();
}

void WorldItem::SetHeight(float y)
{
    position.y = y;
    AfterMove();
}

// Shared body of the three single-angle setters. The visual gets the angle after wrapping, and the
// hook runs last, when item and visual agree.
void WorldItem::TurnOne(float WorldItem::*angle, float value, void (WorldItem::*visualSetter)(float),
                        void (WorldItem::*hook)())
{
    this->*angle = value;
    WrapAngle(this->*angle);
    AfterTurn();
    if (visual != nullptr)
        (visual->*visualSetter)(this->*angle);
    (this->*hook)();
}

void WorldItem::SetYaw(float value)
{
    TurnOne(&WorldItem::yaw, value, &WorldItem::SetYaw, &WorldItem::OnYawChanged);
}

void WorldItem::SetPitch(float value)
{
    TurnOne(&WorldItem::pitch, value, &WorldItem::SetPitch, &WorldItem::OnPitchChanged);
}

void WorldItem::SetRoll(float value)
{
    TurnOne(&WorldItem::roll, value, &WorldItem::SetRoll, &WorldItem::OnRollChanged);
}

// All three angles are in place before AfterTurn, which may compute the heading at once and needs
// the full set.
void WorldItem::StoreAngles(float newYaw, float newPitch, float newRoll)
{
    yaw = newYaw;
    pitch = newPitch;
    roll = newRoll;
    WrapAngle(yaw);
    WrapAngle(pitch);
    WrapAngle(roll);
    AfterTurn();
}

void WorldItem::SetYawPitchRoll(float newYaw, float newPitch, float newRoll)
{
    StoreAngles(newYaw, newPitch, newRoll);
    if (visual != nullptr)
        visual->SetYawPitchRoll(yaw, pitch, roll);
    OnRotated();
}

// Does the work of AfterMove by hand, so that the visual gets place and angle in one call.
// StoreAngles already invalidates the transform; only the depth is left to mark.
void WorldItem::SetPositionYaw(const Vec3& value, float newYaw)
{
    position = value;
    StoreAngles(newYaw, pitch, roll);
    if (visual != nullptr)
        visual->SetPositionYaw(position, yaw);
    depthDirty = 1;
    OnMoved();
    OnYawChanged();
}

void WorldItem::SetPositionYawPitch(const Vec3& value, float newYaw, float newPitch)
{
    position = value;
    StoreAngles(newYaw, newPitch, roll);
    if (visual != nullptr)
        visual->SetPositionYawPitch(position, yaw, pitch);
    depthDirty = 1;
    OnMoved();
    OnRotated();
}

void WorldItem::SetPositionYawPitchRoll(const Vec3& value, float newYaw, float newPitch, float newRoll)
{
    position = value;
    StoreAngles(newYaw, newPitch, newRoll);
    if (visual != nullptr)
        visual->SetPositionYawPitchRoll(position, yaw, pitch, roll);
    depthDirty = 1;
    OnMoved();
    OnRotated();
}

void WorldItem::SetBaseOrientation(float baseYaw, float basePitch, float baseRoll)
{
    SetYawPitchRoll(baseYaw, basePitch, baseRoll);
}

// ---- scale

void WorldItem::SetScale(float value)
{
    // Uniform and per-axis scale exclude each other: setting either puts the other back to 1, and
    // ComputeWorldMatrix relies on this to use just one.
    scale = value;
    axisScale.Set(1.0f, 1.0f, 1.0f);
    InvalidateTransform();
    if (visual != nullptr)
        visual->SetScaleVec(axisScale);
    OnScaled();
}

void WorldItem::SetScaleXYZ(float x, float y, float z)
{
    scale = 1.0f;
    axisScale.Set(x, y, z);
    InvalidateTransform();
    if (visual != nullptr)
        visual->SetScaleVec(axisScale);
    OnScaled();
}

void WorldItem::SetScaleVec(const Vec3& value)
{
    SetScaleXYZ(value.x, value.y, value.z);
}

// ---- motion

void WorldItem::SetSpeed(float value)
{
    speed = value;
    velocity = GetHeading() * value;
}

void WorldItem::SetVelocity(const Vec3& value)
{
    velocity = value;
}

void WorldItem::SetLifetime(float seconds)
{
    // Measured against the item's total age, which is not reset: at age 3, a lifetime of 5 leaves
    // 2 seconds. Zero means no limit.
    lifetime = seconds;
    hasLifetime = seconds != 0.0f ? 1 : 0;
}

// ---- trail

void WorldItem::SetTrailDuration(float seconds)
{
    delete[] trail;
    trail = nullptr;
    if (seconds < 0.0f)
        seconds = 0.0f;
    trailDuration = seconds;
    // One sample more than there are steps, for both ends: ten steps need 11. The buffer itself is
    // allocated by RecordTrail.
    trailCount = seconds == 0.0f ? 0 : RoundHalfUp(seconds / kTrailStep) + 1;
    trailTime = 0.0f;
    trailHead = 0;
}

// The trail is a ring with the newest sample at trailHead. The head moves backwards, so higher
// offsets from it are older.
void WorldItem::RecordTrail(float seconds)
{
    if (seconds == 0.0f || trailCount == 0)
        return;
    if (trail == nullptr)
    {
        // The first call fills every slot with the current place, so looking back further than the
        // item has existed gives a real position.
        trail = new Vec3[size_t(trailCount)];
        for (int i = 0; i < trailCount; ++i)
            trail[i] = position;
        return;
    }
    trailTime += seconds;
    const int n = RoundHalfUp(trailTime / kTrailStep);
    if (n <= 0)
        return;
    // The rounding remainder is carried over and may be negative: 2.4 steps write 2 samples and
    // keep 0.4, 2.6 write 3 and keep -0.4.
    trailTime -= float(n) * kTrailStep;
    const Vec3 newest = trail[trailHead];
    const Vec3 step((position.x - newest.x) / float(n), (position.y - newest.y) / float(n),
                    (position.z - newest.z) / float(n));
    // Spreads the samples evenly from the last one to the current place. For n = 3 it writes
    // position less two steps, less one step, then position itself.
    for (int k = n - 1; k >= 0; --k)
    {
        trailHead = trailHead == 0 ? trailCount - 1 : trailHead - 1;
        trail[trailHead] = position - step * float(k);
    }
}

Vec3 WorldItem::GetTrailPosition(float secondsBack) const
{
    if (trail == nullptr || trailCount == 0)
        return position;
    // Times before now give the newest sample and times past the end the oldest. With 11 samples,
    // head 8 and offset 5, the slot is 13 % 11 = 2.
    int i = RoundHalfUp(secondsBack / kTrailStep);
    if (i < 0)
        i = 0;
    if (i > trailCount - 1)
        i = trailCount - 1;
    return trail[(trailHead + i) % trailCount];
}

// ---- transform

void WorldItem::InvalidateTransform()
{
    matrixDirty = 1;
    sphereDirty = 1;
    boxesDirty = 1;
}

const Camera* WorldItem::GetCamera() const
{
    return engine != nullptr ? &engine->GetCamera() : nullptr;
}

// Points pass through the factors in this order: camera matrix, pre-transform, scale, side-scroll
// shrink, rotation, position, post-transform. Changing the order changes the result.
const SharedMatrix& WorldItem::ComputeWorldMatrix()
{
    if (!matrixDirty)
        return worldMatrix;
    const Camera* camera = GetCamera();
    // Most items have none of the factors before the rotation: it then starts the product.
    bool leading = camera != nullptr && !camera->GetWorldMatrix().IsIdentity();
    platform::Matrix m{};
    if (leading)
        m = camera->GetWorldMatrix().GetMatrix();
    auto multiply = [&m, &leading](const platform::Matrix& by)
    {
        // The first factor is copied, not multiplied, because m is still all zeros.
        m = leading ? platform::MatrixMultiply(m, by) : by;
        leading = true;
    };
    if (hasPreTransform)
        multiply(preTransform.GetMatrix());
    const float definitionScale = definition != nullptr ? definition->scale : 1.0f;
    if (scale != 1.0f || axisScale.x != 1.0f || axisScale.y != 1.0f || axisScale.z != 1.0f ||
        definitionScale != 1.0f)
    {
        if (scale != 1.0f)
        {
            // A definition scale of 1.5 and an item scale of 2 give 3. The other branch also
            // serves when only the definition scales, as the axis factors are then 1.
            const float s = scale * definitionScale;
            multiply(platform::MatrixScaling(s, s, s));
        }
        else
            multiply(platform::MatrixScaling(axisScale.x * definitionScale, axisScale.y * definitionScale,
                                             axisScale.z * definitionScale));
    }
    if (engine != nullptr && engine->IsSideScrollMode() &&
        (definition == nullptr || (!definition->IsBridgeDef() && !definition->IsFenceDef())))
    {
        const float start = engine->GetZScaleStart();
        const float rate = engine->GetZScaleRate();
        if (rate != 1.0f && position.z > start)
        {
            // With start 10, rate 0.01 and z 30, the factor is 1 - 20 * 0.01 = 0.8. A rate of
            // exactly 1 switches the shrinking off.
            const float shrink = 1.0f - (position.z - start) * rate;
            multiply(platform::MatrixScaling(shrink, shrink, shrink));
        }
    }
    multiply(YawPitchRoll(yaw, pitch, roll));
    Translate(m, position);
    // Applied after the translation, so it turns or scales about the world's origin, while the
    // pre-transform acts about the item's own.
    if (hasPostTransform)
        m = platform::MatrixMultiply(m, postTransform.GetMatrix());
    StoreMatrix(worldMatrix, m);
    matrixDirty = 0;
    return worldMatrix;
}

void WorldItem::ApplyWorldTransform()
{
    if (graphics != nullptr)
        graphics->SetWorldTransform(ComputeWorldMatrix());
}

void WorldItem::StoreTransform(SharedMatrix& target, uint8_t& used, const SharedMatrix& matrix)
{
    // An identity matrix clears the mark, so ComputeWorldMatrix skips that multiplication.
    used = matrix.IsIdentity() ? 0 : 1;
    target = matrix;
    InvalidateTransform();
}

void WorldItem::SetPreTransform(const SharedMatrix& matrix)
{
    if (visual != nullptr)
        visual->SetPreTransform(matrix);
    StoreTransform(preTransform, hasPreTransform, matrix);
}

void WorldItem::SetPostTransform(const SharedMatrix& matrix)
{
    if (visual != nullptr)
        visual->SetPostTransform(matrix);
    StoreTransform(postTransform, hasPostTransform, matrix);
}

// With all angles 0 the heading is (0, 0, -1); a yaw of a quarter turn makes it (-1, 0, 0). Its
// length is 1, so speed is the length of the velocity made from it.
const Vec3& WorldItem::GetHeading()
{
    if (headingDirty)
    {
        heading = platform::Vector3TransformCoord(platform::Vector3{0.0f, 0.0f, -1.0f},
                                                  platform::MatrixRotationYawPitchRoll(yaw, pitch, roll));
        headingDirty = 0;
    }
    return heading;
}

// ---- drawing

float WorldItem::GetScreenDepth()
{
    if (depthDirty)
    {
        const Camera* camera = GetCamera();
        if (camera != nullptr)
        {
            Vec3 projected;
            // The depth is that of the item's position, not of its bounds.
            camera->Project(projected, position);
            screenDepth = projected.z;
        }
        depthDirty = 0;
    }
    return screenDepth;
}

void WorldItem::AddToDrawListIndex(int list)
{
    if (graphics == nullptr)
        return;
    // Projection is only paid for in sorted lists; the others take 0 as key.
    graphics->AddDrawItem(list, graphics->IsDrawListSorted(list) ? GetScreenDepth() : 0.0f);
}

void WorldItem::BeginDrawItem(float key)
{
    if (graphics != nullptr)
        graphics->AddDrawItem(drawList, key);
}

void WorldItem::EndDrawItem()
{
    if (graphics != nullptr)
        graphics->EndDrawItem();
}

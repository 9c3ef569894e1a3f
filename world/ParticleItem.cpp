/*
 * Runs one particle: animated tracks drive its motion, size, alpha and sound, and it shows as a
 * textured quad, text, a mesh and child particles. SetDefinition copies the tracks, Update steps
 * them and returns true once the particle is finished, and Render rebuilds what is out of date and
 * draws it. The array of values and the moving bit mask mirror the tracks, so a track that is set
 * must also go through Restarted. The changed and textDirty flags carry the need for a rebuild to
 * Render. ClearDefinition frees the quad, the mesh and the children, which are owned here.
 */
#include "world/ParticleItem.h"

#include "common/directx/Camera.h"
#include "common/directx/Graphics.h"
#include "common/directx/MeshNode.h"
#include "common/directx/RenderBuffers.h"
#include "common/directx/Sound.h"
#include "common/directx/SoundManager.h"
#include "common/directx/Texture.h"
#include "platform/d3dx/Math.h"
#include "world/EmitterDef.h"
#include "world/MeshItemDef.h"
#include "world/MeshItem.h"
#include "world/TexAnimationDef.h"
#include "world/World.h"
#include "world/WorldEngine.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <string>

namespace
{

// Also the distance from the centre to either edge, so ComputePan turns x from 0 to 800 into -1 to
// 1 before applying the pan rate.
constexpr float kScreenCentreX = 400.0f;
constexpr int kScreenVertexFormat = 3; // pre-transformed, diffuse, specular, one UV set
constexpr int kWorldVertexFormat = 11; // position, diffuse, one UV set
// The vertices of those formats.
struct ScreenVertex
{
    float x, y, z, rhw;
    uint32_t diffuse, specular;
    float u, v;
};
struct WorldVertex
{
    float x, y, z;
    uint32_t diffuse;
    float u, v;
};
// Eight and six members of four bytes each; the check fails if padding or a new member changes a
// vertex's size.
static_assert(sizeof(ScreenVertex) == 32 && sizeof(WorldVertex) == 24);
const Color kOpaqueWhite(255, 255, 255, 255);
const Color kOpaqueBlack(0, 0, 0, 255);

// An alpha track's value as a colour channel: rounded, within 0..255.
int AlphaByte(float alpha)
{
    // 127.5 gives 128, 300 gives 255 and -2 gives 0. The clamp comes before the conversion,
    // because turning a float outside the range of int into an int is undefined.
    const float rounded = std::floor(alpha + 0.5f);
    return int(std::clamp(rounded, 0.0f, 255.0f));
}

// The unit vector along minus z, turned by the three angles. Its length stays 1, so callers
// multiply it by a speed to get a velocity.
Vec3 TurnedForward(float yaw, float pitch, float roll)
{
    return platform::Vector3TransformCoord(platform::Vector3{0.0f, 0.0f, -1.0f},
                                           platform::MatrixRotationYawPitchRoll(yaw, pitch, roll));
}

// WrapAngle changes its argument in place; working on a copy lets this be used inside an
// expression.
float Wrapped(float angle)
{
    WrapAngle(angle);
    return angle;
}

} // namespace

// ---- the quad

void ParticleQuad::DrawWith(Graphics& graphics)
{
    graphics.SetTexture(0, texture);
    Draw();
    // The stage is emptied again so that a later draw does not pick up this texture.
    graphics.SetTexture(0, nullptr);
}

// ---- creation and definition

ParticleItem::ParticleItem()
{
    drawList = kWorldDrawList;
}

ParticleItem::~ParticleItem()
{
    ParticleItem::ClearDefinition();
}

const ParticleItemDef* ParticleItem::GetParticleDefinition() const
{
    // The cast is valid only because IsParticleDef has been asked first. Callers get null for any
    // other kind of definition.
    return definition != nullptr && definition->IsParticleDef() ? static_cast<const ParticleItemDef*>(definition)
                                                                : nullptr;
}

bool ParticleItem::Is2D() const
{
    const ParticleItemDef* particle = GetParticleDefinition();
    return particle != nullptr && particle->is2D;
}

bool ParticleItem::SetDefinition(WorldItemDef* newDefinition)
{
    if (!SetDefinitionBase(newDefinition))
        return false;
    const ParticleItemDef* particle = GetParticleDefinition();
    if (particle == nullptr)
        return false;

    // The order matters: the tracks are filled first, Restarted then brings the values and the
    // moving bits into line, and after that the values can be used for the starting velocity. The
    // delay is zero for now and gets its real length from SetDelay below.
    Track(kDelayTrack).SetConstant(0.0f);
    for (int i = 0; i < kParticleTrackCount; ++i)
        Track(static_cast<ParticleTrack>(i)).CopySettings(particle->tracks[i]);
    Track(kAlphaTrack).CopySettings(particle->alpha);
    Track(kSoundVolumeTrack).CopySettings(particle->soundVolume);
    for (int i = 0; i < kTrackTotal; ++i)
        Restarted(i);
    velocityScale.Set(1.0f, 1.0f, 1.0f);

    // There are two ways to give a speed. With the three directions steady at zero, SpeedX, SpeedY
    // and SpeedZ are the velocity; otherwise it is the forward vector turned by the directions,
    // times Speed. The base angles play no part yet and come in with SetBaseOrientation.
    if (DirectionsSteadyZero())
        SetVelocity(Vec3(Value(ParticleTrack::SpeedX) * velocityScale.x, Value(ParticleTrack::SpeedY) * velocityScale.y,
                         Value(ParticleTrack::SpeedZ) * velocityScale.z));
    else
        SetVelocity(TurnedForward(Value(ParticleTrack::SpeedDirOrientation), Value(ParticleTrack::SpeedDirPitch),
                                  Value(ParticleTrack::SpeedDirRoll)) *
                    Value(ParticleTrack::Speed));

    SetGravity(particle->gravity);
    SetAirResistance(particle->airResistance);
    SetLifetime(particle->lifetime);
    SetDelay(particle->delay);

    text = particle->resolvedText;
    textColor = particle->textColor;
    font = particle->fontDef;
    textDirty = 1;

    // UpdateTexAnimation reads this track directly, once for each pause, so no Restarted follows.
    Track(kPauseTrack).CopySettings(particle->texAnimationPause);
    pauseTimer = 0.0f;
    animationTime = 0.0f;
    // -1 means that no frame has been chosen yet; the first UpdateTexAnimation picks one.
    frame = -1;
    texAnimation = particle->texAnimationDef;

    for (const EmitterDef* emitter : particle->emitterDefs)
    {
        SubEmitterSlot* slot = subEmitters.AddNew();
        slot->emitter = emitter;
    }

    // Becomes the length of trail to remember, so that PlaceSubParticles can ask for positions
    // that far back. Without a world no children are made and it stays zero.
    float longestTrail = 0.0f;
    if (world != nullptr)
    {
        for (const SubParticleDef& entry : particle->subParticles)
        {
            if (entry.particleDef != nullptr)
                AddSubParticle(*world, this, new ParticleItem(), entry, subParticles, longestTrail);
        }
    }
    SetTrailDuration(longestTrail);

    drawList = particle->is2D ? kScreenDrawList : kWorldDrawList;
    SetChanged();
    return true;
}

// Pointers are set to null once their objects are gone, so a second call, such as the one from the
// destructor, finds nothing left to free.
void ParticleItem::ClearDefinition()
{
    font = nullptr;
    textColor = kOpaqueWhite;
    fontText.Clear();
    textDirty = 1;
    if (sound != nullptr)
    {
        sound->Destroy();
        sound = nullptr;
    }
    delete quad;
    quad = nullptr;
    // The mesh visual is ours: out of the world's hands and unhooked before it goes.
    if (WorldItem* mesh = visual)
    {
        if (world != nullptr)
            world->DetachItem(mesh);
        AttachVisual(nullptr, nullptr);
        delete mesh;
    }
    subEmitters.Clear(false);
    DeleteSubParticles();
    WorldItem::ClearDefinition();
}

// Each child leaves the world before it is deleted, so the world keeps no pointer to freed memory.
// The list is emptied last, as its entries then point at nothing.
void ParticleItem::DeleteSubParticles()
{
    for (SubParticleInstance& instance : subParticles)
    {
        if (world != nullptr)
            world->DetachItem(instance.particle);
        delete instance.particle;
    }
    subParticles.Clear(false);
}

bool ParticleItem::OnCreated()
{
    baseYaw = 0.0f;
    basePitch = 0.0f;
    baseRoll = 0.0f;
    velocityScale.Set(1.0f, 1.0f, 1.0f);
    SetFlag(WorldItemFlags::Rendering, true);
    // A step of zero seconds puts the children in place without ageing them.
    PlaceSubParticles(0.0f);
    return true;
}

// ---- small setters

void ParticleItem::SetDelay(float seconds)
{
    // The delay is a countdown on a track, falling by 1 each second: a delay of 2 has 1.5 left
    // after half a second.
    Track(kDelayTrack).SetLinearTo(seconds, 0.0f, -1.0f);
    Restarted(kDelayTrack);
}

// Brings the stored value and the moving bit into line with the track. It must follow each change
// to a track, because Step passes over a track whose bit is clear, and a newly set fade would then
// stand still.
void ParticleItem::Restarted(int index)
{
    values[index] = Track(index).GetValue();
    // The delay matters only while it is above 0.
    const bool stays = index == kDelayTrack ? GetDelay() <= 0.0f : Track(index).IsSteady();
    if (stays)
        moving &= ~(1u << index);
    else
        moving |= 1u << index;
}

// Returns whether the value changed. A steady track costs one bit test, and Restarted clears the
// bit as soon as a moving track has come to rest.
bool ParticleItem::Step(int index, float seconds)
{
    if (!IsMoving(index))
        return false;
    const bool changed = Track(index).Advance(seconds);
    Restarted(index);
    return changed;
}

void ParticleItem::SetAlpha(float value)
{
    // A constant ends any fade in progress. SetChanged is enough for the text as well, since
    // Render builds it again when either flag is set.
    Track(kAlphaTrack).SetConstant(value);
    Restarted(kAlphaTrack);
    SetChanged();
}

void ParticleItem::SetAlphaTrack(const AnimatedValue& track)
{
    Track(kAlphaTrack).CopySettings(track);
    Restarted(kAlphaTrack);
    SetChanged();
}

void ParticleItem::SetText(const WString& newText)
{
    // Returning early for the same text lets a caller set it on each update without causing a new
    // layout.
    if (text == newText)
        return;
    text = newText;
    textDirty = 1;
}

void ParticleItem::SetTextNumber(int number)
{
    SetText(WString(std::to_string(number).c_str()));
}

void ParticleItem::SetTextStyle(FontDef* newFont, const WString& newText, Color colour)
{
    if (font == newFont && text == newText && textColor == colour)
        return;
    font = newFont;
    text = newText;
    textColor = colour;
    textDirty = 1;
}

void ParticleItem::SetTexAnimation(const String& name)
{
    // The quad is bound to the texture it was made with, so a new animation needs a new quad. An
    // unknown name, or no world, leaves no animation, and MakeQuad then makes nothing.
    delete quad;
    quad = nullptr;
    texAnimation = world != nullptr ? world->FindTextureAnimation(name) : nullptr;
    MakeQuad();
    SetChanged();
}

void ParticleItem::SetTexAnimationFrame(int newFrame, float time)
{
    // An animation of 8 frames accepts 0 to 7. Anything else, or having no animation, goes back to
    // -1 and lets UpdateTexAnimation choose.
    if (texAnimation != nullptr && newFrame >= 0 && newFrame <= texAnimation->frameCount - 1)
    {
        frame = newFrame;
        animationTime = time;
        texAnimation->FrameRect(frame, frameTopLeft, frameBottomRight);
    }
    else
    {
        frame = -1;
        animationTime = 0.0f;
    }
    SetChanged();
}

void ParticleItem::SetOrientationValue(float value)
{
    // This sets the track and not the angle itself; UpdateOrientation carries it over at the next
    // update. Pitch and roll below work the same way.
    Track(ParticleTrack::Orientation).SetConstant(value);
    Restarted(TrackIndex(ParticleTrack::Orientation));
}

void ParticleItem::SetPitchValue(float value)
{
    Track(ParticleTrack::Pitch).SetConstant(value);
    Restarted(TrackIndex(ParticleTrack::Pitch));
}

void ParticleItem::SetRollValue(float value)
{
    Track(ParticleTrack::Roll).SetConstant(value);
    Restarted(TrackIndex(ParticleTrack::Roll));
}

void ParticleItem::SetVelocityScale(float x, float y, float z)
{
    // Applied to the current velocity at once, and kept for UpdateVelocity, which multiplies by it
    // whenever a SpeedX, SpeedY or SpeedZ track changes.
    velocityScale.Set(x, y, z);
    SetVelocity(Vec3(velocity.x * x, velocity.y * y, velocity.z * z));
}

// ---- motion

bool ParticleItem::DirectionsSteadyZero() const
{
    for (ParticleTrack track :
         {ParticleTrack::SpeedDirOrientation, ParticleTrack::SpeedDirPitch, ParticleTrack::SpeedDirRoll})
    {
        // Both tests are needed: a direction that is just passing through zero is still in use.
        if (!GetTrack(track).IsSteady() || GetTrack(track).GetValue() != 0.0f)
            return false;
    }
    return true;
}

Vec3 ParticleItem::DirectedVelocity() const
{
    return TurnedForward(baseYaw + Value(ParticleTrack::SpeedDirOrientation),
                         basePitch + Value(ParticleTrack::SpeedDirPitch),
                         baseRoll + Value(ParticleTrack::SpeedDirRoll)) *
           Value(ParticleTrack::Speed);
}

Vec3 ParticleItem::Offset() const
{
    return Vec3(Value(ParticleTrack::OffsetX), Value(ParticleTrack::OffsetY), Value(ParticleTrack::OffsetZ));
}

void ParticleItem::SetBaseOrientation(float newBaseYaw, float newBasePitch, float newBaseRoll)
{
    baseYaw = newBaseYaw;
    basePitch = newBasePitch;
    baseRoll = newBaseRoll;
    SetYawPitchRoll(newBaseYaw, newBasePitch, newBaseRoll);
    // A velocity made from SpeedX, SpeedY and SpeedZ does not turn with the base, so it is left
    // alone.
    if (!DirectionsSteadyZero())
        SetVelocity(DirectedVelocity());
}

SpawnMotion ParticleItem::GetSpawnMotion() const
{
    SpawnMotion motion;
    const ParticleItemDef* particle = GetParticleDefinition();
    if (particle == nullptr)
        return motion;
    motion.alignment = particle->alignment;
    motion.speedSteady = GetTrack(ParticleTrack::Speed).IsSteady();
    motion.speed = Value(ParticleTrack::Speed);
    motion.directionsSteadyZero = DirectionsSteadyZero();
    return motion;
}

void ParticleItem::UpdateVelocity(float seconds)
{
    // Starts from the current velocity, so whatever has acted on it since the last update survives
    // while the tracks are steady. A change of Speed or of a direction replaces the whole vector;
    // a change of SpeedX, SpeedY or SpeedZ then replaces its own component.
    Vec3 heading = velocity;
    if (StepAll(seconds, ParticleTrack::Speed, ParticleTrack::SpeedDirOrientation, ParticleTrack::SpeedDirPitch,
                ParticleTrack::SpeedDirRoll))
        heading = DirectedVelocity();
    const ParticleTrack components[3] = {ParticleTrack::SpeedX, ParticleTrack::SpeedY, ParticleTrack::SpeedZ};
    float* targets[3] = {&heading.x, &heading.y, &heading.z};
    const float factors[3] = {velocityScale.x, velocityScale.y, velocityScale.z};
    for (int i = 0; i < 3; ++i)
    {
        if (Step(TrackIndex(components[i]), seconds))
            *targets[i] = Value(components[i]) * factors[i];
    }
    SetVelocity(heading);
}

void ParticleItem::UpdateOrientation(float seconds)
{
    const ParticleItemDef& particle = *GetParticleDefinition();
    // The turning speeds are stepped before the angles, so this update already turns at the new
    // rates.
    StepAll(seconds, ParticleTrack::OrientationSpeed, ParticleTrack::PitchSpeed, ParticleTrack::RollSpeed);
    StepAll(seconds, ParticleTrack::Orientation, ParticleTrack::Pitch, ParticleTrack::Roll);
    const float tracked[3] = {Value(ParticleTrack::Orientation), Value(ParticleTrack::Pitch),
                              Value(ParticleTrack::Roll)};
    const float rates[3] = {Value(ParticleTrack::OrientationSpeed), Value(ParticleTrack::PitchSpeed),
                            Value(ParticleTrack::RollSpeed)};
    const float current[3] = {yaw, pitch, roll};
    float wanted[3];
    // A camera-aligned particle takes the camera's angles anew at each update and adds its own
    // tracks; the turning speeds are not used.
    if (particle.alignment == ParticleItemDef::kCameraAligned)
    {
        const float camera[3] = {engine != nullptr ? engine->GetCameraYaw() : 0.0f,
                                 engine != nullptr ? engine->GetCameraPitch() : 0.0f,
                                 engine != nullptr ? engine->GetCameraRoll() : 0.0f};
        for (int i = 0; i < 3; ++i)
            wanted[i] = tracked[i] + camera[i];
    }
    else
    {
        const bool fromBase = particle.alignment == ParticleItemDef::kObjectAligned;
        const float base[3] = {fromBase ? baseYaw : 0.0f, fromBase ? basePitch : 0.0f, fromBase ? baseRoll : 0.0f};
        // An angle with a turning speed goes on from where it is: at 1.0 with a rate of 2, a step
        // of 0.1 gives 1.2, whatever its track says. Without a rate it is the track plus the base:
        // 0.5 and 0.25 give 0.75.
        for (int i = 0; i < 3; ++i)
            wanted[i] = (rates[i] != 0.0f ? current[i] : tracked[i] + base[i]) + rates[i] * seconds;
    }
    // Compared as stored: angles are kept wrapped.
    bool differs[3];
    for (int i = 0; i < 3; ++i)
        differs[i] = Wrapped(wanted[i]) != current[i];
    // One call does for three changed angles; otherwise just the changed ones are set, so an angle
    // that stays causes no work.
    if (differs[0] && differs[1] && differs[2])
    {
        SetYawPitchRoll(wanted[0], wanted[1], wanted[2]);
        return;
    }
    if (differs[0])
        SetYaw(wanted[0]);
    if (differs[1])
        SetPitch(wanted[1]);
    if (differs[2])
        SetRoll(wanted[2]);
}

void ParticleItem::UpdateOffsets(float seconds)
{
    if (!StepAll(seconds, ParticleTrack::OffsetX, ParticleTrack::OffsetY, ParticleTrack::OffsetZ))
        return;
    const Vec3 offset = Offset();
    SetPreTransform(MakeTranslationMatrix(offset.x, offset.y, offset.z));
    // The vertices of a 2D particle have the offset built in by ScreenCorners, so the matrix alone
    // would not move them.
    if (Is2D())
        SetChanged();
}

bool ParticleItem::UpdateSubEmitters(float seconds)
{
    // False when there are no sub-emitters, so that a particle without any is not finished by this
    // test.
    bool allDone = !subEmitters.IsEmpty();
    for (SubEmitterSlot& slot : subEmitters)
    {
        const EmitterDef* emitter = slot.emitter;
        // A count of 0 bursts for ever.
        if (emitter->count != 0 && slot.bursts >= emitter->count)
            continue;
        allDone = false;
        slot.timeToNextBurst -= seconds;
        if (slot.timeToNextBurst <= 0.0f)
        {
            SpawnEmitterShifted(emitter, Vec3(0.0f, 0.0f, 0.0f), Offset());
            // Adding the interval keeps the overshoot: with 0.1 left and a step of 0.3 the timer
            // reaches -0.2, and an interval of 0.5 makes it 0.3. One call gives at most one burst
            // for each slot, however long the step.
            slot.timeToNextBurst += emitter->interval;
            ++slot.bursts;
        }
    }
    return allDone;
}

// ---- the update

void ParticleItem::PrefetchParts(bool rendering) const
{
    if (rendering)
    {
        // Both are written: the quad while it is mapped, the matrix by a world sprite's transform.
        if (quad != nullptr)
            PrefetchBytesForWrite(quad, sizeof(ParticleQuad));
        // The rebuild maps the vertex record, the draw shares both.
        PrefetchBytes(quadRecords[0], sizeof(VertexAllocation) + 63);
        PrefetchBytes(quadRecords[1], sizeof(IndexAllocation) + 63);
        PrefetchBytesForWrite(worldMatrix.GetBlock(), SharedMatrix::kBlockBytes + 63);
        return;
    }
    // Only the moving tracks are advanced (and written); they lie apart from the values.
    for (uint32_t bits = moving; bits != 0; bits &= bits - 1)
    {
        const AnimatedValue& track = tracks[std::countr_zero(bits)];
        PrefetchBytesForWrite(&track, sizeof(track) + 63);
    }
}

bool ParticleItem::Update(float seconds)
{
    const ParticleItemDef* particle = GetParticleDefinition();
    if (particle == nullptr)
        return true;

    // Nothing else advances while the delay lasts, so fades and motion begin when it is over. The
    // step that ends it is passed on whole: with 0.05 left and a step of 0.1, the rest still gets
    // 0.1.
    Step(kDelayTrack, seconds);
    if (GetDelay() > 0.0f)
        return false;

    const bool alphaChanged = Step(kAlphaTrack, seconds);
    // Tested for a steady alpha too, so a particle that starts at or below the minimum finishes at
    // its first update after the delay.
    if (GetAlpha() <= particle->minAlpha)
        return true;

    const int scaleTrack = TrackIndex(ParticleTrack::Scale);
    // StepAll has to stand on the left: behind a true alphaChanged it would be skipped, and the
    // four tracks would miss this step.
    if (StepAll(seconds, ParticleTrack::ZOrder, ParticleTrack::Scale, ParticleTrack::SizeX, ParticleTrack::SizeY) ||
        alphaChanged)
        SetChanged();
    // Applies to a scale still in motion; a steady scale of zero does not finish the particle
    // here.
    if (IsMoving(scaleTrack) && Value(ParticleTrack::Scale) <= 0.0f)
        return true;

    // The quad and the mesh are made at the first update after the delay, not together with the
    // definition.
    if (quad == nullptr)
        MakeQuad();
    if (particle->meshDef != nullptr && visual == nullptr)
        CreateMeshVisual();

    // Taken after alpha and scale have been stepped. Finished sub-emitters or a finished sound end
    // the particle only when no such fade is still running.
    const bool fadingSteady = !IsMoving(kAlphaTrack) && !IsMoving(scaleTrack);
    UpdateVelocity(seconds);
    UpdateOrientation(seconds);
    UpdateOffsets(seconds);
    // A step of zero is used just to place things, so it must not set off bursts.
    if (seconds != 0.0f && UpdateSubEmitters(seconds) && fadingSteady)
        return true;

    if (WorldItem::Update(seconds))
        return true;

    if (texAnimation != nullptr)
        UpdateTexAnimation(seconds);
    if (!particle->sound.IsEmpty() && UpdateSoundStep(seconds, fadingSteady))
        return true;
    if (alphaChanged && !text.IsEmpty())
        textDirty = 1;
    if (visual != nullptr && UpdateMesh(seconds))
        return true;
    // Children finish their owner only when there are some and each of them is done.
    return PlaceSubParticles(seconds);
}

void ParticleItem::UpdateTexAnimation(float seconds)
{
    // Above 0 the timer counts down, at 0 the animation runs, and -1 is neither counted down nor
    // lets time pass. The comparison with 0 is exact because max lands on it: 0.3 left and a step
    // of 0.5 give 0, and the whole 0.5 then goes to the animation.
    if (pauseTimer != 0.0f && pauseTimer != -1.0f)
        pauseTimer = std::max(pauseTimer - seconds, 0.0f);
    if (pauseTimer == 0.0f)
        animationTime += seconds;
    const ParticleItemDef& particle = *GetParticleDefinition();
    // A pause may come before the first frame, if the definition asks for it, and at the last
    // frame.
    if ((frame == -1 && particle.texAnimationPaused) || texAnimation->IsLastFrame(animationTime, frame))
    {
        // A new pause: a random one is drawn again, a moving one moves on a second.
        AnimatedValue& pause = Track(kPauseTrack);
        if (pause.GetMode() == AnimatedValue::Random)
            pause.Reset();
        else if (!pause.IsSteady())
            pause.Advance(1.0f);
        pauseTimer = pause.GetValue();
        if (pauseTimer != 0.0f)
        {
            // A pause at the start holds frame 0 and a later one holds the last frame, which is 5
            // in an animation of 6. A pause of 0 skips this, and the animation runs straight on.
            frame = frame == -1 ? 0 : texAnimation->frameCount - 1;
            animationTime = 0.0f;
            texAnimation->FrameRect(frame, frameTopLeft, frameBottomRight);
            SetChanged();
        }
    }
    if (texAnimation->Advance(animationTime, frame, frameTopLeft, frameBottomRight))
        SetChanged();
}

// ---- sound

float ParticleItem::ComputePan() const
{
    const ParticleItemDef* particle = GetParticleDefinition();
    SoundManager* sounds = engine != nullptr ? engine->GetSoundManager() : nullptr;
    if (particle == nullptr || sounds == nullptr || !particle->soundAutoPan)
        return 0.0f;
    float pan = 0.0f;
    // On screen, with a rate of 0.5, x = 600 gives 0.5 * 200 / 400 = 0.25. In the world the pan
    // comes from the distance to the camera's eye along x alone.
    if (particle->is2D)
        pan = sounds->GetSound2DPanRate() * (position.x - kScreenCentreX) / kScreenCentreX;
    else
        pan = (position.x - engine->GetCamera().GetEye().x) * sounds->GetSound3DPanRate();
    return std::clamp(pan, -1.0f, 1.0f);
}

bool ParticleItem::UpdateSoundStep(float seconds, bool fadingSteady)
{
    const ParticleItemDef& particle = *GetParticleDefinition();
    const AnimatedValue& volume = Track(kSoundVolumeTrack);
    const bool volumeChanged = Step(kSoundVolumeTrack, seconds);
    if (sound == nullptr)
    {
        UpdateSound();
        return false;
    }
    // A sound that has played to its end finishes the particle, though not before its fades have
    // come to rest. A sound that keeps looping does not get here.
    if (!sound->IsPlaying())
        return fadingSteady;
    if (volumeChanged)
    {
        if (volume.GetValue() <= particle.minSoundVolume && fadingSteady)
        {
            StopSound();
            return true;
        }
        sound->SetVolume(volume.GetValue());
    }
    const float pan = ComputePan();
    if (pan != sound->GetPan())
        sound->SetPan(pan);
    return false;
}

void ParticleItem::UpdateSound()
{
    const ParticleItemDef* particle = GetParticleDefinition();
    SoundManager* sounds = engine != nullptr ? engine->GetSoundManager() : nullptr;
    if (particle == nullptr || particle->sound.IsEmpty() || sounds == nullptr)
        return;
    const float pan = ComputePan();
    if (sound == nullptr)
    {
        // A second or third name makes it a sequence; the buffer count and the music flag are used
        // for a single sound only.
        if (particle->sound2.IsEmpty() && particle->sound3.IsEmpty())
            sound = sounds->GetSound(particle->sound, particle->soundBuffers, particle->soundIsMusic);
        else
            sound = sounds->GetSequenceSound(particle->sound, particle->sound2, particle->sound3);
        // The pointer stays null, so the next UpdateSoundStep tries again.
        if (sound == nullptr)
            return;
        // soundLooped is a word, not a flag: "random" loops in random order, "true" loops without
        // it, and any other text does not loop.
        const bool randomOrder = particle->soundLooped == "random";
        sound->SetLoop(randomOrder || particle->soundLooped == "true");
        sound->SetRandomOrder(randomOrder);
    }
    sound->SetPan(pan);
    sound->SetVolume(Track(kSoundVolumeTrack).GetValue());
    sound->Play();
}

void ParticleItem::StopSound()
{
    // The instance stays: a stopped sound finishes the item at its next update
    // instead of being made and started again.
    if (sound != nullptr)
        sound->Stop();
}

bool ParticleItem::IsSoundPlaying() const
{
    return sound != nullptr && sound->IsPlaying();
}

void ParticleItem::FadeSoundVolume(float start, float end, float speed)
{
    // UpdateSoundStep does the fading, and ends the particle once the volume is down to the
    // minimum and no alpha or scale fade is running.
    Track(kSoundVolumeTrack).SetLinearTo(start, end, speed);
    Restarted(kSoundVolumeTrack);
}

// ---- sub-particles

bool ParticleItem::PlaceSubParticles(float seconds)
{
    if (subParticles.IsEmpty())
        return false;
    bool allFinished = true;
    for (SubParticleInstance& instance : subParticles)
    {
        Vec3 place;
        const Vec3& start = instance.startPosition;
        // A child without a trail but with a start position goes through the item's transform, so
        // it turns with the item. Any other sits at the item's position, or where the item was
        // trailPosition seconds ago, plus the offset. The start offset is added unturned in both
        // cases.
        if (instance.trailPosition == 0.0f && (start.x != 0.0f || start.y != 0.0f || start.z != 0.0f))
            TransformPoint(place, start);
        else
            place = (instance.trailPosition == 0.0f ? position : GetTrailPosition(instance.trailPosition)) + Offset();
        instance.particle->SetPosition(place + instance.startOffset);
        // There is no early exit: each child must be placed and updated, even when an earlier one
        // has already shown that not all are finished.
        if (!instance.particle->Update(seconds))
            allFinished = false;
    }
    return allFinished;
}

void ParticleItem::OnMoved()
{
    SetChanged();
    // Zero seconds, so the children follow the move without growing older.
    PlaceSubParticles(0.0f);
}

bool ParticleItem::CanCollide(int boxIndex, WorldItem* other)
{
    // A particle does not hit the item whose handle it keeps as its spawner. Comparing handles
    // needs no pointer to that item.
    if (other != nullptr && other->GetHandle() == spawner)
        return false;
    return WorldItem::CanCollide(boxIndex, other);
}

// ---- device events

void ParticleItem::OnDeviceLost()
{
    WorldItem::OnDeviceLost();
    for (SubParticleInstance& instance : subParticles)
        instance.particle->OnDeviceLost();
    // Release empties the quad but keeps the object and its texture pointer. RebuildQuad finds it
    // empty and creates the buffers anew, which the SetChanged below brings about.
    if (quad != nullptr)
        quad->Release();
    fontText.Clear();
    textDirty = 1;
    SetChanged();
}

void ParticleItem::OnDeviceReset()
{
    // The quad and the text need nothing here, since Render rebuilds them when it next draws.
    WorldItem::OnDeviceReset();
    for (SubParticleInstance& instance : subParticles)
        instance.particle->OnDeviceReset();
}

// ---- drawing

float ParticleItem::DrawKey()
{
    return Is2D() ? Value(ParticleTrack::ZOrder) : GetScreenDepth();
}

void ParticleItem::ScreenCorners(Vec2 corners[4], bool rotated) const
{
    const float width = Value(ParticleTrack::SizeX) * Value(ParticleTrack::Scale);
    const float height = Value(ParticleTrack::SizeY) * Value(ParticleTrack::Scale);
    // Half a pixel up and left: pixel centres sit on the corners.
    const Vec2 topLeft(-width / 2.0f - 0.5f, -height / 2.0f - 0.5f);
    // A size of 64 by 32 at scale 2 runs from (-64.5, -32.5) to (63.5, 31.5) around the centre,
    // before turning.
    corners[0] = topLeft;
    corners[1] = Vec2(topLeft.x + width, topLeft.y);
    corners[2] = Vec2(topLeft.x, topLeft.y + height);
    corners[3] = Vec2(topLeft.x + width, topLeft.y + height);
    const Vec2 centre(position.x + Value(ParticleTrack::OffsetX), position.y + Value(ParticleTrack::OffsetY));
    // Text asks for corners that are not turned, because BuildText needs an upright rectangle. For
    // a quad at yaw 0 the sine and cosine are not computed.
    const bool turned = rotated && yaw != 0.0f;
    const float cosine = turned ? std::cos(yaw) : 1.0f;
    const float sine = turned ? std::sin(yaw) : 0.0f;
    for (int i = 0; i < 4; ++i)
    {
        const Vec2 corner = corners[i];
        corners[i] = Vec2(corner.x * cosine - corner.y * sine + centre.x,
                          corner.x * sine + corner.y * cosine + centre.y);
    }
}

void ParticleItem::MakeQuad()
{
    // If something is missing the quad stays null and Update tries again at its next step. The
    // pointer must be null on entry, as it is overwritten without being freed.
    if (texAnimation != nullptr && engine != nullptr && engine->GetTextureManager() != nullptr)
        quad = new ParticleQuad(engine->GetTextureManager()->GetTextureByName(texAnimation->texture));
}

void ParticleItem::RebuildQuad()
{
    const bool screen = Is2D();
    // Buffers are created only for a new or released quad; later rebuilds write over the same
    // vertices. Render has checked quad, graphics and engine before calling this.
    if (quad->IsEmpty())
        quad->CreatePlain(*graphics, VertexFormat::Table[screen ? kScreenVertexFormat : kWorldVertexFormat],
                          false);
    // Unmapped, the writes go to the staging copy.
    if (uint8_t* mapped = static_cast<uint8_t*>(quad->Lock()))
    {
        // The sprites made one after another have their vertices one after
        // another: the next two of this format are written soon.
        const size_t bytes = 4 * size_t(quad->GetVertexBuffer().GetFormat()->stride);
        // Skips the four vertices about to be written and covers the eight after them: for screen
        // vertices of 32 bytes, that is 256 bytes starting 128 further on.
        PrefetchBytesForWrite(mapped + bytes, 2 * bytes);
    }
    const uint32_t diffuse = Color(255, 255, 255, AlphaByte(GetAlpha())).argb;
    // In vertex order: top-left, top-right, bottom-left, bottom-right.
    const float u[4] = {frameTopLeft.x, frameBottomRight.x, frameTopLeft.x, frameBottomRight.x};
    const float v[4] = {frameTopLeft.y, frameTopLeft.y, frameBottomRight.y, frameBottomRight.y};
    if (screen)
    {
        Vec2 corners[4];
        ScreenCorners(corners, true);
        const Camera& camera = engine->GetCamera();
        // Screen quads lie on the near plane, and rhw is computed for that same depth so that the
        // two agree.
        const float z = camera.GetNearPlane();
        const float rhw = camera.ComputeRhw(z);
        ScreenVertex four[4];
        for (int i = 0; i < 4; ++i)
        {
            engine->ZoomPoint(corners[i]);
            four[i] = ScreenVertex{corners[i].x, corners[i].y, z, rhw, diffuse, kOpaqueBlack.argb, u[i], v[i]};
        }
        quad->SetVertices(four);
    }
    else
    {
        const float scaleValue = Value(ParticleTrack::Scale);
        const float halfWidth = Value(ParticleTrack::SizeX) * scaleValue / 2.0f;
        const float halfHeight = Value(ParticleTrack::SizeY) * scaleValue / 2.0f;
        // y up.
        const float x[4] = {-halfWidth, halfWidth, -halfWidth, halfWidth};
        const float y[4] = {halfHeight, halfHeight, -halfHeight, -halfHeight};
        WorldVertex four[4];
        // Built around the origin in the plane z = 0. Position, angles and offset come from the
        // world transform that Render applies before drawing.
        for (int i = 0; i < 4; ++i)
            four[i] = WorldVertex{x[i], y[i], 0.0f, diffuse, u[i], v[i]};
        quad->SetVertices(four);
    }
    quad->Unlock();
    // Kept as plain pointers for PrefetchParts, and taken again at each rebuild because the
    // buffers may have been created anew.
    quadRecords[0] = quad->GetVertexBuffer().GetAllocation().Get();
    quadRecords[1] = quad->GetIndexBuffer().GetAllocation().Get();
}

void ParticleItem::BuildText()
{
    TextEngine* textEngine = engine->GetTextEngine();
    Color colour = textColor;
    // The text's own alpha is scaled by the particle's: 128 at a particle alpha of 127.5 gives 64.
    colour.SetAlpha(std::min(255, AlphaByte(float(textColor.GetAlpha()) * (GetAlpha() / 255.0f))));
    if (Is2D())
    {
        Vec2 corners[4];
        ScreenCorners(corners, false);
        engine->ZoomPoint(corners[0]);
        engine->ZoomPoint(corners[3]);
        // Corners 0 and 3 are opposite, so they are enough for the rectangle, which takes both x
        // values first and then both y values.
        fontText.SetText(*textEngine, font, text, RectF(corners[0].x, corners[3].x, corners[0].y, corners[3].y),
                         Value(ParticleTrack::Scale), colour, kScreenTextFlags);
    }
    else
        fontText.SetTextAt(*textEngine, font, text, Value(ParticleTrack::Scale), colour, kWorldTextFlags);
    textDirty = 0;
}

void ParticleItem::Render()
{
    // Nothing is drawn during the delay, and the changed flag is left as it is for the first real
    // draw.
    if (GetDelay() > 0.0f)
        return;
    for (SubParticleInstance& instance : subParticles)
        instance.particle->Render();
    if (visual != nullptr)
        DrawMesh();
    if (graphics != nullptr && engine != nullptr)
    {
        if (quad != nullptr)
        {
            BeginDrawItem(DrawKey());
            if (!Is2D())
                ApplyWorldTransform();
            if (changed)
                RebuildQuad();
            quad->DrawWith(*graphics);
            EndDrawItem();
        }
        // Without a font there is nothing to lay the text out in.
        if (!text.IsEmpty() && font != nullptr && engine->GetTextEngine() != nullptr)
        {
            BeginDrawItem(DrawKey());
            ApplyWorldTransform();
            if (changed || textDirty)
                BuildText();
            fontText.Render();
            EndDrawItem();
        }
    }
    // Cleared at the end, because the quad and the text both look at it.
    if (changed)
        changed = 0;
}

// ---- the mesh

void ParticleItem::CreateMeshVisual()
{
    const ParticleItemDef& particle = *GetParticleDefinition();
    MeshItem* mesh = new MeshItem(true);
    // A mesh that cannot be attached leaves the world and is unhooked before it is deleted, in the
    // same order as in ClearDefinition. The visual is then null, so Update tries again at its next
    // step.
    if (!AttachVisual(mesh, particle.meshDef))
    {
        if (world != nullptr)
            world->DetachItem(mesh);
        AttachVisual(nullptr, nullptr);
        delete mesh;
        return;
    }
    if (particle.name.StartsWith("SfxCreditsMonster"))
    {
        if (MeshNode* shadow = mesh->FindNode(String("Shadow")))
            shadow->SetFlagRecursive(true);
    }
    if (particle.meshDef->animations.GetCount() > 0)
        mesh->PlayFirstAnimation();
}

MeshItem* ParticleItem::GetMeshVisual() const
{
    // Relies on the visual being the mesh item that CreateMeshVisual attached; null stays null.
    return static_cast<MeshItem*>(visual);
}

bool ParticleItem::UpdateMesh(float seconds)
{
    const ParticleItemDef& particle = *GetParticleDefinition();
    MeshItem& mesh = *GetMeshVisual();
    // Without looping, the particle finishes in the step that would reach the end, before
    // advancing: at 1.95 of 2.0 seconds, a step of 0.1 ends it. A step of zero does not.
    if (seconds > 0.0f && mesh.GetAnimationTime() + seconds >= mesh.GetAnimationLength() &&
        !particle.meshAnimationLooped)
        return true;
    mesh.AdvanceAnimation(seconds);
    // The particle takes over the mesh's position after the advance, so it follows any movement
    // the animation makes.
    SetPosition(mesh.GetPosition());
    return false;
}

void ParticleItem::DrawMesh()
{
    MeshItem& mesh = *GetMeshVisual();
    const float alpha = GetAlpha();
    // A mesh below full alpha starts in a different draw list from an opaque one. Draw takes alpha
    // from 0 to 1, so 51 is passed as 0.2.
    mesh.SetFirstDrawList(alpha != 255.0f ? 3 : 0);
    mesh.Draw(alpha / 255.0f);
}

/*
 * Shows a mesh definition in the world and runs what hangs on it: animation, emitters,
 * sub-particles and sound. SetDefinition fetches the mesh file, binds the item's own instance to
 * it and builds the emitter and sub-particle lists; ClearDefinition undoes this. Update then
 * drives emitters, sound and sub-particles, while the animation only moves when AdvanceAnimation
 * is called separately. That call also moves the item itself and fires the emitters bound to mesh
 * nodes. Drawing submits the instance with the item's colour and texture overrides, either
 * directly or through sorted draw lists while the graphics object is recording.
 */
#include "world/MeshItem.h"

#include "common/directx/Camera.h"
#include "common/directx/Graphics.h"
#include "common/directx/MeshCache.h"
#include "common/directx/Sound.h"
#include "common/directx/SoundManager.h"
#include "common/directx/Texture.h"
#include "platform/d3dx/Math.h"
#include "world/EmitterDef.h"
#include "world/ItemFactory.h"
#include "world/MeshItemDef.h"
#include "world/ParticleItem.h"
#include "world/ParticleItemDef.h"
#include "world/World.h"
#include "world/WorldEngine.h"

#include <algorithm>

namespace
{

bool IsZero(const Vec3& v)
{
    return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f;
}

// The entry of the frame's exact name, else of the first prefix (map order)
// that begins it; null without one.
template <typename V>
const V* FindForFrame(const HashMap<V>& exact, const HashMap<V>& prefixes, const String& frame)
{
    if (const V* found = exact.Find(frame))
        return found;
    for (auto p = prefixes.GetFirst(); p != nullptr; prefixes.GetNext(p))
    {
        // With several matching prefixes the first in map order wins, not the longest.
        if (frame.StartsWith(prefixes.GetKey(p)))
            return prefixes.GetValue(p);
    }
    return nullptr;
}

bool HasFrameEmitters(const MeshAnimationDef& record)
{
    return !record.frameEmitters.IsEmpty() || !record.frameEmitterPrefixes.IsEmpty();
}

// The item's own axes turned into the world by its angles.
Vec3 TurnByAngles(const Vec3& v, float yaw, float pitch, float roll)
{
    return platform::Vector3TransformCoord(v, platform::MatrixRotationYawPitchRoll(yaw, pitch, roll));
}

} // namespace

MeshItem::MeshItem(bool attached) : soundVolume(AnimatedValue::Constant), attachedAsVisual(attached ? 1 : 0)
{
    // DrawNode uses these when it is given list -1: the first for opaque nodes, the second for
    // transparent ones.
    drawList = 0;
    secondDrawList = 3;
}

MeshItem::~MeshItem()
{
    // Idempotent: an item removed by the World was cleared already.
    MeshItem::ClearDefinition();
}

const MeshItemDef* MeshItem::GetMeshDefinition() const
{
    // The type check is what makes the cast valid. Callers must handle null, both for an item
    // without a definition and for one of another type.
    return definition != nullptr && definition->type == WorldDefType::Mesh
               ? static_cast<const MeshItemDef*>(definition)
               : nullptr;
}

// ---- the virtual operations

void MeshItem::OnDeviceLost()
{
    WorldItem::OnDeviceLost();
    for (SubParticleInstance& sub : subParticles)
        sub.particle->OnDeviceLost();
}

void MeshItem::Render()
{
    Draw(alpha);
}

void MeshItem::RenderShadow(const Vec3&, bool)
{
    ApplyWorldTransform();
}

void MeshItem::RenderTransparent()
{
    // A fixed half alpha in place of the item's own. As it is not 1.0, Draw puts the item in the
    // second draw list while recording.
    Draw(0.5f);
}

bool MeshItem::IsDamageable() const
{
    const MeshItemDef* mesh = GetMeshDefinition();
    return mesh != nullptr && mesh->objectExplosionDef != nullptr;
}

bool MeshItem::ApplyDamage(int amount)
{
    // The base result is ignored: the return value only tells whether the definition has an
    // explosion, which is spawned at the item's position without any rotation.
    WorldItem::ApplyDamage(amount);
    const MeshItemDef* mesh = GetMeshDefinition();
    if (mesh == nullptr || mesh->objectExplosionDef == nullptr)
        return false;
    SpawnEmitterAtPosition(mesh->objectExplosionDef, position, 0.0f, 0.0f, 0.0f);
    return true;
}

int MeshItem::GetDamageValue() const
{
    const MeshItemDef* mesh = GetMeshDefinition();
    return mesh != nullptr ? mesh->damageValue : 0;
}

bool MeshItem::HasPickRing() const
{
    const MeshItemDef* mesh = GetMeshDefinition();
    return mesh != nullptr && !mesh->zAligned;
}

bool MeshItem::IsDefinitionVertical() const
{
    const MeshItemDef* mesh = GetMeshDefinition();
    return mesh != nullptr && mesh->vertical;
}

bool MeshItem::IsDefinitionTrajectoryAligned() const
{
    const MeshItemDef* mesh = GetMeshDefinition();
    return mesh != nullptr && mesh->trajectoryAligned;
}

bool MeshItem::IsTerrainBound() const
{
    const MeshItemDef* mesh = GetMeshDefinition();
    // An attached visual is moved by its owner, so its own definition does not bind it to the
    // terrain.
    return !attachedAsVisual && mesh != nullptr && mesh->terrainBound;
}

bool MeshItem::SetDefinition(WorldItemDef* newDefinition)
{
    // The base goes first, since GetMeshDefinition below works from the definition member.
    if (!WorldItem::SetDefinition(newDefinition))
        return false;
    const MeshItemDef* mesh = GetMeshDefinition();
    MeshCache* cache = engine != nullptr ? engine->GetMeshCache() : nullptr;
    if (mesh != nullptr && cache != nullptr)
        meshFile = cache->Get(mesh->name, mesh->boundingMesh, mesh->shadowMesh);
    // Without a file the instance stays empty.
    if (meshFile != nullptr)
        instance.Bind(meshFile);
    if (mesh != nullptr && (!mesh->transparentFrames.IsEmpty() || !mesh->transparentFramePrefixes.IsEmpty()))
    {
        // The special entry "*All*" makes every node transparent, whatever its frame name.
        const bool all = mesh->transparentFrames.Contains(String("*All*"));
        for (int i = 0; i < instance.GetNodeCount(); ++i)
            FlagTransparentFrames(instance.GetNode(i), all);
    }
    sphereDirty = 1;
    boxesDirty = 1;
    worldBoxes.Clear(false);
    emitterRate = 1.0f;
    if (mesh != nullptr)
    {
        for (const EmitterEntry& entry : mesh->emitters)
        {
            EmitterInstance* emitter = emitters.AddNew();
            emitter->emitter = entry.emitterDef;
            emitter->startPosition = entry.startPosition;
            emitter->startOffset = entry.startOffset;
        }
        float longest = 0.0f;
        for (const MeshSubParticleDef& entry : mesh->subParticles)
        {
            // Unresolved particles are skipped, and so are all of them while the item has no
            // world. With none added the trail duration set below is 0.
            if (entry.particleDef == nullptr || world == nullptr)
                continue;
            if (WorldItem* particle = CreateItemByClassName(String("ParticleItem")))
                AddSubParticle(*world, this, particle, entry, subParticles, longest);
        }
        SetTrailDuration(longest);
    }
    // Back to a constant full volume, so a curve given through RestartSoundVolume before this call
    // is lost; set it afterwards.
    soundVolume = AnimatedValue(AnimatedValue::Constant);
    soundVolume.SetConstant(1.0f);
    return true;
}

void MeshItem::FlagTransparentFrames(MeshNode* node, bool all)
{
    // Not checked for null: SetDefinition calls this only with a mesh definition.
    const MeshItemDef* mesh = GetMeshDefinition();
    const String& frame = node->GetFrameName();
    if (all || FindForFrame(mesh->transparentFrames, mesh->transparentFramePrefixes, frame) != nullptr)
        node->SetFlagRecursive(true);
    // The children are visited even when this node did not match, since a frame deeper down may be
    // named by itself.
    for (int i = 0; i < node->GetChildCount(); ++i)
        FlagTransparentFrames(node->GetChild(i), all);
}

void MeshItem::ClearDefinition()
{
    // Can be called repeatedly: pointers are nulled and lists emptied, so a second pass finds
    // nothing to release. The mesh file is only forgotten because the cache owns it, while the
    // sound and the sub-particles belong to the item and are destroyed. The texture overrides are
    // left in place.
    WorldItem::ClearDefinition();
    if (sound != nullptr)
    {
        sound->Destroy();
        sound = nullptr;
    }
    meshFile = nullptr;
    instance.Clear();
    emitters.Clear(false);
    for (SubParticleInstance& sub : subParticles)
    {
        // Cleared first, so that a looping sound of the particle stops.
        sub.particle->ClearDefinition();
        delete sub.particle;
    }
    subParticles.Clear(false);
    // The record belongs to the definition being given up, so the pointer must not outlive it
    // here.
    currentAnimation = nullptr;
}

bool MeshItem::OnCreated()
{
    SetFlag(WorldItemFlags::Colliding, GetBoxCount() > 0);
    SetFlag(WorldItemFlags::Rendering, true);
    // A step of zero seconds puts the sub-particles in place without advancing their time.
    PlaceSubParticles(0.0f);
    return true;
}

bool MeshItem::HitTestMesh(const Ray& ray, float& distance)
{
    return meshFile != nullptr && meshFile->RayPick(ray, distance);
}

// ---- update

bool MeshItem::Update(float seconds)
{
    // An attached visual skips the base update and only records its trail. For a free-standing
    // item, true from the base ends the update at once, and nothing below may run for it.
    if (attachedAsVisual)
        RecordTrail(seconds); // the owner moves the item
    else if (WorldItem::Update(seconds))
        return true;
    instance.AdvanceAngles(seconds);
    // Emitter timers start at 0 and fire at 0 or below, so without this test a zero-length update
    // would already release a burst.
    if (seconds != 0.0f)
        UpdateEmitters(seconds);
    UpdateSound(seconds);
    PlaceSubParticles(seconds);
    return false;
}

void MeshItem::UpdateEmitters(float seconds)
{
    for (EmitterInstance& e : emitters)
    {
        // A count of 0 in the definition means no limit; otherwise the emitter stops after that
        // many bursts.
        if (!e.on || e.emitter == nullptr || (e.emitter->count != 0 && e.count >= e.emitter->count))
            continue;
        e.timer -= seconds * emitterRate;
        if (e.timer <= 0.0f)
        {
            SpawnEmitterShifted(e.emitter, e.startPosition, e.startOffset);
            // The interval is added rather than assigned, so the overshoot carries over. With
            // interval 0.5 and steps of 0.2 at rate 1, the timer goes to -0.2, fires and becomes
            // 0.3, then 0.1, then -0.1, fires and becomes 0.4. At most one burst comes out per
            // update, however long the step.
            e.timer += e.emitter->interval;
            ++e.count;
        }
    }
}

float MeshItem::ComputeSoundPan() const
{
    const MeshItemDef* mesh = GetMeshDefinition();
    SoundManager* sounds = engine != nullptr ? engine->GetSoundManager() : nullptr;
    const Camera* camera = GetCamera();
    if (mesh == nullptr || !mesh->soundAutoPan || sounds == nullptr || camera == nullptr)
        return 0.0f;
    // Only the x distance to the camera eye counts. At a rate of 0.02, an item 20 units to the
    // positive side gets 0.4; at 70 units the result 1.4 is cut to 1.0.
    const float pan = (position.x - camera->GetEye().x) * sounds->GetSound3DPanRate();
    return std::clamp(pan, -1.0f, 1.0f);
}

void MeshItem::UpdateSound(float seconds)
{
    const MeshItemDef* mesh = GetMeshDefinition();
    if (mesh == nullptr || mesh->sound.IsEmpty())
        return;
    // The volume advances before the sound exists, so StartSound begins with the current value.
    const bool volumeChanged = soundVolume.Advance(seconds);
    const float pan = ComputeSoundPan();
    // Tried again on each update until the sound manager delivers an instance. Once there is one,
    // a sound that has ended is not restarted from here, because the pointer stays set.
    if (sound == nullptr)
    {
        StartSound();
        return;
    }
    if (volumeChanged)
        sound->SetVolume(soundVolume.GetValue());
    if (mesh->soundAutoPan && pan != sound->GetPan() && sound->IsPlaying())
        sound->SetPan(pan);
}

void MeshItem::StartSound()
{
    const MeshItemDef* mesh = GetMeshDefinition();
    if (mesh == nullptr || mesh->sound.IsEmpty())
        return;
    const float pan = ComputeSoundPan();
    // The instance is fetched and given its loop setting once; later calls reuse it and only set
    // pan and volume before playing again.
    if (sound == nullptr)
    {
        SoundManager* sounds = engine != nullptr ? engine->GetSoundManager() : nullptr;
        if (sounds == nullptr)
            return;
        sound = sounds->GetSound(mesh->sound, mesh->soundBuffers, mesh->soundIsMusic);
        if (sound == nullptr)
            return;
        sound->SetLoop(mesh->soundLooped);
    }
    sound->SetPan(pan);
    sound->SetVolume(soundVolume.GetValue());
    sound->Play();
}

bool MeshItem::IsSoundPlaying() const
{
    return sound != nullptr && sound->IsPlaying();
}

void MeshItem::RestartSoundVolume(const AnimatedValue& volume)
{
    // A sound that is already playing takes the new volume when UpdateSound next sees the value
    // change, not in this call.
    soundVolume.CopySettings(volume);
    soundVolume.Reset();
}

void MeshItem::PlaceSubParticles(float seconds)
{
    for (SubParticleInstance& sub : subParticles)
    {
        // A trail position takes precedence over a start position; with neither, the particle sits
        // at the item's own position. The start offset is added last, in world axes, so it does
        // not turn with the item.
        Vec3 place = position;
        if (sub.trailPosition != 0.0f)
            place = GetTrailPosition(sub.trailPosition);
        else if (!IsZero(sub.startPosition))
            TransformPoint(place, sub.startPosition);
        sub.particle->SetPosition(place + sub.startOffset);
        // The result is ignored: a sub-particle is kept until ClearDefinition deletes it, even if
        // it reports that it has finished.
        sub.particle->Update(seconds);
    }
}

// ---- animation

void MeshItem::SetAnimation(const MeshAnimationDef* record)
{
    // Null only forgets the record, which stops the frame emitters; the instance and the advances
    // are left as they are.
    currentAnimation = record;
    if (record == nullptr)
        return;
    instance.PlayAnimation(record->name, &record->frameAlphas, &record->frameAlphaPrefixes, 0.0f);
    if (HasFrameEmitters(*record))
    {
        // Starting an animation restarts the emitters of all nodes. Nodes are left alone when the
        // record has none, since AdvanceAnimation then does not visit them.
        for (int i = 0; i < instance.GetNodeCount(); ++i)
            InitNodeEmitter(instance.GetNode(i));
    }
    // Must follow PlayAnimation: the advances are taken from the animation the instance is really
    // playing, found by its name, and are zero when the definition has no record for it.
    const MeshAnimationDef* playing = GetCurrentAnimationDef();
    positionAdvance = playing != nullptr ? playing->positionAdvance : Vec3(0.0f, 0.0f, 0.0f);
    orientationAdvance = playing != nullptr ? playing->orientationAdvance : 0.0f;
    // Turning while moving: the way is fixed in the world once, at the start.
    if (!IsZero(positionAdvance) && orientationAdvance != 0.0f)
        positionAdvance =
            TurnByAngles(Vec3(positionAdvance.x, positionAdvance.y, -positionAdvance.z), yaw, pitch, roll);
}

void MeshItem::PlayAnimationByName(const String& animationName)
{
    const MeshItemDef* mesh = GetMeshDefinition();
    if (mesh == nullptr)
        return;
    if (const MeshAnimationDef* record = mesh->animations.Find(animationName))
        SetAnimation(record);
}

void MeshItem::PlayFirstAnimation()
{
    const MeshItemDef* mesh = GetMeshDefinition();
    if (mesh == nullptr)
        return;
    // An empty animation map gives null here and leaves the current animation running.
    auto first = mesh->animations.GetFirst();
    if (first != nullptr)
        SetAnimation(mesh->animations.GetValue(first));
}

const MeshAnimationDef* MeshItem::GetCurrentAnimationDef() const
{
    const MeshItemDef* mesh = GetMeshDefinition();
    const MeshAnimation* playing = instance.GetAnimation();
    return mesh != nullptr && playing != nullptr ? mesh->animations.Find(playing->name) : nullptr;
}

bool MeshItem::CurrentHasFrameEmitters() const
{
    return currentAnimation != nullptr && HasFrameEmitters(*currentAnimation);
}

void MeshItem::AdvanceAnimation(float seconds)
{
    const float t = instance.GetTime() + seconds;
    instance.SetTime(t);
    const float length = instance.GetLength();
    // A zero length would divide by zero below. At time 0 the item does not move either, and its
    // frame emitters are skipped.
    if (t == 0.0f || length == 0.0f)
        return;
    // The advances are given per full animation length, so each step takes its share. With length
    // 2 and a step of 0.5, f is 0.25: an advance of 8 moves the item 2 units, and an orientation
    // advance of 1.0 adds 0.25 to the yaw.
    const float f = seconds / length;
    if (!IsZero(positionAdvance))
    {
        // SetAnimation has already turned this advance into world axes, so it is used directly.
        // Without turning, the advance is still in the item's axes and follows its present angles,
        // with z negated as in SetAnimation.
        if (orientationAdvance != 0.0f)
            SetPosition(position + positionAdvance * f);
        else
            SetPosition(position + TurnByAngles(Vec3(positionAdvance.x * f, positionAdvance.y * f,
                                                     -positionAdvance.z * f),
                                                yaw, pitch, roll));
    }
    if (orientationAdvance != 0.0f)
        SetYaw(yaw + f * orientationAdvance);
    if (seconds != 0.0f && CurrentHasFrameEmitters())
    {
        // The item has just moved, so the instance needs the new matrix before particles are
        // spawned from the nodes' world matrices.
        SyncInstanceMatrix();
        for (int i = 0; i < instance.GetNodeCount(); ++i)
            UpdateNodeEmitters(instance.GetNode(i), seconds);
    }
}

void MeshItem::SyncInstanceMatrix()
{
    instance.SetWorldMatrix(ComputeWorldMatrix().GetMatrix());
}

// ---- frame emitters

void MeshItem::InitNodeEmitter(MeshNode* node)
{
    const EmitterEntry* entry =
        currentAnimation != nullptr
            ? FindForFrame(currentAnimation->frameEmitters, currentAnimation->frameEmitterPrefixes,
                           node->GetFrameName())
            : nullptr;
    if (entry != nullptr)
    {
        node->emitter.on = true;
        node->emitter.count = 0;
        // A timer of 0 makes the first non-zero step fire.
        node->emitter.timer = 0.0f;
        node->emitter.startPosition = entry->startPosition;
        node->emitter.startOffset = entry->startOffset;
        node->emitter.definition = entry->emitterDef;
    }
    else
        node->emitter.definition = nullptr;
    for (int i = 0; i < node->GetChildCount(); ++i)
        InitNodeEmitter(node->GetChild(i));
}

String MeshItem::GetNodeEmitterName(const MeshNode* node) const
{
    return node->emitter.definition != nullptr ? node->emitter.definition->name : String();
}

void MeshItem::SetNodeEmitterOn(MeshNode* node, bool on, bool restart)
{
    // Without restart, a node that has no emitter or is already in the wanted state is left alone.
    // With restart, the state is set and the count and timer cleared in any case, even for a node
    // without an emitter.
    if (!restart && (node->emitter.definition == nullptr || node->emitter.on == on))
        return;
    node->emitter.on = on;
    if (restart)
    {
        node->emitter.count = 0;
        node->emitter.timer = 0.0f;
    }
}

bool MeshItem::IsNodeEmitterOn(const MeshNode* node) const
{
    return node->emitter.on;
}

void MeshItem::UpdateNodeEmitters(MeshNode* node, float seconds)
{
    MeshFrameEmitter& state = node->emitter;
    // The cast relies on InitNodeEmitter, which stores the emitterDef of an emitter entry here.
    const EmitterDef* emitter = static_cast<const EmitterDef*>(state.definition);
    if (state.on && emitter != nullptr && (emitter->count == 0 || state.count < emitter->count))
    {
        state.timer -= seconds * emitterRate;
        if (state.timer <= 0.0f)
        {
            // Each particle's own start values are added to those of the node's entry: (1, 0, 0)
            // and (0, 2, 0) give (1, 2, 0) in the node's space. As in UpdateEmitters, the timer
            // keeps its overshoot and fires at most once per call.
            for (const EmitterParticleDef& entry : emitter->particles)
                SpawnParticleAtFrame(node, entry.particleDef, entry.startPosition + state.startPosition,
                                     entry.startOffset + state.startOffset, entry.delay);
            state.timer += emitter->interval;
            ++state.count;
        }
    }
    for (int i = 0; i < node->GetChildCount(); ++i)
        UpdateNodeEmitters(node->GetChild(i), seconds);
}

WorldItem* MeshItem::SpawnParticleAtFrame(MeshNode* node, WorldItemDef* particle, const Vec3& startPosition,
                                          const Vec3& startOffset, float delay)
{
    // The start position passes through the node's matrix and so follows its rotation; the offset
    // is added afterwards in world axes.
    const Vec3 place = platform::Vector3TransformCoord(startPosition, node->GetWorldMatrix());
    WorldItem* item = CreateSpawned(particle, place + startOffset, delay);
    if (item == nullptr)
        return nullptr;
    const float nodeRoll = node->GetDirectionRoll();
    const float nodePitch = node->GetDirectionPitch();
    const float nodeYaw = node->GetDirectionYaw();
    StartSpawnedMotion(*item, nodeYaw, nodePitch, nodeRoll);
    // Return this result, not the item: it is null when the particle finished at once.
    return SettleSpawned(item);
}

// ---- drawing

void MeshItem::Draw(float drawAlpha)
{
    // Sub-particles are drawn even when the mesh has no file, and with their own alpha rather than
    // drawAlpha.
    for (SubParticleInstance& sub : subParticles)
        sub.particle->Render();
    if (meshFile == nullptr)
        return;
    SyncInstanceMatrix();
    Color colour;
    colour.SetFromFloats(1.0f, 1.0f, 1.0f, drawAlpha);
    // Outside recording there are no lists to sort: the instance is submitted at once, with a
    // second submission when it has transparent nodes.
    if (graphics == nullptr || !graphics->IsRecording())
    {
        meshFile->SubmitInstance(instance, 0, colour, &overrides);
        if (instance.HasTransparent())
            meshFile->SubmitInstance(instance, 1, colour, &overrides);
        return;
    }
    if (drawAlpha == 1.0f)
        AddToDrawList();
    else
        AddToSecondDrawList();
    meshFile->SubmitInstance(instance, 0, colour, &overrides);
    // Closed before DrawNode opens an item of its own for each transparent node.
    EndDrawItem();
    if (instance.HasTransparent())
    {
        for (int i = 0; i < instance.GetNodeCount(); ++i)
            DrawNode(instance.GetNode(i), colour, true, false, -1, false);
    }
}

void MeshItem::DrawNode(MeshNode* node, Color colour, bool transparentNodes, bool opaqueNodes, int list,
                        bool noRecursion)
{
    // A hidden node hides its whole subtree, since the children are not visited.
    if (!node->visible)
        return;
    if (graphics != nullptr && meshFile != nullptr)
    {
        if (node->transparent && transparentNodes)
        {
            const Camera* camera = GetCamera();
            Vec3 projected(0.0f, 0.0f, 0.0f);
            if (camera != nullptr)
                camera->Project(projected, node->GetWorldPosition());
            // The projected depth is the sorting key that orders transparent nodes among each
            // other; without a camera it is 0 for all of them.
            graphics->AddDrawItem(list == -1 ? secondDrawList : list, projected.z);
            meshFile->SubmitNode(*node, instance, colour, &overrides);
            graphics->EndDrawItem();
        }
        else if (!node->transparent && opaqueNodes)
        {
            AddToDrawListIndex(list == -1 ? drawList : list);
            meshFile->SubmitNode(*node, instance, colour, &overrides);
            graphics->EndDrawItem();
        }
    }
    if (noRecursion)
        return;
    // The children get list -1, so a list passed by the caller applies to this node only.
    for (int i = 0; i < node->GetChildCount(); ++i)
        DrawNode(node->GetChild(i), colour, transparentNodes, opaqueNodes, -1, false);
}

// ---- textures

void MeshItem::SetTextureOverride(const String& textureName, const String& replacement)
{
    if (replacement.IsEmpty())
    {
        overrides.Remove(textureName);
        return;
    }
    TextureManager* textures = engine != nullptr ? engine->GetTextureManager() : nullptr;
    // Without a texture manager an existing override stays as it was.
    if (textures != nullptr)
        overrides.Set(textureName, textures->GetTextureByName(replacement));
}

void MeshItem::SetFrameTexture(const String& suffix, const String& replacement)
{
    // With an empty suffix the key stays empty, which addresses the whole mesh. Otherwise, a mesh
    // file named "Tower" and the suffix "Head" give "TowerHead", while the definition
    // "MonsterHero" gives "HeroHead". Without a mesh file the suffix alone is the key.
    String key;
    if (!suffix.IsEmpty())
    {
        if (GetDefinitionName() == "MonsterHero")
            key = "Hero";
        else if (meshFile != nullptr)
            key = meshFile->GetName();
        key += suffix;
    }
    SetTextureOverride(key, replacement);
}

void RegisterMeshItem()
{
    // Replaces any creator that the game has registered under this name in the meantime.
    ItemFactory::Register(String(MeshItem::kClassName), &MeshItem::Create);
}

#pragma once
// The item that shows one mesh definition: the mesh file from the cache with
// an instance of its own, the definition's animations (per-frame alphas,
// movement per cycle, per-frame emitters), transparent frames drawn one by
// one in depth order, texture overrides, continuous emitters, trailing
// sub-particles, a looping sound panned by the item's screen side, and an
// explosion on damage. Mostly it is another item's visual, and that owner
// advances its animation; it can also stand in the world by itself.

#include "common/AnimatedValue.h"
#include "common/Array.h"
#include "common/HashMap.h"
#include "common/String.h"
#include "common/ValueTypes.h"
#include "common/directx/MeshFile.h"
#include "common/directx/MeshInstance.h"
#include "common/directx/ShadowVolume.h"
#include "world/WorldItem.h"

class EmitterDef;
class MeshItemDef;
class SoundInstance;
struct MeshAnimationDef;

class MeshItem : public WorldItem
{
  public:
    static constexpr const char* kClassName = "MeshItem";

    // One of the definition's continuous emitters.
    struct EmitterInstance
    {
        uint8_t on = 1;
        int32_t count = 0;
        float timer = 0.0f;
        const EmitterDef* emitter = nullptr;
        Vec3 startPosition{0.0f, 0.0f, 0.0f};
        Vec3 startOffset{0.0f, 0.0f, 0.0f};
    };
    // A particle item that follows the mesh item, owned by it.
    struct SubParticleInstance
    {
        float trailPosition = 0.0f;
        Vec3 startPosition{0.0f, 0.0f, 0.0f};
        Vec3 startOffset{0.0f, 0.0f, 0.0f};
        WorldItem* particle = nullptr;
    };

    explicit MeshItem(bool attachedAsVisual = false);
    ~MeshItem() override;

    // The factory's creator: a mesh item standing by itself.
    static WorldItem* Create() { return new MeshItem(false); }

    // ---- the item's virtual operations
    void OnDeviceLost() override;
    void Render() override;
    // Shadows are not drawn for meshes: only the world transform is set.
    void RenderShadow(const Vec3& sunDirection, bool firstPass) override;
    void RenderTransparent() override;
    bool Update(float seconds) override;
    bool IsDamageable() const override;
    bool ApplyDamage(int amount) override;
    int GetDamageValue() const override;
    bool HasPickRing() const override;
    bool SetDefinition(WorldItemDef* newDefinition) override;
    void ClearDefinition() override;
    bool OnCreated() override;
    // The ray is already in the item's space.
    bool HitTestMesh(const Ray& ray, float& distance) override;
    void SetAttachedAsVisual(bool on) override { attachedAsVisual = on ? 1 : 0; }
    bool IsDefinitionVertical() const override;
    bool IsDefinitionTrajectoryAligned() const override;
    virtual bool IsTerrainBound() const;

    // ---- access
    const MeshItemDef* GetMeshDefinition() const;
    MeshFile* GetMeshFile() const { return meshFile; }
    MeshInstance& GetInstance() { return instance; }
    bool IsAttachedAsVisual() const { return attachedAsVisual != 0; }
    float GetAlpha() const { return alpha; }
    void SetAlpha(float value) { alpha = value; }
    const Array<EmitterInstance>& GetEmitters() const { return emitters; }
    const Array<SubParticleInstance>& GetSubParticles() const { return subParticles; }
    SoundInstance* GetSoundInstance() const { return sound; }

    // ---- nodes: the instance's
    MeshNode* FindNode(const String& frameName) const { return instance.FindNode(frameName); }
    int GetNodeCount() const { return instance.GetNodeCount(); }
    MeshNode* GetNode(int i) const { return instance.GetNode(i); }
    static int GetChildNodeCount(const MeshNode* node) { return node->GetChildCount(); }
    static MeshNode* GetChildNode(const MeshNode* node, int i) { return node->GetChild(i); }

    // ---- animation
    void SetAnimation(const MeshAnimationDef* record);
    // A name the definition lacks starts nothing.
    void PlayAnimationByName(const String& animationName);
    // The first record in the order of the definition's animation map.
    void PlayFirstAnimation();
    // Moves the time on, and with it the item (the record's advances) and
    // the frame emitters. The owners call it every update.
    void AdvanceAnimation(float seconds);
    // The definition's record named like the animation the instance plays.
    const MeshAnimationDef* GetCurrentAnimationDef() const;
    MeshAnimation* GetCurrentAnimation() const { return instance.GetAnimation(); }
    float GetAnimationTime() const { return instance.GetTime(); }
    float GetAnimationLength() const { return instance.GetLength(); }
    const Vec3& GetPositionAdvance() const { return positionAdvance; }
    float GetOrientationAdvance() const { return orientationAdvance; }

    void SyncInstanceMatrix();

    // ---- drawing
    void Draw(float drawAlpha);
    // list -1: the item's own list of the node's kind.
    void DrawNode(MeshNode* node, Color colour, bool transparentNodes, bool opaqueNodes, int list,
                  bool noRecursion);

    // ---- textures
    // An empty replacement removes the entry; the name "" stands for every
    // texture of the mesh.
    void SetTextureOverride(const String& textureName, const String& replacement);
    // The mesh's own name plus the suffix ("Hero" for the mirrored hero's
    // mesh); an empty suffix replaces every texture.
    void SetFrameTexture(const String& suffix, const String& replacement);
    const MeshFile::Substitutions& GetTextureOverrides() const { return overrides; }

    // ---- frame emitters
    void InitNodeEmitter(MeshNode* node);
    // Empty when the node has no emitter.
    String GetNodeEmitterName(const MeshNode* node) const;
    void SetNodeEmitterOn(MeshNode* node, bool on, bool restart);
    bool IsNodeEmitterOn(const MeshNode* node) const;
    void UpdateNodeEmitters(MeshNode* node, float seconds);
    // The particle at the node's point; null when none was made or it
    // finished at once.
    WorldItem* SpawnParticleAtFrame(MeshNode* node, WorldItemDef* particle, const Vec3& startPosition,
                                    const Vec3& startOffset, float delay);

    void PlaceSubParticles(float seconds);

    // ---- sound
    void StartSound();
    bool IsSoundPlaying() const;
    void RestartSoundVolume(const AnimatedValue& volume);

  private:
    void FlagTransparentFrames(MeshNode* node, bool all);
    // The pan of the item's sound: its side of the camera eye.
    float ComputeSoundPan() const;
    void UpdateEmitters(float seconds);
    void UpdateSound(float seconds);
    bool CurrentHasFrameEmitters() const;

    MeshFile* meshFile = nullptr; // from the cache; not owned
    MeshInstance instance;
    MeshFile::Substitutions overrides{17};
    const MeshAnimationDef* currentAnimation = nullptr;
    Vec3 positionAdvance{0.0f, 0.0f, 0.0f};
    float orientationAdvance = 0.0f;
    ShadowVolume shadowVolume;      // never built
    SoundInstance* sound = nullptr; // owned
    AnimatedValue soundVolume;
    Array<EmitterInstance> emitters{320, 16};
    float emitterRate = 1.0f;
    Array<SubParticleInstance> subParticles{320, 16};
    uint8_t attachedAsVisual;
    float alpha = 1.0f;
};

// Registers the creator of "MeshItem" again (the world's classes have it
// from the start).
void RegisterMeshItem();

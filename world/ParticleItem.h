#pragma once
// The item of a particle definition: one element of an effect. It may show a
// sprite with a texture animation (screen space for "2D" definitions, a quad
// in the world otherwise), a text in a font, a mesh with its animation, play
// a sound with a volume curve and panning, fire bursts of further particles
// through its emitters and carry sub-particles along its trail. Nearly every
// property is an animated track copied from the definition, so one definition
// describes a whole life. Music channels are particle items with a looping
// music sound.

#include "common/AnimatedValue.h"
#include "common/Array.h"
#include "common/String.h"
#include "common/ValueTypes.h"
#include "common/directx/FontText.h"
#include "common/directx/TextureRef.h"
#include "common/directx/TexturedQuad.h"
#include "world/ParticleItemDef.h"
#include "world/WorldItem.h"

class EmitterDef;
class FontDef;
class Graphics;
class MeshItem;
class ParticleItem;
class SoundInstance;
class TexAnimationDef;

// A quad that holds its texture and sets it on stage 0 only while it draws.
class ParticleQuad : public TexturedQuad
{
  public:
    explicit ParticleQuad(const TextureRef& shown) : texture(shown) {}
    void DrawWith(Graphics& graphics);
    const TextureRef& GetTexture() const { return texture; }

  private:
    TextureRef texture;
};

struct SubEmitterSlot
{
    int bursts = 0;
    float timeToNextBurst = 0.0f;
    const EmitterDef* emitter = nullptr; // not owned
};

// A particle that follows its owner, placed by the owner every update.
struct SubParticleInstance
{
    float trailPosition = 0.0f; // seconds behind the owner along its trail
    Vec3 startPosition{0.0f, 0.0f, 0.0f};
    Vec3 startOffset{0.0f, 0.0f, 0.0f};
    ParticleItem* particle = nullptr; // owned
};

// Attaches `particle`, just made by the owner, with the entry's definition
// and appends where it follows the owner; one that does not take its
// definition is deleted. The longest trail position is kept in `longestTrail`.
// Entries with a "Delay" give it to particles whose own definition has none.
template <typename Instance, typename Particle, typename Entry>
void AddSubParticle(World& world, WorldItem* owner, Particle* particle, const Entry& entry,
                    Array<Instance>& instances, float& longestTrail)
{
    if (!world.AttachItem(particle, entry.particleDef, owner))
    {
        world.DetachItem(particle);
        delete particle;
        return;
    }
    if constexpr (requires { entry.delay; })
    {
        if (entry.particleDef->delay == 0.0f)
            particle->SetDelay(entry.delay);
    }
    Instance* instance = instances.AddNew();
    instance->trailPosition = entry.trailPosition;
    instance->startPosition = entry.startPosition;
    instance->startOffset = entry.startOffset;
    instance->particle = particle;
    if (entry.trailPosition > longestTrail)
        longestTrail = entry.trailPosition;
}

class ParticleItem : public WorldItem
{
  public:
    // Draw lists of world and screen-space particles.
    static constexpr int kWorldDrawList = 4;
    static constexpr int kScreenDrawList = 5;
    // Text layout flags: centred in the sprite's rectangle, or around the origin.
    static constexpr int32_t kScreenTextFlags = 4101;
    static constexpr int32_t kWorldTextFlags = 5;

    ParticleItem();
    ~ParticleItem() override;

    // ---- the overridden operations
    void OnDeviceLost() override;
    void OnDeviceReset() override;
    void Render() override;
    // Never with the item that spawned it.
    bool CanCollide(int boxIndex, WorldItem* other) override;
    bool Update(float seconds) override;
    void PrefetchParts(bool rendering) const override;
    bool SetDefinition(WorldItemDef* newDefinition) override;
    // Drops the text, sound, sprite, mesh, emitters and sub-particles.
    void ClearDefinition() override;
    bool OnCreated() override;
    void OnMoved() override;
    void OnScaled() override { SetChanged(); }
    void OnYawChanged() override { SetChanged(); }
    void OnRotated() override { SetChanged(); }
    void SetDelay(float seconds) override;
    void SetBaseOrientation(float baseYaw, float basePitch, float baseRoll) override;
    SpawnMotion GetSpawnMotion() const override;

    // ---- appearance
    void SetAlpha(float value);
    void SetAlphaTrack(const AnimatedValue& track);
    void SetText(const WString& newText);
    void SetTextNumber(int number);
    void SetTextStyle(FontDef* newFont, const WString& newText, Color colour);
    // The texture animation of that name (none for an unknown name) with a new sprite.
    void SetTexAnimation(const String& name);
    // Shows the frame when it is one of the animation's; otherwise no frame yet.
    void SetTexAnimationFrame(int frame, float time);
    void SetOrientationValue(float value);
    void SetPitchValue(float value);
    void SetRollValue(float value);
    void SetVelocityScale(float x, float y, float z);

    // ---- sound
    // Creates the sound on first use, then sets its pan and volume and plays it.
    void UpdateSound();
    // Stops the sound; its instance stays, for UpdateSound to play again.
    void StopSound();
    bool IsSoundPlaying() const;
    void FadeSoundVolume(float start, float end, float speed);
    const AnimatedValue& GetVolumeFade() const { return Track(kSoundVolumeTrack); }

    // Places and updates the sub-particles; true when all of them finished
    // (false without any).
    bool PlaceSubParticles(float seconds);

    // ---- state, for the owners and tests
    const ParticleItemDef* GetParticleDefinition() const;
    float GetDelay() const { return values[kDelayTrack]; }
    float GetAlpha() const { return values[kAlphaTrack]; }
    const AnimatedValue& GetTrack(ParticleTrack track) const { return Track(TrackIndex(track)); }
    const WString& GetText() const { return text; }
    FontDef* GetFont() const { return font; }
    const FontText& GetFontText() const { return fontText; }
    const TexAnimationDef* GetTexAnimation() const { return texAnimation; }
    int GetTexAnimationFrame() const { return frame; }
    float GetTexAnimationPauseTimer() const { return pauseTimer; }
    const Point2F& GetFrameTopLeft() const { return frameTopLeft; }
    const Point2F& GetFrameBottomRight() const { return frameBottomRight; }
    ParticleQuad* GetQuad() const { return quad; }
    SoundInstance* GetSoundInstance() const { return sound; }
    const Array<SubEmitterSlot>& GetSubEmitters() const { return subEmitters; }
    const Array<SubParticleInstance>& GetSubParticles() const { return subParticles; }
    const Vec3& GetVelocityScale() const { return velocityScale; }

  private:
    // The 24 tracks: the delay, the definition's 20, then alpha, sound volume
    // and the texture animation's pause.
    static constexpr int kDelayTrack = 0;
    static constexpr int kAlphaTrack = 1 + kParticleTrackCount;
    static constexpr int kSoundVolumeTrack = kAlphaTrack + 1;
    static constexpr int kPauseTrack = kSoundVolumeTrack + 1;
    static constexpr int kTrackTotal = kPauseTrack + 1;
    static constexpr int TrackIndex(ParticleTrack track) { return 1 + static_cast<int>(track); }

    AnimatedValue& Track(int index) { return tracks[index]; }
    const AnimatedValue& Track(int index) const { return tracks[index]; }
    AnimatedValue& Track(ParticleTrack track) { return tracks[TrackIndex(track)]; }
    float Value(ParticleTrack track) const { return values[TrackIndex(track)]; }
    // Tracks that are steady never change, so they are not advanced; their
    // values are kept together: the update touches only the moving tracks.
    bool IsMoving(int index) const { return (moving & (1u << index)) != 0; }
    // Takes the track's value (just set or advanced) and notes whether it may
    // still change.
    void Restarted(int index);
    // Advances a moving track; true when its value changed.
    bool Step(int index, float seconds);
    // Each of them stepped, whatever the others did; true when any changed.
    template <typename... Tracks> bool StepAll(float seconds, Tracks... tracks)
    {
        return (static_cast<int>(Step(TrackIndex(tracks), seconds)) | ...) != 0;
    }
    Vec3 Offset() const;
    bool Is2D() const;
    // The three speed-direction tracks are steady and 0.
    bool DirectionsSteadyZero() const;
    // (0, 0, -1) turned by the base angles plus the speed-direction tracks, times "Speed".
    Vec3 DirectedVelocity() const;

    void UpdateVelocity(float seconds);
    void UpdateOrientation(float seconds);
    void UpdateOffsets(float seconds);
    // True when every emitter has done its bursts (and there is one).
    bool UpdateSubEmitters(float seconds);
    void UpdateTexAnimation(float seconds);
    // True when the sound finished the item.
    bool UpdateSoundStep(float seconds, bool fadingSteady);
    float ComputePan() const;
    // The visual is always the mesh item made here.
    MeshItem* GetMeshVisual() const;
    void CreateMeshVisual();
    // True when the mesh's animation ran out.
    bool UpdateMesh(float seconds);
    // Opaque meshes draw in list 0, fading ones in list 3.
    void DrawMesh();

    // The sprite of the texture animation, when there is one.
    void MakeQuad();
    void RebuildQuad();
    // The sprite's corners in screen pixels before zooming.
    void ScreenCorners(Vec2 corners[4], bool rotated) const;
    void BuildText();
    // The draw-list key: "ZOrder" on screen, the depth in the world.
    float DrawKey();
    void DeleteSubParticles();

    float baseYaw = 0.0f;
    float basePitch = 0.0f;
    float baseRoll = 0.0f;
    Vec3 velocityScale{1.0f, 1.0f, 1.0f};
    // What every frame reads comes first, next to the WorldItem part; the
    // tracks themselves and the text layout follow.
    uint32_t moving = 0; // a bit a track
    float values[kTrackTotal] = {};

    float pauseTimer = 0.0f;
    int frame = -1;
    float animationTime = 0.0f;
    Point2F frameTopLeft{0.0f, 0.0f};
    Point2F frameBottomRight{0.0f, 0.0f};
    const TexAnimationDef* texAnimation = nullptr; // not owned

    ParticleQuad* quad = nullptr;   // owned
    // Where the quad's buffer records lay at its last rebuild: asked for ahead
    // of the next without going through the quad (a hint, never read).
    const void* quadRecords[2] = {};
    SoundInstance* sound = nullptr; // owned (Destroy)

    FontDef* font = nullptr; // not owned
    WString text;
    Color textColor{255, 255, 255, 255};
    uint8_t textDirty = 1;

    Array<SubEmitterSlot> subEmitters{320, 16};
    Array<SubParticleInstance> subParticles{320, 16};

    AnimatedValue tracks[kTrackTotal];
    FontText fontText;
};

#pragma once
// Particles (type 11): one element of an effect: its alignment, the animated
// tracks of its size, angles, speeds, offsets and alpha, its motion constants,
// an optional text, texture animation, mesh and sound, the emitters it fires
// and the sub-particles that trail it.

#include "common/AnimatedValue.h"
#include "common/Array.h"
#include "common/String.h"
#include "common/ValueTypes.h"
#include "world/WorldItemDef.h"

class EmitterDef;
class FontDef;
class TexAnimationDef;

struct SubParticleDef
{
    String particleName;
    float trailPosition = 0.0f; // seconds behind the emitter along its trail
    Vec3 startPosition{0.0f, 0.0f, 0.0f};
    Vec3 startOffset{0.0f, 0.0f, 0.0f};
    float delay = 0.0f;
    ParticleItemDef* particleDef = nullptr; // set by Resolve; not owned
};

// The animated tracks, in their read order. Angles and their speeds are read
// in degrees and kept in radians.
enum class ParticleTrack : int
{
    ZOrder,
    SizeX,
    SizeY,
    Scale,
    Orientation,
    Pitch,
    Roll,
    OrientationSpeed,
    PitchSpeed,
    RollSpeed,
    Speed,
    SpeedX,
    SpeedY,
    SpeedZ,
    OffsetX,
    OffsetY,
    OffsetZ,
    SpeedDirOrientation,
    SpeedDirPitch,
    SpeedDirRoll,
};
constexpr int kParticleTrackCount = 20;

class ParticleItemDef : public WorldItemDef
{
  public:
    // Alignment codes.
    static constexpr int kWorldAligned = 0;
    static constexpr int kCameraAligned = 1;
    static constexpr int kObjectAligned = 2;
    static constexpr int kDefaultTextFormat = 37;

    ParticleItemDef();

    // The block is required, even when empty.
    bool Read(Stream& stream) override;
    // An unknown font, texture animation or mesh leaves its pointer null; an
    // unknown emitter or sub-particle fails, and so does a sub-particle chain
    // (directly or through the particle's mesh) that leads back to this
    // definition, which no item could ever finish creating.
    bool Resolve(WorldDefLookup& world) override;

    AnimatedValue& Track(ParticleTrack track) { return tracks[static_cast<int>(track)]; }
    const AnimatedValue& Track(ParticleTrack track) const { return tracks[static_cast<int>(track)]; }

    bool is2D = false; // screen space (800 by 600) instead of the world
    int alignment = kObjectAligned;
    AnimatedValue tracks[kParticleTrackCount];
    float gravity = 0.0f;
    float airResistance = 0.0f;
    float lifetime = 0.0f;
    float delay = 0.0f;
    AnimatedValue alpha;
    float minAlpha = 0.0f;
    float terrainColisionDeltaY = 2.0f; // read and kept; nothing uses it
    WString resolvedText;
    String text; // a string-table key
    Color textColor{255, 255, 255, 255};
    int textFormat = kDefaultTextFormat; // read and kept
    String font;
    String texAnimation;
    bool texAnimationPaused = false;
    AnimatedValue texAnimationPause; // seconds after each run
    String mesh;
    bool meshAnimationLooped = false;
    String sound;
    String sound2;
    String sound3;
    String soundLooped; // "true" loops, "random" loops in random order
    bool soundAutoPan = true;
    int soundBuffers = 1;
    bool soundIsMusic = false;
    AnimatedValue soundVolume;
    float minSoundVolume = 0.0f;
    Array<String> emitters{320, 16};
    Array<SubParticleDef> subParticles{320, 16};
    FontDef* fontDef = nullptr;                 // not owned
    TexAnimationDef* texAnimationDef = nullptr; // not owned
    MeshItemDef* meshDef = nullptr;             // not owned
    Array<EmitterDef*> emitterDefs{320, 16};    // not owned

  private:
    void ResetToStartValues();
    bool LeadsBackToItself(WorldDefLookup& world);
};

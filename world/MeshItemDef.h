#pragma once
// Meshes (type 1): one drawable mesh item, shown from the mesh file of the
// definition's own name, with its flags, sound, transparent frames,
// animations (per-frame alphas and emitters, follow-up animations, user
// properties), continuous emitters, trailing sub-particles and explosions.

#include "common/AnimatedValue.h"
#include "common/Array.h"
#include "common/HashMap.h"
#include "common/Stream.h"
#include "common/String.h"
#include "common/ValueTypes.h"
#include "world/WorldItemDef.h"

class EmitterDef;

struct EmitterEntry
{
    String emitterName;
    Vec3 startPosition{0.0f, 0.0f, 0.0f};
    Vec3 startOffset{0.0f, 0.0f, 0.0f};
    EmitterDef* emitterDef = nullptr; // set by Resolve; not owned
};

struct MeshSubParticleDef
{
    String particleName;
    float trailPosition = 0.0f; // seconds back along the owner's trail
    Vec3 startPosition{0.0f, 0.0f, 0.0f};
    Vec3 startOffset{0.0f, 0.0f, 0.0f};
    ParticleItemDef* particleDef = nullptr; // set by Resolve; not owned
};

// Frame names ending in "*" are prefixes: they are kept, without the "*", in
// the prefix maps and apply to every frame whose name begins with them.
struct MeshAnimationDef
{
    String name;
    Vec3 positionAdvance{0.0f, 0.0f, 0.0f};
    float orientationAdvance = 0.0f; // read in degrees, radians after Resolve
    HashMap<AnimatedValue> frameAlphas{17};
    HashMap<AnimatedValue> frameAlphaPrefixes{17};
    HashMap<EmitterEntry> frameEmitters{17};
    HashMap<EmitterEntry> frameEmitterPrefixes{17};
    Array<String> nextAnimations{320, 16};
    HashMap<String> userProps{17};
};

class MeshItemDef : public WorldItemDef
{
  public:
    // Class "MeshItem" with the start values of a read definition.
    MeshItemDef();
    // The system's own definitions: the base class name, every flag false,
    // every other field zero or empty.
    explicit MeshItemDef(const String& defName);

    // A name alone (no block) is a definition with the start values.
    bool Read(Stream& stream) override;
    bool Resolve(WorldDefLookup& world) override;

    bool terrainBound = true;
    bool vertical = false;
    bool zAligned = false;
    bool showShadow = true;
    bool verticalShadow = false;
    bool trajectoryAligned = false;
    String boundingMesh;
    String shadowMesh;
    String shadowScorchmark;
    float shadowScorchmarkWidth = 100.0f; // read as a percentage
    String terrainExplosion;
    String waterExplosion;
    String objectExplosion;
    int damageValue = 100;
    String sound;
    bool soundLooped = false;
    bool soundAutoPan = true;
    int soundBuffers = 1;
    bool soundIsMusic = false;
    HashMap<String> transparentFrames{17};
    HashMap<String> transparentFramePrefixes{17};
    HashMap<MeshAnimationDef> animations{17};
    Array<String> startAnimations{320, 16};
    Array<EmitterEntry> emitters{320, 16};
    Array<MeshSubParticleDef> subParticles{320, 16};
    WorldItemDef* shadowScorchmarkDef = nullptr; // always null
    EmitterDef* terrainExplosionDef = nullptr;
    EmitterDef* waterExplosionDef = nullptr;
    EmitterDef* objectExplosionDef = nullptr;

  private:
    void ResetToStartValues();
    bool ReadAnimations(Stream& stream);
    // One entry of "Animations": its name and optional block.
    bool ReadAnimation(Stream& stream);
};

// "Keyword { entry , entry }": at least one entry and no trailing comma. True
// when the keyword or its block is absent, or when every entry read and the
// block closed.
template <typename ReadEntry>
bool ReadSeparatedBlock(Stream& stream, const char* keyword, ReadEntry readEntry)
{
    if (!stream.MatchKeyword(keyword) || !stream.ReadBlockBegin())
        return true;
    do
    {
        if (!readEntry())
            return false;
    } while (stream.MatchKeyword(","));
    return stream.ReadBlockEnd();
}

// "Keyword { entry entry }": entries until the block's end, which may follow
// at once. True when the keyword or its block is absent, or when every entry
// read.
template <typename ReadEntry> bool ReadOpenBlock(Stream& stream, const char* keyword, ReadEntry readEntry)
{
    if (!stream.MatchKeyword(keyword) || !stream.ReadBlockBegin())
        return true;
    while (!stream.ReadBlockEnd())
    {
        if (!readEntry())
            return false;
    }
    return true;
}

// A trailing sub-particle: its particle name, then the optional keys of its
// kind in order ("Delay" only where the entry has one).
template <typename Entry> bool ReadSubParticleEntry(Stream& stream, Entry& entry)
{
    if (!stream.ReadStringValue(entry.particleName))
        return false;
    stream.ReadFloat("TrailPosition", entry.trailPosition);
    entry.startPosition.Read(stream, "StartPosition");
    entry.startOffset.Read(stream, "StartOffset");
    if constexpr (requires { entry.delay; })
        stream.ReadFloat("Delay", entry.delay);
    return true;
}

// Every sub-particle gets its definition; an unknown one fails with the
// owner's kind and name.
template <typename Entry>
bool ResolveSubParticles(WorldDefLookup& world, const char* kind, const String& owner, Array<Entry>& entries)
{
    for (Entry& entry : entries)
    {
        entry.particleDef = world.FindParticleDefinition(entry.particleName);
        if (entry.particleDef == nullptr)
        {
            ReportItemLoadError(String(kind), owner, String("invalid particle"), entry.particleName);
            return false;
        }
    }
    return true;
}

// The locator boxes of the time-of-day lights: "VozIdoraSunLightBox",
// "VozIdoraAccentLight1Box" and "VozIdoraAccentLight2Box", made on first use
// and kept until the process ends. Null for any other name.
MeshItemDef* GetLightBoxDefinition(const String& boxName);

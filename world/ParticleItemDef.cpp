/*
 * Turns a particle's text block into fields, then links the names in them to other definitions.
 * Read sets the plain fields back to their start values and takes the keys in a fixed order; it
 * stores only names, because the definitions they refer to may not have been read yet. Resolve
 * runs once the definitions are loaded, fills in the pointers and the shown text, and ends with a
 * search for sub-particle chains that come back to the same particle. The search and the pointers
 * both go through the WorldDefLookup that the caller passes in.
 */
#include "world/ParticleItemDef.h"

#include "common/Stream.h"
#include "common/directx/FontFlags.h"
#include "world/MeshItemDef.h"

#include <unordered_set>
#include <vector>

namespace
{

// One row per animated track. The constructor and Read both index this table and the tracks array
// with the same number, so a row out of step would fill the wrong track.
struct TrackKey
{
    const char* key;
    // Used twice: as the constructor's constant and as the default handed to ParseAnimatedValue.
    float defaultValue;
    bool degrees;
};

// In the order of ParticleTrack.
constexpr TrackKey kTrackKeys[kParticleTrackCount] = {
    {"ZOrder", 0.0f, false},
    {"SizeX", 0.0f, false},
    {"SizeY", 0.0f, false},
    {"Scale", 1.0f, false},
    {"Orientation", 0.0f, true},
    {"Pitch", 0.0f, true},
    {"Roll", 0.0f, true},
    {"OrientationSpeed", 0.0f, true},
    {"PitchSpeed", 0.0f, true},
    {"RollSpeed", 0.0f, true},
    {"Speed", 0.0f, false},
    {"SpeedX", 0.0f, false},
    {"SpeedY", 0.0f, false},
    {"SpeedZ", 0.0f, false},
    {"OffsetX", 0.0f, false},
    {"OffsetY", 0.0f, false},
    {"OffsetZ", 0.0f, false},
    {"SpeedDirOrientation", 0.0f, true},
    {"SpeedDirPitch", 0.0f, true},
    {"SpeedDirRoll", 0.0f, true},
};

// Alpha runs from 0 to 255, so a particle without the key is opaque.
constexpr float kDefaultAlpha = 255.0f;
constexpr float kDefaultSoundVolume = 1.0f;

// Calls `visit` with the name of every particle an item of `particle` makes
// as soon as it is made: its sub-particles and those of its mesh.
template <typename Visit> void ForEachAttachedParticle(WorldDefLookup& world, const ParticleItemDef& particle, Visit visit)
{
    for (const SubParticleDef& subParticle : particle.subParticles)
        visit(subParticle.particleName);
    if (particle.mesh.IsEmpty())
        return;
    // An unknown mesh name adds nothing here, just as Resolve accepts it and leaves meshDef null.
    if (const MeshItemDef* meshDef = world.FindMeshDefinition(particle.mesh))
    {
        for (const MeshSubParticleDef& subParticle : meshDef->subParticles)
            visit(subParticle.particleName);
    }
}

} // namespace

// Gives the tracks usable constants even before Read runs. Scale must start at 1, as a start of 0
// would shrink the particle to nothing.
ParticleItemDef::ParticleItemDef() : WorldItemDef(WorldDefType::Particle)
{
    className = "ParticleItem";
    for (int i = 0; i < kParticleTrackCount; ++i)
        tracks[i].SetConstant(kTrackKeys[i].defaultValue);
    alpha.SetConstant(kDefaultAlpha);
    soundVolume.SetConstant(kDefaultSoundVolume);
}

// Needed because a name that occurs twice is read into the same object. Most keys are optional and
// leave their field alone when absent, so without this the values of the first text would show
// through. The tracks, alpha and the pause are not touched here: Read passes their defaults to
// ParseAnimatedValue. Alignment is assigned at the end of Read.
void ParticleItemDef::ResetToStartValues()
{
    is2D = false;
    gravity = 0.0f;
    airResistance = 0.0f;
    lifetime = 0.0f;
    delay = 0.0f;
    minAlpha = 0.0f;
    terrainColisionDeltaY = 2.0f;
    resolvedText.Clear();
    text.Clear();
    textColor = Color(255, 255, 255, 255);
    textFormat = kDefaultTextFormat;
    font.Clear();
    texAnimation.Clear();
    mesh.Clear();
    sound.Clear();
    // A definition read again must not keep the sequence of its earlier text.
    sound2.Clear();
    sound3.Clear();
    soundLooped.Clear();
    texAnimationPaused = false;
    meshAnimationLooped = false;
    soundAutoPan = true;
    soundBuffers = 1;
    soundIsMusic = false;
    soundVolume.SetConstant(kDefaultSoundVolume);
    minSoundVolume = 0.0f;
    emitters.Clear(true);
    subParticles.Clear(true);
    // These pointers belong to the names just cleared; they stay null until the next Resolve.
    fontDef = nullptr;
    texAnimationDef = nullptr;
    meshDef = nullptr;
    emitterDefs.Clear(true);
}

// On false the fields may be partly filled, so the caller must not use a definition whose read
// failed.
bool ParticleItemDef::Read(Stream& stream)
{
    ResetToStartValues();
    if (!stream.ReadBlockBegin())
        return false;
    // Each key is tried once, in this order; one out of its place is left
    // unread and the block then fails at its end. "Sound" also matches the
    // start of "Sound2" and "Sound3", so those need "Sound" before them.
    stream.ReadBool("2D", is2D);
    String alignmentType;
    stream.ReadString("Type", alignmentType);
    // The table order is also the key order of the text: SizeY written before SizeX would not be
    // picked up.
    for (int i = 0; i < kParticleTrackCount; ++i)
    {
        const TrackKey& track = kTrackKeys[i];
        if (!ParseAnimatedValue(stream, tracks[i], track.key, track.defaultValue, track.degrees))
            return false;
    }
    stream.ReadFloat("Gravity", gravity);
    stream.ReadFloat("AirResistance", airResistance);
    stream.ReadFloat("Lifetime", lifetime);
    stream.ReadFloat("Delay", delay);
    if (!ParseAnimatedValue(stream, alpha, "Alpha", kDefaultAlpha, false))
        return false;
    stream.ReadFloat("MinAlpha", minAlpha);
    stream.ReadFloat("TerrainColisionDeltaY", terrainColisionDeltaY);
    stream.ReadString("Text", text);
    textColor.Read(stream, "TextColor");
    String format;
    // Converted only when the key is present, so the default format survives its absence.
    if (stream.ReadString("Format", format))
        textFormat = TextFormat::Parse(format);
    stream.ReadString("Font", font);
    stream.ReadString("TexAnimation", texAnimation);
    stream.ReadBool("TexAnimationPaused", texAnimationPaused);
    if (!ParseAnimatedValue(stream, texAnimationPause, "TexAnimationPause", 0.0f, false))
        return false;
    stream.ReadString("Mesh", mesh);
    stream.ReadBool("MeshAnimationLooped", meshAnimationLooped);
    stream.ReadString("Sound", sound);
    stream.ReadString("Sound2", sound2);
    stream.ReadString("Sound3", sound3);
    stream.ReadString("SoundLooped", soundLooped);
    stream.ReadBool("SoundAutoPan", soundAutoPan);
    stream.ReadInt("SoundBuffers", soundBuffers);
    stream.ReadBool("SoundIsMusic", soundIsMusic);
    if (!ParseAnimatedValue(stream, soundVolume, "SoundVolume", kDefaultSoundVolume, false))
        return false;
    stream.ReadFloat("MinSoundVolume", minSoundVolume);
    // The element is added first and filled in place, so emitters keeps the order of the text.
    if (!ReadSeparatedBlock(stream, "Emitters", [&] { return stream.ReadStringValue(*emitters.AddNew()); }))
        return false;
    if (!ReadSeparatedBlock(stream, "SubParticles",
                            [&] { return ReadSubParticleEntry(stream, *subParticles.AddNew()); }))
        return false;
    if (!stream.ReadBlockEnd())
        return false;
    // The kind is compared without regard to case. A missing or unknown kind both end as object
    // aligned.
    if (alignmentType.CompareNoCase("CameraAligned") == 0)
        alignment = kCameraAligned;
    else if (alignmentType.CompareNoCase("WorldAligned") == 0)
        alignment = kWorldAligned;
    else
        alignment = kObjectAligned;
    return true;
}

// Stops at the first emitter or sub-particle that cannot be found, with the error text set;
// pointers found up to then remain.
bool ParticleItemDef::Resolve(WorldDefLookup& world)
{
    // A key without an entry in the string table gives whatever GetString returns for it; it does
    // not fail the particle.
    if (!text.IsEmpty())
        resolvedText = world.GetString(text);
    fontDef = font.IsEmpty() ? nullptr : world.FindFontDefinition(font);
    texAnimationDef = texAnimation.IsEmpty() ? nullptr : world.FindTextureAnimation(texAnimation);
    meshDef = mesh.IsEmpty() ? nullptr : world.FindMeshDefinition(mesh);
    // Resolving again would otherwise append a second set. Afterwards entry i of emitterDefs
    // belongs to entry i of emitters.
    emitterDefs.Clear(false);
    for (const String& emitter : emitters)
    {
        EmitterDef* emitterDef = world.FindEmitterDefinition(emitter);
        if (emitterDef == nullptr)
        {
            ReportItemLoadError(String("Particle"), name, String("invalid emitter"), emitter);
            return false;
        }
        emitterDefs.Add(emitterDef);
    }
    for (SubParticleDef& subParticle : subParticles)
    {
        subParticle.particleDef = world.FindParticleDefinition(subParticle.particleName);
        if (subParticle.particleDef == nullptr)
        {
            ReportItemLoadError(String("Particle"), name, String("invalid particle"), subParticle.particleName);
            return false;
        }
    }
    // Comes last, when the direct sub-particles are known to exist.
    return !LeadsBackToItself(world);
}

// An item makes its sub-particles (and its mesh's) while it is being made, so
// a chain that returns here would never end. The walk goes by name, as the
// definitions on the way may not have resolved yet; unknown names are left
// to their own definitions to report.
bool ParticleItemDef::LeadsBackToItself(WorldDefLookup& world)
{
    // Shared by the walks from all first names, so a definition is expanded at most once. This
    // also ends the walk on a loop that does not pass through this particle, such as B to C to B.
    std::unordered_set<const ParticleItemDef*> visited;
    std::vector<const ParticleItemDef*> pending;
    bool found = false;
    ForEachAttachedParticle(world, *this,
                            [&](const String& first)
                            {
                                // The visiting function cannot be stopped from here, so the
                                // remaining names are skipped by the flag.
                                if (found)
                                    return;
                                pending.clear();
                                // May push null for an unknown name; the test after the pop drops
                                // it.
                                pending.push_back(world.FindParticleDefinition(first));
                                while (!pending.empty() && !found)
                                {
                                    const ParticleItemDef* particle = pending.back();
                                    pending.pop_back();
                                    // Tested before the visited set. For A with sub-particle B, B
                                    // with C and C with A, the stack holds B, then C, then A, and
                                    // A is this definition.
                                    if (particle == this)
                                    {
                                        // Names the direct sub-particle that starts the chain, B
                                        // in that case, since that is the entry found in this
                                        // definition's own text.
                                        ReportItemLoadError(String("Particle"), name, String("invalid particle"),
                                                            first);
                                        found = true;
                                    }
                                    else if (particle != nullptr && visited.insert(particle).second)
                                        ForEachAttachedParticle(world, *particle, [&](const String& next)
                                                                { pending.push_back(world.FindParticleDefinition(next)); });
                                }
                            });
    return found;
}

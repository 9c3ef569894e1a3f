/*
 * Reads mesh definitions from a token stream and later turns the names in them into pointers. Read
 * puts the definition back to its start values, then takes optional keys and blocks in one fixed
 * order, with a helper for each kind of entry. Resolve comes afterwards: it checks animation names
 * against the definition's own map, finds emitters, particles and explosions through
 * WorldDefLookup, and converts angles to radians. Both stop at the first failure and leave what
 * they have done so far in place. GetLightBoxDefinition stands apart and serves three definitions
 * built in code rather than read.
 */
#include "world/MeshItemDef.h"

#include "world/EmitterDef.h"

namespace
{

// A frame name, or a prefix when it ends in its only "*": the map it goes to
// and the key it goes under.
template <typename V> V& FrameEntry(const String& frame, HashMap<V>& byName, HashMap<V>& byPrefix)
{
    // GetOrInsert makes a missing entry, so a frame named twice comes back to the same one. "Arm*"
    // lands in byPrefix under "Arm" while a plain "Arm" lands in byName, so the two never share an
    // entry.
    String prefix;
    if (ParsePrefixName(frame, prefix))
        return *byPrefix.GetOrInsert(prefix);
    return *byName.GetOrInsert(frame);
}

// A frame name or prefix, "=" and an animated alpha, then an optional ",".
bool ReadFrameAlpha(Stream& stream, MeshAnimationDef& animation)
{
    String frame;
    if (!stream.ReadStringValue(frame))
        return false;
    // The entry exists in its map before the value is parsed, so a bad value leaves it behind when
    // the read fails.
    AnimatedValue& alpha = FrameEntry(frame, animation.frameAlphas, animation.frameAlphaPrefixes);
    if (!ParseAnimatedValue(stream, alpha, nullptr, 1.0f, false))
        return false;
    // The result is ignored: ReadOpenBlock goes on until the closing brace, with or without commas
    // between the entries.
    stream.MatchKeyword(",");
    return true;
}

// A frame name or prefix, "=", an emitter name, an optional block of start
// position and offset, then an optional ",".
bool ReadFrameEmitter(Stream& stream, MeshAnimationDef& animation)
{
    String frame;
    EmitterEntry entry;
    if (!stream.ReadStringValue(frame))
        return false;
    stream.MatchKeyword("=");
    if (!stream.ReadStringValue(entry.emitterName))
        return false;
    if (stream.ReadBlockBegin())
    {
        entry.startPosition.Read(stream, "StartPosition");
        entry.startOffset.Read(stream, "StartOffset");
        if (!stream.ReadBlockEnd())
            return false;
    }
    // Stored only after the whole entry has been read. A failed entry adds nothing, and a repeated
    // frame replaces the earlier emitter together with its position and offset.
    FrameEntry(frame, animation.frameEmitters, animation.frameEmitterPrefixes) = entry;
    stream.MatchKeyword(",");
    return true;
}

// "Key = Value" as three tokens, then "," or the block's end.
bool ReadUserProps(Stream& stream, MeshAnimationDef& animation)
{
    if (!stream.MatchKeyword("UserProps") || !stream.ReadBlockBegin())
        return true;
    while (!stream.ReadBlockEnd())
    {
        String key, equals, value;
        if (!stream.ReadStringValue(key) || !stream.ReadStringValue(equals) || !stream.ReadStringValue(value))
            return false;
        animation.userProps.Set(key, value);
        // Without a comma the block must close here. After a comma the loop accepts either another
        // pair or the closing brace, so "{ a = 1 , }" reads as one pair.
        if (!stream.MatchKeyword(","))
            return stream.ReadBlockEnd();
    }
    return true;
}

// The body of one animation, after its "{".
bool ReadAnimationBody(Stream& stream, MeshAnimationDef& animation)
{
    // The four advances are optional. ReadAnimation has set them to zero beforehand, so an absent
    // key means no advance.
    stream.ReadFloat("PosAdvanceX", animation.positionAdvance.x);
    stream.ReadFloat("PosAdvanceY", animation.positionAdvance.y);
    stream.ReadFloat("PosAdvanceZ", animation.positionAdvance.z);
    stream.ReadFloat("OrientationAdvance", animation.orientationAdvance);
    if (!ReadOpenBlock(stream, "FrameAlphas", [&] { return ReadFrameAlpha(stream, animation); }) ||
        !ReadOpenBlock(stream, "FrameEmitters", [&] { return ReadFrameEmitter(stream, animation); }))
        return false;
    // Names are appended to the list, so an animation written twice in the block collects the
    // follow-ups of both. AddNew comes before the read, and a failed read therefore leaves a last
    // entry without a proper name.
    if (!ReadSeparatedBlock(stream, "NextAnimations",
                            [&] { return stream.ReadStringValue(*animation.nextAnimations.AddNew()); }))
        return false;
    // The closing brace taken here belongs to the opening one that ReadAnimation consumed.
    return ReadUserProps(stream, animation) && stream.ReadBlockEnd();
}

// A frame name, or a prefix, then an optional ",".
bool ReadTransparentFrame(Stream& stream, HashMap<String>& frames, HashMap<String>& prefixes)
{
    String frame, prefix;
    if (!stream.ReadStringValue(frame))
        return false;
    if (ParsePrefixName(frame, prefix))
        prefixes.Set(prefix, prefix);
    else
        frames.Set(frame, frame);
    stream.MatchKeyword(",");
    return true;
}

// Reads one entry of the "Emitters" list. The two keys follow the name directly, without the inner
// block a frame emitter has, and the comma between entries is left to ReadSeparatedBlock.
bool ReadEmitterEntry(Stream& stream, EmitterEntry& entry)
{
    if (!stream.ReadStringValue(entry.emitterName))
        return false;
    entry.startPosition.Read(stream, "StartPosition");
    entry.startOffset.Read(stream, "StartOffset");
    return true;
}

// An explosion names an emitter, or nothing.
bool ResolveExplosion(WorldDefLookup& world, const String& meshName, const String& explosion,
                      EmitterDef*& def)
{
    // Cleared first, so that an empty name leaves null and not a pointer from an earlier Resolve.
    def = nullptr;
    if (explosion.IsEmpty())
        return true;
    def = world.FindEmitterDefinition(explosion);
    if (def != nullptr)
        return true;
    ReportItemLoadError(String("Mesh"), meshName, String("invalid explosion"), explosion);
    return false;
}

// Looks the emitter up and stores it in the entry. Unlike an explosion, an empty name gets no
// exemption here and goes through the lookup like any other.
bool ResolveEmitterEntry(WorldDefLookup& world, const String& meshName, EmitterEntry& entry)
{
    entry.emitterDef = world.FindEmitterDefinition(entry.emitterName);
    if (entry.emitterDef != nullptr)
        return true;
    ReportItemLoadError(String("Mesh"), meshName, String("invalid emitter"), entry.emitterName);
    return false;
}

// Resolves one map of frame emitters, writing through the pointers so that the stored entries
// themselves are filled. An empty map succeeds, and the first unknown emitter ends the walk.
bool ResolveFrameEmitters(WorldDefLookup& world, const String& meshName, HashMap<EmitterEntry>& entries)
{
    for (auto position = entries.GetFirst(); position != nullptr; entries.GetNext(position))
    {
        if (!ResolveEmitterEntry(world, meshName, *entries.GetValue(position)))
            return false;
    }
    return true;
}

} // namespace

// The start values come from the field initialisers. ResetToStartValues repeats them for Read, so
// a default changed in one place has to be changed in the other too.
MeshItemDef::MeshItemDef() : WorldItemDef(WorldDefType::Mesh)
{
    className = "MeshItem";
}

// Overrides initialisers that would otherwise leave flags true or numbers above zero. The class
// name is not touched, so it stays what the base constructor made it.
MeshItemDef::MeshItemDef(const String& defName) : WorldItemDef(WorldDefType::Mesh)
{
    name = defName;
    terrainBound = false;
    showShadow = false;
    damageValue = 0;
    soundAutoPan = false;
    soundBuffers = 0;
}

// Lets the same object be read twice: a key absent from the text keeps what its field holds, so
// old values must go first. The resolved pointers are dropped as well, because the names they were
// found by are gone. The definition's own name and class name stay.
void MeshItemDef::ResetToStartValues()
{
    scale = 1.0f;
    terrainBound = true;
    vertical = false;
    zAligned = false;
    showShadow = true;
    verticalShadow = false;
    trajectoryAligned = false;
    boundingMesh.Clear();
    shadowMesh.Clear();
    shadowScorchmark.Clear();
    shadowScorchmarkWidth = 100.0f;
    terrainExplosion.Clear();
    waterExplosion.Clear();
    objectExplosion.Clear();
    damageValue = 100;
    sound.Clear();
    soundLooped = false;
    soundAutoPan = true;
    soundBuffers = 1;
    soundIsMusic = false;
    transparentFrames.Clear();
    transparentFramePrefixes.Clear();
    animations.Clear();
    startAnimations.Clear(true);
    emitters.Clear(true);
    subParticles.Clear(true);
    shadowScorchmarkDef = nullptr;
    terrainExplosionDef = nullptr;
    waterExplosionDef = nullptr;
    objectExplosionDef = nullptr;
}

bool MeshItemDef::Read(Stream& stream)
{
    ResetToStartValues();
    if (!stream.ReadBlockBegin())
        return true;
    // Each key is tried once, in this order; one out of its place is left
    // unread and the block then fails at its end.
    stream.ReadBool("TerrainBound", terrainBound);
    stream.ReadBool("ShowShadow", showShadow);
    stream.ReadBool("VerticalShadow", verticalShadow);
    stream.ReadBool("Vertical", vertical);
    stream.ReadBool("ZAligned", zAligned);
    stream.ReadFloat("DebugScale", scale);
    stream.ReadBool("TrajectoryAligned", trajectoryAligned);
    stream.ReadString("BoundingMesh", boundingMesh);
    stream.ReadString("ShadowMesh", shadowMesh);
    stream.ReadString("ShadowScorchmark", shadowScorchmark);
    stream.ReadFloat("ShadowScorchmarkWidth", shadowScorchmarkWidth);
    stream.ReadInt("DamageValue", damageValue);
    stream.ReadString("Sound", sound);
    stream.ReadBool("SoundLooped", soundLooped);
    stream.ReadBool("SoundAutoPan", soundAutoPan);
    stream.ReadInt("SoundBuffers", soundBuffers);
    stream.ReadBool("SoundIsMusic", soundIsMusic);

    if (!ReadOpenBlock(stream, "TransparentFrames",
                       [&]
                       { return ReadTransparentFrame(stream, transparentFrames, transparentFramePrefixes); }))
        return false;
    if (!ReadAnimations(stream))
        return false;
    // Kept as plain names here; Resolve checks them against the animations map.
    if (!ReadSeparatedBlock(stream, "StartAnimations",
                            [&] { return stream.ReadStringValue(*startAnimations.AddNew()); }))
        return false;
    if (!ReadSeparatedBlock(stream, "Emitters", [&] { return ReadEmitterEntry(stream, *emitters.AddNew()); }))
        return false;
    if (!ReadSeparatedBlock(stream, "SubParticles",
                            [&] { return ReadSubParticleEntry(stream, *subParticles.AddNew()); }))
        return false;
    stream.ReadString("TerrainExplosion", terrainExplosion);
    stream.ReadString("WaterExplosion", waterExplosion);
    stream.ReadString("ObjectExplosion", objectExplosion);
    if (!stream.ReadBlockEnd())
        return false;
    // The percentage becomes a factor: 150 turns into 1.5, and a block without the key turns the
    // start value of 100 into 1.
    shadowScorchmarkWidth /= 100.0f;
    return true;
}

// A name read again within the block finds its animation again: the advances
// restart at zero and every part read replaces or adds to what it had.
bool MeshItemDef::ReadAnimations(Stream& stream)
{
    return ReadOpenBlock(stream, "Animations", [&] { return ReadAnimation(stream); });
}

bool MeshItemDef::ReadAnimation(Stream& stream)
{
    String animationName;
    if (!stream.ReadStringValue(animationName))
        return false;
    // The animation is inserted before its block is read, so it stays in the map even if the body
    // fails.
    MeshAnimationDef& animation = *animations.GetOrInsert(animationName);
    animation.name = animationName;
    animation.positionAdvance.Set(0.0f, 0.0f, 0.0f);
    animation.orientationAdvance = 0.0f;
    // A name without a block is a complete animation. With a block, the body reader also takes the
    // closing brace.
    return !stream.ReadBlockBegin() || ReadAnimationBody(stream, animation);
}

bool MeshItemDef::Resolve(WorldDefLookup& world)
{
    // A mesh without start animations passes; the ones it does name must be in its own animations
    // map.
    for (const String& start : startAnimations)
    {
        if (!animations.Contains(start))
        {
            ReportItemLoadError(String("Mesh"), name, String("invalid Start Animation"), start);
            return false;
        }
    }
    for (auto position = animations.GetFirst(); position != nullptr; animations.GetNext(position))
    {
        MeshAnimationDef& animation = *animations.GetValue(position);
        // Converted in place, so Resolve may run just once after each Read: 90 degrees become
        // about 1.571, and a second pass would turn that into about 0.027.
        animation.orientationAdvance *= kDegreesToRadians;
        if (!ResolveFrameEmitters(world, name, animation.frameEmitters) ||
            !ResolveFrameEmitters(world, name, animation.frameEmitterPrefixes))
            return false;
        // The map is complete by now, so a follow-up may name an animation that came later in the
        // text, or the animation itself.
        for (const String& next : animation.nextAnimations)
        {
            if (!animations.Contains(next))
            {
                ReportItemLoadError(String("Mesh"), name, String("invalid Next Possible Animation"), next);
                return false;
            }
        }
    }
    for (EmitterEntry& entry : emitters)
    {
        if (!ResolveEmitterEntry(world, name, entry))
            return false;
    }
    if (!ResolveSubParticles(world, "Mesh", name, subParticles))
        return false;
    // Naming a scorchmark is an error in itself, without a lookup, so shadowScorchmarkDef is null
    // in each mesh that resolves.
    if (!shadowScorchmark.IsEmpty())
    {
        ReportItemLoadError(String("Mesh"), name, String("invalid shadow scorchmark"), shadowScorchmark);
        return false;
    }
    // The chain ends at the first invalid explosion, so one error is reported and the later
    // pointers are not looked up.
    return ResolveExplosion(world, name, terrainExplosion, terrainExplosionDef) &&
           ResolveExplosion(world, name, waterExplosion, waterExplosionDef) &&
           ResolveExplosion(world, name, objectExplosion, objectExplosionDef);
}

// The static array is built by the first call, and the language guarantees that this happens once
// even with several threads. Callers share the returned definition: they must not delete it, and a
// change made through it is seen by the others.
MeshItemDef* GetLightBoxDefinition(const String& boxName)
{
    // Made once and never freed: they outlive every item that may show them.
    static MeshItemDef* const boxes[] = {
        new MeshItemDef(String("VozIdoraSunLightBox")),
        new MeshItemDef(String("VozIdoraAccentLight1Box")),
        new MeshItemDef(String("VozIdoraAccentLight2Box")),
    };
    for (MeshItemDef* box : boxes)
    {
        if (box->name == boxName)
            return box;
    }
    return nullptr;
}

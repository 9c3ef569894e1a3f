/*
 * Reads an emitter's text block into fields, then links its particle names to definitions. Read
 * must succeed before Resolve, which looks up the names that Read stored; each list entry then
 * holds a pointer that it does not own. Both report failure by returning false.
 */
#include "world/EmitterDef.h"

#include "common/Stream.h"

EmitterDef::EmitterDef() : WorldItemDef(WorldDefType::Emitter)
{
    scorchmarkAlpha.SetConstant(1.0f);
}

bool EmitterDef::Read(Stream& stream)
{
    // Everything goes back to its default first, so a keyword absent from the block does not keep
    // a value from an earlier read. The width starts at 100 because it is still a percentage here.
    scorchmark.Clear();
    scorchmarkWidth = 100.0f;
    scorchmarkAlpha.SetConstant(1.0f);
    count = 1;
    interval = 0.0f;
    particles.Clear(true);
    if (!stream.ReadBlockBegin())
        return false;
    stream.ReadString("Scorchmark", scorchmark);
    stream.ReadFloat("ScorchmarkWidth", scorchmarkWidth);
    ParseAnimatedValue(stream, scorchmarkAlpha, "ScorchmarkAlpha", 1.0f, false);
    stream.ReadInt("Count", count);
    stream.ReadFloat("Interval", interval);
    if (stream.MatchKeyword("Particles") && stream.ReadBlockBegin())
    {
        while (!stream.ReadBlockEnd())
        {
            EmitterParticleDef* particle = particles.AddNew();
            if (!stream.ReadStringValue(particle->particleName))
                return false;
            particle->startPosition.Read(stream, "StartPosition");
            particle->startOffset.Read(stream, "StartOffset");
            stream.ReadFloat("Delay", particle->delay);
            stream.MatchKeyword(",");
        }
    }
    if (!stream.ReadBlockEnd())
        return false;
    // Percentage to factor: 250 becomes 2.5, and the default 100 becomes 1.0.
    scorchmarkWidth /= 100.0f;
    return true;
}

bool EmitterDef::Resolve(WorldDefLookup& world)
{
    if (!scorchmark.IsEmpty())
    {
        ReportItemLoadError(String("Emitter"), name, String("invalid scorchmark"), scorchmark);
        return false;
    }
    for (EmitterParticleDef& particle : particles)
    {
        particle.particleDef = world.FindParticleDefinition(particle.particleName);
        if (particle.particleDef == nullptr)
        {
            ReportItemLoadError(String("Emitter"), name, String("invalid particle"), particle.particleName);
            return false;
        }
    }
    return true;
}

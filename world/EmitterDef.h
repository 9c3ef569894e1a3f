#pragma once
// Emitters (type 12): bursts of particle definitions, each with its start
// position (turning with the spawning item), start offset and delay.

#include "common/AnimatedValue.h"
#include "common/Array.h"
#include "common/String.h"
#include "common/ValueTypes.h"
#include "world/WorldItemDef.h"

struct EmitterParticleDef
{
    String particleName;
    Vec3 startPosition{0.0f, 0.0f, 0.0f};
    Vec3 startOffset{0.0f, 0.0f, 0.0f};
    float delay = 0.0f;
    ParticleItemDef* particleDef = nullptr; // set by Resolve; not owned
};

class EmitterDef : public WorldItemDef
{
  public:
    EmitterDef();

    bool Read(Stream& stream) override;
    // The system has no scorchmark definitions: naming one fails.
    bool Resolve(WorldDefLookup& world) override;

    String scorchmark;
    float scorchmarkWidth = 1.0f; // read as a percentage
    AnimatedValue scorchmarkAlpha;
    int count = 1;
    float interval = 0.0f;
    Array<EmitterParticleDef> particles{320, 16};
    WorldItemDef* scorchmarkDef = nullptr; // always null
};

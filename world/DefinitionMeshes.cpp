#include "world/DefinitionMeshes.h"

// The mesh and particle definition classes are not part of this build yet, so
// the factory makes no definition of either list and nothing here can be
// reached with one. Once they are:
//   ToMeshItemDef:       return static_cast<MeshItemDef*>(definition);
//   ToParticleItemDef:   return static_cast<ParticleItemDef*>(definition);
//   GetParticleMeshName: the particle's resolved mesh definition's `name`,
//                        null when the particle has none.

MeshItemDef* ToMeshItemDef(WorldItemDef*)
{
    return nullptr;
}

ParticleItemDef* ToParticleItemDef(WorldItemDef*)
{
    return nullptr;
}

const String* GetParticleMeshName(const WorldItemDef&)
{
    return nullptr;
}

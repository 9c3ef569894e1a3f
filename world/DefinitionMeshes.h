#pragma once
// What the World's lookups and mesh release need of the mesh and particle
// definition classes, kept behind three functions so that the World's own
// code needs no more of those classes than their names.

#include "common/String.h"

class MeshItemDef;
class ParticleItemDef;
class WorldItemDef;

// A definition of the "Meshes" list as its class; null for null.
MeshItemDef* ToMeshItemDef(WorldItemDef* definition);
// A definition of the "Particles" list as its class; null for null.
ParticleItemDef* ToParticleItemDef(WorldItemDef* definition);
// The name of the particle definition's resolved mesh definition; null when
// it shows no mesh.
const String* GetParticleMeshName(const WorldItemDef& particle);

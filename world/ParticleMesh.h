#pragma once
// What a particle item asks of the mesh item it shows: kept apart so that the
// particle needs nothing of the mesh item's class but these steps.

#include "common/String.h"

class WorldItem;

// A new mesh item made as another item's visual; null when the class is unknown.
WorldItem* CreateParticleMesh();
// After attaching: the credits' monsters show their shadows see-through; the
// first animation starts.
void StartParticleMesh(WorldItem& mesh, const String& particleName);
// The mesh's animation would run past its end in `seconds`.
bool ParticleMeshAnimationEnds(WorldItem& mesh, float seconds);
void AdvanceParticleMesh(WorldItem& mesh, float seconds);
// Opaque meshes draw in list 0, fading ones in list 3; alpha 0..255.
void DrawParticleMesh(WorldItem& mesh, float alpha);

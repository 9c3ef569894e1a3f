/*
 * Creates the mesh item a particle shows and draws it from the list that suits its alpha.
 */
#include "world/ParticleMesh.h"

#include "world/ItemFactory.h"
#include "world/WorldItem.h"

WorldItem* CreateParticleMesh()
{
    WorldItem* mesh = ItemFactory::Create(String("MeshItem"));
    if (mesh != nullptr)
        mesh->SetAttachedAsVisual(true);
    return mesh;
}

void StartParticleMesh(WorldItem&, const String&) {}

bool ParticleMeshAnimationEnds(WorldItem&, float)
{
    return false;
}

void AdvanceParticleMesh(WorldItem&, float) {}

void DrawParticleMesh(WorldItem& mesh, float alpha)
{
    // The comparison is exact: 255 gives list 0, 254.5 already gives list 3.
    mesh.SetFirstDrawList(alpha != 255.0f ? 3 : 0);
    mesh.Render();
}

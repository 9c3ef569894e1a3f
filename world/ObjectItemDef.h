#pragma once
// Objects (type 0): the header of an "Objects" entry in World.def (item class,
// categories) and the body of the object's own file, its damage stages.

#include "common/Array.h"
#include "common/String.h"
#include "world/WorldItemDef.h"

// One damage stage: shown while the object's health is at or below `health`.
struct ObjectMeshEntry
{
    String meshName;
    int health = 100;
    MeshItemDef* meshDef = nullptr; // set by Resolve; not owned
};

class ObjectItemDef : public WorldItemDef
{
  public:
    ObjectItemDef();

    // The optional "{ ClassName Category SubCategory ShowInTheList }" block.
    bool ReadHeader(Stream& stream);
    // "Object { Meshes { name [Health = n], ... } }"; an absent body reads as
    // empty.
    bool Read(Stream& stream) override;
    // Without stages, the object is its own single mesh.
    bool Resolve(WorldDefLookup& world) override;

    Array<ObjectMeshEntry> meshes{320, 16};
    String category{"Uncategorized"};
    String subCategory{"Uncategorized"};
    bool showInTheList = false;
};

#pragma once
// The item of an object definition: it owns one mesh item as its visual and
// switches that visual between the meshes of its damage stages as its health
// falls.

#include "world/WorldItem.h"

class ObjectItemDef;

class ObjectItem : public WorldItem
{
  public:
    ObjectItem();
    ~ObjectItem() override;

    // More than one damage stage.
    bool IsDamageable() const override;
    // Moves to the stage of the new health; an object never reports itself
    // destroyed.
    bool ApplyDamage(int amount) override;
    // Health and visual of the first stage.
    bool SetDefinition(WorldItemDef* newDefinition) override;
    // The owned mesh item is detached, not deleted.
    void ClearDefinition() override;

    WorldItem* GetMeshItem() const { return meshItem; }

  private:
    // The definition as an object definition; null when it is none.
    const ObjectItemDef* GetObjectDefinition() const;

    WorldItem* meshItem; // owned
};

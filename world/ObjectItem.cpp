/*
 * Gives an object one mesh item of its own and changes the mesh shown by it as health falls.
 * SetDefinition takes health and mesh from stage 0; ApplyDamage leaves the health to the base
 * class, then finds the matching stage. The mesh item lives from constructor to destructor, across
 * changes of definition.
 */
#include "world/ObjectItem.h"

#include "world/ItemFactory.h"
#include "world/MeshItemDef.h"
#include "world/ObjectItemDef.h"

namespace
{

// The owned visual: the registered mesh item class, or a plain item while
// that class is not registered.
WorldItem* CreateMeshVisual()
{
    WorldItem* mesh = ItemFactory::Create(String("MeshItem"));
    if (mesh == nullptr)
        mesh = new WorldItem();
    mesh->SetAttachedAsVisual(true);
    return mesh;
}

} // namespace

ObjectItem::ObjectItem() : meshItem(CreateMeshVisual()) {}

ObjectItem::~ObjectItem()
{
    // The visual has to be detached before the mesh item is deleted, or the base class would still
    // refer to it.
    ObjectItem::ClearDefinition();
    delete meshItem;
}

const ObjectItemDef* ObjectItem::GetObjectDefinition() const
{
    return definition != nullptr && definition->IsObjectDef() ? static_cast<const ObjectItemDef*>(definition)
                                                              : nullptr;
}

bool ObjectItem::IsDamageable() const
{
    const ObjectItemDef* object = GetObjectDefinition();
    return object != nullptr && object->meshes.GetCount() > 1;
}

bool ObjectItem::ApplyDamage(int amount)
{
    const int before = health;
    WorldItem::ApplyDamage(amount);
    const ObjectItemDef* object = GetObjectDefinition();
    if (object == nullptr)
        return false;
    const ObjectMeshEntry* stage = nullptr;
    // Searched from the last stage back. With stages 100, 60 and 30, a fall from 80 to 50 finds
    // 60, which is below 80, so its mesh is attached. A fall from 50 to 40 finds 60 again, which
    // is not below 50, so nothing changes.
    for (int i = object->meshes.GetCount() - 1; i >= 0; --i)
    {
        if (object->meshes[i].health >= health)
        {
            stage = &object->meshes[i];
            break;
        }
    }
    if (stage != nullptr && stage->health < before)
    {
        AttachVisual(meshItem, stage->meshDef);
        Update(0.0f);
    }
    return false;
}

bool ObjectItem::SetDefinition(WorldItemDef* newDefinition)
{
    if (!SetDefinitionBase(newDefinition))
        return false;
    // Resolve gives every object at least one stage; anything else has no mesh to show.
    const ObjectItemDef* object = GetObjectDefinition();
    if (object == nullptr || object->meshes.IsEmpty())
        return false;
    const ObjectMeshEntry& first = object->meshes[0];
    health = first.health;
    return AttachVisual(meshItem, first.meshDef);
}

void ObjectItem::ClearDefinition()
{
    WorldItem::ClearDefinition();
}

/*
 * Keeps one table from class name to creator function and makes items through it. Both registering
 * and creating first make sure that the world's own classes are in the table, so the order in
 * which callers arrive does not matter.
 */
#include "world/ItemFactory.h"

#include "common/HashMap.h"
#include "world/MeshItem.h"
#include "world/ObjectItem.h"
#include "world/ParticleItem.h"
#include "world/WorldItem.h"

namespace
{

// The map is built on the first call, so static initialisers elsewhere can register before main.
HashMap<ItemFactory::Creator>& Creators()
{
    static HashMap<ItemFactory::Creator> creators(17);
    return creators;
}

// The world's classes go in before anything else, so a class registered by
// the game (or again) replaces them.
void EnsureWorldClasses()
{
    static const bool registered = (RegisterWorldItemClasses(), true);
    (void)registered;
}

WorldItem* CreatePlainItem()
{
    return new WorldItem();
}

WorldItem* CreateObjectItem()
{
    return new ObjectItem();
}

WorldItem* CreateParticleItem()
{
    return new ParticleItem();
}

} // namespace

void RegisterWorldItemClasses()
{
    // Written straight to the map: ItemFactory::Register would call EnsureWorldClasses again while
    // its static is still being initialised.
    Creators().Set(String("WorldItem"), &CreatePlainItem);
    Creators().Set(String("ObjectItem"), &CreateObjectItem);
    Creators().Set(String(MeshItem::kClassName), &MeshItem::Create);
    Creators().Set(String("ParticleItem"), &CreateParticleItem);
}

void ItemFactory::Register(const String& className, Creator creator)
{
    EnsureWorldClasses();
    Creators().Set(className, creator);
}

WorldItem* ItemFactory::Create(const String& className)
{
    EnsureWorldClasses();
    Creator creator = nullptr;
    // A name registered with a null creator counts as unknown.
    if (!Creators().Lookup(className, creator) || creator == nullptr)
        return nullptr;
    return creator();
}

WorldItem* CreateItemByClassName(const String& className)
{
    return ItemFactory::Create(className);
}

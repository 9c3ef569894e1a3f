/*
 * Ties four class names to functions that build the matching items, so that the item factory can
 * create them by name. Registration runs during static initialisation, and again on any explicit
 * call.
 */
#include "game/GameClasses.h"

#include "game/FighterItem.h"
#include "game/HeroItem.h"
#include "game/KVParticleItem.h"
#include "game/LevelItem.h"
#include "world/ItemFactory.h"

#include <new>

namespace
{

// Items live in the engine's memory; a failed allocation gives no item.
template <typename Item> WorldItem* CreateItem()
{
    void* memory = EngineAlloc(sizeof(Item));
    if (memory == nullptr)
        return nullptr;
    // Global placement new builds the item in the block just allocated, so no second allocation is
    // made.
    return ::new (memory) Item();
}

[[maybe_unused]] const bool registered = (RegisterGameItemClasses(), true);

} // namespace

void RegisterGameItemClasses()
{
    ItemFactory::Register(String("FighterItem"), &CreateItem<FighterItem>);
    ItemFactory::Register(String("HeroItem"), &CreateItem<HeroItem>);
    ItemFactory::Register(String("LevelItem"), &CreateItem<LevelItem>);
    ItemFactory::Register(String("KVParticleItem"), &CreateItem<KVParticleItem>);
}

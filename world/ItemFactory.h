#pragma once
// Item classes by name: every item class registers a creator, and the World
// makes the item of a definition from the definition's class name.

#include "common/String.h"

class WorldItem;

class ItemFactory
{
  public:
    // A new item, or null when out of memory.
    using Creator = WorldItem* (*)();

    // Insert or replace: a later registration of a name wins.
    static void Register(const String& className, Creator creator);
    // Null for a name nobody registered (or the creator's null).
    static WorldItem* Create(const String& className);
};

// The item of a class name, as the World makes it.
WorldItem* CreateItemByClassName(const String& className);

// Registers the world's own item classes. The factory calls it before its
// first use: registration from static initialisers of a static library is
// dropped by the linker when nothing references their object file.
void RegisterWorldItemClasses();

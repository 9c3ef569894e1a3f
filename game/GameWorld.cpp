/*
 * Runs the base load, then marks each item the iterator yields as stale and changed, even when the
 * load reported failure.
 */
#include "game/GameWorld.h"

#include "world/WorldItem.h"

GameWorld::GameWorld() = default;

GameWorld::~GameWorld() = default;

bool GameWorld::LoadAndRefresh()
{
    const bool loaded = Load();
    WorldItemIterator items(*this, 0);
    for (WorldItem* item = items.First(); item != nullptr; item = items.Next())
    {
        item->InvalidateTransform();
        item->SetChanged();
    }
    return loaded;
}

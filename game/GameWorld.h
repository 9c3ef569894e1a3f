#pragma once
// The game's world: the framework's World with one addition, a load that
// also marks every item for a fresh transform and redraw.

#include "world/World.h"

class GameWorld : public World
{
  public:
    GameWorld();
    ~GameWorld() override;

    // As Load, then every item's transform is rebuilt and the item marked changed.
    virtual bool LoadAndRefresh();
};

#include "game/BoardHost.h"

#include "world/World.h"
#include "world/WorldItem.h"

WorldItem* BoardHost::CreateEffect(const String& name)
{
    World* world = GetWorld();
    return world != nullptr ? world->CreateItem(WorldDefType::Particle, name) : nullptr;
}

WorldItem* BoardHost::CreateEffectAt(const String& name, float x, float y)
{
    WorldItem* item = CreateEffect(name);
    if (item != nullptr)
        MoveEffect(item, x, y);
    return item;
}

void BoardHost::MoveEffect(WorldItem* item, float x, float y)
{
    item->SetPositionXYZ(x, y, 0.0f);
}

void BoardHost::RemoveEffect(WorldItem* item)
{
    if (World* world = GetWorld())
        world->RemoveItem(item);
}

void BoardHost::SetEffectAlpha(WorldItem*, float) {}

// Without the particle class's alpha tracks the item goes at once rather than linger.
void BoardHost::FadeEffect(WorldItem* item, float)
{
    RemoveEffect(item);
}

void BoardHost::SetEffectTextNumber(WorldItem*, int) {}

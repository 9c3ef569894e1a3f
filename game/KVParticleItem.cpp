#include "game/KVParticleItem.h"

#include "world/MeshItem.h"

KVParticleItem::KVParticleItem() = default;

KVParticleItem::~KVParticleItem() = default;

bool KVParticleItem::AttachVisual(WorldItem* newVisual, WorldItemDef* visualDefinition)
{
    if (!WorldItem::AttachVisual(newVisual, visualDefinition) || visual == nullptr)
        return false;
    if (MeshItem* mesh = dynamic_cast<MeshItem*>(visual))
        mesh->PlayFirstAnimation();
    return true;
}

bool KVParticleItem::Update(float seconds)
{
    const bool finished = WorldItem::Update(seconds);
    if (visual == nullptr)
        return true;
    MeshItem* mesh = dynamic_cast<MeshItem*>(visual);
    // The instance wraps its time at the length, so the end is the step that
    // would reach it; that step is not taken, the effect never restarts.
    if (seconds > 0.0f && mesh != nullptr &&
        mesh->GetAnimationTime() + seconds >= mesh->GetAnimationLength())
        return true;
    if (mesh != nullptr)
        mesh->AdvanceAnimation(seconds);
    SetPosition(visual->GetPosition());
    return finished;
}

#pragma once
// A one-shot mesh effect: it plays the first animation of its mesh once and
// then removes itself.

#include "world/ObjectItem.h"

class KVParticleItem : public ObjectItem
{
  public:
    KVParticleItem();
    ~KVParticleItem() override;

    // Finished (true) without a visual, or once the animation has run its length.
    bool Update(float seconds) override;
    bool AttachVisual(WorldItem* newVisual, WorldItemDef* visualDefinition) override;
};

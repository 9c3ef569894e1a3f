#include "game/BoardHost.h"

#include "common/AnimatedValue.h"
#include "world/ParticleItem.h"
#include "world/World.h"
#include "world/WorldItem.h"
#include "world/WorldItemDef.h"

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

namespace
{

// Only items of particle definitions can be particles: the cheap test first.
ParticleItem* AsParticle(WorldItem* item)
{
    const WorldItemDef* definition = item != nullptr ? item->GetDefinition() : nullptr;
    return definition != nullptr && definition->IsParticleDef() ? dynamic_cast<ParticleItem*>(item) : nullptr;
}

} // namespace

void BoardHost::SetEffectAlpha(WorldItem* item, float alpha)
{
    if (ParticleItem* particle = AsParticle(item))
        particle->SetAlpha(alpha);
}

// The item and the particles it carries fade together and end on their own at
// no alpha; anything that is no particle cannot fade and goes at once.
void BoardHost::FadeEffect(WorldItem* item, float alphaPerSecond)
{
    ParticleItem* particle = AsParticle(item);
    if (particle == nullptr)
    {
        RemoveEffect(item);
        return;
    }
    AnimatedValue fade;
    fade.SetLinear(particle->GetAlpha(), alphaPerSecond);
    particle->SetAlphaTrack(fade);
    for (const SubParticleInstance& sub : particle->GetSubParticles())
        sub.particle->SetAlphaTrack(fade);
}

void BoardHost::SetEffectTextNumber(WorldItem* item, int number)
{
    if (ParticleItem* particle = AsParticle(item))
        particle->SetTextNumber(number);
}

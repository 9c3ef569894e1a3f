/*
 * Maps definition type codes to new, still unread definition objects, and splits a trailing-star
 * name into its prefix.
 */
#include "world/WorldItemDef.h"

#include "common/directx/FontDef.h"
#include "world/EmitterDef.h"
#include "world/MeshItemDef.h"
#include "world/ObjectItemDef.h"
#include "world/ParticleItemDef.h"
#include "world/TexAnimationDef.h"

// The caller receives a fresh object that has neither read its keys nor resolved its names.
WorldItemDef* CreateWorldItemDef(WorldDefType type)
{
    switch (type)
    {
    case WorldDefType::Object:
        return new ObjectItemDef();
    case WorldDefType::Mesh:
        return new MeshItemDef();
    case WorldDefType::TextureAnimation:
        return new TexAnimationDef();
    case WorldDefType::Font:
        return new FontDef();
    case WorldDefType::Particle:
        return new ParticleItemDef();
    case WorldDefType::Emitter:
        return new EmitterDef();
    default:
        // The other codes have no class.
        return nullptr;
    }
}

bool ParsePrefixName(const String& name, String& prefix)
{
    const int length = name.GetLength();
    if (length == 0)
        return false;
    // The first star must also be the last character: "Tank*" gives "Tank", "A*B*" fails, and a
    // lone "*" gives an empty prefix. On failure the prefix is left untouched.
    const char* star = std::strchr(name.c_str(), '*');
    if (star != name.c_str() + length - 1)
        return false;
    prefix = String(name.c_str(), length - 1);
    return true;
}

#include "world/WorldItemDef.h"

#include "common/directx/FontDef.h"
#include "world/EmitterDef.h"
#include "world/ObjectItemDef.h"
#include "world/TexAnimationDef.h"

WorldItemDef* CreateWorldItemDef(WorldDefType type)
{
    switch (type)
    {
    case WorldDefType::Object:
        return new ObjectItemDef();
    case WorldDefType::TextureAnimation:
        return new TexAnimationDef();
    case WorldDefType::Font:
        return new FontDef();
    case WorldDefType::Emitter:
        return new EmitterDef();
    default:
        // Meshes and particles join when their definitions exist; the other
        // codes have no class.
        return nullptr;
    }
}

bool ParsePrefixName(const String& name, String& prefix)
{
    const int length = name.GetLength();
    if (length == 0)
        return false;
    const char* star = std::strchr(name.c_str(), '*');
    if (star != name.c_str() + length - 1)
        return false;
    prefix = String(name.c_str(), length - 1);
    return true;
}

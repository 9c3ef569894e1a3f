#pragma once
// The base of every world definition: a named entry of World.def or of an
// object file that reads its own keys and later resolves the names it refers
// to. The base is header-only on purpose: the media library (whose fonts are
// definitions too) links before this one and derives from it, so nothing here
// may need an object file of the world library.

#include "common/Errors.h"
#include "common/Memory.h"
#include "common/String.h"

#include <cstddef>

class EmitterDef;
class FontDef;
class MeshItemDef;
class ParticleItemDef;
class ResourceSystem;
class Stream;
class TexAnimationDef;
class TextureManager;

// The type code of a definition: its World.def section, its class and its list.
enum class WorldDefType : int
{
    Object = 0,
    Mesh = 1,
    Fence = 2,
    Scorchmark = 3,
    Bridge = 4,
    Road = 5,
    TextureAnimation = 9,
    Font = 10,
    Particle = 11,
    Emitter = 12,
    Projectile = 13,
};

// What a definition reaches while it resolves: the World's lookups and
// services. The World implements it; tests give their own.
class WorldDefLookup
{
  public:
    virtual ~WorldDefLookup() = default;
    virtual MeshItemDef* FindMeshDefinition(const String& name) const = 0;
    virtual TexAnimationDef* FindTextureAnimation(const String& name) const = 0;
    virtual FontDef* FindFontDefinition(const String& name) const = 0;
    virtual ParticleItemDef* FindParticleDefinition(const String& name) const = 0;
    virtual EmitterDef* FindEmitterDefinition(const String& name) const = 0;
    // The localized text of a string-table key; an unknown key gives itself.
    virtual WString GetString(const String& key) const = 0;
    // Null while the engine has none.
    virtual TextureManager* GetTextureManager() const = 0;
    virtual ResourceSystem* GetResourceSystem() const = 0;
};

class WorldItemDef
{
  public:
    explicit WorldItemDef(WorldDefType defType) : type(defType) {}
    virtual ~WorldItemDef() = default;
    WorldItemDef(const WorldItemDef&) = delete;
    WorldItemDef& operator=(const WorldItemDef&) = delete;

    // Definitions live in the engine's memory.
    static void* operator new(size_t size) { return EngineAlloc(size); }
    static void operator delete(void* block) { EngineFree(block); }

    virtual bool Read(Stream&) { return true; }
    virtual bool Resolve(WorldDefLookup&) { return true; }

    bool IsObjectDef() const { return type == WorldDefType::Object; }
    bool IsFenceDef() const { return type == WorldDefType::Fence; }
    bool IsBridgeDef() const { return type == WorldDefType::Bridge; }
    bool IsParticleDef() const { return type == WorldDefType::Particle; }
    bool IsEmitterDef() const { return type == WorldDefType::Emitter; }
    bool IsProjectileDef() const { return type == WorldDefType::Projectile; }

    // The item class an item of this definition is made of. Definitions that
    // make no items keep the base value, which names no item class.
    String className{"WolrldItem"};
    String name;
    WorldDefType type;
    float scale = 1.0f;
};

// The last-error text of a definition that cannot resolve:
// "Unable to load <kind> - <name> : <what>[ - <reference>]".
inline void ReportItemLoadError(const String& kind, const String& name, const String& what,
                                const String& reference)
{
    String text("Unable to load ");
    text += kind;
    text += " - ";
    text += name;
    text += " : ";
    text += what;
    if (!reference.IsEmpty())
    {
        text += " - ";
        text += reference;
    }
    SetLastErrorText(text);
}

// The definition of a type code, or null for a code without a class.
WorldItemDef* CreateWorldItemDef(WorldDefType type);

// True when the name is not empty and its only "*" is its last character;
// the prefix is the name without it.
bool ParsePrefixName(const String& name, String& prefix);

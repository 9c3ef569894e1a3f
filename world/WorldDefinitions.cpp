// The World's definitions and texts: World.def with the object files,
// Strings.def, the resolve pass, the lookups and the engine services.

#include "world/World.h"

#include "common/Errors.h"
#include "common/FileStream.h"
#include "common/ResourceSystem.h"
#include "common/Stream.h"
#include "common/directx/FontDef.h"
#include "common/directx/MeshCache.h"
#include "world/MeshItemDef.h"
#include "world/ParticleItemDef.h"
#include "world/EmitterDef.h"
#include "world/ObjectItemDef.h"
#include "world/TexAnimationDef.h"
#include "world/WorldEngine.h"
#include "world/WorldItem.h"

#include <memory>

namespace
{

// The sections after "Objects", in the only order they may come in; an object
// file may append them too.
struct SectionKeyword
{
    const char* keyword;
    WorldDefType type;
};
// Each keyword is tried once per pass and may be missing. A section out of this order is therefore
// not read, and in World.def the test for the end of the file then fails.
constexpr SectionKeyword kDefinitionSections[] = {
    {"Meshes", WorldDefType::Mesh},
    {"Fences", WorldDefType::Fence},
    {"Scorchmarks", WorldDefType::Scorchmark},
    {"Bridges", WorldDefType::Bridge},
    {"Roads", WorldDefType::Road},
    {"TextureAnimations", WorldDefType::TextureAnimation},
    {"Fonts", WorldDefType::Font},
    {"Particles", WorldDefType::Particle},
    {"ExplosionsAndEmitters", WorldDefType::Emitter},
    {"Projectiles", WorldDefType::Projectile},
};

// Closes a stream the reader opened, also when a definition error unwinds
// past it (the resource system keeps its files for reuse).
class StreamCloser
{
  public:
    // Null is allowed and means there is nothing to close.
    explicit StreamCloser(Stream* opened) : stream(opened) {}
    ~StreamCloser()
    {
        if (stream != nullptr && stream->IsOpen())
            stream->Close();
    }
    // A copy would close the same stream a second time.
    StreamCloser(const StreamCloser&) = delete;
    StreamCloser& operator=(const StreamCloser&) = delete;

  private:
    // Not owned: it is closed here but not deleted.
    Stream* stream;
};

} // namespace

// ---------------------------------------------------------------- lifetime

bool World::Init(WorldEngine* newEngine)
{
    // Must come before the engine is stored, because clearing also sets the engine to null.
    ClearDefinitions();
    engine = newEngine;
    return Load();
}

// Safe to call on a world that holds nothing. The order matters: items go before the definitions
// they point at, and the engine pointer goes last.
void World::ClearDefinitions()
{
    // Items point at their definitions.
    ClearItems();
    for (NamedList* list : lists)
    {
        // The table is indexed by type code, so a type without any definition leaves an empty
        // slot.
        if (list == nullptr)
            continue;
        for (WorldItemDef* definition : list->definitions)
            delete definition;
        delete list;
    }
    lists.Clear(true);
    // The texts live as long as the definitions: a later Init reads them anew.
    strings.Clear();
    // From here on the service getters return null until the next Init.
    engine = nullptr;
}

// ---------------------------------------------------------------- reading

bool World::Load()
{
    ResourceSystem* resources = GetResourceSystem();

    ResourceFile* worldFile = resources != nullptr ? resources->OpenResource(ResDef, "World") : nullptr;
    const bool opened = worldFile != nullptr && worldFile->OpenRead();
    {
        StreamCloser closer(opened ? worldFile : nullptr);
        // Stops at the first part that fails. Objects come first and have their own call because
        // object files may carry the other sections, but not this one.
        bool read = opened && ReadSection(*worldFile, "Objects", WorldDefType::Object) &&
                    ReadDefinitionSections(*worldFile);
        if (read)
        {
            // Trailing blanks and line ends would otherwise count as unread content.
            worldFile->SkipWhitespace();
            read = worldFile->AtEnd();
        }
        if (!read)
            ReportDefinitionError(String("Unable to read World Definition from"),
                                  opened ? worldFile : nullptr, "World.def");
    }

    // The texts are the program folder's own: no language override.
    FileStream stringsFile(resources->GetRootFolder() + "Languages/Strings.def", true, true, false);
    if (!stringsFile.OpenRead())
        ReportDefinitionError(String("Unable to read Strings Definition from"), &stringsFile, "Strings.def");
    const String language = resources->GetLanguage();
    bool entryRead = true;
    // One entry per turn. A failed entry ends the loop and is reported after it, while the stream
    // is still open for the message.
    while (entryRead && !stringsFile.AtEnd())
    {
        String id;
        String text;
        entryRead = ReadStringEntry(id, text, stringsFile, language);
        strings.Set(id, WString(text.c_str()));
    }
    if (!entryRead)
        ReportDefinitionError(String("Unable to read Strings Definition from"), &stringsFile, "Strings.def");
    stringsFile.Close();

    // Every name a definition refers to can be found only now.
    for (int code = 0; code < lists.GetCount(); ++code)
    {
        NamedList* list = lists[code];
        if (list == nullptr)
            continue;
        for (int i = 0; i < list->definitions.GetCount(); ++i)
        {
            // Goes in order of type code, so a Resolve may find definitions whose own Resolve has
            // not run yet; it can rely on their names and read fields, not on their pointers. The
            // message comes from the error text that the failing Resolve leaves.
            if (!list->definitions[i]->Resolve(*this))
                RaiseFatalError(String("Unable to read World - error: ") + GetLastErrorText(), "World", 110);
        }
    }
    return true;
}

bool World::ReadDefinitionSections(Stream& stream)
{
    for (const SectionKeyword& section : kDefinitionSections)
    {
        if (!ReadSection(stream, section.keyword, section.type))
            return false;
    }
    return true;
}

// A missing section counts as success, which is what makes sections optional; false means that an
// entry could not be read.
bool World::ReadSection(Stream& stream, const char* keyword, WorldDefType type)
{
    if (!stream.MatchKeyword(keyword))
        return true;
    stream.ReadBlockBegin();
    // The end is tested before each entry, so an empty section is accepted.
    while (!stream.ReadBlockEnd())
    {
        if (!ReadDefinition(stream, type))
            return false;
    }
    return true;
}

// Reads a name and the definition that follows it. Object sections keep only a header in the world
// file and take the rest from a file named after the object.
bool World::ReadDefinition(Stream& stream, WorldDefType type)
{
    String defName;
    if (!stream.ReadStringValue(defName))
        return false;

    // A name read again reads into the definition it named before.
    WorldItemDef* definition = FindDefinition(type, defName);
    // Owns a new definition until it is stored, so a failed read or an error that unwinds frees
    // it. It stays null when the name was known, as that definition already belongs to its list.
    std::unique_ptr<WorldItemDef> created;
    if (definition == nullptr)
    {
        // Fences, scorchmarks, bridges, roads and projectiles have no class:
        // an entry there cannot be stored, and failing the file shows the
        // content mistake instead of dropping the entry unseen.
        created.reset(CreateWorldItemDef(type));
        if (created == nullptr)
            return false;
        // Set before reading, because the object's file is opened by this name.
        created->name = defName;
        definition = created.get();
    }

    bool read;
    if (type == WorldDefType::Object)
    {
        ObjectItemDef* object = static_cast<ObjectItemDef*>(definition);
        read = object->ReadHeader(stream);
        ResourceSystem* resources = GetResourceSystem();
        // Not looked for when the header failed, as the entry is lost anyway.
        ResourceFile* objectFile =
            read && resources != nullptr ? resources->OpenResource(ResObjDef, object->name) : nullptr;
        // A missing object file is no error: the object keeps the stages it has.
        if (objectFile != nullptr && objectFile->OpenRead())
        {
            StreamCloser closer(objectFile);
            // The sections in an object file come back into this method for their own entries.
            // That goes one level deep, since the section table has no entry for objects.
            if (!object->Read(*objectFile) || !ReadDefinitionSections(*objectFile))
                ReportDefinitionError(String("Unable to read Object Definition from"), objectFile, "");
        }
    }
    else
    {
        read = definition->Read(stream);
    }

    // Stored only after a successful read, so a new definition that failed is never found by name.
    // The list takes over ownership, and ClearDefinitions deletes it. A known name is not added
    // again.
    if (read && created != nullptr)
        AddDefinition(type, created.release());
    return read;
}

// Reads one entry of the form START { en = Go de = Los }. With language de the text becomes Los;
// the other languages are read and dropped.
bool World::ReadStringEntry(String& id, String& text, Stream& stream, const String& language)
{
    stream.ReadStringValue(id);
    // Without a block the entry is valid only at the end of the file, where blanks may follow the
    // last entry.
    if (!stream.ReadBlockBegin())
        return stream.AtEnd();
    // An entry that lacks the language therefore gives an empty text, not an error.
    text.Clear();
    String token;
    for (;;)
    {
        if (!stream.ReadStringValue(token))
            return false;
        // Tested only where a language code may stand, so a brace in the place of a text is taken
        // as text.
        if (token == "}")
            return true;
        // Copied because the next reads overwrite token.
        const String code = token;
        if (!stream.ReadStringValue(token) || token != "=")
            return false;
        if (!stream.ReadStringValue(token))
            return false;
        // If a code occurs twice in one entry, the later text wins.
        if (code == language)
            text = token;
    }
}

// ---------------------------------------------------------------- storage and lookups

void World::AddDefinition(WorldDefType type, WorldItemDef* definition)
{
    // Takes ownership. The name must be set and not yet in the list; ReadDefinition makes sure of
    // both.
    const int code = static_cast<int>(type);
    // The table grows to the highest code seen: code 11 needs 12 slots. The test for null below
    // relies on new slots being null.
    if (lists.GetCount() <= code)
        lists.Resize(code + 1, false);
    // A reference to the slot, so that the new list is stored in the table itself.
    NamedList*& list = lists[code];
    if (list == nullptr)
        list = new NamedList();
    // The array keeps the order and is what ClearDefinitions deletes from; the index holds the
    // same pointers for lookup by name.
    list->definitions.Add(definition);
    list->index.Set(definition->name, definition);
}

// A type without definitions and an unknown name both give null, so callers need one test only.
WorldItemDef* World::FindDefinition(WorldDefType type, const String& name) const
{
    const int code = static_cast<int>(type);
    if (code < 0 || code >= lists.GetCount() || lists[code] == nullptr)
        return nullptr;
    // Find gives the address of the stored pointer, or null.
    WorldItemDef** found = lists[code]->index.Find(name);
    return found != nullptr ? *found : nullptr;
}

int World::GetDefinitionCount(WorldDefType type) const
{
    const int code = static_cast<int>(type);
    if (code < 0 || code >= lists.GetCount() || lists[code] == nullptr)
        return 0;
    return lists[code]->definitions.GetCount();
}

WorldItemDef* World::GetDefinition(WorldDefType type, int index) const
{
    // Covers a type without a list too, since its count is 0.
    if (index < 0 || index >= GetDefinitionCount(type))
        return nullptr;
    return lists[static_cast<int>(type)]->definitions[index];
}

// This cast and those in the lookups below are unchecked. They hold because a list contains only
// what was created for its type code, so AddDefinition must never be given a definition of another
// class.
ObjectItemDef* World::FindObjectDefinition(const String& name) const
{
    return static_cast<ObjectItemDef*>(FindDefinition(WorldDefType::Object, name));
}

MeshItemDef* World::FindMeshDefinition(const String& name) const
{
    return static_cast<MeshItemDef*>(FindDefinition(WorldDefType::Mesh, name));
}

TexAnimationDef* World::FindTextureAnimation(const String& name) const
{
    return static_cast<TexAnimationDef*>(FindDefinition(WorldDefType::TextureAnimation, name));
}

FontDef* World::FindFontDefinition(const String& name) const
{
    return static_cast<FontDef*>(FindDefinition(WorldDefType::Font, name));
}

ParticleItemDef* World::FindParticleDefinition(const String& name) const
{
    return static_cast<ParticleItemDef*>(FindDefinition(WorldDefType::Particle, name));
}

EmitterDef* World::FindEmitterDefinition(const String& name) const
{
    return static_cast<EmitterDef*>(FindDefinition(WorldDefType::Emitter, name));
}

int World::GetMeshDefinitionCount() const
{
    return GetDefinitionCount(WorldDefType::Mesh);
}

MeshItemDef* World::GetMeshDefinition(int index) const
{
    return static_cast<MeshItemDef*>(GetDefinition(WorldDefType::Mesh, index));
}

int World::GetFontDefinitionCount() const
{
    return GetDefinitionCount(WorldDefType::Font);
}

FontDef* World::GetFontDefinition(int index) const
{
    return static_cast<FontDef*>(GetDefinition(WorldDefType::Font, index));
}

// ---------------------------------------------------------------- texts

WString World::GetString(const String& key) const
{
    if (key.IsEmpty())
        return WString();
    if (WString* found = strings.Find(key))
        return *found;
    // An unknown key is shown as it is, so a missing text is visible on the screen and no caller
    // has to handle a failure.
    return WString(key.c_str());
}

// Replaces the first %1 only; later ones stay in the text.
WString World::FormatString(const String& key, const WString& argument) const
{
    WString text = GetString(key);
    const char16_t* chars = text.c_str();
    const int length = text.GetLength();
    // The bound leaves room for the second character, so texts of length 0 or 1 skip the loop.
    for (int i = 0; i + 1 < length; ++i)
    {
        if (chars[i] == u'%' && chars[i + 1] == u'1')
        {
            // For "Wave %1 of 9" and the argument 3, i is 5: the first five characters, the
            // argument, and the rest from position 7 give "Wave 3 of 9".
            WString result(chars, i);
            result += argument;
            result += chars + i + 2;
            return result;
        }
    }
    // Without a marker the argument is dropped.
    return text;
}

WString World::FormatStringInt(const String& key, int value) const
{
    String number;
    number.AppendInt(value);
    return FormatString(key, WString(number.c_str()));
}

// ---------------------------------------------------------------- meshes and services

namespace
{

// The cached mesh names whose release a definition asks for: its resolved
// stages' meshes, or a particle's mesh.
template <class Visit> void ForEachReleasableMesh(const WorldItemDef* definition, Visit visit)
{
    // A null definition is allowed, as a live item may have none.
    if (definition == nullptr)
        return;
    if (definition->IsObjectDef())
    {
        // A resolved stage's mesh definition is the one indexed under the
        // stage's mesh name, so that name is the definition's own.
        for (const ObjectMeshEntry& entry : static_cast<const ObjectItemDef*>(definition)->meshes)
        {
            if (entry.meshDef != nullptr)
                visit(entry.meshName);
        }
    }
    else if (definition->IsParticleDef())
    {
        // Uses the pointer set by Resolve, so a particle with an unknown mesh names nothing. Other
        // types of definition name nothing either.
        if (const MeshItemDef* mesh = static_cast<const ParticleItemDef*>(definition)->meshDef)
            visit(mesh->name);
    }
}

} // namespace

// Looks through the live items until one matches, so the cost grows with their number.
bool World::IsMeshInUse(const String& meshName) const
{
    bool used = false;
    for (auto position = handles.items.GetFirst(); position != nullptr && !used; handles.items.GetNext(position))
    {
        const WorldItemDef* definition = (*handles.items.GetValue(position))->GetDefinition();
        // A mesh item (an object's visual) draws its own definition's mesh.
        if (definition != nullptr && definition->type == WorldDefType::Mesh)
            used = definition->name == meshName;
        // The visitor may run for several stages of one object; keeping the earlier result stops a
        // later stage from undoing a match.
        ForEachReleasableMesh(definition, [&](const String& name) { used = used || name == meshName; });
    }
    return used;
}

// Meant to be called once the items concerned are gone, since a live item of this same definition
// also keeps its meshes cached.
void World::ReleaseDefinitionMeshes(WorldItemDef* definition, bool unloadTextures)
{
    MeshCache* cache = GetMeshCache();
    if (cache == nullptr)
        return;
    // A mesh that a live item still draws stays cached: freeing it would
    // leave the item pointing at freed frames.
    ForEachReleasableMesh(definition, [&](const String& meshName) {
        // Decided mesh by mesh: if an object has two stages and one mesh is still drawn elsewhere,
        // only the other is released.
        if (!IsMeshInUse(meshName))
            cache->Release(meshName, unloadTextures, GetTextureManager());
    });
}

// Like the getters below, gives null before Init and after ClearDefinitions, so callers that may
// run then must test the result.
ResourceSystem* World::GetResourceSystem() const
{
    return engine != nullptr ? engine->GetResourceSystem() : nullptr;
}

TextureManager* World::GetTextureManager() const
{
    return engine != nullptr ? engine->GetTextureManager() : nullptr;
}

MeshCache* World::GetMeshCache() const
{
    return engine != nullptr ? engine->GetMeshCache() : nullptr;
}

SoundManager* World::GetSoundManager() const
{
    return engine != nullptr ? engine->GetSoundManager() : nullptr;
}

Graphics* World::GetGraphics() const
{
    return engine != nullptr ? engine->GetGraphics() : nullptr;
}

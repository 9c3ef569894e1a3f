// The locator: kinds, loose files by kind and name, the cache and lookups.

#include "common/ResourceSystem.h"

#include "common/ResourceNames.h"
#include "platform/system/FileSystem.h"
#include "platform/system/Ini.h"

#include <cstring>

// The prefix starts the cache key and also marks entries in a pack; the folder and extension build
// the path of a loose file. Changing a prefix therefore breaks lookups in existing packs.
const ResourceKind ResDef = {"Def", "Defs\\", ".def", true, true};
const ResourceKind ResFongDef = {"FongDef", "Defs\\", ".fnt", true, true};
const ResourceKind ResObjDef = {"ObjDef", "Objects\\Defs\\", ".def", true, false};
const ResourceKind ResObj = {"Obj", "Objects\\", ".x", false, false};
const ResourceKind ResTex = {"Tex", "Textures\\", ".dds", false, true};
const ResourceKind ResTexTer = {"TexTer", "Textures\\Terrain\\", ".dds", false, false};
const ResourceKind ResSnd = {"Snd", "Sounds\\", ".ogg", false, false};
const ResourceKind ResMap = {"Map", "Maps\\", ".map", true, false};

using resource_names::IsSafeComponent;
using resource_names::IsSafeRelativeName;

namespace
{

String WithTrailingSlash(const std::string& folder)
{
    // An empty folder stays empty, so paths built from it remain relative instead of starting at
    // "/".
    if (folder.empty() || folder.back() == '/')
        return String(folder.c_str());
    return String((folder + "/").c_str());
}

} // namespace

ResourceSystem::ResourceSystem(const String& languageName, bool packedMode, const String& rootFolder)
    : packed(packedMode), language(languageName)
{
    // Separators are mapped first, because the slash test looks only for '/'.
    root = WithTrailingSlash(platform::MapSeparators(rootFolder.IsEmpty() ? platform::ProgramFolder()
                                                                          : std::string(rootFolder.c_str())));
    if (language.IsEmpty())
        language =
            String(platform::ReadProfileString(platform::ProgramIniPath(), "Korvanta", "Language", "ENU", 32)
                       .c_str());
    StartWaitThread();
}

ResourceSystem::~ResourceSystem()
{
    // The thread is joined before anything else is torn down, so no handler call runs during the
    // rest.
    StopWaitThread();
    ReleaseWaitHandlers();
    // The cache owns the files: pointers handed out by OpenResource end here, and callers must not
    // delete them.
    for (auto position = cache.GetFirst(); position; cache.GetNext(position))
        delete *cache.GetValue(position);
    cache.Clear();
}

ResourceFile* ResourceSystem::OpenResource(const ResourceKind& kind, const String& name)
{
    // ResTex with "stone" gives the key "Texstone". The name is used as passed, so a loose
    // "stone.dds" gets a second object for the same path.
    String key = String(kind.prefix) + name;
    if (ResourceFile** cached = cache.Find(key))
        return *cached;
    if (packed)
    {
        // Pack entries are named without their extension.
        if (key.EndsWithNoCase(kind.extension))
        {
            // "Texstone.dds" has 12 characters; dropping the 4 of ".dds" leaves "Texstone", the
            // form used in packs.
            String bare(key.c_str(), key.GetLength() - int(std::strlen(kind.extension)));
            if (ResourceFile** cached = cache.Find(bare))
                return *cached;
        }
        return nullptr;
    }

    std::string mapped = platform::MapSeparators(name.c_str());
    std::string relative = platform::MapSeparators(kind.folder) + mapped;
    // Any dot counts as an extension: "stone" becomes "stone.dds", while "sky.jpg" and "wall.v2"
    // stay as they are.
    if (mapped.find('.') == std::string::npos)
        relative += kind.extension;
    // A refused name still yields a cached object, so the caller gets a non-null file whose
    // opening fails.
    bool refused = !IsSafeRelativeName(mapped);
    std::string path = std::string(root.c_str()) + relative;
    std::string overridePath;
    if (kind.languageOverride && IsSafeComponent(language.c_str()))
        overridePath = std::string(root.c_str()) + "Languages/" + language.c_str() + "/" + relative;
    // Nothing here checks that the file exists; a missing one shows only when it is opened.
    ResourceFile* file =
        new ResourceFile(String(path.c_str()), String(overridePath.c_str()), kind.textMode, refused);
    cache.Set(key, file);
    return file;
}

ResourceFile* ResourceSystem::FindByPath(const String& path, const char* const* extensions, int count) const
{
    for (auto position = cache.GetFirst(); position; cache.GetNext(position))
    {
        ResourceFile* file = *cache.GetValue(position);
        // A slice returns its pack's path here, not its entry name, so this search suits loose
        // files. It finds only files already in the cache.
        const String& filePath = file->GetPath();
        bool kindMatches = false;
        for (int i = 0; i < count; ++i)
            kindMatches = kindMatches || filePath.EndsWithNoCase(extensions[i]);
        if (kindMatches && filePath.CompareNoCase(path) == 0)
            return file;
    }
    return nullptr;
}

ResourceFile* ResourceSystem::FindTextureByPath(const String& path) const
{
    // ".jpg" is listed because a texture name with its own extension keeps it in OpenResource.
    static const char* const kExtensions[] = {".dds", ".jpg"};
    return FindByPath(path, kExtensions, 2);
}

ResourceFile* ResourceSystem::FindMeshByPath(const String& path) const
{
    static const char* const kExtensions[] = {".x"};
    return FindByPath(path, kExtensions, 1);
}

ResourceFile* ResourceSystem::FindSoundByPath(const String& path) const
{
    static const char* const kExtensions[] = {".ogg"};
    return FindByPath(path, kExtensions, 1);
}

/*
 * Loads mesh files on first request and keeps them by name, owning them until Release or
 * destruction. Get and Release take the same lock, so two threads asking for one mesh cannot both
 * load it.
 */
#include "common/directx/MeshCache.h"

#include "common/Errors.h"
#include "common/ResourceSystem.h"
#include "common/directx/Graphics.h"
#include "common/directx/MeshFile.h"

#include <memory>

namespace
{
bool Opens(ResourceFile* file)
{
    if (file == nullptr || !file->OpenRead())
        return false;
    file->Close();
    return true;
}
} // namespace

MeshCache::MeshCache(Graphics* graphicsDevice, ResourceSystem* resourceSystem, TextureManager* textures)
    : graphics(graphicsDevice), resources(resourceSystem), textureManager(textures)
{
}

MeshCache::~MeshCache()
{
    for (auto p = files.GetFirst(); p != nullptr; files.GetNext(p))
        delete *files.GetValue(p);
    files.Clear();
}

MeshFile* MeshCache::Get(const String& meshName, const String& boundingName, const String& shadowName)
{
    CriticalSectionLock hold(lock); // released also when a load error unwinds
    if (MeshFile** found = files.Find(meshName))
        return *found;

    ResourceFile* main = resources->OpenResource(ResObj, meshName);
    // Probing the file here turns a missing mesh into a load error before a MeshFile is built from
    // it.
    if (!Opens(main))
        RaiseLoadError(String("Mesh"), meshName);
    ResourceFile* bounding = nullptr;
    if (boundingName == "Self")
        bounding = main;
    else if (!boundingName.IsEmpty())
        bounding = resources->OpenResource(ResObj, boundingName);
    ResourceFile* shadow = shadowName.IsEmpty() ? nullptr : resources->OpenResource(ResObj, shadowName);

    auto file = std::make_unique<MeshFile>(graphics, graphics != nullptr ? graphics->GetDevice() : nullptr, main,
                                           bounding, shadow, textureManager);
    // The unique_ptr destroys the file on this early return; as nothing was cached, asking again
    // loads it again.
    if (!file->HasFrames())
        return nullptr;
    file->SetName(meshName);
    MeshFile* kept = file.release();
    files.Set(meshName, kept);
    return kept;
}

void MeshCache::Release(const String& meshName, bool unloadTextures, TextureManager* textures)
{
    CriticalSectionLock hold(lock);
    MeshFile** found = files.Find(meshName);
    if (found == nullptr)
        return;
    // Copied out before Remove, since found points into the table. The file is still needed for
    // unloading its textures and is deleted on return, while the lock is still held.
    std::unique_ptr<MeshFile> file(*found);
    files.Remove(meshName);
    if (unloadTextures && textures != nullptr)
        file->UnloadReplaceableTextures(*textures);
}

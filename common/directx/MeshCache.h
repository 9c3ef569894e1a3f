#pragma once
// The mesh cache: each mesh file is loaded once, keyed by the mesh name as
// given, and kept until it is released or the cache goes.

#include "common/CriticalSection.h"
#include "common/HashMap.h"
#include "common/String.h"

class Graphics;
class MeshFile;
class ResourceSystem;
class TextureManager;

class MeshCache
{
  public:
    MeshCache(Graphics* graphicsDevice, ResourceSystem* resourceSystem, TextureManager* textureManager);
    ~MeshCache();
    MeshCache(const MeshCache&) = delete;
    MeshCache& operator=(const MeshCache&) = delete;

    // The cached file, else the file loaded from "Objects\<meshName>.x"
    // with its companions: "Self" as bounding name is the mesh itself, an
    // empty name is none. A later call's companion names are ignored. Null
    // (and nothing cached) for a file without frames; a missing mesh raises
    // the "Mesh" load error.
    MeshFile* Get(const String& meshName, const String& boundingName, const String& shadowName);
    // Removes and deletes the file; with unloadTextures its "Monster..." and
    // "Level..." textures leave the texture cache too (another mesh holding
    // one keeps it).
    void Release(const String& meshName, bool unloadTextures, TextureManager* textures);

    // The meshes live in the managed pool and survive a reset.
    void OnDeviceLost() {}
    void OnDeviceReset() {}

    int GetCount() const { return files.GetCount(); }

  private:
    Graphics* graphics;
    ResourceSystem* resources;
    TextureManager* textureManager;
    HashMap<MeshFile*> files{17};
    CriticalSection lock;
};

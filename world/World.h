#pragma once
// The world: every definition of the game's placeable things with the table of
// localized texts (read once at start-up), and the live items in six intrusive
// lists chosen by their flag bits, updated, collided, drawn and removed here.
// Definitions: WorldDefinitions.cpp. Items: WorldItems.cpp.

#include "common/Array.h"
#include "common/HashMap.h"
#include "common/String.h"
#include "world/WorldItemDef.h"

#include <cstdint>

class Camera;
class EmitterDef;
class FontDef;
class Graphics;
class MeshCache;
class MeshFile;
class ObjectItemDef;
class SoundManager;
class Stream;
class TexAnimationDef;
class WorldEngine;
class WorldItem;
struct Ray;
struct Vec3;

// Names an item; -1 is none.
using ItemHandle = int32_t;
constexpr ItemHandle kNoItem = -1;
constexpr int kWorldListCount = 6;

// A handle as a hash key: its hash is its value.
struct ItemHandleKey
{
    ItemHandleKey(ItemHandle handle) : value(handle) {}
    ItemHandle value;
};

template <> struct HashMapKeyTraits<ItemHandleKey>
{
    static uint32_t Hash(const ItemHandleKey& key) { return HashIdentity(static_cast<uint32_t>(key.value)); }
    static bool Equal(const ItemHandleKey& a, const ItemHandleKey& b) { return a.value == b.value; }
};

// The items by handle, and the next handle to give out.
class ItemHandleMap
{
  public:
    ItemHandleMap() : items(1024) {}
    ItemHandle NextHandle()
    {
        const ItemHandle handle = next;
        next = Following(handle);
        return handle;
    }
    // The counter moves past a handle given from outside (map loading).
    void ReserveHandle(ItemHandle handle)
    {
        if (static_cast<uint32_t>(handle) >= static_cast<uint32_t>(next))
            next = Following(handle);
    }
    // handle + 1, wrapping instead of overflowing.
    static ItemHandle Following(ItemHandle handle)
    {
        return static_cast<ItemHandle>(static_cast<uint32_t>(handle) + 1u);
    }
    void Clear()
    {
        items.Clear();
        next = 0;
    }
    HashMap<ItemHandleKey, WorldItem*> items;
    ItemHandle next = 0;
};

// The definitions of one type code, in first-read order and by name.
struct NamedList
{
    NamedList() : index(320) {}
    Array<WorldItemDef*> definitions{320, 16};
    HashMap<WorldItemDef*> index;
};

class World : public WorldDefLookup
{
  public:
    World();
    virtual ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // ---- definitions and texts ----
    virtual bool Init(WorldEngine* engine);
    virtual void ClearDefinitions();
    bool Load();
    bool ReadDefinitionSections(Stream& stream);
    bool ReadSection(Stream& stream, const char* keyword, WorldDefType type);
    bool ReadDefinition(Stream& stream, WorldDefType type);
    bool ReadStringEntry(String& id, String& text, Stream& stream, const String& language);

    void AddDefinition(WorldDefType type, WorldItemDef* definition);
    WorldItemDef* FindDefinition(WorldDefType type, const String& name) const;
    int GetDefinitionCount(WorldDefType type) const;
    WorldItemDef* GetDefinition(WorldDefType type, int index) const;

    ObjectItemDef* FindObjectDefinition(const String& name) const;
    MeshItemDef* FindMeshDefinition(const String& name) const override;
    TexAnimationDef* FindTextureAnimation(const String& name) const override;
    FontDef* FindFontDefinition(const String& name) const override;
    ParticleItemDef* FindParticleDefinition(const String& name) const override;
    EmitterDef* FindEmitterDefinition(const String& name) const override;
    int GetMeshDefinitionCount() const;
    MeshItemDef* GetMeshDefinition(int index) const;
    int GetFontDefinitionCount() const;
    FontDef* GetFontDefinition(int index) const;

    WString GetString(const String& key) const override;
    WString FormatString(const String& key, const WString& argument) const;
    WString FormatStringInt(const String& key, int value) const;

    // Frees the definition's cached meshes that no live item draws.
    void ReleaseDefinitionMeshes(WorldItemDef* definition, bool unloadTextures);
    // Whether a live item's definition draws the cached mesh of that name.
    bool IsMeshInUse(const String& meshName) const;

    // ---- engine services ----
    WorldEngine* GetEngine() const { return engine; }
    ResourceSystem* GetResourceSystem() const override;
    TextureManager* GetTextureManager() const override;
    MeshCache* GetMeshCache() const;
    SoundManager* GetSoundManager() const;
    Graphics* GetGraphics() const;

    // ---- live items ----
    virtual void ClearItems();
    virtual MeshFile* GetPickMesh() { return nullptr; }
    virtual void OnDeviceLost();
    virtual void OnDeviceReset();
    virtual void Render();
    virtual void RenderShadows(const Vec3& sunDirection, bool firstPass);

    WorldItem* NewItem(WorldItemDef* definition);
    WorldItem* CreateItem(WorldDefType type, const String& name);
    WorldItem* CreateItemFromDefinition(WorldItemDef* definition);
    WorldItem* CreateItemWithHandle(WorldDefType type, const String& name, ItemHandle handle);
    WorldItem* CreateItemFromDefinitionWithHandle(WorldItemDef* definition, ItemHandle handle);
    WorldItem* AddItem(WorldItem* item);
    WorldItem* AddItemWithDefinition(WorldItem* item, WorldItemDef* definition);
    WorldItem* AddItemWithDefinitionAndHandle(WorldItem* item, WorldItemDef* definition, ItemHandle handle);
    WorldItem* InsertItem(WorldItem* item, ItemHandle handle);
    bool AttachItem(WorldItem* item, WorldItemDef* definition, WorldItem* owner);
    void DetachItem(WorldItem* item);
    void RemoveItem(WorldItem* item);
    WorldItem* GetItem(ItemHandle handle) const;
    int GetItemCount() const;
    void UpdateItemList(WorldItem* item, uint32_t flagBit, bool on);

    void Update(float seconds);

    void RecordParticles();
    void RemoveNewParticles();

    bool LoadItems(Stream& stream);
    bool LoadItem(Stream& stream);
    bool SaveItems(Stream& stream);
    bool SaveItem(Stream& stream, WorldItem* item);

    void Select(WorldItem* item, bool add);
    void Deselect(WorldItem* item);
    bool IsSelected(const WorldItem* item) const;
    void RemoveSelectedItems();
    bool PickItem(const Ray& ray);
    void ScreenToRay(Ray& out, int x, int y) const;
    WorldItem* GetPickedItem() const { return picked; }
    bool IsPickedRing() const { return pickedRing != 0; }

    // The list heads: the sentinel's next links.
    WorldItem* GetFirstItem(int list) const;

  private:
    friend class WorldItemIterator;

    // The engine, the World and the graphics holder for a new item.
    void GiveServices(WorldItem* item);
    // GiveServices, the definition and, when the item takes it, OnCreated.
    void Adopt(WorldItem* item, WorldItemDef* definition);
    // Runs the step of every item of the list; the finished ones are appended.
    void CollectFinished(int list, bool (WorldItem::*step)(float), float seconds, Array<WorldItem*>& removal);
    static void PrefetchAhead(const WorldItem* following, int list, bool rendering);

    WorldEngine* engine = nullptr;
    Array<NamedList*> lists{320, 16};
    HashMap<WString> strings{150};

    WorldItem* sentinel;
    ItemHandleMap handles;
    bool recording = false;
    HashMap<ItemHandleKey, uint8_t> existingParticles{250};
    HashMap<ItemHandleKey, uint8_t> newParticles{250};
    Array<WorldItem*> selection{320, 16};
    WorldItem* picked = nullptr;
    uint8_t pickedRing = 0;
};

// Walks one of the world's lists from the newest item to the oldest.
class WorldItemIterator
{
  public:
    // Before the first item: Next gives the list head.
    WorldItemIterator(const World& owner, int listIndex) : world(owner), list(listIndex) {}
    // On the item.
    WorldItemIterator(const World& owner, WorldItem* item, int listIndex)
        : world(owner), list(listIndex), current(item), before(false)
    {
    }
    WorldItem* First();
    WorldItem* Next();
    WorldItem* Get() const { return current; }

  private:
    const World& world;
    int list;
    WorldItem* current = nullptr;
    bool before = true;
};

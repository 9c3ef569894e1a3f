// The live half of the World: creating and inserting items, the six intrusive
// lists, the update, collision and tick passes, rendering and device events,
// particle recording, the map's "Objects" section, selection and picking.

#include "world/World.h"

#include "common/Stream.h"
#include "common/directx/Camera.h"
#include "world/ItemFactory.h"
#include "world/WorldEngine.h"
#include "world/WorldItem.h"
#include "world/WorldItemDef.h"

namespace
{

// Indexed by list number: an item goes into list n when its flags contain entry n. Entry 0 is
// empty because list 0 holds each inserted item whatever its flags.
constexpr uint32_t kListBits[kWorldListCount] = {0,
                                                 WorldItemFlags::Colliding,
                                                 WorldItemFlags::Updating,
                                                 WorldItemFlags::Ticking,
                                                 WorldItemFlags::Rendering,
                                                 WorldItemFlags::ShadowCasting};
// These indexes must follow the order of kListBits, since linking goes by the table while the
// passes below go by these names.
constexpr int kCollidingList = 1;
constexpr int kUpdatingList = 2;
constexpr int kTickingList = 3;
constexpr int kRenderingList = 4;
constexpr int kShadowList = 5;

// The list a flag bit chooses; -1 for any other bit.
int ListOfBit(uint32_t bit)
{
    // Starts at 1 so that a bit of 0 gives -1 instead of choosing list 0, which flags must not
    // control. The match is exact, so two bits combined also give -1.
    for (int list = 1; list < kWorldListCount; ++list)
    {
        if (kListBits[list] == bit)
            return list;
    }
    return -1;
}

bool IsParticleItem(const WorldItem* item)
{
    // An item can be without a definition, for instance when it refused the one given in Adopt, so
    // the pointer is tested first.
    return item->GetDefinition() != nullptr && item->GetDefinition()->IsParticleDef();
}

// Whether the name reads back as one bare token; otherwise it is quoted.
bool IsBareName(const String& name)
{
    // An empty name would leave no token at all. A quote matters only in first place: a"b stays
    // bare, while "ab gets quoted.
    if (name.IsEmpty() || name.GetAt(0) == '"')
        return false;
    for (const char* p = name.c_str(); *p != 0; ++p)
    {
        const unsigned char c = static_cast<unsigned char>(*p);
        // Space and control characters, bytes from 128 up, comma and equals sign force quoting, so
        // "rock 1" is quoted for its space (32).
        if (c <= 32 || c >= 128 || c == ',' || c == '=')
            return false;
    }
    return true;
}

// The name as it is when it reads back as one bare token; quoted otherwise,
// with " and \ escaped as the reader undoes them.
bool WriteName(Stream& stream, const String& name)
{
    if (IsBareName(name))
        return stream.WriteText(name.c_str());
    String quoted("\"");
    for (const char* p = name.c_str(); *p != 0; ++p)
    {
        // A name such as a "b" has a space, gets here, and is written as "a \"b\"". A name like
        // a\b passes as bare and keeps its backslash unescaped.
        if (*p == '"' || *p == '\\')
            quoted.AppendChar('\\');
        quoted.AppendChar(*p);
    }
    quoted.AppendChar('"');
    return stream.WriteText(quoted.c_str());
}

} // namespace

// ---- list links

namespace
{

// Pushes the item at the front, so walks meet the newest item first and an item linked during a
// walk is not reached by that walk. The item must not be in the list already: linking the head
// item again would make it its own successor.
void Link(WorldItem* sentinel, WorldItem* item, int list)
{
    WorldItem* head = sentinel->GetNext(list);
    item->SetNext(list, head);
    item->SetPrevious(list, sentinel);
    if (head != nullptr)
        head->SetPrevious(list, item);
    sentinel->SetNext(list, item);
}

// An item that is not in the list (both links null) is left alone.
void Unlink(WorldItem* item, int list)
{
    // Even the first item has a previous link, the sentinel, so a null one is a sure sign that the
    // item is not in this list.
    WorldItem* before = item->GetPrevious(list);
    if (before == nullptr)
        return;
    WorldItem* after = item->GetNext(list);
    before->SetNext(list, after);
    if (after != nullptr)
        after->SetPrevious(list, before);
    // Both links go back to null so that a second Unlink does nothing and the item can be linked
    // again later.
    item->SetNext(list, nullptr);
    item->SetPrevious(list, nullptr);
}

} // namespace

// The sentinel is itself a WorldItem and so carries links for each list. It stands before the
// first item, which spares Link and Unlink a special case for the list head.
World::World() : sentinel(new WorldItem()) {}

World::~World()
{
    ClearDefinitions();
    delete sentinel;
}

WorldItem* World::GetFirstItem(int list) const
{
    return sentinel->GetNext(list);
}

WorldItem* WorldItemIterator::First()
{
    before = false;
    current = world.GetFirstItem(list);
    return current;
}

// The first call behaves like First, so a loop may start with either. Later calls read the link of
// the current item, which must therefore still exist and be in the list. Once the end is reached,
// further calls keep returning null.
WorldItem* WorldItemIterator::Next()
{
    if (before)
        return First();
    if (current != nullptr)
        current = current->GetNext(list);
    return current;
}

// ---- creation

void World::GiveServices(WorldItem* item)
{
    item->SetEngine(engine);
    item->SetWorld(this);
    item->SetGraphics(engine != nullptr ? engine->GetGraphics() : nullptr);
}

// The engine, world and graphics pointers are set before the definition, so they are there when
// SetDefinition and OnCreated run. OnCreated is skipped when the definition is refused.
void World::Adopt(WorldItem* item, WorldItemDef* definition)
{
    GiveServices(item);
    // The item stays even when it refuses the definition.
    if (item->SetDefinition(definition))
        item->OnCreated();
}

// The result is not in the world yet: it has no handle or list links until InsertItem. Null comes
// back for a null definition or when the factory returns no item.
WorldItem* World::NewItem(WorldItemDef* definition)
{
    if (definition == nullptr)
        return nullptr;
    WorldItem* item = CreateItemByClassName(definition->className);
    if (item != nullptr)
        Adopt(item, definition);
    return item;
}

WorldItem* World::CreateItem(WorldDefType type, const String& name)
{
    return CreateItemFromDefinition(FindDefinition(type, name));
}

WorldItem* World::CreateItemFromDefinition(WorldItemDef* definition)
{
    return AddItem(NewItem(definition));
}

WorldItem* World::CreateItemWithHandle(WorldDefType type, const String& name, ItemHandle handle)
{
    return CreateItemFromDefinitionWithHandle(FindDefinition(type, name), handle);
}

WorldItem* World::CreateItemFromDefinitionWithHandle(WorldItemDef* definition, ItemHandle handle)
{
    WorldItem* item = NewItem(definition);
    return item != nullptr ? InsertItem(item, handle) : nullptr;
}

WorldItem* World::AddItem(WorldItem* item)
{
    return item != nullptr ? InsertItem(item, handles.NextHandle()) : nullptr;
}

WorldItem* World::AddItemWithDefinition(WorldItem* item, WorldItemDef* definition)
{
    return item != nullptr ? AddItemWithDefinitionAndHandle(item, definition, handles.NextHandle()) : nullptr;
}

WorldItem* World::AddItemWithDefinitionAndHandle(WorldItem* item, WorldItemDef* definition, ItemHandle handle)
{
    if (item == nullptr)
        return nullptr;
    Adopt(item, definition);
    return InsertItem(item, handle);
}

// The single way into the world for both fresh and given handles. The item should have its
// definition by now, because the flags choose the lists and the particle test reads the
// definition. A handle already in use would have its lookup entry replaced, leaving the older item
// in the lists only.
WorldItem* World::InsertItem(WorldItem* item, ItemHandle handle)
{
    if (item == nullptr)
        return nullptr;
    item->SetHandle(handle);
    handles.ReserveHandle(handle);
    handles.items.Set(handle, item);
    item->SetInWorld(true);
    Link(sentinel, item, 0);
    // Flag changes made before insertion linked nothing, because UpdateItemList ignores items
    // outside the world. The links are made up for here from the flags as they now stand.
    for (int list = 1; list < kWorldListCount; ++list)
    {
        if ((item->GetFlags() & kListBits[list]) != 0)
            Link(sentinel, item, list);
    }
    // A first update with no time passed. Its result is ignored, so an item that reports itself
    // finished here stays until a later pass.
    if (engine == nullptr || !engine->IsMipMapTestEnabled())
        item->Update(0.0f);
    if (recording && IsParticleItem(item))
        newParticles.Set(handle, 1);
    return item;
}

// An attached item gets the services and a definition but no handle, list links or lookup entry,
// so the passes here do not reach it. False means that the definition was refused or OnCreated
// failed.
bool World::AttachItem(WorldItem* item, WorldItemDef* definition, WorldItem*)
{
    GiveServices(item);
    item->SetAttached(true);
    if (!item->SetDefinition(definition))
        return false;
    return item->OnCreated();
}

// Only the definition is cleared; the item is not deleted here.
void World::DetachItem(WorldItem* item)
{
    item->ClearDefinition();
}

// ---- removal and lookup

void World::RemoveItem(WorldItem* item)
{
    // Deletes the item, so the handle set entries, selection, pick, lookup entry and list links
    // that lead to it are all dropped first.
    if (item == nullptr)
        return;
    const ItemHandle handle = item->GetHandle();
    if (recording && IsParticleItem(item))
    {
        // Forgetting the handle in both sets means that a later particle given the same handle
        // counts as new.
        existingParticles.Remove(handle);
        newParticles.Remove(handle);
    }
    Deselect(item);
    if (picked == item)
    {
        picked = nullptr;
        pickedRing = 0;
    }
    WorldItem** entry = handles.items.Find(handle);
    // The entry is removed only if it still points to this item; when another item has taken over
    // the handle, that one stays findable.
    if (entry != nullptr && *entry == item)
        handles.items.Remove(handle);
    for (int list = 0; list < kWorldListCount; ++list)
        Unlink(item, list);
    // Out of the world first: clearing the definition drops flags, which
    // must not relink the item.
    item->SetInWorld(false);
    item->ClearDefinition();
    delete item;
}

void World::ClearItems()
{
    selection.Clear(false);
    picked = nullptr;
    pickedRing = 0;
    WorldItem* item = sentinel->GetNext(0);
    // Each item is deleted without being unlinked, so its successor must be read beforehand. The
    // links left dangling in the other lists are dropped by resetting the sentinel below, and no
    // list may be walked in between.
    while (item != nullptr)
    {
        WorldItem* following = item->GetNext(0);
        item->SetInWorld(false);
        item->ClearDefinition();
        delete item;
        item = following;
    }
    for (int list = 0; list < kWorldListCount; ++list)
    {
        sentinel->SetNext(list, nullptr);
        sentinel->SetPrevious(list, nullptr);
    }
    handles.Clear();
    recording = false;
    existingParticles.Clear();
    newParticles.Clear();
}

WorldItem* World::GetItem(ItemHandle handle) const
{
    WorldItem** entry = handles.items.Find(handle);
    return entry != nullptr ? *entry : nullptr;
}

int World::GetItemCount() const
{
    return handles.items.GetCount();
}

void World::UpdateItemList(WorldItem* item, uint32_t flagBit, bool on)
{
    // Called when a flag changes. Outside the world nothing is linked; InsertItem reads the flags
    // later. Turning a bit on must be a real change from off, because Link does not check for an
    // item already listed.
    if (!item->IsInWorld())
        return;
    const int list = ListOfBit(flagBit);
    if (list < 0)
        return;
    if (on)
        Link(sentinel, item, list);
    else
        Unlink(item, list);
}

// ---- the passes

void World::PrefetchAhead(const WorldItem* following, int list, bool rendering)
{
    // Three items ahead the item itself, two ahead what it points to: each
    // request has a few items' work to arrive in.
    if (following == nullptr)
        return;
    // With A, B, C, D in the list and A being worked on, following is B: D is fetched itself and C
    // has its parts fetched. Near the end of the list, whichever of these is missing is skipped.
    const WorldItem* after = following->GetNext(list);
    if (after == nullptr)
        return;
    if (const WorldItem* later = after->GetNext(list))
        later->PrefetchHot();
    after->PrefetchParts(rendering);
}

void World::CollectFinished(int list, bool (WorldItem::*step)(float), float seconds,
                            Array<WorldItem*>& removal)
{
    // The next item is taken first: an item may leave the list during its step.
    for (WorldItem* item = sentinel->GetNext(list); item != nullptr;)
    {
        WorldItem* following = item->GetNext(list);
        PrefetchAhead(following, list, false);
        // A step returning true asks for removal. The item is only noted here and deleted by the
        // caller after the walk, so the list loses no item to deletion midway.
        if ((item->*step)(seconds))
            removal.Add(item);
        item = following;
    }
}

// Runs three passes in a fixed order, updating, colliding and ticking, and deletes the finished
// items after each. An item finished in its update thus deals no collision damage, and one removed
// after the collisions does not tick.
void World::Update(float seconds)
{
    Array<WorldItem*> removal(GetItemCount() > 0 ? GetItemCount() : 1, 16);
    auto removeListed = [this, &removal]()
    {
        for (WorldItem* item : removal)
            RemoveItem(item);
        removal.Clear(false);
    };

    CollectFinished(kUpdatingList, &WorldItem::Update, seconds, removal);
    removeListed();

    for (WorldItem* a = sentinel->GetNext(kCollidingList); a != nullptr; a = a->GetNext(kCollidingList))
    {
        if (a->IsDestroyedInPass())
            continue;
        bool destroyed = false;
        // Starting b after a tests each pair once: four items give at most six tests, not twelve.
        for (WorldItem* b = a->GetNext(kCollidingList); b != nullptr; b = b->GetNext(kCollidingList))
        {
            if (b->IsDestroyedInPass())
                continue;
            // The box test runs only for pairs whose spheres overlap.
            if (!WorldItem::SpheresOverlap(*a, *b) || !WorldItem::BoxesOverlap(*a, *b))
                continue;
            destroyed = a->ApplyDamage(b->GetDamageValue());
            if (b->ApplyDamage(a->GetDamageValue()))
            {
                // The mark keeps b out of the rest of the pass, both as a partner for other items
                // and as a itself. It therefore takes no more damage and enters the removal array
                // only once, which matters because RemoveItem deletes.
                b->SetDestroyedInPass(true);
                removal.Add(b);
            }
        }
        if (destroyed)
            removal.Add(a);
    }
    removeListed();

    CollectFinished(kTickingList, &WorldItem::Tick, seconds, removal);
    removeListed();
}

void World::OnDeviceLost()
{
    // Only items in the rendering list are told, here and in OnDeviceReset; one without the
    // Rendering flag gets neither call.
    for (WorldItem* item = sentinel->GetNext(kRenderingList); item != nullptr;
         item = item->GetNext(kRenderingList))
        item->OnDeviceLost();
}

void World::OnDeviceReset()
{
    for (WorldItem* item = sentinel->GetNext(kRenderingList); item != nullptr;
         item = item->GetNext(kRenderingList))
        item->OnDeviceReset();
}

void World::Render()
{
    for (WorldItem* item = sentinel->GetNext(kRenderingList); item != nullptr;
         item = item->GetNext(kRenderingList))
    {
        // The next link is read again after Render, so an item must not leave the rendering list
        // while it draws.
        PrefetchAhead(item->GetNext(kRenderingList), kRenderingList, true);
        item->Render();
    }
}

void World::RenderShadows(const Vec3& sunDirection, bool firstPass)
{
    for (WorldItem* item = sentinel->GetNext(kShadowList); item != nullptr; item = item->GetNext(kShadowList))
        item->RenderShadow(sunDirection, firstPass);
}

// ---- particle recording

void World::RecordParticles()
{
    // Notes the handles of the particles present now. From here on InsertItem adds each new
    // particle to the other set, until RemoveNewParticles or ClearItems ends the recording.
    recording = true;
    existingParticles.Clear();
    newParticles.Clear();
    for (WorldItem* item = sentinel->GetNext(0); item != nullptr; item = item->GetNext(0))
    {
        if (IsParticleItem(item))
            existingParticles.Set(item->GetHandle(), 1);
    }
}

void World::RemoveNewParticles()
{
    if (!recording)
        return;
    // Off first: the removals below leave the sets alone while they are walked.
    recording = false;
    for (auto position = newParticles.GetFirst(); position != nullptr; newParticles.GetNext(position))
    {
        const ItemHandle handle = newParticles.GetKey(position).value;
        // A handle noted at the start of the recording belongs to a particle that is to stay.
        if (existingParticles.Contains(handle))
            continue;
        if (WorldItem* item = GetItem(handle))
            RemoveItem(item);
    }
    existingParticles.Clear();
    newParticles.Clear();
}

// ---- the map's "Objects" section

bool World::LoadItems(Stream& stream)
{
    // The old items go before anything is read, so a failed load does not bring them back, and the
    // entries read before the failure stay in the world.
    ClearItems();
    if (!stream.MatchKeyword("Objects") || !stream.ReadBlockBegin())
        return false;
    while (!stream.ReadBlockEnd())
    {
        if (!LoadItem(stream))
            return false;
    }
    // Called only once all entries are in, so that an item can find any other by handle, whatever
    // their order in the map.
    for (WorldItem* item = sentinel->GetNext(0); item != nullptr; item = item->GetNext(0))
        item->OnMapLoaded();
    return true;
}

bool World::LoadItem(Stream& stream)
{
    int type = 0;
    String name;
    int handle = kNoItem;
    // An entry reads as type : name : handle, followed by a block holding the item's own data, the
    // same order SaveItem writes.
    if (!stream.ReadIntValue(type) || !stream.MatchKeyword(":") || !stream.ReadStringValue(name) ||
        !stream.MatchKeyword(":") || !stream.ReadIntValue(handle) || !stream.ReadBlockBegin())
        return false;
    // Refusing an entry fails the whole load, as LoadItems stops at the first false.
    if (type == 6 || type == 7)
        return false;
    // Handles are unique and never none: another entry's handle, or a negative
    // one, would lose an item or give out -1.
    if (handle < 0 || GetItem(handle) != nullptr)
        return false;
    WorldItem* item = CreateItemWithHandle(WorldDefType(type), name, handle);
    // The item is already inserted and linked when it reads its data. If reading fails, it stays
    // in the world.
    return item != nullptr && item->Load(stream) && stream.ReadBlockEnd();
}

bool World::SaveItems(Stream& stream)
{
    bool ok = stream.WriteNewLine() && stream.WriteText("Objects") && stream.WriteBlockBegin();
    // SaveItem stands before ok so that a failure does not stop the later items from being
    // written; the block end below is written for the same reason. The order is that of list 0,
    // newest first, so a load followed by a save reverses the entries.
    for (WorldItem* item = sentinel->GetNext(0); item != nullptr; item = item->GetNext(0))
        ok = SaveItem(stream, item) && ok;
    return stream.WriteBlockEnd() && ok;
}

bool World::SaveItem(Stream& stream, WorldItem* item)
{
    const WorldItemDef* definition = item->GetDefinition();
    // Effects are not part of a map; an item without a definition cannot be named.
    if (definition == nullptr || definition->IsParticleDef() || definition->IsEmitterDef() ||
        definition->IsProjectileDef())
        return true;
    return stream.WriteIntValue(int(definition->type)) && stream.WriteText(" : ") &&
           WriteName(stream, definition->name) && stream.WriteText(" : ") &&
           stream.WriteIntValue(item->GetHandle()) && stream.WriteBlockBegin() && item->Save(stream) &&
           stream.WriteBlockEnd();
}

// ---- selection and picking

void World::Select(WorldItem* item, bool add)
{
    // A null item without add simply empties the selection.
    if (!add)
        selection.Clear(false);
    // Each item is held once. Deselect takes out a single entry, so a duplicate would leave a
    // pointer to a deleted item after RemoveItem.
    if (item != nullptr && selection.Find(item) < 0)
        selection.Add(item);
}

void World::Deselect(WorldItem* item)
{
    const int index = selection.Find(item);
    if (index >= 0)
        selection.RemoveAt(index, false);
}

bool World::IsSelected(const WorldItem* item) const
{
    for (const WorldItem* selected : selection)
    {
        if (selected == item)
            return true;
    }
    return false;
}

void World::RemoveSelectedItems()
{
    // RemoveItem deselects the item it deletes, which shrinks the array and ends the loop. That is
    // why the first entry is read afresh each time.
    while (!selection.IsEmpty())
        RemoveItem(selection[0]);
}

void World::ScreenToRay(Ray& out, int x, int y) const
{
    // Without an engine there is no camera, and out is left as the caller passed it.
    if (engine != nullptr)
        engine->GetCamera().ScreenToRay(out, x, y);
}

// Tests each item in the world and keeps the nearest hit; the previous pick is dropped even when
// nothing is hit.
bool World::PickItem(const Ray& ray)
{
    picked = nullptr;
    pickedRing = 0;
    float best = 0.0f;
    for (WorldItem* item = sentinel->GetNext(0); item != nullptr; item = item->GetNext(0))
    {
        float distance = 0.0f;
        bool ring = false;
        if (!item->HitTest(ray, distance, ring))
            continue;
        // The null test lets the first hit in whatever its distance, so the starting value of best
        // does not matter. On equal distances the earlier in the list wins: with hits at 5, 3 and
        // 3, the second is picked.
        if (picked == nullptr || distance < best)
        {
            picked = item;
            best = distance;
            // Set with each new best, so it describes the picked item and not a farther ring hit
            // found earlier.
            pickedRing = ring ? 1 : 0;
        }
    }
    return picked != nullptr;
}

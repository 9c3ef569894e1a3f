/*
 * Records draw calls into reusable items and replays them later, or sends them straight to the
 * device when recording is off. BeginDrawLists empties the lists and sets the recording flag,
 * AddDrawItem picks the item that the following bind, draw, mesh and text calls fill in, and
 * DrawList issues the items of one list. For a sorted list, key and index pairs are gathered
 * beside the items, and SettleOrder turns them into a replay order. Replay has to come before the
 * next BeginDrawLists, which resets the items.
 */
#include "common/directx/DrawList.h"

#include "common/Memory.h"
#include "common/directx/Graphics.h"
#include "common/directx/MeshFile.h"
#include "platform/d3dx/SystemFont.h"

#include <algorithm>
#include <cstring>

namespace
{
// Replaced only by tests; empty entries fall back to the mesh's own drawing.
MeshDrawFunctions g_meshDraw;

void DrawMeshNow(platform::d3d::Device* device, MeshFile* mesh, const SharedMatrix& world, int pass,
                 Color colour, MeshInstance* instance, TextureSubstitutionMap* substitutions)
{
    if (mesh == nullptr)
        return;
    // The replacement is tried before the device is looked at, so with one installed a draw goes
    // through without a device.
    if (g_meshDraw.draw)
        g_meshDraw.draw(mesh, world, pass, colour, instance, substitutions);
    else if (device != nullptr)
        mesh->Draw(world.GetMatrix(), pass, colour, instance, substitutions, *device);
}

void DrawMeshNodeNow(platform::d3d::Device* device, MeshFile* mesh, MeshNode* node, Color colour,
                     MeshInstance* instance, TextureSubstitutionMap* substitutions)
{
    if (mesh == nullptr)
        return;
    if (g_meshDraw.drawNode)
        g_meshDraw.drawNode(mesh, node, colour, instance, substitutions);
    else if (device != nullptr && node != nullptr && instance != nullptr)
        mesh->DrawNode(*node, colour, *instance, substitutions, *device);
}
} // namespace

void DrawItem::PrefetchHeld() const
{
    PrefetchBytes(world.GetBlock(), SharedMatrix::kBlockBytes + 63);
    PrefetchBytes(vertexRange.Get(), sizeof(VertexAllocation));
    PrefetchBytes(indexRange.Get(), sizeof(IndexAllocation));
    PrefetchBytes(plainRange.Get(), sizeof(VertexAllocation));
}

void DrawItem::Reset()
{
    key = 0.0f;
    world.Reset();
    texture0 = nullptr;
    texture1 = nullptr;
    vertexBound = false;
    vertexUnbound = false;
    vertexRange.Release();
    indexed = false;
    plain = false;
    primitive = nullptr;
    minIndex = maxIndex = start = primitiveCount = 0;
    indexRange.Release();
    plainRange.Release();
    colour = Color(0u);
    pass = 0;
    node = nullptr;
    instance = nullptr;
    substitutions = nullptr;
    mesh = nullptr;
    textFont.reset();
    text.Clear();
    textRect = platform::d3d::Rect{0, 0, 0, 0};
    textColour = Color(0u);
    textFlags = 0;
}

void Graphics::SetMeshDrawFunctions(const MeshDrawFunctions& functions)
{
    g_meshDraw = functions;
}

bool Graphics::BeginDrawLists(int count)
{
    // Two distances work as a pipeline: at item i the memory of item i + 8 is requested, and item
    // i + 4, requested four rounds earlier, is read to find the blocks it holds. In a long list, i
    // = 4 requests item 12 and reads item 8.
    constexpr int kAhead = 4;
    // The leading :: is needed because inside Graphics the plain name finds the member function
    // DrawList.
    for (::DrawList& list : drawLists)
    {
        for (int i = 0; i < list.used; ++i)
        {
            // What the reset releases lies all over memory: asked for a few items ahead.
            if (i + 2 * kAhead < list.used)
                PrefetchBytesForWrite(list.items.GetAt(i + 2 * kAhead), sizeof(DrawItem) + 63);
            if (i + kAhead < list.used)
                list.items[i + kAhead].PrefetchHeld();
            list.items[i].Reset();
        }
        list.used = 0;
        list.order.Clear(false);
        list.entries.Clear(false);
        list.settled = 0;
        list.unordered = false;
        // Sorting does not carry over: SetDrawListSorted must be called again after
        // BeginDrawLists, before the first item.
        list.sorted = false;
    }
    GrowDrawLists(count);
    // A count of zero empties the lists and turns recording off, after which the draw calls
    // execute at once.
    recording = count > 0;
    currentItem = nullptr;
    return recording;
}

void Graphics::GrowDrawLists(int count)
{
    while (drawLists.GetCount() < count)
        drawLists.AddNew();
}

void Graphics::SetDrawListSorted(int list, bool sorted)
{
    if (list < 0)
        return;
    GrowDrawLists(list + 1);
    // Items added before the list became sorted have no sort entry. With three added first and two
    // after, the entries name items 3 and 4, and DrawList draws just those two.
    drawLists[list].sorted = sorted;
}

bool Graphics::IsDrawListSorted(int list) const
{
    return list >= 0 && list < drawLists.GetCount() && drawLists[list].sorted;
}

void Graphics::AddDrawItem(int list, float key)
{
    if (list < 0)
        return;
    GrowDrawLists(list + 1);
    ::DrawList& l = drawLists[list];
    const int index = l.used;
    if (index >= l.items.GetCount())
        l.items.AddNew();
    DrawItem* item = l.items.GetAt(index);
    ++l.used;
    // The items of a frame are written one after another: the next few are asked for.
    constexpr int kAhead = 3;
    if (index + kAhead < l.items.GetCount())
        PrefetchBytesForWrite(l.items.GetAt(index + kAhead), sizeof(DrawItem) + 63);
    if (l.sorted)
    {
        // Ordered when first read: one sort instead of an insertion each.
        l.entries.Add(DrawSortEntry{key, uint32_t(index)});
        // NaN is the float value that differs from itself; with one present, the comparison in
        // SettleOrder is no longer the consistent ordering that std::sort requires.
        if (key != key)
            l.unordered = true;
    }
    item->key = key;
    // The calls that follow write into this item until the next AddDrawItem. A second call of the
    // same kind overwrites the first, so separate draws need separate items.
    currentItem = item;
}

void Graphics::SettleOrder(::DrawList& l)
{
    const int count = l.entries.GetCount();
    if (l.settled == count)
        return;
    DrawSortEntry* entries = l.entries.GetData();
    // Comparing the index on equal keys gives std::sort, which is not stable, one definite result:
    // keys 5, 9, 5 give the order 1, 0, 2.
    if (!l.unordered)
    {
        // Descending keys, equal keys in the order they were added: the
        // settled ones stay where they are among the new.
        std::sort(entries, entries + count, [](const DrawSortEntry& a, const DrawSortEntry& b)
                  { return a.key > b.key || (a.key == b.key && a.index < b.index); });
    }
    else
    {
        // Each new entry goes after every settled one whose key it does not exceed, found by bisection.
        for (int n = l.settled; n < count; ++n)
        {
            // Copied out first, because the move below shifts entries up by one and overwrites
            // slot n.
            const DrawSortEntry entry = entries[n];
            // Among the keys 9, 5, 2 a new 5 tests 5, then 2, and ends with lo = 2, behind its
            // equal. A NaN exceeds nothing, so lo runs to n and it goes last; a key tested against
            // a NaN moves right in the same way.
            int lo = 0, hi = n - 1;
            while (lo <= hi)
            {
                const int mid = (lo + hi) / 2;
                if (entry.key > entries[mid].key)
                    hi = mid - 1;
                else
                    lo = mid + 1;
            }
            std::memmove(entries + lo + 1, entries + lo, sizeof(DrawSortEntry) * size_t(n - lo));
            entries[lo] = entry;
        }
    }
    // Rebuilt in full, since a new entry can land anywhere among the old ones.
    l.order.SetSize(count, false);
    for (int i = 0; i < count; ++i)
        l.order[i] = entries[i].index;
    l.settled = count;
}

// Settles the list before handing it out, so the caller finds a current order. The index must name
// an existing list; the range test is the caller's part.
const ::DrawList& Graphics::GetDrawListAt(int list) const
{
    ::DrawList& l = drawLists[list];
    SettleOrder(l);
    return l;
}

void Graphics::ReplayTextures(const DrawItem& item)
{
    if (item.texture0 != nullptr)
        SetTexture(0, item.texture0);
    if (item.texture1 != nullptr)
        SetTexture(1, item.texture1);
}

void Graphics::ClearReplayTextures(const DrawItem& item)
{
    if (item.texture0 != nullptr)
        SetTexture(0, nullptr);
    if (item.texture1 != nullptr)
        SetTexture(1, nullptr);
}

void Graphics::DrawList(int list)
{
    if (replayObserver)
        replayObserver(list);
    if (list < 0 || list >= drawLists.GetCount())
        return;
    ::DrawList& l = drawLists[list];
    SettleOrder(l);
    // A list made sorted after items were added orders only the later ones.
    const int count = l.sorted ? std::min(int(l.used), l.order.GetCount()) : l.used;
    for (int i = 0; i < count; ++i)
    {
        const DrawItem& item = l.sorted ? l.items[int(l.order[i])] : l.items[i];
        // An indexed draw needs both halves, the bound vertex range and the DrawIndexed call; with
        // just one recorded, this branch is passed over.
        if (item.vertexBound && item.indexed)
        {
            // ranges of an older device generation draw nothing
            if (item.vertexRange.IsCurrent() && item.indexRange.IsCurrent())
            {
                ReplayTextures(item);
                SetWorldTransform(item.world);
                item.vertexRange.Bind(0);
                item.indexRange.DrawIndexed(*item.primitive, item.minIndex, item.maxIndex, item.start,
                                            item.primitiveCount, currentFirstVertex);
                item.vertexRange.Unbind(0);
                ClearReplayTextures(item);
            }
        }
        else if (item.plain)
        {
            if (item.plainRange.IsCurrent())
            {
                ReplayTextures(item);
                SetWorldTransform(item.world);
                item.plainRange.DrawNow(*item.primitive, item.start, item.primitiveCount);
                ClearReplayTextures(item);
            }
        }
        // Tested apart from the buffer draws, so one item can hold a buffer draw and a mesh,
        // replayed in that order.
        if (item.mesh != nullptr)
        {
            if (item.node != nullptr)
                DrawMeshNodeNow(GetDevice(), item.mesh, item.node, item.colour, item.instance, item.substitutions);
            else
                DrawMeshNow(GetDevice(), item.mesh, item.world, item.pass, item.colour, item.instance,
                            item.substitutions);
        }
        if (item.textFont)
            item.textFont->DrawText(item.text.c_str(), item.text.GetLength(), item.textRect, item.textFlags,
                                    item.textColour.argb);
    }
}

// Recording keeps no stream number and the replay binds stream 0, so a deferred bind has to be
// meant for stream 0.
void Graphics::BindVertexBuffer(int stream, const VertexAllocationRef& range)
{
    if (recording)
    {
        if (currentItem != nullptr)
        {
            currentItem->vertexBound = true;
            currentItem->vertexRange = range;
        }
        return;
    }
    range.Bind(stream);
}

void Graphics::UnbindVertexBuffer(int stream, const VertexAllocationRef& range)
{
    if (recording)
    {
        if (currentItem != nullptr)
            currentItem->vertexUnbound = true;
        return;
    }
    range.Unbind(stream);
}

void Graphics::DrawIndexed(const PrimitiveDesc& desc, int minIndex, int maxIndex, int start,
                           int primitiveCount, const IndexAllocationRef& indices)
{
    if (recording)
    {
        if (currentItem != nullptr)
        {
            currentItem->indexed = true;
            // Only the address is kept: the descriptor must stay alive and unchanged until the
            // list has been replayed. DrawPrimitive writes the same primitive, start and count
            // fields, so an item has room for one of the two draws.
            currentItem->primitive = &desc;
            currentItem->minIndex = minIndex;
            currentItem->maxIndex = maxIndex;
            currentItem->start = start;
            currentItem->primitiveCount = primitiveCount;
            currentItem->indexRange = indices;
        }
        return;
    }
    if (!streamBound)
        return; // the vertex range was of an older device generation
    indices.DrawIndexed(desc, minIndex, maxIndex, start, primitiveCount, currentFirstVertex);
}

void Graphics::DrawPrimitive(const PrimitiveDesc& desc, int start, int primitiveCount,
                             const VertexAllocationRef& range)
{
    if (recording)
    {
        if (currentItem != nullptr)
        {
            currentItem->plain = true;
            currentItem->primitive = &desc;
            currentItem->start = start;
            currentItem->primitiveCount = primitiveCount;
            currentItem->plainRange = range;
        }
        return;
    }
    range.DrawNow(desc, start, primitiveCount);
}

void Graphics::DrawMesh(const SharedMatrix& world, int pass, Color colour, MeshInstance* instance,
                        TextureSubstitutionMap* substitutions, MeshFile* mesh)
{
    if (recording)
    {
        if (currentItem != nullptr)
        {
            currentItem->world = world;
            currentItem->colour = colour;
            // Stored in eight bits, so a recorded pass must lie between 0 and 255.
            currentItem->pass = uint8_t(pass);
            // A node left by an earlier DrawMeshNode on this item would send the replay down the
            // node path.
            currentItem->node = nullptr;
            currentItem->instance = instance;
            currentItem->substitutions = substitutions;
            // Mesh, instance and substitutions are borrowed pointers; their owners must keep them
            // alive until the replay is done.
            currentItem->mesh = mesh;
        }
        return;
    }
    DrawMeshNow(GetDevice(), mesh, world, pass, colour, instance, substitutions);
}

void Graphics::DrawMeshNode(MeshNode* node, MeshInstance* instance, Color colour,
                            TextureSubstitutionMap* substitutions, MeshFile* mesh)
{
    if (recording)
    {
        if (currentItem != nullptr)
        {
            currentItem->colour = colour;
            currentItem->pass = 0;
            currentItem->node = node;
            currentItem->instance = instance;
            currentItem->substitutions = substitutions;
            currentItem->mesh = mesh;
        }
        return;
    }
    DrawMeshNodeNow(GetDevice(), mesh, node, colour, instance, substitutions);
}

void Graphics::DrawSystemText(const std::shared_ptr<platform::d3dx::Font>& font, const WString& text,
                              const platform::d3d::Rect& rect, Color colour, uint32_t flags)
{
    if (!font)
        return;
    if (recording)
    {
        if (currentItem != nullptr)
        {
            // The shared pointer keeps the font alive until the item is reset.
            currentItem->textFont = font;
            currentItem->text = text;
            currentItem->textRect = rect;
            currentItem->textColour = colour;
            currentItem->textFlags = flags;
        }
        return;
    }
    font->DrawText(text.c_str(), text.GetLength(), rect, flags, colour.argb);
}

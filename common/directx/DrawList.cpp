#include "common/directx/DrawList.h"

#include "common/directx/Graphics.h"
#include "common/directx/MeshFile.h"
#include "platform/d3dx/SystemFont.h"

namespace
{
// Replaced only by tests; empty entries fall back to the mesh's own drawing.
MeshDrawFunctions g_meshDraw;

void DrawMeshNow(platform::d3d::Device* device, MeshFile* mesh, const SharedMatrix& world, int pass,
                 Color colour, MeshInstance* instance, TextureSubstitutionMap* substitutions)
{
    if (mesh == nullptr)
        return;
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
    for (::DrawList& list : drawLists)
    {
        for (int i = 0; i < list.used; ++i)
            list.items[i].Reset();
        list.used = 0;
        list.order.Clear(false);
        list.sorted = false;
    }
    GrowDrawLists(count);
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
    if (l.sorted)
    {
        int lo = 0, hi = l.order.GetCount() - 1;
        while (lo <= hi)
        {
            const int mid = (lo + hi) / 2;
            if (key > l.items[int(l.order[mid])].key)
                hi = mid - 1;
            else
                lo = mid + 1;
        }
        l.order.InsertAt(lo, uint32_t(index));
    }
    item->key = key;
    currentItem = item;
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
    for (int i = 0; i < l.used; ++i)
    {
        const DrawItem& item = l.sorted ? l.items[int(l.order[i])] : l.items[i];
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
            currentItem->pass = uint8_t(pass);
            currentItem->node = nullptr;
            currentItem->instance = instance;
            currentItem->substitutions = substitutions;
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

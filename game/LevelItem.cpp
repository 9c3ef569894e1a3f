/*
 * Draws a mesh visual in two passes, opaque nodes first and transparent ones second. AttachVisual
 * walks the node tree once and stores a value per node, judged by frame name; Render then picks
 * draw lists from those values and the nodes' current flags, without reading names again.
 */
#include "game/LevelItem.h"

#include "common/directx/MeshNode.h"
#include "world/MeshItem.h"

LevelItem::LevelItem() = default;

LevelItem::~LevelItem() = default;

MeshItem* LevelItem::GetMeshVisual() const
{
    return dynamic_cast<MeshItem*>(visual);
}

bool LevelItem::AttachVisual(WorldItem* newVisual, WorldItemDef* visualDefinition)
{
    // The keys are node pointers of the previous visual, so they go even if the attach then fails.
    nodeValues.Clear();
    if (!WorldItem::AttachVisual(newVisual, visualDefinition) || visual == nullptr)
        return false;
    if (MeshItem* mesh = GetMeshVisual())
        for (int i = 0; i < mesh->GetNodeCount(); ++i)
            Classify(mesh->GetNode(i));
    return true;
}

void LevelItem::Classify(MeshNode* node)
{
    int value = 0;
    const String& name = node->GetFrameName();
    const bool noFog = name.EndsWith("NoFog");
    if (node->transparent || name.StartsWith("Transparent") || noFog)
    {
        // A flag inherited from an ancestor is kept as it is.
        if (!node->transparent)
            node->SetFlagRecursive(true);
        // The suffix wins over the prefix: "TransparentNoFog" gets 8, not 3.
        value = noFog ? kNoFogList : kTransparentList;
    }
    nodeValues.Set(node, value);
    for (int i = 0; i < node->GetChildCount(); ++i)
        Classify(node->GetChild(i));
}

int LevelItem::GetNodeValue(const MeshNode* node) const
{
    int value = -1;
    nodeValues.Lookup(const_cast<MeshNode*>(node), value);
    return value;
}

int LevelItem::GetPassList(const MeshNode* node, int pass) const
{
    if (!node->visible)
        return -1;
    if (pass == 0)
        return node->transparent ? -1 : kOpaqueList;
    if (!node->transparent)
        return -1;
    // A node classified 0 but flagged transparent since then falls back to list 3.
    const int value = GetNodeValue(node);
    return value > 0 ? value : kTransparentList;
}

void LevelItem::DrawTree(MeshItem& mesh, MeshNode* node, int pass)
{
    if (!node->visible)
        return;
    const int list = GetPassList(node, pass);
    if (list >= 0)
    {
        Color colour;
        colour.SetFromFloats(1.0f, 1.0f, 1.0f, 1.0f);
        mesh.DrawNode(node, colour, pass == 1, pass == 0, list, true);
    }
    // Children are visited even when this node sits the pass out, since an opaque parent may hold
    // transparent children.
    for (int i = 0; i < node->GetChildCount(); ++i)
        DrawTree(mesh, node->GetChild(i), pass);
}

void LevelItem::Render()
{
    MeshItem* mesh = GetMeshVisual();
    if (mesh == nullptr)
        return;
    mesh->SyncInstanceMatrix();
    // The pass loop is outermost so that every root's opaque nodes are drawn before any
    // transparent node.
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 0; i < mesh->GetNodeCount(); ++i)
            DrawTree(*mesh, mesh->GetNode(i), pass);
}

bool LevelItem::Update(float seconds)
{
    const bool finished = WorldItem::Update(seconds);
    if (visual == nullptr)
        return true;
    if (MeshItem* mesh = GetMeshVisual())
        mesh->AdvanceAnimation(seconds);
    SetPosition(visual->GetPosition());
    return finished;
}

#pragma once
// Level scenery: an object whose mesh frames are drawn opaque, transparent or
// without fog by their frame names ("Transparent..." frames and their
// subtrees blended, "...NoFog" frames and their subtrees without fog).

#include "common/HashMap.h"
#include "world/ObjectItem.h"

class MeshItem;
class MeshNode;

class LevelItem : public ObjectItem
{
  public:
    // The draw list of a node by its value.
    static constexpr int kOpaqueList = 0;
    static constexpr int kTransparentList = 3;
    static constexpr int kNoFogList = 8;

    LevelItem();
    ~LevelItem() override;

    void Render() override;
    // Finished (true) once it has no visual.
    bool Update(float seconds) override;
    bool AttachVisual(WorldItem* newVisual, WorldItemDef* visualDefinition) override;

    // 0, 3 or 8; -1 for a node never classified.
    int GetNodeValue(const MeshNode* node) const;
    // The list a node is drawn into in a pass (0, then 1), -1 when that pass
    // leaves it out. An invisible node also hides its subtree.
    int GetPassList(const MeshNode* node, int pass) const;

  private:
    MeshItem* GetMeshVisual() const;
    void Classify(MeshNode* node);
    void DrawTree(MeshItem& mesh, MeshNode* node, int pass);

    HashMap<MeshNode*, int> nodeValues{17};
};

#pragma once
// What differs between two objects that show one mesh file: the node tree
// mirroring its frames, the animation set played with its time, and the
// object's world matrix. Node world matrices are rebuilt lazily, by the
// first reader after a change.

#include "common/AnimatedValue.h"
#include "common/HashMap.h"
#include "common/String.h"
#include "common/directx/MeshNode.h"
#include "platform/d3dx/MathTypes.h"

#include <cstdint>
#include <memory>
#include <vector>

class MeshFile;
struct MeshAnimation;
struct MeshFrame;

// Key ticks in one second, as the system computes them: 1000 x the float 3.6.
constexpr double kMeshTicksPerSecond = 1000.0 * double(3.6f);

class MeshInstance
{
  public:
    // Frame name (or frame-name prefix) to the alpha of its node.
    using AlphaMap = HashMap<AnimatedValue>;

    MeshInstance();
    virtual ~MeshInstance();
    MeshInstance(const MeshInstance&) = delete;
    MeshInstance& operator=(const MeshInstance&) = delete;

    // Expects an empty instance. Plays the file's first animation set.
    void Bind(MeshFile* meshFile);
    void Clear();

    MeshNode* FindNode(const String& frameName) const;
    MeshNode* FindNodeByFrame(const MeshFrame* frame) const;
    int GetNodeCount() const { return int(roots.size()); }
    MeshNode* GetNode(int i) const { return roots[size_t(i)].get(); }
    static MeshNode* GetChildNode(const MeshNode* node, int i) { return node->GetChild(i); }

    void SetAnimationByIndex(int index, const AlphaMap* frameAlphas, const AlphaMap* prefixAlphas, float startTime);
    void PlayAnimation(const String& animationName, const AlphaMap* frameAlphas, const AlphaMap* prefixAlphas,
                       float startTime);
    void SetAnimation(MeshAnimation* chosen, const AlphaMap* frameAlphas, const AlphaMap* prefixAlphas,
                      float startTime);

    // Wraps the time into the animation's length and poses the nodes.
    void SetTime(float seconds);
    // The node angles never move by themselves: nothing sets their speeds.
    void AdvanceAngles(float) {}
    // A step back in time (a new animation starting at 0) leaves the alphas.
    void AdvanceAlphas(float seconds);
    void SetWorldMatrix(const platform::Matrix& matrix);
    void UpdateWorldIfDirty();
    void UpdateWorld();
    bool HasTransparent();

    float GetTime() const { return time; }
    float GetLength() const { return length; }
    MeshAnimation* GetAnimation() const { return animation; }
    MeshFile* GetFile() const { return file; }
    bool IsDirty() const { return dirty; }
    void SetDirty() { dirty = true; }

  private:
    void BuildNode(MeshNode& node, MeshNode* parent, MeshFrame* frame);
    void Evaluate(const MeshAnimation& track, uint32_t ticks);
    void UpdateNodeWorld(MeshNode& node, const platform::Matrix& parentWorld);
    void ResetAlphas(MeshNode& node, const AlphaMap& frameAlphas, const AlphaMap* prefixAlphas);
    void AdvanceNodeAlphas(MeshNode& node, float seconds);

    MeshFile* file = nullptr;
    MeshAnimation* animation = nullptr;
    float length = 0.0f;
    float time = 0.0f;
    std::vector<std::unique_ptr<MeshNode>> roots;
    HashMap<const MeshFrame*, MeshNode*> nodeMap{17};
    platform::Matrix base;
    bool dirty = true;
    bool hasTransparent = false;
};

#pragma once
// One node of a mesh instance, mirroring one frame of its file: the
// per-object flags, alpha, extra rotation and matrices of that frame.

#include "common/AnimatedValue.h"
#include "common/String.h"
#include "common/ValueTypes.h"
#include "platform/d3dx/MathTypes.h"

#include <cstdint>
#include <memory>
#include <vector>

class MeshInstance;
class WorldItemDef;
struct MeshFrame;

// The particle emitter bound to a frame; its owner drives it.
struct MeshFrameEmitter
{
    bool on = true;
    int32_t count = 0;
    float timer = 0.0f;
    Vec3 startPosition{0.0f, 0.0f, 0.0f};
    Vec3 startOffset{0.0f, 0.0f, 0.0f};
    const WorldItemDef* definition = nullptr;
};

class MeshNode
{
  public:
    explicit MeshNode(MeshInstance* instance);
    ~MeshNode();
    MeshNode(const MeshNode&) = delete;
    MeshNode& operator=(const MeshNode&) = delete;

    // The rotation by the node's angles, then the frame matrix.
    const platform::Matrix& GetLocalMatrix();
    void UpdateLocal();
    // Rebuilds every node of the instance first when it is dirty.
    const platform::Matrix& GetWorldMatrix();
    Vec3 GetWorldPosition();
    // Angles of the node's z axis in world space, in [0, 2 pi]; roll is 0.
    float GetDirectionYaw();
    float GetDirectionPitch();
    float GetDirectionRoll();

    // Sets visible and enabled together.
    void SetVisible(bool flag);
    // The transparent flag of this node and all below it.
    void SetFlagRecursive(bool flag);
    void SetYaw(float angle);
    void SetPitch(float angle);
    void SetRoll(float angle);

    float GetAlpha() const { return alpha.GetValue(); }
    const String& GetFrameName() const;
    int GetChildCount() const { return int(children.size()); }
    MeshNode* GetChild(int i) const { return children[size_t(i)].get(); }
    MeshNode* GetParent() const { return parent; }
    MeshFrame* GetFrame() const { return frame; }
    const platform::Matrix& GetFrameMatrix() const { return frameMatrix; }

    bool visible = true;
    bool enabled = true; // off: the node and all below keep their world matrices
    bool transparent = false;
    float yaw = 0.0f;
    float pitch = 0.0f;
    float roll = 0.0f;
    AnimatedValue alpha;
    MeshFrameEmitter emitter;

  private:
    friend class MeshInstance;
    void RecomputeDirection();
    void AnglesChanged();

    bool localDirty = false;
    bool localIdentity = true;
    platform::Matrix local;
    platform::Matrix frameMatrix;
    platform::Matrix world;
    bool positionDirty = true;
    Vec3 worldPosition{0.0f, 0.0f, 0.0f};
    bool directionDirty = true;
    float directionYaw = 0.0f;
    float directionPitch = 0.0f;
    float directionRoll = 0.0f;
    MeshInstance* owner;
    MeshNode* parent = nullptr;
    MeshFrame* frame = nullptr;
    std::vector<std::unique_ptr<MeshNode>> children;
};

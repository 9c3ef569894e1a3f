/*
 * Holds the moving state of one placed mesh: a tree of nodes that mirrors the frames of a
 * MeshFile, so several instances can share one file. SetTime advances the alphas, wraps the time
 * and runs Evaluate, which writes each animated node's frameMatrix; UpdateLocal then adds the
 * node's own yaw, pitch and roll. World matrices are not computed at that point. Changes only set
 * the dirty flag, and UpdateWorldIfDirty rebuilds the tree from base when a matrix, a position or
 * the transparency is next asked for. Bind must come before use, and the file must outlive the
 * binding.
 */
#include "common/directx/MeshInstance.h"

#include "common/directx/MeshFile.h"
#include "platform/d3dx/Math.h"

#include <cmath>
#include <limits>

using platform::Matrix;

namespace
{
constexpr float kPi = 3.1415927f;

// Into [0, 2 pi]; 2 pi itself stays.
float WrapAngleTo2Pi(float angle)
{
    WrapAngle(angle);
    return angle;
}

// The key interval around `ticks`: hi is the first key later than it, lo the
// one before; both the first key when none is later or the first is.
template <typename Key> float FindInterval(const std::vector<Key>& keys, uint32_t ticks, size_t& lo, size_t& hi)
{
    hi = 0;
    while (hi < keys.size() && keys[hi].time <= ticks)
        ++hi;
    if (hi == 0 || hi == keys.size())
    {
        lo = hi = 0;
        return 0.0f;
    }
    lo = hi - 1;
    const uint32_t span = keys[hi].time - keys[lo].time;
    return span == 0 ? 0.0f : float(ticks - keys[lo].time) / float(span);
}

// The track's own wrap of the time, which the later tracks and the child
// animations then use too.
template <typename Key> void WrapTicks(const std::vector<Key>& keys, uint32_t& ticks)
{
    if (keys.back().time != 0)
        ticks %= keys.back().time;
}

platform::Vector3 Lerp(const platform::Vector3& a, const platform::Vector3& b, float f)
{
    return {a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f, a.z + (b.z - a.z) * f};
}

// The file's quaternions turn the other way round.
platform::Quaternion Conjugate(const platform::Quaternion& q)
{
    return {-q.x, -q.y, -q.z, q.w};
}
} // namespace

// ---- MeshNode

MeshNode::MeshNode(MeshInstance* instance) : alpha(AnimatedValue::Constant), owner(instance)
{
    alpha.SetConstant(1.0f);
    local = frameMatrix = world = platform::MatrixIdentity();
}

MeshNode::~MeshNode() = default;

const String& MeshNode::GetFrameName() const
{
    return frame->name;
}

// With row vectors the left factor acts first, so the extra angles turn the node in its own space
// before the frame's matrix places it. The identity test runs on the finished product, and what
// was derived from the old matrix is marked stale.
void MeshNode::UpdateLocal()
{
    if (yaw != 0.0f || pitch != 0.0f || roll != 0.0f)
        local = platform::MatrixMultiply(platform::MatrixRotationYawPitchRoll(yaw, pitch, roll), frameMatrix);
    else
        local = frameMatrix;
    localDirty = false;
    localIdentity = platform::MatrixIsIdentity(local);
    positionDirty = true;
    directionDirty = true;
}

const Matrix& MeshNode::GetLocalMatrix()
{
    if (localDirty)
        UpdateLocal();
    return local;
}

// The reference points at the member, so its contents change when the tree is next rebuilt.
const Matrix& MeshNode::GetWorldMatrix()
{
    owner->UpdateWorldIfDirty();
    return world;
}

Vec3 MeshNode::GetWorldPosition()
{
    if (positionDirty || owner->IsDirty())
    {
        // GetWorldMatrix may rebuild the tree, which sets positionDirty again. The flag must
        // therefore be cleared after this call and not before it.
        worldPosition = platform::Vector3TransformCoord(platform::Vector3{0.0f, 0.0f, 0.0f}, GetWorldMatrix());
        positionDirty = false;
    }
    return worldPosition;
}

// Transforms the node's local z axis to world space and reads two angles from it, leaving roll at
// 0. Yaw is measured from the negative z axis: an untransformed node gives v = (0, 0, 1), the
// arctangent is 0, subtracting pi gives -pi, and wrapping turns that into pi.
void MeshNode::RecomputeDirection()
{
    const Vec3 p = GetWorldPosition();
    const Vec3 q = platform::Vector3TransformCoord(platform::Vector3{0.0f, 0.0f, 1.0f}, GetWorldMatrix());
    const Vec3 v = q - p;
    // The arctangent of a ratio cannot tell opposite directions apart, hence the shift by pi below
    // for positive z. A zero z is handled apart to avoid the division.
    float y = v.z != 0.0f ? std::atan(v.x / v.z) : (v.x > 0.0f ? -kPi / 2 : kPi / 2);
    if (v.z > 0.0f)
        y -= kPi;
    // Turning by the opposite yaw brings the direction into the plane of y and z, so pitch can be
    // read from those two alone.
    const platform::Vector3 w = platform::Vector3TransformCoord(v, platform::MatrixRotationY(-y));
    float x = w.z != 0.0f ? -std::atan(w.y / w.z) : (w.y > 0.0f ? -kPi / 2 : kPi / 2);
    if (w.z > 0.0f)
        x = kPi - x;
    directionYaw = WrapAngleTo2Pi(y);
    directionPitch = WrapAngleTo2Pi(x);
    directionRoll = 0.0f;
    directionDirty = false;
}

float MeshNode::GetDirectionYaw()
{
    if (directionDirty || owner->IsDirty())
        RecomputeDirection();
    return directionYaw;
}

float MeshNode::GetDirectionPitch()
{
    if (directionDirty)
        RecomputeDirection();
    return directionPitch;
}

float MeshNode::GetDirectionRoll()
{
    if (directionDirty)
        RecomputeDirection();
    return directionRoll;
}

// UpdateNodeWorld tests enabled: it passes over a disabled node together with everything below it,
// and their world matrices keep their last values.
void MeshNode::SetVisible(bool flag)
{
    visible = enabled = flag;
}

void MeshNode::SetFlagRecursive(bool flag)
{
    transparent = flag;
    for (const std::unique_ptr<MeshNode>& child : children)
        child->SetFlagRecursive(flag);
    // The transparency of the whole instance is gathered during the world update, so a changed
    // flag needs a new pass even though no matrix moved.
    owner->SetDirty();
}

void MeshNode::AnglesChanged()
{
    localDirty = true;
    // A provisional answer from the frame's own flag and the angles. UpdateLocal replaces it with
    // a test of the actual matrix, which may by then come from an animation.
    localIdentity = frame != nullptr && frame->identity && yaw == 0.0f && pitch == 0.0f && roll == 0.0f;
    positionDirty = directionDirty = true;
    owner->SetDirty();
}

void MeshNode::SetYaw(float angle)
{
    yaw = WrapAngleTo2Pi(angle);
    AnglesChanged();
}

void MeshNode::SetPitch(float angle)
{
    pitch = WrapAngleTo2Pi(angle);
    AnglesChanged();
}

void MeshNode::SetRoll(float angle)
{
    roll = WrapAngleTo2Pi(angle);
    AnglesChanged();
}

// ---- MeshInstance

MeshInstance::MeshInstance() : base(platform::MatrixIdentity()) {}

MeshInstance::~MeshInstance() = default;

// The file must not be null. Root nodes are appended, so an instance that is already bound has to
// go through Clear first. The nodes must exist before an animation is chosen, because Evaluate
// finds them through nodeMap.
void MeshInstance::Bind(MeshFile* meshFile)
{
    file = meshFile;
    base = platform::MatrixIdentity();
    dirty = true;
    hasTransparent = false;
    for (int i = 0; i < file->GetRootFrameCount(); ++i)
    {
        roots.push_back(std::make_unique<MeshNode>(this));
        BuildNode(*roots.back(), nullptr, file->GetRootFrame(i));
    }
    if (file->GetAnimationSetCount() > 0)
        SetAnimationByIndex(0, nullptr, nullptr, 0.0f);
    else
    {
        animation = nullptr;
        length = 0.0f;
    }
    SetTime(0.0f);
}

// Copies the frame's transform into the node, so a mesh without animation stands in its rest pose.
// The map can keep the node's address because nodes are held by unique_ptr and do not move when a
// vector grows.
void MeshInstance::BuildNode(MeshNode& node, MeshNode* parent, MeshFrame* frame)
{
    node.parent = parent;
    node.frame = frame;
    node.local = node.frameMatrix = frame->transform;
    node.localIdentity = frame->identity;
    node.localDirty = false;
    node.positionDirty = node.directionDirty = true;
    nodeMap.Set(frame, &node);
    for (const std::unique_ptr<MeshFrame>& child : frame->children)
    {
        node.children.push_back(std::make_unique<MeshNode>(this));
        BuildNode(*node.children.back(), &node, child.get());
    }
}

// Destroys the nodes, so pointers from FindNode are invalid afterwards. The base matrix and the
// flags are left for Bind to reset.
void MeshInstance::Clear()
{
    roots.clear();
    nodeMap.Clear();
    time = 0.0f;
    file = nullptr;
    animation = nullptr;
    length = 0.0f;
}

// Goes from the name to the shared file's frame, and from that frame to this instance's node. Null
// comes back when no file is bound or no frame has the name.
MeshNode* MeshInstance::FindNode(const String& frameName) const
{
    return file != nullptr ? FindNodeByFrame(file->FindFrame(frameName)) : nullptr;
}

MeshNode* MeshInstance::FindNodeByFrame(const MeshFrame* frame) const
{
    if (frame == nullptr)
        return nullptr;
    MeshNode* const* found = nodeMap.Find(frame);
    return found != nullptr ? *found : nullptr;
}

void MeshInstance::SetAnimationByIndex(int index, const AlphaMap* frameAlphas, const AlphaMap* prefixAlphas,
                                       float startTime)
{
    // An index out of range is not an error: it selects no animation.
    MeshAnimation* chosen = nullptr;
    if (file != nullptr && index >= 0 && index < file->GetAnimationSetCount())
        chosen = file->GetAnimationSet(index);
    SetAnimation(chosen, frameAlphas, prefixAlphas, startTime);
}

void MeshInstance::PlayAnimation(const String& animationName, const AlphaMap* frameAlphas,
                                 const AlphaMap* prefixAlphas, float startTime)
{
    SetAnimation(file != nullptr ? file->FindAnimation(animationName) : nullptr, frameAlphas, prefixAlphas,
                 startTime);
}

// A null animation stops playback: length becomes 0 and Evaluate no longer runs, so the nodes keep
// their last pose. Alphas are reset only when frameAlphas is given; prefixAlphas alone has no
// effect.
void MeshInstance::SetAnimation(MeshAnimation* chosen, const AlphaMap* frameAlphas, const AlphaMap* prefixAlphas,
                                float startTime)
{
    animation = chosen;
    // At 3600 ticks a second, a last key at 7200 gives a length of 2 seconds.
    length = chosen != nullptr ? float(double(MeshFile::GetAnimationLength(chosen)) / kMeshTicksPerSecond) : 0.0f;
    if (frameAlphas != nullptr)
    {
        for (const std::unique_ptr<MeshNode>& root : roots)
            ResetAlphas(*root, *frameAlphas, prefixAlphas);
    }
    SetTime(startTime);
}

void MeshInstance::ResetAlphas(MeshNode& node, const AlphaMap& frameAlphas, const AlphaMap* prefixAlphas)
{
    node.alpha = AnimatedValue(AnimatedValue::Constant);
    node.alpha.SetConstant(1.0f);
    const String& frameName = node.GetFrameName();
    // An exact frame name wins over a prefix. The value is copied, so each node advances its own
    // alpha independently of the map.
    if (const AnimatedValue* exact = frameAlphas.Find(frameName))
        node.alpha = *exact;
    else if (prefixAlphas != nullptr)
    {
        // The first matching prefix in the map's order is used, which need not be the longest, so
        // overlapping prefixes give no dependable choice.
        for (auto p = prefixAlphas->GetFirst(); p != nullptr; prefixAlphas->GetNext(p))
        {
            if (frameName.StartsWith(prefixAlphas->GetKey(p)))
            {
                node.alpha = *prefixAlphas->GetValue(p);
                break;
            }
        }
    }
    for (const std::unique_ptr<MeshNode>& child : node.children)
        ResetAlphas(*child, frameAlphas, prefixAlphas);
}

void MeshInstance::SetTime(float seconds)
{
    // Measured before wrapping, against the wrapped time of the last call. With a length of 2,
    // going from 1.9 to 2.1 advances the alphas by 0.2, although the animation itself returns to
    // 0.1.
    AdvanceAlphas(seconds - time);
    float t = seconds;
    if (length > 0.0f && (t < 0.0f || t >= length))
    {
        // fmod, not repeated steps: a step vanishes against a large time.
        t = std::fmod(t, length);
        // The remainder keeps the sign of the time: for length 2, 5.5 gives 1.5, while -0.5 stays
        // -0.5 and becomes 1.5 here.
        if (t < 0.0f)
            t += length;
        // A tiny negative remainder plus length can round to length itself, and an infinite time
        // makes the remainder NaN. Both start again at 0, and the negated comparison is what
        // catches NaN.
        if (t >= length || !(t >= 0.0f))
            t = 0.0f;
    }
    time = t;
    if (file != nullptr && animation != nullptr)
    {
        const double ticks = double(t) * kMeshTicksPerSecond;
        // An animation of length 0 leaves the time unwrapped; keep the tick
        // count inside what an unsigned 32-bit value holds.
        const uint32_t whole = !(ticks > 0.0) ? 0u
                               : ticks >= double(std::numeric_limits<uint32_t>::max())
                                   ? std::numeric_limits<uint32_t>::max()
                                   : uint32_t(ticks);
        Evaluate(*animation, whole);
    }
}

void MeshInstance::AdvanceAlphas(float seconds)
{
    // Alphas run forward only: a step back, a step of zero or NaN leaves them unchanged.
    if (!(seconds > 0.0f))
        return;
    for (const std::unique_ptr<MeshNode>& root : roots)
        AdvanceNodeAlphas(*root, seconds);
}

void MeshInstance::AdvanceNodeAlphas(MeshNode& node, float seconds)
{
    node.alpha.Advance(seconds);
    for (const std::unique_ptr<MeshNode>& child : node.children)
        AdvanceNodeAlphas(*child, seconds);
}

// Sets the node of this track and then does the same for the children. The ticks are a copy, so
// wrapping here reaches the children but not the sibling tracks. A track without a node, such as
// an animation set, only passes the time on.
void MeshInstance::Evaluate(const MeshAnimation& track, uint32_t ticks)
{
    dirty = true;
    MeshNode* node = FindNodeByFrame(track.targetFrame);
    if (node != nullptr)
    {
        Matrix m = platform::MatrixIdentity();
        size_t lo, hi;
        if (!track.matrixKeys.empty())
        {
            WrapTicks(track.matrixKeys, ticks);
            const float f = FindInterval(track.matrixKeys, ticks, lo, hi);
            // Matrix keys are not blended; the nearer one is taken, and at exactly halfway the
            // earlier.
            m = track.matrixKeys[f > 0.5f ? hi : lo].value;
        }
        else
        {
            bool any = false;
            if (!track.scaleKeys.empty())
            {
                WrapTicks(track.scaleKeys, ticks);
                const float f = FindInterval(track.scaleKeys, ticks, lo, hi);
                // The parts are combined as scale, then rotation, then translation. A missing
                // scale or rotation track counts as none at all and does not fall back on the
                // frame's transform.
                const platform::Vector3 s = Lerp(track.scaleKeys[lo].value, track.scaleKeys[hi].value, f);
                m = platform::MatrixScaling(s.x, s.y, s.z);
                any = true;
            }
            if (!track.rotationKeys.empty())
            {
                WrapTicks(track.rotationKeys, ticks);
                const float f = FindInterval(track.rotationKeys, ticks, lo, hi);
                const platform::Quaternion q = platform::QuaternionSlerp(
                    Conjugate(track.rotationKeys[lo].value), Conjugate(track.rotationKeys[hi].value), f);
                const Matrix r = platform::MatrixRotationQuaternion(q);
                m = any ? platform::MatrixMultiply(m, r) : r;
            }
            platform::Vector3 p;
            if (!track.positionKeys.empty())
            {
                WrapTicks(track.positionKeys, ticks);
                const float f = FindInterval(track.positionKeys, ticks, lo, hi);
                p = Lerp(track.positionKeys[lo].value, track.positionKeys[hi].value, f);
            }
            else
            {
                // keep the frame where the file put it
                const Matrix& own = track.targetFrame->transform;
                // With row vectors the translation is in the fourth row.
                p = {own.m[3][0], own.m[3][1], own.m[3][2]};
            }
            m = platform::MatrixMultiply(m, platform::MatrixTranslation(p.x, p.y, p.z));
        }
        node->frameMatrix = m;
        // Puts the node's own yaw, pitch and roll back on top of the new animated matrix.
        node->UpdateLocal();
    }
    for (const std::unique_ptr<MeshAnimation>& child : track.children)
        Evaluate(*child, ticks);
}

void MeshInstance::SetWorldMatrix(const Matrix& matrix)
{
    base = matrix;
    dirty = true;
}

void MeshInstance::UpdateWorldIfDirty()
{
    if (!dirty)
        return;
    // The flag can stay set during the update, because UpdateNodeWorld reads local matrices only
    // and does not come back here.
    UpdateWorld();
    dirty = false;
}

void MeshInstance::UpdateWorld()
{
    // UpdateNodeWorld only ever raises this flag, so it has to start from false on each pass.
    hasTransparent = false;
    for (const std::unique_ptr<MeshNode>& root : roots)
        UpdateNodeWorld(*root, base);
}

// Parents come before children, as each child multiplies with the finished world matrix of its
// parent.
void MeshInstance::UpdateNodeWorld(MeshNode& node, const Matrix& parentWorld)
{
    if (!node.enabled)
        return;
    if (node.transparent)
        hasTransparent = true;
    // Must precede the test of localIdentity, because a stale local matrix is rebuilt here and the
    // flag with it.
    const Matrix& local = node.GetLocalMatrix();
    if (node.localIdentity)
        node.world = parentWorld;
    else if (platform::MatrixIsIdentity(parentWorld))
        node.world = local;
    else
        node.world = platform::MatrixMultiply(local, parentWorld);
    node.positionDirty = node.directionDirty = true;
    for (const std::unique_ptr<MeshNode>& child : node.children)
        UpdateNodeWorld(*child, node.world);
}

// The flag is a by-product of the world update, so a pending update has to run before it is read.
// Disabled nodes do not count.
bool MeshInstance::HasTransparent()
{
    UpdateWorldIfDirty();
    return hasTransparent;
}

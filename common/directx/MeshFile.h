#pragma once
// A mesh file: the shared, read-only result of one X file. A tree of named
// frames with their transforms and meshes (materials, textures, skinned
// meshes converted for vertex blending), the animation sets with their
// keys, and one box per frame from a bounding companion. Frames and
// animations never move once loaded: maps, bones, animation targets and
// mesh instances keep pointers to them.

#include "common/HashMap.h"
#include "common/String.h"
#include "common/directx/BoundingVolumes.h"
#include "common/directx/TextureRef.h"
#include "platform/d3d/Device.h"
#include "platform/d3dx/Mesh.h"
#include "platform/d3dx/SkinInfo.h"

#include <cstdint>
#include <memory>
#include <vector>

class Graphics;
class MeshInstance;
class MeshNode;
class ResourceFile;
struct Color;
class SharedMatrix;
struct Ray;
class TextureManager;

namespace platform::d3dx
{
class XFileData;
}

// Key times are the file's ticks (3600 a second).
struct VectorKey
{
    uint32_t time = 0;
    platform::Vector3 value{};
};
using PositionKey = VectorKey;
using ScaleKey = VectorKey;

struct RotationKey
{
    uint32_t time = 0;
    platform::Quaternion value{}; // x, y, z, w
};

struct MatrixKey
{
    uint32_t time = 0;
    platform::Matrix value{};
};

struct MeshFrame;

// An animation set, or one animation inside it (its target frame named).
struct MeshAnimation
{
    String name;
    std::vector<PositionKey> positionKeys;
    std::vector<ScaleKey> scaleKeys;
    std::vector<RotationKey> rotationKeys;
    std::vector<MatrixKey> matrixKeys;
    String targetFrameName;
    MeshFrame* targetFrame = nullptr;
    std::vector<std::unique_ptr<MeshAnimation>> children;
};

// One mesh of a frame.
struct MeshContainer
{
    std::unique_ptr<platform::d3dx::SkinMesh> skinMesh; // null without bones
    std::vector<MeshFrame*> boneFrames;                 // the frame driving each bone
    std::vector<platform::d3dx::BoneCombination> boneCombinations;
    std::vector<std::string> boneNames; // emptied once the bones are linked
    std::vector<platform::Matrix> boneOffsets;
    uint32_t combinationCount = 0; // unskinned: the material count
    int blendCount = 1;            // world matrices blended per vertex
    std::unique_ptr<platform::d3dx::Mesh> mesh;
    uint32_t materialCount = 0;
    std::vector<platform::d3d::Material> materials;
    std::vector<TextureRef> textures; // null where the material names none
    // The texture cache's key of each material's texture (empty for none):
    // what substitutions and unloading go by.
    std::vector<String> textureNames;
};

struct MeshFrame
{
    String name;
    platform::Matrix transform{};
    bool identity = true;
    OrientedBox box;
    std::vector<std::unique_ptr<MeshFrame>> children;
    std::vector<std::unique_ptr<MeshContainer>> containers;
};

class MeshFile
{
  public:
    // An empty file (the temporary bounding data).
    MeshFile();
    // Stores the files and loads; raises the "Mesh" or "MeshBoundingBoxes"
    // load error.
    MeshFile(Graphics* graphics, platform::d3d::Device* device, ResourceFile* main, ResourceFile* bounding,
             ResourceFile* shadow, TextureManager* textures);
    ~MeshFile();
    MeshFile(const MeshFile&) = delete;
    MeshFile& operator=(const MeshFile&) = delete;

    void Load(platform::d3d::Device* device, TextureManager* textures);
    // Parses a whole X file into this one; false for anything malformed.
    bool ParseX(const void* data, size_t size, platform::d3d::Device* device, TextureManager* textures);

    MeshFrame* FindFrame(const String& frameName) const;
    MeshAnimation* FindAnimation(const String& animationName) const;

    int GetRootFrameCount() const { return int(roots.size()); }
    MeshFrame* GetRootFrame(int i) const { return roots[size_t(i)].get(); }
    static int GetChildFrameCount(const MeshFrame* frame) { return int(frame->children.size()); }
    static MeshFrame* GetChildFrame(const MeshFrame* frame, int i) { return frame->children[size_t(i)].get(); }
    bool HasFrames() const { return !roots.empty(); }

    int GetAnimationSetCount() const { return int(animationSets.size()); }
    MeshAnimation* GetAnimationSet(int i) const { return animationSets[size_t(i)].get(); }

    // The last key time of the animation and its children, in ticks.
    static uint32_t GetAnimationLength(const MeshAnimation* animation);

    // Clears every container texture named "Monster..." or "Level..." and
    // releases each such name once from the texture cache.
    void UnloadReplaceableTextures(TextureManager& textures);

    // ---- drawing (at once, on the device) and picking; sources in MeshDraw.cpp
    // A texture name to the texture shown instead; the empty name stands for
    // every texture without an entry of its own.
    using Substitutions = HashMap<String, TextureRef>;

    // Through Graphics: drawn at once, or recorded into its current draw item.
    void Submit(const SharedMatrix& world, int pass, Color colour, Substitutions* substitutions);
    // The node world matrices already hold the object's placement.
    void SubmitInstance(MeshInstance& instance, int pass, Color colour, Substitutions* substitutions);
    void SubmitNode(MeshNode& node, MeshInstance& instance, Color colour, Substitutions* substitutions);

    // With an instance node by node (pass 0 opaque, 1 transparent), else
    // frame by frame with the one world matrix.
    void Draw(const platform::Matrix& world, int pass, Color colour, MeshInstance* instance,
              const Substitutions* substitutions, platform::d3d::Device& device);
    void DrawFrameTree(const MeshFrame& frame, const platform::Matrix& world, Color colour,
                       const Substitutions* substitutions, platform::d3d::Device& device);
    void DrawNodeTree(MeshNode& node, int pass, Color colour, MeshInstance& instance,
                      const Substitutions* substitutions, platform::d3d::Device& device);
    void DrawFrame(const MeshFrame& frame, const platform::Matrix& world, Color colour,
                   const Substitutions* substitutions, platform::d3d::Device& device);
    void DrawNode(MeshNode& node, Color colour, MeshInstance& instance, const Substitutions* substitutions,
                  platform::d3d::Device& device);
    // The device texture for material `i` of the container.
    static std::shared_ptr<platform::d3d::Texture> ResolveTexture(const MeshContainer& container, size_t i,
                                                                  const Substitutions* substitutions);

    // The first hit in frame order (parents before children), not the nearest.
    bool RayPick(const Ray& ray, float& distance) const;
    bool RayPickAll(const Ray& ray, float& distance, uint32_t& face, float& u, float& v) const;

    const String& GetName() const { return name; }
    void SetName(const String& cacheKey) { name = cacheKey; }
    ResourceFile* GetMainFile() const { return mainFile; }
    ResourceFile* GetBoundingFile() const { return boundingFile; }
    ResourceFile* GetShadowFile() const { return shadowFile; }
    Graphics* GetGraphics() const { return graphics; }

  private:
    bool ParseObject(const platform::d3dx::XFileData& data, MeshFrame* frame, MeshAnimation* animation,
                     bool isReference, platform::d3d::Device* device, TextureManager* textures, int depth);
    bool ParseChildren(const platform::d3dx::XFileData& data, MeshFrame* frame, MeshAnimation* animation,
                       platform::d3d::Device* device, TextureManager* textures, int depth);
    bool LoadContainer(const platform::d3dx::XFileData& data, MeshFrame& frame, platform::d3d::Device* device,
                       TextureManager* textures);
    void LinkBones(MeshFrame& frame);
    void LinkAnimation(MeshAnimation& animation);
    void ComputeBoxes(MeshFrame& frame, const MeshFile& source);
    static void ComputeFrameBox(MeshFrame& frame, const MeshFrame& source);
    void Clear();
    static bool RayPickFrame(const MeshFrame& frame, const platform::Vector3& origin,
                             const platform::Vector3& direction, platform::d3dx::IntersectInfo& hit);

    ResourceFile* mainFile = nullptr;
    ResourceFile* boundingFile = nullptr;
    ResourceFile* shadowFile = nullptr;
    Graphics* graphics = nullptr;
    std::vector<std::unique_ptr<MeshFrame>> roots;
    std::vector<std::unique_ptr<MeshAnimation>> animationSets;
    HashMap<MeshAnimation*> animationMap{17};
    HashMap<MeshFrame*> frameMap{17};
    String name;
};

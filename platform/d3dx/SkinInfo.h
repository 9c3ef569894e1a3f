#pragma once
// A mesh with its skin: the bones (the frame name that drives each, the
// offset matrix from mesh space into the bone's space, and the weights of
// the file positions it moves), and the conversion into a mesh drawn by
// non-indexed vertex blending in bone combinations of at most four matrices.
//
// Blending: a vertex of a combination with bones b0..bn-1 lands at
// sum_j w_j * (p * offset(b_j) * world(b_j)); the vertex stores w_0..w_n-2
// after its position and the last weight is 1 - their sum.

#include "platform/d3dx/MathTypes.h"
#include "platform/d3dx/Mesh.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform::d3dx
{

// Most matrices a vertex blends, and so the bone slots of a combination.
constexpr uint32_t kMaxBlendBones = 4;
// A bone slot a combination does not use.
constexpr uint32_t kNoBone = 0xFFFFFFFFu;

struct Bone
{
    std::string name;
    Matrix offset;
    std::vector<uint32_t> positions; // indices into the file's vertex positions
    std::vector<float> weights;      // one per position
};

// Faces [faceStart, faceStart + faceCount) of the blended mesh, all of
// material attribId, drawn with the world matrices of boneId[0..] (kNoBone
// for a slot left unused); their vertices are [vertexStart, + vertexCount).
// Subset i of the blended mesh is combination i.
struct BoneCombination : AttributeRange
{
    uint32_t boneId[kMaxBlendBones] = {kNoBone, kNoBone, kNoBone, kNoBone};
};

class SkinMesh
{
  public:
    // `vertexPositions`: for each vertex of the mesh, the file position it
    // was made from (vertices are split where a position has several normals).
    SkinMesh(std::unique_ptr<Mesh> mesh, std::vector<uint32_t> vertexPositions, std::vector<Bone> bones);

    uint32_t GetNumBones() const { return uint32_t(bones.size()); }
    const Bone& GetBone(uint32_t i) const { return bones[i]; }
    const std::string& GetBoneName(uint32_t i) const { return bones[i].name; }
    const Matrix& GetBoneOffset(uint32_t i) const { return bones[i].offset; }
    const std::vector<uint32_t>& GetVertexPositions() const { return vertexPositions; }

    // The unblended mesh, as read (null after TakeOriginalMesh).
    Mesh* GetOriginalMesh() const { return mesh.get(); }
    std::unique_ptr<Mesh> TakeOriginalMesh() { return std::move(mesh); }

    // Most bones that weigh on one vertex of the original mesh.
    uint32_t GetMaxVertexInfluences() const;

    // The blended mesh and its combinations, in material order. Its vertex
    // format is the original's with the position widened to carry
    // blendCount - 1 weights (Xyz for one matrix, XyzB1 to XyzB3 for two to
    // four), where blendCount is the largest bone count of a combination.
    // A vertex moved by more than four bones keeps its four heaviest; a
    // face whose corners need more than four bones between them keeps the
    // four that weigh most on it. Weights are scaled to sum to 1 within each
    // combination; a vertex no kept bone moves follows the combination's
    // first bone.
    Result ConvertToBlendedMesh(uint32_t options, d3d::Device* device, std::unique_ptr<Mesh>& blended,
                                std::vector<BoneCombination>& combinations) const;

  private:
    struct Influence
    {
        uint32_t bone;
        float weight;
    };
    std::vector<std::vector<Influence>> VertexInfluences() const;

    std::unique_ptr<Mesh> mesh;
    std::vector<uint32_t> vertexPositions;
    std::vector<Bone> bones;
};

} // namespace platform::d3dx

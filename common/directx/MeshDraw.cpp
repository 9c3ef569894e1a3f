// Drawing a mesh file on the device, and finding where a ray meets it.

#include "common/Errors.h"
#include "common/ValueTypes.h"
#include "common/directx/Graphics.h"
#include "common/directx/MeshFile.h"
#include "common/directx/MeshInstance.h"
#include "common/directx/Texture.h"
#include "platform/d3dx/Math.h"

namespace d3d = platform::d3d;
namespace d3dx = platform::d3dx;
using platform::Matrix;

namespace
{
// Anything other than Ok raises a fatal error naming the result; the literal number a caller
// passes is handed on with it and tells which call failed.
void Check(d3d::Result result, int line)
{
    if (result != d3d::Result::Ok)
        RaiseFatalError(String(d3d::ResultName(result)), "Mesh", line);
}

// Opaque white shows the materials as loaded; any other colour only fades them.
void SetMaterial(d3d::Device& device, const d3d::Material& material, Color colour, int line)
{
    if (colour.argb == 0xFFFFFFFFu)
    {
        Check(device.SetMaterial(material), line);
        return;
    }
    // Only the alpha of colour is used, and it replaces the material's diffuse alpha rather than
    // scaling it: 0x80FF0000 gives 128 / 255, about 0.5, and the red is ignored.
    d3d::Material faded = material;
    faded.diffuse.a = float(colour.GetAlpha()) / 255.0f;
    Check(device.SetMaterial(faded), line + 1);
}

const std::shared_ptr<d3d::Texture> kNoTexture;
} // namespace

std::shared_ptr<d3d::Texture> MeshFile::ResolveTexture(const MeshContainer& container, size_t i,
                                                       const Substitutions* substitutions)
{
    const TextureRef& texture = container.textures[i];
    // A slot loaded without a texture stays bare; substitutions are not consulted for it.
    if (texture == nullptr)
        return nullptr;
    if (substitutions != nullptr && !substitutions->IsEmpty())
    {
        // The slot's own texture name is tried first, then the entry under the empty name as a
        // catch-all. A null entry counts as absent at both steps, and the loaded texture remains
        // the last resort.
        const TextureRef* instead = substitutions->Find(container.textureNames[i]);
        if (instead == nullptr || *instead == nullptr)
            instead = substitutions->Find(String());
        if (instead != nullptr && *instead != nullptr)
            return (*instead)->GetDeviceTexture();
    }
    return texture->GetDeviceTexture();
}

// The Submit methods hand the mesh over to Graphics, while Draw is given the device to draw on.
// Without graphics they do nothing.
void MeshFile::Submit(const SharedMatrix& world, int pass, Color colour, Substitutions* substitutions)
{
    if (graphics != nullptr)
        graphics->DrawMesh(world, pass, colour, nullptr, substitutions, this);
}

void MeshFile::SubmitInstance(MeshInstance& instance, int pass, Color colour, Substitutions* substitutions)
{
    // The matrix is only a filler argument: drawing an instance takes the world matrices from its
    // nodes.
    if (graphics != nullptr)
        graphics->DrawMesh(SharedMatrix(), pass, colour, &instance, substitutions, this);
}

void MeshFile::SubmitNode(MeshNode& node, MeshInstance& instance, Color colour, Substitutions* substitutions)
{
    if (graphics != nullptr)
        graphics->DrawMeshNode(&node, &instance, colour, substitutions, this);
}

// With an instance, the nodes supply the world matrices and pass selects which of them draw; world
// is not used. Without one, pass is not used and world goes unchanged to every frame.
void MeshFile::Draw(const Matrix& world, int pass, Color colour, MeshInstance* instance,
                    const Substitutions* substitutions, d3d::Device& device)
{
    if (instance != nullptr)
    {
        for (int i = 0; i < instance->GetNodeCount(); ++i)
            DrawNodeTree(*instance->GetNode(i), pass, colour, *instance, substitutions, device);
        return;
    }
    for (const std::unique_ptr<MeshFrame>& root : roots)
        DrawFrameTree(*root, world, colour, substitutions, device);
}

void MeshFile::DrawFrameTree(const MeshFrame& frame, const Matrix& world, Color colour,
                             const Substitutions* substitutions, d3d::Device& device)
{
    if (!frame.containers.empty())
        DrawFrame(frame, world, colour, substitutions, device);
    for (const std::unique_ptr<MeshFrame>& child : frame.children)
        DrawFrameTree(*child, world, colour, substitutions, device);
}

void MeshFile::DrawNodeTree(MeshNode& node, int pass, Color colour, MeshInstance& instance,
                            const Substitutions* substitutions, d3d::Device& device)
{
    if (!node.visible)
        return;
    // Pass 0 draws the opaque nodes and pass 1 the transparent ones. The test covers this node
    // alone, so children are still visited and may draw in a pass their parent skips; an invisible
    // node, by contrast, hides its whole subtree.
    if (!node.GetFrame()->containers.empty() && int(node.transparent) == pass)
        DrawNode(node, colour, instance, substitutions, device);
    for (int i = 0; i < node.GetChildCount(); ++i)
        DrawNodeTree(*node.GetChild(i), pass, colour, instance, substitutions, device);
}

void MeshFile::DrawFrame(const MeshFrame& frame, const Matrix& world, Color colour,
                         const Substitutions* substitutions, d3d::Device& device)
{
    for (const std::unique_ptr<MeshContainer>& container : frame.containers)
    {
        if (container->mesh == nullptr)
            continue;
        Check(device.SetTransform(d3d::TransformType::World, world), 808);
        for (uint32_t i = 0; i < container->materialCount; ++i)
        {
            SetMaterial(device, container->materials[i], colour, 829);
            Check(device.SetTexture(0, ResolveTexture(*container, i, substitutions)), 838);
            Check(container->mesh->DrawSubset(i), 840);
            // Clears stage 0 so that the texture does not stay bound after the subset.
            Check(device.SetTexture(0, kNoTexture), 841);
        }
    }
}

void MeshFile::DrawNode(MeshNode& node, Color colour, MeshInstance& instance, const Substitutions* substitutions,
                        d3d::Device& device)
{
    // Skipped at full alpha, so opaque white stays exactly 0xFFFFFFFF and SetMaterial uses the
    // loaded material unfaded. colour is a by-value copy, so this node's fade does not reach its
    // children.
    if (node.GetAlpha() != 1.0f)
    {
        Color fade;
        fade.SetFromFloats(1.0f, 1.0f, 1.0f, node.GetAlpha());
        colour = ModulateColors(colour, fade);
    }
    for (const std::unique_ptr<MeshContainer>& container : node.GetFrame()->containers)
    {
        if (container->mesh == nullptr)
            continue;
        if (container->skinMesh != nullptr)
        {
            // Direct3D takes one weight fewer than the bones blended and derives the last as 1
            // minus the rest: four bones give 3, and one bone gives 0, which is blending off.
            Check(device.SetRenderState(d3d::RenderState::VertexBlend, uint32_t(container->blendCount - 1)), 871);
            const platform::d3dx::BoneCombination* previous = nullptr;
            for (uint32_t c = 0; c < container->combinationCount; ++c)
            {
                const platform::d3dx::BoneCombination& combination = container->boneCombinations[c];
                for (int j = 0; j < container->blendCount; ++j)
                {
                    const uint32_t bone = combination.boneId[j];
                    // Unused slots, indexes outside the bone list and matrices already in place
                    // are skipped. After bones 2, 5 a combination with 2, 7 reloads only slot 1.
                    if (bone == platform::d3dx::kNoBone || bone >= container->boneFrames.size() ||
                        (previous != nullptr && previous->boneId[j] == bone))
                        continue;
                    MeshNode* boneNode = instance.FindNodeByFrame(container->boneFrames[bone]);
                    // a node of another file's frame: the mesh's own node holds it in place
                    const Matrix& boneWorld = (boneNode != nullptr ? boneNode : &node)->GetWorldMatrix();
                    // MultiplyTransform puts the offset in front of the matrix just set, so a
                    // vertex goes from mesh space into bone space and then to the world. The set
                    // must therefore come first.
                    Check(device.SetTransform(d3d::WorldMatrix(uint32_t(j)), boneWorld), 882);
                    Check(device.MultiplyTransform(d3d::WorldMatrix(uint32_t(j)), container->boneOffsets[bone]),
                          883);
                }
                // Material and texture carry over between combinations with the same attribute, so
                // they are set only when it changes.
                if (previous == nullptr || previous->attribId != combination.attribId)
                {
                    const uint32_t a = combination.attribId;
                    if (a < container->materialCount)
                    {
                        SetMaterial(device, container->materials[a], colour, 908);
                        Check(device.SetTexture(0, ResolveTexture(*container, a, substitutions)), 917);
                    }
                }
                // Skinned subsets are numbered by bone combination, not by material.
                Check(container->mesh->DrawSubset(c), 922);
                previous = &combination;
            }
            // Blending has to be off again for unskinned meshes drawn next, which set just the
            // World transform.
            Check(device.SetRenderState(d3d::RenderState::VertexBlend, 0), 924);
        }
        else
        {
            Check(device.SetTransform(d3d::TransformType::World, node.GetWorldMatrix()), 928);
            for (uint32_t i = 0; i < container->materialCount; ++i)
            {
                SetMaterial(device, container->materials[i], colour, 949);
                // Stage 0 is not cleared between subsets here, so an untextured one has to clear
                // it or it would show the previous subset's texture.
                if (container->textures[i] != nullptr)
                    Check(device.SetTexture(0, ResolveTexture(*container, i, substitutions)), 957);
                else
                    Check(device.SetTexture(0, kNoTexture), 964);
                Check(container->mesh->DrawSubset(i), 967);
            }
        }
        Check(device.SetTexture(0, kNoTexture), 971);
    }
}

bool MeshFile::RayPick(const Ray& ray, float& distance) const
{
    uint32_t face;
    float u, v;
    return RayPickAll(ray, distance, face, u, v);
}

// The search stops at the first mesh hit in tree order. On a miss the output arguments are left
// untouched.
bool MeshFile::RayPickAll(const Ray& ray, float& distance, uint32_t& face, float& u, float& v) const
{
    d3dx::IntersectInfo hit;
    for (const std::unique_ptr<MeshFrame>& root : roots)
    {
        if (RayPickFrame(*root, ray.origin, ray.direction, hit))
        {
            distance = hit.distance;
            face = hit.face;
            u = hit.u;
            v = hit.v;
            return true;
        }
    }
    return false;
}

bool MeshFile::RayPickFrame(const MeshFrame& frame, const platform::Vector3& origin,
                            const platform::Vector3& direction, d3dx::IntersectInfo& hit)
{
    // The meshes lie in frame space: the ray goes in by the inverse of the
    // frame's transform, and on to the children from there.
    platform::Vector3 from = origin, along = direction;
    if (!frame.identity)
    {
        Matrix inverse;
        // A transform without an inverse, such as a scale by zero, rules out this frame and
        // everything below it.
        if (!platform::MatrixInverse(&inverse, nullptr, frame.transform))
            return false;
        // The origin is a point and takes the translation; the direction does not, and it is not
        // renormalised. With a frame scaled by 2, origin (0,0,-10) and direction (0,0,1) become
        // (0,0,-5) and (0,0,0.5), so z = 0 is still ten steps away.
        from = platform::Vector3TransformCoord(origin, inverse);
        along = platform::Vector3TransformNormal(direction, inverse);
    }
    for (const std::unique_ptr<MeshContainer>& container : frame.containers)
    {
        if (container->mesh != nullptr && d3dx::IntersectMesh(*container->mesh, from, along, hit))
            return true;
    }
    for (const std::unique_ptr<MeshFrame>& child : frame.children)
    {
        if (RayPickFrame(*child, from, along, hit))
            return true;
    }
    return false;
}

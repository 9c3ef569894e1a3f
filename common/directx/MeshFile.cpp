/*
 * Loads an X file into a tree of frames and a list of animation sets, then gives the frames
 * bounding boxes. ParseX sends each top-level object through ParseObject, which recurses by way of
 * ParseChildren and passes down the frame or animation that encloses it. References by name are
 * settled only after the whole file is read: LinkBones and LinkAnimation look names up in
 * frameMap, so they must follow parsing. Boxes come last, matched by frame name against a second
 * MeshFile parsed from the companion. The vectors own the objects through unique_ptr, while the
 * maps, bones and animation targets hold plain pointers into them.
 */
#include "common/directx/MeshFile.h"

#include "common/Errors.h"
#include "common/ResourceFile.h"
#include "common/directx/Graphics.h"
#include "common/directx/Texture.h"
#include "platform/d3dx/Math.h"
#include "platform/d3dx/MeshBuilder.h"
#include "platform/d3dx/XFile.h"
#include "platform/d3dx/XFileRecords.h"

#include <algorithm>

namespace d3d = platform::d3d;
namespace d3dx = platform::d3dx;

namespace
{
// The argument is a cache key from textureNames, so the prefixes have to match the form MakeKey
// gives a name. The empty key of a material without a texture matches neither prefix.
bool NamedReplaceable(const String& textureName)
{
    return textureName.StartsWith("Monster") || textureName.StartsWith("Level");
}
} // namespace

MeshFile::MeshFile() = default;

MeshFile::MeshFile(Graphics* graphicsOwner, d3d::Device* device, ResourceFile* main, ResourceFile* bounding,
                   ResourceFile* shadow, TextureManager* textures)
    : mainFile(main), boundingFile(bounding), shadowFile(shadow), graphics(graphicsOwner)
{
    // The file pointers are set by the initialisers above, and Load reads them. With a null main
    // file the object simply stays empty.
    Load(device, textures);
}

MeshFile::~MeshFile() = default;

// The maps go first because they hold plain pointers to objects that the two vectors own. The file
// pointers and the name stay, so Load can run again on the same object.
void MeshFile::Clear()
{
    frameMap.Clear();
    animationMap.Clear();
    animationSets.clear();
    roots.clear();
}

// Calling this again destroys the previous frames and animations, so nothing outside may still
// point into them at that time. The steps depend on each other: the frames must exist before boxes
// can be computed for them.
void MeshFile::Load(d3d::Device* device, TextureManager* textures)
{
    Clear();
    if (mainFile == nullptr)
        return;

    std::vector<uint8_t> bytes;
    if (!ReadWholeResource(mainFile, bytes) || !ParseX(bytes.data(), bytes.size(), device, textures))
    {
        // A failed parse may have left part of a tree behind. It is dropped before the error is
        // raised, so no half-loaded mesh remains.
        Clear();
        RaiseLoadError(String("Mesh"), mainFile->GetPath());
    }
    if (boundingFile == nullptr)
        return;

    // A named companion that cannot be read counts as absent: the frames
    // keep empty boxes. Only one that is there and malformed is an error.
    MeshFile bounds;
    // When the companion is the main file itself, bounds stays empty. ComputeBoxes then finds no
    // counterpart by name and takes each frame's box from the frame's own meshes, without a second
    // parse.
    if (boundingFile != mainFile)
    {
        if (!ReadWholeResource(boundingFile, bytes))
            return;
        // The null texture manager keeps the companion's materials from loading textures, as only
        // its geometry is wanted.
        if (!bounds.ParseX(bytes.data(), bytes.size(), device, nullptr))
            RaiseLoadError(String("MeshBoundingBoxes"), boundingFile->GetPath());
    }
    for (const std::unique_ptr<MeshFrame>& root : roots)
        ComputeBoxes(*root, bounds);
}

// Adds to whatever this object already holds, so a caller that wants a fresh result clears it
// first. After a false return part of the tree may still be there, and Load clears it.
bool MeshFile::ParseX(const void* data, size_t size, d3d::Device* device, TextureManager* textures)
{
    d3dx::XFile file;
    if (!file.Load(data, size))
        return false;
    bool result = true;
    for (size_t i = 0; result && i < file.GetTopLevelCount(); ++i)
        result = ParseObject(file.GetTopLevel(i), nullptr, nullptr, false, device, textures, 0);

    // Linking waits until the last object is parsed, because a bone or an animation may name a
    // frame that stands later in the file.
    for (const std::unique_ptr<MeshFrame>& root : roots)
        LinkBones(*root);
    for (const std::unique_ptr<MeshAnimation>& set : animationSets)
        LinkAnimation(*set);
    return result;
}

// Hands the same enclosing frame and animation to each child, one level deeper. The first child
// that fails ends the walk, and the false travels up through the recursion to ParseX.
bool MeshFile::ParseChildren(const d3dx::XFileData& data, MeshFrame* frame, MeshAnimation* animation,
                             d3d::Device* device, TextureManager* textures, int depth)
{
    for (size_t i = 0; i < data.GetChildCount(); ++i)
    {
        const d3dx::XFileChild& child = data.GetChild(i);
        if (child.data == nullptr)
            continue; // a reference to nothing in the file
        if (!ParseObject(*child.data, frame, animation, child.isReference, device, textures, depth + 1))
            return false;
    }
    return true;
}

// Chooses by template name. The frame and animation arguments tell where the object sits, and null
// means it is not inside one. False is kept for malformed or unloadable data; an object of no
// interest, or one in a place where it has no meaning, returns true and parsing goes on.
bool MeshFile::ParseObject(const d3dx::XFileData& data, MeshFrame* frame, MeshAnimation* animation,
                           bool isReference, d3d::Device* device, TextureManager* textures, int depth)
{
    // References may lead back to an enclosing object; stop such a cycle.
    if (depth > d3dx::kXMaxDepth)
        return false;
    const std::string& type = data.GetTemplateName();
    const String objectName(data.GetName().data(), int(data.GetName().size()));

    if (type == "Frame")
    {
        // A reference inside an animation names the frame it drives. Only the name is stored,
        // since that frame may not be parsed yet; LinkAnimation resolves it. Elsewhere a reference
        // to a frame is ignored, so no second copy enters the tree.
        if (isReference)
        {
            if (animation != nullptr)
                animation->targetFrameName = objectName;
            return true;
        }
        auto made = std::make_unique<MeshFrame>();
        made->transform = platform::MatrixIdentity();
        made->name = objectName;
        // The plain pointer is taken before ownership moves into the vector. It stays valid when
        // the vector grows, because only the unique_ptr moves and not the frame.
        MeshFrame* added = made.get();
        (frame != nullptr ? frame->children : roots).push_back(std::move(made));
        frameMap.Set(objectName, added);
        return ParseChildren(data, added, nullptr, device, textures, depth);
    }
    if (type == "FrameTransformMatrix")
    {
        if (frame == nullptr)
            return true;
        platform::Matrix m;
        if (!d3dx::ReadFrameTransform(data, m))
            return false;
        frame->transform = m;
        // Remembered so that a mesh instance can skip a matrix multiplication for this frame. It
        // must be kept in step with transform.
        frame->identity = platform::MatrixIsIdentity(m);
        return true;
    }
    if (type == "Mesh")
    {
        // A mesh outside any frame gets a root frame of its own with an identity transform, since
        // containers are reached only through frames.
        if (frame == nullptr)
        {
            auto made = std::make_unique<MeshFrame>();
            made->transform = platform::MatrixIdentity();
            frame = made.get();
            roots.push_back(std::move(made));
        }
        // An unnamed frame takes the name of its mesh, which lets FindFrame and the box matching
        // reach it. A frame that has a name keeps it, whatever its meshes are called.
        if (frame->name.IsEmpty())
        {
            frame->name = objectName;
            frameMap.Set(objectName, frame);
        }
        return LoadContainer(data, *frame, device, textures);
    }
    if (type == "AnimationSet")
    {
        auto made = std::make_unique<MeshAnimation>();
        made->name = objectName;
        MeshAnimation* added = made.get();
        animationSets.push_back(std::move(made));
        animationMap.Set(objectName, added);
        return ParseChildren(data, nullptr, added, device, textures, depth);
    }
    if (type == "Animation")
    {
        // Outside a set there is no record to hold it.
        if (animation == nullptr)
            return true;
        auto made = std::make_unique<MeshAnimation>();
        made->name = objectName;
        MeshAnimation* added = made.get();
        animation->children.push_back(std::move(made));
        return ParseChildren(data, nullptr, added, device, textures, depth);
    }
    if (type == "AnimationKey")
    {
        if (animation == nullptr)
            return true;
        d3dx::AnimationKeyData keys;
        if (!d3dx::ReadAnimationKey(data, keys))
            return false;
        // The values lie in one flat array, and v steps through it by the size of one key: 4
        // floats for a rotation, 3 for a scale or position, 16 for a matrix. The array must hold
        // that many for each time. A second block of the same kind overwrites the first.
        const size_t count = keys.times.size();
        const float* v = keys.values.data();
        switch (keys.keyType)
        {
        case d3dx::AnimationKeyType::Rotation:
            animation->rotationKeys.resize(count);
            // The file puts w first and the key stores it last, so a row of 1, 0, 0, 0 becomes x
            // 0, y 0, z 0, w 1, which is no rotation.
            for (size_t i = 0; i < count; ++i, v += 4)
                animation->rotationKeys[i] = {keys.times[i], {v[1], v[2], v[3], v[0]}};
            break;
        case d3dx::AnimationKeyType::Scale:
        case d3dx::AnimationKeyType::Position:
        {
            std::vector<VectorKey>& target = keys.keyType == d3dx::AnimationKeyType::Scale
                                                 ? animation->scaleKeys
                                                 : animation->positionKeys;
            target.resize(count);
            for (size_t i = 0; i < count; ++i, v += 3)
                target[i] = {keys.times[i], {v[0], v[1], v[2]}};
            break;
        }
        case d3dx::AnimationKeyType::Matrix:
            animation->matrixKeys.resize(count);
            for (size_t i = 0; i < count; ++i, v += 16)
            {
                animation->matrixKeys[i].time = keys.times[i];
                std::copy(v, v + 16, &animation->matrixKeys[i].value.m[0][0]);
            }
            break;
        default:
            break;
        }
        return true;
    }
    return true; // headers, top-level materials and the rest
}

// Builds the container completely before adding it to the frame, so a failure on the way leaves
// the frame as it was. With bones, the skin is kept and its mesh converted for vertex blending;
// without bones, only the plain mesh is taken out of it.
bool MeshFile::LoadContainer(const d3dx::XFileData& data, MeshFrame& frame, d3d::Device* device,
                             TextureManager* textures)
{
    std::vector<d3dx::ExtendedMaterial> loaded;
    std::unique_ptr<d3dx::SkinMesh> skin;
    if (d3dx::LoadSkinMeshFromXof(data, d3dx::MeshOption::Managed, device, loaded, skin) != d3d::Result::Ok ||
        skin == nullptr)
        return false;

    auto container = std::make_unique<MeshContainer>();
    const uint32_t bones = skin->GetNumBones();
    if (bones > 0)
    {
        // Sized now and filled by LinkBones, which writes by bone index. The frames, offsets and
        // names therefore share the same order.
        container->boneFrames.assign(bones, nullptr);
        for (uint32_t j = 0; j < bones; ++j)
        {
            container->boneOffsets.push_back(skin->GetBoneOffset(j));
            container->boneNames.push_back(skin->GetBoneName(j));
        }
        if (skin->ConvertToBlendedMesh(d3dx::MeshOption::Managed | d3dx::MeshOption::WriteOnly, device,
                                       container->mesh, container->boneCombinations) != d3d::Result::Ok)
            return false;
        container->combinationCount = uint32_t(container->boneCombinations.size());
        const uint32_t position = container->mesh->GetFvf() & d3d::Fvf::PositionMask;
        // The position format grows by 2 for each stored weight, and the last weight is implied by
        // the others. One stored weight is format 6, which gives (6 - 4) / 2 + 1 = 2 matrices;
        // three are format 10, which gives 4. Plain Xyz has no weights and uses one matrix.
        container->blendCount = position == d3d::Fvf::Xyz ? 1 : int((position - 4) / 2 + 1);
        // Moved only now, because the calls above still go through skin.
        container->skinMesh = std::move(skin);
    }
    else
    {
        container->mesh = skin->TakeOriginalMesh();
        container->combinationCount = uint32_t(loaded.size());
    }

    container->materialCount = uint32_t(loaded.size());
    // Each pass appends one entry to materials, textures and textureNames, so the same index means
    // the same material in all three. A material without a texture still gets a null reference and
    // an empty key.
    for (const d3dx::ExtendedMaterial& m : loaded)
    {
        d3d::Material material = m.material;
        // An X file material carries no ambient colour, so the diffuse colour stands in for it.
        material.ambient = material.diffuse;
        container->materials.push_back(material);
        TextureRef texture;
        String key;
        if (!m.textureFilename.empty())
        {
            const String textureName(m.textureFilename.c_str(), int(m.textureFilename.size()));
            // The key is kept even when no texture manager is given and the reference stays null.
            key = TextureManager::MakeKey(textureName);
            if (textures != nullptr)
                texture = textures->GetTextureByName(textureName);
        }
        container->textures.push_back(std::move(texture));
        container->textureNames.push_back(key);
    }
    frame.containers.push_back(std::move(container));
    return true;
}

// Replaces bone names by frame pointers, for this frame's containers and then down the tree. Every
// frame must already be in frameMap.
void MeshFile::LinkBones(MeshFrame& frame)
{
    for (const std::unique_ptr<MeshContainer>& container : frame.containers)
    {
        if (container->skinMesh == nullptr)
            continue;
        for (size_t j = 0; j < container->boneNames.size(); ++j)
        {
            const std::string& boneName = container->boneNames[j];
            MeshFrame* bone = FindFrame(String(boneName.c_str(), int(boneName.size())));
            if (bone == nullptr)
            {
                // Drawing needs a frame for every bone: the mesh's own frame
                // holds the vertices in place.
                AppendErrorLog(String("Mesh bone has no frame: ") + boneName.c_str());
                bone = &frame;
            }
            container->boneFrames[j] = bone;
        }
        // With the names gone, another pass over the same container has nothing to do and leaves
        // boneFrames alone.
        container->boneNames.clear();
    }
    for (const std::unique_ptr<MeshFrame>& child : frame.children)
        LinkBones(*child);
}

// A target name that matches no frame leaves targetFrame null. Evaluating such a track moves no
// node, but its children are still evaluated.
void MeshFile::LinkAnimation(MeshAnimation& animation)
{
    if (!animation.targetFrameName.IsEmpty())
        animation.targetFrame = FindFrame(animation.targetFrameName);
    for (const std::unique_ptr<MeshAnimation>& child : animation.children)
        LinkAnimation(*child);
}

// Pairs frames by name, not by their place in the tree, so the companion may be arranged
// differently. A frame the companion lacks falls back to its own meshes.
void MeshFile::ComputeBoxes(MeshFrame& frame, const MeshFile& source)
{
    const MeshFrame* from = source.FindFrame(frame.name);
    ComputeFrameBox(frame, from != nullptr ? *from : frame);
    for (const std::unique_ptr<MeshFrame>& child : frame.children)
        ComputeBoxes(*child, source);
}

// Joins the boxes of the source frame's meshes. Neither the frame's transform nor its children
// take part, so the box is in the frame's own space.
void MeshFile::ComputeFrameBox(MeshFrame& frame, const MeshFrame& source)
{
    bool any = false;
    platform::Vector3 low{}, high{};
    for (const std::unique_ptr<MeshContainer>& container : source.containers)
    {
        platform::Vector3 a, b;
        if (container->mesh == nullptr || !d3dx::ComputeMeshBoundingBox(*container->mesh, a, b))
            continue;
        // The first box is taken as it is. Starting from the zero vectors would pull the origin
        // in: boxes from 1 to 2 and 5 to 6 must join to 1 to 6, not 0 to 6.
        if (!any)
        {
            low = a;
            high = b;
            any = true;
            continue;
        }
        low = {std::min(low.x, a.x), std::min(low.y, a.y), std::min(low.z, a.z)};
        high = {std::max(high.x, b.x), std::max(high.y, b.y), std::max(high.z, b.z)};
    }
    if (any)
        frame.box.SetFromMinMax(Vec3(low), Vec3(high));
    else
        frame.box.Reset();
}

MeshFrame* MeshFile::FindFrame(const String& frameName) const
{
    MeshFrame* const* found = frameMap.Find(frameName);
    return found != nullptr ? *found : nullptr;
}

MeshAnimation* MeshFile::FindAnimation(const String& animationName) const
{
    MeshAnimation* const* found = animationMap.Find(animationName);
    return found != nullptr ? *found : nullptr;
}

// Takes the last key of each track as its latest, so keys must be in ascending time order. Matrix
// keys hide the other three kinds here just as they do in playback. An animation ending at 4800
// with a child ending at 7200 gives 7200, and null gives 0.
uint32_t MeshFile::GetAnimationLength(const MeshAnimation* animation)
{
    if (animation == nullptr)
        return 0;
    uint32_t length = 0;
    if (!animation->matrixKeys.empty())
        length = animation->matrixKeys.back().time;
    else
    {
        if (!animation->scaleKeys.empty())
            length = std::max(length, animation->scaleKeys.back().time);
        if (!animation->rotationKeys.empty())
            length = std::max(length, animation->rotationKeys.back().time);
        if (!animation->positionKeys.empty())
            length = std::max(length, animation->positionKeys.back().time);
    }
    for (const std::unique_ptr<MeshAnimation>& child : animation->children)
        length = std::max(length, GetAnimationLength(child.get()));
    return length;
}

// Walks the tree with its own stack instead of recursion, dropping texture references and
// collecting their names. The names stay in the containers, so substitutions by name still work
// afterwards.
void MeshFile::UnloadReplaceableTextures(TextureManager& textures)
{
    HashMap<bool> released(17);
    std::vector<MeshFrame*> pending;
    for (const std::unique_ptr<MeshFrame>& root : roots)
        pending.push_back(root.get());
    while (!pending.empty())
    {
        MeshFrame* frame = pending.back();
        pending.pop_back();
        for (const std::unique_ptr<MeshContainer>& container : frame->containers)
        {
            for (size_t i = 0; i < container->textureNames.size(); ++i)
            {
                if (!NamedReplaceable(container->textureNames[i]))
                    continue;
                // Several materials can share one texture name, and the set makes sure the cache
                // is asked to release it only once.
                if (!released.Contains(container->textureNames[i]))
                    released.Set(container->textureNames[i], true);
                container->textures[i] = nullptr;
            }
        }
        // Pushed in reverse so that children come off the stack in file order.
        for (auto it = frame->children.rbegin(); it != frame->children.rend(); ++it)
            pending.push_back(it->get());
    }
    // Done after the walk, when the containers of this mesh have already let go of these textures.
    for (auto p = released.GetFirst(); p != nullptr; released.GetNext(p))
        textures.Release(released.GetKey(p));
}

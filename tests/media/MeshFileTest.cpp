/*
 * Tests what loading a mesh file builds and how the mesh cache keeps the result. The tests write X
 * text or copy a fixture under an object name, load it through Get or, for the box cases, build a
 * MeshFile directly, and then check frames, animation keys, materials, bones and boxes. The mesh
 * cache and the texture cache are shared state within a test: later counts depend on what earlier
 * loads and releases left there. Failed loads are checked by the exact text of the error, which
 * names the file at fault.
 */
#include "MeshTestFiles.h"
#include "platform/d3dx/Math.h"

#include "platform/d3d/DeviceEnums.h"

#include <cmath>

using namespace mesh_test;

namespace
{
class MeshFileTest : public MeshContent
{
};

// The text stops inside an unnamed frame inside Root; RigText adds the meshes and then closes
// both. Root carries two transforms, a scale by 2 and then the identity, so the result shows which
// one the loader keeps.
const char* kRig = R"(
Frame Root {
  FrameTransformMatrix { 2,0,0,0, 0,2,0,0, 0,0,2,0, 0,0,0,1;; }
  FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1;; }
  Frame Arm {
    FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 3,4,5,1;; }
  }
  Frame {
)";

// The animations are laid out so that a wrong read shows: two blocks of type 2, an unknown type 3
// whose time 99999 would turn up in the lengths, a target that no frame has, and a position key
// that lies beyond the matrix keys.
std::string RigText()
{
    return std::string(kHeader) + kRig + Triangle("Hand") + Triangle("Glove", 5.0f) + R"(  }
}
)" + Triangle("Loose") +
           R"(AnimationSet Wave {
  Animation ArmTrack {
    { Arm }
    AnimationKey { 0; 2; 0; 4; 1.0, 0.1, 0.2, 0.3;;, 1800; 4; 0.5, 0.6, 0.7, 0.8;;; }
    AnimationKey { 2; 1; 10; 3; 1, 2, 3;;; }
    AnimationKey { 2; 2; 20; 3; 1, 2, 3;;, 40; 3; 4, 5, 6;;; }
    AnimationKey { 3; 1; 99999; 3; 0, 0, 0;;; }
  }
  Animation Lost { { Nowhere } AnimationKey { 1; 1; 7200; 3; 1, 1, 1;;; } }
}
AnimationSet Pose {
  Animation { { Root } AnimationKey { 4; 2; 100; 16; 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1;;, 900; 16; 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1;;; }
              AnimationKey { 2; 1; 5000; 3; 0, 0, 0;;; } }
}
)";
}

} // namespace

TEST_F(MeshFileTest, FramesAnimationsAndKeysAsTheFileHoldsThem)
{
    WriteObject("Rig", RigText());
    MeshFile* file = Get("Rig");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->GetName(), "Rig");

    // a frame tree, the top-level mesh in a root frame of its own name
    ASSERT_EQ(file->GetRootFrameCount(), 2);
    MeshFrame* root = file->GetRootFrame(0);
    EXPECT_EQ(root->name, "Root");
    EXPECT_TRUE(root->identity) << "the last transform wins";
    EXPECT_EQ(file->GetRootFrame(1)->name, "Loose");
    EXPECT_EQ(file->FindFrame(String("Loose")), file->GetRootFrame(1));
    ASSERT_EQ(MeshFile::GetChildFrameCount(root), 2);
    MeshFrame* arm = MeshFile::GetChildFrame(root, 0);
    EXPECT_FALSE(arm->identity);
    // Row 3 holds the translation, here 3, 4, 5.
    EXPECT_EQ(arm->transform.m[3][0], 3.0f);
    // an unnamed frame takes its first mesh's name; both meshes are its containers
    MeshFrame* hand = MeshFile::GetChildFrame(root, 1);
    EXPECT_EQ(hand->name, "Hand");
    EXPECT_EQ(hand->containers.size(), 2u);
    EXPECT_EQ(file->FindFrame(String("Hand")), hand);
    // Glove is the second mesh in Hand's frame and gave no frame its name, so a search by frame
    // name misses it.
    EXPECT_EQ(file->FindFrame(String("Glove")), nullptr);
    EXPECT_EQ(file->FindFrame(String("hand")), nullptr) << "names are case-sensitive";

    ASSERT_EQ(file->GetAnimationSetCount(), 2);
    MeshAnimation* wave = file->FindAnimation(String("Wave"));
    ASSERT_EQ(wave, file->GetAnimationSet(0));
    ASSERT_EQ(wave->children.size(), 2u);
    const MeshAnimation& track = *wave->children[0];
    EXPECT_EQ(track.targetFrameName, "Arm");
    EXPECT_EQ(track.targetFrame, arm);
    EXPECT_EQ(wave->children[1]->targetFrame, nullptr) << "a target no frame has stays unlinked";

    // rotations come out x, y, z, w
    ASSERT_EQ(track.rotationKeys.size(), 2u);
    EXPECT_EQ(track.rotationKeys[1].time, 1800u);
    // The file writes w first: 1.0, 0.1, 0.2, 0.3 becomes w 1.0, x 0.1, y 0.2, z 0.3.
    EXPECT_EQ(track.rotationKeys[0].value.x, 0.1f);
    EXPECT_EQ(track.rotationKeys[0].value.z, 0.3f);
    EXPECT_EQ(track.rotationKeys[0].value.w, 1.0f);
    EXPECT_EQ(track.rotationKeys[1].value.w, 0.5f);
    // a second block of one type replaces the first; an unknown type reads nothing
    ASSERT_EQ(track.positionKeys.size(), 2u);
    EXPECT_EQ(track.positionKeys[0].time, 20u);
    EXPECT_EQ(track.positionKeys[1].value.z, 6.0f);
    EXPECT_TRUE(track.scaleKeys.empty());

    // lengths: the greatest last key, over the children; matrix keys win
    EXPECT_EQ(MeshFile::GetAnimationLength(wave), 7200u);
    EXPECT_EQ(MeshFile::GetAnimationLength(wave->children[0].get()), 1800u);
    MeshAnimation* pose = file->FindAnimation(String("Pose"));
    ASSERT_NE(pose, nullptr);
    EXPECT_EQ(pose->children[0]->matrixKeys.size(), 2u);
    // The matrix keys end at 900; the position key at 5000 in the same animation does not lengthen
    // it.
    EXPECT_EQ(MeshFile::GetAnimationLength(pose), 900u);
}

TEST_F(MeshFileTest, MaterialsTakeTheirDiffuseAsAmbientAndTexturesFromTheCache)
{
    WriteTexture("MonsterHide.jpg");
    // Material 0 is declared ahead and referred to by name, while material 1 is written in place,
    // so the list has to accept both forms.
    WriteObject("Coat", std::string(kHeader) + R"(
Material Plain { 0.2; 0.4; 0.6; 0.5;; 3; 0;0;0;; 0;0;0;; }
Mesh Coat { 4; 0;0;0;, 1;0;0;, 1;1;0;, 0;1;0;; 2; 3;0,1,2;, 3;0,2,3;;
  MeshMaterialList { 2; 2; 0, 1;; { Plain }
    Material { 1; 1; 1; 1;; 0; 0;0;0;; 0;0;0;; TextureFilename { "MonsterHide.jpg"; } } } }
)");
    MeshFile* file = Get("Coat");
    ASSERT_NE(file, nullptr);
    const MeshContainer& c = *file->GetRootFrame(0)->containers[0];
    ASSERT_EQ(c.materialCount, 2u);
    // Without skin data there is one combination per material, and a blend count of 1 stands for a
    // single world matrix.
    EXPECT_EQ(c.combinationCount, 2u);
    EXPECT_EQ(c.blendCount, 1);
    EXPECT_EQ(c.skinMesh, nullptr);
    // A material in the file has no ambient colour of its own, so ambient repeats the diffuse 0.2,
    // 0.4, 0.6 together with its alpha 0.5.
    EXPECT_EQ(c.materials[0].ambient.g, 0.4f);
    EXPECT_EQ(c.materials[0].ambient.a, 0.5f);
    EXPECT_EQ(c.materials[0].power, 3.0f);
    EXPECT_EQ(c.textures[0], nullptr);
    ASSERT_NE(c.textures[1], nullptr);
    // The same object and not just the same picture: the mesh shares the cache's entry.
    EXPECT_EQ(c.textures[1], textures->GetTextureByName(String("MonsterHide.jpg")));
}

TEST_F(MeshFileTest, SkinnedMeshesLinkTheirBonesAndBlend)
{
    CopyFixture("Skinned.x", "Skin");
    MeshFile* file = Get("Skin");
    ASSERT_NE(file, nullptr);
    const MeshFrame* root = file->FindFrame(String("Root"));
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->containers.size(), 1u);
    const MeshContainer& c = *root->containers[0];
    ASSERT_NE(c.skinMesh, nullptr);
    ASSERT_EQ(c.boneFrames.size(), 6u);
    for (size_t j = 0; j < 6; ++j)
        EXPECT_EQ(c.boneFrames[j], file->FindFrame(String(("Bone" + std::to_string(j)).c_str()))) << j;
    // The names serve to find the frames; once the bones are linked the list is empty.
    EXPECT_TRUE(c.boneNames.empty());
    EXPECT_EQ(c.boneOffsets[1].m[3][0], -1.0f);
    EXPECT_EQ(c.combinationCount, uint32_t(c.boneCombinations.size()));
    // The fixture has to split into several combinations, or the skinned drawing test, which loops
    // over them, would prove little.
    EXPECT_GT(c.combinationCount, 1u);
    // The mask picks the position type out of the FVF bits. XyzB3 stores three weights per vertex
    // and the fourth is one minus their sum, hence four matrices.
    const uint32_t position = c.mesh->GetFvf() & platform::d3d::Fvf::PositionMask;
    EXPECT_EQ(position, platform::d3d::Fvf::XyzB3);
    EXPECT_EQ(c.blendCount, 4);
}

TEST_F(MeshFileTest, ABoneWithoutAFrameFollowsTheMeshFrame)
{
    WriteObject("Orphan", std::string(kHeader) + R"(
Frame Body { Mesh Strip { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;;
  MeshMaterialList { 1; 1; 0;; Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; } }
  XSkinMeshHeader { 1; 1; 1; }
  SkinWeights { "Missing"; 3; 0, 1, 2; 1, 1, 1; 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1;; } } }
)");
    MeshFile* file = Get("Orphan");
    ASSERT_NE(file, nullptr);
    const MeshContainer& c = *file->GetRootFrame(0)->containers[0];
    ASSERT_EQ(c.boneFrames.size(), 1u);
    // The strip sits in Body, root frame 0, so a bone whose frame is not found moves with the
    // mesh, and its entry is not null.
    EXPECT_EQ(c.boneFrames[0], file->GetRootFrame(0));
}

TEST_F(MeshFileTest, FrameBoxesComeFromTheCompanionOrTheMeshItself)
{
    // Triangle's second argument shifts it in x, where it is one unit wide: TailMesh spans 10 to
    // 11.
    const std::string main = std::string(kHeader) + "Frame Body { " + Triangle("BodyMesh") +
                             " Frame Empty { } Frame Tail { " + Triangle("TailMesh", 10.0f) + " } }";
    WriteObject("Beast", main);
    WriteObject("Self", main);
    // the companion holds a bigger Body and no Tail
    WriteObject("BeastBox",
                std::string(kHeader) + "Frame Body { " + Triangle("A", -4.0f) + Triangle("B", 7.0f) + " }");
    // Malformed because the mesh has one vertex but its face uses indices 0, 1 and 2.
    WriteObject("Broken", "xof 0303txt 0032\nFrame Body { Mesh { 1; 0;0;0;; 1; 3;0,1,2;; } }");

    struct Case
    {
        const char* mesh;
        const char* bounding;
        float bodyLowX, bodyHighX; // NAN: empty
        float tailLowX;
    };
    // Without a companion the boxes stay empty. A frame found in the companion gets one box around
    // all its meshes there: -4 to -3 and 7 to 8 give -4 to 8. Tail is not in BeastBox and falls
    // back to its own mesh at 10. In the Self case Body ends at 1, so a child's mesh is not part
    // of its parent's box.
    const Case cases[] = {
        {"Beast", "", NAN, NAN, NAN},
        {"Self", "Self", 0.0f, 1.0f, 10.0f},
        {"Beast", "BeastBox", -4.0f, 8.0f, 10.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.mesh) + " / " + c.bounding);
        ResourceFile* bounding = nullptr;
        ResourceFile* mainFile = resources->OpenResource(ResObj, c.mesh);
        if (std::string(c.bounding) == "Self")
            bounding = mainFile;
        else if (*c.bounding)
            bounding = resources->OpenResource(ResObj, c.bounding);
        // Built directly and not through the cache, which would hand back the first Beast for the
        // second one and ignore the new companion.
        MeshFile file(&null.G(), null.G().GetDevice(), mainFile, bounding, nullptr, textures.get());
        const MeshFrame* body = file.FindFrame(String("Body"));
        const MeshFrame* empty = file.FindFrame(String("Empty"));
        const MeshFrame* tail = file.FindFrame(String("Tail"));
        ASSERT_TRUE(body && empty && tail);
        // A frame without a mesh has no box, whichever companion is given.
        EXPECT_TRUE(empty->box.IsEmpty());
        // NAN compares equal to nothing, itself included, so the empty case has to be found with
        // isnan.
        if (std::isnan(c.bodyLowX))
        {
            EXPECT_TRUE(body->box.IsEmpty());
            EXPECT_TRUE(tail->box.IsEmpty());
            continue;
        }
        // The box is kept as centre and half extents: -4 to 8 is centre 2 and half extent 6.
        EXPECT_FLOAT_EQ(body->box.centre.x - body->box.halfExtents.x, c.bodyLowX);
        EXPECT_FLOAT_EQ(body->box.centre.x + body->box.halfExtents.x, c.bodyHighX);
        EXPECT_FLOAT_EQ(tail->box.centre.x - tail->box.halfExtents.x, c.tailLowX);
    }

    // a companion that is named but not there is no error; a malformed one is
    MeshFile absent(&null.G(), null.G().GetDevice(), resources->OpenResource(ResObj, "Beast"),
                    resources->OpenResource(ResObj, "NoSuchBox"), nullptr, textures.get());
    EXPECT_TRUE(absent.FindFrame(String("Body"))->box.IsEmpty());
    const std::string text = Raised(
        [&]
        {
            MeshFile broken(&null.G(), null.G().GetDevice(), resources->OpenResource(ResObj, "Self"),
                            resources->OpenResource(ResObj, "Broken"), nullptr, textures.get());
        });
    // The message has its own wording and names the companion's path, not that of the main file.
    EXPECT_EQ(text, std::string("Error: Can't load MeshBoundingBoxes from file: ") + ObjectPath("Broken").c_str());
}

TEST_F(MeshFileTest, MalformedFilesRaiseTheMeshLoadError)
{
    struct Case
    {
        const char* label;
        std::string text;
    };
    // Some of the texts fail on a count: index 9 in a mesh of three vertices, three values where a
    // rotation needs four, three where a transform needs sixteen. The last text contains a zero
    // byte, so its length is passed, 16 header characters + 3 = 19; without it the string would
    // end at the zero.
    const Case cases[] = {
        {"empty", ""},
        {"garbage", "this is not an X file at all"},
        {"truncated", std::string(kHeader) + "Frame A { Mesh { 3; 0;0;0;, 1;0;"},
        {"face index out of range", std::string(kHeader) + "Mesh M { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,9;; }"},
        {"rotation key with three values",
         std::string(kHeader) + Triangle("M") + "AnimationSet S { Animation { AnimationKey { 0; 1; 0; 3; 1,0,0;;; } } }"},
        {"bad transform", std::string(kHeader) + "Frame F { FrameTransformMatrix { 1, 2, 3;; } }"},
        {"a set that refers to itself",
         std::string(kHeader) + Triangle("M") + "AnimationSet Loop { Animation { { Loop } } }"},
        {"binary body cut short", std::string("xof 0303bin 0032\x1f\x00\x01", 19)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        WriteObject("Bad", c.text);
        const std::string text = Raised([&] { Get("Bad"); });
        EXPECT_EQ(text, std::string("Error: Can't load Mesh from file: ") + ObjectPath("Bad").c_str());
        // A failed load leaves no entry behind, so the next case, written under the same name, is
        // read afresh.
        EXPECT_EQ(cache->GetCount(), 0);
    }
    // a missing mesh names the mesh
    EXPECT_EQ(Raised([&] { Get("Nothing"); }), "Error: Can't load Mesh from file: Nothing");
}

TEST_F(MeshFileTest, TheCacheLoadsEachNameOnceAndKeepsNothingWithoutFrames)
{
    WriteObject("Once", std::string(kHeader) + "Frame A { " + Triangle("M") + " }");
    // With Self the mesh is its own companion, hence the filled box here and the equal file
    // pointers further down.
    MeshFile* first = Get("Once", "Self");
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(first->GetRootFrame(0)->box.IsEmpty());
    // the file is not read again, and the later companion names are ignored
    WriteObject("Once", "garbage");
    EXPECT_EQ(Get("Once", "", "Shadow"), first);
    EXPECT_EQ(first->GetBoundingFile(), first->GetMainFile());
    EXPECT_EQ(cache->GetCount(), 1);

    // no root frame: null, and the next call tries again
    WriteObject("Bare", std::string(kHeader) + "Header { 1; 0; 1; }");
    EXPECT_EQ(Get("Bare"), nullptr);
    EXPECT_EQ(cache->GetCount(), 1);
    // The null result was not remembered, so the same name loads now. The mesh stands outside any
    // frame and gets a root frame called Now.
    WriteObject("Bare", std::string(kHeader) + Triangle("Now"));
    MeshFile* bare = Get("Bare");
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->GetRootFrame(0)->name, "Now");

    // Once and Bare were cached, so one entry is left.
    cache->Release(String("Once"), false, textures.get());
    EXPECT_EQ(cache->GetCount(), 1);
    // The garbage written earlier is read at last, which proves that the entry was dropped.
    EXPECT_EQ(Raised([&] { Get("Once"); }),
              std::string("Error: Can't load Mesh from file: ") + ObjectPath("Once").c_str());
}

TEST_F(MeshFileTest, ReleasingWithTexturesUnloadsEachReplaceableTextureOnce)
{
    WriteTexture("MonsterHide.jpg");
    WriteTexture("LevelStone.jpg");
    WriteTexture("Iron.jpg");
    const std::string material = "Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; TextureFilename { \"";
    // Body uses MonsterHide in two subsets, so releasing the mesh meets the same texture twice;
    // Iron and LevelStone are used once each.
    WriteObject("Ogre", std::string(kHeader) + "Frame Body { Mesh { 4; 0;0;0;, 1;0;0;, 1;1;0;, 0;1;0;; 3; " +
                            "3;0,1,2;, 3;0,2,3;, 3;1,2,3;; MeshMaterialList { 3; 3; 0, 1, 2;; " + material +
                            "MonsterHide.jpg\"; } } " + material + "MonsterHide.jpg\"; } } " + material +
                            "Iron.jpg\"; } } } } Frame Base { " + "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; " +
                            "MeshMaterialList { 1; 1; 0;; " + material + "LevelStone.jpg\"; } } } } } }");
    struct Case
    {
        bool releasedFirst; // the texture cache let the skin go before the mesh
    };
    for (const Case c : {Case{false}, Case{true}})
    {
        SCOPED_TRACE(c.releasedFirst);
        MeshFile* file = Get("Ogre");
        ASSERT_NE(file, nullptr);
        const MeshContainer& body = *file->FindFrame(String("Body"))->containers[0];
        ASSERT_EQ(body.textures.size(), 3u);
        EXPECT_EQ(body.textures[0], body.textures[1]);
        // Held so that the cache's entry can be compared by pointer after the mesh has gone.
        auto iron = body.textures[2];
        ASSERT_EQ(textures->GetCount(), 3);
        if (c.releasedFirst)
            textures->Release(String("MonsterHide.jpg"));
        // the name leaves the cache once, whether or not it was still there
        cache->Release(String("Ogre"), true, textures.get());
        EXPECT_EQ(cache->GetCount(), 0);
        // MonsterHide and LevelStone go and Iron stays: 3 - 2 = 1. If the hide was released first,
        // two were left and the mesh takes out just one more.
        EXPECT_EQ(textures->GetCount(), 1);
        // The count is checked before this, since a lookup by name can itself load a texture. The
        // same pointer means that Iron never left the cache.
        EXPECT_EQ(textures->GetTextureByName(String("Iron.jpg")), iron);
        // Empties the texture cache, so that the next turn counts three again.
        textures->Release(String("Iron.jpg"));
    }
}

// Unloading one mesh's replaceable textures leaves a second mesh that shares
// them drawing the textures it loaded.
TEST_F(MeshFileTest, ReleasingWithTexturesLeavesAnotherMeshItsSharedTextures)
{
    WriteTexture("MonsterHide.jpg");
    const std::string mesh = std::string(kHeader) +
                             "Frame Body { Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; MeshMaterialList { 1; 1; "
                             "0;; Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; TextureFilename { \"MonsterHide.jpg\"; "
                             "} } } } }";
    // Both files hold the same text, so the two meshes share the one cached MonsterHide.
    WriteObject("Ogre", mesh);
    WriteObject("Troll", mesh);
    MeshFile* ogre = Get("Ogre");
    MeshFile* troll = Get("Troll");
    ASSERT_NE(ogre, nullptr);
    ASSERT_NE(troll, nullptr);
    // A reference into Troll's container, valid because Troll stays in the mesh cache to the end
    // of the test.
    const MeshContainer& skin = *troll->FindFrame(String("Body"))->containers[0];
    ASSERT_EQ(skin.textures.size(), 1u);
    ASSERT_NE(skin.textures[0], nullptr);
    const std::shared_ptr<platform::d3d::Texture> hide = skin.textures[0]->GetDeviceTexture();
    ASSERT_NE(hide, nullptr);

    cache->Release(String("Ogre"), true, textures.get());
    // The name is gone from the cache although Troll still uses the texture; the mesh's own
    // reference keeps it alive.
    EXPECT_EQ(textures->GetCount(), 0);
    EXPECT_TRUE(skin.textures[0]->IsValid());
    null.G().BeginScene();
    // Leaves this mesh's single subset as the one draw to count.
    null.Log().Clear();
    troll->Draw(platform::MatrixIdentity(), 0, Color(255, 255, 255, 255), nullptr, nullptr, null.Device());
    ASSERT_EQ(null.Device().Draws().size(), 1u);
    EXPECT_EQ(null.Device().Draws()[0].state.textures[0], hide);
    null.G().EndScene();

    // Loaded again, the mesh gets a texture of its own from the cache.
    MeshFile* again = Get("Ogre");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(textures->GetCount(), 1);
    // Troll still holds the old texture, so its address cannot have been reused and a different
    // pointer means a new object.
    EXPECT_NE(again->FindFrame(String("Body"))->containers[0]->textures[0], skin.textures[0]);
}

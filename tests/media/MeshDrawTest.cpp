/*
 * Tests how a loaded mesh reaches the device: by a plain Draw, by the Submit calls at once, and by
 * replay of recorded draw lists. The fixture writes a scene of two nested quads, loads it, begins
 * a device scene and clears the log; the tests then read the logged draws, whose saved state gives
 * world matrix, material and texture. Two routes recur: the frame path, with one world matrix for
 * the whole file, and the node path, where a bound MeshInstance supplies visibility, pass and a
 * world matrix per node. Picking by ray is tested on the same scene.
 */
#include "MeshTestFiles.h"

#include "common/ValueTypes.h"
#include "common/directx/Graphics.h"
#include "common/directx/MeshInstance.h"
#include "common/directx/TexturedQuad.h"
#include "platform/d3dx/Math.h"

#include <functional>

using namespace mesh_test;
namespace d3d = platform::d3d;
using platform::Matrix;

namespace
{
// A null texture leaves the TextureFilename block out, which gives an untextured subset.
std::string Material(float alpha, const char* texture)
{
    std::string m = "Material { 1; 1; 1; " + std::to_string(alpha) + ";; 0; 0;0;0;; 0;0;0;; ";
    if (texture != nullptr)
        m += std::string("TextureFilename { \"") + texture + "\"; } ";
    return m + "} ";
}

// A quad of three subsets: untextured, "MonsterHide.jpg", "Iron.jpg".
std::string Patch(const std::string& name, float z)
{
    const std::string zs = std::to_string(z);
    // The three faces over the four corners use materials 0, 1 and 2, so one patch gives three
    // draws in that order, with alphas 1, 0.25 and 0.5.
    return "Mesh " + name + " { 4; 0;0;" + zs + ";, 1;0;" + zs + ";, 1;1;" + zs + ";, 0;1;" + zs +
           ";; 3; 3;0,1,2;, 3;0,2,3;, 3;1,2,3;; MeshMaterialList { 3; 3; 0, 1, 2;; " + Material(1.0f, nullptr) +
           Material(0.25f, "MonsterHide.jpg") + Material(0.5f, "Iron.jpg") + "} }\n";
}

class MeshDrawTest : public MeshContent
{
  protected:
    void SetUp() override
    {
        MeshContent::SetUp();
        // Moss and Rust belong to no material of the scene; they are there for the substitution
        // tests.
        for (const char* t : {"MonsterHide.jpg", "Iron.jpg", "Moss.jpg", "Rust.jpg"})
            WriteTexture(t);
        // Near sits at z 1 inside Far's subtree; Far's own patch lies at z 5,
        // moved to z 9 by its transform.
        WriteObject("Scene", std::string(kHeader) + "Frame Far { FrameTransformMatrix { 1,0,0,0, 0,1,0,0, "
                                                    "0,0,1,0, 0,0,4,1;; } " +
                                 Patch("FarPatch", 5.0f) + " Frame Near { " + Patch("NearPatch", -3.0f) + " } }\n");
        file = Get("Scene");
        ASSERT_NE(file, nullptr);
        device = &null.Device();
        ASSERT_EQ(device->BeginScene(), d3d::Result::Ok);
        // Whatever loading and BeginScene logged is dropped, so the tests count draws from zero.
        device->Log().Clear();
    }
    void TearDown() override
    {
        // TearDown also runs when an ASSERT in SetUp has failed, and then device may still be
        // null.
        if (device != nullptr)
            device->EndScene();
        MeshContent::TearDown();
    }
    // The scene at x 10 with Near transparent; returns Near.
    MeshNode* BindPlaced(MeshInstance& instance)
    {
        instance.Bind(file);
        instance.SetWorldMatrix(platform::MatrixTranslation(10, 0, 0));
        MeshNode* near = instance.FindNode(String("Near"));
        // The flag moves Near out of pass 0 and into pass 1, while Far stays in pass 0.
        near->SetFlagRecursive(true);
        return near;
    }
    const std::vector<d3d::NullDraw>& Draws() { return device->Log().draws; }
    std::shared_ptr<d3d::Texture> DeviceTexture(const char* name)
    {
        return textures->GetTextureByName(String(name))->GetDeviceTexture();
    }

    MeshFile* file = nullptr;
    d3d::NullDevice* device = nullptr;
};
} // namespace

TEST_F(MeshDrawTest, TheColourFadesTheMaterialsAndOnlyThem)
{
    struct Case
    {
        Color colour;
        float nodeAlpha; // 0: the frame path
        float want[3];   // diffuse alpha of the three subsets
    };
    // Opaque white keeps the file's alphas. The other colours put their own alpha in place of them
    // and do not multiply: at alpha 128 the 0.25 subset becomes 128/255, about 0.5. Opaque red
    // counts as a change too, so all three alphas become 1.
    const Case cases[] = {
        {Color(255, 255, 255, 255), 0.0f, {1.0f, 0.25f, 0.5f}},
        {Color(255, 255, 255, 128), 0.0f, {128 / 255.0f, 128 / 255.0f, 128 / 255.0f}},
        {Color(255, 0, 0, 255), 0.0f, {1.0f, 1.0f, 1.0f}},
        // a node at alpha 0.5 under an opaque object: (255 x 128 + 127) / 255 = 128
        {Color(255, 255, 255, 255), 0.5f, {128 / 255.0f, 128 / 255.0f, 128 / 255.0f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.colour.argb) + " node alpha " + std::to_string(c.nodeAlpha));
        device->Log().Clear();
        MeshInstance instance;
        if (c.nodeAlpha == 0.0f)
            file->Draw(platform::MatrixIdentity(), 0, c.colour, nullptr, nullptr, *device);
        else
        {
            instance.Bind(file);
            instance.FindNode(String("Far"))->alpha.SetConstant(c.nodeAlpha);
            // With Near hidden the logged draws are those of Far, whose alpha was set above.
            instance.FindNode(String("Near"))->SetVisible(false);
            file->Draw(platform::MatrixIdentity(), 0, c.colour, &instance, nullptr, *device);
        }
        // The frame path draws both patches, six subsets, and the loop looks at the first three;
        // the node path draws just three.
        ASSERT_GE(Draws().size(), 3u);
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_FLOAT_EQ(Draws()[size_t(i)].state.material.diffuse.a, c.want[i]) << "subset " << i;
            EXPECT_FLOAT_EQ(Draws()[size_t(i)].state.material.diffuse.r, 1.0f);
        }
    }
}

TEST_F(MeshDrawTest, SubstitutionsReplaceTexturesByNameOrAll)
{
    TextureRef moss = textures->GetTextureByName(String("Moss.jpg"));
    TextureRef rust = textures->GetTextureByName(String("Rust.jpg"));
    MeshFile::Substitutions onlyAll(17), byName(17), none(17);
    onlyAll.Set(String(), moss);
    byName.Set(String("Iron.jpg"), rust);
    byName.Set(String(), moss);
    struct Case
    {
        const char* label;
        const MeshFile::Substitutions* map;
        const char* want[3]; // null: untextured
    };
    // The untextured subset stays untextured under each map, as it has no texture to replace. With
    // byName the entry for Iron.jpg wins, and MonsterHide.jpg, which has no entry of its own,
    // falls back to Moss.
    const Case cases[] = {
        {"none", nullptr, {nullptr, "MonsterHide.jpg", "Iron.jpg"}},
        {"empty map", &none, {nullptr, "MonsterHide.jpg", "Iron.jpg"}},
        {"the empty name only", &onlyAll, {nullptr, "Moss.jpg", "Moss.jpg"}},
        {"by name, else all", &byName, {nullptr, "Moss.jpg", "Rust.jpg"}},
    };
    for (int path = 0; path < 2; ++path)
    {
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(c.label) + (path ? " (nodes)" : " (frames)"));
            device->Log().Clear();
            MeshInstance instance;
            // A null instance takes the frame path. A bound one with no flags set draws both nodes
            // in pass 0, so the two routes give the same six draws.
            if (path)
                instance.Bind(file);
            file->Draw(platform::MatrixIdentity(), 0, Color(255, 255, 255, 255), path ? &instance : nullptr, c.map,
                       *device);
            ASSERT_EQ(Draws().size(), 6u);
            for (size_t i = 0; i < 6; ++i)
            {
                // Two patches of three subsets each: draw 5 is Near's last subset, 5 % 3 = 2.
                const char* want = c.want[i % 3];
                EXPECT_EQ(Draws()[i].state.textures[0], want ? DeviceTexture(want) : nullptr) << "draw " << i;
            }
        }
    }
    // The log keeps the state as it was at each draw, while this reads the device itself. The last
    // draw used Rust.jpg, so an empty stage means that Draw cleared it afterwards.
    EXPECT_EQ(device->State().textures[0], nullptr) << "stage 0 is left empty";
}

TEST_F(MeshDrawTest, NodesDrawByPassVisibilityAndTheirOwnWorld)
{
    MeshInstance instance;
    BindPlaced(instance);
    struct Case
    {
        int pass;
        bool farVisible;
        size_t draws;
        float worldZ; // of the first draw
    };
    const Case cases[] = {
        {0, true, 3, 4.0f},  // Far only
        {1, true, 3, 4.0f},  // Near only, under Far's transform
        {1, false, 0, 0.0f}, // a hidden parent hides the child
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE("pass " + std::to_string(c.pass) + (c.farVisible ? "" : ", Far hidden"));
        device->Log().Clear();
        // Just Far's own flag changes and Near's is left alone, so the zero draws of the last case
        // come from the parent. The instance is shared by the cases, so each one sets the flag
        // anew.
        instance.FindNode(String("Far"))->visible = c.farVisible;
        file->Draw(platform::MatrixIdentity(), c.pass, Color(255, 255, 255, 255), &instance, nullptr, *device);
        ASSERT_EQ(Draws().size(), c.draws);
        if (c.draws == 0)
            continue;
        // Row 3 of the matrix holds the translation: x 10 from the instance's world and z 4 from
        // Far's transform, which Near inherits because it has none of its own.
        EXPECT_FLOAT_EQ(Draws()[0].state.world[0].m[3][0], 10.0f);
        EXPECT_FLOAT_EQ(Draws()[0].state.world[0].m[3][2], c.worldZ);
    }
}

TEST_F(MeshDrawTest, SkinnedMeshesBlendTheirBoneMatricesPerCombination)
{
    CopyFixture("Skinned.x", "Skin");
    MeshFile* skin = Get("Skin");
    ASSERT_NE(skin, nullptr);
    MeshInstance instance;
    instance.Bind(skin);
    // The move of 7 in y makes the bones' world matrices depend on the instance, so the comparison
    // below covers its placement as well.
    instance.SetWorldMatrix(platform::MatrixTranslation(0, 7, 0));
    const MeshContainer& c = *skin->FindFrame(String("Root"))->containers[0];
    device->Log().Clear();
    skin->Draw(platform::MatrixIdentity(), 0, Color(255, 255, 255, 255), &instance, nullptr, *device);
    ASSERT_EQ(Draws().size(), c.combinationCount);
    for (uint32_t k = 0; k < c.combinationCount; ++k)
    {
        SCOPED_TRACE(k);
        const d3d::NullDraw& draw = Draws()[k];
        // The last weight is implied as one minus the others, so n matrices need n - 1 stored
        // weights: with a blendCount of 4 the state is 3.
        EXPECT_EQ(draw.RenderState(d3d::RenderState::VertexBlend), uint32_t(c.blendCount - 1));
        for (int j = 0; j < c.blendCount; ++j)
        {
            const uint32_t bone = c.boneCombinations[k].boneId[j];
            // An unused slot of the combination has no matrix to compare.
            if (bone == platform::d3dx::kNoBone)
                continue;
            // The order matters: the offset first takes a vertex from the mesh into the bone's
            // space, then the bone's world matrix places it. Swapped, the product would be a
            // different matrix.
            const Matrix want = platform::MatrixMultiply(
                c.boneOffsets[bone], instance.FindNodeByFrame(c.boneFrames[bone])->GetWorldMatrix());
            for (int r = 0; r < 4; ++r)
                for (int col = 0; col < 4; ++col)
                    EXPECT_FLOAT_EQ(draw.state.world[size_t(j)].m[r][col], want.m[r][col]);
        }
    }
    // Blending has to be off again after the mesh, or a later unskinned draw would be blended too.
    EXPECT_EQ(device->State().Render(d3d::RenderState::VertexBlend), 0u);
}

TEST_F(MeshDrawTest, RaysHitTheFirstFrameInTreeOrderInFrameSpace)
{
    struct Case
    {
        Vec3 from, to;
        bool hit;
        float distance;
    };
    // Far's patch is at z 9 in file space, Near's (inside Far) at z 1.
    const Case cases[] = {
        // both are hit from below: Far comes first in the tree, though farther
        {Vec3(0.25f, 0.5f, -1.0f), Vec3(0.25f, 0.5f, 20.0f), true, 10.0f},
        // from between the two only Far lies ahead
        {Vec3(0.25f, 0.5f, 3.0f), Vec3(0.25f, 0.5f, 20.0f), true, 6.0f},
        {Vec3(5.0f, 5.0f, -1.0f), Vec3(5.0f, 5.0f, 20.0f), false, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.from.z));
        Ray ray(c.from, c.to);
        // Starts at a value no case expects, so a hit that leaves the distance unwritten cannot
        // pass.
        float distance = -1.0f;
        EXPECT_EQ(file->RayPick(ray, distance), c.hit);
        if (c.hit)
        {
            EXPECT_NEAR(distance, c.distance, 1e-4f);
        }
    }
}

TEST_F(MeshDrawTest, SubmittedMeshesDrawAtOnceWhenNotRecording)
{
    MeshInstance instance;
    MeshNode* near = BindPlaced(instance);
    const Color white(255, 255, 255, 255);
    struct Case
    {
        const char* label;
        std::function<void()> submit;
        size_t draws;
        float worldX; // of the first draw
    };
    // The frame call uses the world it is given, x 100, for both patches. The instance calls take
    // x 10 from the instance and draw one patch per pass. SubmitNode has no pass argument and
    // draws Near although it is flagged.
    const Case cases[] = {
        {"frames with one world", [&] { file->Submit(MakeTranslationMatrix(100, 0, 0), 0, white, nullptr); }, 6,
         100.0f},
        {"instance, opaque pass", [&] { file->SubmitInstance(instance, 0, white, nullptr); }, 3, 10.0f},
        {"instance, transparent pass", [&] { file->SubmitInstance(instance, 1, white, nullptr); }, 3, 10.0f},
        {"one node", [&] { file->SubmitNode(*near, instance, white, nullptr); }, 3, 10.0f},
    };
    // Guards the premise: while recording, the same calls are stored and log no draw until replay.
    ASSERT_FALSE(null.G().IsRecording());
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        device->Log().Clear();
        c.submit();
        ASSERT_EQ(Draws().size(), c.draws);
        EXPECT_FLOAT_EQ(Draws()[0].state.world[0].m[3][0], c.worldX);
    }
}

TEST_F(MeshDrawTest, RecordedMeshesDrawOnReplayAfterTheirItemsBufferDraw)
{
    Graphics& g = null.G();
    MeshInstance instance;
    MeshNode* near = BindPlaced(instance);
    MeshFile::Substitutions all(17);
    all.Set(String(), textures->GetTextureByName(String("Moss.jpg")));
    TexturedQuad quad;
    quad.Create(g, VertexFormat::Table[0], false, false);
    quad.Lock();
    quad.SetCorners(Vec2(0.0f, 0.0f), Vec2(10.0f, 10.0f), 0.5f, 1.0f, true);
    quad.SetDiffuse(16, Color(255, 255, 255));
    quad.Unlock();
    const Color white(255, 255, 255, 255);

    // What is submitted between AddDrawItem and EndDrawItem belongs to that item. The three items
    // share list 0 and the same 0.0f, and the replay is expected in the order they were added.
    g.BeginDrawLists(1);
    g.AddDrawItem(0, 0.0f);
    file->Submit(MakeTranslationMatrix(100, 0, 0), 0, white, nullptr);
    quad.Draw(); // recorded after the mesh, replayed before it
    g.EndDrawItem();
    g.AddDrawItem(0, 0.0f);
    file->SubmitNode(*near, instance, white, &all);
    g.EndDrawItem();
    g.AddDrawItem(0, 0.0f);
    file->SubmitInstance(instance, 0, white, nullptr);
    g.EndDrawItem();
    g.StopRecording();
    EXPECT_TRUE(Draws().empty());

    g.DrawList(0);
    // quad, Far and Near by frames, Near as a node, Far of the instance
    ASSERT_EQ(Draws().size(), 1u + 6u + 3u + 3u);
    EXPECT_EQ(Draws()[0].primitiveCount, 2u);
    // Draw 0 is the quad, so the table starts at draw 1: six draws at the submitted x 100, then
    // Near and Far at the instance's x 10.
    const float wantX[] = {100, 100, 100, 100, 100, 100, 10, 10, 10, 10, 10, 10};
    for (size_t i = 1; i < Draws().size(); ++i)
    {
        SCOPED_TRACE("draw " + std::to_string(i));
        EXPECT_FLOAT_EQ(Draws()[i].state.world[0].m[3][0], wantX[i - 1]);
    }
    // the frame path ignores the frames' own transforms; Far's patch then Near's
    EXPECT_FLOAT_EQ(Draws()[1].Position(0).z, 5.0f);
    EXPECT_FLOAT_EQ(Draws()[4].Position(0).z, -3.0f);
    // the recorded substitutions reach the node's textured subsets
    EXPECT_EQ(Draws()[8].state.textures[0], DeviceTexture("Moss.jpg"));
    g.BeginDrawLists(0);
}

// A mesh holds its textures: released by name from the cache, they still draw
// for it at once, on replay, and through a recorded substitution map.
TEST_F(MeshDrawTest, TexturesReleasedByNameStillDrawForTheMesh)
{
    Graphics& g = null.G();
    // Fetched while the names are still cached, to compare with later. Holding them also keeps
    // their addresses from being reused, so an equal pointer means the same texture.
    const std::shared_ptr<d3d::Texture> hide = DeviceTexture("MonsterHide.jpg");
    const std::shared_ptr<d3d::Texture> iron = DeviceTexture("Iron.jpg");
    const std::shared_ptr<d3d::Texture> moss = DeviceTexture("Moss.jpg");
    MeshInstance instance;
    MeshNode* near = BindPlaced(instance);
    MeshFile::Substitutions all(17);
    all.Set(String(), textures->GetTextureByName(String("Moss.jpg")));
    const Color white(255, 255, 255, 255);

    g.BeginDrawLists(1);
    g.AddDrawItem(0, 0.0f);
    file->Submit(SharedMatrix(), 0, white, nullptr);
    g.EndDrawItem();
    g.AddDrawItem(0, 0.0f);
    file->SubmitNode(*near, instance, white, &all);
    g.EndDrawItem();
    g.StopRecording();
    // The release comes after recording and before any draw, so the direct draw and the replay
    // both have to work from references held outside the cache.
    for (const char* name : {"MonsterHide.jpg", "Iron.jpg", "Moss.jpg"})
        textures->Release(String(name));
    ASSERT_EQ(textures->GetCount(), 0);

    file->Draw(platform::MatrixIdentity(), 0, white, nullptr, nullptr, *device);
    g.DrawList(0);
    // at once and replayed by frames (Far, Near), then Near with the map
    ASSERT_EQ(Draws().size(), 6u + 6u + 3u);
    // Draws 0 to 5 are the direct ones and 6 to 11 the replayed ones, each patch in the order
    // untextured, hide, iron.
    for (size_t i = 0; i < 12; ++i)
    {
        SCOPED_TRACE("draw " + std::to_string(i));
        const std::shared_ptr<d3d::Texture> want[] = {nullptr, hide, iron};
        EXPECT_EQ(Draws()[i].state.textures[0], want[i % 3]);
    }
    // Draw 12 is Near's untextured subset, so the map shows in 13 and 14 alone.
    EXPECT_EQ(Draws()[13].state.textures[0], moss);
    EXPECT_EQ(Draws()[14].state.textures[0], moss);
    g.BeginDrawLists(0);
}

// Level scenery sorted into draw lists by frame name, one-shot mesh effects,
// and the game's item classes made by the factory by name.

#include "game/LevelItem.h"
#include "game/FighterItem.h"
#include "game/GameClasses.h"
#include "game/HeroItem.h"
#include "game/KVParticleItem.h"
#include "tests/world/WorldItemTestUtil.h"
#include "common/directx/Graphics.h"
#include "common/directx/MeshCache.h"
#include "common/directx/MeshNode.h"
#include "world/MeshItem.h"
#include "world/MeshItemDef.h"
#include "world/ObjectItemDef.h"

#include <map>
#include <memory>
#include <string>

namespace
{
using namespace world_test;

// Three top frames: a plain wall, a tree of transparent frames with a
// no-fog pane at its tip, and a no-fog sky holding a plain cloud. "Pop"
// moves the wall over one second.
const char* const kScenery = R"(xof 0303txt 0032
Material White { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; }
Frame Wall {
 FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1;; }
 Mesh WallQuad { 3; 0;0;0;, 0;1;0;, 1;0;0;; 1; 3;0,1,2;; MeshMaterialList { 1; 1; 0;; { White } } }
}
Frame TransparentTree {
 FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,1,1;; }
 Mesh TreeQuad { 3; 0;0;0;, 0;1;0;, 1;0;0;; 1; 3;0,1,2;; MeshMaterialList { 1; 1; 0;; { White } } }
 Frame Leaf {
  FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,1,1;; }
  Mesh LeafQuad { 3; 0;0;0;, 0;1;0;, 1;0;0;; 1; 3;0,1,2;; MeshMaterialList { 1; 1; 0;; { White } } }
  Frame GlassNoFog {
   FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,1,1;; }
   Mesh GlassQuad { 3; 0;0;0;, 0;1;0;, 1;0;0;; 1; 3;0,1,2;; MeshMaterialList { 1; 1; 0;; { White } } }
  }
 }
}
Frame SkyNoFog {
 FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,5,0,1;; }
 Mesh SkyQuad { 3; 0;0;0;, 0;1;0;, 1;0;0;; 1; 3;0,1,2;; MeshMaterialList { 1; 1; 0;; { White } } }
 Frame Cloud {
  FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,1,0,1;; }
  Mesh CloudQuad { 3; 0;0;0;, 0;1;0;, 1;0;0;; 1; 3;0,1,2;; MeshMaterialList { 1; 1; 0;; { White } } }
 }
}
AnimationSet Pop { Animation { { Wall } AnimationKey { 2; 2; 0; 3; 0,0,0;;, 3600; 3; 0,1,0;;; } } }
)";

// Runs real level items on a null graphics device, with a mesh cache that reads scenery files
// written by the tests themselves. Tests make an item through Make, look up its frames through
// Node and count what it draws through Rendered.
class LevelItemTest : public WorldFixture
{
  protected:
    void SetUp() override
    {
        WorldFixture::SetUp();
        // The factory finds classes by registered name, so both registrations must come before the
        // first Make or ItemFactory::Create.
        RegisterWorldItemClasses();
        RegisterGameItemClasses();
        // Built after the base SetUp, which provides the resources and the manager it is given,
        // and handed to the engine before any mesh is resolved.
        meshCache = std::make_unique<MeshCache>(&null.G(), resources.get(), manager.get());
        engine.meshes = meshCache.get();
        engine.graphics = &null.G();
        null.G().BeginScene();
    }
    void TearDown() override
    {
        // The order matters: the recorded draw lists are dropped first, then the items whose
        // visuals use the cached meshes, then the cache, and last the base fixture's world and
        // resources.
        null.G().BeginDrawLists(0);
        world->ClearItems();
        meshCache.reset();
        WorldFixture::TearDown();
    }
    // An object of the scenery mesh (with the mesh definition's block) made
    // by the given class.
    WorldItem* Make(const char* className, const std::string& meshBlock = "{}")
    {
        // The running count keeps file and definition names apart, so a test may call Make more
        // than once: the first call writes Scenery0.x, the second Scenery1.x.
        const std::string name = std::string("Scenery") + std::to_string(count++);
        def_test::WriteText(folder->path / "Objects" / (name + ".x"), kScenery);
        MeshItemDef* mesh = new MeshItemDef();
        mesh->name = name.c_str();
        world->AddDefinition(WorldDefType::Mesh, mesh);
        EXPECT_TRUE(def_test::ReadDef(*mesh, meshBlock));
        // Resolving comes after the block has been read and the definition has its name, and
        // before the object below points at it.
        EXPECT_TRUE(mesh->Resolve(*world));
        ObjectItemDef* object = new ObjectItemDef();
        object->name = (name + "Object").c_str();
        object->className = className;
        ObjectMeshEntry* entry = object->meshes.AddNew();
        entry->meshName = mesh->name;
        entry->health = 100;
        // The entry is linked to the mesh definition by hand, next to its name, because the object
        // definition is never resolved here.
        entry->meshDef = mesh;
        world->AddDefinition(WorldDefType::Object, object);
        return world->CreateItemFromDefinition(object);
    }
    static MeshNode* Node(WorldItem* item, const char* frame)
    {
        // The cast is unchecked, so the item must have a visual and that visual must be a mesh.
        return static_cast<MeshItem*>(item->GetVisual())->FindNode(String(frame));
    }
    // Items in draw lists 0, 3 and 8 after one render of the item.
    std::map<int, int> Rendered(WorldItem* item)
    {
        Graphics& g = null.G();
        // Nine lists give the indices 0 to 8, just enough for the highest one read below.
        g.BeginDrawLists(9);
        item->Render();
        g.StopRecording();
        return {{0, g.GetDrawListAt(0).used}, {3, g.GetDrawListAt(3).used}, {8, g.GetDrawListAt(8).used}};
    }

    std::unique_ptr<MeshCache> meshCache;
    int count = 0;
};

TEST_F(LevelItemTest, FramesAreClassifiedByTheirNamesAndTheirAncestors)
{
    auto* scenery = dynamic_cast<LevelItem*>(Make("LevelItem"));
    ASSERT_NE(scenery, nullptr);
    ASSERT_NE(scenery->GetVisual(), nullptr);
    struct Case
    {
        const char* frame;
        int value;
        bool flagged;
    };
    // A frame's own name wins over what it inherits: GlassNoFog gets 8 although it hangs below a
    // tree of 3. Leaf has a plain name and takes 3 from its parent. Cloud, plain below a no-fog
    // sky, gets 3 and not 8: it inherits being drawn late, but not the missing fog.
    const Case cases[] = {
        {"Wall", 0, false},           {"TransparentTree", 3, true}, {"Leaf", 3, true},
        {"GlassNoFog", 8, true},      {"SkyNoFog", 8, true},        {"Cloud", 3, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.frame);
        MeshNode* node = Node(scenery, c.frame);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(scenery->GetNodeValue(node), c.value);
        EXPECT_EQ(node->transparent, c.flagged);
        // Each node belongs to exactly one of the two passes, and -1 means it has no list in the
        // pass asked for. Wall gives 0 then -1, Leaf gives -1 then 3.
        EXPECT_EQ(scenery->GetPassList(node, 0), c.flagged ? -1 : 0);
        EXPECT_EQ(scenery->GetPassList(node, 1), c.flagged ? c.value : -1);
    }
}

TEST_F(LevelItemTest, RenderFillsTheListsOfItsNodesAndSkipsHiddenSubtrees)
{
    WorldItem* scenery = Make("LevelItem");
    ASSERT_NE(scenery, nullptr);
    // Six quads in all: Wall in list 0; TransparentTree, Leaf and Cloud in list 3; GlassNoFog and
    // SkyNoFog in list 8.
    EXPECT_EQ(Rendered(scenery), (std::map<int, int>{{0, 1}, {3, 3}, {8, 2}}));
    // A hidden leaf hides the no-fog pane below it.
    Node(scenery, "Leaf")->visible = false;
    // List 3 loses the leaf's own quad and list 8 the pane's, while the tree above the leaf is
    // still drawn.
    EXPECT_EQ(Rendered(scenery), (std::map<int, int>{{0, 1}, {3, 2}, {8, 1}}));
    // The leaf is still hidden, so only list 0 changes this time.
    Node(scenery, "Wall")->visible = false;
    EXPECT_EQ(Rendered(scenery), (std::map<int, int>{{0, 0}, {3, 2}, {8, 1}}));
}

TEST_F(LevelItemTest, SceneryWithoutAVisualIsRemoved)
{
    // Made straight by the factory, without a definition, the item has no visual. Rendering must
    // cope with that, and the true result of Update asks for removal.
    WorldItem* scenery = ItemFactory::Create(String("LevelItem"));
    ASSERT_NE(scenery, nullptr);
    scenery->Render();
    EXPECT_TRUE(scenery->Update(0.1f));
    // The item was never handed to the world, so the test deletes it.
    delete scenery;
}

// The effect plays its first animation and goes in the first update at or
// after that animation's end.
TEST_F(LevelItemTest, AOneShotEffectPlaysItsFirstAnimationThenRemovesItself)
{
    WorldItem* effect = Make("KVParticleItem", "{ Animations { Pop { } } }");
    ASSERT_NE(dynamic_cast<KVParticleItem*>(effect), nullptr);
    auto* mesh = static_cast<MeshItem*>(effect->GetVisual());
    ASSERT_NE(mesh->GetCurrentAnimation(), nullptr);
    EXPECT_FLOAT_EQ(mesh->GetAnimationLength(), 1.0f);
    EXPECT_FALSE(effect->Update(0.0f));
    EXPECT_FALSE(effect->Update(0.6f));
    EXPECT_FLOAT_EQ(mesh->GetAnimationTime(), 0.6f);
    // No time passing never ends it.
    EXPECT_FALSE(effect->Update(0.0f));
    // 0.6 + 0.4 reaches the length of 1.0, so this update reports the end. It does so without
    // advancing the mesh, which is why the time below is still 0.6.
    EXPECT_TRUE(effect->Update(0.4f));
    EXPECT_FLOAT_EQ(mesh->GetAnimationTime(), 0.6f);
}

TEST_F(LevelItemTest, AnEffectWithoutAVisualIsRemovedAtOnce)
{
    WorldItem* effect = ItemFactory::Create(String("KVParticleItem"));
    ASSERT_NE(effect, nullptr);
    // Even a step of zero seconds ends it, unlike an effect with an animation to play.
    EXPECT_TRUE(effect->Update(0.0f));
    delete effect;
}

TEST_F(LevelItemTest, TheFactoryMakesEveryGameClassByName)
{
    struct Case
    {
        const char* name;
        bool (*is)(WorldItem*);
    };
    // A hero also passes the cast to FighterItem, so the first case must rule out HeroItem to
    // prove that the plain class was made.
    const Case cases[] = {
        {"FighterItem",
         [](WorldItem* item)
         { return dynamic_cast<FighterItem*>(item) != nullptr && dynamic_cast<HeroItem*>(item) == nullptr; }},
        {"HeroItem", [](WorldItem* item) { return dynamic_cast<HeroItem*>(item) != nullptr; }},
        {"LevelItem", [](WorldItem* item) { return dynamic_cast<LevelItem*>(item) != nullptr; }},
        {"KVParticleItem", [](WorldItem* item) { return dynamic_cast<KVParticleItem*>(item) != nullptr; }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        WorldItem* item = ItemFactory::Create(String(c.name));
        ASSERT_NE(item, nullptr);
        EXPECT_TRUE(c.is(item));
        delete item;
    }
    // An unregistered name yields null rather than some default class.
    EXPECT_EQ(ItemFactory::Create(String("SceneryItem")), nullptr);
}

} // namespace

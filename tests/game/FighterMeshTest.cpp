// A fighter on a real mesh visual (null device): the mesh-backed body plays
// the definition's animations, walks its chain, reads its hit times and
// flags the shadow frame for the blended pass.

#include "../world/WorldItemTestUtil.h"
#include "FighterTestUtil.h"
#include "common/directx/Graphics.h"
#include "common/directx/MeshCache.h"
#include "common/directx/MeshNode.h"
#include "game/GameClasses.h"
#include "world/MeshItem.h"
#include "world/MeshItemDef.h"
#include "world/ObjectItemDef.h"

namespace
{
using namespace world_test;

// A body quad, a shadow frame at x 2 and a right hand; "Stand" lasts one
// second, "AttackHit" half of one.
const char* const kFighterMesh = R"(xof 0303txt 0032
Material White { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; }
Frame Rig {
 FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1;; }
 Frame Body {
  FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1;; }
  Mesh BodyQuad { 4; -0.5;0;0;, -0.5;1;0;, 0.5;1;0;, 0.5;0;0;; 2; 3;0,1,2;, 3;0,2,3;;
   MeshMaterialList { 1; 2; 0,0;; { White } } }
 }
 Frame Shadow {
  FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 2,0,0,1;; }
  Mesh ShadowQuad { 3; 0;0;0;, 0;0.2;0;, 0.2;0;0;; 1; 3;0,1,2;; MeshMaterialList { 1; 1; 0;; { White } } }
 }
 Frame RightHand {
  FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,1,0,1;; }
 }
}
AnimationSet Stand { Animation { { Body } AnimationKey { 2; 2; 0; 3; 0,0,0;;, 3600; 3; 0,0,0;;; } } }
AnimationSet AttackHit { Animation { { Body } AnimationKey { 2; 2; 0; 3; 0,0,0;;, 1800; 3; 0,0,0;;; } } }
)";

// Builds a real MeshItem from kFighterMesh on the null device, with one FighterItem ready and
// object definitions for the hero and its mirror twin. The definitions are made with new and
// handed to the world; the fixture never deletes them itself.
class FighterMeshTest : public WorldFixture
{
  protected:
    void SetUp() override
    {
        WorldFixture::SetUp();
        RegisterWorldItemClasses();
        meshCache = std::make_unique<MeshCache>(&null.G(), resources.get(), manager.get());
        engine.meshes = meshCache.get();
        engine.graphics = &null.G();
        // The file has to exist before Resolve, which needs the mesh under the definition's name,
        // Brute.
        def_test::WriteText(folder->path / "Objects" / "Brute.x", kFighterMesh);
        mesh = new MeshItemDef();
        mesh->name = "Brute";
        world->AddDefinition(WorldDefType::Mesh, mesh);
        ASSERT_TRUE(def_test::ReadDef(*mesh, "{ Animations { Stand { NextAnimations { AttackHit , Stand } } "
                                             "AttackHit { NextAnimations { Stand } "
                                             "UserProps { HitTime = 0.25 , AttackParticle = Slash } } } }"));
        ASSERT_TRUE(mesh->Resolve(*world));
        // Objects name their class as text, so the game's classes must be registered before the
        // first item is created from one.
        RegisterGameItemClasses();
        ObjectItemDef* object = Object("Brute", "FighterItem");
        Object("Hero", "HeroItem");
        Object("MonsterHero", "HeroItem");
        fighter = dynamic_cast<FighterItem*>(world->CreateItemFromDefinition(object));
        ASSERT_NE(fighter, nullptr);
        visual = dynamic_cast<MeshItem*>(fighter->GetVisual());
        // A fatal failure in SetUp keeps the test body from running, so the tests may use fighter
        // and visual without checking them again.
        ASSERT_NE(visual, nullptr);
        ASSERT_NE(visual->GetMeshFile(), nullptr);
    }
    // An object of the class on the test mesh.
    ObjectItemDef* Object(const char* name, const char* className)
    {
        ObjectItemDef* object = new ObjectItemDef();
        object->name = name;
        object->className = className;
        ObjectMeshEntry* entry = object->meshes.AddNew();
        entry->meshName = mesh->name;
        entry->health = 100;
        // Set by hand beside the name, because Resolve is not called for the object here.
        entry->meshDef = mesh;
        world->AddDefinition(WorldDefType::Object, object);
        return object;
    }
    // A hero of the object definition, on tables read from the text, with
    // its 14 skin textures written.
    HeroItem* MakeHero(const char* name, const char* tablesText)
    {
        // The tables must be loaded and given to the host before the item is created: the hero
        // hides its frames and puts on its default items while it is being made. A failed creation
        // comes back as null, which the callers check.
        fighter_test::LoadTables(tables, tablesText);
        host.tables = &tables;
        std::filesystem::create_directories(folder->path / "Textures");
        for (int i = 0; i < HeroItem::kBodyPartCount; ++i)
            def_test::WriteArgbDds(folder->path, HeroItem::GetBodyPart(i), 1, 1, {200, 150, 120, 255});
        return dynamic_cast<HeroItem*>(
            world->CreateItemFromDefinition(world->FindDefinition(WorldDefType::Object, String(name))));
    }
    void TearDown() override
    {
        // The items go first, since their visuals draw meshes of the cache; then the cache, before
        // the base class takes down the device and the managers it was built on.
        world->ClearItems();
        meshCache.reset();
        WorldFixture::TearDown();
    }

    fighter_test::FakeHost host;
    fighter_test::HostScope scope{&host};
    std::unique_ptr<MeshCache> meshCache;
    MeshItemDef* mesh = nullptr;
    MeshItem* visual = nullptr;
    FighterItem* fighter = nullptr;
    GameTables tables;
};

// Follows one attack through the real body. Its time runs 0.1, 0.3, 0.6: the second step passes
// the HitTime of 0.25 and the third the attack's length of 0.5, which leads back to Stand.
TEST_F(FighterMeshTest, TheMeshBodyWalksTheDefinitionsChain)
{
    ASSERT_NE(fighter->GetBody(), nullptr);
    EXPECT_EQ(fighter->GetBody()->GetMeshItem(), visual);
    EXPECT_EQ(fighter->GetAnimationName(), "Stand");
    EXPECT_TRUE(fighter->IsStanding());
    EXPECT_NEAR(fighter->GetBody()->GetAnimationLength(), 1.0f, 1e-4f);

    host.queue = {{3, 5}};
    fighter->SetDisplayName(WString(u"Brute"));
    fighter->Update(0.1f); // a queued attack switches from Stand at once
    EXPECT_EQ(fighter->GetAnimationName(), "AttackHit");
    EXPECT_TRUE(fighter->IsAttacking());
    EXPECT_FLOAT_EQ(fighter->GetHitTime(), 0.25f);
    EXPECT_EQ(fighter->GetHitLength(), 3);
    // The effect's name comes from AttackParticle in the definition's user properties, and it
    // appears once, on the switch.
    EXPECT_EQ(host.Count("Slash"), 1);
    fighter->Update(0.2f);
    EXPECT_EQ(host.hits.size(), 1u);
    fighter->Update(0.3f); // past the end: back to Stand
    EXPECT_EQ(fighter->GetAnimationName(), "Stand");
}

TEST_F(FighterMeshTest, TheShadowFrameIsDrawnBlendedAndGivesTheShadowPosition)
{
    // Only the frame called Shadow gets the flag, although both frames use the same material, so
    // the name decides and not the material.
    MeshNode* shadow = visual->FindNode(String("Shadow"));
    ASSERT_NE(shadow, nullptr);
    EXPECT_TRUE(shadow->transparent);
    EXPECT_FALSE(visual->FindNode(String("Body"))->transparent);
    const Vec3 at = fighter->GetShadowPosition();
    // The 2 is the x translation in the last row of the Shadow frame's matrix.
    EXPECT_NEAR(at.x, 2.0f, 1e-4f);
}

TEST_F(FighterMeshTest, AHeroMadeByTheWorldHidesItsFramesWearsItsDefaultsAndGetsItsInventory)
{
    // The hidden frame is given as Shad, just the beginning of Shadow, so the match works on a
    // part of the name; Body does not contain it and stays visible.
    HeroItem* hero = MakeHero("Hero", "{ HeroHiddenFrame1 = Shad HeroDefaultWeapon = HeroAccessory5\n"
                                      "HeroAccessory5Type = Weapon HeroAccessory5PlusAttack = 7 }");
    ASSERT_NE(hero, nullptr);
    ASSERT_NE(hero->GetBody(), nullptr);
    MeshItem* heroVisual = hero->GetBody()->GetMeshItem();
    ASSERT_NE(heroVisual, nullptr);
    EXPECT_FALSE(heroVisual->FindNode(String("Shadow"))->visible);
    EXPECT_TRUE(heroVisual->FindNode(String("Body"))->visible);
    EXPECT_NE(heroVisual->GetTextureOverrides().Find(String("HeroHead")), nullptr); // skin 1 laid on
    EXPECT_NE(hero->GetInventory(), nullptr);
    EXPECT_EQ(hero->GetEquipmentString(), "5");
    // 105 is the hero's own attack and 7 the weapon's HeroAccessory5PlusAttack, so the default
    // weapon already counts in the stats after creation.
    EXPECT_EQ(hero->GetAttack(), 105 + 7);
    EXPECT_TRUE(hero->IsHero());
}

// The hero's items with meshes of their own are drawn at their frames; the
// mirror twin's weapon goes to the list drawn with the other culling.
TEST_F(FighterMeshTest, ItemMeshesDrawAtTheirFramesAndTheTwinsInTheMirroredList)
{
    Graphics& g = null.G();
    g.BeginScene();
    for (const char* name : {"Hero", "MonsterHero"})
    {
        HeroItem* hero = MakeHero(name, "{ HeroDefaultWeapon = HeroAccessory5 HeroAccessory5Type = Weapon\n"
                                        "HeroAccessory5Mesh = Brute HeroAccessory5Frame = RightHand }");
        ASSERT_NE(hero, nullptr);
        ASSERT_EQ(hero->GetEquipmentString(), "5");
        const int list = hero->GetBody()->GetMeshItem()->GetFirstDrawList();
        // Eight lists have the indexes 0 to 7, and the mirrored weapon is expected in the last.
        // The lists are looked at only after StopRecording.
        g.BeginDrawLists(8);
        hero->Render();
        g.StopRecording();
        const bool mirrored = std::string(name) == "MonsterHero";
        EXPECT_EQ(g.GetDrawListAt(7).used > 0, mirrored) << name;
        EXPECT_EQ(g.GetDrawListAt(list).used > 0, true) << name; // the body itself
        // The next round makes another hero in the same world, so this one has to leave first.
        world->RemoveItem(hero);
    }
    g.BeginDrawLists(0);
}

TEST_F(FighterMeshTest, AHairMeshIsNotDrawnUnderAHelmetWithoutHair)
{
    // The hair is worn from the start through HeroDefaultHair. The helmet is only described in the
    // tables and goes on later, so the first count includes the hair.
    HeroItem* hero = MakeHero("Hero", "{ HeroDefaultHair = HeroAccessory1 HeroAccessory1Type = Hair\n"
                                      "HeroAccessory1Mesh = Brute HeroAccessory1Frame = RightHand\n"
                                      "HeroAccessory2Type = Helmet HeroAccessory2NoHair = true }");
    ASSERT_NE(hero, nullptr);
    const int list = hero->GetBody()->GetMeshItem()->GetFirstDrawList();
    Graphics& g = null.G();
    g.BeginScene();
    // Starts the lists anew for each drawing, so the amounts of two calls can be compared. Body
    // and hair share the list, which is why the helmet makes it smaller and not empty.
    auto drawn = [&]
    {
        g.BeginDrawLists(8);
        hero->Render();
        g.StopRecording();
        return g.GetDrawListAt(list).used;
    };
    const auto withHair = drawn();
    hero->Equip(tables.FindAccessoryById(2), true);
    const auto underHelmet = drawn();
    EXPECT_LT(underHelmet, withHair);
    // Taking the helmet off must bring back exactly the first amount, which shows that the hair
    // was hidden under it and not removed.
    hero->UnequipSlot(kSlotHelmet, false, false);
    hero->RecomputeStats();
    EXPECT_EQ(drawn(), withHair);
    g.BeginDrawLists(0);
}

} // namespace

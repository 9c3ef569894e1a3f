// Object items and their damage stages, and the item factory.

#include "world/ObjectItem.h"
#include "WorldItemTestUtil.h"
#include "world/ObjectItemDef.h"

namespace
{
using namespace world_test;

// A creator that yields null, for a class that is registered but cannot supply an item.
WorldItem* NoItem()
{
    return nullptr;
}

class ObjectItemTest : public WorldFixture
{
  protected:
    void SetUp() override
    {
        WorldFixture::SetUp();
        // The owned mesh items are probes, so stage changes can be seen.
        ItemFactory::Register(String("MeshItem"), &ProbeItem::Create);
        // The order fixes the stage numbers: Whole is 0, Cracked 1 and Broken 2.
        for (const char* name : {"Whole", "Cracked", "Broken"})
            meshes.push_back(Define(WorldDefType::Mesh, name, "WorldItem"));
    }
    // Registrations are static and outlive the fixture, so without the second step later tests
    // would still get probes for "MeshItem".
    void TearDown() override
    {
        world->ClearItems();
        // The world's own classes back, the mesh item among them.
        RegisterWorldItemClasses();
        WorldFixture::TearDown();
    }
    // An object with one stage per health value, on the meshes in order.
    ObjectItemDef* Object(const char* name, std::initializer_list<int> healths)
    {
        ObjectItemDef* object = new ObjectItemDef();
        object->name = name;
        // Healths pair with meshes by position, so a call may pass at most three values. They are
        // given from highest to lowest, as the stages are walked in that order.
        size_t i = 0;
        for (int health : healths)
        {
            ObjectMeshEntry* entry = object->meshes.AddNew();
            entry->meshName = meshes[i]->name;
            entry->health = health;
            // The cast keeps the address, and Stage() later finds the mesh by comparing that
            // address.
            entry->meshDef = reinterpret_cast<MeshItemDef*>(meshes[i]);
            ++i;
        }
        world->AddDefinition(WorldDefType::Object, object);
        return object;
    }
    ObjectItem* Create(ObjectItemDef* object)
    {
        // The definition keeps its default className, "ObjectItem", which is what makes the cast
        // succeed. A failure is only recorded here, since a fatal assertion needs a void function;
        // callers must check for null before using the result.
        ObjectItem* item = dynamic_cast<ObjectItem*>(world->CreateItemFromDefinition(object));
        EXPECT_NE(item, nullptr);
        return item;
    }
    // Which mesh the object shows: its index in `meshes`, -1 for none.
    int Stage(const ObjectItem& item) const
    {
        if (item.GetVisual() == nullptr)
            return -1;
        for (size_t i = 0; i < meshes.size(); ++i)
            if (item.GetVisual()->GetDefinition() == meshes[i])
                return int(i);
        // A visual with a foreign definition gets its own value, so it can't pass for a missing
        // one.
        return -2;
    }
    // Only for objects whose mesh item is a ProbeItem; the result of the cast is dereferenced
    // unchecked.
    static ProbeItem& Mesh(const ObjectItem& item) { return *dynamic_cast<ProbeItem*>(item.GetMeshItem()); }

    std::vector<WorldItemDef*> meshes;
};

TEST_F(ObjectItemTest, DamageWalksThroughTheStages)
{
    ObjectItem* item = Create(Object("Barrel", {100, 50, 0}));
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->IsDamageable());
    EXPECT_EQ(item->GetHealth(), 100);
    EXPECT_EQ(Stage(*item), 0);
    EXPECT_EQ(item->GetVisual(), item->GetMeshItem());
    EXPECT_TRUE(Mesh(*item).attachedAsVisual);

    struct Step
    {
        int damage;
        int health;
        int stage;
        bool switches;
    };
    // The rows build on each other, as one item takes all the damage. 100 - 30 = 70 keeps stage 0,
    // and 70 - 20 = 50 switches because reaching a stage's health is enough. The last row hits an
    // object already at 0: health stays there and nothing switches.
    const Step steps[] = {
        {30, 70, 0, false}, {20, 50, 1, true}, {10, 40, 1, false}, {40, 0, 2, true}, {10, 0, 2, false},
    };
    for (const Step& s : steps)
    {
        // Both counters are running totals, so each step compares the change since just before the
        // damage.
        const int attaches = Mesh(*item).created;
        const size_t updates = Mesh(*item).updates.size();
        // The result is false even for the step that brings health down to 0.
        EXPECT_FALSE(item->ApplyDamage(s.damage));
        EXPECT_EQ(item->GetHealth(), s.health) << s.damage;
        EXPECT_EQ(Stage(*item), s.stage) << s.health;
        EXPECT_EQ(Mesh(*item).created - attaches, s.switches ? 1 : 0) << s.health;
        // A new stage gets its first update at once.
        EXPECT_EQ(Mesh(*item).updates.size() - updates, s.switches ? 1u : 0u) << s.health;
        // The mesh item is told the full damage, even when the object has no health left to lose.
        EXPECT_EQ(Mesh(*item).damageTaken.back(), s.damage);
    }
}

TEST_F(ObjectItemTest, ASwitchHappensOnlyWhenTheStageDrops)
{
    ObjectItem* item = Create(Object("Crate", {100, 50}));
    ASSERT_NE(item, nullptr);
    item->SetHealth(60);
    EXPECT_EQ(item->GetHealth(), 60);
    EXPECT_EQ(Stage(*item), 0);
    // 60 - 30 = 30 falls below the second stage's 50, so the mesh changes. The next hit leaves 20,
    // but there is no lower stage, so the mesh must not be attached again.
    item->ApplyDamage(30);
    EXPECT_EQ(Stage(*item), 1);
    const int attaches = Mesh(*item).created;
    item->ApplyDamage(10);
    EXPECT_EQ(item->GetHealth(), 20);
    EXPECT_EQ(Stage(*item), 1);
    EXPECT_EQ(Mesh(*item).created, attaches);
}

TEST_F(ObjectItemTest, ASingleStageIsNotDamageable)
{
    ObjectItem* item = Create(Object("Rock", {80}));
    ASSERT_NE(item, nullptr);
    EXPECT_FALSE(item->IsDamageable());
    // Starting health comes from the first stage, not from a fixed 100.
    EXPECT_EQ(item->GetHealth(), 80);
    const int attaches = Mesh(*item).created;
    // Not being damageable does not stop the subtraction: 80 - 30 = 50, and the 500 that follows
    // is cut off at 0.
    EXPECT_FALSE(item->ApplyDamage(30));
    EXPECT_EQ(item->GetHealth(), 50);
    EXPECT_FALSE(item->ApplyDamage(500));
    EXPECT_EQ(item->GetHealth(), 0);
    EXPECT_EQ(Stage(*item), 0);
    EXPECT_EQ(Mesh(*item).created, attaches);
}

TEST_F(ObjectItemTest, TheMeshItemSetsTheFlagsAndLivesAsLongAsTheObject)
{
    ProbeItem::RenderFromStart() = true;
    ObjectItem* item = Create(Object("Lamp", {100}));
    // The flag is shared by all probes, so it is reset before the ASSERT, which would leave the
    // test early on failure.
    ProbeItem::RenderFromStart() = false;
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->IsRendering());
    // The object takes over the rendering flag of its mesh item and stands in the list itself; the
    // mesh item does not enter the world.
    EXPECT_EQ(List(4), std::vector<WorldItem*>{item});
    EXPECT_FALSE(Mesh(*item).IsInWorld());

    const int alive = ProbeItem::Alive();
    // Taken before the definition is cleared and valid only until RemoveItem, which destroys the
    // mesh item together with its object. Clearing alone detaches the mesh but keeps it alive.
    ProbeItem& mesh = Mesh(*item);
    item->ClearDefinition();
    EXPECT_EQ(item->GetVisual(), nullptr);
    EXPECT_FALSE(mesh.IsDefinitionSet());
    EXPECT_EQ(ProbeItem::Alive(), alive);
    world->RemoveItem(item);
    EXPECT_EQ(ProbeItem::Alive(), alive - 1);
    ExpectListsConsistent();
}

TEST_F(ObjectItemTest, WithoutAMeshItemClassAPlainItemStandsIn)
{
    // Replaces the probe from SetUp. Mesh() can't be used in this test, so the stage is read
    // through the visual: 100 - 60 = 40 is below 50 and gives stage 1.
    ItemFactory::Register(String("MeshItem"), &NoItem);
    ObjectItem* item = Create(Object("Post", {100, 50}));
    ASSERT_NE(item, nullptr);
    ASSERT_NE(item->GetMeshItem(), nullptr);
    EXPECT_EQ(dynamic_cast<ProbeItem*>(item->GetMeshItem()), nullptr);
    EXPECT_EQ(Stage(*item), 0);
    item->ApplyDamage(60);
    EXPECT_EQ(Stage(*item), 1);
}

TEST_F(ObjectItemTest, AnObjectWithoutStagesShowsNothing)
{
    // The definition is added without Resolve, so no stage named after the object is filled in and
    // the list stays empty.
    ObjectItemDef* bare = Object("Bare", {});
    WorldItem* item = world->CreateItemFromDefinition(bare);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->GetVisual(), nullptr);
    EXPECT_FALSE(item->IsDamageable());
    EXPECT_FALSE(item->ApplyDamage(10));
}

// ---- the factory

WorldItem* MakeProbe()
{
    return new ProbeItem();
}

// Adds nothing but a distinct type, by which the tests recognise which creator ran.
class Marked : public WorldItem
{
};

WorldItem* MakeMarked()
{
    return new Marked();
}

TEST(ItemFactory, MakesTheWorldClassesByName)
{
    std::unique_ptr<WorldItem> plain(CreateItemByClassName(String("WorldItem")));
    ASSERT_NE(plain, nullptr);
    // Compares the exact dynamic type; a cast to WorldItem would accept derived classes too.
    EXPECT_EQ(typeid(*plain), typeid(WorldItem));
    std::unique_ptr<WorldItem> object(ItemFactory::Create(String("ObjectItem")));
    EXPECT_NE(dynamic_cast<ObjectItem*>(object.get()), nullptr);
    // Names are case-sensitive; unknown names give nothing.
    EXPECT_EQ(ItemFactory::Create(String("objectitem")), nullptr);
    EXPECT_EQ(ItemFactory::Create(String("NeverRegistered")), nullptr);
    EXPECT_EQ(ItemFactory::Create(String("")), nullptr);
    // The base definitions name no class.
    EXPECT_EQ(ItemFactory::Create(String("WolrldItem")), nullptr);
}

TEST(ItemFactory, TheLaterRegistrationWins)
{
    ItemFactory::Register(String("Twice"), &MakeProbe);
    ItemFactory::Register(String("Twice"), &MakeMarked);
    std::unique_ptr<WorldItem> item(ItemFactory::Create(String("Twice")));
    EXPECT_NE(dynamic_cast<Marked*>(item.get()), nullptr);

    // Also over the world's own classes, until they register again.
    ItemFactory::Register(String("WorldItem"), &MakeMarked);
    std::unique_ptr<WorldItem> replaced(ItemFactory::Create(String("WorldItem")));
    EXPECT_NE(dynamic_cast<Marked*>(replaced.get()), nullptr);
    // Also the cleanup: without it, later tests would receive Marked items for "WorldItem".
    RegisterWorldItemClasses();
    std::unique_ptr<WorldItem> restored(ItemFactory::Create(String("WorldItem")));
    EXPECT_EQ(typeid(*restored), typeid(WorldItem));

    // A creator that gives nothing gives nothing.
    ItemFactory::Register(String("Twice"), &NoItem);
    // The null is passed on as it is, with no return to the creators registered earlier under this
    // name.
    EXPECT_EQ(ItemFactory::Create(String("Twice")), nullptr);
}

} // namespace

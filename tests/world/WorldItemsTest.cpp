// The World's live items: creation and handles, the six lists, the update,
// collision and tick passes, dispatch, particle recording, the map's
// "Objects" section and picking.

#include "WorldItemTestUtil.h"
#include "tests/common/MemoryStream.h"
#include "world/EmitterDef.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

namespace
{
using namespace world_test;

// The tests build items with the fixture's helpers, drive the World by hand and then read its
// lists, its handles and what the probe items wrote down about their own calls. Lists are named by
// number: 0 holds the registered items, 1 the colliding ones, 2 the updating ones, 4 the rendering
// ones and 5 the shadow casters. Some switches of ProbeItem are static and so reach every item
// made while they are on, which is why a test sets one just before a creation and puts it back
// straight after. Handles count up from 0 in a new or cleared world, and several expectations rest
// on that.
class WorldItemsTest : public WorldFixture
{
  protected:
    void SetUp() override
    {
        // This override replaces the fixture's own set-up, so the base version is called by hand,
        // and before Define is used.
        WorldFixture::SetUp();
        plain = Define(WorldDefType::Mesh, "Crate");
        particle = Define(WorldDefType::Particle, "Spark");
    }

    // Saves the world's items into text.
    std::string Save(bool expectOk = true)
    {
        MemoryStream out({}, true, true, false);
        out.OpenWrite();
        // A plain expectation rather than an assertion, so that a save that fails still closes its
        // stream and returns the text written so far.
        EXPECT_EQ(world->SaveItems(out), expectOk);
        EXPECT_TRUE(out.Close());
        return out.Data();
    }
    // Returns the load's own result unchecked, because some tests feed it text that has to fail.
    bool Load(const std::string& text)
    {
        MemoryStream in(text);
        return world->LoadItems(in);
    }

    // The mesh definition "Crate". The map texts refer to it by that name and by type number 1.
    WorldItemDef* plain = nullptr;
    // The particle definition, needed where particles are treated apart: recording, and maps that
    // leave them out.
    WorldItemDef* particle = nullptr;
};

TEST_F(WorldItemsTest, ListsRunNewestFirstAndFollowTheFlags)
{
    ProbeItem* a = Probe(plain);
    // On for b alone. Left on, c would join the rendering list too and the expectation for list 4
    // would fail.
    ProbeItem::RenderFromStart() = true;
    ProbeItem* b = Probe(plain);
    ProbeItem::RenderFromStart() = false;
    ProbeItem* c = Probe(plain);

    EXPECT_EQ(List(0), (std::vector<WorldItem*>{c, b, a}));
    EXPECT_EQ(List(2), (std::vector<WorldItem*>{c, b, a}));
    EXPECT_EQ(List(4), (std::vector<WorldItem*>{b}));
    EXPECT_TRUE(List(1).empty());

    // a gets the flag before c does, yet list 1 then runs c, a: the later one stands in front here
    // too.
    a->ChangeFlag(WorldItemFlags::Colliding, true);
    c->ChangeFlag(WorldItemFlags::Colliding, true);
    a->ChangeFlag(WorldItemFlags::ShadowCasting, true);
    b->ChangeFlag(WorldItemFlags::Updating, false);
    EXPECT_EQ(List(1), (std::vector<WorldItem*>{c, a}));
    EXPECT_EQ(List(2), (std::vector<WorldItem*>{c, a}));
    EXPECT_EQ(List(5), (std::vector<WorldItem*>{a}));
    // Leaving a list also clears the item's own links for it, so b keeps no pointer to its old
    // neighbours a and c, which are now linked to each other.
    EXPECT_EQ(b->GetNext(2), nullptr);
    EXPECT_EQ(b->GetPrevious(2), nullptr);
    ExpectListsConsistent();

    // Bits that choose no list change the word only.
    c->ChangeFlag(8, true);
    // The mask looks at the one bit, since c carries other flags as well.
    EXPECT_EQ(c->GetFlags() & 8u, 8u);
    ExpectListsConsistent();

    // Started on an item, the iterator has b as its current item at once. Past the end it keeps
    // answering null instead of starting over.
    WorldItemIterator on(*world, b, 0);
    EXPECT_EQ(on.Get(), b);
    EXPECT_EQ(on.Next(), a);
    EXPECT_EQ(on.Next(), nullptr);
    EXPECT_EQ(on.Next(), nullptr);
    // Started without an item, it has no current one until First moves it to the head, here c.
    WorldItemIterator fresh(*world, 0);
    EXPECT_EQ(fresh.Get(), nullptr);
    EXPECT_EQ(fresh.First(), c);
}

TEST_F(WorldItemsTest, CreationGivesHandlesServicesAndAFirstUpdate)
{
    // Set before the items are made, so that they can be asked for it below.
    engine.graphics = &null.G();
    ProbeItem* first = Probe(plain);
    ProbeItem* second = Probe(plain);
    EXPECT_EQ(first->GetHandle(), 0);
    EXPECT_EQ(second->GetHandle(), 1);
    EXPECT_EQ(world->GetItem(1), second);
    EXPECT_EQ(world->GetItemCount(), 2);
    EXPECT_TRUE(second->IsRegistered());
    EXPECT_TRUE(second->IsInWorld());
    EXPECT_EQ(second->GetEngine(), &engine);
    EXPECT_EQ(second->GetWorld(), world.get());
    EXPECT_EQ(second->GetGraphics(), &null.G());
    EXPECT_EQ(second->GetDefinition(), plain);
    EXPECT_EQ(second->created, 1);
    // World::Update has not been called yet, so this single entry, with no time elapsed, comes
    // from the insertion itself.
    EXPECT_EQ(second->updates, std::vector<float>{0.0f});

    // With the mip-map test on, insertion runs no update.
    engine.mipMapTest = true;
    // This item stays in the world although no pointer to it is kept, and it is the third one in
    // the count below.
    EXPECT_TRUE(Probe(plain)->updates.empty());
    engine.mipMapTest = false;

    EXPECT_EQ(world->CreateItem(WorldDefType::Mesh, String("Nothing")), nullptr);
    EXPECT_EQ(world->NewItem(nullptr), nullptr);
    Define(WorldDefType::Mesh, "Odd", "NoSuchClass");
    EXPECT_EQ(world->CreateItem(WorldDefType::Mesh, String("Odd")), nullptr);
    // The unknown name, the null definition and the unknown class have added nothing: the three
    // are first, second and the one made under the mip-map test.
    EXPECT_EQ(world->GetItemCount(), 3);

    // A refused definition still gives the item, without OnCreated.
    ProbeItem::RefuseDefinitions() = true;
    WorldItem* refused = world->NewItem(plain);
    // Put back before the assertion, which may leave the test early with the static switch still
    // on for later tests.
    ProbeItem::RefuseDefinitions() = false;
    ASSERT_NE(refused, nullptr);
    EXPECT_EQ(static_cast<ProbeItem*>(refused)->created, 0);
    EXPECT_FALSE(refused->IsInWorld());
    // The refused item never entered the world, so the test has to delete it.
    delete refused;
}

TEST_F(WorldItemsTest, CollidingPairsExchangeDamageOncePerStep)
{
    ProbeItem* items[3];
    // Three different values, so that the damage an item has taken tells which of the others it
    // came from.
    const int values[3] = {1, 10, 100};
    for (int i = 0; i < 3; ++i)
    {
        items[i] = Probe(plain);
        items[i]->SetShape(1.0f, 0.5f);
        items[i]->damageValue = values[i];
        items[i]->ChangeFlag(WorldItemFlags::Colliding, true);
    }
    world->Update(0.1f);
    // Each takes the other two's values, once each.
    auto sorted = [](std::vector<int> v)
    {
        // The order in which pairs meet is not under test, so the values are sorted before they
        // are compared.
        std::sort(v.begin(), v.end());
        return v;
    };
    // A pair handled from both sides would show up here as 10, 10, 100, 100.
    EXPECT_EQ(sorted(items[0]->damageTaken), (std::vector<int>{10, 100}));
    EXPECT_EQ(sorted(items[1]->damageTaken), (std::vector<int>{1, 100}));
    EXPECT_EQ(sorted(items[2]->damageTaken), (std::vector<int>{1, 10}));

    // Apart, nothing is exchanged.
    items[2]->SetPositionXYZ(50.0f, 0.0f, 0.0f);
    // Drops what the first step recorded, so that the lists below hold the second step alone.
    for (ProbeItem* item : items)
        item->damageTaken.clear();
    world->Update(0.1f);
    EXPECT_EQ(items[0]->damageTaken, std::vector<int>{10});
    EXPECT_EQ(items[1]->damageTaken, std::vector<int>{1});
    EXPECT_TRUE(items[2]->damageTaken.empty());
}

TEST_F(WorldItemsTest, DestroyedItemsLeaveAfterTheCollisionPass)
{
    // List order: c, b, a. c meets b and a; b is destroyed by c's hit and
    // takes no part in the rest of the pass.
    ProbeItem* a = Probe(plain);
    ProbeItem* b = Probe(plain);
    ProbeItem* c = Probe(plain);
    for (ProbeItem* item : {a, b, c})
    {
        item->SetShape(1.0f, 0.5f);
        item->damageValue = 5;
        item->ChangeFlag(WorldItemFlags::Colliding, true);
    }
    b->destroyedByDamage = true;
    // Taken now, because b itself may no longer be read once the update has removed it.
    const ItemHandle bHandle = b->GetHandle();
    world->Update(0.1f);
    EXPECT_EQ(world->GetItem(bHandle), nullptr);
    // c takes 5 from b and 5 from a: destroying b does not cut short the round c is in.
    EXPECT_EQ(c->damageTaken, (std::vector<int>{5, 5}));
    // a has met c but not b. Had b still taken part after its destruction, there would be two
    // entries here.
    EXPECT_EQ(a->damageTaken, std::vector<int>{5});
    EXPECT_EQ(List(1), (std::vector<WorldItem*>{c, a}));

    // The outer item's result is that of its last overlapping pair.
    c->destroyedByDamage = true;
    // Only a is left for c to meet, so that pair is the last one and its result decides about c.
    const ItemHandle cHandle = c->GetHandle();
    world->Update(0.1f);
    EXPECT_EQ(world->GetItem(cHandle), nullptr);
    EXPECT_NE(world->GetItem(a->GetHandle()), nullptr);
    ExpectListsConsistent();
}

TEST_F(WorldItemsTest, RefusedBoxesNeverCollide)
{
    ProbeItem* a = Probe(plain);
    ProbeItem* b = Probe(plain);
    for (ProbeItem* item : {a, b})
    {
        item->SetShape(1.0f, 0.5f);
        item->damageValue = 3;
        item->ChangeFlag(WorldItemFlags::Colliding, true);
    }
    // One refusal is enough. b accepts, yet no damage passes in either direction.
    a->collides = false;
    world->Update(0.1f);
    EXPECT_TRUE(a->damageTaken.empty());
    EXPECT_TRUE(b->damageTaken.empty());
}

TEST_F(WorldItemsTest, FinishedItemsAreRemovedAfterTheWholeList)
{
    ProbeItem* older = Probe(plain);
    ProbeItem* finishing = Probe(plain); // updated first: the head
    const ItemHandle handle = finishing->GetHandle();
    finishing->finishAfter = 1;
    bool seenWhileUpdating = false;
    WorldItem* spawned = nullptr;
    // The insertion updates ran before this callback was set. The first World::Update makes the
    // second entry in `updates`, so the size of 2 picks out exactly that pass.
    older->onUpdate = [&](ProbeItem& self)
    {
        if (self.updates.size() != 2)
            return;
        // The finishing item has had its turn already, but its handle must still work until the
        // pass is over.
        seenWhileUpdating = world->GetItem(handle) != nullptr;
        // A new item goes in at the head of the list, which the pass has already left behind.
        spawned = world->CreateItemFromDefinition(plain);
    };
    world->Update(0.25f);
    EXPECT_TRUE(seenWhileUpdating);
    EXPECT_EQ(world->GetItem(handle), nullptr);
    ASSERT_NE(spawned, nullptr);
    // Made during the pass: only the insertion update ran.
    EXPECT_EQ(static_cast<ProbeItem*>(spawned)->updates, std::vector<float>{0.0f});
    EXPECT_EQ(older->updates, (std::vector<float>{0.0f, 0.25f}));
    ExpectListsConsistent();
}

TEST_F(WorldItemsTest, TicksReachOnlyTickingItems)
{
    ProbeItem* ticking = Probe(plain);
    ProbeItem* idle = Probe(plain);
    ticking->ChangeFlag(WorldItemFlags::Ticking, true);
    world->Update(0.1f);
    EXPECT_EQ(ticking->ticks, 1);
    EXPECT_EQ(idle->ticks, 0);
    // The item reports itself finished from its tick this time, and the world removes it just as
    // it does after an update.
    ticking->finishOnTick = true;
    const ItemHandle handle = ticking->GetHandle();
    world->Update(0.1f);
    EXPECT_EQ(world->GetItem(handle), nullptr);
}

TEST_F(WorldItemsTest, RenderAndDeviceEventsGoToTheirLists)
{
    ProbeItem::RenderFromStart() = true;
    ProbeItem* drawn = Probe(plain);
    ProbeItem::RenderFromStart() = false;
    ProbeItem* hidden = Probe(plain);
    // Shadow casting does not depend on rendering: this item is in list 5 but not in list 4.
    hidden->ChangeFlag(WorldItemFlags::ShadowCasting, true);
    world->Render();
    world->OnDeviceLost();
    world->OnDeviceReset();
    // The last argument is what a shadow caster records for the pass, hence the single `true`
    // expected of `hidden`.
    world->RenderShadows(Vec3(0.0f, -1.0f, 0.0f), true);
    EXPECT_EQ(drawn->renders, 1);
    EXPECT_EQ(drawn->lost, 1);
    EXPECT_EQ(drawn->resets, 1);
    EXPECT_TRUE(drawn->shadowPasses.empty());
    EXPECT_EQ(hidden->renders, 0);
    EXPECT_EQ(hidden->shadowPasses, std::vector<bool>{true});
}

TEST_F(WorldItemsTest, RemovingARenderingItemKeepsItsNeighboursLinked)
{
    ProbeItem::RenderFromStart() = true;
    ProbeItem* a = Probe(particle);
    ProbeItem* b = Probe(particle);
    ProbeItem* c = Probe(particle);
    ProbeItem::RenderFromStart() = false;
    // Selected first, so that the removal also has to take b out of the selection.
    world->Select(b, false);
    // b sits between c and a, so both neighbours must be joined. Removing c further down covers
    // the head of the list.
    world->RemoveItem(b);
    EXPECT_EQ(List(4), (std::vector<WorldItem*>{c, a}));
    EXPECT_EQ(List(0), (std::vector<WorldItem*>{c, a}));
    EXPECT_FALSE(world->IsSelected(b));
    ExpectListsConsistent();
    world->RemoveItem(c);
    EXPECT_EQ(List(4), std::vector<WorldItem*>{a});
    ExpectListsConsistent();
}

TEST_F(WorldItemsTest, AttachedItemsStayOutOfEveryList)
{
    ProbeItem* owner = Probe(plain);
    // Made by the test and not by the world, which therefore does not delete it: it is detached
    // and deleted at the end.
    ProbeItem* owned = new ProbeItem();
    ASSERT_TRUE(world->AttachItem(owned, plain, owner));
    EXPECT_TRUE(owned->IsAttached());
    EXPECT_EQ(owned->GetWorld(), world.get());
    EXPECT_EQ(owned->GetHandle(), kNoItem);
    // Attaching runs OnCreated, although the item gets no handle and enters no list.
    EXPECT_EQ(owned->created, 1);
    for (int list = 0; list < kWorldListCount; ++list)
    {
        EXPECT_EQ(owned->GetNext(list), nullptr);
        EXPECT_EQ(owned->GetPrevious(list), nullptr);
    }
    world->Update(0.5f);
    EXPECT_TRUE(owned->updates.empty());
    // The owner alone is counted.
    EXPECT_EQ(world->GetItemCount(), 1);
    // Detaching takes the definition away again, and it comes before the delete so that the item
    // is no longer tied to its owner.
    world->DetachItem(owned);
    EXPECT_FALSE(owned->IsDefinitionSet());
    delete owned;
}

TEST_F(WorldItemsTest, ClearingRestartsHandlesAndStopsRecording)
{
    Probe(plain);
    Probe(plain);
    world->RecordParticles();
    world->ClearItems();
    EXPECT_EQ(world->GetItemCount(), 0);
    EXPECT_TRUE(List(0).empty());
    EXPECT_EQ(Probe(plain)->GetHandle(), 0);
    // Recording stopped: nothing is removed.
    WorldItem* spark = Probe(particle);
    // The spark was made after RecordParticles, so it would go here if clearing had left the
    // recording on.
    world->RemoveNewParticles();
    EXPECT_EQ(world->GetItem(spark->GetHandle()), spark);
}

TEST_F(WorldItemsTest, RemoveNewParticlesTakesOnlyThoseMadeSinceRecording)
{
    ProbeItem* before = Probe(particle);
    world->RecordParticles();
    ProbeItem* sparkA = Probe(particle);
    // Made during the recording but not a particle, so it has to stay.
    ProbeItem* crate = Probe(plain);
    ProbeItem* sparkB = Probe(particle);
    ProbeItem* gone = Probe(particle);
    const ItemHandle a = sparkA->GetHandle(), b = sparkB->GetHandle();
    // Removed by hand while recorded, so RemoveNewParticles meets a particle that is already gone.
    world->RemoveItem(gone);
    world->RemoveNewParticles();
    EXPECT_EQ(world->GetItem(a), nullptr);
    EXPECT_EQ(world->GetItem(b), nullptr);
    EXPECT_EQ(world->GetItem(before->GetHandle()), before);
    EXPECT_EQ(world->GetItem(crate->GetHandle()), crate);
    EXPECT_EQ(world->GetItemCount(), 2);
    ExpectListsConsistent();
}

TEST_F(WorldItemsTest, MapHandlesMoveTheCounterOn)
{
    ASSERT_TRUE(Load("Objects\n{\n 1 : Crate : 40\n {\n Position = (1,2,3)\n Orientation = 0.5\n }\n}\n"));
    // The cast gives null for a missing item and for one of another class, so the assertion below
    // covers both.
    ProbeItem* loaded = dynamic_cast<ProbeItem*>(world->GetItem(40));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->mapLoaded, 1);
    EXPECT_FLOAT_EQ(loaded->GetPosition().y, 2.0f);
    EXPECT_FLOAT_EQ(loaded->GetYaw(), 0.5f);
    // The map took handle 40, so the next free one is 41 and not 0.
    EXPECT_EQ(Probe(plain)->GetHandle(), 41);
}

TEST(ItemHandleMap, HandlesCountOnPastReservations)
{
    // The counter runs 0, 1, then 41 after the reservation, 42 once 41 is handed out, and 43 after
    // that.
    ItemHandleMap map;
    EXPECT_EQ(map.NextHandle(), 0);
    map.ReserveHandle(40);
    EXPECT_EQ(map.NextHandle(), 41);
    map.ReserveHandle(7); // below the counter: no change
    EXPECT_EQ(map.NextHandle(), 42);
    map.ReserveHandle(INT32_MAX);
    // The counter stands one past the reserved handle, and past INT32_MAX it wraps round to the
    // lowest value.
    EXPECT_EQ(map.next, INT32_MIN);
    map.Clear();
    EXPECT_EQ(map.NextHandle(), 0);
}

TEST_F(WorldItemsTest, MapEntriesThatFail)
{
    struct Case
    {
        const char* text;
        bool loads;
        // The items left afterwards, also when the load fails: an entry without its Orientation
        // fails the load, but its item stays and counts as 1.
        int items;
    };
    const Case cases[] = {
        {"", false, 0},
        {"Things { }", false, 0},
        {"Objects", false, 0},
        {"Objects { }", true, 0},
        {"Objects { 1 : Crate : 3 { Position = (0,0,0) Orientation = 0 } }", true, 1},
        {"Objects { 1 : Crate : 3 { Position = (0,0,0) } }", false, 1},
        {"Objects { 1 : Crate : 3 { Position = (0,0,0) Orientation = 0 }", false, 1},
        {"Objects { 1 : Nothing : 3 { Position = (0,0,0) Orientation = 0 } }", false, 0},
        {"Objects { 6 : Crate : 3 { Position = (0,0,0) Orientation = 0 } }", false, 0},
        {"Objects { 7 : Crate : 3 { Position = (0,0,0) Orientation = 0 } }", false, 0},
        {"Objects { 1 Crate : 3 { Position = (0,0,0) Orientation = 0 } }", false, 0},
        // Handles are unique and never negative.
        {"Objects { 1 : Crate : -1 { Position = (0,0,0) Orientation = 0 } }", false, 0},
        {"Objects { 1 : Crate : 3 { Position = (0,0,0) Orientation = 0 }"
         " 1 : Crate : 3 { Position = (1,0,0) Orientation = 0 } }",
         false, 1},
    };
    // The last case has to stay last, since the item it leaves under handle 3 is looked at after
    // the loop.
    for (const Case& c : cases)
    {
        Probe(plain); // cleared by the load
        EXPECT_EQ(Load(c.text), c.loads) << c.text;
        EXPECT_EQ(world->GetItemCount(), c.items) << c.text;
    }
    // The entry that lost its handle left the first item as it was.
    EXPECT_FLOAT_EQ(world->GetItem(3)->GetPosition().x, 0.0f);
}

TEST_F(WorldItemsTest, SavedMapsSkipEffectsAndReadBack)
{
    Define(WorldDefType::Emitter, "Burst");
    Define(WorldDefType::Projectile, "Arrow");
    Define(WorldDefType::Mesh, "Old Barrel");
    // Quotes and a space inside a name must survive the way through the text.
    Define(WorldDefType::Object, "Say \"hi\"");
    struct Placed
    {
        WorldDefType type;
        const char* name;
        Vec3 position;
        float yaw;
        bool saved;
    };
    // An entry's index is also the handle its item gets, because this world is empty when the loop
    // starts. The check after loading relies on it.
    const Placed placed[] = {
        {WorldDefType::Mesh, "Crate", Vec3(1.25f, -2.5f, 3.0f), 0.75f, true},
        {WorldDefType::Particle, "Spark", Vec3(0.0f, 0.0f, 0.0f), 0.0f, false},
        {WorldDefType::Emitter, "Burst", Vec3(0.0f, 0.0f, 0.0f), 0.0f, false},
        {WorldDefType::Projectile, "Arrow", Vec3(0.0f, 0.0f, 0.0f), 0.0f, false},
        {WorldDefType::Mesh, "Old Barrel", Vec3(-7.123456f, 0.5f, 100.0f), 6.0f, true},
        {WorldDefType::Object, "Say \"hi\"", Vec3(0.1f, 0.2f, 0.3f), 3.14159f, true},
    };
    for (const Placed& p : placed)
    {
        WorldItem* item = world->CreateItem(p.type, String(p.name));
        ASSERT_NE(item, nullptr) << p.name;
        item->SetPositionYaw(p.position, p.yaw);
    }
    const std::string text = Save();
    EXPECT_EQ(text.find("Spark"), std::string::npos);
    EXPECT_EQ(text.find("Burst"), std::string::npos);
    EXPECT_EQ(text.find("Arrow"), std::string::npos);
    // Type number, name and handle of the first entry, as the loader expects them.
    EXPECT_NE(text.find("1 : Crate : 0"), std::string::npos) << text;

    ASSERT_TRUE(Load(text)) << text;
    EXPECT_EQ(world->GetItemCount(), 3);
    // Skipped items leave gaps instead of moving the rest up: handles 1 to 3 are empty and "Old
    // Barrel" is still 4.
    for (int handle = 0; handle < 6; ++handle)
    {
        const Placed& p = placed[handle];
        WorldItem* item = world->GetItem(handle);
        if (!p.saved)
        {
            EXPECT_EQ(item, nullptr) << p.name;
            continue;
        }
        ASSERT_NE(item, nullptr) << p.name;
        EXPECT_EQ(item->GetDefinition()->type, p.type);
        EXPECT_EQ(item->GetDefinitionName(), p.name);
        // The tolerance is tight enough to catch a writer that rounds -7.123456 to a few digits.
        EXPECT_NEAR(item->GetPosition().x, p.position.x, 1e-6);
        EXPECT_NEAR(item->GetPosition().y, p.position.y, 1e-6);
        EXPECT_NEAR(item->GetPosition().z, p.position.z, 1e-6);
        EXPECT_NEAR(item->GetYaw(), p.yaw, 1e-6);
    }
}

TEST_F(WorldItemsTest, AFailedItemFailsTheSave)
{
    Probe(plain);
    // Placed between two items that save well, so that a later success cannot hide the failure.
    Probe(plain)->failSave = true;
    Probe(plain);
    Save(false);
}

TEST_F(WorldItemsTest, PickingKeepsTheNearestHit)
{
    ProbeItem* low = Probe(plain);
    ProbeItem* high = Probe(plain);
    ProbeItem* aside = Probe(plain);
    low->SetPositionXYZ(0.0f, 0.0f, 0.0f);
    high->SetPositionXYZ(0.5f, 5.0f, 0.0f);
    aside->SetPositionXYZ(20.0f, 10.0f, 0.0f);
    high->pickRing = true;
    // Straight down through x = 0 and z = 0. It meets `high` at height 5 before `low` at 0, while
    // `aside` is higher still but 20 units off the line.
    const Ray down(Vec3(0.0f, 50.0f, 0.0f), Vec3(0.0f, -50.0f, 0.0f));
    ASSERT_TRUE(world->PickItem(down));
    EXPECT_EQ(world->GetPickedItem(), high);
    EXPECT_FALSE(world->IsPickedRing());

    // Within the ring only while selected, then with the ring flag.
    high->SetPositionXYZ(2.5f, 5.0f, 0.0f);
    // 2.5 units off the line, `high` can be hit by its ring alone, and it is not selected yet, so
    // the pick falls through to `low`.
    ASSERT_TRUE(world->PickItem(down));
    EXPECT_EQ(world->GetPickedItem(), low);
    world->Select(high, true);
    ASSERT_TRUE(world->PickItem(down));
    EXPECT_EQ(world->GetPickedItem(), high);
    EXPECT_TRUE(world->IsPickedRing());

    // Removing the picked item also clears the pick, so no pointer to it is left in the world.
    world->RemoveItem(high);
    EXPECT_EQ(world->GetPickedItem(), nullptr);
    const Ray away(Vec3(100.0f, 50.0f, 100.0f), Vec3(100.0f, -50.0f, 100.0f));
    EXPECT_FALSE(world->PickItem(away));
}

TEST_F(WorldItemsTest, SelectionAddsOnceAndRemovesAll)
{
    ProbeItem* a = Probe(plain);
    ProbeItem* b = Probe(plain);
    ProbeItem* c = Probe(plain);
    // With false the selection is replaced, with true the item is added. a is given twice and null
    // once, and neither may leave an extra entry.
    world->Select(a, false);
    world->Select(a, true);
    world->Select(b, true);
    world->Select(nullptr, true);
    EXPECT_TRUE(world->IsSelected(a));
    EXPECT_TRUE(world->IsSelected(b));
    world->Select(c, false);
    EXPECT_FALSE(world->IsSelected(a));
    world->Select(a, true);
    world->Deselect(c);
    EXPECT_FALSE(world->IsSelected(c));
    // The selection went from a, b to c, then c, a, and to a alone after the Deselect, so a is the
    // one item removed.
    world->RemoveSelectedItems();
    EXPECT_EQ(List(0), (std::vector<WorldItem*>{c, b}));
}

} // namespace

/*
 * Items are made by name through the factory and then steered and inspected through public fields.
 * A test registers definitions with the fixture, which hands them to the world, and the world
 * creates probes from them; virtual calls made by the world or the base class then land in the
 * probe, which records them and answers from its fields. Two static switches and the shared spawn
 * motion reach probes that the code under test creates itself, so they must be set before creation
 * or spawning. The base fixture has to be set up before the world, and the world must go before
 * the resources it uses.
 */
#pragma once
// Helpers of the item tests: a probe item class whose shapes, damage, update
// results and hooks the test sets and whose calls it records, and a fixture
// with an initialised World (empty World.def and Strings.def) over the test
// engine.

#include "DefTestUtil.h"
#include "TestWorldEngine.h"
#include "world/ItemFactory.h"
#include "world/World.h"
#include "world/WorldItem.h"
#include "world/WorldItemDef.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace world_test
{

// What probes spawned from particle definitions report about their motion.
inline SpawnMotion& ProbeSpawnMotion()
{
    // A static inside an inline function is one object for the whole program, so a test and the
    // probes see the same value. It outlives a test, which is why WorldFixture::SetUp resets it.
    static SpawnMotion motion;
    return motion;
}

class ProbeItem : public WorldItem
{
  public:
    static constexpr const char* kClassName = "ProbeItem";

    ProbeItem() { ++Alive(); }
    ~ProbeItem() override { --Alive(); }
    // Constructor and destructor keep this number, so a test can tell whether an item was really
    // deleted and not just taken out of the lists.
    static int& Alive()
    {
        static int count = 0;
        return count;
    }
    static WorldItem* Create() { return new ProbeItem(); }
    static void Register() { ItemFactory::Register(String(kClassName), &Create); }

    // ---- shapes
    const BoundingSphere& GetLocalBoundingSphere() const override { return sphere; }
    int GetBoxCount() const override { return int(boxes.size()); }
    // The index is not checked; it has to be below GetBoxCount.
    const OrientedBox& GetLocalBox(int index) const override { return boxes[size_t(index)]; }
    bool CanCollide(int, WorldItem*) override { return collides; }
    // A sphere of `radius` and one cube of half size `half` around the origin.
    void SetShape(float radius, float half)
    {
        sphere.Set(Vec3(0.0f, 0.0f, 0.0f), radius);
        boxes.assign(1, OrientedBox(Vec3(-half, -half, -half), Vec3(half, half, half)));
        // World-space shapes depend on the local ones, so the item must be told that they changed.
        InvalidateTransform();
    }

    // ---- behaviour
    bool Update(float seconds) override
    {
        // The update is recorded before the hook runs, so the hook already finds it in the vector.
        updates.push_back(seconds);
        if (onUpdate)
            onUpdate(*this);
        // With finishAfter 0 the first update finishes, with 2 the third, and a negative value
        // turns this off. A finishing update returns before the base class runs, so it neither
        // moves nor ages the item.
        if (finishAfter >= 0 && int(updates.size()) > finishAfter)
            return true;
        return WorldItem::Update(seconds);
    }
    bool Tick(float seconds) override
    {
        ++ticks;
        (void)seconds;
        return finishOnTick;
    }
    bool ApplyDamage(int amount) override
    {
        damageTaken.push_back(amount);
        // The base call is made for its effect on the health; its answer is dropped, so that
        // destroyedByDamage alone decides what the caller hears.
        WorldItem::ApplyDamage(amount);
        return destroyedByDamage;
    }
    int GetDamageValue() const override { return damageValue; }
    bool HasPickRing() const override { return pickRing; }
    void Render() override
    {
        ++renders;
        if (onRender)
            onRender(*this);
    }
    void OnCameraChanged() override { ++cameraChanges; }
    bool HitTestMesh(const Ray& ray, float& distance) override
    {
        meshRays.push_back(ray);
        // The distance is written on a miss too, so a caller has to go by the result.
        distance = 1.0f;
        return meshHit;
    }
    void RenderShadow(const Vec3&, bool firstPass) override { shadowPasses.push_back(firstPass); }
    void OnDeviceLost() override { ++lost; }
    void OnDeviceReset() override { ++resets; }
    bool SetDefinition(WorldItemDef* newDefinition) override
    {
        // A refusal leaves the base class untouched, so the item keeps whatever definition state
        // it had.
        if (refuseDefinition)
            return false;
        return WorldItem::SetDefinition(newDefinition);
    }
    bool OnCreated() override
    {
        ++created;
        // Drawn like a mesh item: in the rendering list.
        if (rendersFromStart)
            SetFlag(WorldItemFlags::Rendering, true);
        return true;
    }
    void OnMapLoaded() override { ++mapLoaded; }
    bool Save(Stream& stream) override { return failSave ? false : WorldItem::Save(stream); }
    void SetDelay(float seconds) override { delay = seconds; }
    SpawnMotion GetSpawnMotion() const override { return ProbeSpawnMotion(); }
    void SetAttachedAsVisual(bool on) override { attachedAsVisual = on; }

    // Probes copy this into refuseDefinition when constructed. It is the way to make an item
    // refuse while the world is still creating it, before a test can hold a pointer. Probes that
    // already exist are not affected.
    static bool& RefuseDefinitions()
    {
        static bool refuse = false;
        return refuse;
    }
    static bool& RenderFromStart()
    {
        static bool on = false;
        return on;
    }

    BoundingSphere sphere{Vec3(0.0f, 0.0f, 0.0f), 0.0f};
    std::vector<OrientedBox> boxes;
    bool collides = true;
    int finishAfter = -1; // finished at the update after this many
    bool finishOnTick = false;
    bool destroyedByDamage = false;
    int damageValue = 0;
    bool pickRing = false;
    bool refuseDefinition = RefuseDefinitions();
    bool rendersFromStart = RenderFromStart();
    bool failSave = false;
    bool attachedAsVisual = false;
    // The negative start value shows whether SetDelay was called, since a delay of 0 is a valid
    // one.
    float delay = -1.0f;
    bool meshHit = false;
    std::function<void(ProbeItem&)> onUpdate;
    std::function<void(ProbeItem&)> onRender;

    std::vector<float> updates;
    std::vector<int> damageTaken;
    std::vector<bool> shadowPasses;
    std::vector<Ray> meshRays;
    int cameraChanges = 0;
    int ticks = 0;
    int renders = 0;
    int lost = 0;
    int resets = 0;
    int created = 0;
    int mapLoaded = 0;
};

// An initialised World without content: definitions are added by the test.
class WorldFixture : public def_test::ContentFixture
{
  protected:
    // The definition files have to exist before Open and Init, and the engine needs its resources
    // and textures before the world receives it. The probe class is registered ahead of the world
    // so that definitions can name it.
    void SetUp() override
    {
        ContentFixture::SetUp();
        folder = std::make_unique<def_test::TempFolder>("worlditems");
        def_test::WriteText(folder->path / "Defs" / "World.def", "");
        def_test::WriteText(folder->path / "Languages" / "Strings.def", "");
        Open(folder->path);
        engine.resources = resources.get();
        engine.textures = manager.get();
        ProbeItem::Register();
        ProbeSpawnMotion() = SpawnMotion();
        world = std::make_unique<World>();
        ASSERT_TRUE(world->Init(&engine));
    }
    void TearDown() override
    {
        // The world goes first, while the engine and the resources it points to still exist. The
        // folder goes last, after the content opened from it has been closed.
        world.reset();
        ContentFixture::TearDown();
        folder.reset();
    }

    // A definition of the type, named, making items of the class; the World owns it.
    WorldItemDef* Define(WorldDefType type, const char* name, const char* className = ProbeItem::kClassName)
    {
        WorldItemDef* definition = new WorldItemDef(type);
        definition->name = name;
        definition->className = className;
        world->AddDefinition(type, definition);
        return definition;
    }
    ProbeItem* Probe(WorldItemDef* definition)
    {
        WorldItem* item = world->CreateItemFromDefinition(definition);
        // The cast gives null when the definition names a class other than a probe, so such
        // definitions must be created through the world directly.
        ProbeItem* probe = dynamic_cast<ProbeItem*>(item);
        EXPECT_NE(probe, nullptr);
        return probe;
    }
    // The items of a list, from its head.
    std::vector<WorldItem*> List(int list) const
    {
        std::vector<WorldItem*> items;
        WorldItemIterator it(*world, list);
        for (WorldItem* item = it.Next(); item != nullptr; item = it.Next())
            items.push_back(item);
        return items;
    }
    // Every link of every list agrees with its neighbour's.
    void ExpectListsConsistent() const
    {
        for (int list = 0; list < kWorldListCount; ++list)
        {
            WorldItem* before = nullptr;
            for (WorldItem* item = world->GetFirstItem(list); item != nullptr; item = item->GetNext(list))
            {
                // The head has no neighbour to compare with, but its previous link must still not
                // be null. For the others the backward link has to name the item just visited.
                if (before != nullptr)
                    EXPECT_EQ(item->GetPrevious(list), before) << "list " << list;
                else
                    EXPECT_NE(item->GetPrevious(list), nullptr) << "list " << list;
                before = item;
            }
        }
    }

    std::unique_ptr<def_test::TempFolder> folder;
    // Declared before the world, so the engine is destroyed after it even if TearDown has not
    // released the world.
    TestWorldEngine engine;
    std::unique_ptr<World> world;
};

} // namespace world_test

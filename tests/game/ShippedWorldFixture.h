/*
 * Opens the built content before each test and connects one engine object to the null graphics
 * device, the textures and the meshes. Set-up runs in order of need: files, mesh cache, engine
 * pointers, item classes, definitions, then the hero and monster tables read from the levels.
 * Tests create items through the loaded world or look up a level's monsters. Tear-down empties the
 * world before the objects it was built on go.
 */
#pragma once
// The shipped World over the program folder the build fills, with the game's
// item classes, its levels and the record tables of "LevelCommon", for the
// tests of the shipped content.

#include "FighterTestUtil.h"
#include "common/PropertySet.h"
#include "common/directx/MeshCache.h"
#include "engine/GameDef.h"
#include "game/GameClasses.h"
#include "tests/SkipOrFail.h"
#include "tests/game/ShippedContentUtil.h"
#include "tests/world/DefTestUtil.h"
#include "tests/world/ParticleTestUtil.h"
#include "world/World.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace shipped_test
{

inline bool HasTexture(const std::string& name)
{
    return std::filesystem::exists(ProgramFolder() / "Textures" / name);
}

class ShippedWorldFixture : public def_test::ContentFixture
{
  protected:
    void SetUp() override
    {
        ContentFixture::SetUp();
        // Both a definition file and a texture are looked for, so a folder with only one of them
        // counts as not built.
        if (!std::filesystem::exists(ProgramFolder() / "Defs" / "World.def") ||
            !HasTexture("MonsterShadow.dds"))
            KORVANTA_SKIP_OR_FAIL("the program folder " << ProgramFolder() << " holds no built content");
        Open(ProgramFolder());
        meshes = std::make_unique<MeshCache>(&null.G(), resources.get(), manager.get());
        engine.resources = resources.get();
        engine.textures = manager.get();
        engine.meshes = meshes.get();
        engine.graphics = &null.G();
        RegisterGameItemClasses();
        ASSERT_TRUE(shipped.Init(&engine));
        ASSERT_TRUE(shipped_test::ReadLevels(levels));
        common = levels.Find(String("LevelCommon"));
        ASSERT_NE(common, nullptr);
        tables.LoadHeroTables(*common);
        tables.LoadMonsterTable(*common);
        host.tables = &tables;
    }
    void TearDown() override
    {
        // Items go before the definitions they were made from, and the mesh cache before the base
        // tear-down, since it was given raw pointers to that class's objects.
        shipped.ClearItems();
        shipped.ClearDefinitions();
        meshes.reset();
        ContentFixture::TearDown();
    }
    FighterItem* Make(const String& definition)
    {
        WorldItemDef* def = shipped.FindDefinition(WorldDefType::Object, definition);
        // Null means either an unknown definition or an item whose class is not a FighterItem.
        return def != nullptr ? dynamic_cast<FighterItem*>(shipped.CreateItemFromDefinition(def)) : nullptr;
    }
    // The level's monsters in their order ("Monster1" ... of the level).
    std::vector<const Monster*> ChapterMonsters(const char* level)
    {
        std::vector<const Monster*> found;
        const PropertySet* set = levels.Find(String(level));
        if (set == nullptr)
            return found;
        // The first empty name ends the list: with Monster1 and Monster2 set and Monster3 empty,
        // two entries come back even if Monster4 has a name.
        for (int i = 1; i <= 15; ++i)
        {
            const String name = set->Get((std::string("Monster") + std::to_string(i)).c_str());
            if (name.IsEmpty())
                break;
            found.push_back(tables.FindMonster(name));
        }
        return found;
    }

    std::unique_ptr<MeshCache> meshes;
    particle_test::ParticleTestEngine engine;
    World shipped;
    LevelTable levels;
    const PropertySet* common = nullptr;
    GameTables tables;
    fighter_test::FakeHost host;
    // Takes the address of host, so it stays declared after it; reverse destruction then ends the
    // scope while host still exists.
    fighter_test::HostScope scope{&host};
};

} // namespace shipped_test

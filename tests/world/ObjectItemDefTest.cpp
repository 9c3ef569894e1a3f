/*
 * Checks how an object definition is read from text and then resolved against the mesh definitions
 * of a world. The header tests parse the leading block and look at what stays in the stream, the
 * body tests compare the stages that parsing left behind, and the resolve tests look up stage
 * names in a fake world and compare mesh pointers and error text. Reading and resolving are
 * separate steps: a body can read successfully and still fail to resolve.
 */
#include "world/ObjectItemDef.h"

#include "DefTestUtil.h"
#include "common/Errors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using def_test::FakeWorld;

TEST(ObjectItemDefHeader, KeysInTheirOrderAndTheirDefaults)
{
    struct Case
    {
        const char* text;
        bool ok;
        const char* className;
        const char* category;
        const char* subCategory;
        bool shown;
        const char* rest; // what follows the header
    };
    const Case cases[] = {
        // no block: an empty header
        {"Next", true, "ObjectItem", "Uncategorized", "Uncategorized", true, "Next"},
        {"{ }", true, "ObjectItem", "Uncategorized", "Uncategorized", true, ""},
        {"{ ClassName = \"HeroItem\" Category = \"People\" SubCategory = \"Heroes\" ShowInTheList = false }", true,
         "HeroItem", "People", "Heroes", false, ""},
        {"{ SubCategory = \"Crates\" }", true, "ObjectItem", "Uncategorized", "Crates", true, ""},
        // out of order: the category is not read and the block fails at it
        {"{ Category = \"Props\" ClassName = \"LevelItem\" }", false, "ObjectItem", "Props", "Uncategorized", true,
         "ClassName = \"LevelItem\" }"},
        // a value that is no boolean is passed over; the default stays
        {"{ ShowInTheList = maybe }", true, "ObjectItem", "Uncategorized", "Uncategorized", true, ""},
        {"{ ClassName = \"FighterItem\"", false, "FighterItem", "Uncategorized", "Uncategorized", true, ""},
    };
    for (const Case& c : cases)
    {
        ObjectItemDef def;
        // The stale values prove that ReadHeader writes the defaults itself, even when the text
        // has no block.
        def.className = "stale";
        def.category = "stale";
        MemoryStream stream(c.text);
        // The fields are checked after a failure too, because values read before it stay: the
        // unclosed block returns false but leaves className as "FighterItem".
        EXPECT_EQ(def.ReadHeader(stream), c.ok) << c.text;
        EXPECT_EQ(def.className, c.className) << c.text;
        EXPECT_EQ(def.category, c.category) << c.text;
        EXPECT_EQ(def.subCategory, c.subCategory) << c.text;
        EXPECT_EQ(def.showInTheList, c.shown) << c.text;
        // Drops whitespace left in front of the rest, so the rows need not state how much of it
        // ReadHeader consumed.
        stream.SkipWhitespace();
        EXPECT_EQ(stream.Rest(), c.rest) << c.text;
    }
}

TEST(ObjectItemDefHeader, ANewObjectIsHiddenUntilItsHeaderIsRead)
{
    ObjectItemDef def;
    EXPECT_EQ(def.className, "ObjectItem");
    EXPECT_FALSE(def.showInTheList);
    EXPECT_TRUE(def.IsObjectDef());
}

TEST(ObjectItemDefBody, StagesWithTheirHealth)
{
    struct Case
    {
        const char* text;
        bool ok;
        std::vector<std::pair<std::string, int>> stages;
    };
    // A stage without a Health key gets 100. An entry joins the list before its keys are checked,
    // so "Crate Hp = 5" fails yet leaves Crate with 100.
    const Case cases[] = {
        {"", true, {}},
        {"Meshes { A }", true, {}}, // no "Object": an empty body
        {"Object { }", true, {}},
        {"Object { Meshes { Crate Health = 100 , CrateBroken Health = 50 , CrateDebris Health = 0 } }", true,
         {{"Crate", 100}, {"CrateBroken", 50}, {"CrateDebris", 0}}},
        {"Object { Meshes { Crate , CrateBroken Health = 10 } }", true, {{"Crate", 100}, {"CrateBroken", 10}}},
        // an empty block still gives one stage, without a name
        {"Object { Meshes { } }", true, {{"", 100}}},
        {"Object { Meshes { Crate }", false, {{"Crate", 100}}},
        // a trailing comma adds a stage without a name, which cannot resolve
        {"Object { Meshes { Crate Health = 5 , } }", true, {{"Crate", 5}, {"", 100}}},
        {"Object { Meshes { Crate Hp = 5 } }", false, {{"Crate", 100}}},
    };
    for (const Case& c : cases)
    {
        ObjectItemDef def;
        // Reading has to drop this entry; even the empty text must end with no stages.
        def.meshes.AddNew()->meshName = "left over";
        EXPECT_EQ(def_test::ReadDef(def, c.text), c.ok) << c.text;
        std::vector<std::pair<std::string, int>> stages;
        for (const ObjectMeshEntry& e : def.meshes)
            stages.emplace_back(e.meshName.c_str(), e.health);
        EXPECT_EQ(stages, c.stages) << c.text;
    }
}

TEST(ObjectItemDefResolve, AnObjectWithoutStagesIsItsOwnMesh)
{
    FakeWorld world;
    world.meshes["Barrel"] = 1;
    ObjectItemDef def;
    def.name = "Barrel";
    // With an empty list, Resolve adds one stage named after the object, here "Barrel" with health
    // 100.
    ASSERT_TRUE(def.Resolve(world));
    ASSERT_EQ(def.meshes.GetCount(), 1);
    EXPECT_EQ(def.meshes[0].meshName, "Barrel");
    EXPECT_EQ(def.meshes[0].health, 100);
    EXPECT_EQ(static_cast<void*>(def.meshes[0].meshDef), world.Marker(String("Barrel")));
}

TEST(ObjectItemDefResolve, AnUnknownMeshNamesTheObjectAndTheMesh)
{
    FakeWorld world;
    world.meshes["Crate"] = 1;
    ObjectItemDef def;
    def.name = "Crate";
    ASSERT_TRUE(def_test::ReadDef(def, "Object { Meshes { Crate , CrateBroken Health = 50 } }"));
    // The error text is global, so it is cleared first; what is compared below can then only come
    // from this Resolve.
    SetLastErrorText(String());
    EXPECT_FALSE(def.Resolve(world));
    EXPECT_EQ(GetLastErrorText(), "Unable to load Object - Crate : invalid mesh - CrateBroken");
    // Stages resolve in order, so the first one keeps its pointer although the second failed.
    EXPECT_EQ(static_cast<void*>(def.meshes[0].meshDef), world.Marker(String("Crate")));

    // The empty block yields one nameless stage, so the list is not empty and the object's own
    // name is not used, although "Crate" is a known mesh. The message then ends without a mesh
    // name.
    ObjectItemDef unnamed;
    unnamed.name = "Crate";
    ASSERT_TRUE(def_test::ReadDef(unnamed, "Object { Meshes { } }"));
    EXPECT_FALSE(unnamed.Resolve(world));
    EXPECT_EQ(GetLastErrorText(), "Unable to load Object - Crate : invalid mesh");
}

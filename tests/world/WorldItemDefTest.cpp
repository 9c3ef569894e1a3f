/*
 * Checks how a world definition's type code decides what it is: the factory turns a code into an
 * object of the matching class, or into null, and the type tests answer from the code that the
 * object carries. Two text helpers are checked as well, one that builds the load error message and
 * one that splits a trailing star off a name. The tests are tables of cases run through a loop,
 * and they are independent of each other; the only shared state is the last error text, which its
 * test overwrites before each case.
 */
#include "world/WorldItemDef.h"

#include "common/Errors.h"
#include "common/directx/FontDef.h"
#include "world/EmitterDef.h"
#include "world/ObjectItemDef.h"
#include "world/TexAnimationDef.h"

#include <gtest/gtest.h>

#include <memory>

// Looks at the result from two sides: the values a new definition starts with, and then, through
// dynamic_cast, its actual class. A wrong class with the right type code would pass the first part
// alone.
TEST(WorldItemDefFactory, MakesTheClassOfEachCode)
{
    struct Case
    {
        WorldDefType type;
        const char* className;
        bool isObject;
        bool isEmitter;
    };
    const Case cases[] = {
        {WorldDefType::Object, "ObjectItem", true, false},
        {WorldDefType::TextureAnimation, "WolrldItem", false, false},
        {WorldDefType::Font, "WolrldItem", false, false},
        {WorldDefType::Emitter, "WolrldItem", false, true},
    };
    for (const Case& c : cases)
    {
        std::unique_ptr<WorldItemDef> def(CreateWorldItemDef(c.type));
        // Has to be an ASSERT, because the lines below use the pointer.
        ASSERT_NE(def, nullptr) << int(c.type);
        EXPECT_EQ(def->type, c.type);
        EXPECT_EQ(def->className, c.className) << int(c.type);
        EXPECT_EQ(def->IsObjectDef(), c.isObject) << int(c.type);
        EXPECT_EQ(def->IsEmitterDef(), c.isEmitter) << int(c.type);
        EXPECT_FALSE(def->IsParticleDef());
        EXPECT_EQ(def->scale, 1.0f);
    }
    // The temporary unique_ptr deletes the definition at the end of the expression, so the cast
    // result is only compared with null and not kept.
    EXPECT_NE(dynamic_cast<ObjectItemDef*>(std::unique_ptr<WorldItemDef>(CreateWorldItemDef(WorldDefType::Object)).get()),
              nullptr);
    EXPECT_NE(dynamic_cast<TexAnimationDef*>(
                  std::unique_ptr<WorldItemDef>(CreateWorldItemDef(WorldDefType::TextureAnimation)).get()),
              nullptr);
    EXPECT_NE(dynamic_cast<FontDef*>(std::unique_ptr<WorldItemDef>(CreateWorldItemDef(WorldDefType::Font)).get()),
              nullptr);
    EXPECT_NE(
        dynamic_cast<EmitterDef*>(std::unique_ptr<WorldItemDef>(CreateWorldItemDef(WorldDefType::Emitter)).get()),
        nullptr);
}

// Covers codes of types that have no class as well as numbers outside the range of types. Both
// give null and not an exception, so a caller has to check the result.
TEST(WorldItemDefFactory, CodesWithoutAClassGiveNothing)
{
    for (int code : {2, 3, 4, 5, 6, 7, 8, 13, 14, -1, 100})
        EXPECT_EQ(CreateWorldItemDef(WorldDefType(code)), nullptr) << code;
}

// Builds the base class directly, which shows that the answers come from the type code and not
// from overrides in derived classes.
TEST(WorldItemDef, TypeTestsFollowTheCode)
{
    struct Case
    {
        WorldDefType type;
        bool object, fence, bridge, particle, emitter, projectile;
    };
    // Each row has at most one true. Mesh and Scorchmark have none, as no test among these six
    // asks for them.
    const Case cases[] = {
        {WorldDefType::Object, true, false, false, false, false, false},
        {WorldDefType::Mesh, false, false, false, false, false, false},
        {WorldDefType::Fence, false, true, false, false, false, false},
        {WorldDefType::Scorchmark, false, false, false, false, false, false},
        {WorldDefType::Bridge, false, false, true, false, false, false},
        {WorldDefType::Particle, false, false, false, true, false, false},
        {WorldDefType::Emitter, false, false, false, false, true, false},
        {WorldDefType::Projectile, false, false, false, false, false, true},
    };
    for (const Case& c : cases)
    {
        const WorldItemDef def(c.type);
        EXPECT_EQ(def.IsObjectDef(), c.object) << int(c.type);
        EXPECT_EQ(def.IsFenceDef(), c.fence) << int(c.type);
        EXPECT_EQ(def.IsBridgeDef(), c.bridge) << int(c.type);
        EXPECT_EQ(def.IsParticleDef(), c.particle) << int(c.type);
        EXPECT_EQ(def.IsEmitterDef(), c.emitter) << int(c.type);
        EXPECT_EQ(def.IsProjectileDef(), c.projectile) << int(c.type);
    }
}

TEST(ReportItemLoadError, SetsTheLastErrorText)
{
    struct Case
    {
        const char* kind;
        const char* name;
        const char* what;
        const char* reference;
        const char* text;
    };
    // The reference is an optional tail: without one, the " - " before it is left out too. The
    // name always keeps its place, so an empty one leaves two spaces in "Font -  :".
    const Case cases[] = {
        {"Object", "Barrel", "invalid mesh", "BarrelMesh", "Unable to load Object - Barrel : invalid mesh - BarrelMesh"},
        {"Emitter", "Sparks", "invalid particle", "", "Unable to load Emitter - Sparks : invalid particle"},
        {"Font", "", "invalid texture", "Glyphs", "Unable to load Font -  : invalid texture - Glyphs"},
    };
    for (const Case& c : cases)
    {
        // Puts a known old text in place first, so a call that set nothing could not pass on the
        // result of the case before.
        SetLastErrorText(String("stale"));
        ReportItemLoadError(String(c.kind), String(c.name), String(c.what), String(c.reference));
        EXPECT_EQ(GetLastErrorText(), c.text);
    }
}

TEST(ParsePrefixName, OnlyATrailingSingleStarMakesAPrefix)
{
    struct Case
    {
        const char* name;
        bool isPrefix;
        const char* prefix;
    };
    // The star must be the last character and the only one: "Glass*" gives "Glass", while "a*b*"
    // and "Gl**" are plain names although they end in a star.
    const Case cases[] = {
        {"Glass*", true, "Glass"}, {"*", true, ""},          {"a*b*", false, "untouched"},
        {"*Glass", false, "untouched"}, {"Glass", false, "untouched"}, {"", false, "untouched"},
        {"Gl**", false, "untouched"},
    };
    for (const Case& c : cases)
    {
        // Filled beforehand to show that the output is written only when the name is a prefix;
        // otherwise the caller's text stays as it was.
        String prefix("untouched");
        EXPECT_EQ(ParsePrefixName(String(c.name), prefix), c.isPrefix) << c.name;
        EXPECT_EQ(prefix, c.prefix) << c.name;
    }
}

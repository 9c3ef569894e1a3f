/*
 * Checks how PropertySet parses a block of "key = value" pairs from a stream and answers typed
 * lookups. Read takes one block per call, so several sets can be read in turn from one stream,
 * each with an optional parent. A getter tries the set's own pairs first and then those of the
 * parent. A key that is missing, or a value that does not convert, gives an empty text or zero
 * instead of an error.
 */
#include "common/PropertySet.h"

#include "tests/common/MemoryStream.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{

std::string Get(const PropertySet& set, const char* key)
{
    return set.Get(key).c_str();
}

TEST(PropertySetTest, ReadsPairsFirstValueWins)
{
    // Of the four pairs the second Music is dropped and not counted, which leaves 3. Quotes let a
    // value hold blanks and commas.
    MemoryStream stream("{ Music = \"Town\"  Gold = 12\n Music = Other  Pair = \"1, 2\" }");
    PropertySet set;
    ASSERT_TRUE(set.Read(stream, nullptr));
    EXPECT_EQ(set.GetCount(), 3);
    EXPECT_EQ(Get(set, "Music"), "Town");
    EXPECT_EQ(set.GetInt("Gold"), 12);
    EXPECT_EQ(Get(set, "Pair"), "1, 2");
    EXPECT_EQ(Get(set, "Missing"), "");
    EXPECT_EQ(set.GetInt("Missing"), 0);
    EXPECT_EQ(set.GetFloat("Missing"), 0.0f);
}

TEST(PropertySetTest, ParentReachesOneLevelOnly)
{
    // The blocks are taken in the order they stand, so the Read calls must run from grandparent to
    // child.
    MemoryStream stream("{ A = grand  B = grandB } { A = parent } { C = child }");
    PropertySet grandparent, parent, child;
    ASSERT_TRUE(grandparent.Read(stream, nullptr));
    ASSERT_TRUE(parent.Read(stream, &grandparent));
    ASSERT_TRUE(child.Read(stream, &parent));
    EXPECT_EQ(Get(child, "C"), "child");
    EXPECT_EQ(Get(child, "A"), "parent");
    EXPECT_EQ(Get(parent, "B"), "grandB");
    EXPECT_EQ(Get(child, "B"), ""); // the grandparent is not consulted
}

TEST(PropertySetTest, NoBlockIsAnEmptySetThatKeepsItsParent)
{
    MemoryStream stream("{ Level = 3 } Next");
    PropertySet parent, set;
    ASSERT_TRUE(parent.Read(stream, nullptr));
    // The next token is not an opening brace, so Read succeeds without pairs and leaves the token
    // to the next reader.
    ASSERT_TRUE(set.Read(stream, &parent));
    EXPECT_EQ(set.GetCount(), 0);
    EXPECT_EQ(set.GetInt("Level"), 3);
    String rest;
    EXPECT_TRUE(stream.ReadStringValue(rest)); // nothing was consumed
    EXPECT_EQ(std::string(rest.c_str()), "Next");
}

TEST(PropertySetTest, BrokenPairFailsAndKeepsEarlierPairs)
{
    // `kept` counts the pairs completed before the failure. "B 2" lacks its equals sign and "B = "
    // its value, so only A stays; in "B = 2" the pair is complete and just the closing brace is
    // missing.
    struct Case
    {
        const char* text;
        int kept;
    } cases[] = {
        {"{ A = 1 B 2 }", 1},
        {"{ A = 1 B = ", 1},
        // A bare token runs on over '}': "}" becomes B's value, then the block has no end.
        {"{ A = 1 B = }", 2},
        {"{ A = 1 B = 2", 2},
        {"{ = 1 }", 0},
    };
    for (const Case& c : cases)
    {
        MemoryStream stream(c.text);
        PropertySet set;
        EXPECT_FALSE(set.Read(stream, nullptr)) << c.text;
        EXPECT_EQ(set.GetCount(), c.kept) << c.text;
        if (c.kept)
        {
            EXPECT_EQ(set.GetInt("A"), 1) << c.text;
        }
    }
}

TEST(PropertySetTest, ReadReplacesEverything)
{
    MemoryStream stream("{ A = 1 } { B = 2 }");
    PropertySet parent, set;
    ASSERT_TRUE(parent.Read(stream, nullptr));
    ASSERT_TRUE(set.Read(stream, &parent));
    EXPECT_EQ(set.GetInt("A"), 1);
    // A came through the parent and B from the set itself, so the two zeros below show that Clear
    // drops both sources.
    set.Clear();
    EXPECT_EQ(set.GetInt("A"), 0); // the parent is forgotten too
    EXPECT_EQ(set.GetInt("B"), 0);
}

TEST(PropertySetTest, TypedGetters)
{
    MemoryStream stream("{ I = \" -42x\" F = 2.5e1 Angle = 180 V2 = \"(1, 2)\" V2Space = \"(1 ,2)\" "
                        "V3 = \"(1.5,-2,3e1)\" V3Short = \"(1,2)\" Word = abc Big = 99999999999 }");
    PropertySet set;
    ASSERT_TRUE(set.Read(stream, nullptr));
    // A leading blank and trailing letters do not spoil the number, and a value too large, as in
    // Big, stops at the highest 32-bit integer.
    EXPECT_EQ(set.GetInt("I"), -42);
    EXPECT_EQ(set.GetInt("Word"), 0);
    EXPECT_EQ(set.GetInt("Big"), 2147483647);
    EXPECT_FLOAT_EQ(set.GetFloat("F"), 25.0f);
    // Angles are written in degrees and returned in radians.
    EXPECT_FLOAT_EQ(set.GetAngle("Angle"), 3.14159265f);

    struct Case
    {
        const char* key;
        float x, y;
    } pairs[] = {{"V2", 1, 2}, {"V2Space", 0, 0}, {"Word", 0, 0}, {"Missing", 0, 0}};
    // A blank after the comma is accepted but one before it is not, and then x becomes 0 as well,
    // although its 1 was readable.
    for (const Case& c : pairs)
    {
        float x = -1, y = -1;
        set.GetVec2(c.key, x, y);
        EXPECT_EQ(x, c.x) << c.key;
        EXPECT_EQ(y, c.y) << c.key;
    }
    float x, y, z;
    set.GetVec3("V3", x, y, z);
    EXPECT_EQ(x, 1.5f);
    EXPECT_EQ(y, -2.0f);
    EXPECT_EQ(z, 30.0f);
    set.GetVec3("V3Short", x, y, z);
    // The variables still hold 1.5, -2 and 30 from the call before, a sum of 29.5, so values left
    // untouched would fail here.
    EXPECT_EQ(x + y + z, 0.0f);
}

// Numbers at the ends of the float range: "atof" stored into a float for the
// single values, "%f" for the vectors (out of range: infinity or zero).
TEST(PropertySetTest, GettersAtTheEndsOfTheFloatRange)
{
    MemoryStream stream("{ Max = 3.4028235e38 Low = -3.4028235e38 Over = 3.4028236e38 "
                        "V = \"(3.4028235e38,1e39)\" W = \"(-1e39,1e-50)\" }");
    PropertySet set;
    ASSERT_TRUE(set.Read(stream, nullptr));
    const float max = std::numeric_limits<float>::max();
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(set.GetFloat("Max"), max);
    EXPECT_EQ(set.GetFloat("Low"), -max);
    // 3.4028235e38 rounds to the largest float, while 3.4028236e38 lies past the halfway point to
    // 2^128 and becomes infinity.
    EXPECT_EQ(set.GetFloat("Over"), inf);
    float x = 0, y = 0;
    set.GetVec2("V", x, y);
    EXPECT_EQ(x, max);
    EXPECT_EQ(y, inf);
    // y holds infinity from the previous call, so the 0 below was really written: 1e-50 is under
    // the smallest float, about 1.4e-45.
    set.GetVec2("W", x, y);
    EXPECT_EQ(x, -inf);
    EXPECT_EQ(y, 0.0f);
}

} // namespace

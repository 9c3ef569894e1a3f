#include "common/HashMap.h"
#include "common/Array.h"
#include "common/Memory.h"
#include "common/String.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

template <typename K, typename V> std::vector<K> KeysInOrder(const HashMap<K, V>& map)
{
    std::vector<K> keys;
    for (auto position = map.GetFirst(); position != nullptr; map.GetNext(position))
        keys.push_back(map.GetKey(position));
    return keys;
}

std::vector<std::string> Names(const HashMap<String, int>& map)
{
    std::vector<std::string> names;
    for (const String& key : KeysInOrder(map))
        names.push_back(key.c_str());
    return names;
}

int BlocksInUse(size_t size)
{
    const MemoryPoolStats stats = GetMemoryPoolStats(size);
    return stats.chunkCount * stats.blocksPerChunk - stats.freeCount;
}

TEST(HashMap, LookupsOnAFreshMapAllocateNothing)
{
    SetMemoryPooling(true);
    const int bucketArrays = BlocksInUse(17 * sizeof(void*));
    {
        HashMap<String, int> map;
        int out = 5;
        EXPECT_EQ(map.Find("a"), nullptr);
        EXPECT_FALSE(map.Contains("a"));
        EXPECT_FALSE(map.Lookup("a", out));
        EXPECT_EQ(out, 5);
        EXPECT_FALSE(map.Remove("a"));
        EXPECT_EQ(map.GetFirst(), nullptr);
        EXPECT_EQ(BlocksInUse(17 * sizeof(void*)), bucketArrays);
        map.Set("a", 1);
        EXPECT_EQ(BlocksInUse(17 * sizeof(void*)), bucketArrays + 1);
    }
    EXPECT_EQ(BlocksInUse(17 * sizeof(void*)), bucketArrays);
    SetMemoryPooling(false);
}

TEST(HashMap, InsertAssignsOrKeeps)
{
    HashMap<String, int> map;
    const int one = 1, two = 2;
    map.Insert("k", &one);
    map.Insert("k", &two);
    EXPECT_EQ(*map.Find("k"), 2);
    map.Insert("k", nullptr);
    EXPECT_EQ(*map.Find("k"), 2);
    EXPECT_EQ(map.GetCount(), 1);
    map.Insert("new", nullptr);
    EXPECT_EQ(*map.Find("new"), 0);
    EXPECT_EQ(map.GetCount(), 2);
    int out = 9;
    EXPECT_TRUE(map.Lookup("k", out));
    EXPECT_EQ(out, 2);
    EXPECT_EQ(map.FindValue("k"), map.Find("k"));
    EXPECT_TRUE(map.Contains("new"));
    EXPECT_FALSE(map.Contains("K")); // keys are case-sensitive
}

TEST(HashMap, GetOrInsertStartsFromDefaultsAndKeepsItsAddress)
{
    HashMap<String, String> texts;
    String* text = texts.GetOrInsert("name");
    EXPECT_TRUE(text->IsEmpty());
    *text = "value";
    EXPECT_EQ(texts.GetOrInsert("name"), text);
    EXPECT_EQ(*texts.Find("name"), "value");

    HashMap<int, int> numbers;
    EXPECT_EQ(*numbers.GetOrInsert(3), 0);
    HashMap<String, void*> pointers;
    EXPECT_EQ(*pointers.GetOrInsert("p"), nullptr);

    // Records that hold containers enter only through GetOrInsert.
    struct Record
    {
        Array<String> names;
        HashMap<int, int> slots;
        int level;
    };
    HashMap<String, Record> records;
    Record* record = records.GetOrInsert("hero");
    EXPECT_EQ(record->level, 0);
    EXPECT_EQ(record->names.GetCount(), 0);
    record->names.Add("sword");
    record->slots.Set(4, 1);
    EXPECT_EQ(records.GetOrInsert("hero")->names[0], "sword");
}

TEST(HashMap, SmallIntegerKeysShareChainZeroInInsertionOrder)
{
    HashMap<int, int> map; // 17 buckets
    const std::vector<int> order = {5, 3, 15, 0, 9, 12, 1};
    for (int key : order)
        map.Set(key, key * 10);
    EXPECT_EQ(KeysInOrder(map), order);
    map.Set(3, 99); // assigning keeps the place
    EXPECT_EQ(KeysInOrder(map), order);
}

TEST(HashMap, IterationRunsThroughChainsInAscendingOrder)
{
    HashMap<int, int> map;
    map.Set(176, 1); // 176 >> 4 = 11: chain 11
    map.Set(48, 2);  // 48 >> 4 = 3: chain 3
    map.Set(60, 3);  // chain 3, after 48
    EXPECT_EQ(KeysInOrder(map), (std::vector<int>{48, 60, 176}));
    auto position = map.GetFirst();
    EXPECT_EQ(*map.GetValue(position), 2);
    map.GetNext(position);
    map.GetNext(position);
    map.GetNext(position);
    EXPECT_EQ(position, nullptr);
}

TEST(HashMap, StringKeysIterateInTheOrderTheirHashesGive)
{
    // Statistics are written in this order, so it must stay as it is.
    HashMap<String, int> stats;
    for (const char* name : {"Battles", "BattlesWon", "Gold", "Kills", "Deaths", "PlayTime", "Level",
                             "Experience", "Mana", "Shield"})
        stats.Set(name, 1);
    EXPECT_EQ(Names(stats), (std::vector<std::string>{"Kills", "Experience", "Battles", "PlayTime", "Mana",
                                                      "Shield", "BattlesWon", "Deaths", "Gold", "Level"}));

    HashMap<String, int> bytes;
    bytes.Set("\xE9", 1); // hash -23, taken as unsigned for the chain
    bytes.Set("a", 2);
    EXPECT_EQ(*bytes.Find("\xE9"), 1);
    // 4294967273 % 17 and 97 % 17 are both 12: one chain, insertion order.
    EXPECT_EQ(Names(bytes), (std::vector<std::string>{"\xE9", "a"}));
}

TEST(HashMap, RemoveAndClear)
{
    HashMap<int, String> map;
    map.Set(1, String("a"));
    map.Set(2, String("b"));
    map.Set(3, String("c"));
    EXPECT_TRUE(map.Remove(2)); // the middle of chain 0
    EXPECT_FALSE(map.Remove(2));
    EXPECT_EQ(KeysInOrder(map), (std::vector<int>{1, 3}));
    EXPECT_TRUE(map.Remove(1));
    EXPECT_TRUE(map.Remove(3));
    EXPECT_EQ(map.GetCount(), 0);
    EXPECT_TRUE(map.IsEmpty());
    EXPECT_EQ(map.Find(3), nullptr);
    EXPECT_EQ(map.GetFirst(), nullptr);
    map.Set(4, String("d"));
    map.Clear();
    EXPECT_EQ(map.GetCount(), 0);
    EXPECT_EQ(map.Find(4), nullptr);
    map.Set(5, String("e"));
    EXPECT_EQ(*map.Find(5), "e");
}

TEST(HashMap, OtherKeyKindsAndBucketCounts)
{
    HashMap<char16_t, int> glyphs;
    glyphs.Set(u'b', 2);
    glyphs.Set(u'a', 1);
    glyphs.Set(u'\u00E9', 3);
    EXPECT_EQ(*glyphs.Find(u'a'), 1);
    // 'b' and 'a' share chain 6; 0xE9 >> 4 is chain 14.
    EXPECT_EQ(KeysInOrder(glyphs), (std::vector<char16_t>{u'b', u'a', u'\u00E9'}));

    int objects[3];
    HashMap<int*, int> byPointer(1024);
    for (int i = 0; i < 3; ++i)
        byPointer.Set(&objects[i], i);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(*byPointer.Find(&objects[i]), i);
    EXPECT_EQ(byPointer.GetBucketCount(), 1024);

    HashMap<String> oneArgument(150); // keyed by String
    oneArgument.Set("x", String("y"));
    EXPECT_EQ(*oneArgument.Find("x"), "y");

    HashMap<String, int> big(320);
    for (int i = 0; i < 1000; ++i)
    {
        String key("name");
        key.AppendInt(i);
        big.Set(key, i);
    }
    EXPECT_EQ(big.GetCount(), 1000);
    EXPECT_EQ(*big.Find("name999"), 999);
    EXPECT_EQ(int(KeysInOrder(big).size()), 1000);
}

TEST(HashMap, MovedMapTakesItsEntries)
{
    HashMap<String, int> source;
    source.Set("a", 1);
    HashMap<String, int> moved(std::move(source));
    EXPECT_EQ(source.GetCount(), 0);
    EXPECT_EQ(source.Find("a"), nullptr);
    EXPECT_EQ(*moved.Find("a"), 1);
    source.Set("b", 2); // still usable
    EXPECT_EQ(*source.Find("b"), 2);
}

} // namespace

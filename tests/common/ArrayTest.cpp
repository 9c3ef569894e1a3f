/*
 * Checks the growable array: how its capacity develops, when its block is kept, replaced or freed,
 * and whether elements survive being moved. Expected capacities follow from the two constructor
 * arguments, the initial capacity and the growth step. Destruction is observed through an element
 * type that logs its id to one shared list, which has to be cleared before each measurement. Block
 * addresses are compared before and after a call to tell reuse from reallocation.
 */
#include "common/Array.h"
#include "common/String.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{

// Records constructions and destructions by the id each element carries.
struct Tracked
{
    // One log shared by all elements in the process, so entries from earlier arrays stay in it
    // until someone clears it.
    static std::vector<int>& Destroyed()
    {
        static std::vector<int> log;
        return log;
    }
    int id;
    int unset; // left alone by the constructor: the array zero-fills it first
    Tracked() : id(0) {}
    // Marks the source with -1 so that its destructor logs nothing. Relocating an element thus
    // leaves no entry, and the log shows only elements that really ended.
    Tracked(Tracked&& other) noexcept : id(other.id), unset(other.unset) { other.id = -1; }
    Tracked& operator=(const Tracked& other)
    {
        id = other.id;
        return *this;
    }
    ~Tracked()
    {
        if (id >= 0)
            Destroyed().push_back(id);
    }
};

// Returns n elements with ids 0 to n - 1 and an empty log; a test should call it directly before
// the operation it measures.
Array<Tracked> MakeTracked(int n)
{
    Array<Tracked> a;
    for (int i = 0; i < n; ++i)
        a.AddNew()->id = i;
    Tracked::Destroyed().clear();
    return a;
}

TEST(Array, GrowthFollowsInitialCapacityThenStep)
{
    Array<int> a;
    EXPECT_EQ(a.GetCapacity(), 0);
    EXPECT_EQ(a.GetData(), nullptr);
    a.Add(1);
    EXPECT_EQ(a.GetCapacity(), 320);
    for (int i = 1; i < 320; ++i)
        a.Add(i + 1);
    EXPECT_EQ(a.GetCapacity(), 320);
    // The default array starts at 320 and grows by 16 once it is full, hence 336.
    a.Add(321);
    EXPECT_EQ(a.GetCapacity(), 336);
    for (int i = 0; i < 321; ++i)
        ASSERT_EQ(a[i], i + 1);

    // Resizing an empty array to one element takes the initial capacity. The larger counts take
    // the step or the count itself, whichever is greater: 5 gives 16, 20 gives 20, and 2 with a
    // step of 64 gives 64.
    const struct
    {
        int initial, step, resizeTo, capacity;
    } resizes[] = {{320, 16, 5, 16}, {320, 16, 20, 20}, {256, 64, 2, 64}, {320, 16, 1, 320}};
    for (const auto& r : resizes)
    {
        Array<int> b(r.initial, r.step);
        b.Resize(r.resizeTo, false);
        EXPECT_EQ(b.GetCapacity(), r.capacity) << r.resizeTo;
        EXPECT_EQ(b.GetCount(), r.resizeTo);
        for (int i = 0; i < r.resizeTo; ++i)
            EXPECT_EQ(b[i], 0);
    }
    Array<int> c(256, 64);
    c.Add(1);
    EXPECT_EQ(c.GetCapacity(), 256);
}

TEST(Array, NewSlotsAreZeroFilledBeforeConstruction)
{
    Array<Tracked> a;
    a.Resize(5, false);
    for (const Tracked& t : a)
        EXPECT_EQ(t.unset, 0);
    // Reuse of slots that held elements before.
    for (Tracked& t : a)
        t.unset = 77;
    // Destroys the elements but keeps the block, so the next Resize gets the slots that still hold
    // 77 and must zero them again.
    a.Resize(0, false);
    a.Resize(3, false);
    for (const Tracked& t : a)
        EXPECT_EQ(t.unset, 0);
}

TEST(Array, ElementsWithOwningMembersSurviveRelocation)
{
    struct Owner
    {
        std::string name; // short strings point into the object itself
        std::vector<int> values;
        String text;
    };
    // The small capacity and step force many relocations over 400 elements. A plain byte copy
    // would leave short strings pointing into the old block.
    Array<Owner> a(4, 3);
    for (int i = 0; i < 400; ++i)
    {
        Owner* o = a.AddNew();
        o->name = "n" + std::to_string(i);
        o->values.assign(3, i);
        o->text = String("t");
        o->text.AppendInt(i);
    }
    // Moves every name up one index. Removing index 200 then takes out "n199", and inserting at
    // 450 opens a gap that the final Resize cuts off again.
    a.InsertAt(0)->name = "first";
    a.RemoveAt(200, false);
    a.InsertAt(450)->name = "far";
    a.Resize(300, true);
    ASSERT_EQ(a.GetCount(), 300);
    EXPECT_EQ(a[0].name, "first");
    for (int i = 1; i < 300; ++i)
    {
        // Up to index 199 the inserted front element shifts names by one; from 200 on the removal
        // cancels that shift, so index 200 holds "n200".
        const int id = i <= 199 ? i - 1 : i;
        ASSERT_EQ(a[i].name, "n" + std::to_string(id)) << i;
        ASSERT_EQ(a[i].values, std::vector<int>(3, id));
        String expected("t");
        expected.AppendInt(id);
        ASSERT_EQ(a[i].text, expected);
    }
}

TEST(Array, ShrinkingResizeDestroysTailInOrder)
{
    Array<Tracked> keep = MakeTracked(10);
    Tracked* block = keep.GetData();
    const int capacity = keep.GetCapacity();
    keep.Resize(2, false);
    EXPECT_EQ(Tracked::Destroyed(), (std::vector<int>{2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(keep.GetData(), block);
    EXPECT_EQ(keep.GetCapacity(), capacity);

    Array<Tracked> shrink = MakeTracked(10);
    Tracked* oldBlock = shrink.GetData();
    // Shrinking moves the two survivors into a block of exactly two slots. The log still lists
    // just 2 to 9, because moved-from elements are not recorded.
    shrink.Resize(2, true);
    EXPECT_EQ(Tracked::Destroyed(), (std::vector<int>{2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_NE(shrink.GetData(), oldBlock);
    EXPECT_EQ(shrink.GetCapacity(), 2);
    EXPECT_EQ(shrink[0].id, 0);
    EXPECT_EQ(shrink[1].id, 1);

    // Resizing to the same count with shrink keeps the block.
    Tracked* same = shrink.GetData();
    shrink.Resize(2, true);
    EXPECT_EQ(shrink.GetData(), same);
}

TEST(Array, RemoveAtAndClearKeepOrFreeTheBlock)
{
    Array<Tracked> a = MakeTracked(5);
    Tracked* block = a.GetData();
    // Despite the true flag the block stays while elements remain; removing the only element of an
    // array, as below, does free it.
    a.RemoveAt(1, true);
    EXPECT_EQ(Tracked::Destroyed(), std::vector<int>{1});
    EXPECT_EQ(a.GetData(), block);
    ASSERT_EQ(a.GetCount(), 4);
    EXPECT_EQ(a[0].id, 0);
    EXPECT_EQ(a[1].id, 2);
    EXPECT_EQ(a[3].id, 4);
    a.RemoveAt(3, false); // the last: nothing moves
    EXPECT_EQ(a[2].id, 3);

    Array<int> one;
    one.Add(7);
    one.RemoveAt(0, true);
    EXPECT_EQ(one.GetCapacity(), 0);
    EXPECT_EQ(one.GetData(), nullptr);

    Array<int> reuse;
    reuse.Add(1);
    reuse.Add(2);
    int* kept = reuse.GetData();
    // Clear(false) empties the array but keeps block and capacity for the next Add, while
    // Clear(true) returns to the state of a new array.
    reuse.Clear(false);
    EXPECT_EQ(reuse.GetCount(), 0);
    reuse.Add(3);
    EXPECT_EQ(reuse.GetData(), kept);
    EXPECT_EQ(reuse.GetCapacity(), 320);
    reuse.Clear(true);
    EXPECT_EQ(reuse.GetData(), nullptr);
    EXPECT_EQ(reuse.GetCapacity(), 0);
}

TEST(Array, InsertAtOpensSlotsBeforeAndPastTheEnd)
{
    Array<int> past;
    for (int i = 1; i <= 3; ++i)
        past.Add(i);
    // Inserting past the end extends the array to index + 1 elements: with 3 present, index 7
    // gives 8, and slots 3 to 7 are zero.
    int* slot = past.InsertAt(7);
    ASSERT_EQ(past.GetCount(), 8);
    EXPECT_EQ(slot, past.GetAt(7));
    EXPECT_EQ(past[2], 3);
    for (int i = 3; i < 8; ++i)
        EXPECT_EQ(past[i], 0);

    Array<int> full(3, 16);
    for (int i = 1; i <= 3; ++i)
        full.Add(i);
    ASSERT_EQ(full.GetCapacity(), 3);
    // The block is full, so this insert has to grow it by the step, 3 + 16 = 19, and shift the
    // elements as well.
    EXPECT_EQ(*full.InsertAt(0, 9), 9);
    EXPECT_EQ(full.GetCapacity(), 19);
    EXPECT_EQ((std::vector<int>(full.begin(), full.end())), (std::vector<int>{9, 1, 2, 3}));
    full.InsertAt(2, 5);
    EXPECT_EQ((std::vector<int>(full.begin(), full.end())), (std::vector<int>{9, 1, 5, 2, 3}));

    Array<String> names;
    names.Add("a");
    names.Add("c");
    *names.InsertAt(1) = "b";
    EXPECT_EQ(names[0], "a");
    EXPECT_EQ(names[1], "b");
    EXPECT_EQ(names[2], "c");
}

// The argument refers to an element inside the array, so its value must be secured before the old
// block is released or the elements shift.
TEST(Array, AddingAnElementOfTheSameArrayWhileItGrows)
{
    Array<String> a(1, 1);
    a.Add("x");
    for (int i = 0; i < 5; ++i)
        a.Add(a[a.GetCount() - 1]); // the block moves during each Add
    a.InsertAt(0, a[2]);
    ASSERT_EQ(a.GetCount(), 7);
    for (const String& s : a)
        EXPECT_EQ(s, "x");
}

// Find compares with ==, so case matters for strings and pointers match by address, not by what
// they point to. It returns -1 when nothing matches.
TEST(Array, FindReturnsTheFirstEqualElement)
{
    Array<WString> words;
    words.Add(WString(u"one"));
    words.Add(WString(u"two"));
    words.Add(WString(u"two"));
    EXPECT_EQ(words.Find(WString(u"two")), 1);
    EXPECT_EQ(words.Find(WString(u"Two")), -1);
    EXPECT_EQ(words.Find(WString(u"three")), -1);

    int a = 0, b = 0;
    Array<int*> pointers;
    pointers.Add(&a);
    pointers.Add(&b);
    EXPECT_EQ(pointers.Find(&b), 1);
    pointers.SetAt(1, &a);
    EXPECT_EQ(pointers.Find(&b), -1);
}

TEST(Array, HeapArraysAndMovedArrays)
{
    auto* heap = new Array<String>(2, 2);
    heap->Add("a");
    delete heap; // goes back through EngineFree

    Array<int> source;
    source.Add(4);
    // The block passes to the new array and the source is left empty with a null pointer, so only
    // one of the two frees it.
    Array<int> moved(std::move(source));
    EXPECT_EQ(source.GetCount(), 0);
    EXPECT_EQ(source.GetData(), nullptr);
    EXPECT_EQ(moved[0], 4);
}

} // namespace

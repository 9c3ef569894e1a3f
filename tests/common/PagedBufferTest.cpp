/*
 * Checks PagedBuffer, which keeps its elements in pages of 4096 so that growing leaves earlier
 * addresses valid, and its typed counterpart PagedArray. The tests cross page borders and compare
 * counts, addresses and contents around shrinking, flattening with CopyTo and handing over with
 * MoveTo. After an add or a SetCount there is one page more than the completely filled ones, so
 * the next element already has its place.
 */
#include "common/PagedBuffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace
{

void Fill(PagedBuffer& buffer, int n)
{
    for (int i = 0; i < n; ++i)
        *static_cast<int32_t*>(buffer.Add()) = i;
}

TEST(PagedBuffer, PagesFollowTheCount)
{
    PagedBuffer buffer(4);
    EXPECT_EQ(buffer.GetPageCount(), 0);
    buffer.Add();
    EXPECT_EQ(buffer.GetCount(), 1);
    EXPECT_EQ(buffer.GetPageCount(), 1);

    // The page count is count / 4096 + 1: 4095 gives 1, 4096 gives 2, and 5000 goes back to 2
    // after 8192 had 3. SetCount(0) therefore leaves one page, whereas Clear leaves none.
    const struct
    {
        int count, pages;
    } steps[] = {{4095, 1}, {4096, 2}, {8191, 2}, {8192, 3}, {5000, 2}, {0, 1}};
    for (const auto& step : steps)
    {
        buffer.SetCount(step.count);
        EXPECT_EQ(buffer.GetPageCount(), step.pages) << step.count;
        EXPECT_EQ(buffer.GetByteSize(), step.count * 4);
    }
    buffer.Clear();
    EXPECT_EQ(buffer.GetPageCount(), 0);
    EXPECT_EQ(buffer.GetCount(), 0);
    EXPECT_EQ(buffer.GetPageElements(), 4096);
}

TEST(PagedBuffer, AddingThe4096thElementAddsASecondPage)
{
    PagedBuffer buffer(4);
    Fill(buffer, 4095);
    EXPECT_EQ(buffer.GetPageCount(), 1);
    int index = -1;
    buffer.AddIndex(index);
    EXPECT_EQ(index, 4095);
    EXPECT_EQ(buffer.GetCount(), 4096);
    EXPECT_EQ(buffer.GetPageCount(), 2);
}

TEST(PagedBuffer, ElementsNeverMove)
{
    PagedBuffer buffer(12);
    std::vector<void*> addresses;
    for (int i = 0; i < 10000; ++i)
    {
        void* element = buffer.Add();
        // All 12 bytes are written, so an overlap with the next element would spoil byte 11, which
        // is checked below.
        std::memset(element, i & 0xFF, 12);
        addresses.push_back(element);
    }
    for (int i = 0; i < 10000; ++i)
    {
        ASSERT_EQ(buffer.GetAt(i), addresses[size_t(i)]);
        ASSERT_EQ(static_cast<uint8_t*>(addresses[size_t(i)])[11], i & 0xFF);
    }
    // Shrinking frees whole pages; the kept ones keep their bytes.
    buffer.SetCount(4100);
    EXPECT_EQ(buffer.GetPageCount(), 2);
    EXPECT_EQ(static_cast<uint8_t*>(buffer.GetAt(4099))[0], 4099 & 0xFF);
    EXPECT_EQ(buffer.GetAt(4099), addresses[4099]);
}

TEST(PagedBuffer, CopyToFlattensThePages)
{
    // 4096 and 8192 end on a page border and leave an empty last page that adds nothing to the
    // copy; 5000 takes 904 elements from its second page.
    for (int count : {0, 1, 4096, 5000, 8192})
    {
        PagedBuffer buffer(4);
        buffer.SetCount(0);
        Fill(buffer, count);
        // A guard word after the copy shows that no more than the byte size is written.
        std::vector<int32_t> flat(size_t(count) + 1, -7);
        buffer.CopyTo(flat.data());
        for (int i = 0; i < count; ++i)
            ASSERT_EQ(flat[size_t(i)], i) << count;
        EXPECT_EQ(flat[size_t(count)], -7) << count;
    }
}

TEST(PagedBuffer, MoveToHandsOverEverything)
{
    PagedBuffer source(4);
    Fill(source, 5000);
    void* element = source.GetAt(4500);
    PagedBuffer target(8);
    // This element and the element size 8 must give way to what the source brings.
    target.Add();
    source.MoveTo(target);
    EXPECT_EQ(target.GetCount(), 5000);
    EXPECT_EQ(target.GetElementSize(), 4);
    EXPECT_EQ(target.GetAt(4500), element);
    EXPECT_EQ(source.GetCount(), 0);
    EXPECT_EQ(source.GetElementSize(), 0);
    EXPECT_EQ(source.GetPageCount(), 0);
    // The move leaves the source with element size 0, so Init has to set a new one before Add.
    source.Init(2);
    *static_cast<int16_t*>(source.Add()) = 3;
    EXPECT_EQ(*static_cast<int16_t*>(source.GetAt(0)), 3);
}

TEST(PagedArray, AddReadBackAndClear)
{
    PagedArray<int> values(5);
    for (int i = 0; i < 100; ++i)
        values.Add(i * 3);
    ASSERT_EQ(values.GetCount(), 100);
    int* kept = values.GetAt(40);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(*values.GetAt(i), i * 3);
    values.Clear(false);
    EXPECT_EQ(values.GetCount(), 0);
    values.SetSize(50);
    // Element 40 held 120 before. It comes back as 0 at the same address, so Clear(false) kept the
    // memory but not the values.
    EXPECT_EQ(*values.GetAt(40), 0);
    EXPECT_EQ(values.GetAt(40), kept);
    values.Clear(true);
    values.Add(1);
    EXPECT_EQ(*values.GetAt(0), 1);
}

} // namespace

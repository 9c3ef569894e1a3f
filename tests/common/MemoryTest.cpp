/*
 * Tests the pooled allocator and the reentrant lock class. With pooling on, a request is served
 * from the smallest block class that fits, or from the runtime heap when it exceeds the largest;
 * with pooling off it comes from the heap. The tests observe this through MemoryBlockClass for one
 * block and GetMemoryPoolStats for a whole class. Pool counts carry over between tests in one
 * process, so expectations are relative to a count taken first.
 */
#include "common/Memory.h"
#include "common/CriticalSection.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <new>
#include <thread>
#include <utility>
#include <vector>

namespace
{

// Pooling is process-wide; every test leaves it off as the process starts.
class MemoryPooled : public ::testing::Test
{
  protected:
    void SetUp() override { SetMemoryPooling(true); }
    void TearDown() override { SetMemoryPooling(false); }
};

TEST_F(MemoryPooled, RequestSizesPickTheSmallestClassThatFits)
{
    // Pairs sit on either side of a class limit: 68 still fits the 68 class, while 69 moves up to
    // 128. Zero bytes still yields a 16-byte block.
    const struct
    {
        size_t request;
        size_t blockClass; // 0: runtime heap
    } cases[] = {{0, 16},      {1, 16},      {16, 16},     {17, 32},     {68, 68},
                 {69, 128},    {128, 128},   {129, 256},   {1024, 1024}, {1025, 2204},
                 {2204, 2204}, {2205, 3840}, {3840, 3840}, {3841, 0},    {100000, 0}};
    for (const auto& c : cases)
    {
        void* block = MemAlloc(c.request);
        EXPECT_EQ(MemoryBlockClass(block), c.blockClass) << "request of " << c.request << " bytes";
        // The argument is a request size, not a class, and sizes served by the heap report a
        // blockSize of 0.
        EXPECT_EQ(GetMemoryPoolStats(c.request).blockSize, c.blockClass) << c.request;
        MemFree(block);
    }
}

TEST_F(MemoryPooled, BlocksAreAlignedAndWholeBlockIsWritable)
{
    // 5000 is above the largest class, 3840, so heap blocks must meet the 16-byte alignment as
    // well.
    for (size_t size : {1u, 16u, 40u, 68u, 100u, 2204u, 3000u, 3840u, 5000u})
    {
        std::vector<void*> blocks;
        for (int i = 0; i < 20; ++i)
        {
            void* block = MemAlloc(size);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u) << size;
            std::memset(block, 0xA5, size);
            blocks.push_back(block);
        }
        // Neighbouring blocks must not overlap.
        for (void* block : blocks)
            EXPECT_EQ(static_cast<unsigned char*>(block)[size - 1], 0xA5);
        for (void* block : blocks)
            MemFree(block);
    }
}

TEST_F(MemoryPooled, LastFreedBlockIsReusedFirst)
{
    void* a = MemAlloc(100);
    void* b = MemAlloc(100);
    void* c = MemAlloc(120); // same class (128)
    // The free list is last in, first out. Freeing a, c, b leaves b on top, then c, then a, and
    // requests of 128, 70 and 128 all draw on that same class.
    MemFree(a);
    MemFree(c);
    MemFree(b);
    EXPECT_EQ(MemAlloc(128), b);
    EXPECT_EQ(MemAlloc(70), c);
    EXPECT_EQ(MemAlloc(128), a);
    MemFree(a);
    MemFree(b);
    MemFree(c);
}

TEST_F(MemoryPooled, EmptyFreeListGrowsByOneChunk)
{
    const MemoryPoolStats before = GetMemoryPoolStats(16);
    // The 1023 and 1024 below rest on this value, so the test stops here if it differs.
    ASSERT_EQ(before.blocksPerChunk, 1024);
    // Use up every free block, then one more.
    std::vector<void*> blocks;
    for (int i = 0; i < before.freeCount; ++i)
        blocks.push_back(MemAlloc(16));
    EXPECT_EQ(GetMemoryPoolStats(16).chunkCount, before.chunkCount);
    EXPECT_EQ(GetMemoryPoolStats(16).freeCount, 0);
    blocks.push_back(MemAlloc(16));
    const MemoryPoolStats after = GetMemoryPoolStats(16);
    EXPECT_EQ(after.chunkCount, before.chunkCount + 1);
    // The new chunk adds 1024 blocks and one of them has just been handed out.
    EXPECT_EQ(after.freeCount, 1023);
    // A fresh chunk hands its blocks out in address order.
    void* next = MemAlloc(16);
    EXPECT_GT(next, blocks.back());
    blocks.push_back(next);
    for (void* block : blocks)
        MemFree(block);
    // Freed blocks stay in the pool along with the new chunk, so the count ends a full chunk
    // higher than it began.
    EXPECT_EQ(GetMemoryPoolStats(16).freeCount, before.freeCount + 1024);
}

TEST(Memory, BlocksCrossThePoolingSwitchBothWays)
{
    SetMemoryPooling(false);
    void* heapBlock = MemAlloc(16);
    EXPECT_EQ(MemoryBlockClass(heapBlock), 0u);

    SetMemoryPooling(true);
    void* poolBlock = MemAlloc(16);
    EXPECT_EQ(MemoryBlockClass(poolBlock), 16u);
    const int freeBefore = GetMemoryPoolStats(16).freeCount;
    // A block goes back to where it came from, whatever the switch says at the time of the free.
    MemFree(heapBlock); // back to the runtime heap, not into the pool
    EXPECT_EQ(GetMemoryPoolStats(16).freeCount, freeBefore);

    SetMemoryPooling(false);
    MemFree(poolBlock); // back to its pool although pooling is off
    EXPECT_EQ(GetMemoryPoolStats(16).freeCount, freeBefore + 1);
    SetMemoryPooling(true);
    // The block freed last is on top of the list, so getting the same pointer shows it really
    // rejoined the pool.
    EXPECT_EQ(MemAlloc(16), poolBlock);
    MemFree(poolBlock);
    SetMemoryPooling(false);
}

TEST(Memory, NullFreeAndOtherEntryPoints)
{
    MemFree(nullptr);
    EngineFree(nullptr);
    void* a = EngineAlloc(10);
    void* b = MemAllocAt(10, __FILE__, __LINE__);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EngineFree(a);
    MemFreeAt(b, __FILE__, __LINE__);
    EXPECT_TRUE(MemoryStartup());
    MemoryShutdown();
}

TEST(Memory, FailedHeapAllocationThrows)
{
    // So close to the top of size_t, adding more than 4 bytes would wrap round to a tiny size; the
    // request must throw instead of returning a short block.
    EXPECT_THROW(MemAlloc(SIZE_MAX - 4), std::bad_alloc);
#if !defined(__SANITIZE_ADDRESS__)
    // The address sanitizer reports oversized requests itself instead of failing them.
    EXPECT_THROW(MemAlloc(size_t(1) << 46), std::bad_alloc);
#endif
}

TEST(Memory, LockIsReentrantForTheHoldingThread)
{
    LockMemory();
    void* block = MemAlloc(32); // takes the lock again
    MemFree(block);
    UnlockMemory();
    SUCCEED();
}

TEST_F(MemoryPooled, ThreadsAllocateAndFreeConcurrently)
{
    // Each thread fills its blocks with its own byte; a block handed out twice
    // would show another thread's byte.
    std::atomic<int> corrupt{0};
    auto work = [&](unsigned char seed)
    {
        std::vector<std::pair<unsigned char*, size_t>> live;
        auto check = [&](const std::pair<unsigned char*, size_t>& entry)
        {
            // The bytes must be checked before the free, since afterwards another thread may own
            // the block.
            if (entry.first[0] != seed || entry.first[entry.second - 1] != seed)
                ++corrupt;
            MemFree(entry.first);
        };
        for (int round = 0; round < 3000; ++round)
        {
            // Sizes run from 1 to 4000, reaching both the pools and the heap. Seed 1 in round 0
            // gives 1 + 131 = 132, in round 1 it gives 149.
            const size_t size = 1 + size_t((seed * 131 + round * 17) % 4000);
            unsigned char* block = static_cast<unsigned char*>(MemAlloc(size));
            std::memset(block, seed, size);
            live.emplace_back(block, size);
            // Keeps up to 50 blocks live per thread and frees the oldest, so blocks stay held
            // while other threads allocate.
            if (live.size() > 50)
            {
                check(live.front());
                live.erase(live.begin());
            }
        }
        for (const auto& entry : live)
            check(entry);
    };
    std::vector<std::thread> threads;
    for (unsigned char t = 1; t <= 4; ++t)
        threads.emplace_back(work, t);
    // The threads refer to the local counter, so they must finish before it is read or goes out of
    // scope.
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(corrupt.load(), 0);
}

TEST(CriticalSection, SameThreadEntersTwiceOtherThreadWaits)
{
    CriticalSection section;
    std::atomic<bool> entered{false};
    // Entered before the other thread exists, so that thread cannot get in first.
    section.Enter();
    {
        // Leaving this scope undoes only the inner entry; the section stays held by the Enter
        // above.
        CriticalSectionLock again(section); // would deadlock on a plain mutex
    }
    std::thread other(
        [&]
        {
            CriticalSectionLock lock(section);
            entered = true;
        });
    // Gives the other thread time to reach the lock. A slow start cannot make the next check fail.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(entered.load());
    // Must come before the join, or both threads would wait for each other.
    section.Leave();
    other.join();
    EXPECT_TRUE(entered.load());
}

} // namespace

#include "common/Memory.h"

#include "common/CriticalSection.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <thread>
#include <type_traits>

struct MemoryPool;

namespace
{

// The 8 bytes just before every block handed out.
struct BlockHeader
{
    MemoryPool* owner; // null: the block came from the runtime heap
};
static_assert(sizeof(BlockHeader) == 8, "the block header is 8 bytes");

// While a block is on its pool's free list its first bytes link it onward.
struct FreeLink
{
    FreeLink* next;
};

constexpr size_t kAlign = 16;
constexpr size_t kHeader = sizeof(BlockHeader);

struct SizeClass
{
    uint32_t blockSize;
    int blocksPerChunk;
};

constexpr SizeClass kSizeClasses[9] = {
    {16, 1024}, {32, 1024},  {68, 1024}, {128, 1024}, {256, 1024},
    {512, 512}, {1024, 128}, {2204, 16}, {3840, 8},
};
constexpr size_t kLargestBlock = 3840;

void* HeapAllocate(size_t bytes)
{
    void* memory = std::malloc(bytes);
    if (memory == nullptr)
        throw std::bad_alloc();
    return memory;
}

} // namespace

struct MemoryPool
{
    uint32_t blockSize = 0;
    int blocksPerChunk = 0;
    void* chunks = nullptr;       // newest chunk; each starts with the previous one's address
    FreeLink* freeList = nullptr; // last freed first
    int chunkCount = 0;

    // Slots keep every block on a 16-byte boundary: header, block, padding.
    size_t Stride() const { return (blockSize + kHeader + kAlign - 1) / kAlign * kAlign; }

    // Out of line: it runs once a chunk, and keeps the taking of a block short.
    [[gnu::noinline]] void Grow()
    {
        const size_t stride = Stride();
        // The chunk link takes the first 8 bytes; the first header follows, so
        // the first block starts 16 bytes in.
        uint8_t* chunk = static_cast<uint8_t*>(HeapAllocate(kHeader + stride * size_t(blocksPerChunk)));
        *reinterpret_cast<void**>(chunk) = chunks;
        chunks = chunk;
        ++chunkCount;
        uint8_t* first = chunk + kHeader + kHeader;
        FreeLink* next = freeList; // empty when Grow runs, kept for safety
        for (int i = blocksPerChunk - 1; i >= 0; --i)
        {
            uint8_t* block = first + stride * size_t(i);
            reinterpret_cast<BlockHeader*>(block - kHeader)->owner = this;
            FreeLink* free = reinterpret_cast<FreeLink*>(block);
            free->next = next;
            next = free;
        }
        freeList = next;
    }

    void* Alloc()
    {
        if (freeList == nullptr) [[unlikely]]
            Grow();
        FreeLink* block = freeList;
        freeList = block->next;
        return block;
    }

    void FreeBlock(void* block)
    {
        FreeLink* free = static_cast<FreeLink*>(block);
        free->next = freeList;
        freeList = free;
    }
};

namespace
{

// The allocator's one lock. Recursive like a CriticalSection (LockMemory may
// be held around MemAlloc), but taking it free costs a single atomic
// exchange: it is taken twice for every small block.
class AllocatorLock
{
  public:
    void Enter()
    {
        const uintptr_t self = ThreadTag();
        // Only this thread ever stores its own tag, so reading it means we hold the lock.
        if (owner.load(std::memory_order_relaxed) == self)
        {
            ++depth;
            return;
        }
        uintptr_t expected = 0;
        if (!owner.compare_exchange_strong(expected, self, std::memory_order_acquire,
                                           std::memory_order_relaxed)) [[unlikely]]
            Wait(self);
        depth = 1;
    }
    void Leave()
    {
        if (--depth == 0)
            owner.store(0, std::memory_order_release);
    }

  private:
    [[gnu::noinline]] void Wait(uintptr_t self)
    {
        // Held blocks are short (a list pop, at most one chunk allocation).
        for (int spins = 0;; ++spins)
        {
            uintptr_t expected = 0;
            if (owner.load(std::memory_order_relaxed) == 0 &&
                owner.compare_exchange_weak(expected, self, std::memory_order_acquire,
                                            std::memory_order_relaxed))
                return;
            if (spins >= 64)
                std::this_thread::yield();
        }
    }
    static uintptr_t ThreadTag()
    {
        static thread_local char tag;
        return reinterpret_cast<uintptr_t>(&tag);
    }

    std::atomic<uintptr_t> owner{0};
    int depth = 0;
};

using AllocatorGuard = ScopedEnter<AllocatorLock>;

// Row of the smallest class whose block size is at least `size` (at most
// kLargestBlock), by binary search over the table.
constexpr unsigned FindMemoryPoolRow(size_t size)
{
    unsigned lo = 0;
    unsigned hi = 8;
    while (hi - lo > 1)
    {
        const unsigned mid = (lo + hi) / 2;
        if (size > kSizeClasses[mid].blockSize)
            lo = mid;
        else if (size > kSizeClasses[lo].blockSize)
            hi = mid;
        else
            hi = lo;
    }
    return hi;
}

// The search's answers by (size + 3) / 4, every block size being a multiple
// of 4: one load instead of a search on every request.
struct PoolRowTable
{
    uint8_t row[kLargestBlock / 4 + 1] = {};

    constexpr PoolRowTable()
    {
        for (size_t quarter = 0; quarter <= kLargestBlock / 4; ++quarter)
            row[quarter] = static_cast<uint8_t>(FindMemoryPoolRow(quarter * 4));
    }
};
constexpr PoolRowTable kPoolRows;

constexpr bool TableMatchesSearch()
{
    for (size_t size = 0; size <= kLargestBlock; ++size)
    {
        if (kPoolRows.row[(size + 3) / 4] != FindMemoryPoolRow(size))
            return false;
    }
    return true;
}
static_assert(TableMatchesSearch(), "the table gives the binary search's answer for every size");

struct Allocator
{
    AllocatorLock lock;
    MemoryPool pools[9];
    std::atomic<bool> pooling{false};

    constexpr Allocator()
    {
        for (int i = 0; i < 9; ++i)
        {
            pools[i].blockSize = kSizeClasses[i].blockSize;
            pools[i].blocksPerChunk = kSizeClasses[i].blocksPerChunk;
        }
    }
};

MemoryPool* FindMemoryPool(Allocator& allocator, size_t size)
{
    return size > kLargestBlock ? nullptr : &allocator.pools[kPoolRows.row[(size + 3) / 4]];
}

// Constant-initialised, so it exists before any code runs, and never
// destroyed (its destructor does nothing): strings and maps of other static
// objects are freed during exit, after any destructor here would have run.
constinit Allocator g_allocator;
static_assert(std::is_trivially_destructible_v<Allocator>);

[[maybe_unused]] const bool g_memoryStarted = MemoryStartup();

// The runtime heap is thread-safe on its own: this path needs no lock.
void* HeapBlock(size_t size)
{
    if (size > SIZE_MAX - kAlign)
        throw std::bad_alloc();
    uint8_t* memory = static_cast<uint8_t*>(HeapAllocate(size + kAlign));
    uint8_t* block = memory + kAlign;
    reinterpret_cast<BlockHeader*>(block - kHeader)->owner = nullptr;
    return block;
}

} // namespace

void* MemAlloc(size_t size)
{
    if (g_allocator.pooling.load(std::memory_order_relaxed))
    {
        if (MemoryPool* pool = FindMemoryPool(g_allocator, size))
        {
            AllocatorGuard guard(g_allocator.lock);
            return pool->Alloc();
        }
    }
    return HeapBlock(size);
}

void MemFree(void* block)
{
    if (block == nullptr)
        return;
    BlockHeader* header = reinterpret_cast<BlockHeader*>(static_cast<uint8_t*>(block) - kHeader);
    if (MemoryPool* owner = header->owner)
    {
        AllocatorGuard guard(g_allocator.lock);
        owner->FreeBlock(block);
    }
    else
        std::free(static_cast<uint8_t*>(block) - kAlign);
}

void* MemAllocAt(size_t size, const char*, int)
{
    return MemAlloc(size);
}
void MemFreeAt(void* block, const char*, int)
{
    MemFree(block);
}
void* EngineAlloc(size_t size)
{
    return MemAlloc(size);
}
void EngineFree(void* block)
{
    MemFree(block);
}

void SetMemoryPooling(bool on)
{
    AllocatorGuard guard(g_allocator.lock);
    g_allocator.pooling.store(on, std::memory_order_relaxed);
}

void LockMemory()
{
    g_allocator.lock.Enter();
}
void UnlockMemory()
{
    g_allocator.lock.Leave();
}

bool MemoryStartup()
{
    return true;
}
void MemoryShutdown() {}

size_t MemoryBlockClass(const void* block)
{
    if (block == nullptr)
        return 0;
    const BlockHeader* header =
        reinterpret_cast<const BlockHeader*>(static_cast<const uint8_t*>(block) - kHeader);
    return header->owner ? header->owner->blockSize : 0;
}

MemoryPoolStats GetMemoryPoolStats(size_t size)
{
    AllocatorGuard guard(g_allocator.lock);
    MemoryPoolStats stats;
    MemoryPool* pool = FindMemoryPool(g_allocator, size);
    if (pool == nullptr)
        return stats;
    stats.blockSize = pool->blockSize;
    stats.blocksPerChunk = pool->blocksPerChunk;
    stats.chunkCount = pool->chunkCount;
    for (FreeLink* free = pool->freeList; free != nullptr; free = free->next)
        ++stats.freeCount;
    return stats;
}

#include "common/Memory.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <thread>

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
    uint32_t blockSize;
    int blocksPerChunk;
    void* chunks = nullptr;       // newest chunk; each starts with the previous one's address
    FreeLink* freeList = nullptr; // last freed first
    int chunkCount = 0;

    // Slots keep every block on a 16-byte boundary: header, block, padding.
    size_t Stride() const { return (blockSize + kHeader + kAlign - 1) / kAlign * kAlign; }

    void Grow()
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
        if (freeList == nullptr)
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
        if (m_owner.load(std::memory_order_relaxed) == self)
        {
            ++m_depth;
            return;
        }
        uintptr_t expected = 0;
        if (!m_owner.compare_exchange_strong(expected, self, std::memory_order_acquire,
                                             std::memory_order_relaxed))
            Wait(self);
        m_depth = 1;
    }
    void Leave()
    {
        if (--m_depth == 0)
            m_owner.store(0, std::memory_order_release);
    }

  private:
    void Wait(uintptr_t self)
    {
        // Held blocks are short (a list pop, at most one chunk allocation).
        for (int spins = 0;; ++spins)
        {
            uintptr_t expected = 0;
            if (m_owner.load(std::memory_order_relaxed) == 0 &&
                m_owner.compare_exchange_weak(expected, self, std::memory_order_acquire,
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

    std::atomic<uintptr_t> m_owner{0};
    int m_depth = 0;
};

class AllocatorGuard
{
  public:
    explicit AllocatorGuard(AllocatorLock& lock) : m_lock(lock) { m_lock.Enter(); }
    ~AllocatorGuard() { m_lock.Leave(); }
    AllocatorGuard(const AllocatorGuard&) = delete;
    AllocatorGuard& operator=(const AllocatorGuard&) = delete;

  private:
    AllocatorLock& m_lock;
};

struct Allocator
{
    AllocatorLock lock;
    MemoryPool pools[9];
    std::atomic<bool> pooling{false};
    // Pool index by (size + 3) / 4: every block size is a multiple of 4.
    uint8_t poolOfQuarter[kLargestBlock / 4 + 1];

    Allocator();
};

// Smallest pool whose block size is at least `size`, by binary search.
MemoryPool* FindMemoryPool(Allocator& allocator, size_t size)
{
    if (size > kLargestBlock)
        return nullptr;
    unsigned lo = 0;
    unsigned hi = 8;
    while (hi - lo > 1)
    {
        const unsigned mid = (lo + hi) / 2;
        if (size > allocator.pools[mid].blockSize)
            lo = mid;
        else if (size > allocator.pools[lo].blockSize)
            hi = mid;
        else
            hi = lo;
    }
    return &allocator.pools[hi];
}

Allocator::Allocator()
{
    for (int i = 0; i < 9; ++i)
    {
        pools[i].blockSize = kSizeClasses[i].blockSize;
        pools[i].blocksPerChunk = kSizeClasses[i].blocksPerChunk;
    }
    // The table holds the search's answers, so both always agree.
    for (size_t quarter = 0; quarter <= kLargestBlock / 4; ++quarter)
        poolOfQuarter[quarter] = static_cast<uint8_t>(FindMemoryPool(*this, quarter * 4) - pools);
}

MemoryPool* PoolFor(Allocator& allocator, size_t size)
{
    return size > kLargestBlock ? nullptr : &allocator.pools[allocator.poolOfQuarter[(size + 3) / 4]];
}

// Built on first use (thread-safe) and never destroyed: strings and maps of
// other static objects are freed during exit, after any destructor here ran.
Allocator& GetAllocator()
{
    alignas(Allocator) static unsigned char storage[sizeof(Allocator)];
    static Allocator* allocator = new (storage) Allocator();
    return *allocator;
}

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
    Allocator& allocator = GetAllocator();
    if (allocator.pooling.load(std::memory_order_relaxed))
    {
        if (MemoryPool* pool = PoolFor(allocator, size))
        {
            AllocatorGuard guard(allocator.lock);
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
        AllocatorGuard guard(GetAllocator().lock);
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
    Allocator& allocator = GetAllocator();
    AllocatorGuard guard(allocator.lock);
    allocator.pooling.store(on, std::memory_order_relaxed);
}

void LockMemory()
{
    GetAllocator().lock.Enter();
}
void UnlockMemory()
{
    GetAllocator().lock.Leave();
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
    Allocator& allocator = GetAllocator();
    AllocatorGuard guard(allocator.lock);
    MemoryPoolStats stats;
    MemoryPool* pool = PoolFor(allocator, size);
    if (pool == nullptr)
        return stats;
    stats.blockSize = pool->blockSize;
    stats.blocksPerChunk = pool->blocksPerChunk;
    stats.chunkCount = pool->chunkCount;
    for (FreeLink* free = pool->freeList; free != nullptr; free = free->next)
        ++stats.freeCount;
    return stats;
}

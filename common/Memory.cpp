#include "common/Memory.h"

#include "common/CriticalSection.h"

#include <cstdint>
#include <cstdlib>
#include <new>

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

struct Allocator
{
    CriticalSection lock;
    MemoryPool pools[9];
    bool pooling = false;

    Allocator()
    {
        for (int i = 0; i < 9; ++i)
        {
            pools[i].blockSize = kSizeClasses[i].blockSize;
            pools[i].blocksPerChunk = kSizeClasses[i].blocksPerChunk;
        }
    }
};

// Built on first use (thread-safe) and never destroyed: strings and maps of
// other static objects are freed during exit, after any destructor here ran.
Allocator& GetAllocator()
{
    alignas(Allocator) static unsigned char storage[sizeof(Allocator)];
    static Allocator* allocator = new (storage) Allocator();
    return *allocator;
}

[[maybe_unused]] const bool g_memoryStarted = MemoryStartup();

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
    CriticalSectionLock lock(allocator.lock);
    if (allocator.pooling)
    {
        if (MemoryPool* pool = FindMemoryPool(allocator, size))
            return pool->Alloc();
    }
    return HeapBlock(size);
}

void MemFree(void* block)
{
    if (block == nullptr)
        return;
    Allocator& allocator = GetAllocator();
    CriticalSectionLock lock(allocator.lock);
    BlockHeader* header = reinterpret_cast<BlockHeader*>(static_cast<uint8_t*>(block) - kHeader);
    if (header->owner != nullptr)
        header->owner->FreeBlock(block);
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
    CriticalSectionLock lock(allocator.lock);
    allocator.pooling = on;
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
    CriticalSectionLock lock(allocator.lock);
    MemoryPoolStats stats;
    MemoryPool* pool = FindMemoryPool(allocator, size);
    if (pool == nullptr)
        return stats;
    stats.blockSize = pool->blockSize;
    stats.blocksPerChunk = pool->blocksPerChunk;
    stats.chunkCount = pool->chunkCount;
    for (FreeLink* free = pool->freeList; free != nullptr; free = free->next)
        ++stats.freeCount;
    return stats;
}

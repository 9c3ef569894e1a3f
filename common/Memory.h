#pragma once
// The engine's allocator: nine size-class pools (16 to 3,840 bytes) under one
// lock, larger requests from the runtime heap. Every block carries an 8-byte
// header naming its pool (or none), so MemFree takes blocks of every origin.
// While pooling is off (the process starts that way) every request goes to
// the runtime heap. Blocks are aligned to 16 bytes. A failed heap allocation
// throws std::bad_alloc.

#include <cstddef>

void* MemAlloc(size_t size);
void MemFree(void* block); // null does nothing

// The same as MemAlloc and MemFree; file and line are ignored.
void* MemAllocAt(size_t size, const char* file, int line);
void MemFreeAt(void* block, const char* file, int line);

// Asks for the cache lines of [block, block + bytes) ahead of their use; a hint
// only, harmless on any address.
inline void PrefetchBytes(const void* block, size_t bytes)
{
    const char* at = static_cast<const char*>(block);
    for (size_t offset = 0; offset < bytes; offset += 64)
        __builtin_prefetch(at + offset);
}

// The same for memory about to be written: the lines come ready to be changed.
inline void PrefetchBytesForWrite(const void* block, size_t bytes)
{
    const char* at = static_cast<const char*>(block);
    for (size_t offset = 0; offset < bytes; offset += 64)
    {
#if defined(__x86_64__)
        // The compiler's write prefetch needs a target option; every x86-64 of
        // our range has the instruction.
        __asm__("prefetchw %0" : : "m"(at[offset]));
#else
        __builtin_prefetch(at + offset, 1);
#endif
    }
}

// The pair that engine objects and the containers use.
void* EngineAlloc(size_t size);
void EngineFree(void* block);

// Turns the pools on or off. Blocks taken either way are freed correctly later.
void SetMemoryPooling(bool on);

// The allocator's own lock (recursive: MemAlloc may be called while held).
void LockMemory();
void UnlockMemory();

bool MemoryStartup();  // always true
void MemoryShutdown(); // nothing to do: pool chunks live until the process ends

// Diagnostics. The block size of the pool that owns a block from MemAlloc,
// or 0 when the block came from the runtime heap.
size_t MemoryBlockClass(const void* block);

struct MemoryPoolStats
{
    size_t blockSize = 0; // 0: requests of this size go to the runtime heap
    int blocksPerChunk = 0;
    int chunkCount = 0;
    int freeCount = 0; // blocks on the free list
};
// The pool that serves requests of `size` bytes once pooling is on.
MemoryPoolStats GetMemoryPoolStats(size_t size);

#pragma once
// Vertex and index buffers. Each keeps a CPU staging copy until it has device
// memory, and takes that memory from a pool that Graphics keeps per key: a
// pooled allocation is a range of a shared block (4,096 vertices or 32,768
// indices), found first-fit and merged back when freed. Each block also links
// its free ranges in address order, so that the search skips the used ones. Allocations are
// reference counted so that recorded draw items keep their ranges alive.
//
// Every allocation carries the device generation it was made in. A reset or
// release of the device deletes every pool; an allocation of an older
// generation then draws nothing and its release touches no pool, so an owner
// that missed the device-lost walk cannot reach freed memory.

#include "common/Array.h"
#include "common/HashMap.h"
#include "common/PagedBuffer.h"
#include "platform/d3d/Device.h"

#include <cstdint>
#include <memory>

class Graphics;
class VertexBufferPool;
class IndexBufferPool;

struct PrimitiveDesc
{
    platform::d3d::PrimitiveType type;
    int first;  // vertices of the first primitive
    int shared; // vertices shared with the previous primitive

    int CountPrimitives(int n) const { return shared > 0 ? (n - first) / (first - shared) + 1 : n / first; }
    int CountVertices(int p) const { return shared > 0 ? (p - 1) * (first - shared) + first : p * first; }

    static const PrimitiveDesc PointList;
    static const PrimitiveDesc LineList;
    static const PrimitiveDesc LineStrip;
    static const PrimitiveDesc TriangleList;
    static const PrimitiveDesc TriangleStrip;
    static const PrimitiveDesc TriangleFan;
};

struct VertexFormat
{
    uint32_t fvf;
    int stride;

    // The 17 layouts, in table order (row 0: 0xC4 ... row 16: 0x352).
    static const VertexFormat Table[17];
};

// Counted by generation: a reset or release of the device starts a new one.
struct DeviceEpoch
{
    uint32_t generation = 1;
    // Raised only when the device itself is released (managed textures survive resets).
    uint32_t deviceGeneration = 1;
    Graphics* graphics = nullptr; // null once the Graphics is gone
};

class BufferBlock;

struct BufferRange
{
    BufferBlock* block;
    bool free;
    int first;
    int count;
    BufferRange* next;
    BufferRange* previous;
    // The neighbouring free ranges, in address order (free ranges only).
    BufferRange* nextFree = nullptr;
    BufferRange* previousFree = nullptr;
};

// A block of a pool: one device buffer tiled by a list of ranges.
class BufferBlock
{
  public:
    explicit BufferBlock(int capacity);
    virtual ~BufferBlock();
    BufferBlock(const BufferBlock&) = delete;
    BufferBlock& operator=(const BufferBlock&) = delete;

    // First free range of at least n, split so that it holds exactly n; null when none.
    BufferRange* Take(int n);
    // Marks the range free and merges it with free neighbours.
    void Give(BufferRange* range);

    int GetSize() const { return size; }
    int GetRangeCount() const { return rangeCount; }
    BufferRange* GetHead() const { return head; }

  private:
    void Remove(BufferRange* range);
    // Into or out of the list of free ranges.
    void LinkFree(BufferRange* range);
    void UnlinkFree(BufferRange* range);
    // Points the neighbours the range names (and the head) at it.
    void SpliceFree(BufferRange* range);

    int size;
    int rangeCount = 0;
    BufferRange* head = nullptr;
    BufferRange* tail = nullptr;
    BufferRange* freeHead = nullptr;
};

// A block together with the device buffer it tiles.
template <class DeviceBuffer> class PooledBlock : public BufferBlock
{
  public:
    PooledBlock(int capacity, std::shared_ptr<DeviceBuffer> deviceBuffer)
        : BufferBlock(capacity), buffer(std::move(deviceBuffer))
    {
    }
    std::shared_ptr<DeviceBuffer> buffer;
};

using VertexBufferBlock = PooledBlock<platform::d3d::VertexBuffer>;
using IndexBufferBlock = PooledBlock<platform::d3d::IndexBuffer>;

template <class DeviceBuffer> class BufferPool;

// One allocated range, shared by reference count.
struct BufferAllocation
{
    int references = 1;
    Graphics* graphics = nullptr;
    int first = 0;
    int count = 0;
    BufferRange* range = nullptr; // null for a buffer of its own
    std::shared_ptr<const DeviceEpoch> epoch;
    uint32_t generation = 0;

    bool IsCurrent() const { return epoch && epoch->generation == generation; }
};

template <class DeviceBuffer> struct PooledAllocation : BufferAllocation
{
    std::shared_ptr<DeviceBuffer> buffer;
    BufferPool<DeviceBuffer>* pool = nullptr;
};

struct VertexAllocation : PooledAllocation<platform::d3d::VertexBuffer>
{
    const VertexFormat* format = nullptr;
    bool dynamic = false;

    uint32_t ElementSize() const { return uint32_t(format->stride); }
    uint32_t LockFlags() const { return dynamic ? platform::d3d::LockFlag::NoOverwrite : 0; }
};

struct IndexAllocation : PooledAllocation<platform::d3d::IndexBuffer>
{
    bool is16 = true;

    uint32_t ElementSize() const { return is16 ? 2 : 4; }
    uint32_t LockFlags() const { return platform::d3d::LockFlag::NoOverwrite; }
};

// A counted handle on one allocation.
template <class Allocation> class AllocationRef
{
  public:
    AllocationRef() = default;
    AllocationRef(const AllocationRef& other) { Assign(other); }
    AllocationRef& operator=(const AllocationRef& other)
    {
        Assign(other);
        return *this;
    }
    AllocationRef(AllocationRef&& other) noexcept : allocation(other.allocation)
    {
        other.allocation = nullptr;
    }
    AllocationRef& operator=(AllocationRef&& other) noexcept
    {
        if (this != &other)
        {
            Release();
            allocation = other.allocation;
            other.allocation = nullptr;
        }
        return *this;
    }
    ~AllocationRef() { Release(); }

    // Shares the other handle's allocation.
    void Assign(const AllocationRef& other);
    // At the last reference the range goes back to its pool.
    void Release();
    void MoveTo(AllocationRef& other);
    void Adopt(Allocation* fresh);

    bool IsEmpty() const { return allocation == nullptr; }
    // Allocated in the device's current generation.
    bool IsCurrent() const { return allocation != nullptr && allocation->IsCurrent(); }
    Allocation* Get() const { return allocation; }
    int GetFirst() const { return allocation ? allocation->first : 0; }
    int GetCount() const { return allocation ? allocation->count : 0; }

    // first and count 0 and 0: the whole range. False (out null) for a stale allocation.
    bool Lock(int first, int count, void*& out) const;
    void Unlock() const;

  protected:
    Allocation* allocation = nullptr;
};

extern template class AllocationRef<VertexAllocation>;
extern template class AllocationRef<IndexAllocation>;

class VertexAllocationRef : public AllocationRef<VertexAllocation>
{
  public:
    void Bind(int stream) const;
    void Unbind(int stream) const;
    void DrawNow(const PrimitiveDesc& desc, int start, int primitiveCount) const;
};

class IndexAllocationRef : public AllocationRef<IndexAllocation>
{
  public:
    void DrawIndexed(const PrimitiveDesc& desc, int minIndex, int maxIndex, int start, int primitiveCount,
                     int baseVertex) const;
};

struct VertexPoolKey
{
    int mode;
    const VertexFormat* format;
    int count;
    bool writeOnly;
    bool dynamic;
    bool systemMemory;

    bool operator==(const VertexPoolKey& o) const
    {
        return mode == o.mode && format->fvf == o.format->fvf && count == o.count &&
               writeOnly == o.writeOnly && dynamic == o.dynamic && systemMemory == o.systemMemory;
    }
    uint32_t Hash() const
    {
        return ((uint32_t(mode) & 3u) | uint32_t(writeOnly) << 2 | uint32_t(dynamic) << 3 |
                uint32_t(systemMemory) << 4 | format->fvf << 5) ^
               (uint32_t(count) & ~31u);
    }
};

struct IndexPoolKey
{
    int mode;
    bool is16;
    int count;

    bool operator==(const IndexPoolKey& o) const
    {
        return mode == o.mode && is16 == o.is16 && count == o.count;
    }
    uint32_t Hash() const { return (uint32_t(mode) & 3u) | uint32_t(is16) << 2 | (uint32_t(count) & ~15u); }
};

template <> struct HashMapKeyTraits<VertexPoolKey>
{
    static uint32_t Hash(const VertexPoolKey& key) { return key.Hash(); }
    static bool Equal(const VertexPoolKey& a, const VertexPoolKey& b) { return a == b; }
};

template <> struct HashMapKeyTraits<IndexPoolKey>
{
    static uint32_t Hash(const IndexPoolKey& key) { return key.Hash(); }
    static bool Equal(const IndexPoolKey& a, const IndexPoolKey& b) { return a == b; }
};

// The blocks of one pool key, or buffers of their own for mode 0 and for
// requests larger than a block.
template <class DeviceBuffer> class BufferPool
{
  public:
    using Block = PooledBlock<DeviceBuffer>;

    BufferPool(Graphics& owner, int poolMode, int blockBytes)
        : mode(poolMode), blockSize(blockBytes), graphics(owner)
    {
    }
    virtual ~BufferPool();
    BufferPool(const BufferPool&) = delete;
    BufferPool& operator=(const BufferPool&) = delete;

    // Gives a pooled range back to its block.
    void Free(PooledAllocation<DeviceBuffer>* allocation);
    // Locks every block whole with DISCARD and unlocks it; contents stay.
    void DiscardAll();

    int GetMode() const { return mode; }
    int GetBlockCount() const { return blocks.GetCount(); }
    Block* GetBlock(int i) const { return blocks[i]; }

  protected:
    // Fills what every allocation carries and gives it its memory.
    void Place(PooledAllocation<DeviceBuffer>& allocation, int n);
    virtual std::shared_ptr<DeviceBuffer> CreateBuffer(int n) = 0;

    int mode;
    int blockSize;
    Array<Block*> blocks{320, 16};
    Graphics& graphics;
};

extern template class BufferPool<platform::d3d::VertexBuffer>;
extern template class BufferPool<platform::d3d::IndexBuffer>;

class VertexBufferPool : public BufferPool<platform::d3d::VertexBuffer>
{
  public:
    static constexpr int kBlockSize = 4096;

    VertexBufferPool(Graphics& graphics, const VertexPoolKey& key);

    void Allocate(int n, VertexAllocationRef& out);
    std::shared_ptr<platform::d3d::VertexBuffer> CreateVertexBuffer(int n);

    const VertexFormat& GetFormat() const { return *format; }
    bool IsDynamic() const { return dynamic; }

  private:
    std::shared_ptr<platform::d3d::VertexBuffer> CreateBuffer(int n) override
    {
        return CreateVertexBuffer(n);
    }

    const VertexFormat* format;
    bool writeOnly;
    bool dynamic;
    bool systemMemory;
};

class IndexBufferPool : public BufferPool<platform::d3d::IndexBuffer>
{
  public:
    static constexpr int kBlockSize = 0x8000;

    IndexBufferPool(Graphics& graphics, const IndexPoolKey& key);

    void Allocate(int n, IndexAllocationRef& out);
    std::shared_ptr<platform::d3d::IndexBuffer> CreateIndexBuffer(int n);

    bool Is16() const { return is16; }

  private:
    std::shared_ptr<platform::d3d::IndexBuffer> CreateBuffer(int n) override { return CreateIndexBuffer(n); }

    bool is16;
};

// What vertex and index buffers share: the staging copy, the mapped range
// and the pooled allocation, whose pool is found again by key after a reset.
template <class Ref, class Pool, class Key> class StagedBuffer
{
  public:
    StagedBuffer() = default;
    virtual ~StagedBuffer();
    StagedBuffer(const StagedBuffer&) = delete;
    StagedBuffer& operator=(const StagedBuffer&) = delete;

    virtual void Clear();
    void SetCount(int n);
    // The mapped elements, or null (writes then go to the staging copy).
    void* Lock() { return Map(0, 0); }
    void* LockRange(int first, int n) { return Map(first, n); }
    // A staged copy is uploaded into fresh device memory.
    void Unlock();
    // Device memory for n vertices or indices.
    void Allocate(int n);
    int GetCount() const;
    bool IsLocked() const { return locked; }

    const Ref& GetAllocation() const { return allocation; }
    bool HasAllocation() const { return !allocation.IsEmpty(); }
    int GetStagedCount() const { return staging.GetCount(); }

  protected:
    // The start of Create: forgets what it held and finds its pool.
    void Begin(Graphics& owner, const Key& poolKey);
    Pool* GetPool();
    void* Map(int first, int n);
    // Hands the shared state over and resets this buffer's.
    void MoveStateTo(StagedBuffer& other);
    void ResetState();

    int count = 0;
    bool locked = false;
    uint8_t* mapped = nullptr;
    int mappedCount = 0;
    // Vertices or indices one staged element holds.
    int elementIndices = 1;
    PagedBuffer staging;
    Ref allocation;
    Pool* pool = nullptr;
    Graphics* graphics = nullptr;
    std::shared_ptr<const DeviceEpoch> epoch;
    uint32_t poolGeneration = 0;
    Key key{};
};

extern template class StagedBuffer<VertexAllocationRef, VertexBufferPool, VertexPoolKey>;
extern template class StagedBuffer<IndexAllocationRef, IndexBufferPool, IndexPoolKey>;

class VertexBuffer : public StagedBuffer<VertexAllocationRef, VertexBufferPool, VertexPoolKey>
{
  public:
    VertexBuffer();
    VertexBuffer(Graphics& graphics, int mode, const VertexFormat& format, int count, bool writeOnly,
                 bool dynamic, bool systemMemory);
    ~VertexBuffer() override;

    void Create(Graphics& graphics, int mode, const VertexFormat& format, int count, bool writeOnly,
                bool dynamic, bool systemMemory);
    void SetVertex(int i, const void* data);
    // `n` vertices from `first` out of one block of n strides: a single copy
    // when they are mapped.
    void SetVertices(int first, int n, const void* data);
    // Mapped vertices are reached here; the staging copy out of line.
    void* GetVertex(int i)
    {
        if (mapped != nullptr && i < mappedCount)
            return mapped + size_t(i) * size_t(format->stride);
        return GetStagedVertex(i);
    }
    void* AddVertex(int& index);
    void MoveTo(VertexBuffer& other);
    void Bind(int stream);
    void Unbind(int stream);
    void Draw(const PrimitiveDesc& desc);
    void DrawPrimitives(int start, int primitiveCount, const PrimitiveDesc& desc);

    const VertexFormat* GetFormat() const { return format; }

  private:
    void* GetStagedVertex(int i);

    const VertexFormat* format = nullptr;
};

class IndexBuffer : public StagedBuffer<IndexAllocationRef, IndexBufferPool, IndexPoolKey>
{
  public:
    IndexBuffer();
    IndexBuffer(Graphics& graphics, int mode, int count, bool is16);
    ~IndexBuffer() override;

    virtual void InitStaging();

    void Create(Graphics& graphics, int mode, int count, bool is16);
    void Clear() override;
    void SetIndex(int i, int value);
    int GetIndex(int i);
    void MoveTo(IndexBuffer& other);
    void DrawRange(VertexBuffer* vertices, int start, int primitiveCount, const PrimitiveDesc& desc);
    void Draw(VertexBuffer* vertices, const PrimitiveDesc& desc);
    void DrawTriangleList(VertexBuffer* vertices);

    int GetMinIndex() const { return minIndex; }
    int GetMaxIndex() const { return maxIndex; }
    bool Is16() const { return is16; }

  protected:
    void Widen(int value)
    {
        if (minIndex < 0 || value < minIndex)
            minIndex = value;
        if (maxIndex < 0 || value > maxIndex)
            maxIndex = value;
    }
    void WriteIndex(uint8_t* at, int value) const;
    int ReadIndex(const uint8_t* at) const;
    int IndexSize() const { return is16 ? 2 : 4; }
    uint8_t* IndexAt(int i);

  private:
    int minIndex = -1;
    int maxIndex = -1;
    bool is16 = true;
};

// Staged by whole triangles; the count of its constructor is in triangles.
class TriangleIndexBuffer : public IndexBuffer
{
  public:
    TriangleIndexBuffer() = default;
    TriangleIndexBuffer(Graphics& graphics, int mode, int triangles, bool is16);

    void InitStaging() override;

    void SetTriangle(int i, int a, int b, int c);
    void GetTriangle(int i, int& a, int& b, int& c);
    void AddTriangle(int a, int b, int c);
};

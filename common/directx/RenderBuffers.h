#pragma once
// Vertex and index buffers. Each keeps a CPU staging copy until it has device
// memory, and takes that memory from a pool that Graphics keeps per key: a
// pooled allocation is a range of a shared block (4,096 vertices or 32,768
// indices), found first-fit and merged back when freed. Allocations are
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

struct BufferRange
{
    void* block;
    bool free;
    int first;
    int count;
    BufferRange* next;
    BufferRange* previous;
};

// A block of a pool: one device buffer tiled by a list of ranges.
class BufferBlock
{
  public:
    explicit BufferBlock(int size_);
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

    int size;
    int rangeCount = 0;
    BufferRange* head = nullptr;
    BufferRange* tail = nullptr;
};

class VertexBufferBlock : public BufferBlock
{
  public:
    VertexBufferBlock(int size_, std::shared_ptr<platform::d3d::VertexBuffer> buffer_)
        : BufferBlock(size_), buffer(std::move(buffer_))
    {
    }
    std::shared_ptr<platform::d3d::VertexBuffer> buffer;
};

class IndexBufferBlock : public BufferBlock
{
  public:
    IndexBufferBlock(int size_, std::shared_ptr<platform::d3d::IndexBuffer> buffer_)
        : BufferBlock(size_), buffer(std::move(buffer_))
    {
    }
    std::shared_ptr<platform::d3d::IndexBuffer> buffer;
};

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

struct VertexAllocation : BufferAllocation
{
    std::shared_ptr<platform::d3d::VertexBuffer> buffer;
    const VertexFormat* format = nullptr;
    bool dynamic = false;
    VertexBufferPool* pool = nullptr;
};

struct IndexAllocation : BufferAllocation
{
    std::shared_ptr<platform::d3d::IndexBuffer> buffer;
    bool is16 = true;
    IndexBufferPool* pool = nullptr;
};

class VertexAllocationRef
{
  public:
    VertexAllocationRef() = default;
    VertexAllocationRef(const VertexAllocationRef& other) { Assign(other); }
    VertexAllocationRef& operator=(const VertexAllocationRef& other)
    {
        Assign(other);
        return *this;
    }
    VertexAllocationRef(VertexAllocationRef&& other) noexcept : allocation(other.allocation)
    {
        other.allocation = nullptr;
    }
    VertexAllocationRef& operator=(VertexAllocationRef&& other) noexcept
    {
        if (this != &other)
        {
            Release();
            allocation = other.allocation;
            other.allocation = nullptr;
        }
        return *this;
    }
    virtual ~VertexAllocationRef() { Release(); }

    // Shares the other handle's allocation.
    void Assign(const VertexAllocationRef& other);
    // At the last reference the range goes back to its pool.
    void Release();
    void MoveTo(VertexAllocationRef& other);
    void Adopt(VertexAllocation* fresh);

    bool IsEmpty() const { return allocation == nullptr; }
    // Allocated in the device's current generation.
    bool IsCurrent() const { return allocation != nullptr && allocation->IsCurrent(); }
    VertexAllocation* Get() const { return allocation; }
    int GetFirst() const { return allocation ? allocation->first : 0; }
    int GetCount() const { return allocation ? allocation->count : 0; }

    // first and count 0 and 0: the whole range. False (out null) for a stale allocation.
    bool Lock(int first, int count, void*& out) const;
    void Unlock() const;
    void Bind(int stream) const;
    void Unbind(int stream) const;
    void DrawNow(const PrimitiveDesc& desc, int start, int primitiveCount) const;

  private:
    VertexAllocation* allocation = nullptr;
};

class IndexAllocationRef
{
  public:
    IndexAllocationRef() = default;
    IndexAllocationRef(const IndexAllocationRef& other) { Assign(other); }
    IndexAllocationRef& operator=(const IndexAllocationRef& other)
    {
        Assign(other);
        return *this;
    }
    IndexAllocationRef(IndexAllocationRef&& other) noexcept : allocation(other.allocation)
    {
        other.allocation = nullptr;
    }
    IndexAllocationRef& operator=(IndexAllocationRef&& other) noexcept
    {
        if (this != &other)
        {
            Release();
            allocation = other.allocation;
            other.allocation = nullptr;
        }
        return *this;
    }
    virtual ~IndexAllocationRef() { Release(); }

    void Assign(const IndexAllocationRef& other);
    void Release();
    void MoveTo(IndexAllocationRef& other);
    void Adopt(IndexAllocation* fresh);

    bool IsEmpty() const { return allocation == nullptr; }
    bool IsCurrent() const { return allocation != nullptr && allocation->IsCurrent(); }
    IndexAllocation* Get() const { return allocation; }
    int GetFirst() const { return allocation ? allocation->first : 0; }
    int GetCount() const { return allocation ? allocation->count : 0; }

    bool Lock(int first, int count, void*& out) const;
    void Unlock() const;
    void DrawIndexed(const PrimitiveDesc& desc, int minIndex, int maxIndex, int start, int primitiveCount,
                     int baseVertex) const;

  private:
    IndexAllocation* allocation = nullptr;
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

class VertexBufferPool
{
  public:
    static constexpr int kBlockSize = 4096;

    VertexBufferPool(Graphics& graphics, const VertexPoolKey& key);
    virtual ~VertexBufferPool();
    VertexBufferPool(const VertexBufferPool&) = delete;
    VertexBufferPool& operator=(const VertexBufferPool&) = delete;

    void Allocate(int n, VertexAllocationRef& out);
    void Free(VertexAllocation* allocation);
    // Locks every block whole with DISCARD and unlocks it; contents stay.
    void DiscardAll();
    std::shared_ptr<platform::d3d::VertexBuffer> CreateVertexBuffer(int n);

    const VertexFormat& GetFormat() const { return *format; }
    bool IsDynamic() const { return dynamic; }
    int GetMode() const { return mode; }
    int GetBlockCount() const { return blocks.GetCount(); }
    VertexBufferBlock* GetBlock(int i) const { return blocks[i]; }

  private:
    const VertexFormat* format;
    bool writeOnly;
    bool dynamic;
    bool systemMemory;
    int count;
    int mode;
    Array<VertexBufferBlock*> blocks{320, 16};
    Graphics& graphics;
};

class IndexBufferPool
{
  public:
    static constexpr int kBlockSize = 0x8000;

    IndexBufferPool(Graphics& graphics, const IndexPoolKey& key);
    virtual ~IndexBufferPool();
    IndexBufferPool(const IndexBufferPool&) = delete;
    IndexBufferPool& operator=(const IndexBufferPool&) = delete;

    void Allocate(int n, IndexAllocationRef& out);
    void Free(IndexAllocation* allocation);
    void DiscardAll();
    std::shared_ptr<platform::d3d::IndexBuffer> CreateIndexBuffer(int n);

    bool Is16() const { return is16; }
    int GetMode() const { return mode; }
    int GetBlockCount() const { return blocks.GetCount(); }
    IndexBufferBlock* GetBlock(int i) const { return blocks[i]; }

  private:
    bool is16;
    int count;
    int mode;
    Array<IndexBufferBlock*> blocks{320, 16};
    Graphics& graphics;
};

class VertexBuffer
{
  public:
    VertexBuffer();
    VertexBuffer(Graphics& graphics, int mode, const VertexFormat& format, int count, bool writeOnly,
                 bool dynamic, bool systemMemory);
    virtual ~VertexBuffer();
    VertexBuffer(const VertexBuffer&) = delete;
    VertexBuffer& operator=(const VertexBuffer&) = delete;

    void Create(Graphics& graphics, int mode, const VertexFormat& format, int count, bool writeOnly,
                bool dynamic, bool systemMemory);
    void SetCount(int n);
    void Clear();
    // The mapped vertices, or null (writes then go to the staging copy).
    void* Lock();
    void* LockRange(int first, int n);
    void Unlock();
    void SetVertex(int i, const void* data);
    void* GetVertex(int i);
    void* AddVertex(int& index);
    int GetCount() const;
    bool IsLocked() const { return locked; }
    void MoveTo(VertexBuffer& other);
    void Bind(int stream);
    void Unbind(int stream);
    void Draw(const PrimitiveDesc& desc);
    void DrawPrimitives(int start, int primitiveCount, const PrimitiveDesc& desc);

    const VertexAllocationRef& GetAllocation() const { return allocation; }
    bool HasAllocation() const { return !allocation.IsEmpty(); }
    const VertexFormat* GetFormat() const { return format; }
    int GetStagedCount() const { return staging.GetCount(); }

  private:
    VertexBufferPool* GetPool();
    void Reset();

    int count = 0;
    bool locked = false;
    uint8_t* mapped = nullptr;
    int mappedCount = 0;
    PagedBuffer staging;
    VertexBufferPool* pool = nullptr;
    VertexAllocationRef allocation;
    // What finds the pool again after a reset deleted it.
    Graphics* graphics = nullptr;
    std::shared_ptr<const DeviceEpoch> epoch;
    uint32_t poolGeneration = 0;
    VertexPoolKey key{};
    const VertexFormat* format = nullptr;
};

class IndexBuffer
{
  public:
    IndexBuffer();
    IndexBuffer(Graphics& graphics, int mode, int count, bool is16);
    virtual ~IndexBuffer();
    IndexBuffer(const IndexBuffer&) = delete;
    IndexBuffer& operator=(const IndexBuffer&) = delete;

    virtual void InitStaging();
    // Device memory for n indices.
    virtual void Allocate(int n);

    void Create(Graphics& graphics, int mode, int count, bool is16);
    void SetCount(int n);
    void Clear();
    void* Lock();
    void* LockRange(int first, int n);
    void Unlock();
    void SetIndex(int i, int value);
    int GetIndex(int i);
    int GetCount() const;
    bool IsLocked() const { return locked; }
    void MoveTo(IndexBuffer& other);
    void DrawRange(VertexBuffer* vertices, int start, int primitiveCount, const PrimitiveDesc& desc);
    void Draw(VertexBuffer* vertices, const PrimitiveDesc& desc);
    void DrawTriangleList(VertexBuffer* vertices);

    int GetMinIndex() const { return minIndex; }
    int GetMaxIndex() const { return maxIndex; }
    bool Is16() const { return is16; }
    const IndexAllocationRef& GetAllocation() const { return allocation; }
    bool HasAllocation() const { return !allocation.IsEmpty(); }
    int GetStagedCount() const { return staging.GetCount(); }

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
    // Indices one staged element holds.
    int elementIndices = 1;
    PagedBuffer staging;
    bool locked = false;
    uint8_t* mapped = nullptr;

  private:
    IndexBufferPool* GetPool();
    void Reset();

    int count = 0;
    int mappedCount = 0;
    int minIndex = -1;
    int maxIndex = -1;
    IndexAllocationRef allocation;
    bool is16 = true;
    IndexBufferPool* pool = nullptr;
    Graphics* graphics = nullptr;
    std::shared_ptr<const DeviceEpoch> epoch;
    uint32_t poolGeneration = 0;
    IndexPoolKey key{};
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

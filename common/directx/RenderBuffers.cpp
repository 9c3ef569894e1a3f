/*
 * Gives vertex and index data a place in device buffers, sharing large blocks between many small
 * users. A vertex or index buffer finds its pool through the Graphics and the key it was created
 * with; the pool cuts a range out of a block, or makes a separate buffer, and records the result
 * in a reference-counted allocation. Contents are written either straight into that allocation or,
 * when no count was given, into staging memory that Unlock copies over once the final size is
 * known. Allocations carry the device generation they were made in, and locks, binds and draws on
 * one that is no longer current do nothing.
 */
#include "common/directx/RenderBuffers.h"

#include "common/Errors.h"
#include "common/directx/Graphics.h"

#include <cstring>

namespace d3d = platform::d3d;

namespace
{
// The caller passes its own __LINE__, so the fatal error names the failing device call and not
// this helper.
void Check(d3d::Result r, int line)
{
    if (d3d::Failed(r))
        RaiseFatalError(String(d3d::ResultName(r)), "RenderBuffers", line);
}
} // namespace

// The first number is the vertices one primitive takes, the second how many of them it shares with
// the one before. Six vertices thus make 2 triangles as a list, but 4 as a strip or fan.
constinit const PrimitiveDesc PrimitiveDesc::PointList{d3d::PrimitiveType::PointList, 1, 0};
constinit const PrimitiveDesc PrimitiveDesc::LineList{d3d::PrimitiveType::LineList, 2, 0};
constinit const PrimitiveDesc PrimitiveDesc::LineStrip{d3d::PrimitiveType::LineStrip, 2, 1};
constinit const PrimitiveDesc PrimitiveDesc::TriangleList{d3d::PrimitiveType::TriangleList, 3, 0};
constinit const PrimitiveDesc PrimitiveDesc::TriangleStrip{d3d::PrimitiveType::TriangleStrip, 3, 2};
constinit const PrimitiveDesc PrimitiveDesc::TriangleFan{d3d::PrimitiveType::TriangleFan, 3, 2};

// Each row pairs a vertex format code with the bytes of one vertex. Buffers are sized and
// addressed by the stride while the device reads vertices by the code, so the two must agree.
constinit const VertexFormat VertexFormat::Table[17] = {
    {0xC4, 24},  {0x104, 24}, {0x204, 32}, {0x1C4, 32}, {0x2C4, 40}, {0x3C4, 48},
    {0x2, 12},   {0x12, 24},  {0x42, 16},  {0x52, 28},  {0x102, 20}, {0x142, 24},
    {0x112, 32}, {0x152, 36}, {0x212, 40}, {0x252, 44}, {0x352, 52},
};

// ---- blocks

BufferBlock::BufferBlock(int capacity) : size(capacity)
{
    // A new block is one free range covering everything, which makes it both ends of the address
    // list and the whole free list.
    BufferRange* range = new BufferRange{this, true, 0, capacity, nullptr, nullptr};
    head = tail = freeHead = range;
    rangeCount = 1;
}

BufferBlock::~BufferBlock()
{
    // The address list links taken and free ranges alike, so this walk deletes them all.
    // Allocations still pointing at a range of this block must not give it back afterwards.
    for (BufferRange* r = head; r != nullptr;)
    {
        BufferRange* next = r->next;
        delete r;
        r = next;
    }
}

// Cuts n elements from the start of the first free range that is large enough. With one free range
// of 100, Take(30) returns elements 0 to 29 and leaves a new free range at 30 with count 70. Null
// means no single free range fits, even if the free total would.
BufferRange* BufferBlock::Take(int n)
{
    // The free list is in address order: its first fit is the block's first fit.
    for (BufferRange* r = freeHead; r != nullptr; r = r->nextFree)
    {
        if (r->count < n)
            continue;
        if (r->count > n)
        {
            // The rest takes the range's place among the free ones.
            BufferRange* rest =
                new BufferRange{this, true, r->first + n, r->count - n, r->next, r, r->nextFree, r->previousFree};
            if (r->next != nullptr)
                r->next->previous = rest;
            else
                tail = rest;
            r->next = rest;
            r->count = n;
            ++rangeCount;
            // The rest was built with the old range's free neighbours, so only their links, or
            // freeHead, still have to be turned to it.
            SpliceFree(rest);
            // Cleared by hand because the range was replaced in the free list and did not pass
            // through UnlinkFree.
            r->nextFree = r->previousFree = nullptr;
        }
        else
        {
            UnlinkFree(r);
        }
        r->free = false;
        return r;
    }
    return nullptr;
}

// Expects the range in the address list with both free links null. If neither walk meets a free
// range, those nulls stay and SpliceFree makes it the only entry of the free list.
void BufferBlock::LinkFree(BufferRange* range)
{
    // The nearest free range on either side fixes the place; both sides are
    // walked in step, so that a freed range near a free one is placed quickly.
    BufferRange* before = range->previous;
    BufferRange* after = range->next;
    while (before != nullptr || after != nullptr)
    {
        if (before != nullptr && before->free)
        {
            // Nothing free lies between the two, so the old successor of the lower range is also
            // the next free one above the new range.
            range->previousFree = before;
            range->nextFree = before->nextFree;
            break;
        }
        if (after != nullptr && after->free)
        {
            range->previousFree = after->previousFree;
            range->nextFree = after;
            break;
        }
        if (before != nullptr)
            before = before->previous;
        if (after != nullptr)
            after = after->next;
    }
    SpliceFree(range);
}

// Completes an insertion: the range's own two links must already be set, and this points its
// neighbours back at it. Without a previous free range it becomes the head.
void BufferBlock::SpliceFree(BufferRange* range)
{
    if (range->nextFree != nullptr)
        range->nextFree->previousFree = range;
    if (range->previousFree != nullptr)
        range->previousFree->nextFree = range;
    else
        freeHead = range;
}

void BufferBlock::UnlinkFree(BufferRange* range)
{
    if (range->previousFree != nullptr)
        range->previousFree->nextFree = range->nextFree;
    else
        freeHead = range->nextFree;
    if (range->nextFree != nullptr)
        range->nextFree->previousFree = range->previousFree;
    // LinkFree relies on these being null when the range is freed again.
    range->nextFree = range->previousFree = nullptr;
}

// Takes a range out of the block for good and deletes it. The caller must first have added its
// elements to a neighbour, or they would belong to no range.
void BufferBlock::Remove(BufferRange* range)
{
    if (range->free)
        UnlinkFree(range);
    if (range->previous != nullptr)
        range->previous->next = range->next;
    else
        head = range->next;
    if (range->next != nullptr)
        range->next->previous = range->previous;
    else
        tail = range->previous;
    --rangeCount;
    delete range;
}

// Returns a range and merges it with free neighbours, so that two free ranges never lie side by
// side and Take need not join any. The range may be deleted here, so the caller must not use it
// again.
void BufferBlock::Give(BufferRange* range)
{
    BufferRange* previous = range->previous;
    // Read before Remove deletes the range that holds these links.
    BufferRange* next = range->next;
    const bool previousFree = previous != nullptr && previous->free;
    const bool nextFree = next != nullptr && next->free;
    if (previousFree && nextFree)
    {
        // Free 0 to 9, returned 10 to 29 and free 30 to 39 become one range of 40. The lower range
        // keeps its start, and so its place in the free list.
        previous->count += range->count + next->count;
        Remove(range);
        Remove(next);
    }
    else if (previousFree)
    {
        previous->count += range->count;
        Remove(range);
    }
    else if (nextFree)
    {
        // Moving the start down does not disturb the address order of the free list, since no
        // other free range lies in between.
        next->first = range->first;
        next->count += range->count;
        Remove(range);
    }
    else
    {
        range->free = true;
        LinkFree(range);
    }
}

// ---- allocation handles

template <class Allocation> void AllocationRef<Allocation>::Assign(const AllocationRef& other)
{
    // Covers self-assignment too: handles to the same record already hold a reference each, and
    // two empty handles hold none.
    if (other.allocation == allocation)
        return;
    Allocation* shared = other.allocation;
    if (shared != nullptr)
        ++shared->references;
    Release();
    allocation = shared;
}

// Drops this handle's reference; the last one returns the range to its pool and deletes the
// record. The handle is emptied first, so a second call finds nothing to do.
template <class Allocation> void AllocationRef<Allocation>::Release()
{
    Allocation* a = allocation;
    allocation = nullptr;
    if (a == nullptr || --a->references > 0)
        return;
    // A pool of an older device generation is gone: only the record goes.
    if (a->IsCurrent() && a->pool != nullptr)
        a->pool->Free(a);
    delete a; // a buffer of its own goes with its last holder
}

template <class Allocation> void AllocationRef<Allocation>::MoveTo(AllocationRef& other)
{
    // Without this test a move onto itself would release the very allocation it is meant to keep.
    if (&other == this)
        return;
    other.Release();
    other.allocation = allocation;
    allocation = nullptr;
}

// Takes over a fresh record without raising its count, so the count a record starts with has to
// stand for this handle.
template <class Allocation> void AllocationRef<Allocation>::Adopt(Allocation* fresh)
{
    Release();
    allocation = fresh;
}

// Maps count elements from first, both relative to the allocation. For an allocation at element
// 100 with 32-byte elements, first 10 and count 5 lock 160 bytes at offset 3520. Returns false
// with a null pointer when the allocation is not current.
template <class Allocation> bool AllocationRef<Allocation>::Lock(int first, int count, void*& out) const
{
    out = nullptr;
    if (!IsCurrent())
        return false;
    const Allocation& a = *allocation;
    // Direct3D takes a zero offset and size as the whole buffer, which here may be a block shared
    // with others. The request is therefore turned into this allocation's own count.
    if (first == 0 && count == 0)
        count = a.count;
    const uint32_t size = a.ElementSize();
    Check(a.buffer->Lock(uint32_t(a.first + first) * size, uint32_t(count) * size, &out, a.LockFlags()),
          __LINE__);
    return out != nullptr;
}

template <class Allocation> void AllocationRef<Allocation>::Unlock() const
{
    if (!IsCurrent())
        return;
    Check(allocation->buffer->Unlock(), __LINE__);
}

// The template bodies are in this source file, so the kinds used by other files have to be
// instantiated here.
template class AllocationRef<VertexAllocation>;
template class AllocationRef<IndexAllocation>;

void VertexAllocationRef::Bind(int stream) const
{
    if (!IsCurrent())
        return;
    const VertexAllocation& a = *allocation;
    d3d::Device* device = a.graphics->GetDevice();
    Check(device->SetStreamSource(uint32_t(stream), a.buffer, uint32_t(a.format->stride)), __LINE__);
    Check(device->SetVertexShader(a.format->fvf), __LINE__);
    // The stream is bound from the start of the device buffer, so the allocation's offset goes
    // along as the base vertex: with an offset of 200, index 3 means vertex 203.
    a.graphics->SetBaseVertex(a.first);
    a.graphics->SetStreamBound(true);
}

void VertexAllocationRef::Unbind(int stream) const
{
    if (!IsCurrent())
        return;
    Check(allocation->graphics->GetDevice()->SetStreamSource(uint32_t(stream), nullptr, 0), __LINE__);
    allocation->graphics->SetBaseVertex(0);
    allocation->graphics->SetStreamBound(false);
}

// Draws without indices, so the allocation's offset is simply added to the start vertex and no
// base vertex is set. Stream 0 is bound and emptied again within the call.
void VertexAllocationRef::DrawNow(const PrimitiveDesc& desc, int start, int primitiveCount) const
{
    if (!IsCurrent())
        return;
    const VertexAllocation& a = *allocation;
    d3d::Device* device = a.graphics->GetDevice();
    Check(device->SetStreamSource(0, a.buffer, uint32_t(a.format->stride)), __LINE__);
    Check(device->SetVertexShader(a.format->fvf), __LINE__);
    Check(device->DrawPrimitive(desc.type, uint32_t(start + a.first), uint32_t(primitiveCount)), __LINE__);
    Check(device->SetStreamSource(0, nullptr, 0), __LINE__);
}

void IndexAllocationRef::DrawIndexed(const PrimitiveDesc& desc, int minIndex, int maxIndex, int start,
                                     int primitiveCount, int baseVertex) const
{
    if (!IsCurrent())
        return;
    const IndexAllocation& a = *allocation;
    d3d::Device* device = a.graphics->GetDevice();
    Check(device->SetIndices(a.buffer, uint32_t(baseVertex)), __LINE__);
    // Both index bounds are inclusive, hence the + 1: indices 4 to 9 span 6 vertices. They are
    // index values, while start is a position in the index buffer and needs the allocation's
    // offset.
    Check(device->DrawIndexedPrimitive(desc.type, uint32_t(minIndex), uint32_t(maxIndex - minIndex + 1),
                                       uint32_t(start + a.first), uint32_t(primitiveCount)),
          __LINE__);
    Check(device->SetIndices(nullptr, 0), __LINE__);
}

// ---- pools

template <class DeviceBuffer> BufferPool<DeviceBuffer>::~BufferPool()
{
    // Ranges still held by allocations go with their blocks, which is why Release asks whether the
    // record is current before it calls Free.
    for (Block* block : blocks)
        delete block;
    blocks.Clear(true);
}

template <class DeviceBuffer> void BufferPool<DeviceBuffer>::Place(PooledAllocation<DeviceBuffer>& a, int n)
{
    a.graphics = &graphics;
    a.pool = this;
    a.count = n;
    // The stamp by which a later device generation is told from the one this allocation belongs
    // to.
    a.epoch = graphics.GetEpoch();
    a.generation = a.epoch->generation;
    // Mode 0 turns sharing off, and a request larger than a block could never fit in one. Both get
    // a buffer of their own, without a range.
    if (mode == 0 || n > blockSize)
    {
        a.buffer = CreateBuffer(n);
        a.first = 0;
        return;
    }
    // Ends after at most one new block: n is no larger than blockSize here, so the second round
    // finds room in the block just added.
    for (;;)
    {
        for (Block* block : blocks)
        {
            if (BufferRange* range = block->Take(n))
            {
                a.buffer = block->buffer;
                a.first = range->first;
                a.range = range;
                return;
            }
        }
        blocks.Add(new Block(blockSize, CreateBuffer(blockSize)));
    }
}

// Only a range goes back to its block. An allocation with its own buffer has none, and the record
// itself is deleted by Release.
template <class DeviceBuffer> void BufferPool<DeviceBuffer>::Free(PooledAllocation<DeviceBuffer>* a)
{
    if (mode != 0 && a->range != nullptr)
        a->range->block->Give(a->range);
}

// A discarding lock lets the driver hand out fresh memory instead of waiting for draws in
// progress, and the contents of every block are lost. Buffers outside the blocks are untouched,
// and a block whose lock fails is skipped.
template <class DeviceBuffer> void BufferPool<DeviceBuffer>::DiscardAll()
{
    for (Block* block : blocks)
    {
        void* data = nullptr;
        if (d3d::Succeeded(block->buffer->Lock(0, 0, &data, d3d::LockFlag::Discard)))
            block->buffer->Unlock();
    }
}

template class BufferPool<d3d::VertexBuffer>;
template class BufferPool<d3d::IndexBuffer>;

VertexBufferPool::VertexBufferPool(Graphics& owner, const VertexPoolKey& key)
    : BufferPool(owner, key.mode, kBlockSize), format(key.format), writeOnly(key.writeOnly),
      dynamic(key.dynamic), systemMemory(key.systemMemory)
{
}

std::shared_ptr<d3d::VertexBuffer> VertexBufferPool::CreateVertexBuffer(int n)
{
    uint32_t usage = 0;
    if (writeOnly)
        usage |= d3d::Usage::WriteOnly;
    if (dynamic)
        usage |= d3d::Usage::Dynamic;
    if (systemMemory)
        usage |= d3d::Usage::SoftwareProcessing;
    std::shared_ptr<d3d::VertexBuffer> buffer;
    Check(graphics.GetDevice()->CreateVertexBuffer(uint32_t(n) * uint32_t(format->stride), usage, format->fvf,
                                                   systemMemory ? d3d::Pool::SystemMem : d3d::Pool::Default,
                                                   buffer),
          __LINE__);
    // Catches a call that reports success but delivers no buffer.
    if (!buffer)
        RequiredConditionFailed("pVB", "RenderBuffers", __LINE__);
    return buffer;
}

void VertexBufferPool::Allocate(int n, VertexAllocationRef& out)
{
    VertexAllocation* a = new VertexAllocation;
    // Adopt releases what the handle held before Place searches, so a range given back to this
    // pool can be used again at once.
    out.Adopt(a);
    a->format = format;
    a->dynamic = dynamic;
    Place(*a, n);
}

IndexBufferPool::IndexBufferPool(Graphics& owner, const IndexPoolKey& key)
    : BufferPool(owner, key.mode, kBlockSize), is16(key.is16)
{
}

std::shared_ptr<d3d::IndexBuffer> IndexBufferPool::CreateIndexBuffer(int n)
{
    std::shared_ptr<d3d::IndexBuffer> buffer;
    // The size follows the index width: 300 indices take 600 bytes as 16-bit and 1200 as 32-bit.
    Check(graphics.GetDevice()->CreateIndexBuffer(
              uint32_t(n) * (is16 ? 2u : 4u), d3d::Usage::WriteOnly | d3d::Usage::Dynamic,
              is16 ? d3d::Format::Index16 : d3d::Format::Index32, d3d::Pool::Default, buffer),
          __LINE__);
    if (!buffer)
        RequiredConditionFailed("pIB", "RenderBuffers", __LINE__);
    return buffer;
}

void IndexBufferPool::Allocate(int n, IndexAllocationRef& out)
{
    IndexAllocation* a = new IndexAllocation;
    out.Adopt(a);
    a->is16 = is16;
    Place(*a, n);
}

// ---- staged buffers

namespace
{
// Two overloads, chosen by key type, let the StagedBuffer template ask for either kind of pool
// with the same call.
VertexBufferPool* PoolFor(Graphics& graphics, const VertexPoolKey& key)
{
    return graphics.GetVertexPool(key.mode, *key.format, key.count, key.writeOnly, key.dynamic,
                                  key.systemMemory);
}

IndexBufferPool* PoolFor(Graphics& graphics, const IndexPoolKey& key)
{
    return graphics.GetIndexPool(key.mode, key.is16, key.count);
}
} // namespace

template <class Ref, class Pool, class Key> StagedBuffer<Ref, Pool, Key>::~StagedBuffer()
{
    // By now the derived class is already destroyed, so only this class's own cleanup can run.
    StagedBuffer::Clear();
}

template <class Ref, class Pool, class Key>
void StagedBuffer<Ref, Pool, Key>::Begin(Graphics& owner, const Key& poolKey)
{
    // Comes before the new owner and key are stored, because closing an open lock may still need
    // the old pool.
    Clear();
    graphics = &owner;
    key = poolKey;
    pool = nullptr;
    poolGeneration = 0;
    // A leftover epoch of the previous owner would mislead the test in GetPool for a Graphics that
    // is gone.
    epoch.reset();
    GetPool();
}

// Returns the cached pool while the device generation is unchanged and looks it up again after a
// change. Null means there is no Graphics to ask.
template <class Ref, class Pool, class Key> Pool* StagedBuffer<Ref, Pool, Key>::GetPool()
{
    if (graphics == nullptr)
        return nullptr;
    if (pool != nullptr && epoch && epoch->generation == poolGeneration)
        return pool;
    // The graphics pointer cannot tell that its object was destroyed; the shared epoch outlives it
    // and can, so it is asked before the pointer is used.
    if (epoch && epoch->graphics == nullptr)
        return pool = nullptr; // the Graphics is gone
    pool = PoolFor(*graphics, key);
    epoch = graphics->GetEpoch();
    poolGeneration = epoch->generation;
    return pool;
}

template <class Ref, class Pool, class Key> void StagedBuffer<Ref, Pool, Key>::Allocate(int n)
{
    if (Pool* p = GetPool())
        p->Allocate(n, allocation);
}

// Discards the contents and reserves room for n elements. With 0 no allocation is made, and that
// emptiness is what sends later writes to staging.
template <class Ref, class Pool, class Key> void StagedBuffer<Ref, Pool, Key>::SetCount(int n)
{
    Clear();
    count = n;
    if (n > 0)
        Allocate(n);
}

template <class Ref, class Pool, class Key> void StagedBuffer<Ref, Pool, Key>::Clear()
{
    // An open lock has to be closed while the allocation is still held. Elements staged so far are
    // also flushed by this, into an allocation that is released right after.
    if (locked)
        Unlock();
    allocation.Release();
    count = 0;
}

// Opens the buffer for writing. A null result with no allocation is the normal start of staging,
// as locked is set either way. Otherwise the pointer stands at element first, so after Map(10, 5)
// position 0 is element 10.
template <class Ref, class Pool, class Key> void* StagedBuffer<Ref, Pool, Key>::Map(int first, int n)
{
    locked = true;
    mapped = nullptr;
    mappedCount = 0;
    if (allocation.IsEmpty())
        return nullptr;
    void* data = nullptr;
    if (allocation.Lock(first, n, data))
    {
        mapped = static_cast<uint8_t*>(data);
        mappedCount = (first == 0 && n == 0) ? allocation.GetCount() : n;
    }
    return mapped;
}

// Ends writing in one of two ways. Without an allocation, the staged elements now fix the size and
// are copied into a new one; with one, the device buffer is just unlocked, provided that Map had
// succeeded.
template <class Ref, class Pool, class Key> void StagedBuffer<Ref, Pool, Key>::Unlock()
{
    if (allocation.IsEmpty())
    {
        const int staged = staging.GetCount();
        if (staged > 0)
        {
            if (Pool* p = GetPool())
            {
                // The count is kept in indices even where a staged element holds several: 4 staged
                // triangles give 12.
                count = staged * elementIndices;
                p->Allocate(count, allocation);
                void* data = nullptr;
                if (allocation.Lock(0, 0, data))
                {
                    staging.CopyTo(data);
                    allocation.Unlock();
                }
            }
            // Staging is emptied even when no pool could be had, in which case the elements are
            // dropped.
            staging.SetCount(0);
        }
    }
    else if (mapped != nullptr)
    {
        allocation.Unlock();
    }
    mapped = nullptr;
    mappedCount = 0;
    locked = false;
}

template <class Ref, class Pool, class Key> int StagedBuffer<Ref, Pool, Key>::GetCount() const
{
    // During staging the count is not fixed until Unlock, so it is worked out from the elements
    // gathered so far.
    if (locked && mapped == nullptr && allocation.IsEmpty())
        return staging.GetCount() * elementIndices;
    return count;
}

// Leaves the allocation alone, so it must have been moved out or released before. Staging is left
// with element size 0 and needs a new Create before further use.
template <class Ref, class Pool, class Key> void StagedBuffer<Ref, Pool, Key>::ResetState()
{
    count = 0;
    locked = false;
    mapped = nullptr;
    mappedCount = 0;
    pool = nullptr;
    graphics = nullptr;
    epoch.reset();
    poolGeneration = 0;
    staging.Init(0);
}

// Hands everything over, an open lock included, so the target is then the one to unlock. Callers
// rule out a move onto itself, since the first step clears the target.
template <class Ref, class Pool, class Key>
void StagedBuffer<Ref, Pool, Key>::MoveStateTo(StagedBuffer& other)
{
    other.Clear();
    other.count = count;
    other.locked = locked;
    other.mapped = mapped;
    other.mappedCount = mappedCount;
    other.elementIndices = elementIndices;
    staging.MoveTo(other.staging);
    other.pool = pool;
    other.graphics = graphics;
    other.epoch = epoch;
    other.poolGeneration = poolGeneration;
    other.key = key;
    allocation.MoveTo(other.allocation);
    ResetState();
}

template class StagedBuffer<VertexAllocationRef, VertexBufferPool, VertexPoolKey>;
template class StagedBuffer<IndexAllocationRef, IndexBufferPool, IndexPoolKey>;

// ---- vertex buffers

VertexBuffer::VertexBuffer() = default;

VertexBuffer::VertexBuffer(Graphics& owner, int mode, const VertexFormat& vertexFormat, int newCount,
                           bool writeOnly, bool dynamic, bool systemMemory)
{
    Create(owner, mode, vertexFormat, newCount, writeOnly, dynamic, systemMemory);
}

VertexBuffer::~VertexBuffer() = default;

void VertexBuffer::Create(Graphics& owner, int mode, const VertexFormat& vertexFormat, int newCount,
                          bool writeOnly, bool dynamic, bool systemMemory)
{
    Begin(owner, VertexPoolKey{mode, &vertexFormat, newCount, writeOnly, dynamic, systemMemory});
    format = &vertexFormat;
    // Must follow Begin, whose Clear may still copy out staged elements of the old stride.
    staging.Init(vertexFormat.stride);
    SetCount(newCount);
}

void VertexBuffer::SetVertex(int i, const void* data)
{
    // The format is null before Create and after MoveTo; without it the size of a vertex is
    // unknown.
    if (format == nullptr)
        return;
    std::memcpy(GetVertex(i), data, size_t(format->stride));
}

void VertexBuffer::SetVertices(int first, int n, const void* data)
{
    if (format == nullptr || n <= 0)
        return;
    const size_t stride = size_t(format->stride);
    // One copy serves when the whole run lies inside the mapping. With 10 mapped vertices, 2 from
    // position 8 qualify, while 3 would end at 11 and go vertex by vertex.
    if (mapped != nullptr && first >= 0 && first + n <= mappedCount)
    {
        std::memcpy(mapped + size_t(first) * stride, data, stride * size_t(n));
        return;
    }
    const uint8_t* from = static_cast<const uint8_t*>(data);
    for (int i = 0; i < n; ++i)
        std::memcpy(GetVertex(first + i), from + size_t(i) * stride, stride);
}

void* VertexBuffer::GetStagedVertex(int i)
{
    if (i >= staging.GetCount())
        staging.SetCount(i + 1); // a write past the staged elements widens them
    return staging.GetAt(i);
}

// Goes to staging whatever the state, and Unlock copies staging only when there is no allocation.
// It therefore belongs with a buffer created with count 0.
void* VertexBuffer::AddVertex(int& index)
{
    return staging.AddIndex(index);
}

void VertexBuffer::MoveTo(VertexBuffer& other)
{
    if (&other == this)
        return;
    MoveStateTo(other);
    other.format = format;
    format = nullptr;
}

void VertexBuffer::Bind(int stream)
{
    if (allocation.IsEmpty() || graphics == nullptr)
        return;
    graphics->BindVertexBuffer(stream, allocation);
}

void VertexBuffer::Unbind(int stream)
{
    if (allocation.IsEmpty() || graphics == nullptr)
        return;
    graphics->UnbindVertexBuffer(stream, allocation);
}

void VertexBuffer::Draw(const PrimitiveDesc& desc)
{
    // Vertices still in staging cannot be drawn; they need an Unlock first.
    if (allocation.IsEmpty())
        return;
    DrawPrimitives(0, desc.CountPrimitives(count), desc);
}

void VertexBuffer::DrawPrimitives(int start, int primitiveCount, const PrimitiveDesc& desc)
{
    if (allocation.IsEmpty() || graphics == nullptr)
        return;
    graphics->DrawPrimitive(desc, start, primitiveCount, allocation);
}

// ---- index buffers

IndexBuffer::IndexBuffer() = default;

IndexBuffer::IndexBuffer(Graphics& owner, int mode, int newCount, bool shortIndices)
{
    Create(owner, mode, newCount, shortIndices);
}

IndexBuffer::~IndexBuffer() = default;

void IndexBuffer::InitStaging()
{
    elementIndices = 1;
    staging.Init(IndexSize());
}

void IndexBuffer::Create(Graphics& owner, int mode, int newCount, bool shortIndices)
{
    Begin(owner, IndexPoolKey{mode, shortIndices, newCount});
    // Set after Begin, which may flush indices of the old width, and before InitStaging, which
    // sizes its elements by the new one.
    is16 = shortIndices;
    InitStaging();
    SetCount(newCount);
}

void IndexBuffer::Clear()
{
    StagedBuffer::Clear();
    // Both at -1 stand for no index written yet.
    minIndex = -1;
    maxIndex = -1;
}

void IndexBuffer::WriteIndex(uint8_t* at, int value) const
{
    if (is16)
    {
        // Only the low 16 bits are kept, so 65536 would be stored as 0; short buffers need indices
        // up to 65535.
        const uint16_t v = uint16_t(value);
        std::memcpy(at, &v, 2);
    }
    else
    {
        const uint32_t v = uint32_t(value);
        std::memcpy(at, &v, 4);
    }
}

int IndexBuffer::ReadIndex(const uint8_t* at) const
{
    if (is16)
    {
        uint16_t v;
        std::memcpy(&v, at, 2);
        return v;
    }
    uint32_t v;
    std::memcpy(&v, at, 4);
    return int(v);
}

// Finds the bytes of index i in the mapping, or else in staging. With three indices to an element,
// index 7 is the second of element 2. Staging grows to reach the position, for a read through
// GetIndex as well as for a write.
uint8_t* IndexBuffer::IndexAt(int i)
{
    if (mapped != nullptr && i < mappedCount)
        return mapped + size_t(i) * size_t(IndexSize());
    const int element = i / elementIndices;
    if (element >= staging.GetCount())
        staging.SetCount(element + 1);
    return static_cast<uint8_t*>(staging.GetAt(element)) + size_t(i % elementIndices) * size_t(IndexSize());
}

void IndexBuffer::SetIndex(int i, int value)
{
    // Keeps the lowest and highest value that DrawRange passes on. Indices written through the raw
    // pointer from Map would not be counted.
    Widen(value);
    WriteIndex(IndexAt(i), value);
}

int IndexBuffer::GetIndex(int i)
{
    return ReadIndex(IndexAt(i));
}

void IndexBuffer::MoveTo(IndexBuffer& other)
{
    if (&other == this)
        return;
    MoveStateTo(other);
    other.minIndex = minIndex;
    other.maxIndex = maxIndex;
    other.is16 = is16;
    minIndex = maxIndex = -1;
}

void IndexBuffer::DrawRange(VertexBuffer* vertices, int start, int primitiveCount, const PrimitiveDesc& desc)
{
    if (allocation.IsEmpty() || graphics == nullptr)
        return;
    // Bound before the indexed draw so that its base vertex is in place. With null, the caller has
    // to have bound the vertices.
    if (vertices != nullptr)
        vertices->Bind(0);
    // The bounds are those of the whole buffer, so a draw of only some primitives passes a range
    // that may be wider than it needs.
    graphics->DrawIndexed(desc, minIndex, maxIndex, start, primitiveCount, allocation);
    if (vertices != nullptr)
        vertices->Unbind(0);
}

void IndexBuffer::Draw(VertexBuffer* vertices, const PrimitiveDesc& desc)
{
    DrawRange(vertices, 0, desc.CountPrimitives(count), desc);
}

void IndexBuffer::DrawTriangleList(VertexBuffer* vertices)
{
    Draw(vertices, PrimitiveDesc::TriangleList);
}

TriangleIndexBuffer::TriangleIndexBuffer(Graphics& owner, int mode, int triangles, bool shortIndices)
{
    Create(owner, mode, triangles * 3, shortIndices);
}

void TriangleIndexBuffer::InitStaging()
{
    // A staged element is a whole triangle, 6 bytes with 16-bit indices, so the staged count
    // cannot end in the middle of one.
    elementIndices = 3;
    staging.Init(IndexSize() * 3);
}

void TriangleIndexBuffer::SetTriangle(int i, int a, int b, int c)
{
    Widen(a);
    Widen(b);
    Widen(c);
    // Triangle i occupies positions 3i to 3i + 2, so triangle 2 is indices 6, 7 and 8.
    WriteIndex(IndexAt(3 * i), a);
    WriteIndex(IndexAt(3 * i + 1), b);
    WriteIndex(IndexAt(3 * i + 2), c);
}

void TriangleIndexBuffer::GetTriangle(int i, int& a, int& b, int& c)
{
    a = ReadIndex(IndexAt(3 * i));
    b = ReadIndex(IndexAt(3 * i + 1));
    c = ReadIndex(IndexAt(3 * i + 2));
}

void TriangleIndexBuffer::AddTriangle(int a, int b, int c)
{
    Widen(a);
    Widen(b);
    Widen(c);
    // The new element has room for all three indices, written one after the other. Like AddVertex,
    // this reaches the device only through an Unlock without an allocation.
    uint8_t* at = static_cast<uint8_t*>(staging.Add());
    WriteIndex(at, a);
    WriteIndex(at + IndexSize(), b);
    WriteIndex(at + 2 * IndexSize(), c);
}

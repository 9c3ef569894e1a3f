#include "common/directx/RenderBuffers.h"

#include "common/Errors.h"
#include "common/directx/Graphics.h"

#include <cstring>

namespace d3d = platform::d3d;

namespace
{
void Check(d3d::Result r, int line)
{
    if (d3d::Failed(r))
        RaiseFatalError(String(d3d::ResultName(r)), "RenderBuffers", line);
}
} // namespace

constinit const PrimitiveDesc PrimitiveDesc::PointList{d3d::PrimitiveType::PointList, 1, 0};
constinit const PrimitiveDesc PrimitiveDesc::LineList{d3d::PrimitiveType::LineList, 2, 0};
constinit const PrimitiveDesc PrimitiveDesc::LineStrip{d3d::PrimitiveType::LineStrip, 2, 1};
constinit const PrimitiveDesc PrimitiveDesc::TriangleList{d3d::PrimitiveType::TriangleList, 3, 0};
constinit const PrimitiveDesc PrimitiveDesc::TriangleStrip{d3d::PrimitiveType::TriangleStrip, 3, 2};
constinit const PrimitiveDesc PrimitiveDesc::TriangleFan{d3d::PrimitiveType::TriangleFan, 3, 2};

constinit const VertexFormat VertexFormat::Table[17] = {
    {0xC4, 24},  {0x104, 24}, {0x204, 32}, {0x1C4, 32}, {0x2C4, 40}, {0x3C4, 48},
    {0x2, 12},   {0x12, 24},  {0x42, 16},  {0x52, 28},  {0x102, 20}, {0x142, 24},
    {0x112, 32}, {0x152, 36}, {0x212, 40}, {0x252, 44}, {0x352, 52},
};

// ---- blocks

BufferBlock::BufferBlock(int size_) : size(size_)
{
    BufferRange* range = new BufferRange{this, true, 0, size_, nullptr, nullptr};
    head = tail = range;
    rangeCount = 1;
}

BufferBlock::~BufferBlock()
{
    for (BufferRange* r = head; r != nullptr;)
    {
        BufferRange* next = r->next;
        delete r;
        r = next;
    }
}

BufferRange* BufferBlock::Take(int n)
{
    for (BufferRange* r = head; r != nullptr; r = r->next)
    {
        if (!r->free || r->count < n)
            continue;
        if (r->count > n)
        {
            BufferRange* rest = new BufferRange{this, true, r->first + n, r->count - n, r->next, r};
            if (r->next != nullptr)
                r->next->previous = rest;
            else
                tail = rest;
            r->next = rest;
            r->count = n;
            ++rangeCount;
        }
        r->free = false;
        return r;
    }
    return nullptr;
}

void BufferBlock::Remove(BufferRange* range)
{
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

void BufferBlock::Give(BufferRange* range)
{
    BufferRange* previous = range->previous;
    BufferRange* next = range->next;
    const bool previousFree = previous != nullptr && previous->free;
    const bool nextFree = next != nullptr && next->free;
    if (previousFree && nextFree)
    {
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
        next->first = range->first;
        next->count += range->count;
        Remove(range);
    }
    else
    {
        range->free = true;
    }
}

// ---- allocation handles

void VertexAllocationRef::Assign(const VertexAllocationRef& other)
{
    if (other.allocation == allocation)
        return;
    VertexAllocation* shared = other.allocation;
    if (shared != nullptr)
        ++shared->references;
    Release();
    allocation = shared;
}

void VertexAllocationRef::Release()
{
    VertexAllocation* a = allocation;
    allocation = nullptr;
    if (a == nullptr || --a->references > 0)
        return;
    if (a->IsCurrent() && a->pool != nullptr)
        a->pool->Free(a);
    else
        delete a; // its pool went with an older device generation
}

void VertexAllocationRef::MoveTo(VertexAllocationRef& other)
{
    if (&other == this)
        return;
    other.Release();
    other.allocation = allocation;
    allocation = nullptr;
}

void VertexAllocationRef::Adopt(VertexAllocation* fresh)
{
    Release();
    allocation = fresh;
}

bool VertexAllocationRef::Lock(int first, int count, void*& out) const
{
    out = nullptr;
    if (!IsCurrent())
        return false;
    const VertexAllocation& a = *allocation;
    if (first == 0 && count == 0)
        count = a.count;
    const uint32_t stride = uint32_t(a.format->stride);
    Check(a.buffer->Lock(uint32_t(a.first + first) * stride, uint32_t(count) * stride, &out,
                         a.dynamic ? d3d::LockFlag::NoOverwrite : 0),
          __LINE__);
    return out != nullptr;
}

void VertexAllocationRef::Unlock() const
{
    if (!IsCurrent())
        return;
    Check(allocation->buffer->Unlock(), __LINE__);
}

void VertexAllocationRef::Bind(int stream) const
{
    if (!IsCurrent())
        return;
    const VertexAllocation& a = *allocation;
    d3d::Device* device = a.graphics->GetDevice();
    Check(device->SetStreamSource(uint32_t(stream), a.buffer, uint32_t(a.format->stride)), __LINE__);
    Check(device->SetVertexShader(a.format->fvf), __LINE__);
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

void IndexAllocationRef::Assign(const IndexAllocationRef& other)
{
    if (other.allocation == allocation)
        return;
    IndexAllocation* shared = other.allocation;
    if (shared != nullptr)
        ++shared->references;
    Release();
    allocation = shared;
}

void IndexAllocationRef::Release()
{
    IndexAllocation* a = allocation;
    allocation = nullptr;
    if (a == nullptr || --a->references > 0)
        return;
    if (a->IsCurrent() && a->pool != nullptr)
        a->pool->Free(a);
    else
        delete a;
}

void IndexAllocationRef::MoveTo(IndexAllocationRef& other)
{
    if (&other == this)
        return;
    other.Release();
    other.allocation = allocation;
    allocation = nullptr;
}

void IndexAllocationRef::Adopt(IndexAllocation* fresh)
{
    Release();
    allocation = fresh;
}

bool IndexAllocationRef::Lock(int first, int count, void*& out) const
{
    out = nullptr;
    if (!IsCurrent())
        return false;
    const IndexAllocation& a = *allocation;
    if (first == 0 && count == 0)
        count = a.count;
    const uint32_t size = a.is16 ? 2 : 4;
    Check(a.buffer->Lock(uint32_t(a.first + first) * size, uint32_t(count) * size, &out,
                         d3d::LockFlag::NoOverwrite),
          __LINE__);
    return out != nullptr;
}

void IndexAllocationRef::Unlock() const
{
    if (!IsCurrent())
        return;
    Check(allocation->buffer->Unlock(), __LINE__);
}

void IndexAllocationRef::DrawIndexed(const PrimitiveDesc& desc, int minIndex, int maxIndex, int start,
                                     int primitiveCount, int baseVertex) const
{
    if (!IsCurrent())
        return;
    const IndexAllocation& a = *allocation;
    d3d::Device* device = a.graphics->GetDevice();
    Check(device->SetIndices(a.buffer, uint32_t(baseVertex)), __LINE__);
    Check(device->DrawIndexedPrimitive(desc.type, uint32_t(minIndex), uint32_t(maxIndex - minIndex + 1),
                                       uint32_t(start + a.first), uint32_t(primitiveCount)),
          __LINE__);
    Check(device->SetIndices(nullptr, 0), __LINE__);
}

// ---- pools

VertexBufferPool::VertexBufferPool(Graphics& graphics_, const VertexPoolKey& key)
    : format(key.format), writeOnly(key.writeOnly), dynamic(key.dynamic), systemMemory(key.systemMemory),
      count(key.count), mode(key.mode), graphics(graphics_)
{
}

VertexBufferPool::~VertexBufferPool()
{
    for (VertexBufferBlock* block : blocks)
        delete block;
    blocks.Clear(true);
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
    if (!buffer)
        RequiredConditionFailed("pVB", "RenderBuffers", __LINE__);
    return buffer;
}

void VertexBufferPool::Allocate(int n, VertexAllocationRef& out)
{
    VertexAllocation* a = new VertexAllocation;
    out.Adopt(a);
    a->graphics = &graphics;
    a->pool = this;
    a->format = format;
    a->dynamic = dynamic;
    a->count = n;
    a->epoch = graphics.GetEpoch();
    a->generation = a->epoch->generation;
    if (mode == 0 || n > kBlockSize)
    {
        a->buffer = CreateVertexBuffer(n);
        a->first = 0;
        return;
    }
    for (;;)
    {
        for (VertexBufferBlock* block : blocks)
        {
            if (BufferRange* range = block->Take(n))
            {
                a->buffer = block->buffer;
                a->first = range->first;
                a->range = range;
                return;
            }
        }
        blocks.Add(new VertexBufferBlock(kBlockSize, CreateVertexBuffer(kBlockSize)));
    }
}

void VertexBufferPool::Free(VertexAllocation* a)
{
    if (mode != 0 && a->range != nullptr)
        static_cast<BufferBlock*>(a->range->block)->Give(a->range);
    delete a; // a buffer of its own goes with its last holder
}

void VertexBufferPool::DiscardAll()
{
    for (VertexBufferBlock* block : blocks)
    {
        void* data = nullptr;
        if (d3d::Succeeded(block->buffer->Lock(0, 0, &data, d3d::LockFlag::Discard)))
            block->buffer->Unlock();
    }
}

IndexBufferPool::IndexBufferPool(Graphics& graphics_, const IndexPoolKey& key)
    : is16(key.is16), count(key.count), mode(key.mode), graphics(graphics_)
{
}

IndexBufferPool::~IndexBufferPool()
{
    for (IndexBufferBlock* block : blocks)
        delete block;
    blocks.Clear(true);
}

std::shared_ptr<d3d::IndexBuffer> IndexBufferPool::CreateIndexBuffer(int n)
{
    std::shared_ptr<d3d::IndexBuffer> buffer;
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
    a->graphics = &graphics;
    a->pool = this;
    a->is16 = is16;
    a->count = n;
    a->epoch = graphics.GetEpoch();
    a->generation = a->epoch->generation;
    if (mode == 0 || n > kBlockSize)
    {
        a->buffer = CreateIndexBuffer(n);
        a->first = 0;
        return;
    }
    for (;;)
    {
        for (IndexBufferBlock* block : blocks)
        {
            if (BufferRange* range = block->Take(n))
            {
                a->buffer = block->buffer;
                a->first = range->first;
                a->range = range;
                return;
            }
        }
        blocks.Add(new IndexBufferBlock(kBlockSize, CreateIndexBuffer(kBlockSize)));
    }
}

void IndexBufferPool::Free(IndexAllocation* a)
{
    if (mode != 0 && a->range != nullptr)
        static_cast<BufferBlock*>(a->range->block)->Give(a->range);
    delete a;
}

void IndexBufferPool::DiscardAll()
{
    for (IndexBufferBlock* block : blocks)
    {
        void* data = nullptr;
        if (d3d::Succeeded(block->buffer->Lock(0, 0, &data, d3d::LockFlag::Discard)))
            block->buffer->Unlock();
    }
}

// ---- vertex buffers

VertexBuffer::VertexBuffer() = default;

VertexBuffer::VertexBuffer(Graphics& graphics_, int mode, const VertexFormat& format_, int count_,
                           bool writeOnly, bool dynamic, bool systemMemory)
{
    Create(graphics_, mode, format_, count_, writeOnly, dynamic, systemMemory);
}

VertexBuffer::~VertexBuffer()
{
    Clear();
}

void VertexBuffer::Create(Graphics& graphics_, int mode, const VertexFormat& format_, int count_,
                          bool writeOnly, bool dynamic, bool systemMemory)
{
    Clear();
    graphics = &graphics_;
    format = &format_;
    key = VertexPoolKey{mode, &format_, count_, writeOnly, dynamic, systemMemory};
    pool = nullptr;
    poolGeneration = 0;
    epoch.reset();
    GetPool();
    staging.Init(format_.stride);
    SetCount(count_);
}

VertexBufferPool* VertexBuffer::GetPool()
{
    if (graphics == nullptr)
        return nullptr;
    if (pool != nullptr && epoch && epoch->generation == poolGeneration)
        return pool;
    if (epoch && epoch->graphics == nullptr)
        return pool = nullptr; // the Graphics is gone
    pool = graphics->GetVertexPool(key.mode, *key.format, key.count, key.writeOnly, key.dynamic,
                                   key.systemMemory);
    epoch = graphics->GetEpoch();
    poolGeneration = epoch->generation;
    return pool;
}

void VertexBuffer::SetCount(int n)
{
    Clear();
    count = n;
    if (n > 0)
    {
        if (VertexBufferPool* p = GetPool())
            p->Allocate(n, allocation);
    }
}

void VertexBuffer::Clear()
{
    if (locked)
        Unlock();
    allocation.Release();
    count = 0;
}

void* VertexBuffer::Lock()
{
    locked = true;
    mapped = nullptr;
    mappedCount = 0;
    if (allocation.IsEmpty())
        return nullptr;
    void* data = nullptr;
    if (allocation.Lock(0, 0, data))
    {
        mapped = static_cast<uint8_t*>(data);
        mappedCount = allocation.GetCount();
    }
    return mapped;
}

void* VertexBuffer::LockRange(int first, int n)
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
        mappedCount = n;
    }
    return mapped;
}

void VertexBuffer::Unlock()
{
    if (allocation.IsEmpty())
    {
        const int staged = staging.GetCount();
        if (staged > 0)
        {
            if (VertexBufferPool* p = GetPool())
            {
                count = staged;
                p->Allocate(staged, allocation);
                void* data = nullptr;
                if (allocation.Lock(0, 0, data))
                {
                    staging.CopyTo(data);
                    allocation.Unlock();
                }
            }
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

void VertexBuffer::SetVertex(int i, const void* data)
{
    if (format == nullptr)
        return;
    std::memcpy(GetVertex(i), data, size_t(format->stride));
}

void* VertexBuffer::GetVertex(int i)
{
    if (mapped != nullptr && i < mappedCount)
        return mapped + size_t(i) * size_t(format->stride);
    if (i >= staging.GetCount())
        staging.SetCount(i + 1); // a write past the staged elements widens them
    return staging.GetAt(i);
}

void* VertexBuffer::AddVertex(int& index)
{
    return staging.AddIndex(index);
}

int VertexBuffer::GetCount() const
{
    if (locked && mapped == nullptr && allocation.IsEmpty())
        return staging.GetCount();
    return count;
}

void VertexBuffer::Reset()
{
    count = 0;
    locked = false;
    mapped = nullptr;
    mappedCount = 0;
    pool = nullptr;
    graphics = nullptr;
    epoch.reset();
    poolGeneration = 0;
    format = nullptr;
    staging.Init(0);
}

void VertexBuffer::MoveTo(VertexBuffer& other)
{
    if (&other == this)
        return;
    other.Clear();
    other.count = count;
    other.locked = locked;
    other.mapped = mapped;
    other.mappedCount = mappedCount;
    staging.MoveTo(other.staging);
    other.pool = pool;
    other.graphics = graphics;
    other.epoch = epoch;
    other.poolGeneration = poolGeneration;
    other.key = key;
    other.format = format;
    allocation.MoveTo(other.allocation);
    Reset();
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

IndexBuffer::IndexBuffer(Graphics& graphics_, int mode, int count_, bool is16_)
{
    Create(graphics_, mode, count_, is16_);
}

IndexBuffer::~IndexBuffer()
{
    Clear();
}

void IndexBuffer::InitStaging()
{
    elementIndices = 1;
    staging.Init(IndexSize());
}

void IndexBuffer::Allocate(int n)
{
    if (IndexBufferPool* p = GetPool())
        p->Allocate(n, allocation);
}

void IndexBuffer::Create(Graphics& graphics_, int mode, int count_, bool is16_)
{
    Clear();
    graphics = &graphics_;
    is16 = is16_;
    key = IndexPoolKey{mode, is16_, count_};
    pool = nullptr;
    poolGeneration = 0;
    epoch.reset();
    GetPool();
    InitStaging();
    SetCount(count_);
}

IndexBufferPool* IndexBuffer::GetPool()
{
    if (graphics == nullptr)
        return nullptr;
    if (pool != nullptr && epoch && epoch->generation == poolGeneration)
        return pool;
    if (epoch && epoch->graphics == nullptr)
        return pool = nullptr;
    pool = graphics->GetIndexPool(key.mode, key.is16, key.count);
    epoch = graphics->GetEpoch();
    poolGeneration = epoch->generation;
    return pool;
}

void IndexBuffer::SetCount(int n)
{
    Clear();
    count = n;
    if (n > 0)
        Allocate(n);
}

void IndexBuffer::Clear()
{
    if (locked)
        Unlock();
    allocation.Release();
    count = 0;
    minIndex = -1;
    maxIndex = -1;
}

void* IndexBuffer::Lock()
{
    locked = true;
    mapped = nullptr;
    mappedCount = 0;
    if (allocation.IsEmpty())
        return nullptr;
    void* data = nullptr;
    if (allocation.Lock(0, 0, data))
    {
        mapped = static_cast<uint8_t*>(data);
        mappedCount = allocation.GetCount();
    }
    return mapped;
}

void* IndexBuffer::LockRange(int first, int n)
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
        mappedCount = n;
    }
    return mapped;
}

void IndexBuffer::Unlock()
{
    if (allocation.IsEmpty())
    {
        const int staged = staging.GetCount();
        if (staged > 0)
        {
            count = staged * elementIndices;
            Allocate(count);
            void* data = nullptr;
            if (allocation.Lock(0, 0, data))
            {
                staging.CopyTo(data);
                allocation.Unlock();
            }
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

void IndexBuffer::WriteIndex(uint8_t* at, int value) const
{
    if (is16)
    {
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
    Widen(value);
    WriteIndex(IndexAt(i), value);
}

int IndexBuffer::GetIndex(int i)
{
    return ReadIndex(IndexAt(i));
}

int IndexBuffer::GetCount() const
{
    if (locked && mapped == nullptr && allocation.IsEmpty())
        return staging.GetCount() * elementIndices;
    return count;
}

void IndexBuffer::Reset()
{
    count = 0;
    locked = false;
    mapped = nullptr;
    mappedCount = 0;
    minIndex = maxIndex = -1;
    pool = nullptr;
    graphics = nullptr;
    epoch.reset();
    poolGeneration = 0;
    staging.Init(0);
}

void IndexBuffer::MoveTo(IndexBuffer& other)
{
    if (&other == this)
        return;
    other.Clear();
    other.count = count;
    other.locked = locked;
    other.mapped = mapped;
    other.mappedCount = mappedCount;
    other.minIndex = minIndex;
    other.maxIndex = maxIndex;
    other.elementIndices = elementIndices;
    staging.MoveTo(other.staging);
    other.is16 = is16;
    other.pool = pool;
    other.graphics = graphics;
    other.epoch = epoch;
    other.poolGeneration = poolGeneration;
    other.key = key;
    allocation.MoveTo(other.allocation);
    Reset();
}

void IndexBuffer::DrawRange(VertexBuffer* vertices, int start, int primitiveCount, const PrimitiveDesc& desc)
{
    if (allocation.IsEmpty() || graphics == nullptr)
        return;
    if (vertices != nullptr)
        vertices->Bind(0);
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

TriangleIndexBuffer::TriangleIndexBuffer(Graphics& graphics_, int mode, int triangles, bool is16_)
{
    Create(graphics_, mode, triangles * 3, is16_);
}

void TriangleIndexBuffer::InitStaging()
{
    elementIndices = 3;
    staging.Init(IndexSize() * 3);
}

void TriangleIndexBuffer::SetTriangle(int i, int a, int b, int c)
{
    Widen(a);
    Widen(b);
    Widen(c);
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
    uint8_t* at = static_cast<uint8_t*>(staging.Add());
    WriteIndex(at, a);
    WriteIndex(at + IndexSize(), b);
    WriteIndex(at + 2 * IndexSize(), c);
}

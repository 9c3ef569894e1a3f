#pragma once
// A growable buffer of fixed-size, untyped elements kept in pages of 4,096
// elements. Growing adds pages, so an element never moves once written.
// Once SetCount has run the buffer holds (count >> 12) + 1 pages: one page
// even at count 0, and a page for the element after the last.

#include "common/Memory.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

class PagedBuffer
{
  public:
    static constexpr int kPageShift = 12;
    static constexpr int kPageElements = 1 << kPageShift;

    explicit PagedBuffer(int size = 0) { Init(size); }
    virtual ~PagedBuffer() { Clear(); }
    PagedBuffer(const PagedBuffer&) = delete;
    PagedBuffer& operator=(const PagedBuffer&) = delete;

    static void* operator new(size_t size) { return EngineAlloc(size); }
    static void operator delete(void* block) { EngineFree(block); }

    void Init(int size);
    void Clear();
    void SetCount(int n);
    void* Add()
    {
        const int index = count;
        SetCount(count + 1);
        return GetAt(index);
    }
    void* AddIndex(int& index)
    {
        index = count;
        return Add();
    }
    void* GetAt(int index) const
    {
        return pages[index >> kPageShift] + size_t(index & (kPageElements - 1)) * size_t(elementSize);
    }
    int GetCount() const { return count; }
    int GetElementSize() const { return elementSize; }
    int GetPageCount() const { return pageCount; }
    int GetByteSize() const { return count * elementSize; }
    int GetPageElements() const { return kPageElements; }
    // Copies GetByteSize bytes into one flat destination.
    void CopyTo(void* destination) const;
    // `other` is cleared and takes everything; this buffer is left with all
    // fields zero (element size included) and needs Init before reuse.
    void MoveTo(PagedBuffer& other);

  private:
    void SetPageCount(int wanted);

    int elementSize = 0;
    int count = 0;
    int pageCount = 0;
    int pageBytes = 0;
    uint8_t** pages = nullptr;
};

inline void PagedBuffer::Init(int size)
{
    Clear();
    elementSize = size < 0 ? 0 : size;
    count = 0;
    pageCount = 0;
    pageBytes = kPageElements * elementSize;
    pages = nullptr;
}

inline void PagedBuffer::Clear()
{
    SetPageCount(0);
    count = 0;
}

inline void PagedBuffer::SetCount(int n)
{
    if (n < 0)
        n = 0;
    count = n;
    const int wanted = (n >> kPageShift) + 1;
    if (wanted != pageCount)
        SetPageCount(wanted);
}

inline void PagedBuffer::SetPageCount(int wanted)
{
    if (wanted == pageCount)
        return;
    uint8_t** table = nullptr;
    if (wanted > 0)
    {
        table = static_cast<uint8_t**>(MemAlloc(sizeof(uint8_t*) * size_t(wanted)));
        const int kept = wanted < pageCount ? wanted : pageCount;
        for (int i = 0; i < kept; ++i)
            table[i] = pages[i];
    }
    for (int i = pageCount - 1; i >= wanted; --i)
        MemFree(pages[i]);
    MemFree(pages);
    pages = table;
    for (int i = pageCount; i < wanted; ++i)
        pages[i] = static_cast<uint8_t*>(MemAlloc(size_t(pageBytes)));
    pageCount = wanted;
}

inline void PagedBuffer::CopyTo(void* destination) const
{
    if (pageBytes == 0)
        return;
    const int bytes = GetByteSize();
    const int whole = bytes / pageBytes;
    uint8_t* out = static_cast<uint8_t*>(destination);
    for (int i = 0; i < whole; ++i, out += pageBytes)
        std::memcpy(out, pages[i], size_t(pageBytes));
    const int rest = bytes - whole * pageBytes;
    if (rest > 0)
        std::memcpy(out, pages[whole], size_t(rest));
}

inline void PagedBuffer::MoveTo(PagedBuffer& other)
{
    if (&other == this)
        return;
    other.Clear();
    other.elementSize = elementSize;
    other.count = count;
    other.pageCount = pageCount;
    other.pageBytes = pageBytes;
    other.pages = pages;
    elementSize = 0;
    count = 0;
    pageCount = 0;
    pageBytes = 0;
    pages = nullptr;
}

// Ints (or other plain values) in pages of 2^shift elements; the page table
// comes from the runtime heap and pages are allocated and freed whole.
template <typename T> class PagedArray
{
    static_assert(std::is_trivially_copyable_v<T>, "PagedArray holds plain values");

  public:
    explicit PagedArray(int pageShift) : shift(pageShift < 0 ? 0 : pageShift) {}
    ~PagedArray() { Clear(true); }
    PagedArray(const PagedArray&) = delete;
    PagedArray& operator=(const PagedArray&) = delete;

    int Add(const T& value)
    {
        SetSize(count + 1);
        *GetAt(count - 1) = value;
        return count - 1;
    }
    T* GetAt(int index) const { return pages[index >> shift] + (index & ((1 << shift) - 1)); }
    int GetCount() const { return count; }
    // New elements are zero. Pages past the new size are kept for reuse.
    void SetSize(int n)
    {
        if (n < 0)
            n = 0;
        const int pageSize = 1 << shift;
        const int wanted = (n + pageSize - 1) >> shift;
        if (wanted > pageCount)
        {
            T** table = static_cast<T**>(std::realloc(pages, sizeof(T*) * size_t(wanted)));
            if (table == nullptr)
                throw std::bad_alloc();
            pages = table;
            for (; pageCount < wanted; ++pageCount)
                pages[pageCount] = static_cast<T*>(MemAlloc(sizeof(T) * size_t(pageSize)));
        }
        for (int i = count; i < n; ++i)
            *GetAt(i) = T();
        count = n;
    }
    // Without shrink the pages stay for the next fill.
    void Clear(bool shrink)
    {
        count = 0;
        if (!shrink)
            return;
        for (int i = 0; i < pageCount; ++i)
            MemFree(pages[i]);
        std::free(pages);
        pages = nullptr;
        pageCount = 0;
    }

  private:
    int shift;
    int count = 0;
    int pageCount = 0;
    T** pages = nullptr;
};

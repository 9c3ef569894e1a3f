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

    explicit PagedBuffer(int elementSize = 0) { Init(elementSize); }
    virtual ~PagedBuffer() { Clear(); }
    PagedBuffer(const PagedBuffer&) = delete;
    PagedBuffer& operator=(const PagedBuffer&) = delete;

    static void* operator new(size_t size) { return EngineAlloc(size); }
    static void operator delete(void* block) { EngineFree(block); }

    void Init(int elementSize);
    void Clear();
    void SetCount(int n);
    void* Add()
    {
        const int index = m_count;
        SetCount(m_count + 1);
        return GetAt(index);
    }
    void* AddIndex(int& index)
    {
        index = m_count;
        return Add();
    }
    void* GetAt(int index) const
    {
        return m_pages[index >> kPageShift] + size_t(index & (kPageElements - 1)) * size_t(m_elementSize);
    }
    int GetCount() const { return m_count; }
    int GetElementSize() const { return m_elementSize; }
    int GetPageCount() const { return m_pageCount; }
    int GetByteSize() const { return m_count * m_elementSize; }
    int GetPageElements() const { return kPageElements; }
    // Copies GetByteSize bytes into one flat destination.
    void CopyTo(void* destination) const;
    // `other` is cleared and takes everything; this buffer is left with all
    // fields zero (element size included) and needs Init before reuse.
    void MoveTo(PagedBuffer& other);

  private:
    void SetPageCount(int pages);

    int m_elementSize = 0;
    int m_count = 0;
    int m_pageCount = 0;
    int m_pageBytes = 0;
    uint8_t** m_pages = nullptr;
};

inline void PagedBuffer::Init(int elementSize)
{
    Clear();
    m_elementSize = elementSize < 0 ? 0 : elementSize;
    m_count = 0;
    m_pageCount = 0;
    m_pageBytes = kPageElements * m_elementSize;
    m_pages = nullptr;
}

inline void PagedBuffer::Clear()
{
    SetPageCount(0);
    m_count = 0;
}

inline void PagedBuffer::SetCount(int n)
{
    if (n < 0)
        n = 0;
    m_count = n;
    const int pages = (n >> kPageShift) + 1;
    if (pages != m_pageCount)
        SetPageCount(pages);
}

inline void PagedBuffer::SetPageCount(int pages)
{
    if (pages == m_pageCount)
        return;
    uint8_t** table = nullptr;
    if (pages > 0)
    {
        table = static_cast<uint8_t**>(MemAlloc(sizeof(uint8_t*) * size_t(pages)));
        const int kept = pages < m_pageCount ? pages : m_pageCount;
        for (int i = 0; i < kept; ++i)
            table[i] = m_pages[i];
    }
    for (int i = m_pageCount - 1; i >= pages; --i)
        MemFree(m_pages[i]);
    MemFree(m_pages);
    m_pages = table;
    for (int i = m_pageCount; i < pages; ++i)
        m_pages[i] = static_cast<uint8_t*>(MemAlloc(size_t(m_pageBytes)));
    m_pageCount = pages;
}

inline void PagedBuffer::CopyTo(void* destination) const
{
    if (m_pageBytes == 0)
        return;
    const int bytes = GetByteSize();
    const int whole = bytes / m_pageBytes;
    uint8_t* out = static_cast<uint8_t*>(destination);
    for (int i = 0; i < whole; ++i, out += m_pageBytes)
        std::memcpy(out, m_pages[i], size_t(m_pageBytes));
    const int rest = bytes - whole * m_pageBytes;
    if (rest > 0)
        std::memcpy(out, m_pages[whole], size_t(rest));
}

inline void PagedBuffer::MoveTo(PagedBuffer& other)
{
    if (&other == this)
        return;
    other.Clear();
    other.m_elementSize = m_elementSize;
    other.m_count = m_count;
    other.m_pageCount = m_pageCount;
    other.m_pageBytes = m_pageBytes;
    other.m_pages = m_pages;
    m_elementSize = 0;
    m_count = 0;
    m_pageCount = 0;
    m_pageBytes = 0;
    m_pages = nullptr;
}

// Ints (or other plain values) in pages of 2^shift elements; the page table
// comes from the runtime heap and pages are allocated and freed whole.
template <typename T> class PagedArray
{
    static_assert(std::is_trivially_copyable_v<T>, "PagedArray holds plain values");

  public:
    explicit PagedArray(int shift) : m_shift(shift < 0 ? 0 : shift) {}
    ~PagedArray() { Clear(true); }
    PagedArray(const PagedArray&) = delete;
    PagedArray& operator=(const PagedArray&) = delete;

    int Add(const T& value)
    {
        SetSize(m_count + 1);
        *GetAt(m_count - 1) = value;
        return m_count - 1;
    }
    T* GetAt(int index) const { return m_pages[index >> m_shift] + (index & ((1 << m_shift) - 1)); }
    int GetCount() const { return m_count; }
    // New elements are zero. Pages past the new size are kept for reuse.
    void SetSize(int n)
    {
        if (n < 0)
            n = 0;
        const int pageSize = 1 << m_shift;
        const int pages = (n + pageSize - 1) >> m_shift;
        if (pages > m_pageCount)
        {
            T** table = static_cast<T**>(std::realloc(m_pages, sizeof(T*) * size_t(pages)));
            if (table == nullptr)
                throw std::bad_alloc();
            m_pages = table;
            for (; m_pageCount < pages; ++m_pageCount)
                m_pages[m_pageCount] = static_cast<T*>(MemAlloc(sizeof(T) * size_t(pageSize)));
        }
        for (int i = m_count; i < n; ++i)
            *GetAt(i) = T();
        m_count = n;
    }
    // Without shrink the pages stay for the next fill.
    void Clear(bool shrink)
    {
        m_count = 0;
        if (!shrink)
            return;
        for (int i = 0; i < m_pageCount; ++i)
            MemFree(m_pages[i]);
        std::free(m_pages);
        m_pages = nullptr;
        m_pageCount = 0;
    }

  private:
    int m_shift;
    int m_count = 0;
    int m_pageCount = 0;
    T** m_pages = nullptr;
};

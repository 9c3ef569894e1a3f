#pragma once
// The growable array. The first single append to an empty array reserves
// `initialCapacity` slots, every later growth adds `growBy`. Elements are
// relocated by moving them (move-construct into the new block, destroy the
// old), so elements with owning members survive growth; an element's address
// stays valid only until the block is replaced. Arrays of pointers never
// delete what the pointers point to. Indices are not checked.

#include "common/Memory.h"

#include <cstring>
#include <functional>
#include <new>
#include <type_traits>
#include <utility>

template <typename T> class Array
{
    static_assert(alignof(T) <= 16, "Array blocks are aligned to 16 bytes");

  public:
    explicit Array(int initialCapacity = 320, int growBy = 16)
        : m_initialCapacity(initialCapacity < 1 ? 1 : initialCapacity), m_growBy(growBy < 1 ? 1 : growBy)
    {
    }
    virtual ~Array() { Clear(true); }

    Array(const Array&) = delete;
    Array& operator=(const Array&) = delete;
    // Moving lets records that hold arrays be elements of other arrays.
    Array(Array&& other) noexcept
        : m_data(other.m_data), m_count(other.m_count), m_capacity(other.m_capacity),
          m_initialCapacity(other.m_initialCapacity), m_growBy(other.m_growBy)
    {
        other.m_data = nullptr;
        other.m_count = 0;
        other.m_capacity = 0;
    }
    Array& operator=(Array&& other) noexcept
    {
        if (this != &other)
        {
            Clear(true);
            m_data = other.m_data;
            m_count = other.m_count;
            m_capacity = other.m_capacity;
            m_initialCapacity = other.m_initialCapacity;
            m_growBy = other.m_growBy;
            other.m_data = nullptr;
            other.m_count = 0;
            other.m_capacity = 0;
        }
        return *this;
    }

    static void* operator new(size_t size) { return EngineAlloc(size); }
    static void operator delete(void* block) { EngineFree(block); }

    // Appends a default-constructed element, then assigns `value`; returns its index.
    int Add(const T& value)
    {
        if (IsInside(&value))
        {
            T copy(value); // `value` lives in the block that may move
            SetSize(m_count + 1, false);
            m_data[m_count - 1] = std::move(copy);
        }
        else
        {
            SetSize(m_count + 1, false);
            m_data[m_count - 1] = value;
        }
        return m_count - 1;
    }
    T* AddNew()
    {
        SetSize(m_count + 1, false);
        return m_data + m_count - 1;
    }

    T* GetAt(int index) { return m_data + index; }
    const T* GetAt(int index) const { return m_data + index; }
    void SetAt(int index, const T& value) { m_data[index] = value; }
    T& operator[](int index) { return m_data[index]; }
    const T& operator[](int index) const { return m_data[index]; }
    T* begin() { return m_data; }
    T* end() { return m_data + m_count; }
    const T* begin() const { return m_data; }
    const T* end() const { return m_data + m_count; }

    int GetCount() const { return m_count; }
    bool IsEmpty() const { return m_count == 0; }
    int GetCapacity() const { return m_capacity; }
    T* GetData() { return m_data; }
    const T* GetData() const { return m_data; }

    void SetSize(int n, bool shrink);
    void Resize(int n, bool shrink) { SetSize(n, shrink); }
    void Clear(bool shrink) { SetSize(0, shrink); }

    // Opens slot `index` holding a fresh default-constructed element. Past the
    // end, default-constructed elements fill the gap and the slot is the last.
    T* InsertAt(int index);
    T* InsertAt(int index, const T& value)
    {
        if (IsInside(&value))
        {
            T copy(value);
            T* slot = InsertAt(index);
            *slot = std::move(copy);
            return slot;
        }
        T* slot = InsertAt(index);
        *slot = value;
        return slot;
    }
    void RemoveAt(int index, bool shrink);

    // Index of the first element equal to `value`, or -1.
    int Find(const T& value) const
    {
        for (int i = 0; i < m_count; ++i)
        {
            if (m_data[i] == value)
                return i;
        }
        return -1;
    }

  private:
    bool IsInside(const T* p) const
    {
        return m_data != nullptr && std::less_equal<const T*>()(m_data, p) &&
               std::less<const T*>()(p, m_data + m_count);
    }
    static void ConstructDefault(T* slot)
    {
        std::memset(static_cast<void*>(slot), 0, sizeof(T));
        // Keeps the compiler from dropping the fill as a store before a
        // constructor: members a constructor leaves alone must read as zero.
        __asm__ __volatile__("" : : "r"(slot) : "memory");
        new (slot) T();
    }
    // Moves `n` elements from `from` to the free slots at `to` (ascending, so
    // `to` may overlap `from` when it lies below it).
    static void RelocateDown(T* to, T* from, int n)
    {
        if constexpr (std::is_trivially_copyable_v<T>)
        {
            if (n > 0)
                std::memmove(static_cast<void*>(to), static_cast<const void*>(from), sizeof(T) * size_t(n));
        }
        else
        {
            for (int i = 0; i < n; ++i)
            {
                new (to + i) T(std::move(from[i]));
                from[i].~T();
            }
        }
    }
    // The same, descending, for `to` above `from`.
    static void RelocateUp(T* to, T* from, int n)
    {
        if constexpr (std::is_trivially_copyable_v<T>)
        {
            if (n > 0)
                std::memmove(static_cast<void*>(to), static_cast<const void*>(from), sizeof(T) * size_t(n));
        }
        else
        {
            for (int i = n - 1; i >= 0; --i)
            {
                new (to + i) T(std::move(from[i]));
                from[i].~T();
            }
        }
    }

    T* m_data = nullptr;
    int m_count = 0;
    int m_capacity = 0;
    int m_initialCapacity;
    int m_growBy;
};

template <typename T> void Array<T>::SetSize(int n, bool shrink)
{
    if (n < 0)
        n = 0;
    int capacity;
    if (n == 0)
        capacity = 0;
    else if (n > m_capacity && n == m_count + 1)
        capacity = m_capacity == 0 ? m_initialCapacity : m_capacity + m_growBy;
    else if (n > m_capacity)
        capacity = m_capacity + m_growBy > n ? m_capacity + m_growBy : n;
    else if (n >= m_count)
    {
        // The block is big enough: construct the new slots in place.
        for (int i = m_count; i < n; ++i)
            ConstructDefault(m_data + i);
        m_count = n;
        return;
    }
    else
        capacity = n;

    T* block = nullptr;
    if (capacity > m_capacity || (shrink && capacity > 0))
        block = static_cast<T*>(MemAlloc(sizeof(T) * size_t(capacity)));

    if (block != nullptr)
    {
        const int kept = n < m_count ? n : m_count;
        RelocateDown(block, m_data, kept);
        for (int i = m_count; i < n; ++i)
            ConstructDefault(block + i);
        // Elements past the new end were not moved: destroy them in the old block.
        for (int i = kept; i < m_count; ++i)
            m_data[i].~T();
    }
    else
    {
        for (int i = n; i < m_count; ++i)
            m_data[i].~T();
    }

    if (m_data == nullptr)
    {
        m_data = block;
        m_capacity = block ? capacity : 0;
    }
    else if (shrink || capacity > m_capacity)
    {
        MemFree(m_data);
        m_data = block;
        m_capacity = block ? capacity : 0;
    }
    m_count = n;
}

template <typename T> T* Array<T>::InsertAt(int index)
{
    const int oldCount = m_count;
    SetSize((oldCount > index ? oldCount : index) + 1, true);
    if (index < m_count - 1)
    {
        // Drop the fresh last element and shift the tail up by one.
        m_data[m_count - 1].~T();
        RelocateUp(m_data + index + 1, m_data + index, m_count - 1 - index);
        ConstructDefault(m_data + index);
    }
    return m_data + index;
}

template <typename T> void Array<T>::RemoveAt(int index, bool shrink)
{
    m_data[index].~T();
    if (index < m_count - 1)
        RelocateDown(m_data + index, m_data + index + 1, m_count - 1 - index);
    --m_count;
    if (shrink)
        SetSize(m_count, true);
}

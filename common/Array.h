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
    explicit Array(int firstCapacity = 320, int step = 16)
        : initialCapacity(firstCapacity < 1 ? 1 : firstCapacity), growBy(step < 1 ? 1 : step)
    {
    }
    virtual ~Array() { Clear(true); }

    Array(const Array&) = delete;
    Array& operator=(const Array&) = delete;
    // Moving lets records that hold arrays be elements of other arrays.
    Array(Array&& other) noexcept
        : data(other.data), count(other.count), capacity(other.capacity),
          initialCapacity(other.initialCapacity), growBy(other.growBy)
    {
        other.data = nullptr;
        other.count = 0;
        other.capacity = 0;
    }
    Array& operator=(Array&& other) noexcept
    {
        if (this != &other)
        {
            Clear(true);
            data = other.data;
            count = other.count;
            capacity = other.capacity;
            initialCapacity = other.initialCapacity;
            growBy = other.growBy;
            other.data = nullptr;
            other.count = 0;
            other.capacity = 0;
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
            SetSize(count + 1, false);
            data[count - 1] = std::move(copy);
        }
        else
        {
            SetSize(count + 1, false);
            data[count - 1] = value;
        }
        return count - 1;
    }
    T* AddNew()
    {
        SetSize(count + 1, false);
        return data + count - 1;
    }

    T* GetAt(int index) { return data + index; }
    const T* GetAt(int index) const { return data + index; }
    void SetAt(int index, const T& value) { data[index] = value; }
    T& operator[](int index) { return data[index]; }
    const T& operator[](int index) const { return data[index]; }
    T* begin() { return data; }
    T* end() { return data + count; }
    const T* begin() const { return data; }
    const T* end() const { return data + count; }

    int GetCount() const { return count; }
    bool IsEmpty() const { return count == 0; }
    int GetCapacity() const { return capacity; }
    T* GetData() { return data; }
    const T* GetData() const { return data; }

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
        for (int i = 0; i < count; ++i)
        {
            if (data[i] == value)
                return i;
        }
        return -1;
    }

  private:
    bool IsInside(const T* p) const
    {
        return data != nullptr && std::less_equal<const T*>()(data, p) &&
               std::less<const T*>()(p, data + count);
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

    T* data = nullptr;
    int count = 0;
    int capacity = 0;
    int initialCapacity;
    int growBy;
};

template <typename T> void Array<T>::SetSize(int n, bool shrink)
{
    if (n < 0)
        n = 0;
    int newCapacity;
    if (n == 0)
        newCapacity = 0;
    else if (n > capacity && n == count + 1)
        newCapacity = capacity == 0 ? initialCapacity : capacity + growBy;
    else if (n > capacity)
        newCapacity = capacity + growBy > n ? capacity + growBy : n;
    else if (n >= count)
    {
        // The block is big enough: construct the new slots in place.
        for (int i = count; i < n; ++i)
            ConstructDefault(data + i);
        count = n;
        return;
    }
    else
        newCapacity = n;

    T* block = nullptr;
    if (newCapacity > capacity || (shrink && newCapacity > 0))
        block = static_cast<T*>(MemAlloc(sizeof(T) * size_t(newCapacity)));

    if (block != nullptr)
    {
        const int kept = n < count ? n : count;
        RelocateDown(block, data, kept);
        for (int i = count; i < n; ++i)
            ConstructDefault(block + i);
        // Elements past the new end were not moved: destroy them in the old block.
        for (int i = kept; i < count; ++i)
            data[i].~T();
    }
    else
    {
        for (int i = n; i < count; ++i)
            data[i].~T();
    }

    if (data == nullptr)
    {
        data = block;
        capacity = block ? newCapacity : 0;
    }
    else if (shrink || newCapacity > capacity)
    {
        MemFree(data);
        data = block;
        capacity = block ? newCapacity : 0;
    }
    count = n;
}

template <typename T> T* Array<T>::InsertAt(int index)
{
    const int oldCount = count;
    SetSize((oldCount > index ? oldCount : index) + 1, true);
    if (index < count - 1)
    {
        // Drop the fresh last element and shift the tail up by one.
        data[count - 1].~T();
        RelocateUp(data + index + 1, data + index, count - 1 - index);
        ConstructDefault(data + index);
    }
    return data + index;
}

template <typename T> void Array<T>::RemoveAt(int index, bool shrink)
{
    data[index].~T();
    if (index < count - 1)
        RelocateDown(data + index, data + index + 1, count - 1 - index);
    --count;
    if (shrink)
        SetSize(count, true);
}

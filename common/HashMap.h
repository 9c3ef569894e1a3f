#pragma once
// The chained hash map. The bucket count is fixed at construction (17 unless
// given), the bucket array is allocated at the first insertion, new entries go
// to the end of their chain, and iteration walks the buckets in ascending
// order, each chain in insertion order. That order reaches saved files, so it
// must not change. `HashMap<V>` is a map keyed by `String`.
//
// Key hashing: String keys by HashText; integers, enums, characters and
// pointers by their value shifted right by 4. Another key type specializes
// HashMapKeyTraits with Hash and Equal.

#include "common/Memory.h"
#include "common/String.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

// The value shifted right by 4 (keys 0 to 15 share one chain).
inline uint32_t HashPointerKey(const void* key)
{
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(key) >> 4);
}
inline uint32_t HashPointerKey(uint32_t key)
{
    return key >> 4;
}
inline uint32_t HashCharCode(uint16_t code)
{
    return static_cast<uint32_t>(code) >> 4;
}
// Keys that are hashes already (item handles).
inline uint32_t HashIdentity(uint32_t key)
{
    return key;
}

template <typename K, typename Enable = void> struct HashMapKeyTraits
{
    static_assert(std::is_integral_v<K> || std::is_enum_v<K> || std::is_pointer_v<K>,
                  "specialize HashMapKeyTraits for this key type");
    static uint32_t Hash(const K& key)
    {
        if constexpr (std::is_pointer_v<K>)
            return HashPointerKey(static_cast<const void*>(key));
        else if constexpr (sizeof(K) <= 4)
            return static_cast<uint32_t>(key) >> 4;
        else
            return static_cast<uint32_t>(static_cast<uint64_t>(key) >> 4);
    }
    static bool Equal(const K& a, const K& b) { return a == b; }
};

template <> struct HashMapKeyTraits<String>
{
    static uint32_t Hash(const String& key) { return HashStringKey(key); }
    // Keys of equal hash are nearly always equal: compare the bytes in words
    // first; anything else (texts with a zero inside) gets the full comparison.
    static bool Equal(const String& a, const String& b)
    {
        const char* x = a.c_str();
        const char* y = b.c_str();
        const int length = a.GetLength();
        if (x == y)
            return true;
        if (length == b.GetLength())
        {
            int i = 0;
            for (; i + 8 <= length; i += 8)
            {
                uint64_t u, v;
                std::memcpy(&u, x + i, 8);
                std::memcpy(&v, y + i, 8);
                if (u != v)
                    return a.EqualsString(b);
            }
            for (; i < length; ++i)
            {
                if (x[i] != y[i])
                    return a.EqualsString(b);
            }
            return true;
        }
        return a.EqualsString(b);
    }
};

template <> struct HashMapKeyTraits<WString>
{
    static uint32_t Hash(const WString& key) { return HashWStringKey(key); }
    static bool Equal(const WString& a, const WString& b) { return a == b; }
};

struct HashMapStringKey; // marks the one-argument form HashMap<V>

template <typename K, typename V = HashMapStringKey> class HashMap
{
  public:
    struct Node
    {
        K key;
        V value;
        uint32_t hash;
        Node* next;
    };
    // A node of the map; valid only while the map is not changed.
    using Position = Node*;

    explicit HashMap(int chains = 17) : bucketCount(chains < 1 ? 1 : chains), modMagic(ModMagic(bucketCount))
    {
    }
    ~HashMap() { Clear(); }
    HashMap(const HashMap&) = delete;
    HashMap& operator=(const HashMap&) = delete;
    // Moving lets records that hold maps be elements of arrays.
    HashMap(HashMap&& other) noexcept
        : count(other.count), bucketCount(other.bucketCount), modMagic(other.modMagic), buckets(other.buckets)
    {
        other.count = 0;
        other.buckets = nullptr;
    }
    HashMap& operator=(HashMap&& other) noexcept
    {
        if (this != &other)
        {
            Clear();
            count = other.count;
            bucketCount = other.bucketCount;
            modMagic = other.modMagic;
            buckets = other.buckets;
            other.count = 0;
            other.buckets = nullptr;
        }
        return *this;
    }

    // Insert or assign: an existing key takes the value when one is given and
    // is left as it was when `value` is null; a new key starts with a default
    // value (zero for plain types), then takes the value if given.
    void Insert(const K& key, const V* value)
    {
        Node* node = FindOrAdd(key);
        if (value != nullptr)
            node->value = *value;
    }
    void Set(const K& key, const V& value) { Insert(key, &value); }

    V* Find(const K& key) const
    {
        Node* node = FindNode(key);
        return node ? &node->value : nullptr;
    }
    V* FindValue(const K& key) const { return Find(key); }
    // Copies the value into `out`; `out` is untouched when the key is absent.
    bool Lookup(const K& key, V& out) const
    {
        Node* node = FindNode(key);
        if (node == nullptr)
            return false;
        out = node->value;
        return true;
    }
    bool Contains(const K& key) const { return FindNode(key) != nullptr; }
    V* GetOrInsert(const K& key) { return &FindOrAdd(key)->value; }
    bool Remove(const K& key);
    void Clear();

    int GetCount() const { return count; }
    bool IsEmpty() const { return count == 0; }
    int GetBucketCount() const { return bucketCount; }

    Position GetFirst() const { return count == 0 ? nullptr : FirstFrom(0); }
    void GetNext(Position& position) const
    {
        if (position->next != nullptr)
            position = position->next;
        else
            position = FirstFrom(int(Bucket(position->hash)) + 1);
    }
    const K& GetKey(Position position) const { return position->key; }
    V* GetValue(Position position) const { return &position->value; }

  private:
    using Traits = HashMapKeyTraits<K>;

    // hash % bucketCount (unsigned), by multiplication instead of a division.
    static uint64_t ModMagic(int divisor) { return UINT64_MAX / uint64_t(divisor) + 1; }
    uint32_t Bucket(uint32_t hash) const
    {
        const uint64_t low = modMagic * hash;
        return uint32_t((static_cast<unsigned __int128>(low) * uint32_t(bucketCount)) >> 64);
    }

    Node* FirstFrom(int bucket) const
    {
        for (int i = bucket; i < bucketCount; ++i)
        {
            if (buckets[i] != nullptr)
                return buckets[i];
        }
        return nullptr;
    }
    Node* FindNode(const K& key) const
    {
        if (count == 0)
            return nullptr;
        const uint32_t hash = Traits::Hash(key);
        for (Node* node = buckets[Bucket(hash)]; node != nullptr; node = node->next)
        {
            if (node->hash == hash && Traits::Equal(node->key, key))
                return node;
        }
        return nullptr;
    }
    Node* FindOrAdd(const K& key);

    int count = 0;
    int bucketCount;
    uint64_t modMagic;
    Node** buckets = nullptr;
};

template <typename V> class HashMap<V, HashMapStringKey> : public HashMap<String, V>
{
  public:
    using HashMap<String, V>::HashMap;
};

template <typename K, typename V> typename HashMap<K, V>::Node* HashMap<K, V>::FindOrAdd(const K& key)
{
    if (buckets == nullptr)
    {
        const size_t bytes = sizeof(Node*) * size_t(bucketCount);
        buckets = static_cast<Node**>(MemAlloc(bytes));
        std::memset(static_cast<void*>(buckets), 0, bytes);
    }
    const uint32_t hash = Traits::Hash(key);
    Node** link = &buckets[Bucket(hash)];
    for (; *link != nullptr; link = &(*link)->next)
    {
        Node* node = *link;
        if (node->hash == hash && Traits::Equal(node->key, key))
            return node;
    }
    void* memory = EngineAlloc(sizeof(Node));
    std::memset(memory, 0, sizeof(Node));
    __asm__ __volatile__("" : : "r"(memory) : "memory"); // keep the fill before the constructors
    Node* node;
    try
    {
        node = new (memory) Node{K(key), V(), hash, nullptr};
    }
    catch (...)
    {
        EngineFree(memory);
        throw;
    }
    *link = node;
    ++count;
    return node;
}

template <typename K, typename V> bool HashMap<K, V>::Remove(const K& key)
{
    if (count == 0)
        return false;
    const uint32_t hash = Traits::Hash(key);
    for (Node** link = &buckets[Bucket(hash)]; *link != nullptr; link = &(*link)->next)
    {
        Node* node = *link;
        if (node->hash == hash && Traits::Equal(node->key, key))
        {
            *link = node->next;
            node->~Node();
            EngineFree(node);
            --count;
            return true;
        }
    }
    return false;
}

template <typename K, typename V> void HashMap<K, V>::Clear()
{
    if (buckets == nullptr)
        return;
    for (int i = 0; i < bucketCount; ++i)
    {
        Node* node = buckets[i];
        while (node != nullptr)
        {
            Node* next = node->next;
            node->~Node();
            EngineFree(node);
            node = next;
        }
    }
    MemFree(buckets);
    buckets = nullptr;
    count = 0;
}

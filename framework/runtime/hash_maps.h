// Hash maps from pointers, 32-bit integers and C texts to untyped pointers. Items live in a
// growable item vector (freed slots are reused, last freed first), buckets are small vectors
// of item indexes, and iteration walks the item vector in slot order. Values are not owned.
// Positions are an item index + 1; 0 means none. Nothing locks.
#pragma once

#include <cstdint>

#include "framework/runtime/qz_result.h"
#include "framework/runtime/qz_string.h"

namespace QzvMap {

// A vector of signed 32-bit integers growing in steps of its chunk (0: the larger of 16 and
// the capacity).
class IntVec_t {
public:
    explicit IntVec_t(uint16_t chunk = 0) : m_chunk(chunk) {}
    ~IntVec_t();
    IntVec_t(const IntVec_t&) = delete;
    IntVec_t& operator=(const IntVec_t&) = delete;

    void push_back(int32_t value);
    void GrowBy(int32_t n);
    void resize(int32_t n, int32_t fill);
    // Removes k entries at index i, moving the later ones down.
    void zap(int32_t i, int32_t k);
    void clear() { m_size = 0; }
    void set_chunk(uint16_t chunk) { m_chunk = chunk; }

    int32_t size() const { return m_size; }
    int32_t capacity() const { return m_capacity; }
    int32_t& operator[](int32_t i) { return m_items[i]; }
    int32_t operator[](int32_t i) const { return m_items[i]; }

private:
    int32_t* m_items = nullptr;
    int32_t m_capacity = 0;
    int32_t m_size = 0;
    uint16_t m_chunk;
};

// The string map's default hash: little-endian 4-byte groups XORed, lowered when not
// case-sensitive; 0 for null.
uint32_t StrHashFunc(const char* key, bool caseSensitive);
// The default hash of pointer and integer keys: k XOR (k rotated left by 8).
uint32_t IntHashFunc(uint32_t k);

struct PtrKey {
    using Arg = void*;
    using Stored = void*;
};
struct LongKey {
    using Arg = int32_t;
    using Stored = int32_t;
};
struct StringKey {
    using Arg = const char*;
    using Stored = CQZString;
};

template <class K>
class HashMap {
public:
    using KeyArg = typename K::Arg;
    using Stored = typename K::Stored;
    using Position = uint32_t;
    using HashFunc = uint32_t (*)(KeyArg key);

    static constexpr int32_t z_defaultNumBuckets = 101;
    static constexpr int32_t z_defaultChunkSize = 0;
    static constexpr int32_t z_defaultBucketChunkSize = 5;

    struct Item {
        Stored key{};
        void* value = nullptr;
        bool free = true;
    };

    struct ItemVec_t {
        Item* items = nullptr;
        int32_t capacity = 0;
        int32_t size = 0;
        uint16_t chunk = 0;
    };

    class Iterator {
    public:
        Iterator(const ItemVec_t* vec, int32_t index);
        Iterator& operator++();
        Iterator operator++(int);
        void* operator*() const { return m_value; }
        KeyArg get_key() const;
        bool operator!=(const Iterator& other) const { return m_vec != other.m_vec || m_index != other.m_index; }

    private:
        void Settle();

        const ItemVec_t* m_vec;
        int32_t m_index;
        Stored m_key{};
        void* m_value = nullptr;
    };

    explicit HashMap(int32_t chunkSize = z_defaultChunkSize);
    ~HashMap();
    HashMap(const HashMap&) = delete;
    HashMap& operator=(const HashMap&) = delete;

    // Removes every item; count becomes the bucket count of a table built later, or now when
    // buildNow is set. A count of 0 or above 65535 is refused, the map unchanged.
    QZRESULT InitHashTable(uint32_t count, int buildNow = 1);
    Position SetAt(KeyArg key, void* value);
    // The key's value slot, added with a null value when new. Without a table (allocation
    // failure) a slot of this map that holds null.
    void*& operator[](KeyArg key);
    bool Lookup(KeyArg key, void*& value) const;
    Position Lookup(KeyArg key) const;
    bool RemoveKey(KeyArg key);
    // Removes the key's item; the position of the next used item, 0 when none.
    Position Remove(KeyArg key);
    void RemoveAll();

    Position GetStartPosition() const;
    void GetNextAssoc(Position& pos, KeyArg& key, void*& value) const;
    Iterator Begin() const { return Iterator(&m_items, 0); }
    Iterator End() const { return Iterator(&m_items, m_items.size); }

    // The item of the key in that bucket, or null.
    Item* LookupItem(uint32_t bucket, KeyArg key) const;

    int32_t GetCount() const { return m_items.size - m_freeList.size(); }
    bool IsEmpty() const { return GetCount() == 0; }

    void SetHashFunc(HashFunc hash) { m_pHash = hash; }
    // String keys only: compare and hash without case; set before the first insertion.
    void SetCaseSensitive(bool caseSensitive) { m_bCaseSensitive = caseSensitive; }

    uint32_t BucketOf(KeyArg key) const { return Hash(key) % m_numBuckets; }
    uint32_t GetBucketCount() const { return m_buckets ? m_numBuckets : 0; }
    int32_t GetBucketCapacity(uint32_t bucket) const { return m_buckets[bucket].capacity(); }
    int32_t GetItemCapacity() const { return m_items.capacity; }

private:
    uint32_t Hash(KeyArg key) const;
    bool KeyEquals(const Stored& stored, KeyArg key) const;
    bool BuildTable(uint32_t count);
    void FreeTable();
    int32_t FindIndex(KeyArg key) const;
    int32_t AddToBucket(uint32_t bucket, KeyArg key, void* value);
    Position NextUsedAfter(int32_t index) const;

    HashFunc m_pHash = nullptr;
    ItemVec_t m_items;
    IntVec_t m_freeList;
    IntVec_t* m_buckets = nullptr;
    uint16_t m_numBuckets = 0;
    int32_t m_defaultNumBuckets = z_defaultNumBuckets;
    int32_t m_chunkSize;
    int32_t m_bucketChunkSize = z_defaultBucketChunkSize;
    bool m_bCaseSensitive = true;
    void* m_nilSlot = nullptr;
};

extern template class HashMap<PtrKey>;
extern template class HashMap<LongKey>;
extern template class HashMap<StringKey>;

} // namespace QzvMap

class CQZMapPtrToPtr : public QzvMap::HashMap<QzvMap::PtrKey> {
public:
    using HashMap::HashMap;
};

class CQZMapLongToObj : public QzvMap::HashMap<QzvMap::LongKey> {
public:
    using HashMap::HashMap;
};

class CQZMapStringToOb : public QzvMap::HashMap<QzvMap::StringKey> {
public:
    using HashMap::HashMap;
};

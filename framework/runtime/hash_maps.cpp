/*
 * Stores a map's items in one growable vector and files their indexes in hash buckets. A lookup
 * hashes the key, takes the remainder by the bucket count and compares the keys of the items
 * listed there. Insertion searches the same way first, so a key has one item; removal unlists the
 * index, flags the slot free and puts it on the free list for the next insertion. The table is
 * built at the first insertion unless InitHashTable built it earlier, and it does not grow with
 * the items.
 */
#include "framework/runtime/hash_maps.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <new>
#include <strings.h>

namespace QzvMap {

IntVec_t::~IntVec_t()
{
    delete[] m_items;
}

void IntVec_t::push_back(int32_t value)
{
    if (m_size == m_capacity)
        GrowBy(1);
    m_items[m_size++] = value;
}

void IntVec_t::GrowBy(int32_t n)
{
    // The growth is n rounded up to whole steps: with chunk 5 and n = 7, two steps take the
    // capacity from 0 to 10. With chunk 0, adding single entries gives 16, 32, 64.
    const int32_t step = m_chunk ? m_chunk : std::max(16, m_capacity);
    const int32_t steps = (n + step - 1) / step;
    const int32_t capacity = m_capacity + steps * step;
    auto* items = new int32_t[capacity];
    std::copy(m_items, m_items + m_size, items);
    delete[] m_items;
    m_items = items;
    m_capacity = capacity;
}

void IntVec_t::resize(int32_t n, int32_t fill)
{
    // Grows to exactly n, not in chunk steps; a smaller n keeps the storage.
    if (n > m_capacity) {
        auto* items = new int32_t[n];
        std::copy(m_items, m_items + m_size, items);
        delete[] m_items;
        m_items = items;
        m_capacity = n;
    }
    for (int32_t i = m_size; i < n; ++i)
        m_items[i] = fill;
    m_size = n;
}

void IntVec_t::zap(int32_t i, int32_t k)
{
    // The ranges may overlap, which std::copy allows when moving towards lower indexes. The caller
    // keeps i + k within the size.
    std::copy(m_items + i + k, m_items + m_size, m_items + i);
    m_size -= k;
}

uint32_t StrHashFunc(const char* key, bool caseSensitive)
{
    if (!key)
        return 0;
    const size_t length = std::strlen(key);
    uint32_t hash = 0;
    for (size_t at = 0; at < length; at += 4) {
        uint32_t group = 0;
        for (size_t i = 0; i < 4 && at + i < length; ++i) {
            // isupper and tolower need a value in the unsigned char range; a negative char would
            // be undefined behaviour.
            auto c = static_cast<unsigned char>(key[at + i]);
            if (!caseSensitive && std::isupper(c))
                c = static_cast<unsigned char>(std::tolower(c));
            // The first character lands in the low byte: "abc" gives 0x00636261.
            group |= static_cast<uint32_t>(c) << (8 * i);
        }
        hash ^= group;
    }
    return hash;
}

uint32_t IntHashFunc(uint32_t k)
{
    return k ^ ((k << 8) | (k >> 24));
}

namespace {

uint32_t DefaultHash(void* key, bool)
{
    // Where pointers have 64 bits, just the low 32 count; addresses that differ above them share a
    // hash and are told apart by Equals.
    return IntHashFunc(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(key)));
}

uint32_t DefaultHash(int32_t key, bool)
{
    return IntHashFunc(static_cast<uint32_t>(key));
}

uint32_t DefaultHash(const char* key, bool caseSensitive)
{
    return StrHashFunc(key, caseSensitive);
}

bool Equals(void* stored, void* key, bool)
{
    return stored == key;
}

bool Equals(int32_t stored, int32_t key, bool)
{
    return stored == key;
}

bool Equals(const CQZString& stored, const char* key, bool caseSensitive)
{
    // Must fold case whenever the hash does, or equal keys would be filed in different buckets and
    // missed.
    return caseSensitive ? std::strcmp(stored, key) == 0 : strcasecmp(stored, key) == 0;
}

void* NullKey(void*)
{
    return nullptr;
}

int32_t NullKey(int32_t)
{
    return 0;
}

CQZString NullKey(const CQZString&)
{
    return QZEmptyString;
}

void* KeyView(void* key)
{
    return key;
}

int32_t KeyView(int32_t key)
{
    return key;
}

const char* KeyView(const CQZString& key)
{
    return key;
}

} // namespace

template <class K>
HashMap<K>::Iterator::Iterator(const ItemVec_t* vec, int32_t index) : m_vec(vec), m_index(index)
{
    Settle();
}

template <class K>
void HashMap<K>::Iterator::Settle()
{
    // Steps over freed slots, then copies key and value, so a later change to the item does not
    // show through this iterator.
    while (m_index < m_vec->size && m_vec->items[m_index].free)
        ++m_index;
    if (m_index < m_vec->size) {
        m_key = m_vec->items[m_index].key;
        m_value = m_vec->items[m_index].value;
    } else {
        // Stopping exactly at the size makes a finished iterator compare equal to End().
        m_index = m_vec->size;
        m_key = NullKey(m_key);
        m_value = nullptr;
    }
}

template <class K>
typename HashMap<K>::Iterator& HashMap<K>::Iterator::operator++()
{
    if (m_index < m_vec->size)
        ++m_index;
    Settle();
    return *this;
}

template <class K>
typename HashMap<K>::Iterator HashMap<K>::Iterator::operator++(int)
{
    Iterator before = *this;
    ++*this;
    return before;
}

template <class K>
typename HashMap<K>::KeyArg HashMap<K>::Iterator::get_key() const
{
    return KeyView(m_key);
}

template <class K>
HashMap<K>::HashMap(int32_t chunkSize) : m_chunkSize(chunkSize)
{
    m_items.chunk = static_cast<uint16_t>(chunkSize);
}

template <class K>
HashMap<K>::~HashMap()
{
    FreeTable();
    delete[] m_items.items;
}

template <class K>
uint32_t HashMap<K>::Hash(KeyArg key) const
{
    // A custom hash gets no case setting, while KeyEquals still uses it.
    return m_pHash ? m_pHash(key) : DefaultHash(key, m_bCaseSensitive);
}

template <class K>
bool HashMap<K>::KeyEquals(const Stored& stored, KeyArg key) const
{
    return Equals(stored, key, m_bCaseSensitive);
}

template <class K>
void HashMap<K>::FreeTable()
{
    delete[] m_buckets;
    m_buckets = nullptr;
    m_numBuckets = 0;
}

template <class K>
bool HashMap<K>::BuildTable(uint32_t count)
{
    // If this allocation fails the members stay untouched, so callers can report it and the map
    // stays without a table.
    auto* buckets = new (std::nothrow) IntVec_t[count];
    if (!buckets)
        return false;
    for (uint32_t i = 0; i < count; ++i)
        buckets[i].set_chunk(static_cast<uint16_t>(m_bucketChunkSize));
    m_buckets = buckets;
    m_numBuckets = static_cast<uint16_t>(count);
    return true;
}

template <class K>
QZRESULT HashMap<K>::InitHashTable(uint32_t count, int buildNow)
{
    if (count == 0 || count > 0xFFFF)
        return QZR_INVALID_PARAMETER;
    RemoveAll();
    m_defaultNumBuckets = static_cast<int32_t>(count);
    if (buildNow) {
        // RemoveAll has emptied the map, so there is nothing to file again. With buildNow 0 an
        // existing table keeps its bucket count, as m_defaultNumBuckets is read just when no table
        // exists.
        FreeTable();
        if (!BuildTable(count))
            return QZR_OUTOFMEMORY;
    }
    return QZR_OK;
}

template <class K>
int32_t HashMap<K>::FindIndex(KeyArg key) const
{
    // Before the first insertion there is no table; returning here also avoids a remainder by 0.
    if (!m_buckets)
        return -1;
    const IntVec_t& bucket = m_buckets[Hash(key) % m_numBuckets];
    for (int32_t i = 0; i < bucket.size(); ++i) {
        const int32_t index = bucket[i];
        if (KeyEquals(m_items.items[index].key, key))
            return index;
    }
    return -1;
}

// Searches just the bucket the caller names, so a key filed in another one is not found; BucketOf
// gives the right number.
template <class K>
typename HashMap<K>::Item* HashMap<K>::LookupItem(uint32_t bucket, KeyArg key) const
{
    if (!m_buckets || bucket >= m_numBuckets)
        return nullptr;
    const IntVec_t& entries = m_buckets[bucket];
    for (int32_t i = 0; i < entries.size(); ++i) {
        Item& item = m_items.items[entries[i]];
        if (KeyEquals(item.key, key))
            return &item;
    }
    return nullptr;
}

template <class K>
int32_t HashMap<K>::AddToBucket(uint32_t bucket, KeyArg key, void* value)
{
    int32_t index;
    if (m_freeList.size() > 0) {
        index = m_freeList[m_freeList.size() - 1];
        m_freeList.zap(m_freeList.size() - 1, 1);
    } else {
        if (m_items.size == m_items.capacity) {
            const int32_t grow = m_items.chunk ? m_items.chunk : std::max(16, m_items.capacity);
            auto* items = new Item[m_items.capacity + grow];
            std::copy(m_items.items, m_items.items + m_items.size, items);
            // Growth moves the items, so references from operator[] and pointers from LookupItem
            // end here. The buckets hold indexes, which stay valid.
            delete[] m_items.items;
            m_items.items = items;
            m_items.capacity += grow;
        }
        index = m_items.size++;
    }
    Item& item = m_items.items[index];
    item.key = key;
    item.value = value;
    item.free = false;
    m_buckets[bucket].push_back(index);
    return index;
}

template <class K>
typename HashMap<K>::Position HashMap<K>::SetAt(KeyArg key, void* value)
{
    if (!m_buckets && !BuildTable(static_cast<uint32_t>(m_defaultNumBuckets)))
        return 0;
    int32_t index = FindIndex(key);
    // A known key gets the new value but keeps its stored key text, which matters when case is
    // ignored.
    if (index >= 0)
        m_items.items[index].value = value;
    else
        index = AddToBucket(Hash(key) % m_numBuckets, key, value);
    return static_cast<Position>(index + 1);
}

template <class K>
void*& HashMap<K>::operator[](KeyArg key)
{
    if (!m_buckets && !BuildTable(static_cast<uint32_t>(m_defaultNumBuckets))) {
        // Reset on each failure, as an earlier caller may have written through the reference.
        m_nilSlot = nullptr;
        return m_nilSlot;
    }
    int32_t index = FindIndex(key);
    if (index < 0)
        index = AddToBucket(Hash(key) % m_numBuckets, key, nullptr);
    return m_items.items[index].value;
}

template <class K>
bool HashMap<K>::Lookup(KeyArg key, void*& value) const
{
    const int32_t index = FindIndex(key);
    if (index < 0)
        return false;
    value = m_items.items[index].value;
    return true;
}

template <class K>
typename HashMap<K>::Position HashMap<K>::Lookup(KeyArg key) const
{
    // FindIndex answers -1 for a missing key, which becomes position 0.
    return static_cast<Position>(FindIndex(key) + 1);
}

template <class K>
typename HashMap<K>::Position HashMap<K>::NextUsedAfter(int32_t index) const
{
    for (int32_t i = index + 1; i < m_items.size; ++i) {
        if (!m_items.items[i].free)
            return static_cast<Position>(i + 1);
    }
    return 0;
}

template <class K>
typename HashMap<K>::Position HashMap<K>::Remove(KeyArg key)
{
    if (!m_buckets)
        return 0;
    IntVec_t& bucket = m_buckets[Hash(key) % m_numBuckets];
    for (int32_t i = 0; i < bucket.size(); ++i) {
        const int32_t index = bucket[i];
        if (KeyEquals(m_items.items[index].key, key)) {
            bucket.zap(i, 1);
            m_freeList.push_back(index);
            // The item is not moved, so the positions of the others hold and a loop may go on from
            // the returned one.
            m_items.items[index].free = true;
            return NextUsedAfter(index);
        }
    }
    return 0;
}

template <class K>
bool HashMap<K>::RemoveKey(KeyArg key)
{
    // Remove answers 0 both for a missing key and after removing the last used slot, so the count
    // decides.
    const int32_t before = GetCount();
    Remove(key);
    return GetCount() < before;
}

template <class K>
void HashMap<K>::RemoveAll()
{
    // The free list must go together with the items: GetCount subtracts its size, and its old
    // indexes would lie beyond the new end.
    m_freeList.clear();
    m_items.size = 0;
    if (m_buckets) {
        for (uint32_t i = 0; i < m_numBuckets; ++i)
            m_buckets[i].clear();
    }
}

template <class K>
typename HashMap<K>::Position HashMap<K>::GetStartPosition() const
{
    return NextUsedAfter(-1);
}

template <class K>
void HashMap<K>::GetNextAssoc(Position& pos, KeyArg& key, void*& value) const
{
    // pos must name an item and not be 0, as it is used unchecked. It moves on before the return,
    // so the caller may then remove the current key.
    const Item& item = m_items.items[pos - 1];
    key = KeyView(item.key);
    value = item.value;
    pos = NextUsedAfter(static_cast<int32_t>(pos) - 1);
}

// The member bodies are visible just in this source, so each key type has to be instantiated here.
template class HashMap<PtrKey>;
template class HashMap<LongKey>;
template class HashMap<StringKey>;

} // namespace QzvMap

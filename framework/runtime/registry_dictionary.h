// The registry engine's storage: a property's value record with its watch list, and the
// hash dictionary that holds a level of the tree under full dotted names. Lookups compare
// without regard to case; iteration runs in bucket order, newest first within a bucket.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/runtime/qz_buffer_interfaces.h"
#include "framework/runtime/qz_registry_interfaces.h"
#include "framework/runtime/registry_key.h"

// One registration: the response to tell, held with a reference so that a record outliving
// its watcher never calls freed memory.
class PropWatch {
public:
    explicit PropWatch(IQZPropWatchResponse* pResponse);
    ~PropWatch();
    PropWatch(const PropWatch&) = delete;
    PropWatch& operator=(const PropWatch&) = delete;

    IQZPropWatchResponse* response() const { return m_pResponse; }

private:
    IQZPropWatchResponse* m_pResponse;
};

struct WListElem {
    WListElem* prev;
    WListElem* next;
    PropWatch* watch;
};

// A circular doubly linked list of registrations with a sentinel; appending at the tail, so
// a walk from the sentinel's next element visits registrations oldest first. Owns its
// records.
class WatchList {
public:
    WatchList();
    ~WatchList();
    WatchList(const WatchList&) = delete;
    WatchList& operator=(const WatchList&) = delete;

    void Append(PropWatch* watch);
    // Unlinks the element and frees it with its record.
    void Remove(WListElem* elem);
    WListElem* First() { return m_sentinel.next; }
    WListElem* End() { return &m_sentinel; }

private:
    WListElem m_sentinel;
};

class DB_dict;

// One node's value record; owned by the dictionary entry that holds it.
struct Property {
    explicit Property(Key* pKey, _QZPropType type) : m_pKey(pKey), m_type(type) {}
    ~Property();
    Property(const Property&) = delete;
    Property& operator=(const Property&) = delete;

    Key* m_pKey;
    _QZPropType m_type;
    bool m_bDeleted = false;
    int32_t m_nValue = 0;
    int32_t* m_pnValue = nullptr;
    IQZBuffer* m_pBuffer = nullptr;
    DB_dict* m_pDict = nullptr;
    WatchList m_watches;
    int32_t m_nWatchCount = 0;
};

// One dictionary entry.
struct DB_node {
    Property* prop;
    uint32_t hash;
    uint32_t id;
    DB_node* next;
    DB_dict* dict;
};

// The dictionary's hash of a name: h = h * 33 + c from 12798, every byte as a signed char.
uint32_t hash_torek(const char* pszName);

class DB_dict {
public:
    // The owner is the composite's entry; none for the top level. Starts with 16 buckets.
    explicit DB_dict(DB_node* owner);
    // Destroys every entry and its property (and with composites every descendant).
    ~DB_dict();
    DB_dict(const DB_dict&) = delete;
    DB_dict& operator=(const DB_dict&) = delete;

    // Lower-cases the name in place and adds the property at the head of its bucket, never
    // checking for a duplicate. The table grows to three times the entry count first when
    // twice the buckets are less than three times the entries.
    DB_node* add(std::string& name, Property* prop);
    // Unlinks the entry, destroys it with its property; the entry's hash, 0 when it is not
    // in this dictionary.
    uint32_t del(DB_node* node);
    DB_node* first() const;
    // Lower-cases the name in place; the first entry of its bucket whose key equals it
    // without regard to case.
    DB_node* find(std::string& name) const;
    DB_node* next(DB_node* node) const;
    DB_node* owner_node() const { return m_pOwner; }
    uint32_t size() const { return static_cast<uint32_t>(m_buckets.size()); }
    uint32_t count() const { return m_ulCount; }

private:
    DB_node* FirstFrom(uint32_t bucket) const;

    uint32_t m_ulCount = 0;
    DB_node* m_pOwner;
    std::vector<DB_node*> m_buckets;
};

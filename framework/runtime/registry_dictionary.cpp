/*
 * Stores properties in a chained hash table and keeps each property's watchers in a circular list.
 * Names are lower-cased before hashing, so spellings that differ only in case meet in one bucket,
 * where find compares them. Ownership runs downward: deleting an entry deletes its property, and
 * with it the key, the watch records and a nested dictionary.
 */
#include "framework/runtime/registry_dictionary.h"

#include <strings.h>

#include <cctype>

PropWatch::PropWatch(IQZPropWatchResponse* pResponse) : m_pResponse(pResponse)
{
    if (m_pResponse)
        m_pResponse->AddRef();
}

PropWatch::~PropWatch()
{
    if (m_pResponse)
        m_pResponse->Release();
}

WatchList::WatchList()
{
    m_sentinel.prev = &m_sentinel;
    m_sentinel.next = &m_sentinel;
    m_sentinel.watch = nullptr;
}

WatchList::~WatchList()
{
    // Remove relinks the sentinel, so the loop ends when it points at itself again.
    while (m_sentinel.next != &m_sentinel)
        Remove(m_sentinel.next);
}

void WatchList::Append(PropWatch* watch)
{
    auto* elem = new WListElem{m_sentinel.prev, &m_sentinel, watch};
    m_sentinel.prev->next = elem;
    m_sentinel.prev = elem;
}

void WatchList::Remove(WListElem* elem)
{
    elem->prev->next = elem->next;
    elem->next->prev = elem->prev;
    delete elem->watch;
    delete elem;
}

Property::~Property()
{
    delete m_pDict;
    if (m_pBuffer)
        m_pBuffer->Release();
    delete m_pKey;
}

uint32_t hash_torek(const char* pszName)
{
    uint32_t h = 12798;
    // The sign extension is part of the hash: byte 0xFF adds 4294967295, which is -1 modulo 2^32,
    // whatever the platform's char signedness.
    for (const char* p = pszName; *p; ++p)
        h = h * 33 + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*p)));
    return h;
}

namespace {

constexpr uint32_t kInitialBuckets = 16;

void LowerInPlace(std::string& name)
{
    for (char& c : name)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

}  // namespace

DB_dict::DB_dict(DB_node* owner) : m_pOwner(owner), m_buckets(kInitialBuckets, nullptr) {}

DB_dict::~DB_dict()
{
    for (DB_node* head : m_buckets) {
        while (head) {
            DB_node* next = head->next;
            delete head->prop;
            delete head;
            head = next;
        }
    }
}

DB_node* DB_dict::add(std::string& name, Property* prop)
{
    LowerInPlace(name);
    ++m_ulCount;
    // The new entry is already counted: with 16 buckets the 10th entry tests 32 < 30 and nothing
    // grows, the 11th tests 32 < 33 and the table becomes 33 buckets. Nodes are relinked, not
    // copied, so pointers to them stay valid.
    if (2ull * m_buckets.size() < 3ull * m_ulCount) {
        std::vector<DB_node*> grown(3ull * m_ulCount, nullptr);
        for (DB_node* node : m_buckets) {
            while (node) {
                DB_node* next = node->next;
                DB_node*& head = grown[node->hash % grown.size()];
                node->next = head;
                head = node;
                node = next;
            }
        }
        m_buckets.swap(grown);
    }
    uint32_t hash = hash_torek(name.c_str());
    DB_node*& head = m_buckets[hash % m_buckets.size()];
    head = new DB_node{prop, hash, 0, head, this};
    return head;
}

uint32_t DB_dict::del(DB_node* node)
{
    // Walking by link address lets the head and later entries be unlinked in the same way.
    for (DB_node** link = &m_buckets[node->hash % m_buckets.size()]; *link; link = &(*link)->next) {
        if (*link != node)
            continue;
        *link = node->next;
        uint32_t hash = node->hash;
        delete node->prop;
        delete node;
        --m_ulCount;
        return hash;
    }
    return 0;
}

DB_node* DB_dict::FirstFrom(uint32_t bucket) const
{
    for (; bucket < m_buckets.size(); ++bucket) {
        if (m_buckets[bucket])
            return m_buckets[bucket];
    }
    return nullptr;
}

DB_node* DB_dict::first() const { return FirstFrom(0); }

DB_node* DB_dict::next(DB_node* node) const
{
    if (node->next)
        return node->next;
    // The chain is finished, so the search resumes at the bucket after this node's; the node must
    // still be in this dictionary.
    return FirstFrom(node->hash % size() + 1);
}

DB_node* DB_dict::find(std::string& name) const
{
    LowerInPlace(name);
    uint32_t hash = hash_torek(name.c_str());
    for (DB_node* node = m_buckets[hash % m_buckets.size()]; node; node = node->next) {
        if (strcasecmp(node->prop->m_pKey->name(), name.c_str()) == 0)
            return node;
    }
    return nullptr;
}

/*
 * Implements the map as a template over its value type, with overloaded Retain and Drop hiding
 * whether a value is reference counted. Setting, getting and walking go through the same node
 * list, and lookups compare keys by the virtual StrCmpFunc. Nodes leave the list only in the
 * destructor.
 */
#include "framework/runtime/simple_maps.h"

#include <cstring>
#include <strings.h>

namespace {

void Retain(uint32_t) {}
void Drop(uint32_t) {}

// Null buffers are skipped here and in Drop, so null can be stored as a value.
void Retain(IQZBuffer* buffer)
{
    if (buffer)
        buffer->AddRef();
}

void Drop(IQZBuffer* buffer)
{
    if (buffer)
        buffer->Release();
}

char* CopyMapKey(const char* key)
{
    auto* copy = new char[std::strlen(key) + 1];
    std::strcpy(copy, key);
    return copy;
}

} // namespace

template <class Value>
CSimpleMap<Value>::~CSimpleMap()
{
    while (m_pHead) {
        Node* next = m_pHead->next;
        Drop(m_pHead->value);
        delete[] m_pHead->key;
        delete m_pHead;
        m_pHead = next;
    }
}

template <class Value>
int CSimpleMap<Value>::StrCmpFunc(const char* a, const char* b) const
{
    return std::strcmp(a, b);
}

template <class Value>
typename CSimpleMap<Value>::Node* CSimpleMap<Value>::Find(const char* key) const
{
    for (Node* node = m_pHead; node; node = node->next) {
        if (StrCmpFunc(node->key, key) == 0)
            return node;
    }
    return nullptr;
}

template <class Value>
QZRESULT CSimpleMap<Value>::SetProperty(const char* key, Value value)
{
    // Retained before the old value is dropped; setting a key to the buffer it already holds could
    // otherwise free it.
    Retain(value);
    if (Node* node = Find(key)) {
        Drop(node->value);
        // The node keeps its place and its first key spelling.
        node->value = value;
        return QZR_OK;
    }
    auto* node = new Node{CopyMapKey(key), value, nullptr};
    if (m_pTail)
        m_pTail->next = node;
    else
        m_pHead = node;
    m_pTail = node;
    return QZR_OK;
}

template <class Value>
QZRESULT CSimpleMap<Value>::GetProperty(const char* key, Value& value) const
{
    Node* node = Find(key);
    if (!node)
        return QZR_FAIL;
    value = node->value;
    Retain(value);
    return QZR_OK;
}

template <class Value>
QZRESULT CSimpleMap<Value>::Give(const char*& key, Value& value)
{
    if (!m_pCursor)
        return QZR_FAIL;
    // The key is the map's own string, not a copy for the caller.
    key = m_pCursor->key;
    value = m_pCursor->value;
    Retain(value);
    return QZR_OK;
}

template <class Value>
QZRESULT CSimpleMap<Value>::GetFirstProperty(const char*& key, Value& value)
{
    m_pCursor = m_pHead;
    return Give(key, value);
}

template <class Value>
QZRESULT CSimpleMap<Value>::GetNextProperty(const char*& key, Value& value)
{
    if (!m_pCursor)
        return QZR_FAIL;
    m_pCursor = m_pCursor->next;
    return Give(key, value);
}

// The bodies are visible only here, so another value type needs its own line and its own Retain
// and Drop.
template class CSimpleMap<uint32_t>;
template class CSimpleMap<IQZBuffer*>;

int CSimpleUlongMapStrCaseCmp::StrCmpFunc(const char* a, const char* b) const
{
    return strcasecmp(a, b);
}

int CSimpleBufferMapStrCaseCmp::StrCmpFunc(const char* a, const char* b) const
{
    return strcasecmp(a, b);
}

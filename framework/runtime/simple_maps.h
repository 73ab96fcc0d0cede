// Single-valued maps from text keys to unsigned 32-bit numbers or buffers: a singly linked
// list in first-insertion order, keys compared by a virtual comparison (exact, or without
// case in the StrCaseCmp forms). Each map keeps one walk cursor.
#pragma once

#include <cstdint>

#include "framework/runtime/qz_buffer_interfaces.h"
#include "framework/runtime/qz_result.h"

template <class Value>
class CSimpleMap {
public:
    CSimpleMap() = default;
    virtual ~CSimpleMap();
    CSimpleMap(const CSimpleMap&) = delete;
    CSimpleMap& operator=(const CSimpleMap&) = delete;

    virtual int StrCmpFunc(const char* a, const char* b) const;

    // Replaces the value of the key (a buffer value is referenced, the old one released) or
    // appends a new key.
    QZRESULT SetProperty(const char* key, Value value);
    // QZR_FAIL when absent; a buffer value gets one reference for the caller.
    QZRESULT GetProperty(const char* key, Value& value) const;
    // Walk in insertion order; QZR_FAIL at the end or, for GetNext, without a walk.
    QZRESULT GetFirstProperty(const char*& key, Value& value);
    QZRESULT GetNextProperty(const char*& key, Value& value);

private:
    struct Node {
        char* key;
        Value value;
        Node* next;
    };
    Node* Find(const char* key) const;
    QZRESULT Give(const char*& key, Value& value);

    Node* m_pHead = nullptr;
    Node* m_pTail = nullptr;
    Node* m_pCursor = nullptr;
};

extern template class CSimpleMap<uint32_t>;
extern template class CSimpleMap<IQZBuffer*>;

class CSimpleUlongMap : public CSimpleMap<uint32_t> {};
class CSimpleBufferMap : public CSimpleMap<IQZBuffer*> {};

class CSimpleUlongMapStrCaseCmp : public CSimpleUlongMap {
public:
    int StrCmpFunc(const char* a, const char* b) const override;
};

class CSimpleBufferMapStrCaseCmp : public CSimpleBufferMap {
public:
    int StrCmpFunc(const char* a, const char* b) const override;
};

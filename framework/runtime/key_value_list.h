// A property list in which one key may carry several string values in the order they were
// added (protocol headers that repeat a name). It also answers IQZValues: string
// properties are its pairs, numbers and buffers live in two single-valued maps. Keys are
// compared without case and keep the case they were added with. Nothing locks; counts are
// atomic.
#pragma once

#include <atomic>
#include <cstdint>

#include "framework/runtime/qz_buffer_interfaces.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/runtime/qz_values_interfaces.h"
#include "framework/runtime/simple_maps.h"
#include "framework/runtime/unknown.h"

class IQZKeyValueListIter : public IUnknown {
public:
    // The next pair (the first after the end was reported); its value gets one reference.
    virtual QZRESULT GetNextPair(const char*& key, IQZBuffer*& value) = 0;
    // QZR_UNEXPECTED without a current pair.
    virtual QZRESULT ReplaceCurr(IQZBuffer* value) = 0;

protected:
    ~IQZKeyValueListIter() = default;
};

class IQZKeyValueListIterOneKey : public IUnknown {
public:
    virtual QZRESULT GetNextString(IQZBuffer*& value) = 0;
    virtual QZRESULT ReplaceCurr(IQZBuffer* value) = 0;

protected:
    ~IQZKeyValueListIterOneKey() = default;
};

class IQZKeyValueList : public IUnknown {
public:
    virtual QZRESULT AddKeyValue(const char* key, IQZBuffer* value) = 0;
    virtual QZRESULT GetIter(IQZKeyValueListIter*& iter) = 0;
    virtual QZRESULT GetIterOneKey(const char* key, IQZKeyValueListIterOneKey*& iter) = 0;
    virtual QZRESULT AppendAllListItems(IQZKeyValueList* other) = 0;
    virtual bool KeyExists(const char* key) = 0;
    virtual QZRESULT CreateObject(IQZKeyValueList*& list) = 0;
    virtual QZRESULT ImportValues(IQZValues* values) = 0;

protected:
    ~IQZKeyValueList() = default;
};

// The pairs, shared by a key-value list and its iterators.
struct QZKeyValuePairs {
    struct Pair {
        char* key;
        IQZBuffer* value;
        Pair* next;
    };
    // Not an interface object: born at 1 for the list that makes it; the last release frees the pairs.
    void AddRef() { m_lCount.fetch_add(1); }
    void Release();

    std::atomic<int32_t> m_lCount{1};
    Pair* m_pHead = nullptr;
};

class CKeyValueList final : public IQZKeyValueList, public IQZValues {
public:
    // Born with count 0; the creator adds the first reference.
    CKeyValueList();
    virtual ~CKeyValueList();
    CKeyValueList(const CKeyValueList&) = delete;
    CKeyValueList& operator=(const CKeyValueList&) = delete;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    QZRESULT AddKeyValue(const char* key, IQZBuffer* value) override;
    QZRESULT GetIter(IQZKeyValueListIter*& iter) override;
    QZRESULT GetIterOneKey(const char* key, IQZKeyValueListIterOneKey*& iter) override;
    // Appends a snapshot of the other list's pairs, so a list may be appended to itself.
    QZRESULT AppendAllListItems(IQZKeyValueList* other) override;
    bool KeyExists(const char* key) override;
    QZRESULT CreateObject(IQZKeyValueList*& list) override;
    QZRESULT ImportValues(IQZValues* values) override;

    QZRESULT SetPropertyULONG32(const char* pPropertyName, uint32_t ulPropertyValue) override;
    QZRESULT GetPropertyULONG32(const char* pPropertyName, uint32_t& ulPropertyValue) override;
    QZRESULT GetFirstPropertyULONG32(const char*& pPropertyName, uint32_t& ulPropertyValue) override;
    QZRESULT GetNextPropertyULONG32(const char*& pPropertyName, uint32_t& ulPropertyValue) override;
    QZRESULT SetPropertyBuffer(const char* pPropertyName, IQZBuffer* pPropertyValue) override;
    QZRESULT GetPropertyBuffer(const char* pPropertyName, IQZBuffer*& pPropertyValue) override;
    QZRESULT GetFirstPropertyBuffer(const char*& pPropertyName, IQZBuffer*& pPropertyValue) override;
    QZRESULT GetNextPropertyBuffer(const char*& pPropertyName, IQZBuffer*& pPropertyValue) override;
    QZRESULT SetPropertyCString(const char* pPropertyName, IQZBuffer* pPropertyValue) override;
    QZRESULT GetPropertyCString(const char* pPropertyName, IQZBuffer*& pPropertyValue) override;
    QZRESULT GetFirstPropertyCString(const char*& pPropertyName, IQZBuffer*& pPropertyValue) override;
    // QZR_UNEXPECTED when no walk is in progress.
    QZRESULT GetNextPropertyCString(const char*& pPropertyName, IQZBuffer*& pPropertyValue) override;

private:
    QZKeyValuePairs::Pair* FindFirst(const char* key) const;

    QZKeyValuePairs* m_pPairs;
    QZKeyValuePairs::Pair* m_pTail = nullptr;
    QZKeyValuePairs::Pair* m_pStringCursor = nullptr;
    bool m_bStringWalk = false;
    CSimpleUlongMapStrCaseCmp m_ulongs;
    CSimpleBufferMapStrCaseCmp m_buffers;
};

class CKeyValueListIter final : public IQZKeyValueListIter {
public:
    explicit CKeyValueListIter(QZKeyValuePairs* pairs);
    virtual ~CKeyValueListIter();
    CKeyValueListIter(const CKeyValueListIter&) = delete;
    CKeyValueListIter& operator=(const CKeyValueListIter&) = delete;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL
    QZRESULT GetNextPair(const char*& key, IQZBuffer*& value) override;
    QZRESULT ReplaceCurr(IQZBuffer* value) override;

private:
    QZKeyValuePairs* m_pPairs;
    QZKeyValuePairs::Pair* m_pCurrent = nullptr;
};

// Walks the values of one key from the head the list had when the iterator was made.
class CKeyValueListIterOneKey final : public IQZKeyValueListIterOneKey {
public:
    CKeyValueListIterOneKey(QZKeyValuePairs* pairs, const char* key);
    virtual ~CKeyValueListIterOneKey();
    CKeyValueListIterOneKey(const CKeyValueListIterOneKey&) = delete;
    CKeyValueListIterOneKey& operator=(const CKeyValueListIterOneKey&) = delete;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL
    QZRESULT GetNextString(IQZBuffer*& value) override;
    QZRESULT ReplaceCurr(IQZBuffer* value) override;

private:
    QZKeyValuePairs* m_pPairs;
    QZKeyValuePairs::Pair* m_pNext;
    QZKeyValuePairs::Pair* m_pCurrent = nullptr;
    char* m_pKey;
};

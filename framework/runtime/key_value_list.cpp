#include "framework/runtime/key_value_list.h"

#include <cstring>
#include <new>
#include <string>
#include <strings.h>
#include <utility>
#include <vector>

namespace {

char* CopyKey(const char* key)
{
    auto* copy = new char[std::strlen(key) + 1];
    std::strcpy(copy, key);
    return copy;
}

void Replace(QZKeyValuePairs::Pair* pair, IQZBuffer* value)
{
    value->AddRef();
    pair->value->Release();
    pair->value = value;
}

} // namespace

void QZKeyValuePairs::Release()
{
    if (m_lCount.fetch_sub(1) - 1 != 0)
        return;
    while (m_pHead) {
        Pair* next = m_pHead->next;
        m_pHead->value->Release();
        delete[] m_pHead->key;
        delete m_pHead;
        m_pHead = next;
    }
    delete this;
}

CKeyValueList::CKeyValueList() : m_pPairs(new QZKeyValuePairs) {}

CKeyValueList::~CKeyValueList()
{
    m_pPairs->Release();
}

QZRESULT CKeyValueList::QueryInterface(const GUID& iid, void** out)
{
    QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZKeyValueList), QZ_QI_ENTRY(IQZKeyValueList),
                                  QZ_QI_ENTRY(IQZValues)};
    return QIFind(entries, iid, out);
}

QZRESULT CKeyValueList::AddKeyValue(const char* key, IQZBuffer* value)
{
    value->AddRef();
    auto* pair = new QZKeyValuePairs::Pair{CopyKey(key), value, nullptr};
    if (m_pTail)
        m_pTail->next = pair;
    else
        m_pPairs->m_pHead = pair;
    m_pTail = pair;
    return QZR_OK;
}

QZRESULT CKeyValueList::GetIter(IQZKeyValueListIter*& iter)
{
    iter = new CKeyValueListIter(m_pPairs);
    iter->AddRef();
    return QZR_OK;
}

QZRESULT CKeyValueList::GetIterOneKey(const char* key, IQZKeyValueListIterOneKey*& iter)
{
    iter = new CKeyValueListIterOneKey(m_pPairs, key);
    iter->AddRef();
    return QZR_OK;
}

QZRESULT CKeyValueList::AppendAllListItems(IQZKeyValueList* other)
{
    IQZKeyValueListIter* iter = nullptr;
    const QZRESULT result = other->GetIter(iter);
    if (QZ_FAILED(result))
        return result;
    std::vector<std::pair<std::string, IQZBuffer*>> snapshot;
    const char* key = nullptr;
    IQZBuffer* value = nullptr;
    while (QZ_SUCCEEDED(iter->GetNextPair(key, value)))
        snapshot.emplace_back(key, value);
    iter->Release();
    for (auto& [text, buffer] : snapshot) {
        AddKeyValue(text.c_str(), buffer);
        buffer->Release();
    }
    return QZR_OK;
}

QZKeyValuePairs::Pair* CKeyValueList::FindFirst(const char* key) const
{
    for (auto* pair = m_pPairs->m_pHead; pair; pair = pair->next) {
        if (strcasecmp(pair->key, key) == 0)
            return pair;
    }
    return nullptr;
}

bool CKeyValueList::KeyExists(const char* key)
{
    return FindFirst(key) != nullptr;
}

QZRESULT CKeyValueList::CreateObject(IQZKeyValueList*& list)
{
    list = new (std::nothrow) CKeyValueList;
    if (!list)
        return QZR_OUTOFMEMORY;
    list->AddRef();
    return QZR_OK;
}

QZRESULT CKeyValueList::ImportValues(IQZValues* values)
{
    // Taken first as a snapshot, so that a list may import its own view.
    std::vector<std::pair<std::string, IQZBuffer*>> strings;
    const char* name = nullptr;
    IQZBuffer* buffer = nullptr;
    for (QZRESULT r = values->GetFirstPropertyCString(name, buffer); QZ_SUCCEEDED(r);
         r = values->GetNextPropertyCString(name, buffer))
        strings.emplace_back(name, buffer);
    for (auto& [text, value] : strings) {
        AddKeyValue(text.c_str(), value);
        value->Release();
    }
    uint32_t number = 0;
    for (QZRESULT r = values->GetFirstPropertyULONG32(name, number); QZ_SUCCEEDED(r);
         r = values->GetNextPropertyULONG32(name, number))
        SetPropertyULONG32(name, number);
    for (QZRESULT r = values->GetFirstPropertyBuffer(name, buffer); QZ_SUCCEEDED(r);
         r = values->GetNextPropertyBuffer(name, buffer)) {
        SetPropertyBuffer(name, buffer);
        buffer->Release();
    }
    return QZR_OK;
}

QZRESULT CKeyValueList::SetPropertyULONG32(const char* pPropertyName, uint32_t ulPropertyValue)
{
    return m_ulongs.SetProperty(pPropertyName, ulPropertyValue);
}

QZRESULT CKeyValueList::GetPropertyULONG32(const char* pPropertyName, uint32_t& ulPropertyValue)
{
    return m_ulongs.GetProperty(pPropertyName, ulPropertyValue);
}

QZRESULT CKeyValueList::GetFirstPropertyULONG32(const char*& pPropertyName, uint32_t& ulPropertyValue)
{
    return m_ulongs.GetFirstProperty(pPropertyName, ulPropertyValue);
}

QZRESULT CKeyValueList::GetNextPropertyULONG32(const char*& pPropertyName, uint32_t& ulPropertyValue)
{
    return m_ulongs.GetNextProperty(pPropertyName, ulPropertyValue);
}

QZRESULT CKeyValueList::SetPropertyBuffer(const char* pPropertyName, IQZBuffer* pPropertyValue)
{
    if (!pPropertyValue)
        return QZR_FAIL;
    return m_buffers.SetProperty(pPropertyName, pPropertyValue);
}

QZRESULT CKeyValueList::GetPropertyBuffer(const char* pPropertyName, IQZBuffer*& pPropertyValue)
{
    return m_buffers.GetProperty(pPropertyName, pPropertyValue);
}

QZRESULT CKeyValueList::GetFirstPropertyBuffer(const char*& pPropertyName, IQZBuffer*& pPropertyValue)
{
    return m_buffers.GetFirstProperty(pPropertyName, pPropertyValue);
}

QZRESULT CKeyValueList::GetNextPropertyBuffer(const char*& pPropertyName, IQZBuffer*& pPropertyValue)
{
    return m_buffers.GetNextProperty(pPropertyName, pPropertyValue);
}

QZRESULT CKeyValueList::SetPropertyCString(const char* pPropertyName, IQZBuffer* pPropertyValue)
{
    if (!pPropertyValue)
        return QZR_FAIL;
    if (auto* pair = FindFirst(pPropertyName)) {
        Replace(pair, pPropertyValue);
        return QZR_OK;
    }
    return AddKeyValue(pPropertyName, pPropertyValue);
}

QZRESULT CKeyValueList::GetPropertyCString(const char* pPropertyName, IQZBuffer*& pPropertyValue)
{
    auto* pair = FindFirst(pPropertyName);
    if (!pair)
        return QZR_FAIL;
    pPropertyValue = pair->value;
    pPropertyValue->AddRef();
    return QZR_OK;
}

QZRESULT CKeyValueList::GetFirstPropertyCString(const char*& pPropertyName, IQZBuffer*& pPropertyValue)
{
    m_pStringCursor = m_pPairs->m_pHead;
    m_bStringWalk = m_pStringCursor != nullptr;
    if (!m_pStringCursor)
        return QZR_FAIL;
    pPropertyName = m_pStringCursor->key;
    pPropertyValue = m_pStringCursor->value;
    pPropertyValue->AddRef();
    return QZR_OK;
}

QZRESULT CKeyValueList::GetNextPropertyCString(const char*& pPropertyName, IQZBuffer*& pPropertyValue)
{
    if (!m_bStringWalk)
        return QZR_UNEXPECTED;
    m_pStringCursor = m_pStringCursor->next;
    if (!m_pStringCursor) {
        m_bStringWalk = false;
        return QZR_FAIL;
    }
    pPropertyName = m_pStringCursor->key;
    pPropertyValue = m_pStringCursor->value;
    pPropertyValue->AddRef();
    return QZR_OK;
}

CKeyValueListIter::CKeyValueListIter(QZKeyValuePairs* pairs) : m_pPairs(pairs)
{
    m_pPairs->AddRef();
}

CKeyValueListIter::~CKeyValueListIter()
{
    m_pPairs->Release();
}

QZRESULT CKeyValueListIter::QueryInterface(const GUID& iid, void** out)
{
    QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZKeyValueListIter), QZ_QI_ENTRY(IQZKeyValueListIter)};
    return QIFind(entries, iid, out);
}

QZRESULT CKeyValueListIter::GetNextPair(const char*& key, IQZBuffer*& value)
{
    m_pCurrent = m_pCurrent ? m_pCurrent->next : m_pPairs->m_pHead;
    if (!m_pCurrent)
        return QZR_FAIL;
    key = m_pCurrent->key;
    value = m_pCurrent->value;
    value->AddRef();
    return QZR_OK;
}

QZRESULT CKeyValueListIter::ReplaceCurr(IQZBuffer* value)
{
    if (!m_pCurrent)
        return QZR_UNEXPECTED;
    Replace(m_pCurrent, value);
    return QZR_OK;
}

CKeyValueListIterOneKey::CKeyValueListIterOneKey(QZKeyValuePairs* pairs, const char* key)
    : m_pPairs(pairs), m_pNext(pairs->m_pHead), m_pKey(CopyKey(key))
{
    m_pPairs->AddRef();
}

CKeyValueListIterOneKey::~CKeyValueListIterOneKey()
{
    delete[] m_pKey;
    m_pPairs->Release();
}

QZRESULT CKeyValueListIterOneKey::QueryInterface(const GUID& iid, void** out)
{
    QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZKeyValueListIterOneKey), QZ_QI_ENTRY(IQZKeyValueListIterOneKey)};
    return QIFind(entries, iid, out);
}

QZRESULT CKeyValueListIterOneKey::GetNextString(IQZBuffer*& value)
{
    while (m_pNext) {
        auto* pair = m_pNext;
        m_pNext = pair->next;
        if (strcasecmp(pair->key, m_pKey) == 0) {
            m_pCurrent = pair;
            value = pair->value;
            value->AddRef();
            return QZR_OK;
        }
    }
    return QZR_FAIL;
}

QZRESULT CKeyValueListIterOneKey::ReplaceCurr(IQZBuffer* value)
{
    if (!m_pCurrent)
        return QZR_UNEXPECTED;
    Replace(m_pCurrent, value);
    return QZR_OK;
}

/*
 * Keeps named values as heap pairs in four maps, one for each kind of value. A setter builds a
 * pair from the caller's spelling and the value, and Store files it under the lower-cased key in
 * place of an older pair. Getters go through Find, enumerations through Next with a position
 * member for each kind, removers through Erase. The maps carry plain pointers, so the header
 * deletes the pairs itself on replacement, removal and destruction. A buffer or object pair holds
 * one reference, and a successful get or enumeration step hands the caller another one to release.
 */
#include "framework/runtime/qz_header.h"

#include <new>

namespace {

class _CStoreNameUINT32Pair : public CQZHeader::_CStoreName {
public:
    _CStoreNameUINT32Pair(const char* pszName, uint32_t ulValue) : _CStoreName(pszName), m_ulValue(ulValue) {}
    uint32_t Value() const { return m_ulValue; }

private:
    uint32_t m_ulValue;
};

// Holds one reference to the value for as long as the pair exists. pValue must not be null; the
// setters refuse null before they build a pair.
template <class I>
class _CStoreNameRefPair : public CQZHeader::_CStoreName {
public:
    _CStoreNameRefPair(const char* pszName, I* pValue) : _CStoreName(pszName), m_pValue(pValue)
    {
        m_pValue->AddRef();
    }
    ~_CStoreNameRefPair() override { m_pValue->Release(); }
    // A copied pair would release the same reference a second time.
    _CStoreNameRefPair(const _CStoreNameRefPair&) = delete;
    _CStoreNameRefPair& operator=(const _CStoreNameRefPair&) = delete;
    // The value with one reference for the caller.
    I* Value() const
    {
        m_pValue->AddRef();
        return m_pValue;
    }

private:
    I* m_pValue;
};

using _CStoreNameBufferPair = _CStoreNameRefPair<IQZBuffer>;
using _CStoreNameObjectPair = _CStoreNameRefPair<IUnknown>;

// The key of a name: a copy with the ASCII letters A to Z lower-cased.
CQZString KeyOf(const char* pszName)
{
    CQZString key(pszName);
    const int32_t lLength = key.GetLength();
    char* pKey = key.GetBuffer(lLength);
    for (int32_t i = 0; i < lLength; ++i) {
        // 'S' is 0x53, less 0x41 plus 0x61 gives 0x73, 's', so "StreamNumber" becomes
        // "streamnumber". Other bytes pass unchanged and the length stays the same.
        if (pKey[i] >= 'A' && pKey[i] <= 'Z')
            pKey[i] = static_cast<char>(pKey[i] - 'A' + 'a');
    }
    key.ReleaseBuffer(lLength);
    return key;
}

}  // namespace

CQZHeader::~CQZHeader()
{
    DeleteAll(m_numbers);
    DeleteAll(m_buffers);
    DeleteAll(m_strings);
    DeleteAll(m_objects);
}

QZRESULT CQZHeader::_ActualQI(const GUID& iid, void** out)
{
    if (!out)
        return QZR_POINTER;
    QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZValues2), QZ_QI_ENTRY(IQZValues), QZ_QI_ENTRY(IQZValues2),
                                  QZ_QI_ENTRY(IQZValuesRemove)};
    return QIFind(entries, iid, out);
}

// Takes over pPair in each outcome: it goes into the map or is deleted. A null pPair is a failed
// allocation in the setter, and the old value then stays in place.
QZRESULT CQZHeader::Store(CQZMapStringToOb& map, _CStoreName* pPair, const char* pPropertyName)
{
    if (!pPair)
        return QZR_OUTOFMEMORY;
    // Built before the old pair is deleted, since pPropertyName may point into that pair's own
    // name when a caller passes back an enumerated name.
    const CQZString key = KeyOf(pPropertyName);
    void* pOld = nullptr;
    // The new pair already holds its reference, so setting the same buffer again does not let its
    // count fall to zero in between.
    if (map.Lookup(key, pOld))
        delete static_cast<_CStoreName*>(pOld);
    if (map.SetAt(key, pPair) == 0) {
        delete pPair;
        return QZR_OUTOFMEMORY;
    }
    return QZR_OK;
}

// Returns the base type; the callers cast down to the pair type, which holds because each map
// receives only one kind of pair.
CQZHeader::_CStoreName* CQZHeader::Find(const CQZMapStringToOb& map, const char* pPropertyName)
{
    void* pPair = nullptr;
    return map.Lookup(KeyOf(pPropertyName), pPair) ? static_cast<_CStoreName*>(pPair) : nullptr;
}

// A name that is not there also gives QZR_OK, so a repeated removal succeeds.
QZRESULT CQZHeader::Erase(CQZMapStringToOb& map, const char* pPropertyName)
{
    const CQZString key = KeyOf(pPropertyName);
    void* pPair = nullptr;
    if (map.Lookup(key, pPair)) {
        // Unlinked first, so the map does not keep a pointer to a deleted pair.
        map.RemoveKey(key);
        delete static_cast<_CStoreName*>(pPair);
    }
    return QZR_OK;
}

// GetNextAssoc moves ulPosition on, and 0 marks the end. The early return leaves the 0 in place,
// so later calls keep failing until a GetFirst call sets the position again.
CQZHeader::_CStoreName* CQZHeader::Next(const CQZMapStringToOb& map, uint32_t& ulPosition)
{
    if (ulPosition == 0)
        return nullptr;
    const char* pszKey = nullptr;
    void* pPair = nullptr;
    map.GetNextAssoc(ulPosition, pszKey, pPair);
    return static_cast<_CStoreName*>(pPair);
}

// The virtual destructor of _CStoreName lets a buffer or object pair release its reference. Until
// RemoveAll the map still lists deleted pairs, so nothing may look into it during the loop.
void CQZHeader::DeleteAll(CQZMapStringToOb& map)
{
    for (uint32_t ulPosition = map.GetStartPosition(); ulPosition != 0;) {
        const char* pszKey = nullptr;
        void* pPair = nullptr;
        map.GetNextAssoc(ulPosition, pszKey, pPair);
        delete static_cast<_CStoreName*>(pPair);
    }
    map.RemoveAll();
}

QZRESULT CQZHeader::SetPropertyULONG32(const char* pPropertyName, uint32_t ulPropertyValue)
{
    return Store(m_numbers, new (std::nothrow) _CStoreNameUINT32Pair(pPropertyName, ulPropertyValue), pPropertyName);
}

QZRESULT CQZHeader::GetPropertyULONG32(const char* pPropertyName, uint32_t& ulPropertyValue)
{
    auto* pPair = static_cast<_CStoreNameUINT32Pair*>(Find(m_numbers, pPropertyName));
    // A miss leaves ulPropertyValue as the caller set it.
    if (!pPair)
        return QZR_FAIL;
    ulPropertyValue = pPair->Value();
    return QZR_OK;
}

// Restarts the header's single number position, so two number enumerations of one header disturb
// each other, while the other kinds keep their own positions.
QZRESULT CQZHeader::GetFirstPropertyULONG32(const char*& pPropertyName, uint32_t& ulPropertyValue)
{
    m_ulNumberPosition = m_numbers.GetStartPosition();
    return GetNextPropertyULONG32(pPropertyName, ulPropertyValue);
}

QZRESULT CQZHeader::GetNextPropertyULONG32(const char*& pPropertyName, uint32_t& ulPropertyValue)
{
    auto* pPair = static_cast<_CStoreNameUINT32Pair*>(Next(m_numbers, m_ulNumberPosition));
    if (!pPair)
        return QZR_FAIL;
    // The name is borrowed from the pair and must not be used once the property is set again or
    // removed.
    pPropertyName = pPair->Name();
    ulPropertyValue = pPair->Value();
    return QZR_OK;
}

QZRESULT CQZHeader::SetPropertyBuffer(const char* pPropertyName, IQZBuffer* pPropertyValue)
{
    if (!pPropertyValue)
        return QZR_UNEXPECTED;
    return Store(m_buffers, new (std::nothrow) _CStoreNameBufferPair(pPropertyName, pPropertyValue), pPropertyName);
}

QZRESULT CQZHeader::GetPropertyBuffer(const char* pPropertyName, IQZBuffer*& pPropertyValue)
{
    auto* pPair = static_cast<_CStoreNameBufferPair*>(Find(m_buffers, pPropertyName));
    if (!pPair)
        return QZR_FAIL;
    // Value() has added the reference that the caller must release.
    pPropertyValue = pPair->Value();
    return QZR_OK;
}

QZRESULT CQZHeader::GetFirstPropertyBuffer(const char*& pPropertyName, IQZBuffer*& pPropertyValue)
{
    m_ulBufferPosition = m_buffers.GetStartPosition();
    return GetNextPropertyBuffer(pPropertyName, pPropertyValue);
}

QZRESULT CQZHeader::GetNextPropertyBuffer(const char*& pPropertyName, IQZBuffer*& pPropertyValue)
{
    auto* pPair = static_cast<_CStoreNameBufferPair*>(Next(m_buffers, m_ulBufferPosition));
    if (!pPair)
        return QZR_FAIL;
    pPropertyName = pPair->Name();
    pPropertyValue = pPair->Value();
    return QZR_OK;
}

// Uses the same pair type as SetPropertyBuffer but another map, so one name can hold a C string
// and a buffer side by side.
QZRESULT CQZHeader::SetPropertyCString(const char* pPropertyName, IQZBuffer* pPropertyValue)
{
    if (!pPropertyValue)
        return QZR_UNEXPECTED;
    return Store(m_strings, new (std::nothrow) _CStoreNameBufferPair(pPropertyName, pPropertyValue), pPropertyName);
}

QZRESULT CQZHeader::GetPropertyCString(const char* pPropertyName, IQZBuffer*& pPropertyValue)
{
    auto* pPair = static_cast<_CStoreNameBufferPair*>(Find(m_strings, pPropertyName));
    if (!pPair)
        return QZR_FAIL;
    pPropertyValue = pPair->Value();
    return QZR_OK;
}

QZRESULT CQZHeader::GetFirstPropertyCString(const char*& pPropertyName, IQZBuffer*& pPropertyValue)
{
    m_ulStringPosition = m_strings.GetStartPosition();
    return GetNextPropertyCString(pPropertyName, pPropertyValue);
}

QZRESULT CQZHeader::GetNextPropertyCString(const char*& pPropertyName, IQZBuffer*& pPropertyValue)
{
    auto* pPair = static_cast<_CStoreNameBufferPair*>(Next(m_strings, m_ulStringPosition));
    if (!pPair)
        return QZR_FAIL;
    pPropertyName = pPair->Name();
    pPropertyValue = pPair->Value();
    return QZR_OK;
}

QZRESULT CQZHeader::SetPropertyObject(const char* pPropertyName, IUnknown* pPropertyValue)
{
    if (!pPropertyValue)
        return QZR_UNEXPECTED;
    return Store(m_objects, new (std::nothrow) _CStoreNameObjectPair(pPropertyName, pPropertyValue), pPropertyName);
}

QZRESULT CQZHeader::GetPropertyObject(const char* pPropertyName, IUnknown*& pPropertyValue)
{
    if (!pPropertyName)
        return QZR_INVALID_PARAMETER;
    auto* pPair = static_cast<_CStoreNameObjectPair*>(Find(m_objects, pPropertyName));
    if (!pPair)
        return QZR_FAIL;
    pPropertyValue = pPair->Value();
    return QZR_OK;
}

QZRESULT CQZHeader::GetFirstPropertyObject(const char*& pPropertyName, IUnknown*& pPropertyValue)
{
    m_ulObjectPosition = m_objects.GetStartPosition();
    return GetNextPropertyObject(pPropertyName, pPropertyValue);
}

QZRESULT CQZHeader::GetNextPropertyObject(const char*& pPropertyName, IUnknown*& pPropertyValue)
{
    auto* pPair = static_cast<_CStoreNameObjectPair*>(Next(m_objects, m_ulObjectPosition));
    if (!pPair)
        return QZR_FAIL;
    pPropertyName = pPair->Name();
    pPropertyValue = pPair->Value();
    return QZR_OK;
}

// Erase gives QZR_OK even for a kind that lacks the name, so the four results carry nothing to
// pass on.
QZRESULT CQZHeader::Remove(const char* pPropertyName)
{
    RemoveULONG32(pPropertyName);
    RemoveBuffer(pPropertyName);
    RemoveCString(pPropertyName);
    RemoveObject(pPropertyName);
    return QZR_OK;
}

QZRESULT CQZHeader::RemoveULONG32(const char* pPropertyName)
{
    return Erase(m_numbers, pPropertyName);
}

QZRESULT CQZHeader::RemoveBuffer(const char* pPropertyName)
{
    return Erase(m_buffers, pPropertyName);
}

QZRESULT CQZHeader::RemoveCString(const char* pPropertyName)
{
    return Erase(m_strings, pPropertyName);
}

QZRESULT CQZHeader::RemoveObject(const char* pPropertyName)
{
    return Erase(m_objects, pPropertyName);
}

// Enumerating restarts the positions of a CQZHeader source, so an enumeration already under way
// there loses its place.
void CQZHeader::mergeHeaders(IQZValues* pDestination, IQZValues* pSource)
{
    if (!pDestination || !pSource)
        return;
    const char* pszName = nullptr;
    uint32_t ulValue = 0;
    for (QZRESULT res = pSource->GetFirstPropertyULONG32(pszName, ulValue); QZ_SUCCEEDED(res);
         res = pSource->GetNextPropertyULONG32(pszName, ulValue))
        pDestination->SetPropertyULONG32(pszName, ulValue);

    IQZBuffer* pBuffer = nullptr;
    for (QZRESULT res = pSource->GetFirstPropertyBuffer(pszName, pBuffer); QZ_SUCCEEDED(res);
         res = pSource->GetNextPropertyBuffer(pszName, pBuffer)) {
        pDestination->SetPropertyBuffer(pszName, pBuffer);
        // Gives back the reference that the enumeration handed out; a header as destination has
        // taken its own by now.
        pBuffer->Release();
    }
    for (QZRESULT res = pSource->GetFirstPropertyCString(pszName, pBuffer); QZ_SUCCEEDED(res);
         res = pSource->GetNextPropertyCString(pszName, pBuffer)) {
        pDestination->SetPropertyCString(pszName, pBuffer);
        pBuffer->Release();
    }

    // The destination is asked only when the source answers, so either pointer may still be null
    // at the end. A reference won from the source is given back even when the destination refuses.
    IQZValues2* pSource2 = nullptr;
    IQZValues2* pDestination2 = nullptr;
    if (QZ_SUCCEEDED(pSource->QueryInterface(IID_IQZValues2, reinterpret_cast<void**>(&pSource2))) &&
        QZ_SUCCEEDED(pDestination->QueryInterface(IID_IQZValues2, reinterpret_cast<void**>(&pDestination2)))) {
        IUnknown* pObject = nullptr;
        for (QZRESULT res = pSource2->GetFirstPropertyObject(pszName, pObject); QZ_SUCCEEDED(res);
             res = pSource2->GetNextPropertyObject(pszName, pObject)) {
            pDestination2->SetPropertyObject(pszName, pObject);
            pObject->Release();
        }
    }
    QZReleaseAndNull(pSource2);
    QZReleaseAndNull(pDestination2);
}

/*
 * Answers the engine's preference and feature requests through a table of application callbacks
 * that may be null or only partly filled, so the entry a request needs is checked before it is
 * called. Reading a preference takes two calls, one for the length and one for the bytes, while
 * writing passes the buffer's bytes straight on. A feature query takes out of the caller's
 * collection the entries that are met, so what is left there is what could not be confirmed.
 */
#include "framework/clientkit/client_engine_context.h"

#include <cstring>
#include <new>
#include <string>

#include "framework/clientkit/client_buffer.h"

QZRESULT CQZClientEngineContext::QueryInterface(const GUID& iid, void** out)
{
    if (!out)
        return QZR_POINTER;
    *out = nullptr;
    const bool bPreferences = m_pCallbacks && m_pCallbacks->ReadPref && m_pCallbacks->WritePref;
    // A null pointer in an entry makes the lookup answer QZR_NOINTERFACE. IUnknown goes through
    // the IQZSystemRequired base, so that each query for it gives the same pointer.
    QZInterfaceEntry entries[] = {
        {&IID_IQZPreferences, bPreferences ? static_cast<IQZPreferences*>(this) : nullptr},
        {&IID_IQZPreferences3, bPreferences ? static_cast<IQZPreferences3*>(this) : nullptr},
        QZ_QI_ENTRY(IQZSystemRequired),
        {&IID_IUnknown, static_cast<IUnknown*>(static_cast<IQZSystemRequired*>(this))},
    };
    return QIFind(entries, iid, out);
}

QZRESULT CQZClientEngineContext::ReadPref(const char* pszName, IQZBuffer*& pBuffer)
{
    pBuffer = nullptr;
    if (!pszName)
        return QZR_INVALID_PARAMETER;
    if (!m_pCallbacks || !m_pCallbacks->ReadPref)
        return QZR_UNEXPECTED;
    uint32_t ulLength = 0;
    // The result is ignored: a callback that fails without writing the length leaves it at 0,
    // which ends in QZR_FAIL just as an empty value does.
    m_pCallbacks->ReadPref(pszName, nullptr, 0, &ulLength);
    if (ulLength == 0)
        return QZR_FAIL;
    auto* buffer = new (std::nothrow) CQZClientBuffer;
    if (!buffer)
        return QZR_OUTOFMEMORY;
    // On success this reference passes to the caller; the failure paths below give it back and
    // leave pBuffer null.
    buffer->AddRef();
    const QZRESULT res = buffer->SetSize(ulLength);
    if (QZ_FAILED(res)) {
        buffer->Release();
        return res;
    }
    uint32_t ulRead = 0;
    // The value may have changed between the two reads: a shorter one is kept at its own length, and one
    // that no longer fits (or is gone) was not read whole.
    if (!m_pCallbacks->ReadPref(pszName, buffer->GetBuffer(), ulLength, &ulRead) || ulRead == 0 || ulRead > ulLength ||
        QZ_FAILED(buffer->SetSize(ulRead))) {
        buffer->Release();
        return QZR_FAIL;
    }
    pBuffer = buffer;
    return QZR_OK;
}

QZRESULT CQZClientEngineContext::WritePref(const char* pszName, IQZBuffer* pBuffer)
{
    if (!pszName || !pBuffer)
        return QZR_INVALID_PARAMETER;
    if (!m_pCallbacks || !m_pCallbacks->WritePref)
        return QZR_UNEXPECTED;
    return m_pCallbacks->WritePref(pszName, pBuffer->GetBuffer(), pBuffer->GetSize()) ? QZR_OK : QZR_FAIL;
}

QZRESULT CQZClientEngineContext::DeletePref(const char* pszName)
{
    if (!pszName)
        return QZR_INVALID_PARAMETER;
    if (!m_pCallbacks)
        return QZR_UNEXPECTED;
    if (!m_pCallbacks->DeletePref || !m_pCallbacks->DeletePref(pszName))
        return QZR_FAIL;
    return QZR_OK;
}

// Stops at the first name the application denies. The caller must have checked the table and its
// HasFeature entry. For video&drm the first pass takes 0 to 5 (video), the second starts at 6,
// finds no further & and takes the rest (drm).
bool CQZClientEngineContext::HasAllFeatures(const char* pszNames)
{
    std::string names(pszNames);
    if (names.rfind(kClientFeatureNamespace, 0) == 0)
        names.erase(0, sizeof(kClientFeatureNamespace) - 1);
    size_t start = 0;
    for (;;) {
        const size_t end = names.find('&', start);
        const std::string feature = names.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!m_pCallbacks->HasFeature(feature.c_str()))
            return false;
        if (end == std::string::npos)
            return true;
        start = end + 1;
    }
}

QZRESULT CQZClientEngineContext::HasFeatures(IUnknown* pFeatureCollection)
{
    if (!pFeatureCollection)
        return QZR_INVALID_PARAMETER;
    if (!m_pCallbacks || !m_pCallbacks->HasFeature)
        return QZR_FAIL;
    IQZUpgradeCollectionEntries* pEntries = nullptr;
    if (QZ_FAILED(pFeatureCollection->QueryInterface(IID_IQZUpgradeCollectionEntries, reinterpret_cast<void**>(&pEntries))) ||
        !pEntries)
        return QZR_INVALID_PARAMETER;
    if (pEntries->GetCount() == 0) {
        pEntries->Release();
        return QZR_INVALID_PARAMETER;
    }
    // Goes from the last index down, because a removal shifts only the entries behind it, which
    // were already visited.
    for (uint32_t i = pEntries->GetCount(); i-- > 0;) {
        auto* name = new (std::nothrow) CQZClientBuffer;
        if (!name)
            break;
        name->AddRef();
        // An entry whose name cannot be read is not known to be met: it stays.
        if (QZ_SUCCEEDED(pEntries->GetComponentName(i, name))) {
            const char* pszName = reinterpret_cast<const char*>(name->GetBuffer());
            // The buffer's size bounds the search for the terminator. An empty name asks for
            // nothing and so counts as met.
            const size_t length = pszName ? strnlen(pszName, name->GetSize()) : 0;
            if (length == 0 || HasAllFeatures(std::string(pszName, length).c_str()))
                pEntries->Remove(i);
        }
        name->Release();
    }
    const bool bRemaining = pEntries->GetCount() != 0;
    pEntries->Release();
    return bRemaining ? QZR_FAIL : QZR_OK;
}

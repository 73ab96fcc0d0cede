/*
 * Keeps names, types and values in a table of entries and turns them into registry properties only
 * when a refresh finds a change. PrimeEntry and UpdateEntry fill the table; RefreshEntries sets
 * the parent, renames the entries when it differs, and lets each entry write itself. An entry's
 * m_bChanged mark links these steps: updates set it, and a successful write clears it.
 */
#include "framework/runtime/renderer_statistics_display.h"

#include <cstring>
#include <new>

#include "framework/runtime/text_helpers.h"

namespace {

constexpr int kFullNameSize = 1024;

}  // namespace

CRendererStatisticsDisplay::CFormatEntry::~CFormatEntry() { delete m_pEntry; }

QZRESULT CRendererStatisticsDisplay::CFormatEntry::Prime(IUnknown* pContext, const char* pszName, uint32_t ulType)
{
    bool bHadEntry = m_pEntry != nullptr;
    // The old statistic entry, and its property with it, goes before a new one is made. The stored
    // value stays, so it can be written again under the new name.
    delete m_pEntry;
    m_pEntry = nullptr;
    m_bHasName = pszName != nullptr;
    m_name = pszName ? pszName : "";
    m_ulType = ulType;
    if (!bHadEntry && !m_bChanged)
        return QZR_OK;
    m_pEntry = new (std::nothrow) CStatisticEntry(pContext, m_bHasName ? m_name.c_str() : nullptr, m_ulType);
    // The mark is set even when the allocation failed, so the next Refresh tries to make the entry
    // again.
    m_bChanged = true;
    return m_pEntry ? QZR_OK : QZR_OUTOFMEMORY;
}

QZRESULT CRendererStatisticsDisplay::CFormatEntry::Refresh(IUnknown* pContext)
{
    if (!m_bChanged)
        return QZR_OK;
    if (!m_pEntry) {
        if (!m_bHasName)
            return QZR_OK;
        // Prime assigns m_name from the pointer it gets, so it is handed a copy rather than
        // m_name's own characters.
        std::string name = m_name;
        QZRESULT res = Prime(pContext, name.c_str(), m_ulType);
        if (QZ_FAILED(res))
            return res;
    }
    QZRESULT res;
    if (m_ulType == STAT_TYPE_STRING) {
        // Without a text nothing is written and the change mark stays set.
        if (!m_bHasText)
            return QZR_OK;
        res = m_pEntry->SetStr(m_text.c_str());
    } else if (m_ulType == STAT_TYPE_INTEGER) {
        res = m_pEntry->SetInt(m_nValue);
    } else {
        return QZR_UNEXPECTED;
    }
    if (QZ_SUCCEEDED(res))
        m_bChanged = false;
    return res;
}

CRendererStatisticsDisplay::CRendererStatisticsDisplay(IUnknown* pContext, uint32_t ulCount)
    : m_pEntries(new (std::nothrow) CFormatEntry[ulCount]), m_ulCount(ulCount), m_pContext(pContext)
{
    if (m_pContext) {
        m_pContext->AddRef();
        if (QZ_FAILED(m_pContext->QueryInterface(IID_IQZRegistry, reinterpret_cast<void**>(&m_pRegistry))))
            m_pRegistry = nullptr;
    }
}

CRendererStatisticsDisplay::~CRendererStatisticsDisplay()
{
    // The entries go first, while the references to the registry and context are still held.
    delete[] m_pEntries;
    QZReleaseAndNull(m_pRegistry);
    QZReleaseAndNull(m_pContext);
}

QZRESULT CRendererStatisticsDisplay::PrimeEntry(uint32_t ulIndex, const char* pszName, uint32_t ulType)
{
    if (!m_pRegistry || !m_pEntries)
        return QZR_FAIL;
    if (ulIndex >= m_ulCount)
        return QZR_INVALID_PARAMETER;
    // Once a parent is known, the stored name is the full one: "Rate" below a parent named "A"
    // becomes "A.Rate". Before the first refresh the bare name is stored.
    if (m_ulParentId && pszName) {
        IQZBuffer* parent = nullptr;
        QZRESULT res = m_pRegistry->GetPropName(m_ulParentId, parent);
        if (QZ_FAILED(res))
            return res;
        char fullName[kFullNameSize];
        SafeSprintf(fullName, kFullNameSize, "%s.%s", reinterpret_cast<const char*>(parent->GetBuffer()), pszName);
        parent->Release();
        return m_pEntries[ulIndex].Prime(m_pContext, fullName, ulType);
    }
    return m_pEntries[ulIndex].Prime(m_pContext, pszName, ulType);
}

QZRESULT CRendererStatisticsDisplay::UpdateEntry(uint32_t ulIndex, int32_t nValue)
{
    if (!m_pEntries)
        return QZR_FAIL;
    if (ulIndex >= m_ulCount)
        return QZR_INVALID_PARAMETER;
    CFormatEntry& entry = m_pEntries[ulIndex];
    if (entry.m_ulType != STAT_TYPE_INTEGER)
        return QZR_UNEXPECTED;
    entry.m_nValue = nValue;
    entry.m_bChanged = true;
    return QZR_OK;
}

QZRESULT CRendererStatisticsDisplay::UpdateEntry(uint32_t ulIndex, const char* pszValue)
{
    if (!m_pEntries)
        return QZR_FAIL;
    if (ulIndex >= m_ulCount)
        return QZR_INVALID_PARAMETER;
    CFormatEntry& entry = m_pEntries[ulIndex];
    if (entry.m_ulType != STAT_TYPE_STRING)
        return QZR_UNEXPECTED;
    entry.m_text.clear();
    entry.m_bHasText = false;
    if (!pszValue)
        return QZR_INVALID_PARAMETER;
    entry.m_text = pszValue;
    entry.m_bHasText = true;
    entry.m_bChanged = true;
    return QZR_OK;
}

QZRESULT CRendererStatisticsDisplay::RefreshEntries(uint32_t ulParentId)
{
    if (ulParentId == 0)
        return QZR_INVALID_PARAMETER;
    if (!m_pEntries)
        return QZR_FAIL;
    // The new parent is stored first because PrimeEntry builds the full name from it. Moving from
    // A to B cuts "A.Frames" to "Frames" and primes it as "B.Frames"; entries that were published
    // are marked changed and written by the loop below.
    if (ulParentId != m_ulParentId) {
        m_ulParentId = ulParentId;
        for (uint32_t i = 0; i < m_ulCount; ++i) {
            CFormatEntry& entry = m_pEntries[i];
            if (!entry.m_bHasName)
                continue;
            size_t dot = entry.m_name.rfind('.');
            std::string bare = dot == std::string::npos ? entry.m_name : entry.m_name.substr(dot + 1);
            PrimeEntry(i, bare.c_str(), entry.m_ulType);
        }
    }
    for (uint32_t i = 0; i < m_ulCount; ++i)
        m_pEntries[i].Refresh(m_pContext);
    return QZR_OK;
}

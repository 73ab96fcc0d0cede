#include "framework/sources/proxy_manager.h"

#include <strings.h>

#include <new>

#include "framework/runtime/query_helpers.h"
#include "framework/runtime/qz_buffer_interfaces.h"

namespace {

bool ReadPrefText(IQZPreferences* pPrefs, const char* pszName, std::string& text)
{
    IQZBuffer* pBuffer = nullptr;
    if (!pPrefs || QZ_FAILED(pPrefs->ReadPref(pszName, pBuffer)) || !pBuffer)
        return false;
    const char* pData = reinterpret_cast<const char*>(pBuffer->GetBuffer());
    uint32_t ulSize = pBuffer->GetSize();
    uint32_t ulLength = 0;
    while (pData && ulLength < ulSize && pData[ulLength] != '\0')
        ++ulLength;
    text.assign(pData ? pData : "", ulLength);
    pBuffer->Release();
    return true;
}

} // namespace

void QZPreferenceList::Refresh(IQZPreferences* pPrefs, const char* pszName)
{
    std::string text;
    if (!ReadPrefText(pPrefs, pszName, text))
        return;
    if (m_bHasText && strcasecmp(text.c_str(), m_text.c_str()) == 0)
        return;
    m_entries.clear();
    ReadListEntries(text.c_str(), m_entries);
    m_text = std::move(text);
    m_bHasText = true;
}

void QZPreferenceList::Clear()
{
    m_entries.clear();
    m_text.clear();
    m_bHasText = false;
}

CQZProxyManager::~CQZProxyManager() { Close(); }

QZRESULT CQZProxyManager::QueryInterface(const GUID& iid, void** out)
{
    QZInterfaceEntry entries[] = {
        {&IID_IUnknown, static_cast<IQZProxyManager*>(this)},
        {&IID_IQZProxyManager, static_cast<IQZProxyManager*>(this)},
    };
    return QIFind(entries, iid, out);
}

QZRESULT CQZProxyManager::Initialize(IUnknown* pContext)
{
    if (!m_pPrefs) {
        if (!pContext)
            return QZR_FAIL;
        QZReleaseAndNull(m_pContext);
        m_pContext = QZHeld(pContext);
        m_pPrefs = QZQueryAs<IQZPreferences>(m_pContext, IID_IQZPreferences);
        if (!m_pPrefs)
            return QZR_OK;
    }
    m_list.Refresh(m_pPrefs, "NoProxyFor");
    return QZR_OK;
}

void CQZProxyManager::Close()
{
    m_list.Clear();
    QZReleaseAndNull(m_pPrefs);
    QZReleaseAndNull(m_pContext);
}

QZSubnetManager::QZSubnetManager(IUnknown* pContext)
{
    if (!pContext)
        return;
    m_pContext = QZHeld(pContext);
    m_pPrefs = QZQueryAs<IQZPreferences>(m_pContext, IID_IQZPreferences);
    Initialize();
}

void QZSubnetManager::Initialize()
{
    if (m_pPrefs)
        m_list.Refresh(m_pPrefs, "SubnetList");
}

void QZSubnetManager::Close()
{
    m_list.Clear();
    QZReleaseAndNull(m_pPrefs);
    QZReleaseAndNull(m_pContext);
}

QZProxyManager* MakeProxyManager() { return new (std::nothrow) CQZProxyManager; }

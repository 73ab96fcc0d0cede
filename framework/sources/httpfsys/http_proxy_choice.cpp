// The HTTP file object's choice of a proxy: the manual proxy of the preferences (hosts listed
// in "NoProxyFor" go direct), or the answer of the context's proxy auto-configuration
// service, whose entries are tried in turn when an open through one of them fails.
#include <memory>

#include "framework/runtime/pac_info.h"
#include "framework/runtime/preference_helpers.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/runtime/qz_string.h"
#include "framework/runtime/qz_ticks.h"
#include "framework/sources/httpfsys/http_file_object.h"
#include "framework/sources/httpfsys/http_results.h"
#include "framework/sources/proxy_manager.h"

namespace {

// Whether the exemption list of the context's proxy manager (else of a new one) names the host.
bool HTTPHostIsExempt(IUnknown* pContext, const std::string& host)
{
    IQZProxyManager* pManager = nullptr;
    if (pContext && QZ_SUCCEEDED(pContext->QueryInterface(IID_IQZProxyManager, reinterpret_cast<void**>(&pManager))) &&
        pManager) {
        const bool bExempt = pManager->IsExemptionHost(host.c_str());
        pManager->Release();
        return bExempt;
    }
    auto* pNew = new CQZProxyManager;
    pNew->AddRef();
    const bool bExempt = QZ_SUCCEEDED(pNew->Initialize(pContext)) && pNew->IsExemptionHost(host.c_str());
    pNew->Close();
    pNew->Release();
    return bExempt;
}

} // namespace

QZRESULT CHTTPFileObject::ChooseProxy()
{
    m_bUseProxy = false;
    // TLS runs end to end on the socket: an https download never goes through a proxy.
    if (m_url.bHTTPS)
        return QZR_OK;
    uint32_t ulAutoConfig = 1;
    if (m_pPreferences && QZ_FAILED(ReadPrefUINT32(m_pPreferences, "HTTPProxyAutoConfig", ulAutoConfig)) &&
        QZ_FAILED(ReadPrefUINT32(m_pPreferences, "ProxyAutoConfig", ulAutoConfig)))
        ulAutoConfig = 1;
    if ((ulAutoConfig & 0xFFFF) == 0 || m_bNoAutoConfig) {
        uint32_t ulSupport = 0, ulPort = 0;
        CQZString host;
        if (!m_pPreferences || QZ_FAILED(ReadPrefUINT32(m_pPreferences, "HTTPProxySupport", ulSupport)) ||
            ulSupport == 0 || QZ_FAILED(ReadPrefCSTRING(m_pPreferences, "HTTPProxyHost", host)) ||
            QZ_FAILED(ReadPrefUINT32(m_pPreferences, "HTTPProxyPort", ulPort)))
            return QZR_OK;
        m_proxyHost = static_cast<const char*>(host);
        if (m_proxyHost.empty() || ulPort == 0)
            return QZR_OK;
        // A proxy that cannot be named on a line, or reached on a port, is never tried.
        if (ulPort > 0xFFFF || HTTPTextBreaksLine(m_proxyHost) || m_proxyHost.find_first_of(" /@") != std::string::npos)
            return QZR_INVALID_HTTP_PROXY_HOST;
        m_usProxyPort = static_cast<uint16_t>(ulPort);
        m_bUseProxy = !HTTPHostIsExempt(m_pContext, m_url.host);
        return QZR_OK;
    }
    if (!m_bPACAsked) {
        m_bPACAsked = true;
        if (m_pContext)
            m_pContext->QueryInterface(IID_IQZProxyAutoConfig, reinterpret_cast<void**>(&m_pProxyAutoConfig));
    }
    // The answer for this host stays in use (a range request, a reconnection).
    if (m_pacHost == m_url.host && !m_pacEntries.empty()) {
        TakeProxyEntry(m_pacIndex);
        return QZR_OK;
    }
    if (!m_pProxyAutoConfig)
        return QZR_OK;
    AbortProxyQuery();
    m_pacEntries.clear();
    m_pacIndex = 0;
    m_pacHost = m_url.host;
    m_bPACPending = true;
    m_bPACInQuery = true;
    const QZRESULT res = m_pProxyAutoConfig->GetHTTPProxyInfo(static_cast<IQZProxyAutoConfigCallback*>(this),
                                                              m_filename.c_str(), m_url.host.c_str());
    m_bPACInQuery = false;
    if (res == QZR_WOULD_BLOCK && m_bPACPending) {
        // The connect's time limit covers the wait for the answer.
        m_bConnecting = true;
        m_ulConnectStartTick = GetTickCount();
        ScheduleIdle(m_ulConnectionTimeout);
        return QZR_WOULD_BLOCK;
    }
    m_bPACPending = false;
    if (!m_pacEntries.empty())
        TakeProxyEntry(0);
    return QZR_OK;
}

QZRESULT CHTTPFileObject::GetProxyInfoDone(QZRESULT status, const char* pszProxyInfo)
{
    if (!m_bPACPending || m_bClosed)
        return QZR_OK;
    m_bPACPending = false;
    if (QZ_SUCCEEDED(status) && pszProxyInfo) {
        std::string text(pszProxyInfo);
        CQZSimpleList* pList = nullptr;
        ParsePACInfo(text.data(), pList);
        while (pList && !pList->IsEmpty()) {
            std::unique_ptr<PACEntry> pEntry(static_cast<PACEntry*>(pList->RemoveHead()));
            const std::string host = pEntry->host ? pEntry->host : "";
            delete[] pEntry->host;
            const bool bDirect = pEntry->type == PAC_DIRECT;
            // Entries that could not be sent or reached are left out.
            if (bDirect || (!host.empty() && pEntry->port > 0 && pEntry->port <= 0xFFFF && !HTTPTextBreaksLine(host)))
                m_pacEntries.push_back({bDirect, host, static_cast<uint16_t>(pEntry->port)});
        }
        delete pList;
    }
    if (m_bPACInQuery)
        return QZR_OK;
    m_bConnecting = false;
    if (!m_pacEntries.empty())
        TakeProxyEntry(0);
    AddRef();
    const QZRESULT res = BeginGet();
    if (QZ_FAILED(res) && QZ_SUCCEEDED(m_LastError))
        m_LastError = res;
    ScheduleIdle(0);
    Release();
    return res;
}

void CHTTPFileObject::TakeProxyEntry(size_t index)
{
    m_pacIndex = index;
    const ProxyEntry& entry = m_pacEntries[index];
    m_bUseProxy = !entry.bDirect;
    if (m_bUseProxy) {
        m_proxyHost = entry.host;
        m_usProxyPort = entry.usPort;
    }
}

bool CHTTPFileObject::TryNextProxy()
{
    if (m_pacHost != m_url.host || m_pacIndex + 1 >= m_pacEntries.size() || m_bClosed)
        return false;
    ++m_pacIndex;
    m_LastError = QZR_OK;
    m_bConnectTimedOut = false;
    m_bAllowLinearSeek = true;
    CloseConnection();
    const QZRESULT res = ReOpen();
    if (QZ_FAILED(res))
        m_LastError = res;
    return true;
}

void CHTTPFileObject::AbortProxyQuery()
{
    if (m_bPACPending && m_pProxyAutoConfig)
        m_pProxyAutoConfig->AbortProxyInfo(static_cast<IQZProxyAutoConfigCallback*>(this));
    m_bPACPending = false;
}

std::string CHTTPFileObject::ProxyOrigin() const
{
    return m_proxyHost + ":" + std::to_string(m_usProxyPort);
}

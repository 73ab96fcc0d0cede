// The network source's set-up road: the URL's parts, the settings, the host's transport
// memory, the proxy, then the protocol made, configured and started; and the protocol's
// reports of the transport it started on.
#include <strings.h>

#include <cstring>
#include <new>
#include <optional>
#include <string>

#include "framework/engine/player_log.h"
#include "framework/engine/qz_player.h"
#include "framework/engine/source_info.h"
#include "framework/engine/watermark_buffer_control.h"
#include "framework/runtime/preference_helpers.h"
#include "framework/runtime/query_helpers.h"
#include "framework/runtime/qz_registry_interfaces.h"
#include "framework/runtime/qz_ticks.h"
#include "framework/runtime/qz_url.h"
#include "framework/runtime/statistic_entry.h"
#include "framework/runtime/statistics_sets.h"
#include "framework/runtime/url_escape_util.h"
#include "framework/sources/net_source.h"
#include "framework/sources/proxy_manager.h"
#include "framework/sources/values_text.h"

namespace {

constexpr const char* kSDPScheme = "vortane-sdp:";

std::optional<std::string> PreferenceText(IQZPreferences* pPrefs, const char* pszName)
{
    CQZString value;
    if (!pPrefs || QZ_FAILED(ReadPrefCSTRING(pPrefs, pszName, value)))
        return std::nullopt;
    return std::string(static_cast<const char*>(value));
}

std::string UrlPropertyText(IQZValues* pValues, const char* pszName)
{
    std::string text;
    ReadValuesText(pValues, pszName, text);
    return text;
}

}  // namespace

CQZNetSource::CQZNetSource() = default;

CQZNetSource::~CQZNetSource()
{
    DoCleanup(2);
    QZReleaseAndNull(m_pRequestHeaders);
    QZReleaseAndNull(m_pTransportManager);
}

QZPlayer* CQZNetSource::Player() const
{
    return dynamic_cast<QZPlayer*>(m_pPlayer);
}

QZRESULT CQZNetSource::QueryInterface(const GUID& iid, void** out)
{
    if (!out)
        return QZR_POINTER;
    if (QZSource::QueryInterface(iid, out) == QZR_OK)
        return QZR_OK;
    const QZInterfaceEntry entries[] = {QZ_QI_ENTRY(IQZPreferredTransportSink)};
    if (QIFind(entries, iid, out) == QZR_OK)
        return QZR_OK;
    IUnknown* const chain[] = {m_pWatermark, static_cast<IQZRTSPResponseSink*>(m_pProtocol), m_pPlayer, m_pContext};
    for (IUnknown* pNext : chain) {
        if (pNext && pNext->QueryInterface(iid, out) == QZR_OK)
            return QZR_OK;
    }
    *out = nullptr;
    return QZR_NOINTERFACE;
}

QZRESULT CQZNetSource::Setup(const char* pszHost, const char* pszResource, uint16_t unPort, bool bFlag,
                             CQZURL* pURL, bool bAltURL)
{
    if (!m_bReSetupPending && !m_bReSetupBase) {
        const QZRESULT registry = SetupRegistry();
        if (QZ_FAILED(registry))
            return registry;
    }
    if (!m_bReSetupBase)
        m_ulSavedDelay = m_ulDelay;
    m_bReSetupBase = false;
    m_bPassOn = bFlag;
    if (m_pProtocol) {
        m_pProtocol->stop();
        QZReleaseAndNull(m_pProtocol);
    }

    const uint16_t unProtocol = pURL ? pURL->GetProtocol() : static_cast<uint16_t>(QZ_PROTOCOL_NONE);
    m_bSDP = unProtocol == QZ_PROTOCOL_SDP;
    if (unProtocol == QZ_PROTOCOL_RTSP || m_bSDP) {
        m_bRTSP = true;
        m_options.ulStatsMask = 15;
        m_options.bPalomirSupported = true;
    }
    if (!m_bSDP) {
        if (!pszHost || !*pszHost)
            return QZR_INVALID_URL_HOST;
        if (!pszResource || !*pszResource)
            return QZR_INVALID_URL_PATH;
        m_host = pszHost;
        m_resource = pszResource;
        m_sourceURLText = pszResource;
    }
    if (pURL && pURL != m_pURL) {
        auto* pCopy = new (std::nothrow) CQZURL(*pURL);
        const char* pszText = static_cast<const char*>(pURL->GetPassedURL());
        const size_t length = std::strlen(pszText);
        char* pszURLText = new (std::nothrow) char[length + 1];
        if (!pCopy || !pszURLText) {
            delete pCopy;
            delete[] pszURLText;
            return QZR_OUTOFMEMORY;
        }
        std::memcpy(pszURLText, pszText, length + 1);
        delete[] m_pszURLText;
        m_pszURLText = pszURLText;
        SetURL(pCopy);
    }
    m_unPort = unPort;
    // The resource path stays the URL's resource: its "path" property is only the folder of
    // the resource ("dir/" of rtsp://h/dir/a.kd), which no server would know as a stream.
    if (SOURCE_STATS* pStats = GetSourceStats(); pStats && pStats->m_pSourceName && m_pszURLText)
        pStats->m_pSourceName->SetStr(m_pszURLText);

    m_bAltURL = bAltURL;
    if (m_pURL)
        SetRequest(*m_pURL, bAltURL);
    QZReleaseAndNull(m_pRequestHeaders);
    if (m_pRequest)
        m_pRequest->GetRequestHeaders(m_pRequestHeaders);

    if (!m_pTransportManager) {
        for (IUnknown* pAsked : {static_cast<IUnknown*>(m_pContext), static_cast<IUnknown*>(m_pPlayer)}) {
            if (!m_pTransportManager && pAsked)
                m_pTransportManager =
                    QZQueryAs<IQZPreferredTransportManager>(pAsked, IID_IQZPreferredTransportManager);
        }
        if (!m_pTransportManager)
            return QZR_FAIL;
    }

    const QZRESULT prefs = ReadPreferences();
    if (prefs == QZR_WOULD_BLOCK)
        return QZR_OK;
    if (QZ_FAILED(prefs))
        return prefs;
    return FinishSetup();
}

QZRESULT CQZNetSource::ReadPreferences()
{
    const QZRESULT base = QZSource::ReadPreferences();
    if (QZ_FAILED(base))
        return base;
    IQZPreferences* pPrefs = m_pPreferences;
    if (!m_bPalomirRead) {
        m_bPalomirRead = true;
        ReadPrefBOOL(pPrefs, "Palomir", m_bIsPalomir);
    }
    std::string clientId = UrlPropertyText(m_pRequestHeaders, "ClientID");
    m_clientId = clientId.substr(0, 63);

    uint32_t ulValue = 0;
    if (QZ_SUCCEEDED(ReadPrefUINT32(pPrefs, "ServerTimeOut", ulValue)))
        m_timeouts.ulServerSec = NetTimeoutSeconds(ulValue);
    if (QZ_SUCCEEDED(ReadPrefUINT32(pPrefs, "ConnectionTimeOut", ulValue)))
        m_timeouts.ulConnectionSec = NetTimeoutSeconds(ulValue);
    ReadPrefUINT32(pPrefs, "MulticastTimeout", m_timeouts.ulMulticastMs);
    ReadPrefUINT32(pPrefs, "UDPTimeout", m_timeouts.ulUDPMs);
    ReadPrefUINT32(pPrefs, "TCPTimeout", m_timeouts.ulTCPMs);
    ReadPrefBOOL(pPrefs, "SendStatistics", m_bSendStatistics);
    ReadPrefBOOL(pPrefs, "UseUDPPort", m_bUseUDPPort);

    const int32_t lProtocol = m_bRTSP ? kProtocolRTSP : kProtocolQJA;
    if (!m_pTransport && m_pTransportManager) {
        m_pTransportManager->GetTransportPreference(lProtocol, m_ulTransportMask);
        if (!m_host.empty())
            m_pTransportManager->GetPrefTransport(m_host.c_str(), lProtocol, m_pTransport);
    }
    if (!m_bURLTransportRead) {
        m_bURLTransportRead = true;
        m_lForcedMode = ForcedTransportOfURL(m_pszURLText ? m_pszURLText : "");
        m_lPreferredMode = m_lForcedMode;
    }
    if (m_lPreferredMode == kTransportNone && m_pTransport) {
        int32_t lMode = m_lPreferredMode;
        uint16_t unCloakPort = m_unCloakPort;
        const QZRESULT trial = m_trial.Begin(m_pTransport, static_cast<IQZPreferredTransportSink*>(this), lMode,
                                             unCloakPort, m_lConnectionState);
        if (trial == QZR_WOULD_BLOCK)
            return QZR_WOULD_BLOCK;
        if (QZ_SUCCEEDED(trial)) {
            m_lPreferredMode = lMode;
            if (unCloakPort)
                m_unCloakPort = unCloakPort;
        }
    }

    const QZNetProxyChoice proxy = ChooseNetProxy(
        m_lPreferredMode, m_bRTSP, [pPrefs](const char* pszName) { return PreferenceText(pPrefs, pszName); },
        m_reconnectInfo.alternateProxy, m_reconnectInfo.alternateProxyPort);
    // No proxy auto-configuration service answers on this platform: with the switch on and no
    // list, no proxy is used.
    if (!proxy.bAutoConfig && proxy.bUseProxy && !proxy.host.empty()) {
        m_bUserProxy = true;
        const QZRESULT set = set_proxy(proxy.host.c_str(), proxy.unPort);
        if (QZ_FAILED(set))
            return set;
    }
    ReadPrefUINT32(pPrefs, "PlaybackVelocity\\RecordSourceOverrunProtectionTime", ulValue);
    return QZR_OK;
}

QZRESULT CQZNetSource::set_proxy(const char* pszHost, uint16_t unPort)
{
    if (!pszHost || !*pszHost)
        return QZR_OK;
    m_proxyHost = pszHost;
    m_unProxyPort = unPort;
    m_bUseProxy = true;
    if (IQZProxyManager* pManager = QZQueryAs<IQZProxyManager>(m_pPlayer, IID_IQZProxyManager)) {
        if (pManager->IsExemptionHost(m_host.c_str()))
            m_bUseProxy = false;
        pManager->Release();
    }
    return QZR_OK;
}

QZRESULT CQZNetSource::FinishSetup()
{
    if (m_pTransport)
        m_pTransport->RemoveTransportSink(static_cast<IQZPreferredTransportSink*>(this));
    if (m_pProtocol) {
        m_pProtocol->stop();
        QZReleaseAndNull(m_pProtocol);
    }
    if (!m_bRTSP)
        return QZR_OUTOFMEMORY;
    m_pProtocol = new (std::nothrow) RTSPProtocol(this);
    if (!m_pProtocol)
        return QZR_OUTOFMEMORY;
    m_pProtocol->AddRef();
    if (m_bUseProxy)
        m_pProtocol->set_proxy(m_proxyHost, m_unProxyPort);

    QZRESULT result = InitializeProtocol();
    if (QZ_FAILED(result))
        return result;
    if (m_bSDP && m_pszURLText) {
        std::string text = m_pszURLText;
        if (strncasecmp(text.c_str(), kSDPScheme, std::strlen(kSDPScheme)) == 0)
            text.erase(0, std::strlen(kSDPScheme));
        m_sourceURLText = static_cast<const char*>(QZEscapeUtil::UnEscape(CQZString(text.c_str())));
    }
    result = m_pProtocol->setup(m_host.c_str(), m_sourceURLText.c_str(), m_unPort, m_bPassOn,
                                m_lPreferredMode == kTransportHTTPCloak, m_bSDP, m_unCloakPort);
    if (QZ_FAILED(result) && result != QZR_BAD_TRANSPORT && result != QZR_BLOCK_CANCELED) {
        m_lastError = result;
        return result;
    }
    // The session's own buffering figures, when its client keeps them, are the base's.
    IQZSourceBufferingStats3* pBuffering = QZQueryAs<IQZSourceBufferingStats3>(
        static_cast<IQZRTSPResponseSink*>(m_pProtocol), IID_IQZSourceBufferingStats3);
    SetSrcBufStats(pBuffering);
    QZReleaseAndNull(pBuffering);
    m_latencyMode.Close();
    m_latencyMode.Init(static_cast<IQZStreamSource*>(this));
    m_infoLog.Free();
    m_infoLog.Create(GetTickCount());
    CloseWatermark();
    m_pWatermark = new (std::nothrow) QZWatermarkBufferControl;
    if (m_pWatermark) {
        m_pWatermark->AddRef();
        m_pWatermark->Init(static_cast<IQZStreamSource*>(this));
        m_pWatermark->SetSource(this);
    }
    return QZR_OK;
}

void CQZNetSource::CloseWatermark()
{
    if (m_pWatermark) {
        m_pWatermark->Close();
        QZReleaseAndNull(m_pWatermark);
    }
}

QZRESULT CQZNetSource::InitializeProtocol()
{
    m_pProtocol->set_client_id(m_clientId);
    if (m_lPreferredMode == kTransportNone)
        return QZR_SERVER_TIMEOUT;
    QZPLAYER_LOG("TRAN", "(%p)set_transport %lu", static_cast<void*>(this),
                 static_cast<unsigned long>(m_lPreferredMode));
    m_lCurrentMode = m_lPreferredMode;
    m_pProtocol->set_transport(m_lPreferredMode, m_ulTransportMask);
    if (m_bUseProxy)
        m_pProtocol->set_proxy(m_proxyHost, m_unProxyPort);
    // Cloaking ports are offered while the host has no cloaking port of its own on record.
    if (m_lPreferredMode == kTransportHTTPCloak && m_trial.State() != kTransportKnown && m_cloakPorts.empty()) {
        std::optional<std::string> optionText;
        std::optional<uint32_t> optionNumber;
        if (m_pURL) {
            if (IQZValues* pOptions = m_pURL->GetOptions()) {
                std::string text;
                uint32_t ulNumber = 0;
                if (QZ_SUCCEEDED(pOptions->GetPropertyULONG32("cloakport", ulNumber)))
                    optionNumber = ulNumber;
                else if (ReadValuesText(pOptions, "cloakport", text))
                    optionText = text;
                pOptions->Release();
            }
        }
        m_cloakPorts = CloakPortList(optionText, optionNumber, m_unPort, m_bRTSP);
        if (!m_cloakPorts.empty() && !m_unCloakPort)
            m_unCloakPort = m_cloakPorts.front();
    }
    if (m_lPreferredMode == kTransportHTTPCloak && m_trial.State() != kTransportKnown)
        m_pProtocol->SetCloakPortAttempted(m_cloakPorts);
    if (GetSourceState() & STATE_PREFETCHING)
        m_pProtocol->EnterPrefetch();
    m_pProtocol->set_server_timeout(m_timeouts.ulServerSec);
    m_pProtocol->set_palomir(m_bIsPalomir);
    return QZR_OK;
}

QZRESULT CQZNetSource::TransportStarted(int32_t lMode)
{
    if (lMode != m_lForcedMode && m_pTransport && !m_pTransport->ValidateTransport(lMode)) {
        if (QZ_SUCCEEDED(m_lastError))
            m_lastError = QZR_BAD_TRANSPORT;
        return QZR_BAD_TRANSPORT;
    }
    QZPLAYER_LOG("TRAN", "(%p)set_transport %lu", static_cast<void*>(this), static_cast<unsigned long>(lMode));
    m_lCurrentMode = lMode;
    if (m_pProtocol)
        m_pProtocol->set_transport(lMode, m_ulTransportMask);
    return QZR_OK;
}

QZRESULT CQZNetSource::TransportSucceeded(int32_t lMode, uint16_t unCloakPort)
{
    if (!m_pTransport)
        return QZR_OK;
    m_trial.Succeeded(m_pTransport, lMode, unCloakPort, m_lPreferredMode, m_unCloakPort, m_lConnectionState);
    return QZR_OK;
}

QZRESULT CQZNetSource::TransportAborted()
{
    if (!m_pTransport || m_lConnectionState == kRedirected || m_lConnectionState == kRedirectRequested)
        return QZR_OK;
    m_trial.Aborted(m_pTransport, m_lPreferredMode, m_unCloakPort, m_lConnectionState);
    return QZR_OK;
}

bool CQZNetSource::CheckTransportTimeout(uint32_t ulNow)
{
    return m_dataWait.TimedOut(ulNow, m_lCurrentMode, m_timeouts);
}

void CQZNetSource::StartDataWait(bool bConnectionWait)
{
    m_dataWait.Start(bConnectionWait, GetTickCount());
}

QZNetSource* MakeNetSource()
{
    return new (std::nothrow) CQZNetSource;
}

void CQZNetSource::InitABD(IQZAutoBWDetection* pDetection)
{
    IQZConnectionBWInfo* pInfo =
        pDetection && m_pContext ? QZQueryAs<IQZConnectionBWInfo>(m_pContext, IID_IQZConnectionBWInfo) : nullptr;
    if (!pInfo)
        return;
    pInfo->AddABDInfo(pDetection, m_pTransport);
    pInfo->Release();
}

void CQZNetSource::ShutdownABD(IQZAutoBWDetection* pDetection)
{
    IQZConnectionBWInfo* pInfo =
        pDetection && m_pContext ? QZQueryAs<IQZConnectionBWInfo>(m_pContext, IID_IQZConnectionBWInfo) : nullptr;
    if (!pInfo)
        return;
    pInfo->RemoveABDInfo(pDetection);
    pInfo->Release();
}

/*
 * Runs one RTSP session between a player source and the client protocol object that talks to the
 * server. setup makes the client and opens the session, and the answers come back as calls:
 * options lead to a description request, the description goes through the revert controller to
 * RevertHeadersDone, which records the streams, prepares sockets and asks for a transport, and the
 * setup answer settles the transport and initializes the source. A step that cannot run yet is
 * noted in m_ulPendingAction. Redirects, proxy changes, rules and control buffers are handed on
 * between server, client and source.
 */
#include "framework/sources/rtsp_protocol.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "framework/engine/player_service_interfaces.h"
#include "framework/net/net_results.h"
#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/preference_helpers.h"
#include "framework/runtime/query_helpers.h"
#include "framework/runtime/qz_buffer.h"
#include "framework/runtime/qz_cipher.h"
#include "framework/runtime/qz_class_factory_interfaces.h"
#include "framework/runtime/qz_guids.h"
#include "framework/runtime/qz_header.h"
#include "framework/runtime/qz_interrupt_interfaces.h"
#include "framework/runtime/qz_log.h"
#include "framework/runtime/qz_ticks.h"
#include "framework/runtime/qz_url.h"
#include "framework/runtime/server_text_helpers.h"
#include "framework/runtime/string_util.h"
#include "framework/runtime/text_codecs.h"
#include "framework/sources/values_text.h"

namespace {

constexpr uint32_t kRTSPLogCategory = QZLogFuncArea("RTSP");

// Tries the value as text first and as a number property second, so callers need not know how it
// was stored. Text without leading digits gives 0 and still counts as found.
bool ReadNumber(IQZValues* pValues, const char* pszName, uint32_t& ulValue)
{
    std::string text;
    if (ReadValuesText(pValues, pszName, text)) {
        ulValue = static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 10));
        return true;
    }
    return pValues && QZ_SUCCEEDED(pValues->GetPropertyULONG32(pszName, ulValue));
}

// Statistics intervals below 15 s are raised to 15 s; 0 stays off.
uint32_t IntervalMs(uint32_t ulSeconds)
{
    uint32_t ulMs = ulSeconds * 1000;
    // For example, 5 s is 5000 ms and becomes 15000, while 20 s stays 20000.
    return ulMs > 0 && ulMs < 15000 ? 15000 : ulMs;
}

} // namespace

bool IsNetworkURL(const char* pszURL)
{
    for (const char* scheme : {"rtsp://", "rtspt://", "rtspu://", "http://"})
        if (pszURL && strncasecmp(pszURL, scheme, strlen(scheme)) == 0)
            return true;
    return false;
}

RTSPProtocol::RTSPProtocol(QZProtocolSource* pSource) : m_pSource(pSource)
{
    m_pContext = QZHeld(pSource->ProtocolContext());
    // The preferences come from the context and must be in place before initialize_members, which
    // reads them too.
    m_pPrefs = QZQueryAs<IQZPreferences>(m_pContext, IID_IQZPreferences);
    CQZString version;
    if (QZ_SUCCEEDED(ReadPrefCSTRING(m_pPrefs, "ClientVersion", version)) && version.GetLength() > 0)
        m_clientVersion = static_cast<const char*>(version);
    bool bRTPOnly = false;
    // UseRTP is read only when NonRS is missing or false, so either preference can turn this on. A
    // UseRTP value in the description's answer replaces it later.
    if (QZ_FAILED(ReadPrefBOOL(m_pPrefs, "NonRS", bRTPOnly)) || !bRTPOnly)
        ReadPrefBOOL(m_pPrefs, "UseRTP", bRTPOnly);
    m_bRTPOnly = bRTPOnly;
    m_pRevert = new DataRevertController(m_pContext);
    m_pRevert->AddRef();
    // The controller now points back at this object; ReleaseRevert clears that pointer before
    // letting go.
    m_pRevert->SetControlResponse(this);
    initialize_members();
}

RTSPProtocol::~RTSPProtocol()
{
    // The client goes first, because it was given this object as its response sink and the
    // statistics of the streams.
    ShutdownClient();
    ReleaseRevert();
    ClearStreams();
    QZReleaseAndNull(m_pSessionHeaders);
    QZReleaseAndNull(m_pHeldObject);
    QZReleaseAndNull(m_pClientStatistics);
    m_authConversation.Release();
    QZReleaseAndNull(m_pAuthRequest);
    QZReleaseAndNull(m_pPrefs);
    QZReleaseAndNull(m_pContext);
}

QZRESULT RTSPProtocol::QueryInterface(const GUID& iid, void** out)
{
    // The IQZASMSource entry is null until RevertHeadersDone has met a stream with a rule book.
    QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZRTSPResponseSink),
                                  QZ_QI_ENTRY(IQZRTSPResponseSink),
                                  QZ_QI_ENTRY(IQZPendingStatus),
                                  QZ_QI_ENTRY(IQZStatistics),
                                  QZ_QI_ENTRY(IQZClientAuthResponse),
                                  QZ_QI_ENTRY(IQZBackChannel),
                                  QZ_QI_ENTRY(IQZAtomicRuleChange),
                                  {&IID_IQZASMSource, m_bAnyRuleBook ? static_cast<IQZASMSource*>(this) : nullptr}};
    if (QZ_SUCCEEDED(QIFind(entries, iid, out)))
        return QZR_OK;
    // What this object does not offer is asked of the client, so the interface returned may belong
    // to another object.
    if (m_pClient && QZ_SUCCEEDED(m_pClient->QueryInterface(iid, out)))
        return QZR_OK;
    *out = nullptr;
    return QZR_NOINTERFACE;
}

// Drops what belongs to one session, for the constructor and for the change to a proxy in
// HandleUseProxyRequest. The transport mode and mask are not reset here.
void RTSPProtocol::initialize_members()
{
    m_bLive = m_bSaveAllowed = false;
    bool bAllow = false;
    CQZString scrambled;
    m_clientGUID = "00000000-0000-0000-0000-000000000000";
    if (QZ_SUCCEEDED(ReadPrefBOOL(m_pPrefs, "AllowAuthID", bAllow)) && bAllow &&
        QZ_SUCCEEDED(ReadPrefCSTRING(m_pPrefs, "Dizera", scrambled))) {
        if (char* pszGUID = DeCipher(scrambled)) {
            m_clientGUID = pszGUID;
            // DeCipher returns an array that the caller must free with delete[].
            delete[] pszGUID;
        }
    }
    QZReleaseAndNull(m_pHeldObject);
    QZReleaseAndNull(m_pClientStatistics);
    QZReleaseAndNull(m_pSessionHeaders);
    ShutdownClient();
    ClearStreams();
}

// Mode 3 is TCP with cloaking and is kept as mode 2 plus a flag, so later code needs to test only
// for 2. Another call with a different mode does not clear the flag, but setup outside SDP mode
// replaces it.
void RTSPProtocol::set_transport(int32_t lMode, uint32_t ulMask)
{
    m_bCloaked = m_bCloaked || lMode == 3;
    m_lTransportMode = lMode == 3 ? 2 : lMode;
    m_ulTransportMask = ulMask;
}

void RTSPProtocol::set_proxy(const std::string& host, uint16_t unPort)
{
    m_proxyHost = host;
    m_unProxyPort = unPort;
    m_bProxy = true;
}

// Keeps the first real failure: later ones do not replace it, and QZR_WOULD_BLOCK is not counted
// as one.
void RTSPProtocol::SetSticky(QZRESULT result)
{
    if (QZ_FAILED(result) && result != QZR_WOULD_BLOCK && m_sticky == QZR_OK)
        m_sticky = result;
}

// In SDP mode only the path argument is taken over, as it stands; host, ports and the cloaking
// flag keep their earlier values. A second call replaces the session headers and the client.
QZRESULT RTSPProtocol::setup(const char* pszHost, const char* pszPath, uint16_t unPort, bool bSourceFlag,
                             bool bCloaked, bool bSDPMode, uint16_t unCloakPort)
{
    m_bSDPMode = bSDPMode;
    if (bSDPMode) {
        m_path = pszPath ? pszPath : "";
    } else {
        if (!pszHost || !*pszHost)
            return QZR_DNR;
        if (!pszPath)
            return QZR_INVALID_PATH;
        m_host = pszHost;
        m_path = pszPath;
        // The fragment is not sent to the server: "/clip#part" becomes "/clip". Without a "#" the
        // path stays whole.
        m_path = m_path.substr(0, m_path.find('#'));
        m_unPort = unPort;
        m_bSourceFlag = bSourceFlag;
        m_bCloaked = bCloaked;
        m_unCloakPort = unCloakPort;
    }
    IQZValues* pRequestHeaders = m_pSource->RequestHeaders();
    std::string regionData;
    bool bRegion = ReadValuesText(pRequestHeaders, "RegionData", regionData);

    QZReleaseAndNull(m_pSessionHeaders);
    m_pSessionHeaders = NewHeaderValues();
    if (!m_pSessionHeaders)
        return QZR_OUTOFMEMORY;
    // NewTextBuffer returns a buffer with a reference, which put gives back once the property is
    // set.
    auto put = [&](const char* pszName, const std::string& value) {
        IQZBuffer* pBuffer = NewTextBuffer(value);
        m_pSessionHeaders->SetPropertyBuffer(pszName, pBuffer);
        pBuffer->Release();
    };
    put("GUID", m_clientGUID);
    put("ClientID", m_clientId);
    if (!bSDPMode)
        put("Pragma", "initiate-session");
    if (bRegion)
        put("RegionData", regionData);

    IQZCommonClassFactory* pFactory = QZQueryAs<IQZCommonClassFactory>(m_pContext, IID_IQZCommonClassFactory);
    if (!pFactory)
        return QZR_FAIL;
    void* pObject = nullptr;
    QZRESULT result = pFactory->CreateInstance(IID_IQZRTSPClientProtocol, &pObject);
    pFactory->Release();
    if (QZ_FAILED(result) || !pObject)
        return QZ_FAILED(result) ? result : QZR_FAIL;
    auto* pUnknown = static_cast<IUnknown*>(pObject);
    // The previous client is shut down only after the factory has made a new one, so a failing
    // factory leaves it in place.
    ShutdownClient();
    m_pClient = QZQueryAs<IQZRTSPClientProtocol>(pUnknown, IID_IQZRTSPClientProtocol);
    pUnknown->Release();
    if (!m_pClient)
        return QZR_NOINTERFACE;
    // An optional second interface of the same client. It may be null, and cloaking, prefetch,
    // fast start and the binding of statistics are then skipped.
    m_pClient2 = QZQueryAs<IQZRTSPClientProtocol2>(m_pClient, IID_IQZRTSPClientProtocol2);
    // The client's settings, from here to the proxy, are all made before server_hello opens the
    // session.
    if (m_bCloaked && m_pClient2)
        SetCloakInfo();
    if (m_bPrefetch && m_pClient2)
        m_pClient2->BeginPrefetch();
    if (IQZStatistics* pStatistics = QZQueryAs<IQZStatistics>(m_pClient, IID_IQZStatistics)) {
        pStatistics->InitializeStatistics(m_ulRegistryId);
        pStatistics->Release();
    }
    m_pClient->SetClientVersion(m_clientVersion.c_str());
    QZReleaseAndNull(m_pHeldObject);
    // Kept without an AddRef and released later, so the call is taken to hand over a reference.
    m_pHeldObject = m_pClient->GetHeldObject();
    QZReleaseAndNull(m_pClientStatistics);
    if (IUnknown* pStatistics = m_pClient->GetClientStatistics()) {
        m_pClientStatistics = QZQueryAs<IQZStatistics>(pStatistics, IID_IQZStatistics);
        pStatistics->Release();
    }
    if (m_bProxy)
        m_pClient->SetProxyServer(m_proxyHost.c_str(), m_unProxyPort);
    result = server_hello();
    // The source starts waiting for data only when the session could be opened.
    if (QZ_SUCCEEDED(result))
        m_pSource->StartDataWait(true);
    return result;
}

QZRESULT RTSPProtocol::LeavePrefetch()
{
    // Cleared even when the client lacks the second interface, so another setup does not begin
    // prefetch again.
    m_bPrefetch = false;
    return m_pClient2 ? m_pClient2->EndPrefetch() : QZR_OK;
}

QZRESULT RTSPProtocol::EnterFastStart()
{
    // A client without the second interface has nothing to switch, which counts as success.
    return m_pClient2 ? m_pClient2->BeginFastStart() : QZR_OK;
}

QZRESULT RTSPProtocol::LeaveFastStart()
{
    return m_pClient2 ? m_pClient2->EndFastStart() : QZR_OK;
}

// Needs the session headers filled, since ClientID is taken from them, and uses m_pClient2 without
// a test; setup calls it only after both are in place.
void RTSPProtocol::SetCloakInfo()
{
    IQZValues* pValues = NewHeaderValues();
    if (!pValues)
        return;
    IQZBuffer* pClientId = nullptr;
    if (QZ_SUCCEEDED(m_pSessionHeaders->GetPropertyBuffer("ClientID", pClientId)) && pClientId) {
        pValues->SetPropertyBuffer("ClientID", pClientId);
        pClientId->Release();
    }
    IQZBuffer* pURL = NewTextBuffer(m_pSource->RequestURL());
    pValues->SetPropertyBuffer("url", pURL);
    pURL->Release();
    std::string cookie;
    if (ReadValuesText(m_pSource->RequestHeaders(), "Cookie", cookie)) {
        IQZBuffer* pCookie = NewTextBuffer(cookie);
        pValues->SetPropertyBuffer("Cookie", pCookie);
        pCookie->Release();
    }
    m_pClient2->SetCloakInfo(m_cloakPorts.data(), static_cast<uint8_t>(m_cloakPorts.size()), pValues);
    pValues->Release();
}

QZRESULT RTSPProtocol::server_hello()
{
    IQZValues* pInfo = NewHeaderValues();
    IQZBuffer* pPath = NewTextBuffer(m_path);
    // In SDP mode m_path holds setup's path argument unchanged and goes under a name of its own.
    if (pInfo)
        pInfo->SetPropertyCString(m_bSDPMode ? "vortane-sdp" : "path", pPath);
    pPath->Release();
    m_ulOpenTick = GetTickCount();
    QZRESULT result = m_pClient->OpenSession(m_pContext, m_host.c_str(), m_unPort, this, m_bProxy, m_pSessionHeaders,
                                             pInfo, m_bCloaked, m_unCloakPort, 0, m_path.c_str());
    uint32_t ulMulticastOnly = 0;
    // Read after OpenSession, which may have filled pInfo. Mode 0 is the one that takes multicast;
    // with any other mode, multicast-only content is sought at its unicast URL as if the server
    // had redirected there, and without such a URL opening fails.
    if (QZ_SUCCEEDED(result) && pInfo && QZ_SUCCEEDED(pInfo->GetPropertyULONG32("MulticastOnly", ulMulticastOnly)) &&
        ulMulticastOnly && m_lTransportMode != 0) {
        std::string unicast;
        if (ReadValuesText(pInfo, "UnicastURL", unicast))
            result = HandleRedirectRequest(unicast.c_str(), 0);
        else
            result = static_cast<QZRESULT>(0x80041911u);
    }
    QZReleaseAndNull(pInfo);
    return result;
}

QZRESULT RTSPProtocol::InitDone(QZRESULT status)
{
    if (QZ_FAILED(status)) {
        m_pSource->ReportError(status);
        return status;
    }
    if (IQZAutoBWDetection* pDetection =
            m_pClient ? QZQueryAs<IQZAutoBWDetection>(m_pClient, IID_IQZAutoBWDetection) : nullptr) {
        m_pSource->InitABD(pDetection);
        pDetection->Release();
    }
    // Has to be settled before InitSockets and send_setup_request, which both choose by the mode.
    if (m_pClient && m_pClient->RequiresTCP())
        m_lTransportMode = 2;
    return QZR_OK;
}

QZRESULT RTSPProtocol::HandleOptionsResponse(QZRESULT status, IQZValues* pHeaders)
{
    if (QZ_FAILED(status)) {
        m_pSource->ReportError(status);
        return status;
    }
    // On a redirection no description is requested: pending work is dropped and only the cookies
    // are kept.
    if (status == QZR_REDIRECTION) {
        m_ulPendingAction = 0;
        PassCookies(pHeaders, true);
        return QZR_OK;
    }
    std::string server;
    if (ReadValuesText(pHeaders, "Server", server))
        GetVersionFromString(server.c_str(), m_ulServerVersion);
    uint32_t ulValue = 0;
    if (ReadNumber(pHeaders, "StatsMask", ulValue)) {
        m_ulStatsMask = ulValue;
        m_pSource->SetOption(2, ulValue);
    }
    if (ReadNumber(pHeaders, "StatsInterval", ulValue))
        m_pSource->SetOption(10, IntervalMs(ulValue));
    m_bOptionsAnswered = true;
    // This request carries the session on to its next step; its answer comes to
    // HandleStreamDescriptionResponse.
    return m_pClient ? m_pClient->RequestStreamDescription(m_path.c_str(), m_pSource->RequestHeaders()) : QZR_FAIL;
}

QZRESULT RTSPProtocol::HandleStreamDescriptionResponse(QZRESULT status, IQZValues* pFileHeader,
                                                       const std::vector<IQZValues*>* pStreamHeaders,
                                                       IQZValues* pResponseHeaders)
{
    // When both headers are present they are used without a look at the status. They pass through
    // the revert controller, and the session goes on in RevertHeadersDone.
    if (pFileHeader && pStreamHeaders) {
        if (!m_pRevert)
            return QZR_UNEXPECTED;
        // A local list of borrowed pointers, valid only during the call below.
        CQZSimpleList headers;
        for (IQZValues* pHeader : *pStreamHeaders)
            headers.AddTail(pHeader);
        return m_pRevert->RevertHeaders(pFileHeader, &headers, pResponseHeaders);
    }
    if (QZ_FAILED(status)) {
        m_pSource->ReportError(status);
        return status;
    }
    return m_pClient ? m_pClient->RequestStreamDescription(m_path.c_str(), m_pSource->RequestHeaders()) : QZR_FAIL;
}

void RTSPProtocol::PassCookies(IQZValues* pHeaders, bool bSplitForAgent)
{
    std::string agent;
    // For this one agent a Set-Cookie text is cut at each ";" and every piece is set as a cookie.
    // Otherwise the text is passed whole, since ";" normally parts a cookie from its attributes.
    const bool bSplit = bSplitForAgent && ReadValuesText(pHeaders, "User-Agent", agent) &&
                        strncasecmp(agent.c_str(), "Cisco IP/TV", 11) == 0;
    for (const std::string& cookie : ReadValuesTexts(pHeaders, "Set-Cookie")) {
        if (!bSplit) {
            m_pSource->SetCookie(cookie.c_str());
            continue;
        }
        CQZStringList pieces;
        QZStringUtil::Split(cookie.c_str(), ";", pieces);
        for (auto pos = pieces.GetHeadPosition(); pos;)
            m_pSource->SetCookie(*static_cast<const CQZString*>(pieces.GetNext(pos)));
    }
}

// Takes the headers in readable form and moves the session to transport setup. The source gets
// options, cookies and the file header before any stream header, and the streams are recorded
// before setup is requested, because the setup answer looks them up by number.
QZRESULT RTSPProtocol::RevertHeadersDone(IQZValues* pFileHeader, CQZSimpleList* pStreamHeaders,
                                         IQZValues* pResponseHeaders, bool bReverted)
{
    if (!pFileHeader)
        return QZR_INVALID_PARAMETER;
    EndAuthentication(true);
    uint32_t ulValue = 0;
    m_bLive = QZ_SUCCEEDED(pFileHeader->GetPropertyULONG32("LiveStream", ulValue)) && ulValue;
    // Only the lowest bit counts: a Flags value of 5 allows saving, 4 does not.
    m_bSaveAllowed = QZ_SUCCEEDED(pFileHeader->GetPropertyULONG32("Flags", ulValue)) && (ulValue & 1);
    m_unicastURL.clear();
    ReadValuesText(pFileHeader, "UnicastURL", m_unicastURL);
    if (ReadNumber(pResponseHeaders, "MaxBandwidth", ulValue))
        m_pSource->SetOption(11, ulValue);
    if (ReadNumber(pResponseHeaders, "Zintera", ulValue))
        m_pSource->SetOption(12, ulValue);
    if (pResponseHeaders && QZ_SUCCEEDED(pResponseHeaders->GetPropertyULONG32("UseRTP", ulValue)))
        m_bRTPOnly = ulValue != 0;
    PassCookies(pResponseHeaders, false);
    if (IQZRequest* pRequest = m_pSource->Request(); pRequest && pResponseHeaders)
        pRequest->SetResponseHeaders(pResponseHeaders);
    m_pSource->FileHeaderReady(pFileHeader);
    QZRESULT result = QZR_OK;
    for (CQZSimpleList::Position pos = pStreamHeaders ? pStreamHeaders->GetHeadPosition() : nullptr; pos;) {
        auto* pHeader = static_cast<IQZValues*>(pStreamHeaders->GetNext(pos));
        m_pSource->HeaderCallback(pHeader);
        uint32_t ulStream = 0;
        result = pHeader->GetPropertyULONG32("StreamNumber", ulStream);
        // The number is the key of the record, so a stream without one ends the whole step.
        if (QZ_FAILED(result))
            return result;
        StreamRecord record;
        record.number = static_cast<uint16_t>(ulStream);
        ReadValuesText(pHeader, "MimeType", record.mimeType);
        std::string ruleBook;
        record.bRuleBook = ReadValuesText(pHeader, "ASMRuleBook", ruleBook);
        // One stream with rules is enough to make QueryInterface offer IQZASMSource.
        m_bAnyRuleBook = m_bAnyRuleBook || record.bRuleBook;
        pHeader->GetPropertyULONG32("AvgBitRate", record.averageBitRate);
        record.pStats = create_statistics(record.number);
        if (record.pStats && record.pStats->m_bInitialized) {
            record.pStats->m_pClipBandwidth->SetInt(0);
            record.pStats->m_pMimeType->SetStr(record.mimeType.c_str());
        }
        // For a repeated number the first record stays. The new statistics object has no owner yet
        // and is deleted here; the source has already been given the header.
        if (m_streams.count(record.number)) {
            delete record.pStats;
            continue;
        }
        m_streamOrder.push_back(record.number);
        m_streams[record.number] = record;
    }
    m_bHeadersReceived = true;
    // Taken from the map, so a repeated stream number counts once.
    m_ulStreamsNotDone = static_cast<uint32_t>(m_streams.size());
    // Converted data is reverted on its way from the client, before anything reads it.
    if (bReverted && m_pClient && m_pRevert)
        m_pClient->InstallPacketFilter(m_pRevert);
    result = InitSockets();
    // When InitSockets would block it has noted action 1 itself and this part is skipped. The same
    // action is noted while the source still has the file header pending; otherwise setup is
    // requested at once.
    if (result == QZR_OK && m_bSocketsReady) {
        if (m_pSource->FileHeaderPending()) {
            m_ulPendingAction = 1;
        } else {
            result = send_setup_request();
            m_ulPendingAction = 0;
        }
    }
    SetSticky(result);
    return result;
}

QZRESULT RTSPProtocol::InitSockets()
{
    // In mode 2 the data shares the RTSP connection, so no sockets are made.
    if (m_lTransportMode == 2) {
        m_bSocketsReady = true;
        return QZR_OK;
    }
    // Sockets are not made at interrupt time: the next idle pass makes them.
    if (IQZInterruptState* pInterrupt = QZQueryAs<IQZInterruptState>(m_pContext, IID_IQZInterruptState)) {
        const bool bInterrupt = pInterrupt->AtInterruptTime();
        pInterrupt->Release();
        if (bInterrupt) {
            m_ulPendingAction = 1;
            return QZR_WOULD_BLOCK;
        }
    }
    QZRESULT result = m_pClient ? m_pClient->CreateSockets() : QZR_FAIL;
    // The client may put this off as well; it is treated like interrupt time, and m_bSocketsReady
    // stays false.
    if (result == QZR_WOULD_BLOCK) {
        m_ulPendingAction = 1;
        return result;
    }
    // Reached on failure too, so a failure shows only in the result.
    m_bSocketsReady = true;
    return QZ_FAILED(result) ? result : QZR_OK;
}

// Fills a list of transport types from the mode, the RTP-only flag and the mask, and passes it to
// the client in that order.
QZRESULT RTSPProtocol::send_setup_request()
{
    std::vector<int32_t> types;
    const bool bTCPAllowed = (m_ulTransportMask & 4) != 0;
    switch (m_lTransportMode) {
    case 0:
    case 1:
        if (m_bRTPOnly)
            types = {7};
        else if (m_lTransportMode == 0)
            types = {1, 2, 4, 7};
        else
            types = {2, 4, 7};
        // TCP types go behind the others, so they come last in the list. Mode 1 without RTP-only
        // gives 2, 4, 7 and, with the mask's bit of value 4 set, also 5, 3, 9.
        if (bTCPAllowed) {
            if (m_bRTPOnly)
                types.push_back(9);
            else
                types.insert(types.end(), {5, 3, 9});
        }
        break;
    case 2:
        types = m_bRTPOnly ? std::vector<int32_t>{9} : std::vector<int32_t>{5, 3, 9};
        break;
    default:
        QZLog1(kRTSPLogCategory, "RTSPProtocol[%p]::send_setup_request(): invalid transport %d", static_cast<void*>(this),
               m_lTransportMode);
        return QZR_FAIL;
    }
    // Joins again what set_transport split: the source is told 3 for cloaked TCP, while the member
    // stays 2.
    m_pSource->TransportStarted(m_lTransportMode == 2 && m_bCloaked ? 3 : m_lTransportMode);
    // The longest list, mode 0 with TCP allowed, has 7 entries, so 10 are enough.
    RTSPTransportEntry entries[10];
    for (size_t i = 0; i < types.size(); ++i)
        entries[i].type = types[i];
    IQZValues* pHeaders = nullptr;
    std::string cookie;
    // The values object is made only when there is a cookie; otherwise pHeaders stays null and is
    // passed as such.
    if (ReadValuesText(m_pSource->RequestHeaders(), "Cookie", cookie) && (pHeaders = NewHeaderValues())) {
        IQZBuffer* pBuffer = NewTextBuffer(cookie);
        pHeaders->SetPropertyCString("Cookie", pBuffer);
        pBuffer->Release();
    }
    QZRESULT result = m_pClient->RequestSetup(entries, static_cast<uint32_t>(types.size()), pHeaders);
    QZReleaseAndNull(pHeaders);
    return result;
}

QZRESULT RTSPProtocol::HandleSetupResponse(QZRESULT status)
{
    // Tested ahead of failures, so that waiting is never reported to the source as an error.
    if (status == QZR_WOULD_BLOCK)
        return m_pSource->Initialize();
    if (QZ_FAILED(status)) {
        m_pSource->ReportError(status);
        return status;
    }
    switch (m_pClient ? m_pClient->GetAcceptedTransport() : 0) {
    case kAcceptedMulticast:
        m_pSource->TransportStarted(0);
        // A multicast stream without rules of its own is received whole: its rule 0.
        for (uint16_t unIndex = 0; m_streams.count(unIndex); ++unIndex) {
            // The loop asks with count, which adds nothing; indexing alone would create a record
            // for the first missing number.
            if (!m_streams[unIndex].bRuleBook)
                Subscribe(unIndex, 0);
        }
        break;
    case kAcceptedUDP:
        // Unicast in place of multicast: its time-out is UDP's.
        if (m_lTransportMode == 0)
            m_lTransportMode = 1;
        m_pSource->TransportStarted(1);
        break;
    case kAcceptedTCP:
        // A session already in mode 2 was announced by send_setup_request. Only a change to TCP
        // from another mode, without cloaking, is announced here, and its success is reported only
        // if the source accepts the start.
        if (!m_bCloaked && m_lTransportMode != 2) {
            m_lTransportMode = 2;
            if (m_pSource->TransportStarted(2) == QZR_OK)
                m_pSource->TransportSucceeded(2, 0);
        }
        break;
    default:
        break;
    }
    if (m_pClient2)
        for (auto& [number, record] : m_streams)
            m_pClient2->BindStreamStatistics(number, record.pStats);
    return m_pSource->Initialize();
}

// The values are used only on success, but the status is passed on either way, so the plain
// handler also sees failures.
QZRESULT RTSPProtocol::HandleSetParameterResponseWithValues(QZRESULT status, IQZValues* pValues)
{
    uint32_t ulValue = 0;
    if (QZ_SUCCEEDED(status) && ReadNumber(pValues, "UpdateStatsInterval", ulValue))
        m_pSource->SetOption(10, IntervalMs(ulValue));
    std::string reconnect;
    if (QZ_SUCCEEDED(status) && ReadValuesText(pValues, "Reconnect", reconnect))
        m_pSource->SetReconnectInfo(pValues);
    return HandleSetParameterResponse(status);
}

QZRESULT RTSPProtocol::HandleRedirectRequest(const char* pszURL, uint32_t)
{
    if (!pszURL) {
        m_pSource->ReportError(QZR_DNR);
        return QZR_FAIL;
    }
    // A server may only send the player to another network server, never to a local file.
    if (!IsNetworkURL(pszURL)) {
        m_pSource->ReportError(QZR_INVALID_PROTOCOL);
        return QZR_INVALID_PROTOCOL;
    }
    CQZURL url(pszURL, m_pContext);
    IQZValues* pProperties = url.GetProperties();
    std::string host;
    std::string resource;
    // Stays 0 when the URL's properties hold no port, and is passed on like that.
    uint32_t ulPort = 0;
    bool bHost = ReadValuesText(pProperties, "host", host) && !host.empty();
    bool bResource = ReadValuesText(pProperties, "resource", resource);
    if (pProperties)
        pProperties->GetPropertyULONG32("port", ulPort);
    QZReleaseAndNull(pProperties);
    if (!bHost || !bResource) {
        m_pSource->ReportError(QZR_DNR);
        return QZR_DNR;
    }
    QZRESULT result = m_pSource->SetRedirectURL(host.c_str(), resource.c_str(), static_cast<uint16_t>(ulPort), pszURL);
    // Set directly and not through SetSticky, so a redirection replaces an error kept earlier, and
    // later failures then leave it in place.
    m_sticky = QZR_REDIRECTION;
    return result;
}

QZRESULT RTSPProtocol::HandleUseProxyRequest(const char* pszURL)
{
    if (!pszURL) {
        m_pSource->ReportError(QZR_DNR);
        return QZR_OK;
    }
    CQZURL url(pszURL, m_pContext);
    IQZValues* pProperties = url.GetProperties();
    std::string host;
    uint32_t ulPort = 0;
    bool bHost = ReadValuesText(pProperties, "host", host) && !host.empty();
    if (pProperties)
        pProperties->GetPropertyULONG32("port", ulPort);
    QZReleaseAndNull(pProperties);
    if (!bHost)
        return QZR_OK;
    // setup assigns m_host and m_path, so it is given copies and not pointers into the members it
    // overwrites.
    const std::string serverHost = m_host;
    const std::string path = m_path;
    // The old client and streams go before the proxy is set, and the proxy is set before setup,
    // which passes it to the new client.
    initialize_members();
    set_proxy(host, static_cast<uint16_t>(ulPort));
    return setup(serverHost.c_str(), path.c_str(), m_unPort, m_bSourceFlag, m_bCloaked, m_bSDPMode, m_unCloakPort);
}

QZRESULT RTSPProtocol::HandleSetParameterRequest(uint32_t, const char* pszName, IQZBuffer* pBuffer)
{
    if (!pszName)
        return QZR_NOTIMPL;
    if (strcmp(pszName, "MaximumASMBandwidth") == 0) {
        IUnknown* pPlayer = m_pSource->ProtocolPlayer();
        QZSource* pBandwidthSource = m_pSource->ProtocolBandwidthSource();
        // Without a player, a bandwidth source or a manager the request falls through and is
        // answered as not implemented.
        IQZBandwidthManager* pManager =
            pPlayer && pBandwidthSource ? QZQueryAs<IQZBandwidthManager>(pPlayer, IID_IQZBandwidthManager) : nullptr;
        if (pManager) {
            // The text is copied by its size because the buffer need not end in a zero, which
            // strtoul depends on. A missing buffer reads as 0.
            const std::string value = pBuffer && pBuffer->GetBuffer()
                                          ? std::string(reinterpret_cast<const char*>(pBuffer->GetBuffer()),
                                                        pBuffer->GetSize())
                                          : std::string();
            pManager->ChangeBW(static_cast<uint32_t>(strtoul(value.c_str(), nullptr, 10)), pBandwidthSource);
            pManager->Release();
            return QZR_OK;
        }
    }
    // Here the control data arrives as raw bytes; the overload below takes the same parameter as
    // base64 text. Both end in ControlBufferReady.
    if (strcmp(pszName, "DataConvertBuffer") == 0 && m_pRevert)
        return m_pRevert->ControlBufferReady(pBuffer);
    return QZR_NOTIMPL;
}

QZRESULT RTSPProtocol::HandleSetParameterRequest(const char* pszName, const char*, const char* pszContent)
{
    if (!pszName || strcmp(pszName, "DataConvertBuffer") != 0)
        return QZR_NOTIMPL;
    if (!pszContent || !*pszContent)
        return QZR_INVALID_PARAMETER;
    const size_t length = strlen(pszContent);
    // Four characters decode to at most 3 bytes, and the extra 3 cover the rounding: 10 characters
    // give 7 + 3 = 10 bytes of room.
    std::vector<unsigned char> bytes(length * 3 / 4 + 3);
    const int32_t lBytes = BinFrom64(pszContent, static_cast<int32_t>(length), bytes.data());
    // A result of 0 is refused too, so the controller is never handed an empty buffer from here.
    if (lBytes <= 0)
        return QZR_FAIL;
    IQZBuffer* pBuffer = nullptr;
    QZRESULT result = CreateAndSetBufferCCF(pBuffer, bytes.data(), static_cast<uint32_t>(lBytes), m_pContext);
    if (QZ_SUCCEEDED(result) && pBuffer)
        result = m_pRevert ? m_pRevert->ControlBufferReady(pBuffer) : QZR_UNEXPECTED;
    QZReleaseAndNull(pBuffer);
    return result;
}

QZRESULT RTSPProtocol::SendControlBuffer(IQZBuffer* pBuffer)
{
    if (!pBuffer || !m_pClient)
        return QZR_FAIL;
    // Room for whole groups of 4 and the terminating zero: 10 bytes need 16 + 1 characters, and 13
    // + 4 gives exactly 17.
    std::string text(pBuffer->GetSize() * 4 / 3 + 4, '\0');
    const int32_t lLength = BinTo64(pBuffer->GetBuffer(), static_cast<int32_t>(pBuffer->GetSize()), text.data());
    // The returned length includes the terminating zero, which is cut off; a failed encoding
    // leaves an empty text.
    text.resize(lLength > 0 ? static_cast<size_t>(lLength - 1) : 0);
    return m_pClient->RequestSetParameter("DataConvertBuffer", "1", "base64", text.c_str());
}

void RTSPProtocol::ReleaseRevert()
{
    if (m_pRevert) {
        // The pointer back is cleared before Done, so nothing that Done sets off can call into
        // this object, which may be in its destructor.
        m_pRevert->SetControlResponse(nullptr);
        m_pRevert->Done();
        QZReleaseAndNull(m_pRevert);
    }
}

// Wraps one rule in a list, since the client takes lists. Rule and list live on the stack, so they
// are valid only during the call. The structure takes the rule number before the stream number,
// the reverse of the arguments.
QZRESULT RTSPProtocol::SendRule(uint16_t unStreamNumber, uint16_t unRuleNumber, bool bOn)
{
    if (!m_pClient)
        return QZR_FAIL;
    RTSPRuleSubscription rule{unRuleNumber, unStreamNumber, bOn ? 1 : 0};
    CQZSimpleList rules;
    rules.AddTail(&rule);
    return bOn ? m_pClient->SubscribeRules(&rules) : m_pClient->UnsubscribeRules(&rules);
}

QZRESULT RTSPProtocol::Subscribe(uint16_t unStreamNumber, uint16_t unRuleNumber)
{
    return SendRule(unStreamNumber, unRuleNumber, true);
}

QZRESULT RTSPProtocol::Unsubscribe(uint16_t unStreamNumber, uint16_t unRuleNumber)
{
    return SendRule(unStreamNumber, unRuleNumber, false);
}

// The whole list goes to the client in one call, unlike Subscribe and Unsubscribe, which send one
// rule each.
QZRESULT RTSPProtocol::RuleChange(CQZSimpleList* pChanges)
{
    return m_pClient ? m_pClient->ChangeRules(pChanges) : QZR_FAIL;
}

QZRESULT RTSPProtocol::PacketReady(IQZPacket* pPacket)
{
    return m_pClient ? m_pClient->SendBackChannelPacket(pPacket) : QZR_FAIL;
}

QZRESULT RTSPProtocol::HandleAlertRequest(QZRESULT, int32_t lCode, const char* pszText)
{
    // The alert is only noted here, in place of any action still pending. The text is copied
    // because the caller's pointer need not outlive this call, and null becomes an empty text.
    m_ulPendingAction = 2;
    m_lAlertCode = lCode;
    m_alertText = pszText ? pszText : "";
    if (IQZRegistry* pRegistry = m_pSource->Registry())
        pRegistry->DeleteByName("CredCache");
    return QZR_OK;
}

#include "framework/sources/rtsp_client_protocol.h"

#include <strings.h>

#include <algorithm>
#include <iterator>
#include <new>

#include "framework/net/net_results.h"
#include "framework/runtime/query_helpers.h"
#include "framework/runtime/qz_buffer.h"
#include "framework/sources/values_text.h"

namespace {

constexpr uint16_t kDefaultRTSPPort = 554;
constexpr uint16_t kDefaultHTTPPort = 80;

constexpr int32_t kMulticastType = 1;

bool IsTCPType(int32_t type) { return type == 3 || type == 5 || type == 9; }
bool IsUDPType(int32_t type) { return type == 2 || type == 4 || type == 7; }

// Headers of the protocol itself: a server's set-parameter request names its parameters in
// the others.
bool IsProtocolHeader(const std::string& name)
{
    static const char* const kNames[] = {"CSeq",   "Session", "Content-Type", "Content-Length", "Content-Base",
                                         "Content-Encoding", "Server", "Date", "User-Agent", "Require",
                                         "Proxy-Require"};
    return std::any_of(std::begin(kNames), std::end(kNames),
                       [&](const char* pszName) { return strcasecmp(name.c_str(), pszName) == 0; });
}

std::string TrimmedHeaderText(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

void AddCount(CStatisticEntry* pEntry, uint32_t ulValue)
{
    if (pEntry)
        pEntry->SetInt(static_cast<int32_t>(ulValue));
}

} // namespace

CQZRTSPClientProtocol::CQZRTSPClientProtocol(IUnknown* pContext) : m_pContext(QZHeld(pContext)) {}

CQZRTSPClientProtocol::~CQZRTSPClientProtocol()
{
    Shutdown();
    QZReleaseAndNull(m_pContext);
}

QZRESULT CQZRTSPClientProtocol::QueryInterface(const GUID& iid, void** out)
{
    QZInterfaceEntry entries[] = {
        {&IID_IUnknown, static_cast<IQZRTSPClientProtocol*>(this)},
        {&IID_IQZRTSPClientProtocol, static_cast<IQZRTSPClientProtocol*>(this)},
        {&IID_IQZRTSPClientProtocol2, static_cast<IQZRTSPClientProtocol2*>(this)},
        {&IID_IQZRTSPTunnelInfo, static_cast<IQZRTSPTunnelInfo*>(this)},
    };
    return QIFind(entries, iid, out);
}

QZRESULT CQZRTSPClientProtocol::SetClientVersion(const char* pszVersion)
{
    m_version = pszVersion ? pszVersion : "";
    return QZR_OK;
}

QZRESULT CQZRTSPClientProtocol::OpenSession(IUnknown* pContext, const char* pszHost, uint16_t unPort,
                                            IQZRTSPResponseSink* pSink, bool bProxy, IQZValues*, IQZValues*,
                                            bool bCloaked, uint16_t unCloakPort, uint32_t, const char* pszPath)
{
    if (!pSink || !pszHost || !*pszHost)
        return QZR_INVALID_PARAMETER;
    // Session descriptions handed in place of a server are not spoken; a proxy is spoken to
    // only once it is known.
    if (!pszPath || (bProxy && m_proxyHost.empty()))
        return QZR_NOTIMPL;
    if (m_pEngine)
        return QZR_UNEXPECTED;
    IUnknown* pOwner = pContext ? pContext : m_pContext;
    QZRESULT result = QZNetworkServices::Create(pOwner, m_pServices);
    if (QZ_FAILED(result))
        return result;
    m_pSink = QZHeld(pSink);
    m_pEngine = std::make_unique<QZRTSPClientEngine>(pOwner, m_pServices, this);
    if (!m_version.empty())
        m_pEngine->SetClientVersion(m_version);
    if (bCloaked) {
        // The port given first, then the rest of the list.
        std::vector<uint16_t> ports;
        if (unCloakPort)
            ports.push_back(unCloakPort);
        for (uint16_t unListed : m_cloakPorts)
            if (unListed && std::find(ports.begin(), ports.end(), unListed) == ports.end())
                ports.push_back(unListed);
        if (ports.empty())
            ports.push_back(kDefaultHTTPPort);
        return bProxy ? m_pEngine->OpenTunnelled(pszHost, unPort, pszPath, ports, m_proxyHost,
                                                 m_unProxyPort ? m_unProxyPort : kDefaultHTTPPort)
                      : m_pEngine->OpenTunnelled(pszHost, unPort, pszPath, ports);
    }
    return bProxy ? m_pEngine->Open(pszHost, unPort, pszPath, m_proxyHost, m_unProxyPort ? m_unProxyPort : kDefaultRTSPPort)
                  : m_pEngine->Open(pszHost, unPort, pszPath);
}

QZRESULT CQZRTSPClientProtocol::SetCloakInfo(const uint16_t* pPorts, uint8_t ucCount, IQZValues*)
{
    if (!pPorts && ucCount)
        return QZR_INVALID_PARAMETER;
    m_cloakPorts.assign(pPorts, pPorts + ucCount);
    return QZR_OK;
}

QZRESULT CQZRTSPClientProtocol::Shutdown()
{
    if (m_pEngine)
        m_pEngine->Teardown();
    m_pEngine.reset();
    ClearQueues();
    if (m_pServices) {
        m_pServices->Close();
        QZReleaseAndNull(m_pServices);
    }
    InstallPacketFilter(nullptr);
    QZReleaseAndNull(m_pSink);
    return QZR_OK;
}

QZRESULT CQZRTSPClientProtocol::InstallPacketFilter(RawPacketFilter* pFilter)
{
    if (m_pPacketFilter) {
        m_pPacketFilter->SetFilterResponse(nullptr);
        QZReleaseAndNull(m_pPacketFilter);
    }
    if (pFilter) {
        m_pPacketFilter = QZHeld(pFilter);
        m_pPacketFilter->SetFilterResponse(this);
    }
    return QZR_OK;
}

QZRESULT CQZRTSPClientProtocol::FilterPacket(IQZPacket* pPacket)
{
    if (!pPacket)
        return QZR_INVALID_PARAMETER;
    StreamQueue& queue = m_queues[pPacket->GetStreamNumber()];
    pPacket->AddRef();
    queue.packets.push_back(pPacket);
    if (IQZBuffer* pBuffer = pPacket->GetBuffer()) {
        queue.bytes += pBuffer->GetSize();
        pBuffer->Release();
    }
    m_bReceivedData = true;
    return QZR_OK;
}

void CQZRTSPClientProtocol::ClearQueues()
{
    for (auto& [stream, queue] : m_queues) {
        for (IQZPacket* pPacket : queue.packets)
            pPacket->Release();
        queue.packets.clear();
        queue.bytes = 0;
    }
}

QZRESULT CQZRTSPClientProtocol::RequestStreamDescription(const char*, IQZValues* pHeaders)
{
    if (!m_pEngine)
        return QZR_UNEXPECTED;
    // Credentials given with the request go out with it and with the session's later requests.
    std::string authorization;
    if (ReadValuesText(pHeaders, "Authorization", authorization))
        m_pEngine->SetAuthorization(authorization);
    return m_pEngine->Describe();
}

QZRESULT CQZRTSPClientProtocol::CreateSockets()
{
    return m_pEngine ? m_pEngine->CreateDatagramChannels() : QZR_UNEXPECTED;
}

QZRESULT CQZRTSPClientProtocol::RequestSetup(const RTSPTransportEntry* pEntries, uint32_t ulCount, IQZValues*)
{
    if (!m_pEngine)
        return QZR_UNEXPECTED;
    bool bTCP = !pEntries;
    bool bUDP = false;
    bool bMulticast = false;
    for (uint32_t i = 0; pEntries && i < ulCount; ++i) {
        bTCP = bTCP || IsTCPType(pEntries[i].type);
        bUDP = bUDP || IsUDPType(pEntries[i].type);
        bMulticast = bMulticast || pEntries[i].type == kMulticastType;
    }
    // UDP when the list offers it and the ports were made, else interleaved on the connection.
    if (!(bUDP && m_pEngine->UsesUDP())) {
        m_pEngine->CloseDatagramChannels();
        if (!bTCP) {
            if (m_pSink)
                m_pSink->HandleSetupResponse(QZR_NET_UDP);
            return QZR_OK;
        }
    }
    return m_pEngine->Setup(bMulticast && m_pEngine->UsesUDP());
}

QZRESULT CQZRTSPClientProtocol::RequestSetParameter(const char* pszName, const char* pszValue,
                                                    const char* pszMimeType, const char* pszContent)
{
    if (!m_pEngine)
        return QZR_UNEXPECTED;
    if (!pszName || !*pszName)
        return m_pEngine->KeepAlive();
    return m_pEngine->SetParameter(pszName, pszValue ? pszValue : "", pszMimeType ? pszMimeType : "",
                                   pszContent ? pszContent : "");
}

QZRESULT CQZRTSPClientProtocol::RequestPlay(uint32_t ulFrom, uint32_t ulTo, uint32_t)
{
    return m_pEngine ? m_pEngine->Play(ulFrom, ulTo) : QZR_UNEXPECTED;
}

QZRESULT CQZRTSPClientProtocol::RequestPause() { return m_pEngine ? m_pEngine->Pause() : QZR_UNEXPECTED; }

QZRESULT CQZRTSPClientProtocol::RequestResume() { return m_pEngine ? m_pEngine->Resume() : QZR_UNEXPECTED; }

QZRESULT CQZRTSPClientProtocol::RequestTeardown()
{
    if (m_pEngine)
        m_pEngine->Teardown();
    return QZR_OK;
}

QZRESULT CQZRTSPClientProtocol::SendStatisticsReport(const char* pszReport)
{
    return m_pEngine && pszReport ? m_pEngine->KeepAlive() : QZR_UNEXPECTED;
}

QZRESULT CQZRTSPClientProtocol::TakePacket(uint16_t unStream, IQZPacket*& pPacket)
{
    pPacket = nullptr;
    auto it = m_queues.find(unStream);
    if (it == m_queues.end() || it->second.packets.empty())
        return it != m_queues.end() && it->second.done ? QZR_STREAM_DONE : QZR_NO_DATA;
    pPacket = it->second.packets.front();
    it->second.packets.pop_front();
    if (IQZBuffer* pBuffer = pPacket->GetBuffer()) {
        it->second.bytes -= pBuffer->GetSize();
        pBuffer->Release();
    }
    return QZR_OK;
}

QZRESULT CQZRTSPClientProtocol::SetProxyServer(const char* pszHost, uint16_t unPort)
{
    if (!pszHost || !*pszHost)
        return QZR_INVALID_PARAMETER;
    m_proxyHost = pszHost;
    m_unProxyPort = unPort;
    return QZR_OK;
}

QZRESULT CQZRTSPClientProtocol::GetBufferingFigures(uint16_t unStream, uint32_t& ulLowest, uint32_t& ulHighest,
                                                    uint32_t& ulBytes, bool& bDone)
{
    ulLowest = ulHighest = ulBytes = 0;
    bDone = false;
    auto it = m_queues.find(unStream);
    if (it == m_queues.end())
        return QZR_INVALID_PARAMETER;
    const StreamQueue& queue = it->second;
    if (!queue.packets.empty()) {
        ulLowest = queue.packets.front()->GetTime();
        ulHighest = queue.packets.back()->GetTime();
    }
    ulBytes = queue.bytes;
    bDone = queue.done;
    return QZR_OK;
}

QZRESULT CQZRTSPClientProtocol::DiscardForSeek()
{
    ClearQueues();
    if (m_pEngine)
        m_pEngine->DiscardUntilPlayAnswer();
    return QZR_OK;
}

QZRESULT CQZRTSPClientProtocol::BindStreamStatistics(uint16_t unStream, STREAM_STATS* pStats)
{
    m_queues[unStream].pStats = pStats;
    return QZR_OK;
}

void CQZRTSPClientProtocol::OnOptions(const QZRTSPMessage& response)
{
    if (!m_pSink)
        return;
    m_pSink->InitDone(QZR_OK);
    IQZValues* pHeaders = NewKeyValueHeaders(response.headers);
    if (m_pSink)
        m_pSink->HandleOptionsResponse(QZR_OK, pHeaders);
    QZReleaseAndNull(pHeaders);
}

void CQZRTSPClientProtocol::OnDescribed(IQZValues* pFileHeader, const std::vector<IQZValues*>& streamHeaders)
{
    for (IQZValues* pHeader : streamHeaders) {
        uint32_t ulStream = 0;
        pHeader->GetPropertyULONG32("StreamNumber", ulStream);
        m_queues[static_cast<uint16_t>(ulStream)];
    }
    IQZValues* pResponse = NewKeyValueHeaders({});
    if (m_pSink)
        m_pSink->HandleStreamDescriptionResponse(QZR_OK, pFileHeader, &streamHeaders, pResponse);
    QZReleaseAndNull(pResponse);
}

void CQZRTSPClientProtocol::OnSetupDone(uint32_t ulAcceptedTransport)
{
    m_ulAccepted = ulAcceptedTransport;
    if (m_pSink)
        m_pSink->HandleSetupResponse(QZR_OK);
}

void CQZRTSPClientProtocol::OnPlaying()
{
    if (m_pSink)
        m_pSink->HandlePlayResponse(QZR_OK);
}

void CQZRTSPClientProtocol::OnPacket(const QZRTSPStreamPacket& packet)
{
    auto* pPacket = new (std::nothrow) CQZRTPPacket;
    if (!pPacket)
        return;
    pPacket->AddRef();
    IQZBuffer* pBuffer = new (std::nothrow) CQZBuffer;
    if (!pBuffer) {
        pPacket->Release();
        return;
    }
    pBuffer->AddRef();
    pBuffer->Set(reinterpret_cast<const uint8_t*>(packet.payload.data()), static_cast<uint32_t>(packet.payload.size()));
    // Rule 1 is the marker's, as the default rule book ("marker=0;marker=1;") reads it.
    pPacket->SetRTP(pBuffer, packet.timeMs, packet.rtpTime, packet.stream, 0, packet.rtp.marker ? 1 : 0);
    pBuffer->Release();
    if (m_pPacketFilter)
        m_pPacketFilter->FilterPacket(pPacket);
    else
        FilterPacket(pPacket);
    pPacket->Release();
    StreamQueue& queue = m_queues[packet.stream];
    if (queue.pStats && queue.pStats->m_bInitialized && m_pEngine) {
        for (const auto& stream : m_pEngine->Streams()) {
            if (stream.number != packet.stream)
                continue;
            AddCount(queue.pStats->m_pReceived, stream.tracker.Received());
            AddCount(queue.pStats->m_pNormal, stream.tracker.Normal());
            AddCount(queue.pStats->m_pLost, stream.tracker.Lost());
            AddCount(queue.pStats->m_pLate, stream.tracker.Late());
            AddCount(queue.pStats->m_pDuplicate, stream.tracker.Duplicate());
            AddCount(queue.pStats->m_pTotal, stream.tracker.Expected());
        }
    }
}

void CQZRTSPClientProtocol::OnRedirect(const std::string& url)
{
    if (m_pSink)
        m_pSink->HandleRedirectRequest(url.c_str(), 0);
}

void CQZRTSPClientProtocol::OnError(const std::string& method, QZRESULT status, const QZRTSPMessage* pResponse)
{
    IQZRTSPResponseSink* pSink = QZHeld(m_pSink);
    if (!pSink)
        return;
    if (method.empty() || method == "OPTIONS") {
        if (status == QZR_UNEXPECTED_STREAM_END)
            pSink->HandleProtocolError(status);
        else
            pSink->InitDone(status);
    } else if (status == QZR_NOT_AUTHORIZED) {
        IQZValues* pHeaders = pResponse ? NewKeyValueHeaders(pResponse->headers) : nullptr;
        pSink->HandleWWWAuthentication(status, pHeaders);
        QZReleaseAndNull(pHeaders);
    } else if (method == "DESCRIBE") {
        pSink->HandleStreamDescriptionResponse(status, nullptr, nullptr, nullptr);
    } else if (method == "SETUP") {
        pSink->HandleSetupResponse(status);
    } else if (method == "PLAY") {
        pSink->HandlePlayResponse(status);
    } else {
        pSink->HandleProtocolError(status);
    }
    pSink->Release();
}

void CQZRTSPClientProtocol::OnStreamEnd(uint16_t unStream)
{
    m_queues[unStream].done = true;
    if (m_pSink)
        m_pSink->HandleStreamDone(QZR_OK, unStream);
}

void CQZRTSPClientProtocol::OnServerRequest(const QZRTSPMessage& request)
{
    if (request.method != "SET_PARAMETER" || !m_pSink)
        return;
    IQZRTSPResponseSink* pSink = QZHeld(m_pSink);
    const std::string* pType = request.Header("Content-Type");
    if (pType && strcasecmp(TrimmedHeaderText(*pType).c_str(), "text/parameters") == 0) {
        // One "name: value" a line; the value goes on as a buffer.
        size_t start = 0;
        while (start < request.body.size()) {
            size_t end = request.body.find('\n', start);
            if (end == std::string::npos)
                end = request.body.size();
            const std::string line = request.body.substr(start, end - start);
            start = end + 1;
            const size_t colon = line.find(':');
            if (colon == std::string::npos)
                continue;
            const std::string name = TrimmedHeaderText(line.substr(0, colon));
            const std::string value = TrimmedHeaderText(line.substr(colon + 1));
            if (name.empty())
                continue;
            auto* pValue = new (std::nothrow) CQZBuffer;
            if (!pValue)
                continue;
            pValue->AddRef();
            pValue->Set(reinterpret_cast<const uint8_t*>(value.data()), static_cast<uint32_t>(value.size()));
            pSink->HandleSetParameterRequest(request.CSeq(), name.c_str(), pValue);
            pValue->Release();
        }
    } else {
        for (const auto& [name, value] : request.headers)
            if (!IsProtocolHeader(name))
                pSink->HandleSetParameterRequest(name.c_str(), value.c_str(), request.body.c_str());
    }
    pSink->Release();
}

IUnknown* MakeRTSPClientProtocol(IUnknown* pContext)
{
    return static_cast<IQZRTSPClientProtocol*>(new (std::nothrow) CQZRTSPClientProtocol(pContext));
}

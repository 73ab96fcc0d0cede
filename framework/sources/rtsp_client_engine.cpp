/*
 * Runs one RTSP session from the client's side: OPTIONS, DESCRIBE, a SETUP for each stream, then
 * PLAY and PAUSE. m_step holds the request under way or the state reached, and public calls that
 * do not fit it return QZR_UNEXPECTED. The connection reports back through OnConnected, OnMessage
 * and OnClosed; HandleResponse moves the step on and informs the sink. OnFrame turns media frames
 * into packets timed on the presentation's time line and answers sender reports. Teardown or Fail
 * ends the session, and an ended engine is not opened again.
 */
#include "framework/sources/rtsp_client_engine.h"

#include <arpa/inet.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "framework/net/net_results.h"
#include "framework/runtime/qz_buffer.h"
#include "framework/sources/sdp_stream_description.h"
#include "framework/sources/values_text.h"

namespace {

// Whole-number arithmetic keeps the decimal point independent of the locale: 90500 gives "90.500"
// and 5 gives "0.005".
std::string NptSeconds(uint32_t ulMs)
{
    char text[32];
    snprintf(text, sizeof text, "%u.%03u", ulMs / 1000, ulMs % 1000);
    return text;
}

} // namespace

// Codes that HandleResponse treats specially need results of their own: 401 and 407 let DESCRIBE
// be repeated, and 461 makes a multicast SETUP fall back to unicast. The remaining 4xx codes and
// anything below 200 become QZR_FAIL.
QZRESULT RTSPStatusResult(uint32_t ulStatus)
{
    if (ulStatus >= 200 && ulStatus < 300)
        return QZR_OK;
    if (ulStatus >= 300 && ulStatus < 400)
        return QZR_REDIRECTION;
    switch (ulStatus) {
    case 401:
    case 407:
        return QZR_NOT_AUTHORIZED;
    case 404:
        return QZR_DOC_MISSING;
    case 461:
        return QZR_BAD_TRANSPORT;
    default:
        return ulStatus >= 500 ? QZR_BAD_SERVER : QZR_FAIL;
    }
}

QZRTSPClientEngine::QZRTSPClientEngine(IUnknown* pContext, IQZNetworkServices* pServices,
                                       IQZRTSPClientEngineSink* pSink)
    : m_pContext(pContext), m_pServices(pServices), m_pSink(pSink), m_pConnection(new QZRTSPConnection(pServices, this))
{
    m_pConnection->AddRef();
}

QZRTSPClientEngine::~QZRTSPClientEngine()
{
    // Channels and connection were given this engine as their receiver, so both are closed before
    // its members go.
    CloseDatagramChannels();
    m_pConnection->Close();
    m_pConnection->Release();
    ReleaseHeaders();
}

void QZRTSPClientEngine::ReleaseHeaders()
{
    QZReleaseAndNull(m_pFileHeader);
    for (IQZValues* pHeader : m_streamHeaders)
        pHeader->Release();
    m_streamHeaders.clear();
}

QZRESULT QZRTSPClientEngine::Open(const std::string& address, uint16_t unPort, const std::string& path,
                                  const std::string& proxy, uint16_t unProxyPort)
{
    if (m_step != Step::kIdle)
        return QZR_UNEXPECTED;
    m_address = address;
    m_url = "rtsp://" + address + ":" + std::to_string(unPort) + (path.empty() || path[0] != '/' ? "/" : "") + path;
    m_step = Step::kOptions;
    if (!proxy.empty())
        return m_pConnection->Connect(proxy.c_str(), unProxyPort);
    return m_pConnection->Connect(address.c_str(), unPort);
}

// The RTSP URL keeps unPort, while the connection is tried on the cloak ports in turn. QZR_OK
// means only that an attempt has started: if it fails later, OnConnected moves on to the next
// port.
QZRESULT QZRTSPClientEngine::OpenTunnelled(const std::string& address, uint16_t unPort, const std::string& path,
                                           std::vector<uint16_t> cloakPorts, const std::string& proxy,
                                           uint16_t unProxyPort)
{
    if (m_step != Step::kIdle || cloakPorts.empty())
        return QZR_UNEXPECTED;
    m_address = address;
    m_path = path.empty() || path[0] != '/' ? "/" + path : path;
    m_url = "rtsp://" + address + ":" + std::to_string(unPort) + m_path;
    m_cloakPorts = std::move(cloakPorts);
    m_nextCloakPort = 0;
    m_tunnelProxy = proxy;
    m_unTunnelProxyPort = unProxyPort;
    m_step = Step::kOptions;
    return TunnelToNextPort() ? QZR_OK : QZR_NET_CONNECT;
}

bool QZRTSPClientEngine::TunnelToNextPort()
{
    while (m_nextCloakPort < m_cloakPorts.size()) {
        // The index advances before the attempt, so a further call starts at the next port and a
        // failing one is not tried twice.
        const uint16_t unPort = m_cloakPorts[m_nextCloakPort++];
        QZTunnelTarget tunnel;
        const std::string authority = m_address + ":" + std::to_string(unPort);
        tunnel.address = m_tunnelProxy.empty() ? m_address : m_tunnelProxy;
        tunnel.port = m_tunnelProxy.empty() ? unPort : m_unTunnelProxyPort;
        // An HTTP proxy needs the absolute URL to know where to forward, while the server itself
        // gets just the path.
        tunnel.target = m_tunnelProxy.empty() ? m_path : "http://" + authority + m_path;
        tunnel.host = authority;
        tunnel.userAgent = m_userAgent;
        tunnel.cookie = NewTunnelCookie();
        // Each port is tried on a connection of its own.
        m_pConnection->Close();
        m_pConnection->Release();
        m_pConnection = new QZRTSPConnection(m_pServices, this);
        m_pConnection->AddRef();
        if (QZ_SUCCEEDED(m_pConnection->ConnectTunnelled(tunnel)))
            return true;
    }
    return false;
}

// Sends a request whose answer is awaited. Just one CSeq is pending at a time, so a newer request
// replaces an older one, whose answer OnMessage then ignores. A return of 0 means that sending
// failed and Fail has already ended the session.
uint32_t QZRTSPClientEngine::Request(const std::string& method, const std::string& url, QZRTSPHeaders headers)
{
    headers.emplace_back("User-Agent", m_userAgent);
    if (!m_authorization.empty())
        headers.emplace_back("Authorization", m_authorization);
    m_method = method;
    m_ulPendingCSeq = m_pConnection->Send(method, url, headers);
    if (!m_ulPendingCSeq)
        Fail(QZR_NET_WRITE, nullptr);
    return m_ulPendingCSeq;
}

QZRESULT QZRTSPClientEngine::Describe()
{
    if (m_step != Step::kReady && m_step != Step::kDescribe)
        return QZR_UNEXPECTED;
    m_step = Step::kDescribe;
    return Request("DESCRIBE", m_url, {{"Accept", "application/sdp"}}) ? QZR_OK : QZR_FAIL;
}

QZRESULT QZRTSPClientEngine::CreateDatagramChannels()
{
    // The streams come from the description, so this belongs after OnDescribed and before Setup.
    // Each stream uses two channel numbers: 127 streams take 0 to 253, which fits the one-byte
    // channel.
    if (m_streams.empty() || m_streams.size() > 127)
        return QZR_UNEXPECTED;
    CloseDatagramChannels();
    for (size_t i = 0; i < m_streams.size(); ++i) {
        auto channel = std::make_unique<QZRTSPDatagramChannel>(m_pServices, static_cast<uint8_t>(i), this);
        const QZRESULT result = channel->Open();
        if (QZ_FAILED(result)) {
            // It is all or nothing: with some channels left open, SetupNext would mix UDP and
            // interleaved streams.
            CloseDatagramChannels();
            return result;
        }
        m_channels.push_back(std::move(channel));
    }
    return QZR_OK;
}

void QZRTSPClientEngine::CloseDatagramChannels()
{
    for (auto& channel : m_channels)
        channel->Close();
    m_channels.clear();
}

// A stream without a datagram channel is interleaved, so its report goes back over the RTSP
// connection on the channel number given.
void QZRTSPClientEngine::SendRtcp(size_t index, uint8_t channel, const std::string& data)
{
    if (index < m_channels.size())
        m_channels[index]->SendRtcp(data);
    else if (m_pConnection)
        m_pConnection->SendFrame(channel, data);
}

// Starts the chain of SETUP requests; its end is reported by OnSetupDone, not by the return value.
// Multicast is asked for only when UsesUDP() holds.
QZRESULT QZRTSPClientEngine::Setup(bool bMulticast)
{
    if (m_step != Step::kSetup || m_streams.empty())
        return QZR_UNEXPECTED;
    m_bAskMulticast = bMulticast && UsesUDP();
    m_ulMulticastStreams = 0;
    m_nextSetup = 0;
    SetupNext();
    return QZR_OK;
}

// Sends PLAY without a Range, which continues from the pause, and may do so before PAUSE is
// answered. Clearing hasRtpInfo lets the answer's RTP-Info, or else the next accepted packet,
// supply a new base timestamp.
QZRESULT QZRTSPClientEngine::Resume()
{
    if (m_step != Step::kPaused && m_step != Step::kPause)
        return QZR_UNEXPECTED;
    m_step = Step::kPlay;
    for (Stream& stream : m_streams)
        stream.hasRtpInfo = false;
    return Request("PLAY", m_contentBase.empty() ? m_url : m_contentBase) ? QZR_OK : QZR_FAIL;
}

void QZRTSPClientEngine::OnConnected(QZRESULT status)
{
    // Only tunnelled sessions have ports left to try; after a plain Open the port list is empty
    // and the failure is reported.
    if (QZ_FAILED(status) && m_step == Step::kOptions && TunnelToNextPort())
        return;
    if (QZ_FAILED(status)) {
        // No request has been sent yet, so the error carries an empty method.
        m_method.clear();
        Fail(QZR_NET_CONNECT, nullptr);
        return;
    }
    Request("OPTIONS", m_url);
}

std::string QZRTSPClientEngine::StreamURL(const Stream& stream) const
{
    if (stream.control.rfind("rtsp://", 0) == 0)
        return stream.control;
    std::string base = m_contentBase.empty() ? m_url : m_contentBase;
    if (stream.control.empty() || stream.control == "*")
        return base;
    if (base.back() != '/')
        base += '/';
    return base + stream.control;
}

void QZRTSPClientEngine::OnMessage(const QZRTSPMessage& message)
{
    if (!message.isResponse) {
        // The server's own requests are answered so that it keeps the session.
        m_pConnection->SendOK(message.CSeq());
        if (m_pSink)
            m_pSink->OnServerRequest(message);
        return;
    }
    // Answers to KeepAlive and SetParameter, and to a PLAY or PAUSE overtaken by a later request,
    // end here.
    if (message.CSeq() != m_ulPendingCSeq)
        return;
    // Cleared before handling, because HandleResponse may send the next SETUP and store a new
    // number, which clearing afterwards would wipe out.
    m_ulPendingCSeq = 0;
    HandleResponse(message);
}

void QZRTSPClientEngine::HandleResponse(const QZRTSPMessage& response)
{
    QZRESULT status = RTSPStatusResult(response.status);
    if (status == QZR_REDIRECTION) {
        const std::string* pLocation = response.Header("Location");
        m_step = Step::kEnded;
        if (!pLocation)
            Fail(QZR_BAD_SERVER, &response);
        else if (m_pSink)
            m_pSink->OnRedirect(*pLocation);
        return;
    }
    // A server that refuses multicast is asked for the client's own ports, for this stream
    // and those after it.
    if (m_step == Step::kSetup && m_bMulticastAsked && status == QZR_BAD_TRANSPORT) {
        // m_nextSetup has not advanced, so SetupNext repeats the SETUP for this same stream.
        m_bMulticastAsked = false;
        m_bAskMulticast = false;
        SetupNext();
        return;
    }
    // A challenge to the description leaves the session open: DESCRIBE may be asked again
    // with credentials.
    if (status == QZR_NOT_AUTHORIZED && m_step == Step::kDescribe) {
        if (m_pSink)
            m_pSink->OnError(m_method, status, &response);
        return;
    }
    if (QZ_FAILED(status)) {
        Fail(status, &response);
        return;
    }
    switch (m_step) {
    case Step::kOptions:
        m_step = Step::kReady;
        if (m_pSink)
            m_pSink->OnOptions(response);
        break;
    case Step::kDescribe: {
        // From here on the Content-Base, when given, replaces the opened URL for PLAY, PAUSE,
        // TEARDOWN and relative stream URLs.
        if (const std::string* pBase = response.Header("Content-Base"))
            m_contentBase = *pBase;
        // Set before reading, because ReadDescription calls OnDescribed and a sink that calls
        // Setup from there needs this step.
        m_step = Step::kSetup;
        QZRESULT described = ReadDescription(response.body);
        if (QZ_FAILED(described))
            Fail(described, &response);
        break;
    }
    case Step::kSetup: {
        // Stored before SetupNext runs, so the session id is known when the next request goes out.
        if (const std::string* pSession = response.Header("Session"))
            m_pConnection->SetSession(SessionId(*pSession));
        const std::string* pTransport = response.Header("Transport");
        uint32_t ulGroup = 0;
        uint16_t unGroupPort = 0;
        // Reached only when the answer really names a group; a server that answers a multicast
        // request with something else is handled by the unicast branch.
        if (m_bMulticastAsked && pTransport && MulticastGroupOf(*pTransport, ulGroup, unGroupPort)) {
            const QZRESULT joined = m_channels[m_nextSetup]->JoinGroup(ulGroup, unGroupPort);
            if (QZ_FAILED(joined)) {
                Fail(joined, &response);
                return;
            }
            ++m_ulMulticastStreams;
        } else if (m_nextSetup < m_channels.size()) {
            in_addr server{};
            // inet_pton takes dotted IPv4 addresses only, so for a host name the channel is not
            // told a server address.
            if (inet_pton(AF_INET, m_address.c_str(), &server) == 1 && pTransport)
                m_channels[m_nextSetup]->SetServer(ntohl(server.s_addr), ServerRtcpPort(*pTransport));
        }
        m_bMulticastAsked = false;
        ++m_nextSetup;
        SetupNext();
        break;
    }
    case Step::kPlay:
        m_step = Step::kPlaying;
        // From now on OnFrame lets RTP packets through again.
        m_bDiscardUntilPlay = false;
        // The server says where playing starts; a PLAY without a range goes on from the pause.
        if (const std::string* pRange = response.Header("Range"); pRange && pRange->rfind("npt=", 0) == 0 &&
                                                                   pRange->size() > 4 && std::isdigit(static_cast<unsigned char>((*pRange)[4])))
            m_ulRangeStartMs = static_cast<uint32_t>(std::strtod(pRange->c_str() + 4, nullptr) * 1000.0 + 0.5);
        // Expectations from an earlier PLAY are dropped first; otherwise a stream missing from the
        // new RTP-Info would go on waiting for an old sequence number.
        for (Stream& stream : m_streams)
            stream.awaitsRtpInfoSeq = false;
        if (const std::string* pInfo = response.Header("RTP-Info"))
            ReadRtpInfo(*pInfo);
        if (m_pSink)
            m_pSink->OnPlaying();
        break;
    case Step::kPause:
        m_step = Step::kPaused;
        if (m_pSink)
            m_pSink->OnPaused();
        break;
    default:
        break;
    }
}

// Turns the SDP text into one file header and a header for each stream, then rebuilds m_streams
// from them. On success the engine takes over the references in the array and frees only the array
// itself.
QZRESULT QZRTSPClientEngine::ReadDescription(const std::string& sdp)
{
    if (sdp.empty())
        return QZR_BAD_SERVER;
    auto* pDescription = new (std::nothrow) CSDPStreamDescription;
    if (!pDescription)
        return QZR_OUTOFMEMORY;
    pDescription->AddRef();
    QZRESULT result = pDescription->InitPlugin(m_pContext);
    uint16_t usCount = 0;
    IQZValues** ppValues = nullptr;
    if (QZ_SUCCEEDED(result)) {
        auto* pText = new (std::nothrow) CQZBuffer;
        if (pText) {
            pText->AddRef();
            pText->Set(reinterpret_cast<const uint8_t*>(sdp.data()), static_cast<uint32_t>(sdp.size()));
            result = pDescription->GetValues(pText, usCount, ppValues);
            pText->Release();
        } else {
            result = QZR_OUTOFMEMORY;
        }
    }
    pDescription->Release();
    if (QZ_FAILED(result))
        return result;
    // The first entry describes the file, so fewer than two means there is no stream to play.
    if (usCount < 2) {
        for (uint16_t i = 0; i < usCount; ++i)
            ppValues[i]->Release();
        delete[] ppValues;
        return QZR_BAD_SERVER;
    }
    ReleaseHeaders();
    m_pFileHeader = ppValues[0];
    m_streamHeaders.assign(ppValues + 1, ppValues + usCount);
    delete[] ppValues;
    // Filled in header order. The index into m_streams also selects the datagram channel, the
    // interleaved channel pair and the turn in SETUP, so the order must stay as it is.
    m_streams.clear();
    for (IQZValues* pHeader : m_streamHeaders) {
        Stream stream;
        uint32_t ulValue = 0;
        if (QZ_SUCCEEDED(pHeader->GetPropertyULONG32("StreamNumber", ulValue)))
            stream.number = static_cast<uint16_t>(ulValue);
        // A rate of 0 is ignored, because OnFrame divides by clockRate.
        if (QZ_SUCCEEDED(pHeader->GetPropertyULONG32("SamplesPerSecond", ulValue)) && ulValue)
            stream.clockRate = ulValue;
        if (QZ_SUCCEEDED(pHeader->GetPropertyULONG32("RTPPayloadType", ulValue)))
            stream.payloadType = ulValue;
        ReadValuesText(pHeader, "Control", stream.control);
        m_streams.push_back(std::move(stream));
    }
    if (m_pSink)
        m_pSink->OnDescribed(m_pFileHeader, m_streamHeaders);
    return QZR_OK;
}

// Sends the SETUP for stream m_nextSetup, or finishes when all are done. HandleResponse calls it
// again after each answer, so the requests go out strictly one after another.
void QZRTSPClientEngine::SetupNext()
{
    if (m_nextSetup >= m_streams.size()) {
        m_step = Step::kReady;
        // The sink gets 1 for multicast, 2 for UDP and 3 for media interleaved in the RTSP
        // connection.
        if (m_pSink)
            m_pSink->OnSetupDone(UsesMulticast() ? 1 : UsesUDP() ? 2 : 3);
        return;
    }
    if (m_bAskMulticast && m_nextSetup < m_channels.size()) {
        m_bMulticastAsked = true;
        Request("SETUP", StreamURL(m_streams[m_nextSetup]), {{"Transport", "RTP/AVP;multicast"}});
        return;
    }
    if (m_nextSetup < m_channels.size()) {
        // RTP uses the port given and RTCP the one after it.
        const uint16_t unPort = m_channels[m_nextSetup]->ClientPort();
        Request("SETUP", StreamURL(m_streams[m_nextSetup]),
                {{"Transport", "RTP/AVP;unicast;client_port=" + std::to_string(unPort) + "-" +
                                   std::to_string(unPort + 1)}});
        return;
    }
    // Stream 2 gets channels 4 and 5: the even one carries RTP, the odd one RTCP. OnFrame reverses
    // this by dividing by two.
    const size_t channel = 2 * m_nextSetup;
    Request("SETUP", StreamURL(m_streams[m_nextSetup]),
            {{"Transport", "RTP/AVP/TCP;unicast;interleaved=" + std::to_string(channel) + "-" +
                               std::to_string(channel + 1)}});
}

QZRESULT QZRTSPClientEngine::Play(uint32_t ulFromMs, uint32_t ulToMs)
{
    // A PLAY may follow a PAUSE before its answer: the later request's answer is the one awaited.
    if (m_step != Step::kReady && m_step != Step::kPaused && m_step != Step::kPlaying && m_step != Step::kPause &&
        m_step != Step::kPlay)
        return QZR_UNEXPECTED;
    if (m_streams.empty())
        return QZR_UNEXPECTED;
    // Base for packet times until the answer's Range header, if it has one, replaces it.
    m_ulRangeStartMs = ulFromMs;
    for (Stream& stream : m_streams)
        stream.hasRtpInfo = false;
    // An end of 0, of 0xFFFFFFFF or not after the start means playing to the end. From 1500 to
    // 60000 gives "npt=1.500-60.000", while 5000 to 5000 gives "npt=5.000-".
    const bool bOpenEnded = ulToMs == 0xFFFFFFFF || ulToMs == 0 || ulToMs <= ulFromMs;
    std::string range = "npt=" + NptSeconds(ulFromMs) + "-" + (bOpenEnded ? "" : NptSeconds(ulToMs));
    // Set before Request, since a failed send makes Fail set kEnded, which a later assignment
    // would overwrite.
    m_step = Step::kPlay;
    return Request("PLAY", m_contentBase.empty() ? m_url : m_contentBase, {{"Range", range}}) ? QZR_OK : QZR_FAIL;
}

QZRESULT QZRTSPClientEngine::Pause()
{
    // Only an answered PLAY can be paused, whereas Play and Resume may overtake a pending PAUSE.
    if (m_step != Step::kPlaying)
        return QZR_UNEXPECTED;
    m_step = Step::kPause;
    return Request("PAUSE", m_contentBase.empty() ? m_url : m_contentBase) ? QZR_OK : QZR_FAIL;
}

QZRESULT QZRTSPClientEngine::KeepAlive()
{
    if (m_step == Step::kEnded || m_step == Step::kIdle)
        return QZR_UNEXPECTED;
    // Sent outside the request sequence: its answer is not awaited.
    return m_pConnection->Send("SET_PARAMETER", m_url, {{"User-Agent", m_userAgent}}) ? QZR_OK : QZR_FAIL;
}

// Like KeepAlive it bypasses Request: the pending answer stays the one awaited, and a failed send
// is returned to the caller without ending the session.
QZRESULT QZRTSPClientEngine::SetParameter(const std::string& name, const std::string& value,
                                          const std::string& mimeType, const std::string& content)
{
    if (m_step == Step::kEnded || m_step == Step::kIdle)
        return QZR_UNEXPECTED;
    return m_pConnection->Send("SET_PARAMETER", m_url, {{name, value}, {"User-Agent", m_userAgent}}, content, mimeType)
               ? QZR_OK
               : QZR_FAIL;
}

void QZRTSPClientEngine::Teardown()
{
    // Sent before the connection closes, and its answer is not awaited. A second call finds kEnded
    // and sends nothing.
    if (m_step != Step::kIdle && m_step != Step::kEnded)
        m_pConnection->Send("TEARDOWN", m_contentBase.empty() ? m_url : m_contentBase, {{"User-Agent", m_userAgent}});
    m_step = Step::kEnded;
    // Dropped before closing, so the sink hears nothing of a close it asked for.
    m_pSink = nullptr;
    CloseDatagramChannels();
    m_pConnection->Close();
}

void QZRTSPClientEngine::ReadRtpInfo(const std::string& value)
{
    size_t start = 0;
    while (start < value.size()) {
        size_t end = value.find(',', start);
        std::string item = value.substr(start, end == std::string::npos ? std::string::npos : end - start);
        start = end == std::string::npos ? value.size() : end + 1;
        std::string url = HeaderParameter(item, "url");
        std::string rtptime = HeaderParameter(item, "rtptime");
        std::string seq = HeaderParameter(item, "seq");
        if (rtptime.empty() && seq.empty())
            continue;
        for (Stream& stream : m_streams) {
            const std::string streamUrl = StreamURL(stream);
            // Servers write the url in full or shortened, so a full match or a matching end is
            // accepted, and a lone stream takes any item. The first stream that matches gets the
            // values.
            bool bMatch = m_streams.size() == 1 || url == streamUrl ||
                          (!stream.control.empty() && url.size() >= stream.control.size() &&
                           url.compare(url.size() - stream.control.size(), stream.control.size(), stream.control) == 0);
            if (bMatch) {
                if (!rtptime.empty()) {
                    stream.rtpInfoTime = static_cast<uint32_t>(std::strtoul(rtptime.c_str(), nullptr, 10));
                    stream.hasRtpInfo = true;
                }
                if (!seq.empty()) {
                    stream.rtpInfoSeq = static_cast<uint16_t>(std::strtoul(seq.c_str(), nullptr, 10));
                    stream.awaitsRtpInfoSeq = true;
                }
                break;
            }
        }
    }
}

// Handles one frame: odd channels carry RTCP, even ones RTP. An RTP packet passes the sequence
// filter and the tracker before it is timed and handed to the sink, so packets filtered out do not
// enter the loss figures.
void QZRTSPClientEngine::OnFrame(const QZInterleavedFrame& frame)
{
    const size_t index = frame.channel / 2;
    if (index >= m_streams.size() || m_step == Step::kEnded)
        return;
    Stream& stream = m_streams[index];
    const auto* pData = reinterpret_cast<const uint8_t*>(frame.data.data());
    if (frame.channel % 2) {
        QZRTCPInfo info;
        if (!ParseRTCPPacket(pData, frame.data.size(), info))
            return;
        if (info.bye && m_pSink)
            m_pSink->OnStreamEnd(stream.number);
        // Until an RTP packet has been counted there is nothing to report on.
        if (info.hasSenderReport && stream.tracker.Started() && m_pConnection) {
            // The report quotes the middle 32 bits of the NTP time: 0x0000000580000000 becomes
            // 0x00058000. The delay is given as 0 because the report is built while the sender
            // report is being handled.
            const uint32_t ulMiddle = static_cast<uint32_t>(info.ntpTime >> 16);
            SendRtcp(index, frame.channel,
                     BuildReceiverReport(0x51A7E000u + static_cast<uint32_t>(index), info.senderSsrc, stream.tracker,
                                         stream.reportState, ulMiddle, 0));
        }
        return;
    }
    QZRTSPStreamPacket packet;
    if (m_bDiscardUntilPlay || !ParseRTPPacket(pData, frame.data.size(), packet.rtp))
        return;
    if (stream.awaitsRtpInfoSeq) {
        // The signed 16-bit difference holds across the wrap: when 2 is awaited, 65535 gives -3
        // and is dropped as a leftover from before the new range. The first packet at or past the
        // mark ends the filter.
        if (static_cast<int16_t>(packet.rtp.sequence - stream.rtpInfoSeq) < 0)
            return;
        stream.awaitsRtpInfoSeq = false;
    }
    stream.ssrc = packet.rtp.ssrc;
    // Late packets still go on to the sink; only duplicates stop here.
    if (stream.tracker.Add(packet.rtp.sequence) == QZRTPSequenceTracker::Arrival::kDuplicate)
        return;
    if (!stream.hasRtpInfo) {
        // Without an RTP-Info time the first packet is the base and so falls exactly on the range
        // start.
        stream.rtpInfoTime = packet.rtp.timestamp;
        stream.hasRtpInfo = true;
    }
    // Signed, so a packet slightly older than the base gets a negative offset and a timestamp wrap
    // does no harm. With a start of 10000 ms, a clock of 90000 and 45000 ticks, timeMs is 10500
    // and rtpTime 945000.
    const int64_t ticks = static_cast<int32_t>(packet.rtp.timestamp - stream.rtpInfoTime);
    const int64_t ms = static_cast<int64_t>(m_ulRangeStartMs) + ticks * 1000 / static_cast<int64_t>(stream.clockRate);
    packet.timeMs = ms < 0 ? 0 : static_cast<uint32_t>(ms);
    // The payload formats time their units by the RTP time on the presentation's time line
    // (0 at its start, in the stream's clock), not by the server's random first timestamp.
    packet.rtpTime = static_cast<uint32_t>(static_cast<int64_t>(m_ulRangeStartMs) * stream.clockRate / 1000 + ticks);
    packet.stream = stream.number;
    packet.payload = frame.data.substr(packet.rtp.payloadOffset, packet.rtp.payloadLength);
    if (m_pSink)
        m_pSink->OnPacket(packet);
}

void QZRTSPClientEngine::OnClosed(QZRESULT status)
{
    // Closing by Fail or Teardown sets kEnded first, so a callback from their own Close stops
    // here.
    if (m_step == Step::kEnded)
        return;
    // A connection that ends while the session runs is a stream cut short.
    if (m_step == Step::kOptions) {
        // Before OPTIONS is answered the session never came up, so this counts as a failed
        // connection and keeps the given status if it is an error.
        Fail(QZ_FAILED(status) ? status : QZR_NET_CONNECT, nullptr);
        return;
    }
    m_method.clear();
    Fail(QZR_UNEXPECTED_STREAM_END, nullptr);
}

// Ends the session and reports the error at most once. The step and m_pSink are changed before
// anything is closed, so callbacks during closing find an ended engine without a sink. The sink is
// called last, when channels and connection are already closed.
void QZRTSPClientEngine::Fail(QZRESULT status, const QZRTSPMessage* pResponse)
{
    if (m_step == Step::kEnded)
        return;
    m_step = Step::kEnded;
    IQZRTSPClientEngineSink* pSink = m_pSink;
    m_pSink = nullptr;
    CloseDatagramChannels();
    m_pConnection->Close();
    if (pSink)
        pSink->OnError(m_method, status, pResponse);
}

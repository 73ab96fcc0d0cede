/*
 * Reads a stream's RTP and RTCP datagrams from two UDP sockets and hands them to the sink as
 * frames, and parses the ports and group out of "Transport" text. Open binds a free local pair and
 * JoinGroup swaps it for the group's; both finish in StartReading, which gives each socket its own
 * Receiver. In the socket and receiver arrays index 0 is RTP and index 1 is RTCP. CloseSockets
 * undoes either setup and can be followed by a new one, whereas Close also gives up the sink.
 */
#include "framework/sources/rtsp_datagram_channel.h"

#include <arpa/inet.h>

#include <strings.h>

#include <cstdlib>

#include "framework/net/net_results.h"
#include "framework/runtime/query_helpers.h"
#include "framework/runtime/qz_buffer.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/sources/rtsp_message.h"

namespace {

constexpr uint16_t kDatagramReadSize = 0xFFFF;
// Ephemeral ports are tried until an even one has its odd neighbour free.
constexpr int kPortTries = 32;

}  // namespace

// One socket's reports: each datagram is handed on as a frame and the next one asked for.
class QZRTSPDatagramChannel::Receiver final : public IQZUDPResponse {
public:
    Receiver(IQZRTSPConnectionSink* pSink, uint8_t unChannel) : m_pSink(pSink), m_unChannel(unChannel) {}
    virtual ~Receiver() = default;
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZUDPResponse), QZ_QI_ENTRY(IQZUDPResponse)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL

    QZRESULT ReadDone(QZRESULT status, IQZBuffer* pBuffer, uint32_t, uint16_t) override
    {
        // After Detach both pointers are null, so a late report is dropped and no further read is
        // requested.
        if (!m_pSink || !m_pSocket)
            return QZR_OK;
        // A failed read or an empty datagram gives no frame, but the next read is still requested
        // below: one bad datagram does not end the stream.
        if (QZ_SUCCEEDED(status) && pBuffer && pBuffer->GetSize()) {
            QZInterleavedFrame frame;
            frame.channel = m_unChannel;
            frame.data.assign(reinterpret_cast<const char*>(pBuffer->GetBuffer()), pBuffer->GetSize());
            m_pSink->OnFrame(frame);
        }
        if (m_pSocket)
            m_pSocket->Read(kDatagramReadSize);
        return QZR_OK;
    }
    void Attach(IQZUDPSocket* pSocket) { m_pSocket = pSocket; }
    void Detach()
    {
        // The receiver holds plain pointers without references, so the channel has to call this
        // before it lets go of the socket or the sink.
        m_pSink = nullptr;
        m_pSocket = nullptr;
    }

private:
    IQZRTSPConnectionSink* m_pSink;
    uint8_t m_unChannel;
    IQZUDPSocket* m_pSocket = nullptr;
};

uint16_t ServerRtcpPort(const std::string& transport)
{
    const size_t at = transport.find("server_port=");
    if (at == std::string::npos)
        return 0;
    // 12 is the length of "server_port=", so parsing starts at the first digit.
    const char* pszPorts = transport.c_str() + at + 12;
    char* pszEnd = nullptr;
    const unsigned long ulFirst = std::strtoul(pszPorts, &pszEnd, 10);
    // 65535 is refused as a first port because its successor does not fit in 16 bits; the cast
    // below would turn it into 0.
    if (pszEnd == pszPorts || ulFirst == 0 || ulFirst >= 0xFFFF)
        return 0;
    if (*pszEnd == '-') {
        const unsigned long ulSecond = std::strtoul(pszEnd + 1, nullptr, 10);
        // An unusable second port falls back to the first plus one: "6970-0" gives 6971.
        if (ulSecond > 0 && ulSecond <= 0xFFFF)
            return static_cast<uint16_t>(ulSecond);
    }
    return static_cast<uint16_t>(ulFirst + 1);
}

bool MulticastGroupOf(const std::string& transport, uint32_t& ulGroup, uint16_t& unPort)
{
    // Both results are cleared up front, so each return of false leaves them at 0.
    ulGroup = 0;
    unPort = 0;
    bool bMulticast = false;
    for (size_t start = 0; start <= transport.size();) {
        const size_t end = transport.find(';', start);
        std::string part = transport.substr(start, end == std::string::npos ? std::string::npos : end - start);
        while (!part.empty() && part.front() == ' ')
            part.erase(0, 1);
        while (!part.empty() && part.back() == ' ')
            part.pop_back();
        // The whole trimmed part has to match, in any letter case; a value such as
        // "destination=multicast" does not count.
        bMulticast = bMulticast || strcasecmp(part.c_str(), "multicast") == 0;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    in_addr group{};
    const std::string destination = HeaderParameter(transport, "destination");
    if (!bMulticast || inet_pton(AF_INET, destination.c_str(), &group) != 1 || !IN_MULTICAST(ntohl(group.s_addr)))
        return false;
    const std::string ports = HeaderParameter(transport, "port");
    char* pszEnd = nullptr;
    // Parsing stops at the dash, so "5000-5001" gives 5000. The second port is not read, as
    // JoinGroup takes the one after the first.
    const unsigned long ulPort = std::strtoul(ports.c_str(), &pszEnd, 10);
    if (pszEnd == ports.c_str() || ulPort == 0 || ulPort >= 0xFFFF)
        return false;
    ulGroup = ntohl(group.s_addr);
    unPort = static_cast<uint16_t>(ulPort);
    return true;
}

QZRTSPDatagramChannel::QZRTSPDatagramChannel(IQZNetworkServices* pServices, uint8_t unIndex,
                                             IQZRTSPConnectionSink* pSink)
    : m_pServices(QZHeld(pServices)), m_unIndex(unIndex), m_pSink(pSink)
{
}

QZRTSPDatagramChannel::~QZRTSPDatagramChannel()
{
    Close();
    QZReleaseAndNull(m_pServices);
}

QZRESULT QZRTSPDatagramChannel::Open()
{
    if (!m_pServices || m_pSockets[0])
        return QZR_UNEXPECTED;
    // m_unClientPort doubles as the success mark: it stays 0 until a pair is bound, and a nonzero
    // value ends the loop.
    for (int attempt = 0; attempt < kPortTries && !m_unClientPort; ++attempt) {
        IQZUDPSocket* pSockets[2] = {nullptr, nullptr};
        for (IQZUDPSocket*& pSocket : pSockets) {
            if (QZ_FAILED(m_pServices->CreateUDPSocket(pSocket)))
                pSocket = nullptr;
        }
        uint16_t unPort = 0;
        // The order matters: the first socket gets a port from the system, and only an even one is
        // worth trying the second socket on. Port 50001 is given up at once; 50002 succeeds if
        // 50003 can be bound.
        const bool bPaired = pSockets[0] && pSockets[1] && QZ_SUCCEEDED(pSockets[0]->Bind(0, 0)) &&
                             QZ_SUCCEEDED(pSockets[0]->GetLocalPort(unPort)) && unPort % 2 == 0 &&
                             unPort < 0xFFFF && QZ_SUCCEEDED(pSockets[1]->Bind(0, static_cast<uint16_t>(unPort + 1)));
        if (!bPaired) {
            for (IQZUDPSocket* pSocket : pSockets)
                QZReleaseAndNull(pSocket);
            continue;
        }
        m_unClientPort = unPort;
        // The references pass to the members, so the local pointers are not released.
        for (int i = 0; i < 2; ++i)
            m_pSockets[i] = pSockets[i];
    }
    if (!m_unClientPort)
        return QZR_NET_UDP;
    return StartReading();
}

QZRESULT QZRTSPDatagramChannel::JoinGroup(uint32_t ulGroup, uint16_t unPort)
{
    // Checked before anything is closed, so a bad port leaves the current pair reading. 65535 is
    // out because RTCP needs the port after it.
    if (!m_pServices || unPort == 0 || unPort >= 0xFFFF)
        return QZR_INVALID_PARAMETER;
    CloseSockets();
    for (int i = 0; i < 2; ++i) {
        if (QZ_FAILED(m_pServices->CreateUDPSocket(m_pSockets[i]))) {
            CloseSockets();
            return QZR_MULTICAST_JOIN;
        }
        // Other receivers of the group on this host bind the same ports.
        if (IQZSetSocketOption* pOptions = QZQueryAs<IQZSetSocketOption>(m_pSockets[i], IID_IQZSetSocketOption)) {
            // Has to come before Bind, which is where the address reuse takes effect.
            pOptions->SetOption(QZ_SOCKOPT_REUSE_ADDR, 1);
            pOptions->Release();
        }
        if (QZ_FAILED(m_pSockets[i]->Bind(0, static_cast<uint16_t>(unPort + i))) ||
            QZ_FAILED(m_pSockets[i]->JoinMulticastGroup(ulGroup, 0))) {
            CloseSockets();
            return QZR_MULTICAST_JOIN;
        }
    }
    // Recorded before StartReading, so that if reading fails, CloseSockets still knows which group
    // to leave.
    m_ulGroup = ulGroup;
    m_unClientPort = unPort;
    m_ulServerAddress = ulGroup;
    m_unServerRtcpPort = static_cast<uint16_t>(unPort + 1);
    return QZ_SUCCEEDED(StartReading()) ? QZR_OK : QZR_MULTICAST_JOIN;
}

QZRESULT QZRTSPDatagramChannel::StartReading()
{
    for (int i = 0; i < 2; ++i) {
        // Each stream owns two channel numbers: index 1 reads RTP as channel 2 and RTCP as channel
        // 3.
        m_pReceivers[i] = new Receiver(m_pSink, static_cast<uint8_t>(2 * m_unIndex + i));
        m_pReceivers[i]->AddRef();
        // Attached before Init and Read, because ReadDone ignores reports while it has no socket.
        m_pReceivers[i]->Attach(m_pSockets[i]);
        QZRESULT result = m_pSockets[i]->Init(0, 0, m_pReceivers[i]);
        if (QZ_SUCCEEDED(result))
            result = m_pSockets[i]->Read(kDatagramReadSize);
        if (QZ_FAILED(result)) {
            CloseSockets();
            return QZR_NET_UDP;
        }
    }
    return QZR_OK;
}

void QZRTSPDatagramChannel::SetServer(uint32_t ulAddress, uint16_t unRtcpPort)
{
    m_ulServerAddress = ulAddress;
    m_unServerRtcpPort = unRtcpPort;
}

QZRESULT QZRTSPDatagramChannel::SendRtcp(const std::string& data)
{
    // Sent from the RTCP socket, so the report's source is the odd client port. Without a server
    // port from SetServer or JoinGroup there is nowhere to send it.
    if (!m_pSockets[1] || !m_unServerRtcpPort)
        return QZR_UNEXPECTED;
    auto* pBuffer = new CQZBuffer;
    pBuffer->AddRef();
    pBuffer->Set(reinterpret_cast<const uint8_t*>(data.data()), static_cast<uint32_t>(data.size()));
    const QZRESULT result = m_pSockets[1]->WriteTo(m_ulServerAddress, m_unServerRtcpPort, pBuffer);
    pBuffer->Release();
    return result;
}

void QZRTSPDatagramChannel::CloseSockets()
{
    // Copes with a half-built pair, since each pointer is tested or may be null. m_ulGroup is
    // reset only after the loop, as both sockets need it to leave the group.
    for (int i = 0; i < 2; ++i) {
        if (m_pReceivers[i])
            m_pReceivers[i]->Detach();
        QZReleaseAndNull(m_pReceivers[i]);
        if (m_pSockets[i] && m_ulGroup)
            m_pSockets[i]->LeaveMulticastGroup(m_ulGroup, 0);
        QZReleaseAndNull(m_pSockets[i]);
    }
    m_ulGroup = 0;
    m_unClientPort = 0;
}

void QZRTSPDatagramChannel::Close()
{
    CloseSockets();
    m_pSink = nullptr;
}

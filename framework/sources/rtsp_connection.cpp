/*
 * Turns requests into bytes on a socket and received bytes into sink calls. Connect registers this
 * object for the socket's reports; ConnectDone asks for the first read, and ReadDone appends each
 * buffer to m_reader, lets Deliver drain it and asks for the next. A tunnelled connection moves
 * m_tunnel from kAwaitingReply through kPostConnecting to kOpen; before kOpen, Write refuses and
 * received bytes are only stored. Two members stop the flow: m_bEnded blocks writes and further
 * reads, and a null m_pSink silences the reports.
 */
#include "framework/sources/rtsp_connection.h"

#include "framework/net/net_results.h"
#include "framework/runtime/query_helpers.h"

namespace {
constexpr uint16_t kReadSize = 16384;
}

QZRTSPConnection::QZRTSPConnection(IQZNetworkServices* pServices, IQZRTSPConnectionSink* pSink)
    : m_pServices(QZHeld(pServices)), m_pSink(pSink)
{
}

QZRTSPConnection::~QZRTSPConnection()
{
    Close();
    QZReleaseAndNull(m_pServices);
}

QZRESULT QZRTSPConnection::QueryInterface(const GUID& iid, void** out)
{
    QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZTCPResponse), QZ_QI_ENTRY(IQZTCPResponse)};
    return QIFind(entries, iid, out);
}

QZRESULT QZRTSPConnection::Connect(const char* pszAddress, uint16_t unPort)
{
    // A socket left by an earlier attempt, even a failed one, blocks a second Connect. Close drops
    // it but also clears the sink, which only the constructor sets, so a new conversation takes a
    // new object.
    if (!m_pServices || m_pSocket)
        return QZR_UNEXPECTED;
    QZRESULT result = m_pServices->CreateTCPSocket(m_pSocket);
    if (QZ_FAILED(result))
        return result;
    result = m_pSocket->Init(this);
    if (QZ_SUCCEEDED(result))
        result = m_pSocket->Connect(pszAddress, unPort);
    return result;
}

QZRESULT QZRTSPConnection::ConnectTunnelled(const QZTunnelTarget& tunnel)
{
    m_tunnel = Tunnel::kAwaitingReply;
    m_tunnelTarget = tunnel;
    return Connect(tunnel.address.c_str(), tunnel.port);
}

uint32_t QZRTSPConnection::Send(const std::string& method, const std::string& url, const QZRTSPHeaders& headers,
                                const std::string& body, const std::string& contentType)
{
    // The number is taken before the write, so a failed request uses one up: if CSeq 3 cannot be
    // written, 0 is returned and the next request carries 4.
    const uint32_t ulCSeq = m_ulNextCSeq++;
    std::string request = method + " " + url + " RTSP/1.0\r\nCSeq: " + std::to_string(ulCSeq) + "\r\n";
    if (!m_session.empty())
        request += "Session: " + m_session + "\r\n";
    for (const auto& header : headers)
        request += header.first + ": " + header.second + "\r\n";
    if (!body.empty())
        request += "Content-Type: " + contentType + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
    request += "\r\n" + body;
    return QZ_SUCCEEDED(Write(request)) ? ulCSeq : 0;
}

QZRESULT QZRTSPConnection::SendFrame(uint8_t channel, const std::string& data)
{
    if (data.size() > 0xFFFF)
        return QZR_INVALID_PARAMETER;
    // The length goes out high byte first in two bytes, hence the 0xFFFF limit above: 300 bytes of
    // data give 0x01, 0x2C.
    std::string frame = {'$', static_cast<char>(channel), static_cast<char>(data.size() >> 8),
                         static_cast<char>(data.size() & 0xFF)};
    return Write(frame + data);
}

QZRESULT QZRTSPConnection::SendOK(uint32_t ulCSeq)
{
    return Write("RTSP/1.0 200 OK\r\nCSeq: " + std::to_string(ulCSeq) + "\r\n\r\n");
}

QZRESULT QZRTSPConnection::Write(const std::string& bytes)
{
    if (!m_pSocket || m_bEnded)
        return QZR_NET_SOCKET_INVALID;
    // Tunnelled bytes leave through the POST's connection, while m_pSocket carries the GET and is
    // only read after its request. Close clears both pointers, so the check above also covers
    // m_pPost.
    if (m_tunnel != Tunnel::kNone)
        return m_tunnel == Tunnel::kOpen ? m_pPost->Write(bytes) : QZR_NET_SOCKET_INVALID;
    return WriteSocketBytes(m_pSocket, bytes);
}

void QZRTSPConnection::Close()
{
    // Cleared first, so that nothing reported while the connections are being released reaches the
    // sink.
    m_pSink = nullptr;
    if (m_pPost) {
        m_pPost->Close();
        QZReleaseAndNull(m_pPost);
    }
    QZReleaseAndNull(m_pSocket);
}

QZRESULT QZRTSPConnection::ConnectDone(QZRESULT status)
{
    // The sink may let go of the connection from its report.
    AddRef();
    if (m_tunnel == Tunnel::kAwaitingReply && QZ_SUCCEEDED(status) && m_pSocket)
        status = WriteSocketBytes(m_pSocket, TunnelGetRequest(m_tunnelTarget));
    if (QZ_SUCCEEDED(status) && m_pSocket)
        m_pSocket->Read(kReadSize);
    // A tunnel's success is not reported yet, because only the GET has been sent; OnPostConnected
    // does that later. Failures are reported in either mode.
    if (m_pSink && (QZ_FAILED(status) || m_tunnel == Tunnel::kNone))
        m_pSink->OnConnected(status);
    Release();
    return QZR_OK;
}

void QZRTSPConnection::ReadTunnelAnswer(const char* pData, uint32_t ulSize)
{
    // The answer may arrive split over several reads, so it is collected until its head is
    // complete.
    m_tunnelReply.append(pData, ulSize);
    const QZTunnelReply reply = ReadTunnelReply(m_tunnelReply);
    if (reply == QZTunnelReply::kNeedMore)
        return;
    QZRESULT status = QZR_NET_CONNECT;
    if (reply == QZTunnelReply::kAccepted) {
        // What followed the answer's head is the server's RTSP, read once the POST is up.
        m_reader.Append(m_tunnelReply.data(), m_tunnelReply.size());
        m_tunnelReply.clear();
        // Set before Connect: a later assignment would overwrite the kOpen of an OnPostConnected
        // call made from inside Connect.
        m_tunnel = Tunnel::kPostConnecting;
        m_pPost = new QZTunnelPost(m_pServices, this);
        m_pPost->AddRef();
        status = m_pPost->Connect(m_tunnelTarget);
        if (QZ_SUCCEEDED(status))
            return;
    }
    TunnelFailed(status);
}

void QZRTSPConnection::TunnelFailed(QZRESULT status)
{
    // Set before the report, so that a following Ended returns at once and the sink does not get
    // OnClosed for a connection it never had.
    m_bEnded = true;
    if (m_pSink)
        m_pSink->OnConnected(status);
}

void QZRTSPConnection::OnPostConnected(QZRESULT status)
{
    AddRef();
    if (QZ_FAILED(status)) {
        TunnelFailed(status);
    } else {
        m_tunnel = Tunnel::kOpen;
        if (m_pSink)
            m_pSink->OnConnected(status);
        // Bytes that came in behind the GET's answer or during kPostConnecting are waiting in
        // m_reader. They are handed on here, after OnConnected, instead of waiting for another
        // read.
        Deliver();
    }
    Release();
}

QZRESULT QZRTSPConnection::ReadDone(QZRESULT status, IQZBuffer* pBuffer)
{
    // A successful read without a buffer counts as the peer's disconnect.
    if (QZ_FAILED(status) || !pBuffer) {
        Ended(QZ_FAILED(status) ? status : QZR_SERVER_DISCONNECTED);
        return QZR_OK;
    }
    // The sink may close the connection from any report: hold on until this is done.
    AddRef();
    const auto* pData = reinterpret_cast<const char*>(pBuffer->GetBuffer());
    if (m_tunnel == Tunnel::kAwaitingReply) {
        ReadTunnelAnswer(pData, pBuffer->GetSize());
    } else {
        m_reader.Append(pData, pBuffer->GetSize());
        if (m_tunnel == Tunnel::kNone || m_tunnel == Tunnel::kOpen)
            Deliver();
    }
    if (m_pSocket && !m_bEnded)
        m_pSocket->Read(kReadSize);
    Release();
    return QZR_OK;
}

void QZRTSPConnection::Deliver()
{
    QZRTSPMessage message;
    QZInterleavedFrame frame;
    // The sink and m_bEnded are tested again for each item, since a report may call Close. A
    // buffer with one response and half a frame gives one OnMessage, then kNeedMore ends the loop.
    for (QZRTSPRead read; m_pSink && !m_bEnded && (read = m_reader.Next(message, frame)) != QZRTSPRead::kNeedMore;) {
        if (read == QZRTSPRead::kBad) {
            Ended(QZR_BAD_SERVER);
            break;
        }
        if (read == QZRTSPRead::kFrame)
            m_pSink->OnFrame(frame);
        else
            m_pSink->OnMessage(message);
    }
}

QZRESULT QZRTSPConnection::Closed(QZRESULT status)
{
    Ended(QZ_FAILED(status) ? status : QZR_SERVER_DISCONNECTED);
    return QZR_OK;
}

void QZRTSPConnection::Ended(QZRESULT status)
{
    // A failed read and the socket's Closed can both lead here; only the first is reported.
    if (m_bEnded)
        return;
    // A tunnel the server closes before it is open was never connected.
    if (m_tunnel == Tunnel::kAwaitingReply || m_tunnel == Tunnel::kPostConnecting) {
        TunnelFailed(QZR_NET_CONNECT);
        return;
    }
    m_bEnded = true;
    if (m_pSink)
        m_pSink->OnClosed(status);
}

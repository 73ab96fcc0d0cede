/*
 * Builds the two HTTP requests of an RTSP tunnel, judges the answer to the GET and runs the POST
 * connection that carries the client's bytes. Both requests start from one shared head, so the
 * same cookie ties them together. A QZTunnelPost goes through Connect, then ConnectDone called by
 * its socket, then Write: ConnectDone sends the stored head and opens the gate that Write checks,
 * and Close shuts it again.
 */
#include "framework/sources/rtsp_http_tunnel.h"

#include <random>
#include <vector>

#include "framework/net/net_results.h"
#include "framework/runtime/query_helpers.h"
#include "framework/runtime/qz_buffer.h"
#include "framework/runtime/text_codecs.h"

namespace {

constexpr size_t kTunnelHeadMax = 8192;

// Stops after the last shared header without a blank line, so each caller can add its own headers
// and then close the head.
std::string TunnelHead(const char* pszMethod, const QZTunnelTarget& tunnel)
{
    return std::string(pszMethod) + " " + tunnel.target + " HTTP/1.0\r\nHost: " + tunnel.host +
           "\r\nUser-Agent: " + tunnel.userAgent + "\r\nx-sessioncookie: " + tunnel.cookie +
           "\r\nPragma: no-cache\r\nCache-Control: no-cache\r\n";
}

} // namespace

std::string NewTunnelCookie()
{
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device device;
    // sizeof counts the terminating zero, so the last valid index is sizeof - 2: the 62 characters
    // have indexes 0 to 61.
    std::uniform_int_distribution<size_t> pick(0, sizeof kLetters - 2);
    std::string cookie;
    for (int i = 0; i < 22; ++i)
        cookie += kLetters[pick(device)];
    return cookie;
}

std::string TunnelGetRequest(const QZTunnelTarget& tunnel)
{
    return TunnelHead("GET", tunnel) + "Accept: application/x-rtsp-tunnelled\r\n\r\n";
}

std::string TunnelPostRequest(const QZTunnelTarget& tunnel)
{
    return TunnelHead("POST", tunnel) +
           "Content-Type: application/x-rtsp-tunnelled\r\nContent-Length: 32767\r\n"
           "Expires: Sun, 9 Jan 1972 00:00:00 GMT\r\n\r\n";
}

QZTunnelReply ReadTunnelReply(std::string& received)
{
    const size_t end = received.find("\r\n\r\n");
    if (end == std::string::npos)
        return received.size() > kTunnelHeadMax ? QZTunnelReply::kRefused : QZTunnelReply::kNeedMore;
    const std::string statusLine = received.substr(0, received.find("\r\n"));
    // The status line had to be copied first, since this removes it; a complete head goes even
    // when it is refused below.
    received.erase(0, end + 4);
    // "HTTP/1.x 200 ...": anything else (another status, or no HTTP at all) refuses the tunnel.
    if (statusLine.rfind("HTTP/1.", 0) != 0 || statusLine.size() < 12 || statusLine[8] != ' ')
        return QZTunnelReply::kRefused;
    // The code starts at position 9, after "HTTP/1.x ", and must be followed by a space or the
    // end, so "2000" does not pass for 200.
    return statusLine.compare(9, 3, "200") == 0 && (statusLine.size() == 12 || statusLine[12] == ' ')
               ? QZTunnelReply::kAccepted
               : QZTunnelReply::kRefused;
}

QZTunnelPost::QZTunnelPost(IQZNetworkServices* pServices, IQZTunnelPostSink* pSink)
    : m_pServices(QZHeld(pServices)), m_pSink(pSink)
{
}

QZTunnelPost::~QZTunnelPost()
{
    Close();
    QZReleaseAndNull(m_pServices);
}

QZRESULT QZTunnelPost::QueryInterface(const GUID& iid, void** out)
{
    QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZTCPResponse), QZ_QI_ENTRY(IQZTCPResponse)};
    return QIFind(entries, iid, out);
}

QZRESULT QZTunnelPost::Connect(const QZTunnelTarget& tunnel)
{
    if (!m_pServices || m_pSocket)
        return QZR_UNEXPECTED;
    QZRESULT result = m_pServices->CreateTCPSocket(m_pSocket);
    if (QZ_FAILED(result))
        return result;
    // Stored before the socket connects, because ConnectDone sends it.
    m_head = TunnelPostRequest(tunnel);
    result = m_pSocket->Init(this);
    if (QZ_SUCCEEDED(result))
        result = m_pSocket->Connect(tunnel.address.c_str(), tunnel.port);
    return result;
}

QZRESULT QZTunnelPost::ConnectDone(QZRESULT status)
{
    if (QZ_SUCCEEDED(status))
        status = WriteSocketBytes(m_pSocket, m_head);
    // Set before the sink is told, so the sink may call Write from within its report.
    m_bOpen = QZ_SUCCEEDED(status);
    // The sink may let go of this side from its report.
    AddRef();
    if (m_pSink)
        m_pSink->OnPostConnected(status);
    Release();
    return QZR_OK;
}

QZRESULT QZTunnelPost::Write(const std::string& bytes)
{
    if (!m_bOpen)
        return QZR_NET_SOCKET_INVALID;
    if (bytes.empty())
        return QZR_OK;
    // Every 3 bytes, or part of 3, become 4 characters, plus one for the terminating zero: 4 bytes
    // take 2 groups, so 9 characters.
    std::vector<char> text((bytes.size() + 2) / 3 * 4 + 1);
    const int32_t length = BinTo64(reinterpret_cast<const unsigned char*>(bytes.data()),
                                   static_cast<int32_t>(bytes.size()), text.data());
    return WriteSocketBytes(m_pSocket, std::string(text.data(), static_cast<size_t>(length > 0 ? length - 1 : 0)));
}

QZRESULT WriteSocketBytes(IQZTCPSocket* pSocket, const std::string& bytes)
{
    if (!pSocket)
        return QZR_NET_SOCKET_INVALID;
    auto* pBuffer = new CQZBuffer;
    pBuffer->AddRef();
    pBuffer->Set(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
    const QZRESULT result = pSocket->Write(pBuffer);
    pBuffer->Release();
    return result;
}

void QZTunnelPost::Close()
{
    // With the sink cleared first, a ConnectDone that still comes in has nobody to report to.
    m_pSink = nullptr;
    m_bOpen = false;
    QZReleaseAndNull(m_pSocket);
}

#include "framework/sources/rtsp_connection.h"

#include "framework/net/net_results.h"
#include "framework/runtime/query_helpers.h"
#include "framework/runtime/qz_buffer.h"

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

uint32_t QZRTSPConnection::Send(const std::string& method, const std::string& url, const QZRTSPHeaders& headers,
                                const std::string& body, const std::string& contentType)
{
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
    auto* pBuffer = new CQZBuffer;
    pBuffer->AddRef();
    pBuffer->Set(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
    QZRESULT result = m_pSocket->Write(pBuffer);
    pBuffer->Release();
    return result;
}

void QZRTSPConnection::Close()
{
    m_pSink = nullptr;
    QZReleaseAndNull(m_pSocket);
}

QZRESULT QZRTSPConnection::ConnectDone(QZRESULT status)
{
    if (QZ_SUCCEEDED(status) && m_pSocket)
        m_pSocket->Read(kReadSize);
    if (m_pSink)
        m_pSink->OnConnected(status);
    return QZR_OK;
}

QZRESULT QZRTSPConnection::ReadDone(QZRESULT status, IQZBuffer* pBuffer)
{
    if (QZ_FAILED(status) || !pBuffer) {
        Ended(QZ_FAILED(status) ? status : QZR_SERVER_DISCONNECTED);
        return QZR_OK;
    }
    m_reader.Append(reinterpret_cast<const char*>(pBuffer->GetBuffer()), pBuffer->GetSize());
    // The sink may close the connection from any report: hold on until the loop is done.
    AddRef();
    QZRTSPMessage message;
    QZInterleavedFrame frame;
    for (QZRTSPRead read; m_pSink && (read = m_reader.Next(message, frame)) != QZRTSPRead::kNeedMore;) {
        if (read == QZRTSPRead::kBad) {
            Ended(QZR_BAD_SERVER);
            break;
        }
        if (read == QZRTSPRead::kFrame)
            m_pSink->OnFrame(frame);
        else
            m_pSink->OnMessage(message);
    }
    if (m_pSocket && !m_bEnded)
        m_pSocket->Read(kReadSize);
    Release();
    return QZR_OK;
}

QZRESULT QZRTSPConnection::Closed(QZRESULT status)
{
    Ended(QZ_FAILED(status) ? status : QZR_SERVER_DISCONNECTED);
    return QZR_OK;
}

void QZRTSPConnection::Ended(QZRESULT status)
{
    if (m_bEnded)
        return;
    m_bEnded = true;
    if (m_pSink)
        m_pSink->OnClosed(status);
}

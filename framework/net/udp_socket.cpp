/*
 * Carries datagrams both ways between a socket-layer connection and the user's response object.
 * Bind makes the connection and starts the polling; DoRead drains the connection into the received
 * list and hands at most one datagram to a pending Read, while DoWrite empties the send queue from
 * the front. Read and Write run a pass at once; scheduled callbacks and connection notifications
 * run later ones. Passes hold the recursive mutex even during ReadDone, so the user may call back
 * in, and flags keep such nested calls from starting a second loop.
 */
#include "framework/net/udp_socket.h"

#include <arpa/inet.h>

#include <new>

#include "framework/net/net_utilities.h"
#include "framework/runtime/query_helpers.h"
#include "framework/runtime/qz_log.h"

namespace {

constexpr uint32_t kUdpLogCategory = QZLogFuncArea("NETW");

}  // namespace

QZUDPSocket::QZUDPSocket(IUnknown* pContext, QZNetworkServices* pServices)
    : m_pContext(pContext), m_schedule(pContext, this), m_pServices(pServices)
{
    if (m_pServices)
        m_pServices->AddRef();
}

QZUDPSocket::~QZUDPSocket()
{
    // Set ahead of the lock so that HandleCallback and OnNotification calls arriving from now on
    // return without touching a socket that is going away. The schedule and the connection are
    // then ended before the response they deliver to is released.
    m_bClosing = true;
    std::lock_guard guard(m_mutex);
    m_schedule.Unschedule();
    QZNetEndConnection(m_pConn, m_pCallback);
    QZReleaseAndNull(m_pResponse);
    DropReceived();
    for (Outgoing& datagram : m_sendList)
        datagram.buffer->Release();
    m_sendList.clear();
    QZReleaseAndNull(m_pResponseSafe);
    QZReleaseAndNull(m_pServices);
}

QZRESULT QZUDPSocket::QueryInterface(const GUID& iid, void** out)
{
    QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZUDPSocket), QZ_QI_ENTRY(IQZUDPSocket),
                                  QZ_QI_ENTRY(IQZSetSocketOption), QZ_QI_ENTRY(IQZUDPMulticastInit),
                                  QZ_QI_ENTRY(IQZSetPrivateSocketOption)};
    return QIFind(entries, iid, out);
}

QZRESULT QZUDPSocket::Init(uint32_t ulAddress, uint16_t unPort, IQZUDPResponse* pResponse)
{
    std::lock_guard guard(m_mutex);
    if (!pResponse && !m_pResponse)
        return QZR_UNEXPECTED;
    if (pResponse) {
        // Referenced before the old one goes, so passing the response already held cannot drop its
        // last reference in between. A null response keeps the held one and changes the
        // destination alone.
        pResponse->AddRef();
        QZReleaseAndNull(m_pResponse);
        m_pResponse = pResponse;
    }
    QZReleaseAndNull(m_pResponseSafe);
    m_pResponseSafe = QZQueryAs<IQZInterruptSafe>(m_pResponse, IID_IQZInterruptSafe);
    m_ulDestAddress = htonl(ulAddress);
    m_unDestPort = unPort;
    return QZR_OK;
}

QZRESULT QZUDPSocket::Bind(uint32_t ulLocalAddress, uint16_t unPort)
{
    std::lock_guard guard(m_mutex);
    if (m_bBound)
        return QZR_UNEXPECTED;
    const QZRESULT drivers = conn::init_drivers(nullptr);
    if (QZ_FAILED(drivers))
        return drivers;
    conn* pConn = QZNetSetUpConnection(m_pServices, m_pContext, QZ_CONN_UDP);
    if (!pConn)
        return QZR_OUTOFMEMORY;
    // Address and port reuse matter only when set before the socket gets its address, which init
    // gives it, so they cannot move below that call.
    if (m_ulReuseAddr)
        pConn->reuse_addr(static_cast<int32_t>(m_ulReuseAddr));
    if (m_ulReusePort)
        pConn->reuse_port(static_cast<int32_t>(m_ulReusePort));
    pConn->noAsyncLookup = 1;
    const QZRESULT converted = ConvertNetworkError(pConn->init(ulLocalAddress, unPort, 0));
    // The connection is not in m_pConn yet, so it is closed and released here; m_bBound stays
    // false and Bind can be tried again.
    if (QZ_FAILED(converted)) {
        pConn->done();
        pConn->Release();
        return converted;
    }
    m_pConn = pConn;
    m_bThreadedConnection = dynamic_cast<ThreadedConn*>(m_pConn) != nullptr;
    m_pConn->nonblocking();
    m_pConn->set_receive_buf_size(kReceiveBufferSize);
    if (!m_pCallback)
        m_pCallback = new (std::nothrow) UDPSocketCallback(this);
    m_pConn->set_callback(m_pCallback);
    if (m_bBroadcastSet)
        m_pConn->set_broadcast(m_ulBroadcast != 0);
    // Polling starts now and not with the first Read, so datagrams gather in m_received whether or
    // not a Read is pending.
    m_schedule.ScheduleRead(QZ_SOCKET_CALLBACK_READ_WRITE, kPollMs);
    m_bBound = true;
    return QZR_OK;
}

QZRESULT QZUDPSocket::Read(uint16_t)
{
    // ReadDone may release the user's last reference. This one keeps the socket alive until the
    // guard in the inner block has let go of the mutex, which is why Release comes last.
    AddRef();
    QZRESULT res = QZR_OK;
    if (!m_bBound && QZ_FAILED(Bind(0, 0))) {
        res = QZR_UNEXPECTED;
    } else if (m_bReadPending) {
        res = QZR_UNEXPECTED;
    } else {
        m_bReadPending = true;
        // A Read from inside ReadDone: the running Read serves it.
        if (!m_bInRead) {
            m_bInRead = true;
            {
                std::lock_guard guard(m_mutex);
                uint32_t passes = 0;
                // A pass delivers one datagram, and the loop goes on if ReadDone called Read
                // again. With 300 queued and a user who reads again each time, it stops after 200
                // passes and leaves 100 to the scheduled read below, so one call cannot hold the
                // mutex without bound.
                do {
                    res = DoRead();
                    ++passes;
                } while (res == QZR_OK && m_bReadPending && !m_received.empty() && passes < kMaxReadPasses);
            }
            res = ConvertNetworkError(res);
            if (m_bReadPending)
                m_schedule.ScheduleRead(QZ_SOCKET_CALLBACK_READ, kPollMs);
            m_bInRead = false;
        }
    }
    Release();
    return res;
}

QZRESULT QZUDPSocket::Write(IQZBuffer* pBuffer)
{
    if (!pBuffer)
        return QZR_UNEXPECTED;
    if (!m_bBound && QZ_FAILED(Bind(0, 0)))
        return QZR_UNEXPECTED;
    AddRef();
    QZRESULT res = QZR_OK;
    {
        std::lock_guard guard(m_mutex);
        pBuffer->AddRef();
        m_sendList.push_back({pBuffer, m_ulDestAddress, m_unDestPort});
        // An error returned here does not mean that the datagram is lost: DoWrite leaves it at the
        // head of the list, with later ones behind it, and schedules another try.
        res = ConvertNetworkError(DoWrite());
    }
    Release();
    return res;
}

QZRESULT QZUDPSocket::WriteTo(uint32_t ulAddress, uint16_t unPort, IQZBuffer* pBuffer)
{
    if (!m_bBound && QZ_FAILED(Bind(0, 0)))
        return QZR_UNEXPECTED;
    {
        std::lock_guard guard(m_mutex);
        // This replaces the destination given to Init, so a later plain Write goes here too;
        // datagrams already queued keep their own copy.
        m_ulDestAddress = htonl(ulAddress);
        m_unDestPort = unPort;
    }
    return Write(pBuffer);
}

QZRESULT QZUDPSocket::GetLocalPort(uint16_t& unPort)
{
    unPort = m_pConn ? m_pConn->get_local_port() : 0xFFFF;
    return unPort == 0xFFFF ? QZR_FAIL : QZR_OK;
}

QZRESULT QZUDPSocket::JoinMulticastGroup(uint32_t ulGroupAddress, uint32_t ulInterfaceAddress)
{
    std::lock_guard guard(m_mutex);
    if (!m_pConn)
        return QZR_UNEXPECTED;
    return ConvertNetworkError(m_pConn->join_multicast_group(ulGroupAddress, ulInterfaceAddress));
}

QZRESULT QZUDPSocket::LeaveMulticastGroup(uint32_t ulGroupAddress, uint32_t ulInterfaceAddress)
{
    std::lock_guard guard(m_mutex);
    if (!m_pConn)
        return QZR_UNEXPECTED;
    const QZRESULT res = m_pConn->leave_multicast_group(ulGroupAddress, ulInterfaceAddress);
    DropReceived();
    return ConvertNetworkError(res);
}

QZRESULT QZUDPSocket::InitMulticast(uint8_t ucTimeToLive)
{
    if (!m_pConn)
        return QZR_FAIL;
    if (QZ_FAILED(m_pConn->set_multicast()) || QZ_FAILED(m_pConn->set_multicast_ttl(ucTimeToLive)))
        return QZR_FAIL;
    return QZR_OK;
}

QZRESULT QZUDPSocket::SetOption(QZ_SOCKET_OPTION option, uint32_t ulValue)
{
    switch (option) {
    case QZ_SOCKOPT_REUSE_ADDR:
        // Stored for Bind, the one place that reads it; since Bind succeeds once, a value given
        // later changes nothing.
        m_ulReuseAddr = ulValue;
        return QZR_OK;
    case QZ_SOCKOPT_REUSE_PORT:
        m_ulReusePort = ulValue;
        return QZR_OK;
    case QZ_SOCKOPT_BROADCAST: {
        std::lock_guard guard(m_mutex);
        if (!m_pConn) {
            // Kept for Bind, as the reuse options are.
            m_bBroadcastSet = true;
            m_ulBroadcast = ulValue;
            return QZR_OK;
        }
        return ConvertNetworkError(m_pConn->set_broadcast(ulValue != 0));
    }
    case QZ_SOCKOPT_SET_SENDBUF_SIZE: {
        std::lock_guard guard(m_mutex);
        return m_pConn ? ConvertNetworkError(m_pConn->set_send_size(ulValue)) : QZR_OK;
    }
    case QZ_SOCKOPT_MULTICAST_IF:
        return m_pConn ? m_pConn->set_multicast_if(ulValue) : QZR_OK;
    default:
        return QZR_FAIL;
    }
}

QZRESULT QZUDPSocket::SetOption(QZ_PRIVATE_SOCKET_OPTION option, uint32_t ulValue)
{
    if (option == QZ_PRIVATE_SOCKOPT_IGNORE_CONNRESET) {
        std::lock_guard guard(m_mutex);
        if (m_pConn)
            m_pConn->IgnoreWSAECONNRESET(ulValue != 0);
    }
    return QZR_OK;
}

size_t QZUDPSocket::ReceivedCount()
{
    std::lock_guard guard(m_mutex);
    return m_received.size();
}

void QZUDPSocket::DropReceived()
{
    for (Received& datagram : m_received)
        datagram.buffer->Release();
    m_received.clear();
}

QZRESULT QZUDPSocket::DoRead()
{
    m_bInReadPass = true;
    QZRESULT result = QZR_WOULD_BLOCK;
    while (m_pConn) {
        IQZBuffer* pBuffer = nullptr;
        uint32_t ulAddress = 0;
        uint16_t unPort = 0;
        result = m_pConn->readfrom(pBuffer, ulAddress, unPort);
        if (result != QZR_OK || !pBuffer) {
            if (pBuffer)
                pBuffer->Release();
            break;
        }
        // A user that stops reading cannot make the list grow without end: the oldest go.
        if (m_received.size() >= kMaxReceived) {
            m_received.front().buffer->Release();
            m_received.pop_front();
            if (m_ulDropped++ == 0)
                QZLog2(kUdpLogCategory, "QZUDPSocket: received list full, dropping the oldest datagrams");
        }
        m_received.push_back({pBuffer, ulAddress, unPort});
    }
    if (m_bReadPending && !m_received.empty()) {
        // When delivery has to wait, the datagram stays in the list and the read stays pending, so
        // a later pass can hand it over.
        if (m_schedule.DeliveryDeferred(m_pResponseSafe)) {
            m_bInReadPass = false;
            return QZR_AT_INTERRUPT;
        }
        // Cleared and popped before ReadDone: a Read made from inside it would otherwise be
        // refused as already pending, and a nested pass could deliver the same datagram again.
        m_bReadPending = false;
        const Received datagram = m_received.front();
        m_received.pop_front();
        AddRef();
        m_bInReadPass = false;
        if (m_pResponse)
            m_pResponse->ReadDone(QZR_OK, datagram.buffer, datagram.address, datagram.port);
        datagram.buffer->Release();
        Release();
        return QZR_OK;
    }
    if (!m_bInRead)
        m_schedule.ScheduleRead(QZ_SOCKET_CALLBACK_READ, kPollMs);
    m_bInReadPass = false;
    return result;
}

QZRESULT QZUDPSocket::DoWrite()
{
    // The recursive mutex lets a call on the same thread in while writeto runs below; a second
    // pass could then pop the entry that the outer one still refers to. The outer loop picks up
    // what was added meanwhile.
    if (m_bInWritePass)
        return QZR_OK;
    m_bInWritePass = true;
    QZRESULT result = QZR_OK;
    while (!m_sendList.empty() && m_pConn) {
        Outgoing& datagram = m_sendList.front();
        uint32_t length = datagram.buffer->GetSize();
        result = m_pConn->writeto(datagram.buffer->GetBuffer(), &length, datagram.address, datagram.port);
        if (result != QZR_OK)
            break;
        datagram.buffer->Release();
        m_sendList.pop_front();
    }
    if (!m_sendList.empty())
        m_schedule.ScheduleWrite(kPollMs);
    m_bInWritePass = false;
    return result;
}

QZRESULT QZUDPSocket::HandleCallback(uint32_t ulType, QZRESULT)
{
    if (m_bClosing)
        return QZR_OK;
    AddRef();
    QZRESULT res = QZR_OK;
    {
        std::lock_guard guard(m_mutex);
        if (ulType == QZ_SOCKET_CALLBACK_WRITE) {
            res = DoWrite();
        } else if (ulType == QZ_SOCKET_CALLBACK_READ) {
            res = DoRead();
        } else {
            res = DoRead();
            if (res == QZR_OK)
                res = DoWrite();
        }
    }
    Release();
    return res;
}

void QZUDPSocket::OnNotification(uint32_t ulKind, bool)
{
    // A connection on the network thread is served by the scheduled callbacks instead.
    if ((ulKind != NotifyRead && ulKind != NotifyWrite) || m_bThreadedConnection || m_bClosing)
        return;
    AddRef();
    {
        std::lock_guard guard(m_mutex);
        if (ulKind == NotifyRead)
            DoRead();
        else
            DoWrite();
    }
    Release();
}

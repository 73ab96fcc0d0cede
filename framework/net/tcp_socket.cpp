/*
 * Carries bytes between one connection and a response object through a send queue and a receive
 * queue. Read and Write record a request and run ReadPass or WritePass at once; scheduled polls
 * through HandleCallback, and connection notifications through OnNotification, run the same passes
 * again until the request is met. Traffic needs a connection first, made by Bind (which Connect
 * calls when needed) or taken over by AcceptConnection. The recursive mutex guards the queues and
 * the state of the passes and is held while ReadDone and WriteReady run, so the response may call
 * back into the socket.
 */
#include "framework/net/tcp_socket.h"

#include <arpa/inet.h>
#include <signal.h>
#include <sys/socket.h>

#include <algorithm>
#include <new>

#include "framework/interfaces/client_engine_interfaces.h"
#include "framework/net/net_utilities.h"
#include "framework/net/secure_conn.h"
#include "framework/net/threaded_conn.h"
#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/preference_helpers.h"
#include "framework/runtime/query_helpers.h"
#include "framework/runtime/qz_error_messages_interface.h"

namespace {

constexpr uint16_t kTCPQueueStart = 512;
constexpr uint16_t kTCPQueueMax = 32768;

CByteGrowingQueue* TCPSocketQueue()
{
    auto* pQueue = new (std::nothrow) CByteGrowingQueue(kTCPQueueStart, 1);
    if (pQueue)
        pQueue->SetMaxSize(kTCPQueueMax);
    return pQueue;
}

}  // namespace

// pContext is kept without a reference, so it must outlive the socket; the services object is kept
// with one.
QZTCPSocket::QZTCPSocket(IUnknown* pContext, QZNetworkServices* pServices)
    : m_pContext(pContext), m_schedule(pContext, this), m_pServices(pServices)
{
    if (m_pServices)
        m_pServices->AddRef();
    m_pPreferences = QZQueryAs<IQZPreferences>(pContext, IID_IQZPreferences);
    // Writing to a peer that has gone answers an error instead of ending the process.
    signal(SIGPIPE, SIG_IGN);
    // A constructor has no result to return, so a queue that could not be made stays null here and
    // Init reports it.
    m_pSendQueue = TCPSocketQueue();
    m_pReceiveQueue = TCPSocketQueue();
}

QZTCPSocket::~QZTCPSocket()
{
    // Set before waiting for the mutex: a callback that starts from here on returns at once
    // instead of taking a reference on a socket that is being destroyed.
    m_bClosing = true;
    std::lock_guard guard(m_mutex);
    m_schedule.Unschedule();
    QZNetEndConnection(m_pConn, m_pCallback);
    QZReleaseAndNull(m_pResponse);
    delete m_pSendQueue;
    delete m_pReceiveQueue;
    for (IQZBuffer* pBuffer : m_pendingWrites)
        pBuffer->Release();
    QZReleaseAndNull(m_pResponseSafe);
    QZReleaseAndNull(m_pServices);
    QZReleaseAndNull(m_pPreferences);
}

QZRESULT QZTCPSocket::QueryInterface(const GUID& iid, void** out)
{
    QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZTCPSocket), QZ_QI_ENTRY(IQZTCPSocket),
                                  QZ_QI_ENTRY(IQZSetSocketOption), QZ_QI_ENTRY(IQZTCPSecureSocket)};
    return QIFind(entries, iid, out);
}

QZRESULT QZTCPSocket::Init(IQZTCPResponse* pResponse)
{
    std::lock_guard guard(m_mutex);
    const QZRESULT set = SetResponse(pResponse);
    if (QZ_FAILED(set))
        return set;
    if (!m_pSendQueue || !m_pReceiveQueue || !m_pSendQueue->IsQueueValid() || !m_pReceiveQueue->IsQueueValid())
        return QZR_OUTOFMEMORY;
    // Until this runs the scratch buffer is empty, and both passes take that as a sign to leave
    // the connection alone. One full queue fits in it.
    m_scratch.resize(kQueueRoom + 1);
    return QZR_OK;
}

QZRESULT QZTCPSocket::SetResponse(IQZTCPResponse* pResponse)
{
    if (!pResponse)
        return QZR_UNEXPECTED;
    std::lock_guard guard(m_mutex);
    // The new reference comes before the old one goes, so setting the same response again cannot
    // destroy it in between.
    pResponse->AddRef();
    QZReleaseAndNull(m_pResponse);
    m_pResponse = pResponse;
    QZReleaseAndNull(m_pResponseSafe);
    m_pResponseSafe = QZQueryAs<IQZInterruptSafe>(m_pResponse, IID_IQZInterruptSafe);
    return QZR_OK;
}

// With enforcement on and no load test, a MaxBandwidth of 80000 gives a budget of 10000. With
// enforcement off or a load test running, the budget becomes the largest 32-bit value, whether or
// not MaxBandwidth is set. With MaxBandwidth zero and enforcement on, the earlier budget stands.
void QZTCPSocket::ApplyReadBudget(IQZPreferences* pPrefs)
{
    if (!pPrefs)
        return;
    uint32_t ulMaxBandwidth = 0;
    bool bLoadTest = false;
    bool bEnforce = true;
    ReadPrefUINT32(pPrefs, "MaxBandwidth", ulMaxBandwidth);
    ReadPrefBOOL(pPrefs, "LoadTest", bLoadTest);
    ReadPrefBOOL(pPrefs, "EnforceMaxBandwidth", bEnforce);
    const bool bEnforced = bEnforce && !bLoadTest;
    if (ulMaxBandwidth != 0)
        conn::m_ulMaxBandwidth = bEnforced ? ulMaxBandwidth / 8 : 0xFFFFFFFFu;
    else if (!bEnforced)
        conn::m_ulMaxBandwidth = 0xFFFFFFFFu;
}

QZRESULT QZTCPSocket::Bind(uint32_t, uint16_t unPort)
{
    std::lock_guard guard(m_mutex);
    if (m_bBound)
        return QZR_UNEXPECTED;
    m_unLocalPort = unPort;
    m_pConn = QZNetSetUpConnection(m_pServices, m_pContext, QZ_CONN_TCP);
    if (!m_pConn)
        return QZR_OUTOFMEMORY;
    // Read as its inner connection is: by the scheduled callbacks on the network thread.
    m_bThreadedConnection = dynamic_cast<ThreadedConn*>(m_pConn) != nullptr;
    // The wrapper goes on after the cast above, which has to see the plain connection and not the
    // secureconn around it.
    if (m_bSecure) {
        IQZSSL* pEngine = MakeTLSEngine();
        secureconn* pSecure = pEngine ? new (std::nothrow) secureconn(m_pContext, pEngine, m_pConn) : nullptr;
        QZReleaseAndNull(pEngine);
        if (!pSecure) {
            m_pConn->done();
            m_pConn->Release();
            m_pConn = nullptr;
            return QZR_OUTOFMEMORY;
        }
        pSecure->AddRef();
        if (!m_secureHost.empty())
            pSecure->SetPeerName(m_secureHost);
        m_pConn = pSecure;
    }
    m_pCallback = new (std::nothrow) TCPSocketCallback(this);
    if (!m_pCallback)
        return QZR_OUTOFMEMORY;
    if (m_ulReuseAddr)
        m_pConn->reuse_addr(static_cast<int32_t>(m_ulReuseAddr));
    if (m_ulReusePort)
        m_pConn->reuse_port(static_cast<int32_t>(m_ulReusePort));
    m_pConn->set_callback(m_pCallback);
    m_pConn->nonblocking();
    m_bBound = true;
    ApplyReadBudget(m_pPreferences);
    return QZR_OK;
}

QZRESULT QZTCPSocket::Connect(const char* pszAddress, uint16_t unPort)
{
    // Keeps the socket alive if the response releases it in a callback that runs inside this call.
    AddRef();
    QZRESULT res = QZR_OK;
    if (!m_bBound)
        res = Bind(0, 0);
    if (QZ_SUCCEEDED(res)) {
        m_unForeignPort = unPort;
        res = ConvertNetworkError(m_pConn->connect(pszAddress, unPort, 0, 0));
    }
    Release();
    return res;
}

QZRESULT QZTCPSocket::AcceptConnection(conn* pConn)
{
    std::lock_guard guard(m_mutex);
    auto* pCallback = new (std::nothrow) TCPSocketCallback(this);
    if (!pCallback)
        return QZR_OUTOFMEMORY;
    pConn->AddRef();
    m_pConn = pConn;
    m_bThreadedConnection = dynamic_cast<ThreadedConn*>(m_pConn) != nullptr;
    m_pConn->nonblocking();
    m_pCallback = pCallback;
    m_pConn->set_callback(m_pCallback);
    m_ulForeignAddress = ntohl(m_pConn->get_addr());
    // The peer's port, as a connect would have given it.
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    m_unForeignPort = getpeername(m_pConn->get_sock(), reinterpret_cast<sockaddr*>(&peer), &length) == 0
                          ? ntohs(peer.sin_port)
                          : 0;
    m_unLocalPort = m_pConn->get_local_port();
    m_bConnected = true;
    m_bBound = true;
    return QZR_OK;
}

QZRESULT QZTCPSocket::Read(uint16_t unSize)
{
    AddRef();
    QZRESULT res = QZR_OK;
    {
        std::lock_guard guard(m_mutex);
        // One Read may wait at a time; ReadPass clears the flag just before it answers, so
        // ReadDone may call Read again.
        if (m_bReadPending) {
            res = QZR_UNEXPECTED;
        } else {
            m_bReadPending = true;
            m_unReadSize = unSize;
            res = ConvertNetworkError(ReadPass());
        }
    }
    Release();
    return res;
}

QZRESULT QZTCPSocket::Write(IQZBuffer* pBuffer)
{
    if (!pBuffer)
        return QZR_UNEXPECTED;
    AddRef();
    QZRESULT res = QZR_OK;
    {
        std::lock_guard guard(m_mutex);
        // The socket's own reference: the caller may release the buffer as soon as Write returns.
        pBuffer->AddRef();
        m_pendingWrites.push_back(pBuffer);
        MoveIntoSendQueue();
        res = ConvertNetworkError(WritePass());
    }
    Release();
    return res;
}

QZRESULT QZTCPSocket::WantWrite()
{
    std::lock_guard guard(m_mutex);
    // Looks at the send queue alone, not at buffers still waiting to enter it. With bytes queued
    // the request is a single flag, so several calls before the queue drains get one WriteReady
    // from WritePass.
    if (m_pSendQueue && m_pSendQueue->GetQueuedBytes() == 0) {
        if (m_pResponse)
            m_pResponse->WriteReady(QZR_OK);
    } else {
        m_bWantWrite = true;
    }
    return QZR_OK;
}

QZRESULT QZTCPSocket::GetForeignAddress(uint32_t& ulAddress)
{
    ulAddress = m_ulForeignAddress;
    return m_bConnected && m_ulForeignAddress ? QZR_OK : QZR_FAIL;
}

QZRESULT QZTCPSocket::GetLocalAddress(uint32_t& ulAddress)
{
    ulAddress = 0;
    if (!m_bConnected || !m_pConn)
        return QZR_FAIL;
    ulAddress = ntohl(m_pConn->get_local_addr());
    return ulAddress ? QZR_OK : QZR_FAIL;
}

QZRESULT QZTCPSocket::GetForeignPort(uint16_t& unPort)
{
    unPort = m_unForeignPort;
    return m_bConnected ? QZR_OK : QZR_FAIL;
}

QZRESULT QZTCPSocket::GetLocalPort(uint16_t& unPort)
{
    unPort = m_unLocalPort;
    if (m_bConnected && m_pConn && unPort == 0)
        unPort = m_pConn->get_local_port();
    return m_bConnected ? QZR_OK : QZR_FAIL;
}

QZRESULT QZTCPSocket::SetSecure(bool bSecure)
{
    std::lock_guard guard(m_mutex);
    if (m_bBound)
        return QZR_UNEXPECTED;
    m_bSecure = bSecure;
    return QZR_OK;
}

QZRESULT QZTCPSocket::SetSecureHost(const char* pszHost)
{
    std::lock_guard guard(m_mutex);
    if (m_bBound)
        return QZR_UNEXPECTED;
    m_secureHost = pszHost ? pszHost : "";
    return QZR_OK;
}

IQZSSL* QZTCPSocket::MakeTLSEngine()
{
    IQZSSL* pEngine = nullptr;
    if (QZ_FAILED(CreateInstanceCCF(IID_IQZSSL, reinterpret_cast<void**>(&pEngine), m_pContext)))
        return nullptr;
    return pEngine;
}

// Stores the value for Bind, the one place that applies it; set after Bind it changes nothing.
QZRESULT QZTCPSocket::SetOption(QZ_SOCKET_OPTION option, uint32_t ulValue)
{
    if (option == QZ_SOCKOPT_REUSE_ADDR)
        m_ulReuseAddr = ulValue;
    else if (option == QZ_SOCKOPT_REUSE_PORT)
        m_ulReusePort = ulValue;
    else if (option == QZ_SOCKOPT_MULTICAST_IF)
        return QZR_UNEXPECTED;
    else
        return QZR_FAIL;
    return QZR_OK;
}

// Fills the receive queue from the connection, answers a waiting Read from it, and schedules
// another pass if a Read still waits. The caller holds the mutex.
QZRESULT QZTCPSocket::ReadPass()
{
    m_bInReadPass = true;
    // A pass begins where no delivery of an earlier one is running; the Reads its deliveries
    // answer continue it.
    if (m_ulDeliveryDepth == 0) {
        m_ulPassBytes = 0;
        m_bMoreWaiting = false;
    }
    QZRESULT failure = QZR_OK;
    const uint32_t room = m_pReceiveQueue ? kQueueRoom - m_pReceiveQueue->GetQueuedBytes() : 0;
    // The limit of 131068 bytes is tested before a read, so a pass may go over it by less than one
    // queue. When it stops the read, m_bMoreWaiting keeps the answer of the last one, which lets
    // the next pass follow without delay.
    if (room > 0 && m_pConn && !m_scratch.empty() &&
        (!m_bThreadedConnection || m_ulPassBytes < kPassReadLimit)) {
        uint32_t length = room;
        bool bRead = true;
        if (!m_bThreadedConnection) {
            // Outside the network thread the read draws on the process-wide budget. An allowance
            // of 0 skips it, and a Read still waiting tries again at the next poll.
            const uint32_t allowance = conn::bytes_to_preparetcpread(m_pConn);
            bRead = allowance != 0;
            length = std::min(room, allowance);
        }
        m_bMoreWaiting = false;
        if (bRead) {
            const uint32_t asked = length;
            const QZRESULT res = m_pConn->read(m_scratch.data(), &length);
            m_ulPassBytes += length;
            // The call has replaced length with what it got: 32767 of 32767 suggests more is
            // waiting, 10000 of 32767 that the connection is drained for now.
            m_bMoreWaiting = length == asked;
            if (length > 0) {
                if (!m_bThreadedConnection)
                    conn::bytes_to_actualtcpread(m_pConn, length);
                // Queued before the result is looked at, so bytes that arrive together with an
                // error are kept.
                m_pReceiveQueue->EnQueue(m_scratch.data(), static_cast<uint16_t>(length));
            }
            if (QZ_FAILED(ConvertNetworkError(res)))
                failure = ConvertNetworkError(res);
        }
    }
    if (m_bReadPending && m_pReceiveQueue && m_pReceiveQueue->GetQueuedBytes() > 0) {
        // The Read stays pending here, so the pass run at system time makes the delivery from the
        // queue.
        if (m_schedule.DeliveryDeferred(m_pResponseSafe)) {
            m_bInReadPass = false;
            return QZR_OK;
        }
        m_bReadPending = false;
        const uint32_t count = std::min<uint32_t>(m_pReceiveQueue->GetQueuedBytes(), m_unReadSize);
        IQZBuffer* pBuffer = nullptr;
        if (QZ_SUCCEEDED(CreateSizedBufferCCF(pBuffer, m_pContext, count, false, 0)) && pBuffer) {
            m_pReceiveQueue->DeQueue(pBuffer->GetBuffer(), static_cast<uint16_t>(count));
            m_bInReadPass = false;
            // A Read from inside ReadDone runs a nested ReadPass; the raised depth keeps it from
            // resetting the byte count, so the limit covers the whole chain.
            ++m_ulDeliveryDepth;
            const QZRESULT answer = m_pResponse ? m_pResponse->ReadDone(QZR_OK, pBuffer) : QZR_OK;
            --m_ulDeliveryDepth;
            m_bInReadPass = true;
            pBuffer->Release();
            if (answer == QZR_OUTOFMEMORY)
                failure = QZR_OUTOFMEMORY;
        }
    }
    if (!QZ_FAILED(failure)) {
        // A connection that gave all that was asked may hold more: the next pass runs at once.
        if (m_bReadPending)
            m_schedule.ScheduleRead(QZ_SOCKET_CALLBACK_READ, m_bMoreWaiting ? 0 : kPollMs);
        m_bInReadPass = false;
        return QZR_OK;
    }
    m_bInReadPass = false;
    // Bytes received before the failure were offered first, above. A Read that still waits gets
    // the failure with a null buffer, which the response must be ready for.
    if (m_bReadPending) {
        if (m_schedule.DeliveryDeferred(m_pResponseSafe))
            return QZR_OK;
        m_bReadPending = false;
        if (m_pResponse)
            m_pResponse->ReadDone(failure, nullptr);
    }
    return failure;
}

// Moves waiting buffers into the queue in order, stopping at the first that does not fit. Of three
// writes of 30000 the second has to wait, since the first leaves room for 2767. A buffer of 40000
// puts in 32767 bytes, then the remaining 7233 once there is more room than that. The caller holds
// the mutex.
void QZTCPSocket::MoveIntoSendQueue()
{
    while (!m_pendingWrites.empty() && m_pSendQueue) {
        IQZBuffer* pBuffer = m_pendingWrites.front();
        const uint32_t size = pBuffer->GetSize();
        const uint32_t left = size - m_ulFirstPendingOffset;
        const uint32_t room = kQueueRoom - m_pSendQueue->GetQueuedBytes();
        if (left < room) {
            m_pSendQueue->EnQueue(pBuffer->GetBuffer() + m_ulFirstPendingOffset, static_cast<uint16_t>(left));
            pBuffer->Release();
            m_pendingWrites.pop_front();
            m_ulFirstPendingOffset = 0;
            continue;
        }
        // A buffer as large as the queue itself can never enter whole: it goes in pieces.
        if (size >= kQueueRoom && room > 0) {
            m_pSendQueue->EnQueue(pBuffer->GetBuffer() + m_ulFirstPendingOffset, static_cast<uint16_t>(room));
            m_ulFirstPendingOffset += room;
        }
        break;
    }
}

QZRESULT QZTCPSocket::WritePass()
{
    if (m_bInWritePass)
        return QZR_OK;
    m_bInWritePass = true;
    QZRESULT result = QZR_OK;
    if (m_pConn && m_pSendQueue && m_pSendQueue->GetQueuedBytes() > 0 && !m_scratch.empty()) {
        const uint16_t taken = m_pSendQueue->DeQueue(m_scratch.data(), m_pSendQueue->GetQueuedBytes());
        uint32_t length = taken;
        const QZRESULT res = m_pConn->write(m_scratch.data(), &length);
        if (res == QZR_OK || res == QZR_WOULD_BLOCK || res == QZR_AT_INTERRUPT) {
            if (length < taken) {
                // EnQueue adds at the end, so the unsent rest must go back ahead of anything
                // queued during the write: the queue is emptied, then the rest and the newer bytes
                // follow in that order. Of 30000 taken with 20000 sent, 10000 return.
                std::vector<uint8_t> later(m_pSendQueue->GetQueuedBytes());
                m_pSendQueue->DeQueue(later.data(), static_cast<uint16_t>(later.size()));
                m_pSendQueue->EnQueue(m_scratch.data() + length, static_cast<uint16_t>(taken - length));
                m_pSendQueue->EnQueue(later.data(), static_cast<uint16_t>(later.size()));
            }
        } else {
            result = ConvertNetworkError(res);
        }
    }
    if (QZ_SUCCEEDED(result)) {
        // The flag goes down before the call, so the response can ask again from inside
        // WriteReady. Anything it writes there is held in order and sent by the poll scheduled
        // below.
        if (m_bWantWrite && m_pSendQueue && m_pSendQueue->GetQueuedBytes() == 0) {
            m_bWantWrite = false;
            if (m_pResponse)
                m_pResponse->WriteReady(QZR_OK);
        }
        MoveIntoSendQueue();
    }
    const bool bRemains = (m_pSendQueue && m_pSendQueue->GetQueuedBytes() > 0) || !m_pendingWrites.empty();
    if (QZ_SUCCEEDED(result) && bRemains)
        m_schedule.ScheduleWrite(kPollMs);
    bool bDropSelf = false;
    // While bytes remain, the socket holds one reference on itself, so they still go out after the
    // last user has released it. The reference goes when nothing remains or the write failed.
    if (QZ_SUCCEEDED(result) && bRemains && !m_bHoldsSelf) {
        m_bHoldsSelf = true;
        AddRef();
    } else if (m_bHoldsSelf && (!bRemains || QZ_FAILED(result))) {
        m_bHoldsSelf = false;
        bDropSelf = true;
    }
    m_bInWritePass = false;
    // The callers hold a reference of their own, so this one is not the last while their lock
    // stands.
    if (bDropSelf)
        Release();
    return result;
}

void QZTCPSocket::ReportOutOfMemory()
{
    IQZClientEngine* pEngine = QZQueryAs<IQZClientEngine>(m_pContext, IID_IQZClientEngine);
    if (!pEngine)
        return;
    const uint16_t count = pEngine->GetPlayerCount();
    for (uint16_t i = 0; i < count; ++i) {
        IUnknown* pPlayer = nullptr;
        if (QZ_FAILED(pEngine->GetPlayer(i, pPlayer)) || !pPlayer)
            continue;
        if (auto* pMessages = QZQueryAs<IQZErrorMessages>(pPlayer, IID_IQZErrorMessages)) {
            pMessages->Report(3, QZR_OUTOFMEMORY, 0, nullptr, nullptr);
            pMessages->Release();
        }
        pPlayer->Release();
    }
    pEngine->Release();
}

QZRESULT QZTCPSocket::HandleCallback(uint32_t ulType, QZRESULT)
{
    if (m_bClosing)
        return QZR_OK;
    AddRef();
    QZRESULT res = QZR_OK;
    {
        std::lock_guard guard(m_mutex);
        if (ulType == QZ_SOCKET_CALLBACK_READ) {
            res = ReadPass();
        } else if (ulType == QZ_SOCKET_CALLBACK_WRITE) {
            WritePass();
        } else {
            res = ReadPass();
            WritePass();
        }
    }
    if (res == QZR_OUTOFMEMORY)
        ReportOutOfMemory();
    // Last, after the lock guard has gone: this may destroy the socket and its mutex.
    Release();
    return res == QZR_OUTOFMEMORY ? QZR_OUTOFMEMORY : QZR_OK;
}

void QZTCPSocket::OnNotification(uint32_t ulKind, bool bSuccess)
{
    AddRef();
    switch (ulKind) {
    case NotifyRead:
    case NotifyWrite:
        // A connection on the network thread is read by the scheduled callbacks instead.
        if (!m_bThreadedConnection) {
            std::lock_guard guard(m_mutex);
            if (ulKind == NotifyRead)
                ReadPass();
            else
                WritePass();
        }
        break;
    case NotifyConnect:
        if (bSuccess) {
            m_bConnected = true;
            if (m_pConn)
                m_ulForeignAddress = ntohl(m_pConn->get_addr());
            if (m_pResponse)
                m_pResponse->ConnectDone(QZR_OK);
        } else if (m_pResponse) {
            m_pResponse->ConnectDone(QZR_NET_CONNECT);
        }
        break;
    case NotifyLookup:
        if (!bSuccess && m_pResponse)
            m_pResponse->ConnectDone(QZR_DNR);
        break;
    default:
        break;
    }
    Release();
}

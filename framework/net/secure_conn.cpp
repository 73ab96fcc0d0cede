/*
 * Puts a TLS session between an owner and an inner connection. Notices from the inner connection
 * enter at OnInner, which either advances the handshake or passes them up through Tell. Once the
 * state is Open, read and write go to the engine, and the engine reaches the inner connection
 * through the static functions of secureconnhelper, by number. That number has to be in the map
 * before the engine first moves bytes and has to stay there until its session is closed. Calls
 * that concern the socket itself are forwarded unchanged.
 */
#include "framework/net/secure_conn.h"

#include <algorithm>

#include "framework/net/net_results.h"

namespace {

// The wait in milliseconds between two handshake steps driven by the scheduler.
constexpr uint32_t kHandshakePollMs = 10;

}  // namespace

std::atomic<uint32_t> secureconn::zm_Count{0};

// The inner connection gets no AddRef here because the caller's reference passes to this object;
// the destructor releases it. Numbers come from a shared counter, the first being 1. Without a
// scheduler in the context there is no poll, and the handshake moves on only by inner notices and
// by reads.
secureconn::secureconn(IUnknown* pContext, IQZSSL* pSSL, conn* pInner)
    : conn(pContext), m_pInner(pInner), m_ulConnectionId(++zm_Count), m_pSSL(pSSL)
{
    m_pSSL->AddRef();
    secureconnhelper::Enter(m_ulConnectionId, m_pInner);
    m_pInner->set_callback(&m_innerCallback);
    m_pSSL->SetTransportCallbacks(&secureconnhelper::readCallback, &secureconnhelper::writeCallback,
                                  &secureconnhelper::closeCallback);
    m_pSSL->Startup();
    if (pContext && QZ_SUCCEEDED(pContext->QueryInterface(IID_IQZScheduler, reinterpret_cast<void**>(&m_pScheduler))) &&
        m_pScheduler) {
        m_pPoll = new ScheduledSocketCallback(this, true);
        m_pPoll->AddRef();
    }
}

// The order matters. Notices and the poll are cut off first, so neither calls into a dying object.
// The engine closes its session while the number is still in the map, so its transport calls still
// find the inner connection. That connection forgets m_innerCallback, a member of this object,
// before its reference is given back.
secureconn::~secureconn()
{
    m_innerCallback.owner = nullptr;
    if (m_pPoll) {
        m_pPoll->Unschedule(m_pScheduler);
        m_pPoll->SetOwner(nullptr);
        m_pPoll->Release();
    }
    QZReleaseAndNull(m_pScheduler);
    m_pSSL->CloseConnection(m_ulConnectionId);
    m_pSSL->Shutdown();
    m_pSSL->Release();
    secureconnhelper::Remove(m_ulConnectionId);
    m_pInner->set_callback(nullptr);
    m_pInner->Release();
}

QZRESULT secureconn::connect(const char* pszHost, uint16_t unPort, uint16_t bBlocking, uint32_t ulIgnored)
{
    // Another try (the owner's next address) starts a new session.
    if (m_state != State::Idle)
        m_pSSL->CloseConnection(m_ulConnectionId);
    m_state = State::Idle;
    if (m_peerName.empty() && pszHost)
        m_peerName = pszHost;
    m_pSSL->SetPeerName(m_ulConnectionId, m_peerName.c_str());
    // The connect notice may come during this call and start the handshake through OnInner; the
    // Idle test below then keeps it from starting twice.
    const QZRESULT res = m_pInner->connect(pszHost, unPort, bBlocking, ulIgnored);
    if (res != 0)
        return res;
    // A 0 may mean under way as well as connected; connected at once (and not yet told),
    // the handshake starts here, and the owner still waits for its end before writing.
    if (m_state == State::Idle && m_pInner->connection_really_open()) {
        StartHandshake();
    }
    // A handshake that failed within this call shows in the result as well as in the notice.
    return m_state == State::Failed ? QZR_NET_CONNECT : 0;
}

void secureconn::Tell(uint32_t ulKind, bool bSuccess)
{
    if (QZAsyncNetCallback* pCallback = callback)
        pCallback->Func(ulKind, bSuccess, nullptr);
}

void secureconn::StartHandshake()
{
    m_state = State::Handshaking;
    StepHandshake();
}

// The step may tell the owner, who may let go of this connection, hence the reference held around
// it. If the handshake ended before the poll came due, nothing is done.
QZRESULT secureconn::HandleCallback(uint32_t, QZRESULT)
{
    AddRef();
    if (m_state == State::Handshaking)
        StepHandshake();
    Release();
    return QZR_OK;
}

void secureconn::StepHandshake()
{
    const QZRESULT res = m_pSSL->Handshake(m_ulConnectionId);
    if (res == QZR_WOULD_BLOCK) {
        // Inner notices and reads also lead here, so an entry may already be waiting. When the
        // poll itself led here its entry is already used up, and it books itself again until the
        // handshake ends.
        if (m_pPoll && !m_pPoll->IsPending())
            m_pPoll->ScheduleCallback(QZ_SOCKET_CALLBACK_READ, m_pScheduler, kHandshakePollMs, QZR_OK);
        return;
    }
    // The state is set before the owner is told, so a read or write made from inside the notice
    // already goes to the engine.
    m_state = QZ_SUCCEEDED(res) ? State::Open : State::Failed;
    Tell(NotifyConnect, m_state == State::Open);
    // Application data may have come with the handshake's last flight.
    if (m_state == State::Open)
        Tell(NotifyRead, true);
}

QZRESULT secureconn::InnerCallback::Func(uint32_t ulKind, bool bSuccess, conn*)
{
    if (secureconn* pOwner = owner.load())
        pOwner->OnInner(ulKind, bSuccess);
    return QZR_OK;
}

// Sorts the inner notices by state. A successful connect starts the handshake and is not passed
// on, since Tell reports the connect when the handshake ends. Read and write notices during the
// handshake only advance it; once Open they go to the owner. Lookup notices pass in every state.
void secureconn::OnInner(uint32_t ulKind, bool bSuccess)
{
    AddRef();
    if (ulKind == NotifyConnect) {
        if (m_state == State::Idle && bSuccess) {
            StartHandshake();
        } else if (m_state == State::Idle) {
            m_state = State::Failed;
            Tell(NotifyConnect, false);
        }
    } else if ((ulKind == NotifyRead || ulKind == NotifyWrite) && m_state == State::Handshaking) {
        StepHandshake();
    } else if (m_state == State::Open || ulKind == NotifyLookup) {
        Tell(ulKind, bSuccess);
    }
    Release();
}

// *pulLength carries the room in and the bytes read out. It is zeroed first, so every result other
// than success reports 0 bytes.
QZRESULT secureconn::read(void* pBuffer, uint32_t* pulLength)
{
    const uint32_t ulAsked = *pulLength;
    *pulLength = 0;
    if (m_state == State::Failed)
        return QZR_FAIL;
    if (m_state != State::Open) {
        // A read also drives the handshake. Even if this step completes it, the call answers
        // QZR_WOULD_BLOCK and the data waits for the next read.
        if (m_state == State::Handshaking)
            StepHandshake();
        return m_state == State::Failed ? QZR_FAIL : QZR_WOULD_BLOCK;
    }
    const int32_t got = m_pSSL->SecureRead(m_ulConnectionId, pBuffer, ulAsked);
    if (got == kSSLTransportRetry)
        return QZR_WOULD_BLOCK;
    if (got == 0)
        return QZR_SERVER_DISCONNECTED;
    if (got < 0)
        return QZR_FAIL;
    *pulLength = static_cast<uint32_t>(got);
    return 0;
}

// The caller must go by *pulLength on success: if the engine takes 400 of 1000 bytes, it comes
// back as 400 and the other 600 are still to be written.
QZRESULT secureconn::write(const void* pBuffer, uint32_t* pulLength)
{
    const uint32_t ulAsked = *pulLength;
    *pulLength = 0;
    if (m_state == State::Failed)
        return QZR_FAIL;
    if (m_state != State::Open)
        return QZR_WOULD_BLOCK;
    const int32_t taken = m_pSSL->SecureWrite(m_ulConnectionId, pBuffer, ulAsked);
    if (taken == kSSLTransportRetry)
        return QZR_WOULD_BLOCK;
    if (taken < 0)
        return QZR_FAIL;
    *pulLength = static_cast<uint32_t>(taken);
    return 0;
}

QZRESULT secureconn::dns_find_ip_addr(const char* pszHost, uint16_t bBlocking)
{
    return m_pInner->dns_find_ip_addr(pszHost, bBlocking);
}
bool secureconn::dns_ip_addr_found(bool* pFound, uint32_t* pulAddress)
{
    return m_pInner->dns_ip_addr_found(pFound, pulAddress);
}
QZRESULT secureconn::last_error() { return m_pInner->last_error(); }
// Reaches the inner connection only; the engine's session lasts until the next connect or the
// destructor.
QZRESULT secureconn::done() { return m_pInner->done(); }
QZRESULT secureconn::init(uint32_t ulLocalAddress, uint16_t unPort, uint16_t bBlocking)
{
    return m_pInner->init(ulLocalAddress, unPort, bBlocking);
}
QZRESULT secureconn::listen(uint32_t ulLocalAddress, uint16_t unPort, uint16_t unBacklog, uint16_t bBlocking,
                            uint32_t ulIgnored)
{
    return m_pInner->listen(ulLocalAddress, unPort, unBacklog, bBlocking, ulIgnored);
}
QZRESULT secureconn::blocking() { return m_pInner->blocking(); }
QZRESULT secureconn::nonblocking() { return m_pInner->nonblocking(); }
QZRESULT secureconn::readfrom(IQZBuffer*& pBuffer, uint32_t& ulAddress, uint16_t& unPort)
{
    return m_pInner->readfrom(pBuffer, ulAddress, unPort);
}
QZRESULT secureconn::writeto(const void* pBuffer, uint32_t* pulLength, uint32_t ulAddress, uint16_t unPort)
{
    return m_pInner->writeto(pBuffer, pulLength, ulAddress, unPort);
}
uint32_t secureconn::get_addr() { return m_pInner->get_addr(); }
uint16_t secureconn::get_local_port() { return m_pInner->get_local_port(); }
uint32_t secureconn::get_local_addr() { return m_pInner->get_local_addr(); }
bool secureconn::connection_open() { return m_pInner->connection_open(); }
int secureconn::get_sock() { return m_pInner->get_sock(); }
void secureconn::set_sock(int fd) { m_pInner->set_sock(fd); }
uint32_t secureconn::set_receive_buf_size(uint32_t ulSize) { return m_pInner->set_receive_buf_size(ulSize); }
QZRESULT secureconn::join_multicast_group(uint32_t ulGroup, uint32_t ulInterface)
{
    return m_pInner->join_multicast_group(ulGroup, ulInterface);
}
QZRESULT secureconn::leave_multicast_group(uint32_t ulGroup, uint32_t ulInterface)
{
    return m_pInner->leave_multicast_group(ulGroup, ulInterface);
}
QZRESULT secureconn::set_broadcast(bool bOn) { return m_pInner->set_broadcast(bOn); }
QZRESULT secureconn::reuse_addr(int32_t value) { return m_pInner->reuse_addr(value); }
QZRESULT secureconn::reuse_port(int32_t value) { return m_pInner->reuse_port(value); }
QZRESULT secureconn::set_multicast_if(uint32_t ulInterface) { return m_pInner->set_multicast_if(ulInterface); }

// A static inside the function is built at first use, so lock and map don't depend on the start-up
// order of other files.
std::mutex& secureconnhelper::Lock()
{
    static std::mutex lock;
    return lock;
}

std::map<uint32_t, conn*>& secureconnhelper::zm_ConnMap()
{
    static std::map<uint32_t, conn*> map;
    return map;
}

void secureconnhelper::Enter(uint32_t ulConnection, conn* pInner)
{
    std::lock_guard guard(Lock());
    zm_ConnMap()[ulConnection] = pInner;
}

void secureconnhelper::Remove(uint32_t ulConnection)
{
    std::lock_guard guard(Lock());
    zm_ConnMap().erase(ulConnection);
}

// The map holds no reference of its own. The AddRef happens under the lock, and the destructor
// removes the entry before it releases the connection, so an entry found here is still alive. The
// lock is not held during the transfer that follows.
conn* secureconnhelper::Take(uint32_t ulConnection)
{
    std::lock_guard guard(Lock());
    const auto found = zm_ConnMap().find(ulConnection);
    if (found == zm_ConnMap().end())
        return nullptr;
    found->second->AddRef();
    return found->second;
}

int32_t secureconnhelper::readCallback(uint32_t ulConnection, void* pBuffer, uint32_t ulLength)
{
    conn* pInner = Take(ulConnection);
    if (!pInner)
        return kSSLTransportFailed;
    // One call moves at most 65535 bytes; a request for 100000 gets a shorter answer and the
    // engine asks again.
    uint32_t ulGot = std::min<uint32_t>(ulLength, 65535);
    const QZRESULT res = pInner->read(pBuffer, &ulGot);
    pInner->Release();
    // A success with no bytes becomes a retry, because 0 would tell the engine that the stream has
    // ended.
    if (res == 0)
        return ulGot > 0 ? static_cast<int32_t>(ulGot) : kSSLTransportRetry;
    if (res == QZR_WOULD_BLOCK)
        return kSSLTransportRetry;
    // The peer closed: an end of the byte stream, which TLS judges.
    if (res == QZR_SERVER_DISCONNECTED)
        return 0;
    return kSSLTransportFailed;
}

int32_t secureconnhelper::writeCallback(uint32_t ulConnection, const void* pBuffer, uint32_t ulLength)
{
    conn* pInner = Take(ulConnection);
    if (!pInner)
        return kSSLTransportFailed;
    uint32_t ulSent = std::min<uint32_t>(ulLength, 65535);
    // Bytes taken count even when the connection would block: 500 of 2000 sent answers 500, and
    // only 0 sent becomes a retry.
    const QZRESULT res = pInner->write(pBuffer, &ulSent);
    pInner->Release();
    if (res == 0 || res == QZR_WOULD_BLOCK)
        return ulSent > 0 ? static_cast<int32_t>(ulSent) : kSSLTransportRetry;
    return kSSLTransportFailed;
}

void secureconnhelper::closeCallback(uint32_t ulConnection)
{
    if (conn* pInner = Take(ulConnection)) {
        pInner->done();
        pInner->Release();
    }
}

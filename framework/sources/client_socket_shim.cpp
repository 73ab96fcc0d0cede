/*
 * Presents one TCP or UDP socket of the network services as an event-driven IQZSocket. Init makes
 * the socket with the shim as its response; the reports that come back change the state under
 * m_lock and gather event bits in ScheduleEvents. A scheduler callback then runs DeliverEvents,
 * which tells the user's response about the selected events and starts the next read. One received
 * buffer at most is held, and no read starts until it is taken. Calls into the sockets' data and
 * connection methods are made with m_lock let go, through a HeldSocket.
 */
#include "framework/sources/client_socket_shim.h"

#include <new>
#include <utility>

#include "framework/net/sock_addr_in4.h"
#include "framework/sources/shim_utils.h"

namespace {

// TCP is a stream, so a small read size only spreads the bytes over more reads.
constexpr uint16_t kSocketShimTCPReadSize = 4096;
// A UDP length has 16 bits, so a read of this size takes in a whole datagram, whatever its length.
constexpr uint16_t kSocketShimUDPReadSize = 65535;

// A socket with a reference for the caller, taken under the shim's lock so that the socket is
// called after the lock is let go: a socket calls the shim's responses holding its own lock.
template <class T>
class HeldSocket {
public:
    // Build it while m_lock is held: otherwise Close could release the socket between reading the
    // member and AddRef. Null is allowed and tests as false.
    explicit HeldSocket(T* pSocket) : m_pSocket(pSocket)
    {
        if (m_pSocket)
            m_pSocket->AddRef();
    }
    ~HeldSocket()
    {
        if (m_pSocket)
            m_pSocket->Release();
    }
    // A copy would release the same reference twice.
    HeldSocket(const HeldSocket&) = delete;
    HeldSocket& operator=(const HeldSocket&) = delete;
    T* operator->() const { return m_pSocket; }
    explicit operator bool() const { return m_pSocket != nullptr; }
    T* get() const { return m_pSocket; }

private:
    T* m_pSocket;
};

}  // namespace

CQZClientSocketShim::CQZClientSocketShim(IUnknown* pContext, IQZNetServices* pNetServices,
                                         IQZNetworkServices* pNetworkServices)
    : m_pContext(pContext), m_pNetServices(pNetServices), m_pNetworkServices(pNetworkServices)
{
    if (m_pContext) {
        m_pContext->AddRef();
        // Without a scheduler no events are delivered; ScheduleEvents then only gathers the bits.
        m_pContext->QueryInterface(IID_IQZScheduler, reinterpret_cast<void**>(&m_pScheduler));
    }
    if (m_pNetServices)
        m_pNetServices->AddRef();
    if (m_pNetworkServices)
        m_pNetworkServices->AddRef();
    // The callback gets a plain pointer to the shim. ScheduleEvents takes a reference for as long
    // as the callback is entered, which keeps that pointer valid.
    m_pEventCallback = new CQZGenericCallback(this, &CQZClientSocketShim::EventCallback);
    m_pEventCallback->AddRef();
}

// An entered callback holds a reference, so none can be outstanding here and Close does not reach
// its own Release.
CQZClientSocketShim::~CQZClientSocketShim() { Close(); }

QZRESULT CQZClientSocketShim::QueryInterface(const GUID& iid, void** out)
{
    // TLS is the TCP socket's, once Init made one.
    if (IsEqualGUID(iid, IID_IQZTCPSecureSocket)) {
        std::lock_guard lock(m_lock);
        if (!out)
            return QZR_POINTER;
        *out = nullptr;
        return m_pTCPSocket ? m_pTCPSocket->QueryInterface(iid, out) : QZR_NOINTERFACE;
    }
    QZInterfaceEntry entries[] = {
        QZ_QI_UNKNOWN_ENTRY(IQZSocket),  QZ_QI_ENTRY(IQZSocket),      QZ_QI_ENTRY(IQZMulticastSocket),
        QZ_QI_ENTRY(IQZTCPResponse),     QZ_QI_ENTRY(IQZUDPResponse),
    };
    return QIFind(entries, iid, out);
}

uint32_t CQZClientSocketShim::GetState()
{
    std::lock_guard lock(m_lock);
    return m_ulState;
}

// Call with m_lock held. The pointer is borrowed, so wrap it in a HeldSocket before letting the
// lock go.
IUnknown* CQZClientSocketShim::ActiveSocket()
{
    if (m_pTCPSocket)
        return m_pTCPSocket;
    return m_pUDPSocket;
}

QZRESULT CQZClientSocketShim::SetResponse(IQZSocketResponse* pResponse)
{
    if (!pResponse)
        return QZR_FAIL;
    std::lock_guard lock(m_lock);
    // Taken before the old response is released, so setting the same response again cannot drop
    // its last reference.
    pResponse->AddRef();
    QZReleaseAndNull(m_pResponse);
    m_pResponse = pResponse;
    return QZR_OK;
}

QZRESULT CQZClientSocketShim::Init(uint32_t ulFamily, uint32_t ulType, uint32_t ulProtocol)
{
    // Accepts IPv4 or any family, UDP or TCP, and no particular protocol. After Close the network
    // services are gone and Init fails here too.
    if ((ulFamily != QZ_SOCK_FAMILY_IN4 && ulFamily != QZ_SOCK_FAMILY_INANY) ||
        (ulType != QZ_SOCK_TYPE_UDP && ulType != QZ_SOCK_TYPE_TCP) || ulProtocol != QZ_SOCK_PROTO_ANY ||
        !m_pNetworkServices)
        return QZR_FAIL;
    IQZTCPSocket* pTCPSocket = nullptr;
    IQZUDPSocket* pUDPSocket = nullptr;
    QZRESULT res;
    // The socket is made and initialised before m_lock is taken, since it may call the shim while
    // holding its own lock.
    if (ulType == QZ_SOCK_TYPE_UDP) {
        res = m_pNetworkServices->CreateUDPSocket(pUDPSocket);
        if (QZ_SUCCEEDED(res))
            res = pUDPSocket->Init(0, 0, static_cast<IQZUDPResponse*>(this));
    } else {
        res = m_pNetworkServices->CreateTCPSocket(pTCPSocket);
        if (QZ_SUCCEEDED(res))
            res = pTCPSocket->Init(static_cast<IQZTCPResponse*>(this));
    }
    {
        std::lock_guard lock(m_lock);
        m_ulFamily = QZ_SOCK_FAMILY_IN4;
        m_ulType = ulType;
        m_ulProtocol = ulProtocol;
        // The old socket of the type, if any, is let go after the lock.
        if (ulType == QZ_SOCK_TYPE_UDP)
            std::swap(pUDPSocket, m_pUDPSocket);
        else
            std::swap(pTCPSocket, m_pTCPSocket);
        // The state moves on only when the socket's own Init succeeded.
        if (QZ_SUCCEEDED(res))
            m_ulState = kInitialised;
    }
    // After the swap these hold what the members held before, usually null. Releasing them may end
    // a socket, so it happens outside the lock.
    QZReleaseAndNull(pTCPSocket);
    QZReleaseAndNull(pUDPSocket);
    return res;
}

// Takes over a TCP socket that the caller has already made, instead of creating one.
QZRESULT CQZClientSocketShim::Init(IQZTCPSocket* pSocket)
{
    if (!pSocket)
        return QZR_FAIL;
    const QZRESULT res = pSocket->Init(static_cast<IQZTCPResponse*>(this));
    // The shim's own reference, on top of the caller's. The swap stores it, and the release at the
    // end then falls on the previous socket, not on this one.
    pSocket->AddRef();
    {
        std::lock_guard lock(m_lock);
        m_ulFamily = QZ_SOCK_FAMILY_IN4;
        m_ulType = QZ_SOCK_TYPE_TCP;
        m_ulProtocol = QZ_SOCK_PROTO_ANY;
        std::swap(pSocket, m_pTCPSocket);
        if (QZ_SUCCEEDED(res))
            m_ulState = kInitialised;
    }
    QZReleaseAndNull(pSocket);
    return res;
}

QZRESULT CQZClientSocketShim::CreateSockAddr(IQZSockAddr*& pAddress)
{
    pAddress = nullptr;
    if (!m_pNetServices)
        return QZR_FAIL;
    return m_pNetServices->CreateSockAddr(m_ulFamily, pAddress);
}

QZRESULT CQZClientSocketShim::NewAddress(uint32_t ulAddress, uint16_t unPort, IQZSockAddr*& pAddress)
{
    return QZSockUtil::CreateAddrIN4(m_pNetServices, ulAddress, unPort, pAddress);
}

QZRESULT CQZClientSocketShim::Bind(IQZSockAddr* pAddress)
{
    uint32_t ulAddress = 0;
    if (QZ_FAILED(QZSockUtil::GetIN4Address(pAddress, ulAddress)))
        return QZR_FAIL;
    std::unique_lock lock(m_lock);
    // Binding is possible only between Init and a connect, and only once.
    if (m_ulState != kInitialised)
        return QZR_FAIL;
    const HeldSocket tcp(m_pTCPSocket);
    const HeldSocket udp(m_pUDPSocket);
    lock.unlock();
    const uint16_t unPort = pAddress->GetPort();
    QZRESULT res = QZR_FAIL;
    if (tcp)
        res = tcp->Bind(ulAddress, unPort);
    else if (udp)
        res = udp->Bind(ulAddress, unPort);
    lock.lock();
    // The lock was free during the call, so a connect may have moved the state on; setting kBound
    // without this check would throw it back.
    if (QZ_SUCCEEDED(res) && m_ulState == kInitialised)
        m_ulState = kBound;
    return res;
}

// Call with m_lock held. Gives back the references ConnectToAny took and resets the index, so the
// next list starts at its first address.
void CQZClientSocketShim::DropConnectList()
{
    for (IQZSockAddr* pAddress : m_connectList)
        pAddress->Release();
    m_connectList.clear();
    m_nConnectIndex = 0;
}

QZRESULT CQZClientSocketShim::ConnectToOne(IQZSockAddr* pAddress)
{
    std::unique_lock lock(m_lock);
    return ConnectTo(pAddress, lock);
}

QZRESULT CQZClientSocketShim::ConnectToAny(uint32_t ulCount, IQZSockAddr** ppAddresses)
{
    if (!ulCount || !ppAddresses)
        return QZR_FAIL;
    std::unique_lock lock(m_lock);
    DropConnectList();
    for (uint32_t i = 0; i < ulCount; ++i) {
        if (ppAddresses[i])
            ppAddresses[i]->AddRef();
        // Null entries go in as well and are erased after the loop: {A, null, B} leaves A and B,
        // with one reference each.
        m_connectList.push_back(ppAddresses[i]);
    }
    std::erase(m_connectList, nullptr);
    if (m_connectList.empty())
        return QZR_FAIL;
    // Only the first address is tried here; ConnectDone goes on to the others when it fails.
    return ConnectTo(m_connectList.front(), lock);
}

// Expects the lock held. The TCP path lets it go before calling the socket and returns without it;
// the other paths return with it still held.
QZRESULT CQZClientSocketShim::ConnectTo(IQZSockAddr* pAddress, std::unique_lock<std::recursive_mutex>& lock)
{
    uint32_t ulAddress = 0;
    if (QZ_FAILED(QZSockUtil::GetIN4Address(pAddress, ulAddress)) ||
        (m_ulState != kInitialised && m_ulState != kBound))
        return QZR_FAIL;
    if (m_pTCPSocket) {
        // Set before the call, as ConnectDone may come from inside Connect or from another thread
        // and refuses a report in any other state.
        m_ulState = kConnecting;
        const HeldSocket tcp(m_pTCPSocket);
        const uint16_t unPort = pAddress->GetPort();
        lock.unlock();
        return tcp->Connect(QZSockUtil::DottedText(ulAddress).c_str(), unPort);
    }
    if (!m_pUDPSocket)
        return QZR_FAIL;
    // UDP has no handshake: the peer is remembered for Write and the socket counts as connected at
    // once. The address may come from the connect list, so it needs its own reference before
    // DropConnectList gives that one back.
    pAddress->AddRef();
    QZReleaseAndNull(m_pPeer);
    m_pPeer = pAddress;
    m_ulState = kConnected;
    DropConnectList();
    // The events go through the scheduler, so the response hears of a UDP connect the same way as
    // of a TCP one, after this call has let the lock go.
    ScheduleEvents(QZ_SOCK_EVENT_CONNECT | QZ_SOCK_EVENT_WRITE | kReadStart);
    return QZR_OK;
}

QZRESULT CQZClientSocketShim::ConnectDone(QZRESULT status)
{
    std::unique_lock lock(m_lock);
    // A report that comes late or twice finds another state and changes nothing.
    if (m_ulState != kConnecting)
        return QZR_UNEXPECTED;
    if (QZ_FAILED(status)) {
        // The index names the address that just failed. With three addresses, failures at 0 and 1
        // lead to attempts at 1 and 2; after a failure at 2 the test 3 < 3 ends the loop and the
        // refusal is reported.
        while (m_nConnectIndex + 1 < m_connectList.size()) {
            IQZSockAddr* pNext = m_connectList[++m_nConnectIndex];
            uint32_t ulAddress = 0;
            if (QZ_FAILED(QZSockUtil::GetIN4Address(pNext, ulAddress)) || !m_pTCPSocket)
                continue;
            const HeldSocket tcp(m_pTCPSocket);
            // Port and address are copied out before the lock is let go, since the list may be
            // dropped during Connect and pNext released with it.
            const uint16_t unPort = pNext->GetPort();
            lock.unlock();
            const QZRESULT res = tcp->Connect(QZSockUtil::DottedText(ulAddress).c_str(), unPort);
            lock.lock();
            // Closed, or another report came in meanwhile: nothing more to do here.
            if (QZ_SUCCEEDED(res) || m_ulState != kConnecting)
                return QZR_OK;
        }
        // Reported through the event callback like every other event, so the response
        // hears of it on the scheduler's thread.
        m_ulState = kInitialised;
        // Whatever the failing status was, the response is told that the connection was refused.
        // The state is back at kInitialised, so the user may try to connect again.
        m_refusedStatus = QZR_SOCK_CONNREFUSED;
        ScheduleEvents(QZ_SOCK_EVENT_CONNECT);
        return QZR_OK;
    }
    m_ulState = kConnected;
    DropConnectList();
    // Connect and write are announced together, and kReadStart makes DeliverEvents begin the first
    // read.
    ScheduleEvents(QZ_SOCK_EVENT_CONNECT | QZ_SOCK_EVENT_WRITE | kReadStart);
    return QZR_OK;
}

void CQZClientSocketShim::ScheduleEvents(uint32_t ulEvents)
{
    std::lock_guard lock(m_lock);
    // Bits raised before the callback runs are merged: connect and write followed by read lead to
    // one run that delivers all three. After Close the scheduler is null, so nothing new is
    // entered.
    m_ulPendingEvents |= ulEvents;
    if (m_bEventEntered || !m_pScheduler || !m_pEventCallback)
        return;
    // The entered callback holds a reference on the shim until it runs or is removed.
    m_bEventEntered = true;
    AddRef();
    // The zero delay still goes through the scheduler, so the response is not called from inside
    // the socket's report or the user's own call. The handle lets Close remove the entry.
    m_ulEventHandle = m_pScheduler->RelativeEnter(m_pEventCallback, 0);
}

void CQZClientSocketShim::EventCallback(void* pShim) { static_cast<CQZClientSocketShim*>(pShim)->DeliverEvents(); }

void CQZClientSocketShim::DeliverEvents()
{
    uint32_t ulEvents = 0;
    uint32_t ulSelected = 0;
    QZRESULT refused = QZR_OK;
    IQZSocketResponse* pResponse = nullptr;
    {
        // Everything needed is copied out under the lock, so that the response can be called
        // without it and may call back into the shim, even to close it.
        std::lock_guard lock(m_lock);
        // Closed in the meantime: Close took the callback's reference.
        if (!m_bEventEntered)
            return;
        // Cleared before the response is called, so events raised during that call enter a new
        // callback instead of being lost.
        m_bEventEntered = false;
        m_ulEventHandle = 0;
        ulEvents = m_ulPendingEvents;
        m_ulPendingEvents = 0;
        ulSelected = m_ulSelected;
        refused = m_refusedStatus;
        // A refusal is reported once; a later successful connect must not find it here.
        if (ulEvents & QZ_SOCK_EVENT_CONNECT)
            m_refusedStatus = QZR_OK;
        pResponse = m_pResponse;
        // SetResponse or Close may let go of the response during the calls below; this reference
        // keeps it alive until they are done.
        if (pResponse)
            pResponse->AddRef();
    }
    if (pResponse) {
        // The order is fixed: close, connect, write, read. A connect is thus announced before the
        // write and read events of the same run.
        for (uint32_t ulBit : {QZ_SOCK_EVENT_CLOSE, QZ_SOCK_EVENT_CONNECT, QZ_SOCK_EVENT_WRITE, QZ_SOCK_EVENT_READ}) {
            if (!(ulEvents & ulBit))
                continue;
            // A refused connect is reported even when connect is not selected. Other events that
            // are not selected are dropped, as their bits are already cleared.
            if (ulBit == QZ_SOCK_EVENT_CONNECT && QZ_FAILED(refused))
                pResponse->EventPending(ulBit, refused);
            else if (ulSelected & ulBit)
                pResponse->EventPending(ulBit, QZR_OK);
        }
        pResponse->Release();
    }
    std::unique_lock lock(m_lock);
    // A read starts only when asked for, with no buffer held and none under way. Several
    // kReadStart requests therefore lead to a single read, and a user who does not take the data
    // holds back the next one.
    if (!m_pReceived && (ulEvents & kReadStart) && !m_bReadPending && (m_pTCPSocket || m_pUDPSocket)) {
        // Set before Read is called, because ReadDone clears it and may already run inside that
        // call.
        m_bReadPending = true;
        const HeldSocket tcp(m_pTCPSocket);
        const HeldSocket udp(m_pUDPSocket);
        lock.unlock();
        if (tcp)
            tcp->Read(kSocketShimTCPReadSize);
        else
            udp->Read(kSocketShimUDPReadSize);
    } else {
        // The lock must be free before the Release below, which may delete the shim and m_lock
        // with it.
        lock.unlock();
    }
    // Gives back the reference ScheduleEvents took for this callback. No member may be touched
    // after it.
    Release();
}

// The TCP report. A failed read counts as the end of the connection and is announced as a close
// event.
QZRESULT CQZClientSocketShim::ReadDone(QZRESULT status, IQZBuffer* pBuffer)
{
    std::lock_guard lock(m_lock);
    m_bReadPending = false;
    if (QZ_FAILED(status)) {
        ScheduleEvents(QZ_SOCK_EVENT_CLOSE);
        return QZR_FAIL;
    }
    if (pBuffer)
        pBuffer->AddRef();
    // The shim keeps the buffer with a reference of its own. The next read waits until Read has
    // taken it.
    QZReleaseAndNull(m_pReceived);
    m_pReceived = pBuffer;
    // Bytes that arrive while read is not selected stay held until Read or Peek takes
    // them, or read is selected; dropping them would leave a hole in the stream.
    if (m_ulSelected & QZ_SOCK_EVENT_READ)
        ScheduleEvents(QZ_SOCK_EVENT_READ);
    return QZR_OK;
}

QZRESULT CQZClientSocketShim::ReadDone(QZRESULT status, IQZBuffer* pBuffer, uint32_t ulAddress, uint16_t unPort)
{
    std::lock_guard lock(m_lock);
    m_bReadPending = false;
    // Unlike TCP bytes, a datagram that arrives while read is not selected is dropped. Reading
    // starts again when SelectEvents selects read or when Read or Peek finds nothing held.
    if (QZ_FAILED(status) || !(m_ulSelected & QZ_SOCK_EVENT_READ))
        return QZR_FAIL;
    if (pBuffer)
        pBuffer->AddRef();
    QZReleaseAndNull(m_pReceived);
    m_pReceived = pBuffer;
    // Belongs to the buffer just stored; ReadFrom and PeekFrom turn it into an address.
    m_ulSenderAddress = ulAddress;
    m_unSenderPort = unPort;
    ScheduleEvents(QZ_SOCK_EVENT_READ);
    return QZR_OK;
}

QZRESULT CQZClientSocketShim::Closed(QZRESULT)
{
    std::lock_guard lock(m_lock);
    if (m_ulSelected & QZ_SOCK_EVENT_CLOSE)
        ScheduleEvents(QZ_SOCK_EVENT_CLOSE);
    return QZR_OK;
}

QZRESULT CQZClientSocketShim::SelectEvents(uint32_t ulEventMask)
{
    std::lock_guard lock(m_lock);
    // The mask replaces the earlier one, so events left out are no longer reported.
    m_ulSelected = ulEventMask;
    // For UDP this starts a read, as a dropped datagram leaves none under way. For TCP a buffer
    // that came in while read was not selected is announced now, since its arrival raised no
    // event.
    if (m_pUDPSocket && (ulEventMask & QZ_SOCK_EVENT_READ))
        ScheduleEvents(kReadStart | QZ_SOCK_EVENT_WRITE);
    else if (m_pTCPSocket && m_pReceived && (ulEventMask & QZ_SOCK_EVENT_READ))
        ScheduleEvents(QZ_SOCK_EVENT_READ);
    return QZR_OK;
}

// Peek and Read differ only in who owns the buffer afterwards. With nothing held, both ask for a
// read and answer QZR_SOCK_WOULDBLOCK; the caller hears of the data through the read event.
QZRESULT CQZClientSocketShim::TakeOrPeek(IQZBuffer*& pBuffer, bool bTake)
{
    std::lock_guard lock(m_lock);
    if (!m_pReceived) {
        ScheduleEvents(kReadStart);
        return QZR_SOCK_WOULDBLOCK;
    }
    pBuffer = m_pReceived;
    if (!bTake) {
        // The buffer stays held for the next call, so the caller gets a second reference.
        pBuffer->AddRef();
        return QZR_OK;
    }
    // The shim's own reference passes to the caller, so there is no AddRef. With the place empty,
    // the next read may start.
    m_pReceived = nullptr;
    ScheduleEvents(kReadStart);
    return QZR_OK;
}

QZRESULT CQZClientSocketShim::Peek(uint32_t, IQZBuffer*& pBuffer)
{
    // The size is not used: the whole held buffer is handed out.
    pBuffer = nullptr;
    return TakeOrPeek(pBuffer, false);
}

QZRESULT CQZClientSocketShim::Read(IQZBuffer*& pBuffer)
{
    pBuffer = nullptr;
    return TakeOrPeek(pBuffer, true);
}

QZRESULT CQZClientSocketShim::SenderAddress(IQZSockAddr*& pAddress)
{
    // The sender is kept as reported and set in network byte order, as the peer sent it.
    IQZSockAddr* pMade = nullptr;
    QZRESULT res = CreateSockAddr(pMade);
    // Success without an object is treated as a lack of memory.
    if (QZ_FAILED(res) || !pMade)
        return QZ_FAILED(res) ? res : QZR_OUTOFMEMORY;
    const uint32_t ulNetAddress = CQZShimUtils::ToNetOrder(m_ulSenderAddress);
    IQZBuffer* pText = QZSockUtil::MakeTextBuffer(QZSockUtil::DottedText(CQZShimUtils::ToNetOrder(ulNetAddress)));
    res = pText ? pMade->SetAddr(pText) : QZR_OUTOFMEMORY;
    QZReleaseAndNull(pText);
    if (QZ_SUCCEEDED(res))
        res = pMade->SetPort(m_unSenderPort);
    if (QZ_FAILED(res)) {
        pMade->Release();
        return res;
    }
    // Handed out only once address and port are both set; on failure the half-made object is
    // released and pAddress stays as it was.
    pAddress = pMade;
    return QZR_OK;
}

QZRESULT CQZClientSocketShim::PeekFrom(uint32_t ulSize, IQZBuffer*& pBuffer, IQZSockAddr*& pAddress)
{
    pAddress = nullptr;
    // Held over both steps so that buffer and sender belong to the same datagram. Peek locks
    // again, which the recursive mutex allows.
    std::lock_guard lock(m_lock);
    QZRESULT res = Peek(ulSize, pBuffer);
    if (QZ_SUCCEEDED(res))
        res = SenderAddress(pAddress);
    return res;
}

QZRESULT CQZClientSocketShim::ReadFrom(IQZBuffer*& pBuffer, IQZSockAddr*& pAddress)
{
    pAddress = nullptr;
    // Without this lock a new datagram could replace the sender once Read has emptied the place.
    std::lock_guard lock(m_lock);
    QZRESULT res = Read(pBuffer);
    if (QZ_SUCCEEDED(res))
        res = SenderAddress(pAddress);
    return res;
}

QZRESULT CQZClientSocketShim::Write(IQZBuffer* pBuffer)
{
    std::unique_lock lock(m_lock);
    const HeldSocket tcp(m_pTCPSocket);
    const HeldSocket udp(m_pUDPSocket);
    uint32_t ulAddress = 0;
    uint16_t unPort = 0;
    QZRESULT res = QZR_FAIL;
    // A UDP write needs the peer that a connect stored; without one the result stays QZR_FAIL.
    // Address and port are read under the lock, as another connect may replace m_pPeer.
    if (!tcp && udp && m_pPeer) {
        res = QZSockUtil::GetIN4Address(m_pPeer, ulAddress);
        unPort = m_pPeer->GetPort();
    }
    lock.unlock();
    if (tcp)
        res = tcp->Write(pBuffer);
    else if (udp && QZ_SUCCEEDED(res))
        res = udp->WriteTo(ulAddress, unPort, pBuffer);
    // A write that succeeded raises the write event again, which tells the user to go on with the
    // next buffer.
    if (QZ_SUCCEEDED(res))
        ScheduleEvents(QZ_SOCK_EVENT_WRITE);
    return res;
}

QZRESULT CQZClientSocketShim::WriteTo(IQZBuffer* pBuffer, IQZSockAddr* pAddress)
{
    std::unique_lock lock(m_lock);
    const HeldSocket tcp(m_pTCPSocket);
    const HeldSocket udp(m_pUDPSocket);
    lock.unlock();
    QZRESULT res = QZR_UNEXPECTED;
    // A TCP connection already has its peer, so pAddress is ignored. UDP sends to the address
    // given and needs no connect first.
    if (tcp) {
        res = tcp->Write(pBuffer);
    } else if (udp) {
        uint32_t ulAddress = 0;
        res = QZSockUtil::GetIN4Address(pAddress, ulAddress);
        if (QZ_SUCCEEDED(res))
            res = udp->WriteTo(ulAddress, pAddress->GetPort(), pBuffer);
    }
    if (QZ_SUCCEEDED(res))
        ScheduleEvents(QZ_SOCK_EVENT_WRITE);
    return res;
}

QZRESULT CQZClientSocketShim::GetLocalAddr(IQZSockAddr*& pAddress)
{
    pAddress = nullptr;
    std::unique_lock lock(m_lock);
    const HeldSocket tcp(m_pTCPSocket);
    const HeldSocket udp(m_pUDPSocket);
    lock.unlock();
    uint32_t ulAddress = 0;
    uint16_t unPort = 0;
    if (tcp) {
        tcp->GetLocalAddress(ulAddress);
        tcp->GetLocalPort(unPort);
    } else if (udp) {
        // For UDP only the port is asked for; the address stays 0.
        udp->GetLocalPort(unPort);
    } else {
        return QZR_FAIL;
    }
    return NewAddress(ulAddress, unPort, pAddress);
}

QZRESULT CQZClientSocketShim::GetPeerAddr(IQZSockAddr*& pAddress)
{
    pAddress = nullptr;
    std::unique_lock lock(m_lock);
    // TCP asks the socket for the far end, while UDP answers from the peer stored by a connect and
    // fails without one.
    if (m_pTCPSocket) {
        const HeldSocket tcp(m_pTCPSocket);
        lock.unlock();
        uint32_t ulAddress = 0;
        uint16_t unPort = 0;
        tcp->GetForeignAddress(ulAddress);
        tcp->GetForeignPort(unPort);
        return NewAddress(ulAddress, unPort, pAddress);
    }
    if (!m_pPeer)
        return QZR_FAIL;
    uint32_t ulAddress = 0;
    if (QZ_FAILED(QZSockUtil::GetIN4Address(m_pPeer, ulAddress)))
        return QZR_FAIL;
    // Made while the lock is still held, as m_pPeer is read here. The caller gets a new object, so
    // changing it does not alter the stored peer.
    return NewAddress(ulAddress, m_pPeer->GetPort(), pAddress);
}

QZRESULT CQZClientSocketShim::SetOption(uint32_t ulOption, uint32_t ulValue)
{
    // Options without a counterpart in the network services fail here, before a socket is touched.
    QZ_SOCKET_OPTION translated{};
    if (QZ_FAILED(CQZShimUtils::TranslateFromQZSockOpt(ulOption, translated)))
        return QZR_FAIL;
    std::unique_lock lock(m_lock);
    const HeldSocket socket(ActiveSocket());
    lock.unlock();
    IQZSetSocketOption* pOptions = nullptr;
    // Options are set through a separate interface of the socket, so a socket that lacks it fails
    // as well.
    if (!socket || QZ_FAILED(socket->QueryInterface(IID_IQZSetSocketOption, reinterpret_cast<void**>(&pOptions))) ||
        !pOptions)
        return QZR_FAIL;
    const QZRESULT res = pOptions->SetOption(translated, ulValue);
    pOptions->Release();
    return res;
}

QZRESULT CQZClientSocketShim::JoinGroup(IQZSockAddr* pGroup, IQZSockAddr* pInterface)
{
    std::unique_lock lock(m_lock);
    const HeldSocket udp(m_pUDPSocket);
    lock.unlock();
    uint32_t ulGroup = 0;
    uint32_t ulInterface = 0;
    // Groups exist for UDP only; a shim with a TCP socket or none fails here.
    if (!udp || QZ_FAILED(QZSockUtil::GetIN4Address(pGroup, ulGroup)))
        return QZR_FAIL;
    // The interface is optional; when none is given, 0 is passed on.
    if (pInterface)
        QZSockUtil::GetIN4Address(pInterface, ulInterface);
    return udp->JoinMulticastGroup(ulGroup, ulInterface);
}

// Mirrors JoinGroup, with the same rules for the group and the optional interface.
QZRESULT CQZClientSocketShim::LeaveGroup(IQZSockAddr* pGroup, IQZSockAddr* pInterface)
{
    std::unique_lock lock(m_lock);
    const HeldSocket udp(m_pUDPSocket);
    lock.unlock();
    uint32_t ulGroup = 0;
    uint32_t ulInterface = 0;
    if (!udp || QZ_FAILED(QZSockUtil::GetIN4Address(pGroup, ulGroup)))
        return QZR_FAIL;
    if (pInterface)
        QZSockUtil::GetIN4Address(pInterface, ulInterface);
    return udp->LeaveMulticastGroup(ulGroup, ulInterface);
}

// Moves what the shim holds into locals under the lock and lets go of the scheduler, callback and
// sockets after it, since a socket may be calling the shim with its own lock held. A second call
// finds null members and does nothing.
QZRESULT CQZClientSocketShim::Close()
{
    IQZScheduler* pScheduler = nullptr;
    uint32_t ulHandle = 0;
    bool bOwnsEntered = false;
    CQZGenericCallback* pCallback = nullptr;
    IQZTCPSocket* pTCPSocket = nullptr;
    IQZUDPSocket* pUDPSocket = nullptr;
    {
        std::lock_guard lock(m_lock);
        pScheduler = m_pScheduler;
        m_pScheduler = nullptr;
        bOwnsEntered = m_bEventEntered;
        ulHandle = m_ulEventHandle;
        // A callback that starts after this point sees the flag clear and returns without
        // releasing. Its reference now belongs to this call, which keeps the count right whether
        // or not the entry could still be removed.
        m_bEventEntered = false;
        m_ulEventHandle = 0;
        pCallback = m_pEventCallback;
        m_pEventCallback = nullptr;
        pTCPSocket = m_pTCPSocket;
        m_pTCPSocket = nullptr;
        pUDPSocket = m_pUDPSocket;
        m_pUDPSocket = nullptr;
        QZReleaseAndNull(m_pResponse);
        QZReleaseAndNull(m_pReceived);
        QZReleaseAndNull(m_pPeer);
        DropConnectList();
        QZReleaseAndNull(m_pNetServices);
        QZReleaseAndNull(m_pNetworkServices);
        QZReleaseAndNull(m_pContext);
    }
    // The entry must be removed before the reference on the scheduler is given back.
    if (pScheduler && bOwnsEntered)
        pScheduler->Remove(ulHandle);
    QZReleaseAndNull(pScheduler);
    QZReleaseAndNull(pCallback);
    QZReleaseAndNull(pTCPSocket);
    QZReleaseAndNull(pUDPSocket);
    // Last, as it may delete the shim.
    if (bOwnsEntered)
        Release();
    return QZR_OK;
}

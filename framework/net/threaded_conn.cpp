#include "framework/net/threaded_conn.h"

#include <algorithm>
#include <new>

#include "framework/net/net_utilities.h"
#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/qz_buffer.h"

namespace {

constexpr uint16_t kThreadedQueueStart = 512;
constexpr uint16_t kThreadedQueueMax = 32768;

// One operation carried to the network thread with its arguments.
class ThrdConnGenericCallback final : public IQZCallback {
public:
    virtual ~ThrdConnGenericCallback() = default;
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZCallback), QZ_QI_ENTRY(IQZCallback)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT Func() override
    {
        connection->RunOperation(operation, hostName, flag, localAddress, port, lastArgument, receiveBufferSize,
                                 backlog);
        return QZR_OK;
    }

    uint16_t operation = 0;
    ThreadedConn* connection = nullptr;
    std::string hostName;
    uint16_t flag = 0;
    uint32_t localAddress = 0;
    uint16_t port = 0;
    uint32_t lastArgument = 0;
    uint32_t receiveBufferSize = 0;
    uint16_t backlog = 0;
};

CVortaneEvent* ThreadedConnEvent(bool bManualReset)
{
    auto* pEvent = new CVortaneEvent;
    pEvent->AddRef();
    pEvent->Init(nullptr, bManualReset);
    return pEvent;
}

CByteGrowingQueue* ThreadedConnQueue()
{
    auto* pQueue = new (std::nothrow) CByteGrowingQueue(kThreadedQueueStart, 1);
    if (pQueue)
        pQueue->SetMaxSize(kThreadedQueueMax);
    if (pQueue && !pQueue->IsQueueValid()) {
        delete pQueue;
        pQueue = nullptr;
    }
    return pQueue;
}

}  // namespace

ThreadedConn* ThreadedConn::new_socket(IUnknown* pContext, uint16_t type)
{
    if (type != QZ_CONN_TCP && type != QZ_CONN_UDP)
        return nullptr;
    auto* pConn = new (std::nothrow) ThreadedConn(pContext, type);
    if (!pConn)
        return nullptr;
    if (!pConn->inner || !pConn->engine) {
        pConn->AddRef();
        pConn->Release();
        return nullptr;
    }
    return pConn;
}

ThreadedConn::ThreadedConn(IUnknown* pContext, uint16_t type) : conn(pContext), socketType(type)
{
    inner = conn::actual_new_socket(pContext, type);
    if (inner) {
        inner->AddRef();
        add_to_connection_list(inner);
    }
    socketCallback = new ThrConnSocketCallback(this);
    initEvent = ThreadedConnEvent(false);
    doneEvent = ThreadedConnEvent(true);
    detachedEvent = ThreadedConnEvent(true);
    listenEvent = ThreadedConnEvent(false);
    ioBuffer.resize(kQueueRoom + 1);
    if (type == QZ_CONN_TCP) {
        sendQueue = ThreadedConnQueue();
        receiveQueue = ThreadedConnQueue();
        if (!sendQueue || !receiveQueue)
            lastError = QZR_OUTOFMEMORY;
    }
    engine = ThreadEngine::GetThreadEngine(pContext);
    if (engine)
        engine->AttachSocket(this);
}

ThreadedConn::~ThreadedConn()
{
    socketCallback->owner = nullptr;
    if (inner) {
        inner->set_callback(nullptr);
        inner->done();
        inner->Release();
        inner = nullptr;
    }
    delete sendQueue;
    delete receiveQueue;
    for (Datagram& datagram : receivedDatagrams)
        QZReleaseAndNull(datagram.buffer);
    for (Datagram& datagram : pendingDatagrams)
        QZReleaseAndNull(datagram.buffer);
    for (conn* pAccepted : acceptedList) {
        pAccepted->done();
        pAccepted->Release();
    }
    QZReleaseAndNull(initEvent);
    QZReleaseAndNull(doneEvent);
    QZReleaseAndNull(detachedEvent);
    QZReleaseAndNull(listenEvent);
    callback = nullptr;
    delete socketCallback;
}

QZRESULT ThreadedConn::PostOperation(uint16_t op, const char* pszHost, uint16_t flag, uint32_t ulLocalAddress,
                                     uint16_t unPort, uint32_t ulLastArgument, uint32_t ulReceiveBufferSize,
                                     uint16_t backlog)
{
    auto* pOp = new (std::nothrow) ThrdConnGenericCallback;
    if (!pOp || !engine) {
        delete pOp;
        return QZR_OUTOFMEMORY;
    }
    pOp->operation = op;
    pOp->connection = this;
    if (pszHost)
        pOp->hostName = pszHost;
    pOp->flag = flag;
    pOp->localAddress = ulLocalAddress;
    pOp->port = unPort;
    pOp->lastArgument = ulLastArgument;
    pOp->receiveBufferSize = ulReceiveBufferSize;
    pOp->backlog = backlog;
    pOp->AddRef();
    return engine->PostToNetwork(NetMsgRunOperation, this, static_cast<IQZCallback*>(pOp));
}

void ThreadedConn::RunOperation(uint16_t op, const std::string& host, uint16_t flag, uint32_t ulLocalAddress,
                                uint16_t unPort, uint32_t ulLastArgument, uint32_t ulReceiveBufferSize,
                                uint16_t backlog)
{
    std::lock_guard guard(lock);
    switch (op) {
    case OpLookup:
        // A lookup the inner socket refuses at once sends no notice of its own; the owner
        // still waits for one.
        lookupNoticed = false;
        if (inner && QZ_FAILED(inner->dns_find_ip_addr(host.c_str(), flag)) && !lookupNoticed)
            PostToEngine(NetMsgLookupDone, false);
        break;
    case OpInit:
        initOk = inner && QZ_SUCCEEDED(inner->init(ulLocalAddress, unPort, flag));
        if (initOk && socketType == QZ_CONN_UDP)
            usable = true;
        initEvent->SignalEvent();
        break;
    case OpConnect:
        if (inner)
            inner->connect(host.c_str(), unPort, flag, ulLastArgument);
        break;
    case OpBlocking:
        if (inner)
            inner->blocking();
        break;
    case OpNonBlocking:
        if (inner)
            inner->nonblocking();
        break;
    case OpDone:
        ActualDone();
        break;
    case OpReceiveBufferSize:
        if (inner)
            inner->set_receive_buf_size(ulReceiveBufferSize);
        break;
    case OpListen:
        listenOk = inner && inner->listen(ulLocalAddress, unPort, backlog, flag, ulLastArgument) >= 0;
        listenEvent->SignalEvent();
        break;
    default:
        break;
    }
}

QZRESULT ThreadedConn::connect(const char* pszHost, uint16_t unPort, uint16_t bBlocking, uint32_t ulLastArgument)
{
    return PostOperation(OpConnect, pszHost, bBlocking, 0, unPort, ulLastArgument);
}

QZRESULT ThreadedConn::dns_find_ip_addr(const char* pszHost, uint16_t bBlocking)
{
    return PostOperation(OpLookup, pszHost, bBlocking);
}

QZRESULT ThreadedConn::blocking() { return PostOperation(OpBlocking); }

QZRESULT ThreadedConn::nonblocking() { return PostOperation(OpNonBlocking); }

uint32_t ThreadedConn::set_receive_buf_size(uint32_t ulSize)
{
    PostOperation(OpReceiveBufferSize, nullptr, 0, 0, 0, 0, ulSize);
    return 1;
}

QZRESULT ThreadedConn::init(uint32_t ulLocalAddress, uint16_t unPort, uint16_t bBlocking)
{
    if (engine && engine->OnNetworkThread())
        return QZR_FAIL;
    if (QZ_FAILED(PostOperation(OpInit, nullptr, bBlocking, ulLocalAddress, unPort)))
        return QZR_FAIL;
    initEvent->Wait(QZ_INFINITE);
    std::lock_guard guard(lock);
    return initOk ? 0 : QZR_FAIL;
}

QZRESULT ThreadedConn::listen(uint32_t ulLocalAddress, uint16_t unPort, uint16_t backlog, uint16_t bBlocking,
                              uint32_t ulLastArgument)
{
    if (engine && engine->OnNetworkThread())
        return QZR_FAIL;
    {
        std::lock_guard guard(lock);
        for (conn* pAccepted : acceptedList) {
            pAccepted->done();
            pAccepted->Release();
        }
        acceptedList.clear();
    }
    const QZRESULT res = PostOperation(OpListen, nullptr, bBlocking, ulLocalAddress, unPort, ulLastArgument, 0, backlog);
    if (QZ_FAILED(res))
        return res;
    listenEvent->Wait(QZ_INFINITE);
    std::lock_guard guard(lock);
    return listenOk ? 0 : QZR_FAIL;
}

void ThreadedConn::PostPumpLocked()
{
    if (engine && lastError == 0 && !ioPosted.exchange(true))
        engine->PostToNetwork(NetMsgPump, this);
}

bool ThreadedConn::NothingWaitsLocked() const
{
    if (socketType == QZ_CONN_TCP)
        return !sendQueue || sendQueue->GetQueuedBytes() == 0;
    return pendingDatagrams.empty();
}

QZRESULT ThreadedConn::write(const void* pBuffer, uint32_t* pulLength)
{
    std::lock_guard guard(lock);
    writeNotified = false;
    if (socketType != QZ_CONN_TCP || !sendQueue) {
        *pulLength = 0;
        return socketType != QZ_CONN_TCP ? QZR_NET_SOCKET_INVALID : QZR_OUTOFMEMORY;
    }
    QZRESULT res = 0;
    const uint32_t room = kQueueRoom - sendQueue->GetQueuedBytes();
    if (lastError == 0 && room > 0) {
        const auto count = static_cast<uint16_t>(std::min(*pulLength, room));
        *pulLength = sendQueue->EnQueue(pBuffer, count);
    } else {
        *pulLength = 0;
        res = lastError != 0 ? lastError.load() : QZR_WOULD_BLOCK;
    }
    if (sendQueue->GetQueuedBytes() > 0 && usable && !holdsSendReference) {
        holdsSendReference = true;
        AddRef();
    }
    PostPumpLocked();
    return res;
}

QZRESULT ThreadedConn::read(void* pBuffer, uint32_t* pulLength)
{
    std::lock_guard guard(lock);
    readNotified = false;
    if (socketType != QZ_CONN_TCP || !receiveQueue) {
        *pulLength = 0;
        return socketType != QZ_CONN_TCP ? QZR_NET_SOCKET_INVALID : QZR_OUTOFMEMORY;
    }
    // A queue that cannot answer the whole read is topped up from the inner socket first, so
    // that an owner draining a fast stream is not held to what the network thread's last
    // pass left. The socket is tried whatever that thread's last reads found; the read does
    // not wait, and the lock keeps it apart from that thread's.
    if (usable && receiveQueue->GetQueuedBytes() < *pulLength)
        DoRead(true);
    QZRESULT res = 0;
    if (receiveQueue->GetQueuedBytes() > 0) {
        const auto count = static_cast<uint16_t>(std::min<uint32_t>(*pulLength, receiveQueue->GetQueuedBytes()));
        *pulLength = receiveQueue->DeQueue(pBuffer, count);
    } else {
        *pulLength = 0;
        res = lastError != 0 ? lastError.load() : (inner ? QZR_WOULD_BLOCK : 0);
    }
    PostPumpLocked();
    return res;
}

QZRESULT ThreadedConn::writeto(const void* pBuffer, uint32_t* pulLength, uint32_t ulAddress, uint16_t unPort)
{
    std::lock_guard guard(lock);
    writeNotified = false;
    if (lastError != 0) {
        *pulLength = 0;
        return lastError;
    }
    IQZBuffer* pCopy = nullptr;
    if (QZ_FAILED(CreateAndSetBufferCCF(pCopy, static_cast<const uint8_t*>(pBuffer), *pulLength, context)) || !pCopy) {
        auto* pPlain = new (std::nothrow) CQZBuffer;
        if (!pPlain || QZ_FAILED(pPlain->Set(static_cast<const uint8_t*>(pBuffer), *pulLength))) {
            delete pPlain;
            *pulLength = 0;
            return QZR_OUTOFMEMORY;
        }
        pPlain->AddRef();
        pCopy = pPlain;
    }
    pendingDatagrams.push_back({pCopy, ulAddress, unPort});
    if (usable && !holdsSendReference) {
        holdsSendReference = true;
        AddRef();
    }
    PostPumpLocked();
    return 0;
}

QZRESULT ThreadedConn::readfrom(IQZBuffer*& pBuffer, uint32_t& ulAddress, uint16_t& unPort)
{
    std::lock_guard guard(lock);
    readNotified = false;
    pBuffer = nullptr;
    ulAddress = 0;
    unPort = 0;
    if (socketType == QZ_CONN_TCP)
        return QZR_NET_SOCKET_INVALID;
    QZRESULT res = 0;
    if (!receivedDatagrams.empty()) {
        const Datagram datagram = receivedDatagrams.front();
        receivedDatagrams.pop_front();
        pBuffer = datagram.buffer;
        ulAddress = datagram.address;
        unPort = datagram.port;
    } else {
        res = lastError != 0 ? lastError.load() : QZR_WOULD_BLOCK;
    }
    if (!wouldBlockTwice)
        PostPumpLocked();
    return lastError == QZR_OUTOFMEMORY ? QZR_OUTOFMEMORY : res;
}

void ThreadedConn::Translate(QZRESULT res)
{
    if (lastError != 0)
        return;
    if (res == 0 || res == QZR_NO_DATA || res == QZR_WOULD_BLOCK || res == QZR_AT_INTERRUPT)
        return;
    lastError = res == QZR_NET_CONNECT || QZIsPassedNetworkError(res) ? res : QZR_FAIL;
}

void ThreadedConn::DoRead(bool bNotified)
{
    std::lock_guard guard(lock);
    if (bNotified)
        wouldBlockOnce = wouldBlockTwice = false;
    if (closing || !inner)
        return;
    QZRESULT res = 0;
    if (socketType == QZ_CONN_TCP) {
        if (!receiveQueue)
            return;
        const uint32_t room = kQueueRoom - receiveQueue->GetQueuedBytes();
        if (room == 0)
            return;
        const uint32_t allowance = conn::bytes_to_preparetcpread(this);
        if (allowance == 0)
            return;
        if (wouldBlockTwice) {
            res = QZR_WOULD_BLOCK;
        } else {
            uint32_t length = std::min(room, allowance);
            res = inner->read(ioBuffer.data(), &length);
            const bool blocked = res == QZR_WOULD_BLOCK;
            wouldBlockTwice = blocked && wouldBlockOnce;
            wouldBlockOnce = blocked;
            if (length > 0) {
                conn::bytes_to_actualtcpread(this, length);
                receiveQueue->EnQueue(ioBuffer.data(), static_cast<uint16_t>(length));
            }
        }
    } else if (!wouldBlockTwice) {
        for (;;) {
            IQZBuffer* pDatagram = nullptr;
            uint32_t address = 0;
            uint16_t from = 0;
            res = inner->readfrom(pDatagram, address, from);
            const bool blocked = res == QZR_WOULD_BLOCK;
            wouldBlockTwice = blocked && wouldBlockOnce;
            wouldBlockOnce = blocked;
            if (res == QZR_OUTOFMEMORY)
                lastError = QZR_OUTOFMEMORY;
            if (QZ_FAILED(res) || !pDatagram)
                break;
            receivedDatagrams.push_back({pDatagram, address, from});
        }
    }
    Translate(res);
    if (lastError != 0 && !readNotified && lastError != QZR_OUTOFMEMORY) {
        readNotified = true;
        PostToEngine(NetMsgReadEvent);
    }
}

void ThreadedConn::DoWrite()
{
    if (lastError == QZR_OUTOFMEMORY)
        return;
    bool bDropReference = false;
    bool bPostClose = false;
    {
        std::lock_guard guard(lock);
        if (inner && socketType == QZ_CONN_TCP && sendQueue && sendQueue->GetQueuedBytes() > 0) {
            const uint16_t taken = sendQueue->DeQueue(ioBuffer.data(), sendQueue->GetQueuedBytes());
            uint32_t length = taken;
            const QZRESULT res = inner->write(ioBuffer.data(), &length);
            if (res == 0 || res == QZR_WOULD_BLOCK || res == QZR_AT_INTERRUPT) {
                if (length < taken) {
                    // The unsent rest goes back in front of anything queued since.
                    std::vector<uint8_t> later(sendQueue->GetQueuedBytes());
                    sendQueue->DeQueue(later.data(), static_cast<uint16_t>(later.size()));
                    sendQueue->EnQueue(ioBuffer.data() + length, static_cast<uint16_t>(taken - length));
                    sendQueue->EnQueue(later.data(), static_cast<uint16_t>(later.size()));
                }
            } else {
                Translate(res);
            }
        } else if (inner && socketType == QZ_CONN_UDP) {
            while (!pendingDatagrams.empty()) {
                Datagram& datagram = pendingDatagrams.front();
                uint32_t length = datagram.buffer->GetSize();
                const QZRESULT res = inner->writeto(datagram.buffer->GetBuffer(), &length, datagram.address, datagram.port);
                if (QZ_FAILED(res)) {
                    Translate(res);
                    break;
                }
                QZReleaseAndNull(datagram.buffer);
                pendingDatagrams.pop_front();
            }
        }
        const bool room = socketType == QZ_CONN_TCP ? (sendQueue && sendQueue->GetQueuedBytes() < kQueueRoom)
                                                    : pendingDatagrams.empty();
        if (!closing && !writeNotified && room) {
            writeNotified = true;
            PostToEngine(NetMsgWriteRoom);
        }
        if (!NothingWaitsLocked())
            PostPumpLocked();
        if (holdsSendReference && (NothingWaitsLocked() || lastError != 0)) {
            holdsSendReference = false;
            bDropReference = true;
        }
        if (closing && !holdsSendReference && usable) {
            usable = false;
            bPostClose = true;
        }
    }
    if (bPostClose)
        PostDoneAndDetach();
    if (bDropReference)
        Release();
}

void ThreadedConn::DoNetworkIO()
{
    ioPosted = false;
    bool bUsable = false;
    {
        std::lock_guard guard(lock);
        bUsable = usable;
    }
    if (bUsable) {
        DoRead(false);
        DoWrite();
    }
}

void ThreadedConn::PostToEngine(uint32_t ulCode, bool bSuccess)
{
    if (engine)
        engine->PostToEngineSide(ulCode, this, bSuccess);
}

QZRESULT ThreadedConn::ThrConnSocketCallback::Func(uint32_t ulKind, bool bSuccess, conn* pConn)
{
    ThreadedConn* pOwner = owner.load();
    if (pOwner)
        pOwner->OnInnerNotification(ulKind, bSuccess, pConn);
    return QZR_OK;
}

void ThreadedConn::OnInnerNotification(uint32_t ulKind, bool bSuccess, conn* pConn)
{
    switch (ulKind) {
    case NotifyRead:
        DoRead(true);
        break;
    case NotifyWrite:
        DoWrite();
        break;
    case NotifyConnect: {
        std::lock_guard guard(lock);
        if (bSuccess)
            usable = true;
        PostToEngine(NetMsgConnectDone, bSuccess);
        break;
    }
    case NotifyLookup: {
        std::lock_guard guard(lock);
        lookupNoticed = true;
        PostToEngine(NetMsgLookupDone, bSuccess);
        break;
    }
    case NotifyResume: {
        std::lock_guard guard(lock);
        wouldBlockTwice = false;
        break;
    }
    case NotifyAccept:
        if (bSuccess && pConn)
            HandleAcceptNotification(pConn);
        {
            std::lock_guard guard(lock);
            wouldBlockTwice = false;
        }
        break;
    default:
        break;
    }
}

void ThreadedConn::HandleAcceptNotification(conn* pAccepted)
{
    auto* pNew = static_cast<ThreadedConn*>(conn::new_socket(context, QZ_CONN_TCP));
    if (!pNew)
        return;
    {
        std::lock_guard guard(pNew->lock);
        if (pNew->inner) {
            pNew->inner->done();
            pNew->inner->Release();
        }
        pAccepted->AddRef();
        pNew->inner = pAccepted;
        pNew->socketFd = pAccepted->get_sock();
        pNew->usable = true;
    }
    {
        std::lock_guard guard(lock);
        acceptedList.push_front(pNew);
    }
    PostToEngine(NetMsgAccepted);
}

void ThreadedConn::Deliver(uint32_t ulCode, bool bSuccess)
{
    switch (ulCode) {
    case NetMsgLookupDone:
        if (callback)
            callback->Func(NotifyLookup, bSuccess, nullptr);
        break;
    case NetMsgConnectDone:
        if (callback)
            callback->Func(NotifyConnect, bSuccess, nullptr);
        break;
    case NetMsgReadEvent:
        if (callback)
            callback->Func(NotifyRead, true, nullptr);
        break;
    case NetMsgWriteRoom:
        if (callback)
            callback->Func(NotifyWrite, true, nullptr);
        break;
    case NetMsgAccepted: {
        conn* pAccepted = nullptr;
        {
            std::lock_guard guard(lock);
            if (!acceptedList.empty()) {
                pAccepted = acceptedList.front();
                acceptedList.pop_front();
            }
        }
        if (!pAccepted)
            break;
        // The owner takes its own reference; an accept nobody takes is closed.
        if (callback)
            callback->Func(NotifyAccept, true, pAccepted);
        else
            pAccepted->done();
        pAccepted->Release();
        break;
    }
    default:
        break;
    }
}

QZRESULT ThreadedConn::done()
{
    bool bNow = false;
    {
        std::lock_guard guard(lock);
        callback = nullptr;
        closing = true;
        // What is queued leaves first: the pump posts the close once the queue is empty.
        if (!usable || lastError != 0 || (!holdsSendReference && NothingWaitsLocked())) {
            usable = false;
            bNow = true;
        } else {
            PostPumpLocked();
        }
    }
    if (bNow)
        PostDoneAndDetach();
    return 0;
}

void ThreadedConn::PostDoneAndDetach()
{
    std::lock_guard guard(lock);
    if (!teardownPending)
        return;
    teardownPending = false;
    if (!engine)
        return;
    PostOperation(OpDone);
    engine->PostToNetwork(NetMsgDetach, this);
}

void ThreadedConn::ActualDone()
{
    bool bDropReference = false;
    {
        std::lock_guard guard(lock);
        if (inner) {
            usable = false;
            inner->set_callback(nullptr);
            inner->done();
            inner->Release();
            inner = nullptr;
        }
        // A close forced while bytes wait (an error, the engine's end) sends nothing more: the
        // reference kept for them goes. The detach still posted holds the connection.
        if (holdsSendReference) {
            holdsSendReference = false;
            bDropReference = true;
        }
    }
    doneEvent->SignalEvent();
    if (bDropReference)
        Release();
}

void ThreadedConn::Detached() { detachedEvent->SignalEvent(); }

void ThreadedConn::finaldone()
{
    if (!closing)
        done();
    {
        std::lock_guard guard(lock);
        usable = false;
    }
    PostDoneAndDetach();
    bool bPosted = false;
    {
        std::lock_guard guard(lock);
        bPosted = !teardownPending;
    }
    if (bPosted) {
        doneEvent->Wait(QZ_INFINITE);
        detachedEvent->Wait(QZ_INFINITE);
    }
    // The engine ends after this: nothing more is posted to it.
    std::lock_guard guard(lock);
    engine = nullptr;
}

size_t ThreadedConn::accepted_waiting()
{
    std::lock_guard guard(lock);
    return acceptedList.size();
}

QZRESULT ThreadedConn::last_error()
{
    std::lock_guard guard(lock);
    if (inner && lastError == 0)
        lastError = inner->last_error();
    return lastError;
}

uint32_t ThreadedConn::get_addr()
{
    std::lock_guard guard(lock);
    return inner ? inner->get_addr() : 0;
}

uint16_t ThreadedConn::get_local_port()
{
    std::lock_guard guard(lock);
    return inner ? inner->get_local_port() : 0;
}

uint32_t ThreadedConn::get_local_addr()
{
    std::lock_guard guard(lock);
    return inner ? inner->get_local_addr() : 0;
}

void ThreadedConn::set_callback(QZAsyncNetCallback* pCallback)
{
    std::lock_guard guard(lock);
    if (inner)
        inner->set_callback(socketCallback);
    callback = pCallback;
}

QZAsyncNetCallback* ThreadedConn::get_callback() { return socketCallback; }

bool ThreadedConn::connection_open()
{
    std::lock_guard guard(lock);
    return inner && inner->connection_open();
}

bool ThreadedConn::connection_really_open()
{
    std::lock_guard guard(lock);
    return inner && inner->connection_really_open();
}

int ThreadedConn::get_sock()
{
    std::lock_guard guard(lock);
    return inner ? inner->get_sock() : -1;
}

void ThreadedConn::set_sock(int fd)
{
    std::lock_guard guard(lock);
    if (inner)
        inner->set_sock(fd);
    socketFd = fd;
}

bool ThreadedConn::dns_ip_addr_found(bool* pFound, uint32_t* pulAddress)
{
    std::lock_guard guard(lock);
    return inner && inner->dns_ip_addr_found(pFound, pulAddress);
}

QZRESULT ThreadedConn::join_multicast_group(uint32_t ulGroup, uint32_t ulInterface)
{
    std::lock_guard guard(lock);
    return inner ? inner->join_multicast_group(ulGroup, ulInterface) : QZR_UNEXPECTED;
}

QZRESULT ThreadedConn::leave_multicast_group(uint32_t ulGroup, uint32_t ulInterface)
{
    std::lock_guard guard(lock);
    if (!inner)
        return QZR_UNEXPECTED;
    for (Datagram& datagram : receivedDatagrams)
        QZReleaseAndNull(datagram.buffer);
    receivedDatagrams.clear();
    return inner->leave_multicast_group(ulGroup, ulInterface);
}

QZRESULT ThreadedConn::set_broadcast(bool bOn)
{
    std::lock_guard guard(lock);
    return inner ? inner->set_broadcast(bOn) : QZR_UNEXPECTED;
}

QZRESULT ThreadedConn::reuse_addr(int32_t value)
{
    std::lock_guard guard(lock);
    return inner ? inner->reuse_addr(value) : QZR_UNEXPECTED;
}

QZRESULT ThreadedConn::reuse_port(int32_t value)
{
    std::lock_guard guard(lock);
    return inner ? inner->reuse_port(value) : QZR_UNEXPECTED;
}

QZRESULT ThreadedConn::set_multicast_if(uint32_t ulInterface)
{
    std::lock_guard guard(lock);
    return inner ? inner->set_multicast_if(ulInterface) : QZR_UNEXPECTED;
}

void ThreadedConn::IgnoreWSAECONNRESET(bool bIgnore)
{
    std::lock_guard guard(lock);
    if (inner)
        inner->IgnoreWSAECONNRESET(bIgnore);
}

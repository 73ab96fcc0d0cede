// Connections that run on the network thread. A ThreadedConn owns a plain connection (its
// inner one); the owner's thread only copies bytes into and out of per-connection queues (a
// read that finds its queue short tops it up from the inner socket, which does not wait) and
// posts operations to the network thread, whose notifications come back as messages that a
// scheduler callback on the engine thread delivers to the owner. ThreadEngine owns the
// network thread, its 20 ms tick and the set of attached connections.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "framework/net/platform/unix/unix_net.h"
#include "framework/runtime/byte_queues.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/runtime/qz_scheduler_interface.h"
#include "framework/runtime/qz_thread_objects.h"

// Messages to the network thread and to the engine side.
enum NetMsgCode : uint32_t {
    NetMsgTimerTick = 1,
    NetMsgRunOperation = 100,
    NetMsgLookupDone = 101,
    NetMsgConnectDone = 102,
    NetMsgReadEvent = 103,
    NetMsgWriteRoom = 104,
    NetMsgDetach = 105,
    NetMsgPump = 106,
    NetMsgStartTimer = 107,
    NetMsgStopTimer = 108,
    NetMsgAccepted = 109,
    NetMsgQuit = 200,
};

enum ThrdConnOperation : uint16_t {
    OpLookup = 1,
    OpInit = 2,
    OpConnect = 4,
    OpBlocking = 5,
    OpNonBlocking = 6,
    OpDone = 7,
    OpReceiveBufferSize = 8,
    OpListen = 9,
};

class ThreadEngine;

class ThreadedConn final : public conn {
public:
    // A connection of the kind with its inner plain connection, attached to the engine.
    static ThreadedConn* new_socket(IUnknown* pContext, uint16_t type);

    QZRESULT dns_find_ip_addr(const char* pszHost, uint16_t blocking) override;
    bool dns_ip_addr_found(bool* pFound, uint32_t* pulAddress) override;
    QZRESULT last_error() override;
    QZRESULT done() override;
    // Waits until the network thread made the socket; QZR_FAIL when that failed or could not run.
    QZRESULT init(uint32_t ulLocalAddress, uint16_t port, uint16_t blocking) override;
    QZRESULT listen(uint32_t ulLocalAddress, uint16_t port, uint16_t backlog, uint16_t blocking,
                    uint32_t ulIgnored) override;
    QZ_REFCOUNT_IMPL
    QZRESULT connect(const char* pszHost, uint16_t port, uint16_t blocking, uint32_t ulIgnored) override;
    QZRESULT blocking() override;
    QZRESULT nonblocking() override;
    QZRESULT read(void* pBuffer, uint32_t* pulLength) override;
    QZRESULT readfrom(IQZBuffer*& pBuffer, uint32_t& ulAddress, uint16_t& port) override;
    QZRESULT write(const void* pBuffer, uint32_t* pulLength) override;
    QZRESULT writeto(const void* pBuffer, uint32_t* pulLength, uint32_t ulAddress, uint16_t port) override;
    uint32_t get_addr() override;
    uint16_t get_local_port() override;
    uint32_t get_local_addr() override;
    void set_callback(QZAsyncNetCallback* pCallback) override;
    QZAsyncNetCallback* get_callback() override;
    bool connection_open() override;
    bool connection_really_open() override;
    int get_sock() override;
    void set_sock(int fd) override;
    uint32_t set_receive_buf_size(uint32_t ulSize) override;
    QZRESULT join_multicast_group(uint32_t ulGroup, uint32_t ulInterface) override;
    QZRESULT leave_multicast_group(uint32_t ulGroup, uint32_t ulInterface) override;
    QZRESULT set_broadcast(bool bOn) override;
    QZRESULT reuse_addr(int32_t value) override;
    QZRESULT reuse_port(int32_t value) override;
    QZRESULT set_multicast_if(uint32_t ulInterface) override;
    void IgnoreWSAECONNRESET(bool bIgnore) override;
    ~ThreadedConn() override;

    // Network-thread side.
    void RunOperation(uint16_t op, const std::string& host, uint16_t flag, uint32_t ulLocalAddress, uint16_t port,
                      uint32_t ulLastArgument, uint32_t ulReceiveBufferSize, uint16_t backlog);
    void DoNetworkIO();
    void Detached();
    void OnInnerNotification(uint32_t ulKind, bool bSuccess, conn* pConn);
    // Engine side: hands the owner what a message from the network thread says.
    void Deliver(uint32_t ulCode, bool bSuccess);
    // At engine shutdown: closes at once and waits until the network thread detached it.
    void finaldone();
    // Accepted connections not yet delivered to the owner.
    size_t accepted_waiting();

    // The queues hold at most this many bytes each.
    static constexpr uint32_t kQueueRoom = 32767;

private:
    class ThrConnSocketCallback final : public QZAsyncNetCallback {
    public:
        explicit ThrConnSocketCallback(ThreadedConn* pOwner) : owner(pOwner) {}
        QZRESULT Func(uint32_t ulKind, bool bSuccess, conn* pConn) override;
        std::atomic<ThreadedConn*> owner;
    };
    struct Datagram {
        IQZBuffer* buffer;
        uint32_t address;
        uint16_t port;
    };

    ThreadedConn(IUnknown* pContext, uint16_t type);
    QZRESULT PostOperation(uint16_t op, const char* pszHost = nullptr, uint16_t flag = 0, uint32_t ulLocalAddress = 0,
                           uint16_t port = 0, uint32_t ulLastArgument = 0, uint32_t ulReceiveBufferSize = 0,
                           uint16_t backlog = 0);
    void PostPumpLocked();
    void PostToEngine(uint32_t ulCode, bool bSuccess = true);
    void DoRead(bool bNotified);
    void DoWrite();
    void ActualDone();
    void PostDoneAndDetach();
    void HandleAcceptNotification(conn* pAccepted);
    void Translate(QZRESULT res);
    bool NothingWaitsLocked() const;

    std::atomic<bool> ioPosted{false};
    conn* inner = nullptr;
    uint16_t socketType;
    ThreadEngine* engine = nullptr;
    std::recursive_mutex lock;
    CVortaneEvent* initEvent = nullptr;
    CVortaneEvent* doneEvent = nullptr;
    CVortaneEvent* detachedEvent = nullptr;
    CVortaneEvent* listenEvent = nullptr;
    std::deque<Datagram> receivedDatagrams;
    std::deque<Datagram> pendingDatagrams;
    CByteGrowingQueue* sendQueue = nullptr;
    CByteGrowingQueue* receiveQueue = nullptr;
    std::vector<uint8_t> ioBuffer;
    bool usable = false;
    // The inner socket sent its lookup notice during the posted lookup.
    bool lookupNoticed = false;
    bool teardownPending = true;
    std::atomic<bool> closing{false};
    bool initOk = false;
    bool listenOk = false;
    bool readNotified = false;
    bool writeNotified = false;
    bool holdsSendReference = false;
    bool wouldBlockOnce = false;
    bool wouldBlockTwice = false;
    std::atomic<bool> operationDone{false};
    std::list<conn*> acceptedList;
    ThrConnSocketCallback* socketCallback = nullptr;

    friend class ThreadEngine;
};

class ThreadEngine {
public:
    // The process's engine, made (with its "Old NetServices Network Thread") on the first call.
    static ThreadEngine* GetThreadEngine(IUnknown* pContext);
    // Ends the process's engine: closes every attached connection and stops the thread.
    static void DestroyThreadEngine();
    static bool Exists();

    QZRESULT AttachSocket(ThreadedConn* pConn);
    QZRESULT DetachSocket(ThreadedConn* pConn);
    void DoNetworkIO(ThreadedConn* pConn);
    size_t AttachedCount();
    // Ticks the network thread received so far.
    uint32_t TickCount() const { return m_ulTicks.load(); }
    bool TimerRunning() const { return m_bTimerRunning.load(); }

    // Posting to either side; a message naming a connection holds a reference on it until
    // it is handled.
    QZRESULT PostToNetwork(uint32_t ulCode, void* pParam1 = nullptr, void* pParam2 = nullptr);
    void PostToEngineSide(uint32_t ulCode, ThreadedConn* pConn, bool bSuccess = true);
    bool OnNetworkThread() const;

private:
    explicit ThreadEngine(IUnknown* pContext);
    ~ThreadEngine();
    static void* NetworkThreadMainLoop(void* pEngine);
    static void UnixMessageLoop(void* pEngine);
    void DrainEngineSide(bool bDeliver);

    CQZThread* networkThread = nullptr;
    CQZThread* messageThread = nullptr;
    std::recursive_mutex engineLock;
    std::map<ThreadedConn*, ThreadedConn*> attached;
    IUnknown* context = nullptr;
    CVortaneEvent* quitEvent = nullptr;
    bool shuttingDown = false;
    IQZScheduler* scheduler = nullptr;
    std::atomic<uint32_t> m_ulTicks{0};
    std::atomic<bool> m_bTimerRunning{false};
    std::atomic<uint32_t> m_ulNetworkThreadId{0};

    friend class ThreadedConn;
};

// QZTCPSocket: the asynchronous TCP socket of the network services. It sits on one
// connection of the socket layer, buffers what it reads and writes in two byte queues, and
// reports connection, data and write room to its response from scheduled callbacks.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "framework/net/conn_notifier.h"
#include "framework/net/network_services.h"
#include "framework/net/scheduled_socket_callback.h"
#include "framework/net/socket_schedule.h"
#include "framework/net/ssl_interfaces.h"
#include "framework/runtime/byte_queues.h"
#include "framework/runtime/qz_interrupt_interfaces.h"
#include "framework/runtime/qz_preferences_interface.h"
#include "framework/runtime/qz_ref_count.h"

class QZTCPSocket final : public IQZTCPSocket,
                          public IQZSetSocketOption,
                          public IQZTCPSecureSocket,
                          public SocketCallbackInterface {
public:
    QZTCPSocket(IUnknown* pContext, QZNetworkServices* pServices);
    virtual ~QZTCPSocket();
    QZTCPSocket(const QZTCPSocket&) = delete;
    QZTCPSocket& operator=(const QZTCPSocket&) = delete;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    QZRESULT Init(IQZTCPResponse* pResponse) override;
    QZRESULT SetResponse(IQZTCPResponse* pResponse);
    QZRESULT Bind(uint32_t ulLocalAddress, uint16_t unPort) override;
    QZRESULT Connect(const char* pszAddress, uint16_t unPort) override;
    QZRESULT Read(uint16_t unSize) override;
    // Buffers of any size leave in order; a large one enters the send queue in pieces.
    QZRESULT Write(IQZBuffer* pBuffer) override;
    QZRESULT WantWrite();
    QZRESULT GetForeignAddress(uint32_t& ulAddress) override;
    QZRESULT GetLocalAddress(uint32_t& ulAddress) override;
    QZRESULT GetForeignPort(uint16_t& unPort) override;
    QZRESULT GetLocalPort(uint16_t& unPort) override;
    QZRESULT HandleCallback(uint32_t ulType, QZRESULT status) override;
    // A secure socket runs its connection through a TLS engine made when it binds.
    QZRESULT SetSecure(bool bSecure) override;
    QZRESULT SetSecureHost(const char* pszHost) override;
    QZRESULT SetOption(QZ_SOCKET_OPTION option, uint32_t ulValue) override;
    // Adopts a connection that a listening socket accepted.
    QZRESULT AcceptConnection(conn* pConn);

    // Sets the process-wide TCP read budget from "MaxBandwidth", "EnforceMaxBandwidth" and
    // "LoadTest".
    static void ApplyReadBudget(IQZPreferences* pPrefs);

    static constexpr uint32_t kQueueRoom = 32767;
    static constexpr uint32_t kPollMs = 50;
    // What one read pass takes from a connection on the network thread at most, with the
    // passes its deliveries' Reads run inside it: that connection tops itself up on every
    // read, so this bounds their nesting; a pass that stops there while data waits is
    // followed by the next at once.
    static constexpr uint32_t kPassReadLimit = 4 * kQueueRoom;

private:
    // A TLS engine with a reference for the caller, or null.
    IQZSSL* MakeTLSEngine();

    void OnNotification(uint32_t ulKind, bool bSuccess);
    using TCPSocketCallback = ConnNotifier<QZTCPSocket, &QZTCPSocket::OnNotification>;
    QZRESULT ReadPass();
    QZRESULT WritePass();
    void MoveIntoSendQueue();
    void ReportOutOfMemory();

    IQZTCPResponse* m_pResponse = nullptr;
    IQZInterruptSafe* m_pResponseSafe = nullptr;
    conn* m_pConn = nullptr;
    TCPSocketCallback* m_pCallback = nullptr;
    uint32_t m_ulForeignAddress = 0;
    uint16_t m_unForeignPort = 0;
    uint16_t m_unLocalPort = 0;
    uint16_t m_unReadSize = 0;
    bool m_bReadPending = false;
    bool m_bConnected = false;
    bool m_bWantWrite = false;
    bool m_bBound = false;
    std::atomic<bool> m_bClosing{false};
    bool m_bInReadPass = false;
    // Deliveries running inside the current read pass, the bytes it took from the connection,
    // and whether its last read from the connection was given all it asked.
    uint32_t m_ulDeliveryDepth = 0;
    uint32_t m_ulPassBytes = 0;
    bool m_bMoreWaiting = false;
    bool m_bInWritePass = false;
    bool m_bHoldsSelf = false;
    // The connection runs on the network thread.
    bool m_bThreadedConnection = false;
    CByteGrowingQueue* m_pSendQueue = nullptr;
    CByteGrowingQueue* m_pReceiveQueue = nullptr;
    // Buffers not yet moved into the send queue, and how much of the first has moved.
    std::deque<IQZBuffer*> m_pendingWrites;
    uint32_t m_ulFirstPendingOffset = 0;
    std::vector<uint8_t> m_scratch;
    IUnknown* m_pContext;
    IQZPreferences* m_pPreferences = nullptr;
    SocketSchedule m_schedule;
    std::recursive_mutex m_mutex;
    QZNetworkServices* m_pServices;
    uint32_t m_ulReuseAddr = 0;
    uint32_t m_ulReusePort = 0;
    bool m_bSecure = false;
    std::string m_secureHost;
};

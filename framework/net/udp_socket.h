// QZUDPSocket: the asynchronous datagram socket of the network services. It sits on a UDP
// connection of the socket layer, keeps received datagrams until its user reads them (the
// newest 1024 at most), queues datagrams to send, each with its own destination, and offers
// multicast membership and a few socket options. Its passes run under one recursive mutex,
// from the caller's thread, the scheduler's callbacks and, without the network thread, the
// connection's notifications.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>

#include "framework/net/network_services.h"
#include "framework/net/conn_notifier.h"
#include "framework/net/scheduled_socket_callback.h"
#include "framework/net/socket_schedule.h"
#include "framework/runtime/qz_interrupt_interfaces.h"
#include "framework/runtime/qz_ref_count.h"

class QZUDPSocket final : public IQZUDPSocket,
                          public IQZSetSocketOption,
                          public IQZUDPMulticastInit,
                          public IQZSetPrivateSocketOption,
                          public SocketCallbackInterface {
public:
    QZUDPSocket(IUnknown* pContext, QZNetworkServices* pServices);
    virtual ~QZUDPSocket();
    QZUDPSocket(const QZUDPSocket&) = delete;
    QZUDPSocket& operator=(const QZUDPSocket&) = delete;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    // The address and port (host order) of the destination that Write sends to.
    QZRESULT Init(uint32_t ulAddress, uint16_t unPort, IQZUDPResponse* pResponse) override;
    QZRESULT Bind(uint32_t ulLocalAddress, uint16_t unPort) override;
    // One whole datagram per ReadDone, whatever the size asked.
    QZRESULT Read(uint16_t unSize) override;
    QZRESULT Write(IQZBuffer* pBuffer);
    QZRESULT WriteTo(uint32_t ulAddress, uint16_t unPort, IQZBuffer* pBuffer) override;
    QZRESULT GetLocalPort(uint16_t& unPort) override;
    QZRESULT JoinMulticastGroup(uint32_t ulGroupAddress, uint32_t ulInterfaceAddress) override;
    // Also drops every datagram received and not yet delivered.
    QZRESULT LeaveMulticastGroup(uint32_t ulGroupAddress, uint32_t ulInterfaceAddress) override;
    QZRESULT HandleCallback(uint32_t ulType, QZRESULT status) override;
    QZRESULT InitMulticast(uint8_t ucTimeToLive) override;
    // 0 and 1 (address and port reuse) and 2 (broadcast) given before Bind are applied by it.
    QZRESULT SetOption(QZ_SOCKET_OPTION option, uint32_t ulValue) override;
    QZRESULT SetOption(QZ_PRIVATE_SOCKET_OPTION option, uint32_t ulValue) override;

    static constexpr uint32_t kPollMs = 50;
    static constexpr uint32_t kMaxReadPasses = 200;
    static constexpr size_t kMaxReceived = 1024;
    static constexpr uint32_t kReceiveBufferSize = 0x2FFFF;

    // Datagrams dropped so far because the received list was full.
    uint32_t DroppedCount() const { return m_ulDropped; }
    // Datagrams received and not yet delivered.
    size_t ReceivedCount();

private:
    struct Received {
        IQZBuffer* buffer;
        uint32_t address;
        uint16_t port;
    };
    struct Outgoing {
        IQZBuffer* buffer;
        // Network order.
        uint32_t address;
        // Host order.
        uint16_t port;
    };

    void OnNotification(uint32_t ulKind, bool bSuccess);
    using UDPSocketCallback = ConnNotifier<QZUDPSocket, &QZUDPSocket::OnNotification>;
    QZRESULT DoRead();
    QZRESULT DoWrite();
    void DropReceived();

    IUnknown* m_pContext;
    SocketSchedule m_schedule;
    IQZUDPResponse* m_pResponse = nullptr;
    IQZInterruptSafe* m_pResponseSafe = nullptr;
    conn* m_pConn = nullptr;
    UDPSocketCallback* m_pCallback = nullptr;
    // The destination of Write: network-order address, host-order port.
    uint32_t m_ulDestAddress = 0;
    uint16_t m_unDestPort = 0;
    bool m_bReadPending = false;
    bool m_bInRead = false;
    bool m_bInReadPass = false;
    bool m_bInWritePass = false;
    bool m_bBound = false;
    bool m_bThreadedConnection = false;
    std::atomic<bool> m_bClosing{false};
    std::deque<Received> m_received;
    std::deque<Outgoing> m_sendList;
    uint32_t m_ulDropped = 0;
    std::recursive_mutex m_mutex;
    QZNetworkServices* m_pServices;
    uint32_t m_ulReuseAddr = 0;
    uint32_t m_ulReusePort = 0;
    bool m_bBroadcastSet = false;
    uint32_t m_ulBroadcast = 0;
};

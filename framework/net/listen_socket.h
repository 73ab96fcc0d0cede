// QZListenSocket: a listening TCP connection that hands each accepted connection to its
// response as a new QZTCPSocket.
#pragma once

#include "framework/net/network_services.h"
#include "framework/runtime/qz_ref_count.h"

class QZListenSocket final : public IQZListenSocket, public IQZSetSocketOption {
public:
    QZListenSocket(IUnknown* pContext, QZNetworkServices* pServices);
    virtual ~QZListenSocket();
    QZListenSocket(const QZListenSocket&) = delete;
    QZListenSocket& operator=(const QZListenSocket&) = delete;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    // The address in network order, the port in host order.
    QZRESULT Init(uint32_t ulLocalAddress, uint16_t unPort, IQZListenResponse* pResponse) override;
    // Options 0 (reuse the address) and 1 (reuse the port) apply at the next Init.
    QZRESULT SetOption(QZ_SOCKET_OPTION option, uint32_t ulValue) override;

    // The bound port, 0 before Init.
    uint16_t GetLocalPort();

private:
    class ListenSocketCallback final : public QZAsyncNetCallback {
    public:
        explicit ListenSocketCallback(QZListenSocket* pOwner) : owner(pOwner) {}
        QZRESULT Func(uint32_t ulKind, bool bSuccess, conn* pConn) override;
        QZListenSocket* owner;
    };
    void Accepted(conn* pConn);

    IQZListenResponse* m_pResponse = nullptr;
    QZNetworkServices* m_pServices;
    IUnknown* m_pContext;
    conn* m_pConn = nullptr;
    ListenSocketCallback* m_pCallback = nullptr;
    uint32_t m_ulReuseAddr = 0;
    uint32_t m_ulReusePort = 0;
};

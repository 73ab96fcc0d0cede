// CQZListeningSocketShim: a listening TCP socket of the socket-style family over a listen
// socket of the network services; each accepted connection becomes a socket shim.
#pragma once

#include <cstdint>

#include "framework/net/net_services_interfaces.h"
#include "framework/net/network_services_interfaces.h"
#include "framework/runtime/qz_ref_count.h"

// Has two sides: IQZListeningSocket for the owner, and IQZListenResponse for the inner listen
// socket, which calls NewConnection. Copying is deleted because each non-null raw pointer below
// stands for one counted reference.
class CQZListeningSocketShim final : public IQZListeningSocket, public IQZListenResponse {
public:
    CQZListeningSocketShim(IUnknown* pContext, IQZNetServices* pNetServices, IQZNetworkServices* pNetworkServices);
    virtual ~CQZListeningSocketShim();
    CQZListeningSocketShim(const CQZListeningSocketShim&) = delete;
    CQZListeningSocketShim& operator=(const CQZListeningSocketShim&) = delete;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    uint32_t GetFamily() override { return m_ulFamily; }
    uint32_t GetType() override { return m_ulType; }
    uint32_t GetProtocol() override { return m_ulProtocol; }
    QZRESULT Init(uint32_t ulFamily, uint32_t ulType, uint32_t ulProtocol, IQZListeningSocketResponse* pResponse) override;
    QZRESULT Listen(IQZSockAddr* pAddress) override;
    QZRESULT Close() override;
    QZRESULT GetOption(uint32_t, uint32_t&) override { return QZR_NOTIMPL; }
    QZRESULT SetOption(uint32_t ulOption, uint32_t ulValue) override;
    QZRESULT NewConnection(QZRESULT status, IQZTCPSocket* pSocket) override;

private:
    // These three may be null; they are handed on to each client shim made in NewConnection.
    IUnknown* m_pContext;
    IQZNetServices* m_pNetServices;
    IQZNetworkServices* m_pNetworkServices;
    // All three stay 0 until Init succeeds; a refused Init leaves them unchanged.
    uint32_t m_ulFamily = 0;
    uint32_t m_ulType = 0;
    uint32_t m_ulProtocol = 0;
    // Set by Init, replaced by a later Init, and null again after Close.
    IQZListeningSocketResponse* m_pResponse = nullptr;
    // Null until Listen makes it; SetOption needs it.
    IQZListenSocket* m_pListenSocket = nullptr;
};

// CQZResolveShim: the socket-style resolver over the network services' host-name resolver;
// an answer becomes one IPv4 address with the port of the service asked for.
#pragma once

#include <cstdint>

#include "framework/net/net_services_interfaces.h"
#include "framework/net/network_services_interfaces.h"
#include "framework/runtime/qz_ref_count.h"

class CQZResolveShim final : public IQZResolve, public IQZResolverResponse {
public:
    CQZResolveShim(IUnknown* pContext, IQZNetServices* pNetServices, IQZNetworkServices* pNetworkServices);
    virtual ~CQZResolveShim();
    CQZResolveShim(const CQZResolveShim&) = delete;
    CQZResolveShim& operator=(const CQZResolveShim&) = delete;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    QZRESULT Init(IQZResolveResponse* pResponse) override;
    QZRESULT Close() override;
    // The port of the answer is the service's decimal value (0 without one); hints are not
    // looked at.
    QZRESULT GetAddrInfo(const char* pszNode, const char* pszService, const void* pHints) override;
    QZRESULT GetNameInfo(IQZSockAddr*, uint32_t) override { return QZR_NOTIMPL; }
    QZRESULT GetHostByNameDone(QZRESULT status, uint32_t ulAddress) override;

private:
    IUnknown* m_pContext;
    IQZNetServices* m_pNetServices;
    IQZNetworkServices* m_pNetworkServices;
    IQZResolveResponse* m_pResponse = nullptr;
    IQZResolver* m_pResolver = nullptr;
    uint16_t m_unPort = 0;
};

// CQZClientNetServicesShim: the socket-style network family (IQZNetServices) over the
// network services (IQZNetworkServices), IPv4 only. The root media platform makes one; it
// obtains the network thread engine and, when the preference "NetworkThreading" is 0, pumps
// the socket layer from the engine thread every 20 ms.
#pragma once

#include <cstdint>

#include "framework/interfaces/client_engine_interfaces.h"
#include "framework/net/net_services_interfaces.h"
#include "framework/net/network_services.h"
#include "framework/runtime/generic_callback.h"
#include "framework/runtime/qz_scheduler_interface.h"
#include "framework/runtime/unknown.h"

class CQZClientNetServicesShim final : public CUnknownIMP,
                                       public IQZNetServices,
                                       public IQZContextUser,
                                       public CQZBaseCountingObject {
public:
    QZ_UNKNOWN_IMPL(CQZClientNetServicesShim)
    CQZClientNetServicesShim() = default;
    ~CQZClientNetServicesShim() override;

    QZRESULT _ActualQI(const GUID& iid, void** out) override;

    QZRESULT CreateResolver(IQZResolve*& pResolver) override;
    QZRESULT CreateSockAddr(uint32_t ulFamily, IQZSockAddr*& pAddress) override;
    QZRESULT CreateListeningSocket(IQZListeningSocket*& pSocket) override;
    QZRESULT CreateSocket(IQZSocket*& pSocket) override;
    QZRESULT RegisterContext(IUnknown* pContext) override;
    // Ends the pump and the network services and lets go of the context.
    void Close();

    bool IsThreaded() const { return m_bThreading; }

    static constexpr uint32_t kPumpIntervalMs = 20;

private:
    static void UnixNetworkPump(void* pShim);

    IUnknown* m_pContext = nullptr;
    bool m_bRegistered = false;
    QZNetworkServices* m_pServices = nullptr;
    IQZNetworkServices* m_pNetworkServices = nullptr;
    bool m_bThreading = true;
    IQZScheduler* m_pScheduler = nullptr;
    CQZGenericCallback* m_pPump = nullptr;
};

/*
 * Creates sockets, listening sockets, resolvers and addresses for callers of the socket-style
 * interface, as shims around one set of network services. RegisterContext builds those services
 * and starts the pump; the socket, listener and resolver calls fail before it and again after
 * Close. Interfaces the shim lacks itself are looked up in the network services. Without network
 * threading, a scheduler callback runs the idle work of the socket layer and enters itself again
 * after it.
 */
#include "framework/sources/client_net_services_shim.h"

#include <new>

#include "framework/net/platform/unix/unix_net.h"
#include "framework/net/sock_addr_in4.h"
#include "framework/runtime/preference_helpers.h"
#include "framework/sources/client_socket_shim.h"
#include "framework/sources/listening_socket_shim.h"
#include "framework/sources/resolve_shim.h"

namespace {

// Hands out the interface of a new shim; a failed query deletes the shim.
template <class Shim, class I>
QZRESULT HandShim(Shim* pShim, const GUID& iid, I*& pOut)
{
    if (!pShim)
        return QZR_OUTOFMEMORY;
    // A new shim starts without references, so this one carries it through the query. On success
    // the count goes 1, 2, 1 and the last one is the caller's.
    pShim->AddRef();
    const QZRESULT res = pShim->QueryInterface(iid, reinterpret_cast<void**>(&pOut));
    pShim->Release();
    return res;
}

}  // namespace

CQZClientNetServicesShim::~CQZClientNetServicesShim() { Close(); }

QZRESULT CQZClientNetServicesShim::_ActualQI(const GUID& iid, void** out)
{
    if (!out)
        return QZR_POINTER;
    QZInterfaceEntry entries[] = {
        {&IID_IUnknown, static_cast<IUnknown*>(static_cast<CUnknownIMP*>(this))},
        QZ_QI_ENTRY(IQZNetServices),
        QZ_QI_ENTRY(IQZContextUser),
    };
    if (QZ_SUCCEEDED(QIFind(entries, iid, out)))
        return QZR_OK;
    // Before RegisterContext and after Close there is nothing to pass the query on to.
    if (!m_pNetworkServices)
        return QZR_NOINTERFACE;
    return m_pNetworkServices->QueryInterface(iid, out);
}

QZRESULT CQZClientNetServicesShim::RegisterContext(IUnknown* pContext)
{
    if (!pContext)
        return QZR_INVALID_PARAMETER;
    m_pContext = pContext;
    m_pContext->AddRef();
    m_bRegistered = true;
    ReadPrefBOOL(pContext, "NetworkThreading", m_bThreading);
    pContext->QueryInterface(IID_IQZScheduler, reinterpret_cast<void**>(&m_pScheduler));
    m_pPump = new (std::nothrow) CQZGenericCallback(this, &CQZClientNetServicesShim::UnixNetworkPump);
    if (m_pPump) {
        m_pPump->AddRef();
        // Entered in both modes; with threading on, the first run returns at once and does not
        // enter itself again.
        m_pPump->ScheduleRelative(m_pScheduler, kPumpIntervalMs);
    }
    if (QZ_FAILED(QZNetworkServices::Create(pContext, m_pServices)) || !m_pServices)
        return QZR_OUTOFMEMORY;
    const QZRESULT res =
        m_pServices->QueryInterface(IID_IQZNetworkServices, reinterpret_cast<void**>(&m_pNetworkServices));
    if (QZ_FAILED(res))
        return res;
    ThreadEngine::GetThreadEngine(pContext);
    return QZR_OK;
}

void CQZClientNetServicesShim::UnixNetworkPump(void* pShim)
{
    auto* shim = static_cast<CQZClientNetServicesShim*>(pShim);
    if (shim->m_bThreading)
        return;
    unix_net::process_idle();
    // The interval starts after the idle work is done, so runs are 20 ms plus the length of that
    // work apart and do not pile up.
    if (!shim->m_bThreading)
        shim->m_pPump->ScheduleRelative(shim->m_pScheduler, kPumpIntervalMs);
}

QZRESULT CQZClientNetServicesShim::CreateSocket(IQZSocket*& pSocket)
{
    pSocket = nullptr;
    if (!m_bRegistered)
        return QZR_FAIL;
    return HandShim(new (std::nothrow) CQZClientSocketShim(m_pContext, this, m_pNetworkServices), IID_IQZSocket,
                    pSocket);
}

QZRESULT CQZClientNetServicesShim::CreateListeningSocket(IQZListeningSocket*& pSocket)
{
    pSocket = nullptr;
    if (!m_bRegistered)
        return QZR_FAIL;
    return HandShim(new (std::nothrow) CQZListeningSocketShim(m_pContext, this, m_pNetworkServices),
                    IID_IQZListeningSocket, pSocket);
}

QZRESULT CQZClientNetServicesShim::CreateResolver(IQZResolve*& pResolver)
{
    pResolver = nullptr;
    if (!m_bRegistered)
        return QZR_FAIL;
    return HandShim(new (std::nothrow) CQZResolveShim(m_pContext, this, m_pNetworkServices), IID_IQZResolve, pResolver);
}

QZRESULT CQZClientNetServicesShim::CreateSockAddr(uint32_t, IQZSockAddr*& pAddress)
{
    // The family is not looked at, as addresses are IPv4 here. An address needs no network
    // services, hence no check for registration.
    return HandShim(new (std::nothrow) CQZSockAddrIN4(m_pContext), IID_IQZSockAddr, pAddress);
}

// The services stop first, then the pump is cancelled while the scheduler it needs is still held.
// Pointers become null on release, so the destructor can call this again after an explicit Close.
void CQZClientNetServicesShim::Close()
{
    if (m_pServices)
        m_pServices->Close();
    if (m_pPump) {
        m_pPump->Cancel(m_pScheduler);
        QZReleaseAndNull(m_pPump);
    }
    QZReleaseAndNull(m_pScheduler);
    QZReleaseAndNull(m_pNetworkServices);
    QZReleaseAndNull(m_pServices);
    QZReleaseAndNull(m_pContext);
    m_bRegistered = false;
}

/*
 * Answers socket-style address lookups by passing the host name to a resolver made by the network
 * services. Init creates that resolver and registers the shim for its answer, GetAddrInfo starts a
 * lookup and remembers the port, and GetHostByNameDone joins address and port for the response.
 * Init must succeed before a lookup, and Close ends the shim for good, since it also gives up the
 * services Init needs.
 */
#include "framework/sources/resolve_shim.h"

#include <cstdlib>

#include "framework/net/sock_addr_in4.h"

CQZResolveShim::CQZResolveShim(IUnknown* pContext, IQZNetServices* pNetServices, IQZNetworkServices* pNetworkServices)
    : m_pContext(pContext), m_pNetServices(pNetServices), m_pNetworkServices(pNetworkServices)
{
    for (IUnknown* p : {m_pContext, static_cast<IUnknown*>(m_pNetServices), static_cast<IUnknown*>(m_pNetworkServices)}) {
        if (p)
            p->AddRef();
    }
}

CQZResolveShim::~CQZResolveShim() { Close(); }

QZRESULT CQZResolveShim::QueryInterface(const GUID& iid, void** out)
{
    QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZResolve), QZ_QI_ENTRY(IQZResolve), QZ_QI_ENTRY(IQZResolverResponse)};
    return QIFind(entries, iid, out);
}

QZRESULT CQZResolveShim::Init(IQZResolveResponse* pResponse)
{
    if (!pResponse || !m_pNetworkServices)
        return QZR_FAIL;
    // Referenced before the old one is released, so passing the response already held does not
    // destroy it.
    pResponse->AddRef();
    QZReleaseAndNull(m_pResponse);
    m_pResponse = pResponse;
    QZReleaseAndNull(m_pResolver);
    QZRESULT res = m_pNetworkServices->CreateResolver(m_pResolver);
    if (QZ_SUCCEEDED(res))
        res = m_pResolver->Init(static_cast<IQZResolverResponse*>(this));
    return res;
}

QZRESULT CQZResolveShim::Close()
{
    QZReleaseAndNull(m_pResolver);
    QZReleaseAndNull(m_pResponse);
    QZReleaseAndNull(m_pNetworkServices);
    QZReleaseAndNull(m_pNetServices);
    QZReleaseAndNull(m_pContext);
    return QZR_OK;
}

QZRESULT CQZResolveShim::GetAddrInfo(const char* pszNode, const char* pszService, const void*)
{
    if (!m_pResolver || !pszNode)
        return QZR_FAIL;
    // Kept until the answer comes, so one lookup runs at a time. A name such as "http" has no
    // leading digits and gives port 0.
    m_unPort = pszService ? static_cast<uint16_t>(std::strtoul(pszService, nullptr, 10)) : 0;
    return m_pResolver->GetHostByName(pszNode);
}

QZRESULT CQZResolveShim::GetHostByNameDone(QZRESULT status, uint32_t ulAddress)
{
    if (!m_pResponse || !m_pNetServices)
        return QZR_FAIL;
    if (QZ_FAILED(status))
        return m_pResponse->GetAddrInfoDone(status, 0, nullptr);
    IQZSockAddr* pAddress = nullptr;
    const QZRESULT res = QZSockUtil::CreateAddrIN4(m_pNetServices, ulAddress, m_unPort, pAddress);
    if (QZ_FAILED(res))
        return m_pResponse->GetAddrInfoDone(res, 0, nullptr);
    const QZRESULT answered = m_pResponse->GetAddrInfoDone(QZR_OK, 1, &pAddress);
    // The shim's reference ends here; a response that keeps the address needs its own.
    pAddress->Release();
    return answered;
}

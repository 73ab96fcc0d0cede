/*
 * Adapts the listen socket of the network services to IQZListeningSocket. Init stores the
 * response; Listen makes the inner socket and registers this object with it as IQZListenResponse,
 * so connections arrive through NewConnection. There a socket is wrapped in a client shim and
 * passed to the response together with the peer's address. Init has to come before connections
 * arrive, because NewConnection fails without a response. Close drops every reference, the network
 * services included, so a later Listen fails.
 */
#include "framework/sources/listening_socket_shim.h"

#include <new>

#include "framework/net/sock_addr_in4.h"
#include "framework/sources/client_socket_shim.h"
#include "framework/sources/shim_utils.h"

CQZListeningSocketShim::CQZListeningSocketShim(IUnknown* pContext, IQZNetServices* pNetServices,
                                               IQZNetworkServices* pNetworkServices)
    : m_pContext(pContext), m_pNetServices(pNetServices), m_pNetworkServices(pNetworkServices)
{
    for (IUnknown* p : {m_pContext, static_cast<IUnknown*>(m_pNetServices), static_cast<IUnknown*>(m_pNetworkServices)}) {
        if (p)
            p->AddRef();
    }
}

CQZListeningSocketShim::~CQZListeningSocketShim() { Close(); }

QZRESULT CQZListeningSocketShim::QueryInterface(const GUID& iid, void** out)
{
    // Both bases lead to IUnknown, so the IQZListeningSocket side is the one that answers for it.
    QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZListeningSocket), QZ_QI_ENTRY(IQZListeningSocket),
                                  QZ_QI_ENTRY(IQZListenResponse)};
    return QIFind(entries, iid, out);
}

QZRESULT CQZListeningSocketShim::Init(uint32_t ulFamily, uint32_t ulType, uint32_t ulProtocol,
                                      IQZListeningSocketResponse* pResponse)
{
    if ((ulFamily != QZ_SOCK_FAMILY_IN4 && ulFamily != QZ_SOCK_FAMILY_INANY) ||
        (ulType != QZ_SOCK_TYPE_UDP && ulType != QZ_SOCK_TYPE_TCP) || ulProtocol != QZ_SOCK_PROTO_ANY || !pResponse)
        return QZR_FAIL;
    // INANY is accepted but stored as IN4, so GetFamily answers IN4 for both.
    m_ulFamily = QZ_SOCK_FAMILY_IN4;
    m_ulType = ulType;
    m_ulProtocol = ulProtocol;
    // Taking the new reference first keeps the response alive when the same one is passed again.
    pResponse->AddRef();
    QZReleaseAndNull(m_pResponse);
    m_pResponse = pResponse;
    return QZR_OK;
}

QZRESULT CQZListeningSocketShim::Listen(IQZSockAddr* pAddress)
{
    uint32_t ulAddress = 0;
    if (!m_pNetworkServices || QZ_FAILED(QZSockUtil::GetIN4Address(pAddress, ulAddress)))
        return QZR_FAIL;
    QZReleaseAndNull(m_pListenSocket);
    QZRESULT res = m_pNetworkServices->CreateListenSocket(m_pListenSocket);
    if (QZ_SUCCEEDED(res))
        res = m_pListenSocket->Init(CQZShimUtils::ToNetOrder(ulAddress), pAddress->GetPort(),
                                    static_cast<IQZListenResponse*>(this));
    return res;
}

QZRESULT CQZListeningSocketShim::Close()
{
    QZReleaseAndNull(m_pListenSocket);
    QZReleaseAndNull(m_pResponse);
    QZReleaseAndNull(m_pNetworkServices);
    QZReleaseAndNull(m_pNetServices);
    QZReleaseAndNull(m_pContext);
    return QZR_OK;
}

QZRESULT CQZListeningSocketShim::SetOption(uint32_t ulOption, uint32_t ulValue)
{
    QZ_SOCKET_OPTION translated{};
    IQZSetSocketOption* pOptions = nullptr;
    // Fails until Listen has made a socket, since options go straight to it and none are stored
    // for later.
    if (!m_pListenSocket || QZ_FAILED(CQZShimUtils::TranslateFromQZSockOpt(ulOption, translated)) ||
        QZ_FAILED(m_pListenSocket->QueryInterface(IID_IQZSetSocketOption, reinterpret_cast<void**>(&pOptions))) ||
        !pOptions)
        return QZR_FAIL;
    const QZRESULT res = pOptions->SetOption(translated, ulValue);
    pOptions->Release();
    return res;
}

QZRESULT CQZListeningSocketShim::NewConnection(QZRESULT status, IQZTCPSocket* pSocket)
{
    if (QZ_FAILED(status) || !pSocket || !m_pResponse)
        return QZR_FAIL;
    auto* pShim = new (std::nothrow) CQZClientSocketShim(m_pContext, m_pNetServices, m_pNetworkServices);
    if (!pShim)
        return QZR_OUTOFMEMORY;
    // This reference holds the shim through the calls below and is given back at the end; a
    // response that keeps the shim needs its own.
    pShim->AddRef();
    QZRESULT res = pShim->Init(pSocket);
    IQZSockAddr* pPeer = nullptr;
    if (QZ_SUCCEEDED(res)) {
        pShim->ScheduleEvents(QZ_SOCK_EVENT_CONNECT | QZ_SOCK_EVENT_WRITE | CQZClientSocketShim::kReadStart);
        uint32_t ulAddress = 0;
        uint16_t unPort = 0;
        pSocket->GetForeignAddress(ulAddress);
        pSocket->GetForeignPort(unPort);
        res = QZSockUtil::CreateAddrIN4(m_pNetServices, ulAddress, unPort, pPeer);
    }
    // The response hears of the connection only when both the shim and the peer address were made;
    // otherwise the error goes to the caller alone.
    if (QZ_SUCCEEDED(res))
        res = m_pResponse->ConnectionAccepted(pShim, pPeer);
    QZReleaseAndNull(pPeer);
    pShim->Release();
    return res;
}

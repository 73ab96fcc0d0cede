/*
 * Runs one host lookup at a time over a UDP connection of the socket layer. GetHostByName replaces
 * the previous connection and starts the lookup; the layer's NotifyLookup passes through the
 * callback object to LookupDone, which tells the response. m_bBusy is set between those two points
 * and turns a second request away.
 */
#include "framework/net/resolver.h"

#include <arpa/inet.h>

#include <new>

QZResolver::QZResolver(IUnknown* pContext, QZNetworkServices* pServices) : m_pServices(pServices), m_pContext(pContext)
{
    if (m_pServices)
        m_pServices->AddRef();
}

QZResolver::~QZResolver()
{
    // Cut first, so a notice raised while the connection closes can't reach a resolver being
    // destroyed.
    if (m_pCallback)
        m_pCallback->owner = nullptr;
    if (m_pConn) {
        m_pConn->done();
        m_pConn->Release();
    }
    delete m_pCallback;
    QZReleaseAndNull(m_pResponse);
    QZReleaseAndNull(m_pServices);
}

QZRESULT QZResolver::QueryInterface(const GUID& iid, void** out)
{
    QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZResolver), QZ_QI_ENTRY(IQZResolver)};
    return QIFind(entries, iid, out);
}

QZRESULT QZResolver::Init(IQZResolverResponse* pResponse)
{
    if (!pResponse)
        return QZR_UNEXPECTED;
    // Taken before the old one is released, so passing the same response again can't drop its last
    // reference.
    pResponse->AddRef();
    QZReleaseAndNull(m_pResponse);
    m_pResponse = pResponse;
    return QZR_OK;
}

QZRESULT QZResolver::GetHostByName(const char* pszHost)
{
    if (!pszHost || m_bBusy)
        return QZR_UNEXPECTED;
    if (!m_pCallback)
        m_pCallback = new (std::nothrow) QZResolverCallback(this);
    if (!m_pCallback)
        return QZR_OUTOFMEMORY;
    if (m_pConn) {
        m_pConn->done();
        QZReleaseAndNull(m_pConn);
    }
    m_pConn = QZNetSetUpConnection(m_pServices, m_pContext, QZ_CONN_UDP);
    if (!m_pConn)
        return QZR_OUTOFMEMORY;
    m_pConn->set_callback(m_pCallback);
    m_pConn->init(0, 0, 0);
    m_pConn->nonblocking();
    // Set before the lookup starts: if the notice comes during the call, LookupDone clears it and
    // the test below doesn't report a second time.
    m_bBusy = true;
    // A name the layer refuses at once (an unreadable address literal, a failed synchronous
    // lookup) brings no notice: the response hears of it here.
    if (QZ_FAILED(m_pConn->dns_find_ip_addr(pszHost, 0)) && m_bBusy)
        LookupDone(false);
    return QZR_OK;
}

QZRESULT QZResolver::QZResolverCallback::Func(uint32_t ulKind, bool bSuccess, conn*)
{
    if (owner && ulKind == NotifyLookup)
        owner->LookupDone(bSuccess);
    return QZR_OK;
}

void QZResolver::LookupDone(bool bSuccess)
{
    // Cleared before the response is told, so it may start the next lookup from inside
    // GetHostByNameDone.
    m_bBusy = false;
    // The response may drop the resolver's last reference during the call.
    AddRef();
    bool bFound = false;
    uint32_t ulAddress = 0;
    if (m_pConn)
        m_pConn->dns_ip_addr_found(&bFound, &ulAddress);
    if (m_pResponse) {
        if (bSuccess)
            m_pResponse->GetHostByNameDone(QZR_OK, ntohl(ulAddress));
        else
            m_pResponse->GetHostByNameDone(QZR_DNR, 0);
    }
    Release();
}

/*
 * Listens on a TCP connection and wraps each successfully accepted connection in a new QZTCPSocket
 * for the response. Init sets up the connection and installs a callback; an accept then runs
 * through Func to Accepted and on to NewConnection. The callback points back to its listener, and
 * the destructor clears that pointer before it tears anything down.
 */
#include "framework/net/listen_socket.h"

#include <arpa/inet.h>

#include <new>

#include "framework/net/tcp_socket.h"

QZListenSocket::QZListenSocket(IUnknown* pContext, QZNetworkServices* pServices)
    : m_pServices(pServices), m_pContext(pContext)
{
    if (m_pServices)
        m_pServices->AddRef();
    if (m_pContext)
        m_pContext->AddRef();
}

QZListenSocket::~QZListenSocket()
{
    // Cut the link first, so that a notification arriving while the connection closes finds no
    // owner. The callback itself is deleted only after the connection is released.
    if (m_pCallback)
        m_pCallback->owner = nullptr;
    if (m_pConn) {
        m_pConn->done();
        m_pConn->Release();
    }
    QZReleaseAndNull(m_pContext);
    delete m_pCallback;
    QZReleaseAndNull(m_pResponse);
    QZReleaseAndNull(m_pServices);
}

QZRESULT QZListenSocket::QueryInterface(const GUID& iid, void** out)
{
    QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZListenSocket), QZ_QI_ENTRY(IQZListenSocket),
                                  QZ_QI_ENTRY(IQZSetSocketOption)};
    return QIFind(entries, iid, out);
}

QZRESULT QZListenSocket::SetOption(QZ_SOCKET_OPTION option, uint32_t ulValue)
{
    if (option == QZ_SOCKOPT_REUSE_ADDR)
        m_ulReuseAddr = ulValue;
    else if (option == QZ_SOCKOPT_REUSE_PORT)
        m_ulReusePort = ulValue;
    else
        return QZR_NOTIMPL;
    return QZR_OK;
}

QZRESULT QZListenSocket::Init(uint32_t ulLocalAddress, uint16_t unPort, IQZListenResponse* pResponse)
{
    if (!pResponse)
        return QZR_UNEXPECTED;
    // Taking the new reference before dropping the old one keeps the response alive when Init is
    // called again with the same object.
    pResponse->AddRef();
    QZReleaseAndNull(m_pResponse);
    m_pResponse = pResponse;
    // A repeated Init ends the earlier connection but keeps the callback object for the new one.
    if (m_pConn) {
        m_pConn->done();
        QZReleaseAndNull(m_pConn);
    }
    m_pConn = QZNetSetUpConnection(m_pServices, m_pContext, QZ_CONN_TCP);
    if (!m_pConn)
        return QZR_OUTOFMEMORY;
    if (!m_pCallback)
        m_pCallback = new (std::nothrow) ListenSocketCallback(this);
    if (!m_pCallback)
        return QZR_OUTOFMEMORY;
    m_pConn->set_callback(m_pCallback);
    m_pConn->nonblocking();
    // Both reuse options have to be set before the listen call, since they take effect when the
    // address is bound.
    m_pConn->reuse_addr(static_cast<int32_t>(m_ulReuseAddr));
    m_pConn->reuse_port(static_cast<int32_t>(m_ulReusePort));
    return m_pConn->listen(ntohl(ulLocalAddress), unPort, 2, 0, 0);
}

uint16_t QZListenSocket::GetLocalPort() { return m_pConn ? m_pConn->get_local_port() : 0; }

QZRESULT QZListenSocket::ListenSocketCallback::Func(uint32_t ulKind, bool bSuccess, conn* pConn)
{
    // Other notifications and failed accepts are dropped without telling the response.
    if (owner && ulKind == NotifyAccept && bSuccess && pConn)
        owner->Accepted(pConn);
    return QZR_OK;
}

void QZListenSocket::Accepted(conn* pConn)
{
    auto* pSocket = new (std::nothrow) QZTCPSocket(m_pContext, m_pServices);
    if (!pSocket) {
        pConn->done();
        return;
    }
    // This reference holds the socket during the handover; after the Release below it lives on
    // only if someone else, such as the response, took one.
    pSocket->AddRef();
    if (QZ_SUCCEEDED(pSocket->AcceptConnection(pConn))) {
        if (m_pResponse)
            m_pResponse->NewConnection(QZR_OK, pSocket);
    } else {
        // The socket did not take the connection, so it is ended here.
        pConn->done();
    }
    pSocket->Release();
}

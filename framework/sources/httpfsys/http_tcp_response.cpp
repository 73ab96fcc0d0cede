// The socket and resolver relay of the HTTP file object.
#include "framework/sources/httpfsys/http_tcp_response.h"

#include "framework/sources/httpfsys/http_file_object.h"

QZRESULT HTTPTCPResponse::QueryInterface(const GUID& iid, void** out)
{
    QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZSocketResponse), QZ_QI_ENTRY(IQZSocketResponse),
                                  QZ_QI_ENTRY(IQZResolveResponse)};
    return QIFind(entries, iid, out);
}

QZRESULT HTTPTCPResponse::GetAddrInfoDone(QZRESULT status, uint32_t ulCount, IQZSockAddr** ppAddresses)
{
    if (!m_pOwner)
        return QZR_OK;
    CHTTPFileObject* pOwner = m_pOwner;
    AddRef();
    pOwner->AddRef();
    const QZRESULT res = pOwner->GetAddrInfoDone(status, ulCount, ppAddresses);
    pOwner->Release();
    Release();
    return res;
}

QZRESULT HTTPTCPResponse::EventPending(uint32_t ulEvent, QZRESULT status)
{
    if (!m_pOwner)
        return QZR_OK;
    CHTTPFileObject* pOwner = m_pOwner;
    AddRef();
    pOwner->AddRef();
    pOwner->EventPending(ulEvent, status);
    pOwner->Release();
    Release();
    return QZR_OK;
}

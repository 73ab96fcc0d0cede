// QZResolver: looks a host name up through a connection of the socket layer and reports the
// first IPv4 address to its response.
#pragma once

#include "framework/net/network_services.h"
#include "framework/runtime/qz_ref_count.h"

class QZResolver final : public IQZResolver {
public:
    QZResolver(IUnknown* pContext, QZNetworkServices* pServices);
    virtual ~QZResolver();
    QZResolver(const QZResolver&) = delete;
    QZResolver& operator=(const QZResolver&) = delete;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    QZRESULT Init(IQZResolverResponse* pResponse) override;
    // QZR_UNEXPECTED for a null name or while a lookup runs.
    QZRESULT GetHostByName(const char* pszHost) override;

private:
    class QZResolverCallback final : public QZAsyncNetCallback {
    public:
        explicit QZResolverCallback(QZResolver* pOwner) : owner(pOwner) {}
        QZRESULT Func(uint32_t ulKind, bool bSuccess, conn* pConn) override;
        QZResolver* owner;
    };
    void LookupDone(bool bSuccess);

    IQZResolverResponse* m_pResponse = nullptr;
    bool m_bBusy = false;
    conn* m_pConn = nullptr;
    QZResolverCallback* m_pCallback = nullptr;
    QZNetworkServices* m_pServices;
    IUnknown* m_pContext;
};

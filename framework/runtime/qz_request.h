// The framework's request object (IQZRequest and IQZRequestContext on one object).
#pragma once

#include "framework/runtime/qz_ref_count.h"
#include "framework/runtime/qz_request_interfaces.h"

class CQZRequest : public IQZRequest, public IQZRequestContext {
public:
    CQZRequest() = default;
    virtual ~CQZRequest();
    CQZRequest(const CQZRequest&) = delete;
    CQZRequest& operator=(const CQZRequest&) = delete;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    QZRESULT SetRequestHeaders(IQZValues* pRequestHeaders) override;
    QZRESULT GetRequestHeaders(IQZValues*& pRequestHeaders) override;
    QZRESULT SetResponseHeaders(IQZValues* pResponseHeaders) override;
    QZRESULT GetResponseHeaders(IQZValues*& pResponseHeaders) override;
    QZRESULT SetURL(const char* pszURL) override;
    QZRESULT GetURL(const char*& pszURL) override;

    QZRESULT SetUserContext(IUnknown* pUserContext) override;
    QZRESULT GetUserContext(IUnknown*& pUserContext) override;
    QZRESULT SetRequester(IUnknown* pRequester) override;
    QZRESULT GetRequester(IUnknown*& pRequester) override;

    // A new request (made through the context's factory) sharing the source's header sets,
    // user context and requester; the URL is not copied. Null when it cannot be made.
    static void CreateFromCCF(IQZRequest* pSource, IQZRequest*& pNew, IUnknown* pContext);
    // As CreateFromCCF with a copy of the source's request headers and no response headers.
    static void CreateFromCCFWithRequestHeaderOnly(IQZRequest* pSource, IQZRequest*& pNew, IUnknown* pContext);

private:
    char* m_pszURL = nullptr;
    IQZValues* m_pRequestHeaders = nullptr;
    IQZValues* m_pResponseHeaders = nullptr;
    IUnknown* m_pUserContext = nullptr;
    IUnknown* m_pRequester = nullptr;
};

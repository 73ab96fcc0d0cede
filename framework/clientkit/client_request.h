// CQZClientRequest, the request the client player opens: a URL, request and response
// headers, a user context and a requester. The MIME type is the response headers' text
// property "Content-Type".
#pragma once

#include <cstdint>

#include "framework/clientkit/client_ref_count.h"
#include "framework/runtime/qz_class_factory_interfaces.h"
#include "framework/runtime/qz_request_interfaces.h"

class CQZClientRequest final : public IQZRequest, public IQZRequestContext {
public:
    // Keeps the factory (with a reference), copies a non-empty URL and sets the MIME type.
    CQZClientRequest(IQZCommonClassFactory* pFactory, const char* pszURL, const char* pszMimeType);
    virtual ~CQZClientRequest();
    CQZClientRequest(const CQZClientRequest&) = delete;
    CQZClientRequest& operator=(const CQZClientRequest&) = delete;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_CLIENTKIT_REFCOUNT_IMPL

    // QZR_INVALID_PARAMETER for null; the object already held answers QZR_OK at once.
    QZRESULT SetRequestHeaders(IQZValues* pRequestHeaders) override;
    // QZR_FAIL when none is held.
    QZRESULT GetRequestHeaders(IQZValues*& pRequestHeaders) override;
    QZRESULT SetResponseHeaders(IQZValues* pResponseHeaders) override;
    QZRESULT GetResponseHeaders(IQZValues*& pResponseHeaders) override;
    // QZR_INVALID_PARAMETER for an absent or empty URL.
    QZRESULT SetURL(const char* pszURL) override;
    // QZR_FAIL without a URL; else the request's own copy.
    QZRESULT GetURL(const char*& pszURL) override;

    QZRESULT SetUserContext(IUnknown* pUserContext) override;
    QZRESULT GetUserContext(IUnknown*& pUserContext) override;
    QZRESULT SetRequester(IUnknown* pRequester) override;
    QZRESULT GetRequester(IUnknown*& pRequester) override;

    // "Content-Type" of the response headers (QZR_FAIL without them).
    QZRESULT GetMimeType(IQZBuffer** ppMimeType);
    // An absent or empty text clears the MIME type; else it is stored with its terminator.
    QZRESULT SetMimeType(const char* pszMimeType);
    // Leaves "Content-Type" present but empty.
    void ClearMimeType();

private:
    IQZCommonClassFactory* m_pFactory;
    IQZValues* m_pRequestHeaders = nullptr;
    IQZValues* m_pResponseHeaders = nullptr;
    IUnknown* m_pUserContext = nullptr;
    IUnknown* m_pRequester = nullptr;
    char* m_pszURL = nullptr;
};

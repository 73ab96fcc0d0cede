// The request a file system or file object is asked to open: a URL, request and response
// headers, and the context of who issued it.
#pragma once

#include "framework/runtime/qz_guids.h"
#include "framework/runtime/qz_values_interfaces.h"
#include "framework/runtime/unknown.h"

class IQZRequest : public IUnknown {
public:
    // Holds the set (one reference) in place of the previous one; null clears.
    virtual QZRESULT SetRequestHeaders(IQZValues* pRequestHeaders) = 0;
    // The held set with one more reference for the caller, or null; always QZR_OK.
    virtual QZRESULT GetRequestHeaders(IQZValues*& pRequestHeaders) = 0;
    virtual QZRESULT SetResponseHeaders(IQZValues* pResponseHeaders) = 0;
    virtual QZRESULT GetResponseHeaders(IQZValues*& pResponseHeaders) = 0;
    // Keeps a copy of the text (none for null).
    virtual QZRESULT SetURL(const char* pszURL) = 0;
    // The held text itself, valid until the next SetURL, or null; always QZR_OK.
    virtual QZRESULT GetURL(const char*& pszURL) = 0;

protected:
    ~IQZRequest() = default;
};

class IQZRequestContext : public IUnknown {
public:
    virtual QZRESULT SetUserContext(IUnknown* pUserContext) = 0;
    // QZR_FAIL and null when none is held.
    virtual QZRESULT GetUserContext(IUnknown*& pUserContext) = 0;
    // The requester is set once: QZR_FAIL for null and when one is already set.
    virtual QZRESULT SetRequester(IUnknown* pRequester) = 0;
    // QZR_FAIL and null when none is held.
    virtual QZRESULT GetRequester(IUnknown*& pRequester) = 0;

protected:
    ~IQZRequestContext() = default;
};

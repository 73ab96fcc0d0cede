// The proxy auto-configuration service a host may offer on the context: asked for the proxy
// of a URL, it answers later through the caller's callback with a text such as
// "PROXY host:port; DIRECT" (read with ParsePACInfo). The framework itself offers none.
#pragma once

#include "framework/runtime/unknown.h"

inline constexpr GUID IID_IQZProxyAutoConfig = {
    0x3C7D2A10, 0x58E4, 0x4B9F, {0x8A, 0x61, 0x0D, 0x2E, 0x94, 0x7B, 0x13, 0xC5}};
inline constexpr GUID IID_IQZProxyAutoConfigCallback = {
    0x3C7D2A11, 0x58E4, 0x4B9F, {0x8A, 0x61, 0x0D, 0x2E, 0x94, 0x7B, 0x13, 0xC5}};

class IQZProxyAutoConfigCallback : public IUnknown {
public:
    // The answer of GetHTTPProxyInfo; the text may be null and is only read during the call.
    virtual QZRESULT GetProxyInfoDone(QZRESULT status, const char* pszProxyInfo) = 0;

protected:
    ~IQZProxyAutoConfigCallback() = default;
};

class IQZProxyAutoConfig : public IUnknown {
public:
    // QZR_WOULD_BLOCK: the answer comes later; QZR_OK: it came during the call; any failure:
    // no answer comes.
    virtual QZRESULT GetHTTPProxyInfo(IQZProxyAutoConfigCallback* pCallback, const char* pszURL,
                                      const char* pszHost) = 0;
    // No answer reaches the callback after this.
    virtual QZRESULT AbortProxyInfo(IQZProxyAutoConfigCallback* pCallback) = 0;

protected:
    ~IQZProxyAutoConfig() = default;
};

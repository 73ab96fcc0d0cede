// What an HTTP file object offers beside IQZFileObject: reading another URL with the same
// object (and its kept connection), and its connection and server time limits.
#pragma once

#include <cstdint>

#include "framework/runtime/unknown.h"

inline constexpr GUID IID_IQZFileObjectExt2 = {
    0x6E2B9F30, 0x41C7, 0x4D8A, {0xB3, 0x5E, 0x27, 0x90, 0x1C, 0x6A, 0xD4, 0x0F}};
inline constexpr GUID IID_IQZTimeoutSettings = {
    0x6E2B9F31, 0x41C7, 0x4D8A, {0xB3, 0x5E, 0x27, 0x90, 0x1C, 0x6A, 0xD4, 0x0F}};

class IQZFileObjectExt2 : public IUnknown {
public:
    // Forgets the current URL and everything read from it; a connection whose answer was read
    // to its end stays open for the next URL.
    virtual QZRESULT Reset() = 0;
    // Opens the URL after Reset, answered through the Init response's InitDone; the kept
    // connection serves it when it reaches the same server, unless bForceNewConnection.
    virtual QZRESULT OpenURL(const char* pszURL, bool bForceNewConnection) = 0;

protected:
    ~IQZFileObjectExt2() = default;
};

// Milliseconds.
class IQZTimeoutSettings : public IUnknown {
public:
    virtual QZRESULT GetConnectionTimeout(uint32_t& ulMs) = 0;
    virtual QZRESULT SetConnectionTimeout(uint32_t ulMs) = 0;
    virtual QZRESULT GetServerTimeout(uint32_t& ulMs) = 0;
    virtual QZRESULT SetServerTimeout(uint32_t ulMs) = 0;

protected:
    ~IQZTimeoutSettings() = default;
};

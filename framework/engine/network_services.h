// What the engine uses of the media sources and network services: the proxy and
// preferred-transport managers and the preferred transports, the automatic bandwidth
// detection calibrator, the HTTP file object's redirect hook and the older network layer's
// select hooks (select_hooks.h). The network
// subsystems supply the classes through the engine's factories.
#pragma once

#include <cstdint>

#include "framework/runtime/qz_buffer_interfaces.h"
#include "framework/runtime/unknown.h"

inline constexpr GUID IID_IQZHTTPRedirect = {0x606A81C2, 0xCBF6, 0x4715, {0x86, 0xFA, 0x4B, 0x1D, 0x59, 0xA2, 0x28, 0xB2}};
inline constexpr GUID IID_IQZHTTPRedirectResponse = {0xA6E2D141, 0x1A23, 0x44A6, {0xA9, 0xE6, 0xD6, 0x0F, 0x31, 0xAF, 0x6F, 0x1D}};

// Told the "location" of a redirect (a NUL-terminated text) before the HTTP file object
// follows it; any answer but QZR_NOTIMPL keeps the object from following it.
class IQZHTTPRedirectResponse : public IUnknown {
public:
    virtual QZRESULT RedirectDone(IQZBuffer* pLocation) = 0;

protected:
    ~IQZHTTPRedirectResponse() = default;
};

// The HTTP file object's redirect hook: Init keeps the response and opens the object's URL;
// SetResponseObject only keeps the response, told of the redirects the object meets later.
class IQZHTTPRedirect : public IUnknown {
public:
    virtual QZRESULT Init(IQZHTTPRedirectResponse* pResponse) = 0;
    virtual QZRESULT SetResponseObject(IQZHTTPRedirectResponse* pResponse) = 0;

protected:
    ~IQZHTTPRedirect() = default;
};

// Told when a bandwidth measurement starts and ends.
class IQZAutoBWCalibrationAdviseSink : public IUnknown {
public:
    virtual QZRESULT AutoBWCalibrationStarted(const char* pszServer) = 0;
    // ulBandwidth in kilobits per second.
    virtual QZRESULT AutoBWCalibrationDone(QZRESULT status, uint32_t ulBandwidth) = 0;

protected:
    ~IQZAutoBWCalibrationAdviseSink() = default;
};

class IQZAutoBWCalibration : public IUnknown {
public:
    virtual QZRESULT AddAutoBWCalibrationSink(IQZAutoBWCalibrationAdviseSink* pSink) = 0;
    virtual QZRESULT RemoveAutoBWCalibrationSink(IQZAutoBWCalibrationAdviseSink* pSink) = 0;
    // QZR_OK, QZR_WOULD_BLOCK while a measurement runs, other codes when it cannot start.
    virtual QZRESULT StartAutoBWCalibration() = 0;

protected:
    ~IQZAutoBWCalibration() = default;
};

class CQZABDCalibrator : public IQZAutoBWCalibration {
public:
    virtual ~CQZABDCalibrator() = default;
    virtual void Close() = 0;
};

// The measured bandwidth kept for the transport choice.
class IQZPreferredTransportManager : public IUnknown {
public:
    // Reads the preferred-transport file before the first network source of a presentation.
    virtual QZRESULT Initialize() = 0;
    virtual QZRESULT SetAutoBWDetectionValue(uint32_t ulBandwidth) = 0;
    // A failure code when no value is stored.
    virtual QZRESULT GetAutoBWDetectionValue(uint32_t& ulBandwidth) = 0;

protected:
    ~IQZPreferredTransportManager() = default;
};

inline constexpr GUID IID_IQZPreferredTransport = {0x7D72AC15, 0x4678, 0x404F, {0xA4, 0x04, 0x6A, 0xA6, 0x46, 0x4D, 0x55, 0xCD}};

// The transport kept for one host; the engine uses only its measured bandwidth.
class IQZPreferredTransport : public IUnknown {
public:
    virtual QZRESULT SetAutoBWDetectionValue(uint32_t ulBandwidth) = 0;
    // A failure code when no value is stored.
    virtual QZRESULT GetAutoBWDetectionValue(uint32_t& ulBandwidth) = 0;

protected:
    ~IQZPreferredTransport() = default;
};

class QZPreferredTransportManager : public IQZPreferredTransportManager {
public:
    virtual ~QZPreferredTransportManager() = default;
    virtual void Close() = 0;
};

class QZProxyManager : public IUnknown {
public:
    virtual ~QZProxyManager() = default;
    // Keeps the context, takes its preferences and reads the exemption list "NoProxyFor";
    // QZR_FAIL for a null context.
    virtual QZRESULT Initialize(IUnknown* pContext) = 0;
    // Releases what Initialize took.
    virtual void Close() = 0;
};

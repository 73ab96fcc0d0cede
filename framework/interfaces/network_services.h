// What the engine uses of the media sources and network services: the proxy and
// preferred-transport managers and the preferred transports, the SDP stream description's
// installation, the automatic bandwidth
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

inline constexpr GUID IID_IQZPreferredTransport = {0x7D72AC15, 0x4678, 0x404F, {0xA4, 0x04, 0x6A, 0xA6, 0x46, 0x4D, 0x55, 0xCD}};
inline constexpr GUID IID_IQZPreferredTransportSink = {0x2B8E5D71, 0x93C4, 0x4E0A, {0xB6, 0x1F, 0x07, 0xD2, 0x5A, 0x48, 0xC3, 0x9E}};

// Transport modes (a mask holds 1 << mode per allowed mode), the protocols and the network
// classes of the transport memory; the values are those of the transport file.
enum TransportMode : int32_t {
    kTransportNone = -1,
    kTransportMulticast = 0,
    kTransportUDP = 1,
    kTransportTCP = 2,
    kTransportHTTPCloak = 3,
};
enum PreferredTransportProtocol : int32_t { kProtocolQJA = 1, kProtocolRTSP = 2 };
enum PreferredTransportClass : int32_t { kClassLocal = 1, kClassRemote = 2 };
// Entry states: removed, not established (the next source to ask tries it), being tried, established.
enum PreferredTransportState : int32_t {
    kTransportRemoved = 0,
    kTransportNotEstablished = 1,
    kTransportTrying = 2,
    kTransportEstablished = 3,
};

// A source waiting for another source to find the transport of a host.
class IQZPreferredTransportSink : public IUnknown {
public:
    virtual QZRESULT TransportSucceeded(int32_t lMode, uint16_t unCloakPort) = 0;
    virtual QZRESULT TransportFailed() = 0;
    virtual QZRESULT TransportAborted() = 0;

protected:
    ~IQZPreferredTransportSink() = default;
};

// The transport kept for one domain, protocol and network class.
class IQZPreferredTransport : public IUnknown {
public:
    virtual int32_t GetState() = 0;
    virtual int32_t GetClass() = 0;
    // True when the protocol's mask allows the mode.
    virtual bool ValidateTransport(int32_t lMode) = 0;
    // QZR_WOULD_BLOCK while another source tries the transport; a not established entry is
    // taken by the caller to try.
    virtual QZRESULT GetTransport(int32_t& lMode, uint16_t& unCloakPort) = 0;
    virtual QZRESULT SetTransport(int32_t lMode, uint16_t unCloakPort) = 0;
    // The mode to try after the error (kTransportNone when none is left).
    virtual QZRESULT SwitchTransport(QZRESULT error, int32_t& lMode) = 0;
    virtual QZRESULT RemoveTransport() = 0;
    virtual QZRESULT AbortTransport() = 0;
    virtual QZRESULT AddTransportSink(IQZPreferredTransportSink* pSink) = 0;
    virtual QZRESULT RemoveTransportSink(IQZPreferredTransportSink* pSink) = 0;
    virtual int32_t GetHTTPNG() = 0;
    virtual void SetHTTPNG(int32_t lValue) = 0;
    virtual QZRESULT SetAutoBWDetectionValue(uint32_t ulBandwidth) = 0;
    // A failure code when no value is stored.
    virtual QZRESULT GetAutoBWDetectionValue(uint32_t& ulBandwidth) = 0;

protected:
    ~IQZPreferredTransport() = default;
};

// The per-host transport memory and the measured bandwidth kept for the transport choice.
class IQZPreferredTransportManager : public IUnknown {
public:
    // Reads the preferred-transport file before the first network source of a presentation.
    virtual QZRESULT Initialize() = 0;
    // The entry of the host for the protocol, with a reference for the caller.
    virtual QZRESULT GetPrefTransport(const char* pszHost, int32_t lProtocol, IQZPreferredTransport*& pEntry) = 0;
    virtual QZRESULT RemovePrefTransport(IQZPreferredTransport* pEntry) = 0;
    // The transport mask of the protocol.
    virtual QZRESULT GetTransportPreference(int32_t lProtocol, uint32_t& ulMask) = 0;
    virtual QZRESULT SetAutoBWDetectionValue(uint32_t ulBandwidth) = 0;
    // A failure code when no value is stored.
    virtual QZRESULT GetAutoBWDetectionValue(uint32_t& ulBandwidth) = 0;

protected:
    ~IQZPreferredTransportManager() = default;
};

class QZPreferredTransportManager : public IQZPreferredTransportManager {
public:
    virtual ~QZPreferredTransportManager() = default;
    virtual void Close() = 0;
};

// The preferred-transport manager of the media sources on the engine, with no reference yet.
QZPreferredTransportManager* MakePreferredTransportManager(IUnknown* pContext);

class QZProxyManager : public IUnknown {
public:
    virtual ~QZProxyManager() = default;
    // Keeps the context, takes its preferences and reads the exemption list "NoProxyFor";
    // QZR_FAIL for a null context.
    virtual QZRESULT Initialize(IUnknown* pContext) = 0;
    // Releases what Initialize took.
    virtual void Close() = 0;
};

// The proxy exemption list of the media sources, with no reference yet.
QZProxyManager* MakeProxyManager();

// Makes the media sources' SDP stream-description object the runtime's stream-description
// creator, so that headers carrying "SDPData" can be merged.
void SDPInstallStreamDescriptionCreator();

// Services a player takes from the engine or from its client context: the bandwidth manager,
// network-interface services, cookies, the client's site supplier and request
// sink, and navigation with the client's context.
#pragma once

#include <cstdint>
#include <string>

#include "framework/runtime/qz_request_interfaces.h"
#include "framework/runtime/qz_values_interfaces.h"
#include "framework/runtime/unknown.h"

inline constexpr GUID IID_IQZNetInterfaces = {0x32AB7219, 0x9F4D, 0x4EA5, {0xB4, 0x9B, 0x12, 0xD6, 0xDA, 0x29, 0xB3, 0x6E}};
inline constexpr GUID IID_IQZCookies3 = {0x0A03330F, 0xAE66, 0x4D10, {0x8F, 0xED, 0x2F, 0x51, 0x39, 0x91, 0xDF, 0xAD}};
inline constexpr GUID IID_IQZSiteSupplier = {0x58A42037, 0x62F7, 0x4936, {0xB0, 0x6C, 0xDD, 0x1B, 0x95, 0x15, 0x53, 0x41}};
inline constexpr GUID IID_IQZClientRequestSink = {0x5A26D67B, 0x71EA, 0x4E5B, {0xBB, 0xEF, 0x47, 0x5A, 0xAC, 0xAA, 0x81, 0xFA}};
inline constexpr GUID IID_IQZHyperNavigateWithContext = {0x41866013, 0xBA63, 0x40B1, {0x92, 0x37, 0x4A, 0x64, 0xA9, 0xEB, 0x4C, 0xE0}};

class QZSource;

class IQZBandwidthManager : public IUnknown {
public:
    // The source joins the sharing of the bandwidth; the context is its player.
    virtual QZRESULT RegisterSource(QZSource* pSource, IUnknown* pContext) = 0;
    // The sources registered so far are complete: the sharing can start.
    virtual QZRESULT RegisterSourcesDone() = 0;
    // True when a live source cannot get the bandwidth its streams subscribe to.
    virtual bool NotEnoughBandwidth() = 0;
    virtual QZRESULT UnRegisterSource(QZSource* pSource) = 0;
    // The source's buffer says whether its transport may send faster than playback
    // consumes; the factor (percent) sets the rate while the buffer is far too full.
    virtual QZRESULT ChangeAccelerationStatus(QZSource* pSource, bool bMayAccelerate, bool bUseFactor,
                                              uint32_t ulFactor) = 0;
    // The presentation of the given player ended; the per-presentation values are reset
    // once no source is registered.
    virtual QZRESULT PresentationDone(IUnknown* pPlayer) = 0;
    // Caps the source's streams at the rule level the bandwidth (bits per second) selects.
    virtual QZRESULT ChangeBW(uint32_t ulBandwidth, QZSource* pSource) = 0;
    // The bandwidth that upshift probes showed reachable; QZR_FAIL until enough probes came.
    virtual QZRESULT GetUpshiftBW(uint32_t& ulBandwidth) = 0;

protected:
    ~IQZBandwidthManager() = default;
};

inline constexpr GUID IID_IQZNetInterfacesAdviseSink = {0x3F722E82, 0x22E7, 0x41E3, {0xA2, 0xB0, 0x2B, 0x6F, 0x29, 0x5E, 0x5D, 0x8D}};

// Told when the device's network interfaces change.
class IQZNetInterfacesAdviseSink : public IUnknown {
public:
    virtual QZRESULT NetInterfacesUpdated() = 0;

protected:
    ~IQZNetInterfacesAdviseSink() = default;
};

// One network interface as the service lists it. Status kNetInterfaceUp is an interface in
// use; type kNetInterfaceLoopback is skipped and kNetInterfacePointToPoint (a dial-up or
// tunnel link) is preferred. Addresses are in host byte order.
inline constexpr uint32_t kNetInterfacePointToPoint = 4;
inline constexpr uint32_t kNetInterfaceLoopback = 5;
inline constexpr uint32_t kNetInterfaceUp = 5;
struct QZNetInterfaceInfo {
    uint32_t type = 0;
    uint32_t status = 0;
    std::string description;
    bool hasAddress = false;
    uint32_t localAddress = 0;
    uint32_t networkNumber = 0;
    uint32_t prefixLength = 0;
};

// The device's network interfaces, answered by the engine or the client (nothing in this
// system supplies them); the player holds them for its sources and the transport memory
// reads the active interface's network from them.
class IQZNetInterfaces : public IUnknown {
public:
    virtual uint32_t GetNumOfNetInterfaces() = 0;
    // QZR_INVALID_PARAMETER beyond the last.
    virtual QZRESULT GetNetInterface(uint32_t ulIndex, QZNetInterfaceInfo& info) = 0;
    // Reads the machine's network interfaces again; called once per presentation before
    // its first network source.
    virtual QZRESULT UpdateNetInterfaces() = 0;
    // The sink is held until removed.
    virtual QZRESULT AddAdviseSink(IQZNetInterfacesAdviseSink* pSink) = 0;
    virtual QZRESULT RemoveAdviseSink(IQZNetInterfacesAdviseSink* pSink) = 0;

protected:
    ~IQZNetInterfaces() = default;
};

class IQZCookies3 : public IUnknown {
public:
    // Called with true whenever a player resets its presentation.
    virtual QZRESULT SyncCookies(bool bSave) = 0;

protected:
    ~IQZCookies3() = default;
};

// The client's supplier of display sites.
class IQZSiteSupplier : public IUnknown {
public:
    virtual QZRESULT SitesNeeded(uint32_t ulRequestId, IQZValues* pProps) = 0;
    virtual QZRESULT SitesNotNeeded(uint32_t ulRequestId) = 0;
    virtual QZRESULT BeginChangeLayout() = 0;
    virtual QZRESULT DoneChangeLayout() = 0;

protected:
    ~IQZSiteSupplier() = default;
};

// Told of every request the player opens.
class IQZClientRequestSink : public IUnknown {
public:
    virtual QZRESULT OnNewRequest(IQZRequest* pRequest) = 0;

protected:
    ~IQZClientRequestSink() = default;
};

// A client navigator that is also told which object (a source, or none) the request came from.
class IQZHyperNavigateWithContext : public IUnknown {
public:
    virtual QZRESULT ExecuteWithContext(const char* pszURL, const char* pszTarget, const char* pszTargetApplication,
                                        const char* pszTargetRegion, IQZValues* pParams, IUnknown* pContext) = 0;

protected:
    ~IQZHyperNavigateWithContext() = default;
};

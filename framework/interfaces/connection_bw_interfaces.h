// The engine's connection bandwidth information as its users see it, and the automatic
// bandwidth detections of network transports that feed it (outside this system).
#pragma once

#include <cstdint>

#include "framework/interfaces/network_services.h"
#include "framework/runtime/unknown.h"

inline constexpr GUID IID_IQZConnectionBWInfo = {0x98844A7F, 0xBB3F, 0x449B, {0x84, 0x7A, 0xB5, 0x52, 0x0B, 0xC0, 0xB4, 0xBA}};
inline constexpr GUID IID_IQZConnectionBWAdviseSink = {0x5CB48A5A, 0xA206, 0x4E0F, {0x86, 0x4D, 0xCD, 0x69, 0x85, 0x54, 0x6A, 0x27}};
inline constexpr GUID IID_IQZAutoBWDetection = {0xAE520515, 0xC037, 0x4326, {0x95, 0x2C, 0xD4, 0x9B, 0xCA, 0x3A, 0x89, 0x57}};
inline constexpr GUID IID_IQZAutoBWDetectionAdviseSink = {0x16EE1EEA, 0x5818, 0x42AE, {0xAB, 0x2C, 0xF3, 0x51, 0xD6, 0xAC, 0x1C, 0x54}};

// A measurement that timed out; the detection goes on.
inline constexpr QZRESULT QZR_TIMEOUT = static_cast<QZRESULT>(0x80040272u);

class IQZAutoBWDetectionAdviseSink : public IUnknown {
public:
    // ulBandwidth in kilobits per second.
    virtual QZRESULT AutoBWDetectionDone(QZRESULT status, uint32_t ulBandwidth) = 0;

protected:
    ~IQZAutoBWDetectionAdviseSink() = default;
};

// A transport's measurement of the connection bandwidth.
class IQZAutoBWDetection : public IUnknown {
public:
    virtual QZRESULT EnableAutoBWDetection(bool bEnable) = 0;
    virtual QZRESULT AddAutoBWDetectionSink(IQZAutoBWDetectionAdviseSink* pSink) = 0;
    virtual QZRESULT RemoveAutoBWDetectionSink(IQZAutoBWDetectionAdviseSink* pSink) = 0;

protected:
    ~IQZAutoBWDetection() = default;
};

// Told every estimate the connection bandwidth information publishes.
class IQZConnectionBWAdviseSink : public IUnknown {
public:
    // Bits per second.
    virtual QZRESULT ConnectionBWChanged(uint32_t ulBandwidth) = 0;

protected:
    ~IQZConnectionBWAdviseSink() = default;
};

class IQZConnectionBWInfo : public IUnknown {
public:
    // A network source hands over its detection and the preferred transport of its host (or none).
    virtual QZRESULT AddABDInfo(IQZAutoBWDetection* pDetection, IQZPreferredTransport* pTransport) = 0;
    virtual QZRESULT RemoveABDInfo(IQZAutoBWDetection* pDetection) = 0;
    // The estimate in bits per second. QZR_INCOMPLETE with the value when a measured one is
    // required and the estimate is not measured; QZR_WOULD_BLOCK without an estimate while a
    // measurement runs; QZR_FAIL otherwise without one.
    virtual QZRESULT GetConnectionBW(uint32_t& ulBandwidth, bool bRequireMeasured) = 0;
    // Each listed sink holds a reference until removed.
    virtual QZRESULT AddSink(IQZConnectionBWAdviseSink* pSink) = 0;
    virtual QZRESULT RemoveSink(IQZConnectionBWAdviseSink* pSink) = 0;

protected:
    ~IQZConnectionBWInfo() = default;
};

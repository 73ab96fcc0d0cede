// The interfaces between the bandwidth manager and a source's network transport: the
// manager's per-source input object that the transport reports its measurements to, the
// source's hand-over of that object to its transport, and the transport's delivery rate.
// The network transport implements the last two; nothing in the engine does.
#pragma once

#include <cstdint>

#include "framework/runtime/unknown.h"

inline constexpr GUID IID_IQZBandwidthManagerInput = {0x83A4624E, 0xF646, 0x48BF, {0xAB, 0xE5, 0x2A, 0xCD, 0x01, 0xD0, 0x5A, 0x25}};
inline constexpr GUID IID_IQZSourceBandwidthInfo = {0x33F133EC, 0xED35, 0x4EC1, {0xB2, 0x51, 0x06, 0x5D, 0xC2, 0xB7, 0x2D, 0x7C}};
inline constexpr GUID IID_IQZThinnableSource = {0x89F665EE, 0xEBA0, 0x4A8D, {0x9D, 0xB7, 0xB9, 0x0B, 0x98, 0xB4, 0x49, 0xC2}};

// What a transport reports about one source. Times in milliseconds, sizes in bytes.
class IQZBandwidthManagerInput : public IUnknown {
public:
    // One delivered packet (first: the sender's clock, second: arrival in the client's
    // clock); a size of 0xFFFFFFFF reports second - first + 1 lost packets.
    virtual QZRESULT ReportDataPacket(uint32_t ulFirstTime, uint32_t ulSecondTime, uint32_t ulSize) = 0;
    // An upshift probe: second x 8,000,000 / first bits per second were reachable.
    virtual QZRESULT ReportUpshiftInfo(uint32_t ulFirst, uint32_t ulSecond) = 0;
    // A latency sample: second - first is the one-way delay seen, second the client's clock.
    virtual QZRESULT ReportLatency(uint32_t ulFirstTime, uint32_t ulSecondTime) = 0;
    virtual QZRESULT SetCongestionFactor(uint32_t ulFactor) = 0;
    // 0 is TCP.
    virtual QZRESULT SetTransportType(uint32_t ulType) = 0;

protected:
    ~IQZBandwidthManagerInput() = default;
};

// Answered by a source whose transport reports to the bandwidth manager.
class IQZSourceBandwidthInfo : public IUnknown {
public:
    // The manager's input object for this source; the transport may hold it.
    virtual QZRESULT InitBw(IQZBandwidthManagerInput* pInput) = 0;

protected:
    ~IQZSourceBandwidthInfo() = default;
};

// A transport whose delivery rate the manager sets.
class IQZThinnableSource : public IUnknown {
public:
    // The rate in bits per second the transport sends at from now on; the second argument
    // is always 0.
    virtual QZRESULT SetDeliveryRate(uint32_t ulRate, uint32_t ulFlags) = 0;

protected:
    ~IQZThinnableSource() = default;
};

// Interfaces of a source's buffering statistics: buffered time ranges and bytes per stream,
// the transport-time sink a source tells its transport time, the source's manager of that
// sink, and the values of a 3GPP PSS next-application-data-unit buffer report.
#pragma once

#include <cstdint>

#include "framework/runtime/unknown.h"

inline constexpr GUID IID_IQZTransportTimeManager = {
    0xF29EAA9D, 0xA9D3, 0x44A9, {0xAD, 0xB3, 0xE5, 0x53, 0xE5, 0x0D, 0x6B, 0x42}};

class IQZSourceBufferingStats3 : public IUnknown {
public:
    virtual QZRESULT GetCurrentBuffering(uint16_t unStreamNumber, uint32_t& ulLowestTimestamp,
                                         uint32_t& ulHighestTimestamp, uint32_t& ulNumBytes, bool& bDone) = 0;
    virtual QZRESULT GetTotalBuffering(uint16_t unStreamNumber, uint32_t& ulLowestTimestamp,
                                       uint32_t& ulHighestTimestamp, uint32_t& ulNumBytes, bool& bDone) = 0;
    virtual QZRESULT Close() = 0;

protected:
    ~IQZSourceBufferingStats3() = default;
};

class IQZTransportTimeSink : public IUnknown {
public:
    // The transport time in milliseconds.
    virtual QZRESULT OnTransportTime(uint32_t ulCurrentTime) = 0;

protected:
    ~IQZTransportTimeSink() = default;
};

// Keeps one transport-time sink (with a reference) and tells it every transport time.
class IQZTransportTimeManager : public IUnknown {
public:
    virtual QZRESULT AddSink(IQZTransportTimeSink* pSink) = 0;
    virtual QZRESULT RemoveSink(IQZTransportTimeSink* pSink) = 0;

protected:
    ~IQZTransportTimeManager() = default;
};

class IQZ3gppNADU : public IUnknown {
public:
    virtual QZRESULT GetNADUInfo(uint16_t unStreamNumber, uint16_t& unPlayoutDelay, uint16_t& unNSN,
                                 uint16_t& unNUN, uint16_t& unFBS) = 0;
    virtual QZRESULT SetNADUParameters(uint16_t unStreamNumber, uint32_t ulFrequency, uint32_t ulBufferSize) = 0;
    virtual QZRESULT GetNADUFrequency(uint16_t unStreamNumber, uint32_t& ulFrequency) = 0;
    virtual QZRESULT GetNADUBufferSize(uint16_t unStreamNumber, uint32_t& ulBufferSize) = 0;

protected:
    ~IQZ3gppNADU() = default;
};

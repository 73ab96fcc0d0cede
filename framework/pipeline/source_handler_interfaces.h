// The two interfaces every stage of a conversion chain speaks: the receiving end of a stage
// and the stage itself. Every event carries a status first; a failure status travels
// downstream in the form of the event it failed on.
#pragma once

#include <cstdint>

#include "framework/runtime/qz_packet.h"
#include "framework/runtime/qz_values_interfaces.h"
#include "framework/runtime/unknown.h"

inline constexpr GUID IID_IQZSourceInput = {0x5C1E7A10, 0x3B42, 0x4D6E, {0x9A, 0x51, 0x27, 0xC4, 0x0E, 0x8B, 0x61, 0x01}};
inline constexpr GUID IID_IQZSourceHandler = {0x5C1E7A11, 0x3B42, 0x4D6E, {0x9A, 0x51, 0x27, 0xC4, 0x0E, 0x8B, 0x61, 0x01}};

class IQZSourceInput : public IUnknown {
public:
    // "StreamCount" of the header gives the number of streams.
    virtual QZRESULT OnFileHeader(QZRESULT status, IQZValues* pHeader) = 0;
    virtual QZRESULT OnStreamHeader(QZRESULT status, IQZValues* pHeader) = 0;
    // No more packets for that stream.
    virtual QZRESULT OnStreamDone(QZRESULT status, uint16_t unStreamNumber) = 0;
    // A failure status means the stream failed to deliver.
    virtual QZRESULT OnPacket(QZRESULT status, IQZPacket* pPacket) = 0;
    // The presentation is over; the final status travels downstream.
    virtual QZRESULT OnTermination(QZRESULT status) = 0;

protected:
    ~IQZSourceInput() = default;
};

// One object answers both identifiers with the same pointer.
class IQZSourceHandler : public IQZSourceInput {
public:
    // Called before any event.
    virtual QZRESULT InitSourceHandler(IQZSourceInput* pSink, IQZValues* pOptions) = 0;
    // Terminates the sink with QZR_CLOSED and lets go of it.
    virtual QZRESULT Close() = 0;

protected:
    ~IQZSourceHandler() = default;
};

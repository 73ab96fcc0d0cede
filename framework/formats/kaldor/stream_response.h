// How the stream readers of a Kaldor file answer their owner (the file format, or a logical
// stream for its physical streams).
#pragma once

#include <cstdint>

#include "framework/runtime/qz_packet.h"
#include "framework/runtime/unknown.h"

inline constexpr GUID IID_CStreamResponse = {0x9C1E5B70, 0x3F1A, 0x4D2B, {0x8E, 0x61, 0x2A, 0x7D, 0x14, 0xC3, 0x55, 0x01}};

class CStreamResponse : public IUnknown {
public:
    // Once per reader, when its Init has finished.
    virtual QZRESULT StreamInitDone(uint16_t unStreamNumber, QZRESULT status) = 0;
    virtual QZRESULT StreamCloseDone(uint16_t unStreamNumber, QZRESULT status) = 0;
    // QZR_OK with a packet, or QZR_AT_END without one when the stream has no more packets.
    virtual QZRESULT StreamPacketReady(uint16_t unStreamNumber, QZRESULT status, IQZPacket* pPacket) = 0;
    virtual QZRESULT StreamSeekDone(uint16_t unStreamNumber, QZRESULT status) = 0;
    // No more packets for the stream: answered like StreamPacketReady with QZR_AT_END.
    virtual QZRESULT StreamDone(uint16_t unStreamNumber) = 0;

protected:
    ~CStreamResponse() = default;
};

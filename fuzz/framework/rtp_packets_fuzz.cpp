// RTP and RTCP parsing over arbitrary bytes; every parsed RTP packet's sequence number goes
// through the sequence bookkeeping, and a receiver report is built from it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "framework/sources/rtp_packets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QZRTCPInfo info;
    ParseRTCPPacket(data, size, info);
    QZRTPSequenceTracker tracker;
    for (size_t offset = 0; offset < size; offset += 16) {
        QZRTPHeader header;
        if (ParseRTPPacket(data + offset, size - offset, header)) {
            if (header.payloadOffset + header.payloadLength > size - offset)
                std::abort();
            tracker.Add(header.sequence);
        }
    }
    QZReceiverReportState state;
    if (BuildReceiverReport(1, 2, tracker, state, 0, 0).size() != 32)
        std::abort();
    return 0;
}

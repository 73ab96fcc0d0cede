// The available bandwidth from the packets of a bandwidth probe.
#pragma once

#include <cstdint>

// One received probe packet.
struct ABD_PROBPKT_INFO {
    uint8_t seq;
    // Bytes including the 10-byte header.
    uint32_t size;
    uint32_t timestamp;
    // Microseconds.
    uint32_t arrival;
};

// Kilobits per second over the pairs of consecutive sequence numbers; 0 when it cannot
// measure. The first two arguments play no part.
double CalculateABD(int32_t lUnused1, int32_t lUnused2, ABD_PROBPKT_INFO** ppPackets, uint32_t ulCount);

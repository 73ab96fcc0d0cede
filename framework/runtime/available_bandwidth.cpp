#include "framework/runtime/available_bandwidth.h"

double CalculateABD(int32_t, int32_t, ABD_PROBPKT_INFO** ppPackets, uint32_t ulCount)
{
    if (ulCount < 2 || !ppPackets)
        return 0;
    double seconds = 0;
    double bytes = 0;
    bool counted = false;
    for (uint32_t k = 0; k + 1 < ulCount; ++k) {
        const ABD_PROBPKT_INFO* current = ppPackets[k];
        const ABD_PROBPKT_INFO* next = ppPackets[k + 1];
        if (static_cast<int>(next->seq) - static_cast<int>(current->seq) != 1)
            continue;
        seconds += static_cast<uint32_t>(next->arrival - current->arrival) / 1000000.0;
        bytes += next->size;
        counted = true;
    }
    if (!counted || seconds == 0)
        return 0;
    return bytes / (seconds * 125);
}

// Helpers of the network shims: socket options of the socket-style family translated to
// those of the network services, and byte reversal.
#pragma once

#include <cstdint>

#include "framework/net/network_services_interfaces.h"

class CQZShimUtils {
public:
    // QZR_FAIL for an option the network services have no counterpart of.
    static QZRESULT TranslateFromQZSockOpt(uint32_t ulOption, QZ_SOCKET_OPTION& translated);
    static uint32_t SwapUINT32(uint32_t ulValue);
    static uint16_t SwapUINT16(uint16_t unValue);
    // Network byte order of a host-order value (a swap on little-endian hosts).
    static uint32_t ToNetOrder(uint32_t ulValue);
};

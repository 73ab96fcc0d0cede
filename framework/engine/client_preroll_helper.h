// The preroll a stream asks for, from its stream header.
#pragma once

#include <cstdint>

#include "framework/runtime/qz_values_interfaces.h"

class ClientPrerollHelper {
public:
    // "Preroll" (1000 when absent) plus "PostDecodeDelay" (0 when absent), in ms; 0 without
    // a header.
    static uint32_t GetPreroll(IQZValues* pHeader);
};

// Big-endian reads of the Vistrel wire formats.
#pragma once

#include <cstdint>

inline uint32_t TWReadBig32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

inline uint16_t TWReadBig16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }

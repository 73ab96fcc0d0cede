// Big-endian reads of the framework's wire and file formats. The caller has checked that the
// bytes are there.
#pragma once

#include <cstdint>

inline uint16_t QZReadBE16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

inline uint32_t QZReadBE32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// Byte-order conversion between host (little-endian) and network order.
#pragma once

#include <cstdint>

// The shifts run on a wider int, so the cast drops the bits above 16: 0x1234 gives 0x123412, cut
// to 0x3412.
inline uint16_t WToNet(uint16_t v)
{
    return static_cast<uint16_t>((v << 8) | (v >> 8));
}

inline uint16_t WToHost(uint16_t v)
{
    return WToNet(v);
}

inline uint32_t DwToNet(uint32_t v)
{
    return (v << 24) | ((v << 8) & 0x00FF0000u) | ((v >> 8) & 0x0000FF00u) | (v >> 24);
}

inline uint32_t DwToHost(uint32_t v)
{
    return DwToNet(v);
}

inline bool TestBigEndian()
{
    return false;
}

// Integer helpers of the decoder's fixed-point arithmetic.
#pragma once

#include <bit>
#include <cstdint>
#include <limits>

// High word of the signed 64-bit product.
inline int32_t ewac_MulHigh(int32_t a, int32_t b)
{
    return static_cast<int32_t>((static_cast<int64_t>(a) * b) >> 32);
}

// Leading zero bits of a 32-bit value (32 for 0).
inline int ewac_CountLeadingZeros(uint32_t x)
{
    return std::countl_zero(x);
}

// Leading zero bits after the sign of the OR of magnitudes (31 when it is 0).
inline int ewac_GuardBitsOf(uint32_t magnitudeOr)
{
    return magnitudeOr == 0 ? 31 : ewac_CountLeadingZeros(magnitudeOr) - 1;
}

inline uint32_t ewac_Magnitude(int32_t x)
{
    return x < 0 ? 0u - static_cast<uint32_t>(x) : static_cast<uint32_t>(x);
}

// x shifted left by n (0 to 31), saturated to the 32-bit range.
inline int32_t ewac_ShiftLeftSaturate(int32_t x, int n)
{
    const int64_t shifted = static_cast<int64_t>(x) * (int64_t{1} << n);
    if (shifted > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    if (shifted < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(shifted);
}

inline int32_t ewac_Saturate32(int64_t x)
{
    if (x > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    if (x < -std::numeric_limits<int32_t>::max())
        return -std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(x);
}

// The conversions of the bandwidth arithmetic: products with decimal factors are computed in
// double and truncated to 32-bit integers. The decimal factors (0.7, 0.85, 1.05, ...) are not
// exact in binary, so a product that is an integer in decimal arithmetic (0.7 x 100000) may
// come out a hair below it; a tolerance far below the 0.001 steps such products take makes
// it that integer. Values out of range saturate and NaN gives 0, so no conversion is undefined.
#pragma once

#include <cmath>
#include <cstdint>

inline constexpr double kDecimalTolerance = 1e-4;

inline uint32_t TruncToUnsigned(double value)
{
    value += kDecimalTolerance;
    if (!(value > 0.0))
        return 0;
    if (value >= 4294967295.0)
        return 0xFFFFFFFFu;
    return static_cast<uint32_t>(value);
}

inline int32_t TruncToSigned(double value)
{
    if (std::isnan(value))
        return 0;
    value += std::copysign(kDecimalTolerance, value);
    if (value >= 2147483647.0)
        return INT32_MAX;
    if (value <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

// The 32-bit value read as signed, for the comparisons the bandwidth arithmetic makes signed.
inline int32_t AsSigned(uint32_t value)
{
    return static_cast<int32_t>(value);
}

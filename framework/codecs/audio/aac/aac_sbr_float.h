// Mantissa and exponent pairs for the SBR gain arithmetic: value = m x 2^e with m normalised to
// [2^30, 2^31), or m = 0 for zero. Integer operations only.
#pragma once

#include <bit>
#include <cstdint>

struct SBRFloat {
    int64_t m;
    int e;
};

inline SBRFloat ewac_SBRFloatMake(uint64_t value, int exponent)
{
    if (value == 0)
        return {0, 0};
    const int bits = 64 - std::countl_zero(value);
    if (bits > 31)
        return {static_cast<int64_t>(value >> (bits - 31)), exponent + bits - 31};
    return {static_cast<int64_t>(value << (31 - bits)), exponent - (31 - bits)};
}

inline SBRFloat ewac_SBRFloatMul(SBRFloat a, SBRFloat b)
{
    if (a.m == 0 || b.m == 0)
        return {0, 0};
    return ewac_SBRFloatMake(static_cast<uint64_t>(a.m * b.m) >> 30, a.e + b.e + 30);
}

// a / b; b = 0 gives the largest value.
inline SBRFloat ewac_SBRFloatDiv(SBRFloat a, SBRFloat b)
{
    if (a.m == 0)
        return {0, 0};
    if (b.m == 0)
        return {int64_t{1} << 30, 200};
    return ewac_SBRFloatMake(static_cast<uint64_t>((a.m << 31) / b.m), a.e - b.e - 31);
}

inline SBRFloat ewac_SBRFloatAdd(SBRFloat a, SBRFloat b)
{
    if (a.m == 0)
        return b;
    if (b.m == 0)
        return a;
    if (a.e < b.e) {
        const SBRFloat t = a;
        a = b;
        b = t;
    }
    const int diff = a.e - b.e;
    const uint64_t sum = static_cast<uint64_t>(a.m) + (diff > 62 ? 0 : static_cast<uint64_t>(b.m) >> diff);
    return ewac_SBRFloatMake(sum, a.e);
}

inline bool ewac_SBRFloatLess(SBRFloat a, SBRFloat b)
{
    if (a.m == 0 || b.m == 0)
        return a.m < b.m;
    return a.e != b.e ? a.e < b.e : a.m < b.m;
}

// Square root: the integer root of the mantissa widened to 62 bits, by bisection.
inline SBRFloat ewac_SBRFloatSqrt(SBRFloat a)
{
    if (a.m == 0)
        return {0, 0};
    uint64_t m = static_cast<uint64_t>(a.m);
    int e = a.e;
    if (e & 1) {
        m <<= 1;
        e--;
    }
    const uint64_t wide = m << 30;
    uint64_t lo = 0;
    uint64_t hi = uint64_t{1} << 31;
    while (lo < hi) {
        const uint64_t mid = (lo + hi + 1) >> 1;
        if (mid * mid <= wide)
            lo = mid;
        else
            hi = mid - 1;
    }
    return ewac_SBRFloatMake(lo, (e - 30) / 2);
}

// The value with fracBits fraction bits, saturated to 62 bits.
inline int64_t ewac_SBRFloatToFixed64(SBRFloat a, int fracBits)
{
    if (a.m == 0)
        return 0;
    const int shift = a.e + fracBits;
    if (shift > 31)
        return int64_t{1} << 62;
    if (shift >= 0)
        return a.m << shift;
    if (shift <= -63)
        return 0;
    return (a.m + (int64_t{1} << (-shift - 1))) >> -shift;
}

// The value with fracBits fraction bits, saturated to 32 bits.
inline int32_t ewac_SBRFloatToFixed(SBRFloat a, int fracBits)
{
    if (a.m == 0)
        return 0;
    const int shift = a.e + fracBits;
    if (shift >= 0)
        return shift > 0 ? 0x7FFFFFFF : static_cast<int32_t>(a.m > 0x7FFFFFFF ? 0x7FFFFFFF : a.m);
    if (shift <= -63)
        return 0;
    return static_cast<int32_t>((a.m + (int64_t{1} << (-shift - 1))) >> -shift);
}

/*
 * Turns decimal text and fractional values into 32-bit numbers by working in a wider type and then
 * clamping or refusing. The two pointer readers work inside longer text and report where they
 * stopped, the signed one handing its digits to the unsigned one; the whole-text check refuses
 * stray characters and values that are too large. The pointer readers get no length, so their text
 * must end in a terminator or another non-digit, or be bounded by the digit limit.
 */
#include "framework/sources/sdp_numbers.h"

#include <cmath>
#include <limits>

namespace {

constexpr uint64_t kSdpNumberMax = std::numeric_limits<uint32_t>::max();

bool IsSdpDigit(char c) { return c >= '0' && c <= '9'; }

} // namespace

bool SDPReadUnsigned(const char* p, uint32_t& ulValue, const char** ppEnd, uint32_t ulMaxDigits)
{
    uint64_t value = 0;
    uint32_t ulDigits = 0;
    while (ulDigits < ulMaxDigits && IsSdpDigit(p[ulDigits])) {
        value = value * 10 + static_cast<uint64_t>(p[ulDigits] - '0');
        // Past the limit the value is pinned at 4294967296, so the next digit gives at most
        // 42949672969 and 64 bits cannot overflow however many digits follow.
        if (value > kSdpNumberMax)
            value = kSdpNumberMax + 1;
        ++ulDigits;
    }
    ulValue = static_cast<uint32_t>(value > kSdpNumberMax ? kSdpNumberMax : value);
    if (ppEnd)
        *ppEnd = p + ulDigits;
    return ulDigits > 0;
}

bool SDPReadSigned(const char* p, int32_t& lValue, const char** ppEnd, uint32_t ulMaxDigits)
{
    const bool bNegative = *p == '-';
    const char* pDigits = (*p == '-' || *p == '+') ? p + 1 : p;
    uint32_t ulMagnitude = 0;
    const bool bRead = SDPReadUnsigned(pDigits, ulMagnitude, ppEnd, ulMaxDigits);
    // The unsigned reader leaves the end after a lone sign. A failed read must consume nothing, so
    // for "-x" the end goes back to the "-".
    if (!bRead && ppEnd)
        *ppEnd = p;
    // Negated in 64 bits because a magnitude of up to 4294967295 does not fit int32_t; -2147483648
    // still comes through exactly.
    const int64_t value = bNegative ? -static_cast<int64_t>(ulMagnitude) : static_cast<int64_t>(ulMagnitude);
    if (value > std::numeric_limits<int32_t>::max())
        lValue = std::numeric_limits<int32_t>::max();
    else if (value < std::numeric_limits<int32_t>::min())
        lValue = std::numeric_limits<int32_t>::min();
    else
        lValue = static_cast<int32_t>(value);
    return bRead;
}

bool SDPWholeUnsigned(const std::string& text, uint32_t& ulValue)
{
    uint64_t value = 0;
    if (text.empty())
        return false;
    for (char c : text) {
        if (!IsSdpDigit(c))
            return false;
        value = value * 10 + static_cast<uint64_t>(c - '0');
        if (value > kSdpNumberMax)
            return false;
    }
    ulValue = static_cast<uint32_t>(value);
    return true;
}

uint32_t SDPRoundToUnsigned(double value)
{
    // NaN fails every ordered comparison, so it needs its own test before the cast.
    if (std::isnan(value) || value <= 0.0)
        return 0;
    const double rounded = value + 0.5;
    if (rounded >= static_cast<double>(kSdpNumberMax))
        return static_cast<uint32_t>(kSdpNumberMax);
    return static_cast<uint32_t>(rounded);
}

uint32_t SDPSaturatingMultiply(uint32_t a, uint32_t b)
{
    const uint64_t product = static_cast<uint64_t>(a) * b;
    return static_cast<uint32_t>(product > kSdpNumberMax ? kSdpNumberMax : product);
}

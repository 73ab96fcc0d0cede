/*
 * Reads a counted list of big-endian words, bounded by the buffer's size.
 */
#include "framework/runtime/rule_flags.h"

#include <algorithm>

#include "framework/runtime/big_endian.h"

bool QZReadRuleFlags(const uint8_t* pData, uint32_t ulSize, std::vector<uint16_t>& flags)
{
    flags.clear();
    if (!pData || ulSize < 2)
        return false;
    // For {0, 5, 0, 2, 0} the count says 5, but (5 - 2) / 2 leaves one whole entry.
    const uint32_t ulCount = std::min<uint32_t>(QZReadBE16(pData), (ulSize - 2) / 2);
    flags.reserve(ulCount);
    for (uint32_t i = 0; i < ulCount; ++i)
        flags.push_back(QZReadBE16(pData + 2 + 2 * i));
    return true;
}

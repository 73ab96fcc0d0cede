// The rule flags of a stream header's "KDFF 1.0 Flags" buffer: a big-endian 16-bit entry count,
// then one big-endian 16-bit flag word per rule.
#pragma once

#include <cstdint>
#include <vector>

// Reads the flag words into flags, taking only the entries the buffer holds when the count
// claims more. False, with flags empty, for a buffer too short for the count.
bool QZReadRuleFlags(const uint8_t* pData, uint32_t ulSize, std::vector<uint16_t>& flags);

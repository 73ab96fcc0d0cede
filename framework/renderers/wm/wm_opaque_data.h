// The Windows Media opaque data of an ASF stream header ("OpaqueData", all numbers big-endian):
// the sub-stream count, the rule map (rule number to sub-stream) and each sub-stream's
// type-specific data; and the rule flag map of "ASFFlags" (a flag word per rule, 2 for the
// key-frame rules, which are the switch points).
#pragma once

#include <cstdint>
#include <vector>

#include "framework/runtime/qz_buffer_interfaces.h"
#include "framework/runtime/qz_values_interfaces.h"
#include "framework/runtime/unknown.h"

inline constexpr uint16_t kWMRuleFlagSwitchPoint = 2;

struct QZWMOpaqueDataInfo {
    uint32_t subStreamCount = 0;
    std::vector<uint16_t> ruleMap;
    // One buffer per sub-stream, one reference each.
    IQZBuffer** buffers = nullptr;
};

// Fills the zeroed info from the buffer; on failure the info is left untouched. QZR_FAIL for
// a null argument or a buffer too short for what it declares.
QZRESULT ParseWMOpaqueData(IUnknown* pContext, IQZBuffer* pBuffer, QZWMOpaqueDataInfo* pInfo);
void ClearWMOpaqueDataInfo(QZWMOpaqueDataInfo* pInfo);

// The flag words of the header's "ASFFlags"; QZR_FAIL for a missing, empty or short buffer.
QZRESULT BuildRuleToFlagMap(IQZValues* pHeader, std::vector<uint16_t>& flags);

// The sub-stream of a rule: the map's entry when the rule is inside the map and the entry
// names a sub-stream, else the fallback (a rule map from the file never selects a decoder
// that does not exist).
inline uint32_t SubStreamForRule(const std::vector<uint16_t>& ruleMap, uint32_t ulRule, uint32_t ulSubStreams,
                                 uint32_t ulFallback)
{
    if (ulRule >= ruleMap.size() || ruleMap[ulRule] >= ulSubStreams)
        return ulFallback;
    return ruleMap[ulRule];
}

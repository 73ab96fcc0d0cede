// CTWXHeader: the Vistrel parts of a video stream header. It reads the per-rule flag table
// "KDFF 1.0 Flags", the codec's opaque data (one coded-format record or a multi-rate "MLTI"
// bundle of several) and the rule book "ASMRuleBook", chooses the coded-format record the
// decoder is opened with, and tells which rules are key-frame rules and which belong to
// sub-streams meant only for old players.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/runtime/qz_buffer_interfaces.h"
#include "framework/runtime/qz_result.h"
#include "framework/runtime/qz_values_interfaces.h"
#include "framework/runtime/unknown.h"


// Rule flag of a key-frame rule.
inline constexpr uint16_t kTWRuleKeyFrame = 0x0002;

class CTWXHeader {
public:
    explicit CTWXHeader(IUnknown* context);
    ~CTWXHeader();
    CTWXHeader(const CTWXHeader&) = delete;
    CTWXHeader& operator=(const CTWXHeader&) = delete;

    QZRESULT OnHeader(IQZValues* header);
    uint32_t GetUnpackedHeaderSize() const { return chosenHeaderSize; }
    // Converts the chosen record to host order into destination, which holds at least the
    // size rounded up to a multiple of 4.
    QZRESULT GetUnpackedHeader(uint8_t* destination) const;
    uint16_t GetFlags(uint32_t ruleNumber) const;
    QZRESULT CheckASMRule(uint32_t ruleNumber) const;

    bool IsMultiRate() const { return multiRate; }
    uint16_t SubHeaderCount() const { return subHeaderCount; }
    uint32_t CodecTag() const { return codecTag; }
    bool IsOldPlayerSubHeader(uint32_t index) const
    {
        return index < oldPlayerSubHeaders.size() && oldPlayerSubHeaders[index];
    }

    static QZRESULT UnpackHeader(const uint8_t* source, uint32_t size, uint8_t* destination);
    // Marks (flags[i] = 1) each rule i below flags.size() whose text holds "$OldQJMPlayer"
    // outside double quotes, without regard to case.
    static void ParseRuleBookForOldQJMPlayer(const char* ruleBook, std::vector<uint8_t>& flags);

private:
    QZRESULT WalkOpaqueData(IQZValues* header);

    uint32_t codecTag = 0;
    std::vector<uint16_t> ruleFlags;
    bool multiRate = false;
    uint16_t subHeaderCount = 0;
    uint16_t ruleCount = 0;
    std::vector<uint16_t> ruleSubHeaders;
    std::vector<uint8_t> oldPlayerSubHeaders;
    IQZBuffer* opaqueData = nullptr;
    IUnknown* context = nullptr;
    const uint8_t* chosenHeader = nullptr;
    uint32_t chosenHeaderSize = 0;
};

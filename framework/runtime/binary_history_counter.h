// A history of the last 32 yes/no outcomes (bit 0 the latest) with a bit-count table.
#pragma once

#include <cstdint>

#include "framework/runtime/unknown.h"

class CQZBinaryHistoryCounter : public CQZBaseCountingObject {
public:
    CQZBinaryHistoryCounter();

    void Reset() { m_ulHistory = 0; }
    // Shifts the history one place up and puts the outcome into bit 0.
    void AddEvent(bool bOutcome) { m_ulHistory = (m_ulHistory << 1) | (bOutcome ? 1u : 0u); }
    // The ones among the last 32 outcomes.
    uint32_t CountOnes() const;

    uint32_t m_ulHistory = 0;
    uint8_t m_bitCounts[256];
};

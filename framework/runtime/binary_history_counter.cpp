#include "framework/runtime/binary_history_counter.h"

CQZBinaryHistoryCounter::CQZBinaryHistoryCounter()
{
    for (int value = 0; value < 256; ++value) {
        uint8_t bits = 0;
        for (int v = value; v; v >>= 1)
            bits += static_cast<uint8_t>(v & 1);
        m_bitCounts[value] = bits;
    }
}

uint32_t CQZBinaryHistoryCounter::CountOnes() const
{
    return m_bitCounts[m_ulHistory & 0xFF] + m_bitCounts[(m_ulHistory >> 8) & 0xFF] +
           m_bitCounts[(m_ulHistory >> 16) & 0xFF] + m_bitCounts[m_ulHistory >> 24];
}

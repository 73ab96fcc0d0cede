/*
 * Turns a packet's media time into a wait by scaling its distance from a base packet by the pace
 * and comparing that with the ticks passed since.
 */
#include "framework/pipeline/ff_driver_pacing.h"

namespace {

constexpr int32_t kPaceJump = 16777216;

}  // namespace

uint32_t CFFDriverPacer::Delay(uint32_t ulPacketTime, uint32_t ulNow)
{
    if (m_ulPace == 0)
        return 0;
    if (m_ulBaseTime == kNoBase) {
        m_ulBaseTime = ulPacketTime;
        m_ulBaseTicks = ulNow;
        return 0;
    }
    uint32_t ulDt = ulPacketTime - m_ulBaseTime;
    // The remainder is below the pace, so its product with 100 fits 32 bits. At pace 200, 1000 ms
    // give 5 * 100 + 0 = 500 ticks.
    uint32_t ulTarget = m_ulBaseTicks + (ulDt / m_ulPace) * 100 + ((ulDt % m_ulPace) * 100) / m_ulPace;
    auto nLate = static_cast<int32_t>(ulTarget - ulNow);
    if (nLate <= -kPaceJump || nLate >= kPaceJump) {
        m_ulBaseTime = ulPacketTime;
        m_ulBaseTicks = ulNow;
        return 0;
    }
    if (nLate < 1)
        return 0;
    return static_cast<uint32_t>(static_cast<uint64_t>(nLate) * 100 / m_ulPace);
}

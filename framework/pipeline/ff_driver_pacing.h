// Delivery pacing of the file-format driver: how long to wait before asking for the next
// packet so that media time runs at a given percentage of wall-clock speed.
#pragma once

#include <cstdint>

class CFFDriverPacer {
public:
    // Percent of wall-clock speed; 0 (or 42949673 and above) is no pacing.
    void SetPace(uint32_t ulPace) { m_ulPace = ulPace >= 42949673 ? 0 : ulPace; }
    uint32_t GetPace() const { return m_ulPace; }
    // Forgets the base: the next packet starts the clock again.
    void Reset() { m_ulBaseTime = kNoBase; }
    // The wait in ms after a packet of the time given left at the tick count given. A packet
    // late or early by 2^24 ms or more (a jump in the media) starts a new base.
    uint32_t Delay(uint32_t ulPacketTime, uint32_t ulNow);

private:
    static constexpr uint32_t kNoBase = 0xFFFFFFFF;

    uint32_t m_ulPace = 0;
    uint32_t m_ulBaseTime = kNoBase;
    uint32_t m_ulBaseTicks = 0;
};

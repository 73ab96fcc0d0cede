// Exact conversion of 32-bit timestamps between two clock rates (milliseconds and an RTP
// clock, or two sample rates), counting forward across the 32-bit wrap.
#pragma once

#include <cstdint>

class CQZTimestampConverterFXP {
public:
    // 0: both rates given; any other value: milliseconds on the first coordinate.
    enum ConversionType : uint32_t { CT_EXPLICIT = 0, CT_MILLISECONDS = 1 };
    enum Coordinate { FIRST = 0, SECOND = 1 };

    struct TimeCoordinate {
        int32_t m_lPeriods = 0;
        // Ticks.
        int32_t m_lRemainder = 0;
        uint32_t m_ulLastTime = 0;
        uint32_t m_ulAnchor = 0;
        // Ticks per second.
        uint32_t m_ulScale = 1;
        uint32_t m_ulHalfScale = 0;
    };

    void ReInit(uint32_t ulType, uint32_t ulRateA, uint32_t ulRateB);
    void setQZAnchor(uint32_t ulFirstTime);
    void setRTPAnchor(uint32_t ulSecondTime);
    void setAnchor(uint32_t ulFirstTime, uint32_t ulSecondTime);
    uint32_t timeConvert(uint32_t ulTime, Coordinate from, Coordinate to);

    const TimeCoordinate& Get(Coordinate which) const { return m_coordinates[which]; }

private:
    static void Anchor(TimeCoordinate& coordinate, uint32_t ulTime);
    static uint32_t Project(uint32_t ulTime, const TimeCoordinate& from, const TimeCoordinate& to);

    TimeCoordinate m_coordinates[2];
};

/*
 * Converts a time on one clock to the other by accumulating the ticks since the last call on the
 * source coordinate as whole periods plus an exact remainder, so rounding errors do not add up.
 * ReInit sets the rates and clears all state, an anchor call then ties one pair of times together,
 * and timeConvert counts on from there.
 */
#include "framework/runtime/timestamp_converter_fxp.h"

void CQZTimestampConverterFXP::ReInit(uint32_t ulType, uint32_t ulRateA, uint32_t ulRateB)
{
    uint32_t first = ulType != CT_EXPLICIT ? 1000 : ulRateA;
    uint32_t second = ulType != CT_EXPLICIT ? ulRateA : ulRateB;
    m_coordinates[FIRST] = TimeCoordinate{0, 0, 0, 0, first, first / 2};
    m_coordinates[SECOND] = TimeCoordinate{0, 0, 0, 0, second, second / 2};
}

void CQZTimestampConverterFXP::Anchor(TimeCoordinate& coordinate, uint32_t ulTime)
{
    coordinate.m_ulLastTime = ulTime;
    coordinate.m_ulAnchor = ulTime;
    coordinate.m_lPeriods = 0;
    coordinate.m_lRemainder = 0;
}

// Rounds to nearest after splitting off whole periods: 90045 ticks at 90000 give 1000 + (45 * 1000
// + 45000) / 90000 = 1001 at scale 1000.
uint32_t CQZTimestampConverterFXP::Project(uint32_t ulTime, const TimeCoordinate& from, const TimeCoordinate& to)
{
    return (ulTime / from.m_ulScale) * to.m_ulScale +
           ((ulTime % from.m_ulScale) * to.m_ulScale + from.m_ulHalfScale) / from.m_ulScale;
}

void CQZTimestampConverterFXP::setAnchor(uint32_t ulFirstTime, uint32_t ulSecondTime)
{
    Anchor(m_coordinates[FIRST], ulFirstTime);
    Anchor(m_coordinates[SECOND], ulSecondTime);
}

void CQZTimestampConverterFXP::setQZAnchor(uint32_t ulFirstTime)
{
    setAnchor(ulFirstTime, Project(ulFirstTime, m_coordinates[FIRST], m_coordinates[SECOND]));
}

void CQZTimestampConverterFXP::setRTPAnchor(uint32_t ulSecondTime)
{
    setAnchor(Project(ulSecondTime, m_coordinates[SECOND], m_coordinates[FIRST]), ulSecondTime);
}

uint32_t CQZTimestampConverterFXP::timeConvert(uint32_t ulTime, Coordinate from, Coordinate to)
{
    TimeCoordinate& source = m_coordinates[from];
    const TimeCoordinate& target = m_coordinates[to];
    uint32_t delta = ulTime - source.m_ulLastTime;
    source.m_ulLastTime = ulTime;
    int64_t scale = source.m_ulScale;
    int32_t x = static_cast<int32_t>(static_cast<uint32_t>(source.m_lRemainder) + delta);
    // Taking one scale off first keeps the remainder above zero even when time steps back, so
    // adding half a scale below rounds to nearest. At scale 44100, x = 110250 gives q = 1 and
    // remainder 66150.
    int32_t q = static_cast<int32_t>((static_cast<int64_t>(x) - scale) / scale);
    source.m_lRemainder = static_cast<int32_t>(x - static_cast<int64_t>(q) * scale);
    source.m_lPeriods += q;
    int64_t fraction = (static_cast<int64_t>(source.m_lRemainder) * target.m_ulScale + source.m_ulHalfScale) / scale;
    return target.m_ulAnchor + static_cast<uint32_t>(source.m_lPeriods) * target.m_ulScale +
           static_cast<uint32_t>(fraction);
}

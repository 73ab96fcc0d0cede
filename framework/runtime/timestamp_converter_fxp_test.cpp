/*
 * Checks the converter's results together with the state it keeps per coordinate, for explicit
 * rates, a wrapping input and anchors given on either side.
 */
#include "framework/runtime/timestamp_converter_fxp.h"

#include <gtest/gtest.h>

namespace {

using Converter = CQZTimestampConverterFXP;

TEST(TimestampConverterTest, ConvertsExactlyBetweenSampleRates)
{
    Converter converter;
    converter.ReInit(Converter::CT_EXPLICIT, 44100, 1000);
    converter.setAnchor(0, 0);
    EXPECT_EQ(converter.timeConvert(66150, Converter::FIRST, Converter::SECOND), 1500u);
    EXPECT_EQ(converter.timeConvert(110250, Converter::FIRST, Converter::SECOND), 2500u);
    // One period, not two: the remainder holds on to 66150 of the 110250 ticks, which is more than
    // a full second.
    EXPECT_EQ(converter.Get(Converter::FIRST).m_lPeriods, 1);
    EXPECT_EQ(converter.Get(Converter::SECOND).m_ulLastTime, 0u);
}

TEST(TimestampConverterTest, CountsForwardAcrossTheWrap)
{
    Converter converter;
    converter.ReInit(Converter::CT_EXPLICIT, 1000, 90000);
    converter.setAnchor(4294967000u, 0);
    // The unsigned difference across the wrap is 296 + 200 = 496 ticks, and 496 * 90 = 44640.
    EXPECT_EQ(converter.timeConvert(200, Converter::FIRST, Converter::SECOND), 44640u);
}

TEST(TimestampConverterTest, MillisecondTypeAndAnchorsOnEitherSide)
{
    Converter converter;
    converter.ReInit(Converter::CT_MILLISECONDS, 90000, 0);
    EXPECT_EQ(converter.Get(Converter::FIRST).m_ulScale, 1000u);
    EXPECT_EQ(converter.Get(Converter::SECOND).m_ulScale, 90000u);
    converter.setQZAnchor(1500);
    EXPECT_EQ(converter.Get(Converter::SECOND).m_ulAnchor, 135000u);
    EXPECT_EQ(converter.timeConvert(2500, Converter::FIRST, Converter::SECOND), 225000u);
    converter.setRTPAnchor(90045);
    EXPECT_EQ(converter.Get(Converter::FIRST).m_ulAnchor, 1001u);
    EXPECT_EQ(converter.timeConvert(90045 + 45000, Converter::SECOND, Converter::FIRST), 1501u);
    // Time steps back here. 44 ticks are just under half a millisecond and round down; the 45
    // ticks below are exactly half and round up.
    EXPECT_EQ(converter.timeConvert(90045 + 44, Converter::SECOND, Converter::FIRST), 1001u);
    EXPECT_EQ(converter.timeConvert(90045 + 45, Converter::SECOND, Converter::FIRST), 1002u);
}

} // namespace

/*
 * Checks the payload lookups against answers written out as numbers: both ends of the static
 * table, empty rows, types past the end, codec bytes with their lengths, and MIME types in other
 * letter cases. The tests share no state, since the functions only read constant tables.
 */
#include "framework/sources/sdp_payload_tables.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(SdpPayloadTablesTest, StaticTypes)
{
    struct Case {
        uint32_t type;
        uint32_t samples;
        const char* encoding;
        const char* mime;
    } cases[] = {
        {0, 8000, "PCMU", "audio/PCMU"},
        {10, 44100, "L16", "audio/L16"},
        {11, 44100, "L16", "audio/L16"},
        {16, 11025, "DVI4", nullptr},
        {17, 22050, "DVI4", nullptr},
        {26, 90000, "JPEG", "video/x-qj-jpeg-plugin"},
        {34, 90000, "H263", "video/H263"},
        {13, 0, nullptr, nullptr},
        {19, 0, nullptr, nullptr},
        {35, 0, nullptr, nullptr},
        {96, 0, nullptr, nullptr},
    };
    // Types 13 and 19 are empty rows inside the table, while 35 and 96 lie past its end; both
    // kinds must give the same 0 and nulls.
    for (const Case& c : cases) {
        EXPECT_EQ(SDPMapPayloadToSamplesPerSecond(c.type), c.samples) << c.type;
        const char* pszEncoding = SDPMapPayloadToEncodingName(c.type);
        EXPECT_EQ(pszEncoding ? std::string(pszEncoding) : "<none>", c.encoding ? c.encoding : "<none>") << c.type;
        const char* pszMime = SDPMapPayloadToMimeType(c.type);
        EXPECT_EQ(pszMime ? std::string(pszMime) : "<none>", c.mime ? c.mime : "<none>") << c.type;
    }
    EXPECT_TRUE(SDPIsStaticPayload(34));
    EXPECT_FALSE(SDPIsStaticPayload(35));
    EXPECT_EQ(SDPMapPayloadToRTPFactor(10), 441u);
    EXPECT_EQ(SDPMapPayloadToKDAFactor(10), 10u);
    EXPECT_EQ(SDPMapPayloadToBitrate(10), 1411200u);
    EXPECT_EQ(SDPMapPayloadToChannels(10), 2);
    EXPECT_FALSE(SDPIsTimestampDeliverable(0));
    EXPECT_TRUE(SDPIsTimestampDeliverable(34));
    EXPECT_FALSE(SDPIsTimestampDeliverable(13));
    EXPECT_EQ(SDPMapPayloadToRTPFactor(200), 0u);
}

TEST(SdpPayloadTablesTest, HeaderData)
{
    // Starts at a value that no header has, so the 22 below can only come from the call.
    uint32_t ulLength = 7;
    const uint8_t* pData = SDPMapPayloadToHeaderData(3, ulLength);
    ASSERT_NE(pData, nullptr);
    EXPECT_EQ(ulLength, 22u);
    EXPECT_EQ(pData[0], 0x31);
    EXPECT_EQ(pData[1], 0x00);
    EXPECT_EQ(pData[21], 0x26);
    EXPECT_EQ(SDPMapPayloadToHeaderData(0, ulLength)[0], 0x01);
    EXPECT_EQ(ulLength, 20u);
    EXPECT_EQ(SDPMapPayloadToHeaderData(11, ulLength)[7], 0x01);
    EXPECT_EQ(ulLength, 16u);
    // Type 9 has a table row but no set-up bytes; the call must also clear the 16 left by the one
    // before.
    EXPECT_EQ(SDPMapPayloadToHeaderData(9, ulLength), nullptr);
    EXPECT_EQ(ulLength, 0u);
}

TEST(SdpPayloadTablesTest, DynamicMimeTypesIgnoreCase)
{
    EXPECT_EQ(SDPMapMimeTypeToSampleRate("audio/amr"), 8000u);
    // This 0 is the AMR row's own channel count, unlike the 0 for null below, which means no row
    // was found.
    EXPECT_EQ(SDPMapMimeTypeToChannels("audio/amr"), 0);
    EXPECT_EQ(SDPMapMimeTypeToSampleRate("AUDIO/G.722.1"), 16000u);
    EXPECT_EQ(SDPMapMimeTypeToChannels("audio/evrc"), 1);
    EXPECT_EQ(SDPMapMimeTypeToSampleRate("video/raw"), 90000u);
    EXPECT_EQ(SDPMapMimeTypeToSampleRate("audio/opus"), 0u);
    EXPECT_EQ(SDPMapMimeTypeToChannels(nullptr), 0);
}

} // namespace

/*
 * Feeds short literal texts to SDPParseChunk in five chunk contexts and checks the result codes
 * and the properties left in the header. The fixture holds one factory and one header pointer,
 * which goes to the parser by reference, so the first successful call of a test makes the header
 * and later calls write into the same one. Values from an earlier call therefore stay visible
 * until the header is released. A failing call nulls the pointer only if that call made the
 * header.
 */
#include "framework/sources/sdp_chunk_parser.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

#include "framework/runtime/mini_ccf.h"
#include "framework/sources/sdp_test_helpers.h"

namespace {

class SdpChunkParserTest : public ::testing::Test {
protected:
    // The fixture's own reference to the factory; the destructor gives it back after the header,
    // which was made through that factory.
    SdpChunkParserTest() { m_pFactory->AddRef(); }
    ~SdpChunkParserTest() override
    {
        QZReleaseAndNull(m_pHeader);
        m_pFactory->Release();
    }

    QZRESULT Chunk(const std::string& text, uint32_t ulContext, bool bCollect = false)
    {
        return SDPParseChunk(text.data(), static_cast<uint32_t>(text.size()), m_pHeader, m_pFactory, ulContext,
                             bCollect);
    }

    CQZMiniCCF* m_pFactory = new CQZMiniCCF;
    IQZValues* m_pHeader = nullptr;
};

TEST_F(SdpChunkParserTest, FormatParametersWithCollecting)
{
    // The fmtp line is consumed by the format table, while "a=control:" is not in that table and
    // is collected with its line end kept.
    ASSERT_EQ(Chunk("a=fmtp:96 config=1210;streamtype=5\r\na=control:x\r\n", kSDPChunkFormat, true), QZR_OK);
    EXPECT_EQ(SdpTestNumber(m_pHeader, "FMTPconfig"), 1210u);
    EXPECT_EQ(SdpTestNumber(m_pHeader, "FMTPstreamtype"), 5u);
    EXPECT_EQ(SdpTestString(m_pHeader, "SDPData"), "a=control:x\r\n");
}

TEST_F(SdpChunkParserTest, FormatValuesWithALeadingZeroKeepTheirText)
{
    // A leading zero with more digits behind it keeps the value as text, so "0120" loses nothing,
    // while a lone "0" is a number.
    ASSERT_EQ(Chunk("a=fmtp:97 config=0120; mode=AAC-hbr;sizelength=13;zero=0;\r\n", kSDPChunkFormat), QZR_OK);
    EXPECT_EQ(SdpTestString(m_pHeader, "FMTPconfig"), "0120");
    EXPECT_EQ(SdpTestNumber(m_pHeader, "FMTPconfig"), std::nullopt);
    EXPECT_EQ(SdpTestString(m_pHeader, "FMTPmode"), "AAC-hbr");
    EXPECT_EQ(SdpTestNumber(m_pHeader, "FMTPsizelength"), 13u);
    EXPECT_EQ(SdpTestNumber(m_pHeader, "FMTPzero"), 0u);
}

TEST_F(SdpChunkParserTest, ClipRectangleAndBufferDelay)
{
    // The four numbers are top, left, bottom and right, so 120 is the bottom and 160 the right.
    // The delay is given in seconds and stored in milliseconds: 2.5 gives 2500.
    ASSERT_EQ(Chunk("a=cliprect:0,0,120,160\na=x-bufferdelay:2.5\n", kSDPChunkFormat), QZR_OK);
    EXPECT_EQ(SdpTestNumber(m_pHeader, "ClipFrameLeft"), 0u);
    EXPECT_EQ(SdpTestNumber(m_pHeader, "ClipFrameRight"), 160u);
    EXPECT_EQ(SdpTestNumber(m_pHeader, "ClipFrameTop"), 0u);
    EXPECT_EQ(SdpTestNumber(m_pHeader, "ClipFrameBottom"), 120u);
    EXPECT_EQ(SdpTestNumber(m_pHeader, "Preroll"), 2500u);
    // Reversed pairs are swapped.
    ASSERT_EQ(Chunk("a=cliprect:120,160,0,0\n", kSDPChunkFormat), QZR_OK);
    EXPECT_EQ(SdpTestNumber(m_pHeader, "ClipFrameRight"), 160u);
    EXPECT_EQ(SdpTestNumber(m_pHeader, "ClipFrameBottom"), 120u);
}

TEST_F(SdpChunkParserTest, MediaAndRTPMap)
{
    // Payload type 96 gets its MIME type from the rtpmap line, as "audio" plus the encoding name.
    // "b=AS:64" is multiplied by 1000.
    ASSERT_EQ(Chunk("m=audio 0 RTP/AVP 96\r\na=rtpmap:96 MP4A-LATM/44100/2\r\nb=AS:64\r\na=X-predecbufsize:4096\r\n",
                    kSDPChunkMedia),
              QZR_OK);
    EXPECT_EQ(SdpTestString(m_pHeader, "MimeType"), "audio/MP4A-LATM");
    EXPECT_EQ(SdpTestNumber(m_pHeader, "RTPPayloadType"), 96u);
    EXPECT_EQ(SdpTestNumber(m_pHeader, "SamplesPerSecond"), 44100u);
    EXPECT_EQ(SdpTestNumber(m_pHeader, "Channels"), 2u);
    EXPECT_EQ(SdpTestNumber(m_pHeader, "AvgBitRate"), 64000u);
    EXPECT_EQ(SdpTestNumber(m_pHeader, "X-PreDecBufSize"), 4096u);

    // A static type's MIME type is complete after the "m=" line; its rtpmap adds nothing to it.
    QZReleaseAndNull(m_pHeader);
    ASSERT_EQ(Chunk("m=audio 0 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\n", kSDPChunkMedia), QZR_OK);
    EXPECT_EQ(SdpTestString(m_pHeader, "MimeType"), "audio/PCMU");
    EXPECT_EQ(SdpTestNumber(m_pHeader, "SamplesPerSecond"), 8000u);
    EXPECT_EQ(SdpTestNumber(m_pHeader, "Channels"), 1u);
}

TEST_F(SdpChunkParserTest, SessionAlternateAndBandwidthContexts)
{
    // "b=RR:" is stored as it stands, without the factor of 1000 that "b=AS:" has.
    ASSERT_EQ(Chunk("s=Talk\r\nb=RR:800\r\nv=0\r\n", kSDPChunkSession, true), QZR_OK);
    EXPECT_EQ(SdpTestString(m_pHeader, "Title"), "Talk");
    EXPECT_EQ(SdpTestNumber(m_pHeader, "RtcpRRRate"), 800u);
    EXPECT_EQ(SdpTestString(m_pHeader, "SDPData"), "v=0\r\n");
    ASSERT_EQ(Chunk("a=x-alternate:group=3\na=x-alternate:datarate=56000\n", kSDPChunkAlternate), QZR_OK);
    EXPECT_EQ(SdpTestNumber(m_pHeader, "AlternateGroupID"), 3u);
    EXPECT_EQ(SdpTestNumber(m_pHeader, "AlternateGroupBitrate"), 56000u);
    ASSERT_EQ(Chunk("b=RS:12\n", kSDPChunkBandwidth), QZR_OK);
    EXPECT_EQ(SdpTestNumber(m_pHeader, "RtcpRSRate"), 12u);
}

TEST_F(SdpChunkParserTest, FailuresAndArguments)
{
    EXPECT_EQ(Chunk("b=AS:1\n", 7), QZR_INVALID_PARAMETER);
    // With no header passed in, an empty text fails and makes none; the end of this test shows it
    // succeeding on an existing header.
    EXPECT_EQ(Chunk("", kSDPChunkFormat), QZR_FAIL);
    EXPECT_EQ(m_pHeader, nullptr);
    struct Case {
        const char* text;
        uint32_t context;
    } failures[] = {
        {"a=cliprect:0,0,120\n", kSDPChunkFormat},
        {"a=fmtp:96 config\n", kSDPChunkFormat},
        {"a=fmtp:96 config=\n", kSDPChunkFormat},
        {"s=no line end", kSDPChunkSession},
        {"m= 0 RTP/AVP 96\n", kSDPChunkMedia},
        {"m=audio 0 RTP/AVP 13\n", kSDPChunkMedia},
        {"b=AS:x\n", kSDPChunkBandwidth},
    };
    // Each case starts with a null header, because the check in the loop has just confirmed it for
    // the case before.
    for (const Case& c : failures) {
        EXPECT_TRUE(QZ_FAILED(Chunk(c.text, c.context))) << c.text;
        EXPECT_EQ(m_pHeader, nullptr) << "a header made by the call is released: " << c.text;
    }
    // A caller's header stays with the caller; an existing "Preroll" refuses a buffer delay.
    ASSERT_EQ(Chunk("a=x-bufferdelay:1\n", kSDPChunkFormat), QZR_OK);
    EXPECT_EQ(Chunk("a=x-bufferdelay:2\n", kSDPChunkFormat), QZR_FAIL);
    ASSERT_NE(m_pHeader, nullptr);
    EXPECT_EQ(SdpTestNumber(m_pHeader, "Preroll"), 1000u);
    EXPECT_EQ(Chunk("", kSDPChunkFormat), QZR_OK);
}

} // namespace

/*
 * Runs whole SDP texts through the parser and checks the property sets that come out, the lines
 * that stay behind as text and the result that ends a rejected parse. A test hands its text to
 * ParseSdp, which builds a fresh parser, parses once and moves the returned references into
 * m_headers; File and Stream then index that vector. The next ParseSdp call or the destructor
 * releases those references, so a header pointer taken earlier must not be used after another
 * parse. Tests that walk nested property objects balance their references by hand.
 */
#include "framework/sources/sdp_media_desc_parser.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "framework/runtime/mini_ccf.h"
#include "framework/runtime/qz_guids.h"
#include "framework/runtime/qz_list.h"
#include "framework/sources/sdp_test_helpers.h"

namespace {

// A class factory that also answers as a client engine.
class SdpClientEngineContext final : public CQZMiniCCF {
public:
    // Answers one interface more than the base factory. The parser must still get
    // IQZCommonClassFactory from this context, or Init fails, so other interface ids go on to the
    // base class.
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        // The object hands itself out as a plain IUnknown. That is enough for a caller that asks
        // whether the context is a client engine, but not for one that calls engine methods
        // through the pointer.
        if (IsEqualGUID(iid, IID_IQZClientEngine)) {
            *out = static_cast<IUnknown*>(this);
            AddRef();
            return QZR_OK;
        }
        return CQZMiniCCF::QueryInterface(iid, out);
    }
};

class SdpMediaDescParserTest : public ::testing::Test {
protected:
    // The member initialiser creates the factory before this body runs. The reference taken here
    // belongs to the fixture and is given back in the destructor.
    SdpMediaDescParserTest() { m_pContext->AddRef(); }
    ~SdpMediaDescParserTest() override
    {
        // The headers go before the context, so the factory is still referenced while they are
        // torn down.
        ReleaseHeaders();
        m_pContext->Release();
    }

    void ReleaseHeaders()
    {
        for (IQZValues* pHeader : m_headers)
            pHeader->Release();
        // Emptying the vector keeps the destructor from releasing the same headers twice. After a
        // failed parse it also leaves nothing for File or Stream to return, so at() throws instead
        // of reading a released header.
        m_headers.clear();
    }

    QZRESULT ParseSdp(const std::string& text, IUnknown* pContext = nullptr)
    {
        ReleaseHeaders();
        // One parser serves one description, so each call makes its own. The top 4 bits of this
        // version give major 10, the limit that the SdpplinVersion cases are measured against.
        SDPMediaDescParser parser(0xA0000201);
        EXPECT_EQ(parser.Init(pContext ? pContext : m_pContext), QZR_OK);
        IQZBuffer* pText = SdpTestText(text);
        uint16_t unCount = 0;
        IQZValues** ppValues = nullptr;
        QZRESULT result = parser.Parse(pText, unCount, ppValues);
        pText->Release();
        if (QZ_SUCCEEDED(result)) {
            // The count covers the file header as well as the streams. The references move into
            // m_headers as they are, without AddRef, so only the array itself is freed here.
            m_headers.assign(ppValues, ppValues + unCount);
            delete[] ppValues;
        } else {
            // ppValues starts as null, so this checks that a failed Parse leaves no array for the
            // caller to free.
            EXPECT_EQ(ppValues, nullptr);
        }
        return result;
    }

    IQZValues* File() { return m_headers.at(0); }
    // Entry 0 is the file header, so stream 0 sits at entry 1.
    IQZValues* Stream(size_t index) { return m_headers.at(index + 1); }

    CQZMiniCCF* m_pContext = new CQZMiniCCF;
    std::vector<IQZValues*> m_headers;
};

TEST_F(SdpMediaDescParserTest, SessionWithOneStaticAudioStream)
{
    // There is no a=rtpmap line, so the type, rate, channels and bit rate of payload type 0 have
    // to come from the parser's static table.
    ASSERT_EQ(ParseSdp("v=0\r\ns=Talk\r\nm=audio 0 RTP/AVP 0\r\n"), QZR_OK);
    ASSERT_EQ(m_headers.size(), 2u);
    EXPECT_EQ(SdpTestBytes(File(), "Title"), "Talk");
    EXPECT_EQ(SdpTestNumber(File(), "StreamCount"), 1u);
    EXPECT_EQ(SdpTestNumber(File(), "LiveStream"), 1u);
    IQZValues* pStream = Stream(0);
    EXPECT_EQ(SdpTestNumber(pStream, "StreamNumber"), 0u);
    EXPECT_EQ(SdpTestNumber(pStream, "RTPPayloadType"), 0u);
    EXPECT_EQ(SdpTestString(pStream, "MimeType"), "audio/PCMU");
    EXPECT_EQ(SdpTestNumber(pStream, "SamplesPerSecond"), 8000u);
    EXPECT_EQ(SdpTestNumber(pStream, "Channels"), 1u);
    EXPECT_EQ(SdpTestNumber(pStream, "AvgBitRate"), 64000u);
    // The two factors form a ratio: 8000 samples per second are 8 RTP units for 1 millisecond.
    EXPECT_EQ(SdpTestNumber(pStream, "RTPTimestampConversionFactor"), 8u);
    EXPECT_EQ(SdpTestNumber(pStream, "QZTimestampConversionFactor"), 1u);
    // A port of 0 in the "m=" line sets no property at all, which differs from a Port property of
    // 0.
    EXPECT_EQ(SdpTestNumber(pStream, "Port"), std::nullopt);
    // The bit rate is split evenly over the two rules: 64000 gives 32000 for marker 0 and 32000
    // for marker 1.
    EXPECT_EQ(SdpTestString(pStream, "ASMRuleBook"), "marker=0,AverageBandwidth=32000;marker=1,AverageBandwidth=32000;");
}

TEST_F(SdpMediaDescParserTest, MalformedDescriptionsEndTheParse)
{
    // The result codes are part of the contract, not just failure as such. The two SdpplinVersion
    // cases differ in their top 4 bits: 2952790016 is 0xB0000000, major 11, above the parser's 10,
    // and asks for an upgrade; 1610612736 is 0x60000000, major 6, and parses.
    struct Case {
        const char* text;
        QZRESULT result;
    } cases[] = {
        {"v=1\r\n", QZR_FAIL},
        {"v=0x\r\n", QZR_FAIL},
        {"v=\r\n", QZR_FAIL},
        {"v=0\r\nx\r\n", QZR_FAIL},
        {"v=0\r\nm=audio 5004/2 RTP/AVP 0\r\n", QZR_FAIL},
        {"v=0\r\nm=audio 0 RTP/AVP\r\n", QZR_FAIL},
        {"v=0\r\nm=audio 0 RTP/AVP 13\r\n", QZR_REQUEST_UPGRADE},
        {"v=0\r\na=SdpplinVersion:2952790016\r\n", QZR_REQUEST_UPGRADE},
        {"v=0\r\na=SdpplinVersion:1610612736\r\n", QZR_OK},
        {"v=0\r\nb=AS\r\n", QZR_FAIL},
        {"v=0\r\nb=AS:12k\r\n", QZR_FAIL},
        {"v=0\r\nc=IN IP5 1.2.3.4\r\n", QZR_FAIL},
        {"v=0\r\nc=IN IP4 224.2.1.1/x\r\n", QZR_FAIL},
        {"v=0\r\na=range:npt=5\r\n", QZR_PARSE_ERROR},
        {"v=0\r\na=length:smpte=1\r\n", QZR_FAIL},
        {"v=0\r\na=Author:string;\"a\"b\r\n", QZR_UNEXPECTED},
        {"v=0\r\nm=video 0 RTP/AVP 96\r\na=framerate:0\r\n", QZR_INVALID_PARAMETER},
        {"v=0\r\nm=video 0 RTP/AVP 96\r\na=framesize:96 0-240\r\n", QZR_FAIL},
        {"v=0\r\na=rtpmap:96 H264/90000\r\na=rtpmap:96 H264/90000\r\n", QZR_FAIL},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseSdp(c.text), c.result) << c.text;
}

TEST_F(SdpMediaDescParserTest, RangesAndLengthsGiveDurations)
{
    // A range in the session part reaches the file header and both streams that follow: 30.5
    // seconds become 30500 milliseconds. A known duration also means that LiveStream is absent.
    ASSERT_EQ(ParseSdp("v=0\r\na=range:npt=0-30.5\r\nm=audio 0 RTP/AVP 0\r\nm=video 0 RTP/AVP 34\r\n"), QZR_OK);
    EXPECT_EQ(SdpTestNumber(File(), "LiveStream"), std::nullopt);
    EXPECT_EQ(SdpTestNumber(File(), "Duration"), 30500u);
    EXPECT_EQ(SdpTestNumber(Stream(0), "Duration"), 30500u);
    EXPECT_EQ(SdpTestNumber(Stream(1), "Duration"), 30500u);
    EXPECT_EQ(SdpTestNumber(File(), "StreamCount"), 2u);

    // These attributes follow the "m=" line and so belong to the stream, yet they decide
    // LiveStream in the file header. For "npt=2-12.25;x" the duration is 12.25 - 2 = 10.25
    // seconds, or 10250, and the text after the semicolon is ignored. "1:00" is one minute, while
    // a bare 4500 is already in milliseconds.
    struct Case {
        const char* attribute;
        uint32_t duration;
        bool live;
    } cases[] = {
        {"a=range:npt=0-", 0, true},
        {"a=range:npt=10-2", 0, true},  // an end before the start is an open range
        {"a=range:npt=2-12.25;x", 10250, false},
        {"a=length:npt=1:00", 60000, false},
        {"a=length:4500", 4500, false},
        {"a=range:clock=20000101T000000Z-", 0, true},
    };
    for (const Case& c : cases) {
        const std::string text = std::string("v=0\r\nm=audio 0 RTP/AVP 0\r\n") + c.attribute + "\r\n";
        ASSERT_EQ(ParseSdp(text), QZR_OK) << c.attribute;
        // For an open range, a missing Duration and a Duration of 0 both pass.
        EXPECT_EQ(SdpTestNumber(Stream(0), "Duration").value_or(0), c.duration) << c.attribute;
        EXPECT_EQ(SdpTestNumber(File(), "LiveStream").has_value(), c.live) << c.attribute;
    }
}

TEST_F(SdpMediaDescParserTest, RTPMapAndFormatParameters)
{
    // The "m=" line names format 96, so the rtpmap and fmtp lines for 97 must leave no trace in
    // this stream, even though the 97 map comes first.
    ASSERT_EQ(ParseSdp("v=0\r\nm=video 0 RTP/AVP 96\r\na=rtpmap:97 MP4V-ES/1000\r\na=rtpmap:96 H264/90000\r\n"
                       "a=fmtp:96 profile-level-id=42e01f;packetization-mode=1;sprop=Z0IACpZTBYmI,aMljiA==;"
                       "flag;config=0120;level=1210\r\na=fmtp:97 other=1\r\n"),
              QZR_OK);
    IQZValues* pStream = Stream(0);
    EXPECT_EQ(SdpTestString(pStream, "MimeType"), "video/H264");
    EXPECT_EQ(SdpTestNumber(pStream, "SamplesPerSecond"), 90000u);
    EXPECT_EQ(SdpTestString(pStream, "PayloadParameters"),
              "profile-level-id=42e01f;packetization-mode=1;sprop=Z0IACpZTBYmI,aMljiA==;flag;config=0120;level=1210");
    EXPECT_EQ(SdpTestString(pStream, "FMTPprofile-level-id"), "42e01f");
    EXPECT_EQ(SdpTestNumber(pStream, "FMTPpacketization-mode"), 1u);
    // The value itself holds "=" signs and a comma, so a parameter is split at its first "=" and
    // ends at the semicolon.
    EXPECT_EQ(SdpTestString(pStream, "FMTPsprop"), "Z0IACpZTBYmI,aMljiA==");
    // A parameter without a value is stored as the integer 1.
    EXPECT_EQ(SdpTestNumber(pStream, "FMTPflag"), 1u);
    // A hexadecimal configuration keeps its leading zero; other numbers are integers.
    EXPECT_EQ(SdpTestString(pStream, "FMTPconfig"), "0120");
    EXPECT_EQ(SdpTestNumber(pStream, "FMTPlevel"), 1210u);
    EXPECT_EQ(SdpTestNumber(pStream, "FMTPother"), std::nullopt);
    // With no bit rate known, the rule book carries timestampdelivery rules in place of
    // bandwidths, and AvgBitRate reads 0.
    EXPECT_EQ(SdpTestString(pStream, "ASMRuleBook"), "marker=0,timestampdelivery=1;marker=1,timestampdelivery=1;");
    EXPECT_EQ(SdpTestNumber(pStream, "AvgBitRate"), 0u);

    // The rate and channels of a dynamic type come from the MIME table when the map has none.
    ASSERT_EQ(ParseSdp("v=0\r\nm=audio 0 RTP/AVP 97\r\na=rtpmap:97 AMR\r\na=rtpmap:97 x/1/2\r\n"), QZR_OK);
    // Format 97 is mapped twice here. The type stays with the first map, AMR, while the rate of 1
    // and the 2 channels are those written in the second.
    EXPECT_EQ(SdpTestString(Stream(0), "MimeType"), "audio/AMR");
    EXPECT_EQ(SdpTestNumber(Stream(0), "SamplesPerSecond"), 1u);
    EXPECT_EQ(SdpTestNumber(Stream(0), "Channels"), 2u);
}

TEST_F(SdpMediaDescParserTest, TypedAttributesAndKeptLines)
{
    // The lines fall into three groups: those that become properties, those kept in SDPData, and
    // those that leave neither, such as "o=" and the integer with trailing text.
    ASSERT_EQ(ParseSdp("v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\na=StreamCount:integer;3\r\n"
                       "a=Author:string;\"He said \\\"hi\\\"\"\r\na=Blob:buffer;\"AQID\"\r\na=Bad:integer;3x\r\n"
                       "a=recvonly\r\ne=me@example.com\r\nb=CT:64\r\na=tool:x\r\n"
                       "m=audio 0 RTP/AVP 96\r\nb=AS:64\r\nb=RR:800\r\na=sendonly\r\n"),
              QZR_OK);
    EXPECT_EQ(SdpTestNumber(File(), "StreamCount"), 1u) << "replaced by the counted streams";
    EXPECT_EQ(SdpTestString(File(), "Author"), "He said \"hi\"");
    EXPECT_EQ(SdpTestBytes(File(), "Blob"), std::string("\x01\x02\x03"));
    EXPECT_EQ(SdpTestNumber(File(), "Bad"), std::nullopt);
    // Kept lines stay in the order of the text and end in a bare newline, although the input used
    // CR LF. The session's lines and the stream's lines go to separate headers.
    EXPECT_EQ(SdpTestString(File(), "SDPData"), "a=recvonly\ne=me@example.com\nb=CT:64\na=tool:x\n");
    // b=AS counts kilobits, so 64 becomes 64000, whereas b=RR is stored as written.
    EXPECT_EQ(SdpTestNumber(Stream(0), "AvgBitRate"), 64000u);
    EXPECT_EQ(SdpTestNumber(Stream(0), "RtcpRRRate"), 800u);
    EXPECT_EQ(SdpTestString(Stream(0), "SDPData"), "a=sendonly\n");
    EXPECT_EQ(SdpTestString(Stream(0), "ASMRuleBook"), "marker=0,AverageBandwidth=32000;marker=1,AverageBandwidth=32000;");

    // b=AS does not replace a bit rate the static table gave.
    ASSERT_EQ(ParseSdp("v=0\r\nm=audio 0 RTP/AVP 0\r\nb=AS:8\r\n"), QZR_OK);
    EXPECT_EQ(SdpTestNumber(Stream(0), "AvgBitRate"), 64000u);
}

TEST_F(SdpMediaDescParserTest, StreamAttributesAndSaturatedNumbers)
{
    // The session and the first stream have their own "c=" lines, and each address must land in
    // its own header. In the IPv4 form the parts after the slashes are the TTL, 127, and the
    // number of addresses, 3.
    ASSERT_EQ(ParseSdp("v=0\r\nc=IN IP4 224.2.1.1/127/3\r\nm=video 5004 RTP/AVP 96\r\nc=IN IP6 ff15::1\r\n"
                       "a=framesize:96 320-240\r\na=framerate:29.97\r\na=control:trackID=1\r\na=ptime:20\r\n"
                       "a=3GPP-Asset-Information:{Title=Film},{Author=Me}\r\nm=video 0 RTP/AVP 96\r\n"
                       "a=framerate:5000\r\nb=AS:5000000\r\n"),
              QZR_OK);
    EXPECT_EQ(SdpTestNumber(File(), "MulticastTTL"), 127u);
    EXPECT_EQ(SdpTestNumber(File(), "MulticastRange"), 3u);
    EXPECT_EQ(SdpTestString(File(), "MulticastAddress"), "224.2.1.1");
    IQZValues* pStream = Stream(0);
    EXPECT_EQ(SdpTestNumber(pStream, "Port"), 5004u);
    EXPECT_EQ(SdpTestString(pStream, "MulticastAddress"), "ff15::1");
    EXPECT_EQ(SdpTestNumber(pStream, "FrameWidth"), 320u);
    EXPECT_EQ(SdpTestNumber(pStream, "FrameHeight"), 240u);
    // The frame rate is scaled by 1000000: 29.97 gives 29970000.
    EXPECT_EQ(SdpTestNumber(pStream, "FramesPerMSecond"), 29970000u);
    EXPECT_EQ(SdpTestString(pStream, "Control"), "trackID=1");
    EXPECT_EQ(SdpTestNumber(pStream, "Ptime"), 20u);
    EXPECT_EQ(SdpTestString(pStream, "Title"), "Film");
    EXPECT_EQ(SdpTestString(pStream, "Author"), "Me");
    // Values beyond the 32-bit properties are held at their largest value.
    EXPECT_EQ(SdpTestNumber(Stream(1), "FramesPerMSecond"), 0xFFFFFFFFu);
    EXPECT_EQ(SdpTestNumber(Stream(1), "AvgBitRate"), 0xFFFFFFFFu);
}

TEST_F(SdpMediaDescParserTest, BufferDefaultsAndPreroll)
{
    ASSERT_EQ(ParseSdp("v=0\r\nm=audio 0 RTP/AVP 96\r\nb=AS:100\r\na=x-predecbufsize:20000\r\n"), QZR_OK);
    // The description gives a buffer size but no period, so the period is the default. Periods
    // count 90 units per millisecond, which makes 90000 a preroll of 1000.
    EXPECT_EQ(SdpTestNumber(Stream(0), "x-initpredecbufperiod"), 90000u);
    EXPECT_EQ(SdpTestNumber(Stream(0), "x-predecbufsize"), 20000u);
    EXPECT_EQ(SdpTestNumber(Stream(0), "Preroll"), 1000u);

    ASSERT_EQ(ParseSdp("v=0\r\nm=audio 0 RTP/AVP 96\r\nb=AS:100\r\na=x-decbyterate:9\r\n"), QZR_OK);
    EXPECT_EQ(SdpTestNumber(Stream(0), "x-predecbufsize"), 40960u);
    ASSERT_EQ(ParseSdp("v=0\r\nm=audio 0 RTP/AVP 96\r\na=x-initpredecbufperiod:45000\r\n"), QZR_OK);
    // 45000 / 90 = 500 milliseconds.
    EXPECT_EQ(SdpTestNumber(Stream(0), "Preroll"), 500u);
    EXPECT_EQ(SdpTestNumber(Stream(0), "x-predecbufsize"), 51200u);

    // For a client engine the buffer periods decide the preroll.
    auto* pEngine = new SdpClientEngineContext;
    // The test holds its own reference over the call, since ParseSdp takes the context as a bare
    // pointer and does not release it.
    pEngine->AddRef();
    ASSERT_EQ(ParseSdp("v=0\r\nm=audio 0 RTP/AVP 96\r\na=x-bufferdelay:3\r\na=x-initpredecbufperiod:180000\r\n"
                       "a=x-initpostdecbufperiod:9000\r\n",
                       pEngine),
              QZR_OK);
    // The preroll is the sum of both periods, 180000 / 90 + 9000 / 90 = 2000 + 100. The
    // x-bufferdelay value does not enter into it.
    EXPECT_EQ(SdpTestNumber(Stream(0), "Preroll"), 2100u);
    pEngine->Release();
}

TEST_F(SdpMediaDescParserTest, AlternativesAndGroups)
{
    // The first group line is turned into objects. The second repeats the BW:AS key and the third
    // has an empty first part; both stay as text, as does the alternative whose id is not a
    // number. None of them fails the parse.
    ASSERT_EQ(ParseSdp("v=0\r\na=alt-group:BW:AS:28=1,2;56=3\r\na=alt-group:BW:AS:1=1\r\na=alt-group::x:1=1\r\n"
                       "m=audio 0 RTP/AVP 96\r\na=alt:1:b=AS:28\r\na=alt:1:a=control:alt1\r\na=alt:x:b=AS:1\r\n"),
              QZR_OK);
    EXPECT_EQ(SdpTestString(File(), "SDPData"), "a=alt-group:BW:AS:1=1\na=alt-group::x:1=1\n");
    EXPECT_EQ(SdpTestString(Stream(0), "SDPData"), "a=alt:x:b=AS:1\n");

    IQZValues2* pFile = nullptr;
    // The groups are nested: "Alt-Group" holds the key "BW:AS", which holds the value "28", which
    // holds a list. Each object fetched on the way brings a reference that is released once the
    // wanted interface has been queried, before pObject is used again.
    ASSERT_EQ(File()->QueryInterface(IID_IQZValues2, reinterpret_cast<void**>(&pFile)), QZR_OK);
    IUnknown* pObject = nullptr;
    ASSERT_EQ(pFile->GetPropertyObject("Alt-Group", pObject), QZR_OK);
    IQZValues2* pGroups = nullptr;
    pObject->QueryInterface(IID_IQZValues2, reinterpret_cast<void**>(&pGroups));
    pObject->Release();
    ASSERT_EQ(pGroups->GetPropertyObject("BW:AS", pObject), QZR_OK);
    IQZValues2* pBandwidths = nullptr;
    pObject->QueryInterface(IID_IQZValues2, reinterpret_cast<void**>(&pBandwidths));
    pObject->Release();
    ASSERT_EQ(pBandwidths->GetPropertyObject("28", pObject), QZR_OK);
    IQZList* pList = nullptr;
    pObject->QueryInterface(IID_IQZList, reinterpret_cast<void**>(&pList));
    pObject->Release();
    // "1,2" is one combination of alternatives, so the list has one buffer with both ids rather
    // than two entries.
    ASSERT_EQ(pList->GetCount(), 1u);
    IUnknown* pHead = pList->GetHead();
    IQZBuffer* pIds = nullptr;
    pHead->QueryInterface(IID_IQZBuffer, reinterpret_cast<void**>(&pIds));
    pHead->Release();
    // Ids are stored as 4 bytes each, highest byte first. The expected string needs its explicit
    // length of 8, because it starts with a zero byte and would otherwise be empty.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(pIds->GetBuffer()), pIds->GetSize()),
              std::string("\0\0\0\x01\0\0\0\x02", 8));
    pIds->Release();
    pList->Release();
    pBandwidths->Release();
    pGroups->Release();
    pFile->Release();

    IQZValues2* pStream = nullptr;
    ASSERT_EQ(Stream(0)->QueryInterface(IID_IQZValues2, reinterpret_cast<void**>(&pStream)), QZR_OK);
    ASSERT_EQ(pStream->GetPropertyObject("Alt", pObject), QZR_OK);
    IQZValues2* pAlt = nullptr;
    pObject->QueryInterface(IID_IQZValues2, reinterpret_cast<void**>(&pAlt));
    pObject->Release();
    ASSERT_EQ(pAlt->GetPropertyObject("1", pObject), QZR_OK);
    IQZValues* pFirst = nullptr;
    pObject->QueryInterface(IID_IQZValues, reinterpret_cast<void**>(&pFirst));
    pObject->Release();
    // The attributes of an alternative are parsed by the usual rules but into a property set of
    // their own under its id, so b=AS:28 gives 28000 there.
    EXPECT_EQ(SdpTestNumber(pFirst, "AvgBitRate"), 28000u);
    EXPECT_EQ(SdpTestString(pFirst, "Control"), "alt1");
    pFirst->Release();
    pAlt->Release();
    pStream->Release();
}

TEST_F(SdpMediaDescParserTest, InitNeedsAClassFactory)
{
    SDPMediaDescParser parser(0xA0000201);
    EXPECT_EQ(parser.Init(nullptr), QZR_FAIL);
    IQZBuffer* pText = SdpTestText("v=0\r\n");
    uint16_t unCount = 0;
    IQZValues** ppValues = nullptr;
    // Parse after a failed Init has no factory to create its property sets with, and it reports
    // this as out of memory instead of crashing.
    EXPECT_EQ(parser.Parse(pText, unCount, ppValues), QZR_OUTOFMEMORY);
    pText->Release();
}

} // namespace

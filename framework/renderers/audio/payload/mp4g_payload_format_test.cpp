// The mpeg4-generic payload format on hand-built RFC 3640 payloads: AU headers, fragments,
// interleaving, headerless payloads, configuration reading, flushing, and payloads whose fields
// run past their bytes.
#include <gtest/gtest.h>

#include <string>
#include <strings.h>
#include <vector>

#include "framework/renderers/audio/payload/mp4g_payload_format.h"
#include "framework/renderers/audio/payload/payload_test_rig.h"
#include "tests/support/aac/aac_reference_decoder.h"
#include "tests/support/aac/aac_stream_fixtures.h"
#include "tests/support/rfc3640_packetiser.h"
#include "tests/support/rtp_capture.h"

namespace {

using payload_test::Filled;
using payload_test::PayloadRig;
using payload_test::Unit;

// Used as both the packet clock and the time base, so times in these tests pass through unscaled.
constexpr uint32_t kRate = 44100;
// The duration of one access unit in ticks, and so the time step between neighbouring indices.
constexpr uint32_t kFrame = 1024;

class Mp4gPayloadTest : public ::testing::Test {
protected:
    // Gives back the one reference Build made for the fixture.
    ~Mp4gPayloadTest() override
    {
        if (format)
            format->Release();
    }
    // A format on the parameters (as "PayloadParameters"), in the stream's clock.
    QZRESULT Open(const std::string& parameters, const char* mime = "audio/mpeg4-generic")
    {
        // Overwrites the pointer, so a test that opens a second format has to release the first
        // beforehand.
        MP4GPayloadFormat::Build(format);
        EXPECT_EQ(format->Init(rig.platform, 0), QZR_OK);
        const QZRESULT res = format->SetStreamHeader(
            rig.Header({{"MimeType", mime}, {"PayloadParameters", parameters}}, {{"SamplesPerSecond", kRate}}));
        // The rate goes before the AU duration, whose conversion uses it. These calls run even
        // when the header was refused, and the header's result is what the caller gets.
        format->SetSamplingRate(kRate);
        format->SetTimeAnchor(0);
        format->SetAUDuration(kFrame);
        return res;
    }
    QZRESULT OpenLayout(const Rfc3640Layout& layout, const std::string& extra = "")
    {
        const std::string fields = rfc3640Parameters(layout);
        // The extra text is appended as it is, so it brings its own leading semicolon.
        return Open("profile-level-id=1; config=1210; mode=AAC-hbr" + (fields.empty() ? "" : "; " + fields) + extra);
    }
    // The default rule 1 completes the group with this packet; fragments pass 0 until their last
    // one.
    void Feed(const std::vector<uint8_t>& payload, uint32_t ulTime, uint16_t unRule = 1)
    {
        IQZPacket* packet = rig.RtpPacket(payload, ulTime, unRule);
        EXPECT_EQ(format->SetPacket(packet), QZR_OK);
        // Drops the test's reference; the format holds its own while the packet is queued.
        packet->Release();
    }
    std::vector<Unit> Drain(QZRESULT* pEnd = nullptr) { return PayloadRig::Drain(format, pEnd); }
    static Rfc3640Unit AU(size_t ulSize, uint8_t ucValue, uint32_t ulIndexField = 0)
    {
        Rfc3640Unit unit;
        unit.bytes = Filled(ulSize, ucValue);
        // The raw header field: the index itself for a packet's first unit, the distance less one
        // for later units.
        unit.indexField = ulIndexField;
        return unit;
    }

    PayloadRig rig;
    IMP4APayloadFormat* format = nullptr;
};

TEST_F(Mp4gPayloadTest, TwoUnitsInOnePacketShareItsBuffer)
{
    ASSERT_EQ(OpenLayout({}), QZR_OK);
    Feed(rfc3640Payload({AU(100, 1), AU(120, 2)}, {}), 5000);
    const auto units = Drain();
    ASSERT_EQ(units.size(), 2u);
    EXPECT_EQ(units[0].bytes, Filled(100, 1));
    EXPECT_EQ(units[1].bytes, Filled(120, 2));
    EXPECT_EQ(units[0].time, 5000u);
    // The second unit has index 1 and no stated time, so it lies one step of 1024 after the
    // packet's 5000. It leaves at once, ahead of the newest packet time, because its index follows
    // directly.
    EXPECT_EQ(units[1].time, 5000u + kFrame);
    EXPECT_EQ(units[0].flags, MDPCKT_USES_IQZBUFFER_FLAG);
    EXPECT_EQ(units[1].flags, MDPCKT_USES_IQZBUFFER_FLAG);
    EXPECT_FALSE(units[0].ownBuffer);
}

TEST_F(Mp4gPayloadTest, FragmentsJoinIntoANewBufferOrAreDropped)
{
    ASSERT_EQ(OpenLayout({}), QZR_OK);
    std::vector<uint8_t> whole(3000);
    // The value changes from byte to byte, so fragments joined in the wrong order would show.
    for (size_t i = 0; i < whole.size(); ++i)
        whole[i] = uint8_t(i * 7);
    Rfc3640Unit first;
    first.bytes.assign(whole.begin(), whole.begin() + 1400);
    // Both packets state the size of the whole unit, as fragments do, while carrying 1400 and 1600
    // bytes.
    first.statedSize = 3000;
    Rfc3640Unit second;
    second.bytes.assign(whole.begin() + 1400, whole.end());
    second.statedSize = 3000;
    Feed(rfc3640Payload({first}, {}), 0, 0);
    // Rule 0 leaves the group open, so there is nothing to parse yet.
    EXPECT_TRUE(Drain().empty());
    Feed(rfc3640Payload({second}, {}), 0, 1);
    auto units = Drain();
    ASSERT_EQ(units.size(), 1u);
    EXPECT_EQ(units[0].bytes, whole);
    EXPECT_TRUE(units[0].ownBuffer);

    // Fragments short of the stated size: the group is dropped, the next one plays.
    second.bytes.resize(1000);
    // Now 1400 + 1000 = 2400 bytes arrive against a stated 3000.
    Feed(rfc3640Payload({first}, {}), 1024, 0);
    Feed(rfc3640Payload({second}, {}), 1024, 1);
    Feed(rfc3640Payload({AU(50, 9)}, {}), 2048, 1);
    units = Drain();
    ASSERT_EQ(units.size(), 1u);
    EXPECT_EQ(units[0].bytes, Filled(50, 9));
    EXPECT_EQ(units[0].time, 2048u);
}

TEST_F(Mp4gPayloadTest, InterleavedUnitsComeOutInOrder)
{
    ASSERT_EQ(OpenLayout({}), QZR_OK);
    // Indices 0, 2, 4 (deltas 1), then 1, 3, 5.
    Feed(rfc3640Payload({AU(10, 0, 0), AU(10, 2, 1), AU(10, 4, 1)}, {}), 0);
    // Only index 0 comes out here: 2 and 4 are due at 2048 and 4096 while the newest packet time
    // is 0.
    std::vector<Unit> units = Drain();
    // Index 1 follows the delivered 0 directly, and then each held unit follows the one before it,
    // so the rest leaves without waiting for its time.
    Feed(rfc3640Payload({AU(10, 1, 1), AU(10, 3, 1), AU(10, 5, 1)}, {}), kFrame);
    for (Unit& unit : Drain())
        units.push_back(unit);
    ASSERT_EQ(units.size(), 6u);
    for (uint32_t i = 0; i < 6; ++i) {
        EXPECT_EQ(units[i].bytes[0], i);
        EXPECT_EQ(units[i].time, i * kFrame);
        // Consecutive indices across both packets mean that no gap is reported.
        EXPECT_EQ(units[i].flags & MP4A_FOLLOWS_LOSS, 0u) << i;
    }
}

TEST_F(Mp4gPayloadTest, HeaderlessPayloadsSplitByConstantSize)
{
    // With the field lengths at 0 the payload has no header section, and no index lets a unit
    // leave ahead of its time.
    Rfc3640Layout none{0, 0, 0, 0, 0, 0};
    ASSERT_EQ(OpenLayout(none, "; ConstantSize=100"), QZR_OK);
    // 300 bytes at a constant size of 100 make three units, at 0, 1024 and 2048.
    Feed(rfc3640Payload({AU(100, 1), AU(100, 2), AU(100, 3)}, none), 0);
    // Later units wait for the newest packet time to reach theirs.
    auto units = Drain();
    EXPECT_EQ(units.size(), 1u);
    // A packet time of 3072 reaches the waits of 1024 and 2048 and that of its own unit, which
    // makes four in all.
    Feed(Filled(100, 4), 3 * kFrame);
    for (Unit& unit : Drain())
        units.push_back(unit);
    ASSERT_EQ(units.size(), 4u);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(units[i].bytes, Filled(100, uint8_t(i + 1)));
        EXPECT_EQ(units[i].time, i * kFrame);
    }
    // Without ConstantSize each packet is one unit.
    format->Release();
    format = nullptr;
    ASSERT_EQ(OpenLayout(none), QZR_OK);
    Feed(Filled(77, 4), 0);
    units = Drain();
    ASSERT_EQ(units.size(), 1u);
    EXPECT_EQ(units[0].bytes.size(), 77u);
}

TEST_F(Mp4gPayloadTest, DecodingTimeDeltasOrderUnits)
{
    Rfc3640Layout layout;
    layout.ctsDeltaLength = 16;
    layout.dtsDeltaLength = 16;
    ASSERT_EQ(OpenLayout(layout), QZR_OK);
    // The second unit is presented 3000 ticks later but decoded 3001 ticks before its
    // presentation: before the first unit.
    Rfc3640Unit a = AU(10, 1);
    Rfc3640Unit b = AU(10, 2);
    b.hasCtsDelta = true;
    b.ctsDelta = 3000;
    b.hasDtsDelta = true;
    b.dtsDelta = -3001;
    // Unit a has both times at 10000. Unit b is presented at 10000 + 3000 = 13000 and decoded at
    // 13000 - 3001 = 9999, so it sorts first by one tick.
    Feed(rfc3640Payload({a, b}, layout), 10000);
    // Held until the newest packet time passes the first presented unit.
    EXPECT_TRUE(Drain().empty());
    // A time of 20000 passes b's 13000 and a's 10000 and equals the new unit's own, so all three
    // leave together.
    Feed(rfc3640Payload({AU(10, 3)}, layout), 20000);
    const auto units = Drain();
    ASSERT_EQ(units.size(), 3u);
    EXPECT_EQ(units[0].bytes[0], 2);
    // The packet carries the presentation time, although the order came from the decoding time.
    EXPECT_EQ(units[0].time, 13000u);
    EXPECT_EQ(units[1].bytes[0], 1);
}

TEST_F(Mp4gPayloadTest, ConfigurationFromParameterText)
{
    struct Case {
        std::string parameters;
        QZRESULT result;
        std::vector<uint8_t> config;
        uint32_t mode;
    };
    // These cover an unknown mode, a known one, an unpaired last digit that is dropped, a digit
    // that is not hexadecimal, and each required parameter missing.
    const std::vector<Case> cases = {
        {"profile-level-id=1;config=1210;mode=A3", QZR_OK, {0x12, 0x10}, 0},
        {"profile-level-id=1;config=1210;mode=A1", QZR_OK, {0x12, 0x10}, 2},
        {"profile-level-id=1;config=121", QZR_OK, {0x12}, 0},
        {"profile-level-id=1;config=12x0", QZR_FAIL, {}, 0},
        {"config=1210", QZR_FAIL, {}, 0},
        {"profile-level-id=1", QZR_FAIL, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.parameters);
        if (format)
            format->Release();
        format = nullptr;
        const QZRESULT res = Open(c.parameters);
        // Only success or failure is compared, not the exact failure code.
        EXPECT_EQ(QZ_SUCCEEDED(res), QZ_SUCCEEDED(c.result));
        // After a refusal there is no configuration worth comparing.
        if (QZ_FAILED(res))
            continue;
        const std::vector<uint8_t> config(format->GetBitstreamHeader(),
                                          format->GetBitstreamHeader() + format->GetBitstreamHeaderSize());
        EXPECT_EQ(config, c.config);
        EXPECT_EQ(static_cast<MP4GPayloadFormat*>(format)->Config().mode, c.mode);
        EXPECT_EQ(format->GetBitstreamType(), 2);
        EXPECT_EQ(format->GetObjectProfileIndication(), 0);
    }
    if (format)
        format->Release();
    format = nullptr;
    // The parameters are good here, so the refusal comes from the MIME type alone.
    EXPECT_EQ(Open("profile-level-id=1;config=1210", "audio/aac"), QZR_FAIL);
}

TEST_F(Mp4gPayloadTest, SdpDataIsReadFirst)
{
    MP4GPayloadFormat::Build(format);
    ASSERT_EQ(format->Init(rig.platform, 0), QZR_OK);
    // The upper-case type also checks that MIME types match without regard to case.
    ASSERT_EQ(format->SetStreamHeader(rig.Header({{"MimeType", "AUDIO/MPEG4-GENERIC"},
                                                   {"SDPData", "a=fmtp:97 profile-level-id=1;config=1190\r\n"},
                                                   {"PayloadParameters", "profile-level-id=1;config=1210"}})),
              QZR_OK);
    ASSERT_EQ(format->GetBitstreamHeaderSize(), 2u);
    // The two sources differ in the second byte, 0x90 against 0x10, which tells which of them was
    // read.
    EXPECT_EQ(format->GetBitstreamHeader()[1], 0x90);
}

TEST_F(Mp4gPayloadTest, AnFFmpegRtpCaptureOfAnM4AGivesItsPacketsByteForByte)
{
    const std::string m4a = aacStreamFixturePath(AACStreamFixture::Stereo44M4A);
    ASSERT_FALSE(m4a.empty());
    const AACContainerPackets reference = readAACContainerPackets(m4a);
    const RtpCapture& capture = CaptureRtp(m4a);
    ASSERT_FALSE(capture.packets.empty());
    EXPECT_EQ(0, strcasecmp("mpeg4-generic", capture.EncodingName().c_str()));
    EXPECT_EQ(kRate, capture.ClockRate());
    EXPECT_NE(std::string::npos, capture.FormatParameters().find("AAC-hbr"));
    ASSERT_EQ(Open(capture.FormatParameters()), QZR_OK);
    std::vector<Unit> units;
    const uint32_t first = capture.packets.front().timestamp;
    for (const RtpCapturedPacket& packet : capture.packets) {
        // Timestamps are counted from the first packet, and the unsigned difference stays right if
        // they wrap. The RTP marker stands for rule 1, the end of a group.
        Feed(packet.payload, packet.timestamp - first, packet.marker ? 1 : 0);
        for (Unit& unit : Drain())
            units.push_back(std::move(unit));
    }
    // Units still waiting on a later packet time come out only through the flush.
    format->Flush();
    for (Unit& unit : Drain())
        units.push_back(std::move(unit));
    // Every unit the packets announce (16 header bits each) comes out; ffmpeg's muxer drops the
    // few it still held at the end of the file, so that many of the M4A's packets are compared.
    size_t announced = 0;
    for (const RtpCapturedPacket& packet : capture.packets)
        announced += ((size_t(packet.payload[0]) << 8) | packet.payload[1]) / 16;
    ASSERT_EQ(announced, units.size());
    ASSERT_LE(units.size(), reference.packets.size());
    // Up to four packets may be missing at the end, but not more.
    ASSERT_GE(units.size() + 4, reference.packets.size());
    for (size_t k = 0; k < units.size(); ++k) {
        EXPECT_EQ(reference.packets[k], units[k].bytes) << k;
        // Every unit has to lie exactly 1024 ticks after the one before, whatever packet it came
        // in.
        EXPECT_EQ(units[0].time + k * kFrame, units[k].time) << k;
    }
}

TEST_F(Mp4gPayloadTest, FlushReleasesEverythingThenTheStreamIsDone)
{
    ASSERT_EQ(OpenLayout({}), QZR_OK);
    // Rule 0 keeps the group incomplete, so it can only come out after the flush.
    Feed(rfc3640Payload({AU(10, 1)}, {}), 0, 0);
    QZRESULT end = QZR_OK;
    EXPECT_TRUE(Drain(&end).empty());
    // An empty result before the flush means wait for more, not the end.
    EXPECT_EQ(end, QZR_NO_DATA);
    format->Flush();
    EXPECT_EQ(Drain(&end).size(), 1u);
    EXPECT_EQ(end, QZR_STREAM_DONE);
    // Reset also takes back the flush, so an empty queue reports missing data again instead of the
    // end of the stream.
    format->Reset();
    EXPECT_TRUE(Drain(&end).empty());
    EXPECT_EQ(end, QZR_NO_DATA);
}

TEST_F(Mp4gPayloadTest, FieldsRunningPastThePayloadFailTheGroup)
{
    Rfc3640Layout aux;
    aux.auxDataSizeLength = 8;
    struct Case {
        const char* name;
        std::vector<uint8_t> payload;
        bool auxLayout;
    };
    // The length 0xFFF0 is 65520 bits, or 8190 bytes of headers, in a payload of four bytes.
    std::vector<uint8_t> longHeaders = {0xFF, 0xF0, 0x00, 0x10};
    std::vector<uint8_t> pastEnd = rfc3640Payload({AU(100, 1), AU(120, 2)}, {});
    // The second unit keeps 40 of its 120 bytes. With two units in the packet it cannot count as a
    // fragment, so the packet fails.
    pastEnd.resize(pastEnd.size() - 80);
    std::vector<Rfc3640Unit> many;
    // One more than kMaxGroupEntries.
    for (int i = 0; i < 257; ++i)
        many.push_back(AU(1, uint8_t(i), 0));
    std::vector<uint8_t> auxPast = rfc3640Payload({AU(4, 1)}, aux, 0);
    // The byte after the length and one 16-bit header is the auxiliary size; 8 + 255 bits round up
    // to 33 bytes.
    auxPast[4] = 0xFF;  // an auxiliary section of 255 bits in a 5-byte payload
    const std::vector<Case> cases = {
        {"headers longer than the payload", longHeaders, false},
        {"units past the end", pastEnd, false},
        {"257 units", rfc3640Payload(many, {}), false},
        {"a lone header", {0x00}, false},
        {"auxiliary data past the end", auxPast, true},
        {"a fragment after a whole unit", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (format)
            format->Release();
        format = nullptr;
        ASSERT_EQ(OpenLayout(c.auxLayout ? aux : Rfc3640Layout{}), QZR_OK);
        // The empty payload marks the case that needs two packets. The first unit is whole, so the
        // group is not joined, and the second, stating 500 bytes and holding 10, fails the bounds
        // check.
        if (c.payload.empty()) {
            Rfc3640Unit fragment = AU(10, 2);
            fragment.statedSize = 500;
            Feed(rfc3640Payload({AU(10, 1)}, {}), 0, 0);
            Feed(rfc3640Payload({fragment}, {}), 0, 1);
        } else {
            Feed(c.payload, 0);
        }
        // A good packet at a later time follows each bad group; getting exactly this unit shows
        // that the bad group was dropped whole and the stream went on.
        Feed(rfc3640Payload({AU(8, 7)}, c.auxLayout ? aux : Rfc3640Layout{}, 0), 1024);
        const auto units = Drain();
        ASSERT_EQ(units.size(), 1u);
        EXPECT_EQ(units[0].bytes, Filled(8, 7));
    }
}

TEST_F(Mp4gPayloadTest, AStreamWithoutASamplingRateIsTimedInMilliseconds)
{
    MP4GPayloadFormat::Build(format);
    ASSERT_EQ(format->Init(rig.platform, 0), QZR_OK);
    const std::string fields = rfc3640Parameters({});
    const std::string parameters =
        "profile-level-id=1; config=1210; mode=AAC-hbr" + (fields.empty() ? std::string() : "; " + fields);
    // There is no SamplesPerSecond here, so the packet clock stays 0.
    ASSERT_EQ(format->SetStreamHeader(
                  rig.Header({{"MimeType", "audio/mpeg4-generic"}, {"PayloadParameters", parameters}})),
              QZR_OK);
    format->SetSamplingRate(0);
    format->SetTimeAnchor(0);
    Feed(rfc3640Payload({AU(10, 1)}, {}), 5000);
    const auto units = Drain();
    ASSERT_EQ(units.size(), 1u);
    EXPECT_EQ(units[0].bytes, Filled(10, 1));
    // With neither clock set the packet time comes out unscaled.
    EXPECT_EQ(units[0].time, 5000u);
}

} // namespace

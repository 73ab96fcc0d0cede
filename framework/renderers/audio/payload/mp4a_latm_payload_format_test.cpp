// The MPEG-4 access unit payload format: LATM over RTP (configuration from the format
// parameters, in-band changes, times), raw access units from an ffmpeg-made MP4 file, AAC
// generic configurations, ADTS frames (several per packet, CRCs, damaged and cut frames, header
// changes), and the kinds it refuses or lets go.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/renderers/audio/payload/mp4a_latm_payload_format.h"
#include "framework/renderers/audio/payload/payload_test_rig.h"
#include "tests/support/aac/aac_reference_decoder.h"
#include "tests/support/aac/aac_stream_fixtures.h"
#include "tests/support/aac/aac_stream_writer.h"
#include "tests/support/rtp_capture.h"

namespace mp4a_payload_test {

using payload_test::Filled;
using payload_test::PayloadRig;
using payload_test::Unit;
using Bytes = std::vector<uint8_t>;
using Texts = std::vector<std::pair<const char*, std::string>>;
using Numbers = std::vector<std::pair<const char*, uint32_t>>;

// The out-of-band configuration of an AAC LC 44.1 kHz stereo stream: one program, one layer.
const char* const kLatmConfig = "400024203fc0";

class Mp4aPayloadTest : public ::testing::Test {
protected:
    ~Mp4aPayloadTest() override
    {
        if (format)
            format->Release();
    }
    QZRESULT Open(const Texts& texts, const Numbers& numbers = {}, const Bytes* pOpaque = nullptr)
    {
        if (format)
            format->Release();
        MP4APayloadFormat::Build(format);
        EXPECT_EQ(format->Init(rig.platform, 0), QZR_OK);
        IQZValues* header = rig.Header(texts, numbers);
        if (pOpaque) {
            IQZBuffer* buffer = rig.Buffer(*pOpaque);
            header->SetPropertyBuffer("OpaqueData", buffer);
            buffer->Release();
        }
        return format->SetStreamHeader(header);
    }
    QZRESULT OpenLatm(const Texts& texts, const Numbers& numbers = {{"SamplesPerSecond", 44100}})
    {
        Texts all = {{"MimeType", "audio/MP4A-LATM"}};
        all.insert(all.end(), texts.begin(), texts.end());
        const QZRESULT res = Open(all, numbers);
        format->SetSamplingRate(44100);
        format->SetTimeAnchor(0);
        format->SetAUDuration(1024);
        return res;
    }
    Bytes Header() const
    {
        const uint8_t* bytes = format->GetBitstreamHeader();
        return bytes ? Bytes(bytes, bytes + format->GetBitstreamHeaderSize()) : Bytes();
    }
    QZRESULT Feed(IQZPacket* packet)
    {
        const QZRESULT res = format->SetPacket(packet);
        packet->Release();
        return res;
    }
    IQZPacket* Plain(const Bytes& bytes, uint32_t ulMs, uint8_t ucASMFlags = 0)
    {
        auto* packet = new CQZPacket;
        packet->AddRef();
        IQZBuffer* buffer = rig.Buffer(bytes);
        packet->Set(buffer, ulMs, 0, ucASMFlags, 0);
        buffer->Release();
        return packet;
    }
    std::vector<Unit> Drain(QZRESULT* pEnd = nullptr) { return PayloadRig::Drain(format, pEnd); }

    PayloadRig rig;
    IMP4APayloadFormat* format = nullptr;
};

// One LATM element of a single payload under the out-of-band configuration.
Bytes LatmElement(const Bytes& payload)
{
    Bytes element;
    size_t n = payload.size();
    for (; n >= 255; n -= 255)
        element.push_back(255);
    element.push_back(uint8_t(n));
    element.insert(element.end(), payload.begin(), payload.end());
    return element;
}

TEST_F(Mp4aPayloadTest, LatmConfigurationComesFromTheFormatParameters)
{
    const struct {
        const char* name;
        Texts texts;
        Numbers numbers;
        QZRESULT result;
    } cases[] = {
        {"text", {{"FMTPconfig", kLatmConfig}}, {{"FMTPcpresent", 0}}, QZR_OK},
        // All digits: the SDP reader stored a number; the digits are read from the parameters.
        {"number", {{"PayloadParameters", "cpresent=0; config=400024200000"}}, {{"FMTPconfig", 1}, {"FMTPcpresent", 0}},
         QZR_OK},
        {"number in the SDP line", {{"SDPData", "m=audio 0 RTP/AVP 96\r\na=fmtp:96 config=400024200000;cpresent=0\r\n"}},
         {{"FMTPconfig", 1}, {"FMTPcpresent", 0}}, QZR_OK},
        {"in band, no usable config", {{"FMTPconfig", "4"}}, {}, QZR_OK},
        {"out of band, no usable config", {{"FMTPconfig", "4"}}, {{"FMTPcpresent", 0}}, QZR_FAIL},
        {"no config", {}, {{"FMTPcpresent", 0}}, QZR_FAIL},
        {"not hexadecimal", {{"FMTPconfig", "40xx24203fc0"}}, {}, QZR_FAIL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Texts texts = c.texts;
        texts.insert(texts.begin(), {"MimeType", "audio/mp4a-latm"});
        ASSERT_EQ(Open(texts, c.numbers), c.result);
        if (c.result != QZR_OK)
            continue;
        EXPECT_EQ(format->GetBitstreamType(), 2);
        EXPECT_EQ(Header(), std::string(c.name).find("usable") == std::string::npos ? (Bytes{0x12, 0x10}) : Bytes());
        EXPECT_EQ(format->GetTimeBase(), 0u);
    }
}

TEST_F(Mp4aPayloadTest, LatmPayloadsAreTimedInTheTimeBase)
{
    ASSERT_EQ(OpenLatm({{"FMTPconfig", kLatmConfig}}, {{"SamplesPerSecond", 90000}, {"FMTPcpresent", 0}}), QZR_OK);
    // 1000 ms anchors 44100 against 90000.
    format->SetTimeAnchor(1000);
    EXPECT_EQ(Feed(rig.RtpPacket(LatmElement(Filled(100, 1)), 90000, 1)), QZR_OK);
    EXPECT_EQ(Feed(rig.RtpPacket(LatmElement(Filled(120, 2)), 90000 + 1800, 1)), QZR_OK);
    // After the first packet the rate and duration stay.
    format->SetSamplingRate(8000);
    EXPECT_EQ(format->SetAUDuration(512), QZR_UNEXPECTED);
    QZRESULT end = QZR_OK;
    const auto units = Drain(&end);
    EXPECT_EQ(end, QZR_INCOMPLETE);
    ASSERT_EQ(units.size(), 2u);
    EXPECT_EQ(units[0].bytes, Filled(100, 1));
    EXPECT_EQ(units[0].time, 44100u);
    EXPECT_EQ(units[1].time, 44100u + 882);
    EXPECT_EQ(units[0].flags, 0u);
    // A lost packet flags the next element; a damaged element fails its packet.
    IQZPacket* lost = rig.LostPacket(0);
    EXPECT_EQ(Feed(lost), QZR_OK);
    EXPECT_EQ(Feed(rig.RtpPacket(LatmElement(Filled(7, 3)), 90000 + 3600, 1)), QZR_OK);
    EXPECT_EQ(Feed(rig.RtpPacket(LatmElement(Filled(8, 4)), 90000 + 5400, 1)), QZR_OK);
    EXPECT_EQ(Feed(rig.RtpPacket({0xFF, 0xFF}, 90000 + 7200, 1)), QZR_FAIL);
    format->Flush();
    const auto after = Drain(&end);
    EXPECT_EQ(end, QZR_STREAM_DONE);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].bytes, Filled(8, 4));
    EXPECT_EQ(after[0].flags, MP4A_FOLLOWS_LOSS);
}

TEST_F(Mp4aPayloadTest, AnInBandConfigurationChangeReachesTheDecoder)
{
    ASSERT_EQ(OpenLatm({{"FMTPconfig", kLatmConfig}}), QZR_OK);
    EXPECT_EQ(Header(), (Bytes{0x12, 0x10}));
    // useSameStreamMux 0, then the configuration for 48 kHz mono (0x11 0x88), then one payload.
    AACTestBitWriter w;
    w.put(0, 1);   // useSameStreamMux
    w.put(0, 1);   // audioMuxVersion
    w.put(1, 1);   // allStreamsSameTimeFraming
    w.put(0, 6);   // numSubFrames
    w.put(0, 4);   // numProgram
    w.put(0, 3);   // numLayer
    w.put(0x1188, 16);
    w.put(0, 3);   // frameLengthType
    w.put(0xFF, 8);
    w.put(0, 2);   // no other data, no CRC
    w.put(3, 8);
    for (int i = 0; i < 3; ++i)
        w.put(0xAB, 8);
    EXPECT_EQ(Feed(rig.RtpPacket(w.bytes(), 0, 1)), QZR_OK);
    const auto units = Drain();
    ASSERT_EQ(units.size(), 1u);
    EXPECT_EQ(units[0].bytes, Filled(3, 0xAB));
    EXPECT_EQ(units[0].flags, MP4A_CONFIG_CHANGED);
    EXPECT_EQ(Header(), (Bytes{0x11, 0x88}));
}

TEST_F(Mp4aPayloadTest, RawAccessUnitsOfAnMP4FileCarryItsConfiguration)
{
    const std::string path = aacStreamFixturePath(AACStreamFixture::Stereo44M4A);
    const AACContainerPackets m4a = readAACContainerPackets(path);
    const Bytes esds = readEsdsPayload(path);
    ASSERT_FALSE(esds.empty());
    for (const char* mime : {"audio/X-TQ-MP4-RAWAU", "audio/x-tq-qt-rawau"}) {
        SCOPED_TRACE(mime);
        ASSERT_EQ(Open({{"MimeType", mime}}, {{"SamplesPerSecond", 44100}}, &esds), QZR_OK);
        EXPECT_EQ(format->GetObjectProfileIndication(), 64);
        EXPECT_EQ(Header(), m4a.extradata);
        EXPECT_EQ(format->GetBitstreamType(), 2);
        format->SetSamplingRate(44100);
        format->SetTimeAnchor(0);
        for (size_t k = 0; k < 4; ++k)
            EXPECT_EQ(Feed(k == 2 ? rig.LostPacket(46) : rig.PlainPacket(m4a.packets[k], uint32_t(k * 1000))), QZR_OK);
        QZRESULT end = QZR_OK;
        auto units = Drain(&end);
        EXPECT_EQ(end, QZR_INCOMPLETE);
        ASSERT_EQ(units.size(), 2u);
        EXPECT_EQ(units[0].bytes, m4a.packets[0]);
        EXPECT_EQ(units[1].time, 44100u);
        units = Drain();
        ASSERT_EQ(units.size(), 1u);
        EXPECT_EQ(units[0].bytes, m4a.packets[3]);
        EXPECT_EQ(units[0].time, 3u * 44100);
        EXPECT_EQ(units[0].flags, MP4A_FOLLOWS_LOSS);
    }
    // Without a usable descriptor the format is not taken.
    EXPECT_NE(Open({{"MimeType", "audio/X-TQ-MP4-RAWAU"}}), QZR_OK);
    const Bytes garbage = {0x03, 0x40, 0x00};
    EXPECT_NE(Open({{"MimeType", "audio/X-TQ-MP4-RAWAU"}}, {}, &garbage), QZR_OK);
}

TEST_F(Mp4aPayloadTest, AacGenericTakesAMatchingConfigurationElseBuildsOne)
{
    const Bytes opaque44 = {0x01, 0x12, 0x10};
    const struct {
        const char* name;
        Numbers numbers;
        const Bytes* opaque;
        uint8_t type;
        Bytes header;
    } cases[] = {
        {"default", {{"SamplesPerSecond", 22050}}, nullptr, 2, {0x13, 0x90}},
        {"mono default", {{"SamplesPerSecond", 8000}, {"Channels", 1}}, nullptr, 2, {0x15, 0x88}},
        {"rate outside the table", {{"SamplesPerSecond", 12345}}, nullptr, 2, {0x10, 0x10}},
        {"matching opaque data", {{"SamplesPerSecond", 44100}, {"Channels", 2}}, &opaque44, 1, {0x12, 0x10}},
        {"opaque data of another rate", {{"SamplesPerSecond", 48000}}, &opaque44, 2, {0x11, 0x90}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(Open({{"MimeType", "audio/X-QZ-AAC-GENERIC"}}, c.numbers, c.opaque), QZR_OK);
        EXPECT_EQ(format->GetBitstreamType(), c.type);
        EXPECT_EQ(Header(), c.header);
    }
    EXPECT_EQ(Open({{"MimeType", "audio/X-QZ-AAC-GENERIC"}}), QZR_FAIL);
}

class Mp4aAdtsTest : public Mp4aPayloadTest {
protected:
    void SetUp() override
    {
        const auto frames = splitADTSFrames(readAACTestFile(aacStreamFixturePath(AACStreamFixture::Stereo44)));
        ASSERT_GT(frames.size(), 2u);
        frame = frames[1];
        changed = withADTSFields(frame, -1, 1);
        const Bytes config = {0x12, 0x08};
        ASSERT_EQ(Open({{"MimeType", "audio/X-QZ-AAC-ADTS"}}, {{"SamplesPerSecond", 44100}}, &config), QZR_OK);
        EXPECT_EQ(format->GetBitstreamType(), 1);
        format->SetSamplingRate(44100);
        format->SetTimeAnchor(0);
        EXPECT_EQ(format->SetAUDuration(1024), QZR_NOTIMPL);
    }
    static Bytes Join(const std::vector<Bytes>& parts)
    {
        Bytes out;
        for (const Bytes& part : parts)
            out.insert(out.end(), part.begin(), part.end());
        return out;
    }
    static Bytes Body(const Bytes& adts) { return Bytes(adts.begin() + adtsHeaderLength(adts), adts.end()); }
    // The frame with its aac_frame_length field set.
    static Bytes WithLength(Bytes adts, uint32_t ulLength)
    {
        adts[3] = uint8_t((adts[3] & 0xFC) | (ulLength >> 11 & 3));
        adts[4] = uint8_t(ulLength >> 3);
        adts[5] = uint8_t((adts[5] & 0x1F) | (ulLength & 7) << 5);
        return adts;
    }

    Bytes frame;
    // The frame with another channel configuration.
    Bytes changed;
};

TEST_F(Mp4aAdtsTest, FramesOfAPacketComeOutWithoutHeadersAtItsTime)
{
    const Bytes crc = withADTSCRC(frame);
    EXPECT_EQ(Feed(Plain(Join({frame, crc, frame}), 1000)), QZR_OK);
    QZRESULT end = QZR_OK;
    const auto units = Drain(&end);
    EXPECT_EQ(end, QZR_INCOMPLETE);
    ASSERT_EQ(units.size(), 3u);
    for (const Unit& unit : units) {
        EXPECT_EQ(unit.bytes, Body(frame));
        EXPECT_EQ(unit.time, 44100u);
        EXPECT_EQ(unit.flags, 0u);
    }
    EXPECT_EQ(crc.size(), frame.size() + 2);
}

TEST_F(Mp4aAdtsTest, DamagedFramesDropTheirPacketAndFlagTheNextFrame)
{
    const struct {
        const char* name;
        Bytes packet;
        size_t before;
    } cases[] = {
        {"second frame cut short", Join({frame, Bytes(frame.begin(), frame.end() - 1)}), 1},
        {"length 0", WithLength(frame, 0), 0},
        {"length 5", WithLength(frame, 5), 0},
        {"length 8 with a CRC", WithLength(withADTSCRC(frame), 8), 0},
        {"no syncword", Join({frame, Filled(10, 0)}), 1},
        {"header cut short", Join({frame, Bytes(frame.begin(), frame.begin() + 6)}), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Feed(Plain(c.packet, 0)), QZR_OK);
        EXPECT_EQ(Feed(Plain(Join({frame, frame}), 100)), QZR_OK);
        QZRESULT end = QZR_OK;
        EXPECT_EQ(Drain(&end).size(), c.before);
        EXPECT_EQ(end, QZR_INCOMPLETE);
        const auto next = Drain();
        ASSERT_EQ(next.size(), 2u);
        EXPECT_EQ(next[0].flags, MP4A_FOLLOWS_LOSS);
        EXPECT_EQ(next[0].time, 4410u);
        EXPECT_EQ(next[1].flags, 0u);
    }
}

TEST_F(Mp4aAdtsTest, AChangedHeaderUnderTheConfigFlagBecomesTheConfiguration)
{
    // Without the flag the header is not looked at.
    EXPECT_EQ(Feed(Plain(frame, 0)), QZR_OK);
    EXPECT_EQ(Feed(Plain(changed, 100)), QZR_OK);
    auto units = Drain();
    ASSERT_EQ(units.size(), 2u);
    EXPECT_EQ(units[1].flags, 0u);
    EXPECT_EQ(Feed(Plain(Join({frame, frame}), 200, 0x10)), QZR_OK);
    units = Drain();
    ASSERT_EQ(units.size(), 2u);
    EXPECT_EQ(units[0].flags, 0u);
    EXPECT_EQ(Feed(Plain(Join({changed, changed}), 300, 0x10)), QZR_OK);
    units = Drain();
    ASSERT_EQ(units.size(), 2u);
    EXPECT_EQ(units[0].flags, MP4A_CONFIG_CHANGED);
    EXPECT_EQ(units[1].flags, 0u);
    EXPECT_EQ(Header(), Join({changed, changed}));
    EXPECT_EQ(format->GetBitstreamType(), 1);
}

TEST_F(Mp4aPayloadTest, RefusedAndIgnoredKinds)
{
    EXPECT_EQ(Open({{"MimeType", "audio/mpeg4-simple-A2"}}), QZR_NOTIMPL);
    EXPECT_EQ(Open({{"MimeType", "audio/unknown"}}), QZR_FAIL);
    EXPECT_EQ(Open({}), QZR_FAIL);
    EXPECT_NE(Open({{"MimeType", "audio/X-QZ-AAC-ADTS"}}), QZR_OK);
    // QCELP in this format: packets are let go at once and nothing is made.
    ASSERT_EQ(Open({{"MimeType", "audio/X-QZ-3GPP-QCELP"}}), QZR_OK);
    for (int i = 0; i < 100; ++i) {
        IQZPacket* packet = rig.PlainPacket(Filled(20, 1), uint32_t(i));
        EXPECT_EQ(format->SetPacket(packet), QZR_OK);
        EXPECT_EQ(packet->Release(), 0u);
    }
    CMediaPacket* out = nullptr;
    EXPECT_EQ(format->CreateMediaPacket(out), QZR_NOTIMPL);
    // Packetizer mode keeps the header and hands packets back as they came.
    format->Release();
    MP4APayloadFormat::Build(format);
    ASSERT_EQ(format->Init(rig.platform, 1), QZR_OK);
    ASSERT_EQ(format->SetStreamHeader(rig.Header({{"MimeType", "audio/anything"}})), QZR_OK);
    IQZValues* header = nullptr;
    ASSERT_EQ(format->GetStreamHeader(header), QZR_OK);
    header->Release();
    IQZPacket* in = rig.PlainPacket(Filled(3, 1), 5);
    EXPECT_EQ(format->SetPacket(in), QZR_OK);
    IQZPacket* back = nullptr;
    EXPECT_EQ(format->GetPacket(back), QZR_OK);
    EXPECT_EQ(back, in);
    back->Release();
    in->Release();
    EXPECT_EQ(format->GetPacket(back), QZR_INCOMPLETE);
    format->Flush();
    EXPECT_EQ(format->GetPacket(back), QZR_STREAM_DONE);
}

TEST_F(Mp4aPayloadTest, LatmFromAnFFmpegRtpStreamGivesTheFilesAccessUnits)
{
    const std::string path = aacStreamFixturePath(AACStreamFixture::Stereo44M4A);
    const AACContainerPackets m4a = readAACContainerPackets(path);
    const RtpCapture& capture = CaptureRtp(path, "-rtpflags latm");
    ASSERT_GT(capture.packets.size(), 10u);
    ASSERT_NE(capture.FormatParameters().find("config=400024203fc0"), std::string::npos) << capture.sdp;
    ASSERT_EQ(OpenLatm({{"MimeType", "audio/MP4A-LATM"},
                        {"PayloadParameters", capture.FormatParameters()},
                        {"FMTPconfig", "400024203fc0"}},
                       {{"SamplesPerSecond", capture.ClockRate()}, {"FMTPcpresent", 0}}),
              QZR_OK);
    EXPECT_EQ(Header(), (Bytes{0x12, 0x10}));
    EXPECT_EQ(format->GetBitstreamType(), 2);
    const uint32_t start = capture.packets.front().timestamp;
    std::vector<Unit> units;
    for (const RtpCapturedPacket& packet : capture.packets) {
        EXPECT_EQ(Feed(rig.RtpPacket(packet.payload, packet.timestamp - start, packet.marker ? 1 : 0)), QZR_OK);
        for (Unit& unit : Drain())
            units.push_back(std::move(unit));
    }
    ASSERT_GT(units.size(), m4a.packets.size() / 2);
    ASSERT_LE(units.size(), m4a.packets.size());
    for (size_t k = 0; k < units.size(); ++k) {
        EXPECT_EQ(units[k].bytes, m4a.packets[k]) << k;
        EXPECT_EQ(units[k].time, uint32_t(k * 1024)) << k;
    }
}

} // namespace mp4a_payload_test

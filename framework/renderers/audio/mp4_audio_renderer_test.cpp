// The MPEG-4 audio renderer and its format on lossless streams carried in mpeg4-generic RTP
// packets: PCM bit-exact on a continuous clock, timed jumps, concealed losses and their limits,
// several units in one packet, AAC from ffmpeg's mpeg4-generic and LATM RTP streams, and the
// renderer's identity.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "framework/renderers/audio/mp4_audio_format.h"
#include "framework/renderers/audio/mp4_audio_renderer.h"
#include "framework/engine/renderer_factories.h"
#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/qz_guids.h"
#include "framework/sources/fmtp_parser.h"
#include "framework/codecs/audio/aac/aac_audio_decoder.h"
#include "tests/support/aac/aac_decode_helpers.h"
#include "tests/support/aac/aac_reference_decoder.h"
#include "tests/support/aac/aac_sbr_payload_writer.h"
#include "tests/support/aac/aac_stream_fixtures.h"
#include "tests/support/aac/aac_stream_writer.h"
#include "tests/support/engine/fake_media_platform.h"
#include "tests/support/lossless_writer.h"
#include "tests/support/rfc3640_packetiser.h"
#include "tests/support/rtp_capture.h"

namespace mp4_audio_renderer_test {

constexpr uint32_t kRate = 44100;

std::string Hex(const std::vector<uint8_t>& bytes)
{
    std::string out;
    char digits[3];
    for (uint8_t byte : bytes) {
        snprintf(digits, sizeof digits, "%02X", byte);
        out += digits;
    }
    return out;
}

uint32_t MsOf(uint64_t ulTicks) { return uint32_t((ulTicks * 1000 + kRate / 2) / kRate); }

struct Frame {
    uint32_t time;
    std::vector<int16_t> pcm;
};

class MP4AudioRendererTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform = engine_test::FakeMediaPlatform::Make();
        renderer = new CMP4AudioRenderer;
        static_cast<IQZPlugin*>(renderer)->AddRef();
        ASSERT_EQ(renderer->InitPlugin(platform), QZR_OK);
    }
    void TearDown() override
    {
        if (format)
            format->Release();
        if (header)
            header->Release();
        if (renderer)
            static_cast<IQZPlugin*>(renderer)->Release();
        platform->Close();
        platform->Release();
    }
    // Opens a stereo lossless stream of n-sample blocks.
    void Open(int n)
    {
        blockSamples = n;
        LosslessHeaderFields fields;
        fields.maxBlockBytes = uint32_t(n) * 4;
        OpenStream("audio/x-ewlf-mpeg4-generic", writeLosslessHeader(fields));
    }
    void OpenStream(const char* pszMime, const std::vector<uint8_t>& config)
    {
        OpenWithParameters(pszMime, "profile-level-id=1; config=" + Hex(config) + "; " + rfc3640Parameters(layout));
    }
    // With bFmtp the parameters are also read into "FMTP" properties, as the SDP reader does.
    void OpenWithParameters(const char* pszMime, const std::string& parameters, bool bFmtp = false)
    {
        CreateValuesCCF(header, platform);
        if (bFmtp) {
            CQZFMTPParser parser(platform);
            ASSERT_EQ(parser.Parse(parameters.c_str(), header), QZR_OK);
        }
        const auto text = [&](const char* name, const std::string& value) {
            IQZBuffer* buffer = nullptr;
            CreateStringBufferCCF(buffer, value.c_str(), platform);
            header->SetPropertyCString(name, buffer);
            buffer->Release();
        };
        text("MimeType", pszMime);
        text("PayloadParameters", parameters);
        header->SetPropertyULONG32("SamplesPerSecond", kRate);
        header->SetPropertyULONG32("Channels", 2);
        header->SetPropertyULONG32("AvgBitRate", 900000);
        format = static_cast<CMP4AudioFormat*>(renderer->CreateFormatObject(header));
        ASSERT_NE(format, nullptr);
        ASSERT_EQ(format->Init(header), QZR_OK);
        format->SetStartTime(0);
        format->Reset();
    }
    // Block k of a stereo signal: a sine in the left channel, noise in the right.
    std::vector<int16_t> Block(int k) const
    {
        std::vector<int16_t> pcm(size_t(blockSamples) * 2);
        uint32_t seed = uint32_t(k) * 2654435761u + 1;
        for (int i = 0; i < blockSamples; ++i) {
            const double t = double(k * blockSamples + i) / kRate;
            pcm[size_t(i) * 2] = int16_t(std::lround(12000 * std::sin(2 * M_PI * 440 * t)));
            seed = seed * 1103515245u + 12345u;
            pcm[size_t(i) * 2 + 1] = int16_t(int32_t(seed >> 16) % 3000);
        }
        return pcm;
    }
    Rfc3640Unit Unit(int k, uint32_t ulIndex) const
    {
        Rfc3640Unit unit;
        const std::vector<int16_t> pcm = Block(k);
        unit.bytes = writeLosslessBlock(pcm.data(), blockSamples, 2, {});
        unit.indexField = ulIndex;
        return unit;
    }
    // One packet at the RTP time of its first block.
    void Send(const std::vector<Rfc3640Unit>& units, uint32_t ulRtpTime)
    {
        SendPayload(rfc3640Payload(units, layout), ulRtpTime);
    }
    void SendPayload(const std::vector<uint8_t>& payload, uint32_t ulRtpTime, uint16_t unRule = 1)
    {
        auto* packet = new CQZRTPPacket;
        packet->AddRef();
        IQZBuffer* buffer = nullptr;
        CreateAndSetBufferCCF(buffer, payload.data(), uint32_t(payload.size()), platform);
        packet->SetRTP(buffer, MsOf(ulRtpTime), ulRtpTime, 0, 0, unRule);
        buffer->Release();
        format->Enqueue(packet);
        packet->Release();
    }
    // Block k sent alone with the AU index.
    void SendBlock(int k, uint32_t ulIndex, uint32_t ulRtpTime) { Send({Unit(k, ulIndex)}, ulRtpTime); }
    void SendBlock(int k) { SendBlock(k, uint32_t(k), uint32_t(k * blockSamples)); }
    std::vector<Frame> Frames(uint32_t ulState = AUDIO_STATE_NORMAL)
    {
        std::vector<Frame> out;
        QZAudioData record;
        while (format->CreateAudioFrame(record, ulState) == QZR_OK) {
            const auto* samples = reinterpret_cast<const int16_t*>(record.pData->GetBuffer());
            out.push_back({record.ulAudioTime, std::vector<int16_t>(samples, samples + record.pData->GetSize() / 2)});
        }
        if (record.pData)
            record.pData->Release();
        return out;
    }

    void PlayHeAacCapture(const RtpCapture& capture, const AACContainerPackets& m4a);
    void PlayCaptureAsFFmpegDecodes(const RtpCapture& capture, const AACContainerPackets& m4a,
                                    size_t (*unitsOf)(const RtpCapturedPacket&));

    engine_test::FakeMediaPlatform* platform = nullptr;
    CMP4AudioRenderer* renderer = nullptr;
    CMP4AudioFormat* format = nullptr;
    IQZValues* header = nullptr;
    Rfc3640Layout layout{16, 16, 16, 0, 0, 0};
    int blockSamples = 4096;
};

TEST_F(MP4AudioRendererTest, LosslessBlocksPlayBitExactOnAContinuousClock)
{
    Open(4096);
    EXPECT_EQ(format->GetDefaultPreroll(header), 464u);
    EXPECT_FALSE(format->CanChangeAudioStream());
    std::vector<Frame> frames;
    for (int k = 0; k < 12; ++k) {
        SendBlock(k);
        for (Frame& frame : Frames())
            frames.push_back(frame);
    }
    for (Frame& frame : Frames(AUDIO_STATE_END_OF_PACKETS))
        frames.push_back(frame);
    ASSERT_EQ(frames.size(), 12u);
    for (int k = 0; k < 12; ++k) {
        EXPECT_EQ(frames[size_t(k)].pcm, Block(k)) << k;
        EXPECT_EQ(frames[size_t(k)].time, MsOf(uint64_t(k) * 4096)) << k;
    }
    IQZValues* props = nullptr;
    ASSERT_EQ(static_cast<IQZPlugin*>(renderer)->QueryInterface(IID_IQZValues, reinterpret_cast<void**>(&props)),
              QZR_OK);
    uint32_t value = 0;
    EXPECT_EQ(props->GetPropertyULONG32("SrcSamplesPerSecond", value), QZR_OK);
    EXPECT_EQ(value, kRate);
    EXPECT_EQ(props->GetPropertyULONG32("SrcNumChannels", value), QZR_OK);
    EXPECT_EQ(value, 2u);
    EXPECT_EQ(props->GetPropertyULONG32("SrcBitRate", value), QZR_OK);
    EXPECT_EQ(value, 900000u);
    props->Release();
}

TEST_F(MP4AudioRendererTest, SeveralUnitsInAPacketComeOutOneFramePerCall)
{
    Open(1024);
    Send({Unit(0, 0), Unit(1, 0), Unit(2, 0)}, 0);
    QZAudioData record;
    for (int k = 0; k < 3; ++k) {
        ASSERT_EQ(format->CreateAudioFrame(record, AUDIO_STATE_NORMAL), QZR_OK) << k;
        ASSERT_EQ(record.pData->GetSize(), 1024u * 4);
        EXPECT_EQ(record.ulAudioTime, MsOf(uint64_t(k) * 1024));
        const auto* samples = reinterpret_cast<const int16_t*>(record.pData->GetBuffer());
        EXPECT_EQ(std::vector<int16_t>(samples, samples + 2048), Block(k));
    }
    EXPECT_EQ(format->CreateAudioFrame(record, AUDIO_STATE_NORMAL), QZR_NO_DATA);
    if (record.pData)
        record.pData->Release();
}

// After a seek the renderer restarts at the start time: the first packet, stamped there, plays
// there and the clock runs on from it (the start time is not counted twice).
TEST_F(MP4AudioRendererTest, FramesAfterASeekAreStampedFromTheStartTime)
{
    Open(4096);
    const uint32_t startMs = 10000;
    format->SetStartTime(startMs);
    format->Reset();
    std::vector<Frame> frames;
    for (int k = 0; k < 3; ++k) {
        SendBlock(k, uint32_t(k), kRate * (startMs / 1000) + uint32_t(k) * 4096);
        for (Frame& frame : Frames())
            frames.push_back(frame);
    }
    ASSERT_EQ(frames.size(), 3u);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(frames[size_t(k)].pcm, Block(k)) << k;
        EXPECT_EQ(frames[size_t(k)].time, startMs + MsOf(uint64_t(k) * 4096)) << k;
    }
}

// Block 5 goes missing or arrives late; what fills the gap depends on its length.
TEST_F(MP4AudioRendererTest, GapsAreJumpedOrConcealed)
{
    struct Case {
        const char* name;
        int blockSamples;
        int skipped;          // blocks missing after block 4
        bool indexContinues;  // the AU index does not show the gap
        uint32_t concealed;   // silent samples per channel expected
    };
    const std::vector<Case> cases = {
        {"a timed gap with continuous indices jumps", 4096, 3, true, 0},
        {"a lost block is concealed", 4096, 1, false, 4096},
        {"a loss under 6 ms is not concealed", 64, 1, false, 0},
        {"a loss over 1 s is not concealed", 4096, 11, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (format)
            format->Release();
        format = nullptr;
        if (header)
            header->Release();
        header = nullptr;
        Open(c.blockSamples);
        std::vector<Frame> frames;
        std::vector<int> sent = {0, 1, 2, 3, 4, 5 + c.skipped, 6 + c.skipped, 7 + c.skipped};
        for (size_t i = 0; i < sent.size(); ++i) {
            const int k = sent[i];
            SendBlock(k, uint32_t(c.indexContinues ? int(i) : k), uint32_t(k * c.blockSamples));
            for (Frame& frame : Frames())
                frames.push_back(frame);
        }
        uint32_t silent = 0;
        std::vector<Frame> played;
        for (const Frame& frame : frames) {
            if (std::all_of(frame.pcm.begin(), frame.pcm.end(), [](int16_t v) { return v == 0; }))
                silent += uint32_t(frame.pcm.size() / 2);
            else
                played.push_back(frame);
        }
        EXPECT_EQ(silent, c.concealed);
        ASSERT_EQ(played.size(), sent.size());
        // Every block plays at its own time: after a concealed gap the clock has run on by the
        // silence, after a jump by the gap.
        for (size_t i = 0; i < sent.size(); ++i) {
            EXPECT_EQ(played[i].pcm, Block(sent[i])) << i;
            EXPECT_EQ(played[i].time, MsOf(uint64_t(sent[i]) * uint64_t(c.blockSamples))) << i;
        }
    }
}

// Plays the capture through the open format: the PCM past the decoder's delay equals the AAC
// decoder's alone on the units sent, and meets the accuracy target against FFmpeg's decode.
// unitsOf counts the access units a packet completes.
void MP4AudioRendererTest::PlayCaptureAsFFmpegDecodes(const RtpCapture& capture, const AACContainerPackets& m4a,
                                                     size_t (*unitsOf)(const RtpCapturedPacket&))
{
    std::vector<int16_t> ours;
    uint32_t firstTime = AUDIO_NO_TIME;
    const uint32_t start = capture.packets.front().timestamp;
    size_t units = 0;
    for (const RtpCapturedPacket& packet : capture.packets) {
        units += unitsOf(packet);
        SendPayload(packet.payload, packet.timestamp - start, packet.marker ? 1 : 0);
        for (const Frame& frame : Frames()) {
            if (firstTime == AUDIO_NO_TIME)
                firstTime = frame.time;
            ours.insert(ours.end(), frame.pcm.begin(), frame.pcm.end());
        }
    }
    ASSERT_LE(units, m4a.packets.size());
    const std::vector<std::vector<uint8_t>> sent(m4a.packets.begin(), m4a.packets.begin() + long(units));

    // The same access units through the AAC decoder alone.
    CAACDec direct;
    ASSERT_EQ(direct.OpenDecoder(kAACConfigAudioSpecific, m4a.extradata.data(), uint32_t(m4a.extradata.size())),
              QZR_OK);
    std::vector<int16_t> alone;
    std::vector<int16_t> block(4096);
    for (const auto& unit : sent) {
        uint32_t consumed = 0;
        uint32_t samples = uint32_t(block.size());
        if (QZ_SUCCEEDED(direct.Decode(unit.data(), uint32_t(unit.size()), consumed, block.data(), samples, false)))
            alone.insert(alone.end(), block.begin(), block.begin() + samples);
    }
    // Frames inside the decoder's delay are dropped; the rest are stamped earlier by it.
    const uint32_t delay = format->DecoderDelayMs();
    ASSERT_GT(ours.size(), alone.size() / 2);
    ASSERT_LE(ours.size(), alone.size());
    const size_t dropped = alone.size() - ours.size();
    ASSERT_EQ(dropped % 2048, 0u);
    EXPECT_TRUE(std::equal(ours.begin(), ours.end(), alone.begin() + long(dropped)));
    EXPECT_EQ(firstTime, MsOf(dropped / 2) - delay);
    EXPECT_GE(MsOf(dropped / 2), delay);

    // Shifted by the frames dropped, the PCM is what FFmpeg decodes from those units.
    AACReferenceDecoder reference("aac", m4a.extradata);
    ASSERT_TRUE(reference.valid());
    std::vector<std::vector<float>> theirs;
    std::vector<std::vector<int16_t>> oursFrames;
    for (size_t k = 0; k < sent.size(); ++k) {
        std::vector<float> frame = reference.decode(sent[k]);
        if (k < dropped / 2048)
            continue;
        theirs.push_back(std::move(frame));
        const size_t at = (k - dropped / 2048) * 2048;
        oursFrames.emplace_back(ours.begin() + long(at), ours.begin() + long(at + 2048));
    }
    const AACMatchFigures figures = compareWithReference(oursFrames, theirs, 2, {0, 1});
    EXPECT_GT(figures.samples, 0u);
    EXPECT_GE(figures.snrDecibels, 70.0);
    EXPECT_LT(figures.rmsDifference, 2.0);
    EXPECT_LE(figures.maxDifference, 16.0);
}


TEST_F(MP4AudioRendererTest, AacHbrFromAnRtpCaptureDecodesPastTheDecoderDelayAsFFmpegDecodes)
{
    const std::string path = aacStreamFixturePath(AACStreamFixture::Stereo44M4A);
    const RtpCapture& capture = CaptureRtp(path);
    ASSERT_GT(capture.packets.size(), 10u);
    OpenWithParameters("audio/mpeg4-generic", capture.FormatParameters());
    EXPECT_TRUE(format->CanChangeAudioStream());
    PlayCaptureAsFFmpegDecodes(capture, readAACContainerPackets(path), [](const RtpCapturedPacket& packet) {
        // AU headers of 16 bits each.
        return ((size_t(packet.payload[0]) << 8) | packet.payload[1]) / 16;
    });
}

TEST_F(MP4AudioRendererTest, LatmFromAnRtpCaptureDecodesAsFFmpegDecodes)
{
    const std::string path = aacStreamFixturePath(AACStreamFixture::Stereo44M4A);
    const RtpCapture& capture = CaptureRtp(path, "-rtpflags latm");
    ASSERT_GT(capture.packets.size(), 10u);
    EXPECT_EQ(capture.EncodingName(), "MP4A-LATM");
    // The format parameters become header properties as the SDP reader makes them.
    OpenWithParameters("audio/MP4A-LATM", capture.FormatParameters(), true);
    PlayCaptureAsFFmpegDecodes(capture, readAACContainerPackets(path),
                               [](const RtpCapturedPacket& packet) { return size_t(packet.marker ? 1 : 0); });
}

// HE-AAC: the 24 kHz stereo fixture with SBR payloads spliced in, copied by ffmpeg into an MPEG-4
// audio file whose configuration signals plain AAC (SBR is found in the frames).
std::string HeAacM4A()
{
    static const std::string path = [] {
        const std::string lcPath = aacStreamFixturePath(AACStreamFixture::Stereo24);
        const std::string adts = lcPath.substr(0, lcPath.rfind('/')) + "/he_stereo24.aac";
        const std::string m4a = lcPath.substr(0, lcPath.rfind('/')) + "/he_stereo24.m4a";
        const std::vector<uint8_t> stream =
            spliceSBRStream(readAACTestFile(lcPath), 2, 24000, [](int) { return SBRPayloadOptions{}; });
        std::FILE* file = std::fopen(adts.c_str(), "wb");
        if (!file)
            return std::string();
        std::fwrite(stream.data(), 1, stream.size(), file);
        std::fclose(file);
        const std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y -i '" + adts +
                                    "' -c copy -bsf:a aac_adtstoasc '" + m4a + "'";
        return std::system(command.c_str()) == 0 ? m4a : std::string();
    }();
    return path;
}

// Plays the capture: past the decoder's delay the PCM is the AAC decoder's alone on the same units, at
// twice the core rate.
void MP4AudioRendererTest::PlayHeAacCapture(const RtpCapture& capture, const AACContainerPackets& m4a)
{
    std::vector<int16_t> ours;
    const uint32_t start = capture.packets.front().timestamp;
    for (const RtpCapturedPacket& packet : capture.packets) {
        SendPayload(packet.payload, packet.timestamp - start, packet.marker ? 1 : 0);
        for (const Frame& frame : Frames())
            ours.insert(ours.end(), frame.pcm.begin(), frame.pcm.end());
    }
    QZAudioFormat audio{};
    ASSERT_EQ(format->GetAudioFormat(audio), QZR_OK);
    EXPECT_EQ(audio.ulSamplesPerSec, 48000u);

    CAACDec direct;
    ASSERT_EQ(direct.OpenDecoder(kAACConfigAudioSpecific, m4a.extradata.data(), uint32_t(m4a.extradata.size())),
              QZR_OK);
    std::vector<int16_t> alone;
    std::vector<int16_t> block(8192);
    for (const auto& unit : m4a.packets) {
        uint32_t consumed = 0;
        uint32_t samples = uint32_t(block.size());
        if (QZ_SUCCEEDED(direct.Decode(unit.data(), uint32_t(unit.size()), consumed, block.data(), samples, false)))
            alone.insert(alone.end(), block.begin(), block.begin() + samples);
    }
    uint32_t rate = 0;
    direct.GetSampleRate(rate);
    EXPECT_EQ(rate, 48000u);
    ASSERT_GT(ours.size(), alone.size() / 2);
    ASSERT_LE(ours.size(), alone.size());
    // What the renderer gave is a run of the decoder's output after its delay.
    const auto at = std::search(alone.begin(), alone.end(), ours.begin(), ours.begin() + 4096);
    ASSERT_NE(at, alone.end());
    const size_t offset = size_t(at - alone.begin());
    ASSERT_LE(offset + ours.size(), alone.size());
    EXPECT_TRUE(std::equal(ours.begin(), ours.end(), alone.begin() + long(offset)));
}

TEST_F(MP4AudioRendererTest, HeAacOverMpeg4GenericPlaysAtTheDoubledRate)
{
    const std::string path = HeAacM4A();
    ASSERT_FALSE(path.empty());
    const RtpCapture& capture = CaptureRtp(path);
    ASSERT_GT(capture.packets.size(), 10u);
    OpenWithParameters("audio/mpeg4-generic", capture.FormatParameters());
    PlayHeAacCapture(capture, readAACContainerPackets(path));
}

TEST_F(MP4AudioRendererTest, HeAacOverLatmPlaysAtTheDoubledRate)
{
    const std::string path = HeAacM4A();
    ASSERT_FALSE(path.empty());
    const RtpCapture& capture = CaptureRtp(path, "-rtpflags latm");
    ASSERT_GT(capture.packets.size(), 10u);
    // ffmpeg's LATM muxer signals the rate its parser found (48 kHz, the SBR output) as the core's; a sender
    // of implicit SBR signals the core's 24 kHz (sampling index 6, the low four bits of the third byte).
    std::string parameters = capture.FormatParameters();
    const size_t config = parameters.find("config=");
    ASSERT_NE(config, std::string::npos);
    ASSERT_EQ(parameters.substr(config + 7, 6), "400023");
    parameters[config + 12] = '6';
    OpenWithParameters("audio/MP4A-LATM", parameters, true);
    PlayHeAacCapture(capture, readAACContainerPackets(path));
}

TEST_F(MP4AudioRendererTest, IdentityAndCreateEntry)
{
    bool multiple = false;
    const char* description = nullptr;
    const char* copyright = nullptr;
    const char* more = nullptr;
    uint32_t version = 0;
    renderer->GetPluginInfo(multiple, description, copyright, more, version);
    EXPECT_STREQ(description, "Tessolan MPEG-4 Audio Renderer Plugin");
    EXPECT_EQ(version, 0xA0004171u);
    const char** types = nullptr;
    uint32_t granularity = 0;
    renderer->GetRendererInfo(types, granularity);
    EXPECT_STREQ(types[0], "audio/X-TQ-3GPP-QCELP");
    EXPECT_STREQ(types[2], "audio/x-ewlf-mpeg4-generic");
    EXPECT_STREQ(types[13], "audio/AMR-WB");
    EXPECT_EQ(types[14], nullptr);
    EXPECT_EQ(granularity, 100u);
    EXPECT_STREQ(renderer->GetRendererName(), "MPEG-4 Audio");
    EXPECT_STREQ(renderer->GetCodecFourCC(), "MP4A");
    EXPECT_EQ(CMP4AudioRenderer::KDACreateInstance(nullptr), QZR_FAIL);

    const auto saved = QZGetRendererFactories().aud;
    InstallMP4AudioRenderer();
    IUnknown* made = nullptr;
    EXPECT_EQ(AUD_QZCREATEINSTANCE(made), QZR_OK);
    ASSERT_NE(made, nullptr);
    made->Release();
    QZGetRendererFactories().aud = saved;
}

} // namespace mp4_audio_renderer_test

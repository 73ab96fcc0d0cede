// The Auvela renderer heard end to end: writer-made single-rate streams (a "genr" stream with
// lost packets, and a VBR stream) decoded through the fake codec by CAuvelaRenderer into the
// real audio player and session, mixed through the platform device and output unit into a WAV
// file paced on a test host clock. The test plays the engine's part: packets ahead of the
// player's time (held back for a while, so the stream runs dry), a time sync every 100 ms and
// a seek's notices. The fake codec's PCM is a level per coded frame that counts its decode
// calls and marks lost frames; the file must hold those levels in decode order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "framework/audio/audio_device.h"
#include "framework/audio/audio_player.h"
#include "framework/audio/audio_session.h"
#include "framework/renderers/audio/auvela_renderer.h"
#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/qz_guids.h"
#include "tests/support/audio/auvela_player_road.h"
#include "tests/support/audio/auvela_renderer_rig.h"
#include "tests/support/audio/fake_codec_entries.h"
#include "tests/support/audio/paced_wav_output.h"
#include "tests/support/audio/recording_error_messages.h"
#include "tests/support/auvela_writer.h"
#include "tests/support/engine/fake_engine.h"
#include "tests/support/engine/fake_media_platform.h"

namespace auvela_end_to_end {

constexpr uint32_t kRate = 44100;
constexpr uint32_t kFrameBytes = 38;
constexpr uint32_t kFramesPerBlock = 6;
constexpr uint32_t kBlockBytes = kFrameBytes * kFramesPerBlock;
constexpr uint32_t kBlockMs = 40;
constexpr uint32_t kFactor = 6;
// Stereo samples of one coded frame, and sample frames of it.
constexpr uint32_t kSamplesPerBlock = kRate * 2 * kBlockMs / 1000;
constexpr uint32_t kFramesOfCodedFrame = kSamplesPerBlock / kFramesPerBlock / 2;
constexpr uint32_t kAheadMs = 1200;
constexpr uint32_t kStreamMs = 6000;

// Coded frame i of the stream: its index in the first two bytes.
AuvelaBytes CodedFrame(uint32_t i)
{
    AuvelaBytes frame(kFrameBytes, 0x33);
    frame[0] = uint8_t(i >> 8);
    frame[1] = uint8_t(i);
    return frame;
}

struct EndToEndCase {
    const char* name;
    bool vbr;
    // Stored blocks (packets) lost.
    std::set<size_t> lost;
};

class AuvelaRendererEndToEndTest : public ::testing::TestWithParam<EndToEndCase>, protected audio_test::AuvelaPlayerRoad {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(OpenRoad());
        renderer = new CAuvelaRenderer;
        renderer->AddRef();
        codec.frameBytes = kFrameBytes;
        codec.samplesPerBlock = kSamplesPerBlock;
        MakePackets();
    }
    void TearDown() override
    {
        renderer->EndStream();
        renderer->Release();
        if (header)
            header->Release();
        CloseRoad();
    }

    // The stream's packets, one stored block each (VBR: two coded blocks each).
    void MakePackets()
    {
        const uint32_t blocks = kStreamMs / kBlockMs;
        if (GetParam().vbr) {
            for (uint32_t b = 0; b < blocks; b += 2) {
                std::vector<AuvelaBytes> payloadFrames;
                for (uint32_t k = b; k < b + 2; ++k) {
                    AuvelaBytes block;
                    for (uint32_t f = 0; f < kFramesPerBlock; ++f) {
                        const AuvelaBytes frame = CodedFrame(k * kFramesPerBlock + f);
                        block.insert(block.end(), frame.begin(), frame.end());
                    }
                    payloadFrames.push_back(block);
                }
                packets.push_back({uint16_t(b), b * kBlockMs, 0x0002, false, AuvelaVBRPayload(payloadFrames)});
            }
            return;
        }
        const std::vector<uint16_t> pattern = AuvelaGenericPattern(kFactor, kFramesPerBlock);
        AuvelaBytes stored;
        for (uint32_t sb = 0; sb < blocks / kFactor; ++sb) {
            AuvelaBytes frames;
            for (uint32_t i = 0; i < kFactor * kFramesPerBlock; ++i) {
                const AuvelaBytes frame = CodedFrame(sb * kFactor * kFramesPerBlock + i);
                frames.insert(frames.end(), frame.begin(), frame.end());
            }
            const AuvelaBytes interleaved = AuvelaInterleaveGeneric(frames, kFrameBytes, pattern);
            stored.insert(stored.end(), interleaved.begin(), interleaved.end());
        }
        packets = AuvelaPacketRun(stored, kBlockBytes, kFactor, 0, 0, kBlockMs, GetParam().lost);
    }
    QZRESULT StartRenderer()
    {
        AuvelaV5Fields fields;
        fields.interleaverId = GetParam().vbr ? "vbrs" : "genr";
        fields.interleaveFactor = GetParam().vbr ? 1 : kFactor;
        fields.blockSize = kBlockBytes;
        fields.frameSize = kFrameBytes;
        fields.bytesPerMinute = kBlockBytes * 60000 / kBlockMs;
        fields.sampleRate = fields.actualSampleRate = uint16_t(kRate);
        fields.channels = 2;
        QZRESULT r = renderer->InitPlugin(engineUnknown);
        if (QZ_SUCCEEDED(r))
            r = renderer->StartStream(engineStream, enginePlayer);
        if (QZ_FAILED(r))
            return r;
        CreateValuesCCF(header, platform);
        IQZBuffer* opaque = nullptr;
        const AuvelaBytes stored = AuvelaHeaderV5(fields);
        CreateAndSetBufferCCF(opaque, stored.data(), uint32_t(stored.size()), platform);
        header->SetPropertyBuffer("OpaqueData", opaque);
        opaque->Release();
        IQZBuffer* flags = nullptr;
        const AuvelaBytes table = AuvelaRuleFlags({0x0002, 0});
        CreateAndSetBufferCCF(flags, table.data(), uint32_t(table.size()), platform);
        header->SetPropertyBuffer("KDFF 1.0 Flags", flags);
        flags->Release();
        header->SetPropertyULONG32("Duration", kStreamMs);
        return renderer->OnHeader(header);
    }
    // Packets up to the time (not included) from the next one on.
    void FeedUntil(uint32_t ulEnd)
    {
        for (; next < packets.size() && packets[next].time < ulEnd; ++next) {
            const AuvelaPacket& p = packets[next];
            IQZPacket* packet = nullptr;
            CreateInstanceCCF(IID_IQZPacket, reinterpret_cast<void**>(&packet), platform);
            IQZBuffer* buffer = nullptr;
            if (!p.lost)
                CreateAndSetBufferCCF(buffer, p.data.data(), uint32_t(p.data.size()), platform);
            packet->Set(buffer, p.time, 0, 0, p.ruleFlags ? 0 : 1);
            if (p.lost)
                packet->SetAsLost();
            if (buffer)
                buffer->Release();
            EXPECT_EQ(renderer->OnPacket(packet, 0), QZR_OK);
            packet->Release();
        }
        if (next == packets.size() && !ended) {
            ended = true;
            renderer->OnEndofPackets();
        }
    }
    void SeekPacketsTo(uint32_t ulTime)
    {
        // From the super block that holds the time.
        next = 0;
        for (size_t i = 0; i < packets.size() && packets[i].time <= ulTime; ++i)
            if (packets[i].ruleFlags)
                next = i;
    }
    void Resume()
    {
        header->SetPropertyULONG32("Resumed", 1);
        ResumePlayer();
    }
    // Plays on for the milliseconds of the host clock; while the clock is between holdFrom and
    // holdUntil no packet past holdAt is handed over.
    void Play(uint32_t ulMs)
    {
        for (uint32_t t = 0; t < ulMs; t += 5, played += 5) {
            output.Run(5, [this] { platform->Pump(5); }, [this] { return DevicePlays(); });
            const uint32_t now = player->GetCurrentPlayBackTime();
            const bool holding = played >= holdFrom && played < holdUntil;
            FeedUntil(holding ? std::min(holdAt, now + kAheadMs) : now + kAheadMs);
            if (now - lastSync >= 100) {
                lastSync = now;
                EXPECT_EQ(renderer->OnTimeSync(now), QZR_OK);
            }
        }
    }

    audio_test::PacedWavOutput output{"auvela-renderer-end-to-end"};
    CAuvelaRenderer* renderer = nullptr;
    FakeCodecEntries codec;
    IQZValues* header = nullptr;
    std::vector<AuvelaPacket> packets;
    size_t next = 0;
    bool ended = false;
    uint32_t lastSync = 0;
    uint32_t played = 0;
    uint32_t holdFrom = 0xFFFFFFFF;
    uint32_t holdUntil = 0;
    uint32_t holdAt = 0;
};

// The levels of the file's left channel as runs, silence left out.
struct LevelRun {
    int32_t level;
    size_t frames;
};

std::vector<LevelRun> LevelRuns(const WavContents& wav)
{
    std::vector<LevelRun> runs;
    const std::vector<int16_t> samples = wav.samples<int16_t>();
    for (size_t i = 0; i + 1 < samples.size(); i += 2) {
        const int32_t level = samples[i];
        if (level == 0)
            continue;
        if (!runs.empty() && runs.back().level == level)
            ++runs.back().frames;
        else
            runs.push_back({level, 1});
    }
    return runs;
}

TEST_P(AuvelaRendererEndToEndTest, TheCodecsOutputPlaysInBlockOrderThroughADryOutAndASeek)
{
    ASSERT_EQ(StartRenderer(), QZR_OK);
    uint32_t granularity = 0;
    ASSERT_EQ(player->Setup(granularity), QZR_OK);
    ASSERT_EQ(player->Seek(0), QZR_OK);
    FeedUntil(kAheadMs);
    Resume();
    EXPECT_EQ(renderer->OnTimeSync(0), QZR_OK);
    // From 600 ms on no packet past 1500 comes for 1.7 s: the stream runs dry.
    holdFrom = 600;
    holdAt = 1500;
    holdUntil = 2300;
    Play(2600);
    ASSERT_TRUE(DevicePlays());
    // The dry-out entered buffering (reported at each dry request while nothing came) and the
    // packets after it left it.
    const std::vector<std::string> beforeSeek = engineStream->reports;
    ASSERT_FALSE(beforeSeek.empty());
    EXPECT_EQ(beforeSeek.front(), "1,0");
    EXPECT_NE(std::find(beforeSeek.begin(), beforeSeek.end(), "1,1"), beforeSeek.end());
    for (size_t i = 1; i < beforeSeek.size(); ++i)
        if (beforeSeek[i] == "1,1") {
            EXPECT_EQ(beforeSeek[i - 1], "1,0");
        }
    EXPECT_GT(errors->Count("Entering Buffering on stream 0"), 0u);
    const size_t decodesBeforeSeek = codec.decodes.size();
    const uint32_t seekFrom = player->GetCurrentPlayBackTime();

    ASSERT_EQ(player->Pause(), QZR_OK);
    ASSERT_EQ(renderer->OnPreSeek(seekFrom, 4000), QZR_OK);
    ASSERT_EQ(player->Seek(4000), QZR_OK);
    ASSERT_EQ(renderer->OnPostSeek(seekFrom, 4000), QZR_OK);
    SeekPacketsTo(4000);
    FeedUntil(4000 + kAheadMs);
    lastSync = 4000;
    Resume();
    EXPECT_EQ(renderer->OnTimeSync(4000), QZR_OK);
    Play(1000);
    ASSERT_EQ(player->Pause(), QZR_OK);
    session->Close();

    // Every decode took one coded block in order; the frames of lost packets are marked lost.
    const std::vector<uint16_t> pattern = AuvelaGenericPattern(kFactor, kFramesPerBlock);
    std::vector<uint32_t> blockOf;
    for (const FakeCodecEntries::DecodeCall& call : codec.decodes) {
        ASSERT_EQ(call.input.size(), kBlockBytes);
        uint32_t first = 0xFFFFFFFF;
        for (uint32_t f = 0; f < kFramesPerBlock; ++f) {
            const uint32_t frame = (call.input[f * kFrameBytes] << 8) | call.input[f * kFrameBytes + 1];
            const bool received = (call.lossBits >> f) & 1;
            if (!received)
                continue;
            const uint32_t block = frame / kFramesPerBlock;
            if (first == 0xFFFFFFFF)
                first = block;
            EXPECT_EQ(block, first);
            EXPECT_EQ(frame % kFramesPerBlock, f);
        }
        blockOf.push_back(first);
    }
    for (size_t i = 1; i < decodesBeforeSeek; ++i)
        if (blockOf[i] != 0xFFFFFFFF && blockOf[i - 1] != 0xFFFFFFFF) {
            EXPECT_EQ(blockOf[i], blockOf[i - 1] + 1) << "decode " << i;
        }
    for (size_t lostPacket : GetParam().lost) {
        const size_t superBlock = lostPacket / kFactor;
        for (uint32_t i = 0; i < kFactor * kFramesPerBlock; ++i) {
            if (pattern[i] / kFramesPerBlock != lostPacket % kFactor)
                continue;
            const uint32_t codedBlock = uint32_t(superBlock * kFactor + i / kFramesPerBlock);
            bool seen = false;
            for (size_t d = 0; d < decodesBeforeSeek; ++d)
                if (d == codedBlock) {
                    seen = true;
                    EXPECT_EQ((codec.decodes[d].lossBits >> (i % kFramesPerBlock)) & 1, 0u) << "block " << codedBlock;
                }
            EXPECT_TRUE(seen) << codedBlock;
        }
    }
    // After the seek the decoding starts over at the super block that holds 4000.
    ASSERT_GT(codec.decodes.size(), decodesBeforeSeek);
    EXPECT_EQ(blockOf[decodesBeforeSeek] * kBlockMs / (kBlockMs * kFactor), 4000 / (kBlockMs * kFactor));

    // The file: a level per coded frame, (decode << 1) | received, for one coded frame's time,
    // in decode order. The mix scales levels a little down (by up to 3 here), and its volume
    // ramps after a resume, so levels are compared by order and closeness.
    struct Expected {
        int32_t value;
        size_t frames;
    };
    std::vector<Expected> expected;
    for (size_t d = 1; d < decodesBeforeSeek; ++d)
        for (uint32_t f = 0; f < kFramesPerBlock; ++f) {
            const auto value = int32_t((d << 1) | ((codec.decodes[d].lossBits >> f) & 1));
            if (!expected.empty() && expected.back().value == value)
                expected.back().frames += kFramesOfCodedFrame;
            else
                expected.push_back({value, kFramesOfCodedFrame});
        }
    const WavContents wav = output.CloseAndRead();
    ASSERT_EQ(wav.channels, 2);
    const std::vector<LevelRun> runs = LevelRuns(wav);
    std::string described;
    for (const LevelRun& run : runs)
        described += " " + std::to_string(run.level) + "x" + std::to_string(run.frames);
    // The seek is the one jump up.
    size_t split = 1;
    while (split < runs.size() && runs[split].level - runs[split - 1].level < 8)
        ++split;
    ASSERT_LT(split, runs.size()) << described;
    ASSERT_LE(split, expected.size()) << described;
    ASSERT_GT(split, 40u) << described;
    for (size_t i = 0; i < split; ++i) {
        EXPECT_LE(std::abs(runs[i].level - expected[i].value), 3) << "run " << i << described;
        if (i > 0) {
            EXPECT_EQ(runs[i].level > runs[i - 1].level, expected[i].value > expected[i - 1].value) << "run " << i;
        }
        if (i > 0 && i + 1 < split) {
            EXPECT_EQ(runs[i].frames, expected[i].frames) << "run " << i << described;
        }
    }
    // The dry-out is heard as silence between the blocks.
    const std::vector<int16_t> samples = wav.samples<int16_t>();
    size_t first = 0;
    while (first < samples.size() && samples[first] == 0)
        first += 2;
    size_t silent = 0;
    for (size_t i = first; i < samples.size(); i += 2)
        silent += samples[i] == 0;
    EXPECT_GT(silent, size_t(kRate) / 5) << described;
    // After the seek the first block heard is the one at 4000.
    const auto afterSeek = size_t((runs[split].level + 2) / 2);
    ASSERT_LT(afterSeek, blockOf.size());
    EXPECT_NEAR(double(blockOf[afterSeek] * kBlockMs), 4000.0, 2.0 * kBlockMs) << described;
    for (size_t i = split + 1; i < runs.size(); ++i)
        EXPECT_GT(runs[i].level, runs[i - 1].level) << "run " << i << described;
}

INSTANTIATE_TEST_SUITE_P(Streams, AuvelaRendererEndToEndTest,
                         ::testing::Values(EndToEndCase{"genr", false, {8, 21, 40}}, EndToEndCase{"vbr", true, {}}),
                         [](const ::testing::TestParamInfo<EndToEndCase>& info) { return std::string(info.param.name); });

}  // namespace auvela_end_to_end

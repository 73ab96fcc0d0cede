#include "app/HLSProxy/KZFFmpegOutputPacketQueue.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app/HLSProxy/KZFFmpegMuxer.h"
#include "app/HLSProxy/KZFFmpegSegmenterStreamsTestSupport.h"
#include "app/HLSProxy/KZFFmpegTimingFilter.h"

namespace {

// A muxer over the streams writing into nothing, and a queue configured with it.
struct QueueBench {
    explicit QueueBench(bool withVideo = true, bool withAudio = true) : streams(withVideo, withAudio) {
        EXPECT_TRUE(muxer.openWithSourceVideoStream(streams.video, streams.audio, nullptr));
        EXPECT_TRUE(muxer.openNullOutputContextWithError(nullptr));
        EXPECT_TRUE(muxer.beginWritingWithHeader(true, nullptr));
        queue.configureWithMuxer(muxer, false, AV_NOPTS_VALUE);
    }
    KZFFmpegOutputStream* output(char kind) { return kind == 'V' ? muxer.videoStream() : muxer.audioStream(); }
    // Re-timed output packet of kind 'V' or 'A' at the DTS; the input packet gets the position.
    bool insert(char kind, std::int64_t dts, bool fence, std::int64_t pos = -1) {
        KZFFmpegOutputStream* stream = output(kind);
        SyntheticPacket packet(stream->index, dts, pos);
        return queue.insertOutputPacket(*packet.packet, stream, *packet.packet, fence, muxer, nullptr);
    }
    void interleave(char kind, std::int64_t dts) {
        SyntheticPacket packet(output(kind)->index, dts);
        queue.interleavePacket(KZFFmpegPacket::initWithAVPacket(*packet.packet, output(kind)));
    }
    // The queue as "V10 A10 ...".
    std::string contents() const {
        std::string text;
        for (const auto& p : queue.packets())
            text += (text.empty() ? "" : " ") + std::string(p->isVideo() ? "V" : "A") + std::to_string(p->avPacket()->dts);
        return text;
    }

    SyntheticStreams streams;
    KZFFmpegMuxer muxer;
    KZFFmpegOutputPacketQueue queue;
};

TEST(KZFFmpegOutputPacketQueueTest, PacketsAreInterleavedByDTSWithVideoFirst) {
    QueueBench bench;
    for (auto [kind, dts] : {std::pair{'V', 10}, {'A', 10}, {'V', 20}, {'A', 15}}) bench.interleave(kind, dts);
    EXPECT_EQ(bench.contents(), "V10 A10 A15 V20");
}

TEST(KZFFmpegOutputPacketQueueTest, OnlyPacketsBeforeTheLastVideoFollowedByAudioAreWritten) {
    struct Case {
        const char* queued;
        int written;
        const char* left;
    };
    const Case cases[] = {{"VVVAAA", 2, "V3 A4 A5 A6"}, {"AAVV", 0, "A1 A2 V3 V4"}, {"VAVA", 2, "V3 A4"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.queued);
        QueueBench bench;
        int dts = 1;
        for (const char* k = c.queued; *k; ++k) bench.interleave(*k, dts++);
        EXPECT_TRUE(bench.queue.writeInterleavedPacketsWithMuxer(bench.muxer, nullptr));
        EXPECT_EQ(bench.queue.numWrittenPackets(), c.written);
        EXPECT_EQ(bench.contents(), c.left);
    }
}

// A write that fails ends the write with false; the packets before the safe point leave the queue,
// those after the failed one included.
TEST(KZFFmpegOutputPacketQueueTest, AFailedInterleavedWriteDropsEverythingBeforeTheSafePoint) {
    struct Case {
        std::vector<std::pair<char, std::int64_t>> queued;
        const char* left;
    };
    // The muxer refuses a packet without a timestamp, which sorts first.
    constexpr std::int64_t kNone = AV_NOPTS_VALUE;
    const Case cases[] = {{{{'V', kNone}, {'V', 1}, {'V', 2}, {'A', 3}}, "V2 A3"},
                          {{{'V', kNone}, {'V', kNone}, {'V', 1}, {'V', 2}, {'V', 3}, {'A', 4}}, "V3 A4"},
                          {{{'V', kNone}, {'V', 1}, {'A', 2}}, "V1 A2"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.left);
        QueueBench bench;
        for (auto [kind, dts] : c.queued) bench.interleave(kind, dts);
        EXPECT_FALSE(bench.queue.writeInterleavedPacketsWithMuxer(bench.muxer, nullptr));
        EXPECT_EQ(bench.queue.numWrittenPackets(), 0);
        EXPECT_EQ(bench.contents(), c.left);
    }
}

// At a cut, audio before the first video packet of the cut still ends the segment; the first audio at
// or after it ends the segment and stays queued with the video for the next one, which can be read
// again from the earliest of them in the file.
TEST(KZFFmpegOutputPacketQueueTest, TheFenceKeepsWhatBelongsToTheNextSegment) {
    QueueBench bench;
    ASSERT_TRUE(bench.insert('V', 9000, true, 500));
    ASSERT_TRUE(bench.insert('A', 8990, true, 400));
    EXPECT_TRUE(bench.queue.needTrailingPacket());
    EXPECT_EQ(bench.queue.numWrittenPackets(), 0);
    ASSERT_TRUE(bench.insert('A', 9010, true, 600));
    EXPECT_FALSE(bench.queue.needTrailingPacket());
    EXPECT_EQ(bench.queue.numWrittenPackets(), 1);
    EXPECT_EQ(bench.contents(), "V9000 A9010");

    const auto snapshot = bench.queue.generateSnapshot();
    ASSERT_TRUE(snapshot->isValid());
    EXPECT_EQ(snapshot->seekFileBytePosition, 500);
    EXPECT_EQ(snapshot->seekDTS, 9000);
    EXPECT_EQ(snapshot->seekStreamIndex, bench.muxer.videoStream()->index);
    EXPECT_EQ(snapshot->startingDTS, 9000);
    EXPECT_FALSE(KZFFmpegOutputPacketQueue().generateSnapshot()->isValid());
}

TEST(KZFFmpegOutputPacketQueueTest, AStreamAloneIsWrittenAtOnceAndStopsAtTheFirstFencePacket) {
    QueueBench bench(false, true);
    ASSERT_TRUE(bench.insert('A', 1, false));
    ASSERT_TRUE(bench.insert('A', 2, false));
    EXPECT_EQ(bench.queue.numWrittenPackets(), 2);
    ASSERT_TRUE(bench.insert('A', 3, true));
    ASSERT_TRUE(bench.insert('A', 4, true));
    EXPECT_EQ(bench.queue.numWrittenPackets(), 2);
    EXPECT_EQ(bench.contents(), "A3 A4");
    EXPECT_FALSE(bench.queue.needTrailingPacket());
}

TEST(KZFFmpegOutputPacketQueueTest, TheHighPassDropsInputBelowItsDTS) {
    QueueBench bench;
    bench.queue.configureWithMuxer(bench.muxer, true, 50);
    ASSERT_TRUE(bench.insert('V', 40, false));
    ASSERT_TRUE(bench.insert('V', 60, false));
    EXPECT_EQ(bench.contents(), "V60");
}

TEST(KZFFmpegTimingFilterTest, MissingDTSComeFromTheInputClockAndDTSKeepRising) {
    SyntheticStreams streams;
    KZFFmpegMuxer muxer;
    ASSERT_TRUE(muxer.openWithSourceVideoStream(streams.video, streams.audio, nullptr));
    KZFFmpegTimingFilter filter;
    // Video in 1/90000: the clock starts at the first PTS and advances by each packet's duration.
    SyntheticPacket first(0, 0);
    first.packet->duration = 9000;
    filter.updateStreamTimingFromInputPacket(*first.packet, *streams.video);
    SyntheticPacket withoutDTS(0, AV_NOPTS_VALUE);
    withoutDTS.packet->pts = AV_NOPTS_VALUE;
    filter.updateStreamTimingFromInputPacket(*withoutDTS.packet, *streams.video);
    EXPECT_EQ(filter.inputVideoStreamTiming.dtsLast, 100000);
    AVPacket* out = av_packet_alloc();
    filter.applyTimingFromInputPacket(*withoutDTS.packet, *streams.video, *out, *muxer.videoStream());
    EXPECT_EQ(out->dts, 9000);
    EXPECT_EQ(out->pts, AV_NOPTS_VALUE);
    // A DTS at or below the last written one is pushed past it, and the PTS with it.
    muxer.videoStream()->lastDTS = 20000;
    SyntheticPacket late(0, 15000);
    filter.applyTimingFromInputPacket(*late.packet, *streams.video, *out, *muxer.videoStream());
    EXPECT_EQ(out->dts, 20001);
    EXPECT_EQ(out->pts, 20001);
    av_packet_free(&out);
}

// Audio stamped in whole milliseconds comes out at its exact sample positions: 1024 samples at 44.1 kHz
// apart, not the rounded milliseconds rescaled.
TEST(KZFFmpegTimingFilterTest, AudioTimestampsAreSampleExact) {
    SyntheticStreams streams;
    streams.audio->time_base = {1, 1000};
    KZFFmpegMuxer muxer;
    ASSERT_TRUE(muxer.openWithSourceVideoStream(streams.video, streams.audio, nullptr));
    KZFFmpegTimingFilter filter;
    const AVRational out = muxer.audioStream()->timeBase;
    AVPacket* packet = av_packet_alloc();
    bool anyRoundedAway = false;
    for (std::int64_t k = 0; k < 12; ++k) {
        const std::int64_t ms = (k * 1024 * 1000 + 22050) / 44100;
        SyntheticPacket input(streams.audio->index, ms);
        filter.applyTimingFromInputPacket(*input.packet, *streams.audio, *packet, *muxer.audioStream());
        const std::int64_t exact = av_rescale_q(k * 1024, AVRational{1, 44100}, out);
        EXPECT_EQ(packet->dts, exact) << k;
        EXPECT_EQ(packet->pts, exact) << k;
        anyRoundedAway = anyRoundedAway || av_rescale_q(ms, streams.audio->time_base, out) != exact;
    }
    EXPECT_TRUE(anyRoundedAway) << "the milliseconds alone would not give these times";
    av_packet_free(&packet);
}

TEST(KZFFmpegTimingFilterTest, AudioWithoutASampleRateDoesNotAdvanceItsClock) {
    for (const int sampleRate : {44100, 0}) {
        SCOPED_TRACE(sampleRate);
        SyntheticStreams streams(false, true, sampleRate);
        KZFFmpegTimingFilter filter;
        SyntheticPacket packet(0, 0);
        filter.updateStreamTimingFromInputPacket(*packet.packet, *streams.audio);
        EXPECT_EQ(filter.inputAudioStreamTiming.dtsNext, sampleRate ? 1000000LL * 1024 / sampleRate : 0);
        const auto copy = filter.clone();
        filter.reset();
        EXPECT_FALSE(filter.inputAudioStreamTiming.sawFirstPacket);
        EXPECT_TRUE(copy->inputAudioStreamTiming.sawFirstPacket);
    }
}

}  // namespace

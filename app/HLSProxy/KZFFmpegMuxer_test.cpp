/*
 * Checks the chunked memory output and the muxer's snapshots and refusals. The chunk test pushes
 * packets through a RAM output while a handler on a global queue records what arrives, then
 * compares chunk sizes, indexes and the remainder. The muxer tests write synthetic packets through
 * whole segments and compare the bytes, or open with streams that must be refused.
 */
#include "app/HLSProxy/KZFFmpegMuxer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "app/HLSProxy/KZFFmpegSegmenterStreamsTestSupport.h"
#include "platform/foundation/ns_run_loop.h"

namespace {

using namespace std::chrono_literals;

// Filled on a dispatch queue and read by the test, so both vectors are touched under the mutex.
struct Delivered {
    std::mutex mutex;
    std::vector<std::size_t> sizes;
    std::vector<std::uint32_t> indexes;
};

// Writes `packets` transport packets into a chunked memory output; the consumer asks for the next chunk
// as each one arrives unless `asks` is false. A consumer that asks is waited for as long as a loaded
// machine may take to run the delivery; one that never asks times out after 200 ms.
struct ChunkRun {
    // The constructor performs the whole run, so the results can be read as soon as the object
    // exists.
    ChunkRun(int packets, bool asks) {
        sync = KZFFmpegSegmentTransferSynchronizer::initWithTransferID(7, 0, nullptr, asks ? 10000ms : 200ms, 50ms);
        // The handler captures shared pointers instead of this, so a delivery that runs late still
        // has valid objects to write to.
        auto delivered = this->delivered;
        auto consumer = sync;
        KZFFmpegRAMTransferOutputContext output(
            [delivered, consumer, asks](std::uint64_t id, const std::optional<NSURL>&, bool final, const std::optional<NSData>& data,
                                        std::uint32_t index, const NSErrorPtr&) {
                EXPECT_EQ(id, 7u);
                EXPECT_FALSE(final);
                std::lock_guard lock(delivered->mutex);
                delivered->sizes.push_back(data ? data->size() : 0);
                delivered->indexes.push_back(index);
                // Signalling is how the consumer asks for the next chunk; without it the writing
                // side waits until its timeout.
                if (asks) consumer->signal();
            },
            DispatchQueue::global(), sync, true, 0);
        const std::vector<std::uint8_t> packet(188, 0x47);
        for (int i = 0; i < packets; ++i) EXPECT_EQ(output.writeBuffer(packet.data(), packet.size()), 188);
        // The remainder and the index are read before close(), while the output is still in use.
        rest = output.data().size();
        chunkIndex = output.chunkIndex();
        output.close();
    }
    std::shared_ptr<Delivered> delivered = std::make_shared<Delivered>();
    KZFFmpegSegmentTransferSynchronizerPtr sync;
    std::size_t rest = 0;
    std::uint32_t chunkIndex = 0;
};

TEST(KZFFmpegRAMTransferOutputContextTest, SegmentsAreHandedOverInChunksBelow512KiB) {
    struct Case {
        const char* name;
        int packets;
        bool asks;
        std::vector<std::size_t> chunks;
        std::size_t rest;
        std::uint32_t nextIndex;
        bool timedOut;
    };
    // 512 KiB is 524288 bytes, and 2788 packets of 188 bytes make 524144; one more would give
    // 524332. 6000 packets are 1128000 bytes, so two chunks leave 79712. When the consumer never
    // asks, the second 524144 bytes are neither delivered nor part of the remainder, and the index
    // stays at 1.
    const Case cases[] = {
        {"6000 packets", 6000, true, {524144, 524144}, 79712, 2, false},
        {"a small segment", 100, true, {}, 18800, 0, false},
        {"a consumer that never asks", 6000, false, {524144}, 79712, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChunkRun run(c.packets, c.asks);
        // Every chunk handed to the queue has been delivered, so that no delivery outlives the test.
        ASSERT_TRUE(runMainRunLoopUntil([&] {
            std::lock_guard lock(run.delivered->mutex);
            return run.delivered->sizes.size() >= run.chunkIndex;
        }));
        std::lock_guard lock(run.delivered->mutex);
        EXPECT_EQ(run.delivered->sizes, c.chunks);
        // Indexes count up from 0 in delivery order, without gaps.
        for (std::size_t i = 0; i < run.delivered->indexes.size(); ++i) EXPECT_EQ(run.delivered->indexes[i], i);
        EXPECT_EQ(run.rest, c.rest);
        EXPECT_EQ(run.chunkIndex, c.nextIndex);
        EXPECT_EQ(run.sync->timeoutExpired(), c.timedOut);
    }
}

// Writes a few access units of both streams from the DTS on.
void writeUnits(KZFFmpegMuxer& muxer, std::int64_t fromDTS, int count) {
    for (int i = 0; i < count; ++i) {
        for (KZFFmpegOutputStream* stream : {muxer.videoStream(), muxer.audioStream()}) {
            // A muxer opened with one stream returns null for the other.
            if (!stream) continue;
            // 3000 ticks of the 90 kHz clock are a thirtieth of a second. Twenty units from 0 end
            // at DTS 57000, so the next segment starts at 60000.
            SyntheticPacket packet(stream->index, fromDTS + i * 3000);
            NSErrorPtr error;
            ASSERT_TRUE(muxer.writePacket(*packet.packet, &error)) << (error ? error->localizedDescription() : "");
        }
    }
}

// Runs one segment in the required order: output, begin, packets, end, close. The checks are
// EXPECT because a gtest ASSERT cannot be used in a function that returns a value.
NSData segmentBytes(KZFFmpegMuxer& muxer, bool header, std::int64_t fromDTS) {
    EXPECT_TRUE(muxer.openOutputContextWithPath(std::nullopt, nullptr, nullptr, nullptr, true, 0, nullptr));
    EXPECT_TRUE(muxer.beginWritingWithHeader(header, nullptr));
    writeUnits(muxer, fromDTS, 20);
    EXPECT_TRUE(muxer.endWritingWithTrailer(false, nullptr));
    return muxer.closeOutputContext().value_or(NSData());
}

// A snapshot taken after one segment lets a fresh muxer write the next one byte for byte; it fits only
// a muxer with as many streams.
TEST(KZFFmpegMuxerTest, ASnapshotReproducesTheNextSegmentOnAMuxerOfTheSameStreams) {
    SyntheticStreams streams;
    KZFFmpegMuxer muxer;
    ASSERT_TRUE(muxer.openWithSourceVideoStream(streams.video, streams.audio, nullptr));
    ASSERT_FALSE(segmentBytes(muxer, true, 0).empty());
    NSErrorPtr error;
    const auto snapshot = muxer.generateMpegTSMuxerSnapshot(&error);
    ASSERT_TRUE(snapshot);
    // The reference bytes: the segment is written without a header, so it depends on the state the
    // first one left behind.
    const NSData next = segmentBytes(muxer, false, 60000);

    KZFFmpegMuxer again;
    ASSERT_TRUE(again.openWithSourceVideoStream(streams.video, streams.audio, nullptr));
    ASSERT_TRUE(again.openNullOutputContextWithError(nullptr));
    ASSERT_TRUE(again.beginWritingWithHeader(true, nullptr));
    // Three units move the second muxer's state to something other than the snapshot, with a last
    // DTS of 6000 instead of 57000, so applying it has to replace real values.
    writeUnits(again, 0, 3);
    // The fallback is not empty, so a missing value would fail here as well.
    EXPECT_TRUE(again.closeOutputContext().value_or(NSData{1}).empty()) << "the null output keeps nothing";
    ASSERT_TRUE(again.applyMpegTSMuxerSnapshot(*snapshot, &error));
    EXPECT_TRUE(segmentBytes(again, false, 60000) == next);

    KZFFmpegMuxer videoOnly;
    ASSERT_TRUE(videoOnly.openWithSourceVideoStream(streams.video, nullptr, nullptr));
    // The snapshot holds two streams and this muxer one, so the count check refuses it.
    EXPECT_FALSE(videoOnly.applyMpegTSMuxerSnapshot(*snapshot, &error));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->localizedDescription(), "Failed to apply KZFFmpegMpegTSMuxerSnapshot to AVFormatContext");
    KZFFmpegMuxer closed;
    EXPECT_FALSE(closed.generateMpegTSMuxerSnapshot(&error));
    EXPECT_EQ(error->localizedDescription(), "AVFormatContext not opened");
}

TEST(KZFFmpegMuxerTest, StreamsTheWriterCannotCarryAreRefused) {
    SyntheticStreams streams;
    streams.audio->codecpar->codec_id = AV_CODEC_ID_VORBIS;
    KZFFmpegMuxer muxer;
    NSErrorPtr error;
    // Video is accepted before the audio codec is refused, so this also covers undoing a
    // half-finished open.
    EXPECT_FALSE(muxer.openWithSourceVideoStream(streams.video, streams.audio, &error));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->code(), 190);
    EXPECT_FALSE(muxer.isOpen());
    // An AudioSpecificConfig ADTS cannot express (an escape object type).
    streams.audio->codecpar->codec_id = AV_CODEC_ID_AAC;
    static const std::uint8_t escape[] = {0xf8, 0x00, 0x00};
    // FFmpeg expects zeroed padding behind extradata, allocated with its own allocator because the
    // codec parameters free it. The size set below leaves the padding out.
    streams.audio->codecpar->extradata = static_cast<std::uint8_t*>(av_mallocz(sizeof escape + AV_INPUT_BUFFER_PADDING_SIZE));
    std::copy(std::begin(escape), std::end(escape), streams.audio->codecpar->extradata);
    streams.audio->codecpar->extradata_size = sizeof escape;
    // The codec itself passes this time; the refusal comes from the writer when it opens with the
    // configuration.
    EXPECT_FALSE(muxer.openWithSourceVideoStream(streams.video, streams.audio, &error));
    EXPECT_EQ(error->code(), 190);
}

}  // namespace

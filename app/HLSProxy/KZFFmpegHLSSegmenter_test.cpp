#include "app/HLSProxy/KZFFmpegHLSSegmenter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>

#include "app/HLSProxy/KZFFmpegSegmenterError.h"
#include "app/HLSProxy/KZFFmpegSegmenterTestSupport.h"
#include "tests/support/media_fixtures.h"

namespace {

NSData concatenated(const std::vector<FetchedSegment>& segments) {
    NSData all;
    for (const auto& s : segments) all.insert(all.end(), s.bytes.begin(), s.bytes.end());
    return all;
}

// A video file of that duration, made once per process.
std::string videoOfDuration(const std::string& seconds) {
    const std::string path = segmenterScratchFolder() + "/video_" + seconds + ".mkv";
    if (!std::filesystem::exists(path)) {
        const auto made = runHLSProxyTool("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=64x48:rate=10 -t " + seconds +
                                          " -c:v libx264 -preset ultrafast -g 20 '" + path + "'");
        EXPECT_EQ(made.exitCode, 0) << made.output;
    }
    return path;
}

// The playlist's view of a segmentation: pieces of the target until at most twice it is left, a rest
// longer than the target halved; the playlist's durations are theirs (1 s for a file of unknown length); the
// target one more than the longest.
TEST(KZFFmpegHLSSegmenterTest, CutPointsAndDurationsFollowTheTotalDuration) {
    struct Case {
        const char* name;
        std::string path;
        double target;
        std::vector<double> durations, shown;
        double targetDuration;
    };
    const Case cases[] = {
        {"27 s", segmenterFixturePath(SegmenterFixture::MKVH264AAC), 10, {10, 8.5, 8.5}, {10, 8.5, 8.5}, 11},
        {"25 s", videoOfDuration("25"), 10, {10, 7.5, 7.5}, {10, 7.5, 7.5}, 11},
        {"10.5 s", videoOfDuration("10.5"), 10, {5.25, 5.25}, {5.25, 5.25}, 11},
        {"10 s", videoOfDuration("10"), 10, {10}, {10}, 11},
        {"no duration", mediaFixturePath(MediaFixture::StreamedMKV), 10, {0}, {1}, 2},
        {"a target below 1 s counts as 1 s", videoOfDuration("3"), 0.25, {1, 1, 1}, {1, 1, 1}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto segmenter = segmentedSegmenter(c.path, c.target);
        ASSERT_EQ(segmenter->numberOfSegments(), c.durations.size());
        for (std::size_t i = 0; i < c.durations.size(); ++i) {
            EXPECT_NEAR(segmenter->segmentDurations()[i], c.durations[i], 0.05) << i;
            EXPECT_NEAR(segmenter->durationForSegment(static_cast<std::uint32_t>(i)), c.shown[i], 0.05) << i;
        }
        EXPECT_EQ(segmenter->targetDuration(), c.targetDuration);
        EXPECT_THROW(segmenter->durationForSegment(segmenter->numberOfSegments()), std::out_of_range);
        for (std::uint32_t i = 1; i < segmenter->numberOfSegments(); ++i) {
            const auto cut = segmenter->timepointManager()->startingTimepointForSegment(i);
            ASSERT_TRUE(cut);
            EXPECT_FALSE(cut->isExact());
            EXPECT_EQ(cut->streamIndex, 0);
        }
    }
}

// A second segmentation finds the first's result and completes without error; a cancelled segmentation
// interrupts its reads and reports nothing; an input that cannot be opened leaves the state at 0.
TEST(KZFFmpegHLSSegmenterTest, SegmentationRunsOnceAndACancelledOneIsNotReported) {
    auto segmenter = segmentedSegmenter(segmenterFixturePath(SegmenterFixture::MKVH264AAC));
    const auto manager = segmenter->timepointManager();
    std::atomic<int> completions{0};
    segmenter->segmentWithCompletion([&](const NSErrorPtr& error) {
        EXPECT_EQ(error, nullptr);
        ++completions;
    });
    ASSERT_TRUE(runMainRunLoopUntil([&] { return completions.load() == 1; }));
    EXPECT_EQ(segmenter->timepointManager(), manager);

    auto cancelled = std::make_shared<KZFFmpegHLSSegmenter>(
        NSURL::fileURLWithPath(segmenterFixturePath(SegmenterFixture::MKVH264AAC)), 10.0);
    cancelled->cancelSegmentation();
    cancelled->segmentWithCompletion([&](const NSErrorPtr&) { ++completions; });
    drainTransmuxingQueue(*cancelled);
    DispatchQueue::drainMainQueue();
    EXPECT_EQ(completions.load(), 1);

    auto missing = std::make_shared<KZFFmpegHLSSegmenter>(NSURL::fileURLWithPath("/nonexistent/movie.mkv"), 10.0);
    NSErrorPtr error;
    EXPECT_FALSE(missing->retrieveMediaInfo(&error));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->code(), KZFFmpegSegmenterErrorFFmpeg);
    EXPECT_EQ(error->localizedDescription().rfind("avformat_open_input failed", 0), 0u);
    EXPECT_EQ(missing->state(), KZHLSSegmenterStateNone);
}

// Sequential segments continue where the last one stopped, and joined they decode to exactly the
// source's frames and sound.
TEST(KZFFmpegHLSSegmenterTest, SequentialSegmentsJoinIntoTheSourcesFramesAndSound) {
    const std::string source = segmenterFixturePath(SegmenterFixture::MKVH264AAC);
    auto segmenter = segmentedSegmenter(source);
    ASSERT_EQ(segmenter->numberOfSegments(), 3u);
    std::vector<FetchedSegment> segments;
    for (std::uint32_t i = 0; i < 3; ++i) {
        segments.push_back(fetchChunks(*segmenter, i));
        ASSERT_EQ(segments.back().error, nullptr) << i << ": " << segmenterErrorText(segments.back().error);
        EXPECT_EQ(segmenter->transmuxer()->lastTransmuxSought(), i == 0) << i;
    }
    const std::string joined = writeSegmentFile(concatenated(segments), "sequential.ts");
    for (const char* kind : {"v", "a"}) {
        SCOPED_TRACE(kind);
        const auto expected = decodedFrameChecksums(source, kind);
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(decodedFrameChecksums(joined, kind), expected);
    }
}

// Segment 5 first, then 4, then the rest in a random order: every cut falls on the packet the first
// request found, so the segments joined in index order still decode to the source.
TEST(KZFFmpegHLSSegmenterTest, SegmentsInAnyOrderCutAtTheSamePackets) {
    const std::string source = segmenterFixturePath(SegmenterFixture::MKVH264AAC);
    auto segmenter = segmentedSegmenter(source, 2.0);
    const std::uint32_t count = segmenter->numberOfSegments();
    ASSERT_EQ(count, 14u);
    std::vector<std::uint32_t> order(count);
    std::iota(order.begin(), order.end(), 0u);
    order.erase(std::remove_if(order.begin(), order.end(), [](std::uint32_t i) { return i == 4 || i == 5; }), order.end());
    std::shuffle(order.begin(), order.end(), std::mt19937(7));
    order.insert(order.begin(), {5u, 4u});
    std::vector<FetchedSegment> segments(count);
    for (std::uint32_t index : order) {
        segments[index] = fetchSegment(*segmenter, index);
        ASSERT_EQ(segments[index].error, nullptr) << index << ": " << segmenterErrorText(segments[index].error);
        if (index == 5) {
            const auto cut = segmenter->timepointManager()->startingTimepointForSegment(5);
            EXPECT_TRUE(cut->isExact());
            EXPECT_GE(cut->dtsPositionSecs, 10.0);
            EXPECT_TRUE(segmenter->transmuxer()->lastTransmuxSought());
        }
        if (index == 4) {
            EXPECT_TRUE(segmenter->transmuxer()->lastTransmuxSought());
        }
    }
    const std::string joined = writeSegmentFile(concatenated(segments), "any_order.ts");
    for (const char* kind : {"v", "a"}) {
        SCOPED_TRACE(kind);
        EXPECT_EQ(decodedFrameChecksums(joined, kind), decodedFrameChecksums(source, kind));
    }
}

// A segment's bytes are a function of its index alone: segment 5 read in order after 4, read alone
// by a segmenter of its own, after a jump from 2 and after a jump back from 9 is the same bytes.
TEST(KZFFmpegHLSSegmenterTest, ASegmentsBytesDoNotDependOnTheSegmentBeforeIt) {
    const std::string source = segmenterFixturePath(SegmenterFixture::MKVH264AAC);
    const auto fifthAfter = [&](const std::vector<std::uint32_t>& before) {
        auto segmenter = segmentedSegmenter(source, 2.0);
        for (std::uint32_t index : before) {
            const FetchedSegment earlier = fetchSegment(*segmenter, index);
            EXPECT_EQ(earlier.error, nullptr) << index << ": " << segmenterErrorText(earlier.error);
        }
        const FetchedSegment fifth = fetchSegment(*segmenter, 5);
        EXPECT_EQ(fifth.error, nullptr) << segmenterErrorText(fifth.error);
        return fifth.bytes;
    };
    const NSData inOrder = fifthAfter({0, 1, 2, 3, 4});
    ASSERT_FALSE(inOrder.empty());
    const struct {
        const char* name;
        std::vector<std::uint32_t> before;
    } ways[] = {{"alone", {}}, {"after a jump from 2", {2}}, {"after a jump back from 9", {9}}};
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        const NSData bytes = fifthAfter(way.before);
        EXPECT_EQ(bytes.size(), inOrder.size());
        EXPECT_TRUE(bytes == inOrder);
    }
}

// A segment asked for again (after it came whole, and after a transfer cancelled mid-chunk) is rebuilt
// from its saved state byte for byte; after the last segment a new start writes segment 0 afresh.
TEST(KZFFmpegHLSSegmenterTest, RetriesOfASegmentAreByteIdentical) {
    auto segmenter = segmentedSegmenter(segmenterFixturePath(SegmenterFixture::MKVHighRate));
    ASSERT_EQ(segmenter->numberOfSegments(), 3u);
    const FetchedSegment first0 = fetchChunks(*segmenter, 0);
    const FetchedSegment first1 = fetchChunks(*segmenter, 1);
    const FetchedSegment again1 = fetchChunks(*segmenter, 1);
    ASSERT_EQ(again1.error, nullptr) << segmenterErrorText(again1.error);
    ASSERT_GE(first1.chunkIndexes.size(), 2u) << "the segment comes in several chunks";
    EXPECT_TRUE(segmenter->transmuxer()->lastTransmuxSought()) << "the same segment again is sought";
    EXPECT_TRUE(again1.bytes == first1.bytes) << "the same segment again";

    const FetchedSegment first2 = fetchChunks(*segmenter, 2);
    const FetchedSegment aborted2 = fetchChunks(*segmenter, 2, 1);
    EXPECT_EQ(aborted2.chunkIndexes.size(), 1u);
    const FetchedSegment retried2 = fetchChunks(*segmenter, 2);
    ASSERT_EQ(retried2.error, nullptr) << segmenterErrorText(retried2.error);
    EXPECT_TRUE(retried2.bytes == first2.bytes) << "again after a transfer cancelled mid-chunk";
    EXPECT_TRUE(segmenter->transmuxer()->lastTransmuxSought());

    const FetchedSegment second0 = fetchChunks(*segmenter, 0);
    EXPECT_TRUE(second0.bytes == first0.bytes) << "a fresh start after the last segment";
    std::vector<std::uint32_t> expectedIndexes(first1.chunkIndexes.size());
    std::iota(expectedIndexes.begin(), expectedIndexes.end(), 0u);
    EXPECT_EQ(first1.chunkIndexes, expectedIndexes);
    for (std::size_t i = 0; i + 1 < first1.chunkSizes.size(); ++i) EXPECT_EQ(first1.chunkSizes[i], 524144u) << i;
}

// A consumer that never asks for the next chunk makes the producer give up; the next request for another
// segment starts afresh with a header (continuity counters from 0).
TEST(KZFFmpegHLSSegmenterTest, AnUnaskedTransferTimesOutAndTheNextSegmentStartsAfresh) {
    auto segmenter = segmentedSegmenter(segmenterFixturePath(SegmenterFixture::MKVHighRate));
    segmenter->setTransferWaits(std::chrono::milliseconds(300), std::chrono::milliseconds(100));
    auto fetched = std::make_shared<FetchedSegment>();
    segmenter->chunksForSegment(
        0, [](KZHLSTransferID, const NSErrorPtr&) {},
        [fetched](KZHLSTransferID, bool final, const NSData&, std::uint32_t chunkIndex, const NSErrorPtr& error) {
            fetched->chunkIndexes.push_back(chunkIndex);
            if (final) {
                fetched->error = error;
                fetched->completed = true;
            }
        });
    ASSERT_TRUE(runMainRunLoopUntil([&] { return fetched->completed; }));
    ASSERT_NE(fetched->error, nullptr);
    EXPECT_EQ(fetched->error->code(), KZFFmpegSegmenterErrorInternal);
    EXPECT_EQ(fetched->error->localizedDescription(), "Wait timeout expired");
    EXPECT_EQ(fetched->chunkIndexes, (std::vector<std::uint32_t>{0, 0}));
    EXPECT_FALSE(segmenter->transmuxer()->lastTransmuxedSegmentSuccess());

    const FetchedSegment next = fetchSegment(*segmenter, 1);
    ASSERT_EQ(next.error, nullptr) << segmenterErrorText(next.error);
    EXPECT_TRUE(segmenter->transmuxer()->lastTransmuxSought());
    ASSERT_GE(next.bytes.size(), 188u * 3);
    // SDT, PAT and PMT open the segment, each with continuity counter 0.
    for (std::size_t packet = 0; packet < 3; ++packet) EXPECT_EQ(next.bytes[packet * 188 + 3] & 0x0f, 0) << packet;
}

// The last cut moved past the end: the segment before runs to the end of the file and the last one
// finds no packet.
TEST(KZFFmpegHLSSegmenterTest, ALastSegmentWithoutPacketsFails) {
    auto segmenter = segmentedSegmenter(segmenterFixturePath(SegmenterFixture::MKVH264AAC));
    const auto last = segmenter->timepointManager()->startingTimepointForSegment(2);
    last->dtsPositionSecs = 1000;
    const FetchedSegment segment = fetchSegment(*segmenter, 2);
    ASSERT_NE(segment.error, nullptr);
    EXPECT_EQ(segment.error->localizedDescription(), "No packets in the segment");
    EXPECT_FALSE(segment.url.has_value());
}

// With audio alone the cuts fall on audio key frames, and the segments join into the source's sound.
TEST(KZFFmpegHLSSegmenterTest, AudioAloneIsCutAtAudioKeyFrames) {
    const std::string source = segmenterFixturePath(SegmenterFixture::MKVAACOnly);
    auto segmenter = segmentedSegmenter(source);
    ASSERT_EQ(segmenter->numberOfSegments(), 3u);
    std::vector<FetchedSegment> segments;
    for (std::uint32_t i = 0; i < 3; ++i) {
        segments.push_back(fetchSegment(*segmenter, i));
        ASSERT_EQ(segments.back().error, nullptr) << segmenterErrorText(segments.back().error);
    }
    for (std::uint32_t i = 1; i < 3; ++i) {
        const auto cut = segmenter->timepointManager()->startingTimepointForSegment(i);
        EXPECT_TRUE(cut->isExact());
        EXPECT_TRUE(cut->isKeyframe);
        EXPECT_EQ(cut->streamIndex, 0);
    }
    EXPECT_EQ(decodedFrameChecksums(writeSegmentFile(concatenated(segments), "audio_only.ts"), "a"),
              decodedFrameChecksums(source, "a"));
}

// File mode writes each segment under the segment folder with a name from the source's; ffprobe reads
// it without complaint, with the stream types of a transport stream and the source's timestamps.
TEST(KZFFmpegHLSSegmenterTest, FileModeSegmentsAreReadByFFprobe) {
    const auto folder = std::filesystem::path(segmenterScratchFolder()) / "segment_files";
    std::filesystem::create_directories(folder);
    const auto source = std::filesystem::path(segmenterScratchFolder()) / "My Movie (1).mkv";
    std::filesystem::copy_file(segmenterFixturePath(SegmenterFixture::MKVH264AAC), source,
                               std::filesystem::copy_options::overwrite_existing);
    auto segmenter = segmentedSegmenter(source.string(), 10.0, false, false, folder.string());
    EXPECT_TRUE(segmenter->willReturnURLForSegment());
    EXPECT_FALSE(segmenter->canDeliverSegmentChunks());
    EXPECT_EQ(segmenter->segmentURLFromSourceURL(NSURL::fileURLWithPath("/media/movie.avi"), 7).path(),
              (folder / "movie_00007.ts").string());
    EXPECT_EQ(segmenter->segmentURLFromSourceURL(NSURL::URLWithString("http://127.0.0.1/a/..%2F..%2Fetc.mkv"), 1).path(),
              (folder / "etc_00001.ts").string());
    const FetchedSegment segment = fetchSegment(*segmenter, 1);
    ASSERT_EQ(segment.error, nullptr) << segmenterErrorText(segment.error);
    ASSERT_TRUE(segment.url.has_value());
    EXPECT_EQ(segment.url->path(), (folder / "My_Movie__1__00001.ts").string());
    const auto probe = runHLSProxyTool("ffprobe -v warning -show_entries stream=codec_name:packet=stream_index,pts,dts -of csv=p=0 '" +
                                       segment.url->path() + "'");
    EXPECT_EQ(probe.exitCode, 0);
    EXPECT_EQ(probe.output.find("ontinuity"), std::string::npos) << probe.output;
    EXPECT_NE(probe.output.find("h264"), std::string::npos);
    EXPECT_NE(probe.output.find("aac"), std::string::npos);
    // The first video packet of segment 1 is the cut packet, its DTS copied through in 90 kHz.
    const auto cut = segmenter->timepointManager()->startingTimepointForSegment(1);
    const std::int64_t cutDTS = av_rescale_q(cut->dts, AVRational{1, 1000}, AVRational{1, 90000});
    EXPECT_NE(probe.output.find("0," + std::to_string(cutDTS) + "," + std::to_string(cutDTS)), std::string::npos)
        << probe.output.substr(0, 400);
}

}  // namespace

/*
 * Runs the demuxer over fixture files, a local TLS server and a scripted I/O context, and checks
 * which streams it selects, how reading ends, where seeks land and what a failure leaves behind.
 * Most tests open an input and drain it through readAll, whose result keeps the packets together
 * with the end-of-file flag and the error, so that the ways of ending can be told apart. The
 * scripted input replays a file from memory and misbehaves from a chosen byte on. Its faults are
 * armed after the open, so that probing sees a healthy file.
 */
#include "app/HLSProxy/KZFFmpegDemuxer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <utility>

#include "app/HLSProxy/KZFFmpegSegmenterError.h"
#include "tests/support/hls/segmenter_fixtures.h"
#include "tests/support/process_temporary_paths.h"
#include "tests/support/tls_file_server.h"

namespace {

// The owner's answer to the interrupt question.
class Owner : public KZFFmpegDemuxerDelegate {
public:
    bool shouldInterruptDemuxer(KZFFmpegDemuxer&) override { return interrupt; }
    // Atomic, so the answer could also be changed while another thread is inside an FFmpeg call.
    // It starts as false to let the open go through.
    std::atomic<bool> interrupt{false};
};

// What a run of reads came to. The end of the input sets endOfFile, a failure sets error, and an
// interrupt or a reached limit leaves both unset.
struct Read {
    std::vector<KZFFmpegPacketPtr> packets;
    bool endOfFile = false;
    NSErrorPtr error;
};

// The limit is tested before readPacket is called, so a limited run takes no packet beyond it and
// the caller can read on from there.
Read readAll(KZFFmpegDemuxer& demuxer, std::size_t limit = 100000) {
    Read read;
    KZFFmpegPacketPtr packet;
    while (read.packets.size() < limit && demuxer.readPacket(&packet, &read.endOfFile, &read.error)) read.packets.push_back(packet);
    return read;
}

// Reads each fixture to its end and compares the streams of the packets with the chosen ones, so a
// leaked packet of another stream and a chosen stream without packets both fail.
TEST(KZFFmpegDemuxerTest, OnlyStreamsThePlayerDecodesOverHLSAreChosen) {
    struct Case {
        const char* name;
        SegmenterFixture fixture;
        bool video, audio;
    };
    const Case cases[] = {
        {"H.264, a subtitle and two AAC streams", SegmenterFixture::MKVSubtitleTwoAAC, true, true},
        {"MPEG-4 Part 2 with AAC: audio alone", SegmenterFixture::MKVMPEG4AAC, false, true},
        {"FLV", SegmenterFixture::FLVH264AAC, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KZFFmpegDemuxer demuxer;
        NSErrorPtr error;
        ASSERT_TRUE(demuxer.openInputFile(NSURL::fileURLWithPath(segmenterFixturePath(c.fixture)), &error))
            << error->localizedDescription();
        EXPECT_EQ(demuxer.videoStream() != nullptr, c.video);
        EXPECT_EQ(demuxer.audioStream() != nullptr, c.audio);
        // The duration is checked for the audio-only case too, where the audio stream alone
        // decides whether the container's figure is shortened.
        EXPECT_NEAR(demuxer.totalDurationSecs(), kSegmenterFixtureDuration, 0.1);
        const Read read = readAll(demuxer);
        EXPECT_TRUE(read.endOfFile);
        EXPECT_EQ(read.error, nullptr);
        std::set<int> streams;
        for (const auto& p : read.packets) streams.insert(p->avPacket()->stream_index);
        std::set<int> chosen;
        if (demuxer.videoStream()) chosen.insert(demuxer.videoStream()->index);
        if (demuxer.audioStream()) chosen.insert(demuxer.audioStream()->index);
        // With two AAC tracks and a subtitle in the file, just two indexes may turn up: the
        // video's and that of one audio track.
        EXPECT_EQ(streams, chosen);
    }
}

// The code tells how far the open got: 191 comes from FFmpeg refusing the input, 190 from an input
// that opened but had no stream to choose.
TEST(KZFFmpegDemuxerTest, InputsThatCannotBeSegmentedFailToOpen) {
    struct Case {
        const char* name;
        NSURL url;
        long code;
        const char* text;
    };
    const Case cases[] = {
        {"WebM with VP8 and Vorbis", NSURL::fileURLWithPath(segmenterFixturePath(SegmenterFixture::WebMVP8Vorbis)), 190,
         "No supported streams found"},
        {"a missing file", NSURL::fileURLWithPath("/nonexistent/movie.mkv"), 191, "avformat_open_input failed"},
        {"a scheme outside the whitelist", NSURL::URLWithString("ftp://127.0.0.1/movie.mkv"), 191, "avformat_open_input failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KZFFmpegDemuxer demuxer;
        NSErrorPtr error;
        EXPECT_FALSE(demuxer.openInputFile(c.url, &error));
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->code(), c.code);
        // rfind with position 0 matches only at the start, so this is a prefix test that allows
        // further detail after the text.
        EXPECT_EQ(error->localizedDescription().rfind(c.text, 0), 0u) << error->localizedDescription();
        // Holds for both kinds of failure: a refused open clears the context itself, and a failed
        // selection goes through close().
        EXPECT_EQ(demuxer.formatContext(), nullptr);
    }
}

// An https source opens only from a server whose certificate the trust store vouches for.
TEST(KZFFmpegDemuxerTest, AnHTTPSSourceOpensOnlyFromAServerTheTrustStoreVouchesFor) {
    const tls_test::TrustedAuthority authority;
    const struct {
        const char* name;
        const tls_test::TLSIdentity& identity;
        bool opens;
    } cases[] = {{"trusted", tls_test::TestCertificates().server, true},
                 {"an unknown authority", tls_test::TestCertificates().unknownCA, false},
                 {"expired", tls_test::TestCertificates().expired, false},
                 {"another name", tls_test::TestCertificates().wrongName, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tls_test::TLSFileServer server(segmenterFixturePath(SegmenterFixture::MKVH264AAC), c.identity);
        KZFFmpegDemuxer demuxer;
        NSErrorPtr error;
        EXPECT_EQ(demuxer.openInputFile(NSURL::URLWithString(server.urlFor("movie.mkv")), &error), c.opens)
            << (error ? error->localizedDescription() : "");
        // A rejected certificate ends the connection during the handshake, before any HTTP request
        // is sent, so the server must have counted none.
        if (!c.opens) EXPECT_EQ(server.Requests(), 0u);
    }
}

// An input read through an I/O context of the test's: a "try again" answer once, or, from some byte on,
// failures for ever.
struct ScriptedInput {
    // Holds the whole file in memory. The buffer comes from av_malloc because FFmpeg may free or
    // replace it, and the context gets no seek callback, so the demuxer can only read forwards.
    explicit ScriptedInput(const std::string& path) {
        std::ifstream file(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(file), {});
        auto* buffer = static_cast<unsigned char*>(av_malloc(4096));
        io = avio_alloc_context(buffer, 4096, 0, this, &ScriptedInput::read, nullptr, nullptr);
    }
    ~ScriptedInput() {
        // Frees the buffer through the context and not through the pointer from the constructor,
        // since FFmpeg may have swapped it. avio_context_free does not release the buffer itself.
        if (io) av_freep(&io->buffer);
        avio_context_free(&io);
    }
    // Serves one request of FFmpeg's. The scripted faults are looked at before the data, so they
    // also take effect when the position has already passed their byte.
    static int read(void* opaque, std::uint8_t* into, int size) {
        auto* self = static_cast<ScriptedInput*>(opaque);
        ++self->reads;
        // The position moves in whole blocks and seldom hits the byte exactly, hence the
        // comparison with >=. With blocks of 4096 and a mark at 5000, the requests at 0 and 4096
        // succeed and the one at 8192 is refused.
        if (self->tryAgainAt >= 0 && self->position >= static_cast<std::size_t>(self->tryAgainAt)) {
            // Disarms the answer, so the next request at the same position gets its data and no
            // byte is skipped.
            self->tryAgainAt = -1;
            ++self->triedAgain;
            return AVERROR(EAGAIN);
        }
        // Never disarmed, unlike the answer above: each later request fails as well.
        if (self->failFrom >= 0 && self->position >= static_cast<std::size_t>(self->failFrom)) return AVERROR(EIO);
        if (self->position >= self->bytes.size()) return AVERROR_EOF;
        // The last block is cut to what is left: at position 8192 of 10000 bytes, a request for
        // 4096 gets 1808.
        const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(size), self->bytes.size() - self->position);
        std::copy_n(self->bytes.begin() + static_cast<std::ptrdiff_t>(self->position), n, into);
        self->position += n;
        return static_cast<int>(n);
    }
    std::vector<std::uint8_t> bytes;
    std::size_t position = 0;
    // A negative value switches the fault off, so by default the input is an ordinary file.
    long tryAgainAt = -1, failFrom = -1;
    int reads = 0, triedAgain = 0;
    AVIOContext* io = nullptr;
};

// The first block counts the packets of an undisturbed run, and the two others measure the
// disturbed runs against that number.
TEST(KZFFmpegDemuxerTest, ATryAgainIsReadAgainAndEndlessFailuresGiveUp) {
    const std::string path = segmenterFixturePath(SegmenterFixture::FLVH264AAC);
    std::size_t packetsInFile = 0;
    {
        KZFFmpegDemuxer plain;
        ASSERT_TRUE(plain.openInputFile(NSURL::fileURLWithPath(path), nullptr));
        packetsInFile = readAll(plain).packets.size();
    }
    {
        ScriptedInput input(path);
        // Declared after the input, so it is destroyed first: closing the demuxer still needs the
        // I/O context that the input frees.
        KZFFmpegDemuxer demuxer;
        NSErrorPtr error;
        ASSERT_TRUE(demuxer.openInputWithIOContext(input.io, &error)) << error->localizedDescription();
        input.tryAgainAt = static_cast<long>(input.bytes.size() / 2);
        const Read read = readAll(demuxer);
        // Proves that the fault took place; without it the test would pass on an input that never
        // said "try again".
        EXPECT_EQ(input.triedAgain, 1);
        EXPECT_TRUE(read.endOfFile) << "reading went on to the end";
        // The packet being read when the input said "try again" may be lost to the container reader.
        EXPECT_GE(read.packets.size() + 1, packetsInFile);
    }
    {
        ScriptedInput input(path);
        KZFFmpegDemuxer demuxer;
        ASSERT_TRUE(demuxer.openInputWithIOContext(input.io, nullptr));
        // From the middle of the file on, the reads keep failing, which drives readPacket into its
        // limit on consecutive failures instead of to an end of file.
        input.failFrom = static_cast<long>(input.bytes.size() / 2);
        const Read read = readAll(demuxer);
        EXPECT_LT(read.packets.size(), packetsInFile);
        EXPECT_FALSE(read.endOfFile);
        ASSERT_NE(read.error, nullptr);
        EXPECT_EQ(read.error->localizedDescription().rfind("av_read_frame failed", 0), 0u) << read.error->localizedDescription();
    }
}

TEST(KZFFmpegDemuxerTest, AnInterruptEndsReadingWithoutAnError) {
    // The demuxer keeps only a weak reference, so the test has to hold the owner for the interrupt
    // to have any effect.
    auto owner = std::make_shared<Owner>();
    KZFFmpegDemuxer demuxer(owner);
    ASSERT_TRUE(demuxer.openInputFile(NSURL::fileURLWithPath(segmenterFixturePath(SegmenterFixture::MKVH264AAC)), nullptr));
    EXPECT_EQ(readAll(demuxer, 10).packets.size(), 10u);
    owner->interrupt = true;
    const Read read = readAll(demuxer);
    // readPacket asks the owner before it calls FFmpeg, so not even a packet that is already
    // buffered comes out.
    EXPECT_TRUE(read.packets.empty());
    EXPECT_FALSE(read.endOfFile);
    EXPECT_EQ(read.error, nullptr);
    // The flag is still set, and the callback is installed before the input is opened, so this
    // demuxer is stopped while opening.
    KZFFmpegDemuxer interruptedOpen(owner);
    EXPECT_FALSE(interruptedOpen.openInputFile(NSURL::fileURLWithPath(segmenterFixturePath(SegmenterFixture::MKVH264AAC)), nullptr));
}

// Seeks to cut points: by position in seconds, by an exact DTS, to a packet that is no key frame; a cut
// point on a stream that was not chosen is refused.
TEST(KZFFmpegDemuxerTest, SeeksReachTheirCutPoints) {
    KZFFmpegDemuxer demuxer;
    ASSERT_TRUE(demuxer.openInputFile(NSURL::fileURLWithPath(segmenterFixturePath(SegmenterFixture::MKVH264AAC)), nullptr));
    // Index and time base are copied out, because the rewind further down opens the file again and
    // the stream behind them is freed.
    const int video = demuxer.videoStream()->index;
    const AVRational timeBase = demuxer.videoStream()->time_base;
    // Seeks backwards to the point and returns the first video packet read from there, passing
    // over audio packets; null when the input ends first.
    const auto firstVideoAfterSeek = [&](const KZTimepoint& point) -> KZFFmpegPacketPtr {
        NSErrorPtr error;
        EXPECT_TRUE(demuxer.seekToTimepoint(&point, true, &error)) << (error ? error->localizedDescription() : "");
        KZFFmpegPacketPtr packet;
        bool endOfFile = false;
        while (demuxer.readPacket(&packet, &endOfFile, nullptr))
            if (packet->isVideo()) return packet;
        return nullptr;
    };
    // Approximate, at 10.05 s: the position in the stream's time base; the first video packet read is
    // the first at or after it (frames are 0.1 s apart).
    auto packet = firstVideoAfterSeek(*KZTimepoint::initWithDTSPositionSecs(10.05, video));
    ASSERT_TRUE(packet);
    const double seconds = av_q2d(timeBase) * static_cast<double>(packet->avPacket()->dts);
    // The window is one frame wide, so with frames every 0.1 s only the one at 10.1 s fits.
    EXPECT_GE(seconds, 10.05);
    EXPECT_LT(seconds, 10.15);
    // Exact, at a frame that is no key frame: reading from the seek reaches that packet.
    const std::int64_t target = packet->avPacket()->dts + 5 * (packet->avPacket()->duration ? packet->avPacket()->duration : 100);
    const auto exact = KZTimepoint::initWithDTS(target, video);
    // The seek allows landing between key frames only for a time point that is not marked as one.
    ASSERT_FALSE(exact->isKeyframe);
    packet = firstVideoAfterSeek(*exact);
    ASSERT_TRUE(packet);
    // A backwards seek may land before the target but not after it, so the loop below reads
    // forward until the exact DTS turns up.
    EXPECT_LE(packet->avPacket()->dts, target);
    bool reached = packet->avPacket()->dts == target;
    KZFFmpegPacketPtr next;
    bool endOfFile = false;
    // The counter is raised only after isVideo() holds, so the limit of 200 counts video packets
    // and audio in between costs nothing.
    for (int i = 0; i < 200 && !reached && demuxer.readPacket(&next, &endOfFile, nullptr);)
        if (next->isVideo() && ++i) reached = next->avPacket()->dts == target;
    EXPECT_TRUE(reached);
    // Rewinding reads from the first packet again.
    ASSERT_TRUE(demuxer.seekToTimepoint(nullptr, true, nullptr));
    ASSERT_TRUE(demuxer.readPacket(&next, &endOfFile, nullptr));
    EXPECT_EQ(next->avPacket()->dts, 0);

    NSErrorPtr error;
    // Index 5 matches neither chosen stream, and the refusal comes before FFmpeg is asked to seek.
    const auto unrelated = KZTimepoint::initWithDTSPositionSecs(1, 5);
    EXPECT_FALSE(demuxer.seekToTimepoint(unrelated.get(), true, &error));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->localizedDescription(), "Seeking timepoint unrelated to selected streams");
}

// A rewind opens the file again; when the file is gone by then, the demuxer is left closed and every
// seek and read after it fails with an error instead of handing FFmpeg no context. A seek by a stream
// index the file does not have fails too.
TEST(KZFFmpegDemuxerTest, AFileThatCannotBeOpenedAgainLeavesEverySeekFailing) {
    namespace fs = std::filesystem;
    // A copy of its own, since the test deletes the file and the fixture must survive.
    const fs::path file = processTemporaryFolder("demuxer-rewind") / "movie.mkv";
    fs::copy_file(segmenterFixturePath(SegmenterFixture::MKVH264AAC), file);
    KZFFmpegDemuxer demuxer;
    ASSERT_TRUE(demuxer.openInputFile(NSURL::fileURLWithPath(file.string()), nullptr));
    NSErrorPtr error;
    // The stream count is one past the last valid index, the smallest that has to be refused.
    EXPECT_FALSE(demuxer.seekToClosestKeyframe(1, static_cast<int>(demuxer.formatContext()->nb_streams), true, &error));
    EXPECT_NE(error, nullptr);
    KZFFmpegPacketPtr packet;
    bool endOfFile = false;
    // Either this read or the refused seek above marks the demuxer as moved. Otherwise the rewind
    // would succeed at once without noticing that the file is gone.
    ASSERT_TRUE(demuxer.readPacket(&packet, &endOfFile, nullptr));

    fs::remove(file);
    error.reset();
    EXPECT_FALSE(demuxer.seekToTimepoint(nullptr, true, &error));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->localizedDescription().rfind("avformat_open_input failed", 0), 0u) << error->localizedDescription();
    EXPECT_EQ(demuxer.formatContext(), nullptr);
    const auto anyStream = KZTimepoint::initWithDTSPositionSecs(1, -1);
    const std::pair<const char*, std::function<bool(NSErrorPtr*)>> uses[] = {
        {"a seek to a time point", [&](NSErrorPtr* e) { return demuxer.seekToTimepoint(anyStream.get(), true, e); }},
        {"a seek to a key frame", [&](NSErrorPtr* e) { return demuxer.seekToClosestKeyframe(1, -1, true, e); }},
        {"a read", [&](NSErrorPtr* e) { return demuxer.readPacket(&packet, &endOfFile, e); }},
    };
    for (const auto& [name, use] : uses) {
        SCOPED_TRACE(name);
        // Cleared for each use, so that an error left by the one before cannot satisfy the check.
        error.reset();
        EXPECT_FALSE(use(&error));
        EXPECT_NE(error, nullptr);
    }
}

}  // namespace

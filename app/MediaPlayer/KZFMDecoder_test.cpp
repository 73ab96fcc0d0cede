/*
 * Drives the base decoder with streams of real fixture files, while hooks written by each test
 * stand for the decoding work. The hooks run on the decoder's thread, and DecoderRecorder, which
 * is both delegate and packet source, counts what the decoder reports. Tests wait on those counts
 * instead of sleeping, then compare the recorded states, threads and packet sizes. They cover
 * set-up, the prepare and play handshake, stopping at different points, flushing and the clock.
 */
#include "app/MediaPlayer/KZFMDecoder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "tests/support/media_fixtures.h"

namespace {

// Bounds each wait on the recorder, so a report that does not come fails the test instead of
// hanging it.
constexpr auto kDecoderDeadline = std::chrono::seconds(10);

// Owns an opened fixture. The tests declare it ahead of their decoders, so it is destroyed after
// them and the stream pointers they hold stay valid.
struct FormatContext {
    AVFormatContext* context = nullptr;
    explicit FormatContext(MediaFixture fixture) {
        const std::string path = mediaFixturePath(fixture);
        // The fatal ASSERT macros return from the function and cannot be used in a constructor; a
        // failed open is recorded here and leaves context null.
        EXPECT_EQ(0, avformat_open_input(&context, path.c_str(), nullptr, nullptr));
        if (context) {
            EXPECT_GE(avformat_find_stream_info(context, nullptr), 0);
        }
    }
    ~FormatContext() { avformat_close_input(&context); }
    // Negative when the file has no stream of that type.
    int indexOf(AVMediaType type) const { return av_find_best_stream(context, type, -1, -1, nullptr, 0); }
};

// A decoder whose hooks the test writes; each hook may wait for packets as a real decoder does.
class HookedDecoder : public KZFMDecoder {
public:
    // Set before prepareToPlay, because the decoder's thread reads the hooks without a lock. An
    // empty hook answers 0, as the base does.
    std::function<int(HookedDecoder&)> prepareHook;
    std::function<int(HookedDecoder&)> playHook;

protected:
    int prepareStream(AVStream*, AVCodecContext*) override { return prepareHook ? prepareHook(*this) : 0; }
    int playStream(AVStream*, AVCodecContext*) override { return playHook ? playHook(*this) : 0; }
};

// Reads packets until the queue answers otherwise; records what came.
struct PacketLog {
    // Guards the two fields below while the decoder's thread fills them; the tests read them
    // directly only after that thread has finished or when they did the reading themselves.
    std::mutex mutex;
    std::vector<int> sizes;  // -2 marks a flush request
    int lastResult = 0;
    // Answers 0 whatever ended the loop, so that as a hook it counts as success; the queue's own
    // answer is kept in lastResult.
    int readAll(KZFMDecoder& decoder) {
        AVPacket* packet = av_packet_alloc();
        int result;
        while ((result = decoder.getNextPacket(packet)) == 1) {
            std::lock_guard lock(mutex);
            // The marker is itself an empty packet, so without this check a flush would be logged
            // as size 0.
            sizes.push_back(decoder.isFlushRequest(packet) ? -2 : packet->size);
            // Empties the packet so that the next round can fill the same one.
            av_packet_unref(packet);
        }
        av_packet_free(&packet);
        std::lock_guard lock(mutex);
        lastResult = result;
        return 0;
    }
};

// Plays both roles a decoder reports to, under one mutex and one condition, so a single waitFor
// can watch any of the counters.
class DecoderRecorder : public KZFMDecoderDelegate, public KZFMDecoderPacketSource {
public:
    void decoderDidFinishPrepareToPlay(const std::shared_ptr<KZFMDecoder>& decoder) override {
        std::lock_guard lock(mutex_);
        ++prepared;
        // Taken during the report, since the decoder may have moved on by the time the test looks.
        stateAtPrepared = decoder->state();
        condition_.notify_all();
    }
    void decoderDidFinishPlayback(const std::shared_ptr<KZFMDecoder>& decoder) override {
        std::lock_guard lock(mutex_);
        ++finished;
        // Tells a finish reported by the decoder's thread from one reported inside the caller's
        // stop.
        finishThread = std::this_thread::get_id();
        stateAtFinish = decoder->state();
        contextAtFinish = decoder->codecContext();
        condition_.notify_all();
    }
    void decoderNeedsPackets() override {
        std::lock_guard lock(mutex_);
        ++needsPackets;
        condition_.notify_all();
    }
    // The predicate runs with mutex_ held, so it should read the fields and not call a method that
    // locks. False means that the deadline passed first.
    bool waitFor(const std::function<bool(DecoderRecorder&)>& holds) {
        std::unique_lock lock(mutex_);
        return condition_.wait_for(lock, kDecoderDeadline, [&] { return holds(*this); });
    }
    int prepared = 0, finished = 0, needsPackets = 0;
    unsigned stateAtPrepared = 0, stateAtFinish = 0;
    // Starts as a non-null value that is not dereferenced, so a null found later proves that the
    // finish report saw a closed codec.
    AVCodecContext* contextAtFinish = reinterpret_cast<AVCodecContext*>(1);
    std::thread::id finishThread;

private:
    std::mutex mutex_;
    std::condition_variable condition_;
};

// The payload is left unset, because the tests tell packets apart by size alone.
AVPacket* makePacket(int size) {
    AVPacket* packet = av_packet_alloc();
    EXPECT_EQ(0, av_new_packet(packet, size));
    return packet;
}

void send(KZFMDecoder& decoder, int size) {
    AVPacket* packet = makePacket(size);
    EXPECT_EQ(0, decoder.sendPacket(packet));
    // The queue has taken the payload over by now, so this releases only the emptied struct.
    av_packet_free(&packet);
}

struct MadeDecoder {
    std::shared_ptr<HookedDecoder> decoder;
    // Kept here because the decoder holds its delegate and demuxer weakly; without this owner the
    // recorder would be gone before the first report.
    std::shared_ptr<DecoderRecorder> recorder = std::make_shared<DecoderRecorder>();
};

MadeDecoder makeHooked(const FormatContext& format, AVMediaType type) {
    MadeDecoder made;
    // Starts at 1 so that a 0 afterwards proves makeDecoder wrote it.
    int error = 1;
    made.decoder = KZFMDecoder::makeDecoder<HookedDecoder>(format.context, format.indexOf(type), &error);
    EXPECT_EQ(0, error);
    if (made.decoder) {
        made.decoder->setDelegate(made.recorder);
        made.decoder->setDemuxer(made.recorder);
    }
    return made;
}

struct SetUpCase {
    const char* label;
    MediaFixture fixture;
    AVMediaType type;
    int indexShift;  // 0: the stream of that type; otherwise an index that names no stream
    int expectedError;
    // Null marks a case in which no decoder may come back.
    const char* expectedName;
};

TEST(KZFMDecoderSetUp, OpensTheAppsCodecsAndRefusesBadIndicesAndSnifferOnlyCodecs) {
    const SetUpCase cases[] = {
        {"mjpeg video", MediaFixture::AVIMJPEGPCM, AVMEDIA_TYPE_VIDEO, 0, 0, "mjpeg"},
        {"pcm audio", MediaFixture::AVIMJPEGPCM, AVMEDIA_TYPE_AUDIO, 0, 0, "pcm_s16le"},
        {"index -1", MediaFixture::AVIMJPEGPCM, AVMEDIA_TYPE_VIDEO, -1, AVERROR_BUG, nullptr},
        {"index past the streams", MediaFixture::AVIMJPEGPCM, AVMEDIA_TYPE_VIDEO, 2, AVERROR_BUG, nullptr},
        {"h264 is only sniffed", MediaFixture::MP4WithTags, AVMEDIA_TYPE_VIDEO, 0, AVERROR_DECODER_NOT_FOUND,
         nullptr},
        {"aac is only sniffed", MediaFixture::MP4WithTags, AVMEDIA_TYPE_AUDIO, 0, AVERROR_DECODER_NOT_FOUND, nullptr},
    };
    for (const SetUpCase& c : cases) {
        SCOPED_TRACE(c.label);
        FormatContext format(c.fixture);
        ASSERT_NE(nullptr, format.context);
        int index = format.indexOf(c.type);
        ASSERT_GE(index, 0);
        if (c.indexShift < 0) index = -1;
        // The size of a positive shift does not matter. The index becomes nb_streams, the first
        // one past the end: with two streams, 0 and 1 are valid and 2 is refused.
        if (c.indexShift > 0) index = static_cast<int>(format.context->nb_streams);
        int error = 1;
        auto decoder = KZFMDecoder::makeDecoder<HookedDecoder>(format.context, index, &error);
        EXPECT_EQ(c.expectedError, error);
        if (!c.expectedName) {
            EXPECT_EQ(nullptr, decoder);
            continue;
        }
        ASSERT_NE(nullptr, decoder);
        EXPECT_EQ(c.expectedName, decoder->name());
        EXPECT_EQ(c.expectedName, decoder->packetQueue().name());
        EXPECT_EQ(index, decoder->streamIndex());
        EXPECT_EQ(format.context->streams[index], decoder->stream());
        ASSERT_NE(nullptr, decoder->codecContext());
        EXPECT_TRUE(avcodec_is_open(decoder->codecContext()));
        // AVRational has no comparison operator in C++, so both are compared as doubles.
        EXPECT_EQ(av_q2d(format.context->streams[index]->time_base), av_q2d(decoder->codecContext()->pkt_timebase));
        EXPECT_EQ(KZFMDecoderStateCreated, decoder->state());
        // The base class has no notion of time and answers a default KZFMClockTime.
        EXPECT_FALSE(decoder->currentTime().valid);
        EXPECT_EQ(0, decoder->mediaTypes());
        if (c.type == AVMEDIA_TYPE_VIDEO) {
            EXPECT_EQ((CGSize{kMediaFixtureWidth, kMediaFixtureHeight}), decoder->naturalSize());
        }
    }
}

TEST(KZFMDecoderThread, PreparesPlaysThePacketsToTheEndAndReportsEachStepOnItsThread) {
    FormatContext format(MediaFixture::AVIMJPEGPCM);
    auto made = makeHooked(format, AVMEDIA_TYPE_AUDIO);
    ASSERT_NE(nullptr, made.decoder);
    PacketLog log;
    made.decoder->prepareHook = [](HookedDecoder& decoder) {
        // A wrong state becomes -100, which the errorCode check after the prepared report would
        // show.
        return decoder.state() == KZFMDecoderStatePrepareRequested ? 0 : -100;
    };
    made.decoder->playHook = [&log](HookedDecoder& decoder) {
        log.readAll(decoder);
        // A playStream result is stored as the error code as it is, so the end of the stream shows
        // up below as AVERROR_EOF.
        return AVERROR_EOF;
    };
    made.decoder->prepareToPlay();
    ASSERT_TRUE(made.recorder->waitFor([](DecoderRecorder& r) { return r.prepared == 1; }));
    EXPECT_EQ(KZFMDecoderStatePrepared, made.recorder->stateAtPrepared);
    EXPECT_EQ(0, made.decoder->errorCode());

    // These two wait in the queue until play lets the hook run; 7 follows later and the null
    // packet marks the end. The hook therefore reads 3, 5, 7 and then gets -1.
    send(*made.decoder, 3);
    send(*made.decoder, 5);
    made.decoder->play();
    send(*made.decoder, 7);
    ASSERT_EQ(0, made.decoder->sendPacket(nullptr));
    ASSERT_TRUE(made.recorder->waitFor([](DecoderRecorder& r) { return r.finished == 1; }));
    EXPECT_NE(std::this_thread::get_id(), made.recorder->finishThread);
    EXPECT_EQ(KZFMDecoderStateFinished, made.recorder->stateAtFinish);
    EXPECT_EQ(nullptr, made.recorder->contextAtFinish) << "closed before the report";
    EXPECT_EQ((std::vector<int>{3, 5, 7}), log.sizes);
    EXPECT_EQ(-1, log.lastResult);
    EXPECT_EQ(AVERROR_EOF, made.decoder->errorCode());
    EXPECT_EQ(-1, made.decoder->streamIndex());
    // Finished makes stop return at once, so there is no second report either.
    made.decoder->stop();
    EXPECT_EQ(KZFMDecoderStateFinished, made.decoder->state()) << "stop after the end changes nothing";
    EXPECT_EQ(1, made.recorder->finished);
}

TEST(KZFMDecoderThread, FailedPreparationStillReportsPreparedAndSkipsPlaying) {
    FormatContext format(MediaFixture::AVIMJPEGPCM);
    auto made = makeHooked(format, AVMEDIA_TYPE_VIDEO);
    ASSERT_NE(nullptr, made.decoder);
    bool played = false;
    made.decoder->prepareHook = [](HookedDecoder&) { return AVERROR_INVALIDDATA; };
    made.decoder->playHook = [&played](HookedDecoder&) {
        played = true;
        return 0;
    };
    made.decoder->prepareToPlay();
    ASSERT_TRUE(made.recorder->waitFor([](DecoderRecorder& r) { return r.prepared == 1; }));
    EXPECT_EQ(KZFMDecoderStatePrepared, made.recorder->stateAtPrepared);
    EXPECT_EQ(AVERROR_INVALIDDATA, made.decoder->errorCode());
    // Still needed after a failure: the thread waits for Playing or a stop before it looks at the
    // error code, and only then skips playStream.
    made.decoder->play();
    ASSERT_TRUE(made.recorder->waitFor([](DecoderRecorder& r) { return r.finished == 1; }));
    EXPECT_FALSE(played);
    EXPECT_EQ(AVERROR_INVALIDDATA, made.decoder->errorCode());
}

TEST(KZFMDecoderThread, StopBeforePreparingReportsOnceOnTheCallersThread) {
    FormatContext format(MediaFixture::AVIMJPEGPCM);
    auto made = makeHooked(format, AVMEDIA_TYPE_VIDEO);
    ASSERT_NE(nullptr, made.decoder);
    // No thread exists yet, so stop itself makes the report before it returns and no waitFor is
    // needed.
    made.decoder->stop();
    EXPECT_EQ(1, made.recorder->finished);
    EXPECT_EQ(std::this_thread::get_id(), made.recorder->finishThread);
    EXPECT_EQ(KZFMDecoderStateStopped, made.recorder->stateAtFinish);
    // Finds the state already Stopped and returns without reporting again.
    made.decoder->stop();
    EXPECT_EQ(1, made.recorder->finished);
    EXPECT_EQ(0, made.recorder->prepared);
    EXPECT_TRUE(made.decoder->hasReachedHighwaterByteCount(0)) << "the queue is closed";
}

enum class StopPoint { WhilePreparing, WhilePlaying };

TEST(KZFMDecoderThread, StopWakesAThreadWaitingForPacketsAndEndsItWithoutPlay) {
    for (StopPoint point : {StopPoint::WhilePreparing, StopPoint::WhilePlaying}) {
        SCOPED_TRACE(point == StopPoint::WhilePreparing ? "while preparing" : "while playing");
        FormatContext format(MediaFixture::AVIMJPEGPCM);
        auto made = makeHooked(format, AVMEDIA_TYPE_AUDIO);
        ASSERT_NE(nullptr, made.decoder);
        PacketLog log;
        bool played = false;
        // Nothing is sent in this test, so the reader blocks on its first call until the queue is
        // closed.
        auto reader = [&log](HookedDecoder& decoder) { return log.readAll(decoder); };
        if (point == StopPoint::WhilePreparing) {
            made.decoder->prepareHook = reader;
            made.decoder->playHook = [&played](HookedDecoder&) {
                played = true;
                return 0;
            };
        } else {
            made.decoder->playHook = reader;
        }
        made.decoder->prepareToPlay();
        if (point == StopPoint::WhilePlaying) {
            // Play has to follow the prepared report, as main would otherwise write Prepared over
            // Playing.
            ASSERT_TRUE(made.recorder->waitFor([](DecoderRecorder& r) { return r.prepared == 1; }));
            made.decoder->play();
        }
        // The reader asks the demuxer for packets just before it blocks on the empty queue.
        ASSERT_TRUE(made.recorder->waitFor([](DecoderRecorder& r) { return r.needsPackets >= 1; }));
        made.decoder->stop();
        ASSERT_TRUE(made.recorder->waitFor([](DecoderRecorder& r) { return r.finished == 1; }));
        EXPECT_EQ(-1, log.lastResult);
        EXPECT_FALSE(played);
        // Holds for both points: main reports the preparation even when a stop ended it.
        EXPECT_EQ(1, made.recorder->prepared);
        // The thread moves on from Stopped to Finished when it ends.
        EXPECT_EQ(KZFMDecoderStateFinished, made.decoder->state());
    }
}

TEST(KZFMDecoderQueue, FlushLeavesOnlyTheMarkerAndAPacketIsNoFlushRequest) {
    FormatContext format(MediaFixture::AVIMJPEGPCM);
    auto made = makeHooked(format, AVMEDIA_TYPE_VIDEO);
    ASSERT_NE(nullptr, made.decoder);
    send(*made.decoder, 4);
    send(*made.decoder, 6);
    made.decoder->flush();
    send(*made.decoder, 8);
    made.decoder->flush();
    send(*made.decoder, 9);
    // Without the end mark readAll would block, as it runs on the test's own thread and nobody
    // else sends packets.
    ASSERT_EQ(0, made.decoder->sendPacket(nullptr));
    PacketLog log;
    log.readAll(*made.decoder);
    // The first flush drops 4 and 6, and the second drops the first marker and 8. What remains is
    // one marker, logged as -2, then 9 and the end.
    EXPECT_EQ((std::vector<int>{-2, 9}), log.sizes);
    EXPECT_EQ(-1, log.lastResult);
    EXPECT_EQ(1, made.recorder->needsPackets) << "asked only once the queue held no more payload";
    EXPECT_FALSE(made.decoder->isFlushRequest(nullptr));
    made.decoder->stop();
}

TEST(KZFMDecoderClock, TheMasterClockIsHeldAndTheBaseCannotTellTime) {
    FormatContext format(MediaFixture::AVIMJPEGPCM);
    auto audio = makeHooked(format, AVMEDIA_TYPE_AUDIO);
    auto video = makeHooked(format, AVMEDIA_TYPE_VIDEO);
    ASSERT_NE(nullptr, audio.decoder);
    ASSERT_NE(nullptr, video.decoder);
    EXPECT_EQ(nullptr, video.decoder->clock());
    // Set in one direction only: the video decoder owns its clock, and a clock pointing back would
    // keep both alive for good.
    video.decoder->setClock(audio.decoder);
    EXPECT_EQ(audio.decoder, video.decoder->clock());
    video.decoder->setPaused(true);
    EXPECT_TRUE(video.decoder->isPaused());
    EXPECT_FALSE(video.decoder->clock()->currentTime().valid);
}

}  // namespace

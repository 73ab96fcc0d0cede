#include "app/MediaPlayer/KZFMDemuxer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "app/MediaPlayer/KZFMDemuxerTestFixtures.h"
#include "platform/foundation/ns_user_defaults.h"
#include "tests/support/temporary_home.h"

namespace {

// Bounds the waits in these tests, so that a thread that hangs shows up as a failed check rather
// than a run that never ends.
constexpr auto kDemuxerDeadline = std::chrono::seconds(10);

// Waits on a condition with the deadline; true when it holds.
template <class Predicate>
bool waitFor(std::mutex& mutex, std::condition_variable& condition, Predicate predicate) {
    // The predicate is tested under the lock before the first sleep, so a notification sent before
    // this call is not lost. Whatever the predicate reads must be written under the same mutex.
    std::unique_lock lock(mutex);
    return condition.wait_for(lock, kDemuxerDeadline, predicate);
}

// A decoder that decodes nothing: the audio one takes one packet to prepare, both take every packet while
// playing and note their times (a flush as -1) and the end-of-stream marks they were sent.
class StandInDecoder : public KZFMDecoder {
public:
    explicit StandInDecoder(AVMediaType type) : type_(type) {}
    // The values work as bits: video 1 and audio 2 give the 3 that the demuxer reports for a file
    // with both.
    int mediaTypes() const override { return type_ == AVMEDIA_TYPE_VIDEO ? 1 : 2; }
    // The time stands still, because the tests check which object is the master clock and not how
    // it runs.
    KZFMClockTime currentTime() override { return {0, true}; }
    int sendPacket(AVPacket* packet) override {
        // A null packet is the end-of-stream mark. It is counted here and still passed on, since
        // the base class has to see it for the decoder to play out.
        if (!packet) ++endMarks;
        return KZFMDecoder::sendPacket(packet);
    }
    std::vector<double> times() {
        // Returns a copy made under the lock, because the decoder may still be adding times on its
        // own thread.
        std::lock_guard lock(mutex_);
        return times_;
    }
    // The time of the first packet after the first flush; -1 without one.
    double firstTimeAfterFlush() {
        const auto all = times();
        // Times of 0, 0.1, -1, 0.7 give 0.7. Comparing i + 1 with the size keeps the index in
        // range when the flush is the last entry, and copes with an empty list, where size - 1
        // would wrap around.
        for (std::size_t i = 0; i + 1 < all.size(); ++i)
            if (all[i] < 0) return all[i + 1];
        return -1;
    }
    int flushes() {
        const auto all = times();
        // The exact comparison of doubles holds because takePacket stores the literal -1.0 for a
        // flush and computes nothing.
        return static_cast<int>(std::count(all.begin(), all.end(), -1.0));
    }

    void flush() override {
        // The base class flushes first, so its work is done by the time playStream wakes. The
        // count, unlike a bare notification, also lets through a playStream that starts waiting
        // after the flush.
        KZFMDecoder::flush();
        std::lock_guard lock(mutex_);
        ++flushesSent_;
        flushed_.notify_all();
    }

    std::atomic<int> endMarks{0};
    std::function<void()> prepareHook;
    // What preparation answers, after its packet.
    int prepareResult = 0;
    // Playing waits for the first flush, so that a seek reaches a decoder before it plays out.
    bool playsAfterFlush = false;

protected:
    // The audio decoder needs a packet before it is prepared, so the demuxer has to read and route
    // packets during preparation. That packet's time is also the first entry in times_. The result
    // of takePacket is ignored: prepareResult alone decides the answer.
    int prepareStream(AVStream* stream, AVCodecContext*) override {
        if (prepareHook) prepareHook();
        if (type_ == AVMEDIA_TYPE_AUDIO) takePacket(stream);
        return prepareResult;
    }
    int playStream(AVStream* stream, AVCodecContext*) override {
        if (playsAfterFlush) {
            std::unique_lock lock(mutex_);
            // If no flush comes by the deadline, playing goes on anyway, and the test then fails
            // on its count of flushes instead of hanging.
            flushed_.wait_for(lock, kDemuxerDeadline, [&] { return flushesSent_ > 0; });
        }
        while (takePacket(stream)) {
        }
        return 0;
    }

private:
    bool takePacket(AVStream* stream) {
        AVPacket* packet = av_packet_alloc();
        // Anything but 1 means there is no packet to note, and it ends the loop in playStream.
        const bool got = getNextPacket(packet) == 1;
        if (got) {
            std::lock_guard lock(mutex_);
            // The flush test comes first because a flush request has no presentation time to
            // convert. For other packets the stream's time base turns the pts into seconds: with a
            // base of 1/10, a pts of 7 becomes 0.7.
            times_.push_back(isFlushRequest(packet) ? -1.0 : packet->pts * av_q2d(stream->time_base));
        }
        av_packet_free(&packet);
        return got;
    }

    AVMediaType type_;
    std::mutex mutex_;
    std::condition_variable flushed_;
    int flushesSent_ = 0;
    std::vector<double> times_;
};

class StandInDisplayLink : public KZFMDemuxerDisplayLink {
public:
    void setPaused(bool paused) override { isPaused = paused; }
    void invalidate() override { isInvalidated = true; }
    std::shared_ptr<KZFMDecoder> target;
    std::atomic<bool> isPaused{false};
    std::atomic<bool> isInvalidated{false};
};

// The engine's side: the reports, and what the decoders had done when the end was reported.
class DemuxerRecorder : public KZFMDemuxerDelegate {
public:
    void demuxerDidFinishPrepareToPlay(const std::shared_ptr<KZFMDemuxer>&) override {
        std::lock_guard lock(mutex);
        // A count rather than a flag, so that a second report would fail the tests that expect
        // exactly 1.
        ++prepared;
        condition.notify_all();
    }
    void demuxerDidFinishPlayback(const std::shared_ptr<KZFMDemuxer>& demuxer) override {
        std::lock_guard lock(mutex);
        ++finished;
        errorAtFinish = demuxer->errorCode();
        for (const auto& decoder : decoders) {
            // One unfinished decoder turns this false for good. The states are sampled inside the
            // report, so the check covers the order of events: the decoders must be finished
            // before the demuxer says it is.
            decodersFinishedAtReport = decodersFinishedAtReport && decoder->state() == KZFMDecoderStateFinished;
            endMarksAtReport.push_back(decoder->endMarks.load());
        }
        condition.notify_all();
    }

    // Guards the fields below. After waiting for the finish report the tests read them without it,
    // relying on the demuxer having nothing more to write by then.
    std::mutex mutex;
    std::condition_variable condition;
    int prepared = 0;
    int finished = 0;
    int errorAtFinish = 0;
    bool decodersFinishedAtReport = true;
    std::vector<int> endMarksAtReport;
    std::vector<std::shared_ptr<StandInDecoder>> decoders;
    std::vector<std::shared_ptr<StandInDisplayLink>> links;
};

class KZFMDemuxerTest : public testing::Test {
protected:
    std::shared_ptr<KZFMDemuxer> makeDemuxer(const std::string& path) {
        auto demuxer = std::make_shared<KZFMDemuxer>(NSURL::fileURLWithPath(path));
        configure(*demuxer);
        return demuxer;
    }
    void configure(KZFMDemuxer& demuxer) {
        demuxer.setDelegate(recorder);
        // The makers live as long as the demuxer. A weak pointer keeps them from prolonging the
        // life of the recorder with its decoders and links, and ties them to the recorder of this
        // moment when a later table row installs a new one.
        std::weak_ptr<DemuxerRecorder> weakRecorder = recorder;
        // The hook, result and flush settings are read from the fixture when the decoder is made,
        // so a test must set them before prepareToPlay.
        demuxer.setDecoderMaker([this, weakRecorder](AVFormatContext* context, int index, AVMediaType type,
                                                     int* errorCode) -> std::shared_ptr<KZFMDecoder> {
            auto decoder = KZFMDecoder::makeDecoder<StandInDecoder>(context, index, errorCode, type);
            // A stream without a usable decoder leaves no entry in the recorder, which is why the
            // MP2 file is expected to yield one decoder and not two.
            if (!decoder) return nullptr;
            if (type == AVMEDIA_TYPE_AUDIO) {
                decoder->prepareHook = audioPrepareHook;
                decoder->prepareResult = audioPrepareResult;
            }
            decoder->playsAfterFlush = playsAfterFlush;
            const auto recorder = weakRecorder.lock();
            std::lock_guard lock(recorder->mutex);
            recorder->decoders.push_back(decoder);
            return decoder;
        });
        demuxer.setDisplayLinkMaker([weakRecorder](const std::shared_ptr<KZFMDecoder>& target) {
            auto link = std::make_shared<StandInDisplayLink>();
            link->target = target;
            const auto recorder = weakRecorder.lock();
            std::lock_guard lock(recorder->mutex);
            recorder->links.push_back(link);
            return link;
        });
    }
    bool waitPrepared() {
        // The count never goes back, so a wait that begins after the report returns at once.
        return waitFor(recorder->mutex, recorder->condition, [&] { return recorder->prepared > 0; });
    }
    bool waitFinished() {
        return waitFor(recorder->mutex, recorder->condition, [&] { return recorder->finished > 0; });
    }
    // Takes 1 for video or 2 for audio and answers null when no such decoder was made. The
    // recorder keeps the decoders after the demuxer has let go of them.
    std::shared_ptr<StandInDecoder> decoderOfType(int mediaTypes) {
        std::lock_guard lock(recorder->mutex);
        for (const auto& decoder : recorder->decoders)
            if (decoder->mediaTypes() == mediaTypes) return decoder;
        return nullptr;
    }
    // Both decoders were flushed once and went on from the packet at or before 0.7 s.
    void expectOneSeekTo0_7() {
        for (int type : {1, 2}) {
            const auto decoder = decoderOfType(type);
            ASSERT_NE(nullptr, decoder);
            EXPECT_EQ(1, decoder->flushes()) << type;
            // A seek to 0.1 s, or none at all, falls below this range; -1 stands for no flush.
            EXPECT_GE(decoder->firstTimeAfterFlush(), 0.5) << type;
            EXPECT_LE(decoder->firstTimeAfterFlush(), 0.8) << type;
        }
    }
    // Plays the file to its end.
    void playToEnd(const std::shared_ptr<KZFMDemuxer>& demuxer) {
        demuxer->prepareToPlay();
        // A failed ASSERT leaves just this helper, and the caller goes on to its own checks.
        ASSERT_TRUE(waitPrepared());
        demuxer->play();
        ASSERT_TRUE(waitFinished());
    }

    TemporaryHome home{"fm_demuxer_" + std::to_string(getpid())};
    std::shared_ptr<DemuxerRecorder> recorder = std::make_shared<DemuxerRecorder>();
    std::function<void()> audioPrepareHook;
    int audioPrepareResult = 0;
    bool playsAfterFlush = false;
};

// The last flag turns the video input off. Fixtures are cached by file name alone, so a name must
// not be reused with other arguments.
std::string pcmAVI() { return demuxerFixturePath("pcm.avi", "-c:a pcm_s16le", false); }
std::string mjpegAVI() { return demuxerFixturePath("mjpeg.avi", "-c:v mjpeg -pix_fmt yuvj420p", true, false); }
std::string mjpegPCMAVI() {
    return demuxerFixturePath("mjpeg_pcm.avi", "-c:v mjpeg -pix_fmt yuvj420p -c:a pcm_s16le", true);
}
std::string mjpegMP2AVI() {
    return demuxerFixturePath("mjpeg_mp2.avi", "-c:v mjpeg -pix_fmt yuvj420p -c:a mp2", true);
}

TEST_F(KZFMDemuxerTest, PlaysEachStreamSetToTheEndWithTheRightMasterClock) {
    enum class Master { Audio, Video };
    const struct {
        const char* name;
        std::string (*path)();
        int mediaTypes;
        Master master;
        int decoders;
    } cases[] = {
        {"audio only", pcmAVI, 2, Master::Audio, 1},
        {"video only", mjpegAVI, 1, Master::Video, 1},
        {"video with audio the app does not decode", mjpegMP2AVI, 1, Master::Video, 1},
        {"video and audio", mjpegPCMAVI, 3, Master::Audio, 2},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // A new recorder for each row starts the counts and lists from empty.
        recorder = std::make_shared<DemuxerRecorder>();
        const auto demuxer = makeDemuxer(row.path());
        playToEnd(demuxer);

        EXPECT_EQ(1, recorder->prepared);
        EXPECT_EQ(1, recorder->finished);
        // A normal end is reported as AVERROR_EOF, not as 0.
        EXPECT_EQ(AVERROR_EOF, recorder->errorAtFinish);
        EXPECT_EQ(row.mediaTypes, demuxer->mediaTypes());
        EXPECT_NEAR(1.0, demuxer->duration(), 0.15);
        ASSERT_EQ(static_cast<std::size_t>(row.decoders), recorder->decoders.size());
        EXPECT_TRUE(recorder->decodersFinishedAtReport);
        // The parentheses matter: two decoders give {1, 1}, one end mark each, while braces would
        // build {2, 1}.
        EXPECT_EQ(std::vector<int>(row.decoders, 1), recorder->endMarksAtReport);
        // Checked straight after the finish report, so the demuxer must drop its decoders before
        // it reports.
        EXPECT_EQ(nullptr, demuxer->audioDecoder());
        EXPECT_EQ(nullptr, demuxer->videoDecoder());

        const auto audio = decoderOfType(2), video = decoderOfType(1);
        const std::shared_ptr<KZFMClock> master = row.master == Master::Audio ? audio : video;
        ASSERT_NE(nullptr, master);
        EXPECT_EQ(master, demuxer->masterClock());
        if (video) {
            // Video follows the audio decoder's clock when there is one, and has no outside clock
            // when it is the master itself.
            EXPECT_EQ(row.master == Master::Audio ? master : nullptr, video->clock());
            EXPECT_EQ(160, demuxer->naturalSize().width);
            EXPECT_EQ(120, demuxer->naturalSize().height);
            ASSERT_EQ(1u, recorder->links.size());
            EXPECT_EQ(video, recorder->links[0]->target);
            EXPECT_TRUE(recorder->links[0]->isInvalidated);
        } else {
            EXPECT_TRUE(recorder->links.empty());
            EXPECT_EQ(0, demuxer->naturalSize().width);
        }
        for (const auto& decoder : recorder->decoders) {
            const auto times = decoder->times();
            ASSERT_FALSE(times.empty());
            // At 10 frames a second the last of ten frames starts at 0.9 s, so a value above 0.8
            // shows that the tail of the stream arrived.
            EXPECT_GT(times.back(), 0.8);
        }
    }
}

TEST_F(KZFMDemuxerTest, RepeatedSeeksBeforeTheReadLoopKeepTheLastPosition) {
    playsAfterFlush = true;
    const auto demuxer = makeDemuxer(mjpegPCMAVI());
    demuxer->prepareToPlay();
    ASSERT_TRUE(waitPrepared());
    // Both requests come before play, and the later one must replace the earlier: one flush, then
    // packets from about 0.7 s.
    demuxer->seekToTime(0.1);
    demuxer->seekToTime(0.7);
    demuxer->play();
    ASSERT_TRUE(waitFinished());
    expectOneSeekTo0_7();
}

TEST_F(KZFMDemuxerTest, ASeekAfterTheInputIsReadToItsEndPlaysOnFromThere) {
    // The decoders take nothing until a flush, so the whole file waits in their queues.
    playsAfterFlush = true;
    const auto demuxer = makeDemuxer(mjpegPCMAVI());
    // Shared with the reader, which stays in the demuxer and may outlast this test's own
    // variables.
    const auto readToEnd = std::make_shared<std::atomic<bool>>(false);
    demuxer->setPacketReader([readToEnd](AVFormatContext* context, AVPacket* packet) {
        const int result = av_read_frame(context, packet);
        if (result == AVERROR_EOF) *readToEnd = true;
        return result;
    });
    demuxer->prepareToPlay();
    ASSERT_TRUE(waitPrepared());
    demuxer->play();
    const auto until = std::chrono::steady_clock::now() + kDemuxerDeadline;
    while (!*readToEnd && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    ASSERT_TRUE(*readToEnd);
    demuxer->seekToTime(0.7);
    ASSERT_TRUE(waitFinished());
    expectOneSeekTo0_7();
    // A mark sent at the first end of the input, before the seek, would make these counts 2. The
    // demuxer has to hold the mark back while the decoders still have packets to take.
    EXPECT_EQ((std::vector<int>{1, 1}), recorder->endMarksAtReport);
}

TEST_F(KZFMDemuxerTest, AnAudioDecoderThatFailedToPrepareHoldsUpNeitherReadingNorTheEnd) {
    // More than the audio queue's high-water mark of sound, which the failed decoder never takes.
    audioPrepareResult = AVERROR_DECODER_NOT_FOUND;
    // Padding stretches the one-second tone to 4 s: 44100 samples x 2 channels x 2 bytes x 4 s is
    // 705,600 bytes of sound beside one second of video.
    const auto demuxer = makeDemuxer(demuxerFixturePath(
        "mjpeg_pcm_long.avi", "-c:v mjpeg -pix_fmt yuvj420p -ac 2 -c:a pcm_s16le -af apad=whole_dur=4", true));
    playToEnd(demuxer);
    EXPECT_EQ(AVERROR_EOF, recorder->errorAtFinish);
    // The audio decoder was made but did not prepare, so the video decoder has to become the
    // master clock.
    EXPECT_EQ(decoderOfType(1), demuxer->masterClock());
    const auto video = decoderOfType(1);
    ASSERT_NE(nullptr, video);
    ASSERT_FALSE(video->times().empty());
    EXPECT_GT(video->times().back(), 0.8);
    EXPECT_EQ(1, video->endMarks.load());
}

TEST_F(KZFMDemuxerTest, OnlyAPositiveInitialTimeSeeks) {
    const struct {
        double initialTime;
        double earliestFirst, latestFirst;
    } cases[] = {{-1, 0, 0.05}, {0, 0, 0.05}, {0.5, 0.4, 0.6}};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.initialTime);
        recorder = std::make_shared<DemuxerRecorder>();
        const auto demuxer = makeDemuxer(pcmAVI());
        demuxer->setInitialPlaybackTime(row.initialTime);
        playToEnd(demuxer);
        const auto audio = decoderOfType(2);
        ASSERT_NE(nullptr, audio);
        const auto times = audio->times();
        ASSERT_FALSE(times.empty());
        // The front entry is the packet taken during preparation, so the initial seek must come
        // before the first read. A flush ahead of that packet would be noted as -1 and fail here.
        EXPECT_GE(times.front(), row.earliestFirst);
        EXPECT_LE(times.front(), row.latestFirst);
    }
}

TEST_F(KZFMDemuxerTest, StopDuringPreparationEndsWithoutAPreparedReport) {
    // Shared with the decoder thread, which may still be leaving the hook when the test ends.
    struct Latch {
        std::mutex mutex;
        std::condition_variable condition;
        bool entered = false, released = false;
    };
    const auto latch = std::make_shared<Latch>();
    audioPrepareHook = [latch] {
        std::unique_lock lock(latch->mutex);
        latch->entered = true;
        latch->condition.notify_all();
        // Waiting releases the mutex, which lets the test see entered and later set released. The
        // deadline frees the decoder thread even if nobody does.
        latch->condition.wait_for(lock, kDemuxerDeadline, [&] { return latch->released; });
    };
    const auto demuxer = makeDemuxer(pcmAVI());
    demuxer->prepareToPlay();
    ASSERT_TRUE(waitFor(latch->mutex, latch->condition, [&] { return latch->entered; }));
    demuxer->stop();
    // The result is kept and asserted after the latch is released, so a failure does not leave the
    // decoder thread blocked. Waiting before the release also shows that the demuxer ends without
    // waiting for the hook to return.
    const bool finished = waitFinished();
    {
        std::lock_guard lock(latch->mutex);
        latch->released = true;
        latch->condition.notify_all();
    }
    ASSERT_TRUE(finished);
    EXPECT_EQ(0, recorder->prepared);
    EXPECT_EQ(AVERROR_EXIT, recorder->errorAtFinish);
}

// Accepts one connection on 127.0.0.1 and answers nothing until destroyed.
class HeldBackServer {
public:
    HeldBackServer() {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The port is still 0 here, so the system picks a free one, which getsockname then reads
        // back for the URL.
        bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(listener_, 4);
        socklen_t length = sizeof address;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] {
            const int connection = accept(listener_, nullptr, nullptr);
            std::unique_lock lock(mutex_);
            accepted_ = true;
            condition_.notify_all();
            // The connection stays open and silent until destruction; closing it earlier would let
            // the client's read end by itself.
            condition_.wait(lock, [&] { return stopping_; });
            if (connection >= 0) ::close(connection);
        });
    }
    ~HeldBackServer() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
            condition_.notify_all();
        }
        // Wakes the thread if it is still in accept; stopping_, set beforehand, then lets it pass
        // the wait. The listener is closed after the join, so the thread never uses a closed
        // descriptor.
        shutdown(listener_, SHUT_RDWR);
        thread_.join();
        ::close(listener_);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/movie.avi"; }
    bool waitAccepted() { return waitFor(mutex_, condition_, [&] { return accepted_; }); }

private:
    int listener_ = -1;
    int port_ = 0;
    std::mutex mutex_;
    std::condition_variable condition_;
    bool accepted_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

TEST_F(KZFMDemuxerTest, StopWhileTheServerHoldsBackItsAnswerMakesTheOpenGiveUp) {
    // Far beyond the test's deadline, so that only the stop can end the open in time.
    NSUserDefaults::standardUserDefaults()->setDouble(600, "ffmpegProbeTimeoutSecs");
    HeldBackServer server;
    const auto demuxer = std::make_shared<KZFMDemuxer>(NSURL::URLWithString(server.url()));
    configure(*demuxer);
    demuxer->prepareToPlay();
    // Once the connection is accepted the open is under way, so the stop lands in the middle of
    // it.
    ASSERT_TRUE(server.waitAccepted());
    demuxer->stop();
    ASSERT_TRUE(waitFinished());
    EXPECT_EQ(0, recorder->prepared);
    EXPECT_EQ(AVERROR_EXIT, recorder->errorAtFinish);
    EXPECT_TRUE(recorder->decoders.empty());
}

TEST_F(KZFMDemuxerTest, UnmarkedReadErrorsEndTheThreadAfterTheBound) {
    const struct {
        int setting;  // 0: unset
        int bound;
    } cases[] = {{0, kKZFMDemuxerDefaultReadErrorLimit}, {3, 3}};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.bound);
        recorder = std::make_shared<DemuxerRecorder>();
        // The row with the setting unset has to run first, because a stored default stays in place
        // for the rows after it.
        if (row.setting) NSUserDefaults::standardUserDefaults()->setInteger(row.setting, kKZFMDemuxerReadErrorLimitKey);
        const auto demuxer = makeDemuxer(mjpegAVI());
        std::atomic<int> realReads{0}, sleeps{0};
        // The input delivers its first two packets and then fails without marking why.
        demuxer->setPacketReader([&](AVFormatContext* context, AVPacket* packet) {
            // EAGAIN is neither the end of the input nor an I/O error, so it counts towards the
            // limit.
            if (realReads >= 2) return AVERROR(EAGAIN);
            ++realReads;
            return av_read_frame(context, packet);
        });
        // Counting instead of sleeping spares the default row 49 waits of 100 ms, nearly five
        // seconds.
        demuxer->setSleeper([&](std::chrono::nanoseconds duration) {
            EXPECT_EQ(std::chrono::milliseconds(100), duration);
            ++sleeps;
        });
        playToEnd(demuxer);
        EXPECT_EQ(AVERROR(EAGAIN), recorder->errorAtFinish);
        // The error that reaches the bound ends the thread without another wait: with a bound of
        // 3, the first two errors sleep and the third does not.
        EXPECT_EQ(row.bound - 1, sleeps.load());
        EXPECT_TRUE(recorder->decodersFinishedAtReport);
    }
}

}  // namespace

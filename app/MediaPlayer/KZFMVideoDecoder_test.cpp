/*
 * Checks when frames are shown, held, dropped or reused, by calling the decoder's methods directly
 * on the test's thread with a wall clock the test sets. A typical case puts a frame into the slot,
 * draws at chosen wall times and looks at what the observer recorded. Since filling and drawing
 * share one thread, a playing decoder's frame has to be shown before the next is queued, or the
 * wait for a free slot would never end.
 */
#include "app/MediaPlayer/KZFMVideoDecoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

class FakeMasterClock : public KZFMClock {
public:
    KZFMClockTime currentTime() override { return time; }
    KZFMClockTime time{0, true};
};

// A stream of ten frames a second in tenths of a second, as renderFrame reads it.
struct TenFramesASecond {
    TenFramesASecond() : format(avformat_alloc_context()), stream(avformat_new_stream(format, nullptr)) {
        stream->avg_frame_rate = AVRational{10, 1};
        stream->time_base = AVRational{1, 10};
    }
    // Frees the stream along with the context, so a copy of this struct would free both a second
    // time.
    ~TenFramesASecond() { avformat_free_context(format); }
    TenFramesASecond(const TenFramesASecond&) = delete;
    TenFramesASecond& operator=(const TenFramesASecond&) = delete;
    AVFormatContext* format;
    AVStream* stream;
};

// A decoder that plays (so its slot takes frames) on a wall clock the test sets, optionally against a
// master clock, recording the times of the frames it shows.
class VideoTiming : public testing::Test {
protected:
    // Some tests call this again for each case to get a fresh decoder without a master. The values
    // of now, master and shown carry over, so drawAt compares counts rather than the whole list.
    void SetUp() override {
        decoder = std::make_shared<KZFMVideoDecoder>();
        decoder->setWallClock([this] { return now; });
        decoder->setState(KZFMDecoderStatePlaying);
        decoder->setFrameShownObserver([this](const KZFMVideoFrame&, double pts) { shown.push_back(pts); });
    }
    void useMaster() { decoder->setClock(master); }
    void queue(double pts) { ASSERT_TRUE(decoder->queueFrame(std::make_shared<KZFMVideoFrame>(0, 4, 4), pts)); }
    // Draws at the given wall time; true when a frame was shown.
    bool drawAt(double time) {
        now = time;
        const auto before = shown.size();
        decoder->drawFrame();
        return shown.size() > before;
    }

    double now = 0;
    std::shared_ptr<KZFMVideoDecoder> decoder;
    std::shared_ptr<FakeMasterClock> master = std::make_shared<FakeMasterClock>();
    std::vector<double> shown;
};

// The first frame has no duration before it and is shown at once. The second is 0.1 later and so
// due at 0 + 0.1; the timer then stands at 0.1, which makes the third due at 0.2.
TEST_F(VideoTiming, WithoutAMasterFramesFollowOneFrameDurationApart) {
    queue(0);
    EXPECT_TRUE(drawAt(0));
    queue(0.1);
    EXPECT_FALSE(drawAt(0.05));
    EXPECT_TRUE(drawAt(0.1));
    queue(0.2);
    EXPECT_FALSE(drawAt(0.15));
    EXPECT_TRUE(drawAt(0.2));
    EXPECT_EQ(shown, (std::vector<double>{0, 0.1, 0.2}));
    EXPECT_NEAR(decoder->currentTime().time, 0.2, 1e-9);
}

TEST_F(VideoTiming, TheNextFrameAgainstTheMaster) {
    struct Case {
        const char* name;
        KZFMClockTime masterTime;
        double drawTime;
        bool shownNow;
    };
    // The first frame (time 0) is shown at wall time 0 with the master at 0; the next one (0.1) then waits
    // for its frame duration unless the master says otherwise.
    const Case cases[] = {
        {"in step: waits its duration", {0.05, true}, 0.05, false},
        {"in step, at its time", {0.1, true}, 0.1, true},
        {"behind the master by the duration: at once", {0.2, true}, 0.05, true},
        {"ahead by the duration: twice the wait", {-0.05, true}, 0.1, false},
        {"ahead by the duration, twice the wait passed", {0.05, true}, 0.2, true},
        {"ten seconds apart: at once", {100, true}, 0.01, true},
        {"master not known: at once", {0, false}, 0.01, true},
    };
    // The video clock equals the draw time here, since time 0 was shown at wall time 0. Drawn at
    // 0.05 against a master at 0.2, the difference is -0.15, which cancels the wait; at 0.1
    // against -0.05 it is 0.15, which doubles the wait to 0.2.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        useMaster();
        master->time = {0, true};
        queue(0);
        ASSERT_TRUE(drawAt(0));
        queue(0.1);
        master->time = c.masterTime;
        EXPECT_EQ(drawAt(c.drawTime), c.shownNow);
    }
}

TEST_F(VideoTiming, APictureFarAheadIsHeldAndTheVideoClockStandsStill) {
    useMaster();
    now = 1;
    master->time = {1, true};
    queue(1);
    ASSERT_TRUE(drawAt(1));
    queue(1.1);
    // The video clock reads 1.0 at the next draw, 0.3 ahead of this and beyond the hold limit of
    // 0.18.
    master->time = {0.7, true};
    EXPECT_FALSE(drawAt(1.0));
    EXPECT_TRUE(decoder->isSyncPause());
    now = 1.5;
    EXPECT_DOUBLE_EQ(decoder->currentTime().time, 1.0);
    // The draw below sets the wall clock back to 1.0, so the difference is 0 and the frame has
    // only its 0.1 to wait. That is long over, because the frame timer still stands at 0 after a
    // first frame without delay.
    master->time = {1.0, true};
    EXPECT_TRUE(drawAt(1.0));
    EXPECT_FALSE(decoder->isSyncPause());
}

TEST_F(VideoTiming, ResumingMovesTheFrameTimerByThePausedTime) {
    queue(0);
    ASSERT_TRUE(drawAt(0));
    queue(0.1);
    ASSERT_TRUE(drawAt(0.1));
    decoder->setPaused(true);
    EXPECT_DOUBLE_EQ(decoder->currentTime().time, 0.1);
    // On resuming, the frame timer moves by 5.0 from 0.1 to 5.1, so the frame of 0.2 is due at
    // 5.2, between the two draws.
    now = 5.1;
    decoder->setPaused(false);
    queue(0.2);
    EXPECT_FALSE(drawAt(5.15));
    EXPECT_TRUE(drawAt(5.25));
}

TEST_F(VideoTiming, LatePicturesAreDroppedOnlyAgainstAKnownMaster) {
    struct Case {
        const char* name;
        bool withMaster;
        KZFMClockTime masterTime;
        std::optional<double> pts;
        bool dropped;
    };
    // The last frame shown is at 0 (wall time 0); the video clock reads 0.
    const Case cases[] = {
        {"late after its duration", true, {0.5, true}, 0.1, true},
        {"due in time", true, {0.05, true}, 0.1, false},
        {"master not known", true, {0.5, false}, 0.1, false},
        {"no master", false, {0.5, true}, 0.1, false},
        {"no time stamp", true, {0.5, true}, std::nullopt, false},
        {"ten seconds apart", true, {20, true}, 0.1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        if (c.withMaster) useMaster();
        master->time = {0, true};
        queue(0);
        ASSERT_TRUE(drawAt(0));
        master->time = c.masterTime;
        // The picture lies 0.1 after the last shown one. A master at 0.5 leaves it 0.4 late, one
        // at 0.05 leaves it 0.05 early, and one at 20 is too far away to be followed.
        EXPECT_EQ(decoder->dropsLatePicture(c.pts), c.dropped);
    }
    // With nothing to show, the clock takes over the time of the picture dropped last.
    SetUp();
    useMaster();
    queue(0);
    ASSERT_TRUE(drawAt(0));
    master->time = {0.5, true};
    ASSERT_TRUE(decoder->dropsLatePicture(0.3));
    // The slot is empty, so no frame is shown, yet this call moves the clock to 0.3.
    EXPECT_FALSE(drawAt(0));
    EXPECT_DOUBLE_EQ(decoder->currentPts(), 0.3);
}

TEST_F(VideoTiming, PicturesWithoutTimeStampsFollowThePredictedTimeAndZeroIsARealTime) {
    const TenFramesASecond source;
    AVStream* stream = source.stream;
    AVFrame* picture = av_frame_alloc();
    picture->format = AV_PIX_FMT_YUV420P;
    picture->width = 8;
    picture->height = 6;
    ASSERT_EQ(av_frame_get_buffer(picture, 1), 0);

    struct Step {
        std::optional<double> pts;
        int repeat;
        double shownAt;
    };
    // A frame lasts 0.1 s at 10 a second; a repeated field adds half of that.
    const Step steps[] = {{0.5, 0, 0.5}, {std::nullopt, 1, 0.6}, {std::nullopt, 0, 0.75}, {0.0, 0, 0.0}, {std::nullopt, 0, 0.1}};
    // The predictions are 0.5 + 0.1 = 0.6 and, after the repeated field, 0.6 + 0.15 = 0.75. The
    // given 0.0 restarts them, so the last picture gets 0.1; if zero were taken for a missing
    // time, the fourth would be shown as 0.85.
    for (const Step& step : steps) {
        picture->repeat_pict = step.repeat;
        decoder->renderFrame(picture, stream, step.pts);
        ASSERT_TRUE(decoder->hasFrame());
        const auto before = shown.size();
        for (double t = now; shown.size() == before && t < now + 2; t += 0.05) drawAt(t);
        ASSERT_EQ(shown.size(), before + 1);
        EXPECT_NEAR(shown.back(), step.shownAt, 1e-9);
    }
    av_frame_free(&picture);
}

TEST_F(VideoTiming, TheShownFrameIsFilledAgainByTheNextPictureOfItsSize) {
    const TenFramesASecond source;
    AVStream* stream = source.stream;
    struct Shown {
        // Serves only to compare addresses; holding a shared pointer instead would raise the use
        // count and keep the decoder from reusing the frame.
        const KZFMVideoFrame* frame;
        int width;
        int luma;
    };
    std::vector<Shown> frames;
    decoder->setFrameShownObserver([&](const KZFMVideoFrame& frame, double) {
        frames.push_back({&frame, frame.pixelsWide(), frame.bitmapPlanes()[0][frame.pixelsWide() * frame.pixelsHigh() - 1]});
    });
    // Pictures of luma 10, 20, ... at 8x6, then one at 16x6.
    const int widths[] = {8, 8, 8, 16, 16};
    for (int i = 0; i < 5; ++i) {
        AVFrame* picture = av_frame_alloc();
        picture->format = AV_PIX_FMT_YUV420P;
        picture->width = widths[i];
        picture->height = 6;
        // An alignment of 32 pads the luma lines of 8 and 16 bytes to 32, so these pictures are
        // not packed and have to be copied.
        ASSERT_EQ(av_frame_get_buffer(picture, 32), 0);
        std::fill_n(picture->data[0], picture->linesize[0] * 6, static_cast<std::uint8_t>(10 * (i + 1)));
        decoder->renderFrame(picture, stream, 0.1 * i);
        av_frame_free(&picture);
        const auto before = frames.size();
        for (double t = now; frames.size() == before && t < now + 2; t += 0.05) drawAt(t);
        ASSERT_EQ(frames.size(), before + 1);
    }
    ASSERT_EQ(frames.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(frames[static_cast<std::size_t>(i)].width, widths[i]);
        EXPECT_EQ(frames[static_cast<std::size_t>(i)].luma, 10 * (i + 1));
    }
    EXPECT_EQ(frames[1].frame, frames[0].frame);
    EXPECT_EQ(frames[2].frame, frames[0].frame);
    EXPECT_EQ(frames[4].frame, frames[3].frame);
}

TEST_F(VideoTiming, APackedPictureIsShownWithoutACopyAndNeverFilledAgain) {
    const TenFramesASecond source;
    AVStream* stream = source.stream;
    struct Shown {
        const std::uint8_t* luma;
        int value;
    };
    std::vector<Shown> frames;
    decoder->setFrameShownObserver([&](const KZFMVideoFrame& frame, double) {
        frames.push_back({frame.bitmapPlanes()[0], frame.bitmapPlanes()[0][frame.pixelsWide() * frame.pixelsHigh() - 1]});
    });
    // 128 x 6 pictures of luma 10, 20 and 30: packed lines, padded ones, packed again.
    const int lumaLines[] = {128, 160, 128};
    AVFrame* first = av_frame_alloc();
    for (int i = 0; i < 3; ++i) {
        AVFrame* picture = av_frame_alloc();
        picture->format = AV_PIX_FMT_YUV420P;
        picture->width = 128;
        picture->height = 6;
        // av_frame_get_buffer keeps line sizes set beforehand; 160 leaves 32 bytes of padding
        // after each luma line.
        picture->linesize[0] = lumaLines[i];
        picture->linesize[1] = picture->linesize[2] = 64;
        ASSERT_EQ(av_frame_get_buffer(picture, 0), 0);
        std::fill_n(picture->data[0], picture->linesize[0] * 6, static_cast<std::uint8_t>(10 * (i + 1)));
        if (i == 0) {
            // The extra reference keeps the first picture's buffer alive to the end, so its
            // address can't be given to the second picture and its bytes can still be checked.
            ASSERT_EQ(av_frame_ref(first, picture), 0);
        }
        const std::uint8_t* luma = picture->data[0];
        decoder->renderFrame(picture, stream, 0.1 * i);
        // The observer reads the planes only after this, so the queued frame must hold a reference
        // of its own.
        av_frame_free(&picture);
        const auto before = frames.size();
        for (double t = now; frames.size() == before && t < now + 2; t += 0.05) drawAt(t);
        ASSERT_EQ(frames.size(), before + 1);
        EXPECT_EQ(frames.back().value, 10 * (i + 1));
        EXPECT_EQ(frames.back().luma == luma, lumaLines[i] == 128);
    }
    // The padded picture was copied into a frame of its own, not into the decoder's first picture.
    EXPECT_NE(frames[1].luma, frames[0].luma);
    // Had the first frame become the spare, the padded picture of the same size would have been
    // written into these planes, leaving 20 instead of 10.
    EXPECT_TRUE(std::all_of(first->data[0], first->data[0] + 128 * 6, [](std::uint8_t b) { return b == 10; }));
    av_frame_free(&first);
}

TEST_F(VideoTiming, AFullSlotRefusesFramesOnceTheDecoderStopsPlaying) {
    queue(0);
    // The slot is still full and nothing draws, so a decoder that kept playing would wait in the
    // next call forever.
    decoder->setState(KZFMDecoderStateStopped);
    EXPECT_FALSE(decoder->queueFrame(std::make_shared<KZFMVideoFrame>(0, 4, 4), 0.1));
}

}  // namespace

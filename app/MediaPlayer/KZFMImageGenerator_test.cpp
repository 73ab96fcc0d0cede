/*
 * Exercises the generator against real files made with the ffmpeg command, which must be on the
 * path. Each frame of the test video has its own brightness, so a returned picture tells which
 * frame it came from. Most tests go through generate, which turns an asynchronous request into a
 * blocking call, and check the picture, the actual time and the error together. The numbered video
 * is made once and shared, so tests that need a damaged, late or replaced file work on a copy.
 */
#include "app/MediaPlayer/KZFMImageGenerator.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include <unistd.h>

#include "app/MediaPlayer/KZMediaPlayerTypes.h"
#include "tests/support/loopback_file_server.h"
#include "tests/support/media_fixtures.h"
#include "tests/support/process_temporary_paths.h"

extern "C" {
#include <libavutil/error.h>
}

namespace {

// Bounds every wait, so a lost answer fails a test instead of hanging the run.
constexpr auto kGeneratorDeadline = std::chrono::seconds(20);
// Both sides must agree with the size written into the ffmpeg command below.
constexpr int kWidth = 160;
constexpr int kHeight = 120;

// Makes a one-second video of 10 frames a second once per executable; frame N is grey with luma 20 + 20 N.
std::string makeNumberedVideo(const std::string& name, const std::string& codecOptions) {
    const std::string file = (processTemporaryFolder("kz_fmig") / name).string();
    // Chroma held at 128 keeps the picture grey, so one colour channel is enough to recover the
    // luma. Ten frames run from 20 to 200, inside the limited video range of 16 to 235.
    const std::string command =
        "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "
        "\"color=c=black:s=160x120:r=10:d=1,format=yuv420p,geq=lum='20+20*N':cb=128:cr=128\" " +
        codecOptions + " '" + file + "'";
    // Returns an empty path after recording the failure; a fatal assertion cannot be used in a
    // function that returns a value.
    if (std::system(command.c_str()) != 0 || !std::filesystem::exists(file)) {
        ADD_FAILURE() << "ffmpeg could not make " << name;
        return {};
    }
    return file;
}

// Motion JPEG, a codec of the app's own decoder set.
const std::string& numberedMJPEGVideoPath() {
    // The static makes the video at first use and hands out the same path afterwards, so no test
    // may write to this file.
    static const std::string path = makeNumberedVideo("numbered.mov", "-c:v mjpeg -q:v 2");
    return path;
}

// MPEG-4 Visual with key frames at 0 and 0.5 s: a video the app has no decoder for.
const std::string& undecodableVideoPath() {
    // At 10 frames a second a group of 5 puts key frames at frames 0 and 5; the huge scene-change
    // threshold keeps the encoder from adding others.
    static const std::string path =
        makeNumberedVideo("numbered.mp4", "-c:v mpeg4 -q:v 2 -g 5 -bf 0 -sc_threshold 1000000000");
    return path;
}

// The frame number a picture of the numbered video shows, from the red of its centre (ARGB bytes).
int frameNumber(const CGImageRef& image) {
    const std::uint8_t* pixel = image->pixelAt(image->width() / 2, image->height() / 2);
    // Undoes the expansion from limited-range luma to full-range red. Frame 3 has luma 80, seen as
    // red 75, which gives 80.4 here and rounds to 3; errors of nearly 10 luma steps are absorbed.
    const double luma = pixel[1] * 219.0 / 255.0 + 16.0;
    return static_cast<int>(std::lround((luma - 20.0) / 20.0));
}

struct FMGeneratorAnswer {
    double requestedTime = 0;
    CGImageRef image;
    double actualTime = 0;
    std::shared_ptr<NSError> error;
};

// Blocks the calling thread while the handler answers on the generator's queue. Calling it from a
// handler of the same generator would wait on the queue it occupies.
FMGeneratorAnswer generate(const std::shared_ptr<KZFMImageGenerator>& generator, double time) {
    std::promise<FMGeneratorAnswer> promise;
    auto future = promise.get_future();
    generator->generateCGImageAsynchronouslyForTime(
        time, [&promise](double requested, const CGImageRef& image, double actual, const std::shared_ptr<NSError>& error) {
            promise.set_value(FMGeneratorAnswer{requested, image, actual, error});
        });
    if (future.wait_for(kGeneratorDeadline) != std::future_status::ready) {
        ADD_FAILURE() << "no answer in time";
        return {};
    }
    return future.get();
}

// A new generator for each test keeps tolerances, cancel marks and the open file from carrying
// over.
std::shared_ptr<KZFMImageGenerator> numberedGenerator() {
    return KZFMImageGenerator::create(NSURL::fileURLWithPath(numberedMJPEGVideoPath()));
}

TEST(KZImageGeneratorTest, BaseMakesNoPicturesAndAnswersNotSupportedAtOnce) {
    KZImageGenerator generator(NSURL::fileURLWithPath("/nowhere.mp4"));
    EXPECT_EQ(generator.maximumSize(), CGSize{});
    EXPECT_EQ(generator.requestedTimeToleranceBefore(), KZImageGeneratorUnlimitedTolerance);
    EXPECT_EQ(generator.requestedTimeToleranceAfter(), KZImageGeneratorUnlimitedTolerance);
    EXPECT_EQ(generator.copyPosterCGImage(), nullptr);
    EXPECT_EQ(generator.copyCGImageAtTime(1, nullptr, nullptr), nullptr);
    // A plain local flag is enough because the base class calls the handler before returning, on
    // the same thread.
    bool answered = false;
    generator.generateCGImageAsynchronouslyForTime(
        2.5, [&](double requested, const CGImageRef& image, double actual, const std::shared_ptr<NSError>& error) {
            answered = true;
            EXPECT_EQ(requested, 2.5);
            EXPECT_EQ(image, nullptr);
            EXPECT_EQ(actual, 2.5);
            ASSERT_NE(error, nullptr);
            EXPECT_EQ(error->domain(), NSPOSIXErrorDomain);
            EXPECT_EQ(error->code(), KZPOSIXErrorNotSupported);
        });
    EXPECT_TRUE(answered);
}

struct TimeCase {
    const char* name;
    double time;
    double toleranceBefore;
    double toleranceAfter;
    int expectedFrame;
};

class KZFMImageGeneratorTimeTest : public testing::TestWithParam<TimeCase> {};

// The actual time must be the start of the picture, not the time asked for: a request for 0.75 s
// shows frame 7 and reports 0.7 s. The small margin allows for converting stream ticks to seconds.
TEST_P(KZFMImageGeneratorTimeTest, AnswersThePictureOnDisplayWithinTheTolerances) {
    const TimeCase& c = GetParam();
    auto generator = numberedGenerator();
    generator->setRequestedTimeToleranceBefore(c.toleranceBefore);
    generator->setRequestedTimeToleranceAfter(c.toleranceAfter);
    const FMGeneratorAnswer answer = generate(generator, c.time);
    ASSERT_NE(answer.image, nullptr) << (answer.error ? answer.error->localizedDescription() : "");
    EXPECT_EQ(answer.error, nullptr);
    EXPECT_EQ(answer.requestedTime, c.time);
    EXPECT_EQ(frameNumber(answer.image), c.expectedFrame);
    EXPECT_NEAR(answer.actualTime, c.expectedFrame / 10.0, 1e-6);
}

constexpr double kAny = KZImageGeneratorUnlimitedTolerance;
// The first picture that meets the window wins. WindowReachingForward spans 0.24 to 0.45 s: frame
// 2 starts before it but stays on display until 0.3 s, so it is taken ahead of frames 3 and 4.
// WindowAfterOnly picks frame 6 in the same way, as it is still showing at 0.61 s.
INSTANTIATE_TEST_SUITE_P(
    Requests, KZFMImageGeneratorTimeTest,
    testing::Values(
        // Exact requests take the picture on display at the target.
        TimeCase{"ExactOnAFrame", 0.7, 0, 0, 7}, TimeCase{"ExactBetweenFrames", 0.75, 0, 0, 7},
        TimeCase{"ExactBeforeSecondKeyFrame", 0.4, 0, 0, 4}, TimeCase{"ExactAtStart", 0, 0, 0, 0},
        TimeCase{"WindowAfterOnly", 0.61, 0, 0.1, 6}, TimeCase{"WindowReachingForward", 0.25, 0.01, 0.2, 2},
        // Any time at all: the first picture after seeking to the frame nearest the target.
        TimeCase{"AnyTime", 0.55, kAny, kAny, 5}),
    [](const testing::TestParamInfo<TimeCase>& info) { return std::string(info.param.name); });

TEST(KZFMImageGeneratorTest, SizeIsRoundedUpAndZeroGivesTheVideoSize) {
    struct {
        CGSize wanted;
        std::size_t width;
        std::size_t height;
    } const cases[] = {{{160, 90.5}, 160, 91}, {{0, 0}, kWidth, kHeight}, {{33.2, 0}, 34, kHeight}};
    // One generator serves all the sizes, which also checks that the buffers are rebuilt when the
    // size changes between requests. The last case mixes both rules: 33.2 rounds up to 34 while
    // the zero height becomes 120.
    auto generator = numberedGenerator();
    for (const auto& c : cases) {
        generator->setMaximumSize(c.wanted);
        const FMGeneratorAnswer answer = generate(generator, 0.3);
        ASSERT_NE(answer.image, nullptr);
        EXPECT_EQ(answer.image->width(), c.width);
        EXPECT_EQ(answer.image->height(), c.height);
        EXPECT_EQ(answer.image->bitsPerPixel(), 32u);
        EXPECT_EQ(answer.image->bitmapInfo(), kCGImageAlphaPremultipliedFirst);
        EXPECT_EQ(answer.image->pixelAt(0, 0)[0], 0xFF) << "opaque alpha first";
    }
}

// The seek lands on the last part of the video, where frame 9 leaves the display at 1.0 s, short
// of 5.0 s. Reading then reaches the end with no decoder error to report, so the end-of-file code
// is the answer and the actual time keeps its requested value.
TEST(KZFMImageGeneratorTest, ExactRequestPastTheEndReportsTheEndOfTheStream) {
    auto generator = numberedGenerator();
    generator->setRequestedTimeToleranceBefore(0);
    generator->setRequestedTimeToleranceAfter(0);
    const FMGeneratorAnswer answer = generate(generator, 5.0);
    EXPECT_EQ(answer.image, nullptr);
    ASSERT_NE(answer.error, nullptr);
    EXPECT_EQ(answer.error->code(), AVERROR_EOF);
    EXPECT_EQ(answer.actualTime, 5.0);
}

TEST(KZFMImageGeneratorTest, CopyAndPosterRunOnTheCallersThread) {
    auto generator = numberedGenerator();
    generator->setRequestedTimeToleranceBefore(0);
    generator->setRequestedTimeToleranceAfter(0);
    // Starts at a value no request returns, so an actual time left unwritten would show.
    double actual = -1;
    std::shared_ptr<NSError> error;
    const CGImageRef picture = generator->copyCGImageAtTime(0.8, &actual, &error);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(error, nullptr);
    EXPECT_EQ(frameNumber(picture), 8);
    EXPECT_NEAR(actual, 0.8, 1e-6);

    // The zero tolerances set above do not apply to the poster. Half of 1000000 microseconds is
    // 0.5 s, where frame 5 starts.
    const CGImageRef poster = generator->copyPosterCGImage();
    ASSERT_NE(poster, nullptr);
    EXPECT_EQ(frameNumber(poster), 5) << "half of the one-second duration";
}

// A copy of the numbered video whose frame 3 holds no picture data (its JPEG start marker kept).
std::string videoWithUndecodableFrame3() {
    std::ifstream in(numberedMJPEGVideoPath(), std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    const std::string marker = "\xFF\xD8\xFF";
    std::vector<std::size_t> starts;
    // Each search resumes one byte after the last match, collecting the offset of every JPEG
    // picture in the file.
    for (auto at = std::search(bytes.begin(), bytes.end(), marker.begin(), marker.end()); at != bytes.end();
         at = std::search(at + 1, bytes.end(), marker.begin(), marker.end())) {
        starts.push_back(static_cast<std::size_t>(at - bytes.begin()));
    }
    // One marker for each frame is what makes starts[3] frame 3; a stray match in the data would
    // shift the numbering.
    EXPECT_EQ(starts.size(), 10u);
    // The expectation above does not stop the function, and starts[4] is read next.
    if (starts.size() < 5) return {};
    // Overwrites in place from after the two-byte start marker up to the next picture. The file
    // keeps its length, so the sample offsets stored in the container still hold.
    std::fill(bytes.begin() + starts[3] + 2, bytes.begin() + starts[4], 0);
    const std::string path = (std::filesystem::path(numberedMJPEGVideoPath()).parent_path() / "frame3_broken.mov").string();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // The data may sit in the stream's buffer until out is destroyed on return, which happens
    // before a generator opens the file.
    return path;
}

// With zero tolerances the window is the single instant 0.3 s. Frame 3 fails to decode and its
// code is kept; frame 4 starts at 0.4 s, past the window, so the search stops and reports the kept
// code instead of the end of the stream.
TEST(KZFMImageGeneratorTest, UndecodablePacketIsSkippedAndItsCodeReportedWhenNoPictureFollows) {
    auto generator = KZFMImageGenerator::create(NSURL::fileURLWithPath(videoWithUndecodableFrame3()));
    generator->setRequestedTimeToleranceBefore(0);
    generator->setRequestedTimeToleranceAfter(0);
    const FMGeneratorAnswer exact = generate(generator, 0.3);
    EXPECT_EQ(exact.image, nullptr);
    ASSERT_NE(exact.error, nullptr);
    EXPECT_EQ(exact.error->code(), AVERROR_INVALIDDATA);

    // The window now runs to 0.45 s and frame 4 fits, so the earlier decoding error is dropped.
    // Using the same generator shows that a failed request does not spoil the next.
    generator->setRequestedTimeToleranceAfter(0.15);
    const FMGeneratorAnswer later = generate(generator, 0.3);
    ASSERT_NE(later.image, nullptr);
    EXPECT_EQ(frameNumber(later.image), 4);
    EXPECT_NEAR(later.actualTime, 0.4, 1e-6);
}

TEST(KZFMImageGeneratorTest, VideoServedOverLoopbackHTTP) {
    // Declared before the generator and so destroyed after it, which keeps the server up for as
    // long as the input is open.
    LoopbackFileServer server(std::filesystem::path(numberedMJPEGVideoPath()).parent_path().string());
    auto generator = KZFMImageGenerator::create(NSURL::URLWithString(server.urlFor("numbered.mov")));
    generator->setRequestedTimeToleranceBefore(0);
    generator->setRequestedTimeToleranceAfter(0);
    const FMGeneratorAnswer answer = generate(generator, 0.6);
    ASSERT_NE(answer.image, nullptr) << (answer.error ? answer.error->localizedDescription() : "");
    EXPECT_EQ(frameNumber(answer.image), 6);

    // Schemes other than file and http(s) are never handed to the library.
    auto refused = KZFMImageGenerator::create(NSURL::URLWithString("ftp://127.0.0.1/numbered.mov"));
    const FMGeneratorAnswer refusal = generate(refused, 0.6);
    EXPECT_EQ(refusal.image, nullptr);
    ASSERT_NE(refusal.error, nullptr);
    EXPECT_EQ(refusal.error->code(), AVERROR_PROTOCOL_NOT_FOUND);
}

TEST(KZFMImageGeneratorTest, UnopenableFileIsOpenedAgainByEveryRequest) {
    const auto path = processTemporaryFolder("kz_fmig_late") / "late.mp4";
    // Clears any leftover, because the first request must find nothing and the copy_file below
    // throws when its target exists.
    std::filesystem::remove(path);
    auto generator = KZFMImageGenerator::create(NSURL::fileURLWithPath(path.string()));

    // The open itself fails here, so the attempt is not marked final and the error is not kept for
    // good.
    const FMGeneratorAnswer missing = generate(generator, 0.2);
    EXPECT_EQ(missing.image, nullptr);
    ASSERT_NE(missing.error, nullptr);
    EXPECT_EQ(missing.error->domain(), "com.tessolan.player.averror");
    EXPECT_EQ(missing.error->code(), AVERROR(ENOENT));

    std::filesystem::copy_file(numberedMJPEGVideoPath(), path);
    const FMGeneratorAnswer present = generate(generator, 0.2);
    ASSERT_NE(present.image, nullptr);
    // The successful second open has to replace the stored error, or this request would still
    // report the missing file.
    EXPECT_EQ(present.error, nullptr);
}

// The counterpart of the test above: the input opens and only the search for a video stream fails,
// which makes the error permanent for this generator.
TEST(KZFMImageGeneratorTest, FileWithoutVideoKeepsFailingWithoutOpeningAgain) {
    const auto path = processTemporaryFolder("kz_fmig_audio") / "sound.mp4";
    std::filesystem::copy_file(mediaFixturePath(MediaFixture::M4A), path,
                               std::filesystem::copy_options::overwrite_existing);
    auto generator = KZFMImageGenerator::create(NSURL::fileURLWithPath(path.string()));

    const FMGeneratorAnswer first = generate(generator, 0.2);
    ASSERT_NE(first.error, nullptr);
    EXPECT_EQ(first.error->code(), AVERROR_STREAM_NOT_FOUND);

    // A video in its place changes nothing: the open file stays the one without video.
    std::filesystem::copy_file(numberedMJPEGVideoPath(), path, std::filesystem::copy_options::overwrite_existing);
    const FMGeneratorAnswer second = generate(generator, 0.2);
    EXPECT_EQ(second.image, nullptr);
    ASSERT_NE(second.error, nullptr);
    EXPECT_EQ(second.error->code(), AVERROR_STREAM_NOT_FOUND);
    // The copy operation meets the same stored error, and accepts null for both of its output
    // pointers.
    EXPECT_EQ(generator->copyCGImageAtTime(0.2, nullptr, nullptr), nullptr);
}

// The file opens and its video stream is found, so this code can only come from the decoder
// lookup, made before any picture is sought.
TEST(KZFMImageGeneratorTest, VideoOutsideTheDecoderSetHasNoDecoder) {
    auto generator = KZFMImageGenerator::create(NSURL::fileURLWithPath(undecodableVideoPath()));
    const FMGeneratorAnswer answer = generate(generator, 0.2);
    EXPECT_EQ(answer.image, nullptr);
    ASSERT_NE(answer.error, nullptr);
    EXPECT_EQ(answer.error->code(), AVERROR_DECODER_NOT_FOUND);
}

// Relies on the generator's queue running one handler at a time: while the first is held, the
// cancel is certain to come before the other two requests start.
TEST(KZFMImageGeneratorTest, CancelEndsQueuedRequestsWithTheCancelledError) {
    auto generator = numberedGenerator();
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::promise<void> firstAnswered;
    // The first handler holds the generator's queue so that the next two requests wait behind it.
    generator->generateCGImageAsynchronouslyForTime(
        0.1, [&, released](double, const CGImageRef& image, double, const std::shared_ptr<NSError>&) {
            EXPECT_NE(image, nullptr);
            firstAnswered.set_value();
            // The wait has a limit, so an assertion that ends the test early cannot block the
            // queue for ever.
            released.wait_for(kGeneratorDeadline);
        });
    // Once the first handler has been entered its picture is already made, so the cancel below
    // cannot touch it.
    ASSERT_EQ(firstAnswered.get_future().wait_for(kGeneratorDeadline), std::future_status::ready);
    std::mutex mutex;
    std::vector<FMGeneratorAnswer> answers;
    std::promise<void> bothAnswered;
    // Each of these calls clears the cancel mark as it is made, so the cancel has to follow both.
    for (double time : {0.2, 0.3}) {
        generator->generateCGImageAsynchronouslyForTime(
            time, [&](double requested, const CGImageRef& image, double actual, const std::shared_ptr<NSError>& error) {
                std::lock_guard lock(mutex);
                answers.push_back(FMGeneratorAnswer{requested, image, actual, error});
                // The promise may be set only once, hence the test for exactly two answers, made
                // under the lock that guards the vector.
                if (answers.size() == 2) bothAnswered.set_value();
            });
    }
    // Cancelling before the release matters: in the other order a waiting request could run and
    // deliver its picture first.
    generator->cancelAllCGImageGeneration();
    release.set_value();
    ASSERT_EQ(bothAnswered.get_future().wait_for(kGeneratorDeadline), std::future_status::ready);
    std::lock_guard lock(mutex);
    ASSERT_EQ(answers.size(), 2u);
    for (const FMGeneratorAnswer& answer : answers) {
        EXPECT_EQ(answer.image, nullptr);
        ASSERT_NE(answer.error, nullptr);
        EXPECT_EQ(answer.error->domain(), NSPOSIXErrorDomain);
        EXPECT_EQ(answer.error->code(), KZPOSIXErrorOperationCanceled);
        // A cancelled request never reaches the search, so the actual time is still the one it
        // started with.
        EXPECT_EQ(answer.actualTime, answer.requestedTime);
    }

    // A new request clears the mark.
    EXPECT_NE(generate(generator, 0.4).image, nullptr);
}

}  // namespace

/*
 * Checks picture generation on small videos whose frames show their number as brightness, so that
 * one pixel tells which frame came back. The synchronous tests call copyCGImageAtTime and read the
 * number through lumaAt and frameNumberOf. The asynchronous ones collect answers in an AnswerLog,
 * whose promises let the test thread wait for the generator's queue. A new generator accepts a
 * picture from any time, so the tests that expect the frame of one later moment call expectExact
 * before they ask.
 */
#include "platform/avfoundation/av_asset_image_generator.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/avfoundation/av_error.h"
#include "tests/support/loopback_file_server.h"
#include "tests/support/numbered_video.h"
#include "tests/support/process_temporary_paths.h"

namespace {

// Bounds each wait in AnswerLog, so a generator that never answers fails the test instead of
// hanging it.
constexpr auto kGeneratorDeadline = std::chrono::seconds(20);
constexpr int kFrames = 10;

std::filesystem::path fixtureFolder() {
    return processTemporaryFolder("mirovo_avig");
}

// Gives the output's path, or an empty string when the command fails or leaves no file.
// ADD_FAILURE marks the test as failed without ending it, so the caller goes on with the empty
// path.
std::string run(const std::string& command, const std::filesystem::path& output) {
    if (std::system(command.c_str()) != 0 || !std::filesystem::exists(output)) {
        ADD_FAILURE() << "ffmpeg could not make " << output;
        return {};
    }
    return output.string();
}

const std::string& numberedMP4() { return numberedVideoPath(); }
const std::string& rotatedMP4() { return rotatedNumberedVideoPath(); }

// The numbered video in Matroska, a container the asset side refuses.
const std::string& numberedMKV() {
    // Made once per process, by the first test that needs it. The streams are copied and not
    // encoded again, so the container is all that differs from the MP4.
    static const std::string path = [] {
        const auto file = fixtureFolder() / "numbered.mkv";
        return run("ffmpeg -nostdin -hide_banner -loglevel error -y -i '" + numberedMP4() + "' -c copy '" +
                       file.string() + "'",
                   file);
    }();
    return path;
}

AVAssetImageGeneratorPtr generatorFor(const std::string& path) {
    return AVAssetImageGenerator::assetImageGeneratorWithAsset(
        AVURLAsset::URLAssetWithURL(NSURL::fileURLWithPath(path)));
}

// Luma of a pixel (blue, green, red, alpha in memory) back in the encoder's range.
double lumaAt(const CGImage& image, std::size_t x, std::size_t y) {
    // The weights turn the colours into full-range brightness from 0 to 255, which is then
    // squeezed into 16 to 235. A grey of 75 gives 16 + 75 * 219 / 255, about 80.4.
    const std::uint8_t* p = image.pixelAt(x, y);
    const double full = 0.114 * p[0] + 0.587 * p[1] + 0.299 * p[2];
    return 16 + full * 219.0 / 255.0;
}

// The number of the frame a picture shows, read at a point outside the white square.
int frameNumberOf(const CGImage& image, std::size_t x, std::size_t y) {
    // Frame n has a luma of about 20 + 20 * n, so 80.4 gives 3.02 and rounds to 3. Rounding
    // absorbs coding errors of just under 10 luma steps either way.
    return static_cast<int>(std::lround((lumaAt(image, x, y) - 20) / 20));
}

// With no tolerance on either side, the generator has to decode up to the frame shown at the
// requested time and may not stop at a nearby key frame.
void expectExact(const AVAssetImageGeneratorPtr& generator) {
    generator->setRequestedTimeToleranceBefore(kCMTimeZero);
    generator->setRequestedTimeToleranceAfter(kCMTimeZero);
}

// A requested time in seconds and the number of the frame on show then. Each frame lasts 0.1 s, so
// 0.35 s falls in frame 3, which runs from 0.3 to 0.4 s.
struct ExactCase {
    double time;
    int frame;
};

class AssetImageGeneratorExact : public testing::TestWithParam<ExactCase> {};

// Key frames lie at 0 and 0.5 s: the frames between are decoded forward from the key frame before them.
TEST_P(AssetImageGeneratorExact, AnswersThePictureShownAtTheTime) {
    const auto generator = generatorFor(numberedMP4());
    expectExact(generator);
    CMTime actual = kCMTimeInvalid;
    NSErrorPtr error;
    const CGImageRef image = generator->copyCGImageAtTime(CMTimeMakeWithSeconds(GetParam().time, 1000), &actual, &error);
    ASSERT_TRUE(image) << (error ? error->localizedDescription() : "");
    EXPECT_EQ(image->width(), 160u);
    EXPECT_EQ(image->height(), 120u);
    EXPECT_EQ(image->bitmapInfo(), kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little);
    EXPECT_EQ(frameNumberOf(*image, 100, 80), GetParam().frame);
    // The time reported is the start of the frame and not the time asked: a request at 0.72 s
    // answers 0.7 s. The 2 ms leave room for rounding between time scales.
    EXPECT_NEAR(CMTimeGetSeconds(actual), GetParam().frame / 10.0, 0.002);
}

// 0 and 0.5 s fall on key frames; the other times need frames decoded after one, up to the last
// frame at 0.95 s.
INSTANTIATE_TEST_SUITE_P(Times, AssetImageGeneratorExact,
                         testing::Values(ExactCase{0.0, 0}, ExactCase{0.35, 3}, ExactCase{0.5, 5}, ExactCase{0.72, 7},
                                         ExactCase{0.95, 9}));

// The tolerances stay at their infinite initial values. Either key frame is accepted for 0.4 s,
// but the reported time must belong to the picture that was returned.
TEST(AssetImageGenerator, AnyTimeRequestAnswersAKeyFrameNearTheTime) {
    const auto generator = generatorFor(numberedMP4());
    CMTime actual = kCMTimeInvalid;
    const CGImageRef image = generator->copyCGImageAtTime(CMTimeMakeWithSeconds(0.4, 1000), &actual, nullptr);
    ASSERT_TRUE(image);
    const int frame = frameNumberOf(*image, 100, 80);
    EXPECT_TRUE(frame == 0 || frame == 5) << frame;
    EXPECT_NEAR(CMTimeGetSeconds(actual), frame / 10.0, 0.002);
}

// The maximum size asked for and the picture size expected from the 160 by 120 video.
struct SizeCase {
    CGSize maximum;
    std::size_t width;
    std::size_t height;
};

class AssetImageGeneratorSize : public testing::TestWithParam<SizeCase> {};

TEST_P(AssetImageGeneratorSize, FitsThePictureKeepingItsShape) {
    const auto generator = generatorFor(numberedMP4());
    generator->setMaximumSize(GetParam().maximum);
    const CGImageRef image = generator->copyCGImageAtTime(kCMTimeZero, nullptr, nullptr);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width(), GetParam().width);
    EXPECT_EQ(image->height(), GetParam().height);
}

// A side of zero sets no limit: a height of 30 alone gives a width of 160 * 30 / 120 = 40. With
// both sides set the tighter one decides: 80 by 90 allows scales of 0.5 and 0.75, so the picture
// is 80 by 60. A maximum of 1000 by 1000 leaves the size as it is.
INSTANTIATE_TEST_SUITE_P(Sizes, AssetImageGeneratorSize,
                         testing::Values(SizeCase{{0, 0}, 160, 120}, SizeCase{{80, 0}, 80, 60},
                                         SizeCase{{0, 30}, 40, 30}, SizeCase{{80, 90}, 80, 60},
                                         SizeCase{{1000, 1000}, 160, 120}));

// Scaled pictures of every width class (each residue of 16): the converter writes whole blocks of pixels, so
// the rows must be padded for it, and the last column is the picture's own.
TEST(AssetImageGenerator, ScalesToEveryWidthClassWithWholeRows) {
    const auto generator = generatorFor(numberedMP4());
    // The widths 64 to 79 cover the residues 0 to 15 once each.
    for (std::size_t width = 64; width < 80; ++width) {
        SCOPED_TRACE("width " + std::to_string(width));
        generator->setMaximumSize(CGSize{static_cast<double>(width), 0});
        const CGImageRef image = generator->copyCGImageAtTime(kCMTimeZero, nullptr, nullptr);
        ASSERT_TRUE(image);
        ASSERT_EQ(image->width(), width);
        // A pixel takes four bytes; a row may be longer than its pixels because of padding, so
        // only the lower bound is checked.
        ASSERT_GE(image->bytesPerRow(), width * 4);
        // Only the lower half is read, which keeps clear of the white square at the top. Column
        // width - 1 is where an incomplete last block of pixels would show.
        for (std::size_t y = image->height() / 2; y < image->height(); ++y)
            ASSERT_EQ(frameNumberOf(*image, width - 1, y), 0) << "row " << y;
    }
}

// The white square lies top left in the stored picture and bottom left once turned a quarter anticlockwise.
TEST(AssetImageGenerator, TurnsPicturesAsTheTrackSaysWhenAsked) {
    for (const bool applies : {false, true}) {
        SCOPED_TRACE(applies ? "applied" : "ignored");
        const auto generator = generatorFor(rotatedMP4());
        generator->setAppliesPreferredTrackTransform(applies);
        expectExact(generator);
        const CGImageRef image = generator->copyCGImageAtTime(CMTimeMakeWithSeconds(0.2, 1000), nullptr, nullptr);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width(), applies ? 120u : 160u);
        EXPECT_EQ(image->height(), applies ? 160u : 120u);
        // The applied picture is 160 rows high, so the square is looked for in row 155 and the
        // dark corner in row 4; ignored, these are rows 5 and 114. Checking the other two corners
        // as well tells a quarter turn the wrong way from the right one.
        const std::size_t squareY = applies ? image->height() - 5 : 5;
        EXPECT_GT(lumaAt(*image, 5, squareY), 200);
        EXPECT_LT(lumaAt(*image, 5, image->height() - 1 - squareY), 100);
        EXPECT_LT(lumaAt(*image, image->width() - 5, squareY), 100);
        EXPECT_EQ(frameNumberOf(*image, image->width() / 2, image->height() / 2), 2);
    }
}

TEST(AssetImageGenerator, ReadsOverHTTP) {
    // Serves the folder holding the numbered video, so the name in the URL has to be that of the
    // file there.
    LoopbackFileServer server(std::filesystem::path(numberedMP4()).parent_path().string());
    const auto generator = AVAssetImageGenerator::assetImageGeneratorWithAsset(
        AVURLAsset::URLAssetWithURL(NSURL::URLWithString(server.urlFor("numbered.mp4"))));
    expectExact(generator);
    NSErrorPtr error;
    const CGImageRef image = generator->copyCGImageAtTime(CMTimeMakeWithSeconds(0.6, 1000), nullptr, &error);
    ASSERT_TRUE(image) << (error ? error->localizedDescription() : "");
    EXPECT_EQ(frameNumberOf(*image, 100, 80), 6);
}

// An input that must be refused and the error code expected. The path comes from a function so
// that files are made while the test runs, not when the parameters are listed.
struct RefusedCase {
    std::string name;
    std::string (*path)();
    long code;
};

class AssetImageGeneratorRefused : public testing::TestWithParam<RefusedCase> {};

TEST_P(AssetImageGeneratorRefused, FailsWithTheAssetsError) {
    const auto generator = generatorFor(GetParam().path());
    NSErrorPtr error;
    EXPECT_FALSE(generator->copyCGImageAtTime(kCMTimeZero, nullptr, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), AVFoundationErrorDomain);
    EXPECT_EQ(error->code(), GetParam().code);
}

// The name ends in .mp4 but the content is plain text, so the refusal has to come from the
// content. The temporary stream closes at the end of its statement, so the file is complete before
// its path is returned.
std::string textFile() {
    const auto file = fixtureFolder() / "not_media.mp4";
    std::ofstream(file) << "this is not a movie\n";
    return file.string();
}

// Names a file that nothing here creates.
std::string missingFile() { return (fixtureFolder() / "missing.mp4").string(); }

// Returns a copy because RefusedCase takes a function returning a string by value, while
// numberedMKV returns a reference.
std::string matroska() { return numberedMKV(); }

// The last argument names each case in the test output by its own name instead of its index.
INSTANTIATE_TEST_SUITE_P(
    Inputs, AssetImageGeneratorRefused,
    testing::Values(RefusedCase{"notMedia", textFile, AVErrorFileFormatNotRecognized},
                    RefusedCase{"missing", missingFile, AVErrorUnknown},
                    RefusedCase{"containerTheAssetRefuses", matroska, AVErrorFileFormatNotRecognized}),
    [](const testing::TestParamInfo<RefusedCase>& info) { return info.param.name; });

struct Answer {
    double requested;
    CGImageRef image;
    double actual;
    AVAssetImageGeneratorResult result;
};

// Collects the answers of asynchronous requests; the first handler call may be held until released.
class AnswerLog {
public:
    AVAssetImageGenerator::CompletionHandler handler(bool holdFirst) {
        return [this, holdFirst](CMTime requested, const CGImageRef& image, CMTime actual,
                                 AVAssetImageGeneratorResult result, const NSErrorPtr&) {
            bool first = false;
            {
                std::lock_guard lock(mutex_);
                // Read before the answer is added, so it is true for the very first answer of the
                // log, whichever handler receives it.
                first = answers_.empty();
                answers_.push_back({CMTimeGetSeconds(requested), image, CMTimeGetSeconds(actual), result});
                // Equality makes this happen once, as a promise can be set only a single time.
                if (answers_.size() == expected_) done_.set_value();
            }
            // The hold comes after the lock is released, so answers() can still be called
            // meanwhile. It blocks the generator's queue, which keeps the later requests waiting.
            if (first && holdFirst) {
                started_.set_value();
                released_.get_future().wait_for(kGeneratorDeadline);
            }
        };
    }
    // Call it before making requests: the count is written without the lock under which the
    // handler reads it.
    void expect(std::size_t count) { expected_ = count; }
    // A promise hands out its future once, so each wait may be called once per log.
    bool waitStarted() { return started_.get_future().wait_for(kGeneratorDeadline) == std::future_status::ready; }
    // Works whether or not the handler has begun to wait, since the promise keeps its state.
    void release() { released_.set_value(); }
    bool waitDone() { return done_.get_future().wait_for(kGeneratorDeadline) == std::future_status::ready; }
    std::vector<Answer> answers() {
        std::lock_guard lock(mutex_);
        return answers_;
    }

private:
    std::mutex mutex_;
    std::vector<Answer> answers_;
    std::size_t expected_ = 0;
    std::promise<void> started_;
    std::promise<void> released_;
    std::promise<void> done_;
};

TEST(AssetImageGenerator, AnswersEachTimeInOrder) {
    const auto generator = generatorFor(numberedMP4());
    expectExact(generator);
    AnswerLog log;
    log.expect(3);
    // The times go back and forth on purpose: answers must follow the order asked and not the
    // order in the video, and the decoder has to step back from 0.8 to 0.1 s.
    generator->generateCGImagesAsynchronouslyForTimes(
        {CMTimeMakeWithSeconds(0.8, 1000), CMTimeMakeWithSeconds(0.1, 1000), CMTimeMakeWithSeconds(0.45, 1000)},
        log.handler(false));
    ASSERT_TRUE(log.waitDone());
    const auto answers = log.answers();
    const std::vector<std::pair<double, int>> expected{{0.8, 8}, {0.1, 1}, {0.45, 4}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_DOUBLE_EQ(answers[i].requested, expected[i].first);
        EXPECT_EQ(answers[i].result, AVAssetImageGeneratorSucceeded);
        ASSERT_TRUE(answers[i].image);
        EXPECT_EQ(frameNumberOf(*answers[i].image, 100, 80), expected[i].second);
        EXPECT_NEAR(answers[i].actual, expected[i].second / 10.0, 0.002);
    }
}

// While the first answer is held, the two requests behind it are cancelled; a request made afterwards runs.
TEST(AssetImageGenerator, CancelEndsTheRequestsNotYetAnswered) {
    const auto generator = generatorFor(numberedMP4());
    AnswerLog log;
    // One answer held, two cancelled and one requested after the cancelling.
    log.expect(4);
    generator->generateCGImagesAsynchronouslyForTimes(
        {CMTimeMakeWithSeconds(0.1, 1000), CMTimeMakeWithSeconds(0.2, 1000), CMTimeMakeWithSeconds(0.3, 1000)},
        log.handler(true));
    // Waiting here makes sure the first request has already succeeded when the cancelling comes.
    ASSERT_TRUE(log.waitStarted());
    generator->cancelAllCGImageGeneration();
    // Made while the queue is still held, which shows that cancelling reaches only requests that
    // existed at that moment.
    generator->generateCGImagesAsynchronouslyForTimes({CMTimeMakeWithSeconds(0.6, 1000)}, log.handler(false));
    log.release();
    ASSERT_TRUE(log.waitDone());
    const auto answers = log.answers();
    EXPECT_EQ(answers[0].result, AVAssetImageGeneratorSucceeded);
    for (std::size_t i : {1u, 2u}) {
        EXPECT_EQ(answers[i].result, AVAssetImageGeneratorCancelled);
        EXPECT_FALSE(answers[i].image);
        // A cancelled request has no picture time, so it reports the requested time back.
        EXPECT_DOUBLE_EQ(answers[i].actual, answers[i].requested);
    }
    EXPECT_EQ(answers[3].result, AVAssetImageGeneratorSucceeded);
    EXPECT_TRUE(answers[3].image);
}

}  // namespace

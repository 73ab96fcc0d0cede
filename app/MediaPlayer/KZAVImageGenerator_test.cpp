/*
 * Checks the generator's two picture paths against a small video whose frames tell their number by
 * the brightness of the centre pixel. File URLs exercise the asset image generator, while a
 * loopback HTTP server makes the same videos into streams for the player path. Asynchronous
 * answers are gathered in an AnswerLog and waited for through its promises; synchronous copies are
 * checked where they return. The stream tests ask the server for videos by file name, so the
 * helper that writes a video must have run before its name is requested. The rotation suite at the
 * end compares a tiny drawn picture pixel by pixel.
 */
#include "app/MediaPlayer/KZAVImageGenerator.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <numbers>
#include <string>
#include <vector>

#include "app/MediaPlayer/KZMediaPlayerTypes.h"
#include "tests/support/loopback_file_server.h"
#include "tests/support/numbered_video.h"

namespace {

// The limit of each wait on a promise, so a missing answer becomes a failed check and not a hang.
// It is longer than the 10 s the player path waits for a picture by default.
constexpr auto kDeadline = std::chrono::seconds(20);

// The numbered video turned a quarter by its display matrix (the white square ends bottom left).
const std::string& rotatedNumberedMP4() { return rotatedNumberedVideoPath(); }

// The numbered video with its track matrix turned by 0.05 radian (below what the player path turns back).
const std::string& slightlyTurnedMP4() {
    // A static initialiser runs once per process, so the file is written on the first call and
    // later calls return the same path. If the header is not found, the empty string is what
    // stays.
    static const std::string path = [] {
        // The copy sits beside the numbered video, in the directory the stream tests serve.
        const auto file = std::filesystem::path(numberedVideoPath()).parent_path() / "numbered_slightly_turned.mp4";
        // Without overwriting, a copy left by an earlier run would make copy_file throw.
        std::filesystem::copy_file(numberedVideoPath(), file,
                                   std::filesystem::copy_options::overwrite_existing);
        // Opening for reading and writing together keeps the content; opening for writing alone
        // would empty the file before it is read.
        std::fstream stream(file, std::ios::in | std::ios::out | std::ios::binary);
        // These iterators read the stream's buffer directly, so reaching the end sets no failure
        // bit on the stream and the later seekp still works.
        const std::string bytes((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
        // The match is the box's type field, which the offsets below count from. The first match
        // is the one patched.
        const std::size_t box = bytes.find("tkhd");
        if (box == std::string::npos) {
            ADD_FAILURE() << "no track header";
            return std::string();
        }
        // Version 0 header: the matrix follows 40 bytes of fields after the box type.
        const auto fixed = [](double value) { return static_cast<std::int32_t>(std::lround(value * 65536)); };
        // The turn's four matrix entries in 16.16 fixed point: cos 0.05 becomes 65454 and sin 0.05
        // becomes 3275.
        const std::int32_t entries[4] = {fixed(std::cos(0.05)), fixed(std::sin(0.05)), fixed(-std::sin(0.05)),
                                         fixed(std::cos(0.05))};
        // The matrix is stored in rows of three 32-bit numbers, so the second row starts at byte
        // 12. Bytes 8 to 11 hold the first row's third number, which a rotation leaves alone.
        const std::size_t offsets[4] = {0, 4, 12, 16};
        for (int i = 0; i < 4; ++i) {
            // The file stores numbers with the high byte first. Going through an unsigned value
            // keeps the bit pattern of negative entries: -3275 is written as FF FF F3 35.
            const auto value = static_cast<std::uint32_t>(entries[i]);
            const char big[4] = {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
                                 static_cast<char>(value >> 8), static_cast<char>(value)};
            stream.seekp(static_cast<std::streamoff>(box + 4 + 40 + offsets[i]));
            stream.write(big, 4);
        }
        // The stream is closed when the lambda ends, so the patched bytes are written out before a
        // caller gets the path.
        return file.string();
    }();
    return path;
}

// Luma of a pixel in either picture layout the generators answer.
double lumaAt(const CGImage& image, std::size_t x, std::size_t y) {
    // With 32-bit little-endian order an alpha-first pixel lies in memory as blue, green, red,
    // alpha; otherwise it lies as alpha, red, green, blue.
    const std::uint8_t* p = image.pixelAt(x, y);
    const bool little = (image.bitmapInfo() & kCGBitmapByteOrder32Little) != 0;
    const int red = little ? p[2] : p[1];
    const int green = little ? p[1] : p[2];
    const int blue = little ? p[0] : p[3];
    // Scales to the video range, where black gives 16 and full white gives 16 + 219 = 235.
    return 16 + (0.114 * blue + 0.587 * green + 0.299 * red) * 219.0 / 255.0;
}

// Reads the last byte of a little-endian pixel and the first byte of the other layout. Places the
// turned picture does not cover read 0.
int alphaAt(const CGImage& image, std::size_t x, std::size_t y) {
    const std::uint8_t* p = image.pixelAt(x, y);
    return (image.bitmapInfo() & kCGBitmapByteOrder32Little) != 0 ? p[3] : p[0];
}

// Frame n has a centre luma near 20 + 20n, so 120 gives (120 - 20) / 20 = 5. Rounding absorbs
// coding errors of nearly 10 either way. The centre stays in place when a picture is turned or
// scaled, so this works for every picture size tested here.
int frameNumberOf(const CGImage& image) {
    return static_cast<int>(std::lround((lumaAt(image, image.width() / 2, image.height() / 2) - 20) / 20));
}

// The file URL selects the asset image generator path; each call gives a fresh generator with
// default settings.
std::shared_ptr<KZAVImageGenerator> fileGenerator() {
    return KZAVImageGenerator::create(NSURL::fileURLWithPath(rotatedNumberedMP4()));
}

// The arguments of one handler call, in the order the handler receives them, so the log can fill
// it by position.
struct Answer {
    double requested = 0;
    CGImageRef image;
    double actual = 0;
    std::shared_ptr<NSError> error;
};

// Collects the answers of asynchronous requests; the first handler call may be held until released.
class AnswerLog {
public:
    // The expected count must equal the number of requests made with this log; with fewer answers
    // waitDone runs into the deadline.
    explicit AnswerLog(std::size_t expected, bool holdFirst = false) : expected_(expected), holdFirst_(holdFirst) {}

    // The returned handler points at this log, so the log must live until the last answer has
    // arrived. Several requests may share one log.
    KZImageGenerator::CompletionHandler handler() {
        return [this](double requested, const CGImageRef& image, double actual, const std::shared_ptr<NSError>& error) {
            bool first = false;
            {
                // Handlers may run on other threads than the test, so the list is changed under
                // the lock. The lock ends before the hold below; otherwise answers() would block
                // while the first handler waits.
                std::lock_guard lock(mutex_);
                first = answers_.empty();
                answers_.push_back({requested, image, actual, error});
                // Compares for equality because a promise can be fulfilled once; a second
                // set_value would throw.
                if (answers_.size() == expected_) done_.set_value();
            }
            // Blocking here keeps the generator's thread inside the first handler while the test
            // cancels what is queued behind it. The wait has a deadline, so a test that stops
            // early does not leave the thread blocked for good.
            if (first && holdFirst_) {
                started_.set_value();
                released_.get_future().wait_for(kDeadline);
            }
        };
    }
    // A promise gives out its future once, so each of the two wait methods can be called a single
    // time per log.
    bool waitStarted() { return started_.get_future().wait_for(kDeadline) == std::future_status::ready; }
    void release() { released_.set_value(); }
    bool waitDone() { return done_.get_future().wait_for(kDeadline) == std::future_status::ready; }
    std::vector<Answer> answers() {
        std::lock_guard lock(mutex_);
        return answers_;
    }

private:
    std::size_t expected_;
    bool holdFirst_;
    std::mutex mutex_;
    std::vector<Answer> answers_;
    std::promise<void> started_;
    std::promise<void> released_;
    std::promise<void> done_;
};

// A tolerance in seconds is counted in thousandths: 0.25 becomes 250 over 1000. Before any is set
// the tolerance is unlimited and reads as positive infinity.
TEST(KZAVImageGenerator, TolerancesBecomeMediaTimes) {
    const auto generator = fileGenerator();
    EXPECT_TRUE(CMTIME_IS_POSITIVE_INFINITY(generator->requestedCMTimeToleranceBefore()));
    generator->setRequestedTimeToleranceBefore(0.25);
    generator->setRequestedTimeToleranceAfter(0);
    EXPECT_EQ(generator->requestedCMTimeToleranceBefore().value, 250);
    EXPECT_EQ(generator->requestedCMTimeToleranceBefore().timescale, 1000);
    EXPECT_EQ(generator->requestedCMTimeToleranceAfter(), kCMTimeZero);
}

// Exact requests answer the frame shown at the time, the picture turned as the track says (120 by 160, the
// square bottom left); the maximum size of zero gives the video's own size.
TEST(KZAVImageGenerator, FilePicturesAreExactAndTurned) {
    const auto generator = fileGenerator();
    generator->setRequestedTimeToleranceBefore(0);
    generator->setRequestedTimeToleranceAfter(0);
    AnswerLog log(2);
    generator->generateCGImageAsynchronouslyForTime(0.35, log.handler());
    generator->generateCGImageAsynchronouslyForTime(0.8, log.handler());
    ASSERT_TRUE(log.waitDone());
    const auto answers = log.answers();
    // Frames last 0.1 s, so 0.35 falls inside frame 3, which began at 0.3, and 0.8 is the start of
    // frame 8. The actual time answered is the frame's start, not the time asked for.
    const std::array<int, 2> frames{3, 8};
    for (std::size_t i = 0; i < answers.size(); ++i) {
        ASSERT_TRUE(answers[i].image) << i;
        EXPECT_FALSE(answers[i].error);
        EXPECT_EQ(answers[i].image->width(), 120u);
        EXPECT_EQ(answers[i].image->height(), 160u);
        EXPECT_GT(lumaAt(*answers[i].image, 5, 155), 200);
        EXPECT_EQ(frameNumberOf(*answers[i].image), frames[i]);
        EXPECT_NEAR(answers[i].actual, frames[i] / 10.0, 0.002);
    }
}

// A zero side of the maximum size sets no limit, so 120 by 160 limited to 60 wide becomes 60 by
// 80. With unlimited tolerance any frame may come back, so the actual time is compared with the
// number read from the picture itself. The tolerances are then set to zero before the poster,
// whose frame is checked exactly.
TEST(KZAVImageGenerator, CopiesAndPosterFollowTheSettings) {
    const auto generator = fileGenerator();
    generator->setMaximumSize(CGSize{60, 0});
    double actual = -1;
    std::shared_ptr<NSError> error;
    const CGImageRef any = generator->copyCGImageAtTime(0.3, &actual, &error);
    ASSERT_TRUE(any);
    EXPECT_EQ(any->width(), 60u);
    EXPECT_EQ(any->height(), 80u);
    EXPECT_NEAR(actual, frameNumberOf(*any) / 10.0, 0.002);
    generator->setRequestedTimeToleranceBefore(0);
    generator->setRequestedTimeToleranceAfter(0);
    const CGImageRef poster = generator->copyPosterCGImage();
    ASSERT_TRUE(poster);
    EXPECT_EQ(frameNumberOf(*poster), 5);
}

// While the first answer is held, the two requests behind it are cancelled, on either path.
TEST(KZAVImageGenerator, CancelledRequestsAnswerPOSIX89) {
    rotatedNumberedMP4();
    LoopbackFileServer server(std::filesystem::path(rotatedNumberedMP4()).parent_path().string());
    for (const NSURL& url : {NSURL::fileURLWithPath(rotatedNumberedMP4()),
                             NSURL::URLWithString(server.urlFor("numbered.mp4"))}) {
        SCOPED_TRACE(url.absoluteString());
        const auto generator = KZAVImageGenerator::create(url);
        AnswerLog log(3, true);
        for (const double time : {0.1, 0.2, 0.3}) generator->generateCGImageAsynchronouslyForTime(time, log.handler());
        // Once the first handler is running, that request has its picture and the other two are
        // still pending. Cancelling earlier could hit the first one too.
        ASSERT_TRUE(log.waitStarted());
        generator->cancelAllCGImageGeneration();
        log.release();
        ASSERT_TRUE(log.waitDone());
        const auto answers = log.answers();
        EXPECT_TRUE(answers[0].image);
        for (std::size_t i : {1u, 2u}) {
            EXPECT_FALSE(answers[i].image);
            // A cancelled request repeats the requested time as its actual time.
            EXPECT_DOUBLE_EQ(answers[i].actual, answers[i].requested);
            ASSERT_TRUE(answers[i].error);
            EXPECT_EQ(answers[i].error->domain(), NSPOSIXErrorDomain);
            EXPECT_EQ(answers[i].error->code(), KZPOSIXErrorOperationCanceled);
        }
    }
}

// Streams over loopback HTTP go through the player: a quarter-turned track is drawn turned back inside the
// buffer's own 160 by 120 frame, squeezed to 120 wide (clear columns either side, the square bottom left); a
// turn below 0.1 radian is left alone.
TEST(KZAVImageGenerator, StreamPicturesComeThroughThePlayer) {
    rotatedNumberedMP4();
    // Called for its side effect: the file must exist before the server is asked for it by name.
    slightlyTurnedMP4();
    LoopbackFileServer server(std::filesystem::path(rotatedNumberedMP4()).parent_path().string());
    for (const bool turned : {true, false}) {
        SCOPED_TRACE(turned ? "quarter turn" : "slight turn");
        const auto generator = KZAVImageGenerator::create(NSURL::URLWithString(
            server.urlFor(turned ? "numbered_rotated.mp4" : "numbered_slightly_turned.mp4")));
        generator->setRequestedTimeToleranceBefore(0);
        generator->setRequestedTimeToleranceAfter(0);
        double actual = -1;
        std::shared_ptr<NSError> error;
        const CGImageRef image = generator->copyCGImageAtTime(0.45, &actual, &error);
        ASSERT_TRUE(image) << (error ? error->localizedDescription() : "");
        EXPECT_FALSE(error);
        EXPECT_EQ(image->width(), 160u);
        EXPECT_EQ(image->height(), 120u);
        EXPECT_EQ(frameNumberOf(*image), 4);
        EXPECT_NEAR(actual, 0.4, 0.002);
        if (turned) {
            // A picture 120 wide centred in 160 leaves (160 - 120) / 2 = 20 clear columns on each
            // side, so columns 5 and 154 are empty. Column 25 lies 5 pixels inside the picture,
            // where the white square is at the bottom and not at the top.
            EXPECT_EQ(alphaAt(*image, 5, 60), 0);
            EXPECT_EQ(alphaAt(*image, 154, 60), 0);
            EXPECT_GT(lumaAt(*image, 25, 115), 200);
            EXPECT_LT(lumaAt(*image, 25, 5), 150);
        } else {
            EXPECT_GT(lumaAt(*image, 5, 5), 200);
            EXPECT_LT(lumaAt(*image, 5, 115), 150);
        }
    }
}

// The player path takes the wanted size as given and does not keep the video's proportions: 80 by
// 30.5 gives 80 by 31, a fractional side becoming whole pixels. The zero size gives the full 160
// by 120, and 0.75 falls inside frame 7.
TEST(KZAVImageGenerator, StreamPicturesOfTheWantedSize) {
    rotatedNumberedMP4();
    LoopbackFileServer server(std::filesystem::path(rotatedNumberedMP4()).parent_path().string());
    const auto generator = KZAVImageGenerator::create(NSURL::URLWithString(server.urlFor("numbered.mp4")));
    AnswerLog log(2);
    generator->generateCGImageWithMaxSize(CGSize{80, 30.5}, 0.2, 0, 0, log.handler());
    generator->generateCGImageWithMaxSize(CGSize{0, 0}, 0.75, 0, 0, log.handler());
    ASSERT_TRUE(log.waitDone());
    const auto answers = log.answers();
    ASSERT_TRUE(answers[0].image && answers[1].image);
    EXPECT_EQ(answers[0].image->width(), 80u);
    EXPECT_EQ(answers[0].image->height(), 31u);
    EXPECT_EQ(answers[1].image->width(), 160u);
    EXPECT_EQ(answers[1].image->height(), 120u);
    EXPECT_EQ(frameNumberOf(*answers[1].image), 7);
}

// A stream that never answers: the request fails with POSIX 60 once the wait is over.
TEST(KZAVImageGenerator, StreamWithoutPicturesTimesOut) {
    LoopbackSilentServer server;
    const auto generator = KZAVImageGenerator::create(NSURL::URLWithString(server.urlFor("clip.mp4")));
    // Shortens the default wait of 10 s, which this test would otherwise sit through.
    generator->setPictureWaitTimeout(std::chrono::milliseconds(300));
    std::shared_ptr<NSError> error;
    EXPECT_FALSE(generator->copyCGImageAtTime(0.5, nullptr, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), NSPOSIXErrorDomain);
    EXPECT_EQ(error->code(), KZPOSIXErrorTimedOut);
}

// A stream on a system without the player-item output class: every request fails at once with POSIX 45.
TEST(KZAVImageGenerator, StreamWithoutTheOutputClassIsNotSupported) {
    // The setting is static and outlives this test, so it has to be turned back on below.
    AVFoundationCapabilities::setHasPlayerItemOutput(false);
    const auto generator = KZAVImageGenerator::create(NSURL::URLWithString("http://127.0.0.1:9/clip.mp4"));
    bool answered = false;
    generator->generateCGImageAsynchronouslyForTime(
        0.5, [&](double requested, const CGImageRef& image, double actual, const std::shared_ptr<NSError>& error) {
            // The flag is read after the call without any wait, so the handler has to run before
            // the request returns.
            answered = true;
            EXPECT_DOUBLE_EQ(requested, 0.5);
            EXPECT_DOUBLE_EQ(actual, 0.5);
            EXPECT_FALSE(image);
            ASSERT_TRUE(error);
            EXPECT_EQ(error->domain(), NSPOSIXErrorDomain);
            EXPECT_EQ(error->code(), KZPOSIXErrorNotSupported);
        });
    // A failed ASSERT in the handler leaves just the lambda, so this line is still reached and
    // later tests find the class available.
    AVFoundationCapabilities::setHasPlayerItemOutput(true);
    EXPECT_TRUE(answered);
    EXPECT_FALSE(generator->copyCGImageAtTime(0.5, nullptr, nullptr));
    EXPECT_FALSE(generator->copyPosterCGImage());
}

using RGBA = std::array<int, 4>;
// Components are in the order red, green, blue, alpha, which differs from both memory layouts; the
// test reorders bytes on the way in and out.
constexpr RGBA kRed{255, 0, 0, 255};
constexpr RGBA kBlue{0, 0, 255, 255};
constexpr RGBA kClear{0, 0, 0, 0};

// The name becomes part of the test's name, so it must be unique and made of letters, digits or
// underscores.
struct RotationCase {
    std::string name;
    double angle;
    std::vector<RGBA> expected;  // 4 by 2, rows top first
};

class KZAVImageGeneratorRotation : public testing::TestWithParam<RotationCase> {};

// A 4 by 2 picture, red on its left half and blue on its right.
TEST_P(KZAVImageGeneratorRotation, TurnsAndSqueezesInsideTheSameFrame) {
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < 8; ++i) {
        const RGBA& p = i % 4 < 2 ? kRed : kBlue;
        // Written as blue, green, red, alpha to match the little-endian alpha-first format
        // declared for the picture.
        bytes.insert(bytes.end(), {static_cast<std::uint8_t>(p[2]), static_cast<std::uint8_t>(p[1]),
                                   static_cast<std::uint8_t>(p[0]), 255});
    }
    const CGImageRef picture = CGImageCreateWithCopiedBytes(
        4, 2, 16, CGColorSpaceCreateDeviceRGB(), kCGImageAlphaFirst | kCGBitmapByteOrder32Little, bytes.data());
    // The generator is needed just for its rotation method; its video plays no part in the result.
    const auto generator = fileGenerator();
    for (int round = 0; round < 2; ++round) {  // the second round reuses the drawing context
        const CGImageRef turned = generator->newImageByApplyingRotation(GetParam().angle, picture);
        ASSERT_TRUE(turned);
        ASSERT_EQ(turned->width(), 4u);
        ASSERT_EQ(turned->height(), 2u);
        for (std::size_t y = 0; y < 2; ++y) {
            for (std::size_t x = 0; x < 4; ++x) {
                const std::uint8_t* p = turned->pixelAt(x, y);  // alpha, red, green, blue
                // Exact comparison is possible because the turned picture's edges fall on pixel
                // borders and no pixel mixes two colours.
                EXPECT_EQ((RGBA{p[1], p[2], p[3], p[0]}), GetParam().expected[y * 4 + x]) << x << "," << y;
            }
        }
    }
}

// For a quarter turn the 4 by 2 picture is squeezed by 2 / 4 to 2 by 2, which centred in the frame
// covers columns 1 and 2 and leaves columns 0 and 3 clear. The half turn keeps the full width, so
// all eight pixels are covered.
INSTANTIATE_TEST_SUITE_P(
    Angles, KZAVImageGeneratorRotation,
    testing::Values(
        // A quarter clockwise, squeezed by one half: the left half goes to the top.
        RotationCase{"minusQuarter", -std::numbers::pi / 2, {kClear, kRed, kRed, kClear, kClear, kBlue, kBlue, kClear}},
        RotationCase{"quarter", std::numbers::pi / 2, {kClear, kBlue, kBlue, kClear, kClear, kRed, kRed, kClear}},
        // Near a half turn nothing is squeezed.
        RotationCase{"halfTurn", std::numbers::pi, {kBlue, kBlue, kRed, kRed, kBlue, kBlue, kRed, kRed}}),
    [](const testing::TestParamInfo<RotationCase>& info) { return info.param.name; });

}  // namespace

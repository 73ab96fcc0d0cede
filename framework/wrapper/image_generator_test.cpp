// The image generator over the decode pipeline's real thumbnail service, on files the tests make:
// Windows Media files of numbered grey frames with a white corner square, and a Kaldor movie of
// flat Vistrel pictures.
#include "framework/wrapper/image_generator.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/numbered_video.h"
#include "tests/support/process_temporary_paths.h"
#include "tests/support/vistrel/numbered_kaldor_movie.h"

namespace {

// The path is worked out on the first call and kept, so the clip helpers below share one folder
// for the life of the process.
std::filesystem::path Folder()
{
    static const std::filesystem::path folder = processTemporaryFolder("mirovo_image_generator");
    return folder;
}

// A file ffmpeg makes once per test executable; empty when it cannot.
std::string Made(const std::string& name, const std::string& arguments)
{
    const auto file = Folder() / name;
    // A file that is already there is taken as it is, so the two TallClip() calls in one test cost
    // a single encode.
    if (!std::filesystem::exists(file)) {
        // The shell sees the output path in single quotes, so neither the folder nor a name may
        // hold a single quote. With -nostdin and -y ffmpeg neither reads the terminal nor stops to
        // ask about overwriting.
        const std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y " + arguments + " '" +
                                    file.string() + "'";
        // A non-zero status covers both a failed encode and a missing ffmpeg. Both become the
        // empty string that the tests check before they use the path.
        if (std::system(command.c_str()) != 0)
            return {};
    }
    return file.string();
}

// The numbered clip under a name beyond ASCII.
std::string AccentedClip()
{
    // The bytes C3 A9 are an accented e in UTF-8. Each hex escape ends where it should because the
    // next character, t or the dot, is no hex digit.
    const auto file = Folder() / "clip \xC3\xA9t\xC3\xA9.wmv";
    // copy_file reports an error when the target exists, so the copy is made on the first call
    // only.
    if (!std::filesystem::exists(file) && !numberedWmvPath().empty())
        std::filesystem::copy_file(numberedWmvPath(), file);
    return file.string();
}

// One second of plain grey, 60 by 120. The height is twice the width, so a square limit is met by
// the height first.
std::string TallClip()
{
    return Made("tall.wmv", "-f lavfi -i \"color=c=gray:s=60x120:r=10:d=1\" -c:v wmv2 -q:v 2 -f asf");
}

// A one-second tone with no video stream under a .wmv name: the file is valid, but there is no
// picture to take from it.
std::string SoundOnlyClip()
{
    return Made("tone.wmv", "-f lavfi -i \"sine=frequency=440:duration=1\" -c:a wmav2 -f asf");
}

// The first byte of a four-byte pixel. Rows are stepped by bytesPerRow because a row may be padded
// beyond width * 4: with 320 bytes a row, pixel (50, 40) starts at 40 * 320 + 50 * 4 = 13000. The
// coordinates are not checked, and the pointer holds only while the image lives.
const uint8_t* PixelAt(const CGImageRef& image, size_t x, size_t y)
{
    return image->data() + y * image->bytesPerRow() + x * 4;
}

// Gives each test a fresh generator over the accented clip. Tests that need another file make a
// generator of their own, which TearDown does not wait for.
class ImageGeneratorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(AccentedClip().empty());
        generator = ImageGenerator::initWithContentURL(NSURL::fileURLWithPath(AccentedClip()));
    }
    void TearDown() override
    {
        // A request's thread holds the generator until it ends.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // The count is polled because a shared_ptr cannot signal its last release. After 20
        // seconds the loop gives up, so a stuck request fails the expectation below instead of
        // hanging the run.
        while (generator.use_count() > 1 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        EXPECT_EQ(generator.use_count(), 1);
        generator.reset();
    }

    // TearDown expects to be its only owner, so a test must not leave a copy behind.
    std::shared_ptr<ImageGenerator> generator;
};

// The clip's frames are 160 by 120, so the 80 by 80 limit is met by the width: the scale is 80 /
// 160 = 0.5 and the height becomes 60.
TEST_F(ImageGeneratorTest, AFrameIsScaledDownToTheMaximumSizeKeepingItsShapeAndColour)
{
    generator->setMaximumSize(CGSizeMake(80, 80));
    // No frame has a negative time, so a call that leaves the out value untouched cannot pass the
    // check below.
    double actual = -1;
    NSErrorPtr error;
    CGImageRef image = generator->copyCGImageAtTime(0.5, &actual, &error);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(error, nullptr);
    EXPECT_EQ(image->width(), 80u);
    EXPECT_EQ(image->height(), 60u);
    // The first frame, at its own time to the millisecond: dark grey with a white square in its
    // top-left corner.
    EXPECT_DOUBLE_EQ(actual, 0.046);
    // This point lies outside the white square and (5, 5) lies inside it. The checks are ranges,
    // since lossy coding and scaling shift the exact values.
    const uint8_t* middle = PixelAt(image, 50, 40);
    EXPECT_LT(middle[0], 16);
    EXPECT_NEAR(middle[0], middle[1], 2);
    EXPECT_NEAR(middle[0], middle[2], 2);
    const uint8_t* corner = PixelAt(image, 5, 5);
    for (int channel = 0; channel < 3; ++channel)
        EXPECT_GT(corner[channel], 230) << channel;
    // The duration is the file's, in whole seconds.
    EXPECT_EQ(generator->duration(), 1u);
}

TEST_F(ImageGeneratorTest, AKaldorFileGivesItsKeyFrameAtOrBeforeTheTimeInItsOwnGrey)
{
    ASSERT_FALSE(numberedKaldorMoviePath().empty());
    auto kaldor = ImageGenerator::initWithContentURL(NSURL::fileURLWithPath(numberedKaldorMoviePath()));
    double actual = -1;
    // 0.7 is not a key frame's time, so the picture comes from before the time asked for and
    // actual has to say so.
    CGImageRef image = kaldor->copyCGImageAtTime(0.7, &actual, nullptr);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width(), static_cast<size_t>(kNumberedKaldorWidth));
    EXPECT_EQ(image->height(), static_cast<size_t>(kNumberedKaldorHeight));
    // The key frame's own time.
    EXPECT_EQ(actual, 0.5);
    EXPECT_EQ(kaldor->duration(), 1u);
    // Picture 5, the key frame at 500 ms: a flat grey of its luma.
    const int luma = numberedKaldorMoviePictures()[5].y.samples[24 * kNumberedKaldorWidth + 32];
    const uint8_t* middle = PixelAt(image, 32, 24);
    // Luma runs from 16 to 235 and is stretched to 0 to 255: a luma of 126 would give 110 * 255 /
    // 219 = 128. The tolerance of 3 leaves room for rounding.
    for (int channel = 0; channel < 3; ++channel)
        EXPECT_NEAR(middle[channel], (luma - 16) * 255 / 219, 3) << channel;
    // A time exactly on a key frame gives that key frame, not the one before.
    image = kaldor->copyCGImageAtTime(0.5, &actual, nullptr);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(actual, 0.5);
    middle = PixelAt(image, 32, 24);
    for (int channel = 0; channel < 3; ++channel)
        EXPECT_NEAR(middle[channel], (luma - 16) * 255 / 219, 3) << channel;
}

TEST_F(ImageGeneratorTest, ATallFrameIsLimitedByTheHeightAndNoMaximumSizeKeepsItWhole)
{
    ASSERT_FALSE(TallClip().empty());
    auto tall = ImageGenerator::initWithContentURL(NSURL::fileURLWithPath(TallClip()));
    // The tighter side decides: 40 / 60 against 40 / 120 gives a scale of one third, hence 20 by
    // 40.
    tall->setMaximumSize(CGSizeMake(40, 40));
    CGImageRef limited = tall->copyCGImageAtTime(0, nullptr, nullptr);
    ASSERT_NE(limited, nullptr);
    EXPECT_EQ(limited->width(), 20u);
    EXPECT_EQ(limited->height(), 40u);
    // A zero size lifts the limit set above on the same generator, so the next picture has the
    // file's own 60 by 120.
    tall->setMaximumSize(CGSizeMake(0, 0));
    CGImageRef whole = tall->copyCGImageAtTime(0, nullptr, nullptr);
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(whole->width(), 60u);
    EXPECT_EQ(whole->height(), 120u);
}

TEST_F(ImageGeneratorTest, AFileWithoutPicturesAndAURLThatIsNoFileAnswerTheGeneratorsError)
{
    ASSERT_FALSE(SoundOnlyClip().empty());
    auto sound = ImageGenerator::initWithContentURL(NSURL::fileURLWithPath(SoundOnlyClip()));
    NSErrorPtr error;
    EXPECT_EQ(sound->copyCGImageAtTime(25.0, nullptr, &error), nullptr);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->domain(), ImageGeneratorDomain);
    // The time is printed with six decimals, so 25.0 reads 25.000000.
    EXPECT_EQ(error->localizedDescription(), "Fail to get thumbnail at time 25.000000.");
    auto remote = ImageGenerator::initWithContentURL(NSURL::URLWithString("https://mirovo.tv/clip.wmv"));
    // Cleared so that the error of the first call cannot satisfy the check on the second.
    error.reset();
    EXPECT_EQ(remote->copyCGImageAtTime(5.0, nullptr, &error), nullptr);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->domain(), ImageGeneratorDomain);
}

TEST_F(ImageGeneratorTest, ThePosterIsKeptAndEachAskAnswersACopy)
{
    CGImageRef poster = generator->copyPosterCGImage();
    ASSERT_NE(poster, nullptr);
    EXPECT_EQ(poster->width(), 160u);
    EXPECT_EQ(poster->height(), 120u);
    // The second ask must give another image object, while the generator's own poster stays set.
    // No maximum size was given, so the poster has the clip's full size.
    CGImageRef again = generator->copyPosterCGImage();
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again.get(), poster.get());
    ASSERT_NE(generator->posterImage(), nullptr);
    EXPECT_EQ(generator->posterImage()->width(), poster->width());
}

TEST_F(ImageGeneratorTest, AFileWithoutPicturesHasNoPoster)
{
    ASSERT_FALSE(SoundOnlyClip().empty());
    auto sound = ImageGenerator::initWithContentURL(NSURL::fileURLWithPath(SoundOnlyClip()));
    // The poster is asked for first, so the next line checks that a failed attempt leaves nothing
    // stored.
    EXPECT_EQ(sound->copyPosterCGImage(), nullptr);
    EXPECT_EQ(sound->posterImage(), nullptr);
}

// One callback's arguments as plain values. The image and the error are kept only as present or
// not, so the checks can run after the callback has returned.
struct Delivered {
    double requested;
    bool image;
    double actual;
    bool error;
};

TEST_F(ImageGeneratorTest, TimesAreGeneratedInOrderOnAThreadOfTheirOwn)
{
    std::mutex mutex;
    std::condition_variable done;
    std::vector<Delivered> delivered;
    // Filled under the same lock as delivered, so index i means the same callback in both.
    std::vector<std::thread::id> threads;
    // 30 lies far past the end of the clip and still has to deliver a picture, not an error.
    generator->generateCGImagesAsynchronuouslyForTimes(
        {0.1, 0.2, 30, 0.4}, [&](double requested, const CGImageRef& image, double actual, const NSErrorPtr& error) {
            std::lock_guard lock(mutex);
            delivered.push_back({requested, image != nullptr, actual, error != nullptr});
            threads.push_back(std::this_thread::get_id());
            done.notify_all();
        });
    std::unique_lock lock(mutex);
    // The predicate is tested before the first wait, so deliveries made before this line are not
    // missed. The lock is held again afterwards, which covers the reads in the loop below.
    ASSERT_TRUE(done.wait_for(lock, std::chrono::seconds(20), [&] { return delivered.size() == 4; }));
    const double expected[] = {0.1, 0.2, 30, 0.4};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(delivered[i].requested, expected[i]);
        EXPECT_TRUE(delivered[i].image);
        EXPECT_FALSE(delivered[i].error);
        EXPECT_DOUBLE_EQ(delivered[i].actual, 0.046);
        EXPECT_NE(threads[i], std::this_thread::get_id());
    }
}

TEST_F(ImageGeneratorTest, ACancelStopsTheRequestsBeforeItAndALaterRequestDoesNotReviveThem)
{
    std::mutex mutex;
    std::condition_variable done;
    std::vector<double> first, second;
    // Declared outside the first handler because the second request goes on using the captured
    // locals after that handler has returned.
    auto later = [&](double requested, const CGImageRef&, double, const NSErrorPtr&) {
        std::lock_guard lock(mutex);
        second.push_back(requested);
        done.notify_all();
    };
    // The first request is cancelled from its first delivery, and the second one starts there.
    generator->generateCGImagesAsynchronuouslyForTimes(
        {0.1, 0.2, 0.3, 0.4, 0.5}, [&](double requested, const CGImageRef&, double, const NSErrorPtr&) {
            {
                // The inner braces free the mutex before the calls into the generator, since later
                // locks the same non-recursive mutex.
                std::lock_guard lock(mutex);
                first.push_back(requested);
            }
            // The cancel has to come before the new request; the other way round it would hit that
            // request too.
            generator->cancelAllCGImageGeneration();
            generator->generateCGImagesAsynchronuouslyForTimes({0.7, 0.8}, later);
        });
    std::unique_lock lock(mutex);
    ASSERT_TRUE(done.wait_for(lock, std::chrono::seconds(20), [&] { return second.size() == 2; }));
    // 0.2 to 0.5 were still waiting at the cancel, and starting the second request must not bring
    // them back.
    EXPECT_EQ(first, std::vector<double>{0.1});
    EXPECT_EQ(second, (std::vector<double>{0.7, 0.8}));
}

}  // namespace

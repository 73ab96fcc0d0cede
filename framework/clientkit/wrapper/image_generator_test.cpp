// The image generator over the stand-in thumbnail service of tests/support: pictures whose colour
// tells the time asked for, of the size and duration each test sets.
#include "framework/clientkit/wrapper/image_generator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "framework/clientkit/wrapper/thumbnail_service.h"
#include "tests/support/thumbnail_service_stand_in.h"

namespace {

using thumbnail_test::AnswerThumbnail;
using thumbnail_test::Shade;

class ImageGeneratorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The space and the UTF-8 letters in the name would show up changed if a percent-encoded
        // path reached the service.
        generator = ImageGenerator::initWithContentURL(NSURL::fileURLWithPath("/videos/clip \xC3\xA9t\xC3\xA9.wmv"));
    }
    void TearDown() override
    {
        // A request thread blocked at the gate would keep its hold on the generator, and the wait
        // below would run to its full ten seconds.
        standIn.openGate();
        // A request's thread holds the generator until it ends.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (generator.use_count() > 1 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        EXPECT_EQ(generator.use_count(), 1);
        generator.reset();
    }

    thumbnail_test::StandInServiceScope standIn;
    // Refers into standIn, so it has to be declared after it.
    thumbnail_test::StandInService& service = standIn.service;
    std::shared_ptr<ImageGenerator> generator;
};

TEST_F(ImageGeneratorTest, AFrameIsScaledDownToTheMaximumSizeKeepingItsShapeAndColour)
{
    // A 16:9 picture in a square box is bound by its width: 320 * 9 / 16 = 180 rows.
    generator->setMaximumSize(CGSizeMake(320, 320));
    double actual = -1;
    NSErrorPtr error;
    CGImageRef image = generator->copyCGImageAtTime(7.0, &actual, &error);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(error, nullptr);
    EXPECT_EQ(image->width(), 320u);
    EXPECT_EQ(image->height(), 180u);
    EXPECT_EQ(actual, 7.0);
    // Row 90 and column 160 at four bytes a pixel; the row step comes from the image, since rows
    // may be padded.
    const uint8_t* middle = image->data() + 90 * image->bytesPerRow() + 160 * 4;
    EXPECT_EQ(middle[0], Shade(7000));
    EXPECT_EQ(middle[1], 100);
    EXPECT_EQ(middle[2], 200);
    // The service was asked in milliseconds for the file's own path, its UTF-8 bytes as they are.
    EXPECT_EQ(service.times, std::vector<uint32_t>{7000});
    EXPECT_EQ(service.paths, std::vector<std::string>{"/videos/clip \xC3\xA9t\xC3\xA9.wmv"});
    // The duration is the file's, in whole seconds.
    EXPECT_EQ(generator->duration(), 20u);
}

TEST_F(ImageGeneratorTest, ATallFrameIsLimitedByTheHeightAndNoMaximumSizeKeepsItWhole)
{
    service.width = 400;
    service.height = 800;
    // The height sets the scale: 180 / 800 = 0.225, and 400 * 0.225 = 90 columns.
    generator->setMaximumSize(CGSizeMake(320, 180));
    CGImageRef tall = generator->copyCGImageAtTime(1.0, nullptr, nullptr);
    ASSERT_NE(tall, nullptr);
    EXPECT_EQ(tall->width(), 90u);
    EXPECT_EQ(tall->height(), 180u);
    // A zero size means no limit, so the picture comes back unscaled.
    generator->setMaximumSize(CGSizeMake(0, 0));
    CGImageRef whole = generator->copyCGImageAtTime(1.0, nullptr, nullptr);
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(whole->width(), 400u);
    EXPECT_EQ(whole->height(), 800u);
}

TEST_F(ImageGeneratorTest, TheActualTimeIsInWholeSeconds)
{
    service.actualFor = 13000;
    // The service reports a picture 1 ms before the time asked for. 12999 ms is cut to 12 whole
    // seconds, not rounded to 13.
    service.actualTime = 12999;
    double actual = 0;
    ASSERT_NE(generator->copyCGImageAtTime(13.0, &actual, nullptr), nullptr);
    EXPECT_EQ(actual, 12.0);
}

TEST_F(ImageGeneratorTest, AFailedPictureAndAMissingServiceAnswerTheGeneratorsError)
{
    NSErrorPtr error;
    EXPECT_EQ(generator->copyCGImageAtTime(25.0, nullptr, &error), nullptr);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->domain(), ImageGeneratorDomain);
    EXPECT_EQ(error->localizedDescription(), "Fail to get thumbnail at time 25.000000.");
    QZSetThumbnailService(nullptr);
    // Cleared before each call, so that an error left from the call before cannot satisfy the
    // check.
    error.reset();
    EXPECT_EQ(generator->copyCGImageAtTime(5.0, nullptr, &error), nullptr);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->domain(), ImageGeneratorDomain);
    // A URL that is not a file is not asked about.
    QZSetThumbnailService(&AnswerThumbnail);
    auto remote = ImageGenerator::initWithContentURL(NSURL::URLWithString("https://mirovo.tv/clip.wmv"));
    error.reset();
    EXPECT_EQ(remote->copyCGImageAtTime(5.0, nullptr, &error), nullptr);
    EXPECT_NE(error, nullptr);
    // Only the first call reached the service; the one without a service and the one for the
    // remote URL left no time behind.
    EXPECT_EQ(service.times, std::vector<uint32_t>{25000});
}

TEST_F(ImageGeneratorTest, ThePosterTriesThirtySecondsThenAThirdAndTwoThirdsOfAKnownDuration)
{
    // Makes the second attempt fail, so that the poster has to go on to its third.
    service.failing = {6000};
    ASSERT_NE(generator->copyCGImageAtTime(1.0, nullptr, nullptr), nullptr);  // learns 20 s
    // Drops the time of the call that learned the duration, leaving only the poster's own
    // attempts.
    service.times.clear();
    CGImageRef poster = generator->copyPosterCGImage();
    ASSERT_NE(poster, nullptr);
    // 30 s is past the end of a 20 s file. A third, 20 / 3, is 6 in whole seconds and set to fail;
    // two thirds, 40 / 3, is 13 and succeeds.
    EXPECT_EQ(service.times, (std::vector<uint32_t>{30000, 6000, 13000}));
    EXPECT_EQ(poster->data()[0], Shade(13000));
    // The poster is kept: asking again asks the service nothing, and answers a copy.
    CGImageRef again = generator->copyPosterCGImage();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(service.times.size(), 3u);
    EXPECT_NE(again.get(), poster.get());
    EXPECT_EQ(generator->posterImage()->width(), poster->width());
}

TEST_F(ImageGeneratorTest, WithoutAKnownDurationThePosterTriesEveryThirtySecondsThreeTimes)
{
    service.durationMs = 10000;
    // No picture has been answered yet, so there is no duration to divide and the attempts step by
    // 30 s, all past the end of this file.
    EXPECT_EQ(generator->copyPosterCGImage(), nullptr);
    EXPECT_EQ(service.times, (std::vector<uint32_t>{30000, 60000, 90000}));
    EXPECT_EQ(generator->posterImage(), nullptr);
}

// What one callback received, with image and error reduced to whether they were there.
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
    std::vector<std::thread::id> threads;
    // The failing 30 stands before the 4, so the test also shows that a failed time is reported
    // and does not end the request.
    generator->generateCGImagesAsynchronuouslyForTimes(
        {1, 2, 30, 4}, [&](double requested, const CGImageRef& image, double actual, const NSErrorPtr& error) {
            std::lock_guard lock(mutex);
            delivered.push_back({requested, image != nullptr, actual, error != nullptr});
            threads.push_back(std::this_thread::get_id());
            done.notify_all();
        });
    std::unique_lock lock(mutex);
    // The callbacks fill the vectors on another thread under the same mutex; the predicate also
    // covers those that came before the wait began.
    ASSERT_TRUE(done.wait_for(lock, std::chrono::seconds(10), [&] { return delivered.size() == 4; }));
    const double expected[] = {1, 2, 30, 4};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(delivered[i].requested, expected[i]);
        EXPECT_EQ(delivered[i].image, expected[i] != 30);
        EXPECT_EQ(delivered[i].error, expected[i] == 30);
        EXPECT_NE(threads[i], std::this_thread::get_id());
    }
    EXPECT_EQ(delivered[3].actual, 4.0);
}

TEST_F(ImageGeneratorTest, ACancelStopsTheRequestsBeforeItAndALaterRequestDoesNotReviveThem)
{
    // Blocks the service at the 2 s picture, so that the cancel comes at a known point: 1
    // delivered, 2 being made, 3 to 5 not begun.
    service.gateAt = 2000;
    std::mutex mutex;
    std::condition_variable done;
    std::vector<double> first, second;
    generator->generateCGImagesAsynchronuouslyForTimes(
        {1, 2, 3, 4, 5}, [&](double requested, const CGImageRef&, double, const NSErrorPtr&) {
            std::lock_guard lock(mutex);
            first.push_back(requested);
            done.notify_all();
        });
    {
        std::unique_lock lock(service.mutex);
        ASSERT_TRUE(service.changed.wait_for(lock, std::chrono::seconds(10), [&] { return service.gateReached; }));
    }
    generator->cancelAllCGImageGeneration();
    // A cancel kept as one flag that a new request clears would let the first request go on to 3
    // once the gate opens.
    generator->generateCGImagesAsynchronuouslyForTimes(
        {7, 8}, [&](double requested, const CGImageRef&, double, const NSErrorPtr&) {
            std::lock_guard lock(mutex);
            second.push_back(requested);
            done.notify_all();
        });
    {
        std::unique_lock lock(mutex);
        // 7 and 8 arrive while the gate is still shut, so the second request does not wait for the
        // first one's thread.
        ASSERT_TRUE(done.wait_for(lock, std::chrono::seconds(10), [&] { return second.size() == 2; }));
    }
    {
        std::lock_guard lock(service.mutex);
        service.gateOpen = true;
        service.changed.notify_all();
    }
    // The first request's thread ends at the picture it was making; it asks for nothing more.
    {
        // Four times are expected in all: 1000, 2000, 7000 and 8000. A request that went on to 3
        // would add a fifth.
        std::unique_lock lock(service.mutex);
        ASSERT_TRUE(service.changed.wait_for(lock, std::chrono::seconds(10), [&] {
            return std::count(service.times.begin(), service.times.end(), 2000u) == 1 && service.times.size() == 4;
        }));
    }
    std::lock_guard lock(mutex);
    // The picture for 2 was under way when the cancel came, so it is not delivered either.
    EXPECT_EQ(first, std::vector<double>{1});
    EXPECT_EQ(second, (std::vector<double>{7, 8}));
}

}  // namespace

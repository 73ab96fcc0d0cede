/*
 * Tests thumbnails at two levels: the scaling arithmetic on its own, with generated band pictures,
 * and whole requests through the importer. The request tests build an importer on a fake or
 * folder-backed camera roll, queue requests while the thumbnail queue is still suspended, let the
 * access check release it, and then inspect the results. Each request records its outcome from the
 * completion queue and raises a flag, and the test thread turns the main run loop until the flags
 * are up. Results may therefore be read only after waitForResults().
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "app/ApplicationSupport/KZApplicationSettings.h"
#include "app/ApplicationSupport/KZProcessorCount.h"
#include "app/AssetLibrary/KZAssetsLibraryImporter.h"
#include "app/AssetLibrary/KZAssetsLibraryThumbnailOperation.h"
#include "app/AssetLibrary/camera_roll_importer_test_support.h"
#include "app/AssetLibrary/media_reconciliation_library_fixture.h"
#include "app/Categories/NSError+KZ.h"
#include "platform/uikit/ui_application.h"
#include "tests/support/camera_roll_fixtures.h"
#include "tests/support/process_temporary_paths.h"

namespace {

using namespace camera_roll_test;

// A picture of vertical bands, each `band` pixels wide, coloured red, green, blue, white in turn, in
// the generator's layout (premultiplied alpha first, little-endian).
CGImageRef bandedPicture(std::size_t width, std::size_t height, std::size_t band) {
    const std::uint8_t colours[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    std::vector<std::uint8_t> bytes;
    bytes.reserve(width * height * 4);
    for (std::size_t y = 0; y < height; ++y) {
        for (std::size_t x = 0; x < width; ++x) {
            // The band index wraps after four colours: with bands of 100, x = 250 gives index 2,
            // blue, and x = 400 is red again.
            const auto& c = colours[(x / band) % 4];
            // Alpha-first pixels in little-endian 32-bit words lie in memory as blue, green, red,
            // alpha, hence the reversed order.
            bytes.insert(bytes.end(), {c[2], c[1], c[0], 255});
        }
    }
    return CGImageCreateWithCopiedBytes(width, height, width * 4, CGColorSpaceCreateDeviceRGB(),
                                        kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little, bytes.data());
}

// Reads one pixel from rows packed without padding, four bytes each, and leaves out alpha. In an
// image 100 wide, pixel (99, 50) starts at byte (50 * 100 + 99) * 4 = 20396.
std::vector<std::uint8_t> rgbAt(const UIImage& image, std::size_t x, std::size_t y) {
    const std::size_t offset = (y * image.pixelWidth() + x) * 4;
    return {image.rgbaPixels()[offset], image.rgbaPixels()[offset + 1], image.rgbaPixels()[offset + 2]};
}

const std::vector<std::uint8_t> kRed{255, 0, 0};
const std::vector<std::uint8_t> kGreen{0, 255, 0};
const std::vector<std::uint8_t> kBlue{0, 0, 255};
const std::vector<std::uint8_t> kWhite{255, 255, 255};

// The edge colours show which part of the source survived, which the result's dimensions alone
// cannot tell.
TEST(KZAssetsLibraryThumbnailScaling, FillsTheSizeCentredAndCroppedAndNeverEnlarges) {
    struct Case {
        const char* name;
        std::size_t width, height, band;
        CGSize size;
        bool redrawn;
        std::size_t resultWidth, resultHeight;
        // Colours at the left and right edge of the middle row.
        std::vector<std::uint8_t> left, right;
    };
    // In the first case the scale is 0.5 and the crop keeps source columns 100 to 299, so the
    // edges are green and blue. For 398x199 the scale is 0.995, above the 0.99 limit, so the
    // picture comes back as it is. For a width of 0.5 the scale would be 0.5, but the side below
    // one pixel rules out drawing.
    const std::vector<Case> cases{
        {"the middle half of a wide picture", 400, 200, 100, {100, 100}, true, 100, 100, kGreen, kBlue},
        {"the whole picture at half size", 800, 600, 200, {400, 300}, true, 400, 300, kRed, kWhite},
        {"larger than the picture", 400, 200, 100, {800, 400}, false, 400, 200, kRed, kWhite},
        {"zero: the picture's own size", 400, 200, 100, {0, 0}, false, 400, 200, kRed, kWhite},
        {"shrinking by a hundredth or less", 400, 200, 100, {398, 199}, false, 400, 200, kRed, kWhite},
        {"a side below one pixel", 400, 200, 100, {0.5, 100}, false, 400, 200, kRed, kWhite},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto picture = bandedPicture(c.width, c.height, c.band);
        // The orientation differs from the usual upright one, so a result that dropped it would be
        // noticed. It does not swap the sides: the size applies to the stored pixels.
        auto image = KZAssetsLibraryThumbnailOperation::scaledImage(picture, UIImageOrientationRight, c.size);
        ASSERT_TRUE(image);
        // Compares the image objects themselves: an unscaled result must wrap the very picture
        // passed in, not an equal copy.
        EXPECT_EQ(image->CGImage() == picture, !c.redrawn);
        EXPECT_EQ(image->pixelWidth(), c.resultWidth);
        EXPECT_EQ(image->pixelHeight(), c.resultHeight);
        EXPECT_EQ(image->scale(), 1.0);
        EXPECT_EQ(image->imageOrientation(), UIImageOrientationRight);
        EXPECT_EQ(rgbAt(*image, 0, c.resultHeight / 2), c.left);
        EXPECT_EQ(rgbAt(*image, c.resultWidth - 1, c.resultHeight / 2), c.right);
    }
    EXPECT_FALSE(KZAssetsLibraryThumbnailOperation::scaledImage(nullptr, UIImageOrientationUp, {10, 10}));
}

// Holds one importer at a time, the queue on which completions are expected, and a flag for each
// request still awaited. A test calls makeImporter() first, then request() and finishAccessCheck()
// in the order it wants to examine, and waitForResults() before it reads a Result.
class KZAssetsLibraryThumbnailsTest : public reconciliation_test::LibraryTest {
protected:
    // Filled in on the completion queue and read by the test afterwards. The fields are plain, so
    // the request's atomic flag is what orders the two.
    struct Result {
        UIImagePtr image;
        NSErrorPtr error;
        bool onCompletionQueue = false;
    };

    void SetUp() override {
        LibraryTest::SetUp();
        UIApplication::sharedApplication()->setApplicationState(UIApplicationState::Active);
        settings_ = KZApplicationSettings::sharedInstance();
        settings_->setFirstRunSequencePassed(false);
        completionQueue_ = DispatchQueue::create("thumbnail completions");
    }
    void TearDown() override {
        // Work on the access and import queues must end before the importer and the library
        // beneath it are taken down. The main run loop keeps turning meanwhile, so work that needs
        // the main thread can complete.
        if (importer_) {
            EXPECT_TRUE(runMainRunLoopUntil([&] {
                return importer_->accessQueue()->operationCount() == 0 && importer_->importQueue()->operationCount() == 0;
            }));
            settle();
        }
        importer_.reset();
        // The settings object is a shared instance, so a mode written by one test would otherwise
        // carry over into the next.
        settings_->resetForKey("cameraRollImageExtractionConcurrencyMode", false);
        LibraryTest::TearDown();
    }

    // Replaces any earlier importer. Only the camera roll varies between tests; the media library
    // is the fixture's, and the alert factory yields no alert.
    void makeImporter(ALAssetsLibraryPtr assetsLibrary) {
        KZAssetsLibraryImporter::Environment environment;
        environment.assetsLibrary = std::move(assetsLibrary);
        environment.mediaLibrary = library_;
        environment.noCameraAccessAlert = [] { return nullptr; };
        importer_ = KZAssetsLibraryImporter::importerWithEnvironment(environment);
    }

    // Runs the access check (and a sync), which lets the thumbnail queue run.
    void finishAccessCheck() {
        importer_->requestLibrarySync();
        ASSERT_TRUE(runMainRunLoopUntil([&] { return !importer_->thumbnailQueue()->isSuspended(); }));
    }

    // Queues a thumbnail request and returns a Result that stays empty until the completion has
    // run. The callback shares ownership of the result, the queue and the flag, so it does not
    // depend on the caller's locals. The flag is set last: once it reads true, the image and error
    // are in place.
    std::shared_ptr<Result> request(const NSURL& url, CGSize size, const Value& key) {
        auto result = std::make_shared<Result>();
        auto queue = completionQueue_;
        auto done = std::make_shared<std::atomic<bool>>(false);
        pending_.push_back(done);
        importer_->retrieveThumbnailForAsset(url, size, key, queue,
                                             [result, queue, done](const UIImagePtr& image, const NSErrorPtr& error) {
                                                 // A second call would find the flag already set and
                                                 // fail here.
                                                 EXPECT_FALSE(*done) << "called once";
                                                 result->image = image;
                                                 result->error = error;
                                                 result->onCompletionQueue = queue->isCurrent();
                                                 *done = true;
                                             });
        return result;
    }

    void waitForResults() {
        // Turning the run loop instead of blocking matters because assets arrive on the main
        // thread; a plain wait there would hold up the very requests it waits for.
        ASSERT_TRUE(runMainRunLoopUntil([&] {
            for (const auto& done : pending_) {
                if (!*done) return false;
            }
            return true;
        }));
        // Lets a test wait again later for just the requests it makes after this point.
        pending_.clear();
    }

    std::shared_ptr<KZApplicationSettings> settings_;
    KZAssetsLibraryImporterPtr importer_;
    DispatchQueuePtr completionQueue_;
    std::vector<std::shared_ptr<std::atomic<bool>>> pending_;
};

TEST_F(KZAssetsLibraryThumbnailsTest, QueueWidthFollowsTheConcurrencyMode) {
    const int cores = KZGetCPUCoreCount();
    struct Case {
        int mode;
        long width;
    };
    // Mode 1 gives one operation per core, mode 4 four per core, and -1 is passed through; 0 and 5
    // stand for other values, which fall back to one at a time. With 8 cores the widths are 8, 32,
    // -1, 1 and 1. The mode is written before the importer is made, so each case gets an importer
    // created under its own mode.
    for (const Case& c : {Case{1, cores}, Case{4, 4L * cores}, Case{-1, -1}, Case{0, 1}, Case{5, 1}}) {
        settings_->writeInteger(c.mode, "cameraRollImageExtractionConcurrencyMode", false);
        makeImporter(std::make_shared<FakeAssetsLibrary>());
        EXPECT_EQ(importer_->thumbnailQueue()->maxConcurrentOperationCount(), c.width) << c.mode;
        EXPECT_TRUE(importer_->thumbnailQueue()->isSuspended());
        EXPECT_EQ(importer_->thumbnailQueue()->name(), "com.tessolan.KZAssetsLibraryThumbnail");
    }
}

// Goes through a real folder with one movie, so lookup, picture and scaling all take part. It
// covers a fixed size, the picture's own size and an identifier that matches nothing.
TEST_F(KZAssetsLibraryThumbnailsTest, PicturesOfTheCameraRollAtTheRequestedSize) {
    const auto folder = processTemporaryPath("thumbnail-roll");
    // Clears what an earlier run may have left, so that the copied movie is the only asset.
    std::filesystem::remove_all(folder);
    copyMediaFixtureTo(MediaFixture::MOV, (folder / "IMG_0001.MOV").string());
    auto camera = std::make_shared<ALAssetsLibrary>(folder.string());
    makeImporter(camera);
    const NSURL url = ALAssetURLForIdentifier(ALAssetIdentifierForRelativePath("IMG_0001.MOV"), "MOV");

    // Asked before the check: they wait in the suspended queue.
    auto half = request(url, {80, 60}, Value("tile"));
    auto own = request(url, {0, 0}, Value("tile"));
    auto missing = request(ALAssetURLForIdentifier("NO-SUCH-ID", "MOV"), {80, 60}, Value());
    // The count is of keys, not requests: two requests share "tile" and the third has an empty
    // key, which is not registered.
    EXPECT_EQ(importer_->thumbnailCancelationKeyCount(), 1u);
    finishAccessCheck();
    waitForResults();

    ASSERT_TRUE(half->image) << (half->error ? half->error->localizedDescription() : "");
    EXPECT_EQ(half->image->pixelWidth(), 80u);
    EXPECT_EQ(half->image->pixelHeight(), 60u);
    EXPECT_TRUE(half->onCompletionQueue);
    ASSERT_TRUE(own->image);
    EXPECT_EQ(own->image->pixelWidth(), static_cast<std::uint32_t>(kMediaFixtureWidth));
    EXPECT_FALSE(missing->image);
    ASSERT_TRUE(missing->error);
    // The -1 error comes from finish(), which supplies it when an operation ends with neither a
    // picture nor an error.
    EXPECT_EQ(missing->error->code(), -1);
    EXPECT_EQ(missing->error->localizedDescription(), "Unknown extraction error");
    EXPECT_TRUE(missing->onCompletionQueue);
    // Finished requests leave no entry for their key.
    EXPECT_TRUE(runMainRunLoopUntil([&] { return importer_->thumbnailCancelationKeyCount() == 0; }));
    std::filesystem::remove_all(folder);
}

// Cancelling drops the key at once, but the operations stay in the suspended queue. Their
// completions run only when the queue starts them and main() finds them cancelled.
TEST_F(KZAssetsLibraryThumbnailsTest, CancelledRequestsReportOnTheirQueueOnceTheQueueRunsThem) {
    auto camera = std::make_shared<FakeAssetsLibrary>();
    camera->groups = {savedPhotos({asset("IMG_0001.MOV", "ID-1")})};
    makeImporter(camera);
    const NSURL url = ALAssetURLForIdentifier("ID-1", "MOV");
    auto first = request(url, {10, 10}, Value("cell"));
    auto second = request(url, {10, 10}, Value("cell"));
    // A key of another type, which must survive the cancelling of "cell".
    auto other = request(url, {10, 10}, Value(7));
    importer_->cancelRetrievalOfThumbnailForCancelKey(Value("cell"));
    importer_->cancelRetrievalOfThumbnailForCancelKey(Value("cell"));  // twice: nothing more
    importer_->cancelRetrievalOfThumbnailForCancelKey(Value("never used"));
    importer_->cancelRetrievalOfThumbnailForCancelKey(Value());
    // Only the key 7 is left; the repeated, unknown and empty keys changed nothing.
    EXPECT_EQ(importer_->thumbnailCancelationKeyCount(), 1u);
    EXPECT_FALSE(pending_[0]->load()) << "nothing reports before the queue runs";
    finishAccessCheck();
    waitForResults();
    for (const auto& result : {first, second}) {
        EXPECT_FALSE(result->image);
        ASSERT_TRUE(result->error);
        EXPECT_EQ(result->error->domain(), KZErrorDomain);
        EXPECT_EQ(result->error->code(), -5);
        EXPECT_EQ(result->error->localizedDescription(), "Extraction canceled");
        EXPECT_TRUE(result->onCompletionQueue);
    }
    // Not cancelled: the stand-in's asset has no file to picture.
    ASSERT_TRUE(other->error);
    EXPECT_EQ(other->error->localizedDescription(), "Unknown extraction error");
    EXPECT_EQ(importer_->thumbnailCancelationKeyCount(), 0u);

    // Cancelling everything reports the given error, and leaves the queue as suspended as it was.
    importer_->applicationWillEnterForeground({});
    ASSERT_TRUE(importer_->thumbnailQueue()->isSuspended());
    auto waiting = request(url, {10, 10}, Value("cell"));
    // The given error takes the place of the default -5 one, and like it is reported only when the
    // queue runs the operation.
    importer_->cancelAllThumbnailOperationsWithError(NSError::errorWithDomain("test", 42));
    EXPECT_EQ(importer_->thumbnailCancelationKeyCount(), 0u);
    EXPECT_TRUE(importer_->thumbnailQueue()->isSuspended());
    finishAccessCheck();
    waitForResults();
    ASSERT_TRUE(waiting->error);
    EXPECT_EQ(waiting->error->domain(), "test");
    EXPECT_EQ(waiting->error->code(), 42);
}

// Covers both sides of the access check: a request queued before it runs and fails with the camera
// roll's error, while one made after it is refused without being queued.
TEST_F(KZAssetsLibraryThumbnailsTest, DeniedAccessFailsAtOnceWithTheChecksError) {
    auto camera = std::make_shared<FakeAssetsLibrary>();
    camera->failure = ALAssetsLibraryError(ALAssetsLibraryAccessUserDeniedError, "denied");
    makeImporter(camera);
    // Waiting before the check: runs once the check has ended and fails in the camera roll.
    auto waiting = request(ALAssetURLForIdentifier("ID-1", "MOV"), {10, 10}, Value());
    finishAccessCheck();
    waitForResults();
    ASSERT_TRUE(waiting->error);
    EXPECT_EQ(waiting->error->code(), ALAssetsLibraryAccessUserDeniedError);

    // Taken after the first request has ended, so any later rise would mean that the refused
    // request had gone back to the camera roll.
    const int before = camera->enumerations.load();
    auto late = request(ALAssetURLForIdentifier("ID-1", "MOV"), {10, 10}, Value("key"));
    // Looked at right after the request: a refused one leaves neither an operation nor a key
    // behind, yet its completion still arrives on the requested queue.
    EXPECT_EQ(importer_->thumbnailQueue()->operationCount(), 0u);
    EXPECT_EQ(importer_->thumbnailCancelationKeyCount(), 0u);
    waitForResults();
    ASSERT_TRUE(late->error);
    EXPECT_EQ(late->error->domain(), ALAssetsLibraryErrorDomain);
    EXPECT_EQ(late->error->code(), ALAssetsLibraryAccessUserDeniedError);
    EXPECT_TRUE(late->onCompletionQueue);
    EXPECT_EQ(camera->enumerations.load(), before);
}

}  // namespace

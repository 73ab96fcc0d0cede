// The camera roll's road: videos of a folder become camera-roll items of the library on a fresh home,
// a video copied in later arrives after the folder's change notification, and its thumbnail comes at
// the size asked for.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "app/ApplicationSupport/KZApplicationSettings.h"
#include "app/AssetLibrary/KZAssetsLibraryImporter.h"
#include "app/AssetLibrary/KZMediaItem.h"
#include "app/AssetLibrary/KZMediaLibrary.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/AssetLibrary/KZMediaQuery.h"
#include "platform/device/al_assets_library.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_run_loop.h"
#include "platform/uikit/ui_application.h"
#include "tests/support/camera_roll_fixtures.h"
#include "tests/support/temporary_home.h"

namespace {

namespace fs = std::filesystem;

// Runs the camera-roll importer against a real folder in a temporary home and follows a video from
// the file to the library item to the thumbnail. The fixture prepares the home, the folder and the
// library, while the test builds the importer itself, after the first video is in place. Import
// work goes on in the background, so the test polls the library through storedFileNames while the
// main run loop turns. TearDown lets the importer's queues drain before it is released.
class CameraRollRoad : public testing::Test {
protected:
    void SetUp() override {
        DispatchQueue::markMainThread();
        UIApplication::sharedApplication()->setApplicationState(UIApplicationState::Active);
        KZApplicationSettings::sharedInstance()->setInitialCameraRollImportCompleted(false);
        folder_ = fs::path(home_.path()) / "Pictures";
        // Holiday exists before the importer does, so the later copy adds a file to a known
        // subfolder instead of a new folder.
        fs::create_directories(folder_ / "Holiday");
        library_ = KZMediaLibrary::init();
        ASSERT_TRUE(library_);
    }
    void TearDown() override {
        // The importer is null when SetUp or the test stopped before making it. EXPECT rather than
        // ASSERT lets the release below happen even when the queues do not drain in time.
        if (importer_) {
            EXPECT_TRUE(runMainRunLoopUntil([&] {
                return importer_->accessQueue()->operationCount() == 0 && importer_->importQueue()->operationCount() == 0;
            }));
        }
        importer_.reset();
    }

    // The file names of the camera-roll items the library holds.
    std::set<std::string> storedFileNames() {
        auto query = KZMediaQuery::recordedVideosQuerySortedBy("");
        NSErrorPtr error;
        std::set<std::string> names;
        // A failed query counts as no items, so a polling caller simply asks again. The set makes
        // the comparison independent of the query's order.
        for (const auto& entity : library_->executeQuery(*query, &error).value_or(std::vector<KZMediaEntityPtr>{})) {
            names.insert(entity->valueForProperty(KZMediaItemPropertyAssetFileName).stringValue());
        }
        return names;
    }

    // Declared first and so destroyed last, after the library and the importer that were made
    // under this home.
    TemporaryHome home_{"camera-roll-road"};
    fs::path folder_;
    std::shared_ptr<KZMediaLibrary> library_;
    KZAssetsLibraryImporterPtr importer_;
};

TEST_F(CameraRollRoad, VideosOfTheFolderBecomeItemsAndANewOneArrivesWithItsThumbnail) {
    copyMediaFixtureTo(MediaFixture::MOV, (folder_ / "IMG_0001.MOV").string());
    KZAssetsLibraryImporter::Environment environment;
    environment.assetsLibrary = std::make_shared<ALAssetsLibrary>(folder_.string());
    environment.mediaLibrary = library_;
    environment.canExportToContainerType = [](std::int64_t) { return false; };
    importer_ = KZAssetsLibraryImporter::importerWithEnvironment(environment);

    importer_->requestLibrarySync();
    ASSERT_TRUE(runMainRunLoopUntil([&] { return storedFileNames() == std::set<std::string>{"IMG_0001.MOV"}; }));
    EXPECT_TRUE(importer_->accessGranted());

    // Nothing but the folder's change notification brings the new video in.
    copyMediaFixtureTo(MediaFixture::MOV, (folder_ / "Holiday" / "IMG_0002.MOV").string());
    ASSERT_TRUE(runMainRunLoopUntil(
        [&] { return storedFileNames() == std::set<std::string>{"IMG_0001.MOV", "IMG_0002.MOV"}; }));

    // Stays empty unless an item with the second file's name is found, which the assertion after
    // the loop catches.
    NSURL assetURL;
    auto query = KZMediaQuery::recordedVideosQuerySortedBy("");
    NSErrorPtr error;
    for (const auto& entity : library_->executeQuery(*query, &error).value_or(std::vector<KZMediaEntityPtr>{})) {
        auto item = std::dynamic_pointer_cast<KZMediaItem>(entity);
        if (item && item->valueForProperty(KZMediaItemPropertyAssetFileName).stringValue() == "IMG_0002.MOV") {
            assetURL = item->assetURL();
        }
    }
    ASSERT_TRUE(assetURL);
    EXPECT_EQ(assetURL.scheme(), "assets-library");

    UIImagePtr thumbnail;
    NSErrorPtr thumbnailError;
    bool done = false;
    // The completion is queued on the main queue, which the wait below runs, so it can set these
    // locals without a lock. The separate done flag ends the wait on failure too, and the error
    // then appears in the assertion's message.
    importer_->retrieveThumbnailForAsset(assetURL, CGSize{40, 40}, Value("road"), DispatchQueue::main(),
                                         [&](const UIImagePtr& image, const NSErrorPtr& failure) {
                                             thumbnail = image;
                                             thumbnailError = failure;
                                             done = true;
                                         });
    ASSERT_TRUE(runMainRunLoopUntil([&] { return done; }));
    ASSERT_TRUE(thumbnail) << (thumbnailError ? thumbnailError->localizedDescription() : "");
    // The size is checked in pixels: a request for 40 by 40 must give exactly 40 by 40, with no
    // screen scale applied.
    EXPECT_EQ(thumbnail->pixelWidth(), 40u);
    EXPECT_EQ(thumbnail->pixelHeight(), 40u);
}

}  // namespace

// A collection of the cloud as a signed-in person handles it from its own menu on the Collections tab:
// another video of the cloud added to it through the picker, the collection renamed, downloaded to the
// phone and deleted, its videos kept or deleted with it; each step reaches the loopback cloud and the
// program runs on.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/journeys/journey_app.h"
#include "tests/journeys/journey_cloud.h"
#include "tests/journeys/journey_library.h"
#include "tests/journeys/journey_media.h"
#include "tests/journeys/journey_screens.h"
#include "tests/support/loopback_cloud_service.h"
#include "tests/support/media_fixtures.h"

namespace {

using namespace journey_screens;

// The rows of a cloud collection's menu, which rises from the screen's foot: Open Collection, Download to
// iPhone (while some of its videos are not on the phone), add to collection, Rename, Delete, Cancel.
constexpr CGPoint kCollectionMenuDownload{160, 362};
constexpr CGPoint kCollectionMenuAddToCollection{160, 406};
constexpr CGPoint kCollectionMenuRename{160, 450};
constexpr CGPoint kCollectionMenuDelete{160, 494};
// The picker of videos to add: the first video's selection circle, and its bar's "add to collection".
constexpr CGPoint kPickerFirstVideoCircle{145, 146};
constexpr CGPoint kPickerAdd{160, 545};
// The choices of the alert that deletes a collection, one under the other: the collection only, or with
// its videos.
constexpr CGPoint kDeleteCollectionOnly{160, 266};
constexpr CGPoint kDeleteCollectionAndVideos{160, 310};
// The collection's "<n> items" line on its tile.
constexpr JourneyRegion kCollectionsFirstCountLine{12, 190, 110, 22};

class CollectionJourney : public testing::Test {
protected:
    void SetUp() override {
        if (!JourneyApp::canUseNamespaces()) GTEST_SKIP() << "no mount namespace for the cloud's certificate";
        journeyUseTheCloudAsPat(cloud, home, app);
        cloud.setLibrary(2, 5);
        cloud.setItemFile("item-0", beach, "Beach");
        cloud.setItemFile("item-1", harbour, "Harbour");
        cloud.addCollection("collection-1", "Trips", {"item-0"});
    }
    void TearDown() override {
        if (!HasFailure()) return;
        ADD_FAILURE() << "the cloud's requests besides the status polls:\n" << journeyCloudRequestsBut(cloud);
    }

    // Deletes the collection from its menu with the choice given, and waits until the cloud holds no collection
    // and the tab no tile.
    void deleteTheCollection(CGPoint choice) {
        ASSERT_NO_FATAL_FAILURE(takeFromTheCollectionsMenu(kCollectionMenuDelete, "delete-choices"));
        app.tap(choice);
        ASSERT_TRUE(app.waitFor("the collection gone from the cloud", [&] { return cloud.collectionIDs().empty(); }));
        ASSERT_TRUE(app.waitForPicture("the tile gone", [](const UIRenderedPicture& picture) {
            return showsAlert(picture) || journey_picture::mean(picture, kCollectionsFirstTitleBand).brightness() > 200;
        }));
        settledWithoutAlert("deleted");
    }
    // Signs in and opens the Collections tab, where the collection's tile shows.
    void openCollectionsSignedIn() {
        ASSERT_NO_FATAL_FAILURE(journeyLaunchSignedInAsPat(app));
        ASSERT_TRUE(app.tapAndSettle(kMenuButton, "menu"));
        ASSERT_TRUE(app.tapAndSettle(kMenuCollections, "collections"));
        ASSERT_TRUE(app.waitForPicture("the collection's tile", [](const UIRenderedPicture& picture) {
            return journey_picture::mean(picture, kCollectionsFirstTitleBand).brightness() < 80;
        }));
        ASSERT_TRUE(app.waitForStill());
        app.capture("collections-listed");
    }
    // Opens the collection's menu with the button on its tile and takes the row given.
    void takeFromTheCollectionsMenu(CGPoint row, const std::string& name) {
        ASSERT_TRUE(app.tapAndSettle(kCollectionItemMore, name + "-menu"));
        ASSERT_TRUE(app.tapAndSettle(row, name));
    }
    // The program settles on the Collections tab with no failure's alert; the capture under the name.
    UIRenderedPicture settledWithoutAlert(const std::string& name) {
        EXPECT_TRUE(app.waitForStill(std::chrono::milliseconds(1500)));
        const UIRenderedPicture settled = app.capture(name);
        EXPECT_FALSE(showsAlert(settled)) << "no failure after " << name;
        EXPECT_TRUE(showsLibraryScreen(settled)) << "back on Collections after " << name;
        return settled;
    }

    const std::string beach = mediaFixturePath(MediaFixture::MP4WithTags);
    const std::string harbour = makeJourneyMP4("harbour.mp4", 2);
    LoopbackCloudService cloud;
    JourneyHome home;
    JourneyApp app{home};
};

TEST_F(CollectionJourney, ACollectionIsAddedToRenamedDownloadedAndDeletedFromItsMenu) {
    ASSERT_NO_FATAL_FAILURE(openCollectionsSignedIn());

    // "add to collection" opens the picker of the library's videos; the one picked goes into this collection.
    ASSERT_NO_FATAL_FAILURE(takeFromTheCollectionsMenu(kCollectionMenuAddToCollection, "picker"));
    ASSERT_TRUE(app.tapAndSettle(kPickerFirstVideoCircle, "picked"));
    const UIRenderedPicture oneItem = app.picture();
    app.tap(kPickerAdd);
    ASSERT_TRUE(app.waitFor("the picked video in the collection", [&] {
        return cloud.collectionsOf("item-1") == std::vector<std::string>{"collection-1"};
    }));
    ASSERT_TRUE(app.waitForChange("the tile's count of two", oneItem, kCollectionsFirstCountLine, 0.02));
    settledWithoutAlert("added");

    ASSERT_NO_FATAL_FAILURE(takeFromTheCollectionsMenu(kCollectionMenuRename, "rename-form"));
    app.type("Summer");
    app.tap(kRenameConfirm);
    ASSERT_TRUE(app.waitFor("the new title in the cloud", [&] { return cloud.collectionTitle("collection-1") == "Summer"; }));
    settledWithoutAlert("renamed");

    // Both videos of the collection land in Downloads whole.
    ASSERT_NO_FATAL_FAILURE(takeFromTheCollectionsMenu(kCollectionMenuDownload, "download"));
    EXPECT_TRUE(app.waitFor("both videos downloaded", [&] {
        return journeyDownloadsHolding(home, journeyFileBytes(beach)) == 1 && journeyDownloadsHolding(home, journeyFileBytes(harbour)) == 1;
    }, std::chrono::seconds(40)));
    settledWithoutAlert("downloaded");

    ASSERT_NO_FATAL_FAILURE(deleteTheCollection(kDeleteCollectionOnly));
    EXPECT_EQ(cloud.itemIDs().size(), 2u) << "its videos kept";
    app.closeAndExpectCleanExit();
}

// "Delete Collection and Videos": the cloud deletes the collection with the video it held; the other video stays.
TEST_F(CollectionJourney, ACollectionIsDeletedWithItsVideosFromItsMenu) {
    ASSERT_NO_FATAL_FAILURE(openCollectionsSignedIn());
    ASSERT_NO_FATAL_FAILURE(deleteTheCollection(kDeleteCollectionAndVideos));
    EXPECT_EQ(cloud.itemIDs(), std::vector<std::string>{"item-1"}) << "the collection's video deleted with it";
    app.closeAndExpectCleanExit();
}

}  // namespace

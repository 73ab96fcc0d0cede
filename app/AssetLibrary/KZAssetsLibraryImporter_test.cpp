/*
 * Drives the importer against a fake camera roll, a stepped clock and a real library fixture, and
 * checks what ends up in the library, the settings and the notifications. A typical test fills the
 * fake's groups or sets its failure, makes an importer, requests a sync or changes the application
 * state, and pumps the main run loop until the importer is idle. The fake counts its enumerations,
 * which tells access checks and collections apart: a first sync with access costs two, one for the
 * check and one for the collection. Two further tests cover the collection operation and the
 * access alert without an importer.
 */
#include "app/AssetLibrary/KZAssetsLibraryImporter.h"

#include <gtest/gtest.h>

#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "app/ApplicationSupport/KZApplicationSettings.h"
#include "app/AssetLibrary/KZAssetsLibraryAssetCollectionOperation.h"
#include "app/AssetLibrary/KZMediaEnumerations.h"
#include "app/AssetLibrary/camera_roll_importer_test_support.h"
#include "app/AssetLibrary/media_reconciliation_library_fixture.h"
#include "app/Categories/NSError+KZ.h"
#include "app/Device/KZDevice.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/uikit/ui_application.h"
#include "platform/uikit/ui_device.h"
#include "tests/support/temporary_home.h"

namespace {

using namespace camera_roll_test;

// 4 May 2013 at 15:07 in the local time zone.
double localMay4th2013At1507() {
    std::tm parts{};
    parts.tm_year = 2013 - 1900;
    // tm_mon counts from zero, so 4 is May, while tm_mday counts from one.
    parts.tm_mon = 4;
    parts.tm_mday = 4;
    parts.tm_hour = 15;
    parts.tm_min = 7;
    // A negative value lets mktime work out whether daylight saving time applies, so the result is
    // 15:07 on the local clock either way.
    parts.tm_isdst = -1;
    return static_cast<double>(std::mktime(&parts));
}

// Holds the fakes and the importer under test. The fake camera roll and the importer share one
// clock, so the fake can decide how long an access check seems to take. The application state and
// the settings are shared by the whole process, so SetUp puts them into a known state before an
// importer exists.
class KZAssetsLibraryImporterTest : public reconciliation_test::LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        UIApplication::sharedApplication()->setApplicationState(UIApplicationState::Active);
        camera_ = std::make_shared<FakeAssetsLibrary>();
        clock_ = std::make_shared<KZSteppedImporterClock>();
        camera_->clock = clock_;
        // The shared settings outlive each test's home: start from the camera roll's defaults.
        settings_ = KZApplicationSettings::sharedInstance();
        settings_->setInitialCameraRollImportCompleted(false);
        settings_->setCameraAccessAlertDisplayed(false);
        settings_->setFirstRunSequencePassed(false);
    }
    void TearDown() override {
        // Queued work still uses the fakes and the library, so it is drained before the importer
        // and the fixture go. A test that made no importer skips this, since waitIdle dereferences
        // importer_.
        if (importer_) waitIdle();
        importer_.reset();
        UIApplication::sharedApplication()->setApplicationState(UIApplicationState::Active);
        LibraryTest::TearDown();
    }

    // Replaces importer_ with one that works on the fakes. The flag decides on MP4 export alone;
    // other container types are always exportable, so false makes the importer fall back to MOV.
    // The alert factory counts its calls in alerts_, which is how tests see whether an alert was
    // asked for.
    KZAssetsLibraryImporterPtr makeImporter(bool canExportMP4 = true) {
        KZAssetsLibraryImporter::Environment environment;
        environment.assetsLibrary = camera_;
        environment.mediaLibrary = library_;
        environment.clock = clock_;
        environment.canExportToContainerType = [canExportMP4](std::int64_t type) {
            return type == KZContainerFileTypeMP4 ? canExportMP4 : true;
        };
        environment.noCameraAccessAlert = [this] {
            ++alerts_;
            return std::make_shared<UIAlertView>("title", "message", std::weak_ptr<UIAlertViewDelegate>(), "OK",
                                                 std::vector<std::string>{});
        };
        importer_ = KZAssetsLibraryImporter::importerWithEnvironment(environment);
        return importer_;
    }

    // Pumps the main run loop until the importer's queues are empty and the library has taken what it
    // was handed.
    void waitIdle() {
        // All three conditions are needed: a check on the access queue can lead to work on the
        // import queue, and a sync may still be marked as running when both are empty. A failed
        // assertion here leaves this helper but does not end the calling test.
        ASSERT_TRUE(runMainRunLoopUntil([&] {
            return importer_->accessQueue()->operationCount() == 0 && importer_->importQueue()->operationCount() == 0 &&
                   !importer_->isSyncing();
        }));
        settle();
    }

    std::vector<KZMediaItemPtr> cameraRollItems() { return storedItems(KZLocalDeviceIdentifier); }

    // Stores camera-roll items the way an earlier sync would have.
    void storeEarlierImport() {
        auto query = KZMediaQuery::recordedVideosQuerySortedBy("");
        query->setItemSortingKey("");
        library_->reconcileItems({KZAssetsLibraryAssetCollectionOperation::mediaItemForAsset(
                                     *asset("OLD.MOV", "OLD-ID"), false, 0)},
                                 query);
        settle();
        ASSERT_EQ(cameraRollItems().size(), 1u);
        // Drops the notifications of this setup, so that later checks count just what the importer
        // caused.
        takeNotifications();
    }

    std::shared_ptr<FakeAssetsLibrary> camera_;
    std::shared_ptr<KZSteppedImporterClock> clock_;
    std::shared_ptr<KZApplicationSettings> settings_;
    KZAssetsLibraryImporterPtr importer_;
    int alerts_ = 0;
};

// Runs the same import once with MP4 export and once without. The two videos with IDs appear both
// in the album and in the saved photos, and a third appears in the saved photos only, so five
// listings must become three items.
TEST_F(KZAssetsLibraryImporterTest, OneItemPerVideoAcrossGroupsWithTheCameraRollProperties) {
    // The file name is the one expected on the stored item, not the name of the asset, which is
    // IMG_0001.MOV in both runs.
    struct Case {
        bool canExportMP4;
        const char* fileName;
        std::int64_t container;
    };
    for (const Case& c : {Case{true, "IMG_0001.MP4", KZContainerFileTypeMP4},
                          Case{false, "IMG_0001.MOV", KZContainerFileTypeMOV}}) {
        SCOPED_TRACE(c.fileName);
        const double date = localMay4th2013At1507();
        auto first = asset("IMG_0001.MOV", "ID-1", date, 12.5, 4096);
        auto second = asset("IMG_0002.MOV", "ID-2");
        const NSURL bare = NSURL::URLWithString("assets-library://asset/asset.MOV?ext=MOV");
        camera_->groups = {album("Trip", {first, second}), savedPhotos({first, second, assetWithURL("IMG_0003.MOV", bare)})};
        // The first run has set this flag, so it is cleared to make the second run an initial
        // import again.
        settings_->setInitialCameraRollImportCompleted(false);
        importer_.reset();
        makeImporter(c.canExportMP4);
        importer_->requestLibrarySync();
        waitIdle();

        const auto items = cameraRollItems();
        ASSERT_EQ(items.size(), 3u);
        EXPECT_TRUE(settings_->initialCameraRollImportCompleted());
        EXPECT_TRUE(importer_->accessGranted());
        std::map<std::string, KZMediaItemPtr> byPID;
        // Indexed by persistent ID, so the checks don't depend on the order in which the library
        // returns the items.
        for (const auto& item : items) byPID[item->valueForProperty(KZMediaItemPropertyPersistentID).stringValue()] = item;
        // Asserted before the lookup below, because operator[] on a missing key would insert a
        // null item and the checks would dereference it.
        ASSERT_EQ(byPID.count("ID-1"), 1u);
        ASSERT_EQ(byPID.count("ID-2"), 1u);
        // No "id" parameter: the whole URL is the persistent ID.
        ASSERT_EQ(byPID.count(bare.absoluteString()), 1u);

        const auto& item = byPID["ID-1"];
        auto value = [&](const char* key) { return item->valueForProperty(key); };
        EXPECT_EQ(value(KZMediaItemPropertyLocalFileLocation).integerValue(), KZMediaLocalFileLocationCameraRoll);
        EXPECT_EQ(value(KZMediaItemPropertyMediaType).integerValue(), KZMediaTypeRecordedVideo);
        EXPECT_EQ(value(KZMediaItemPropertyDeviceID).stringValue(), KZLocalDeviceIdentifier);
        EXPECT_EQ(value(KZMediaItemPropertyPlaybackDuration).doubleValue(), 12.5);
        EXPECT_EQ(value(KZMediaItemPropertyReleaseDate).asDate()->timeIntervalSince1970(), date);
        EXPECT_EQ(value(KZMediaItemPropertyLibraryInsertionDate).asDate()->timeIntervalSince1970(), date);
        // The extension follows the export container: IMG_0001.MOV is stored as IMG_0001.MP4 when
        // MP4 can be exported, and keeps its name otherwise.
        EXPECT_EQ(value(KZMediaItemPropertyAssetFileName).stringValue(), c.fileName);
        // The title is made from the asset's date in local time on a twelve-hour clock, so 15:07
        // becomes 03:07pm.
        EXPECT_EQ(value(KZMediaItemPropertyTitle).stringValue(), "VID 2013-05-04 03:07pm");
        EXPECT_EQ(value(KZMediaItemPropertyAssetFileSize).integerValue(), 4096);
        const NSURL url = first->defaultRepresentation()->url();
        EXPECT_EQ(item->assetURL(), url);
        EXPECT_EQ(item->artworkURL(), url);
        EXPECT_EQ(value(KZMediaItemPropertyGlobalPersistentID).stringValue(), "ioscam://KZLocalDeviceIdentifier/ID-1");
        EXPECT_EQ(value(KZMediaItemPropertyMediaSource).stringValue(), "ios_camera");
        EXPECT_EQ(value(KZMediaItemPropertyContainerFileType).integerValue(), c.container);
        EXPECT_EQ(value(KZMediaItemPropertyVideoCodecs).integerValue(), KZVideoCodecH264);
        EXPECT_EQ(value(KZMediaItemPropertyAudioCodecs).integerValue(), KZAudioCodecAAC);
    }
}

// The second request arrives before the run loop has been pumped. It shares the access check of
// the first but gets a collection of its own, which changes nothing in the library and so posts no
// second notification.
TEST_F(KZAssetsLibraryImporterTest, TwoRequestsRunOneCheckAndTwoSyncsTaggingOnlyTheFirstImport) {
    camera_->groups = {savedPhotos({asset("IMG_0001.MOV", "ID-1"), asset("IMG_0002.MOV", "ID-2")})};
    makeImporter();
    importer_->requestLibrarySync();
    importer_->requestLibrarySync();
    waitIdle();
    // One check and two collections.
    EXPECT_EQ(camera_->enumerations.load(), 3);
    // Held, so that the library names them when they go.
    const auto live = cameraRollItems();
    EXPECT_EQ(live.size(), 2u);
    const auto notifications = takeNotifications();
    ASSERT_EQ(notifications.size(), 1u);  // the second sync hands over the same list
    EXPECT_TRUE(KZMediaLibrary::initialImportOperationTagValueFromMediaLibraryChangedNotification(notifications[0]));

    // ID-1 disappears from the camera roll, so this sync has to delete its item. The change comes
    // after the initial import and must not carry the initial-import tag.
    camera_->groups = {savedPhotos({asset("IMG_0002.MOV", "ID-2")})};
    importer_->requestLibrarySync();
    waitIdle();
    EXPECT_EQ(camera_->enumerations.load(), 4);  // the check of this foreground stays done
    EXPECT_EQ(cameraRollItems().size(), 1u);
    // The change notification may arrive after the importer is idle, so the loop is pumped until
    // it is there.
    ASSERT_TRUE(runMainRunLoopUntil([&] { return !notifications_.empty(); }));
    const auto later = takeNotifications();
    ASSERT_EQ(later.size(), 1u);
    EXPECT_FALSE(KZMediaLibrary::initialImportOperationTagValueFromMediaLibraryChangedNotification(later[0]));
}

// Follows the enumeration count through the state changes: 2 after the first sync, still 2 in the
// background, 4 after the return with a new check and collection, and still 4 when the first run
// is not marked as passed.
TEST_F(KZAssetsLibraryImporterTest, EachForegroundChecksAgainAndTheBackgroundReadsNothing) {
    camera_->groups = {savedPhotos({asset("IMG_0001.MOV", "ID-1")})};
    settings_->setFirstRunSequencePassed(true);
    makeImporter();
    importer_->requestLibrarySync();
    waitIdle();
    EXPECT_EQ(camera_->enumerations.load(), 2);
    EXPECT_TRUE(importer_->accessGranted());

    auto application = UIApplication::sharedApplication();
    application->setApplicationState(UIApplicationState::Background);
    EXPECT_FALSE(importer_->accessGranted());
    importer_->requestLibrarySync();  // the change notification's path: nothing runs in the background
    waitIdle();
    EXPECT_EQ(camera_->enumerations.load(), 2);
    EXPECT_FALSE(importer_->thumbnailQueue()->isSuspended());

    // Coming back: a new check and a sync, since the first run has been passed.
    application->setApplicationState(UIApplicationState::Inactive);
    // Read before the run loop is pumped: thumbnail extraction is held back while the new check is
    // pending, and the queue runs again once that check is done.
    EXPECT_TRUE(importer_->thumbnailQueue()->isSuspended());
    waitIdle();
    EXPECT_EQ(camera_->enumerations.load(), 4);
    EXPECT_TRUE(importer_->accessGranted());
    EXPECT_FALSE(importer_->thumbnailQueue()->isSuspended());

    // Without the first run passed, the foreground only resets the check.
    settings_->setFirstRunSequencePassed(false);
    application->setApplicationState(UIApplicationState::Background);
    application->setApplicationState(UIApplicationState::Active);
    waitIdle();
    EXPECT_EQ(camera_->enumerations.load(), 4);
    // The earlier grant does not carry over. The check was reset on entering the foreground and no
    // new one has completed.
    EXPECT_FALSE(importer_->accessGranted());
}

// Nothing here calls requestLibrarySync; the posted notification alone must lead to the check and
// the collection, hence a count of 2.
TEST_F(KZAssetsLibraryImporterTest, CameraRollChangesRequestASyncInTheForeground) {
    camera_->groups = {savedPhotos({asset("IMG_0001.MOV", "ID-1")})};
    makeImporter();
    NSNotificationCenter::defaultCenter().postNotificationName(ALAssetsLibraryChangedNotification, Value(camera_));
    waitIdle();
    EXPECT_EQ(cameraRollItems().size(), 1u);
    // Another library's change is not ours.
    auto other = std::make_shared<FakeAssetsLibrary>();
    // The notification names a different library as its object, so it must not start a sync and
    // the count stays at 2.
    NSNotificationCenter::defaultCenter().postNotificationName(ALAssetsLibraryChangedNotification, Value(other));
    waitIdle();
    EXPECT_EQ(camera_->enumerations.load(), 2);
}

TEST_F(KZAssetsLibraryImporterTest, DenialEmptiesTheCameraRollAndAlertsOnlyWithoutAPrompt) {
    // One access check: how long it seems to take, and the running alert count and the stored
    // setting expected after it.
    struct Step {
        double checkSecs;
        int alertsAfter;
        bool alertSettingAfter;
    };
    struct Case {
        const char* name;
        bool alertDisplayedBefore;
        std::vector<Step> launchSteps;  // one check per foreground entry
    };
    // In the first case the second refusal is quick too, but the setting is already true, so the
    // count stays at 1. In the third the slow check comes first, and the quick one after it still
    // shows no alert, because the importer remembers that the user was asked.
    const std::vector<Case> cases{
        {"denied at once: one alert, not repeated", false, {{0.1, 1, true}, {0.0, 1, true}}},
        {"alert already shown in an earlier run", true, {{0.1, 0, true}}},
        {"the user was asked: no extra alert in this run", false, {{0.6, 0, false}, {0.1, 0, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new importer for each case, since the memory of a displayed prompt lives in the
        // importer and would otherwise leak into the next case. The old one is gone before the
        // earlier import is stored again.
        importer_.reset();
        storeEarlierImport();
        settings_->setInitialCameraRollImportCompleted(true);
        settings_->setCameraAccessAlertDisplayed(c.alertDisplayedBefore);
        // Needed for the later steps: without it, entering the foreground would only reset the
        // check and not run a new one.
        settings_->setFirstRunSequencePassed(true);
        alerts_ = 0;
        camera_->failure = ALAssetsLibraryError(ALAssetsLibraryAccessUserDeniedError, "denied");
        makeImporter();
        bool first = true;
        for (const Step& step : c.launchSteps) {
            camera_->clockStep = step.checkSecs;
            if (first) {
                // The first check of a case comes from a request, the later ones from leaving and
                // entering the foreground.
                importer_->requestLibrarySync();
            } else {
                UIApplication::sharedApplication()->setApplicationState(UIApplicationState::Background);
                UIApplication::sharedApplication()->setApplicationState(UIApplicationState::Active);
            }
            first = false;
            waitIdle();
            EXPECT_EQ(alerts_, step.alertsAfter);
            EXPECT_EQ(settings_->cameraAccessAlertDisplayed(), step.alertSettingAfter);
            EXPECT_FALSE(importer_->accessGranted());
            EXPECT_TRUE(cameraRollItems().empty());
            EXPECT_FALSE(settings_->initialCameraRollImportCompleted());
        }
    }

    // Access granted again: the alert may come back after a later denial.
    camera_->failure = nullptr;
    // No groups at all still counts as access: the check goes by whether the enumeration fails,
    // not by what it finds.
    camera_->groups = {};
    UIApplication::sharedApplication()->setApplicationState(UIApplicationState::Background);
    UIApplication::sharedApplication()->setApplicationState(UIApplicationState::Active);
    waitIdle();
    EXPECT_TRUE(importer_->accessGranted());
    EXPECT_FALSE(settings_->cameraAccessAlertDisplayed());
}

// An unavailable camera roll also ends the check without access, but it says nothing about the
// user's choice. The stored item and the import flag must survive, and no alert is made.
TEST_F(KZAssetsLibraryImporterTest, AFolderThatIsNotThereIsNoDenial) {
    storeEarlierImport();
    settings_->setInitialCameraRollImportCompleted(true);
    camera_->failure = ALAssetsLibraryError(ALAssetsLibraryDataUnavailableError, "not available");
    makeImporter();
    importer_->requestLibrarySync();
    waitIdle();
    EXPECT_FALSE(importer_->accessGranted());
    EXPECT_EQ(camera_->enumerations.load(), 1);  // the sync is skipped
    EXPECT_EQ(cameraRollItems().size(), 1u);
    EXPECT_TRUE(settings_->initialCameraRollImportCompleted());
    EXPECT_EQ(alerts_, 0);
    EXPECT_TRUE(takeNotifications().empty());
}

// The application goes to the background while the collection is under way. A partial list must
// not be handed over, because reconciling with it would delete items that were merely not reached
// yet.
TEST_F(KZAssetsLibraryImporterTest, TheBackgroundDuringTheCollectionLeavesTheLibrary) {
    storeEarlierImport();
    camera_->groups = {album("Trip", {asset("IMG_0001.MOV", "ID-1")}), savedPhotos({asset("IMG_0002.MOV", "ID-2")})};
    camera_->beforeGroup = [](int call, std::size_t groupIndex) {
        // The first enumeration is the access check and the second is the collection, so the state
        // changes in the middle of the collection.
        if (call == 2 && groupIndex == 1) {
            UIApplication::sharedApplication()->setApplicationState(UIApplicationState::Background);
        }
    };
    settings_->setInitialCameraRollImportCompleted(false);
    makeImporter();
    importer_->requestLibrarySync();
    waitIdle();
    EXPECT_EQ(camera_->enumerations.load(), 2);
    const auto items = cameraRollItems();
    ASSERT_EQ(items.size(), 1u);
    // The old item is still there and neither new video was added, so the incomplete collection
    // left no trace.
    EXPECT_EQ(items[0]->valueForProperty(KZMediaItemPropertyPersistentID).stringValue(), "OLD-ID");
    EXPECT_FALSE(settings_->initialCameraRollImportCompleted());
    EXPECT_FALSE(importer_->isSyncing());
}

// A canceled operation still has to report its end: the completion gets a count of 0 and an error
// with code -5, no batch is delivered, and the camera roll is not enumerated.
TEST(KZAssetsLibraryAssetCollectionOperation, CanceledBeforeItRunsCompletesWithCode5) {
    DispatchQueue::markMainThread();
    auto camera = std::make_shared<FakeAssetsLibrary>();
    int batches = 0;
    NSErrorPtr completionError;
    // Starts at a value the completion should not report, so the 0 checked below must have come
    // from the completion.
    std::uint32_t count = 99;
    auto operation = std::make_shared<KZAssetsLibraryAssetCollectionOperation>(
        camera, 10, [&](const std::vector<KZMediaItemPtr>&, const NSErrorPtr&) { ++batches; },
        [&](std::uint32_t n, const NSErrorPtr& error) {
            count = n;
            completionError = error;
        });
    EXPECT_EQ(operation->batchSize(), 10u);
    NSOperationQueue queue;
    // The suspended queue keeps the operation from starting, which makes certain that the cancel
    // comes first.
    queue.setSuspended(true);
    queue.addOperation(operation);
    operation->cancel();
    queue.setSuspended(false);
    // The callbacks write to local variables by reference, so the test waits for the operation
    // before reading them.
    operation->waitUntilFinished();
    ASSERT_TRUE(completionError);
    EXPECT_EQ(completionError->domain(), KZErrorDomain);
    EXPECT_EQ(completionError->code(), -5);
    EXPECT_EQ(completionError->localizedDescription(), "Asset collection canceled");
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(batches, 0);
    EXPECT_EQ(camera->enumerations.load(), 0);
}

// Tries a version below 6.0, the boundary 6.0 itself, which already takes the newer message, and
// one above it.
TEST(KZAssetsLibraryImporterAlert, NoCameraAccessMessageFollowsTheSystemVersion) {
    TemporaryHome home("camera-access-alert");
    struct Case {
        const char* version;
        const char* messageKey;
    };
    for (const Case& c : {Case{"5.1", "NO_CAMERA_ACCESS_MESSAGE<iOS6"}, Case{"6.0", "NO_CAMERA_ACCESS_MESSAGE>=iOS6"},
                          Case{"7.1", "NO_CAMERA_ACCESS_MESSAGE>=iOS6"}}) {
        SCOPED_TRACE(c.version);
        // The device's system version is overridden through the user defaults, so one run can
        // cover several versions.
        NSUserDefaults::standardUserDefaults()->setObject(Value(c.version), UIDeviceSystemVersionKey);
        auto alert = KZAssetsLibraryImporter::noCameraAccessAlert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->title(), NSLocalizedString("NO_CAMERA_ACCESS_TITLE"));
        std::string message = NSLocalizedString(c.messageKey);
        // Builds the expected text by putting the device model in place of the two characters of
        // the placeholder. A localized message without a placeholder is compared as it stands.
        if (const auto at = message.find("%@"); at != std::string::npos) {
            message.replace(at, 2, UIDevice::currentDevice()->model());
        }
        EXPECT_EQ(alert->message(), message);
        ASSERT_EQ(alert->numberOfButtons(), 1);
        EXPECT_EQ(alert->buttonTitleAtIndex(0), NSLocalizedString("SH_OK"));
        // The function only builds the alert; showing it is left to the caller.
        EXPECT_FALSE(alert->isVisible());
    }
}

}  // namespace

/*
 * Runs the launched app in a child process and follows one video play from a screen to the HTTP
 * request that carries it, then checks how scarce storage narrows the transfer limits. The order
 * is fixed: defaults, tracker environment and storyboard come first, then the delegate's launch,
 * the play, the clock step that brings the flush, and the reading of the request's JSON. The small
 * view controllers supply the page context and the end of the play. The main run loop is turned
 * wherever the app answers later, and the test passes when the child exits with code 0.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/ApplicationSupport/KZDeviceStorageManager.h"
#include "app/ApplicationSupport/KZUIFlowManager.h"
#include "app/AssetLibrary/KZImporterClock.h"
#include "app/AssetLibrary/KZMediaItem.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/Categories/UIViewController+KZUIContext.h"
#include "app/Device/KZDeviceManager.h"
#include "app/Device/KZDeviceMediaTransferManager.h"
#include "app/EventTracking/KZEventTracker.h"
#include "app/UI/Application/KZAppDelegate.h"
#include "app/UI/Player/KZPlayerScreens.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/json.h"
#include "platform/foundation/ns_run_loop.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/services/analytics_client.h"
#include "platform/uikit/ui_storyboard.h"
#include "tests/support/child_checks.h"
#include "tests/support/loopback_http_peer.h"
#include "tests/support/registered_test_devices.h"
#include "tests/support/stand_in_reachability.h"
#include "tests/support/temporary_home.h"

// The app launched through the flow manager into its main layout; a play begun on a content screen and
// ended by a stand-in player reaches a loopback analytics peer at the next flush; a storage check on a
// stand-in file system limits the transfers. The launch opens the shared library, which happens once
// per process, so the road runs in a process of its own.
namespace {

constexpr std::uint64_t MiB = 1048576;

// The Videos tab of the stand-in home screen: the phone's own videos.
class VideosScreen : public UIViewController, public KZUIContextInfoProviding {
public:
    // This page is where the event's expected Origination, "Videos", comes from.
    std::optional<ValueDictionary> UIContextInfo() const override { return UIContextInfoWithPage(KZUIContextPageVideos, 2); }
};

// Gives no context info itself, so a search that begins here has to go through
// currentContentViewController() to reach the Videos page.
class HomeScreen : public UIViewController, public KZUIContextContentContainer {
public:
    // Adds the child once the shared pointer exists. A HomeScreen constructed directly would have
    // its videos member but no child view controller.
    static std::shared_ptr<HomeScreen> make() {
        auto home = std::make_shared<HomeScreen>();
        home->addChildViewController(home->videos);
        return home;
    }
    UIViewControllerPtr currentContentViewController() const override { return videos; }
    // Made with the screen and const, so the child added in make() and the content answered above
    // are the same object throughout.
    const std::shared_ptr<VideosScreen> videos = std::make_shared<VideosScreen>();
};

// Plays an item: when closed, the play ends successfully on the phone.
class EndingPlayer : public UIViewController {
public:
    explicit EndingPlayer(KZMediaItemPtr item) : item_(std::move(item)) {}
    // The play ends in the dismissal's completion, not in this call. The completion captures a
    // copy of the item instead of this, so it does not depend on the player outliving its
    // dismissal.
    void close() {
        auto item = item_;
        dismissViewControllerAnimated(false, [item] { KZEventTracker::sharedTracker()->endVideoPlayWithMediaItem(item, 1, 1); });
    }

private:
    KZMediaItemPtr item_;
};

// Every path ends in checks.exit(), which keeps the noreturn promise and gives EXPECT_EXIT its
// exit code.
[[noreturn]] void launchPlayFlushAndCheckStorage() {
    TemporaryHome home("launch-analytics-storage");
    LoopbackHTTPPeer peer;
    auto defaults = NSUserDefaults::standardUserDefaults();
    defaults->setObject(Value(peer.urlFor("/events")), AnalyticsClientEndpointKey);
    defaults->setObject(Value("test.mirovo.tessolan.com"), "kz.cloud.environment");
    // The batch that reaches the peer must carry this same token.
    defaults->setObject(Value("end-to-end-token"), KZEventTrackerTokenKey);
    defaults->setBool(true, "firstRunSequencePassed");
    // The test keeps a pointer to the clock it hands the tracker, so it decides when the tracker's
    // time passes and needs no real wait for the flush.
    auto clock = std::make_shared<KZSteppedImporterClock>();
    KZEventTracker::Environment trackerEnvironment;
    trackerEnvironment.clock = clock;
    trackerEnvironment.internetReachability = standInInternetReachability();
    KZEventTracker::setEnvironmentForSharedTracker(trackerEnvironment);
    // Registered before the launch, because the window's root view controller is later cast to
    // HomeScreen.
    UIStoryboard::registerStoryboard(KZMainStoryboardNamePhone, "home",
                                     {{"home", [] { return HomeScreen::make(); }}});
    KZInstallPlayerScreens();

    ChildChecks checks;
    auto delegate = std::make_shared<KZAppDelegate>();
    auto app = UIApplication::sharedApplication();
    app->setDelegate(delegate);
    checks.check(delegate->applicationDidFinishLaunchingWithOptions(*app, {}), "the launch answers false");
    app->setApplicationState(UIApplicationState::Active);
    auto homeScreen = std::dynamic_pointer_cast<HomeScreen>(delegate->window()->rootViewController());
    checks.check(homeScreen != nullptr, "the main layout's home screen does not fill the window");
    checks.check(delegate->window()->isKeyWindow(), "the main window is not key");
    // The steps below dereference the home screen, so the child ends here with the failure already
    // noted instead of crashing.
    if (!homeScreen) checks.exit();

    // A tile of the Videos tab starts the play; the stand-in player ends it.
    registerTestDevice(KZDeviceManager::deviceManager(), std::make_shared<KZDevice>(KZLocalDeviceIdentifier, KZDeviceType_Local));
    // The device identifier matches the device registered above, and the event's Source is
    // expected as Local_Download. Nothing here tells more of the format than the mp4 names, and
    // the Format is expected as mp4-unknown-unknown.
    auto item = KZMediaItem::mediaItemWithProperties({{KZMediaItemPropertyPersistentID, Value("v-1")},
                                                      {KZMediaItemPropertyDeviceID, Value(KZLocalDeviceIdentifier)},
                                                      {KZMediaItemPropertyGlobalPersistentID, Value("dnl://1000/v.mp4")},
                                                      {KZMediaItemPropertyAssetFileName, Value("v.mp4")},
                                                      {KZMediaItemPropertyAssetURL, Value(NSURL::fileURLWithPath("/m/v.mp4"))},
                                                      {KZMediaItemPropertyPlaybackDuration, Value(42.0)}});
    auto tracker = KZEventTracker::sharedTracker();
    // Trigger 1 is expected in the event as "Tile".
    tracker->beginVideoPlayWithTrigger(1, firstAvailableUIContextInfo(homeScreen), item);
    auto player = std::make_shared<EndingPlayer>(item);
    // Presented first, since close() ends the play through a dismissal.
    homeScreen->videos->presentViewController(player, false);
    player->close();
    auto client = tracker->analytics();
    checks.check(client != nullptr, "no analytics client");
    if (!client) checks.exit();
    // Exactly one event: the launch itself must have left nothing else in the queue. The peer must
    // still be without requests, as the clock has not moved.
    checks.check(runMainRunLoopUntil([&] { return client->queuedEventCount() == 1; }), "the play is not queued");
    checks.check(peer.requests().empty(), "sent before the flush");

    clock->advance(60);
    checks.check(peer.waitForRequests(1), "nothing reached the analytics peer at the flush");
    const auto requests = peer.requests();
    // A failed check does not stop the function, so the list may be empty here and requests[0]
    // must be guarded.
    if (!requests.empty()) {
        Value batch = NSJSONSerialization::JSONObjectWithString(requests[0].body);
        const Value& event = batch["events"][0];
        checks.check(batch["token"] == Value("end-to-end-token"), "token: " + batch["token"].stringValue());
        checks.check(event["event"] == Value("Video_Play"), "event: " + event["event"].stringValue());
        const Value& properties = event["properties"];
        checks.check(properties["Origination"] == Value("Videos"), "origin: " + properties["Origination"].stringValue());
        checks.check(properties["Source"] == Value("Local_Download"), "source: " + properties["Source"].stringValue());
        checks.check(properties["Trigger"] == Value("Tile"), "trigger: " + properties["Trigger"].stringValue());
        checks.check(properties["Status"] == Value("Play_Success"), "status: " + properties["Status"].stringValue());
        checks.check(properties["Format"] == Value("mp4-unknown-unknown"), "format: " + properties["Format"].stringValue());
        // The test does not set the identifier, so its length is compared and not its value.
        checks.check(properties["device_ID"].stringValue().size() == 32, "no device id");
    }
    // The peer holding the request does not mean the client has handled the answer, so the loop
    // turns until the event leaves the queue.
    checks.check(runMainRunLoopUntil([&] { return client->queuedEventCount() == 0; }), "the sent event is still queued");

    // 150 MiB free on the stand-in file system: 50 MiB for the app, one transfer per device and direction.
    KZDeviceStorageManager::Environment storage;
    // With 150 MiB free and 50 MiB expected for the app, 100 MiB are held back. The 10 MiB asked
    // for below fit into the 50.
    storage.fileSystemFreeSpace = [] { return std::optional<std::uint64_t>(150 * MiB); };
    KZDeviceStorageManager::setEnvironment(storage);
    auto transfers = KZDeviceMediaTransferManager::sharedManager();
    // Both limits start at 5, so that the 1 found at the end must come from the storage check and
    // not from an earlier setting.
    transfers->setMaximumNumberOfActiveDownloadTransfersPerDevice(5);
    transfers->setMaximumNumberOfActiveUploadTransfersPerDevice(5);
    bool answered = false, room = false;
    KZDeviceStorageManager::tryToFreeSpace(10 * MiB, KZStorageCacheAll, [&](bool hasRoom) {
        room = hasRoom;
        answered = true;
    });
    // room means something only once answered is set. The && makes a missing answer fail the same
    // check.
    checks.check(runMainRunLoopUntil([&] { return answered; }) && room, "no room for 10 MiB");
    checks.check(KZDeviceStorageManager::spaceAvailableForStorage() == 50 * MiB, "space is not 50 MiB");
    checks.check(transfers->maximumNumberOfActiveDownloadTransfersPerDevice() == 1 &&
                     transfers->maximumNumberOfActiveUploadTransfersPerDevice() == 1,
                 "the transfers are not limited");
    checks.exit();
}

TEST(LaunchAnalyticsStorage, APlayOnTheMainLayoutReachesTheAnalyticsPeerAndStorageLimitsTransfers) {
    // The threadsafe style starts the test binary anew for the child and runs this body again up
    // to EXPECT_EXIT, so the main thread is marked there too.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    DispatchQueue::markMainThread();
    EXPECT_EXIT(launchPlayFlushAndCheckStorage(), testing::ExitedWithCode(0), "");
}

}  // namespace

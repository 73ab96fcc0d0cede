/*
 * Checks the transfer manager by its visible results: which transfers run, wait, pause or end, and
 * which alerts, notices and background tasks appear. The fixture sets up the local device, a cloud
 * and two desktops, and makes transfers that move no bytes, so a test decides itself when one
 * ends. The manager acts before a call such as queue() or finish() returns, which is why
 * expectations follow directly without any waiting. Application, settings, tracker and
 * notification center are shared objects outside the fixture, so several tests set the values they
 * depend on or compare with an earlier count.
 */
#include "app/Device/KZDeviceMediaTransferManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/ApplicationSupport/KZApplicationSettings.h"
#include "app/AssetLibrary/KZMediaLibrary.h"
#include "app/ApplicationSupport/KZBackgroundTaskManager.h"
#include "app/ApplicationSupport/KZReachability.h"
#include "app/Device/KZUploadTransfer.h"
#include "app/UI/ViewController/KZAlertView.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_run_loop.h"
#include "platform/uikit/ui_application.h"
#include "platform/uikit/ui_local_notification.h"
#include "platform/services/install_attribution_tracker.h"
#include "tests/support/stand_in_reachability.h"
#include "tests/support/transfers/transfer_test_world.h"

namespace {

// A transfer kind whose hooks only count: the scheduling tests need no bytes.
class CountingTransfer : public KZDeviceMediaTransfer {
public:
    CountingTransfer(int type, KZMediaItemPtr item, KZDevicePtr source, KZDevicePtr destination)
        : KZDeviceMediaTransfer(type, std::move(item), std::move(source), std::move(destination)) {}
    int starts = 0, pauses = 0, resumes = 0;
    std::uint64_t expected = 0, streamed = 0;
    std::uint64_t networkTrafficLengthExpectedToStream() const override { return expected; }
    std::uint64_t networkTrafficLengthStreamed() const override { return streamed; }
    // The hooks move nothing, so a started transfer does not complete on its own; this completes
    // it when the test wants.
    void finish() { done(); }

protected:
    void doStart() override { ++starts; }
    void doPause() override { ++pauses; }
    void doResumeFromPausedState() override { ++resumes; }
};

using CountingTransferPtr = std::shared_ptr<CountingTransfer>;

// The two desktops share one device type, which lets a test tell a limit per type from a limit per
// device. googletest builds a new fixture for each test, and members are destroyed in reverse
// order, so the device pointers go before the world that made them.
class TransferManagerTest : public testing::Test {
protected:
    TransferManagerTest() {
        phone = KZDeviceManager::deviceManager()->localDevice();
        cloud = world.device("sched-cloud", KZDeviceType_Cloud);
        desktop = world.device("sched-desktop", KZDeviceType_PC);
        desktop2 = world.device("sched-desktop-2", KZDeviceType_PC);
    }
    // Gives each transfer its own item and a creation date one second after the previous one: the
    // third made in a test carries item-3 and second 1003. The counter goes up in the first
    // statement and the date reads the same value, so the two match.
    CountingTransferPtr make(int type, const KZDevicePtr& source, const KZDevicePtr& destination) {
        ValueDictionary properties{{KZMediaItemPropertyPersistentID, Value("item-" + std::to_string(++count_))},
                                   {KZMediaItemPropertyDeviceID, Value(source->identifier())}};
        auto transfer = std::make_shared<CountingTransfer>(type, KZMediaItem::mediaItemWithProperties(properties), source, destination);
        // Creation order decides the manager's order of all transfers.
        transfer->setDateCreated(NSDate::dateWithTimeIntervalSince1970(1000 + count_));
        return transfer;
    }
    CountingTransferPtr upload(const KZDevicePtr& to) { return make(KZDeviceMediaTransferTypeUpload, phone, to); }
    CountingTransferPtr download(const KZDevicePtr& from) { return make(KZDeviceMediaTransferTypeDownload, from, phone); }
    std::vector<KZDeviceMediaTransferPtr> running() const { return world.manager->transferOrganizer()->runningTransfers(); }
    std::vector<KZDeviceMediaTransferPtr> waiting() const { return world.manager->transferOrganizer()->waitingTransfers(); }

    TransferTestWorld world{"transfer-manager"};
    KZDevicePtr phone;
    std::shared_ptr<TransferTestDevice> cloud, desktop, desktop2;
    int count_ = 0;
};

// With the limits the fixture starts with, one upload to the cloud runs and the others wait,
// starting in the order they were queued: a, then b, then c. The download takes nothing from the
// upload limit and runs beside them.
TEST_F(TransferManagerTest, UploadsToOneTypeRunOneAtATimeInQueueOrderWhileADownloadRunsBeside) {
    auto a = upload(cloud), b = upload(cloud), c = upload(cloud);
    for (auto& t : {a, b, c}) t->queue();
    EXPECT_EQ(a->state(), KZDeviceMediaTransferStateRunning);
    EXPECT_EQ(b->state(), KZDeviceMediaTransferStateWaiting);
    EXPECT_EQ(c->state(), KZDeviceMediaTransferStateWaiting);
    auto d = download(cloud);
    d->queue();
    EXPECT_EQ(d->state(), KZDeviceMediaTransferStateRunning) << "reads from the cloud: the download limit";
    EXPECT_TRUE(world.manager->transferRateTimerRunning());

    a->finish();
    EXPECT_EQ(b->state(), KZDeviceMediaTransferStateRunning);
    EXPECT_EQ(c->state(), KZDeviceMediaTransferStateWaiting);
    b->finish();
    EXPECT_EQ(c->state(), KZDeviceMediaTransferStateRunning);
    EXPECT_EQ(world.manager->transfersCount(), 2u) << "ended transfers leave the manager";
    c->finish();
    d->finish();
    EXPECT_TRUE(running().empty());
    EXPECT_FALSE(world.manager->transferRateTimerRunning());
}

// The device is kept awake exactly while some transfer runs, through pauses and resumes too.
TEST_F(TransferManagerTest, TheDeviceStaysAwakeWhileTransfersRun) {
    auto app = UIApplication::sharedApplication();
    // Set to false first, because the application object is shared and an earlier test may have
    // left it on.
    app->setIdleTimerDisabled(false);
    auto a = upload(cloud), b = download(cloud);
    a->queue();
    EXPECT_TRUE(app->idleTimerDisabled());
    b->queue();
    a->finish();
    EXPECT_TRUE(app->idleTimerDisabled()) << "the download still runs";
    world.manager->pause();
    world.manager->resume();
    EXPECT_TRUE(app->idleTimerDisabled());
    b->finish();
    EXPECT_FALSE(app->idleTimerDisabled());
}

// A waiting transfer that cannot start does not hold up the ones behind it: d reads from the
// desktop type, which is free, and starts although u1 and u2 were queued earlier and still wait
// for the cloud.
TEST_F(TransferManagerTest, AStartPassSkipsWaitingTransfersWhoseDeviceTypesAreBusy) {
    auto busy = upload(cloud);
    busy->queue();
    auto u1 = upload(cloud), u2 = upload(cloud), d = download(desktop);
    for (auto& t : {u1, u2, d}) t->queue();
    // The list is kept newest first, while starting goes from its other end: u1 gets the cloud
    // before u2.
    EXPECT_EQ(waiting(), (std::vector<KZDeviceMediaTransferPtr>{u2, u1})) << "newest first";
    EXPECT_EQ(d->state(), KZDeviceMediaTransferStateRunning);

    // A copy from a desktop server to the cloud counts on both sides.
    busy->finish();
    EXPECT_EQ(u1->state(), KZDeviceMediaTransferStateRunning);
    u1->finish();
    // desktop2 is not the device d reads from, but it has the same type, and the limit goes by
    // type. The copy therefore waits for d, and also for u2, which got the cloud when u1 ended.
    auto copy = make(KZDeviceMediaTransferTypeInMemory, desktop2, cloud);
    copy->queue();
    EXPECT_EQ(copy->state(), KZDeviceMediaTransferStateWaiting) << "the desktop type is read by d, the cloud written by u2";
    d->finish();
    EXPECT_EQ(copy->state(), KZDeviceMediaTransferStateWaiting) << "u2 still writes to the cloud";
    u2->finish();
    EXPECT_EQ(copy->state(), KZDeviceMediaTransferStateRunning);
}

// An upload limit of 10 is out of reach for these uploads, so the global limit alone decides: 2
// lets two of four run, 1 stops neither of them, 0 lets all four run.
TEST_F(TransferManagerTest, LimitsPausesAndQueueingTwice) {
    auto& manager = *world.manager;
    manager.setMaximumNumberOfActiveUploadTransfersPerDevice(10);
    manager.setMaximumNumberOfActiveTransfers(2);
    std::vector<CountingTransferPtr> uploads;
    for (int i = 0; i < 4; ++i) {
        uploads.push_back(upload(cloud));
        uploads.back()->queue();
    }
    EXPECT_EQ(running().size(), 2u);
    manager.setMaximumNumberOfActiveTransfers(1);
    EXPECT_EQ(running().size(), 2u) << "lowering stops nothing";
    // Raising the limit starts waiting transfers at once; no other call comes between this and the
    // next check.
    manager.setMaximumNumberOfActiveTransfers(0);
    EXPECT_EQ(running().size(), 4u) << "0: no global limit";

    // Queueing a running transfer again adds nothing.
    uploads[0]->queue();
    EXPECT_EQ(running().size(), 4u);
    EXPECT_TRUE(waiting().empty());
    EXPECT_EQ(uploads[0]->starts, 1);

    // pause() halts the running transfers and also the starting of new ones, and resume() undoes
    // both. Each of the four goes through doResumeFromPausedState once, and the fifth, queued in
    // between, gets its first start.
    manager.pause();
    for (auto& t : uploads) EXPECT_EQ(t->state(), KZDeviceMediaTransferStatePaused);
    for (auto& t : uploads) EXPECT_FALSE(t->simulateProgress());
    auto later = upload(cloud);
    later->queue();
    EXPECT_EQ(later->state(), KZDeviceMediaTransferStateWaiting) << "no start pass while paused";
    manager.resume();
    for (auto& t : uploads) EXPECT_EQ(t->resumes, 1);
    EXPECT_EQ(later->state(), KZDeviceMediaTransferStateRunning);
    EXPECT_TRUE(later->simulateProgress());
}

// A top priority transfer runs beyond the limit by pausing those that compete for the same device
// type. other writes to the cloud as top does and is paused; cloudDownload, which reads from the
// cloud and writes to the phone, keeps running.
TEST_F(TransferManagerTest, TopPriorityPausesItsCompetitorsAndRestoresThemWhenItEnds) {
    auto cloudDownload = download(cloud);
    auto other = upload(cloud);
    cloudDownload->queue();
    other->queue();
    auto top = upload(cloud);
    top->queue();
    ASSERT_EQ(top->state(), KZDeviceMediaTransferStateWaiting);
    // Never queued: it shows that a request made while top holds the priority does not take its
    // place.
    auto second = upload(cloud);
    world.manager->makeTransferTopPriority(top);
    world.manager->makeTransferTopPriority(second);
    EXPECT_EQ(world.manager->topPriorityTransfer(), top) << "a second request is ignored";
    EXPECT_EQ(other->state(), KZDeviceMediaTransferStatePaused) << "same destination type";
    EXPECT_EQ(cloudDownload->state(), KZDeviceMediaTransferStateRunning) << "the phone is left out of the rule";
    EXPECT_EQ(top->state(), KZDeviceMediaTransferStateRunning) << "past the upload limit";

    top->finish();
    EXPECT_FALSE(world.manager->topPriorityTransfer());
    // Ending top clears the priority and resumes what it had paused, with no further call from the
    // test.
    EXPECT_EQ(other->state(), KZDeviceMediaTransferStateRunning);

    // While a device of the transfer is not connected nothing changes.
    auto waitingTop = upload(desktop);
    auto blocker = upload(desktop);
    blocker->queue();
    waitingTop->queue();
    desktop->setState(KZDeviceState_Reachable);
    world.manager->makeTransferTopPriority(waitingTop);
    EXPECT_NE(waitingTop->state(), KZDeviceMediaTransferStateRunning);
}

TEST_F(TransferManagerTest, QueriesPlaceholdersAndDeletions) {
    auto& manager = *world.manager;
    EXPECT_EQ(manager.overallProgress(), 0.0);
    manager.setMaximumNumberOfActiveUploadTransfersPerDevice(2);
    auto first = upload(cloud), second = upload(cloud), third = upload(cloud), elsewhere = upload(desktop);
    // Queue order differs from creation order here. With two upload slots, third and first run and
    // second waits. The placeholders then come as first, third, second: by creation date among the
    // running ones, with the waiting one last.
    third->queue();
    first->queue();
    second->queue();
    elsewhere->queue();
    ASSERT_EQ(third->state(), KZDeviceMediaTransferStateRunning);
    ASSERT_EQ(first->state(), KZDeviceMediaTransferStateRunning);
    ASSERT_EQ(second->state(), KZDeviceMediaTransferStateWaiting);

    EXPECT_TRUE(manager.transferItemsToDevices({"nobody"}).empty());
    const double now = NSDate::date().timeIntervalSince1970();
    auto placeholders = manager.transferItemsToDevices({cloud->identifier()});
    ASSERT_EQ(placeholders.size(), 3u);
    const std::vector<KZDeviceMediaTransferPtr> order{first, third, second};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(placeholders[i]->persistentId(), order[i]->sourceMediaItem()->persistentId()) << "running first, oldest first";
        EXPECT_EQ(placeholders[i]->valueForProperty(KZMediaItemPropertyLocalFileLocation).integerValue(), 16);
        // The insertion dates lie about 100 seconds ahead and fall by a millisecond per place:
        // 99.999, 99.998, 99.997. The tolerance of 0.05 seconds allows for the time passed since
        // now was read. It is wider than that step, so the order of the first two is checked
        // separately after the loop.
        EXPECT_NEAR(placeholders[i]->libraryInsertionDate()->timeIntervalSince1970() - now, 99.999 - 0.001 * i, 0.05);
    }
    EXPECT_GT(placeholders[0]->libraryInsertionDate()->timeIntervalSince1970(), placeholders[1]->libraryInsertionDate()->timeIntervalSince1970());

    EXPECT_EQ(manager.allTransfersPurpose(), 0);
    first->setPurpose(KZDeviceMediaTransferPurposeUpload);
    elsewhere->setPurpose(KZDeviceMediaTransferPurposeSharing);
    // The purposes of all transfers are combined into one value: upload and sharing together make
    // 5, and the two transfers without a purpose add nothing.
    EXPECT_EQ(manager.allTransfersPurpose(), 5);
    EXPECT_TRUE(manager.isTransferOfMediaItem(first, KZMediaItem::mediaItemWithMediaItem(*first->sourceMediaItem())));
    // The same item and device match with 2 and not with 1, so the last argument takes part in the
    // answer too.
    EXPECT_TRUE(manager.transferExistsForSourceMediaItem(first->sourceMediaItem(), cloud, 2));
    EXPECT_FALSE(manager.transferExistsForSourceMediaItem(first->sourceMediaItem(), cloud, 1));

    // A library change that deletes nothing cancels nothing.
    NSNotificationCenter::defaultCenter().postNotificationName(
        KZMediaLibraryDidChangeNotification, Value(), {{KZMediaItemsDeletedInfoKey, Value(ValueDictionary{{KZMediaItemsKey, Value(ValueArray{})}})}});
    EXPECT_EQ(manager.transfersCount(), 4u);
}

// A transfer may run only while both its devices are connected, and, when the user asked to be asked
// before other networks, only on a network at least as good as the one it was made on.
TEST_F(TransferManagerTest, TheInactiveReasonNamesADeviceAwayOrAWorseNetwork) {
    // The monitors read this local through a reference, so assigning to it in the loop changes the
    // network they report.
    StandInNetwork network = StandInNetwork::WiFi;
    KZReachability::setSharedMonitors(standInNetworkReachability(Reachability::Kind::Internet, [&network] { return network; }),
                                      standInNetworkReachability(Reachability::Kind::LocalWiFi, [&network] { return network; }));
    auto settings = KZApplicationSettings::sharedInstance();
    const bool prompted = settings->promptForNonWifiTransfers();
    // Rows two and three differ only in the prompt setting: on cellular with WiFi preferred, the
    // transfer is held back only while the user wants to be asked. No network at all counts as
    // worse than WiFi, and a desktop that is merely reachable is not connected, even on WiFi.
    const struct {
        StandInNetwork now;
        int preferred;
        bool prompt;
        int desktopState;
        int reason;
    } cases[] = {
        {StandInNetwork::WiFi, ReachableViaWiFi, true, KZDeviceState_Connected, KZDeviceMediaTransferInactiveReasonNone},
        {StandInNetwork::Cellular, ReachableViaWiFi, true, KZDeviceState_Connected, KZDeviceMediaTransferInactiveReasonNotPreferredNetwork},
        {StandInNetwork::Cellular, ReachableViaWiFi, false, KZDeviceState_Connected, KZDeviceMediaTransferInactiveReasonNone},
        {StandInNetwork::Cellular, ReachableViaWWAN, true, KZDeviceState_Connected, KZDeviceMediaTransferInactiveReasonNone},
        {StandInNetwork::None, ReachableViaWiFi, true, KZDeviceState_Connected, KZDeviceMediaTransferInactiveReasonNotPreferredNetwork},
        {StandInNetwork::WiFi, ReachableViaWiFi, true, KZDeviceState_Reachable, KZDeviceMediaTransferInactiveReasonDeviceNotConnected},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.now)) + " " + std::to_string(c.preferred) + " " + std::to_string(c.prompt) +
                     " " + std::to_string(c.desktopState));
        network = c.now;
        settings->setPromptForNonWifiTransfers(c.prompt);
        desktop->setState(c.desktopState);
        auto transfer = download(desktop);
        transfer->setPreferedNetwork(c.preferred);
        EXPECT_EQ(world.manager->transferOrganizerShouldInactivateTransfer(*world.manager->transferOrganizer(), transfer), c.reason);
    }
    // The settings and the monitors outlive this test. The monitors also refer to a local
    // variable, so they have to be replaced before the function returns.
    settings->setPromptForNonWifiTransfers(prompted);
    desktop->setState(KZDeviceState_Connected);
    KZReachability::setSharedMonitors(nullptr, nullptr);
}

// An item of the library whose validity the test decides, as a deleted library item answers.
class DeletableItem : public KZMediaItem {
public:
    using KZMediaItem::KZMediaItem;
    bool valid = true;
    bool isValid() const override { return valid; }
};

TEST_F(TransferManagerTest, ADeletionInTheLibraryCancelsTheTransfersOfItemsNoLongerThere) {
    auto kept = upload(cloud), gone = upload(desktop);
    // Built from the properties of the original items, so the persistent ids stay the same and the
    // notification names the item of a transfer that is running.
    auto keptItem = std::make_shared<DeletableItem>(kept->sourceMediaItem()->properties());
    auto goneItem = std::make_shared<DeletableItem>(gone->sourceMediaItem()->properties());
    kept->setResolvedSourceMediaItem(keptItem);
    gone->setResolvedSourceMediaItem(goneItem);
    kept->queue();
    gone->queue();
    ASSERT_EQ(gone->state(), KZDeviceMediaTransferStateRunning);
    // The item turns invalid before the notification goes out, because observers run inside the
    // post and the result is checked right after it.
    goneItem->valid = false;
    NSNotificationCenter::defaultCenter().postNotificationName(
        KZMediaLibraryDidChangeNotification, Value(),
        {{KZMediaItemsDeletedInfoKey, Value(ValueDictionary{{KZMediaItemsKey, Value(ValueArray{Value(goneItem->persistentId())})}})}});
    EXPECT_EQ(gone->state(), KZDeviceMediaTransferStateCancelled);
    EXPECT_EQ(kept->state(), KZDeviceMediaTransferStateRunning);
    EXPECT_EQ(world.manager->transfersCount(), 1u);
}

TEST_F(TransferManagerTest, TheFirstFinishedUploadIsMeasuredOnceAndStatusCodesFollowTheState) {
    auto tracker = InstallAttributionTracker::sharedTracker();
    auto firsts = [&] {
        const auto actions = tracker->measuredActions();
        return std::count(actions.begin(), actions.end(), "first_upload");
    };
    // Cleared first, or an upload reported earlier would keep the first one here from being
    // measured.
    KZApplicationSettings::sharedInstance()->setFirstUploadMATReported(false);
    const auto before = firsts();
    // this-> is needed: the new variable's name is already in scope in its own initializer and
    // hides the member function.
    auto download = this->download(cloud);
    download->queue();
    download->finish();
    EXPECT_EQ(firsts(), before) << "downloads are no uploads";
    // Two uploads finish, yet the count goes up by one, as the flag is set after the first. A
    // finished transfer answers 200, while the running one further down answers 0.
    for (int i = 0; i < 2; ++i) {
        auto transfer = upload(cloud);
        transfer->queue();
        transfer->finish();
        EXPECT_EQ(KZDeviceMediaTransferManager::eventTrackerNetworkStatusCodeFromTransfer(*transfer), 200);
    }
    EXPECT_EQ(firsts(), before + 1);
    EXPECT_TRUE(KZApplicationSettings::sharedInstance()->firstUploadMATReported());
    auto failed = upload(cloud);
    failed->setState(KZDeviceMediaTransferStateRunning);
    EXPECT_EQ(KZDeviceMediaTransferManager::eventTrackerNetworkStatusCodeFromTransfer(*failed), 0);
}

std::string localized(const std::string& key) {
    return NSBundle::mainBundle().localizedStringForKey(key);
}

// Background time is taken only if something runs on entering the background, and it lasts until
// it expires or the last transfer ends. The test goes through all of these cases.
TEST_F(TransferManagerTest, BackgroundTimeKeepsTransfersGoingAndItsEndPausesThemWithANotice) {
    KZApplicationSettings::sharedInstance()->setNotifyWhenTransferInterrupted(true);
    auto application = UIApplication::sharedApplication();
    const std::size_t noticesBefore = application->presentedLocalNotifications().size();
    auto& center = NSNotificationCenter::defaultCenter();
    center.postNotificationName(UIApplicationDidEnterBackgroundNotification);
    EXPECT_EQ(world.manager->backgroundTaskID(), KZBackgroundTaskInvalid) << "nothing runs: no background time";

    auto a = upload(cloud), b = upload(desktop);
    a->queue();
    b->queue();
    center.postNotificationName(UIApplicationDidEnterBackgroundNotification);
    ASSERT_NE(world.manager->backgroundTaskID(), KZBackgroundTaskInvalid);
    EXPECT_EQ(a->state(), KZDeviceMediaTransferStateRunning);

    application->expireBackgroundTasks();
    EXPECT_EQ(a->state(), KZDeviceMediaTransferStatePaused);
    EXPECT_EQ(b->state(), KZDeviceMediaTransferStatePaused);
    const auto notices = application->presentedLocalNotifications();
    // One notice covers both paused transfers. The assertion also guards back(), which needs a
    // list that is not empty.
    ASSERT_EQ(notices.size(), noticesBefore + 1);
    EXPECT_EQ(notices.back()->alertBody(), "Transfers suspended due to app inactivity.") << "transfers of no particular purpose";
    EXPECT_EQ(world.manager->backgroundTaskID(), KZBackgroundTaskInvalid);

    // Back in the foreground with a new task running: ending the last transfer ends the task.
    world.manager->resumeAllTransfers();
    center.postNotificationName(UIApplicationDidEnterBackgroundNotification);
    ASSERT_NE(world.manager->backgroundTaskID(), KZBackgroundTaskInvalid);
    a->finish();
    EXPECT_NE(world.manager->backgroundTaskID(), KZBackgroundTaskInvalid) << "one still runs";
    b->finish();
    EXPECT_EQ(world.manager->backgroundTaskID(), KZBackgroundTaskInvalid);
    EXPECT_EQ(application->backgroundTaskCount(), 0u);
}

// The three use different slots, so none waits for another. The first failure shows its alert at
// once and is no longer counted, while the other two are counted until their turn. Each answer
// brings up the next alert, in the order of the failures.
TEST_F(TransferManagerTest, FailuresAreShownOneAlertAtATimeWithTheirOwnWords) {
    auto noSpace = upload(cloud), plain = upload(desktop), gone = download(cloud);
    for (auto& t : {noSpace, plain, gone}) t->queue();
    noSpace->transferFailedWithErrorComponentReason(NSError::errorWithDomain("test", 507), KZDeviceMediaTransferComponentUpload,
                                                    KZDeviceMediaTransferFailReasonNoSpace);
    plain->transferFailedWithErrorComponentReason(NSError::errorWithDomain("test", 500), KZDeviceMediaTransferComponentUpload,
                                                  KZDeviceMediaTransferFailReasonComponentFailure);
    // The fail reason is the same as for plain; what differs is error 404 on a download from the
    // cloud, and that gets a title of its own.
    gone->transferFailedWithErrorComponentReason(NSError::errorWithDomain("test", 404), KZDeviceMediaTransferComponentDownload,
                                                 KZDeviceMediaTransferFailReasonComponentFailure);
    EXPECT_EQ(world.manager->failedTransfersCount(), 2u) << "the others wait for the first alert";

    auto alert = world.manager->alertView();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), localized("MI_UPLOAD_FAILED_TITLE"));
    EXPECT_TRUE(alert->objects().empty()) << "no retry when there is no space";
    world.manager->alertViewDidSelectItem(*alert, alert->cancelObject());

    alert = world.manager->alertView();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), localized("MI_TRANSFER_FAILED_TITLE"));
    ASSERT_EQ(alert->objects().size(), 1u);
    EXPECT_EQ(alert->objects()[0]["action"].stringValue(), "retry");
    EXPECT_EQ(alert->cancelObject()["action"].stringValue(), "cancel");
    world.manager->alertViewDidSelectItem(*alert, alert->cancelObject());

    alert = world.manager->alertView();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), localized("MI_TRANSFER_CLOUD_FAIL_TITLE")) << "a cloud item that is gone";
    world.manager->alertViewDidSelectItem(*alert, alert->cancelObject());
    EXPECT_FALSE(world.manager->alertView());
    EXPECT_EQ(world.manager->failedTransfersCount(), 0u);
}

// A retry makes a new transfer instead of reviving the failed one: a single transfer is left, a
// different object with the same item, destination and purpose.
TEST_F(TransferManagerTest, RetryFromTheAlertQueuesTheItemAgainToTheSameDevice) {
    auto item = world.phoneVideo("retry-video", 2000);
    auto first = cloud->queueTransferForMediaItem(item, {}, KZDeviceMediaTransferPurposeUpload);
    ASSERT_TRUE(first);
    first->transferFailedWithErrorComponentReason(NSError::errorWithDomain("test", 500), KZDeviceMediaTransferComponentUpload,
                                                  KZDeviceMediaTransferFailReasonComponentFailure);
    auto alert = world.manager->alertView();
    ASSERT_TRUE(alert);
    ASSERT_EQ(alert->objects().size(), 1u);
    world.manager->alertViewDidSelectItem(*alert, alert->objects()[0]);
    const auto all = world.manager->allTransfers();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_NE(all[0], first);
    EXPECT_EQ(all[0]->sourceMediaItem(), item);
    EXPECT_EQ(all[0]->destinationDevice(), cloud);
    EXPECT_EQ(all[0]->purpose(), KZDeviceMediaTransferPurposeUpload);
}

}  // namespace

/*
 * Runs the transfer manager and its organizer through saves and simulated restarts, and checks
 * which transfers come back, in what order, and what the user is told. A typical test queues
 * uploads on a scripted cloud device, calls pauseAndSerializeAllTransfers, restarts the world and
 * then calls handleTransferDeserializeWithGUINotification. The results are read from the
 * organizer's lists and from the raw dictionary in the user defaults. Defaults, alerts, banners
 * and the location permission are shared beyond a single test, so the tests that depend on them
 * set them first and put several of them back afterwards.
 */
#include "app/Device/KZDeviceMediaTransferOrganizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/ApplicationSupport/KZApplicationSettings.h"
#include "app/Categories/NSURL+KZ.h"
#include "app/Device/KZDeviceMediaTransferManager.h"
#include "app/Device/KZUploadTransfer.h"
#include "app/Device/KZUser.h"
#include "app/UI/Notification/KZNotification.h"
#include "app/UI/Notification/KZNotificationManager.h"
#include "platform/foundation/ns_run_loop.h"
#include "platform/device/cl_location_manager.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/uikit/ui_alert_view.h"
#include "tests/support/registered_test_devices.h"
#include "tests/support/transfers/transfer_test_world.h"

namespace {

// Phone videos uploaded to a cloud-type device whose uploads the test finishes.
class TransferPersistenceTest : public testing::Test {
protected:
    TransferPersistenceTest() { cloud = world.device("persist-cloud", KZDeviceType_Cloud); }

    // The name doubles as the media item's persistent id, which nameOf reads back. That id
    // survives a restart, so restored transfers are compared by name and not by pointer.
    KZDeviceMediaTransferPtr queueUpload(const std::string& name, const ValueDictionary& properties = {}) {
        auto item = world.phoneVideo(name, 1000);
        return cloud->queueTransferForMediaItem(item, properties);
    }
    // Finishes the scripted upload of the running transfer.
    void finishRunning() {
        auto running = world.manager->transferOrganizer()->runningTransfers();
        ASSERT_EQ(running.size(), 1u);
        ASSERT_FALSE(cloud->scriptedUploads.empty());
        cloud->scriptedUploads.back()->finish("{}");
        ASSERT_TRUE(runMainRunLoopUntil([&] { return running[0]->state() == KZDeviceMediaTransferStateDone; }));
    }
    std::string nameOf(const KZDeviceMediaTransferPtr& transfer) const {
        return transfer->sourceMediaItem()->persistentId().stringValue();
    }
    std::vector<std::string> names(const std::vector<KZDeviceMediaTransferPtr>& transfers) const {
        std::vector<std::string> out;
        for (const auto& transfer : transfers) out.push_back(nameOf(transfer));
        return out;
    }
    // Reads the defaults anew on each call, so it shows the latest save. The value is empty when
    // nothing is stored.
    Value stored() const { return NSUserDefaults::standardUserDefaults()->dictionaryForKey(KZTransferManagerResumeDataKey); }

    // Declared before cloud, so the world exists when the constructor asks it for the device and
    // outlives this reference to it.
    TransferTestWorld world{"transfer-persistence"};
    std::shared_ptr<TransferTestDevice> cloud;
};

// The saved lists are running {A, B}, waiting {D, C} and inactive {E}. Laid end to end they read
// A, B, D, C, E, and the restore queues them from the back: E, C, D, B, A. With one upload allowed
// at a time E starts and the others wait, newest in front.
TEST_F(TransferPersistenceTest, SavedListsComeBackInactiveAndStartInTheWalkOrder) {
    auto& manager = *world.manager;
    // A limit of two lets A and B run together. Lowering it to one afterwards stops neither of
    // them, but C, D and E have to wait.
    manager.setMaximumNumberOfActiveUploadTransfersPerDevice(2);
    auto a = queueUpload("A");
    auto b = queueUpload("B");
    manager.setMaximumNumberOfActiveUploadTransfersPerDevice(1);
    auto c = queueUpload("C");
    auto d = queueUpload("D");
    auto e = queueUpload("E");
    auto organizer = manager.transferOrganizer();
    // E is held back as a device went away and came back while it waited.
    organizer->removeTransfer(e);
    e->pause();
    ASSERT_EQ(names(organizer->runningTransfers()), (std::vector<std::string>{"A", "B"}));
    ASSERT_EQ(names(organizer->waitingTransfers()), (std::vector<std::string>{"D", "C"}));
    // This save covers running and waiting transfers only, as E is in no list now. Its entry is
    // added to the stored record by hand below, which has to come after this save or be
    // overwritten by it.
    manager.pauseAndSerializeAllTransfers();
    // The inactive list is saved too.
    ValueDictionary dictionary = *stored().asDictionary();
    // Both dictionaries are copies, so the changed record must be put back into the outer one, and
    // that one into the defaults.
    ValueDictionary record = *dictionary[KZCloudUserGenericGUID].asDictionary();
    record["inactiveTransfers"] = Value(KZDeviceMediaTransferOrganizer::transfersResumeDataFromTransfers({e}));
    dictionary[KZCloudUserGenericGUID] = Value(record);
    NSUserDefaults::standardUserDefaults()->setObject(Value(dictionary), KZTransferManagerResumeDataKey);

    world.restart();
    world.manager->handleTransferDeserializeWithGUINotification();
    auto restored = world.manager->transferOrganizer();
    ASSERT_EQ(names(restored->runningTransfers()), (std::vector<std::string>{"E"}));
    EXPECT_EQ(names(restored->waitingTransfers()), (std::vector<std::string>{"A", "B", "D", "C"})) << "queued E, C, D, B, A";
    std::vector<std::string> started{"E"};
    // Four rounds for five transfers, as E is already running. Finishing one must start the next,
    // or at(0) throws; A is still running at the end.
    for (int i = 0; i < 4; ++i) {
        finishRunning();
        started.push_back(nameOf(restored->runningTransfers().at(0)));
    }
    EXPECT_EQ(started, (std::vector<std::string>{"E", "C", "D", "B", "A"}));
}

// An entry whose device is unknown cannot be rebuilt as a transfer. It has to outlive further
// saves, loads and restarts until the device turns up.
TEST_F(TransferPersistenceTest, EntriesOfUndiscoveredDevicesStayPendingAcrossSavesAndRestarts) {
    auto late = world.device("persist-late", KZDeviceType_Cloud);
    auto item = world.phoneVideo("late-video", 1000);
    auto transfer = late->queueTransferForMediaItem(item);
    world.manager->pauseAndSerializeAllTransfers();
    // The device goes only after the save, so the stored entry names a device that the next run
    // does not know.
    unregisterTestDevice(KZDeviceManager::deviceManager(), late->identifier());

    world.restart();
    world.manager->handleTransferDeserializeWithGUINotification();
    auto organizer = world.manager->transferOrganizer();
    EXPECT_EQ(organizer->pendingSerializedTransfersCount(), 1u);
    EXPECT_FALSE(organizer->hasInactiveTransfers());
    // An unrelated transfer is queued and saved: the pending entry is kept.
    auto other = queueUpload("other");
    ASSERT_TRUE(other);
    // Queuing the other upload has already saved the lists. The one entry under inactiveTransfers
    // is the pending one, read here without building a transfer from it.
    EXPECT_EQ(KZDeviceMediaTransferOrganizer::serializedTransfersInfoFromSerializedTransfers(
                  *stored()[KZCloudUserGenericGUID]["inactiveTransfers"].asArray())
                  .size(),
              1u);
    // The store still holds the entry that is pending in memory. Loading replaces the pending
    // list; appending to it would give 2.
    world.manager->handleTransferDeserializeWithGUINotification();
    EXPECT_EQ(organizer->pendingSerializedTransfersCount(), 1u) << "a second load does not double it";

    // After another restart the device appears: the transfer comes back and is queued.
    world.manager->pauseAndSerializeAllTransfers();
    world.restart();
    // Registered before the load, so the device is known by the time the saved entry is looked at.
    world.registerDevice(late);
    world.manager->handleTransferDeserializeWithGUINotification();
    bool found = false;
    // The other upload is restored as well, so the list is searched by name instead of being
    // compared as a whole.
    for (const auto& t : world.manager->allTransfers()) found = found || nameOf(t) == "late-video";
    EXPECT_TRUE(found);
}

// The property does not keep the transfer out of the store. It is saved, rebuilt after the restart
// and then cancelled, so observers see it end instead of vanish.
TEST_F(TransferPersistenceTest, ATransferThatMustNotPersistIsCancelledOnceAfterARestart) {
    auto transfer = queueUpload("fleeting", {{KZDeviceMediaTransferAdditionalPropertyDisablePersisting, Value(true)}});
    EXPECT_TRUE(transfer->shouldBeResumedOnDeserialize()) << "the same run";
    world.manager->pauseAndSerializeAllTransfers();
    world.restart();
    // Created after the restart and before the load, so it records the rebuilt transfer and
    // nothing from the first run.
    TransferStateLog states;
    world.manager->handleTransferDeserializeWithGUINotification();
    ASSERT_EQ(states.entries.size(), 2u) << "made, then cancelled";
    EXPECT_EQ(states.entries[1].state, KZDeviceMediaTransferStateCancelled);
    EXPECT_FALSE(states.entries[1].transfer->shouldBeResumedOnDeserialize());
    EXPECT_TRUE(world.manager->allTransfers().empty());
}

TEST_F(TransferPersistenceTest, AccountsKeepTheirOwnRecordsAndOldOnesArePurged) {
    queueUpload("generic");
    world.manager->pauseAndSerializeAllTransfers();
    ASSERT_TRUE(stored()[KZCloudUserGenericGUID].isDictionary()) << "no cloud user: the generic GUID";
    // Both folders are made by hand to give the purge a choice: this one belongs to the
    // organizer's GUID, while no record is named "stray".
    const NSURL own = world.manager->userCachesDirectoryURL();
    std::filesystem::create_directories(own.path());
    std::filesystem::create_directories(sandboxLibraryUserCachesDirectoryURL().path() + "/stray");

    ValueDictionary dictionary = *stored().asDictionary();
    // Builds a record last saved the given number of seconds ago, with no transfers in it, so that
    // only its age matters to the purge.
    auto record = [](double age) {
        return Value(ValueDictionary{{"runningTransfers", Value(ValueArray{})},
                                     {"serializeDate", Value(NSDate::dateWithTimeIntervalSinceNow(-age))}});
    };
    // 172800 seconds are 48 hours. One record is a minute past the limit and goes, the other a
    // minute short of it and stays; the minute also leaves room for the time the test itself
    // takes.
    dictionary["old-user"] = record(172800 + 60);
    dictionary["recent-user"] = record(172800 - 60);
    NSUserDefaults::standardUserDefaults()->setObject(Value(dictionary), KZTransferManagerResumeDataKey);
    world.manager->purgeOldTransferCache();
    EXPECT_FALSE(stored()["old-user"]) << "older than 48 hours";
    EXPECT_TRUE(stored()["recent-user"]);
    EXPECT_TRUE(stored()[KZCloudUserGenericGUID]) << "the organizer's own record stays";
    EXPECT_TRUE(std::filesystem::exists(own.path()));
    EXPECT_FALSE(std::filesystem::exists(sandboxLibraryUserCachesDirectoryURL().path() + "/stray"));

    // Everything ends: the record goes, the organizer's own folder stays.
    world.manager->cancel();
    // All lists are empty after the cancel, so this save removes the generic record instead of
    // storing an empty one.
    world.manager->transferOrganizer()->serializeTransfers();
    EXPECT_FALSE(stored()[KZCloudUserGenericGUID]);
    EXPECT_TRUE(std::filesystem::exists(own.path()));
}

// Folders are judged by whether a record exists for them. With no dictionary at all every folder
// would look abandoned, so the purge must stop before it deletes one, and must not store an empty
// dictionary either.
TEST_F(TransferPersistenceTest, APurgeWithoutStoredTransfersLeavesTheCacheFolders) {
    NSUserDefaults::standardUserDefaults()->removeObjectForKey(KZTransferManagerResumeDataKey);
    const std::string stray = sandboxLibraryUserCachesDirectoryURL().path() + "/stray";
    std::filesystem::create_directories(stray);
    world.manager->purgeOldTransferCache();
    EXPECT_TRUE(std::filesystem::exists(stray));
    EXPECT_FALSE(stored()) << "nothing is stored by a purge without a stored dictionary";
}

// A paused transfer can still stand in the running list. Giving it top priority must resume it
// where it is; adding it again would make the list first, first, second and save three entries
// instead of two.
TEST_F(TransferPersistenceTest, ATopPriorityTransferPausedWhileRunningKeepsOnePlace) {
    world.manager->setMaximumNumberOfActiveUploadTransfersPerDevice(2);
    auto first = queueUpload("first");
    auto second = queueUpload("second");
    auto organizer = world.manager->transferOrganizer();
    ASSERT_EQ(names(organizer->runningTransfers()), (std::vector<std::string>{"first", "second"}));
    first->pause();
    world.manager->makeTransferTopPriority(first);
    EXPECT_EQ(first->state(), KZDeviceMediaTransferStateRunning);
    EXPECT_EQ(names(organizer->runningTransfers()), (std::vector<std::string>{"first", "second"}));
    world.manager->pauseAndSerializeAllTransfers();
    EXPECT_EQ(stored()[KZCloudUserGenericGUID]["runningTransfers"].asArray()->size(), 2u);
}

// Each change of user saves the current lists under the old GUID and loads those of the new one.
// "before" belongs to user-1 and "meanwhile" to the generic GUID, and each returns only with its
// own lists.
TEST_F(TransferPersistenceTest, SignOutMakesTheGenericListsAtOnceAndSignInRestoresTheUsersOwn) {
    // The test's cloud-type device is the cloud device; its user names the lists.
    auto user = std::make_shared<KZUser>("user-1");
    // At each sign-in and sign-out the device's user is changed before the manager is told, so the
    // manager finds the new user when it picks the lists.
    cloud->setCurrentUser(user);
    world.manager->cloudDeviceUserSignedIn();
    auto before = queueUpload("before");
    ASSERT_EQ(before->state(), KZDeviceMediaTransferStateRunning);

    cloud->setCurrentUser(nullptr);
    world.manager->cloudDeviceUserSignedOut();
    EXPECT_EQ(before->state(), KZDeviceMediaTransferStatePaused);
    // No load is requested here: the sign-out itself must leave an organizer in place, or the next
    // upload would have no list to go into.
    ASSERT_TRUE(world.manager->transferOrganizer()) << "lists exist between sign-out and the next restore";
    EXPECT_TRUE(world.manager->allTransfers().empty());
    auto meanwhile = queueUpload("meanwhile");
    EXPECT_EQ(meanwhile->state(), KZDeviceMediaTransferStateRunning) << "it runs";

    cloud->setCurrentUser(user);
    world.manager->cloudDeviceUserSignedIn();
    // The user's upload is back and "meanwhile" is not among them. That one was paused and saved
    // with the generic lists, from where the last sign-out fetches it.
    EXPECT_EQ(names(world.manager->allTransfers()), (std::vector<std::string>{"before"})) << "the user's own lists";
    EXPECT_EQ(meanwhile->state(), KZDeviceMediaTransferStatePaused);

    // Signing out again brings back what the lists of no user hold.
    cloud->setCurrentUser(nullptr);
    world.manager->cloudDeviceUserSignedOut();
    EXPECT_EQ(names(world.manager->allTransfers()), (std::vector<std::string>{"meanwhile"}));
    EXPECT_TRUE(stored()["user-1"]);
}

// The first restore of saved transfers asks once whether transfers may go on in the background; each
// answer of that prompt and of the location question that follows closes it, and the next launch
// asks nothing.
TEST_F(TransferPersistenceTest, TheFirstResumePromptAndTheBackgroundQuestionEachCloseOnEitherButton) {
    auto defaults = NSUserDefaults::standardUserDefaults();
    auto settings = KZApplicationSettings::sharedInstance();
    auto alerts = [] { return UIAlertView::visibleAlerts(); };
    // Requires exactly one open alert, so a second one left open by mistake fails here. The copied
    // list keeps the alert alive while the tap closes it.
    auto press = [&](bool ok) {
        const auto shown = alerts();
        ASSERT_EQ(shown.size(), 1u);
        const long index = ok ? shown[0]->firstOtherButtonIndex() : shown[0]->cancelButtonIndex();
        shown[0]->tapButtonAtIndex(index);
    };
    for (const bool ok : {true, false}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        // Alerts earlier tests left open.
        for (const auto& open : alerts()) open->dismissWithClickedButtonIndex(open->cancelButtonIndex(), false);
        // The prompt is due only if this mark is absent, unlimited background time is off and the
        // interruption notice is on; these lines set up all three.
        defaults->removeObjectForKey("firstTimeTransferResumal");
        settings->setInfiniteBackgroundTaskEnabled(false);
        defaults->setBool(true, "notifyWhenTransferInterrupted");
        // The permission goes back to undecided in each round, because the first round grants it.
        // The stored answer then replies to the location question without a person.
        CLLocationManager::setAuthorizationStatus(kCLAuthorizationStatusNotDetermined);
        defaults->setInteger(kCLAuthorizationStatusAuthorized, CLAuthorizationAnswerKey);
        queueUpload(ok ? "kept-1" : "kept-2");
        world.manager->pauseAndSerializeAllTransfers();

        world.restart();
        world.manager->handleTransferDeserializeWithGUINotification();
        ASSERT_EQ(alerts().size(), 1u);
        EXPECT_EQ(alerts()[0]->title(), NSLocalizedString("BT_FIRST_RESUME_ALERT_TITLE"));
        EXPECT_NE(alerts()[0]->title(), "BT_FIRST_RESUME_ALERT_TITLE") << "the prompt has its text";
        EXPECT_EQ(alerts()[0]->message().find("was closed"), std::string::npos)
            << "a restore also follows a sign-in, with the program open: " << alerts()[0]->message();
        press(true);
        // The second question comes up from the run loop after the first prompt has closed, so it
        // has to be waited for.
        ASSERT_TRUE(runMainRunLoopUntil([&] { return alerts().size() == 1; }));
        EXPECT_EQ(alerts()[0]->title(), NSLocalizedString("BT_ABOUT_ALERT_TITLE"));
        press(ok);
        EXPECT_TRUE(alerts().empty());
        EXPECT_TRUE(runMainRunLoopUntil([&] { return settings->infiniteBackgroundTaskEnabled() == ok; }))
            << "OK asks for the location, which this machine grants; Cancel turns the setting off";

        // The earlier restore has recorded that the prompt was given, so a further restart and
        // restore must open no alert, whichever button was pressed.
        world.restart();
        world.manager->handleTransferDeserializeWithGUINotification();
        EXPECT_TRUE(alerts().empty()) << "asked once";
        world.manager->clearAllCache();
    }
    // Left in the defaults, the answer would go on granting the permission in later tests.
    defaults->removeObjectForKey(CLAuthorizationAnswerKey);
}

// The prompt needs the interruption notice on and unlimited background time off; once it is shown,
// that restore gives no resumed notice.
TEST_F(TransferPersistenceTest, TheFirstResumePromptOnlyWithTheNoticeOnAndUnlimitedBackgroundOff) {
    auto defaults = NSUserDefaults::standardUserDefaults();
    auto settings = KZApplicationSettings::sharedInstance();
    auto banners = KZNotificationManager::sharedNotificationManager();
    auto resumedBanners = [&] {
        // The comparison counts as 1 or 0 for the banner on screen, and the loop adds the queued
        // ones. Comparing totals before and after the restore keeps banners of earlier tests from
        // mattering.
        std::size_t count = banners->currentNotification() && banners->currentNotification()->message().find("resumed") != std::string::npos;
        for (const auto& n : banners->queuedNotifications()) count += n->message().find("resumed") != std::string::npos;
        return count;
    };
    // Kept to be put back at the end, as the cases below change the permission.
    const auto status = CLLocationManager::authorizationStatus();
    struct Case {
        bool notify, unlimited, prompt;
    };
    for (const Case c : {Case{true, false, true}, Case{false, false, false}, Case{true, true, false}}) {
        SCOPED_TRACE(testing::Message() << "notify " << c.notify << ", unlimited " << c.unlimited);
        for (const auto& open : UIAlertView::visibleAlerts()) open->dismissWithClickedButtonIndex(open->cancelButtonIndex(), false);
        banners->hideNotification();
        defaults->removeObjectForKey("firstTimeTransferResumal");
        defaults->setBool(c.notify, "notifyWhenTransferInterrupted");
        // Unlimited background time also needs the location permission.
        CLLocationManager::setAuthorizationStatus(c.unlimited ? kCLAuthorizationStatusAuthorized : status);
        // Comes after the permission, without which the setting would not read as on. The ASSERT
        // makes sure the case really starts in the state it names.
        settings->setInfiniteBackgroundTaskEnabled(c.unlimited);
        ASSERT_EQ(settings->infiniteBackgroundTaskEnabled(), c.unlimited);
        queueUpload("prompted");
        world.manager->pauseAndSerializeAllTransfers();

        world.restart();
        const std::size_t before = resumedBanners();
        world.manager->handleTransferDeserializeWithGUINotification();
        EXPECT_EQ(UIAlertView::visibleAlerts().size(), c.prompt ? 1u : 0u);
        // The mark is written only along with the prompt, so a restore that could not ask leaves a
        // later one free to do so.
        EXPECT_EQ(defaults->stringForKey("firstTimeTransferResumal"), c.prompt ? "not_first_time" : "");
        // Thirty steps of 0.1 make three simulated seconds, longer than the two that a resumed
        // notice may wait for devices. A late notice would therefore still be caught.
        for (int tick = 0; tick < 30; ++tick) {
            NSRunLoop::advanceClock(0.1);
            NSRunLoop::mainRunLoop().runOnce(NSRunLoop::Clock::now());
        }
        EXPECT_EQ(resumedBanners(), before) << "no resumed notice";
        world.manager->clearAllCache();
    }
    for (const auto& open : UIAlertView::visibleAlerts()) open->dismissWithClickedButtonIndex(open->cancelButtonIndex(), false);
    settings->setInfiniteBackgroundTaskEnabled(false);
    CLLocationManager::setAuthorizationStatus(status);
}

// The notice is held back while a device is not connected, but for two seconds at most. Its text
// then tells whether the connection is still missing.
TEST_F(TransferPersistenceTest, TheResumedNoticeWaitsUpToTwoSecondsForTheDevices) {
    NSUserDefaults::standardUserDefaults()->setObject(Value("not_first_time"), "firstTimeTransferResumal");
    auto banners = KZNotificationManager::sharedNotificationManager();
    // The banners on screen or waiting; earlier ones may leave meanwhile, so a new one is looked for.
    auto shown = [&] {
        std::vector<KZNotificationPtr> all(banners->queuedNotifications().begin(), banners->queuedNotifications().end());
        if (banners->currentNotification()) all.push_back(banners->currentNotification());
        return all;
    };
    // Looks for a banner by identity, not by text, since banners left from earlier may still be
    // shown or queued.
    auto newOne = [&](const std::vector<KZNotificationPtr>& before) -> KZNotificationPtr {
        for (const auto& n : shown())
            if (std::find(before.begin(), before.end(), n) == before.end()) return n;
        return nullptr;
    };
    struct Case {
        double connectAt;  // negative: never
        double noticeAt;
        bool allConnected;
    };
    // A device that never connects gives the notice at 2.0 seconds with the waiting text. One that
    // connects at 0.7 gives it at 1.0 without that text, so the connection is noticed at a later
    // check and not at the instant it happens.
    for (const Case c : {Case{-1, 2.0, false}, Case{0.7, 1.0, true}}) {
        SCOPED_TRACE(c.noticeAt);
        const std::vector<KZSerializedTransferInfo> infos{{KZDeviceMediaTransferPurposeSharing, KZLocalDeviceIdentifier, "notice-cloud"}};
        auto late = world.device("notice-cloud", KZDeviceType_Cloud);
        // Reachable is not yet connected, so the notice has a reason to wait.
        late->setState(KZDeviceState_Reachable);
        const auto before = shown();
        world.manager->evaluateResumingTransfers(4, infos);
        double at = 0;
        bool connected = false;
        // Time is moved by hand in steps of 0.1, so the waits cost no real time. The bound of 3
        // ends the loop if no banner comes, and the checks below then fail.
        while (!newOne(before) && at < 3) {
            if (c.connectAt >= 0 && !connected && at >= c.connectAt) {
                late->setState(KZDeviceState_Connected);
                connected = true;
            }
            NSRunLoop::advanceClock(0.1);
            at += 0.1;
            NSRunLoop::mainRunLoop().runOnce(NSRunLoop::Clock::now());
        }
        // The tolerance accepts one step either way: for 2.0 that is 1.9 to 2.1.
        EXPECT_NEAR(at, c.noticeAt, 0.15);
        const std::string expected = std::string("Sharing resumed. ") + (c.allConnected ? "" : "Waiting for connection.");
        auto last = newOne(before);
        ASSERT_TRUE(last);
        EXPECT_EQ(last->message(), expected);
        // The next round makes a device with the same identifier, which must start out registered
        // afresh and unconnected.
        unregisterTestDevice(KZDeviceManager::deviceManager(), "notice-cloud");
    }
}

}  // namespace

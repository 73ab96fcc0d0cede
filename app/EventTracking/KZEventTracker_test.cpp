/*
 * Drives the tracker with a stepped clock, a serial event queue and a client that records events,
 * then checks which events arrived and which actions are still pending. A begin call stores a
 * record in a pending list; the matching track or end call finds it, sends an event built from it,
 * and keeps or removes it. Settings live in the process-wide user defaults, so a test changes them
 * before the tracker reads them, and SetUp puts back the ones it relies on. The fixture's event
 * helpers wait for the queue first, which makes reading the client right after a call reliable.
 * The closing test needs no tracker and works on a bare action list.
 */
#include "app/EventTracking/KZEventTracker.h"

#include <gtest/gtest.h>

#include <thread>

#include "app/EventTracking/event_tracker_test_support.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/uikit/ui_application.h"

namespace {

TEST_F(TrackerTest, WithoutATokenThereIsNoClientNoFlushAndNothingStored) {
    // SetUp has already stored a token, so this has to replace it before makeTracker builds the
    // tracker.
    NSUserDefaults::standardUserDefaults()->setObject(Value(""), KZEventTrackerTokenKey);
    auto tracker = makeTracker();
    EXPECT_FALSE(tracker->analytics());
    // Without a client no flush pass is scheduled either, so the clock has nothing waiting.
    EXPECT_EQ(clock_->pendingCount(), 0u);
    auto cloud = registeredDevice("cloud-1", KZDeviceType_Cloud);
    tracker->beginUploadWithTrigger(12, std::nullopt, testItem("p1", KZLocalDeviceIdentifier), cloud);
    tracker->reportFacebookVideoSignIn();
    NSNotificationCenter::defaultCenter().postNotificationName(UIApplicationDidEnterBackgroundNotification);
    // SetUp removed this key, so a value found here could only come from the calls above or from
    // the tracker's reaction to the notification.
    EXPECT_FALSE(NSUserDefaults::standardUserDefaults()->objectForKey(KZEventTrackerPersistentDataKey));
}

TEST_F(TrackerTest, TheProductionEnvironmentTakesTheProductionTokenWhateverTheOtherToken) {
    // SetUp's "test-token" stays in place under the other key, which shows that the environment
    // decides which token is used.
    NSUserDefaults::standardUserDefaults()->setObject(Value("mirovo.tessolan.com"), "kz.cloud.environment");
    makeTracker();
    ASSERT_TRUE(client_);
    const Value build = NSBundle::mainBundle().objectForInfoDictionaryKey(KZEventTrackerProductionTokenKey);
    // The length check keeps the comparison below from passing on two empty strings.
    ASSERT_EQ(build.stringValue().size(), 32u);
    EXPECT_EQ(client_->token, build.stringValue());
    // The build's value is the default of a setting.
    NSUserDefaults::standardUserDefaults()->setObject(Value("production-token"), KZEventTrackerProductionTokenKey);
    tracker_.reset();
    makeTracker();
    // A client's token is fixed when it is constructed, so the changed setting shows up only in
    // the client made for the second tracker.
    EXPECT_EQ(client_->token, "production-token");
    EXPECT_FALSE(client_->flushOnBackground());
    EXPECT_FALSE(client_->showNetworkActivityIndicator());
    EXPECT_EQ(client_->flushInterval(), 0);
}

TEST_F(TrackerTest, SwitchingTheProjectHappensOnlyDuringTheFirstRun) {
    auto tracker = makeTracker();
    // This reference keeps the first client alive after client_ moves on. Its address therefore
    // cannot be reused, which makes the pointer comparisons below meaningful, and its delegate can
    // still be read at the end.
    auto first = client_;
    NSUserDefaults::standardUserDefaults()->setObject(Value("mirovo.tessolan.com"), "kz.cloud.environment");
    NSUserDefaults::standardUserDefaults()->setObject(Value("production-token"), KZEventTrackerProductionTokenKey);
    // With the first run marked as passed, the update must leave the client alone even though the
    // environment and token have both changed.
    NSUserDefaults::standardUserDefaults()->setBool(true, "firstRunSequencePassed");
    tracker->updateAnalyticsProjectFromAppSettings();
    EXPECT_EQ(tracker->analytics(), first);
    NSUserDefaults::standardUserDefaults()->setBool(false, "firstRunSequencePassed");
    tracker->updateAnalyticsProjectFromAppSettings();
    EXPECT_NE(tracker->analytics(), first);
    EXPECT_EQ(client_->token, "production-token");
    // The replaced client must let go of its delegate, since others may still hold the client
    // itself.
    EXPECT_FALSE(first->delegate());
}

TEST_F(TrackerTest, SuperPropertiesOverrideTheEventsOwn) {
    auto tracker = makeTracker();
    auto merged = tracker->propertiesWithSuperAndUserPropertiesFromProperties(
        ValueDictionary{{"app", Value("mine")}, {"Trigger", Value("Tile")}});
    EXPECT_EQ(merged.at("Trigger"), Value("Tile"));
    // "app" is also a super property, so the caller's "mine" loses, while "Trigger" has no such
    // counterpart and passes through.
    EXPECT_NE(merged.at("app"), Value("mine"));
    EXPECT_EQ(merged.at("device_ID").stringValue().size(), 32u);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(merged.at("platform").stringValue().rfind("iOS ", 0), 0u);
    for (const char* key : {"device_type", "device_class"}) EXPECT_TRUE(merged.at(key).isString()) << key;
    // With no event properties what remains is app, device_ID, platform, device_type and
    // device_class.
    EXPECT_EQ(tracker->propertiesWithSuperAndUserPropertiesFromProperties(std::nullopt).size(), 5u);
}

TEST_F(TrackerTest, FlushPassesRunOnlyWhenActiveOnlineAndNonEmptyThenEverySixtySeconds) {
    auto tracker = makeTracker();
    ASSERT_EQ(clock_->pendingCount(), 1u);
    EXPECT_EQ(clock_->nextDueTime() - clock_->now(), 60);
    // Time runs from the tracker's creation: passes fall at 60, 120, 180, 240 and 300 seconds. A
    // pass that skips its flush still schedules the next one.
    clock_->advance(60);
    EXPECT_EQ(client_->flushes, 0) << "nothing queued";
    EXPECT_EQ(clock_->pendingCount(), 1u) << "the next pass";

    tracker->reportFacebookVideoSignIn();
    // Called for its side effect: it drains the event queue, so the client holds the event before
    // the clock moves on.
    events();
    clock_->advance(30);
    EXPECT_EQ(client_->flushes, 0);
    // The event was reported at 60 seconds. Nothing happens at 90, and the pass at 120 flushes it;
    // reporting an event does not restart the interval.
    clock_->advance(30);
    EXPECT_EQ(client_->flushes, 1);

    UIApplication::sharedApplication()->setApplicationState(UIApplicationState::Background);
    clock_->advance(60);
    EXPECT_EQ(client_->flushes, 1) << "in the background";
    UIApplication::sharedApplication()->setApplicationState(UIApplicationState::Active);
    *online_ = false;
    clock_->advance(60);
    EXPECT_EQ(client_->flushes, 1) << "offline";
    *online_ = true;
    // Coming to the foreground while a pass is scheduled schedules no second one.
    NSNotificationCenter::defaultCenter().postNotificationName(UIApplicationWillEnterForegroundNotification);
    EXPECT_EQ(clock_->pendingCount(), 1u);
    clock_->advance(60);
    // Nothing is really sent, so the one event is still queued and the pass at 300 seconds has
    // something to flush. The passes at 180 and 240 were skipped, not saved up.
    EXPECT_EQ(client_->flushes, 2);
}

TEST_F(TrackerTest, TheClientKeepsAHundredEventsAndArchivesTheNewestThirty) {
    auto tracker = makeTracker();
    // The loop index goes into each event as its count, which later tells which events were
    // dropped.
    for (int i = 0; i < 101; ++i) tracker->trackNewCameraRollVideoWithDetectedCount(i, 0, 1);
    auto queued = events();
    ASSERT_EQ(queued.size(), 100u);
    // Events 0 to 100 make 101, one over the limit, so the oldest, 0, has gone and 1 is at the
    // front.
    EXPECT_EQ(queued.front().at("properties")["Camera_Video_Found"], Value("1"));
    EXPECT_EQ(queued.back().at("properties")["Camera_Video_Found"], Value("100"));
    client_->archive();
    tracker_.reset();
    // The archive is found by token, so a fresh client with the same token reads what the first
    // one wrote.
    auto reader = std::make_shared<AnalyticsClient>("test-token", 0);
    auto archived = reader->queuedEvents();
    ASSERT_EQ(archived.size(), 30u);
    // The newest thirty of 1 to 100 are 71 to 100.
    EXPECT_EQ(archived.front().at("properties")["Camera_Video_Found"], Value("71"));
}

TEST_F(TrackerTest, VideoPlaysAreReplacedEndedByGlobalIdAndReportTheStoredItem) {
    auto tracker = makeTracker();
    auto local = registeredDevice(KZLocalDeviceIdentifier, KZDeviceType_Local);
    auto first = testItem("v1", KZLocalDeviceIdentifier);
    auto second = testItem("v2", KZLocalDeviceIdentifier);
    tracker->beginVideoPlayWithTrigger(1, UIContextInfoWithPage(1), first);
    tracker->beginVideoPlayWithTrigger(3, UIContextInfoWithPage(2), second);
    // The first play's record is gone, so ending it matches nothing and must not close the second
    // play by mistake.
    tracker->endVideoPlayWithMediaItem(first, 1, 1);
    EXPECT_TRUE(events().empty()) << "the second play replaced the first";
    EXPECT_EQ(tracker->pendingVideoPlayActions().records().size(), 1u);

    // Another copy of the second item (a cloud copy, same global id) ends it.
    auto cloudCopy = testItem("c2", "cloud-1", {{KZMediaItemPropertyGlobalPersistentID, Value("g-v2")}});
    tracker->endVideoPlayWithMediaItem(cloudCopy, 4, 1);
    ASSERT_EQ(eventNames(), std::vector<std::string>{"Video_Play"});
    auto properties = lastProperties();
    EXPECT_EQ(properties["Trigger"], Value("Tile_Menu_Resume_Playing"));
    EXPECT_EQ(properties["Origination"], Value("Videos"));
    EXPECT_EQ(properties["Source"], Value("Local_Download")) << "the item stored at begin";
    EXPECT_TRUE(tracker->pendingVideoPlayActions().records().empty());
    // The record went with the first end, so a repeated end adds no event.
    tracker->endVideoPlayWithMediaItem(cloudCopy, 4, 1);
    EXPECT_EQ(events().size(), 1u);
}

TEST_F(TrackerTest, ACloudUploadPausedResumedAndDoneSendsThreeEventsAndEnds) {
    auto tracker = makeTracker();
    auto cloud = registeredDevice("cloud-1", KZDeviceType_Cloud);
    auto upload = testItem("u1", KZLocalDeviceIdentifier);
    tracker->beginUploadWithTrigger(12, UIContextInfoWithPage(2, 2), upload, cloud);
    // Statuses 4 and 5 must send an event and keep the record, because status 1 needs it to send
    // the third event. Status 1 then removes it, as the repeated call further down shows.
    for (int status : {4, 5, 1})
        tracker->trackUploadWithSourceMediaItem(upload, cloud, 10000, 5000, 1, 2, 1, 200, status);
    EXPECT_EQ(eventNames(), (std::vector<std::string>{"Cloud_Upload", "Cloud_Upload", "Cloud_Upload"}));
    EXPECT_EQ(lastProperties()["Status"], Value("Success"));
    EXPECT_TRUE(tracker->pendingUploadActions().records().empty());
    tracker->trackUploadWithSourceMediaItem(upload, cloud, 10000, 5000, 1, 2, 1, 200, 1);
    EXPECT_EQ(events().size(), 3u);
}

TEST_F(TrackerTest, UploadsToPhonesSendSendToAndOtherDestinationsAreNotTracked) {
    auto tracker = makeTracker();
    auto phone = registeredDevice("phone-1", KZDeviceType_Mobile);
    auto facebook = registeredDevice("facebook", KZDeviceType_Facebook);
    auto upload = testItem("u2", KZLocalDeviceIdentifier);
    tracker->beginUploadWithTrigger(8, std::nullopt, upload, phone);
    // Beginning the same item for the same destination again leaves one record, so one transfer is
    // not counted twice.
    tracker->beginUploadWithTrigger(8, std::nullopt, upload, phone);
    EXPECT_EQ(tracker->pendingUploadActions().records().size(), 1u) << "the same upload begun again";
    tracker->beginUploadWithTrigger(8, std::nullopt, upload, facebook);
    EXPECT_EQ(tracker->pendingUploadActions().records().size(), 1u);
    tracker->trackUploadWithSourceMediaItem(upload, phone, 1, 1, 1, 1, 1, 0, 3);
    EXPECT_EQ(eventNames(), std::vector<std::string>{"Send_To"});
    EXPECT_EQ(lastProperties()["Destination"], Value("Connected_Mobile"));
    EXPECT_EQ(tracker->pendingUploadActions().records().size(), 1u) << "a network error keeps it";
    // After a network error the record waits for a retry or, as here, for an explicit end.
    tracker->endUploadWithSourceMediaItem(upload, phone);
    EXPECT_TRUE(tracker->pendingUploadActions().records().empty());
}

TEST_F(TrackerTest, DownloadsEndOnAbortStayOnNetworkErrorsAndOnlyCloudSourcesEndSilently) {
    auto tracker = makeTracker();
    auto pc = registeredDevice("pc-1", KZDeviceType_PC);
    auto cloud = registeredDevice("cloud-1", KZDeviceType_Cloud);
    auto fromPC = testItem("d1", "pc-1");
    tracker->beginDownloadWithTrigger(7, std::nullopt, fromPC, pc);
    auto records = tracker->pendingDownloadActions().records();
    ASSERT_EQ(records.size(), 1u);
    // A download names its source device in the call; the destination is filled in as the local
    // device.
    EXPECT_EQ(records[0][KZEventTrackerDestinationDeviceIDKey], Value(KZLocalDeviceIdentifier));
    EXPECT_EQ(records[0][KZEventTrackerDestinationDeviceTypeKey], Value(1));
    tracker->trackDownloadWithSourceMediaItem(fromPC, pc, 4096, 1, 2, 3);
    EXPECT_EQ(tracker->pendingDownloadActions().records().size(), 1u);
    // This silent end applies to cloud sources. A download from a PC keeps its record until a
    // final status arrives, here 2, the user's abort.
    tracker->endDownloadWithSourceMediaItem(fromPC, pc);
    EXPECT_EQ(tracker->pendingDownloadActions().records().size(), 1u) << "not a cloud source";
    tracker->trackDownloadWithSourceMediaItem(fromPC, pc, 4096, 1, 2, 2);
    EXPECT_TRUE(tracker->pendingDownloadActions().records().empty());
    EXPECT_EQ(eventNames(), (std::vector<std::string>{"Download", "Download"}));
    EXPECT_EQ(lastProperties()["Status"], Value("User_Abort"));

    auto fromCloud = testItem("d2", "cloud-1");
    tracker->beginDownloadWithTrigger(7, std::nullopt, fromCloud, cloud);
    tracker->endDownloadWithSourceMediaItem(fromCloud, cloud);
    EXPECT_TRUE(tracker->pendingDownloadActions().records().empty());
    // The count is still the two PC events, so the cloud download ended without sending one.
    EXPECT_EQ(events().size(), 2u);
}

TEST_F(TrackerTest, AccountActionsStayUntilDismissedAndSignOutCarriesNoTypeOrStatus) {
    auto tracker = makeTracker();
    // Nothing has been begun, so there is no record to report and no event.
    tracker->endAccountAction(2, 1, 1, true);
    EXPECT_TRUE(events().empty());
    tracker->beginAccountActionWithTrigger(11, UIContextInfoWithPage(8));
    // The last argument tells whether the action is dismissed: false sends the event but keeps the
    // record, so a failed sign-in can be followed by another attempt.
    tracker->endAccountAction(2, 1, 3, false);
    EXPECT_EQ(tracker->pendingAccountActions().records().size(), 1u);
    auto properties = lastProperties();
    EXPECT_EQ(properties["Type"], Value("Email"));
    EXPECT_EQ(properties["Status"], Value("Input_Value"));
    EXPECT_EQ(properties["Origination"], Value("First_Run"));
    tracker->endAccountAction(3, 2, 1, true);
    properties = lastProperties();
    EXPECT_EQ(eventNames(), (std::vector<std::string>{"Sign_In", "Sign_Out"}));
    // Type 2 and status 1 were passed in, yet a sign-out leaves both out.
    EXPECT_FALSE(properties.count("Type"));
    EXPECT_FALSE(properties.count("Status"));
    EXPECT_EQ(properties["Trigger"], Value("First_Run"));
    EXPECT_TRUE(tracker->pendingAccountActions().records().empty());
    tracker->beginAccountActionWithUIContextInfo(std::nullopt);
    tracker->endAccountAction(9, 1, 1, true);
    EXPECT_EQ(events().size(), 2u) << "no event for an unknown action";
}

TEST_F(TrackerTest, AFilterEndsOnlyForItsOwnScreen) {
    auto tracker = makeTracker();
    auto options = std::make_shared<UIViewController>();
    tracker->beginFilterWithDisplayOptionsViewController(options, UIContextInfoWithPage(3));
    // The record belongs to the controller that began it, so another controller with a valid
    // selection ends nothing.
    tracker->endFilterWithDisplayOptionsViewController(std::make_shared<UIViewController>(), "Grid");
    EXPECT_TRUE(events().empty());
    tracker->endFilterWithDisplayOptionsViewController(options, "File Size");
    EXPECT_EQ(lastProperties()["Selection"], Value("Sort_By_File_Size"));
    EXPECT_EQ(lastProperties()["Origination"], Value("Collection"));
    tracker->beginFilterWithDisplayOptionsViewController(options, std::nullopt);
    // A missing context is stored as an empty dictionary, so the key is present in the record
    // either way.
    EXPECT_EQ(tracker->pendingFilterActions().records()[0][KZEventTrackerUIContextInfoKey], Value(ValueDictionary{}));
    tracker->cancelFilter();
    EXPECT_TRUE(tracker->pendingFilterActions().records().empty());
}

TEST(KZEventTrackerLists, ListsTakeOutTheFirstRecordThatPassesUnderTheirLock) {
    KZEventTracker::ActionList list;
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t)
        writers.emplace_back([&list, t] {
            // The numbers run from 0 to 399 without repeats, so a lost or doubled append would
            // show in the total.
            for (int i = 0; i < 100; ++i) KZEventTracker::addAction(list, {{"n", Value(t * 100 + i)}}, false);
        });
    for (auto& w : writers) w.join();
    EXPECT_EQ(list.records().size(), 400u);
    // Thread interleaving decides the order, so the record is found by value. Exactly one holds
    // 250 (t = 2, i = 50), which is why the same search fails the second time.
    auto found = KZEventTracker::removeFirstActionFromArray(list, [](const auto& r) { return r.at("n").integerValue() == 250; });
    ASSERT_TRUE(found);
    EXPECT_EQ(list.records().size(), 399u);
    EXPECT_FALSE(KZEventTracker::removeFirstActionFromArray(list, [](const auto& r) { return r.at("n").integerValue() == 250; }));
    // Passing true empties the list before adding, so the 399 remaining records give way to this
    // one.
    KZEventTracker::addAction(list, {{"n", Value(1)}}, true);
    EXPECT_EQ(list.records().size(), 1u);
}

}  // namespace

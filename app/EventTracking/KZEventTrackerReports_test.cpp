/*
 * Calls the event tracker's reports with hand-picked numbers and checks the text properties of the
 * event that results. The fixture makes a tracker and registers a local and a cloud device, whose
 * ids the test items name as their source. A test makes a report and then calls expectLast, which
 * looks at the newest event alone, so the check must come before the next report. Video plays take
 * a begin call and an end call, and a successful one also raises a significant-event count held in
 * user defaults. The remaining checks cover static helpers that turn network states, connection
 * errors and the signed-in user into values for reports or the rating prompt.
 */
#include <gtest/gtest.h>

#include "app/AssetLibrary/KZMediaEnumerations.h"
#include "app/EventTracking/event_tracker_test_support.h"
#include "app/MediaPlayer/KZAsset.h"
#include "app/MediaPlayer/KZAssetMetadataKeys.h"
#include "platform/foundation/ns_error.h"
#include "platform/services/rating_prompt_client.h"
#include "platform/services/service_settings.h"

namespace {

using Expected = std::map<std::string, std::string>;

// Each event's properties, as the service receives them.
class TrackerReportsTest : public TrackerTest {
protected:
    void SetUp() override {
        TrackerTest::SetUp();
        makeTracker();
        registeredDevice(KZLocalDeviceIdentifier, KZDeviceType_Local);
        cloud_ = registeredDevice("cloud-1", KZDeviceType_Cloud);
    }
    // The last event is the one named, with the expected properties (and only those, with the five super
    // properties, when `exact`).
    void expectLast(const std::string& name, const Expected& expected, bool exact = true) {
        // The assertion stops this helper, not the calling test, when no event was sent; without
        // it, back() would run on an empty list.
        auto all = events();
        ASSERT_FALSE(all.empty());
        EXPECT_EQ(all.back().at("event"), Value(name));
        const ValueDictionary properties = *all.back().at("properties").asDictionary();
        for (const auto& [key, value] : expected) {
            // A missing key is compared as an empty Value, so it fails with the event and key
            // named instead of throwing from at().
            EXPECT_EQ(properties.count(key) ? properties.at(key) : Value(), Value(value)) << name << " " << key;
        }
        if (exact) {
            // The size check is what catches an unexpected property: with 13 expected entries the
            // event must hold exactly 18.
            EXPECT_EQ(properties.size(), expected.size() + 5) << name;
        }
    }
    // Reads the count kept in user defaults under a key built from the configured store id. It may
    // not start at zero, so callers compare it with an earlier reading.
    static std::int64_t significantEvents() {
        Value state = NSUserDefaults::standardUserDefaults()->dictionaryForKey("ratingPrompt." + serviceSetting(KZEventTrackerAppStoreIDKey));
        return state["significantEvents"].integerValue();
    }

    // Kept for the rating test, which sets a user on it; the other tests reach the cloud device
    // through the id "cloud-1" in their items.
    KZDevicePtr cloud_;
};

TEST_F(TrackerReportsTest, VideoPlayFromTheShortEndAndWithAnAssetOnACastReceiver) {
    // The short end call passes no asset, times or counts, so the expected values come from this
    // item: duration 95.5 gives Content_Length "95.50", last position 12.0 gives Video_Play_Time
    // "12.00", and the .mov name gives the first part of Format. The codecs are not set and read
    // "unknown".
    auto played = testItem("v", KZLocalDeviceIdentifier,
                       {{KZMediaItemPropertyPlaybackDuration, Value(95.5)}, {KZMediaItemPropertyLastPlayedPosition, Value(12.0)},
                        {KZMediaItemPropertyAssetFileName, Value("clip.mov")},
                        {KZMediaItemPropertyAssetURL, Value(NSURL::fileURLWithPath("/m/clip"))}});
    const auto before = significantEvents();
    // The begin call carries the trigger and the page; the end call has neither. Trigger 0 and a
    // missing context are both reported as "Unknown".
    tracker_->beginVideoPlayWithTrigger(0, std::nullopt, played);
    tracker_->endVideoPlayWithMediaItem(played, 4, 1);
    expectLast("Video_Play", {{"Origination", "Unknown"}, {"Source", "Local_Download"}, {"Trigger", "Unknown"},
                              {"Format", "mov-unknown-unknown"}, {"Delivery", "Other"}, {"Content_Length", "95.50"},
                              {"Buffer_Time", "0.00"}, {"Rebuffer_Time", "0.00"}, {"Rebuffer_Count", "0"},
                              {"Video_Play_Time", "12.00"}, {"Video_Res", "0x0"}, {"Status", "User_Abort"}, {"Target", "Local"}});
    EXPECT_EQ(significantEvents(), before) << "only a successful play counts";

    // With an asset, Format and Video_Res come from its metadata and no longer from the item:
    // container 8 with codecs 1 and 1 gives "hls-h264-aac", where the item alone gave
    // "mov-unknown-unknown".
    auto asset = std::make_shared<KZAsset>(NSURL::URLWithString("http://127.0.0.1:9/v.m3u8"),
                                           ValueDictionary{{KZAssetMetadataKeyContainerFileType, Value(8)},
                                                           {KZAssetMetadataKeyVideoCodec, Value(1)},
                                                           {KZAssetMetadataKeyAudioCodec, Value(1)},
                                                           {KZAssetMetadataKeyVideoWidth, Value(1280)},
                                                           {KZAssetMetadataKeyVideoHeight, Value(720)}},
                                           std::nullopt);
    castReceiver_ = "receiver-7";
    tracker_->beginVideoPlayWithTrigger(19, UIContextInfoWithPage(7), played);
    tracker_->endVideoPlayWithMediaItem(played, asset, 60, 30.125, 1, 2, 1.5, 0.25, 3, 2);
    // 30.125 is exact in binary and lies halfway between two decimals, so rounding to even gives
    // "30.12", not "30.13". Source is left out of this list, which is why the property count is
    // not checked.
    expectLast("Video_Play", {{"Origination", "Video_Player"}, {"Trigger", "Unknown"}, {"Format", "hls-h264-aac"},
                              {"Delivery", "HLS"}, {"Content_Length", "60.00"}, {"Buffer_Time", "1.50"},
                              {"Rebuffer_Time", "0.25"}, {"Rebuffer_Count", "3"}, {"Video_Play_Time", "30.12"},
                              {"Video_Res", "1280x720"}, {"Status", "Play_Success"}, {"Target", "Chromecast"},
                              {"Target_Id", "receiver-7"}},
               false);
    EXPECT_EQ(significantEvents(), before + 1);

    castReceiver_ = "";
    tracker_->beginVideoPlayWithTrigger(1, std::nullopt, played);
    tracker_->endVideoPlayWithMediaItem(played, nullptr, 1, 1, 3, 1, 0, 0, 0, 2);
    EXPECT_FALSE(lastProperties().count("Target_Id")) << "an empty receiver id";
    tracker_->beginVideoPlayWithTrigger(1, std::nullopt, played);
    // The last argument picks Delivery and the fifth picks Target: 2 and 2 gave "HLS" and
    // "Chromecast" above, 3 and 3 give "PD" and "Apple_TV" here.
    tracker_->endVideoPlayWithMediaItem(played, nullptr, 1, 1, 3, 3, 0, 0, 0, 3);
    EXPECT_EQ(lastProperties()["Target"], Value("Apple_TV"));
    EXPECT_EQ(lastProperties()["Delivery"], Value("PD"));
}

TEST_F(TrackerReportsTest, UploadSizesAreKibibytesAndTheBearerIsNamed) {
    // Location 8 is what makes the source "Local_Camera". The item has no file name or codecs, so
    // all three parts of Format are unknown.
    auto upload = testItem("u", KZLocalDeviceIdentifier, {{KZMediaItemPropertyLocalFileLocation, Value(8)}});
    tracker_->reportUploadToCloudWithTrigger(12, UIContextInfoWithPage(10), upload, 10000, 5000, 3.333, 10, 1, 201, 2);
    // Size and Percent_Uploaded are both byte counts divided by 1024 with the fraction dropped:
    // 10000 gives "9" and 5000 gives "4". Times keep two decimals, so 3.333 becomes "3.33".
    expectLast("Cloud_Upload", {{"Origination", "Camera_Roll"}, {"Source", "Local_Camera"}, {"Trigger", "Upload"},
                                {"Format", "unknown-unknown-unknown"}, {"Size", "9"}, {"Percent_Uploaded", "4"},
                                {"Active_Upload_Time", "3.33"}, {"Total_Upload_Time", "10.00"}, {"Status_Code", "201"},
                                {"Status", "User_Abort"}, {"Bearer", "WiFi"}});
    tracker_->reportUploadToCloudWithTrigger(12, std::nullopt, upload, 0, 0, 0, 0, 0, -1, 9);
    // A bearer or status number without a name is sent as "Unknown", while the status code passes
    // through as it is, even when negative.
    expectLast("Cloud_Upload", {{"Bearer", "Unknown"}, {"Status", "Unknown"}, {"Status_Code", "-1"}}, false);
    tracker_->reportUploadToCloudWithTrigger(12, std::nullopt, upload, 0, 0, 0, 0, 5, 0, 1);
    EXPECT_EQ(lastProperties()["Bearer"], Value("LTE"));
}

TEST_F(TrackerReportsTest, TheBearerOfEachConnection) {
    const struct {
        // Statuses 0 and 1 ignore the radio and give 0 and 1. For status 2 the radio is shifted by
        // two, so 3 gives 5 and 20 gives 22; radios 0, 14 and 21 fall back to plain 2.
        int status, radio, bearer;
    } cases[] = {{1, 3, 1}, {2, 0, 2}, {2, 3, 5}, {2, 4, 6}, {2, 13, 15}, {2, 14, 2}, {2, 15, 17}, {2, 20, 22}, {2, 21, 2}, {0, 3, 0}};
    for (const auto& test : cases) EXPECT_EQ(KZEventTracker::bearerForNetworkStatus(test.status, test.radio), test.bearer);
    EXPECT_EQ(KZAnalyticsPropertyValueForKeyFromDictionary(KZEventTracker::bearerForNetworkStatus(2, 19), KZEventTracker::bearerTable()), "HRPD");
}

TEST_F(TrackerReportsTest, SendToNamesTheDestinationAndSendsNoSizes) {
    // The type is a set of bits, and the mobile bit wins over the PC bit when both are set. A type
    // with no destination name gives "Unknown".
    const std::pair<unsigned, const char*> destinations[] = {
        {KZDeviceType_Mobile | KZDeviceType_PC, "Connected_Mobile"}, {KZDeviceType_PC, "Connected_PC"},
        {KZDeviceType_Cloud, "Cloud"}, {KZDeviceType_Ruzizo, "Connected_SanDisk"}, {KZDeviceType_Facebook, "Unknown"}};
    for (const auto& [type, expected] : destinations) {
        auto device = std::make_shared<KZDevice>("d", type);
        // Page 4 needs the second context number to choose its text: 7 gives "Shared_By_Me" here,
        // and 6 gives "Shared_To_Me" in the unshare test. The 4096 passed in must not show up as a
        // property, which the exact count in expectLast verifies.
        tracker_->reportSendToDevice(device, 8, UIContextInfoWithPage(4, 7), testItem("s", "cloud-1"), 4096, 1, 2, 5);
        expectLast("Send_To", {{"Origination", "Shared_By_Me"}, {"Source", "Cloud"}, {"Destination", expected},
                               {"Trigger", "Action_Menu"}, {"Status", "Resumed"}});
    }
}

TEST_F(TrackerReportsTest, DownloadShareUnshareDeleteAndCollections) {
    auto cloudItem = testItem("c", "cloud-1",
                          {{KZMediaItemPropertyAssetFileSize, Value(1536000)}, {KZMediaItemPropertyPlaybackDuration, Value(95.5)},
                           {KZMediaItemPropertyAssetFileName, Value("a.mp4")}, {KZMediaItemPropertyVideoCodecs, Value(1)},
                           {KZMediaItemPropertyAssetURL, Value(NSURL::URLWithString("hub://cloud-1/video/c"))},
                           {KZMediaItemPropertyAudioCodecs, Value(2)}});
    // 1536000 bytes divided by 1024 is the expected Size of "1500".
    tracker_->reportDownloadWithTrigger(7, UIContextInfoWithPage(2, 3), cloudItem, 1536000, 4, 8, 1);
    expectLast("Download", {{"Origination", "Videos"}, {"Source", "Cloud"}, {"Trigger", "Tile_Menu"}, {"Format", "mp4-h264-mp3"},
                            {"Size", "1500"}, {"Active_Download_Time", "4.00"}, {"Total_Download_Time", "8.00"}, {"Status", "Success"}});
    // This call passes no size or duration, so Size and Content_Length are taken from the item's
    // own properties.
    tracker_->reportShareOfMediaItem(cloudItem, UIContextInfoWithPage(1), 6, 13, 2, 3, true);
    expectLast("Share", {{"Origination", "Recent"}, {"Source", "Cloud"}, {"Mode", "SMS"}, {"Trigger", "Share"},
                         {"Status", "Network_Error"}, {"Total_Recipients", "3"}, {"Captioned", "True"},
                         {"Content_Length", "95.50"}, {"Size", "1500"}});
    tracker_->reportUnshareOfMediaItem(cloudItem, 3, UIContextInfoWithPage(4, 6));
    expectLast("Unshare", {{"Origination", "Shared_To_Me"}, {"Source", "Cloud"}, {"Status", "User_Abort"}});
    // Delete takes a content source instead of an item, and having none is reported as "Unknown".
    tracker_->reportDeleteOfMediaItemWithContentSource(std::nullopt, UIContextInfoWithPage(5), 9, 1);
    expectLast("Delete", {{"Origination", "Web"}, {"Source", "Unknown"}, {"Trigger", "Long_Press"}, {"Status", "Success"}});
    tracker_->reportAddMediaItemToCollection(cloudItem, 17, 1, UIContextInfoWithPage(3));
    expectLast("Add_To_Collection", {{"Origination", "Collection"}, {"Trigger", "Add_To_Collection"}, {"Source", "Cloud"}, {"Status", "Success"}});
    tracker_->reportCreateCollectionWithStatus(2, 10, UIContextInfoWithPage(6));
    expectLast("Create_Collection", {{"Origination", "MediaPicker"}, {"Trigger", "Empty_Collection_Button"}, {"Status", "Network_Error"}});
    tracker_->trackNewCameraRollVideoWithDetectedCount(4, 2, 3);
    expectLast("Camera_Roll", {{"Camera_Video_Found", "4"}, {"Camera_Video_Selected", "2"}, {"Camera_Roll_Action", "Share"}});
    tracker_->reportFacebookVideoSignIn();
    // The empty list still checks something: the event may carry the five super properties and
    // nothing else.
    expectLast("Facebook_Video_Sign_In", {});
}

TEST_F(TrackerReportsTest, SignUpAndSignInAndTheViewSelections) {
    tracker_->reportSignUpWithUIContextInfo(UIContextInfoWithPage(9, 11), 2, 11, 4);
    expectLast("Sign_Up", {{"Origination", "Unknown"}, {"Type", "Facebook"}, {"Trigger", "First_Run"}, {"Status", "Server_Error"}});
    tracker_->reportSignInWithUIContextInfo(UIContextInfoWithPage(8), 3, 18, 2);
    expectLast("Sign_In", {{"Origination", "First_Run"}, {"Type", "Unknown"}, {"Trigger", "Hero"}, {"Status", "Network_Error"}});
    // Option names are matched with their case, so "File Size" is known and "file size" is not.
    const std::pair<const char*, const char*> selections[] = {
        {"List", "List_View"}, {"Grid", "Grid_View"}, {"Name", "Sort_By_Name"}, {"Date", "Sort_By_Date"},
        {"File Size", "Sort_By_File_Size"}, {"file size", "Unknown"}};
    for (const auto& [option, expected] : selections) {
        tracker_->reportFilterWithUIContextInfo(UIContextInfoWithPage(2, 1), option);
        expectLast("View", {{"Origination", "Videos"}, {"Selection", expected}});
    }
    // The error's domain separates the two results: a URL loading error gives 2 and an API client
    // error gives 4, the statuses sent above as "Network_Error" and "Server_Error".
    EXPECT_EQ(KZEventTracker::accountActionStatusFromConnectionError(NSError::errorWithDomain(NSURLErrorDomain, -1009)), 2);
    EXPECT_EQ(KZEventTracker::accountActionStatusFromConnectionError(NSError::errorWithDomain("KZMediaAPIClient", 500)), 4);
}

TEST_F(TrackerReportsTest, TheRatingFlowWithoutAScreenDoesNothing) {
    // The cast is unchecked, so it relies on the device registered with the cloud type really
    // being a KZCloudDevice.
    auto cloud = std::static_pointer_cast<KZCloudDevice>(cloud_);
    auto user = std::make_shared<KZUser>("guid-1");
    user->setEmail("ann@example.com");
    user->setFirstName("Ann");
    cloud->setCurrentUser(user);
    auto client = RatingPromptClient::sharedClient();
    // The client is shared, so the email is cleared first; otherwise a value left from earlier
    // would hide whether the calls below set it.
    client->setInitialUserEmail("");
    // Without a view controller the flow returns before it touches the client. With one, the next
    // call copies the current user's email and first name into it.
    KZEventTracker::showRatingFlowFromViewControllerIfConditionsAreMet(nullptr);
    EXPECT_EQ(client->initialUserEmail(), "");
    KZEventTracker::showRatingFlowFromViewControllerIfConditionsAreMet(std::make_shared<UIViewController>());
    EXPECT_EQ(client->initialUserEmail(), "ann@example.com");
    EXPECT_EQ(client->initialUserName(), "Ann");
    cloud->setCurrentUser(nullptr);
}

}  // namespace

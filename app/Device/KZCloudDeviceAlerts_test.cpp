#include <gtest/gtest.h>

#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/Device/KZCloudDevice.h"
#include "app/Device/KZFacebookDevice.h"
#include "platform/foundation/json.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_url_connection.h"
#include "platform/uikit/ui_alert_view.h"
#include "platform/uikit/ui_application.h"
#include "tests/support/cloud_device_test_fixture.h"
#include "tests/support/registered_test_devices.h"
#include "tests/support/stand_in_transfers.h"
#include "tests/support/ui_snapshot.h"

namespace cloud_device_test {
namespace {

NSErrorPtr serviceError(long code, const std::string& body = "{}") {
    return NSError::errorWithDomain("hub", code, {{NSLocalizedDescriptionKey, Value(body)}});
}

class CloudAlertsTest : public CloudDeviceTest {
protected:
    void TearDown() override {
        for (const auto& alert : UIAlertView::visibleAlerts()) alert->dismissWithClickedButtonIndex(0, false);
        CloudDeviceTest::TearDown();
    }
    struct Shown {
        std::string title, message;
        std::vector<std::string> buttons;
    };
    static std::optional<Shown> topAlert() {
        auto alerts = UIAlertView::visibleAlerts();
        if (alerts.empty()) return std::nullopt;
        Shown shown{alerts.back()->title(), alerts.back()->message(), {}};
        for (long i = 0; i < alerts.back()->numberOfButtons(); ++i) shown.buttons.push_back(alerts.back()->buttonTitleAtIndex(i));
        return shown;
    }
};

TEST_F(CloudAlertsTest, FailedSignInsAndAccountCreationsShowTheirTexts) {
    auto cloud = makeCloud();
    const ValueDictionary login{{KZDeviceConnectActionLogin, Value(true)}};
    const ValueDictionary create{{KZDeviceConnectActionRegister, Value(true)}};
    const std::string region = R"({"subcode":"not_allowed","field":"location"})";
    struct Case {
        const char* name;
        NSErrorPtr error;
        ValueDictionary options;
        const char* title;  // localisation keys; "" for none
        const char* message;
        std::vector<std::string> buttons;
    } cases[] = {
        {"401", serviceError(401), login, "CLOUD_SIGN_IN_FAILED_TITLE", "CLOUD_SIGN_IN_FAILED_UNAUTHORIZED_MESSAGE",
         {"CLOUD_SIGN_IN_FAILED_DISMISS_BUTTON_TITLE"}},
        {"404", serviceError(404), login, "CLOUD_SIGN_IN_FAILED_ACCOUNT_NOT_FOUND_TITLE",
         "CLOUD_SIGN_IN_FAILED_ACCOUNT_NOT_FOUND_MESSAGE", {"CLOUD_SIGN_IN_FAILED_DISMISS_BUTTON_TITLE"}},
        {"405 for the region", serviceError(405, region), login, "CLOUD_SIGN_IN_FAILED_UNSUPPORTED_REGION_TITLE",
         "CLOUD_SIGN_IN_FAILED_UNSUPPORTED_REGION_MESSAGE", {"CLOUD_SIGN_IN_FAILED_DISMISS_BUTTON_TITLE"}},
        {"500", serviceError(500), login, "CLOUD_SIGN_IN_FAILED_CLOUD_UNAVAILABLE_TITLE",
         "CLOUD_SIGN_IN_FAILED_CLOUD_UNAVAILABLE_MESSAGE", {"CLOUD_SIGN_IN_FAILED_DISMISS_BUTTON_TITLE"}},
        {"no connection", NSError::errorWithDomain(NSURLErrorDomain, -1009), login, "CLOUD_SIGN_IN_FAILED_TITLE",
         "MI_NO_CONNECTION_MESSAGE", {"CLOUD_SIGN_IN_FAILED_DISMISS_BUTTON_TITLE"}},
        {"connection refused", NSError::errorWithDomain(NSURLErrorDomain, -1004), login, "CLOUD_SIGN_IN_FAILED_CLOUD_UNAVAILABLE_TITLE",
         "CLOUD_SIGN_IN_FAILED_CLOUD_UNAVAILABLE_MESSAGE", {"CLOUD_SIGN_IN_FAILED_DISMISS_BUTTON_TITLE"}},
        {"timed out", NSError::errorWithDomain(NSURLErrorDomain, -1001), login, "CLOUD_SIGN_IN_FAILED_CLOUD_UNAVAILABLE_TITLE",
         "CLOUD_SIGN_IN_FAILED_CLOUD_UNAVAILABLE_MESSAGE", {"CLOUD_SIGN_IN_FAILED_DISMISS_BUTTON_TITLE"}},
        {"anything else", NSError::errorWithDomain("other", 7), login, "CLOUD_SIGN_IN_FAILED_TITLE",
         "CLOUD_SIGN_IN_FAILED_UNKNOWN_ERROR_MESSAGE", {"CLOUD_SIGN_IN_FAILED_DISMISS_BUTTON_TITLE"}},
        {"creation 409, address taken", serviceError(409, R"({"field":"user_id.ums"})"), create,
         "CLOUD_CREATE_ACCOUNT_FAILED_TITLE", "CLOUD_CREATE_ACCOUNT_FAILED_USER_ALREADY_EXISTS",
         {"CLOUD_CREATE_ACCOUNT_FAILED_DISMISS_BUTTON_TITLE"}},
        {"creation 409, external account", serviceError(409, R"({"field":"user_id.extauth"})"), create,
         "CLOUD_CREATE_ACCOUNT_FAILED_TITLE", "CLOUD_CREATE_ACCOUNT_FAILED_USER_ALREADY_EXISTS_MESSAGE",
         {"SH_CANCEL", "CLOUD_CREATE_ACCOUNT_FAILED_USER_ALREADY_EXISTS_ACTION_BUTTON_TITLE"}},
        {"creation 400", serviceError(400), create, "CLOUD_CREATE_ACCOUNT_FAILED_TITLE",
         "CLOUD_CREATE_ACCOUNT_FAILED_SUPPLIED_DATA_NOT_IN_SPECIFIED_RANGE", {"CLOUD_CREATE_ACCOUNT_FAILED_DISMISS_BUTTON_TITLE"}},
        {"creation in the region", serviceError(405, region), create, "CLOUD_CREATE_ACCOUNT_FAILED_UNSUPPORTED_REGION_TITLE",
         "CLOUD_CREATE_ACCOUNT_FAILED_UNSUPPORTED_REGION_MESSAGE", {"CLOUD_CREATE_ACCOUNT_FAILED_DISMISS_BUTTON_TITLE"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int calls = 0;
        bool flag = true;
        cloud->handleConnectionError(c.error, c.options, [&](bool answer) {
            ++calls;
            flag = answer;
        });
        auto shown = topAlert();
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->title, NSLocalizedString(c.title));
        EXPECT_EQ(shown->message, NSLocalizedString(c.message));
        std::vector<std::string> buttons;
        for (const auto& key : c.buttons) buttons.push_back(NSLocalizedString(key));
        EXPECT_EQ(shown->buttons, buttons);
        if (std::string(c.name) == "405 for the region") UISnapshotScreen(2, "unsupported-region");
        if (std::string(c.name) == "creation 409, external account") {
            UISnapshotScreen(2, "account-exists");
            UIAlertView::visibleAlerts().back()->tapButtonAtIndex(1);
            EXPECT_EQ(calls, 1);
            EXPECT_TRUE(flag) << "the action button answers YES";
        } else {
            UIAlertView::visibleAlerts().back()->tapButtonAtIndex(0);
            EXPECT_EQ(calls, 1);
            EXPECT_FALSE(flag);
        }
        EXPECT_TRUE(UIAlertView::visibleAlerts().empty());
    }
}

TEST_F(CloudAlertsTest, UpdatesFacebookConflictsAndWhatShowsNothing) {
    auto cloud = makeCloud();
    const ValueDictionary login{{KZDeviceConnectActionLogin, Value(true)}};
    std::vector<NSURL> opened;
    UIApplication::sharedApplication()->setExternalURLHandler([&opened](const NSURL& url) {
        opened.push_back(url);
        return true;
    });
    std::vector<bool> answers;
    auto record = [&answers](bool flag) { answers.push_back(flag); };

    // 403: an update is required; its button answers NO and opens the store.
    cloud->handleConnectionError(serviceError(403), login, record);
    auto update = topAlert();
    ASSERT_TRUE(update);
    EXPECT_EQ(update->title, NSLocalizedString("CLOUD_SIGN_IN_FAILED_UPDATE_REQUIRED_TITLE"));
    EXPECT_EQ(update->buttons, (std::vector<std::string>{NSLocalizedString("SH_CANCEL"),
                                                         NSLocalizedString("CLOUD_SIGN_IN_FAILED_UPDATE_REQUIRED_UPDATE_BUTTON_TITLE")}));
    UISnapshotScreen(2, "update-required");
    UIAlertView::visibleAlerts().back()->tapButtonAtIndex(1);
    EXPECT_EQ(answers, std::vector<bool>{false});
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened.front().absoluteString(),
              NSBundle::mainBundle().objectForInfoDictionaryKey("kz.appstore.url").stringValue());

    // A Facebook sign-in meeting an e-mail account names the address; dismissing answers YES.
    auto manager = KZDeviceManager::deviceManager();
    manager->rebuildDeviceCache();
    auto facebook = std::make_shared<KZFacebookDevice>("alerts.facebook");
    registerTestDevice(manager, facebook);
    auto fbUser = std::make_shared<KZUser>("fb-guid");
    fbUser->setEmail("ann@example.com");
    facebook->setCurrentUser(fbUser);
    cloud->handleConnectionError(serviceError(409, R"({"field":"user_id.uds"})"),
                                 {{KZDeviceConnectActionLoginViaFacebook, Value(true)}}, record);
    auto conflict = topAlert();
    unregisterTestDevice(manager, facebook->identifier());
    ASSERT_TRUE(conflict);
    EXPECT_NE(conflict->title.find("ann@example.com"), std::string::npos) << conflict->title;
    EXPECT_EQ(conflict->message, NSLocalizedString("CLOUD_SIGN_IN_FAILED_ACCOUNT_EXISTS_FB_MESSAGE"));
    UISnapshotScreen(2, "facebook-account-exists");
    UIAlertView::visibleAlerts().back()->tapButtonAtIndex(0);
    EXPECT_EQ(answers, (std::vector<bool>{false, true}));

    // Nothing is shown, and NO is answered at once: a validation error of code 0, options without action.
    cloud->handleConnectionError(NSError::errorWithDomain(KZCloudAccountValidationErrorDomain, 0), login, record);
    cloud->handleConnectionError(serviceError(401), {}, record);
    EXPECT_EQ(answers, (std::vector<bool>{false, true, false, false}));
    EXPECT_TRUE(UIAlertView::visibleAlerts().empty());

    // A validation error shows the validation table's texts for the action.
    cloud->handleConnectionError(KZCloudDevice::checkConnectionOptions(
                                     {{KZDeviceConnectActionLogin, Value(true)}, {KZDeviceConnectOptionUsername, Value("not-an-address")}}),
                                 login, record);
    auto invalid = topAlert();
    ASSERT_TRUE(invalid);
    EXPECT_EQ(invalid->title, NSLocalizedString("CLOUD_SIGN_IN_EMAIL_INCORRECT_FORMAT_TITLE"));
    EXPECT_EQ(invalid->message, NSLocalizedString("CLOUD_SIGN_IN_EMAIL_INCORRECT_FORMAT_MESSAGE"));
    UIAlertView::visibleAlerts().back()->tapButtonAtIndex(0);
    EXPECT_EQ(answers.back(), false);
    UIApplication::sharedApplication()->setExternalURLHandler(nullptr);
}

TEST_F(CloudAlertsTest, ShareNotificationsCarryOnlyWhatTheyHaveAndArriveLater) {
    auto cloud = makeCloud();
    PostedNotifications notes({KZCloudDeviceItemShareFinished, KZCloudDeviceItemShareURLRetrievalFailed});
    auto item = std::make_shared<HeldItem>(KZDeviceType_Cloud, 0, 1);
    cloud->sendShareNotification(KZCloudDeviceItemShareFinished, item, false, nullptr, std::nullopt);
    EXPECT_TRUE(notes.posted.empty()) << "always later, on the main queue";
    cloud->sendShareNotification(KZCloudDeviceItemShareURLRetrievalFailed, item, true, NSURL::URLWithString("https://mirovo.tv/s/1"),
                                 NSError::errorWithDomain("x", 1), 3, std::string("id-1"));
    ASSERT_TRUE(runMainRunLoopUntil([&] { return notes.posted.size() == 2; }));
    std::set<std::string> keys;
    for (const auto& [key, value] : notes.posted[0].userInfo) keys.insert(key);
    EXPECT_EQ(keys, (std::set<std::string>{KZCloudDeviceSharedItemKey, KZCloudDeviceSharedNetworkKey,
                                           KZCloudDeviceShareShouldNotifyUserKey}));
    EXPECT_EQ(notes.posted[0].object.asObject().get(), cloud.get());
    EXPECT_EQ(notes.posted[1].userInfo.size(), 6u);
    EXPECT_EQ(notes.posted[1].userInfo.at(KZCloudDeviceSharedNetworkKey), Value(3));
}

TEST_F(CloudAlertsTest, BlockingTheSenderOfAnItem) {
    StandInTransfers transfers;
    auto cloud = makeCloud();
    auto user = std::make_shared<KZUser>(kGUID);
    user->setEmail(kEmail);
    cloud->setCurrentUser(user);
    struct Answer {
        int calls = 0;
        NSErrorPtr error;
    };
    auto block = [&](const KZMediaItemPtr& item, bool remove) {
        Answer answer;
        cloud->blockMediaItemSenders(item, remove, [&answer](const NSErrorPtr& error) {
            ++answer.calls;
            answer.error = error;
        });
        EXPECT_TRUE(runMainRunLoopUntil([&answer] { return answer.calls > 0; }));
        return answer;
    };
    // Not shared to the user: done at once, nothing sent.
    Answer own;
    cloud->blockMediaItemSenders(std::make_shared<HeldItem>(KZDeviceType_Cloud, 0, 1), false, [&own](const NSErrorPtr& error) {
        ++own.calls;
        own.error = error;
    });
    EXPECT_EQ(own.calls, 1);
    EXPECT_EQ(requestsBesidesListings(), 0u);

    // A library item shared to the user by s-1.
    const std::string json = R"({"id":"b-1","media_type":"video","shared":"to_me","shares":[{"share_type":"to_me","add_date":1,)"
                             R"("viewed":0,"sender":[{"id":"s-1","email":"s@x.org"}]}]})";
    auto properties = cloud->mediaAPIClient()->createKZMediaItemPropertiesDictionaryFromJSONObject(
        NSJSONSerialization::JSONObjectWithString(json), true, cloud, nullptr, nullptr);
    auto shared = std::make_shared<HeldItem>(KZDeviceType_Cloud, properties);
    ASSERT_TRUE(cloud->canBlockSendersForMediaItem(shared));

    auto blocked = block(shared, false);
    EXPECT_FALSE(blocked.error);
    auto requests = service.peer().requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method + " " + requests[0].path, "POST /v1/media_info/share/block");
    EXPECT_EQ(requests[0].body, R"({"senders":["s-1"]})");

    // With the remove flag, a failing removal of the sender's items leaves the sender unblocked.
    bool reconciled = false;
    library->reconcileDeviceWithIdentifier("KZCloudDevice", {KZMediaItem::mediaItemWithProperties(properties)}, {},
                                           [&reconciled] { reconciled = true; });
    ASSERT_TRUE(runMainRunLoopUntil([&] { return reconciled; }));
    settleLibrary();
    service.peer().script("DELETE", "/v1/media_info/b-1/share/senders/s-1/me", LoopbackMediaAPIAnswer::json(500, "{}"));
    auto refused = block(shared, true);
    EXPECT_TRUE(refused.error);
    EXPECT_EQ(service.requestCount("POST", "/v1/media_info/share/block"), 1u) << "no block after a failed removal";

    LoopbackMediaAPIAnswer left;
    left.status = 204;
    service.peer().script("DELETE", "/v1/media_info/b-1/share/senders/s-1/me", left);
    const std::size_t before = requestsBesidesListings();
    auto removed = block(shared, true);
    EXPECT_FALSE(removed.error) << removed.error->localizedDescription();
    requests = service.peer().requests();
    ASSERT_GE(requests.size(), before + 2);
    EXPECT_EQ(requests[before].method + " " + requests[before].path, "DELETE /v1/media_info/b-1/share/senders/s-1/me");
    EXPECT_EQ(requests.back().method + " " + requests.back().path, "POST /v1/media_info/share/block") << "the items go first";
}

}  // namespace
}  // namespace cloud_device_test

#include <gtest/gtest.h>

#include "app/ApplicationSupport/KZApplicationSettings.h"
#include "app/ApplicationSupport/KZBackgroundTaskManager.h"
#include "app/ApplicationSupport/KZDeviceInfo.h"
#include "app/ApplicationSupport/KZUniqueIdentifier.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/Device/KZCloudDevice.h"
#include "app/Device/KZUserDevice.h"
#include "platform/foundation/json.h"
#include "tests/support/cloud_device_test_fixture.h"
#include "platform/uikit/ui_application.h"
#include "tests/support/stand_in_hub_server.h"

namespace cloud_device_test {
namespace {

Value policyAnswer(const std::string& conditions) {
    return NSJSONSerialization::JSONObjectWithString(R"({"policy":[{"name":"other","conditions":[{"max_duration":1}]},)"
                                                     R"({"name":"share_duration","conditions":)" +
                                                     conditions + "}]}");
}

std::shared_ptr<HeldItem> videoOf(const char* source, double seconds) {
    ValueDictionary properties{{KZMediaItemPropertyPlaybackDuration, Value(seconds)}};
    if (source) properties[KZMediaItemPropertyMediaSource] = Value(source);
    return std::make_shared<HeldItem>(KZDeviceType_Cloud, properties);
}

using CloudAccountTest = CloudDeviceTest;

TEST_F(CloudAccountTest, TheShareDurationPolicyAndItsLimits) {
    auto cloud = makeCloud();
    auto settings = KZApplicationSettings::sharedInstance();
    auto stored = [] { return NSUserDefaults::standardUserDefaults()->dictionaryForKey(KZCloudSharePolicyMaxDurationKey); };

    // Nothing set: 10 minutes in general, camera videos without a limit.
    settings->writeFloat(0, "maxSharableGeneralVideoDuration", false);
    settings->writeFloat(0, "maxSharableRecordedVideoDuration", false);
    float limit = -1;
    EXPECT_TRUE(KZCloudDevice::mediaItemSatisfiesPlaybackDurationSharingPolicy(videoOf("ios_camera", 7200), &limit));
    EXPECT_EQ(limit, -1) << "no number applied";
    EXPECT_TRUE(KZCloudDevice::mediaItemSatisfiesPlaybackDurationSharingPolicy(videoOf(nullptr, 599), &limit));
    EXPECT_EQ(limit, 10);
    EXPECT_FALSE(KZCloudDevice::mediaItemSatisfiesPlaybackDurationSharingPolicy(videoOf(nullptr, 600), nullptr));

    cloud->updateSharePolicy(policyAnswer(R"([{"source":"ios_camera","max_duration":600000}])"));
    EXPECT_EQ(stored()["ios_camera"].doubleValue(), 10.0);
    EXPECT_EQ(settings->readFloatForKey("maxSharableRecordedVideoDuration"), 10.0f);
    EXPECT_FALSE(KZCloudDevice::mediaItemSatisfiesPlaybackDurationSharingPolicy(videoOf("ios_camera", 600), &limit))
        << "exactly the limit is not below it";
    EXPECT_TRUE(KZCloudDevice::mediaItemSatisfiesPlaybackDurationSharingPolicy(videoOf("ios_camera", 599), &limit));
    EXPECT_EQ(limit, 10);

    cloud->updateSharePolicy(policyAnswer(R"([{"source":"ios_camera"},{"source":"web"},{"max_duration":300000},{}])"));
    EXPECT_EQ(stored()["ios_camera"], Value(KZCloudSharePolicyMaxDurationUnlimited));
    EXPECT_EQ(stored()["web"], Value(KZCloudSharePolicyMaxDurationUnlimited));
    EXPECT_EQ(stored()[KZCloudSharePolicyMaxDurationDefaultGeneralValueKey].doubleValue(), 5.0);
    EXPECT_EQ(settings->readFloatForKey("maxSharableRecordedVideoDuration"), 99999.0f);
    EXPECT_EQ(settings->readFloatForKey("maxSharableGeneralVideoDuration"), 5.0f);
    EXPECT_TRUE(KZCloudDevice::mediaItemSatisfiesPlaybackDurationSharingPolicy(videoOf("web", 36000), nullptr));
    EXPECT_FALSE(KZCloudDevice::mediaItemSatisfiesPlaybackDurationSharingPolicy(videoOf("phone", 300), nullptr));

    // An answer without the policy entry changes nothing.
    const Value before = stored();
    cloud->updateSharePolicy(NSJSONSerialization::JSONObjectWithString(R"({"policy":[{"name":"other"}]})"));
    cloud->updateSharePolicy(NSJSONSerialization::JSONObjectWithString("{}"));
    EXPECT_EQ(stored(), before);
}

TEST_F(CloudAccountTest, ThePhoneRegistersOnceAndPublishesItsHubInterface) {
    StandInHubServerInstallation hub(8080);
    auto cloud = makeCloud();
    cloud->setCurrentUser(std::make_shared<KZUser>(kGUID));
    cloud->setCurrentIPAddressProvider([] { return std::string("192.168.1.20"); });
    NSUserDefaults::standardUserDefaults()->setBool(true, KZForceHwMachineKey);
    NSUserDefaults::standardUserDefaults()->setObject(Value("iPhone9,9"), KZHwMachineKey);
    const std::string devices = "/v1/users/guid-ann/devices";
    auto registerOnce = [&] {
        int calls = 0;
        NSErrorPtr error;
        cloud->addCurrentDeviceWithCompletionHandler([&](const NSErrorPtr& answer) {
            ++calls;
            error = answer;
        });
        EXPECT_TRUE(runMainRunLoopUntil([&] { return calls > 0; }));
        return error;
    };
    EXPECT_FALSE(registerOnce());
    EXPECT_FALSE(registerOnce());
    EXPECT_EQ(service.requestCount("POST", devices), 1u) << "registered once";
    Value body = NSJSONSerialization::JSONObjectWithString(requestsTo("POST", devices).back().body);
    EXPECT_EQ(body["id"], Value(KZUniqueIdentifier::deviceIdentifierForVendor()));

    EXPECT_EQ(body["user_agent"], Value("iPhone9,9")) << "the model string the settings give";

    // "Already registered" answers success, yet sets no flag: the next registration is sent again.
    NSUserDefaults::standardUserDefaults()->removeObjectForKey(KZCloudDeviceCurrentDeviceRegisteredKey);
    for (int i = 0; i < 2; ++i) service.peer().script("POST", devices, LoopbackMediaAPIAnswer::json(409, "{}"));
    EXPECT_FALSE(registerOnce());
    EXPECT_FALSE(registerOnce());
    EXPECT_EQ(service.requestCount("POST", devices), 3u);
    EXPECT_FALSE(NSUserDefaults::standardUserDefaults()->boolForKey(KZCloudDeviceCurrentDeviceRegisteredKey));

    const std::string update = devices + "/" + KZUniqueIdentifier::deviceIdentifierForVendor();
    auto publish = [&] {
        std::optional<std::string> interface = "unset";
        int calls = 0;
        cloud->updateCurrentDeviceWithCompletionHandler([&](const NSErrorPtr&, const std::optional<std::string>& text) {
            ++calls;
            interface = text;
        });
        EXPECT_TRUE(runMainRunLoopUntil([&] { return calls > 0; }));
        return interface;
    };
    EXPECT_EQ(publish(), std::optional<std::string>("192.168.1.20:8080"));
    EXPECT_EQ(NSJSONSerialization::JSONObjectWithString(requestsTo("POST", update).back().body)["interfaces"][0],
              Value("192.168.1.20:8080"));
    hub.server->running = false;
    EXPECT_EQ(publish(), std::nullopt);
    EXPECT_EQ(NSJSONSerialization::JSONObjectWithString(requestsTo("POST", update).back().body)["interfaces"].count(), 0u);
    EXPECT_EQ(service.requestCount("POST", update), 2u);

    // A failing publication is tried at most four times under one background task; a change meanwhile
    // starts no second one.
    for (int i = 0; i < 5; ++i) service.peer().script("POST", update, LoopbackMediaAPIAnswer::json(500, "{}"));
    cloud->beginBackgroundTaskToUpdateDeviceHubInterface();
    EXPECT_NE(cloud->deviceHubInterfaceUpdateBgTaskID(), KZBackgroundTaskInvalid);
    NSNotificationCenter::defaultCenter().postNotificationName(KZDeviceHubInterfaceChangedNotification, Value());
    ASSERT_TRUE(runMainRunLoopUntil([&] { return cloud->deviceHubInterfaceUpdateBgTaskID() == KZBackgroundTaskInvalid; }));
    drainClient(cloud);
    EXPECT_EQ(service.requestCount("POST", update), 6u);
    EXPECT_EQ(cloud->deviceHubInterfaceUpdateRetriesExecuted(), 0u);

    // In the background the publication holds a real task, which it ends after success.
    UIApplication::sharedApplication()->setApplicationState(UIApplicationState::Background);
    cloud->beginBackgroundTaskToUpdateDeviceHubInterface();
    const std::string task = cloud->deviceHubInterfaceUpdateBgTaskID();
    EXPECT_EQ(KZBackgroundTaskManager::sharedManager()->backgroundTaskMap().count(task), 1u);
    ASSERT_TRUE(runMainRunLoopUntil([&] { return cloud->deviceHubInterfaceUpdateBgTaskID() == KZBackgroundTaskInvalid; }));
    EXPECT_EQ(KZBackgroundTaskManager::sharedManager()->backgroundTaskMap().count(task), 0u);
    EXPECT_EQ(service.requestCount("POST", update), 8u) << "the fifth failure, then success";
    UIApplication::sharedApplication()->setApplicationState(UIApplicationState::Active);

    // Signed out: the update fails at once with the empty error.
    cloud->setCurrentUser(nullptr);
    int calls = 0;
    NSErrorPtr error;
    cloud->updateCurrentDeviceWithCompletionHandler([&](const NSErrorPtr& answer, const std::optional<std::string>&) {
        ++calls;
        error = answer;
    });
    ASSERT_TRUE(runMainRunLoopUntil([&] { return calls > 0; }));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), "");
    EXPECT_EQ(error->code(), 0);
    EXPECT_EQ(error->localizedDescription(), "");
}

TEST_F(CloudAccountTest, ReportedDevicesReachTheManagerNewestFirstWithoutThisPhone) {
    auto device = [](const std::string& id, long long modified, std::vector<std::string> interfaces) {
        auto record = std::make_shared<KZUserDevice>();
        record->setIdentifier(id);
        record->setModDate(Value(modified));
        record->setInterfaces(std::move(interfaces));
        return record;
    };
    auto kept = KZCloudDevice::cloudReportedDevicesToAnalyze(
        {device("old", 100, {"10.0.0.2:80"}), device("me", 900, {"10.0.0.1:80"}), device("quiet", 800, {}),
         device("new", 500, {"10.0.0.3:80", "10.0.0.4:80"}), nullptr},
        "me");
    std::vector<std::string> identifiers;
    for (const auto& record : kept) identifiers.push_back(record->identifier());
    EXPECT_EQ(identifiers, (std::vector<std::string>{"new", "old"}));
}

TEST_F(CloudAccountTest, DeletingTheAccountSignsOutAndAnswersEitherWay) {
    auto cloud = makeCloud();
    ASSERT_FALSE(signIn(cloud));
    ASSERT_TRUE(cloud->currentUser());
    service.peer().script("DELETE", "/v1/users/guid-ann", LoopbackMediaAPIAnswer::json(500, R"({"error":"busy"})"));
    int calls = 0;
    NSErrorPtr error;
    cloud->deleteCurrentUser([&](const NSErrorPtr& answer) {
        ++calls;
        error = answer;
    });
    ASSERT_TRUE(runMainRunLoopUntil([&] { return calls == 1; }));
    ASSERT_TRUE(error) << "the failure is passed on";
    EXPECT_EQ(error->code(), 500);
    EXPECT_TRUE(cloud->currentUser());

    LoopbackMediaAPIAnswer gone;
    gone.status = 204;
    service.peer().script("DELETE", "/v1/users/guid-ann", gone);
    cloud->deleteCurrentUser([&](const NSErrorPtr& answer) {
        ++calls;
        error = answer;
        EXPECT_FALSE(cloud->currentUser()) << "signed out before the answer";
    });
    ASSERT_TRUE(runMainRunLoopUntil([&] { return calls == 2; }));
    EXPECT_FALSE(error);
    EXPECT_EQ(service.requestCount("DELETE", "/v1/users/guid-ann"), 2u);
}

TEST_F(CloudAccountTest, AccountChangesAndTheStatusCheckGoToTheUsersHost) {
    auto cloud = makeCloud();
    ASSERT_FALSE(signIn(cloud));
    const std::string account = "/v1/users/guid-ann";
    service.peer().script("POST", account, LoopbackMediaAPIAnswer::json(200, "{}"));
    int calls = 0;
    NSErrorPtr error = NSError::errorWithDomain("unset", 1);
    cloud->updateUserAccountInfo({{KZCloudDeviceUserPropertyKeyEmail, Value("bo@example.com")},
                                  {KZCloudDeviceUserPropertyKeyFirstName, Value("Bo")},
                                  {KZCloudDeviceUserPropertyKeyLastName, Value()},
                                  {"kz.unrelated", Value("x")}},
                                 [&](const NSErrorPtr& answer) {
                                     ++calls;
                                     error = answer;
                                 });
    ASSERT_TRUE(runMainRunLoopUntil([&] { return calls == 1; }));
    EXPECT_FALSE(error);
    const auto changes = requestsTo("POST", account);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes.back().header("host"), "users." + service.baseHostAndPort());
    Value body = NSJSONSerialization::JSONObjectWithString(changes.back().body);
    EXPECT_EQ(body["email"], Value("bo@example.com"));
    EXPECT_EQ(body["first_name"], Value("Bo"));
    EXPECT_EQ(body.count(), 2u) << "only the account fields given, under the service's names";

    // The status check carries the answer's status into the signed-in user.
    const struct {
        const char* status;
        int expected;
    } cases[] = {{"pending", KZUserStatusPending}, {"active", KZUserStatusActive}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        service.peer().script("POST", "/v1/users/me/check_status",
                              LoopbackMediaAPIAnswer::json(200, std::string(R"({"id":"guid-ann","email":"ann@example.com","status":")") +
                                                                    c.status + R"("})"));
        std::shared_ptr<KZUser> user;
        int checks = 0;
        cloud->checkCurrentUserStatus([&](const std::shared_ptr<KZUser>& answer, const NSErrorPtr& failure) {
            ++checks;
            user = answer;
            EXPECT_FALSE(failure);
        });
        ASSERT_TRUE(runMainRunLoopUntil([&] { return checks == 1; }));
        ASSERT_TRUE(user);
        EXPECT_EQ(user->status(), c.expected);
        EXPECT_EQ(cloud->currentUser()->status(), c.expected);
        EXPECT_EQ(cloud->currentUser()->guid(), "guid-ann");
    }

    // Signed out, the account calls are refused without a request.
    cloud->setCurrentUser(nullptr);
    cloud->updateUserAccountInfo({{KZCloudDeviceUserPropertyKeyEmail, Value("x@example.com")}},
                                 [&](const NSErrorPtr& answer) {
                                     ++calls;
                                     error = answer;
                                 });
    ASSERT_TRUE(runMainRunLoopUntil([&] { return calls == 2; }));
    EXPECT_TRUE(error);
    EXPECT_EQ(requestsTo("POST", account).size(), 1u) << "no second change was sent";
}

// Provisioning continues the connection: an active account connects, any other stays reachable, and a
// failure reaches the waiting caller with the service's error.
TEST_F(CloudAccountTest, ProvisioningAnAccountFinishesTheConnectionByItsStatus) {
    const struct {
        const char* name;
        LoopbackMediaAPIAnswer answer;
        bool fails;
        int status;
        int state;
    } cases[] = {
        {"active", LoopbackMediaAPIAnswer::json(200, R"({"id":"guid-ann","email":"ann@example.com","status":"active"})"), false,
         KZUserStatusActive, KZDeviceState_Connected},
        {"approved", LoopbackMediaAPIAnswer::json(200, R"({"id":"guid-ann","email":"ann@example.com","status":"approved"})"), false,
         KZUserStatusApproved, KZDeviceState_Reachable},
        {"refused", LoopbackMediaAPIAnswer::json(500, "{}"), true, KZUserStatusApproved, KZDeviceState_Reachable},
    };
    auto cloud = makeCloud();
    ASSERT_FALSE(signIn(cloud));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto user = std::make_shared<KZUser>(*cloud->currentUser());
        user->setStatus(KZUserStatusApproved);
        cloud->setCurrentUser(user);
        cloud->updateState(KZDeviceState_Reachable);
        service.peer().script("POST", "/v1/users/me/provision", c.answer);
        ConnectAnswer answer;
        cloud->provisionCurrentUser(answer.handler());
        ASSERT_TRUE(runMainRunLoopUntil([&answer] { return answer.calls > 0; }));
        settle();
        EXPECT_EQ(answer.calls, 1);
        EXPECT_EQ(answer.error != nullptr, c.fails);
        ASSERT_TRUE(cloud->currentUser());
        EXPECT_EQ(cloud->currentUser()->status(), c.status);
        EXPECT_EQ(cloud->state(), c.state);
    }
}

}  // namespace
}  // namespace cloud_device_test

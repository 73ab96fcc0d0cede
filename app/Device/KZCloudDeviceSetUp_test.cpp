#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

#include "app/ApplicationSupport/KZApplicationSettings.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/Categories/NSURL+KZ.h"
#include "app/Device/KZAuthHelper.h"
#include "app/Device/KZCloudDevice.h"
#include "app/Device/KZCloudPolicyFetcher.h"
#include "app/Device/KZMediaAPIPoller.h"
#include "tests/support/changed_info_bundle.h"
#include "tests/support/cloud_device_test_fixture.h"
#include "tests/support/process_temporary_paths.h"
#include "tests/support/temporary_home.h"
#include "platform/foundation/json.h"
#include "platform/foundation/property_list.h"
#include "platform/foundation/protected_credential_store.h"

namespace cloud_device_test {
namespace {

NSData archiveOf(const KZUser& user) {
    NSCoder coder;
    user.encodeWithCoder(coder);
    return NSPropertyListSerialization::dataWithPropertyList(Value(coder.values()), NSPropertyListSerialization::Format::Binary);
}

std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

KZUser storedUser(const std::string& guid, const std::string& token, const NSDate& acquired, const NSDate& expires) {
    KZUser user(guid);
    user.setToken(token);
    user.setEmail(kEmail);
    user.setUsername(kEmail);
    user.setStatus(KZUserStatusActive);
    user.setTokenAcquisitionDate(acquired);
    user.setTokenExpirationDate(expires);
    return user;
}

void storeInProtectedStore(const KZUser& user) {
    ASSERT_TRUE(ProtectedCredentialStore::setDataForServiceAndAccount(archiveOf(user), KZCloudDeviceCredentialService,
                                                                      KZCloudDeviceCurrentUserKey));
}

using CloudDeviceSetUpTest = CloudDeviceTest;

TEST_F(CloudDeviceSetUpTest, EnvironmentsFollowTheHostText) {
    // The base domain is the deployment's ("mirovo.tessolan.com" in the info dictionary).
    const std::pair<std::optional<std::string>, int> cases[] = {
        {"int2.mirovo.tessolan.com", KZCloudEnvironmentInt2}, {"int.mirovo.tessolan.com", KZCloudEnvironmentInt},
        {"stage.mirovo.tessolan.com", KZCloudEnvironmentStage}, {"test.mirovo.tessolan.com", KZCloudEnvironmentTest},
        {"dev.mirovo.tessolan.com:8443", KZCloudEnvironmentDev},  {"load.mirovo.tessolan.com", KZCloudEnvironmentLoad},
        {"preview.mirovo.tessolan.com", KZCloudEnvironmentPreview}, {"mirovo.tessolan.com", KZCloudEnvironmentProduction},
        {"example.org", KZCloudEnvironmentNone},                  {std::nullopt, KZCloudEnvironmentStage},
    };
    for (const auto& [host, environment] : cases) {
        SCOPED_TRACE(host.value_or("(none)"));
        EXPECT_EQ(KZCloudDevice::cloudEnvironmentForURL(host), environment);
    }
}

TEST_F(CloudDeviceSetUpTest, ConstructionTakesHostEntryPathFiguresAndMessages) {
    auto defaults = NSUserDefaults::standardUserDefaults();
    defaults->setDouble(1500.0, "kz.clouddevice.usedstorage.key");
    defaults->setDouble(9000.0, "kz.clouddevice.maxstorage.key");
    auto cloud = makeCloud();
    EXPECT_EQ(cloud->identifier(), "KZCloudDevice");
    EXPECT_EQ(cloud->model(), "KZCloudDevice");
    EXPECT_EQ(cloud->type(), KZDeviceType_Cloud);
    EXPECT_EQ(cloud->state(), KZDeviceState_Unreachable);
    EXPECT_TRUE(cloud->isAuthEnabled());
    EXPECT_EQ(cloud->baseHostAndPort(), service.baseHostAndPort());
    EXPECT_EQ(cloud->hostAndPort(), "media." + service.baseHostAndPort());
    EXPECT_EQ(cloud->cloudEnvironment(), KZCloudEnvironmentNone);
    ASSERT_TRUE(cloud->mediaAPIClient());
    EXPECT_EQ(cloud->mediaAPIClient()->apiEntryPoint(), "v1");
    EXPECT_EQ(cloud->mediaAPIClient()->logContext(), 6);
    ASSERT_TRUE(cloud->mediaAPIPoller());
    EXPECT_EQ(cloud->mediaAPIPoller()->delegate().get(), static_cast<KZMediaAPIPollerDelegate*>(cloud.get()));
    EXPECT_LE(cloud->pollTimeoutInterval(), 0.0) << "the client's default time-out";
    EXPECT_EQ(cloud->usedStorage(), 1500u);
    EXPECT_EQ(cloud->maxStorage(), 9000u);
    EXPECT_FALSE(cloud->currentUser());
    EXPECT_TRUE(cloud->isCloudAssetURL(NSURL::URLWithString("https://a.b.mirovo.tv/x")));
    const Value& registration = cloud->validationMessages().at(KZDeviceConnectActionRegister);
    EXPECT_EQ(registration["5"]["message"], Value("CLOUD_CREATE_ACCOUNT_LAST_NAME_EMPTY_MESSAGE"));
    EXPECT_EQ(cloud->validationMessages().at(KZDeviceConnectActionLogin)["2"]["title"],
              Value("CLOUD_SIGN_IN_EMAIL_INCORRECT_FORMAT_TITLE"));
    EXPECT_EQ(KZCloudDevice::actionFromOptions({{KZDeviceConnectActionPing, true}, {KZDeviceConnectActionRegister, true}}),
              std::optional<std::string>(KZDeviceConnectActionRegister));
    settle();
    EXPECT_EQ(service.peer().requestCount(), 0u) << "nobody restored: no renewal, no offerings";
}

TEST_F(CloudDeviceSetUpTest, TheStoredUserMovesFromDefaultsIntoThePrivateStoreAndSurvivesRestarts) {
    auto defaults = NSUserDefaults::standardUserDefaults();
    const KZUser old = storedUser(kGUID, "secret-token-1", clockAt(11, 0), clockAt(19, 0));
    defaults->setObject(Value(archiveOf(old)), KZCloudDeviceCurrentUserKey);
    defaults->synchronize();

    auto first = makeCloud();
    ASSERT_TRUE(first->currentUser());
    EXPECT_EQ(first->currentUser()->guid(), kGUID);
    EXPECT_EQ(first->currentUser()->token(), "secret-token-1");
    EXPECT_FALSE(defaults->objectForKey(KZCloudDeviceCurrentUserKey)) << "defaults keep no copy";
    EXPECT_EQ(fileText(home.defaultsFilePath()).find("secret-token-1"), std::string::npos);
    struct stat info {};
    ASSERT_EQ(::stat(ProtectedCredentialStore::storeFilePath().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // A restart finds the user in the protected store; signing out removes it.
    auto second = makeCloud();
    ASSERT_TRUE(second->currentUser());
    EXPECT_EQ(second->currentUser()->token(), "secret-token-1");
    second->setCurrentUser(nullptr);
    EXPECT_FALSE(makeCloud()->currentUser());
}

TEST_F(CloudDeviceSetUpTest, TheTokenIsRenewedOnceHalfItsLifeHasPassed) {
    service.setTokenExpiryMilliseconds(1797530400000LL);  // 17 Dec 2026 20:00 GMT
    struct Case {
        int hour, minute;
        bool renewed;
    } cases[] = {{13, 59, false}, {14, 1, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hour * 100 + c.minute);
        storeInProtectedStore(storedUser(kGUID, "old-token", clockAt(10, 0), clockAt(18, 0)));
        setNow(clockAt(c.hour, c.minute));
        const std::size_t before = service.requestCount("GET", "/v1/system/offerings");
        auto cloud = makeCloud();
        // The check and the offerings refresh run after construction, in that order.
        ASSERT_TRUE(runMainRunLoopUntil([&] { return service.requestCount("GET", "/v1/system/offerings") > before; }));
        if (c.renewed) {
            ASSERT_TRUE(runMainRunLoopUntil([&] { return cloud->currentUser()->token() != "old-token"; }));
            EXPECT_EQ(cloud->currentUser()->tokenAcquisitionDate(), std::optional<NSDate>(now()));
            EXPECT_EQ(cloud->currentUser()->tokenExpirationDate(),
                      std::optional<NSDate>(NSDate::dateWithTimeIntervalSince1970(1797530400.0)));
            EXPECT_EQ(makeCloud()->currentUser()->token(), cloud->currentUser()->token()) << "stored again";
        } else {
            settle();
            EXPECT_EQ(cloud->currentUser()->token(), "old-token");
        }
        EXPECT_EQ(service.requestCount("GET", "/v1/users/me/renewtoken"), c.renewed ? 1u : 0u);
        for (const auto& request : service.peer().requests()) {
            if (request.path == "/v1/users/me/renewtoken") {
                EXPECT_EQ(request.header("authorization"), "KZCToken old-token");
            }
        }
    }
}

TEST_F(CloudDeviceSetUpTest, RenewalAnswersForAnotherUserOrNoneChangeNothingAndFailuresRetryThreeTimes) {
    storeInProtectedStore(storedUser(kGUID, "old-token", clockAt(10, 0), clockAt(18, 0)));
    setNow(clockAt(15, 0));
    struct Case {
        const char* name;
        std::shared_ptr<KZUser> replacement;
    } cases[] = {{"signed out", nullptr}, {"another user", std::make_shared<KZUser>("guid-bo")}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto held = LoopbackMediaAPIAnswer::json(200, R"({"user_token":"late","user_token_expiry":1797530400000})");
        held.hold = true;
        service.peer().script("GET", "/v1/users/me/renewtoken", held);
        auto cloud = makeCloud();
        const std::size_t before = service.requestCount("GET", "/v1/users/me/renewtoken");
        cloud->sendRequestToExtendTokenForUserGUID(kGUID, 0);
        ASSERT_TRUE(runMainRunLoopUntil([&] { return service.requestCount("GET", "/v1/users/me/renewtoken") > before; }));
        cloud->setCurrentUser(c.replacement);
        service.peer().release();
        // Requests go one at a time: once the next one arrives, the renewal's answer is in.
        const std::size_t offerings = service.requestCount("GET", "/v1/system/offerings");
        cloud->updateStorageOfferingPlans();
        ASSERT_TRUE(runMainRunLoopUntil([&] { return service.requestCount("GET", "/v1/system/offerings") > offerings; }));
        settle();
        EXPECT_EQ(cloud->currentUser(), c.replacement);
        storeInProtectedStore(storedUser(kGUID, "old-token", clockAt(10, 0), clockAt(18, 0)));
    }

    // Failures: the first attempt and three retries, then the old token stays.
    for (int i = 0; i < 4; ++i) service.peer().script("GET", "/v1/users/me/renewtoken", LoopbackMediaAPIAnswer::json(500, "{}"));
    auto cloud = makeCloud();
    const std::size_t before = service.requestCount("GET", "/v1/users/me/renewtoken");
    ASSERT_TRUE(runMainRunLoopUntil([&] { return service.requestCount("GET", "/v1/users/me/renewtoken") == before + 4; }));
    settle();
    EXPECT_EQ(service.requestCount("GET", "/v1/users/me/renewtoken"), before + 4);
    EXPECT_EQ(cloud->currentUser()->token(), "old-token");
}

TEST_F(CloudDeviceSetUpTest, StatusAnswersKeepTheStorageFigures) {
    auto cloud = makeCloud();
    int notifications = 0;
    Value lastInfo;
    NSNotificationCenter::defaultCenter().addObserver(this, KZCloudDeviceStorageStatsDidChangeNotification, Value(cloud),
                                                      [&](const NSNotification& note) {
                                                          ++notifications;
                                                          lastInfo = Value(note.userInfo);
                                                      });
    KZMediaAPIPoller poller(cloud->mediaAPIClient());
    KZApplicationSettings::sharedInstance()->writeBool(true, "consultCloudTimestampBeforeReconcile", false);
    struct Case {
        const char* status;
        std::uint64_t used, allocated;
        bool announced;
    } cases[] = {
        {R"({"used_storage":100,"allocated_storage":1000})", 100, 1000, true},
        {R"({"used_storage":100,"allocated_storage":1000})", 100, 1000, false},
        {R"({"used_storage":-5})", 0, 1000, true},
        {"{}", 0, 1000, false},  // absent figures stay as they were
        {R"({"allocated_storage":"lots"})", 0, 1000, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        const int before = notifications;
        cloud->mediaAPIPollerStatusRetrievalSuccessWithDictionary(poller, NSJSONSerialization::JSONObjectWithData(
                                                                              NSData(c.status, c.status + strlen(c.status))));
        settle();
        EXPECT_EQ(cloud->usedStorage(), c.used);
        EXPECT_EQ(cloud->maxStorage(), c.allocated);
        EXPECT_EQ(notifications - before, c.announced ? 1 : 0);
    }
    EXPECT_EQ(lastInfo["usedStorage"], Value(0));
    EXPECT_EQ(lastInfo["maxStorage"], Value(1000));
    EXPECT_EQ(NSUserDefaults::standardUserDefaults()->doubleForKey("kz.clouddevice.maxstorage.key"), 1000.0);

    auto settings = KZApplicationSettings::sharedInstance();
    settings->writeBool(true, "forceCloudStorageUsed86Percent", false);
    EXPECT_EQ(cloud->usedStorage(), 860u);
    settings->writeBool(true, "forceCloudStorageDepleted", false);
    EXPECT_EQ(cloud->usedStorage(), 1000u);
    NSNotificationCenter::defaultCenter().removeObserver(this);
}

TEST_F(CloudDeviceSetUpTest, TheDeviceListIsFetchedOnlyWhenItsStampMoves) {
    KZApplicationSettings::sharedInstance()->writeBool(true, "isCloudDiscoveryEnabled", false);
    KZApplicationSettings::sharedInstance()->writeBool(true, "consultCloudTimestampBeforeReconcile", false);
    auto cloud = makeCloud();
    cloud->setCurrentUser(std::make_shared<KZUser>(kGUID));
    KZMediaAPIPoller poller(cloud->mediaAPIClient());
    const std::string devicesPath = std::string("/v1/users/") + kGUID + "/devices";
    service.peer().script("GET", devicesPath, LoopbackMediaAPIAnswer::json(200, R"([{"id":"d1","device_name":"Den"}])"));
    service.peer().script("GET", devicesPath, LoopbackMediaAPIAnswer::json(500, "{}"));
    service.peer().script("GET", devicesPath, LoopbackMediaAPIAnswer::json(200, R"([{"id":"d1"},{"id":"d2"}])"));
    struct Case {
        const char* status;
        std::size_t fetches;
    } cases[] = {{R"({"devices_mod_date":5})", 1}, {R"({"devices_mod_date":5})", 1}, {R"({"devices_mod_date":6})", 2},
                 // The failed fetch forgot the stamp: the same stamp fetches again.
                 {R"({"devices_mod_date":6})", 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        cloud->mediaAPIPollerStatusRetrievalSuccessWithDictionary(
            poller, NSJSONSerialization::JSONObjectWithData(NSData(c.status, c.status + strlen(c.status))));
        ASSERT_TRUE(runMainRunLoopUntil([&] { return service.requestCount("GET", devicesPath) == c.fetches; }));
        drainClient(cloud);
        EXPECT_EQ(service.requestCount("GET", devicesPath), c.fetches);
    }
    ASSERT_TRUE(cloud->latestDevicesList());
    EXPECT_EQ(cloud->latestDevicesList()->size(), 2u);
}

TEST_F(CloudDeviceSetUpTest, TheHostFollowsTheSettingOnlyDuringTheFirstRunWithNobodySignedIn) {
    auto settings = KZApplicationSettings::sharedInstance();
    const std::string first = service.baseHostAndPort();
    struct Case {
        const char* name;
        bool firstRunPassed, signedIn, follows;
    } cases[] = {{"first run", false, false, true}, {"first run passed", true, false, false}, {"signed in", false, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NSUserDefaults::standardUserDefaults()->setObject(Value(first), "kz.cloud.environment");
        auto cloud = makeCloud();
        if (c.signedIn) cloud->setCurrentUser(std::make_shared<KZUser>(kGUID));
        settings->setFirstRunSequencePassed(c.firstRunPassed);
        NSUserDefaults::standardUserDefaults()->setObject(Value("preview.mirovo.tessolan.com"), "kz.cloud.environment");
        cloud->updateHostAndPortFromAppSettings();
        const std::string base = c.follows ? "preview.mirovo.tessolan.com" : first;
        EXPECT_EQ(cloud->baseHostAndPort(), base);
        EXPECT_EQ(cloud->hostAndPort(), std::optional<std::string>("media." + base));
        EXPECT_EQ(cloud->cloudEnvironment(), c.follows ? KZCloudEnvironmentPreview : KZCloudEnvironmentNone);
        EXPECT_EQ(KZCloudDevice::cloudEnvironmentFromAppSettings(), KZCloudEnvironmentPreview) << "whatever the device uses";
        cloud->setCurrentUser(nullptr);
    }
    settings->setFirstRunSequencePassed(false);
}

TEST_F(CloudDeviceSetUpTest, BeforeAPollThePolicyAndTheOfferingsAreFetchedEveryTwoDays) {
    class PolicyCloud : public KZCloudDevice {
    public:
        void updateSharePolicy(const Value& policy) override { policies.push_back(policy); }
        std::vector<Value> policies;
    };
    auto cloud = makeCloud<PolicyCloud>();
    cloud->setCurrentUser(std::make_shared<KZUser>(kGUID));
    KZMediaAPIPoller poller(cloud->mediaAPIClient());
    service.peer().script("GET", "/v1/system/policy", LoopbackMediaAPIAnswer::json(500, "{}"));
    service.peer().script("GET", "/v1/system/policy", LoopbackMediaAPIAnswer::json(200, R"({"max_recipients":5})"));
    struct Case {
        const char* name;
        std::optional<double> lastFetchAgo;  // seconds; none: never fetched
        bool fetches;
        std::size_t policies;  // handed on so far
    } cases[] = {
        {"never fetched, refused", std::nullopt, true, 0},
        {"never fetched", std::nullopt, true, 1},
        {"just fetched", std::nullopt, false, 1},
        {"a day ago", 86400, false, 1},
        {"three days ago", 3 * 86400, true, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.lastFetchAgo) cloud->policyFetcher()->setLastFetchDate(NSDate::date().dateByAddingTimeInterval(-*c.lastFetchAgo));
        const std::size_t policyRequests = service.requestCount("GET", "/v1/system/policy");
        const std::size_t offeringRequests = service.requestCount("GET", "/v1/system/offerings");
        cloud->mediaAPIPollerWillPollMediaInfoStatus(poller);
        drainClient(cloud);
        EXPECT_EQ(service.requestCount("GET", "/v1/system/policy"), policyRequests + (c.fetches ? 1 : 0));
        EXPECT_EQ(service.requestCount("GET", "/v1/system/offerings"), offeringRequests + (c.fetches ? 1 : 0));
        EXPECT_EQ(cloud->policies.size(), c.policies);
    }
    EXPECT_EQ(cloud->policies.front()["max_recipients"].integerValue(), 5);
}

KZMediaItemPtr itemOn(const std::string& device, const std::string& id, double position) {
    return KZMediaItem::mediaItemWithProperties({{KZMediaItemPropertyPersistentID, Value(id)},
                                                 {KZMediaItemPropertyDeviceID, Value(device)},
                                                 {KZMediaItemPropertyLastPlayedPosition, Value(position)}});
}

TEST_F(CloudDeviceSetUpTest, QualityOfServiceReportURL) {
    auto cloud = makeCloud();
    const auto cloudCopy = itemOn("KZCloudDevice", "cloud-7", 12.3456);
    const auto localCopy = itemOn("KZLocalDevice", "local-7", 20.5);
    const auto merged = std::make_shared<HeldMergedItem>(KZDeviceType_Cloud | KZDeviceType_Local,
                                                     std::vector<KZMediaItemPtr>{localCopy, cloudCopy});
    for (const auto& item : std::vector<KZMediaItemPtr>{cloudCopy, merged}) {
        const double before = NSDate::date().timeIntervalSince1970() * 1000.0;
        const NSURL url = cloud->reportQosURLForMediaItem(item);
        const double after = NSDate::date().timeIntervalSince1970() * 1000.0;
        EXPECT_EQ(url.absoluteString().rfind("https://qos.mirovo.tessolan.com/report?", 0), 0u) << url.absoluteString();
        const ValueDictionary query = urlParametersAsDictionaryReplacingEscapes(url, true);
        EXPECT_EQ(query.at("dest"), Value("app"));
        EXPECT_EQ(query.at("report_type"), Value("media_qos"));
        EXPECT_EQ(query.at("service_type"), Value("cloud"));
        EXPECT_EQ(query.at("media_guid"), Value("cloud-7"));
        if (item == cloudCopy) EXPECT_EQ(query.at("pos"), Value("12345"));
        EXPECT_EQ(query.at("cid"), Value(KZAuthHelper::clientId()));
        EXPECT_FALSE(query.at("ua").stringValue().empty());
        const double added = std::stod(query.at("add_date").stringValue());
        EXPECT_GE(added, std::floor(before));
        EXPECT_LE(added, after);
    }
    // Without a cloud copy there is nothing to report on.
    EXPECT_TRUE(cloud->reportQosURLForMediaItem(localCopy).absoluteString().empty());
    EXPECT_TRUE(cloud->reportQosURLForMediaItem(nullptr).absoluteString().empty());
}

TEST_F(CloudDeviceSetUpTest, QualityOfServiceReportPagePathGoesOnTheEnvironmentsWebHost) {
    auto cloud = makeCloud();
    ChangedInfoBundle bundle(home.path(), {{"kz.qualityofservicereport.url", Value("report/qos")}});
    const NSURL url = cloud->reportQosURLForMediaItem(itemOn("KZCloudDevice", "cloud-7", 1));
    const std::string expected = "https://cloud." + service.baseHostAndPort() + "/report/qos?dest=app&";
    EXPECT_EQ(url.absoluteString().rfind(expected, 0), 0u) << url.absoluteString();
}

// Saving items shared to the user is a setting like the others: the information dictionary answers
// where the user defaults say nothing.
TEST(CloudDeviceSettingsTest, SavingToMyCloudIsReadLikeEverySetting) {
    ChangedInfoBundle bundle(processTemporaryPath("save-to-my-cloud"), {{"enableSaveToMyCloud", Value(true)}});
    TemporaryHome home("save-to-my-cloud");
    EXPECT_TRUE(KZCloudDevice::copyToMyCloudEnabled());
    NSUserDefaults::standardUserDefaults()->setBool(false, "enableSaveToMyCloud");
    EXPECT_FALSE(KZCloudDevice::copyToMyCloudEnabled());
}

TEST_F(CloudDeviceSetUpTest, ReferralStorageComesFromTheFirstReferralOfferingWithAnAmount) {
    auto cloud = makeCloud();
    int notifications = 0;
    NSNotificationCenter::defaultCenter().addObserver(this, KZCloudDeviceRefferalStorageAmountDidChangeNotification,
                                                      Value(cloud), [&](const NSNotification&) { ++notifications; });
    const std::string offerings =
        R"([7,{"code":"plus","allowed_storage":9},{"code":"referral"},{"code":"referral","allowed_storage":500},)"
        R"({"code":"referral","allowed_storage":700}])";
    struct Case {
        std::string body;
        int status;
        Value amount;
        int announced;
    } cases[] = {{offerings, 200, Value(500), 1}, {offerings, 200, Value(500), 0}, {R"({"code":"referral"})", 200, Value(500), 0},
                 {"not json", 200, Value(500), 0}, {"denied", 401, Value(500), 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        const std::size_t before = service.requestCount("GET", "/v1/system/offerings");
        const int announcedBefore = notifications;
        service.peer().script("GET", "/v1/system/offerings", LoopbackMediaAPIAnswer::json(c.status, c.body));
        cloud->updateStorageOfferingPlans();
        drainClient(cloud);
        EXPECT_EQ(service.requestCount("GET", "/v1/system/offerings"), before + 1);
        EXPECT_EQ(cloud->referralStorageAmount(), c.amount);
        EXPECT_EQ(notifications - announcedBefore, c.announced);
    }
    NSNotificationCenter::defaultCenter().removeObserver(this);

    // A referral without recipients fails inside the call and sends nothing.
    const std::size_t requests = service.peer().requestCount();
    NSErrorPtr failure;
    cloud->sendReferralWithRecipients({}, [&failure](const Value&, const NSErrorPtr& error) { failure = error; });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->domain(), "referral");
    EXPECT_EQ(failure->code(), 0);
    EXPECT_EQ(service.peer().requestCount(), requests);
}

}  // namespace
}  // namespace cloud_device_test

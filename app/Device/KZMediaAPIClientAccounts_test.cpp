#include "app/Device/KZMediaAPIClient.h"

#include <gtest/gtest.h>

#include "app/Device/KZUser.h"
#include "app/Device/KZUserDevice.h"
#include "platform/foundation/json.h"
#include "tests/support/loopback_media_api_peer.h"
#include "tests/support/media_api_completion.h"
#include "tests/support/media_api_test_devices.h"
#include "tests/support/temporary_home.h"

namespace {

using UserAnswer = RecordedCompletion<std::shared_ptr<KZHubUser>, NSErrorPtr>;
using ErrorAnswer = RecordedCompletion<NSErrorPtr>;

const char* const kAccountUserBody =
    R"({"id":"u1","user_token":"t1","user_token_expiry":1797512400000,"email":"a@b.example","first_name":"Ann",)"
    R"("last_name":"Lee","username":"a@b.example","status":"active"})";

Value requestJSON(const LoopbackMediaAPIRequest& request) {
    return NSJSONSerialization::JSONObjectWithString(request.body);
}

class MediaAPIAccountsTest : public testing::Test {
protected:
    void SetUp() override { NSURLConnection::setTestTrustedCertificateFile(LoopbackMediaAPIPeer::tlsCertificateFile()); }
    void TearDown() override { NSURLConnection::setTestTrustedCertificateFile(""); }

    TemporaryHome home{"media-api-accounts"};
    LoopbackMediaAPIPeer peer{true};
    RegisteredTestCloud registered{"cloud.localhost:" + std::to_string(peer.port()), KZCloudEnvironmentStage, "guid", "tok"};
    std::shared_ptr<KZMediaAPIClient> client = KZMediaAPIClient::initWithDevice(registered.cloud, "v1", true);
};

TEST_F(MediaAPIAccountsTest, SignInAnswers) {
    struct Case {
        const char* name;
        LoopbackMediaAPIAnswer answer;
        std::string guid;
        std::string domain;
        long code;
        std::string description;
    } cases[] = {
        {"user", LoopbackMediaAPIAnswer::json(200, kAccountUserBody), "u1", "", 0, ""},
        {"accepted with user", LoopbackMediaAPIAnswer::json(202, kAccountUserBody), "u1", "", 0, ""},
        {"accepted empty", LoopbackMediaAPIAnswer::json(202, ""), "", "", 202, "No response data."},
        {"refused", LoopbackMediaAPIAnswer::json(401, "denied"), "", "hub", 401, "denied"},
        {"server error", LoopbackMediaAPIAnswer::json(500, "boom"), "", "", 500, "boom"},
        {"no JSON", LoopbackMediaAPIAnswer::json(200, "<html>"), "", NSCocoaErrorDomain, 3840, ""},
        {"wrong types", LoopbackMediaAPIAnswer::json(200, R"({"id":5,"user_token_expiry":"x","status":1})"), "", "", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        peer.script("POST", "/v1/users/login", c.answer);
        UserAnswer answer;
        client->authenticateUserWithAuthorizationHeaderValue("Basic dTpw", true, answer.completion());
        ASSERT_TRUE(answer.wait());
        EXPECT_TRUE(answer.ranOnMainThread());
        auto user = answer.get<0>();
        auto error = answer.get<1>();
        if (c.code) {
            EXPECT_FALSE(user);
            ASSERT_TRUE(error);
            EXPECT_EQ(error->domain(), c.domain);
            EXPECT_EQ(error->code(), c.code);
            if (!c.description.empty()) {
                EXPECT_EQ(error->localizedDescription(), c.description);
            }
            continue;
        }
        ASSERT_FALSE(error) << error->localizedDescription();
        ASSERT_TRUE(user);
        EXPECT_EQ(user->guid(), c.guid);
        if (c.guid == "u1") {
            EXPECT_EQ(user->token(), "t1");
            EXPECT_EQ(user->tokenExpirationDate()->timeIntervalSince1970(), 1797512400.0);
            EXPECT_EQ(user->status(), KZUserStatusActive);
        }
    }
    auto sent = peer.requests().front();
    EXPECT_EQ(sent.header("host").substr(0, 6), "users.");
    EXPECT_EQ(sent.header("authorization"), "Basic dTpw");
    EXPECT_EQ(sent.header("content-type"), "application/json;charset=UTF-8");
    EXPECT_EQ(sent.header("x-kzc-authorization").substr(0, 4), "ikz:");
    Value body = requestJSON(sent);
    EXPECT_EQ(body["tos_agree"], Value(true));
    for (const char* key : {"locale", "device_id", "device_name", "device_user_agent"}) EXPECT_TRUE(body[key].isString()) << key;
}

TEST_F(MediaAPIAccountsTest, SignInToAHubIsRefusedWithoutSendingTheCredentials) {
    LoopbackMediaAPIPeer hubPeer;
    auto desktop = std::make_shared<TestHubDevice>("pc-user", KZDeviceType_PC, hubPeer.hostAndPort());
    auto hubClient = KZMediaAPIClient::initWithDevice(desktop, "webapi", true);
    UserAnswer answer;
    hubClient->authenticateUserWithAuthorizationHeaderValue("Basic dTpw", true, answer.completion());
    ASSERT_EQ(answer.calls(), 1);
    EXPECT_FALSE(answer.get<0>());
    ASSERT_TRUE(answer.get<1>());
    EXPECT_EQ(answer.get<1>()->code(), -1);
    EXPECT_EQ(hubPeer.requestCount(), 0u);
}

TEST_F(MediaAPIAccountsTest, AccountCreationSendsBase64PasswordsAndOnlyGivenNames) {
    peer.script("POST", "/v1/users", LoopbackMediaAPIAnswer::json(201, kAccountUserBody));
    peer.script("POST", "/v1/users", LoopbackMediaAPIAnswer::json(409, R"({"subcode":"conflict"})"));
    UserAnswer created;
    client->createUserWithUsername("a@b.example", "pässword", "", "", false, created.completion());
    ASSERT_TRUE(created.wait());
    EXPECT_FALSE(created.get<1>());
    ASSERT_TRUE(created.get<0>());
    UserAnswer conflict;
    client->createUserWithUsername("a@b.example", "pw", "Ann", "Lee", true, conflict.completion());
    ASSERT_TRUE(conflict.wait());
    ASSERT_TRUE(conflict.get<1>());
    EXPECT_EQ(conflict.get<1>()->domain(), "cloud");
    EXPECT_EQ(conflict.get<1>()->code(), 409);
    EXPECT_EQ(conflict.get<1>()->localizedDescription(), R"({"subcode":"conflict"})");

    auto requests = peer.requests();
    ASSERT_EQ(requests.size(), 2u);
    Value first = requestJSON(requests[0]);
    EXPECT_EQ(first["username"], Value("a@b.example"));
    EXPECT_EQ(first["email"], Value("a@b.example"));
    EXPECT_EQ(first["password"], Value("cMOkc3N3b3Jk"));
    EXPECT_FALSE(first["first_name"]);
    EXPECT_FALSE(first["last_name"]);
    EXPECT_EQ(first["tos_agree"], Value(false));
    Value second = requestJSON(requests[1]);
    EXPECT_EQ(second["first_name"], Value("Ann"));
    EXPECT_EQ(second["last_name"], Value("Lee"));
    EXPECT_EQ(requests[1].header("authorization"), "KZCToken tok");
}

TEST_F(MediaAPIAccountsTest, TokenRenewalReadsMillisecondsAndFailsByStatus) {
    struct Case {
        LoopbackMediaAPIAnswer answer;
        std::string domain;
        long code;
    } cases[] = {
        {LoopbackMediaAPIAnswer::json(200, R"({"user_token":"t2","user_token_expiry":1797512400500})"), "", 0},
        {LoopbackMediaAPIAnswer::json(401, "expired"), "hub", 401},
        {LoopbackMediaAPIAnswer::json(500, "later"), "", 500},
    };
    for (const auto& c : cases) {
        peer.script("GET", "/v1/users/me/renewtoken", c.answer);
        RecordedCompletion<std::optional<std::string>, std::optional<NSDate>, NSErrorPtr> renewed;
        client->renewTokenForCurrentUserWithCompletionHandler(renewed.completion());
        ASSERT_TRUE(renewed.wait());
        EXPECT_TRUE(renewed.ranOnMainThread());
        if (!c.code) {
            EXPECT_EQ(renewed.get<0>(), std::optional<std::string>("t2"));
            EXPECT_DOUBLE_EQ(renewed.get<1>()->timeIntervalSince1970(), 1797512400.5);
            EXPECT_FALSE(renewed.get<2>());
            continue;
        }
        ASSERT_TRUE(renewed.get<2>());
        EXPECT_EQ(renewed.get<2>()->domain(), c.domain);
        EXPECT_EQ(renewed.get<2>()->code(), c.code);
    }
    EXPECT_EQ(peer.requests().front().header("authorization"), "KZCToken tok");
}

TEST_F(MediaAPIAccountsTest, UserOperationsAddressTheCurrentUser) {
    struct Case {
        const char* name;
        std::function<void(ErrorAnswer&)> call;
        std::string method;
        std::string path;
        std::string target;
        int success;
        Value body;
    } cases[] = {
        {"update", [&](ErrorAnswer& a) { client->updateUserAccountInfo({{"first_name", "Ann"}}, a.completion()); }, "POST",
         "/v1/users/guid", "/v1/users/guid", 200, Value(ValueDictionary{{"first_name", "Ann"}})},
        {"delete", [&](ErrorAnswer& a) { client->deleteCurrentUser(a.completion()); }, "DELETE", "/v1/users/guid",
         "/v1/users/guid", 204, Value()},
        {"reset", [&](ErrorAnswer& a) { client->resetPasswordWithNewPassword("new", a.completion()); }, "POST",
         "/v1/users/guid/password/reset", "/v1/users/guid/password/reset?id_type=ums", 204,
         Value(ValueDictionary{{"password", "bmV3"}})},
        {"change", [&](ErrorAnswer& a) { client->resetPasswordWithNewPassword("new", "old", a.completion()); }, "POST",
         "/v1/users/guid/password/update", "/v1/users/guid/password/update", 204,
         Value(ValueDictionary{{"old_password", "b2xk"}, {"new_password", "bmV3"}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (int status : {c.success, 500}) {
            peer.script(c.method, c.path, LoopbackMediaAPIAnswer::json(status, status == c.success ? "" : "nope"));
            ErrorAnswer answer;
            c.call(answer);
            ASSERT_TRUE(answer.wait());
            EXPECT_TRUE(answer.ranOnMainThread());
            auto sent = peer.requests().back();
            EXPECT_EQ(sent.method, c.method);
            EXPECT_EQ(sent.target, c.target);
            if (c.body) {
                EXPECT_EQ(requestJSON(sent), c.body);
            } else {
                EXPECT_TRUE(sent.body.empty());
            }
            if (status == c.success) {
                EXPECT_FALSE(answer.get<0>());
                continue;
            }
            ASSERT_TRUE(answer.get<0>());
            EXPECT_EQ(answer.get<0>()->domain(), "cloud");
            EXPECT_EQ(answer.get<0>()->code(), 500);
            EXPECT_EQ(answer.get<0>()->localizedDescription(), "nope");
        }
    }
}

TEST_F(MediaAPIAccountsTest, WithoutAUserOrOffTheCloudNothingIsSent) {
    LoopbackMediaAPIPeer bare(true);
    RegisteredTestCloud signedOut("cloud.localhost:" + std::to_string(bare.port()), KZCloudEnvironmentStage, "", "");
    auto signedOutClient = KZMediaAPIClient::initWithDevice(signedOut.cloud, "v1", true);
    auto desktop = std::make_shared<TestHubDevice>("pc-user", KZDeviceType_PC, bare.hostAndPort());
    desktop->setCurrentUser(std::make_shared<KZUser>("hub-user"));
    auto hubClient = KZMediaAPIClient::initWithDevice(desktop, "webapi", true);
    struct Case {
        const char* name;
        std::function<void(ErrorAnswer&)> call;
        std::string description;
    } errorCases[] = {
        {"update", [&](ErrorAnswer& a) { signedOutClient->updateUserAccountInfo({}, a.completion()); }, "No current user."},
        {"delete", [&](ErrorAnswer& a) { signedOutClient->deleteCurrentUser(a.completion()); }, "No current user."},
        {"reset", [&](ErrorAnswer& a) { signedOutClient->resetPasswordWithNewPassword("n", a.completion()); }, "No current user."},
        {"change", [&](ErrorAnswer& a) { signedOutClient->resetPasswordWithNewPassword("n", "o", a.completion()); },
         "No current user."},
    };
    for (const auto& c : errorCases) {
        SCOPED_TRACE(c.name);
        ErrorAnswer answer;
        c.call(answer);
        ASSERT_EQ(answer.calls(), 1);
        EXPECT_EQ(answer.get<0>()->code(), -1);
        EXPECT_EQ(answer.get<0>()->localizedDescription(), c.description);
    }
    struct UserCase {
        std::function<void(UserAnswer&)> call;
        std::string description;
    } userCases[] = {
        {[&](UserAnswer& a) { signedOutClient->checkUserStatusWithCompletion(a.completion()); },
         "No current user to check status for."},
        {[&](UserAnswer& a) { signedOutClient->provisionUserWithCompletion(a.completion()); }, "No current user to provision."},
        {[&](UserAnswer& a) { hubClient->checkUserStatusWithCompletion(a.completion()); }, "Checking status on a non-cloud device"},
        {[&](UserAnswer& a) { hubClient->provisionUserWithCompletion(a.completion()); }, "Provisioning a non-cloud device"},
    };
    for (const auto& c : userCases) {
        SCOPED_TRACE(c.description);
        UserAnswer answer;
        c.call(answer);
        ASSERT_EQ(answer.calls(), 1);
        EXPECT_FALSE(answer.get<0>());
        EXPECT_EQ(answer.get<1>()->domain(), "");
        EXPECT_EQ(answer.get<1>()->code(), -1);
        EXPECT_EQ(answer.get<1>()->localizedDescription(), c.description);
    }
    EXPECT_EQ(bare.requestCount(), 0u);
}

TEST_F(MediaAPIAccountsTest, StatusCheckAndProvisioningReadTheUser) {
    peer.script("POST", "/v1/users/me/check_status", LoopbackMediaAPIAnswer::json(202, kAccountUserBody));
    peer.script("POST", "/v1/users/me/provision", LoopbackMediaAPIAnswer::json(201, kAccountUserBody));
    peer.script("POST", "/v1/users/me/provision", LoopbackMediaAPIAnswer::json(202, kAccountUserBody));
    UserAnswer status, provisioned, refused;
    client->checkUserStatusWithCompletion(status.completion());
    client->provisionUserWithCompletion(provisioned.completion());
    client->provisionUserWithCompletion(refused.completion());
    ASSERT_TRUE(refused.wait());
    ASSERT_TRUE(status.get<0>());
    EXPECT_EQ(status.get<0>()->status(), KZUserStatusActive);
    ASSERT_TRUE(provisioned.get<0>());
    EXPECT_EQ(refused.get<1>()->domain(), "cloud");
    EXPECT_EQ(refused.get<1>()->code(), 202);
    EXPECT_TRUE(peer.requests().front().body.empty());
}

TEST_F(MediaAPIAccountsTest, AUserGUIDStaysOnePathSegment) {
    registered.cloud->currentUser()->setGuid("a/b?c");
    peer.script("DELETE", "/v1/users/a%2Fb%3Fc", LoopbackMediaAPIAnswer::json(204, ""));
    ErrorAnswer answer;
    client->deleteCurrentUser(answer.completion());
    ASSERT_TRUE(answer.wait());
    EXPECT_FALSE(answer.get<0>());
    EXPECT_EQ(peer.requests().back().target, "/v1/users/a%2Fb%3Fc");
}

using DevicesAnswer = RecordedCompletion<std::optional<std::vector<std::shared_ptr<KZUserDevice>>>, NSErrorPtr>;

TEST_F(MediaAPIAccountsTest, DeviceRegistrationOnTheCloudOnly) {
    const std::string devicesPath = "/v1/users/guid/devices";
    peer.script("POST", devicesPath, LoopbackMediaAPIAnswer::json(200, "{}"));
    peer.script("POST", devicesPath, LoopbackMediaAPIAnswer::json(500, "full"));
    peer.script("POST", devicesPath, LoopbackMediaAPIAnswer::json(500, ""));
    struct Case {
        std::optional<std::string> name;
        long code;
        std::string description;
    } cases[] = {
        {"", 0, ""},
        {"Phone", 500, "full"},
        {"Phone", 500, "Failed to add device."},
        {std::nullopt, 0, "Device ID, device name and user agent are required to add a new device."},
    };
    for (const auto& c : cases) {
        ErrorAnswer added;
        client->addDevice("dev 1", c.name, "agent", added.completion());
        ASSERT_TRUE(added.wait());
        if (c.description.empty()) {
            EXPECT_FALSE(added.get<0>());
            continue;
        }
        ASSERT_TRUE(added.get<0>());
        EXPECT_EQ(added.get<0>()->code(), c.code);
        EXPECT_EQ(added.get<0>()->localizedDescription(), c.description);
    }
    EXPECT_EQ(requestJSON(peer.requests().front()),
              Value(ValueDictionary{{"id", "dev 1"}, {"device_name", ""}, {"user_agent", "agent"}}));
    EXPECT_EQ(peer.requestCount(), 3u);

    peer.script("POST", devicesPath + "/dev%201", LoopbackMediaAPIAnswer::json(200, "{}"));
    peer.script("POST", devicesPath + "/dev%201", LoopbackMediaAPIAnswer::json(200, "{}"));
    peer.script("POST", devicesPath + "/dev%201", LoopbackMediaAPIAnswer::json(500, "x"));
    for (const auto& interface : {std::optional<std::string>(), std::optional<std::string>("10.0.0.3:8765")}) {
        ErrorAnswer updated;
        client->updateDevice("dev 1", interface, updated.completion());
        ASSERT_TRUE(updated.wait());
        EXPECT_FALSE(updated.get<0>());
        ValueArray expected;
        if (interface) expected.emplace_back(*interface);
        EXPECT_EQ(requestJSON(peer.requests().back())["interfaces"], Value(expected));
    }
    ErrorAnswer failedUpdate;
    client->updateDevice("dev 1", std::nullopt, failedUpdate.completion());
    ASSERT_TRUE(failedUpdate.wait());
    EXPECT_EQ(failedUpdate.get<0>()->code(), 0);
    EXPECT_EQ(failedUpdate.get<0>()->localizedDescription(), "Failed to update device.");

    auto desktop = std::make_shared<TestHubDevice>("pc-user", KZDeviceType_PC, peer.hostAndPort());
    auto hubClient = KZMediaAPIClient::initWithDevice(desktop, "webapi", true);
    ErrorAnswer refusedAdd, refusedUpdate;
    DevicesAnswer refusedList;
    hubClient->addDevice("d", "n", "a", refusedAdd.completion());
    hubClient->updateDevice("d", std::nullopt, refusedUpdate.completion());
    hubClient->fetchCurrentDevicesWithCompletionHandler(refusedList.completion());
    ASSERT_TRUE(refusedList.wait());
    EXPECT_EQ(refusedAdd.get<0>()->localizedDescription(), "Add device API only supported on cloud device.");
    EXPECT_EQ(refusedUpdate.get<0>()->localizedDescription(), "Update device API only supported on cloud device.");
    EXPECT_EQ(refusedList.get<1>()->localizedDescription(), "Devices API only supported on cloud device.");
    EXPECT_EQ(peer.requestCount(), 6u);
}

TEST_F(MediaAPIAccountsTest, DeviceListAnswers) {
    struct Case {
        const char* name;
        LoopbackMediaAPIAnswer answer;
        std::optional<std::size_t> count;
        std::string description;
    } cases[] = {
        {"empty", LoopbackMediaAPIAnswer::json(200, "[]"), 0, ""},
        {"two", LoopbackMediaAPIAnswer::json(200, R"([{"id":"a","device_name":"A","interfaces":["1.2.3.4:1"]},{"id":"b"},7])"),
         2, ""},
        {"server error", LoopbackMediaAPIAnswer::json(500, "busy"), std::nullopt,
         "Cloud Device List Retrieval - Failed to get devices."},
        {"not an array", LoopbackMediaAPIAnswer::json(200, R"({"id":"a"})"), std::nullopt,
         "Cloud Device List Retrieval - Failed to get devices."},
        {"no JSON", LoopbackMediaAPIAnswer::json(200, "<"), std::nullopt, "*"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        peer.script("GET", "/v1/users/guid/devices", c.answer);
        DevicesAnswer listed;
        client->fetchCurrentDevicesWithCompletionHandler(listed.completion());
        ASSERT_TRUE(listed.wait());
        auto devices = listed.get<0>();
        if (c.count) {
            ASSERT_TRUE(devices);
            EXPECT_EQ(devices->size(), *c.count);
            EXPECT_FALSE(listed.get<1>());
            if (*c.count == 2) {
                EXPECT_EQ((*devices)[0]->identifier(), "a");
                EXPECT_EQ((*devices)[0]->interfaces(), std::vector<std::string>{"1.2.3.4:1"});
            }
            continue;
        }
        EXPECT_FALSE(devices);
        ASSERT_TRUE(listed.get<1>());
        if (c.description != "*") {
            EXPECT_EQ(listed.get<1>()->localizedDescription(), c.description);
        }
    }
    auto sent = peer.requests().front();
    EXPECT_EQ(sent.header("accept"), "application/json");
    EXPECT_EQ(sent.header("content-type"), "application/json");
}

}  // namespace

/*
 * Checks the client's status, user, authorised and storage-offering requests with a loopback peer
 * standing in for the hub device. A test scripts an answer, makes the call, waits for the recorded
 * completion and then looks at the result and at what happened to the device. The identifier tests
 * also work on the device manager, which is shared beyond a single test, so devices registered
 * there are removed again at the end.
 */
#include <gtest/gtest.h>

#include "app/Device/KZDeviceManager.h"
#include "app/Device/KZFacebookDevice.h"
#include "app/Device/KZMediaAPIClient.h"
#include "app/Device/KZTwitterDevice.h"
#include "platform/dispatch/queue.h"
#include "tests/support/loopback_media_api_peer.h"
#include "tests/support/media_api_completion.h"
#include "tests/support/media_api_test_devices.h"
#include "tests/support/registered_test_devices.h"

namespace {

using InstanceAnswer = RecordedCompletion<std::optional<std::string>, std::optional<std::string>, NSErrorPtr>;
using ValueAnswer = RecordedCompletion<Value, NSErrorPtr>;
using PingAnswer = RecordedCompletion<bool, NSErrorPtr>;

// The pings of a desktop server at the loopback peer, whose API lives under "webapi".
class MediaAPIStatusTest : public testing::Test {
protected:
    // Tells the dispatch layer that the test's thread is the main one, which the authorised ping's
    // check for the main thread relies on.
    void SetUp() override { DispatchQueue::markMainThread(); }
    // A device left in the shared manager could turn up as the holder of an identifier in a later
    // test.
    void TearDown() override {
        // By the identifier each has now: a device may have been re-identified.
        for (const auto& device : registered_) unregisterTestDevice(KZDeviceManager::deviceManager(), device->identifier());
    }
    // One scripted answer serves one request, so a test that asks twice has to call this twice.
    void answerStatus(int status, const std::string& body) {
        peer.script("GET", "/webapi/status", LoopbackMediaAPIAnswer::json(status, body));
    }
    std::shared_ptr<TestHubDevice> registered(const std::string& identifier, unsigned type, int state) {
        auto device = std::make_shared<TestHubDevice>(identifier, type, "10.0.0.9:8080");
        device->setState(state);
        registerTestDevice(KZDeviceManager::deviceManager(), device);
        registered_.push_back(device);
        return device;
    }

    // The peer is declared first because the device takes its address, and the client is made for
    // that device.
    LoopbackMediaAPIPeer peer;
    std::shared_ptr<TestHubDevice> device =
        std::make_shared<TestHubDevice>("server-1", KZDeviceType_PCMaster, peer.hostAndPort());
    std::shared_ptr<KZMediaAPIClient> client = KZMediaAPIClient::initWithDevice(device, "webapi", true);

private:
    // Pointers are kept rather than identifiers, so TearDown reads the identifier a device has by
    // then.
    std::vector<KZDevicePtr> registered_;
};

TEST_F(MediaAPIStatusTest, TheStatusRenamesTheDeviceAndFailuresSayWhy) {
    device->setName("Old name");
    std::string nameWhenAnswered;
    answerStatus(200, R"({"instance_id":"srv","instance_name":"Study"})");
    InstanceAnswer named;
    // The wrapper notes the device's name while the handler runs. Looking after the wait would not
    // show whether the rename came before or after the answer.
    client->retrieveStatus([&](const std::optional<std::string>& id, const std::optional<std::string>& name, const NSErrorPtr& e) {
        nameWhenAnswered = device->name();
        named.completion()(id, name, e);
    });
    ASSERT_TRUE(named.wait());
    EXPECT_EQ(nameWhenAnswered, "Study") << "renamed before the handler runs";
    EXPECT_EQ(named.get<0>(), std::optional<std::string>("srv"));
    EXPECT_FALSE(named.get<2>());
    EXPECT_TRUE(named.queue() == client->dispatchQueue());
    ASSERT_EQ(peer.requestCount(), 1u);
    // The status request goes out without the authentication headers the other calls apply.
    EXPECT_EQ(peer.requests()[0].header("authorization"), "") << "the status needs no authentication";

    // Valid JSON that is no dictionary gives -1, while a bad status or a missing body gives the
    // status itself. The last row shows that a usable body does not rescue a 500.
    struct Case {
        const char* name;
        int status;
        const char* body;
        std::string domain;
        long code;
    } failures[] = {
        {"not a dictionary", 200, "[1,2]", "hub", -1},
        {"a number", 200, "7", "hub", -1},
        {"no body", 503, "", "hub", 503},
        {"a failure status with a body", 500, R"({"instance_id":"x"})", "hub", 500},
    };
    for (const auto& c : failures) {
        SCOPED_TRACE(c.name);
        answerStatus(c.status, c.body);
        InstanceAnswer answer;
        client->retrieveStatus(answer.completion());
        ASSERT_TRUE(answer.wait());
        const NSErrorPtr error = answer.get<2>();
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain(), c.domain);
        EXPECT_EQ(error->code(), c.code);
        EXPECT_EQ(error->localizedDescription(), "Request for status failed.");
        EXPECT_FALSE(answer.get<0>());
        PingAnswer ping;
        // The first answer was used up by retrieveStatus. The ping needs its own and must fail
        // with the same code.
        answerStatus(c.status, c.body);
        client->pingService(ping.completion());
        ASSERT_TRUE(ping.wait());
        EXPECT_FALSE(ping.get<0>());
        EXPECT_EQ(ping.get<1>()->code(), c.code);
    }
}

TEST_F(MediaAPIStatusTest, ADesktopServerTakesOverOnlyAnIdentifierItMayHave) {
    // Three holders, one for each outcome: a desktop server that is away can be displaced, a
    // connected one cannot, and a device of another type cannot even when it is away.
    registered("srv-away", KZDeviceType_PCMaster, KZDeviceState_Unreachable);
    registered("srv-busy", KZDeviceType_PCMaster, KZDeviceState_Connected);
    registered("lib-away", KZDeviceType_PC, KZDeviceState_Unreachable);
    // Rows run in order against the same registered holders. "srv-new" can be claimed repeatedly
    // because the pinging devices are never registered; it is refused in the later rows because of
    // their type.
    struct Case {
        const char* claimed;
        unsigned type;  // of the device that pings
        std::string identifier;
        std::string holderAfterwards;  // identifier of the claimed id's former holder, "" when none
    } cases[] = {
        {"srv-new", KZDeviceType_PCMaster, "srv-new", ""},
        {"srv-away", KZDeviceType_PCMaster, "srv-away", "10.0.0.9:8080"},
        {"srv-busy", KZDeviceType_PCMaster, "server-1", "srv-busy"},
        {"lib-away", KZDeviceType_PCMaster, "server-1", "lib-away"},
        {"srv-new", KZDeviceType_PC, "server-1", ""},
        {"srv-new", KZDeviceType_Cloud, "server-1", ""},
        {"KZCloudDevice", KZDeviceType_PCMaster, "server-1", ""},
        {KZLocalDeviceIdentifier, KZDeviceType_PCMaster, "server-1", ""},
        {KZFacebookDeviceUniqueIdentifier, KZDeviceType_PCMaster, "server-1", ""},
        {KZTwitterDeviceIdentifier, KZDeviceType_PCMaster, "server-1", ""},
        {"KZTessolanWebVideoDevice", KZDeviceType_PCMaster, "server-1", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.claimed) + " by type " + std::to_string(c.type));
        // A new device for each row, so that an identifier taken over in one does not carry into
        // the next.
        auto pinging = std::make_shared<TestHubDevice>("server-1", c.type, peer.hostAndPort());
        auto pingClient = KZMediaAPIClient::initWithDevice(pinging, "webapi", true);
        auto manager = KZDeviceManager::deviceManager();
        // Looked up before the ping, since a displaced holder can no longer be found under the
        // claimed identifier afterwards.
        const auto holder = manager->deviceForIdentifier(c.claimed);
        answerStatus(200, std::string(R"({"libraries":[{"id":"l1"}],"instance_name":"Study","instance_id":")") + c.claimed + "\"}");
        ValueAnswer answer;
        pingClient->pingUsers(answer.completion());
        ASSERT_TRUE(answer.wait());
        // A refused identifier is no error: the libraries arrive either way.
        EXPECT_FALSE(answer.get<1>());
        ASSERT_TRUE(answer.get<0>().isArray());
        EXPECT_EQ(answer.get<0>().asArray()->front()["id"].stringValue(), "l1");
        EXPECT_EQ(pinging->identifier(), c.identifier);
        if (!c.holderAfterwards.empty()) {
            ASSERT_TRUE(holder);
            EXPECT_EQ(holder->identifier(), c.holderAfterwards);
        }
    }
}

TEST_F(MediaAPIStatusTest, AServerWithoutLibrariesIsAnUnsupportedVersion) {
    // A dictionary without libraries and an answer that is no dictionary end in the same message.
    for (const char* body : {R"({"instance_id":"server-1"})", "[]"}) {
        SCOPED_TRACE(body);
        answerStatus(200, body);
        ValueAnswer answer;
        client->pingUsers(answer.completion());
        ASSERT_TRUE(answer.wait());
        ASSERT_TRUE(answer.get<1>());
        EXPECT_EQ(answer.get<1>()->domain(), "hub");
        EXPECT_EQ(answer.get<1>()->code(), -1);
        EXPECT_EQ(answer.get<1>()->localizedDescription(), "Unsupported version, please update your Ostrel Home Server.");
    }
}

TEST_F(MediaAPIStatusTest, TheAuthorisedPingAnswersOnTheMainQueueByStatus) {
    // The body is the same in each row, so the status alone decides.
    struct Case {
        int status;
        bool success;
    } cases[] = {{200, true}, {401, false}, {503, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        peer.script("GET", "/webapi/media_info/status", LoopbackMediaAPIAnswer::json(c.status, "{}"));
        PingAnswer ping;
        client->executeAuthorizedServicePing(ping.completion(), 5);
        ASSERT_TRUE(ping.wait());
        EXPECT_TRUE(ping.ranOnMainThread());
        EXPECT_EQ(ping.get<0>(), c.success);
        if (c.success) {
            EXPECT_FALSE(ping.get<1>());
            continue;
        }
        ASSERT_TRUE(ping.get<1>());
        EXPECT_EQ(ping.get<1>()->domain(), "");
        EXPECT_EQ(ping.get<1>()->code(), c.status);
        // The general text appears because the transport reported no error of its own.
        EXPECT_EQ(ping.get<1>()->localizedDescription(), "Ping failed");
    }
    // An answer announced whole and cut off halfway is a failed ping, told as the transport's error.
    auto cut = LoopbackMediaAPIAnswer::json(200, R"({"instance_id":"server-1","libraries":[]})");
    // The peer breaks off after 10 bytes of a longer body, so the client sees status 200 together
    // with a transport error.
    cut.cutAfterBytes = 10;
    peer.script("GET", "/webapi/media_info/status", cut);
    PingAnswer ping;
    client->executeAuthorizedServicePing(ping.completion(), 5);
    ASSERT_TRUE(ping.wait());
    EXPECT_FALSE(ping.get<0>());
    ASSERT_TRUE(ping.get<1>());
    // The code must come from the transport; a 200 here would mean the status had been wrapped up
    // as the error.
    EXPECT_NE(ping.get<1>()->code(), 200);
}

TEST_F(MediaAPIStatusTest, StorageOfferingsMustBeAList) {
    // Each failure takes its code from a different place: 401 keeps the status and the server's
    // text, an object in place of a list gives -1, and an empty 404 keeps its status with a fixed
    // text.
    struct Case {
        int status;
        const char* body;
        long code;  // 0: the list arrives
        const char* description;
    } cases[] = {
        {200, R"([{"code":"referral","allowed_storage":5}])", 0, ""},
        {401, "token expired", 401, "token expired"},
        {200, R"({"code":"referral"})", -1, "No storage offering plans."},
        {404, "", 404, "Request for storage offering plans failed."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        peer.script("GET", "/webapi/system/offerings", LoopbackMediaAPIAnswer::json(c.status, c.body));
        ValueAnswer answer;
        client->fetchStorageOfferingPlans(answer.completion());
        ASSERT_TRUE(answer.wait());
        if (c.code == 0) {
            EXPECT_FALSE(answer.get<1>());
            // The single offering must come through as a list of one.
            EXPECT_EQ(answer.get<0>().count(), 1u);
            continue;
        }
        ASSERT_TRUE(answer.get<1>());
        EXPECT_EQ(answer.get<1>()->domain(), "hub");
        EXPECT_EQ(answer.get<1>()->code(), c.code);
        EXPECT_EQ(answer.get<1>()->localizedDescription(), c.description);
    }
}

}  // namespace

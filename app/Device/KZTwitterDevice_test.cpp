/*
 * Checks the Twitter device against a loopback HTTP peer, a controllable reachability monitor and
 * a temporary home. The fixture's helpers turn asynchronous answers into return values by draining
 * the main queue until the handler has run. The tests cover account access, posting and its
 * errors, how the state depends on network and login, and which queue answers arrive on.
 */
#include "app/Device/KZTwitterDevice.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "app/Categories/NSError+KZ.h"
#include "platform/dispatch/test_support.h"
#include "platform/foundation/ns_user_defaults.h"
#include "tests/support/loopback_media_api_peer.h"
#include "tests/support/stand_in_reachability.h"
#include "tests/support/temporary_home.h"

namespace {

class TwitterDeviceTest : public testing::Test {
protected:
    void SetUp() override {
        DispatchQueue::markMainThread();
        // apiURLWithPath() reads this setting for each URL it builds, so it has to name the peer
        // before the first post.
        NSUserDefaults::standardUserDefaults()->setObject(Value("http://" + peer.hostAndPort()), KZTwitterDeviceAPIBaseURLKey);
        device = KZTwitterDevice::create(internet);
    }
    // The account settings of the system, and a device made over them (its store reads them when made).
    void writeAccounts(const ValueArray& accounts, bool granted = true) {
        // A failed ASSERT_TRUE leaves this helper but not the calling test, which would go on with
        // the previous device.
        ASSERT_TRUE(ACAccountStore::writeSettings(Value(ValueDictionary{
            {ACAccountTypeIdentifierTwitter, Value(ValueDictionary{{"accessGranted", Value(granted)}, {"accounts", Value(accounts)}})}})));
        // The old device is still alive while its successor is created on the same monitor, so it
        // is unhooked first; the stop in its destructor then does nothing.
        device->stopObservingNotifications();
        device = KZTwitterDevice::create(internet);
    }
    static Value account(const std::string& id, const std::string& name) {
        // The token "tok-<id>" is what the posting test later uses to recompute the expected
        // signature.
        EXPECT_TRUE(ACAccountStore::setCredentialTokenForAccount(id, "tok-" + id));
        return Value(ValueDictionary{{"identifier", Value(id)}, {"username", Value(name)}});
    }
    struct Access {
        bool answered = false;
        bool granted = false;
        std::vector<std::shared_ptr<KZTwitterUser>> users;
    };
    Access requestAccess() {
        Access access;
        device->requestAccessWithCompletionHandler([&](bool granted, const std::vector<std::shared_ptr<KZTwitterUser>>& users, const NSErrorPtr&) {
            EXPECT_TRUE(DispatchQueue::isMainThread());
            access = {true, granted, users};
        });
        // The handler writes to the local through a reference, so the helper has to wait here
        // before it returns.
        EXPECT_TRUE(drainMainUntil([&] { return access.answered; }));
        return access;
    }
    NSErrorPtr share(const std::string& message, bool* answeredInline = nullptr) {
        bool answered = false;
        NSErrorPtr result;
        device->shareURL(NSURL::URLWithString("http://tqm.me/abc"), message, [&](const NSErrorPtr& error) {
            result = error;
            answered = true;
        });
        // Read before the main queue is drained: true here would mean that the handler ran inside
        // shareURL() itself.
        if (answeredInline) *answeredInline = answered;
        EXPECT_TRUE(drainMainUntil([&] { return answered; }));
        return result;
    }
    void setOnline(bool value) {
        // The monitor's probe reads this flag, so it must hold the new value before evaluate() is
        // called.
        online = value;
        internet->evaluate();
        // The device applies a reachability change in a main-queue block, so the state is right
        // only after draining.
        EXPECT_TRUE(drainMainUntil([&] { return (device->state() != KZDeviceState_Unreachable) == value; }));
    }

    // Members are built in this order and destroyed in reverse: the home exists before everything
    // else, the flag before the monitor that reads it, and the device goes first.
    TemporaryHome home{"twitter-device"};
    LoopbackMediaAPIPeer peer;
    std::atomic<bool> online{true};
    ReachabilityPtr internet = standInInternetReachability([this] { return online.load(); });
    std::shared_ptr<KZTwitterDevice> device;
};

TEST_F(TwitterDeviceTest, AccessListsTheStoresAccountsInOrderOrNoneWhenRefused) {
    EXPECT_EQ(device->state(), KZDeviceState_Disconnected);
    EXPECT_EQ(device->identifier(), KZTwitterDeviceIdentifier);
    EXPECT_FALSE(KZTwitterDevice::isTwitterAvailable());
    writeAccounts({});
    auto none = requestAccess();
    EXPECT_TRUE(none.granted);
    EXPECT_TRUE(none.users.empty());

    writeAccounts({account("a1", "first"), account("a2", "second")});
    EXPECT_TRUE(KZTwitterDevice::isTwitterAvailable());
    auto two = requestAccess();
    ASSERT_EQ(two.users.size(), 2u);
    EXPECT_EQ(two.users[0]->username(), "first");
    EXPECT_EQ(two.users[1]->guid(), "a2");

    // The account is present but access is refused, so the empty list below comes from the refusal
    // and not from an empty store.
    writeAccounts({account("a1", "first")}, false);
    auto refused = requestAccess();
    EXPECT_FALSE(refused.granted);
    EXPECT_TRUE(refused.users.empty());
    EXPECT_EQ(device->state(), KZDeviceState_Disconnected);
}

TEST_F(TwitterDeviceTest, PostsTheMessageAndLinkSignedWithTheAccount) {
    // Starts as true, so the false expected below proves that share() wrote it.
    bool inlineAnswer = true;
    auto refused = share("Look", &inlineAnswer);
    EXPECT_FALSE(inlineAnswer);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->domain(), KZTwitterDeviceErrorDomain);
    EXPECT_EQ(refused->code(), 1);
    EXPECT_EQ(debugMessage(*refused), "Sharing requires logged in account (\"Look http://tqm.me/abc\")");
    // No request reached the peer: the refusal happens before anything is sent.
    EXPECT_EQ(peer.requestCount(), 0u);

    writeAccounts({account("a1", "first")});
    device->loginWithUser(requestAccess().users.at(0));
    EXPECT_EQ(device->state(), KZDeviceState_Connected);
    peer.script("POST", "/1.1/statuses/update.json", LoopbackMediaAPIAnswer::json(200, "{\"id\":1}"));
    // A null error pointer converts to false, so this expects a post without an error.
    EXPECT_FALSE(share("Look"));
    peer.script("POST", "/1.1/statuses/update.json", LoopbackMediaAPIAnswer::json(200, "{\"id\":2}"));
    EXPECT_FALSE(share(""));
    auto requests = peer.requests();
    ASSERT_EQ(requests.size(), 2u);
    // The status is percent-encoded as a form field: the space becomes %20, the colon %3A and each
    // slash %2F.
    EXPECT_EQ(requests[0].body, "status=Look%20http%3A%2F%2Ftqm.me%2Fabc");
    EXPECT_EQ(requests[1].body, "status=http%3A%2F%2Ftqm.me%2Fabc");
    const std::string url = "http://" + peer.hostAndPort() + "/1.1/statuses/update.json";
    // The signature covers the method, the full URL and the encoded body, so a change to any of
    // them would show here.
    EXPECT_EQ(requests[0].header("authorization"),
              "KZSign account=\"a1\", signature=\"" + SLRequest::signature("tok-a1", "POST", url, requests[0].body) + "\"");
    EXPECT_EQ(requests[0].header("authorization").find("tok-a1"), std::string::npos) << "the credential is not sent";

    // The byte 0xE9 is a Latin-1 letter that is not valid UTF-8 in this place. The expected debug
    // text holds its two-byte UTF-8 form, which shows that the body was converted.
    peer.script("POST", "/1.1/statuses/update.json", LoopbackMediaAPIAnswer::json(403, "{\"errors\":\"dup\xe9\"}"));
    auto failed = share("again");
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->code(), 2);
    EXPECT_EQ(failed->localizedDescription(), "Twitter API request failed.");
    EXPECT_EQ(debugMessage(*failed), url + " failed with status 403: {\"errors\":\"dup\xc3\xa9\"}");
}

TEST_F(TwitterDeviceTest, StateFollowsTheInternetAndKeepsTheUser) {
    writeAccounts({account("a1", "first")});
    device->loginWithUser(requestAccess().users.at(0));
    setOnline(false);
    EXPECT_EQ(device->state(), KZDeviceState_Unreachable);
    // Logging in again while offline must not lift the state to Connected.
    device->loginWithUser(device->currentTwitterUser());
    EXPECT_EQ(device->state(), KZDeviceState_Unreachable);
    // No new login is made here; Connected comes from the user kept through the outage.
    setOnline(true);
    EXPECT_EQ(device->state(), KZDeviceState_Connected);
    device->loginWithUser(nullptr);
    EXPECT_EQ(device->state(), KZDeviceState_Disconnected);
}

// Asked from a thread that runs no queue, each operation answers on the main queue.
TEST_F(TwitterDeviceTest, CallsFromAThreadWithoutAQueueAnswerOnTheMainQueue) {
    // Nobody logs in: the post takes the refusal path and the plain request goes out without an
    // account, so one scripted answer is enough.
    writeAccounts({account("a1", "first")});
    peer.script("POST", "/1.1/statuses/update.json", LoopbackMediaAPIAnswer::json(200, "{\"id\":1}"));
    struct Case {
        const char* name;
        std::function<void(std::function<void()>)> call;
    } cases[] = {
        {"access", [this](std::function<void()> done) {
             device->requestAccessWithCompletionHandler([done](bool, const std::vector<std::shared_ptr<KZTwitterUser>>&, const NSErrorPtr&) { done(); });
         }},
        {"a post while signed out", [this](std::function<void()> done) {
             device->postStatus("Look", [done](const NSErrorPtr&) { done(); });
         }},
        {"a request", [this](std::function<void()> done) {
             device->performTwitterRequestWithURL(NSURL::URLWithString("http://" + peer.hostAndPort() + "/1.1/statuses/update.json"), {},
                                                  SLRequestMethodPOST, [done](const NSData&, const NSHTTPURLResponsePtr&, const NSErrorPtr&) { done(); });
         }},
    };
    for (const auto& test : cases) {
        std::atomic<bool> answered{false}, onMain{false};
        // A plain thread has no dispatch queue, so the device has to fall back on the main queue.
        // The thread is joined before draining, so the answer must also work after the asking
        // thread has ended.
        std::thread([&] {
            test.call([&] {
                onMain = DispatchQueue::isMainThread();
                answered = true;
            });
        }).join();
        EXPECT_TRUE(drainMainUntil([&] { return answered.load(); })) << test.name;
        EXPECT_TRUE(onMain) << test.name;
    }
}

}  // namespace

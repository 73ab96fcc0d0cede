// The hub server's DNS-SD announcement against the real avahi-daemon of a private network namespace,
// read back with avahi-browse.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/HubServer/KZHubServer.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_run_loop.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/network/net_service_publisher.h"
#include "tests/support/avahi_namespace.h"
#include "tests/support/temporary_home.h"

namespace {

// A delayed call the server asked for, kept here so that a test reads its delay and decides when
// it runs.
struct HubPublishingTimer {
    double seconds;
    std::function<void()> block;
};

// The server under test gets its conditions and its scheduler from the fixture. The lambdas read
// the fields receiver and username at each call, so a test changes what the server sees by
// assigning to them.
class KZHubServerPublishingTest : public testing::Test {
protected:
    void SetUp() override {
        DispatchQueue::markMainThread();
        NSUserDefaults::standardUserDefaults()->setObject(Value("127.0.0.1"), KZHubServerInterfaceSetting);
        NSUserDefaults::standardUserDefaults()->setBool(true, "isBonjourEnabled");
        server = std::make_shared<KZHubServer>();
        server->setConditions({[] { return true; }, [] { return true; }, nullptr, [] { return true; },
                               [this] { return receiver; }, [] { return false; }, [this] { return username; }});
        // No time passes in these tests: a retry lands in timers and runs when the test calls its
        // block. The function handed back does nothing.
        server->setScheduler([this](double seconds, std::function<void()> block) {
            timers.push_back({seconds, std::move(block)});
            return std::function<void()>([] {});
        });
    }
    void TearDown() override { server->stop(); }

    std::optional<AvahiNamespace::BrowsedService> announced() const {
        // The daemon may list other services of the same type, so the server's own is picked by
        // its name; nullopt means that it is not listed now.
        for (const auto& service : AvahiNamespace::browse(KZHubServer::serviceType()))
            if (service.name == server->bonjourServiceName()) return service;
        return std::nullopt;
    }

    TemporaryHome home{"hub-publishing"};
    std::shared_ptr<KZHubServer> server;
    std::vector<HubPublishingTimer> timers;
    std::string username = "someone@example.com";
    bool receiver = false;
};

TEST_F(KZHubServerPublishingTest, TheRunningServerIsAnnouncedWhileAUserIsSignedIn) {
    // Outside the private namespace this starts the same test again inside it and returns, so the
    // lines below run only with a daemon of their own.
    if (!AvahiNamespace::inside()) return AvahiNamespace::rerunCurrentTestInside();
    ASSERT_TRUE(runMainRunLoopUntil(&NetServicePublisher::serviceDiscoveryRunning));

    EXPECT_EQ(server->bonjourServiceName(), "Mirovo on " + KZHubServer::deviceName());
    server->startIfNeeded();
    ASSERT_TRUE(server->isRunning());
    std::optional<AvahiNamespace::BrowsedService> service;
    // The assignment inside the condition keeps the service that ended the wait for the checks
    // below.
    ASSERT_TRUE(runMainRunLoopUntil([&] { return (service = announced()).has_value(); }));
    EXPECT_EQ(service->type, "_kz-media._tcp");
    EXPECT_EQ(service->port, server->listeningPort());
    std::vector<std::string> txt = service->txt;
    // Sorting makes the check independent of the order in which the entries come back; the
    // expected list is in alphabetical order.
    std::sort(txt.begin(), txt.end());
    // The MD5 of "someone@example.com", in upper-case hexadecimal.
    EXPECT_EQ(txt, (std::vector<std::string>{"device_id=" + server->uiDeviceId(),
                                             "device_name=" + KZHubServer::deviceName(),
                                             "model=" + KZHubServer::deviceModel(), "type=mobile",
                                             "user=16D113840F999444259F73BAC9AB8B10"}));

    // Signed out while a receiver keeps the server: it listens on, unannounced.
    receiver = true;
    // The name is cleared before the server is told, because the server asks the condition for it.
    username.clear();
    server->userSignedOutFromCloud();
    EXPECT_TRUE(server->isRunning());
    EXPECT_TRUE(runMainRunLoopUntil([&] { return !announced(); }));

    // Signing in again announces the running server at once.
    username = "someone@example.com";
    server->userSignedInToCloud();
    EXPECT_TRUE(runMainRunLoopUntil([&] { return announced().has_value(); }));

    server->stop();
    EXPECT_TRUE(runMainRunLoopUntil([&] { return !announced(); }));
}

TEST_F(KZHubServerPublishingTest, AFailedAnnouncementIsTriedAgainAfterOneSecondAndFiveAfterEveryThirdFailure) {
    // No daemon runs in this namespace, so each publication fails and asks for a retry.
    if (!AvahiNamespace::inside()) return AvahiNamespace::rerunCurrentTestInside(AvahiNamespace::Daemons::None);

    server->startIfNeeded();
    ASSERT_TRUE(server->isRunning());
    std::vector<double> delays;
    for (int failure = 0; failure < 4; ++failure) {
        ASSERT_TRUE(runMainRunLoopUntil([&] { return !timers.empty(); }));
        delays.push_back(timers.front().seconds);
        // The block is moved out and its entry erased before it runs, because running it publishes
        // again and can add a timer to the same vector.
        auto retry = std::move(timers.front().block);
        timers.erase(timers.begin());
        retry();
    }
    // Failures one and two wait 1 second, the third waits 5 and resets the count, and the fourth
    // starts over with 1.
    EXPECT_EQ(delays, (std::vector<double>{1, 1, 5, 1}));

    // About to stop, the retry that comes due does nothing.
    ASSERT_TRUE(runMainRunLoopUntil([&] { return !timers.empty(); }));
    server->setIsAboutToStop(true);
    timers.front().block();
    timers.erase(timers.begin());
    // Fifty passes of the run loop give a publication begun by mistake the chance to fail and
    // leave a timer behind.
    for (int pass = 0; pass < 50; ++pass) NSRunLoop::mainRunLoop().runOnce(std::chrono::steady_clock::now());
    EXPECT_TRUE(timers.empty());
    server->setIsAboutToStop(false);

    // Without the setting nothing is announced, so nothing fails.
    server->stop();
    // The server is stopped first, so that the changed setting is read by a new start.
    NSUserDefaults::standardUserDefaults()->setBool(false, "isBonjourEnabled");
    server->startIfNeeded();
    EXPECT_FALSE(server->isPublishing());
}

}  // namespace

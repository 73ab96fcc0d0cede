// A desktop server's user libraries follow the server's list of users, and a server that is let go is
// freed with its client and its user libraries, against a loopback desktop server.

#include "app/Device/KZPCMasterDevice.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/Device/KZDeviceManager.h"
#include "app/Device/KZPCDevice.h"
#include "platform/foundation/ns_notification_center.h"
#include "tests/support/loopback_media_server_peer.h"
#include "tests/support/media_server_device_test_fixture.h"

namespace {

class DesktopServerTest : public MediaServerDeviceTest {
protected:
    void SetUp() override {
        MediaServerDeviceTest::SetUp();
        // User libraries a server makes list into the test's library on the test's delays.
        NSNotificationCenter::defaultCenter().addObserver(
            this, KZDeviceManagerDidDiscoverDeviceNotification, Value(), [this](const NSNotification& note) {
                auto user = std::dynamic_pointer_cast<KZPCDevice>(note.userInfo.at("device").asObjectOf<KZDevice>());
                if (!user) return;
                configure(*user);
                reported.push_back(user->identifier());
            });
    }
    void TearDown() override {
        NSNotificationCenter::defaultCenter().removeObserver(this);
        MediaServerDeviceTest::TearDown();
    }

    static Value user(const std::string& identifier, const std::string& name, const std::string& basePath) {
        return Value(ValueDictionary{{"instance_id", Value(identifier)}, {"instance_name", Value(name)},
                                     {"base_url", Value(basePath)}});
    }
    static std::vector<std::string> identifiersOf(const KZPCMasterDevice& server) {
        std::vector<std::string> identifiers;
        for (const auto& device : server.userDevices()) identifiers.push_back(device->identifier());
        return identifiers;
    }

    std::vector<std::string> reported;
};

using Identifiers = std::vector<std::string>;

TEST_F(DesktopServerTest, UserLibrariesFollowTheServersListOnePerUser) {
    auto server = makeDevice<KZPCMasterDevice>("10.0.0.9:8080", "Den", "server-1");
    const Value listedTwice(ValueArray{user("user-a", "Ann", "/users/ann/"), user("user-b", "Bob", "users/bob"),
                                       user("user-b", "Bob again", "/users/bob2/")});
    server->checkPCUsers(listedTwice);
    ASSERT_EQ(identifiersOf(*server), (Identifiers{"user-a", "user-b"})) << "the same user listed twice makes one library";
    server->checkPCUsers(listedTwice);
    ASSERT_EQ(identifiersOf(*server), (Identifiers{"user-a", "user-b"})) << "and keeps one at the next poll";
    EXPECT_EQ(reported, (Identifiers{"user-a", "user-b"}));
    const auto ann = server->userDevices()[0];
    std::weak_ptr<KZPCDevice> bob = server->userDevices()[1];
    EXPECT_EQ(ann->apiEntryPoint(), "users/ann");
    EXPECT_EQ(bob.lock()->apiEntryPoint(), "users/bob");
    EXPECT_EQ(bob.lock()->name(), "Bob");
    EXPECT_EQ(ann->hostAndPort(), "10.0.0.9:8080");
    EXPECT_EQ(ann->parentDevice(), server);
    EXPECT_TRUE(ann->shouldPostStateChangeNotification());
    EXPECT_FALSE(bob.lock()->shouldPostStateChangeNotification()) << "one server announces one change";

    server->checkPCUsers(Value(ValueArray{user("user-a", "Ann", "/users/ann/"), user("user-c", "Cleo", "/users/cleo/")}));
    EXPECT_EQ(identifiersOf(*server), (Identifiers{"user-a", "user-c"}));
    EXPECT_EQ(server->userDevices()[0], ann) << "a user still listed keeps its library";
    EXPECT_EQ(reported, (Identifiers{"user-a", "user-b", "user-c"})) << "only the new user is reported";
    settle();
    EXPECT_TRUE(bob.expired()) << "the library of a user no longer listed is dropped and freed";

    // The server moves: its libraries are let go with the old address, and the next list makes them at the new one.
    std::weak_ptr<KZPCDevice> oldAnn = ann;
    server->setHostAndPort(std::string("10.0.0.10:8080"));
    EXPECT_TRUE(server->userDevices().empty());
    server->checkPCUsers(Value(ValueArray{user("user-a", "Ann", "/users/ann/")}));
    ASSERT_EQ(identifiersOf(*server), (Identifiers{"user-a"}));
    EXPECT_EQ(server->userDevices()[0]->hostAndPort(), "10.0.0.10:8080");
    EXPECT_NE(server->userDevices()[0], oldAnn.lock());
}

// A connected server asks for its users every 20 s, and a user added on the server gets its library.
TEST_F(DesktopServerTest, AConnectedServerPollsItsUsersEveryTwentySeconds) {
    LoopbackMediaServerPeer peer("desktop", "server-1", "Den");
    peer.setLibraries({{"user-a", "Ann", "/users/ann/", 1}});
    auto server = KZMediaServerDevice::make<KZPCMasterDevice>(peer.hostAndPort(), "Den", "server-1");
    configure(*server);
    // The state is looked at before the waiting blocks run: the answer that connects the server can come
    // between two looks, and running its next poll then would leave that poll's answer in flight.
    ASSERT_TRUE(runMainRunLoopUntil([&] {
        if (server->state() == KZDeviceState_Connected && server->userDevices().size() == 1) return true;
        runDelayed();
        return false;
    }));
    settleLibrary();
    const auto pollsWaiting = [&] {
        return std::count_if(delayed.begin(), delayed.end(), [](const Delayed& d) { return d.seconds == 20; });
    };
    // The next poll is scheduled once the list's answer has been handled, which a busy machine may finish later.
    ASSERT_TRUE(runMainRunLoopUntil([&] { return pollsWaiting() > 0; }));
    ASSERT_EQ(pollsWaiting(), 1) << "one poll waits at a time";
    peer.setLibraries({{"user-a", "Ann", "/users/ann/", 1}, {"user-b", "Bob", "/users/bob/", 1}});
    std::vector<double> waited;
    ASSERT_TRUE(runMainRunLoopUntil([&] {
        for (const double seconds : runDelayed()) waited.push_back(seconds);
        return server->userDevices().size() == 2;
    }));
    EXPECT_NE(std::find(waited.begin(), waited.end(), 20.0), waited.end());
    EXPECT_EQ(identifiersOf(*server), (Identifiers{"user-a", "user-b"}));
    // Out of the connected state the server polls no more: its users' libraries do not come back.
    server->disconnect();
    ASSERT_TRUE(server->userDevices().empty());
    for (int pass = 0; pass < 3; ++pass) runDelayed();
    EXPECT_TRUE(server->userDevices().empty());
    settleLibrary();
}

TEST_F(DesktopServerTest, AServerLetGoIsFreedWithItsClientAndItsUserLibraries) {
    LoopbackMediaServerPeer peer("desktop", "server-1", "Den");
    peer.setLibraries({{"user-a", "Ann", "/users/ann/", 3}, {"user-b", "Bob", "/users/bob/", 2}});
    std::vector<std::weak_ptr<KZMediaServerDevice>> devices;
    std::vector<std::weak_ptr<KZMediaAPIProtocol>> clients;
    {
        auto server = KZMediaServerDevice::make<KZPCMasterDevice>(peer.hostAndPort(), "Den", "server-1");
        configure(*server);
        ASSERT_TRUE(runMainRunLoopUntil([&] {
            runDelayed();
            if (server->state() != KZDeviceState_Connected || server->userDevices().size() != 2) return false;
            for (const auto& library : server->userDevices()) {
                if (library->state() != KZDeviceState_Connected || library->isRefreshing()) return false;
            }
            return true;
        }));
        settleLibrary();
        EXPECT_EQ(itemsOf("user-a"), 3u);
        EXPECT_EQ(itemsOf("user-b"), 2u);
        devices.push_back(server);
        clients.push_back(server->hubService());
        for (const auto& library : server->userDevices()) {
            devices.push_back(library);
            clients.push_back(library->hubService());
        }
    }
    settle();
    // A request cancelled with its client may still be finishing on the session's queue, which
    // holds the client until it has.
    runMainRunLoopUntil([&] {
        return std::all_of(clients.begin(), clients.end(), [](const auto& client) { return client.expired(); });
    });
    for (std::size_t i = 0; i < devices.size(); ++i) {
        EXPECT_TRUE(devices[i].expired()) << "device " << i;
        EXPECT_TRUE(clients[i].expired()) << "client " << i;
    }
}

}  // namespace

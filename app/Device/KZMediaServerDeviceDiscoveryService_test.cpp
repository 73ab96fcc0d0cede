// Discovery's decisions that need no daemon: which announced services are peers, what their TXT
// records say, which addresses count, the drive's broadcast request and replies, drives made from
// replies (a known drive moves, a second reply makes no second drive), the broadcast left alone with
// its setting off, and a reply from outside the phone's subnet over a real loopback socket. Cloud-reported
// devices get their status checks from loopback peers: the "/webapi" rule by user agent, three tries
// of an answer that is not JSON, five of a new address that does not prove the device, and no second
// device for an identifier already listed.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cctype>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/ApplicationSupport/KZReachability.h"
#include "app/ApplicationSupport/KZUniqueIdentifier.h"
#include "app/Categories/NSString+KZ.h"
#include "app/Device/KZCloudDevice.h"
#include "app/Device/KZMediaServerDeviceDiscoveryService.h"
#include "app/Device/KZMobileDevice.h"
#include "app/Device/KZPCMasterDevice.h"
#include "app/Device/KZRuzizoDevice.h"
#include "app/Device/KZUser.h"
#include "app/Device/KZUserDevice.h"
#include "app/HubServer/KZHubServer.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/foundation/ns_run_loop.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/network/async_udp_socket.h"
#include "platform/uikit/ui_application.h"
#include "tests/support/loopback_media_api_peer.h"
#include "tests/support/media_api_test_devices.h"
#include "tests/support/stand_in_reachability.h"
#include "tests/support/temporary_home.h"

namespace {

NSData txtRecord(const std::vector<std::string>& entries) {
    NSData record;
    for (const auto& entry : entries) {
        record.push_back(static_cast<std::uint8_t>(entry.size()));
        record.insert(record.end(), entry.begin(), entry.end());
    }
    return record;
}

NSNetService announced(const std::string& type, const std::string& name, const std::string& address,
                       const std::vector<std::string>& txt = {}, int port = 8080) {
    NSNetService service("local.", type, name, port);
    if (!address.empty()) {
        sockaddr_in socket{};
        socket.sin_family = AF_INET;
        socket.sin_port = htons(static_cast<std::uint16_t>(port));
        inet_pton(AF_INET, address.c_str(), &socket.sin_addr);
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(&socket);
        service.setAddresses({NSData(bytes, bytes + sizeof socket)});
    }
    service.setTXTRecordData(txtRecord(txt));
    return service;
}

NSData bytesOf(const std::string& text) { return NSData(text.begin(), text.end()); }

class DiscoveryServiceTest : public testing::Test {
protected:
    void SetUp() override {
        DispatchQueue::markMainThread();
        discovery = std::make_shared<KZMediaServerDeviceDiscoveryService>();
        discovery->setOwnIPAddress([] { return std::string("192.168.7.20"); });
    }
    // Everything the discovery queue has, then everything it handed to the main queue.
    void settle() {
        discovery->deviceDiscoveryQueue()->sync([] {});
        bool done = false;
        DispatchQueue::main()->async([&done] { done = true; });
        ASSERT_TRUE(runMainRunLoopUntil([&done] { return done; }));
    }
    // As settle, with the devices listed so far kept from pinging their made-up addresses.
    void settleOffline() {
        discovery->deviceDiscoveryQueue()->sync([] {});
        for (const auto& device : discovery->devicesArrayCopy()) device->setDelayedDispatch([](double, std::function<void()>) {});
        settle();
    }

    TemporaryHome home{"discovery-service"};
    std::shared_ptr<KZMediaServerDeviceDiscoveryService> discovery;
};

TEST_F(DiscoveryServiceTest, AnnouncedServicesArePeersByTypeAndName) {
    struct Case {
        const char* type;
        const char* name;
        bool mediaServer;
        bool drive;
    };
    const Case cases[] = {
        {"_kz-media._tcp", "Den", true, false},
        {"_kz-media._tcp.", "Den", true, false},
        {"_http._tcp", "SanDisk Flash 64", false, true},
        {"_http._tcp", "SanDisk Flash", false, true},
        {"_http._tcp", "My SanDisk Flash 64", false, false},
        {"_http._tcp", "Rezari Wireless Drive", false, true},
        {"_http._tcp", "Printer", false, false},
        {"_ipp._tcp", "SanDisk Flash 64", false, false},
    };
    for (const auto& entry : cases) {
        const NSNetService service = announced(entry.type, entry.name, "192.168.7.30");
        EXPECT_EQ(KZMediaServerDeviceDiscoveryService::isMediaServerNetService(service), entry.mediaServer)
            << entry.type << " " << entry.name;
        EXPECT_EQ(KZMediaServerDeviceDiscoveryService::isRuzizoNetService(service), entry.drive) << entry.type << " " << entry.name;
    }
    // The web server's fixed name is a setting.
    NSUserDefaults::standardUserDefaults()->setObject(Value("Attic Drive"), "ruzizoWebServerBonjourName");
    EXPECT_TRUE(KZMediaServerDeviceDiscoveryService::isRuzizoNetService(announced("_http._tcp", "Attic Drive", "192.168.7.30")));
    EXPECT_FALSE(KZMediaServerDeviceDiscoveryService::isRuzizoNetService(announced("_http._tcp", "Rezari Wireless Drive", "192.168.7.30")));
}

TEST_F(DiscoveryServiceTest, TXTRecordsGiveTheIdentifierAndTheHashedUser) {
    const NSNetService phone = announced("_kz-media._tcp", "Ann's phone", "192.168.7.31",
                                         {"device_id=phone-9", "user=0cc175b9c0f1b6a831c399e269772661", "other"});
    EXPECT_EQ(KZMediaServerDeviceDiscoveryService::deviceIDFromNetService(phone), "phone-9");
    EXPECT_EQ(KZMediaServerDeviceDiscoveryService::usernameOfCloudUserInService(phone), "0cc175b9c0f1b6a831c399e269772661");
    const NSNetService bare = announced("_kz-media._tcp", "Den", "192.168.7.31");
    EXPECT_EQ(KZMediaServerDeviceDiscoveryService::deviceIDFromNetService(bare), "");
    EXPECT_EQ(KZMediaServerDeviceDiscoveryService::usernameOfCloudUserInService(bare), "");
    // Nobody is signed in: no hashed user matches, and a service without one never does.
    EXPECT_FALSE(KZMediaServerDeviceDiscoveryService::netServiceUsernameMatchesCurrentCloudUsername(phone));
    EXPECT_FALSE(KZMediaServerDeviceDiscoveryService::netServiceUsernameMatchesCurrentCloudUsername(bare));
}

TEST_F(DiscoveryServiceTest, OnlyServicesAtAnotherAddressOfTheNetworkAreLegitimate) {
    struct Case {
        const char* address;
        bool acceptsLoopback;
        bool legitimate;
    };
    const Case cases[] = {
        {"192.168.7.30", false, true},
        {"127.0.0.1", false, false},
        {"0.0.0.0", false, false},
        {"127.0.0.1", true, true},
        {"192.168.7.20", false, false},  // this phone
        {"", false, false},              // not resolved to an address
    };
    for (const auto& entry : cases) {
        discovery->setAcceptsLoopbackServices(entry.acceptsLoopback);
        EXPECT_EQ(discovery->isServiceLegitimate(announced("_kz-media._tcp", "Den", entry.address)), entry.legitimate)
            << entry.address << " loopback " << entry.acceptsLoopback;
    }
    discovery->setAcceptsLoopbackServices(false);
    EXPECT_FALSE(discovery->isServiceLegitimate(announced("_http._tcp", "Printer", "192.168.7.30")));
}

TEST_F(DiscoveryServiceTest, ThisPhonesOwnServiceIsKnownByItsDeviceAndElseByItsName) {
    const std::string ownName = KZHubServer::publishedBonjourServiceName();
    const std::string ownDevice = "device_id=" + KZUniqueIdentifier::deviceIdentifierForVendor();
    struct Case {
        std::string name;
        std::vector<std::string> txt;
        bool legitimate;
    };
    const Case cases[] = {
        {ownName, {"device_id=phone-9"}, true},  // a phone on a host named like this one
        {"Another name", {ownDevice}, false},
        {ownName, {}, false},
        {"Den", {}, true},
    };
    for (const auto& entry : cases) {
        EXPECT_EQ(discovery->isServiceLegitimate(announced("_kz-media._tcp", entry.name, "192.168.7.31", entry.txt)), entry.legitimate)
            << entry.name << " " << (entry.txt.empty() ? "" : entry.txt.front());
    }
}

TEST_F(DiscoveryServiceTest, TheBroadcastRequestIsFortyBytesWithItsChecksumAndLength) {
    const NSData request = KZMediaServerDeviceDiscoveryService::ruzizoDiscoveryRequest();
    const std::string text(request.begin(), request.end());
    EXPECT_EQ(text.size(), 40u);
    EXPECT_EQ(text, "NsId1! 2548 26token=1\nfunction=Discovery");
    EXPECT_NE(text.find("26token=1"), std::string::npos);
}

TEST_F(DiscoveryServiceTest, RepliesGiveTheTextBetweenTheTagAndTheDocument) {
    struct Case {
        std::string reply;
        std::optional<std::string> identifier;
    };
    const Case cases[] = {
        {"NsId1!ABC123<?xml version=\"1.0\"?><drive/>", std::string("ABC123")},
        {"NsId1!<?xml version=\"1.0\"?><drive/>", std::string()},
        {"noise NsId1!D-2<?xml?>", std::string("D-2")},
        {"<?xml version=\"1.0\"?>NsId1!ABC123", std::nullopt},
        {"NsId1!ABC123", std::nullopt},
        {"ABC123<?xml version=\"1.0\"?>", std::nullopt},
        {"NsId1!AB\xff\xfe<?xml?>", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& entry : cases) {
        EXPECT_EQ(KZMediaServerDeviceDiscoveryService::ruzizoDeviceIDFromReply(bytesOf(entry.reply)), entry.identifier)
            << entry.reply;
    }
}

TEST_F(DiscoveryServiceTest, AReplyMakesADriveAtPortEightyAndAKnownDriveMoves) {
    discovery->createRuzizoDeviceWithHost("192.168.7.40", 80, "ABC123");
    settleOffline();
    ASSERT_EQ(discovery->devices().size(), 1u);
    auto drive = std::dynamic_pointer_cast<KZRuzizoDevice>(discovery->devices().front());
    ASSERT_TRUE(drive);
    EXPECT_EQ(drive->identifier(), "ABC123");
    EXPECT_EQ(drive->hostAndPort(), "192.168.7.40:80");
    EXPECT_FALSE(drive->isWebDAV());

    // The same drive from another address: moved, not listed twice.
    discovery->createRuzizoDeviceWithHost("192.168.7.41", 80, "ABC123");
    settleOffline();
    ASSERT_EQ(discovery->devices().size(), 1u);
    EXPECT_EQ(drive->hostAndPort(), "192.168.7.41:80");

    // Another identifier is another drive; an empty one is an identifier too.
    discovery->createRuzizoDeviceWithHost("192.168.7.42", 80, "");
    settleOffline();
    EXPECT_EQ(discovery->devices().size(), 2u);
    EXPECT_TRUE(discovery->deviceByDeviceID(""));
}

TEST_F(DiscoveryServiceTest, WithTheSettingOffNoSocketIsMade) {
    NSUserDefaults::standardUserDefaults()->setBool(false, "isRuzizoUDPDiscoveryEnabled");
    discovery->checkForRuzizoDevice();
    settle();
    EXPECT_FALSE(discovery->asyncUDPSocket());
}

// A drive answering on loopback: the request reaches it whole, and its reply, though from outside the
// phone's subnet, makes the drive at port 80 of loopback.
class LoopbackDriveResponder : public AsyncUDPSocketDelegate {
public:
    void udpSocketDidReceiveData(AsyncUDPSocket& from, const NSData& data, const std::string& host, int port) override {
        requests.emplace_back(data.begin(), data.end());
        const std::string reply = "NsId1!FAR-1<?xml version=\"1.0\"?><drive/>";
        from.sendData(NSData(reply.begin(), reply.end()), host, port, 5, 2);
        ++replies;
    }
    std::vector<std::string> requests;
    int replies = 0;
};

TEST_F(DiscoveryServiceTest, ABroadcastRepliedFromAnyHostMakesTheDriveOnce) {
    auto responder = std::make_shared<LoopbackDriveResponder>();
    auto socket = std::make_shared<AsyncUDPSocket>(std::weak_ptr<AsyncUDPSocketDelegate>(responder), DispatchQueue::main());
    ASSERT_TRUE(socket->bindToPort(0) && socket->beginReceiving()) << socket->error();
    auto defaults = NSUserDefaults::standardUserDefaults();
    defaults->setBool(true, "isRuzizoUDPDiscoveryEnabled");
    defaults->setInteger(socket->localPort(), "ruzizoUDPDiscoveryPort");
    defaults->setInteger(socket->localPort() + 1, "ruzizoUDPLocalPort");
    defaults->setObject(Value("127.0.0.1"), "ruzizoUDPBroadcastAddress");
    discovery->checkForRuzizoDevice();
    settle();
    ASSERT_TRUE(discovery->asyncUDPSocket()) << "the reply port is taken";
    ASSERT_TRUE(runMainRunLoopUntil([&] { return responder->replies == 1; }));
    EXPECT_EQ(responder->requests.front(), "NsId1! 2548 26token=1\nfunction=Discovery");
    ASSERT_TRUE(runMainRunLoopUntil([&] { return discovery->deviceByDeviceID("FAR-1") != nullptr; }));
    EXPECT_EQ(discovery->deviceByDeviceID("FAR-1")->hostAndPort(), "127.0.0.1:80");
    // A second round: the same drive again is not made twice.
    discovery->checkForRuzizoDevice();
    ASSERT_TRUE(runMainRunLoopUntil([&] { return responder->replies == 2; }));
    settle();
    EXPECT_EQ(discovery->devices().size(), 1u);
}

std::shared_ptr<KZUserDevice> cloudReported(const std::string& identifier, const std::string& agent, const std::string& interface) {
    auto device = std::make_shared<KZUserDevice>();
    device->setIdentifier(identifier);
    device->setUserAgent(agent);
    device->setInterfaces({interface});
    return device;
}

LoopbackMediaAPIAnswer textAnswer(int status, const std::string& body) {
    LoopbackMediaAPIAnswer answer;
    answer.status = status;
    answer.body = body;
    return answer;
}

class DiscoveryStatusCheckTest : public DiscoveryServiceTest {
protected:
    std::size_t runningChecks() {
        std::size_t running = 0;
        discovery->deviceDiscoveryQueue()->sync([&] { running = discovery->runningStatusChecks(); });
        return running;
    }
    // A desktop server already listed, kept from connecting anywhere.
    std::shared_ptr<KZPCMasterDevice> listed(const std::string& address, const std::string& identifier) {
        auto device = KZMediaServerDevice::make<KZPCMasterDevice>(address, "Den", identifier);
        device->setDelayedDispatch([](double, std::function<void()>) {});
        discovery->addDevice(device);
        return device;
    }
};

TEST_F(DiscoveryStatusCheckTest, TheUserAgentDecidesTheStatusPathAndAnAnswerNotJSONIsTriedThrice) {
    struct Case {
        const char* agent;
        const char* path;
    };
    const Case cases[] = {{"", "/webapi/status"}, {"kz_home_hub/3.2 (Linux)", "/webapi/status"}, {"Desktop/3.1", "/status"}};
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.agent);
        LoopbackMediaAPIPeer peer;
        peer.setDefaultAnswer(textAnswer(200, "<html>not a status</html>"));
        discovery->analyzeCloudReportedDevices({cloudReported("hub-1", entry.agent, peer.hostAndPort())});
        ASSERT_TRUE(runMainRunLoopUntil([&] { return peer.requestCount() == 3 && runningChecks() == 0; }));
        for (const auto& request : peer.requests()) EXPECT_EQ(request.path, entry.path);
        settle();
        EXPECT_EQ(peer.requestCount(), 3u);
        EXPECT_TRUE(discovery->devices().empty());
    }
}

TEST_F(DiscoveryStatusCheckTest, AKnownDeviceMovesOnlyToAnAddressThatProvesIt) {
    auto known = listed("192.168.7.50:80", "hub-1");
    LoopbackMediaAPIPeer stranger;
    stranger.setDefaultAnswer(textAnswer(404, "no"));
    discovery->analyzeCloudReportedDevices({cloudReported("hub-1", "Desktop/3.1", stranger.hostAndPort())});
    ASSERT_TRUE(runMainRunLoopUntil([&] { return stranger.requestCount() == 5 && runningChecks() == 0; }));
    settle();
    EXPECT_EQ(stranger.requestCount(), 5u);
    EXPECT_EQ(known->hostAndPort(), "192.168.7.50:80");

    // Another device's status at the address proves nothing either.
    LoopbackMediaAPIPeer other;
    other.setDefaultAnswer(LoopbackMediaAPIAnswer::json(200, R"({"instance_id":"hub-2","instance_name":"Loft"})"));
    discovery->analyzeCloudReportedDevices({cloudReported("hub-1", "Desktop/3.1", other.hostAndPort())});
    ASSERT_TRUE(runMainRunLoopUntil([&] { return other.requestCount() == 5 && runningChecks() == 0; }));
    settle();
    EXPECT_EQ(known->hostAndPort(), "192.168.7.50:80");

    LoopbackMediaAPIPeer home;
    home.setDefaultAnswer(LoopbackMediaAPIAnswer::json(200, R"({"instance_id":"hub-1","instance_name":"Den"})"));
    discovery->analyzeCloudReportedDevices({cloudReported("hub-1", "Desktop/3.1", home.hostAndPort())});
    ASSERT_TRUE(runMainRunLoopUntil([&] {
        settle();
        return known->hostAndPort() == home.hostAndPort();
    }));
    EXPECT_EQ(home.requests().front().path, "/status");
    EXPECT_EQ(discovery->devices().size(), 1u);
}

TEST_F(DiscoveryStatusCheckTest, AStatusNamingAListedDeviceMakesNoSecondOne) {
    listed("192.168.7.51:80", "hub-9");
    LoopbackMediaAPIPeer peer;
    peer.setDefaultAnswer(LoopbackMediaAPIAnswer::json(200, R"({"instance_id":"hub-9","instance_name":"Den"})"));
    discovery->analyzeCloudReportedDevices({cloudReported("someone-else", "Desktop/3.1", peer.hostAndPort())});
    ASSERT_TRUE(runMainRunLoopUntil([&] { return peer.requestCount() == 1 && runningChecks() == 0; }));
    settle();
    EXPECT_EQ(peer.requestCount(), 1u);
    ASSERT_EQ(discovery->devices().size(), 1u);
    EXPECT_EQ(discovery->devices().front()->identifier(), "hub-9");
    // An empty list leaves everything alone.
    discovery->analyzeCloudReportedDevices({});
    settle();
    EXPECT_EQ(discovery->devices().size(), 1u);
}

// A manual connect stops before its next request; the verification of a known device's new address
// runs its five attempts all the same, and moves the device when the address proves it.
TEST_F(DiscoveryStatusCheckTest, GoingToTheBackgroundStopsARunningCheckBeforeItsNextRequest) {
    struct Case {
        const char* name;
        bool knownElsewhere;  // a listed device at another address: the address is verified
    };
    for (const Case& entry : {Case{"new address", false}, Case{"known device's new address", true}}) {
        SCOPED_TRACE(entry.name);
        // The service as the app makes it, observing the application's notifications.
        discovery = KZMediaServerDeviceDiscoveryService::create();
        discovery->setOwnIPAddress([] { return std::string("192.168.7.20"); });
        if (entry.knownElsewhere) listed("192.168.7.50:80", "hub-1");
        LoopbackMediaAPIPeer peer;
        LoopbackMediaAPIAnswer held = textAnswer(404, "no");
        held.hold = true;
        peer.setDefaultAnswer(held);
        discovery->analyzeCloudReportedDevices({cloudReported("hub-1", "Desktop/3.1", peer.hostAndPort())});
        ASSERT_TRUE(peer.waitForRequests(1));
        EXPECT_EQ(runningChecks(), 1u);
        NSNotificationCenter::defaultCenter().postNotificationName(UIApplicationDidEnterBackgroundNotification, Value());
        settle();
        EXPECT_EQ(runningChecks(), 0u) << "cancelled and forgotten";
        if (entry.knownElsewhere) {
            peer.setDefaultAnswer(LoopbackMediaAPIAnswer::json(200, R"({"instance_id":"hub-1","instance_name":"Den"})"));
            peer.release();
            ASSERT_TRUE(runMainRunLoopUntil([&] {
                settle();
                return discovery->deviceByDeviceID("hub-1")->hostAndPort() == peer.hostAndPort();
            }));
            EXPECT_EQ(peer.requestCount(), 2u);
            EXPECT_EQ(discovery->devices().size(), 1u);
            continue;
        }
        // The answer to the running attempt comes after the cancel: no attempt follows it.
        peer.release();
        EXPECT_FALSE(peer.waitForRequests(2, std::chrono::milliseconds(500)));
        settle();
        EXPECT_EQ(peer.requestCount(), 1u);
        EXPECT_TRUE(discovery->devices().empty());
    }
}

TEST_F(DiscoveryStatusCheckTest, AReverseConnectMovesAKnownDeviceOnlyToAnAddressThatProvesIt) {
    auto known = listed("192.168.7.50:80", "hub-1");
    // An address without a port says nowhere to reach the device: it keeps its own and nothing is asked.
    discovery->reverseConnectToDeviceWithAddress(std::string("192.168.7.60"), std::string("hub-1"));
    settle();
    EXPECT_EQ(runningChecks(), 0u);
    EXPECT_EQ(known->hostAndPort(), "192.168.7.50:80");

    // A caller naming the device is not believed on its word...
    LoopbackMediaAPIPeer caller;
    caller.setDefaultAnswer(LoopbackMediaAPIAnswer::json(200, R"({"instance_id":"hub-2","instance_name":"Loft"})"));
    discovery->reverseConnectToDeviceWithAddress(caller.hostAndPort(), std::string("hub-1"));
    ASSERT_TRUE(runMainRunLoopUntil([&] { return caller.requestCount() == 5 && runningChecks() == 0; }));
    settle();
    EXPECT_EQ(known->hostAndPort(), "192.168.7.50:80");

    // ...only when the address's status names the device does the device move there.
    LoopbackMediaAPIPeer home;
    home.setDefaultAnswer(LoopbackMediaAPIAnswer::json(200, R"({"instance_id":"hub-1","instance_name":"Den"})"));
    discovery->reverseConnectToDeviceWithAddress(home.hostAndPort(), std::string("hub-1"));
    ASSERT_TRUE(runMainRunLoopUntil([&] {
        settle();
        return known->hostAndPort() == home.hostAndPort();
    }));
    EXPECT_EQ(home.requests().front().path, "/status");
    EXPECT_EQ(discovery->devices().size(), 1u);
}

TEST_F(DiscoveryStatusCheckTest, AReverseConnectOfAnUnknownPeerListsItFromItsStatus) {
    LoopbackMediaAPIPeer caller;
    caller.setDefaultAnswer(LoopbackMediaAPIAnswer::json(
        200, R"({"instance_id":"phone-7","instance_name":"Cleo's phone","instance_type":"mobile","instance_model":"Phone"})"));
    discovery->reverseConnectToDeviceWithAddress(caller.hostAndPort(), std::nullopt);
    ASSERT_TRUE(runMainRunLoopUntil([&] {
        settle();
        return discovery->deviceByDeviceID("phone-7") != nullptr;
    }));
    auto phone = std::dynamic_pointer_cast<KZMobileDevice>(discovery->deviceByDeviceID("phone-7"));
    ASSERT_TRUE(phone);
    EXPECT_EQ(phone->hostAndPort(), caller.hostAndPort());
    EXPECT_EQ(phone->name(), "Cleo's phone");
    EXPECT_EQ(caller.requests().front().path, "/status");
}

// Discovery as the application makes it (with its observers) on a stand-in Wi-Fi, with a signed-in
// user whose name phones hash into their TXT "user". Nothing is browsed: the test hands services to
// discovery as its browser would. Every announced peer is a loopback peer that refuses pings.
class DiscoveryBindingTest : public DiscoveryServiceTest {
protected:
    void SetUp() override {
        DiscoveryServiceTest::SetUp();
        previousInternet_ = KZReachability::internetReachability();
        previousWifi_ = KZReachability::wifiReachability();
        KZReachability::setSharedMonitors(standInInternetReachability(),
                                          standInNetworkReachability(Reachability::Kind::LocalWiFi,
                                                                     [] { return StandInNetwork::WiFi; }));
        UIApplication::sharedApplication()->setApplicationState(UIApplicationState::Active);
        NSUserDefaults::standardUserDefaults()->setBool(true, "isBonjourEnabled");
        signIn("ann@x.org");
        discovery = KZMediaServerDeviceDiscoveryService::create();
        browser = discovery->netServicesDiscovery();
        discovery->setNetServicesDiscovery(nullptr);
        discovery->setOwnIPAddress([] { return std::string("192.168.7.20"); });
        discovery->setAcceptsLoopbackServices(true);
        peer.setDefaultAnswer(textAnswer(404, "no"));
        discovery->startDeviceDiscovery();
        settle();
        ASSERT_TRUE(discovery->discoveryEnabled());
    }
    void TearDown() override {
        discovery.reset();
        UIApplication::sharedApplication()->setApplicationState(UIApplicationState::Inactive);
        KZReachability::setSharedMonitors(previousInternet_, previousWifi_);
    }
    void signIn(const std::string& username) {
        auto user = std::make_shared<KZUser>("guid-" + username);
        user->setUsername(username);
        cloud.cloud->setCurrentUser(user);
    }
    NSNetService phone(const std::string& identifier, const std::string& hashedUser) const {
        std::vector<std::string> txt{"type=mobile", "device_id=" + identifier, "device_name=Phone " + identifier, "model=Phone"};
        if (!hashedUser.empty()) txt.push_back("user=" + hashedUser);
        return announced("_kz-media._tcp", "phone " + identifier, "127.0.0.1", txt, peer.port());
    }
    void announce(const NSNetService& service) {
        discovery->netServiceDiscoveryDidDiscoverService(*browser, std::make_shared<NSNetService>(service));
    }
    void withdraw(const NSNetService& service) {
        discovery->netServiceDiscoveryDidRemoveService(*browser, std::make_shared<NSNetService>(service));
    }
    std::shared_ptr<KZMediaServerDevice> device(const std::string& identifier) const {
        return discovery->deviceByDeviceID(identifier);
    }
    static std::string lower(std::string text) {
        for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return text;
    }

    RegisteredTestCloud cloud{"cloud.localhost", KZCloudEnvironmentStage, "", ""};
    std::shared_ptr<KZNetServiceBrowser> browser;
    LoopbackMediaAPIPeer peer;

private:
    ReachabilityPtr previousInternet_;
    ReachabilityPtr previousWifi_;
};

TEST_F(DiscoveryBindingTest, PhonesOfTheSignedInUserAreBoundAndOthersWaitForTheirUserToSignIn) {
    announce(phone("phone-a", md5Hash("ann@x.org")));
    announce(phone("phone-b", md5Hash("bob@x.org")));
    announce(phone("phone-c", ""));
    announce(phone("phone-d", lower(md5Hash("ann@x.org"))));
    settle();
    auto ann = device("phone-a");
    ASSERT_TRUE(ann);
    EXPECT_TRUE(std::dynamic_pointer_cast<KZMobileDevice>(ann));
    EXPECT_TRUE(ann->netService()) << "bound to its service";
    EXPECT_EQ(ann->currentUser(), cloud.cloud->currentUser());
    EXPECT_EQ(ann->name(), "Phone phone-a");
    EXPECT_FALSE(device("phone-b")) << "another user's phone";
    EXPECT_FALSE(device("phone-c")) << "a phone naming no user";
    EXPECT_FALSE(device("phone-d")) << "the hash is compared exactly";

    // Bob signs in: the service that waited for him becomes his phone; the others still wait.
    signIn("bob@x.org");
    NSNotificationCenter::defaultCenter().postNotificationName(KZCloudDeviceUserSignedInToCloudNotification);
    ASSERT_TRUE(runMainRunLoopUntil([&] {
        settle();
        auto bob = device("phone-b");
        return bob && bob->netService();
    }));
    EXPECT_EQ(device("phone-b")->currentUser()->username(), "bob@x.org");
    EXPECT_FALSE(device("phone-c"));
    EXPECT_FALSE(device("phone-d"));
}

// Signing out stops browsing and sets the bound services free until the next sign-in; the Wi-Fi
// monitor alone decides whether to browse.
TEST_F(DiscoveryBindingTest, SigningOutSetsTheServicesFreeAndWiFiDecidesTheBrowsing) {
    auto& center = NSNotificationCenter::defaultCenter();
    announce(phone("phone-a", md5Hash("ann@x.org")));
    settle();
    auto ann = device("phone-a");
    ASSERT_TRUE(ann && ann->netService());
    cloud.cloud->setCurrentUser(nullptr);
    center.postNotificationName(KZCloudDeviceUserSignedOutFromCloudNotification);
    ASSERT_TRUE(runMainRunLoopUntil([&] {
        settle();
        return !ann->netService();
    }));
    EXPECT_FALSE(discovery->discoveryEnabled());
    signIn("ann@x.org");
    center.postNotificationName(KZCloudDeviceUserSignedInToCloudNotification);
    ASSERT_TRUE(runMainRunLoopUntil([&] {
        settle();
        auto again = device("phone-a");
        return again && again->netService();
    }));
    EXPECT_TRUE(discovery->discoveryEnabled());

    auto network = std::make_shared<StandInNetwork>(StandInNetwork::WiFi);
    KZReachability::setSharedMonitors(standInInternetReachability(),
                                      standInNetworkReachability(Reachability::Kind::LocalWiFi, [network] { return *network; }));
    const auto changed = [&](const ReachabilityPtr& monitor) {
        center.postNotificationName(kNetworkReachabilityChangedNotification, Value(monitor));
        settle();
        return discovery->discoveryEnabled();
    };
    *network = StandInNetwork::Cellular;
    EXPECT_FALSE(changed(KZReachability::wifiReachability())) << "off Wi-Fi";
    *network = StandInNetwork::WiFi;
    EXPECT_FALSE(changed(KZReachability::internetReachability())) << "another monitor's change is not looked at";
    EXPECT_TRUE(changed(KZReachability::wifiReachability())) << "back on Wi-Fi";
}

TEST_F(DiscoveryBindingTest, ServersAndDrivesGoByNameOneServerPerAddressAndAWithdrawnServiceUnbinds) {
    LoopbackMediaAPIPeer drivePeer;
    drivePeer.setDefaultAnswer(textAnswer(404, "no"));
    const NSNetService den = announced("_kz-media._tcp", "Den", "127.0.0.1", {}, peer.port());
    announce(den);
    announce(announced("_kz-media._tcp", "Loft", "127.0.0.1", {}, peer.port()));
    announce(announced("_kz-media._tcp", "SanDisk Flash 64", "127.0.0.1", {}, drivePeer.port()));
    settle();
    const auto listed = discovery->devicesArrayCopy();
    ASSERT_EQ(listed.size(), 2u) << "a second server at a listed server's address makes no device";
    auto server = std::dynamic_pointer_cast<KZPCMasterDevice>(device("Den"));
    ASSERT_TRUE(server) << "a server without a device_id goes by its service name";
    EXPECT_EQ(server->hostAndPort(), peer.hostAndPort());
    EXPECT_TRUE(server->netService());
    auto drive = std::dynamic_pointer_cast<KZRuzizoDevice>(device(KZRuzizoDeviceIdentifier));
    ASSERT_TRUE(drive) << "a drive's name makes a drive whatever the service type";
    EXPECT_EQ(drive->hostAndPort(), drivePeer.hostAndPort());
    EXPECT_TRUE(drive->netService());

    // Withdrawn, the server is unbound but stays listed; announced again, it is bound again.
    withdraw(announced("_kz-media._tcp", "Den", ""));
    ASSERT_TRUE(runMainRunLoopUntil([&] {
        settle();
        return !server->netService();
    }));
    EXPECT_EQ(discovery->devicesArrayCopy().size(), 2u);
    announce(den);
    ASSERT_TRUE(runMainRunLoopUntil([&] {
        settle();
        return server->netService() != nullptr;
    }));
    EXPECT_EQ(device("Den"), server);
}

}  // namespace

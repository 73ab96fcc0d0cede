// The local network end to end in a private network namespace with the real avahi-daemon: a desktop
// server announced with avahi-publish is found, verified and connected, and its two user libraries
// list their items into the media library; a storage drive announced as a WebDAV drive is listed
// and receives an upload; a drive that answers the broadcast is made from its reply; withdrawing the
// server's announcement unbinds it. The browser on its own: started twice it browses once, a service
// withdrawn while it resolves is reported removed, it stops once per type, and once stopped it reports
// nothing of what is announced.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "app/ApplicationSupport/KZApplicationSettings.h"
#include "app/ApplicationSupport/KZReachability.h"
#include "app/AssetLibrary/KZMediaItem.h"
#include "app/AssetLibrary/KZMediaItemGroup.h"
#include "app/AssetLibrary/KZMediaLibrary.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/AssetLibrary/KZMediaQuery.h"
#include "app/Device/KZDeviceManager.h"
#include "app/Device/KZMediaServerDeviceDiscoveryService.h"
#include "app/Device/KZNetServiceBrowser.h"
#include "app/Device/KZPCDevice.h"
#include "app/Device/KZPCMasterDevice.h"
#include "app/Device/KZRuzizoDevice.h"
#include "app/UploadManager/KZUploadProtocol.h"
#include "platform/foundation/ns_run_loop.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/network/async_udp_socket.h"
#include "platform/network/dns_sd_thread.h"
#include "platform/network/net_service_publisher.h"
#include "platform/uikit/ui_application.h"
#include "tests/support/avahi_namespace.h"
#include "tests/support/loopback_media_api_peer.h"
#include "tests/support/loopback_media_server_peer.h"
#include "tests/support/media_api_test_devices.h"
#include "tests/support/stand_in_reachability.h"
#include "tests/support/temporary_home.h"

namespace {

std::size_t libraryItemsOf(const std::string& identifier) {
    auto library = KZMediaLibrary::sharedMediaLibrary();
    NSErrorPtr error;
    auto results = library->executeQuery(*KZMediaQuery::queryForAllItemsFromDevice(identifier, ""), &error);
    return results ? results->size() : 0;
}

template <class Device>
std::shared_ptr<Device> listedDevice(const KZMediaServerDeviceDiscoveryService& service, const std::string& identifier) {
    for (const auto& device : service.devices()) {
        if (device->identifier() == identifier) return std::dynamic_pointer_cast<Device>(device);
    }
    return nullptr;
}

// The drive's side of the broadcast: it answers every request with its identifier and a document.
class BroadcastDriveResponder : public AsyncUDPSocketDelegate, public std::enable_shared_from_this<BroadcastDriveResponder> {
public:
    void start(int port) {
        socket = std::make_shared<AsyncUDPSocket>(weak_from_this(), DispatchQueue::main());
        ASSERT_TRUE(socket->bindToPort(port) && socket->beginReceiving()) << socket->error();
    }
    void udpSocketDidReceiveData(AsyncUDPSocket& from, const NSData& data, const std::string& host, int port) override {
        requests.emplace_back(data.begin(), data.end());
        const std::string reply = "NsId1!DRIVE-7<?xml version=\"1.0\"?><drive/>";
        from.sendData(NSData(reply.begin(), reply.end()), host, port, 5, 2);
    }
    std::shared_ptr<AsyncUDPSocket> socket;
    std::vector<std::string> requests;
};

}  // namespace

TEST(LocalNetworkRoad, AnnouncedPeersAreFoundListedAndUploadedTo) {
    if (!AvahiNamespace::inside()) return AvahiNamespace::rerunCurrentTestInside();
    ASSERT_TRUE(runMainRunLoopUntil(&NetServicePublisher::serviceDiscoveryRunning));
    DispatchQueue::markMainThread();
    TemporaryHome home{"local-network-road"};
    ASSERT_TRUE(KZMediaLibrary::initSharedMediaLibraryWithError(nullptr));
    auto defaults = NSUserDefaults::standardUserDefaults();
    defaults->setBool(true, "isBonjourEnabled");
    defaults->setBool(true, "isRuzizoUDPDiscoveryEnabled");
    defaults->setInteger(2651, "ruzizoUDPLocalPort");
    defaults->setObject(Value("10.78.0.255"), "ruzizoUDPBroadcastAddress");
    const auto previousInternet = KZReachability::internetReachability();
    const auto previousWifi = KZReachability::wifiReachability();
    KZReachability::setSharedMonitors(standInInternetReachability(),
                                      standInNetworkReachability(Reachability::Kind::LocalWiFi, [] { return StandInNetwork::WiFi; }));
    UIApplication::sharedApplication()->setApplicationState(UIApplicationState::Active);
    RegisteredTestCloud cloud("cloud.localhost:9", 5, "guid-ann", "token");

    // The peers listen on loopback; their announcements name a host whose address record is loopback.
    LoopbackMediaServerPeer server("desktop", "server-1", "Den");
    server.setLibraries({{"user-a", "Ann", "/users/ann/", 1250}, {"user-b", "Bo", "users/bo", 1250}});
    server.setPageLimit(500);
    LoopbackMediaAPIPeer drive;
    const std::string multistatus =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><D:multistatus xmlns:D=\"DAV:\"><D:response><D:href>/</D:href><D:propstat>"
        "<D:prop><D:getcontenttype>text/directory</D:getcontenttype></D:prop></D:propstat></D:response><D:response>"
        "<D:href>/trip.mp4</D:href><D:propstat><D:prop><D:getcontenttype>video/mp4</D:getcontenttype><D:getcontentlength>"
        "2048</D:getcontentlength></D:prop></D:propstat></D:response></D:multistatus>";
    drive.setResponder([multistatus](const LoopbackMediaAPIRequest& request) -> std::optional<LoopbackMediaAPIAnswer> {
        LoopbackMediaAPIAnswer answer;
        if (request.method == "PROPFIND") {
            answer.status = 207;
            answer.body = multistatus;
            return answer;
        }
        if (request.method == "PUT") {
            answer.status = 201;
            answer.body = "created";
            return answer;
        }
        return std::nullopt;
    });
    AvahiPublishProcess address({"-a", "-R", "den-server.local", "127.0.0.1"});
    auto publishedServer = std::make_unique<AvahiPublishProcess>(std::vector<std::string>{
        "-s", "-H", "den-server.local", "Den", "_kz-media._tcp", std::to_string(server.peer().port()), "device_id=server-1"});
    AvahiPublishProcess publishedDrive({"-s", "-H", "den-server.local", "SanDisk Flash 64", "_http._tcp", std::to_string(drive.port())});
    ASSERT_TRUE(address.running() && publishedServer->running() && publishedDrive.running());

    auto service = KZMediaServerDeviceDiscoveryService::create();
    service->setAcceptsLoopbackServices(true);
    auto manager = KZDeviceManager::managerWithServices({{KZDeviceDiscoveryServiceKeyMediaServers, service}});
    manager->setDeviceDiscoveryEnabled(true);

    // The server and its two libraries, 2,500 items in all.
    ASSERT_TRUE(runMainRunLoopUntil(
        [&] {
            return listedDevice<KZPCDevice>(*service, "user-a") && listedDevice<KZPCDevice>(*service, "user-b") &&
                   libraryItemsOf("user-a") == 1250 && libraryItemsOf("user-b") == 1250;
        },
        std::chrono::seconds(60)))
        << "items of user-a: " << libraryItemsOf("user-a") << ", of user-b: " << libraryItemsOf("user-b");
    auto master = listedDevice<KZPCMasterDevice>(*service, "server-1");
    ASSERT_TRUE(master);
    EXPECT_EQ(master->state(), KZDeviceState_Connected);
    EXPECT_EQ(master->hostAndPort(), server.hostAndPort());
    EXPECT_EQ(master->bonjourServiceName(), "Den");
    EXPECT_EQ(listedDevice<KZPCDevice>(*service, "user-a")->apiEntryPoint(), "users/ann");
    EXPECT_FALSE(server.listings("users/bo").empty());
    // Ann's items come without paths: they lie in her library's top folder, the one her screen shows.
    NSErrorPtr error;
    auto top = KZMediaLibrary::sharedMediaLibrary()->executeQuery(
        *KZMediaQuery::queryForRootGroupsFromDevices({"user-a"}, KZMediaItemGroupPropertyName), &error);
    ASSERT_TRUE(top);
    ASSERT_EQ(top->size(), 1u);
    auto folder = std::dynamic_pointer_cast<KZMediaItemGroup>(top->front());
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->count(), 1250u);

    // The WebDAV drive: listed, then a file goes to it.
    std::shared_ptr<KZRuzizoDevice> disk;
    ASSERT_TRUE(runMainRunLoopUntil([&] {
        disk = listedDevice<KZRuzizoDevice>(*service, KZRuzizoDeviceIdentifier);
        return disk && libraryItemsOf(KZRuzizoDeviceIdentifier) == 1;
    }));
    EXPECT_TRUE(disk->isWebDAV());
    const std::string file = home.path() + "/holiday-source.mov";
    std::ofstream(file, std::ios::binary) << std::string(5000, 'h');
    auto item = KZMediaItem::mediaItemWithProperties({{KZMediaItemPropertyTitle, Value("holiday")},
                                                      {KZMediaItemPropertyContainerFileType, Value(2)},
                                                      {KZMediaItemPropertyAssetURL, Value(NSURL::fileURLWithPath(file))}});
    NSObjectPtr made;
    disk->uploadForMediaItem(item, nullptr, {}, [&made](const NSObjectPtr& upload, const NSErrorPtr&) { made = upload; });
    auto upload = std::dynamic_pointer_cast<KZUploadProtocol>(made);
    ASSERT_TRUE(upload);
    upload->queue();
    ASSERT_TRUE(runMainRunLoopUntil([&] {
        for (const auto& request : drive.requests()) {
            if (request.method == "PUT") return true;
        }
        return false;
    }));
    for (const auto& request : drive.requests()) {
        if (request.method != "PUT") continue;
        EXPECT_EQ(request.target, "/files/holiday.mov");
        EXPECT_EQ(request.body, std::string(5000, 'h'));
    }

    // A drive that answers the broadcast, then its XML API at port 80 of the host it answered from.
    LoopbackMediaAPIPeer broadcastDrive("0.0.0.0", 80);
    broadcastDrive.setResponder([](const LoopbackMediaAPIRequest& request) -> std::optional<LoopbackMediaAPIAnswer> {
        if (request.method != "POST") return std::nullopt;
        LoopbackMediaAPIAnswer answer;
        answer.headers.emplace_back("Content-Type", "text/xml");
        if (request.body.find("operation=\"getInfo\"") != std::string::npos) {
            answer.body = "<?xml version=\"1.0\"?><ruzizo errcode=\"0\"><info><name>DRIVE-7</name></info></ruzizo>";
        } else {
            answer.body = "<?xml version=\"1.0\"?><ruzizo errcode=\"0\"><entry><path>beach.mp4</path><bytes>4096</bytes>"
                          "<is_dir>false</is_dir><modified>1700000000</modified></entry></ruzizo>";
        }
        return answer;
    });
    auto responder = std::make_shared<BroadcastDriveResponder>();
    responder->start(2650);
    service->checkForRuzizoDevice();
    ASSERT_TRUE(runMainRunLoopUntil([&] { return listedDevice<KZRuzizoDevice>(*service, "DRIVE-7") != nullptr; }));
    ASSERT_EQ(responder->requests.size(), 1u);
    EXPECT_EQ(responder->requests.front(), std::string("NsId1! 2548 26token=1\nfunction=Discovery"));
    const auto answered = listedDevice<KZRuzizoDevice>(*service, "DRIVE-7");
    const std::string host = answered->hostAndPort().value_or("");
    EXPECT_EQ(host.substr(host.size() - 3), ":80");
    EXPECT_FALSE(answered->isWebDAV());
    // The drive so found is pinged, then listed.
    ASSERT_TRUE(runMainRunLoopUntil([&] { return libraryItemsOf("DRIVE-7") == 1; }, std::chrono::seconds(20)))
        << broadcastDrive.requestCount() << " requests reached the drive";
    bool listed = false;
    for (const auto& request : broadcastDrive.requests()) listed |= request.body.find("operation=\"getDir\"") != std::string::npos;
    EXPECT_TRUE(listed);

    // The server's announcement goes: its device stays listed, unbound.
    publishedServer.reset();
    EXPECT_TRUE(runMainRunLoopUntil([&] { return master->netService() == nullptr; }, std::chrono::seconds(20)));
    EXPECT_TRUE(listedDevice<KZPCMasterDevice>(*service, "server-1"));

    manager->setDeviceDiscoveryEnabled(false);
    UIApplication::sharedApplication()->setApplicationState(UIApplicationState::Inactive);
    KZReachability::setSharedMonitors(previousInternet, previousWifi);
    // The process ends after this test: no listing of the library may still run on the import queue
    // while its statics go. The devices stop, then the queue finishes what it was given.
    for (const auto& device : service->devices()) device->disconnect();
    KZMediaLibrary::sharedMediaLibrary()->importQueue()->sync([] {});
}

namespace {

// The browser's reports, made on its thread, kept for the test's thread.
class RecordingBrowserDelegate : public KZNetServiceDiscoveryDelegate {
public:
    void netServiceDiscoveryDidDiscoverService(KZNetServiceBrowser&, const KZNetServicePtr& service) override {
        std::lock_guard lock(mutex);
        found.push_back(service->name() + " " + std::to_string(service->port()));
    }
    void netServiceDiscoveryDidRemoveService(KZNetServiceBrowser&, const KZNetServicePtr& service) override {
        std::lock_guard lock(mutex);
        removed.push_back(service->name());
    }
    void netServiceDiscoveryDidStopBrowsingNetServices(KZNetServiceBrowser&) override {
        std::lock_guard lock(mutex);
        ++stops;
    }
    std::vector<std::string> foundNow() {
        std::lock_guard lock(mutex);
        return found;
    }
    std::vector<std::string> removedNow() {
        std::lock_guard lock(mutex);
        return removed;
    }
    int stopsNow() {
        std::lock_guard lock(mutex);
        return stops;
    }

private:
    std::mutex mutex;
    std::vector<std::string> found;
    std::vector<std::string> removed;
    int stops = 0;
};

bool contains(const std::vector<std::string>& list, const std::string& entry) {
    return std::find(list.begin(), list.end(), entry) != list.end();
}

}  // namespace

TEST(LocalNetworkRoad, TheBrowserStartsOnceStopsPerTypeAndReportsNothingOnceStopped) {
    if (!AvahiNamespace::inside()) return AvahiNamespace::rerunCurrentTestInside();
    ASSERT_TRUE(runMainRunLoopUntil(&NetServicePublisher::serviceDiscoveryRunning));
    DispatchQueue::markMainThread();
    auto browser = KZNetServiceBrowser::initWithNetServiceTypes({"_http._tcp", "_kz-media._tcp"});
    auto delegate = std::make_shared<RecordingBrowserDelegate>();
    browser->setDelegate(delegate);
    browser->startDiscovery();
    browser->startDiscovery();

    // Announced under the daemon's own host name, whose addresses are the namespace's links.
    AvahiPublishProcess study({"-s", "Study", "_kz-media._tcp", "8101"});
    auto drive = std::make_unique<AvahiPublishProcess>(std::vector<std::string>{"-s", "SanDisk Flash 8", "_http._tcp", "8102"});
    ASSERT_TRUE(runMainRunLoopUntil([&] {
        const auto found = delegate->foundNow();
        return contains(found, "Study 8101") && contains(found, "SanDisk Flash 8 8102");
    }, std::chrono::seconds(20))) << testing::PrintToString(delegate->foundNow());
    EXPECT_EQ(browser->browsersMade(), 2);

    // A withdrawn announcement is reported as removed.
    drive.reset();
    ASSERT_TRUE(runMainRunLoopUntil([&] { return contains(delegate->removedNow(), "SanDisk Flash 8"); }, std::chrono::seconds(20)));

    // A service on a host without an address never resolves. Withdrawn while its resolve runs, it is
    // reported removed all the same, though it was never reported found. A browse of its own tells when
    // the daemon has announced it.
    auto ghost = std::make_unique<AvahiPublishProcess>(
        std::vector<std::string>{"-s", "-H", "ghost-host.local", "Ghost", "_kz-media._tcp", "8104"});
    DNSSDThread witnessThread("ghost-witness");
    std::atomic<bool> ghostAnnounced{false};
    witnessThread.perform([&] {
        witnessThread.browse(
            "_kz-media._tcp", "local.",
            [&](const DNSSDThread::Found& found) {
                if (found.service.name() == "Ghost") ghostAnnounced = true;
            },
            [](const DNSSDThread::Found&) {});
    });
    ASSERT_TRUE(runMainRunLoopUntil([&] { return ghostAnnounced.load(); }, std::chrono::seconds(20)));
    ghost.reset();
    ASSERT_TRUE(runMainRunLoopUntil([&] { return contains(delegate->removedNow(), "Ghost"); }, std::chrono::seconds(20)));
    EXPECT_FALSE(contains(delegate->foundNow(), "Ghost 8104"));

    // Stopping reports once per type; what is announced afterwards only reaches a browser still on.
    browser->stopDiscovery();
    ASSERT_TRUE(runMainRunLoopUntil([&] { return delegate->stopsNow() == 2; }));
    auto witness = KZNetServiceBrowser::initWithNetServiceTypes({"_kz-media._tcp"});
    auto witnessed = std::make_shared<RecordingBrowserDelegate>();
    witness->setDelegate(witnessed);
    witness->startDiscovery();
    AvahiPublishProcess late({"-s", "Late", "_kz-media._tcp", "8103"});
    ASSERT_TRUE(runMainRunLoopUntil([&] { return contains(witnessed->foundNow(), "Late 8103"); }, std::chrono::seconds(20)));
    EXPECT_FALSE(contains(delegate->foundNow(), "Late 8103"));
    EXPECT_EQ(delegate->stopsNow(), 2);

    // Started again: browsers are made anew and the late service is found.
    browser->startDiscovery();
    ASSERT_TRUE(runMainRunLoopUntil([&] { return contains(delegate->foundNow(), "Late 8103"); }, std::chrono::seconds(20)));
    EXPECT_EQ(browser->browsersMade(), 4);
    witness->stopDiscovery();
    browser->stopDiscovery();
}

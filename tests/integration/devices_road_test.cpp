// The devices' road: discovery switched on over the phone, the cloud, Facebook (scripted manager) and
// a network service's peers; every lookup finds them, Facebook connects with write permission, and the
// phone hands out a cast URL on the hub server's address and port.

#include <gtest/gtest.h>

#include "app/ApplicationSupport/KZNetUtils.h"
#include "app/AssetLibrary/KZMediaItem.h"
#include "app/AssetLibrary/KZMediaLibrary.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/ChromeCast/KZChromeCastUtils.h"
#include "app/ChromeCast/KZChromeDevice.h"
#include "app/Device/KZCloudDevice.h"
#include "app/Device/KZDeviceManager.h"
#include "app/Device/KZFacebookDevice.h"
#include "app/Device/KZLocalDevice.h"
#include "platform/dispatch/test_support.h"
#include "tests/support/scripted_facebook_manager.h"
#include "tests/support/stand_in_hub_server.h"
#include "tests/support/stand_in_reachability.h"
#include "tests/support/temporary_home.h"
#include "tests/support/test_discovery_service.h"

namespace {

// Deriving from KZMediaLibrary brings setSharedMediaLibrary into reach of install(). The test
// creates no object of this type and uses it for that one call: first with the library it made, at
// the end with nullptr.
struct DevicesRoadLibrary : KZMediaLibrary {
    static void install(std::shared_ptr<KZMediaLibrary> library) { setSharedMediaLibrary(std::move(library)); }
};

TEST(DevicesRoad, DiscoveryLookupsFacebookWithWritePermissionAndACastURL) {
    // The drainMainUntil calls below run on this thread, so it is marked as the main one before
    // anything is set up.
    DispatchQueue::markMainThread();
    TemporaryHome home("devices-road");
    auto library = KZMediaLibrary::init();
    ASSERT_TRUE(library);
    DevicesRoadLibrary::install(library);
    ScriptedFacebookManagerInstallation facebook;
    // The same port is written out again in the expected cast URL near the end, so the two must
    // change together.
    StandInHubServerInstallation hub(18431);
    // Only the Facebook device of this road listens to the scripted manager, not the app's own one.
    KZDeviceManager::deviceManager()->rebuildDeviceCache();
    // The device comes back as its base type. If it is null or of another class, the cast gives
    // null and there is nothing to silence.
    if (auto appFacebook = std::dynamic_pointer_cast<KZFacebookDevice>(KZDeviceManager::deviceManager()->facebookDevice()))
        appFacebook->stopObservingNotifications();

    auto local = std::make_shared<KZLocalDeviceDiscoveryService>();
    auto cloud = std::make_shared<KZCloudDeviceDiscoveryService>();
    // Kept in a variable of its own so that the test can call connectWithOptions on it later and
    // compare it with what the manager hands out.
    auto facebookDevice = KZFacebookDevice::create(standInInternetReachability());
    auto facebookService = std::make_shared<KZSingleDeviceDiscoveryService>(
        facebookDevice, KZSingleDeviceDiscoveryService::Properties::KeptByService);
    auto peers = std::make_shared<TestDiscoveryService>();
    auto peer = std::make_shared<KZDevice>("road-phone", KZDeviceType_Mobile, "mobile", "Other phone");
    // Connected before it joins the service and before discovery starts, because
    // connectedDevicesWithType is expected to list it below.
    peer->setState(KZDeviceState_Connected);
    peers->add(peer);
    // The 512 beside the Facebook service is the number that deviceIdExistsWithinDevicesOfType is
    // asked with below.
    auto manager = KZDeviceManager::managerWithServices({{1, local}, {4, cloud}, {512, facebookService}, {128, peers}});
    manager->setDeviceDiscoveryEnabled(true);

    // These comparisons are between shared pointers, so the manager has to hand out the very
    // object its service holds. A second device with the same identifier would fail.
    EXPECT_EQ(manager->localDevice(), local->device());
    EXPECT_EQ(manager->cloudDevice(), cloud->device());
    EXPECT_EQ(manager->facebookDevice(), facebookDevice);
    EXPECT_EQ(manager->deviceForIdentifier("road-phone"), peer);
    EXPECT_EQ(manager->deviceForIdentifier(KZLocalDeviceIdentifier), local->device());
    EXPECT_EQ(manager->deviceForIdentifier("KZCloudDevice"), cloud->device());
    // Comparing whole vectors also rules out extra and repeated devices.
    EXPECT_EQ(manager->devicesWithType(KZDeviceType_Mobile), std::vector<KZDevicePtr>{peer});
    // The types are joined as bits, so one call asks for both. The order counts too: the phone
    // itself first, then the peer.
    EXPECT_EQ(manager->connectedDevicesWithType(KZDeviceType_Local | KZDeviceType_Mobile),
              (std::vector<KZDevicePtr>{local->device(), peer}));
    EXPECT_TRUE(manager->deviceIdExistsWithinDevicesOfType("KZFacebookDeviceUniqueIdentifier", 512));

    // Facebook with write permission: login, user info and permission answered by the scripted manager.
    NSErrorPtr facebookError;
    bool facebookAnswered = false;
    facebookDevice->connectWithOptions({{KZFacebookDeviceConnectRequestWritePermissions, Value(true)}},
                                       [&](const KZDevicePtr&, const NSErrorPtr& error) {
                                           // The error is stored before the flag is raised, so
                                           // once the wait below sees the flag the result is
                                           // complete.
                                           facebookError = error;
                                           facebookAnswered = true;
                                       });
    facebook.manager->answerLogin();
    // The permission answer must wait for its question. After the login answer the device asks for
    // more rights, and the count reaching 1 shows that it has done so.
    ASSERT_TRUE(drainMainUntil([&] { return facebook.manager->reauthorizations == 1; }));
    facebook.manager->answerWritePermissions(true);
    facebook.manager->answerUserInfo("road-user");
    ASSERT_TRUE(drainMainUntil([&] { return facebookAnswered; }));
    EXPECT_FALSE(facebookError);
    EXPECT_EQ(facebookDevice->state(), KZDeviceState_Connected);
    EXPECT_TRUE(facebookDevice->hasWritePermissions());

    // A cast of a phone item: a URL on the hub server.
    KZChromeCastUtils::setCastabilityCheck([](const KZMediaItemPtr&, KZChromeCastUtils::CastableHandler handler) { handler(nullptr); });
    // The item names the phone as its device, the same device that is asked for the playback URL
    // below.
    auto item = KZMediaItem::mediaItemWithProperties({{KZMediaItemPropertyPersistentID, "road-1"},
                                                      {KZMediaItemPropertyDeviceID, KZLocalDeviceIdentifier},
                                                      {KZMediaItemPropertyAssetFileName, "road.mp4"}});
    // Atomic so that the handler may run on another thread. It fills playback first and sets the
    // flag last, so playback can be read without a lock after the wait.
    std::atomic<bool> cast{false};
    KZResolvedPlayback playback;
    manager->localDevice()->resolvePlaybackURL(item, 0, std::make_shared<KZChromeDevice>("127.0.0.1", "Receiver"), 0,
                                               [&](const KZResolvedPlayback& answer) {
                                                   playback = answer;
                                                   cast = true;
                                               });
    ASSERT_TRUE(drainMainUntil([&] { return cast.load(); }));
    // Taken out before the answer is checked, so a failed assertion below does not leave the
    // scripted check installed for other tests.
    KZChromeCastUtils::setCastabilityCheck(nullptr);
    ASSERT_FALSE(playback.error);
    const NSURL* url = playback.properties[KZMediaItemPropertyAssetURL].asURL();
    ASSERT_TRUE(url);
    // Searching backwards from position 0 can match nowhere but at the start, so the result is 0
    // for a URL with this prefix and npos for others. What follows the question mark is left open.
    EXPECT_EQ(url->absoluteString().rfind("http://" + KZNetUtils::currentIPAddress() + ":18431/download?", 0), 0u)
        << url->absoluteString();
    EXPECT_EQ(playback.deliveryType, 3);
    DevicesRoadLibrary::install(nullptr);
}

}  // namespace

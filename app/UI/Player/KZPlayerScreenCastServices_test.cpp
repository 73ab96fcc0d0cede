// The player screens' casting neighbour as the app installs it: the cast controller's receivers,
// selection, item to load and castability behind the screen services.

#include "app/UI/Player/KZPlayerScreenCastServices.h"

#include <gtest/gtest.h>

#include <atomic>

#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/AssetLibrary/media_test_devices.h"
#include "app/ChromeCast/KZChromeCastController.h"
#include "app/UI/Player/KZPlayerScreenServices.h"
#include "platform/foundation/ns_run_loop.h"
#include "platform/foundation/ns_user_defaults.h"
#include "tests/support/cast_receiver_peer.h"
#include "tests/support/ui_test_environment.h"

namespace {

// Discovery that does nothing when scanning starts or stops, so receivers appear solely when a
// test reports them.
class ServicesCastDiscovery : public CastDeviceManager {
public:
    ServicesCastDiscovery() : CastDeviceManager(std::make_shared<CastContext>("test")) {}
    void startScan() override {}
    void stopScan() override {}
};

}  // namespace

// Installs the services as the app does, then swaps in a controller with stubbed discovery and no
// media library. The services find the shared controller at call time, so they work on the swapped
// one.
class PlayerScreenCastServicesTest : public testing::Test {
protected:
    void SetUp() override {
        // The services compare the calling thread with the main one; marking this thread lets
        // their reads run directly instead of being dispatched to a main queue that nobody is
        // running.
        DispatchQueue::markMainThread();
        NSUserDefaults::standardUserDefaults()->setInteger(1, "chromecastReceiver");
        KZInstallPlayerScreenCastServices();
        // The installed environment with discovery that never leaves the process.
        auto castEnvironment = KZPlayerScreensCastEnvironment();
        // Replaced after the install, so the player functions in the environment stay the real
        // ones.
        castEnvironment.makeDeviceManager = [] {
            return KZChromeDeviceManager::createWithDeviceManager(std::make_shared<ServicesCastDiscovery>());
        };
        castEnvironment.mediaLibrary = [] { return std::shared_ptr<KZMediaLibrary>(); };
        KZChromeCastController::resetSharedChromeCastController(castEnvironment);
    }
    void TearDown() override {
        if (auto cast = KZChromeCastController::sharedChromeCastController()) {
            // Deselecting comes first, then the run loop turns until no session is left shutting
            // down; resetting the controller earlier would drop it while sessions are still
            // ending.
            cast->setSelectedChromeCastDevice(nullptr);
            runMainRunLoopUntil([&] { return cast->shutDownSessions().empty(); });
        }
        KZChromeCastController::resetSharedChromeCastController({});
        KZPlayerScreenServices::setShared({});
    }

    UITestEnvironment environment{"player-cast-services"};
    media_test::DeviceRegistration devices;
};

TEST_F(PlayerScreenCastServicesTest, TheScreenServicesReadAndDriveTheCastController) {
    auto cast = KZChromeCastController::sharedChromeCastController();
    ASSERT_TRUE(cast);
    auto& services = KZPlayerScreenServices::shared();
    // Zero here shows that the stubbed discovery found nothing by itself.
    EXPECT_EQ(services.castReceiverCount(), 0);
    EXPECT_FALSE(services.selectedCastDevice());

    CastReceiverPeer peer;
    auto record = std::make_shared<CastDevice>();
    record->deviceID = "r1";
    record->friendlyName = "Den";
    record->ipAddress = "127.0.0.1";
    // The record points at the local peer's port, so selecting this receiver has something to
    // connect to.
    record->servicePort = peer.port();
    auto manager = cast->chromeCastDeviceManager();
    manager->deviceDidComeOnline(record);
    manager->scanStopped();
    EXPECT_EQ(services.castReceiverCount(), 1);
    // -1 cannot be a count, so it tells an unanswered call from an answer of zero.
    std::atomic<int> fromGlobal{-1};
    DispatchQueue::global()->async([&] { fromGlobal = services.castReceiverCount(); });
    // The global queue's call blocks until the main queue runs its read, so this thread must keep
    // its run loop turning. A plain blocking wait here would leave both sides waiting.
    ASSERT_TRUE(runMainRunLoopUntil([&] { return fromGlobal.load() >= 0; }));
    EXPECT_EQ(fromGlobal.load(), 1) << "asked from a global queue as the choice of a screen does";

    const auto receiver = manager->devices().front();
    services.selectCastDevice(receiver);
    EXPECT_EQ(cast->selectedChromeCastDevice(), receiver);
    EXPECT_EQ(services.selectedCastDevice(), receiver);
    EXPECT_EQ(services.castDeviceFriendlyName(services.selectedCastDevice()), "Den");
    // Null is a valid argument and gives an empty name.
    EXPECT_EQ(services.castDeviceFriendlyName(nullptr), "");

    auto item = std::make_shared<KZMediaItem>(ValueDictionary{{KZMediaItemPropertyMediaType, Value(8192)},
                                                              {KZMediaItemPropertyContainerFileType, Value(1)},
                                                              {KZMediaItemPropertyVideoCodecs, Value(1)},
                                                              {KZMediaItemPropertyAudioCodecs, Value(1)}});
    // The orientation is passed on unchanged along with the item, and both are read back from the
    // controller.
    services.loadCastMediaItem(item, 3);
    EXPECT_EQ(cast->mediaItemToLoad(), item);
    EXPECT_EQ(cast->mediaItemToLoadVideoOrientation(), 3);

    // The castability rules: an MP4 of H.264 and AAC can be cast, an AVI not.
    NSErrorPtr answer = NSError::errorWithDomain("unanswered", 0);
    // The answer starts as a placeholder error, so finding it null proves that the handler ran and
    // reported no error. The check follows at once, so the handler has to be called before the
    // function returns.
    services.isCastableMediaItem(item, [&](const NSErrorPtr& error) { answer = error; });
    EXPECT_FALSE(answer);
    auto avi = std::make_shared<KZMediaItem>(ValueDictionary{{KZMediaItemPropertyMediaType, Value(8192)},
                                                             {KZMediaItemPropertyContainerFileType, Value(3)}});
    // The answer is null from the first item, so an error found now must come from this call.
    services.isCastableMediaItem(avi, [&](const NSErrorPtr& error) { answer = error; });
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->code(), -2);

    // Null passes through the device cast as null and clears the controller's selection.
    services.selectCastDevice(nullptr);
    EXPECT_FALSE(cast->selectedChromeCastDevice());
}

// Casting end to end in a private network namespace: a receiver announced with avahi-publish is found by
// the scan, shows the cast button and is chosen in the device chooser; an MP4 from the loopback file
// server is loaded on it and played, paused, sought and played to its end through the cast engine and
// the player controller; its announcement withdrawn mid-cast leaves the cast's button; choosing this
// device again sends the disconnect intent and the button goes.

#include <gtest/gtest.h>

#include <filesystem>

#include "app/AssetLibrary/KZMediaItem.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/AssetLibrary/media_test_devices.h"
#include "app/ChromeCast/KZChromeCastController.h"
#include "app/ChromeCast/KZChromeCastUtils.h"
#include "app/MediaPlayer/KZChromeCastAsset.h"
#include "app/MediaPlayer/KZChromeCastMediaPlayer.h"
#include "app/MediaPlayer/KZMediaPlayerController.h"
#include "app/MediaPlayer/KZMediaPlayerEngineFactory.h"
#include "app/MediaPlayer/KZMediaPlayerEngineTestSupport.h"
#include "app/UI/Player/KZChromeCastSelectionViewController.h"
#include "app/UI/Application/KZHubServerCastConditions.h"
#include "app/UI/Player/KZChromeCastView.h"
#include "platform/foundation/ns_run_loop.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/network/net_service_publisher.h"
#include "platform/services/cast_protocol.h"
#include "platform/uikit/ui_screen.h"
#include "tests/support/avahi_namespace.h"
#include "tests/support/cast_receiver_peer.h"
#include "tests/support/export_fixtures.h"
#include "tests/support/loopback_file_server.h"
#include "tests/support/media_fixtures.h"
#include "tests/support/temporary_home.h"
#include "tests/support/ui_test_environment.h"

namespace {

// A screen with a cast button in its top bar.
class CastRoadScreen : public UIViewController {
public:
    KZChromeCastViewPtr button;
    void loadView() override {
        auto root = std::make_shared<UIView>(UIScreen::mainScreen()->bounds());
        button = KZChromeCastView::create(CGRectMake(root->bounds().size.width - 54, 20, 44, 44));
        root->addSubview(button);
        setView(root);
    }
};

}  // namespace

TEST(CastRoad, AnAnnouncedReceiverIsChosenAndPlaysAServedMP4ToItsEnd) {
    if (!AvahiNamespace::inside()) return AvahiNamespace::rerunCurrentTestInside();
    ASSERT_TRUE(runMainRunLoopUntil(&NetServicePublisher::serviceDiscoveryRunning));
    UITestEnvironment environment{"cast-road"};
    DispatchQueue::markMainThread();

    // The receiver listens on loopback; its announcement names a host whose address record is loopback.
    CastReceiverPeer peer;
    AvahiPublishProcess address({"-a", "-R", "den-receiver.local", "127.0.0.1"});
    AvahiPublishProcess service({"-s", "-H", "den-receiver.local", "Den receiver", castServiceType(), std::to_string(peer.port()),
                                 "id=5e1f", "fn=Den", "md=Box 3"});
    ASSERT_TRUE(address.running() && service.running());

    TemporaryHome home{"cast-road"};
    const std::filesystem::path served = std::filesystem::path(home.path()) / "served";
    std::filesystem::create_directories(served);
    std::filesystem::copy_file(mediaFixturePath(MediaFixture::MP4WithTags), served / "clip.mp4");
    LoopbackFileServer files(served.string());
    const std::string clipURL = files.urlFor("clip.mp4");

    NSUserDefaults::standardUserDefaults()->setInteger(1, "chromecastReceiver");
    NSUserDefaults::standardUserDefaults()->setInteger(peer.httpPort(), "chromecastDevicePort");
    media_test::DeviceRegistration devices;
    devices.add(std::make_shared<media_test::StandInWebVideoDevice>("web-device"));
    KZChromeCastController::Environment castEnvironment;
    castEnvironment.mediaLibrary = [] { return std::shared_ptr<KZMediaLibrary>(); };
    KZChromeCastController::resetSharedChromeCastController(castEnvironment);
    auto cast = KZChromeCastController::sharedChromeCastController();
    ASSERT_TRUE(cast);
    KZChromeCastMediaPlayer::registerEngine();

    auto screen = std::make_shared<CastRoadScreen>();
    auto window = UITestEnvironment::showWithRoot(screen);
    auto& button = *screen->button;
    EXPECT_TRUE(button.isHidden()) << "no receiver found yet";
    const auto hubConditions = KZHubServerCastConditions();
    EXPECT_FALSE(hubConditions.hasChromecastReceiver());

    // The scan gathers the announced receiver; its end publishes it and the button shows.
    auto manager = cast->chromeCastDeviceManager();
    ASSERT_TRUE(runMainRunLoopUntil([&] { return manager->transitionDevices().size() == 1; }, std::chrono::seconds(20)));
    UITestEnvironment::advance(5.0);
    ASSERT_TRUE(runMainRunLoopUntil([&] { return manager->devices().size() == 1; }));
    const auto receiver = manager->devices().front();
    EXPECT_EQ(receiver->deviceID(), "5e1f");
    EXPECT_EQ(receiver->friendlyName(), "Den");
    EXPECT_EQ(receiver->modelName(), "Box 3");
    EXPECT_EQ(receiver->manufacturer(), "Test maker") << "from the device description";
    EXPECT_EQ(receiver->ipAddress(), "127.0.0.1");
    EXPECT_FALSE(button.isHidden());
    EXPECT_TRUE(hubConditions.hasChromecastReceiver()) << "a known receiver keeps the hub server able to start";

    // Chosen in the device chooser the button opens.
    button.sendActionsForControlEvents(UIControlEventTouchUpInside);
    ASSERT_TRUE(button.selectionKZPopoverController());
    auto chooser = std::dynamic_pointer_cast<KZChromeCastSelectionViewController>(button.selectionKZPopoverController()->contentViewController());
    ASSERT_TRUE(chooser);
    ASSERT_EQ(chooser->tableView->numberOfRowsInSection(0), 2);
    chooser->didSelectRowAtIndexPath(*chooser->tableView, NSIndexPath::indexPathForRow(1, 0));
    ASSERT_EQ(cast->selectedChromeCastDevice(), receiver);
    UITestEnvironment::advance(0.5);
    EXPECT_FALSE(button.selectionKZPopoverController()->isPopoverVisible()) << "the chooser closes";
    ASSERT_TRUE(runMainRunLoopUntil([&] { return cast->isSessionReady(); }));
    EXPECT_TRUE(button.isSelected());

    // The served clip as a web video of the player screen, cast through the player controller.
    auto item = std::make_shared<KZMediaItem>(ValueDictionary{{KZMediaItemPropertyPersistentID, Value(clipURL)},
                                                              {KZMediaItemPropertyGlobalPersistentID, Value(clipURL)},
                                                              {KZMediaItemPropertyAssetURL, Value(NSURL::URLWithString(clipURL))},
                                                              {KZMediaItemPropertyDeviceID, Value("web-device")},
                                                              {KZMediaItemPropertyTitle, Value("Served clip")},
                                                              {KZMediaItemPropertyMediaType, Value(8192)},
                                                              // MP4 with H.264 and AAC, as the library records the fixture.
                                                              {KZMediaItemPropertyContainerFileType, Value(1)},
                                                              {KZMediaItemPropertyVideoCodecs, Value(1)},
                                                              {KZMediaItemPropertyAudioCodecs, Value(1)}});
    NSErrorPtr refusal = NSError::errorWithDomain("unanswered", 0);
    KZChromeCastUtils::isCastableMediaItem(item, [&](const NSErrorPtr& error) { refusal = error; });
    EXPECT_FALSE(refusal) << "an MP4 with H.264 and AAC can be cast";
    cast->setMediaItemToLoad(item, 1);
    auto controller = KZMediaPlayerController::init();
    KZMediaPlayerFinishLog finishes;
    NSErrorPtr error;
    ASSERT_TRUE(controller->setAsset(std::make_shared<KZChromeCastAsset>(NSURL::URLWithString(clipURL), std::nullopt, std::nullopt), &error));
    controller->setInitialPlaybackTime(-1.0);

    // The receiver reads the served file as a real client does: an MP4 of the fixture's length.
    const std::string probed = ffprobeEntries(clipURL, "format=format_name,duration");
    EXPECT_NE(probed.find("mp4"), std::string::npos) << probed;
    const double duration = std::atof(probed.substr(probed.find('\n') + 1).c_str());
    EXPECT_NEAR(duration, kMediaFixtureDuration, 0.1);
    peer.setDuration(duration);

    controller->play();
    EXPECT_EQ(controller->playbackState(), KZMediaPlaybackStateStopped) << "the first play only prepares";
    ASSERT_TRUE(runMainRunLoopUntil([&] { return peer.receivedOfType("LOAD").size() == 1; }));
    const auto load = peer.receivedOfType("LOAD").front();
    EXPECT_EQ(load.message["media"]["contentId"].stringValue(), clipURL);
    EXPECT_EQ(load.message["media"]["customData"]["content_id"].stringValue(), clipURL);
    EXPECT_EQ(load.message["media"]["customData"]["source_device_type"].stringValue(), "tessolanweb");
    ASSERT_TRUE(runMainRunLoopUntil([&] { return controller->loadState() & KZMediaLoadStatePlayable; }));

    controller->play();
    ASSERT_TRUE(runMainRunLoopUntil([&] { return peer.playerState() == "PLAYING" && cast->playerState() == 2; }));
    EXPECT_EQ(controller->playbackState(), KZMediaPlaybackStatePlaying);
    ASSERT_TRUE(runMainRunLoopUntil([&] { return controller->duration() == duration; }));
    ASSERT_TRUE(cast->activeItem());
    EXPECT_FALSE(hubConditions.isServingChromecastItem()) << "a web video is not served by the phone's hub";

    // The receiver's announcement goes while its connection stays: the next scan no longer lists it, yet
    // the cast's button stays and the hub server may still run for it.
    UITestEnvironment::advance(10.0);
    ASSERT_TRUE(runMainRunLoopUntil([&] { return manager->transitionDevices().size() == 1; }, std::chrono::seconds(20)));
    service.stop();
    ASSERT_TRUE(runMainRunLoopUntil([&] { return manager->transitionDevices().empty(); }, std::chrono::seconds(20)));
    UITestEnvironment::advance(5.0);
    ASSERT_TRUE(runMainRunLoopUntil([&] { return manager->devices().empty(); }));
    UITestEnvironment::advance(0.5);
    EXPECT_FALSE(button.isHidden()) << "the cast goes on and can be stopped";
    EXPECT_TRUE(button.isSelected());
    EXPECT_TRUE(hubConditions.hasChromecastReceiver()) << "the receiver cast to keeps the hub server";
    EXPECT_EQ(peer.connectionCount(), 1);

    controller->pause();
    ASSERT_TRUE(runMainRunLoopUntil([&] { return peer.playerState() == "PAUSED" && cast->playerState() == 1; }));
    EXPECT_EQ(controller->playbackState(), KZMediaPlaybackStatePaused);

    // A paused seek: the receiver plays from there and is paused again; the engine stays paused.
    const auto pausesBefore = peer.receivedOfType("PAUSE").size();
    controller->setCurrentPlaybackTime(0.5);
    ASSERT_TRUE(runMainRunLoopUntil([&] { return peer.receivedOfType("PAUSE").size() == pausesBefore + 1; }));
    EXPECT_EQ(peer.receivedOfType("SEEK").back().message["currentTime"].doubleValue(), 0.5);
    ASSERT_TRUE(runMainRunLoopUntil([&] { return cast->playerState() == 1 && controller->currentPlaybackTime() == 0.5; }));
    EXPECT_EQ(controller->playbackState(), KZMediaPlaybackStatePaused);

    controller->play();
    ASSERT_TRUE(runMainRunLoopUntil([&] { return peer.playerState() == "PLAYING"; }));
    peer.finish();
    ASSERT_TRUE(runMainRunLoopUntil([&] { return finishes.finished(); }));
    EXPECT_FALSE(finishes.error());

    // This device chosen again: the receiver is told the sender leaves.
    cast->setSelectedChromeCastDevice(nullptr);
    ASSERT_TRUE(runMainRunLoopUntil([&] { return peer.receivedOfType("DISCONNECT_INTENT").size() == 1; }));
    EXPECT_FALSE(cast->isChromeCasting());
    UITestEnvironment::advance(0.5);
    EXPECT_TRUE(button.isHidden()) << "no receiver is around and none is cast to";
    EXPECT_FALSE(hubConditions.hasChromecastReceiver());
    runMainRunLoopUntil([&] { return cast->shutDownSessions().empty(); });
    controller.reset();
    KZRegisterMediaPlayerEngine(KZMediaPlayerEngineSlot::ChromeCast, nullptr);
    KZChromeCastController::resetSharedChromeCastController({});
    NSUserDefaults::standardUserDefaults()->removeObjectForKey("chromecastDevicePort");
}

// The cast engine driven through the player controller against the loopback receiver.

#include "app/MediaPlayer/KZChromeCastMediaPlayer.h"

#include <gtest/gtest.h>

#include <cmath>

#include "app/AssetLibrary/KZMediaItem.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/AssetLibrary/media_test_devices.h"
#include "app/MediaPlayer/KZChromeCastAsset.h"
#include "app/MediaPlayer/KZMediaPlayerController.h"
#include "app/MediaPlayer/KZMediaPlayerEngineFactory.h"
#include "app/MediaPlayer/KZMediaPlayerEngineTestSupport.h"
#include "app/MediaPlayer/KZMediaPlayerNotificationRecorder.h"
#include "app/MediaPlayer/KZMediaPlayerNotifications.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_run_loop.h"
#include "platform/foundation/ns_user_defaults.h"
#include "tests/support/cast_receiver_peer.h"

namespace {

// Both scan calls do nothing, so no device on the network can turn up and the only receiver is the
// one SetUp() selects by hand.
class CastEngineSilentDiscovery : public CastDeviceManager {
public:
    CastEngineSilentDiscovery() : CastDeviceManager(std::make_shared<CastContext>("test")) {}
    void startScan() override {}
    void stopScan() override {}
};

}  // namespace

// Joins a player controller, the shared cast controller and a receiver peer in one process. The
// shared controller and the engine slot outlive a single test, so SetUp() builds them anew and
// TearDown() clears them.
class KZChromeCastMediaPlayerTest : public testing::Test {
protected:
    void SetUp() override {
        DispatchQueue::markMainThread();
        NSUserDefaults::standardUserDefaults()->setInteger(1, "chromecastReceiver");
        // The id must match the device id that castItem() gives its items.
        devices.add(std::make_shared<media_test::StandInWebVideoDevice>("web-device"));
        KZChromeCastController::Environment environment;
        environment.makeDeviceManager = [] {
            return KZChromeDeviceManager::createWithDeviceManager(std::make_shared<CastEngineSilentDiscovery>());
        };
        // No library: the receiver's web videos become transient items, which is all these tests need.
        environment.mediaLibrary = [] { return std::shared_ptr<KZMediaLibrary>(); };
        // Must come before any engine exists, because an engine registers with the shared
        // controller of that moment.
        KZChromeCastController::resetSharedChromeCastController(environment);
        cast = KZChromeCastController::sharedChromeCastController();
        ASSERT_TRUE(cast);
        KZChromeCastMediaPlayer::registerEngine();
        auto record = std::make_shared<CastDevice>();
        record->deviceID = "receiver-1";
        record->ipAddress = "127.0.0.1";
        record->servicePort = peer.port();
        cast->setSelectedChromeCastDevice(std::make_shared<KZChromeDevice>(record));
        // Commands are dropped while there is no session, so the tests start only once it is
        // ready.
        ASSERT_TRUE(runMainRunLoopUntil([&] { return cast->isSessionReady(); }));
    }
    void TearDown() override {
        // Released first, so that an engine it holds can still unregister from the shared cast
        // controller.
        controller.reset();
        cast->setSelectedChromeCastDevice(nullptr);
        // Turns the run loop until the closing sessions are gone, so none is left talking to the
        // peer when the peer is destroyed.
        runMainRunLoopUntil([&] { return cast->shutDownSessions().empty(); });
        KZRegisterMediaPlayerEngine(KZMediaPlayerEngineSlot::ChromeCast, nullptr);
        KZChromeCastController::resetSharedChromeCastController({});
    }

    // The player screen's part: the item (a web video) for the receiver, then the cast asset to the player
    // controller.
    void castItem(const std::string& id) {
        // The address serves as the item's persistent id, so calling castItem() twice with one id
        // names the same item. The reattaching test relies on this.
        const std::string url = "http://videos.example/v/" + id;
        auto item = std::make_shared<KZMediaItem>(ValueDictionary{{KZMediaItemPropertyPersistentID, Value(url)},
                                                                  {KZMediaItemPropertyGlobalPersistentID, Value(url)},
                                                                  {KZMediaItemPropertyDeviceID, Value("web-device")},
                                                                  {KZMediaItemPropertyTitle, Value("Title " + id)},
                                                                  {KZMediaItemPropertyMediaType, Value(8192)}});
        // The engine hands the cast controller only a URL, so the item has to be set here before a
        // test calls play().
        cast->setMediaItemToLoad(item, 1);
        NSErrorPtr error;
        ASSERT_TRUE(controller->setAsset(std::make_shared<KZChromeCastAsset>(NSURL::URLWithString("http://127.0.0.1:9/" + id + ".mp4"),
                                                                             std::nullopt, std::nullopt),
                                         &error));
        // No initial time unless a test sets one (the player controller's own default is 0).
        controller->setInitialPlaybackTime(-1.0);
    }
    bool until(const std::function<bool()>& condition) { return runMainRunLoopUntil(condition); }

    CastReceiverPeer peer;
    media_test::DeviceRegistration devices;
    KZChromeCastControllerPtr cast;
    KZMediaPlayerControllerPtr controller = KZMediaPlayerController::init();
    KZMediaPlayerNotificationRecorder states{{KZMediaPlayerPlaybackStateDidChangeNotification}};
    KZMediaPlayerNotificationRecorder loads{{KZMediaPlayerLoadStateDidChangeNotification}};
    KZMediaPlayerFinishLog finishes;
};

// Walks through one whole playback: load, start, a pause from the receiver, a pause from the
// engine, a seek while paused, resume and end.
TEST_F(KZChromeCastMediaPlayerTest, PlaysOnlyOnceTheReceiverReportsThenPausesSeeksAndEnds) {
    // Starting at 0 keeps the engine's duration unknown, so the later 95 proves that it asks
    // again.
    peer.setDuration(0);
    castItem("a");
    controller->play();
    EXPECT_EQ(controller->playbackState(), KZMediaPlaybackStateStopped) << "the first play only prepares";
    ASSERT_TRUE(until([&] { return peer.receivedOfType("LOAD").size() == 1; }));
    // Playable is set by playerReady(), after prepared_, so the next play() starts playback
    // instead of preparing.
    ASSERT_TRUE(until([&] { return controller->loadState() & KZMediaLoadStatePlayable; }));
    controller->play();
    ASSERT_TRUE(until([&] { return cast->playerState() == 2; }));
    EXPECT_EQ(controller->playbackState(), KZMediaPlaybackStatePlaying);
    EXPECT_EQ(controller->loadState(), KZMediaLoadStatePlayable | KZMediaLoadStatePlaythroughOK);
    EXPECT_EQ(controller->duration(), 0.0) << "no duration reported yet";

    // The duration is asked again at later state reports while it is 0.
    peer.setDuration(95.0);
    // Comes from the receiver without any command. The engine follows it to Paused because the
    // playing report before it has set nonIdle_.
    peer.report("PAUSED", 4.0);
    ASSERT_TRUE(until([&] { return controller->duration() == 95.0; }));
    EXPECT_EQ(controller->currentPlaybackTime(), 4.0);

    ASSERT_TRUE(until([&] { return controller->playbackState() == KZMediaPlaybackStatePaused; })) << "follows the receiver";
    controller->play();
    ASSERT_TRUE(until([&] { return cast->playerState() == 2; }));
    controller->pause();
    // pause() sets the engine's state at once, so the wait is on the cast controller's state,
    // which shows that the command reached the receiver.
    ASSERT_TRUE(until([&] { return cast->playerState() == 1; }));
    EXPECT_EQ(controller->playbackState(), KZMediaPlaybackStatePaused);

    // A seek while paused plays the receiver from there and stops it again; the engine stays paused and
    // never shows the receiver's brief playing.
    std::vector<KZMediaPlaybackState> shown;
    NSNotificationCenter::defaultCenter().addObserver(this, KZMediaPlayerPlaybackStateDidChangeNotification, Value(),
                                                      [&](const NSNotification&) { shown.push_back(controller->playbackState()); });
    // The earlier pause() has already sent a PAUSE, so the seek is judged by exactly one more.
    const auto pausesBefore = peer.receivedOfType("PAUSE").size();
    controller->setCurrentPlaybackTime(50.0);
    ASSERT_TRUE(until([&] { return peer.receivedOfType("PAUSE").size() == pausesBefore + 1; }));
    EXPECT_EQ(peer.receivedOfType("SEEK").back().message["currentTime"].doubleValue(), 50.0);
    // Both conditions are needed together, since the position can already be 50 while the receiver
    // is still briefly playing.
    ASSERT_TRUE(until([&] { return cast->playerState() == 1 && controller->currentPlaybackTime() == 50.0; }));
    EXPECT_EQ(controller->playbackState(), KZMediaPlaybackStatePaused);
    for (auto state : shown) EXPECT_NE(state, KZMediaPlaybackStatePlaying);
    // The block refers to the local vector, so it must be removed before the test returns.
    NSNotificationCenter::defaultCenter().removeObserver(this);

    controller->play();
    ASSERT_TRUE(until([&] { return controller->playbackState() == KZMediaPlaybackStatePlaying; }));
    EXPECT_FALSE(peer.receivedOfType("PLAY").empty()) << "a paused engine resumes the receiver";
    // Going idle after playing counts as the natural end, so the finish carries no error.
    peer.finish();
    ASSERT_TRUE(until([&] { return finishes.finished(); }));
    EXPECT_FALSE(finishes.error());
}

TEST_F(KZChromeCastMediaPlayerTest, TheInitialTimeIsAppliedOnceAndStopThenPlayLoadsAgain) {
    castItem("b");
    // Has to follow castItem(), which sets the initial time back to -1.
    controller->setInitialPlaybackTime(30.0);
    // Only schedules the seek; it is sent once the receiver reports an active state.
    controller->play();
    ASSERT_TRUE(until([&] { return controller->loadState() & KZMediaLoadStatePlayable; }));
    controller->play();
    ASSERT_TRUE(until([&] { return peer.position() == 30.0; }));
    // Each of these active reports would seek to 30 again if the engine had not cleared the
    // initial time.
    peer.report("PLAYING", 31.0);
    peer.report("PAUSED", 31.0);
    peer.report("PLAYING", 32.0);
    // The position may run on while the receiver plays, so half a second of difference is allowed.
    ASSERT_TRUE(until([&] { return std::abs(controller->currentPlaybackTime() - 32.0) < 0.5; }));
    std::size_t seeksTo30 = 0;
    // Each comparison adds 1 or 0, which counts the seeks to 30 and leaves out seeks to other
    // times.
    for (const auto& seek : peer.receivedOfType("SEEK")) seeksTo30 += seek.message["currentTime"].doubleValue() == 30.0;
    EXPECT_EQ(seeksTo30, 1u);

    // A stopped engine prepares again on the next play (the receiver already holds the item: it attaches).
    KZMediaPlayerNotificationRecorder ready{{KZChromeCastPlayerReadyNotification}};
    controller->stop();
    EXPECT_EQ(controller->playbackState(), KZMediaPlaybackStateStopped);
    EXPECT_FALSE(controller->isPreparedToPlay());
    // stop() cleared prepared_, so this single play() only prepares and leads to a new ready
    // notification.
    controller->play();
    ASSERT_TRUE(until([&] { return ready.notifications().size() == 1 && controller->isPreparedToPlay(); }));
    EXPECT_TRUE(ready.notifications()[0].userInfo.at("reattaching").boolValue());
}

TEST_F(KZChromeCastMediaPlayerTest, AFailedLoadGivesLoadStateFailed) {
    // Set before play(), which is what sends the load.
    peer.setLoadFails(true);
    castItem("c");
    controller->play();
    // The failed completion sets this state. The engine also stays unprepared, because only
    // playerReady() sets prepared_.
    ASSERT_TRUE(until([&] { return controller->loadState() == KZMediaLoadStateFailed; }));
    EXPECT_FALSE(controller->isPreparedToPlay());
}

TEST_F(KZChromeCastMediaPlayerTest, ReattachingTakesTheReceiversStateAndEngineAnswersAreThoseOfARemotePlayer) {
    castItem("d");
    controller->play();
    ASSERT_TRUE(until([&] { return controller->loadState() & KZMediaLoadStatePlayable; }));
    controller->play();
    // play() sets the engine's state at once, so the receiver's state is checked too. Otherwise
    // the second controller could attach before anything is playing.
    ASSERT_TRUE(until([&] { return controller->playbackState() == KZMediaPlaybackStatePlaying && cast->playerState() == 2; }));

    // A second player screen for the same item attaches to what the receiver plays.
    KZMediaPlayerControllerPtr second = KZMediaPlayerController::init();
    // After the swap the new controller is the fixture's member, which castItem() and TearDown()
    // use, and resetting the other releases the first one while the receiver plays on.
    std::swap(controller, second);
    second.reset();
    // PLAY and SEEK are counted together, so a start command of either kind during the attach
    // would show up in the comparison below.
    const auto playsBefore = peer.receivedOfType("PLAY").size() + peer.receivedOfType("SEEK").size();
    castItem("d");
    // One play() is enough here. It only prepares, and the receiver's first report then gives the
    // engine its Playing state.
    controller->play();
    ASSERT_TRUE(until([&] { return controller->playbackState() == KZMediaPlaybackStatePlaying; }));
    EXPECT_EQ(peer.receivedOfType("LOAD").size(), 1u) << "attached, not loaded again";
    EXPECT_EQ(peer.receivedOfType("PLAY").size() + peer.receivedOfType("SEEK").size(), playsBefore);

    // Shows that the attached engine goes on following the receiver after taking over its first
    // state.
    peer.report("PAUSED", 8.0);
    ASSERT_TRUE(until([&] { return controller->playbackState() == KZMediaPlaybackStatePaused; }));
    EXPECT_EQ(controller->mediaTypes(), 3);
    EXPECT_EQ(controller->mediaSourceType(), 2);
}

// The app-facing player end to end: a Player prerolls a local file through the wrapper, the
// framework's media handler, the client player, the engine on its own thread and the file source,
// whose container is a scripted format plugged into the file source's hook and whose streams play
// on stand-in renderers. The test's thread is the main thread: it pumps the main run loop and sees
// the preroll block and every Player notification there, each after the property it announces.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "framework/audio/audio_session.h"
#include "framework/clientkit/client_engine.h"
#include "framework/clientkit/engine_thread_test_helpers.h"
#include "framework/clientkit/media_platform_obj.h"
#include "framework/clientkit/qz_client_player.h"
#include "framework/clientkit/videolayer/es2_renderer.h"
#include "framework/clientkit/videolayer/video_layer.h"
#include "framework/clientkit/videolayer/video_layer_wrapper.h"
#include "framework/engine/client_engine.h"
#include "framework/runtime/qz_error_messages_interface.h"
#include "framework/sources/file_source_hooks.h"
#include "framework/sources/local_file_test_helpers.h"
#include "framework/wrapper/player.h"
#include "framework/wrapper/vx_engine_preferences.h"
#include "framework/wrapper/vx_media_handler_vortane.h"
#include "framework/wrapper/vx_player.h"
#include "framework/wrapper/vx_player_notifications.h"
#include "framework/wrapper/vx_preference_storage.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/foundation/ns_run_loop.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/uikit/ui_window.h"
#include "tests/support/engine/fake_engine_factories.h"
#include "tests/support/engine/fake_file_format.h"
#include "tests/support/engine/fake_renderers.h"
#include "tests/support/temporary_home.h"

namespace {

using clientkit_test::PluggedScriptedFormat;
using engine_test::FormatPacket;
using engine_test::FormatScript;

uint32_t g_ulClipLength = 3000;
IUnknown* g_pClipContext = nullptr;

FormatScript AudioClip()
{
    FormatScript script;
    script.fileHeader = {{"StreamCount", 1}, {"Title", 0, "Player Clip", true}};
    script.streams = {
        {{{"StreamNumber", 0}, {"Duration", g_ulClipLength}, {"MimeType", 0, "audio/x-qj-auvela"}, {"Preroll", 0}}, {}}};
    for (uint32_t t = 0; t < std::min<uint32_t>(g_ulClipLength, 20000); t += 100)
        script.packets.push_back(FormatPacket{0, t});
    return script;
}

QZRESULT MakeContainer(IUnknown** ppObject)
{
    auto* format = new PluggedScriptedFormat(g_pClipContext, AudioClip());
    format->AddRef();
    *ppObject = static_cast<IQZFileFormatObject*>(format);
    return QZR_OK;
}

// The Player's notifications with what the player showed when each came.
struct Seen {
    std::string name;
    bool onMain;
    double duration;
    int32_t loadStatus;
    double currentTime;
};

class PlayerEndToEndTest : public ::testing::Test {
protected:
    // The first Player of the process installs the framework's components, its audio-family
    // renderer among them: that happens before any test puts its stand-in renderers in place.
    static void SetUpTestSuite()
    {
        TemporaryHome home{"player_end_to_end_start"};
        NSRunLoop::mainRunLoop();
        Player::init().reset();
        for (int pass = 0; pass < 100 && NSRunLoop::mainRunLoop().runOnce(std::chrono::steady_clock::now()); ++pass) {
        }
    }
    void SetUp() override
    {
        NSRunLoop::mainRunLoop();
        // The framework's own audio session (without a device, the stand-in renderers write nothing).
        QZGetEngineFactories().newAudioSession = []() -> CQZAudioSession* { return new CQZAudioSession; };
        ASSERT_EQ(QZMediaPlatformObj::CreateMediaPlatform(platform), QZR_OK);
        g_pClipContext = platform;
        QZFileSourceHooks::SetContainerFormatHook(&MakeContainer);
        player = Player::init();
        // The player installed the engine's preferences over the user defaults.
        EXPECT_EQ(CQZClientEngine::GetClientEngineCallbacks(), &VXEnginePreferenceCallbacks());
        for (const char* name :
             {PlayerDurationAvailableNotification, PlayerNaturalSizeAvailableNotification,
              PlayerStatusDidChangeNotification, PlayerLoadStatusDidChangeNotification,
              PlayerDidPlayToEndTimeNotification, PlayerFailedToPlayToEndNotification})
            NSNotificationCenter::defaultCenter().addObserver(
                this, name, Value(std::static_pointer_cast<NSObject>(player)), [this](const NSNotification& note) {
                    seen.push_back({note.name, DispatchQueue::isMainThread(), player->duration(),
                                    player->loadStatus(), player->currentTime()});
                });
    }
    void TearDown() override
    {
        NSNotificationCenter::defaultCenter().removeObserver(this);
        if (player)
            player->setRate(0);
        std::weak_ptr<Player> weak = player;
        // Reports still queued for the main queue hold the wrapper: it goes once they are handled,
        // and closes its engine player before the engine itself goes.
        std::weak_ptr<VXPlayer> wrapper = player ? player->currentPlayer() : nullptr;
        player.reset();
        EXPECT_TRUE(Pump([&] { return weak.expired() && wrapper.expired(); }));
        IQZClientEngine* engine = nullptr;
        QZDLL_CreateEngine(engine);
        while (QZDLL_GetEngineUsers() != 0)
            QZDLL_CloseEngine(engine);
        QZFileSourceHooks::SetContainerFormatHook(nullptr);
        g_pClipContext = nullptr;
        g_ulClipLength = 3000;
        QZMediaPlatformObj::ReleaseMediaPlatform(platform);
    }

    // Runs the main loop (its queue and timers) until the condition holds; 20 s guard.
    bool Pump(const std::function<bool()>& condition)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            NSRunLoop::mainRunLoop().runOnce(std::chrono::steady_clock::now() + std::chrono::milliseconds(5));
        }
        return true;
    }
    size_t IndexOf(const std::string& name) const
    {
        for (size_t i = 0; i < seen.size(); ++i)
            if (seen[i].name == name)
                return i;
        return seen.size();
    }
    std::string Names() const
    {
        std::string names;
        for (const Seen& entry : seen)
            names += entry.name + "\n";
        return names;
    }

    TemporaryHome home{"player_end_to_end"};
    engine_test::ScopedFakeEngineFactories factories;
    engine_test::RendererHooksScope renderers;
    sources_test::TemporaryFolder folder;
    IQZMediaPlatform* platform = nullptr;
    std::shared_ptr<Player> player;
    std::vector<Seen> seen;
    std::vector<bool> blockCalls;
};

TEST_F(PlayerEndToEndTest, APlayerPrerollsPlaysSeeksAndPlaysALocalFileToItsEnd)
{
    const std::string path = folder.Write("my clip.kd", ".KDF" + sources_test::PatternBytes(400));
    player->setContentURL(NSURL::fileURLWithPath(path));
    player->prerollWithCompletionHandler([this](bool finished) {
        EXPECT_TRUE(DispatchQueue::isMainThread());
        blockCalls.push_back(finished);
    });
    EXPECT_EQ(player->sourceType(), PlayerSourceTypeFile);
    auto handler = std::dynamic_pointer_cast<VXMediaHandlerVortane>(player->currentPlayer()->mediaHandler());
    ASSERT_NE(handler, nullptr);
    ASSERT_NE(handler->clientPlayer(), nullptr);

    ASSERT_TRUE(Pump([&] { return !blockCalls.empty() || player->error(); })) << Names();
    ASSERT_EQ(player->error(), nullptr) << player->error()->localizedDescription();
    EXPECT_EQ(blockCalls, std::vector<bool>{true});
    EXPECT_EQ(player->state(), PlayerStateReadyToPlay);
    EXPECT_EQ(player->loadStatus(), PlayerLoadStatusPlayable);

    player->setRate(1.0f);
    ASSERT_TRUE(Pump([&] { return handler->playState() == 4; }));
    EXPECT_TRUE(handler->isPlaybackTimerRunning());
    ASSERT_TRUE(Pump([&] { return IndexOf(PlayerStatusDidChangeNotification) < seen.size(); })) << Names();
    player->pause();
    EXPECT_EQ(player->rate(), 0);
    ASSERT_TRUE(Pump([&] { return handler->playState() == 5; }));
    player->resume();
    ASSERT_TRUE(Pump([&] { return handler->playState() == 4; }));
    ASSERT_TRUE(Pump([&] { return IndexOf(PlayerDidPlayToEndTimeNotification) < seen.size() || player->error(); }))
        << Names();
    EXPECT_EQ(player->error(), nullptr);

    // Every notification on the main thread, in order, each after its property.
    for (const Seen& entry : seen)
        EXPECT_TRUE(entry.onMain) << entry.name;
    const size_t duration = IndexOf(PlayerDurationAvailableNotification);
    ASSERT_LT(duration, seen.size()) << Names();
    EXPECT_EQ(seen[duration].duration, g_ulClipLength / 1000.0);
    const size_t playable = IndexOf(PlayerLoadStatusDidChangeNotification);
    ASSERT_LT(playable, seen.size());
    EXPECT_LT(duration, IndexOf(PlayerStatusDidChangeNotification));
    EXPECT_LT(IndexOf(PlayerStatusDidChangeNotification), IndexOf(PlayerDidPlayToEndTimeNotification));
    for (const Seen& entry : seen) {
        if (entry.name == PlayerStatusDidChangeNotification) {
            EXPECT_GE(entry.currentTime, 0);
        }
    }
    EXPECT_EQ(IndexOf(PlayerFailedToPlayToEndNotification), seen.size());
    EXPECT_EQ(player->duration(), g_ulClipLength / 1000.0);
    EXPECT_EQ(player->mediaTypeMask() & PlayerMediaTypeVideo, 0);

    player->setRate(0);
    EXPECT_FALSE(player->layer() && player->layer()->isAnimating());
}

TEST_F(PlayerEndToEndTest, ASeekWithinTheRangeMovesTheEnginesTime)
{
    g_ulClipLength = 20000;
    const std::string path = folder.Write("long clip.kd", ".KDF" + sources_test::PatternBytes(400));
    player->setContentURL(NSURL::fileURLWithPath(path));
    player->prerollWithCompletionHandler([this](bool finished) { blockCalls.push_back(finished); });
    ASSERT_TRUE(Pump([&] { return !blockCalls.empty(); }));
    player->setRate(1.0f);
    auto handler = player->currentPlayer()->mediaHandler();
    ASSERT_TRUE(Pump([&] { return handler->playState() == 4; }));
    double from = 0, to = 0;
    ASSERT_TRUE(player->currentPlayer()->canSeekFrom(&from, &to));
    EXPECT_EQ(from, 0);
    EXPECT_EQ(to, 20.0);
    player->seekToTime(12.5);
    EXPECT_NEAR(player->currentTime(), 12.5, 0.5);
    // Outside the range nothing is sought.
    player->seekToTime(25);
    EXPECT_LT(player->currentTime(), 20);
}

TEST_F(PlayerEndToEndTest, TheHandlersFeaturesOverTheClientPlayer)
{
    g_ulClipLength = 20000;
    const std::string path = folder.Write("features.kd", ".KDF" + sources_test::PatternBytes(400));
    player->setContentURL(NSURL::fileURLWithPath(path));
    player->prerollWithCompletionHandler([this](bool finished) { blockCalls.push_back(finished); });
    ASSERT_TRUE(Pump([&] { return !blockCalls.empty(); }));
    auto handler = std::dynamic_pointer_cast<VXMediaHandlerVortane>(player->currentPlayer()->mediaHandler());
    ASSERT_NE(handler, nullptr);
    // The app's language goes into the client player's registry (which holds no client-id entry
    // for the override to replace).
    NSUserDefaults& defaults = *NSUserDefaults::standardUserDefaults();
    setObjectForTQPrefID(defaults, Value("fr"), 7);
    setObjectForTQPrefID(defaults, Value("client-9"), 47);
    handler->initRegistryData();
    EXPECT_EQ(handler->clientPlayer()->copyRegistryDataFor("ApplicationData.Language"), Value("fr"));
    // The statistic logging of preference 84 registers its names and is undone with the client player's
    // observers; a value is kept once, an absent one as the empty text.
    setObjectForTQPrefID(defaults, Value("Lost30,Source0"), 84);
    handler->setupLoggingObservers();
    handler->updateLoggingStatistic("Lost30", Value(), 1000);
    handler->updateLoggingStatistic("Source0", Value(3), 1001);
    EXPECT_EQ(handler->loggingValues().at("Lost30"), Value(std::string()));
    EXPECT_EQ(handler->loggingValues().at("Source0"), Value(3));
    handler->removeLoggingObservers();
    EXPECT_TRUE(handler->loggingValues().empty());
    // The window is the client view's.
    EXPECT_EQ(handler->window(), nullptr);
    auto window = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 240));
    auto clientView = std::dynamic_pointer_cast<UIView>(handler->view());
    ASSERT_NE(clientView, nullptr);
    window->addSubview(clientView);
    EXPECT_EQ(handler->window(), window);
    clientView->removeFromSuperview();
    // Ten gains, bands 0 to 9.
    const ValueDictionary eq = handler->eqSettings();
    ASSERT_NE(eq.at(VXEQSettingsGainBands).asArray(), nullptr);
    EXPECT_EQ(eq.at(VXEQSettingsGainBands).asArray()->size(), 10u);
    EXPECT_EQ(eq.size(), 5u);
    // One item opened: none past it.
    EXPECT_EQ(handler->openedByIndex(handler->openedCount()), nullptr);
    // No stand-in renderer answers video attribute 0: no settings, and setting them changes nothing.
    int attributeNotes = 0;
    NSNotificationCenter::defaultCenter().addObserver(
        this, VXPlayerVideoAttributesDidChangeNotification, Value(),
        [&](const NSNotification&) { ++attributeNotes; });
    EXPECT_FALSE(handler->videoSettings().has_value());
    handler->setVideoSettings(ValueArray{Value(0.5), Value(0.25), Value(0.75)});
    EXPECT_EQ(attributeNotes, 0);
    // The client player keeps no extended buffer: every extended-buffer answer is its default.
    handler->setPreferredLumbrelDuration(5.0);
    EXPECT_EQ(handler->clientPlayer()->preferredLumbrelLength(), 0u);
    EXPECT_EQ(handler->preferredLumbrelDuration(), 0);
    EXPECT_EQ(handler->lumbrelDuration(), 0);
    EXPECT_FALSE(handler->isLumbrelEnabled());
    // A time goes in whole milliseconds.
    player->setRate(1.0f);
    ASSERT_TRUE(Pump([&] { return handler->playState() == 4; }));
    EXPECT_TRUE(handler->setElapsedTime(12.3456));
    ASSERT_TRUE(Pump([&] { return handler->clientPlayer()->position() >= 12345; }));
    EXPECT_NEAR(handler->elapsedTime(), 12.345, 0.5);
    EXPECT_EQ(handler->duration(), 20.0);
}

TEST_F(PlayerEndToEndTest, TheEnginesSpecialLengthIsAnUnknownDurationThatCannotBeSought)
{
    g_ulClipLength = 1981341000;
    const std::string path = folder.Write("special.kd", ".KDF" + sources_test::PatternBytes(400));
    player->setContentURL(NSURL::fileURLWithPath(path));
    player->prerollWithCompletionHandler([this](bool finished) { blockCalls.push_back(finished); });
    ASSERT_TRUE(Pump([&] { return !blockCalls.empty(); }));
    auto handler = player->currentPlayer()->mediaHandler();
    EXPECT_EQ(handler->duration(), -2);
    player->setRate(1.0f);
    ASSERT_TRUE(Pump([&] { return handler->playState() == 4; }));
    double from = 0, to = 0;
    EXPECT_FALSE(handler->canSeekFrom(&from, &to));
}

TEST_F(PlayerEndToEndTest, ASecondHandlersPlayStopsTheFirst)
{
    g_ulClipLength = 20000;
    player->setContentURL(NSURL::fileURLWithPath(folder.Write("first.kd", ".KDF" + sources_test::PatternBytes(400))));
    player->prerollWithCompletionHandler([this](bool finished) { blockCalls.push_back(finished); });
    ASSERT_TRUE(Pump([&] { return blockCalls.size() == 1; }));
    player->setRate(1.0f);
    auto first = player->currentPlayer()->mediaHandler();
    ASSERT_TRUE(Pump([&] { return first->playState() == 4; }));

    std::shared_ptr<Player> second = Player::init();
    second->setContentURL(NSURL::fileURLWithPath(folder.Write("second.kd", ".KDF" + sources_test::PatternBytes(400))));
    second->prerollWithCompletionHandler([this](bool finished) { blockCalls.push_back(finished); });
    ASSERT_TRUE(Pump([&] { return blockCalls.size() == 2; }));
    auto other = second->currentPlayer()->mediaHandler();
    ASSERT_NE(other, first);
    second->setRate(1.0f);
    ASSERT_TRUE(Pump([&] { return other->playState() == 4; }));
    EXPECT_TRUE(Pump([&] { return first->playState() == 3; })) << first->playState();

    second->setRate(0);
    std::weak_ptr<Player> weakSecond = second;
    std::weak_ptr<VXPlayer> secondWrapper = second->currentPlayer();
    other.reset();
    second.reset();
    EXPECT_TRUE(Pump([&] { return weakSecond.expired() && secondWrapper.expired(); }));
}

TEST_F(PlayerEndToEndTest, AnErrorTheEngineReportsFailsThePlayerWithItsText)
{
    const std::string path = folder.Write("damaged.kd", ".KDF" + sources_test::PatternBytes(400));
    player->setContentURL(NSURL::fileURLWithPath(path));
    player->prerollWithCompletionHandler([this](bool finished) { blockCalls.push_back(finished); });
    ASSERT_TRUE(Pump([&] { return !blockCalls.empty(); }));
    player->setRate(1.0f);
    // The engine reports a damaged file to its player on the engine thread, as a reader would.
    IQZScheduler* scheduler = nullptr;
    ASSERT_EQ(platform->QueryInterface(IID_IQZScheduler, reinterpret_cast<void**>(&scheduler)), QZR_OK);
    ASSERT_TRUE(clientkit_test::RunOnEngineThread(scheduler, [] {
        IQZClientEngine* engine = nullptr;
        ASSERT_EQ(QZDLL_CreateEngine(engine), QZR_OK);
        IQZErrorMessages* messages = nullptr;
        ASSERT_EQ(engine->QueryInterface(IID_IQZErrorMessages, reinterpret_cast<void**>(&messages)), QZR_OK);
        EXPECT_EQ(messages->Report(2, QZR_CORRUPT_FILE, 0, nullptr, nullptr), QZR_OK);
        messages->Release();
        QZDLL_CloseEngine(engine);
    }));
    scheduler->Release();
    ASSERT_TRUE(Pump([&] { return IndexOf(PlayerFailedToPlayToEndNotification) < seen.size(); })) << Names();
    ASSERT_NE(player->error(), nullptr);
    EXPECT_EQ(player->error()->domain(), PlayerErrorDomain);
    EXPECT_FALSE(player->error()->localizedDescription().empty());
    EXPECT_EQ(player->state(), PlayerStateFailed);
    EXPECT_EQ(player->loadStatus(), PlayerLoadStatusUnknown);
    const Seen& failure = seen[IndexOf(PlayerFailedToPlayToEndNotification)];
    EXPECT_TRUE(failure.onMain);
    EXPECT_EQ(failure.loadStatus, PlayerLoadStatusUnknown);
    // The failed player is stopped.
    auto handler = player->currentPlayer()->mediaHandler();
    ASSERT_TRUE(Pump([&] { return handler->playState() == 3 || handler->playState() == 0; }));
}

TEST_F(PlayerEndToEndTest, FramesHandedToTheGlobalWrapperFromAnotherThreadAreDrawn)
{
    VideoLayerWrapper* wrapper = getGlobalVideoLayerWrapper();
    auto layer = wrapper->getLayer();
    ASSERT_EQ(layer, player->layer());
    auto* renderer = dynamic_cast<ES2Renderer*>(layer->renderer());
    if (!renderer)
        GTEST_SKIP() << "no OpenGL ES 2.0 context on this machine";
    layer->setKeepsPresentedPicture(true);
    layer->setFrame(CGRectMake(0, 0, 32, 32));
    layer->layoutIfNeeded();
    std::vector<uint8_t> frame(32 * 32 * 3 / 2, 128);
    std::fill(frame.begin(), frame.begin() + 32 * 32, 235);
    std::thread surface([&] {
        wrapper->setFrameSize(32, 32);
        wrapper->display(frame.data());
    });
    surface.join();
    ASSERT_TRUE(Pump([&] { return renderer->isInitialized() && layer->queuedFrameCount() == 1; }));
    const uint64_t before = layer->presentCount();
    layer->display();
    ASSERT_TRUE(Pump([&] { return layer->presentCount() > before; }));
    const GLLayerPicture picture = layer->copyPresentedPicture();
    const uint8_t* pixel = picture.pixelAt(16, 16);
    ASSERT_NE(pixel, nullptr);
    // Studio-range white (luma 235) is drawn full white.
    EXPECT_NEAR(pixel[0], 255, 1);
    EXPECT_NEAR(pixel[1], 255, 1);
    EXPECT_NEAR(pixel[2], 255, 1);
}

}  // namespace

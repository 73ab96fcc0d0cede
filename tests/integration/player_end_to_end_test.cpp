// A launched app plays two videos of its document folder, made by ffmpeg, through the player screen
// and the platform engine (sound into a WAV file): the first to its end, then the second, which is
// scrubbed, paused by a remote-control event and closed with done. The second clip's play is written
// back to the library's item. The launch runs in a process of its own (the shared library opens once).

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/AssetLibrary/KZMediaLibrary.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/AssetLibrary/KZMediaQuery.h"
#include "app/Categories/UIViewController+KZ.h"
#include "app/Device/KZDeviceManager.h"
#include "app/UI/Application/KZAppDelegate.h"
#include "app/UI/Player/KZPlayerScreens.h"
#include "app/UI/Player/KZVideoPlayerViewController.h"
#include "platform/audio/audio_output.h"
#include "platform/audio/wav_file_audio_sink.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_run_loop.h"
#include "platform/uikit/ui_application.h"
#include "tests/support/child_checks.h"
#include "tests/support/temporary_home.h"

namespace {

namespace fs = std::filesystem;

// The WAV sink takes sound as fast as it comes, so a clip plays faster than real time: the second is
// long enough that the test, however loaded the machine, sees its playhead pass the marks below.
constexpr int kFirstClipSeconds = 8;
constexpr int kSecondClipSeconds = 60;
constexpr double kScrubFrom = 40;

bool makeClip(const std::string& path, const std::string& title, int clipSeconds) {
    const std::string seconds = std::to_string(clipSeconds);
    const std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc=size=320x240:rate=25:duration=" +
                                seconds + " -f lavfi -i sine=frequency=440:sample_rate=44100:duration=" + seconds +
                                " -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -b:a 64k -metadata title='" + title +
                                "' '" + path + "'";
    return std::system(command.c_str()) == 0 && fs::exists(path);
}

KZMediaItemPtr documentItemTitled(const std::string& title) {
    NSErrorPtr error;
    auto results = KZMediaLibrary::sharedMediaLibrary()->executeQuery(
        *KZMediaQuery::allAppSandboxMediaItemsQuerySortedBy(KZMediaItemPropertyPersistentID), &error);
    if (!results) return nullptr;
    for (const auto& entity : *results)
        if (auto item = std::dynamic_pointer_cast<KZMediaItem>(entity); item && item->title() == title) return item;
    return nullptr;
}

[[noreturn]] void playTwoDocumentVideos(const std::string& wavPath) {
    KZInstallPlayerScreens();
    setAudioSinkFactory([wavPath](const AudioSinkFormat& format) { return std::make_shared<WavFileAudioSink>(format, wavPath); });
    auto delegate = std::make_shared<KZAppDelegate>();
    auto app = UIApplication::sharedApplication();
    app->setDelegate(delegate);
    delegate->applicationDidFinishLaunchingWithOptions(*app, {});
    app->setApplicationState(UIApplicationState::Active);
    ChildChecks checks;

    KZMediaItemPtr first, second;
    const bool imported = runMainRunLoopUntil(
        [&] {
            first = documentItemTitled("First Clip");
            second = documentItemTitled("Second Clip");
            return first && second;
        },
        std::chrono::seconds(30));
    checks.check(imported, "the document folder's videos are not in the library");
    if (!imported) checks.exit();
    checks.check(first->resolvingDevice() == KZDeviceManager::deviceManager()->localDevice(), "not resolved by the phone");

    auto window = delegate->window();
    auto presenter = topPresentedViewController(window->rootViewController());
    // Opened as the library opens an item, then given the second entry as its playlist's next.
    auto shown = KZMediaPlayerViewController::playerViewControllerForMediaItem(first, false);
    auto screen = std::dynamic_pointer_cast<KZVideoPlayerViewController>(shown);
    checks.check(screen != nullptr, "a local video opens no video player screen");
    if (!screen) checks.exit();
    screen->setMediaItems({first, second});
    presenter->presentViewController(screen, false);
    checks.check(KZMediaPlayerViewController::isPlayerViewControllerPresentedInWindow(window), "no player in the window");
    auto& player = *screen->player();

    // The first clip plays to its end; the screen goes on to the second.
    const bool firstPlays = runMainRunLoopUntil([&] { return player.playbackState() == KZMediaPlaybackStatePlaying; },
                                                std::chrono::seconds(30));
    checks.check(firstPlays, "the first clip does not play");
    checks.check(std::fabs(player.duration() - kFirstClipSeconds) < 0.2, "duration " + std::to_string(player.duration()));
    const bool advanced = runMainRunLoopUntil([&] { return screen->currentItemIndex() == 1 && screen->flags().playingBack; },
                                              std::chrono::seconds(20));
    checks.check(advanced, "the screen did not go on to the second clip: state " + std::to_string(player.playbackState()) +
                               " at " + std::to_string(player.currentPlaybackTime()) + " paused " +
                               std::to_string(screen->flags().paused) + " done " + std::to_string(screen->flags().done));
    // Going on to the next clip writes no play back: only the clip playing when the screen closes.
    checks.check(first->playCount() == 0, "first clip's play count " + std::to_string(first->playCount()));

    // The second plays past 40 s, is scrubbed back to 3 s and plays on from there.
    const bool playsOn = runMainRunLoopUntil([&] { return player.currentPlaybackTime() >= kScrubFrom; }, std::chrono::seconds(90));
    checks.check(playsOn, "the second clip does not play on: entry " + std::to_string(screen->currentItemIndex()) + " state " +
                              std::to_string(player.playbackState()) + " at " + std::to_string(player.currentPlaybackTime()) +
                              " paused " + std::to_string(screen->flags().paused) + " done " + std::to_string(screen->flags().done) +
                              " stalling " + std::to_string(screen->flags().stalling) + " duration " +
                              std::to_string(player.duration()) + " error " +
                              (screen->lastError() ? screen->lastError()->domain() + " " + std::to_string(screen->lastError()->code()) : "none"));
    screen->videoUIProgressSliderStart(player.currentPlaybackTime());
    screen->videoUIProgressSliderMoved(3);
    screen->videoUIProgressSliderEnd(3);
    checks.check(runMainRunLoopUntil([&] { return player.playbackState() == KZMediaPlaybackStatePlaying &&
                                                  player.currentPlaybackTime() >= 3 && player.currentPlaybackTime() < kScrubFrom; },
                                     std::chrono::seconds(30)),
                 "the scrub did not land at 3 s");

    // A remote pause, then done.
    checks.check(app->sendRemoteControlEvent(UIEventSubtypeRemoteControlPause), "the remote event reached no responder");
    checks.check(player.playbackState() == KZMediaPlaybackStatePaused, "the remote pause did not pause");
    const double pausedAt = player.currentPlaybackTime();
    screen->videoUIDone();
    checks.check(runMainRunLoopUntil([&] { return !KZMediaPlayerViewController::isPlayerViewControllerPresentedInWindow(window); },
                                     std::chrono::seconds(10)),
                 "the player did not close");
    checks.check(second->playCount() == 1, "second clip's play count " + std::to_string(second->playCount()));
    checks.check(second->lastPlayedDate().has_value(), "no last played date");
    checks.check(std::fabs(second->lastPlayedPosition() - pausedAt) < 0.01,
                 "last played position " + std::to_string(second->lastPlayedPosition()) + " for " + std::to_string(pausedAt));
    checks.check(fs::exists(wavPath) && fs::file_size(wavPath) > 44, "no sound was written");
    checks.exit();
}

TEST(PlayerEndToEnd, TwoDocumentVideosPlayScrubPauseAndAreWrittenBack) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    DispatchQueue::markMainThread();
    TemporaryHome home("player-end-to-end");
    fs::create_directories(home.path() + "/Documents");
    ASSERT_TRUE(makeClip(home.path() + "/Documents/first.mp4", "First Clip", kFirstClipSeconds));
    ASSERT_TRUE(makeClip(home.path() + "/Documents/second.mp4", "Second Clip", kSecondClipSeconds));
    EXPECT_EXIT(playTwoDocumentVideos(home.path() + "/sound.wav"), testing::ExitedWithCode(0), "");
}

}  // namespace

// Playing an imported video as a person does: the controls, pause and play, a seek, the volume and Back;
// Back tapped twice; a short video left to play to its end; a Matroska movie of large segments paused
// while another reader copies it through the same proxy; and a Matroska video played while another program
// holds the proxy's port. Sound goes to the WAV sink at the media's pace, so
// that playback lasts as long as the video.

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/journeys/journey_app.h"
#include "tests/journeys/journey_library.h"
#include "tests/journeys/journey_media.h"
#include "tests/journeys/journey_screens.h"
#include "tests/support/export_fixtures.h"
#include "tests/support/process_temporary_paths.h"

namespace {

using namespace journey_screens;

// The playlist URL the program gave its player for the file: the proxy's URLs hold a random token only the
// program knows, so it is read where the program keeps it. Empty when it is not there.
std::string proxyPlaylistURL(const JourneyApp& app, const std::string& fileName) {
    std::map<std::string, int> seen;
    for (const std::string& text : app.textsInMemory("/index.m3u8?path=")) {
        const auto start = text.find("http://localhost:");
        const auto name = text.find(fileName, start);
        if (start != std::string::npos && name != std::string::npos) ++seen[text.substr(start, name + fileName.size() - start)];
    }
    std::string mostSeen;
    int times = 0;
    for (const auto& [url, count] : seen)
        if (count > times) mostSeen = url, times = count;
    return mostSeen;
}

// The knob of a twenty-second video's slider, dropped at the x given, where it has played on to since the
// drop: no further than a slider's twentieth for each second gone by, and one more.
bool showsKnobPlayedOnFrom(const UIRenderedPicture& picture, double dropped, JourneyApp::Clock::time_point since) {
    const double seconds = std::chrono::duration<double>(JourneyApp::Clock::now() - since).count();
    for (double x = dropped; x <= dropped + (seconds + 1) * kPlayerSliderWidth / 20; x += 1)
        if (showsSeekKnobAt(picture, x)) return true;
    return false;
}

TEST(PlayerJourney, TheControlsPauseSeekTheVolumeAndBack) {
    JourneyHome home;
    journeyPlayingHome(home);
    // Long enough that after the seek to three quarters it still plays through the volume steps, a minute
    // of them, on a busy machine too.
    const std::string clip = makeJourneyMP4("four-minutes.mp4", 240);
    JourneyApp app(home);
    ASSERT_TRUE(journeyLaunchWith(app, home, {{clip, "four-minutes.mp4"}}));

    ASSERT_TRUE(journeyTapPlay(app));
    ASSERT_TRUE(app.waitForPicture("the player", showsPlayer));
    app.capture("player");
    // A tap on the picture shows the controls; the elapsed time runs.
    ASSERT_TRUE(journeyShowControlsOverThePlayingVideo(app));
    UIRenderedPicture playing = app.capture("controls");
    ASSERT_TRUE(app.waitForChange("the elapsed time to run", playing, kPlayerElapsed, 0.02));

    // Paused, the picture keeps still; played again, the time runs on.
    ASSERT_TRUE(journeyTapPlayerControl(app, kPlayerPlayPause, "the play button of the paused video", showsPlayButton));
    ASSERT_TRUE(app.waitForStill(std::chrono::milliseconds(1500)));
    const UIRenderedPicture paused = app.capture("paused");
    ASSERT_TRUE(journeyTapPlayerControl(app, kPlayerPlayPause, "the pause button of the playing video", showsPauseButton));
    ASSERT_TRUE(app.waitForChange("the time to run again", paused, kPlayerElapsed, 0.02));
    app.capture("playing-again");

    // A drag of the slider's thumb to three quarters seeks there.
    ASSERT_TRUE(journeyShowPlayerControls(app));
    playing = app.picture();
    app.drag({kPlayerSliderLeft + 30, kPlayerSliderY}, {kPlayerSliderLeft + kPlayerSliderWidth * 0.75, kPlayerSliderY});
    ASSERT_TRUE(app.waitForChange("the time after the seek", playing, kPlayerElapsed, 0.02));
    ASSERT_TRUE(app.waitForStill(std::chrono::milliseconds(300), std::chrono::seconds(20), kPlayerBottomBar));
    app.capture("seeked");

    // The volume button shows the volume control at full volume, whose thumb follows a drag to half; a tap
    // beside it closes it. The control hides with the bars five seconds after the tap that showed it: when a
    // loaded machine took that long to look at it and drag, it is shown again and the drag made again.
    const auto thumbAtHalf = [](const UIRenderedPicture& picture) {
        return showsVolumePopover(picture) && journey_picture::mean(picture, {156, 471, 8, 8}).brightness() > 200;
    };
    bool atHalf = false;
    for (int attempt = 0; attempt < 3 && !atHalf; ++attempt) {
        ASSERT_TRUE(journeyTapPlayerControl(app, kPlayerVolume, "the volume control", showsVolumePopover));
        // The control settles; the elapsed time beside it turns on.
        ASSERT_TRUE(app.waitForStill(std::chrono::milliseconds(400), std::chrono::seconds(20), kPlayerVolumeTrack));
        const UIRenderedPicture loud = app.capture("volume");
        if (!showsVolumePopover(loud)) continue;
        if (attempt == 0)
            EXPECT_LT(journey_picture::mean(loud, kPlayerVolumeRightEdge).brightness(), 90) << "the thumb clear of the screen's edge";
        app.drag(kPlayerVolumeThumb, {160, kPlayerVolumeThumb.y});
        ASSERT_TRUE(app.waitForPicture("the volume thumb at half, or the control hidden", [&](const UIRenderedPicture& picture) {
            return thumbAtHalf(picture) || !showsVolumePopover(picture);
        }));
        atHalf = thumbAtHalf(app.picture());
    }
    ASSERT_TRUE(atHalf) << "the volume thumb at half";
    ASSERT_FALSE(showsLibraryScreen(app.capture("volume-half"))) << "still playing";
    app.tap({160, 300});
    ASSERT_TRUE(app.waitForStill(std::chrono::milliseconds(400), std::chrono::seconds(20), kPlayerBelowPicture));
    app.capture("volume-closed");

    // Back leaves the player for Recent.
    ASSERT_TRUE(journeyTapPlayerControl(app, kPlayerBack, "Recent after Back", showsLibraryScreen));
    ASSERT_TRUE(app.waitForStill());
    app.capture("back");
    app.closeAndExpectCleanExit();
}

// The first tap on the picture shows the tip banner for a few seconds; the controls stay reachable
// while it shows: Back closes the player. The tip is the program's banner, not the player's: it stays its
// time over Recent, then fades by itself and leaves the hero tile's picture as it was.
TEST(PlayerJourney, BackClosesThePlayerWhileTheTipBannerShows) {
    JourneyHome home;
    journeyPlayingHome(home);
    const std::string clip = makeJourneyMP4("twenty-seconds.mp4", 20);
    JourneyApp app(home);
    ASSERT_TRUE(journeyLaunchWith(app, home, {{clip, "twenty-seconds.mp4"}}));
    const double heroUnderTip = journey_picture::mean(app.picture(), kBannerPanel).brightness();
    ASSERT_TRUE(journeyTapPlay(app));
    ASSERT_TRUE(app.waitForPicture("the player", showsPlayer));
    ASSERT_TRUE(journeyShowControlsOverThePlayingVideo(app));
    ASSERT_TRUE(app.waitForPicture("the tip banner", showsTipBanner));
    app.capture("tip-banner");
    ASSERT_TRUE(journeyTapPlayerControl(app, kPlayerBack, "Recent after Back", showsLibraryScreen));
    ASSERT_TRUE(app.waitForStill());
    app.capture("back");
    // Its dark panel dims the hero tile while it shows: four seconds, a fade-out of two, and some to spare.
    EXPECT_TRUE(app.waitForPicture("the tip gone from Recent", [&](const UIRenderedPicture& picture) {
        return std::abs(journey_picture::mean(picture, kBannerPanel).brightness() - heroUnderTip) < 3;
    }, std::chrono::seconds(12)));
    ASSERT_TRUE(app.waitForStill());
    app.capture("tip-gone");
    app.closeAndExpectCleanExit();
}

// Back tapped twice in quick succession, as a hurried person does: the player closes and Recent shows; the
// second tap falls while the player goes away and opens nothing (the side menu's button lies under Back).
TEST(PlayerJourney, BackTappedTwiceClosesThePlayerAndOpensNothing) {
    JourneyHome home;
    journeyPlayingHome(home);
    const std::string clip = makeJourneyMP4("twice.mp4", 30);
    JourneyApp app(home);
    ASSERT_TRUE(journeyLaunchWith(app, home, {{clip, "twice.mp4"}}));
    ASSERT_TRUE(journeyTapPlay(app));
    ASSERT_TRUE(app.waitForPicture("the player", showsPlayer));
    ASSERT_TRUE(journeyShowControlsOverThePlayingVideo(app));
    app.tap(kPlayerBack);
    app.tap(kPlayerBack);
    ASSERT_TRUE(app.waitForPicture("Recent after Back", showsLibraryScreen));
    ASSERT_TRUE(app.waitForStill());
    EXPECT_FALSE(showsSideMenu(app.capture("back-twice"))) << "the second tap opened the side menu";
    app.closeAndExpectCleanExit();
}

// While the seek slider's knob is dragged it follows the finger and a ghost knob marks where the drag
// started (the played range ends there); at the release the ghost goes and one knob stays at the new place.
TEST(PlayerJourney, ADraggedSeekKnobFollowsTheFingerAndItsGhostMarksTheStart) {
    JourneyHome home;
    journeyPlayingHome(home);
    const std::string clip = makeJourneyMP4("twenty-seconds.mp4", 20);
    JourneyApp app(home);
    ASSERT_TRUE(journeyLaunchWith(app, home, {{clip, "twenty-seconds.mp4"}}));
    ASSERT_TRUE(journeyTapPlay(app));
    ASSERT_TRUE(app.waitForPicture("the player", showsPlayer));
    ASSERT_TRUE(journeyShowControlsOverThePlayingVideo(app));
    app.capture("controls");
    // Pressed on the track half along, clear of the knob (which shows the first seconds and takes touches
    // over 44 points), the knob jumps there; then dragged on.
    const double from = kPlayerSliderLeft + kPlayerSliderWidth * 0.5, to = kPlayerSliderLeft + kPlayerSliderWidth * 0.8;
    // The drag starts where the knob jumped to: a loaded machine may take a while to show it there.
    ASSERT_TRUE(journeyPressOnPlayerBars(app, {from, kPlayerSliderY}, "the knob under the press", [&](const UIRenderedPicture& picture) {
        return showsSeekKnobAt(picture, from);
    }));
    for (int i = 1; i <= 12; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
        app.moveTo({from + (to - from) * i / 12, kPlayerSliderY});
    }
    ASSERT_TRUE(app.waitForPicture("the knob under the finger", [&](const UIRenderedPicture& picture) {
        return showsSeekKnobAt(picture, to);
    }, std::chrono::seconds(5)));
    const UIRenderedPicture held = app.capture("dragging");
    app.release();
    const auto dropped = JourneyApp::Clock::now();
    EXPECT_TRUE(showsSeekKnobAt(held, from)) << "the ghost knob where the drag started";
    EXPECT_FALSE(showsSeekKnobAt(held, (from + to) / 2)) << "nothing between";
    ASSERT_TRUE(app.waitForPicture("the ghost knob to go", [&](const UIRenderedPicture& picture) {
        return !showsSeekKnobAt(picture, from);
    }, std::chrono::seconds(5)));
    ASSERT_TRUE(app.waitForStill(std::chrono::milliseconds(300), std::chrono::seconds(10), kPlayerBottomBar));
    const UIRenderedPicture released = app.capture("released");
    EXPECT_TRUE(showsKnobPlayedOnFrom(released, to, dropped))
        << "one knob at the new place, playing on";
    app.closeAndExpectCleanExit();
}

// The knob itself taken near the start and dragged on: at the release one knob stays, at the new place,
// and nothing is left at the start of the bar.
TEST(PlayerJourney, TheKnobDraggedFromTheStartLeavesNoKnobThere) {
    JourneyHome home;
    journeyPlayingHome(home);
    const std::string clip = makeJourneyMP4("twenty-seconds.mp4", 20);
    JourneyApp app(home);
    ASSERT_TRUE(journeyLaunchWith(app, home, {{clip, "twenty-seconds.mp4"}}));
    ASSERT_TRUE(journeyTapPlay(app));
    ASSERT_TRUE(app.waitForPicture("the player", showsPlayer));
    ASSERT_TRUE(journeyShowControlsOverThePlayingVideo(app));
    const UIRenderedPicture controls = app.capture("controls");
    double knob = -1;
    for (double x = kPlayerSliderLeft; x < kPlayerSliderLeft + kPlayerSliderWidth * 0.3 && knob < 0; x += 1)
        if (showsSeekKnobAt(controls, x)) knob = x + 4;
    ASSERT_GE(knob, 0) << "the knob near the start";
    const double to = kPlayerSliderLeft + kPlayerSliderWidth * 0.7;
    app.press({knob, kPlayerSliderY});
    for (int i = 1; i <= 12; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
        app.moveTo({knob + (to - knob) * i / 12, kPlayerSliderY});
    }
    ASSERT_TRUE(app.waitForPicture("the knob under the finger", [&](const UIRenderedPicture& picture) {
        return showsSeekKnobAt(picture, to);
    }, std::chrono::seconds(5)));
    app.capture("dragging");
    app.release();
    const auto dropped = JourneyApp::Clock::now();
    ASSERT_TRUE(app.waitForStill(std::chrono::milliseconds(300), std::chrono::seconds(10), kPlayerBottomBar));
    const UIRenderedPicture released = app.capture("released");
    EXPECT_FALSE(showsSeekKnobAt(released, knob)) << "no knob left at the start";
    EXPECT_TRUE(showsKnobPlayedOnFrom(released, to, dropped))
        << "one knob at the new place, playing on";
    app.closeAndExpectCleanExit();
}

TEST(PlayerJourney, AShortVideoPlaysToItsEndAndTheLibraryShowsAgain) {
    JourneyHome home;
    journeyPlayingHome(home);
    const std::string clip = makeJourneyMP4("three-seconds.mp4", 3);
    JourneyApp app(home);
    ASSERT_TRUE(journeyLaunchWith(app, home, {{clip, "three-seconds.mp4"}}));
    ASSERT_TRUE(journeyTapPlay(app));
    const auto started = JourneyApp::Clock::now();
    ASSERT_TRUE(app.waitForPicture("the player", showsPlayer));
    app.capture("player");
    ASSERT_TRUE(app.waitForPicture("Recent at the video's end", showsLibraryScreen, std::chrono::seconds(20)));
    EXPECT_GE(JourneyApp::Clock::now() - started, std::chrono::milliseconds(2500)) << "played for as long as the video lasts";
    ASSERT_TRUE(app.waitForStill());
    app.capture("ended");
    app.closeAndExpectCleanExit();
}

TEST(PlayerJourney, AVideoPausedAndPlayedAgainPlaysToItsEnd) {
    JourneyHome home;
    journeyPlayingHome(home);
    // Long enough that a loaded machine shows the controls and pauses before the end.
    const std::string clip = makeJourneyMP4("twelve-seconds.mp4", 12);
    JourneyApp app(home);
    ASSERT_TRUE(journeyLaunchWith(app, home, {{clip, "twelve-seconds.mp4"}}));
    ASSERT_TRUE(journeyTapPlay(app));
    ASSERT_TRUE(app.waitForPicture("the player", showsPlayer));
    ASSERT_TRUE(journeyShowControlsOverThePlayingVideo(app));
    app.capture("controls");
    ASSERT_TRUE(journeyTapPlayerControl(app, kPlayerPlayPause, "the play button of the paused video", showsPlayButton));
    ASSERT_TRUE(app.waitForStill(std::chrono::milliseconds(1000)));
    const UIRenderedPicture paused = app.capture("paused");
    ASSERT_TRUE(journeyTapPlayerControl(app, kPlayerPlayPause, "the pause button of the playing video", showsPauseButton));
    ASSERT_TRUE(app.waitForChange("the time to run again", paused, kPlayerElapsed, 0.02));
    ASSERT_TRUE(app.waitForPicture("Recent at the video's end", showsLibraryScreen, std::chrono::seconds(30)));
    ASSERT_TRUE(app.waitForStill());
    app.capture("ended");
    app.closeAndExpectCleanExit();
}

// A player paused on segments larger than the socket buffers hold holds up nothing: while it does not
// read, ffmpeg copies the whole movie through the same proxy at its own pace; played again, the time runs
// on and Back leads to Recent.
TEST(PlayerJourney, APlayerPausedOnLargeSegmentsPlaysOnWhileAnotherReaderCopiesTheMovie) {
    JourneyHome home;
    journeyPlayingHome(home);
    // The proxy on a port of the system's choice: journeys run side by side.
    home.writeDefaults({{"kzHLSProxyServerPort", Value(0)}});
    const std::string clip = makeJourneyLargeSegmentsMKV("large-segments.mkv");
    ASSERT_GT(std::filesystem::file_size(clip), 30u << 20) << "segments far larger than the socket buffers";
    JourneyApp app(home);
    ASSERT_TRUE(journeyLaunchWith(app, home, {{clip, "large-segments.mkv"}}));
    ASSERT_TRUE(journeyTapPlay(app));
    ASSERT_TRUE(app.waitForPicture("the player", showsPlayer, std::chrono::seconds(30)));
    ASSERT_TRUE(journeyShowControlsOverThePlayingVideo(app));
    const UIRenderedPicture playing = app.capture("controls");
    ASSERT_TRUE(app.waitForChange("the elapsed time to run", playing, kPlayerElapsed, 0.02));
    ASSERT_TRUE(journeyTapPlayerControl(app, kPlayerPlayPause, "the play button of the paused video", showsPlayButton));
    ASSERT_TRUE(app.waitForStill(std::chrono::milliseconds(1500)));
    app.capture("paused");

    // The other reader asks for every segment while the paused player's socket stays full.
    const std::string playlist = proxyPlaylistURL(app, "large-segments.mkv");
    ASSERT_FALSE(playlist.empty()) << "no playlist URL in the program's memory";
    const std::string copy = (processTemporaryFolder("journey_media") / "large-segments-copy.ts").string();
    const auto started = JourneyApp::Clock::now();
    const int copied =
        std::system(("timeout 60 ffmpeg -nostdin -hide_banner -loglevel error -y -i '" + playlist + "' -c copy '" + copy + "'").c_str());
    const auto copyTime = std::chrono::duration<double>(JourneyApp::Clock::now() - started).count();
    EXPECT_TRUE(WIFEXITED(copied) && WEXITSTATUS(copied) == 0) << "the copy through the proxy ended (124: timed out): " << copied;
    const std::string duration = ffprobeEntries(copy, "format=duration");
    EXPECT_GT(std::atof(duration.c_str()), 26.0) << "the whole movie copied: " << duration;
    std::printf("the other reader copied the movie in %.1f s while the player was paused\n", copyTime);

    app.capture("paused-after-the-copy");
    ASSERT_TRUE(journeyShowPlayerControls(app));
    const UIRenderedPicture beforePlay = app.picture();
    ASSERT_TRUE(journeyTapPlayerControl(app, kPlayerPlayPause, "the pause button of the playing video", showsPauseButton));
    ASSERT_TRUE(app.waitForChange("the time to run again", beforePlay, kPlayerElapsed, 0.02));
    app.capture("playing-again");
    ASSERT_TRUE(journeyTapPlayerControl(app, kPlayerBack, "Recent after Back", showsLibraryScreen));
    ASSERT_TRUE(app.waitForStill());
    app.capture("back");
    app.closeAndExpectCleanExit();
}

// Another user of the machine who holds the proxy's port first keeps no Matroska video from playing: the proxy
// takes a free port, and the video plays to its end.
TEST(PlayerJourney, AMatroskaVideoPlaysWhileAnotherProgramHoldsTheProxysPort) {
    const int holder = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(holder, 1), 0);
    ASSERT_EQ(::getsockname(holder, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const int held = ntohs(address.sin_port);
    struct Holder {
        int fd;
        ~Holder() { ::close(fd); }
    } holding{holder};

    JourneyHome home;
    journeyPlayingHome(home);
    home.writeDefaults({{"kzHLSProxyServerPort", Value(held)}});
    const std::string clip = makeJourneyBarsVideo("held-port.mkv", 320, 240, "-c:v libx264 -g 25 -c:a aac");
    JourneyApp app(home);
    ASSERT_TRUE(journeyLaunchWith(app, home, {{clip, "held-port.mkv"}}));
    ASSERT_TRUE(journeyTapPlay(app));
    const auto started = JourneyApp::Clock::now();
    ASSERT_TRUE(app.waitForPicture("the player", showsPlayer, std::chrono::seconds(30)));
    // The bars' bright picture at the screen's middle, where the player's page is dark.
    ASSERT_TRUE(app.waitForPicture("the video's bars", [](const UIRenderedPicture& picture) {
        return journey_picture::mean(picture, {0, 200, 320, 100}).brightness() > 60;
    }));
    app.capture("playing");
    const std::string playlist = proxyPlaylistURL(app, "held-port.mkv");
    EXPECT_FALSE(playlist.empty()) << "no playlist URL in the program's memory";
    EXPECT_EQ(playlist.find("http://localhost:" + std::to_string(held) + "/"), std::string::npos) << playlist;
    ASSERT_TRUE(app.waitForPicture("Recent at the video's end, or an alert", [](const UIRenderedPicture& picture) {
        return showsLibraryScreen(picture) || showsAlert(picture);
    }, std::chrono::seconds(30)));
    const UIRenderedPicture ended = app.capture("ended");
    EXPECT_FALSE(showsAlert(ended)) << "the video played rather than failing";
    EXPECT_GE(JourneyApp::Clock::now() - started, std::chrono::seconds(6)) << "played for as long as the video lasts";
    app.closeAndExpectCleanExit();
}

// A long press on the playing picture opens the item's sheet and pauses; its Cancel plays on to the end.
TEST(PlayerJourney, TheLongPressSheetCancelledPlaysOnToTheEnd) {
    JourneyHome home;
    journeyPlayingHome(home);
    const std::string clip = makeJourneyMP4("four-seconds.mp4", 4);
    JourneyApp app(home);
    ASSERT_TRUE(journeyLaunchWith(app, home, {{clip, "four-seconds.mp4"}}));
    ASSERT_TRUE(journeyTapPlay(app));
    ASSERT_TRUE(app.waitForPicture("the player", showsPlayer));
    ASSERT_TRUE(app.longPress({160, 300}, "the item's sheet", [](const UIRenderedPicture& picture) {
        return journey_picture::mean(picture, kPlayerSheetCancelRow).brightness() > 200;
    }));
    ASSERT_TRUE(app.waitForStill(std::chrono::milliseconds(400), std::chrono::seconds(20), kPlayerBelowPicture));
    app.capture("sheet");
    app.tap(kItemSheetCancel);
    ASSERT_TRUE(app.waitForPicture("the sheet gone", [](const UIRenderedPicture& picture) {
        return journey_picture::mean(picture, kPlayerSheetCancelRow).brightness() < 100;
    }, std::chrono::seconds(5)));
    app.capture("cancelled");
    ASSERT_TRUE(app.waitForPicture("Recent at the video's end", showsLibraryScreen, std::chrono::seconds(20)));
    ASSERT_TRUE(app.waitForStill());
    app.capture("ended");
    app.closeAndExpectCleanExit();
}

// A video whose picture brightens at each whole second: while the controls show, the elapsed-time label
// turns within a little of each step of the picture, neither before it nor half a second later.
TEST(PlayerJourney, TheElapsedTimeTurnsWithEachSecondOfThePicture) {
    JourneyHome home;
    journeyPlayingHome(home);
    const std::string clip = makeJourneySecondStepsVideo("seconds.mp4", 8);
    JourneyApp app(home);
    ASSERT_TRUE(journeyLaunchWith(app, home, {{clip, "seconds.mp4"}}));
    ASSERT_TRUE(journeyTapPlay(app));
    ASSERT_TRUE(app.waitForPicture("the player", showsPlayer));
    const auto grey = [](const UIRenderedPicture& picture) { return journey_picture::mean(picture, {150, 274, 20, 20}).brightness(); };
    ASSERT_TRUE(journeyShowControlsOverThePlayingVideo(app));
    // Each step and turn with the time the program and the X server had waited for a processor by then:
    // while they wait, nothing can turn or step, so that time between a step and a turn is not the
    // program's lag.
    using Clock = JourneyApp::Clock;
    struct Moment {
        Clock::time_point at;
        std::chrono::nanoseconds waited;
    };
    std::vector<Moment> pictureSteps, labelTurns;
    UIRenderedPicture last = app.picture();
    double lastGrey = grey(last);
    // Four steps, each looked at for half a second after it (its turn may come a little later).
    constexpr auto kLookedAtAfter = std::chrono::milliseconds(500);
    const auto deadline = Clock::now() + std::chrono::seconds(6);
    auto lookedUntil = Clock::now();
    while (Clock::now() < deadline && (pictureSteps.size() < 4 || lookedUntil - pictureSteps.back().at < kLookedAtAfter)) {
        const UIRenderedPicture now = app.picture();
        const Moment moment{Clock::now(), app.processorWait()};
        // The label slides away with the bars: its turns count while they are at their place.
        if (!showsPlayerControls(now)) break;
        lookedUntil = moment.at;
        if (pictureSteps.size() < 4 && std::abs(grey(now) - lastGrey) > 12) pictureSteps.push_back(moment);
        if (journey_picture::differingFraction(last, now, kPlayerElapsed) > 0.02) labelTurns.push_back(moment);
        lastGrey = grey(now);
        last = now;
    }
    app.capture("counting");
    // A step the bars hid from within half a second is not judged: its turn may have come unseen.
    while (!pictureSteps.empty() && lookedUntil - pictureSteps.back().at < kLookedAtAfter) pictureSteps.pop_back();
    ASSERT_GE(pictureSteps.size(), 2u) << "the picture stepped while the controls showed";
    for (const auto& step : pictureSteps) {
        double nearest = 1e9, waited = 0;
        for (const auto& turn : labelTurns) {
            const double apart = std::chrono::duration<double>(turn.at - step.at).count();
            if (std::abs(apart) < std::abs(nearest)) {
                nearest = apart;
                waited = std::abs(std::chrono::duration<double>(turn.waited - step.waited).count());
            }
        }
        EXPECT_LT(std::abs(nearest) - waited, 0.2)
            << "the label's turn nearest to the picture's step at "
            << std::chrono::duration<double>(step.at - pictureSteps.front().at).count() << " s, " << nearest
            << " s apart, of which the program and the X server waited " << waited << " s for a processor";
    }
    app.closeAndExpectCleanExit();
}

}  // namespace

// The playing video's file removed from Documents, drags of the slider seek on a file that is gone, playing
// or paused: Back still closes the player at once, for the library or the alert that tells the video is not
// available.
TEST(PlayerJourney, BackClosesThePlayerAfterItsFileWasRemovedAndTheSliderMoved) {
    for (const bool paused : {false, true}) {
        SCOPED_TRACE(paused ? "paused" : "playing");
        JourneyHome home;
        journeyPlayingHome(home);
        const std::string clip = makeJourneyMP4("removed.mp4", 120);
        JourneyApp app(home);
        ASSERT_TRUE(journeyLaunchWith(app, home, {{clip, "removed.mp4"}}));
        ASSERT_TRUE(journeyTapPlay(app));
        ASSERT_TRUE(journeyShowControlsOverThePlayingVideo(app));
        if (paused) ASSERT_TRUE(journeyTapPlayerControl(app, kPlayerPlayPause, "the play button of the paused video", showsPlayButton));

        std::filesystem::remove(home.documents() + "/removed.mp4");
        for (const double to : {0.9, 0.3}) {
            ASSERT_TRUE(journeyShowPlayerControls(app));
            app.drag({kPlayerSliderLeft + 30, kPlayerSliderY}, {kPlayerSliderLeft + kPlayerSliderWidth * to, kPlayerSliderY});
        }
        app.capture(paused ? "removed-paused-seeked" : "removed-seeked");

        const auto closed = [](const UIRenderedPicture& picture) { return showsLibraryScreen(picture) || showsAlert(picture); };
        ASSERT_TRUE(journeyTapPlayerControl(app, kPlayerBack, "the player closed after Back", closed, std::chrono::seconds(3)));
        ASSERT_TRUE(app.waitForStill());
        app.capture(paused ? "removed-paused-back" : "removed-back");
        app.closeAndExpectCleanExit();
    }
}

// Casting as a person meets it, with the program in a private network of its own (Avahi on its links)
// and the tests' cast receiver announced there: the cast button shows, the receiver is chosen, and when
// its announcement goes while its connection stays, the cast can still be stopped; a video cast from its
// player, seeked there or not, plays on in the player when the cast ends; a cast begun in the library ends
// from the player's chooser and from the library's; a window destroyed while it casts ends the program.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

// Before the X headers, whose None would stand for a name of its own.
#include "tests/support/avahi_namespace.h"

#include "platform/foundation/ns_run_loop.h"
#include "platform/network/net_service_publisher.h"
#include "platform/services/cast_protocol.h"
#include "tests/journeys/journey_app.h"
#include "tests/journeys/journey_cloud.h"
#include "tests/journeys/journey_library.h"
#include "tests/journeys/journey_media.h"
#include "tests/journeys/journey_screens.h"
#include "tests/journeys/journey_web_videos.h"
#include "tests/support/cast_receiver_peer.h"
#include "tests/support/curl_client.h"
#include "tests/support/loopback_cloud_service.h"
#include "tests/support/loopback_file_server.h"
#include "tests/support/loopback_web_video_service.h"

namespace {

using namespace journey_screens;

// The receiver announced as "Den receiver", with its address, on the namespace's Avahi while this lives.
struct DenAnnouncement {
    explicit DenAnnouncement(const CastReceiverPeer& receiver)
        : address({"-a", "-R", "den-receiver.local", "127.0.0.1"}),
          service({"-s", "-H", "den-receiver.local", "Den receiver", castServiceType(), std::to_string(receiver.port()), "id=5e1f",
                   "fn=Den", "md=Box 3"}) {}
    bool running() const { return address.running() && service.running(); }
    AvahiPublishProcess address, service;
};

// The home's defaults that have the program cast to the receiver.
void findsTheReceiver(const JourneyHome& home, const CastReceiverPeer& receiver) {
    home.writeDefaults({{"chromecastReceiver", Value(1)}, {"chromecastDevicePort", Value(receiver.httpPort())}});
}

// The receiver's fetch of what it was told to play, as the receiver makes it: from its own address (the
// tokens of a cast URL are bound to it). The answer's status.
int fetchAsTheReceiver(const std::string& url) {
    return runCurl({"--interface", "127.0.0.1", "-r", "0-99", url}).status;
}

}  // namespace

TEST(CastJourney, ACastWhoseReceiverStopsAnnouncingItselfCanBeStopped) {
    if (!AvahiNamespace::inside()) return AvahiNamespace::rerunCurrentTestInside();
    ASSERT_TRUE(runMainRunLoopUntil(&NetServicePublisher::serviceDiscoveryRunning));
    CastReceiverPeer receiver;
    DenAnnouncement announced(receiver);
    ASSERT_TRUE(announced.running());
    JourneyHome home;
    journeyPassFirstRun(home);
    findsTheReceiver(home, receiver);
    JourneyApp app{home};
    ASSERT_TRUE(app.launch());
    // The scan's timer shows the button, with no input in between.
    ASSERT_TRUE(app.waitForPicture("the cast button", showsCastButton, std::chrono::seconds(30)));
    ASSERT_TRUE(app.waitForStill());
    app.capture("cast-button");

    // The receiver chosen in the chooser: the sender connects and launches the receiver's application.
    app.tap(kCastButtonCentre);
    ASSERT_TRUE(app.waitForPicture("the chooser", showsChooser));
    ASSERT_TRUE(app.waitForStill());
    app.capture("chooser");
    ASSERT_TRUE(listsReceiver(app.picture()));
    app.tap(kChooserReceiver);
    ASSERT_TRUE(app.waitFor("the receiver's application launched", [&] { return !receiver.receivedOfType("LAUNCH").empty(); }));
    ASSERT_TRUE(app.waitForStill());
    app.capture("casting");

    // The announcement goes, the connection stays. Once a scan has passed without the receiver, the chooser
    // no longer lists it; the button stays, and this device's row ends the cast.
    announced.service.stop();
    const auto limit = JourneyApp::Clock::now() + std::chrono::seconds(60);
    bool listed = true;
    while (listed && JourneyApp::Clock::now() < limit) {
        ASSERT_TRUE(app.waitForPicture("the cast button while the cast goes on", showsCastButton));
        app.tap(kCastButtonCentre);
        ASSERT_TRUE(app.waitForPicture("the chooser while the cast goes on", showsChooser));
        ASSERT_TRUE(app.waitForStill());
        listed = listsReceiver(app.picture());

        if (!listed) break;
        app.tap(kBesideChooser);
        ASSERT_TRUE(app.waitForPicture("the chooser closed", [](const UIRenderedPicture& picture) { return !showsChooser(picture); }));
        ASSERT_TRUE(app.waitForStill());
    }
    ASSERT_FALSE(listed) << "the receiver stayed listed after its announcement went";
    app.capture("chooser-without-the-receiver");
    EXPECT_EQ(receiver.connectionCount(), 1);
    app.tap(kChooserThisDevice);
    EXPECT_TRUE(app.waitFor("the receiver told the sender leaves", [&] { return !receiver.receivedOfType("DISCONNECT_INTENT").empty(); }));
    EXPECT_TRUE(app.waitForPicture("the cast button gone", [](const UIRenderedPicture& picture) { return !showsCastButton(picture); }));
    ASSERT_TRUE(app.waitForStill());
    app.capture("cast-ended");
    app.closeAndExpectCleanExit();
}

// A video of the phone cast from its player: while the receiver plays it, the player shows it casting, its
// time running, with no "Buffering..." over it.
// Casts a minute's video from the player to a receiver announced on the namespace's Avahi, sees the
// player follow the receiver's playing, and ends the program as `end` does.
void castFromThePlayerThen(const std::function<void(JourneyApp&)>& end) {
    ASSERT_TRUE(runMainRunLoopUntil(&NetServicePublisher::serviceDiscoveryRunning));
    CastReceiverPeer receiver;
    receiver.setDuration(60);
    const DenAnnouncement announced(receiver);
    ASSERT_TRUE(announced.running());
    JourneyHome home;
    journeyPassFirstRun(home);
    findsTheReceiver(home, receiver);
    JourneyApp app{home};
    ASSERT_TRUE(journeyLaunchWith(app, home, {{makeJourneyMP4("a-minute.mp4", 60), "a-minute.mp4"}}));
    ASSERT_TRUE(app.waitForPicture("the cast button", showsCastButton, std::chrono::seconds(30)));
    ASSERT_TRUE(app.waitForStill());
    ASSERT_TRUE(journeyTapPlay(app));
    ASSERT_TRUE(app.waitForPicture("the player", showsPlayer));
    ASSERT_TRUE(journeyTapPlayerControl(app, kPlayerCastButton, "the chooser", showsChooser));
    ASSERT_TRUE(app.waitForStill(std::chrono::milliseconds(400), std::chrono::seconds(20), kChooserRows));
    app.capture("chooser");
    app.tap(kChooserReceiver);
    ASSERT_TRUE(app.waitFor("the receiver playing the video", [&] {
        return !receiver.receivedOfType("LOAD").empty() && receiver.playerState() == "PLAYING";
    }));
    // The player follows the receiver's playing: its bars show the pause button.
    ASSERT_TRUE(journeyShowPlayerControls(app));
    EXPECT_TRUE(app.waitForPicture("the pause button", showsPauseButton, std::chrono::seconds(10)));
    ASSERT_TRUE(app.waitForStill(std::chrono::milliseconds(400), std::chrono::seconds(20), kNavigationBar));
    app.capture("casting");
    end(app);
}

TEST(CastJourney, AVideoCastFromThePlayerShowsTheReceiverPlaying) {
    if (!AvahiNamespace::inside()) return AvahiNamespace::rerunCurrentTestInside();
    castFromThePlayerThen([](JourneyApp& app) { app.closeAndExpectCleanExit(); });
}

// A window destroyed while the program casts ends it as a lost display does, within the time a session
// waits before it kills.
TEST(CastJourney, TheWindowDestroyedWhileCastingEndsTheProgram) {
    if (!AvahiNamespace::inside()) return AvahiNamespace::rerunCurrentTestInside();
    castFromThePlayerThen([](JourneyApp& app) {
        app.loseWindowAndExpectTheProgramToEnd(JourneyApp::WindowLoss::Destroyed, std::chrono::seconds(3));
    });
}

// A video of the phone cast while signed in to the cloud: the cast needs nothing of the cloud account, so
// a sign-out meanwhile leaves the receiver's address serving the video; once the receiver has ended it, a
// cast of it again after the sign-out is loaded anew and plays.
TEST(CastJourney, ASignOutDuringALocalCastLeavesTheCastPlaying) {
    if (!AvahiNamespace::inside()) return AvahiNamespace::rerunCurrentTestInside();
    ASSERT_TRUE(runMainRunLoopUntil(&NetServicePublisher::serviceDiscoveryRunning));
    CastReceiverPeer receiver;
    receiver.setDuration(60);
    const DenAnnouncement announced(receiver);
    ASSERT_TRUE(announced.running());
    LoopbackCloudService cloud;
    JourneyHome home;
    JourneyApp app{home};
    journeyUseTheCloudAsPat(cloud, home, app);
    findsTheReceiver(home, receiver);
    ASSERT_TRUE(journeyLaunchWith(app, home, {{makeJourneyMP4("a-minute.mp4", 60), "a-minute.mp4"}}));
    ASSERT_NO_FATAL_FAILURE(journeySignIn(app, "pat@example.org", "secret"));
    ASSERT_TRUE(app.waitForPicture("the cast button", showsCastButton, std::chrono::seconds(30)));
    ASSERT_TRUE(app.waitForStill());
    ASSERT_TRUE(journeyTapPlay(app));
    ASSERT_TRUE(app.waitForPicture("the player", showsPlayer));
    ASSERT_TRUE(journeyTapPlayerControl(app, kPlayerCastButton, "the chooser", showsChooser));
    ASSERT_TRUE(app.waitForStill(std::chrono::milliseconds(400), std::chrono::seconds(20), kChooserRows));
    app.tap(kChooserReceiver);
    ASSERT_TRUE(app.waitFor("the receiver playing the video", [&] {
        return !receiver.receivedOfType("LOAD").empty() && receiver.playerState() == "PLAYING";
    }));
    const std::string cast = receiver.contentID();
    ASSERT_EQ(fetchAsTheReceiver(cast), 206) << cast;

    // Back to the library while the receiver plays on, and signed out from the side menu.
    ASSERT_TRUE(journeyTapPlayerControl(app, kPlayerBack, "the library", showsLibraryScreen));
    ASSERT_TRUE(app.waitForStill());
    ASSERT_TRUE(app.tapAndSettle(kMenuButton, "menu-signed-in"));
    ASSERT_TRUE(app.tapAndSettle(kMenuAccount, "account"));
    ASSERT_TRUE(app.tapAndSettle(kAccountSignOut, "signed-out"));
    EXPECT_EQ(fetchAsTheReceiver(cast), 206) << "the cast's address after the sign-out";

    // The receiver plays the video to its end; played again while the receiver is chosen, the video is
    // loaded on it anew, from an address made now, which serves.
    receiver.finish();
    ASSERT_TRUE(app.tapAndSettle(kMenuRecent, "recent"));
    ASSERT_TRUE(journeyTapPlay(app));
    ASSERT_TRUE(app.waitForPicture("the player", showsPlayer));
    ASSERT_TRUE(app.waitFor("the receiver playing the video again", [&] {
        return receiver.receivedOfType("LOAD").size() == 2 && receiver.playerState() == "PLAYING";
    }));
    ASSERT_TRUE(journeyShowPlayerControls(app));
    EXPECT_TRUE(app.waitForPicture("the pause button", showsPauseButton, std::chrono::seconds(10)));
    ASSERT_TRUE(app.waitForStill(std::chrono::milliseconds(400), std::chrono::seconds(20), kNavigationBar));
    app.capture("cast-again");
    EXPECT_NE(receiver.contentID(), cast);
    EXPECT_EQ(fetchAsTheReceiver(receiver.contentID()), 206) << receiver.contentID();
    app.closeAndExpectCleanExit();
}

// A cloud video cast, then a sign-out from the side menu: the video's address was the account's, so the cast
// ends with the sign-out, the receiver stops playing it and the program says why.
TEST(CastJourney, ASignOutDuringACloudCastEndsTheCastWithAWord) {
    if (!AvahiNamespace::inside()) return AvahiNamespace::rerunCurrentTestInside();
    ASSERT_TRUE(runMainRunLoopUntil(&NetServicePublisher::serviceDiscoveryRunning));
    CastReceiverPeer receiver;
    receiver.setDuration(60);
    const DenAnnouncement announced(receiver);
    ASSERT_TRUE(announced.running());
    LoopbackCloudService cloud;
    JourneyHome home;
    JourneyApp app{home};
    journeyUseTheCloudAsPat(cloud, home, app);
    findsTheReceiver(home, receiver);
    ASSERT_NO_FATAL_FAILURE(journeyLaunchSignedInWithACloudVideo(app, cloud, makeJourneyMP4("a-minute.mp4", 60)));
    ASSERT_TRUE(app.waitForPicture("the cast button", showsCastButton, std::chrono::seconds(30)));
    ASSERT_TRUE(app.waitForStill());
    ASSERT_TRUE(journeyOpenItemSheet(app));
    app.tap(kSignedInSheetPlay);
    ASSERT_TRUE(app.waitForPicture("the player", showsPlayer));
    ASSERT_TRUE(journeyTapPlayerControl(app, kPlayerCastButton, "the chooser", showsChooser));
    ASSERT_TRUE(app.waitForStill(std::chrono::milliseconds(400), std::chrono::seconds(20), kChooserRows));
    app.tap(kChooserReceiver);
    ASSERT_TRUE(app.waitFor("the receiver playing the video", [&] {
        return !receiver.receivedOfType("LOAD").empty() && receiver.playerState() == "PLAYING";
    }));
    ASSERT_TRUE(journeyTapPlayerControl(app, kPlayerBack, "the library", showsLibraryScreen));
    ASSERT_TRUE(app.waitForStill());
    ASSERT_TRUE(app.tapAndSettle(kMenuButton, "menu-signed-in"));
    ASSERT_TRUE(app.tapAndSettle(kMenuAccount, "account"));
    app.tap(kAccountSignOut);
    ASSERT_TRUE(app.waitForPicture("the word that the cast ended", showsAlert));
    ASSERT_TRUE(app.waitForStill());
    const UIRenderedPicture told = app.capture("cloud-cast-ended");
    EXPECT_TRUE(app.waitFor("the receiver stopped", [&] { return receiver.playerState() != "PLAYING"; }));
    EXPECT_TRUE(app.waitFor("the receiver told the sender leaves", [&] { return !receiver.receivedOfType("DISCONNECT_INTENT").empty(); }));
    app.tap({kAlertSingleButton, alertButtonRow(told)});
    EXPECT_TRUE(app.waitForPicture("the word gone", [](const UIRenderedPicture& picture) { return !showsAlert(picture); }));
    ASSERT_TRUE(app.waitForStill());
    app.capture("cloud-cast-ended-dismissed");
    app.closeAndExpectCleanExit();
}

namespace {

// The second counter of the journeys' made videos, in the player's picture.
constexpr JourneyRegion kPlayerCounter{200, 250, 100, 70};
// The yellow bar of the made video's picture, which fills the width at the screen's middle.
constexpr JourneyRegion kPlayerPictureYellowBar{165, 180, 30, 40};

// The made video's picture (its yellow bar) rather than a poster or a dark page.
bool showsTestPicture(const UIRenderedPicture& picture) {
    const auto colour = journey_picture::mean(picture, kPlayerPictureYellowBar);
    return colour.r > 200 && colour.g > 200 && colour.b < 80;
}

// The middle of the seek slider's knob (the slider's left end when none is seen).
double seekKnobX(const UIRenderedPicture& picture) {
    double first = -1, last = -1;
    for (double x = kPlayerSliderLeft; x <= kPlayerSliderLeft + kPlayerSliderWidth; x += 1)
        if (showsSeekKnobAt(picture, x)) {
            if (first < 0) first = x;
            last = x;
        }
    return first < 0 ? kPlayerSliderLeft : (first + last) / 2;
}

// The player's cast chooser, opened from its bars, at rest.
void openPlayerChooser(JourneyApp& app, const std::string& name) {
    ASSERT_TRUE(journeyTapPlayerControl(app, kPlayerCastButton, "the chooser", showsChooser));
    ASSERT_TRUE(app.waitForStill(std::chrono::milliseconds(400), std::chrono::seconds(20), kChooserRows));
    app.capture(name);
}

enum class Seek { NoSeek, PlayedOn, StillBuffering };

// Where the video comes from: the phone, the cloud, or a web video's host (a bookmark's page names it).
enum class Source { Phone, Cloud, Web };

struct HandBack {
    std::string name;
    Source source;
    // A seek to three quarters while cast, after which the receiver plays on or is still buffering when
    // the cast ends.
    Seek seek;
    // The least position the player plays on from here.
    double from;
};

// A video cast from its player, seeked there or not, and the cast ended from the player's chooser: the
// player plays the video here again, from about where the receiver was.
void castAndHandBack(const HandBack& c) {
    SCOPED_TRACE(c.name);
    CastReceiverPeer receiver;
    receiver.setDuration(60);
    const DenAnnouncement announced(receiver);
    ASSERT_TRUE(announced.running());
    LoopbackCloudService cloud;
    LoopbackWebVideoService web;
    JourneyHome home;
    JourneyApp app{home};
    const std::string video = makeJourneyMP4("a-minute.mp4", 60);
    LoopbackFileServer files(std::filesystem::path(video).parent_path().string());
    if (c.source == Source::Cloud) journeyUseTheCloudAsPat(cloud, home, app);
    else if (c.source == Source::Web) journey_web_videos::journeyUseTheWebVideosAsPat(cloud, web, home, app);
    else journeyPassFirstRun(home);
    home.writeDefaults({{"chromecastReceiver", Value(1)},
                        {"chromecastDevicePort", Value(receiver.httpPort())},
                        {"kz.youtube.videoinfo.hostname", Value(web.hostAndPort())}});
    if (c.source == Source::Cloud) {
        ASSERT_NO_FATAL_FAILURE(journeyLaunchSignedInWithACloudVideo(app, cloud, video));
    } else if (c.source == Source::Web) {
        journey_web_videos::journeyKeepABookmark(web, "v1");
        web.setPage("v1", LoopbackWebVideoService::pageWithVideoHostURL("http://www.youtube.com/watch?v=yt_ID-01"));
        // The host's stream addresses carry a query, to which the program adds the stream's signature.
        web.setVideoInfo("yt_ID-01", LoopbackWebVideoService::videoInfo({{18, files.urlFor("a-minute.mp4") + "?id=1"}}));
        ASSERT_NO_FATAL_FAILURE(journey_web_videos::journeyLaunchSignedInWithABookmark(app, web));
    } else {
        ASSERT_TRUE(journeyLaunchWith(app, home, {{video, "a-minute.mp4"}}));
    }
    ASSERT_TRUE(app.waitForPicture("the cast button", showsCastButton, std::chrono::seconds(30)));
    ASSERT_TRUE(app.waitForStill());
    if (c.source == Source::Cloud) {
        ASSERT_TRUE(journeyOpenItemSheet(app));
        app.tap(kSignedInSheetPlay);
    } else if (c.source == Source::Web) {
        // With a receiver about, a web video plays in the video player, from its host's stream.
        ASSERT_NO_FATAL_FAILURE(journey_web_videos::journeyOpenTheKeptBookmarksMenu(app));
        app.tap(journey_web_videos::kMenuFirstRow);
    } else {
        ASSERT_TRUE(journeyTapPlay(app));
    }
    ASSERT_TRUE(app.waitForPicture("the player", showsPlayer));
    ASSERT_NO_FATAL_FAILURE(openPlayerChooser(app, c.name + "-chooser"));
    app.tap(kChooserReceiver);
    ASSERT_TRUE(app.waitFor("the receiver playing the video", [&] {
        return !receiver.receivedOfType("LOAD").empty() && receiver.playerState() == "PLAYING";
    }));
    ASSERT_TRUE(journeyShowPlayerControls(app));
    ASSERT_TRUE(app.waitForPicture("the pause button", showsPauseButton, std::chrono::seconds(10)));
    if (c.seek != Seek::NoSeek) {
        receiver.setSeeksBuffer(c.seek == Seek::StillBuffering);
        app.drag({kPlayerSliderLeft + 5, kPlayerSliderY}, {kPlayerSliderLeft + kPlayerSliderWidth * 0.75, kPlayerSliderY});
        ASSERT_TRUE(app.waitFor("the receiver at the seek", [&] {
            return receiver.playerState() == (c.seek == Seek::StillBuffering ? "BUFFERING" : "PLAYING") && receiver.position() > 40;
        }));
    }
    app.capture(c.name + "-casting");
    ASSERT_NO_FATAL_FAILURE(openPlayerChooser(app, c.name + "-chooser-while-casting"));
    const double receiverAt = receiver.position();
    app.tap(kPlayerChooserDisconnect);
    ASSERT_TRUE(app.waitFor("the receiver told the sender leaves", [&] { return !receiver.receivedOfType("DISCONNECT_INTENT").empty(); }));
    // The player plays the video here: its picture's counter turns, and its bars show the pause button
    // and the knob where the receiver was, within a second (its key frames lie 10 s apart); the time runs.
    ASSERT_TRUE(app.waitForPicture("the video's picture here", showsTestPicture, std::chrono::seconds(30)));
    for (int turn = 0; turn < 2; ++turn)
        ASSERT_TRUE(app.waitForChange("the video's counter to turn here", app.picture(), kPlayerCounter, 0.02, std::chrono::seconds(10)));
    ASSERT_TRUE(journeyShowPlayerControls(app));
    const double from = std::max(c.from, receiverAt - 1);
    const double least = kPlayerSliderLeft + kPlayerSliderWidth * from / 60 - 2;
    EXPECT_TRUE(app.waitForPicture("the pause button and the knob from " + std::to_string(from) + " s", [&](const UIRenderedPicture& picture) {
        return showsTestPicture(picture) && showsPauseButton(picture) && seekKnobX(picture) >= least;
    }, std::chrono::seconds(5)));
    const UIRenderedPicture here = app.capture(c.name + "-playing-here");
    EXPECT_TRUE(app.waitForChange("the time to run here", here, kPlayerElapsed, 0.02));
    app.closeAndExpectCleanExit();
}

// The three ways a video of one kind is handed back: never seeked, seeked to `seekedFrom` while
// cast and played on there, and seeked with the receiver still buffering when the cast ends.
void castAndHandBackEachWay(const std::string& kind, Source source, double seekedFrom) {
    for (const HandBack& c : {HandBack{kind, source, Seek::NoSeek, 0}, HandBack{kind + "-seeked", source, Seek::PlayedOn, seekedFrom},
                              HandBack{kind + "-seeked-buffering", source, Seek::StillBuffering, seekedFrom}})
        castAndHandBack(c);
}

}  // namespace

TEST(CastJourney, APhonesVideoCastAndHandedBackPlaysOnHere) {
    if (!AvahiNamespace::inside()) return AvahiNamespace::rerunCurrentTestInside();
    ASSERT_TRUE(runMainRunLoopUntil(&NetServicePublisher::serviceDiscoveryRunning));
    castAndHandBackEachWay("phone", Source::Phone, 45);
}

TEST(CastJourney, ACloudVideoCastAndHandedBackPlaysOnHere) {
    if (!AvahiNamespace::inside()) return AvahiNamespace::rerunCurrentTestInside();
    ASSERT_TRUE(runMainRunLoopUntil(&NetServicePublisher::serviceDiscoveryRunning));
    castAndHandBackEachWay("cloud", Source::Cloud, 45);
}

TEST(CastJourney, AWebVideoCastAndHandedBackPlaysOnHere) {
    if (!AvahiNamespace::inside()) return AvahiNamespace::rerunCurrentTestInside();
    ASSERT_TRUE(runMainRunLoopUntil(&NetServicePublisher::serviceDiscoveryRunning));
    castAndHandBackEachWay("web", Source::Web, 45);
}

namespace {

// The receiver chosen in the library's chooser, as a person casts who chooses it before playing, and
// Recent's newest video played: it plays on the receiver, the `loads`th load it was told.
void castFromTheLibrary(JourneyApp& app, CastReceiverPeer& receiver, std::size_t loads, const std::string& name) {
    app.tap(kCastButtonCentre);
    ASSERT_TRUE(app.waitForPicture("the library's chooser", showsChooser));
    ASSERT_TRUE(app.waitForStill());
    ASSERT_TRUE(listsReceiver(app.picture()));
    app.tap(kChooserReceiver);
    ASSERT_TRUE(app.waitForPicture("the chooser closed", [](const UIRenderedPicture& picture) { return !showsChooser(picture); }));
    ASSERT_TRUE(app.waitForStill());
    ASSERT_TRUE(journeyTapPlay(app));
    ASSERT_TRUE(app.waitForPicture("the player", showsPlayer));
    ASSERT_TRUE(app.waitFor("the receiver playing the video", [&] {
        return receiver.receivedOfType("LOAD").size() == loads && receiver.playerState() == "PLAYING";
    }));
    ASSERT_TRUE(journeyShowPlayerControls(app));
    ASSERT_TRUE(app.waitForStill(std::chrono::milliseconds(400), std::chrono::seconds(20), kNavigationBar));
    app.capture(name);
}

// The player plays the made video here, its counter turning.
void expectPlayingHere(JourneyApp& app) {
    ASSERT_TRUE(app.waitForPicture("the video's picture here", showsTestPicture, std::chrono::seconds(30)));
    ASSERT_TRUE(app.waitForChange("the video's counter to turn here", app.picture(), kPlayerCounter, 0.02, std::chrono::seconds(10)));
}

}  // namespace

// A cast begun in the library (the receiver chosen there, then a video played) is taken back from either
// chooser, the receiver reporting no length for what it plays (as a receiver may). The player stays while
// the receiver plays; the player's Disconnect plays the video on here, and its Back leaves the player. The
// library's chooser, while a video is cast, shows the cast with its own Disconnect: that ends the cast, and
// the next video played plays here, not on the receiver.
TEST(CastJourney, ACastBegunInTheLibraryIsTakenBackFromEitherChooser) {
    if (!AvahiNamespace::inside()) return AvahiNamespace::rerunCurrentTestInside();
    ASSERT_TRUE(runMainRunLoopUntil(&NetServicePublisher::serviceDiscoveryRunning));
    CastReceiverPeer receiver;
    const DenAnnouncement announced(receiver);
    ASSERT_TRUE(announced.running());
    JourneyHome home;
    journeyPassFirstRun(home);
    findsTheReceiver(home, receiver);
    JourneyApp app{home};
    ASSERT_TRUE(journeyLaunchWith(app, home, {{makeJourneyMP4("a-minute.mp4", 60), "a-minute.mp4"}}));
    ASSERT_TRUE(app.waitForPicture("the cast button", showsCastButton, std::chrono::seconds(30)));
    ASSERT_TRUE(app.waitForStill());

    ASSERT_NO_FATAL_FAILURE(castFromTheLibrary(app, receiver, 1, "cast-from-the-library"));
    // The player stays while the receiver plays: some seconds, more than a picture's moment on screen.
    EXPECT_FALSE(app.pictureHoldsWithin([](const UIRenderedPicture& picture) { return !showsPlayer(picture); }, std::chrono::seconds(4)))
        << "the player closed while the receiver played";
    ASSERT_TRUE(showsPlayer(app.picture()));
    ASSERT_NO_FATAL_FAILURE(openPlayerChooser(app, "player-chooser"));
    app.tap(kPlayerChooserDisconnect);
    ASSERT_TRUE(app.waitFor("the receiver told the sender leaves", [&] { return receiver.receivedOfType("DISCONNECT_INTENT").size() == 1; }));
    ASSERT_NO_FATAL_FAILURE(expectPlayingHere(app));
    ASSERT_TRUE(journeyTapPlayerControl(app, kPlayerBack, "the library", showsLibraryScreen));
    ASSERT_TRUE(app.waitForStill());

    // Cast again, and back in the library while the receiver plays on.
    ASSERT_NO_FATAL_FAILURE(castFromTheLibrary(app, receiver, 2, "cast-again"));
    ASSERT_TRUE(journeyTapPlayerControl(app, kPlayerBack, "the library", showsLibraryScreen));
    ASSERT_TRUE(app.waitForStill());
    app.tap(kCastButtonCentre);
    ASSERT_TRUE(app.waitForPicture("the library's chooser", showsChooser));
    ASSERT_TRUE(app.waitForStill());
    app.capture("library-chooser-while-casting");
    app.tap(kPlayerChooserDisconnect);
    ASSERT_TRUE(app.waitFor("the receiver told the sender leaves", [&] { return receiver.receivedOfType("DISCONNECT_INTENT").size() == 2; }));
    ASSERT_TRUE(app.waitForPicture("the chooser closed", [](const UIRenderedPicture& picture) { return !showsChooser(picture); }));
    ASSERT_TRUE(app.waitForStill());
    app.capture("taken-back-in-the-library");
    ASSERT_TRUE(journeyTapPlay(app));
    ASSERT_TRUE(app.waitForPicture("the player", showsPlayer));
    ASSERT_NO_FATAL_FAILURE(expectPlayingHere(app));
    app.capture("playing-here");
    EXPECT_EQ(receiver.receivedOfType("LOAD").size(), 2u);
    app.closeAndExpectCleanExit();
}

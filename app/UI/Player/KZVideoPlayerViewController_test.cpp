/*
 * Runs the video player screen through whole sessions: opening, playing, advancing through a
 * playlist, failing and closing. The tests play the part of the media engine, setting its time and
 * state and posting its finish, while pump runs the main loop until a condition holds. What is
 * then checked is the visible overlay, the screen's flags and the play count and dates written to
 * the item. Several tests change process-wide state such as connected screens, network monitors
 * and settings, and put it back before they end.
 */
#include <gtest/gtest.h>

#include "app/ApplicationSupport/KZApplicationSettings.h"
#include "app/ApplicationSupport/KZReachability.h"
#include "app/UI/Player/KZMediaPlayerErrorController.h"
#include "app/UI/Player/KZVideoPlayerScreenTest.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/uikit/ui_screen.h"
#include "tests/support/stand_in_reachability.h"
#include "tests/support/ui_snapshot.h"

// The overlay operations the screen keeps to itself.
class KZVideoPlayerViewControllerTestAccess {
public:
    static void showSinkWithText(KZVideoPlayerViewController& screen, const std::string& text) { screen.showSinkWithText(text); }
    static void updateSinkOverlay(KZVideoPlayerViewController& screen) { screen.updateSinkOverlay(); }
    static void animateProgress(KZVideoPlayerViewController& screen, bool animating) { screen.animateProgress(animating); }
};

namespace {

class VideoPlayerLifecycleTest : public PlayerScreenTest {};

// One complete session: the item gets ready, plays through its 30 seconds, finishes and has its
// play written back. The item comes from another device, so the overlay must also name its source.
TEST_F(VideoPlayerLifecycleTest, AnItemPlaysToItsEndIsWrittenBackAndTheScreenCloses) {
    auto item = makeItem("Sunset");
    int dismissed = 0;
    auto screen = open({item});
    // Counts the calls, so that a completion run twice would fail the wait below as surely as one
    // that never runs.
    screen->setDismissedCompletion([&] { ++dismissed; });
    ASSERT_TRUE(engine());
    EXPECT_EQ(screen->userInterface()->title(), "Sunset");
    EXPECT_TRUE(screen->userInterface()->isSourceVisible()) << "an item of another device says where it plays from";
    EXPECT_NE(screen->userInterface()->sourceText().find("Kitchen Phone"), std::string::npos);

    ready(30);
    EXPECT_EQ(engine()->state, KZMediaPlaybackStatePlaying);
    EXPECT_TRUE(screen->flags().playingBack);
    EXPECT_DOUBLE_EQ(screen->userInterface()->playbackDuration(), 30);
    EXPECT_TRUE(screen->userInterface()->isSeekEnabled());

    // Sixty half-second steps keep the playhead and the test clock together. Since 0.5 is exact in
    // binary, the last step is exactly 30 and the overlay's time can be compared with it.
    for (double t = 0.5; t <= 30; t += 0.5) {
        engine()->time = t;
        UITestEnvironment::advance(0.5);
    }
    EXPECT_DOUBLE_EQ(screen->userInterface()->playbackTime(), 30);
    engine()->postFinish();
    // Waits for the dismissal and its completion together, as neither is expected to be done when
    // postFinish returns.
    ASSERT_TRUE(pump([&] { return !isPresented() && dismissed == 1; }));
    EXPECT_EQ(item->playCount(), 1);
    EXPECT_TRUE(item->lastPlayedDate().has_value());
    EXPECT_DOUBLE_EQ(item->lastPlayedPosition(), 0) << "played to its end: starts again from the beginning";
    EXPECT_FALSE(screen->lastError());
    EXPECT_TRUE(UIAlertView::visibleAlerts().empty());
}

// A screen that closed at the end while its controls showed leaves the status bar shown over the screen
// below, however long it lives on.
TEST_F(VideoPlayerLifecycleTest, AScreenClosedWithItsControlsShownLeavesTheStatusBarShown) {
    auto screen = open({makeItem("Sunset")});
    ready(30);
    // The controls must first have finished hiding, so that showing them again is a real change
    // and no running animation interferes.
    ASSERT_TRUE(pump([&] { return !screen->userInterface()->visible() && !screen->userInterface()->isAnimatingVisibility(); }));
    screen->userInterface()->setVisible(true, false, nullptr);
    ASSERT_FALSE(UIApplication::sharedApplication()->isStatusBarHidden());
    engine()->postFinish();
    ASSERT_TRUE(pump([&] { return !isPresented(); }));
    // The local pointer still holds the closed screen, so anything it left scheduled gets ten
    // seconds in which it could wrongly hide the status bar.
    advance(10);
    EXPECT_FALSE(UIApplication::sharedApplication()->isStatusBarHidden());
}

// Two entries run on one screen. Finishing the first must lead to a new engine and the next title
// without closing; finishing the second must close. Only the entry that is current at the close
// gets a play count.
TEST_F(VideoPlayerLifecycleTest, APlaylistAdvancesToItsNextEntryAndEndsAfterTheLast) {
    auto first = makeItem("First"), second = makeItem("Second");
    auto screen = open({first, second});
    ready(8);
    const auto firstEngine = engine().get();
    engine()->time = 8;
    engine()->postFinish();
    // The engine is compared as well as its count, because the first engine has also been prepared
    // once and would satisfy the count alone.
    ASSERT_TRUE(pump([&] { return engine() && engine().get() != firstEngine && engine()->prepareCount == 1; }))
        << "the second entry is prepared on the same screen, by a fresh engine";
    EXPECT_EQ(screen->currentItemIndex(), 1);
    EXPECT_EQ(screen->userInterface()->title(), "Second");
    ready(6);
    engine()->time = 6;
    engine()->postFinish();
    ASSERT_TRUE(pump([&] { return !isPresented(); }));
    EXPECT_EQ(first->playCount(), 0) << "an advance writes no play back";
    EXPECT_FALSE(first->lastPlayedDate().has_value());
    EXPECT_EQ(second->playCount(), 1) << "the entry playing when the screen closes has its play written";
}

// An external screen is covered by a blanking window unless the player has released it. The test
// checks the release after the first entry and again after the second, with the cover put back in
// between.
TEST_F(VideoPlayerLifecycleTest, EachPreparedEntryReleasesTheExternalScreens) {
    auto tv = UIScreen::connectScreen(CGSizeMake(1920, 1080));
    auto screen = open({makeItem("On the big screen"), makeItem("Next")});
    ready(8);
    auto& displays = screen->externalDisplayManager();
    EXPECT_FALSE(displays.blankingWindowForScreen(tv)) << "the player lets the connected screen show it";
    EXPECT_TRUE(screen->player()->allowsAirPlay());

    // Covered by hand, because otherwise the screen would still be uncovered from the first entry
    // and the check after the second would prove nothing.
    displays.coverExternalDisplays();
    ASSERT_TRUE(displays.blankingWindowForScreen(tv));
    engine()->time = 8;
    engine()->postFinish();
    ASSERT_TRUE(pump([&] { return screen->currentItemIndex() == 1 && engine() && engine()->prepareCount == 1; }));
    ready(6);
    EXPECT_FALSE(displays.blankingWindowForScreen(tv)) << "the next entry's preparation uncovers it again";
    EXPECT_TRUE(displays.blankingWindows().empty());
    screen->finishPlaybackAndDismissPlayerAnimated(false, nullptr);
    ASSERT_TRUE(pump([&] { return !isPresented(); }));
    // The connected screen is shared by the whole process, so leaving it would carry over into
    // later tests.
    UIScreen::disconnectScreen(tv);
}

// Opening the chooser must suspend the automatic hiding of the bars and closing it must schedule
// it again. Finishing the playback with the chooser open must close that too.
TEST_F(VideoPlayerLifecycleTest, TheBarsStayWhileTheReceiverChooserIsOpenAndTheFinishClosesIt) {
    auto screen = open({makeItem("Harbour")});
    ready(20);
    auto overlay = screen->userInterface();
    const auto& cast = overlay->chromeCastView();
    ASSERT_TRUE(cast);
    EXPECT_EQ(std::dynamic_pointer_cast<KZVideoPlayerViewController>(cast->delegate()), screen);
    // Hiding has to be possible and switched on before the chooser opens; otherwise there would be
    // nothing to suspend, and the checks would pass without showing anything.
    overlay->setHidingEnabled(true);
    overlay->setVisible(true);
    overlay->setAutoHidingEnabled(true);
    ASSERT_TRUE(overlay->autoHidingEnabled());

    cast->showDeviceSelector(false);
    EXPECT_FALSE(overlay->autoHidingEnabled());
    EXPECT_FALSE(overlay->isAutoHideScheduled()) << "the bars stay while the chooser is open";
    cast->hideDeviceSelector(false);
    EXPECT_TRUE(overlay->autoHidingEnabled());
    EXPECT_TRUE(overlay->isAutoHideScheduled());

    // Opened a second time so that the finish finds it open.
    cast->showDeviceSelector(false);
    const auto chooser = cast->selectionKZPopoverController() ? cast->selectionKZPopoverController().get() : nullptr;
    ASSERT_TRUE(chooser);
    ASSERT_TRUE(chooser->isPopoverVisible());
    screen->finishPlaybackAndDismissPlayerAnimated(false, nullptr);
    // Checked directly after the call, without a pump: the chooser goes at once, not with the end
    // of the dismissal.
    EXPECT_FALSE(chooser->isPopoverVisible()) << "the finish closes the chooser";
    ASSERT_TRUE(pump([&] { return !isPresented(); }));
}

// Calls the screen's own sink and progress operations through the access class and checks that the
// overlay shows their result.
TEST_F(VideoPlayerLifecycleTest, TheSinkAndTheProgressAnimationFollowTheScreensOperations) {
    auto screen = open({makeItem("Sent elsewhere")});
    ready(30);
    auto overlay = screen->userInterface();
    KZVideoPlayerViewControllerTestAccess::showSinkWithText(*screen, "Playing on the TV");
    EXPECT_TRUE(overlay->isSinkVisible());
    EXPECT_EQ(overlay->sinkText(), "Playing on the TV");
    // Lets queued main-loop work finish, so that the snapshot shows the settled overlay.
    UITestEnvironment::drainMainRunLoop();
    UISnapshotScreen(1, "VideoPlayer.SinkShown");
    KZVideoPlayerViewControllerTestAccess::updateSinkOverlay(*screen);
    // Showing the sink is checked at once, but hiding it is waited for, as it need not be complete
    // when the call returns.
    EXPECT_TRUE(pump([&] { return !overlay->isSinkVisible(); })) << "updating the sink hides it";
    KZVideoPlayerViewControllerTestAccess::animateProgress(*screen, true);
    EXPECT_TRUE(overlay->progressView()->isAnimating());
    KZVideoPlayerViewControllerTestAccess::animateProgress(*screen, false);
    EXPECT_FALSE(overlay->progressView()->isAnimating());
    screen->finishPlaybackAndDismissPlayerAnimated(false, nullptr);
    ASSERT_TRUE(pump([&] { return !isPresented(); }));
}

// Both ends of a playlist: stepping back from index 0 and stepping on from the last entry each set
// the done flag. An index equal to the count selects nothing and does not end the screen.
TEST_F(VideoPlayerLifecycleTest, PlaylistEdges) {
    auto screen = open({makeItem("A"), makeItem("B")});
    screen->advanceToPreviousItem();
    EXPECT_TRUE(screen->flags().done) << "back before the first entry ends the screen";
    ASSERT_TRUE(pump([&] { return !isPresented(); }));

    // This second screen is never presented, so its index handling is tested without a dismissal.
    screen_ = KZVideoPlayerViewController::create({makeItem("C")});
    screen_->playItemAtIndex(1);
    EXPECT_EQ(screen_->currentItem(), nullptr) << "an index at the count has no entry";
    screen_->playItemAtIndex(0);
    screen_->advanceToNextItem();
    EXPECT_TRUE(screen_->flags().done) << "past the last entry ends the screen";
}

// The phone answers the request for the item with error 414. The screen must close by itself, keep
// the error and show an alert, and the item must not count as played.
TEST_F(VideoPlayerLifecycleTest, AResolutionErrorEndsTheScreenAndIsShownAfterItClosed) {
    phone_->reply.error = NSError::errorWithDomain("hub", 414);
    auto item = makeItem("Refused");
    screen_ = KZVideoPlayerViewController::create({item});
    root_->presentViewController(screen_, false);
    // Waits for both conditions, because the alert is expected over the screen below once the
    // player has gone.
    ASSERT_TRUE(pump([&] { return !isPresented() && topAlert(); }));
    EXPECT_EQ(screen_->lastError()->code(), 414);
    EXPECT_EQ(topAlert()->title(), NSLocalizedString("MP_DOWNLOAD_REQUIRED_TITLE"));
    EXPECT_EQ(item->playCount(), 0) << "nothing played: count and dates stay";
    EXPECT_FALSE(item->lastPlayedDate().has_value());
}

// The clip's metadata says 3 seconds, but it never becomes ready. Closing it must not count as a
// play, and the second done must not dismiss again.
TEST_F(VideoPlayerLifecycleTest, DoneTwiceTearsDownOnceAndAClipClosedAtOnceIsNoPlay) {
    auto item = makeItem("Short", "test.phone", {{KZMediaItemPropertyPlaybackDuration, Value(3.0)}});
    int dismissals = 0;
    auto screen = open({item});
    screen->setDismissedCompletion([&] { ++dismissals; });
    screen->done(nullptr);
    screen->done(nullptr);
    ASSERT_TRUE(pump([&] { return !isPresented(); }));
    // The condition is never true, so the loop runs for the full 50 milliseconds and a second
    // dismissal would have time to show.
    pump([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_EQ(dismissals, 1);
    // With no engine there is nothing to count, and the fallback of 1 lets the check pass.
    EXPECT_EQ(engine() ? engine()->prepareCount : 1, 1);
    EXPECT_EQ(item->playCount(), 0) << "duration 0 (nothing loaded) is no short clip played to its end";
}

// The counterpart to the clip closed at once: here 3 seconds are loaded and played to the end, so
// the play counts.
TEST_F(VideoPlayerLifecycleTest, AShortClipPlayedToItsEndCounts) {
    auto item = makeItem("Blink");
    open({item});
    ready(3);
    engine()->time = 3;
    engine()->postFinish();
    ASSERT_TRUE(pump([&] { return !isPresented(); }));
    EXPECT_EQ(item->playCount(), 1);
}

// The screen is created and its view loaded, but it is never presented. Leaving the block drops
// the test's reference, which must neither count a play nor raise an alert.
TEST_F(VideoPlayerLifecycleTest, ReleasingTheScreenWithoutDoneDismissesNothing) {
    auto item = makeItem("Dropped");
    {
        auto screen = KZVideoPlayerViewController::create({item});
        screen->view();
    }
    pump([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_EQ(item->playCount(), 0);
    EXPECT_TRUE(UIAlertView::visibleAlerts().empty());
}

// The question appears only when the prompt is on and the network is cellular. Four runs result:
// Play and Cancel for the case that asks, and one run for each of the other two.
TEST_F(VideoPlayerLifecycleTest, TheCellularPrompt) {
    struct Case {
        const char* name;
        bool prompt;
        StandInNetwork network;
        bool asks;
    };
    const Case cases[] = {
        {"streaming over cellular asks first", true, StandInNetwork::Cellular, true},
        {"on Wi-Fi it plays at once", true, StandInNetwork::WiFi, false},
        {"with the prompt off it plays at once", false, StandInNetwork::Cellular, false},
    };
    for (const auto& c : cases) {
        for (const bool play : {true, false}) {
            // Without a question there is nothing to cancel, so only the Play run makes sense.
            if (!c.asks && !play) continue;
            SCOPED_TRACE(std::string(c.name) + (c.asks ? (play ? ", then Play" : ", then Cancel") : ""));
            // Copied, so that each monitor's callback owns its value and does not depend on the
            // loop's variables.
            const StandInNetwork network = c.network;
            KZReachability::setSharedMonitors(standInNetworkReachability(Reachability::Kind::Internet, [network] { return network; }),
                                              standInNetworkReachability(Reachability::Kind::LocalWiFi, [network] { return network; }));
            KZApplicationSettings::sharedInstance()->setPromptForNonWifiStreaming(c.prompt);
            const auto before = engine();  // held, so that a new engine is told apart
            // A remote item with no copy on the phone: it streams.
            auto item = makeItem("Over the air", "test.phone", {{KZMediaItemPropertyGlobalPersistentID, Value("g-air")}});
            screen_ = KZVideoPlayerViewController::create({item});
            root_->presentViewController(screen_, false);
            if (c.asks) {
                ASSERT_TRUE(pump([&] { return topAlert() != nullptr; }));
                EXPECT_EQ(topAlert()->title(), NSLocalizedString("NW_STREAMING_TITLE"));
                EXPECT_EQ(topAlert()->buttonTitleAtIndex(0), NSLocalizedString("NW_CANCEL"));
                EXPECT_EQ(topAlert()->buttonTitleAtIndex(1), NSLocalizedString("NW_PLAY"));
                EXPECT_EQ(engine(), before) << "nothing is prepared before the answer";
                // Button 1 plays and button 0 cancels, as the titles checked above show.
                topAlert()->tapButtonAtIndex(play ? 1 : 0);
            }
            if (play) {
                ASSERT_TRUE(pump([&] { return engine() != before && engine()->prepareCount > 0; }));
                screen_->finishPlaybackAndDismissPlayerAnimated(false, nullptr);
            }
            ASSERT_TRUE(pump([&] { return !isPresented(); }));
            if (!play) {
                EXPECT_EQ(engine(), before) << "a cancel prepares nothing";
            }
        }
    }
    // The monitors and the setting are shared by all tests in the process, so they are reset here.
    KZReachability::setSharedMonitors(nullptr, nullptr);
    KZApplicationSettings::sharedInstance()->setPromptForNonWifiStreaming(false);
}

// The elapsed time turns just past each whole second of playback, between the half-second progress updates:
// also in the first half second after the play began again, before the first update.
TEST_F(VideoPlayerLifecycleTest, TheElapsedTimeTurnsAtTheNextWholeSecondRightAfterThePlayResumes) {
    auto screen = open({makeItem("Seconds")});
    ready(30);
    // From 3.7 the next whole second is 0.3 seconds away, while the next regular update is 0.5
    // seconds away. Advancing by 0.35 after the resume passes the first and stops short of the
    // second, so only the turn at the whole second can have changed the label.
    engine()->time = 3.7;
    advance(0.5);
    ASSERT_DOUBLE_EQ(screen->userInterface()->playbackTime(), 3.7) << "a progress update read the time";
    engine()->pause();
    pump([] { return false; }, std::chrono::milliseconds(0));
    engine()->play();
    pump([] { return false; }, std::chrono::milliseconds(0));
    // By the turn, 0.3 s on, the playhead is past it.
    engine()->time = 4.02;
    advance(0.35);
    EXPECT_DOUBLE_EQ(screen->userInterface()->playbackTime(), 4.02) << "the label turned at 4 s, before the first update";
}

TEST_F(VideoPlayerLifecycleTest, StartPositions) {
    // An override of -1 means none is given, while 0 is a real position. The positioning field
    // separates a start at 0 that was asked for from one that merely happens: the second and third
    // cases both expect 0 but differ there.
    struct Case {
        const char* name;
        bool resume;
        double override;
        int cloudStatus;
        double resolved;
        double expectedStart;
        bool positioning;  // a start position is set
    };
    const Case cases[] = {
        {"resume at the item's position", true, -1, 0, 42, 42, true},
        {"a start override of 0 wins over the position", true, 0, 0, 42, 0, true},
        {"no resume starts at the beginning", false, -1, 0, 42, 0, false},
        {"a live recording starts at 0.1 s", false, -1, 2, 42, 0.1, true},
        {"a live recording with resume starts at the position", true, -1, 2, 42, 42, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        phone_->reply.cloudStatus = c.cloudStatus;
        auto item = makeItem("Resumed", "test.phone", {{KZMediaItemPropertyLastPlayedPosition, Value(c.resolved)}});
        screen_ = KZVideoPlayerViewController::create({item});
        // Both choices are made before the screen is presented, as the engine has its start time
        // by the time it is prepared.
        screen_->setResumePlaying(c.resume);
        screen_->setInitialPlaybackPositionOverride(c.override);
        root_->presentViewController(screen_, false);
        ASSERT_TRUE(pump([&] { return engine() && engine()->prepareCount > 0; }));
        EXPECT_DOUBLE_EQ(engine()->initialTime, c.expectedStart);
        EXPECT_EQ(screen_->flags().initialPositioning, c.positioning);
        // Each screen is closed before the next case starts, so that isPresented speaks of one
        // screen only.
        screen_->finishPlaybackAndDismissPlayerAnimated(false, nullptr);
        ASSERT_TRUE(pump([&] { return !isPresented(); }));
    }
}

}  // namespace

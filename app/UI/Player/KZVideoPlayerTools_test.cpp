// The tools menu of the player screen: the button follows the menu's actions, the phone pauses while
// the menu shows and plays on after the action, and a download chosen while the stream holds the
// transfers back is announced.

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include "app/ApplicationSupport/KZUIFlowManager.h"
#include "app/UI/Notification/KZNotification.h"
#include "app/UI/Notification/KZNotificationManager.h"
#include "app/UI/Player/KZMediaPlayerSharedURLResolverViewController.h"
#include "app/UI/Player/KZPlayerScreens.h"
#include "app/UI/Player/KZVideoPlayerScreenTest.h"
#include "app/UI/ViewController/KZBrowsingActionFlows.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/uikit/ui_action_sheet.h"
#include "platform/uikit/ui_application.h"
#include "tests/support/stand_in_transfers.h"
#include "tests/support/ui_snapshot.h"

namespace {

// Replaces the tools menu by one that shows nothing and keeps the callbacks it was given. A test
// plays the person's part by calling them: actionWillBegin_ as an action starts, actionEnded_ when
// it is over.
class VideoPlayerToolsTest : public PlayerScreenTest {
protected:
    // Call it before open(): the button's visibility is checked as soon as the screen is up, and
    // it depends on the answer installed here.
    void installMenu(bool hasActions) {
        KZPlayerScreenServices services;
        services.toolsMenuHasActions = [hasActions](const KZMediaItemPtr&) { return hasActions; };
        services.showToolsMenu = [this](const KZMediaItemPtr&, const UIViewPtr&, const UIViewControllerPtr&,
                                        const std::vector<std::string>& actions, std::function<void(const std::string&)> actionWillBegin,
                                        std::function<void(const std::string&, bool)> actionEnded) {
            // The callbacks belong to the latest showing; a further one overwrites them.
            menuActions_ = actions;
            actionWillBegin_ = std::move(actionWillBegin);
            actionEnded_ = std::move(actionEnded);
        };
        services.dismissToolsMenu = [this] { ++menuDismissals_; };
        KZPlayerScreenServices::setShared(services);
    }
    int menuDismissals_ = 0;
    std::vector<std::string> menuActions_;
    std::function<void(const std::string&)> actionWillBegin_;
    std::function<void(const std::string&, bool)> actionEnded_;
};

TEST_F(VideoPlayerToolsTest, WithoutActionsTheToolsButtonStaysHidden) {
    installMenu(false);
    auto screen = open({makeItem("Plain")});
    EXPECT_FALSE(screen->userInterface()->showsToolsButton());
}

TEST_F(VideoPlayerToolsTest, ThePhonePausesForTheMenuAndADownloadHeldBackIsAnnounced) {
    installMenu(true);
    engines_.configure = [](ScriptedPlayerEngine& engine) {
        engine.sourceType = KZMediaSourceTypeStreaming;
        engine.buffered = 20;
    };
    auto screen = open({makeItem("Streamed")});
    EXPECT_TRUE(screen->userInterface()->showsToolsButton());
    ready(120);
    engine()->postTime(5);
    // A second in steps of 0.05 s, long enough for the screen to notice that it is streaming and
    // hold the transfers back.
    advance(1);
    ASSERT_TRUE(screen->flags().didPauseAllTransfers) << "a stream holds the transfers back";

    // The phone: the menu covers the picture, playback waits for the action.
    screen->videoUIShowTools(nullptr);
    ASSERT_TRUE(actionEnded_);
    EXPECT_TRUE(screen->flags().paused);
    EXPECT_TRUE(screen->flags().videoDidPauseOnToolsAction);
    // The stored callback is emptied before it runs, so it is called once and the next
    // ASSERT_TRUE(actionEnded_) proves that the menu was shown anew.
    std::exchange(actionEnded_, nullptr)("share", true);
    EXPECT_FALSE(screen->flags().paused) << "playback goes on after the action";
    EXPECT_FALSE(screen->flags().videoDidPauseOnToolsAction);
    // Playing on makes the stream need its bandwidth again, and the download below is announced
    // only while transfers are held back.
    advance(1);
    ASSERT_TRUE(screen->flags().didPauseAllTransfers);

    // The tablet: the menu shows beside the picture; a download chosen now waits for the stream.
    environment_.setIdiom(UIUserInterfaceIdiom::Pad);
    screen->videoUIShowTools(nullptr);
    ASSERT_TRUE(actionEnded_);
    EXPECT_FALSE(screen->flags().paused);
    // On the tablet the decision falls when an action begins, not when the menu opens: a download
    // lets the picture run on, the share further down pauses it.
    actionWillBegin_("download");
    EXPECT_FALSE(screen->flags().paused) << "a download leaves the picture";
    std::exchange(actionEnded_, nullptr)("download", true);
    auto banner = KZNotificationManager::sharedNotificationManager()->currentNotification();
    ASSERT_TRUE(banner);
    EXPECT_EQ(banner->message(), NSLocalizedString("MP_DOWNLOAD_PAUSED"));

    // A share covers the picture: the tablet pauses for it and plays on after it.
    screen->videoUIShowTools(nullptr);
    ASSERT_TRUE(actionWillBegin_);
    actionWillBegin_("share");
    EXPECT_TRUE(screen->flags().paused);
    EXPECT_TRUE(screen->flags().videoDidPauseOnToolsAction);
    // The action failed, yet playback goes on: what counts is that the screen paused for it, not
    // how it ended.
    std::exchange(actionEnded_, nullptr)("share", false);
    EXPECT_FALSE(screen->flags().paused);

    // The finish takes a menu still shown off the screen.
    screen->videoUIShowTools(nullptr);
    // Earlier steps may have dismissed menus too, so the count is compared with its value just
    // before the finish.
    const int before = menuDismissals_;
    screen->finishPlaybackAndDismissPlayerAnimated(false, nullptr);
    EXPECT_GT(menuDismissals_, before);
}

// A video the person paused stays paused after the menu, whatever its action did and on either idiom.
TEST_F(VideoPlayerToolsTest, AVideoPausedBeforeTheMenuStaysPausedAfterIt) {
    installMenu(true);
    auto screen = open({makeItem("Held")});
    ready(120);
    engine()->postTime(5);
    advance(1);
    // This pause comes from outside the menu, so the screen must not take it for its own and undo
    // it when an action ends.
    screen->pause();
    ASSERT_TRUE(screen->flags().paused);
    // Four rounds on one screen, each idiom with a failed share and a successful download. A pause
    // lost in one round would show in the rounds after it as well.
    for (const auto idiom : {UIUserInterfaceIdiom::Phone, UIUserInterfaceIdiom::Pad})
        for (const auto& [action, success] : std::vector<std::pair<std::string, bool>>{{"share", false}, {"download", true}}) {
            SCOPED_TRACE(action);
            environment_.setIdiom(idiom);
            screen->videoUIShowTools(nullptr);
            ASSERT_TRUE(actionWillBegin_);
            actionWillBegin_(action);
            std::exchange(actionEnded_, nullptr)(action, success);
            EXPECT_TRUE(screen->flags().paused);
            // The flag and the engine are checked separately, because the flag alone could stay
            // set while the engine plays.
            EXPECT_EQ(engine()->playbackState(), KZMediaPlaybackStatePaused);
        }
}

TEST_F(VideoPlayerToolsTest, AVideoDownloadedWhileItPlaysIsOfferedNoDownloadAgain) {
    installMenu(true);
    StandInTransfers stand;
    // The item lives on the desktop, so the phone has something to download.
    auto item = makeItem("Fetched", "test.desktop");
    auto screen = open({item});
    ready(60);
    // Shows the menu, ends it at once with no action chosen, and looks in the list the screen
    // passed. Ending it lets the screen finish this showing before the next one.
    const auto offersDownload = [&] {
        screen->videoUIShowTools(nullptr);
        std::exchange(actionEnded_, nullptr)("", false);
        return std::find(menuActions_.begin(), menuActions_.end(), "download") != menuActions_.end();
    };
    EXPECT_TRUE(offersDownload());
    auto download = std::make_shared<StandInTransfer>(KZDeviceMediaTransferTypeDownload, item, desktop_, phone_);
    // Queued first, so that the manager knows the transfer when its state changes to done. The
    // second look uses the same open screen, so the list has to be worked out again at each
    // showing.
    stand.manager->queue(download);
    download->changeState(KZDeviceMediaTransferStateDone);
    EXPECT_FALSE(offersDownload());
}

// The rule is a static function, so it is checked without a screen, window or engine.
TEST(VideoPlayerToolsActions, TheActionsTheTabletPausesFor) {
    for (const char* action : {"share", "rename", "reportPlaybackProblem"})
        EXPECT_TRUE(KZVideoPlayerViewController::shouldPausePlaybackForToolsMenuAction(action)) << action;
    for (const char* action : {"download", "cancelTransfer", "saveToMyCloud"})
        EXPECT_FALSE(KZVideoPlayerViewController::shouldPausePlaybackForToolsMenuAction(action)) << action;
    EXPECT_TRUE(KZVideoPlayerViewController::shouldPausePlaybackForToolsMenuAction("bookmarkAdd")) << "nobody signed in to the cloud";
}

// The app's own menu on the tablet: a popover beside the tools button, not over the middle of the picture.
TEST_F(VideoPlayerToolsTest, TheTabletsMenuPointsAtTheToolsButton) {
    // Installs the app's real menu instead of the recording one. The installs are global, and the
    // destructor undoes them even when an ASSERT ends the test early.
    struct Installed {
        Installed() { KZInstallPlayerScreens(); }
        ~Installed() {
            KZBrowsingActionFlows::reset();
            KZUIFlowManager::installPlayerScreens({});
            KZMediaPlayerSharedURLResolverViewController::installEnvironment({});
        }
    } installed;
    environment_.setIdiom(UIUserInterfaceIdiom::Pad);
    window_->setHidden(true);
    // A fresh window after the change of idiom, since the one from SetUp was shown as a phone's.
    window_ = UITestEnvironment::showWithRoot(root_);
    auto screen = open({makeItem("Beside the button")});
    ready(60);
    auto overlay = screen->userInterface();
    ASSERT_TRUE(overlay->showsToolsButton());
    advance(0.5);
    overlay->setVisible(true, false);
    window_->layoutIfNeeded();
    // The real button is passed here, where the other tests pass null, because the popover takes
    // its place from it.
    screen->videoUIShowTools(overlay->toolsButton());
    const auto sheets = UIActionSheet::visibleActionSheets();
    ASSERT_FALSE(sheets.empty());
    EXPECT_TRUE(sheets.back()->isPopover());
    // The button's bounds are converted to window coordinates, as it sits inside nested views; its
    // own frame would be relative to its parent.
    const CGRect button = overlay->toolsButton()->convertRectToView(overlay->toolsButton()->bounds(), nullptr);
    // The popover's top edge belongs 8 points below the button's lower edge, with half a point
    // allowed for rounding.
    EXPECT_NEAR(sheets.back()->frame().origin.y, CGRectGetMaxY(button) + 8, 0.5) << "just under the button";
    UISnapshotScreen(1, "player-tools-menu-tablet");
    screen->videoUIDismissTools();
    screen->finishPlaybackAndDismissPlayerAnimated(false, nullptr);
    ASSERT_TRUE(pump([&] { return !isPresented(); }));
}

TEST_F(VideoPlayerToolsTest, AnActionDuringWhichTheScreenTurnedLaysThePictureOutAfresh) {
    installMenu(true);
    auto screen = open({makeItem("Turned away")});
    ready(60);
    auto overlay = screen->userInterface();
    // A size no real layout would give, so a frame equal to the overlay's bounds at the end proves
    // that the picture was laid out again.
    overlay->videoScrollView()->setFrame(CGRectMake(0, 0, 10, 10));
    screen->videoUIShowTools(nullptr);
    ASSERT_TRUE(actionEnded_);
    // The action's screen was turned to landscape; the player shows again.
    UIApplication::sharedApplication()->setStatusBarOrientation(UIInterfaceOrientationLandscapeLeft);
    // The player reappears while the action is still open, so the turn is known before the
    // action's end is reported. The new layout has to be in place once both have happened.
    screen->viewWillAppear(false);
    std::exchange(actionEnded_, nullptr)("share", true);
    EXPECT_TRUE(overlay->videoScrollView()->frame() == overlay->bounds())
        << "the overlay was told the orientation changed";
    // The application object is shared with other tests, so the orientation is put back.
    UIApplication::sharedApplication()->setStatusBarOrientation(UIInterfaceOrientationPortrait);
}

}  // namespace

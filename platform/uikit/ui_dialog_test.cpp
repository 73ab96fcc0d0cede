/*
 * Drives alerts, action sheets, popovers and the image picker through their public calls and
 * checks what their delegates hear, and in which order. One recorder acts as delegate for three of
 * these kinds and writes each message as a string such as "clicked 1", so a whole exchange is
 * compared as one list. The fixture makes a new recorder and environment for each test; a test
 * with several rounds clears the list between them. Animated dismissals end on a later turn of the
 * main run loop, which the tests run by draining it.
 */
#include <gtest/gtest.h>

#include "platform/uikit/ui_action_sheet.h"
#include "platform/uikit/ui_alert_view.h"
#include "platform/uikit/ui_image_picker_controller.h"
#include "platform/uikit/ui_modal_panel.h"
#include "platform/uikit/ui_popover_controller.h"
#include "platform/uikit/ui_window.h"
#include "tests/support/ui_snapshot.h"
#include "tests/support/ui_test_environment.h"

namespace {

struct Recorder : UIAlertViewDelegate, UIActionSheetDelegate, UIPopoverControllerDelegate {
    void alertViewClickedButtonAtIndex(UIAlertView&, long i) override { log("clicked", i); }
    void alertViewWillDismissWithButtonIndex(UIAlertView&, long i) override { log("will", i); }
    void alertViewDidDismissWithButtonIndex(UIAlertView&, long i) override { log("did", i); }
    void actionSheetClickedButtonAtIndex(UIActionSheet&, long i) override { log("clicked", i); }
    // With redismiss set, the sheet is dismissed again from inside its own will-dismiss message.
    // That inner call comes back into this method, and redismissing stops it from starting a
    // third.
    void actionSheetWillDismissWithButtonIndex(UIActionSheet& sheet, long i) override {
        log("will", i);
        if (redismiss && !redismissing) {
            redismissing = true;
            sheet.dismissWithClickedButtonIndex(i, false);
            redismissing = false;
        }
    }
    // The text differs when the sheet still counts as visible, so a test that expects a plain "did
    // 1" also proves that the sheet was gone before the message came.
    void actionSheetDidDismissWithButtonIndex(UIActionSheet& sheet, long i) override {
        log(sheet.isVisible() ? "did (shown)" : "did", i);
    }
    // Answers for the tap outside a popover; a test sets allowDismiss to false to play a delegate
    // that refuses.
    bool popoverControllerShouldDismissPopover(UIPopoverController&) override { return allowDismiss; }
    void popoverControllerDidDismissPopover(UIPopoverController&) override { events.push_back("popover gone"); }
    void log(const std::string& what, long index) { events.push_back(what + " " + std::to_string(index)); }

    std::vector<std::string> events;
    bool redismiss = false;
    bool redismissing = false;
    bool allowDismiss = true;
};

class DialogTest : public ::testing::Test {
protected:
    // The alert accepts a weak pointer as its delegate, so the fixture's own reference keeps the
    // recorder alive through the test.
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    UITestEnvironment environment{"uikit-dialogs"};
};

TEST_F(DialogTest, AnAlertTapTellsClickedThenDismisses) {
    auto alert = std::make_shared<UIAlertView>("T", "M", recorder, "Cancel", std::vector<std::string>{"OK"});
    // Cancel takes index 0, so "OK" is 1 and a button added later goes to the end as 2.
    EXPECT_EQ(alert->firstOtherButtonIndex(), 1);
    EXPECT_EQ(alert->addButtonWithTitle("More"), 2);
    alert->show();
    // An index past the last button must neither send a message nor take the alert away: the tap
    // after it still finds the alert showing.
    alert->tapButtonAtIndex(7);  // no such button
    alert->tapButtonAtIndex(1);
    alert->tapButtonAtIndex(1);  // gone already
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"clicked 1", "will 1", "did 1"}));
    EXPECT_TRUE(UIAlertView::visibleAlerts().empty());
    // A programmatic dismissal is no click.
    recorder->events.clear();
    // The same alert object can be shown again once it has been dismissed.
    alert->show();
    alert->dismissWithClickedButtonIndex(0, false);
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"will 0", "did 0"}));
}

// Two alert buttons share a row only when both titles fit in half of it; a longer title gets a row of its
// own, whole.
TEST_F(DialogTest, AnAlertsTwoButtonsShareARowOnlyWhenBothTitlesFit) {
    struct Case {
        const char* other;
        bool shared;
    } cases[] = {{"OK", true}, {"Sign Out of Facebook", false}};
    // Each pass dismisses its alert at the end, so the next one is laid out with no other alert
    // showing.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.other);
        auto alert = std::make_shared<UIAlertView>("Sign Out", "M", recorder, "Cancel", std::vector<std::string>{c.other});
        alert->show();
        // The buttons carry tags one above their indices: Cancel, index 0, has tag 1, and the
        // other button, index 1, has tag 2.
        auto cancel = alert->viewWithTag(1);
        auto other = alert->viewWithTag(2);
        ASSERT_TRUE(cancel && other);
        // Equal tops mean one row. A shared row gives the button half of the alert's width, a row
        // of its own the whole width.
        EXPECT_EQ(cancel->frame().origin.y == other->frame().origin.y, c.shared);
        EXPECT_EQ(other->frame().size.width, c.shared ? alert->bounds().size.width / 2 : alert->bounds().size.width);
        UISnapshotScreen(2, c.shared ? "alert-buttons-in-a-row" : "alert-buttons-stacked");
        alert->dismissWithClickedButtonIndex(0, false);
    }
}

// In a turned interface an alert is laid out upright: turned as the windows' views are, in the middle of the
// screen, its buttons found through the turn; turned while it shows, it is laid out again.
TEST_F(DialogTest, AnAlertIsUprightInTheTurnedInterfaceAndTurnsWithIt) {
    auto app = UIApplication::sharedApplication();
    const CGRect screen = UIScreen::mainScreen()->bounds();
    auto alert = std::make_shared<UIAlertView>("Title", "Message", std::weak_ptr<UIAlertViewDelegate>(), "Cancel",
                                               std::vector<std::string>{"OK"});
    alert->show();
    // The bounds are in the alert's own coordinates, so a turn must leave this width alone; only
    // the frame, measured on the screen, changes its proportions.
    const double width = alert->bounds().size.width;
    EXPECT_TRUE(CGAffineTransformIsIdentity(alert->transform()));
    app->setStatusBarOrientation(UIInterfaceOrientationLandscapeRight);
    EXPECT_FALSE(CGAffineTransformIsIdentity(alert->transform()));
    EXPECT_EQ(alert->bounds().size.width, width);
    EXPECT_NEAR(alert->center().x, CGRectGetMidX(screen), 1);
    EXPECT_NEAR(alert->center().y, CGRectGetMidY(screen), 1);
    // The frame on the portrait screen stands on its side: taller than wide.
    EXPECT_GT(alert->frame().size.height, alert->frame().size.width);
    // The alert's centre on the screen must come out as the middle of its own bounds, which holds
    // only when the conversion undoes the turn. Taps on a turned panel's buttons depend on this
    // conversion.
    const CGPoint middle = UIModalPanelPointFromScreen(*alert, alert->center());
    EXPECT_NEAR(middle.x, width / 2, 1e-9);
    EXPECT_NEAR(middle.y, alert->bounds().size.height / 2, 1e-9);
    app->setStatusBarOrientation(UIInterfaceOrientationPortrait);
    EXPECT_TRUE(CGAffineTransformIsIdentity(alert->transform()));
    EXPECT_LT(alert->frame().size.height, alert->frame().size.width);
    alert->dismissWithClickedButtonIndex(0, false);
}

TEST_F(DialogTest, ActionSheetButtonsAndTheirDismissals) {
    auto sheet = std::make_shared<UIActionSheet>("T", recorder, "Cancel", "Delete", std::vector<std::string>{"Share"});
    // The order of the indices is not that of the constructor's arguments: the destructive button
    // comes first, then the others, then cancel, giving Delete 0, Share 1 and Cancel 2.
    EXPECT_EQ(sheet->destructiveButtonIndex(), 0);
    EXPECT_EQ(sheet->buttonTitleAtIndex(1), "Share");
    EXPECT_EQ(sheet->cancelButtonIndex(), 2);
    sheet->showInView(std::make_shared<UIView>());
    sheet->tapButtonAtIndex(1);
    // No "did 1" yet, because a tap dismisses with animation.
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"clicked 1", "will 1"}));
    EXPECT_TRUE(sheet->isVisible());  // animated: it goes on a later turn
    UITestEnvironment::drainMainRunLoop();
    EXPECT_EQ(recorder->events.back(), "did 1");
    EXPECT_TRUE(UIActionSheet::visibleActionSheets().empty());

    // Dismissed again without animation from will-dismiss: it goes at once, did-dismiss comes once.
    recorder->events.clear();
    recorder->redismiss = true;
    sheet->showInView(std::make_shared<UIView>());
    sheet->tapButtonAtIndex(2);
    // Draining lets the finish of the first, animated dismissal run too; if that told the delegate
    // again, a second "did 2" would show up here.
    UITestEnvironment::drainMainRunLoop();
    // The tap logs "clicked 2" and the first "will 2"; the dismissal made inside that message logs
    // the second "will 2" and then the only "did 2".
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"clicked 2", "will 2", "will 2", "did 2"}));
}

TEST_F(DialogTest, PlatformPopoverRecordsItsPresentationAndTellsOnlyTheUsersDismissal) {
    auto content = std::make_shared<UIViewController>();
    content->setContentSizeForViewInPopover(CGSize{320, 200});
    auto popover = std::make_shared<UIPopoverController>(content);
    popover->setDelegate(recorder);
    auto anchor = std::make_shared<UIView>();
    // The size comes from the content controller, since none was set on the popover.
    EXPECT_EQ(popover->popoverContentSize(), (CGSize{320, 200}));
    EXPECT_EQ(popover->popoverArrowDirection(), UIPopoverArrowDirectionUnknown);
    // A choice among several permitted directions has a fixed order: up wins when any is allowed,
    // and down wins over left. The rows present the same popover again without dismissing it in
    // between.
    const struct {
        UIPopoverArrowDirection permitted, shown;
    } arrows[] = {{UIPopoverArrowDirectionAny, UIPopoverArrowDirectionUp},
                  {UIPopoverArrowDirectionLeft | UIPopoverArrowDirectionDown, UIPopoverArrowDirectionDown},
                  {UIPopoverArrowDirectionRight, UIPopoverArrowDirectionRight}};
    for (const auto& row : arrows) {
        popover->presentPopoverFromRect(CGRectMake(1, 2, 3, 4), anchor, row.permitted, true);
        EXPECT_EQ(popover->popoverArrowDirection(), row.shown);
    }
    EXPECT_TRUE(content->isViewLoaded());
    EXPECT_EQ(popover->presentedInView(), anchor);
    popover->dismissPopoverAnimated(true);
    EXPECT_FALSE(popover->isPopoverVisible());
    // Neither presenting again nor dismissing from code tells the delegate; the tap outside,
    // below, does.
    EXPECT_TRUE(recorder->events.empty());

    popover->presentPopoverFromRect(CGRectZero, anchor, UIPopoverArrowDirectionAny, false);
    // A refusal leaves the popover up and sends nothing; the next tap, once allowed, sends the
    // single message.
    recorder->allowDismiss = false;
    popover->tapOutside();
    EXPECT_TRUE(popover->isPopoverVisible());
    recorder->allowDismiss = true;
    popover->tapOutside();
    EXPECT_FALSE(popover->isPopoverVisible());
    EXPECT_EQ(recorder->events, std::vector<std::string>{"popover gone"});
}

TEST_F(DialogTest, PlatformPopoverShowsItsContentBesideTheRectangleUntilDismissed) {
    // Counts the appearance messages, to prove that showing and dismissing each send one.
    struct Appearances : UIViewController {
        int appeared = 0, disappeared = 0;
        void viewWillAppear(bool) override { ++appeared; }
        void viewWillDisappear(bool) override { ++disappeared; }
    };
    auto content = std::make_shared<Appearances>();
    content->setContentSizeForViewInPopover(CGSize{200, 120});
    auto anchor = std::make_shared<UIView>(CGRectMake(0, 0, 320, 480));
    auto window = UITestEnvironment::showInWindow(anchor);
    auto popover = std::make_shared<UIPopoverController>(content);
    popover->presentPopoverFromRect(CGRectMake(20, 100, 40, 30), anchor, UIPopoverArrowDirectionLeft, false);
    ASSERT_TRUE(popover->popoverWindow());
    EXPECT_FALSE(popover->popoverWindow()->isHidden());
    EXPECT_EQ(content->appeared, 1);
    // Converting to no view gives window coordinates, in which the anchor's rectangle is known
    // too.
    const CGRect shown = content->view()->convertRectToView(content->view()->bounds(), nullptr);
    EXPECT_EQ(shown.size.width, 200);
    EXPECT_EQ(shown.size.height, 120);
    // The rectangle starts at 20 and is 40 wide, so its right edge is at 60. Its vertical middle
    // is 100 + 30 / 2 = 115, where the content is centred within a point.
    EXPECT_GE(shown.origin.x, 60) << "right of the rectangle, for an arrow pointing left";
    EXPECT_NEAR(CGRectGetMidY(shown), 115, 1);
    popover->dismissPopoverAnimated(false);
    EXPECT_FALSE(popover->popoverWindow());
    EXPECT_EQ(content->disappeared, 1);
    // The content's view is taken out of the popover's views, which leaves the controller free to
    // be shown elsewhere.
    EXPECT_FALSE(content->view()->superview());
}

TEST_F(DialogTest, ImagePickerKeepsTheStatusBarHiddenByItself) {
    auto picker = std::make_shared<UIImagePickerController>();
    // The picker has a child here, so the null answers below show that it decides about the status
    // bar itself instead of asking that child.
    picker->setViewControllers({std::make_shared<UIViewController>()}, false);
    EXPECT_TRUE(picker->prefersStatusBarHidden());
    EXPECT_EQ(picker->childViewControllerForStatusBarHidden(), nullptr);
    EXPECT_EQ(picker->childViewControllerForStatusBarStyle(), nullptr);
    EXPECT_FALSE(UIImagePickerController::isSourceTypeAvailable(UIImagePickerControllerSourceTypeCamera));
    EXPECT_TRUE(UIImagePickerController::isSourceTypeAvailable(UIImagePickerControllerSourceTypePhotoLibrary));
}

}  // namespace

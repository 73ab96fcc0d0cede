/*
 * Opens the share dialog in its tablet and phone variants and checks how its layout answers the
 * e-mail toggle, the keyboard, the contact picker and the sign-in state. Most tests go through the
 * fixture's open, which sets the idiom, shares one item and returns the dialog from the presented
 * navigation controller. They then press a button or post a keyboard notification, let simulated
 * time run past the animation and compare frames. Frames are read after that wait, since a running
 * animation has not yet reached its end state. Expected positions are mostly derived from the live
 * views, so a change of layout constants carries through.
 */
#include "app/UI/ViewController/Sharing/KZShareViewControllerVariants.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/UI/ViewController/Sharing/KZShareOption.h"
#include "platform/device/ab_people_picker_navigation_controller.h"
#include "platform/graphics/cg_geometry.h"
#include "platform/uikit/ui_keyboard.h"
#include "platform/uikit/ui_navigation_controller.h"
#include "tests/support/action_flow_test_support.h"
#include "tests/support/share_test_world.h"
#include "tests/support/ui_snapshot.h"

// How the tablet's sheet and the phone's message view follow the e-mail channel and the keyboard.
namespace {

using namespace action_test;

// Posts a keyboard notification with the two entries these tests supply: the end frame, as a
// string, and the animation time. The frame is in window coordinates, which is why the tests
// convert it with a null view before comparing it with the dialog. The durations used, 0.25 and
// 0.3, are well inside the one unit of time that settle advances.
void postKeyboard(const char* name, const CGRect& endFrame, double duration = 0.25) {
    NSNotificationCenter::defaultCenter().postNotificationName(
        name, Value(), {{UIKeyboardFrameEndUserInfoKey, Value(NSStringFromCGRect(endFrame))}, {UIKeyboardAnimationDurationUserInfoKey, duration}});
}

class ShareDialogVariantsTest : public ::testing::Test {
protected:
    // Returns null when nothing is presented, when the navigation stack is empty, or when the
    // dialog is not of the requested class. Callers therefore assert the result first, and that
    // assertion also proves that the idiom led to the right variant.
    template <typename Variant>
    std::shared_ptr<Variant> open(UIUserInterfaceIdiom idiom, unsigned option) {
        // The idiom has to be set before the share call, because that call builds the dialog for
        // the device it finds.
        share.world.setIdiom(idiom);
        auto item = share.world.item(share.world.cloud, "Reef", {{KZMediaItemPropertyGlobalPersistentID, "gpid.reef"}});
        KZShareViewController::shareMediaItems({item}, option, share.world.root, {}, nullptr);
        auto navigation = std::dynamic_pointer_cast<UINavigationController>(share.world.root->presentedViewController());
        if (!navigation || navigation->viewControllers().empty()) return nullptr;
        // The first layout runs here so that later height changes are animated; settling
        // afterwards hands the test a dialog at rest.
        share.world.window->layoutIfNeeded();
        settle();
        return std::dynamic_pointer_cast<Variant>(navigation->viewControllers().front());
    }
    // Lets every running animation end.
    static void settle() { UITestEnvironment::advance(1); }
    // Compares with exactly 1, so a field in mid-fade counts as not shown. Settle before asking.
    static bool fieldShown(const KZShareViewController& dialog) { return dialog.tokenFieldView->tokenField()->alpha() == 1; }
    // The sheet's container, the view that the form sheet sizes and moves.
    static UIViewPtr sheetOf(KZShareViewController& dialog) { return dialog.formSheetView(); }

    ShareTestWorld share{"share-dialog-variants"};
};

// Two presses of the e-mail button make a full round trip: state 2 at the full height, state 0 at
// the lower height, then state 2 again. With no recipient entered, e-mail that is on stays at 2.
TEST_F(ShareDialogVariantsTest, TheTabletSheetTakesTheEmailOffHeightAndBack) {
    auto dialog = open<KZShareViewController_iPad>(UIUserInterfaceIdiom::Pad, KZShareOptionEmail);
    ASSERT_TRUE(dialog);
    auto sheet = sheetOf(*dialog);
    ASSERT_TRUE(sheet);
    const double full = dialog->defaultFormSheetHeight();
    const double off = dialog->mailBtnDeselectedFormSheetHeight;
    // The test needs two different heights: were they equal, a press would change no bounds and
    // the animation checks below would have nothing to find.
    ASSERT_GT(full, off);
    EXPECT_EQ(dialog->formSheetBounds().size.height, full);
    EXPECT_EQ(sheet->bounds().size.height, full);
    // The top of the dialog's view measured inside the sheet, which is the room the navigation bar
    // takes. It is kept to prove later that resizing the sheet does not slide the dialog under the
    // bar.
    const double barHeight = dialog->view()->convertRectToView(dialog->view()->bounds(), sheet.get()).origin.y;
    EXPECT_GT(barHeight, 0) << "below the navigation bar";

    struct Step {
        int state;
        double height;
    };
    // The order of the steps matters, since each press toggles from the state the previous step
    // left.
    for (const Step& step : {Step{0, off}, Step{2, full}}) {
        dialog->mailBtnPressed();
        EXPECT_EQ(dialog->mailBtnState(), step.state);
        // The height changes in an animation once the first layout has run.
        ASSERT_TRUE(sheet->layer()->animationForKey("bounds")) << "state " << step.state;
        // Read before settling, because the finished animation is gone from the layer afterwards.
        EXPECT_EQ(sheet->layer()->animationForKey("bounds")->duration(), 0.25);
        settle();
        EXPECT_EQ(sheet->bounds().size.height, step.height) << "state " << step.state;
        EXPECT_EQ(dialog->recentContactsView->isHidden(), step.state == 0);
        EXPECT_EQ(fieldShown(*dialog), step.state != 0);
        share.world.window->layoutIfNeeded();
        // The dialog stays below the navigation bar, and what it shows lies inside the sheet.
        EXPECT_EQ(dialog->view()->convertRectToView(dialog->view()->bounds(), sheet.get()).origin.y, barHeight);
        // One item is shared, so the single thumbnail is the one on display. Its bottom edge and
        // the message view's must not pass the sheet's, which matters most at the lower height.
        for (const UIViewPtr& shown : {UIViewPtr(dialog->messageTxtView), dialog->singleVideoThumbContainerView}) {
            const CGRect inSheet = shown->convertRectToView(shown->bounds(), sheet.get());
            EXPECT_LE(CGRectGetMaxY(inSheet), sheet->bounds().size.height) << "state " << step.state;
        }
        UISnapshotScreen(1, std::string("tablet-email-") + (step.state ? "on" : "off"));
    }
}

// Opening for another channel leaves e-mail at state 0, so the lower height must already be in
// place before any button is pressed. The later press then goes the other way and grows the sheet
// to its default height.
TEST_F(ShareDialogVariantsTest, TheTabletOpenedForFacebookStartsAtTheEmailOffHeightWithoutAnimation) {
    auto dialog = open<KZShareViewController_iPad>(UIUserInterfaceIdiom::Pad, KZShareOptionFacebook);
    ASSERT_TRUE(dialog);
    auto sheet = sheetOf(*dialog);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(dialog->mailBtnState(), 0);
    EXPECT_EQ(sheet->bounds().size.height, dialog->mailBtnDeselectedFormSheetHeight);
    EXPECT_TRUE(dialog->recentContactsView->isHidden());
    dialog->mailBtnPressed();
    ASSERT_TRUE(sheet->layer()->animationForKey("bounds")) << "turning e-mail on later animates";
    settle();
    EXPECT_EQ(sheet->bounds().size.height, dialog->defaultFormSheetHeight());
}

// Follows the keyboard up and down with e-mail on, then up again with e-mail off. The recent
// contacts row must fill exactly the room left above the keyboard and afterwards return to the
// very frame it had at load.
TEST_F(ShareDialogVariantsTest, TheTabletKeyboardShrinksTheRecentContactsAndLiftsTheSheet) {
    auto dialog = open<KZShareViewController_iPad>(UIUserInterfaceIdiom::Pad, KZShareOptionEmail);
    ASSERT_TRUE(dialog);
    auto sheet = sheetOf(*dialog);
    auto& row = *dialog->recentContactsCollectionView;
    const CGRect rowAtLoad = row.frame();
    const double sheetTopAtRest = sheet->frame().origin.y;
    // The keyboard covers y 700 to 1024, the lower end of a 768 by 1024 portrait screen.
    const CGRect keyboard = CGRectMake(0, 700, 768, 324);

    postKeyboard(UIKeyboardWillShowNotification, keyboard);
    settle();
    EXPECT_LT(sheet->frame().origin.y, sheetTopAtRest) << "the sheet rises into the room above the keyboard";
    // Converted only after the sheet has risen: the dialog moves with the sheet, so the same
    // window position gives another y inside the dialog than it did at rest.
    const double keyboardTop = dialog->view()->convertRectFromView(keyboard, nullptr).origin.y;
    EXPECT_EQ(dialog->keyboardTopPosition(), keyboardTop);
    // The row's own bounds are read as if they lay in the token field and converted back into the
    // row, which yields the vertical distance between the two tops. With the row at y 4 and the
    // field at y 86, as the layout places them, that is 82. Fractions are cut off, and the height
    // expected next is the keyboard's top less this distance.
    const double distance = std::abs(std::trunc(row.convertRectFromView(row.bounds(), dialog->tokenFieldView.get()).origin.y));
    EXPECT_EQ(row.frame().size.height, keyboardTop - distance);
    EXPECT_EQ(row.frame().origin, rowAtLoad.origin);
    EXPECT_EQ(row.frame().size.width, rowAtLoad.size.width);
    EXPECT_EQ(row.contentOffset(), CGPointZero);

    postKeyboard(UIKeyboardWillHideNotification, CGRectZero);
    settle();
    // Zero is the value for a keyboard that is down.
    EXPECT_EQ(dialog->keyboardTopPosition(), 0);
    EXPECT_EQ(row.frame(), rowAtLoad);
    EXPECT_EQ(sheet->frame().origin.y, sheetTopAtRest);

    // With e-mail off the keyboard leaves the e-mail-off layout as it is.
    dialog->mailBtnPressed();
    settle();
    postKeyboard(UIKeyboardWillShowNotification, keyboard);
    settle();
    EXPECT_EQ(dialog->formSheetBounds().size.height, dialog->mailBtnDeselectedFormSheetHeight);
    EXPECT_EQ(sheet->bounds().size.height, dialog->mailBtnDeselectedFormSheetHeight);
    EXPECT_TRUE(dialog->recentContactsView->isHidden());
    EXPECT_FALSE(fieldShown(*dialog));
}

// The field's add button normally follows editing: hidden at rest, shown while typing. An open
// picker is the exception, and the test resigns the field first so that the popover alone can
// account for the visible button.
TEST_F(ShareDialogVariantsTest, TheTabletContactAddButtonStaysWhileThePickerPopoverIsUp) {
    auto dialog = open<KZShareViewController_iPad>(UIUserInterfaceIdiom::Pad, KZShareOptionEmail);
    ASSERT_TRUE(dialog);
    auto field = dialog->tokenFieldView->tokenField();
    field->resignFirstResponder();
    EXPECT_EQ(field->rightViewMode(), UITextFieldViewModeNever);
    dialog->addContactBtnPressed();
    ASSERT_TRUE(dialog->isPopoverVisible()) << "the picker is a popover on the tablet";
    EXPECT_FALSE(dialog->presentedViewController());
    EXPECT_EQ(field->rightViewMode(), UITextFieldViewModeAlways);
    dialog->dismissPeoplePickerNavigationController();
    // Dismissing the picker and reporting the popover's end are two separate calls. After both,
    // the button depends on editing again, whichever state the field is in by then.
    dialog->didDismissPopover();
    EXPECT_FALSE(dialog->isPopoverVisible());
    EXPECT_EQ(field->rightViewMode(), field->isEditing() ? UITextFieldViewModeAlways : UITextFieldViewModeNever);
}

TEST_F(ShareDialogVariantsTest, ThePhonesMessageViewReachesTheKeyboardWhileEditingAndReturns) {
    struct Case {
        const char* name;
        bool signedIn;
        bool emailOn;
    };
    for (const Case& c : {Case{"signed in", true, true}, Case{"signed out", false, true}, Case{"e-mail off", true, false}}) {
        SCOPED_TRACE(c.name);
        // The sign-in state is set before opening, so the dialog is built for it.
        share.world.signInToCloud(c.signedIn);
        auto dialog = open<KZShareViewController_iPhone>(UIUserInterfaceIdiom::Phone, KZShareOptionEmail);
        ASSERT_TRUE(dialog);
        if (!c.emailOn) {
            dialog->mailBtnPressed();
            settle();
        }
        // Taken after the optional e-mail press, so that in the e-mail-off case it holds the
        // enlarged frame that must stay untouched.
        const CGRect before = dialog->messageTxtView->frame();
        // This keyboard ends at 264 + 216 = 480, the bottom of a 320 by 480 screen.
        const CGRect keyboard = CGRectMake(0, 264, 320, 216);
        postKeyboard(UIKeyboardWillShowNotification, keyboard, 0.3);
        // Editing is reported directly to the dialog after the keyboard notification; with e-mail
        // on, both together give the expected frame from the view's top down to the keyboard.
        dialog->textViewDidBeginEditing(*dialog->messageTxtView);
        settle();
        const CGRect bounds = dialog->view()->bounds();
        const double keyboardTop = dialog->view()->convertRectFromView(keyboard, nullptr).origin.y;
        if (c.emailOn) {
            EXPECT_EQ(dialog->messageTxtView->frame(),
                      CGRectMake(bounds.origin.x, bounds.origin.y, bounds.size.width, keyboardTop - bounds.origin.y));
            EXPECT_EQ(fieldShown(*dialog), c.signedIn) << "the field gives way only to a signed-out user";
        } else {
            EXPECT_EQ(dialog->messageTxtView->frame(), before) << "with e-mail off nothing moves";
        }
        share.world.window->layoutIfNeeded();
        if (c.emailOn && c.signedIn) UISnapshotScreen(1, "phone-message-editing");

        postKeyboard(UIKeyboardWillHideNotification, CGRectZero, 0.3);
        settle();
        // With e-mail on the message view goes back to the frame the dialog remembers as its
        // initial one. With e-mail off it must still have the frame measured before the keyboard
        // came.
        EXPECT_EQ(dialog->messageTxtView->frame(), c.emailOn ? dialog->messageTxtViewInitialFrame() : before);
        EXPECT_EQ(fieldShown(*dialog), c.emailOn);
        // Closes what the dialog itself may have presented, then the dialog. The root must be free
        // again before the next case can present.
        dialog->dismissViewControllerAnimated(false);
        share.world.root->dismissViewControllerAnimated(false);
        ActionTestWorld::pump();
    }
}

// With e-mail off the phone's message view takes the room of the recipients: the recent contacts'
// height, the token field's and 10 points more; e-mail on gives it back.
TEST_F(ShareDialogVariantsTest, ThePhonesMessageViewTakesTheRecipientsRoomWithEmailOff) {
    share.world.signInToCloud(true);
    auto dialog = open<KZShareViewController_iPhone>(UIUserInterfaceIdiom::Phone, KZShareOptionEmail);
    ASSERT_TRUE(dialog);
    // Both sizes are measured before the press, while the recipients still hold their room. With
    // the layout's 86-point contacts view and, for example, a 44-point field, the gain is 86 + 44
    // + 10 = 140, and a 150-point message view becomes 290.
    const double initial = dialog->messageTxtView->frame().size.height;
    const double recipients = dialog->recentContactsView->frame().size.height +
                              dialog->tokenFieldView->tokenField()->frame().size.height + 10;
    dialog->mailBtnPressed();
    settle();
    EXPECT_EQ(dialog->messageTxtView->frame().size.height, initial + recipients);
    EXPECT_TRUE(dialog->recentContactsView->isHidden());
    share.world.window->layoutIfNeeded();
    UISnapshotScreen(1, "phone-email-off");
    dialog->mailBtnPressed();
    settle();
    EXPECT_EQ(dialog->messageTxtView->frame().size.height, initial);
    EXPECT_FALSE(dialog->recentContactsView->isHidden());
}

TEST_F(ShareDialogVariantsTest, OnlyThePhonesInviteFieldTakesTypingWithoutSignIn) {
    // Signed out, the phone's invitation field takes typing at once; the tablet's asks for the cloud
    // sign-in first, as every recipient field does.
    struct Case {
        UIUserInterfaceIdiom idiom;
        bool typing;
    };
    for (const auto& c : {Case{UIUserInterfaceIdiom::Phone, true}, Case{UIUserInterfaceIdiom::Pad, false}}) {
        SCOPED_TRACE(c.typing ? "phone" : "tablet");
        share.world.signInToCloud(false);
        share.world.setIdiom(c.idiom);
        // Shares no items, as an invitation has none, and uses the base class because both
        // variants run through this loop. That is why the fixture's open is not used.
        KZShareViewController::shareMediaItems({}, KZShareOptionInvite, share.world.root, {}, nullptr);
        auto navigation = std::dynamic_pointer_cast<UINavigationController>(share.world.root->presentedViewController());
        ASSERT_TRUE(navigation);
        auto dialog = std::dynamic_pointer_cast<KZShareViewController>(navigation->viewControllers().front());
        ASSERT_TRUE(dialog);
        share.world.window->layoutIfNeeded();
        auto field = dialog->tokenFieldView->tokenField();
        EXPECT_EQ(dialog->textFieldShouldBeginEditing(*field), c.typing);
        ActionTestWorld::pump();
        auto popover = visiblePopover();
        // Both sides are booleans: a missing popover gives false, which is right for the phone,
        // while the tablet needs a popover that holds this dialog's own prompt.
        EXPECT_EQ(popover && popover->contentViewController() == dialog->authRequiredViewController(), !c.typing)
            << "the sign-in prompt";
        // Asking is as far as it goes; the sign-in screen itself must not open until the user acts
        // on the prompt.
        EXPECT_TRUE(share.world.signInScreens.empty());
        // The popover goes before the dialog that owns its content, and the cancel then clears the
        // root for the next idiom.
        if (popover) popover->dismissPopoverAnimated(false);
        dialog->cancelBarBtnPressed();
        settle();
    }
}

}  // namespace

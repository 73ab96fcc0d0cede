/*
 * Fits the share dialog to tablet and phone by moving and resizing its views as the e-mail channel
 * and the keyboard come and go. Both variants record the starting sizes in viewDidLoad, change the
 * layout in updateUIForMailBtnState and the keyboard handlers, and go back to the recorded sizes
 * when the keyboard hides. The tablet changes the height of the form sheet and of the recent
 * contacts list, and shows the people picker in a popover. The phone changes the message view
 * instead, using the keyboard position stored by its last show notification.
 */
#include "app/UI/ViewController/Sharing/KZShareViewControllerVariants.h"

#include "app/UI/ViewController/KZDeviceUIUtils.h"
#include "app/UI/ViewController/Sharing/KZShareOption.h"
#include "platform/graphics/cg_geometry.h"
#include "platform/uikit/ui_keyboard.h"

namespace {

// The frame is in window coordinates, so callers convert it with a null source view before use. A
// notification without the key gives a zero rectangle.
CGRect keyboardEndFrame(const NSNotification& notification) {
    auto found = notification.userInfo.find(UIKeyboardFrameEndUserInfoKey);
    return found != notification.userInfo.end() ? CGRectFromString(found->second.stringValue()) : CGRectZero;
}

double keyboardDuration(const NSNotification& notification) {
    auto found = notification.userInfo.find(UIKeyboardAnimationDurationUserInfoKey);
    return found != notification.userInfo.end() ? found->second.doubleValue() : 0.25;
}

}  // namespace

// ---- Tablet ----

void KZShareViewController_iPad::viewDidLoad() {
    // Lines the recipient field up with the recent contacts below it, taking their left edge and
    // width at a fixed height of 40.
    if (tokenFieldView && recentContactsView) {
        auto field = tokenFieldView->tokenField();
        CGRect frame = field->frame();
        frame.origin.x = recentContactsView->frame().origin.x;
        frame.size.width = recentContactsView->frame().size.width;
        frame.size.height = 40;
        field->setFrame(frame);
        tokenFieldView->separator()->setBackgroundColor(UIColor::clearColor());
    }
    keyboardTopPosition_ = 0;
    // Taken before the field gets focus below, since the keyboard that follows shrinks the list.
    // keyboardWillHideNotification puts this height back.
    if (recentContactsCollectionView) recentContactsCollectionViewHeight_ = recentContactsCollectionView->frame().size.height;
    KZShareViewController::viewDidLoad();
    if (tokenFieldView && KZDeviceUIUtils::isUserSignedInToCloud()) tokenFieldView->tokenField()->becomeFirstResponder();
    // This is the full sheet height that updateUIForMailBtnState uses while e-mail is on; until
    // this line it is 0.
    if (auto root = view()) defaultFormSheetHeight_ = root->frame().size.height;
}

void KZShareViewController_iPad::updateUIForMailBtnState(int state) {
    KZShareViewController::updateUIForMailBtnState(state);
    // A copy of the sheet's bounds: only the height is changed, and nothing moves until
    // setFormSheetBounds.
    CGRect bounds = formSheetBounds();
    const bool on = state != 0;
    if (tokenFieldView) tokenFieldView->showTokenField(on, on);
    if (recentContactsView) recentContactsView->setHidden(!on);
    // The layout places the recipients from the view's top, and the navigation bar is opaque here: the
    // view stays below the bar in both states, so turning e-mail on does not slide the recent contacts
    // under it.
    bounds.size.height = on ? defaultFormSheetHeight_ : mailBtnDeselectedFormSheetHeight;
    setFormSheetBounds(bounds, initialLayoutPerformed());
}

void KZShareViewController_iPad::presentPeoplePickerNavigationController(const ABPeoplePickerNavigationControllerPtr& picker,
                                                                         const UIViewPtr& anchor) {
    presentPopoverFromView(anchor, picker, UIPopoverArrowDirectionRight);
    // Runs after the popover is up, because the mode depends on isPopoverVisible.
    if (tokenFieldView) updateRightViewModeForTokenField(*tokenFieldView->tokenField());
}

void KZShareViewController_iPad::dismissPeoplePickerNavigationController() { dismissPopover(); }

// The popover points at the view on the field's right, so that view must not vanish while it is
// open. With no popover the base class decides. Presenting, dismissing and rotating each ask
// again, as the answer may have changed.
void KZShareViewController_iPad::updateRightViewModeForTokenField(WQTokenField& field) {
    if (isPopoverVisible()) {
        field.setRightViewMode(UITextFieldViewModeAlways);
        return;
    }
    KZShareViewController::updateRightViewModeForTokenField(field);
}

bool KZShareViewController_iPad::popoverControllerShouldDismissPopover(UIPopoverController&) {
    // Gives the keyboard back to the recipients, so the user can go on typing once the picker
    // closes.
    if (tokenFieldView) tokenFieldView->becomeFirstResponder();
    return true;
}

void KZShareViewController_iPad::didDismissPopover() {
    KZShareViewController::didDismissPopover();
    if (tokenFieldView) updateRightViewModeForTokenField(*tokenFieldView->tokenField());
}

void KZShareViewController_iPad::didRotateFromInterfaceOrientation(UIInterfaceOrientation from) {
    KZShareViewController::didRotateFromInterfaceOrientation(from);
    if (tokenFieldView) updateRightViewModeForTokenField(*tokenFieldView->tokenField());
}

void KZShareViewController_iPad::updateRecentContactsCollectionViewHeight(double height) {
    if (!recentContactsCollectionView) return;
    CGRect frame = recentContactsCollectionView->frame();
    frame.size.height = height;
    recentContactsCollectionView->setFrame(frame);
}

void KZShareViewController_iPad::keyboardWillShowNotification(const NSNotification& notification) {
    KZShareViewController::keyboardWillShowNotification(notification);
    auto root = view();
    if (!root) return;
    // Converted from window to root view coordinates, because the form sheet does not start at the
    // window's top.
    keyboardTopPosition_ = root->convertRectFromView(keyboardEndFrame(notification), nullptr).origin.y;
    if (recentContactsCollectionView && tokenFieldView) {
        // Converting from the token field view gives its offset from the list, negative when it
        // lies above; abs makes that a distance and trunc drops the fraction. With an unscrolled
        // list 90.5 points below and the keyboard top at 400, -90.5 becomes 90 and the list gets a
        // height of 310, ending at the keyboard.
        const double distance =
            std::abs(std::trunc(recentContactsCollectionView->convertRectFromView(recentContactsCollectionView->bounds(), tokenFieldView.get()).origin.y));
        updateRecentContactsCollectionViewHeight(keyboardTopPosition_ - distance);
    }
    // With e-mail off, the short sheet height is applied again once the keyboard comes up.
    if (mailBtnState() == 0) updateUIForMailBtnState(0);
    if (recentContactsCollectionView) {
        // The visible area has just changed, so the list goes back to its top and lays out its
        // cells anew.
        recentContactsCollectionView->setContentOffset(CGPointZero, true);
        recentContactsCollectionView->reloadData();
    }
}

void KZShareViewController_iPad::keyboardWillHideNotification(const NSNotification& notification) {
    KZShareViewController::keyboardWillHideNotification(notification);
    keyboardTopPosition_ = 0;
    updateRecentContactsCollectionViewHeight(recentContactsCollectionViewHeight_);
    if (recentContactsCollectionView) {
        recentContactsCollectionView->setContentOffset(CGPointZero, true);
        recentContactsCollectionView->reloadData();
    }
}

// ---- Phone ----

void KZShareViewController_iPhone::viewDidLoad() {
    KZShareViewController::viewDidLoad();
    if (messageTxtView) {
        // The frame given by the layout, kept as the one to return to after the keyboard has
        // resized the view.
        messageTxtViewInitialFrame_ = messageTxtView->frame();
        messageTxtViewHeight_ = messageTxtViewInitialFrame_.size.height;
        messageTxtView->setInputAccessoryView(toolbar);
    }
    if (tokenFieldView) tokenFieldView->tokenField()->setInputAccessoryView(toolbar);
}

void KZShareViewController_iPhone::updateUIForMailBtnState(int state) {
    const bool on = state != 0;
    if (tokenFieldView) tokenFieldView->showTokenField(on, true);
    if (recentContactsView) recentContactsView->setHidden(!on);
    // Starts from the recorded height, not the current one, so repeated calls do not add up. With
    // e-mail off the message view also takes the recipients' room: 120 for itself, 80 for the
    // contacts, 40 for the field and 10 more make 250. A missing view adds 0.
    double height = messageTxtViewHeight_;
    if (!on) {
        height += (recentContactsView ? recentContactsView->frame().size.height : 0) +
                  (tokenFieldView ? tokenFieldView->tokenField()->frame().size.height : 0) + 10;
    }
    // The animation holds the dialog weakly, so it does not keep a closed one alive.
    std::weak_ptr<KZShareViewController_iPhone> weak = std::static_pointer_cast<KZShareViewController_iPhone>(self());
    UIView::animateWithDuration(0.25, [weak, height] {
        auto screen = weak.lock();
        if (!screen || !screen->messageTxtView) return;
        CGRect frame = screen->messageTxtView->frame();
        frame.size.height = height;
        screen->messageTxtView->setFrame(frame);
    });
    KZShareViewController::updateUIForMailBtnState(state);
}

void KZShareViewController_iPhone::keyboardWillShowNotification(const NSNotification& notification) {
    KZShareViewController::keyboardWillShowNotification(notification);
    // Only stored here; textViewDidBeginEditing does the resizing. The notification has to come
    // first, as both values start at 0.
    if (auto root = view()) keyboardTop_ = root->convertRectFromView(keyboardEndFrame(notification), nullptr).origin.y;
    animationDuration_ = keyboardDuration(notification);
}

void KZShareViewController_iPhone::textViewDidBeginEditing(UIPlaceholderTextView&) {
    resizeView(messageTxtView, keyboardTop_, animationDuration_);
}

void KZShareViewController_iPhone::resizeView(const UIViewPtr& target, double keyboardTop, double animationDuration) {
    auto root = view();
    if (!root || !target) return;
    // The target fills the root view from its top down to the keyboard: with bounds starting at 0
    // and the keyboard top at 264, it becomes 264 high. If it already has that frame, no animation
    // runs.
    CGRect frame = root->bounds();
    frame.size.height = keyboardTop - frame.origin.y;
    if (target->frame() == frame) return;
    std::weak_ptr<KZShareViewController_iPhone> weak = std::static_pointer_cast<KZShareViewController_iPhone>(self());
    UIView::animateWithDuration(animationDuration, [weak, target, frame] {
        auto screen = weak.lock();
        // With e-mail off, the taller frame set by updateUIForMailBtnState stays.
        if (!screen || screen->mailBtnState() == 0) return;
        if (screen->tokenFieldView && !KZDeviceUIUtils::isUserSignedInToCloud()) screen->tokenFieldView->showTokenField(false, true);
        target->setFrame(frame);
    });
}

void KZShareViewController_iPhone::keyboardWillHideNotification(const NSNotification& notification) {
    KZShareViewController::keyboardWillHideNotification(notification);
    std::weak_ptr<KZShareViewController_iPhone> weak = std::static_pointer_cast<KZShareViewController_iPhone>(self());
    UIView::animateWithDuration(keyboardDuration(notification), [weak] {
        auto screen = weak.lock();
        // The recorded frame belongs to the layout with e-mail on, so it is not restored while
        // e-mail is off.
        if (!screen || !screen->messageTxtView || screen->mailBtnState() == 0) return;
        if (!(screen->messageTxtView->frame() == screen->messageTxtViewInitialFrame_))
            screen->messageTxtView->setFrame(screen->messageTxtViewInitialFrame_);
    });
    // Brings back the token field, which resizeView hides when the user is signed out.
    if (mailBtnState() != 0 && tokenFieldView) tokenFieldView->showTokenField(true, true);
}

bool KZShareViewController_iPhone::textFieldShouldBeginEditing(UITextField& field) {
    // An invitation may be typed without signing in, so neither the check below nor the base class
    // is asked.
    if (shareOption() == KZShareOptionInvite) return true;
    // When signed out, editing in another field ends first, which lowers the keyboard before the
    // base class decides.
    if (!KZDeviceUIUtils::isUserSignedInToCloud() && activeInputField()) {
        if (auto root = view()) root->endEditing(true);
    }
    return KZShareViewController::textFieldShouldBeginEditing(field);
}

/*
 * Keeps the phone's sign-in form clear of the keyboard and offers a Done button while the keyboard
 * is up. The container's resting frame is recorded when the view is about to appear, and both
 * keyboard handlers work from that frame. The notification subscriptions last from appearing to
 * disappearing. Both handlers return at once unless the sign-in context is current, so the other
 * contexts keep their layout.
 */
#include "app/UI/ViewController/KZCloudAccountViewController.h"

#include "platform/uikit/ui_keyboard.h"
#include "platform/uikit/ui_window.h"

namespace {
// Falls back to a quarter of a second when the notification carries no duration.
double cloudAccountKeyboardDuration(const NSNotification& notification) {
    auto it = notification.userInfo.find(UIKeyboardAnimationDurationUserInfoKey);
    return it != notification.userInfo.end() ? it->second.doubleValue() : 0.25;
}
}  // namespace

// Null when the navigation bar is not set, so callers test the result before they touch its
// buttons.
std::shared_ptr<UINavigationItem> KZCloudAccountViewController_iPhone::signInNavigationItem() const {
    return signInNavigationBar ? signInNavigationBar->topItem() : nullptr;
}

void KZCloudAccountViewController_iPhone::loadContext(int context) {
    KZCloudAccountViewController::loadContext(context);
    // Focus comes after the base class has switched the context, and only for the create-account
    // form.
    if (context == KZCloudAccountContextCreateAccount && createAccountEmailTxtField) createAccountEmailTxtField->becomeFirstResponder();
}

void KZCloudAccountViewController_iPhone::viewWillAppear(bool animated) {
    KZCloudAccountViewController::viewWillAppear(animated);
    if (signInContainerView) signInContentInitFrame_ = signInContainerView->frame();
    auto& center = NSNotificationCenter::defaultCenter();
    // Clearing first means that a second appearance without a disappearance in between does not
    // leave two sets of handlers.
    center.removeObserver(this);
    // The centre keeps these blocks, so they hold the screen weakly: it can be freed while
    // registered, and a late notification then does nothing.
    std::weak_ptr<KZCloudAccountViewController_iPhone> weak = std::static_pointer_cast<KZCloudAccountViewController_iPhone>(self());
    center.addObserver(this, UIKeyboardWillShowNotification, Value(), [weak](const NSNotification& note) {
        if (auto screen = weak.lock()) screen->keyboardWillShow(note);
    });
    center.addObserver(this, UIKeyboardWillHideNotification, Value(), [weak](const NSNotification& note) {
        if (auto screen = weak.lock()) screen->keyboardWillHide(note);
    });
}

void KZCloudAccountViewController_iPhone::viewWillDisappear(bool animated) {
    KZCloudAccountViewController::viewWillDisappear(animated);
    NSNotificationCenter::defaultCenter().removeObserver(this);
}

void KZCloudAccountViewController_iPhone::keyboardWillShow(const NSNotification& notification) {
    if (context() != KZCloudAccountContextSignIn || !signInContainerView) return;
    auto it = notification.userInfo.find(UIKeyboardFrameEndUserInfoKey);
    CGRect keyboard = it != notification.userInfo.end() ? CGRectFromString(it->second.stringValue()) : CGRectZero;
    // In the coordinates of the container's frame.
    auto superview = signInContainerView->superview();
    if (auto window = view()->window(); window && superview) keyboard = superview->convertRectFromView(keyboard, window.get());
    const double overlap = CGRectGetMaxY(signInContainerView->frame()) - keyboard.origin.y;
    CGRect moved = signInContentInitFrame_;
    moved.origin.y -= overlap;
    // The animation block takes its own references to the views, so it needs neither the screen
    // nor its members while it runs.
    auto container = signInContainerView;
    auto facebook = signInUsingFacebookBtn;
    auto orLabel = orLbl;
    UIView::animateWithDuration(cloudAccountKeyboardDuration(notification), [container, facebook, orLabel, moved] {
        container->setFrame(moved);
        if (facebook) facebook->setAlpha(0);
        if (orLabel) orLabel->setHidden(true);
    });
    // The button sits in a bar that the screen itself holds; a strong capture here would form a
    // cycle.
    std::weak_ptr<KZCloudAccountViewController_iPhone> weak = std::static_pointer_cast<KZCloudAccountViewController_iPhone>(self());
    if (auto item = signInNavigationItem())
        item->setRightBarButtonItem(std::make_shared<UIBarButtonItem>(UIBarButtonSystemItemDone, [weak](UIBarButtonItem&) {
            if (auto screen = weak.lock()) screen->doneButtonPressed();
        }));
}

void KZCloudAccountViewController_iPhone::keyboardWillHide(const NSNotification& notification) {
    if (context() != KZCloudAccountContextSignIn || !signInContainerView) return;
    auto container = signInContainerView;
    auto facebook = signInUsingFacebookBtn;
    auto orLabel = orLbl;
    // Goes back to the recorded frame instead of reversing the shift, so the keyboard's size does
    // not matter here.
    const CGRect back = signInContentInitFrame_;
    UIView::animateWithDuration(cloudAccountKeyboardDuration(notification), [container, facebook, orLabel, back] {
        container->setFrame(back);
        if (facebook) facebook->setAlpha(1);
        if (orLabel) orLabel->setHidden(false);
    });
    if (auto item = signInNavigationItem()) item->setRightBarButtonItem(nullptr);
}

void KZCloudAccountViewController_iPhone::doneButtonPressed() {
    removeKeyboard();
    // The context is read when the button is pressed, not when it was made, and the form is
    // submitted just as it stands.
    signInOrCreateAccountForContext(context());
}

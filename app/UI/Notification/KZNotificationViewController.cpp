/*
 * Fills a banner's views from its notification and passes on the taps made on it. The views are
 * written by updateUIWithNotification, which runs when the view loads and again when the
 * notification is replaced, so either may come first. Both taps end in hideNotification, which
 * goes through the shared manager. Questions about rotation are handed to the screen remembered at
 * construction.
 */
#include "app/UI/Notification/KZNotificationViewController.h"

#include "app/Categories/UIViewController+KZ.h"
#include "app/UI/Notification/KZNotificationManager.h"
#include "app/UI/Notification/KZNotificationViewControllerLayout.h"
#include "platform/uikit/ui_application.h"

namespace {
constexpr double kDismissedHideDuration = 0.25;
}  // namespace

KZNotificationViewController::KZNotificationViewController(KZNotificationPtr notification)
    : KZViewController(KZNotificationViewControllerLayoutName), notification_(std::move(notification)) {
    if (auto key = UIApplication::sharedApplication()->keyWindow()) {
        // The member is a weak pointer, so the banner does not keep that screen alive. Without a
        // key window or a root screen it stays empty, and the rotation methods then allow every
        // orientation.
        if (const UIViewControllerPtr& root = key->rootViewController())
            topPresentedViewController_ = ::topPresentedViewController(root);
    }
}

void KZNotificationViewController::setNotification(KZNotificationPtr notification) {
    notification_ = std::move(notification);
    updateUIWithNotification();
}

void KZNotificationViewController::updateUIWithNotification() {
    if (messageLabel_) messageLabel_->setText(notification_ ? notification_->message() : std::string());
    if (!actionButton_) return;
    const std::string title = notification_ ? notification_->actionTitle() : std::string();
    actionButton_->setHidden(title.empty());
    actionButton_->setTitle(title, UIControlStateNormal);
    // With the button hidden the label takes over its space and keeps its left inset on both
    // sides: at x 12 in a panel 304 wide it becomes 304 - 2 * 12 = 280.
    if (title.empty() && messageLabel_ && notificationView_) {
        CGRect frame = messageLabel_->frame();
        frame.size.width = notificationView_->frame().size.width - 2 * frame.origin.x;
        messageLabel_->setFrame(frame);
    }
}

void KZNotificationViewController::viewDidLoad() {
    KZViewController::viewDidLoad();
    updateUIWithNotification();
    if (!notificationView_) return;
    const CALayerPtr& layer = notificationView_->layer();
    layer->setShadowOffset(CGSizeMake(0, -4));
    layer->setShadowColor(UIColor::blackColor()->CGColor());
    layer->setShadowRadius(6);
    layer->setShadowOpacity(0.6);
    layer->setShadowPath(CGPathCreateWithRect(layer->bounds()));
}

void KZNotificationViewController::viewDidUnload() {
    KZViewController::viewDidUnload();
    // With the outlets empty, a notification set before the next load skips the views and is shown
    // by viewDidLoad.
    messageLabel_ = nullptr;
    actionButton_ = nullptr;
    notificationView_ = nullptr;
}

void KZNotificationViewController::hideNotification() {
    // Set before the manager is asked, so that the duration is in place when the hiding begins.
    if (notification_) notification_->setHideAnimationDuration(kDismissedHideDuration);
    KZNotificationManager::sharedNotificationManager()->hideNotification();
}

void KZNotificationViewController::touchedActionButton(UIControl&) {
    // A local copy taken before hiding: the callback can still run if hiding releases the
    // notification.
    const std::function<void()> action = notification_ ? notification_->performActionBlock() : nullptr;
    if (!action) return;
    hideNotification();
    action();
}

void KZNotificationViewController::touchedDismissButton(UIControl&) { hideNotification(); }

bool KZNotificationViewController::shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) const {
    if (auto top = topPresentedViewController()) return top->shouldAutorotateToInterfaceOrientation(orientation);
    return true;
}

UIInterfaceOrientationMask KZNotificationViewController::supportedInterfaceOrientations() const {
    if (auto top = topPresentedViewController()) return top->supportedInterfaceOrientations();
    return UIInterfaceOrientationMaskAll;
}

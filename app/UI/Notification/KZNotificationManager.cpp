/*
 * Shows posted banners one at a time, with a non-null notificationWindow_ as the mark that one is
 * up. A posted banner joins the queue and starts at once when that window is null. From there
 * control goes round a loop: fade in, hide timer, fade out, drop the window, take the next from
 * the queue. Calling hideNotification enters that loop at the fade-out. The timer and fade
 * callbacks hold the manager weakly.
 */
#include "app/UI/Notification/KZNotificationManager.h"

#include "app/UI/Notification/KZNotificationViewController.h"
#include "platform/foundation/ns_run_loop.h"
#include "platform/uikit/ui_application.h"
#include "platform/uikit/ui_screen.h"

std::shared_ptr<KZNotificationManager> KZNotificationManager::sharedNotificationManager() {
    // The manager has to be owned by a shared_ptr, because shared_from_this is called on it when
    // fades and timers are set up.
    static const auto manager = std::make_shared<KZNotificationManager>();
    return manager;
}

KZNotificationPtr KZNotificationManager::newNotificationWithMessage(const std::string& message) {
    auto notification = std::make_shared<KZNotification>();
    notification->setMessage(message);
    return notification;
}

void KZNotificationManager::showNotificationWithMessage(const std::string& message) {
    sharedNotificationManager()->showNotification(newNotificationWithMessage(message));
}

void KZNotificationManager::showNotificationWithMessage(const std::string& message, double duration) {
    auto notification = newNotificationWithMessage(message);
    notification->setDuration(duration);
    sharedNotificationManager()->showNotification(notification);
}

void KZNotificationManager::showNotificationWithMessage(const std::string& message, const std::string& actionTitle,
                                                        std::function<void()> performActionBlock) {
    auto notification = newNotificationWithMessage(message);
    notification->setActionTitle(actionTitle);
    notification->setPerformActionBlock(std::move(performActionBlock));
    sharedNotificationManager()->showNotification(notification);
}

void KZNotificationManager::showNotification(const KZNotificationPtr& notification) {
    queueNotification(notification);
    // A window still fading out counts as shown, so a banner posted then waits until
    // finishShowNotificationWindow clears the member.
    if (!notificationWindow_) processNextQueuedNotification();
}

void KZNotificationManager::hideNotification() { showNotificationWindow(false, true); }

void KZNotificationManager::queueNotification(const KZNotificationPtr& notification) {
    if (notification) queuedNotifications_.push_back(notification);
}

void KZNotificationManager::processNextQueuedNotification() {
    if (queuedNotifications_.empty()) return;
    const KZNotificationPtr next = queuedNotifications_.front();
    queuedNotifications_.pop_front();
    // Stored before the fade starts, since showNotificationWindow works on this member and returns
    // early when it is null.
    notificationWindow_ = createNotificationWindow(next);
    showNotificationWindow(true, true);
}

KZNotificationWindowPtr KZNotificationManager::createNotificationWindow(const KZNotificationPtr& notification) {
    auto screen = std::make_shared<KZNotificationViewController>(notification);
    auto window = std::make_shared<KZNotificationWindow>(UIScreen::mainScreen()->applicationFrame());
    window->setRootViewController(screen);
    window->setBackgroundColor(screen->view()->backgroundColor());
    // Transparent before it is unhidden, so the banner appears through the fade and not in one
    // jump.
    window->setAlpha(0);
    window->setHidden(false);
    return window;
}

KZNotificationPtr KZNotificationManager::currentNotification() const {
    // The window's root controller is the record of the current banner, so there is no separate
    // field to keep in step.
    auto screen = notificationWindow_
                      ? std::dynamic_pointer_cast<KZNotificationViewController>(notificationWindow_->rootViewController())
                      : nullptr;
    return screen ? screen->notification() : nullptr;
}

void KZNotificationManager::showNotificationWindow(bool show, bool animated) {
    // Stopped before the fade-out, so the timer cannot fire during it and start a second one.
    if (!show) stopHideNotificationWindowTimer();
    // Nothing is shown: hiding changes nothing (and must not end a banner posted before it finishes).
    if (!notificationWindow_) return;
    const KZNotificationPtr current = currentNotification();
    // Read when the fade starts, so a hide time changed while the banner is up still counts: by
    // default 0.5 s in and 2 s out, but 0.25 s out after a dismissal.
    const double seconds = !current ? 0 : show ? current->showAnimationDuration() : current->hideAnimationDuration();
    if (!animated) {
        finishShowNotificationWindow(show);
        return;
    }
    const KZNotificationWindowPtr window = notificationWindow_;
    std::weak_ptr<KZNotificationManager> weak = std::static_pointer_cast<KZNotificationManager>(shared_from_this());
    UIView::animateWithDuration(seconds, [&window, show] { window->setAlpha(show ? 1 : 0); }, [weak, window, show](bool) {
        // A fade of a banner already gone (dismissed twice, say) finishes nothing.
        auto self = weak.lock();
        // When one banner is dismissed twice, the first completion may already have put up the
        // next banner's window; the second then finds no match and leaves it alone.
        if (self && self->notificationWindow_ == window) self->finishShowNotificationWindow(show);
    });
}

void KZNotificationManager::finishShowNotificationWindow(bool show) {
    if (show) {
        startHideNotificationWindowTimer();
        return;
    }
    if (notificationWindow_) {
        notificationWindow_->setHidden(true);
        notificationWindow_->setRootViewController(nullptr);
    }
    // Cleared before the queue is looked at: if nothing waits it stays null, and the next post
    // starts at once.
    notificationWindow_ = nullptr;
    processNextQueuedNotification();
}

void KZNotificationManager::startHideNotificationWindowTimer() {
    // Ends a timer still set, so that replacing the member does not leave the old one running.
    stopHideNotificationWindowTimer();
    const KZNotificationPtr current = currentNotification();
    std::weak_ptr<KZNotificationManager> weak = std::static_pointer_cast<KZNotificationManager>(shared_from_this());
    hideNotificationWindowTimer_ =
        NSTimer::scheduledTimerWithTimeInterval(current ? current->duration() : 0, false, [weak](NSTimer&) {
            if (auto self = weak.lock()) self->hideNotificationWindowTimerFired();
        });
    NSRunLoop::currentRunLoop().addTimer(hideNotificationWindowTimer_, UITrackingRunLoopMode);
}

void KZNotificationManager::stopHideNotificationWindowTimer() {
    if (hideNotificationWindowTimer_) hideNotificationWindowTimer_->invalidate();
    hideNotificationWindowTimer_ = nullptr;
}

// This path also clears the timer member, so it is null from the start of the fade-out.
void KZNotificationManager::hideNotificationWindowTimerFired() { showNotificationWindow(false, true); }

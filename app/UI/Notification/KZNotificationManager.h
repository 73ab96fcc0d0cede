#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "app/UI/Notification/KZNotification.h"
#include "app/UI/Notification/KZNotificationWindow.h"
#include "platform/foundation/ns_timer.h"

// The in-app banners: shown one at a time in the order they were posted, each fading in, staying for its
// duration (its timer fires in the event-tracking mode too, so it runs out while the user scrolls) and
// fading out before the next one fades in. Main thread only.
class KZNotificationManager : public NSObject {
public:
    // The one manager of the process, made on first use.
    static std::shared_ptr<KZNotificationManager> sharedNotificationManager();

    // A new banner with the defaults and the message.
    static KZNotificationPtr newNotificationWithMessage(const std::string& message);
    // Posting: a banner with the message, with its own duration, or with an action button.
    static void showNotificationWithMessage(const std::string& message);
    static void showNotificationWithMessage(const std::string& message, double duration);
    static void showNotificationWithMessage(const std::string& message, const std::string& actionTitle,
                                            std::function<void()> performActionBlock);

    // Queues the banner and, when none is shown, shows the first waiting.
    void showNotification(const KZNotificationPtr& notification);
    // Fades the banner shown out (nothing when none is).
    void hideNotification();
    void queueNotification(const KZNotificationPtr& notification);
    // Takes the first waiting banner, makes its window and fades it in.
    void processNextQueuedNotification();
    // The banner's screen in a window over the application frame, transparent and shown.
    KZNotificationWindowPtr createNotificationWindow(const KZNotificationPtr& notification);
    // Fades the window in (show) or out, over the banner's show or hide time, then finishes.
    void showNotificationWindow(bool show, bool animated);
    // Shown: the hide timer starts. Hidden: the window goes and the next banner follows.
    void finishShowNotificationWindow(bool show);
    void startHideNotificationWindowTimer();
    void stopHideNotificationWindowTimer();
    void hideNotificationWindowTimerFired();

    // The banner shown; null when none is.
    KZNotificationPtr currentNotification() const;
    const KZNotificationWindowPtr& notificationWindow() const { return notificationWindow_; }
    const std::shared_ptr<NSTimer>& hideNotificationWindowTimer() const { return hideNotificationWindowTimer_; }
    const std::deque<KZNotificationPtr>& queuedNotifications() const { return queuedNotifications_; }

private:
    KZNotificationWindowPtr notificationWindow_;
    std::shared_ptr<NSTimer> hideNotificationWindowTimer_;
    std::deque<KZNotificationPtr> queuedNotifications_;
};

using KZNotificationManagerPtr = std::shared_ptr<KZNotificationManager>;

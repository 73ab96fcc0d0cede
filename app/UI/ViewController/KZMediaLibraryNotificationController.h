/*
 * Declares a delegate interface for media library changes and the controller that passes them to
 * one weakly held receiver, with observing switched on and off by a flag.
 */
#pragma once

#include <memory>

#include "platform/foundation/ns_notification_center.h"

class KZMediaLibraryNotificationController;

class KZMediaLibraryNotificationControllerDelegate {
public:
    virtual ~KZMediaLibraryNotificationControllerDelegate() = default;
    // Pure virtual, so a receiver must implement it; it gets the sending controller along with the
    // notification.
    virtual void mediaLibraryControllerMediaLibraryDidChange(KZMediaLibraryNotificationController& controller,
                                                             const NSNotification& notification) = 0;
};

// Hands the shared library's change notifications to a weak delegate for as long as it lives; calls
// arrive on the posting thread (the main queue).
class KZMediaLibraryNotificationController {
public:
    KZMediaLibraryNotificationController();
    ~KZMediaLibraryNotificationController();
    // Copying is disabled, so one observation cannot end up shared by two controllers.
    KZMediaLibraryNotificationController(const KZMediaLibraryNotificationController&) = delete;
    KZMediaLibraryNotificationController& operator=(const KZMediaLibraryNotificationController&) = delete;

    void observeMediaLibraryDidChangeNotification(bool observe);
    void mediaLibraryDidChangeNotification(const NSNotification& notification);

    // Gives null once the delegate is gone, so callers must check the result.
    std::shared_ptr<KZMediaLibraryNotificationControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<KZMediaLibraryNotificationControllerDelegate> delegate) { delegate_ = std::move(delegate); }

private:
    std::weak_ptr<KZMediaLibraryNotificationControllerDelegate> delegate_;
    Value observedLibrary_;
};

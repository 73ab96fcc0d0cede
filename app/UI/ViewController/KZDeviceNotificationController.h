/*
 * Declares the link between device state notifications and one delegate, which receives the
 * controller together with the device that changed.
 */
#pragma once

#include <memory>

#include "app/Device/KZDevice.h"
#include "platform/foundation/ns_notification_center.h"

// The delegate interface below names the controller before its class is defined.
class KZDeviceNotificationController;

class KZDeviceNotificationControllerDelegate {
public:
    virtual ~KZDeviceNotificationControllerDelegate() = default;
    virtual void deviceControllerDeviceStateDidChange(KZDeviceNotificationController& controller,
                                                      const KZDevicePtr& device) = 0;
};

// Hands every device's state changes to a weak delegate for as long as it lives, synchronously on the
// thread that changed the state.
class KZDeviceNotificationController {
public:
    KZDeviceNotificationController();
    ~KZDeviceNotificationController();
    KZDeviceNotificationController(const KZDeviceNotificationController&) = delete;
    KZDeviceNotificationController& operator=(const KZDeviceNotificationController&) = delete;

    void observeDeviceStateDidChangeNotification(bool observe);
    void deviceStateDidChangeNotification(const NSNotification& notification);

    // Null when no delegate was set or it has been destroyed; the returned pointer keeps the
    // delegate alive while the caller holds it.
    std::shared_ptr<KZDeviceNotificationControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<KZDeviceNotificationControllerDelegate> delegate) { delegate_ = std::move(delegate); }

private:
    // Weak, so an owner can be its controller's delegate without the two keeping each other alive.
    std::weak_ptr<KZDeviceNotificationControllerDelegate> delegate_;
};

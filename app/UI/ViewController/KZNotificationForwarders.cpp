/*
 * Two small forwarders that pass broadcast notifications to a weakly held delegate, one for
 * changes of the shared media library and one for device states. Each registers in its constructor
 * and unregisters in its destructor, which is needed because the closures hold a plain this
 * pointer.
 */
#include "app/AssetLibrary/KZMediaLibrary.h"
#include "app/UI/ViewController/KZDeviceNotificationController.h"
#include "app/UI/ViewController/KZMediaLibraryNotificationController.h"

KZMediaLibraryNotificationController::KZMediaLibraryNotificationController() {
    observeMediaLibraryDidChangeNotification(true);
}

KZMediaLibraryNotificationController::~KZMediaLibraryNotificationController() {
    observeMediaLibraryDidChangeNotification(false);
}

void KZMediaLibraryNotificationController::observeMediaLibraryDidChangeNotification(bool observe) {
    auto& center = NSNotificationCenter::defaultCenter();
    if (!observe) {
        center.removeObserver(this, KZMediaLibraryDidChangeNotification, observedLibrary_);
        return;
    }
    auto library = KZMediaLibrary::sharedMediaLibrary();
    // Without a library there is no sender to listen to; an observation of "any object" would forward
    // changes of other senders.
    if (!library) return;
    // The sender is remembered so that the removal names the same object as the registration.
    observedLibrary_ = Value(std::static_pointer_cast<NSObject>(library));
    center.addObserver(this, KZMediaLibraryDidChangeNotification, observedLibrary_,
                       [this](const NSNotification& notification) { mediaLibraryDidChangeNotification(notification); });
}

void KZMediaLibraryNotificationController::mediaLibraryDidChangeNotification(const NSNotification& notification) {
    // A delegate that has gone away is skipped.
    if (auto delegate = delegate_.lock()) delegate->mediaLibraryControllerMediaLibraryDidChange(*this, notification);
}

KZDeviceNotificationController::KZDeviceNotificationController() { observeDeviceStateDidChangeNotification(true); }

KZDeviceNotificationController::~KZDeviceNotificationController() { observeDeviceStateDidChangeNotification(false); }

void KZDeviceNotificationController::observeDeviceStateDidChangeNotification(bool observe) {
    auto& center = NSNotificationCenter::defaultCenter();
    if (!observe) {
        center.removeObserver(this, KZDeviceStateDidChangeNotification);
        return;
    }
    // The empty sender accepts the notification from any object, so one observation covers every
    // device.
    center.addObserver(this, KZDeviceStateDidChangeNotification, Value(),
                       [this](const NSNotification& notification) { deviceStateDidChangeNotification(notification); });
}

void KZDeviceNotificationController::deviceStateDidChangeNotification(const NSNotification& notification) {
    // The cast gives null when the sender is not a KZDevice, and the delegate is still called, so
    // it must be ready for a null device.
    auto device = std::dynamic_pointer_cast<KZDevice>(notification.object.asObject());
    if (auto delegate = delegate_.lock()) delegate->deviceControllerDeviceStateDidChange(*this, device);
}

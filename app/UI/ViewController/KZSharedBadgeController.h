#pragma once

#include <memory>
#include <string>

#include "app/AssetLibrary/KZMediaQuery.h"
#include "app/UI/View/KZBadgeController.h"
#include "app/UI/ViewController/KZDeviceNotificationController.h"
#include "app/UI/ViewController/KZMediaLibraryNotificationController.h"

// Counts the items shared with the user that are still new, from the library, and recounts when the
// cloud's items or the cloud device's state change. Each stored count is told to the delegate and
// posted as KZDidChangeCountForBadgeController. Main thread only; make it with create().
class KZSharedBadgeController : public NSObject,
                                public KZBadgeController,
                                public KZMediaLibraryNotificationControllerDelegate,
                                public KZDeviceNotificationControllerDelegate {
public:
    // Sets up the notification controllers and counts at once.
    static std::shared_ptr<KZSharedBadgeController> create();

    unsigned count() const override { return count_; }
    std::shared_ptr<KZBadgeControllerDelegate> delegate() const override { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<KZBadgeControllerDelegate> delegate) override { delegate_ = std::move(delegate); }

    void updateNewSharedCount();
    KZMediaQueryPtr queryForNewSharedCount() const;
    void changeNewSharedCount(unsigned count);
    std::string cloudDeviceIdentifier() const;
    bool isCloudDeviceConnected() const;

    void mediaLibraryControllerMediaLibraryDidChange(KZMediaLibraryNotificationController& controller,
                                                     const NSNotification& notification) override;
    void deviceControllerDeviceStateDidChange(KZDeviceNotificationController& controller, const KZDevicePtr& device) override;

private:
    unsigned count_ = 0;
    std::weak_ptr<KZBadgeControllerDelegate> delegate_;
    KZMediaLibraryNotificationController libraryController_;
    KZDeviceNotificationController deviceController_;
};

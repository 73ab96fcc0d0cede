#pragma once

// Copies the camera roll's videos into the media library as items of the local device (location
// CameraRoll, media type RecordedVideo), after checking that the app may read the camera roll, and
// makes pictures of camera-roll assets at a requested size. Works only while the app is in the
// foreground. One shared importer lives for the life of the process.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "app/AssetLibrary/KZAssetsLibraryThumbnailOperation.h"
#include "app/AssetLibrary/KZImporterClock.h"
#include "app/AssetLibrary/KZMediaLibrary.h"
#include "platform/device/al_assets_library.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_error.h"
#include "platform/foundation/ns_lock.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/foundation/ns_object.h"
#include "platform/foundation/ns_operation_queue.h"
#include "platform/foundation/value.h"
#include "platform/graphics/cg_geometry.h"
#include "platform/uikit/ui_alert_view.h"
#include "platform/uikit/ui_image.h"

class KZAssetsLibraryImporter : public NSObject {
public:
    using ThumbnailCompletion = std::function<void(const UIImagePtr& image, const NSErrorPtr& error)>;

    // What the importer works with; empty members take the app's own.
    struct Environment {
        // Default: the camera roll of the configured folder.
        ALAssetsLibraryPtr assetsLibrary;
        // Default: the shared media library.
        std::shared_ptr<KZMediaLibrary> mediaLibrary;
        // Default: the system clock. Measures the access check.
        KZImporterClockPtr clock;
        // Default: MPEG-4 (1) on system version 6.0 or later, QuickTime (2) always.
        std::function<bool(std::int64_t containerType)> canExportToContainerType;
        // Default: noCameraAccessAlert().
        std::function<std::shared_ptr<UIAlertView>()> noCameraAccessAlert;
    };

    static std::shared_ptr<KZAssetsLibraryImporter> sharedImporter();
    static std::shared_ptr<KZAssetsLibraryImporter> importerWithEnvironment(Environment environment);
    ~KZAssetsLibraryImporter() override;

    // The alert shown when access is denied without a prompt: title NO_CAMERA_ACCESS_TITLE, the message
    // of NO_CAMERA_ACCESS_MESSAGE<iOS6 below system version 6.0, else of NO_CAMERA_ACCESS_MESSAGE>=iOS6,
    // formatted with the device's model name, one button SH_OK.
    static std::shared_ptr<UIAlertView> noCameraAccessAlert();

    // ---- Syncs (camera-roll collection) ----
    void requestLibrarySync();
    // False in the background; otherwise whether an access check completed with access.
    bool accessGranted() const;
    bool isSyncing() const { return isSyncing_; }

    void queueAuthorizationCheck();
    void finishAuthorizationCheckWithTicket(std::uint32_t ticket, double durationSecs, const NSErrorPtr& error);
    void resetAuthorizationCheck();
    void queueLibrarySyncWithRequestTicket(std::uint32_t ticket);
    void deleteMediaItemsFromLibrary();
    void resetPersistentImportFlags();

    void subscribeToAssetsLibraryNotifications();
    void unsubscribeFromAssetsLibraryNotifications();
    void assetsLibraryChanged(const NSNotification& notification);

    void applicationWillEnterForeground(const NSNotification& notification);
    void applicationDidEnterBackground(const NSNotification& notification);
    void applicationDidBecomeActive(const NSNotification&) {}
    void applicationWillResignActive(const NSNotification&) {}

    // ---- Thumbnails ----
    // The completion runs once, asynchronously, on the completion queue. A cancel key (any value; none
    // for no key) groups requests for cancelRetrievalOfThumbnailForCancelKey.
    virtual void retrieveThumbnailForAsset(const NSURL& assetURL, CGSize size, const Value& cancelKey,
                                           DispatchQueuePtr completionQueue, ThumbnailCompletion completion);
    virtual void cancelRetrievalOfThumbnailForCancelKey(const Value& cancelKey);
    void cancelAllThumbnailOperationsWithError(const NSErrorPtr& error);

    // For observers and tests.
    const ALAssetsLibraryPtr& assetsLibrary() const { return assetsLibrary_; }
    const NSOperationQueuePtr& accessQueue() const { return accessQueue_; }
    const NSOperationQueuePtr& importQueue() const { return importQueue_; }
    const NSOperationQueuePtr& thumbnailQueue() const { return thumbnailQueue_; }
    // The cancel keys with unfinished extractions.
    std::size_t thumbnailCancelationKeyCount() const;
    bool accessChoiceDisplayedThisSession() const;

    // Made through importerWithEnvironment, which also starts the observing.
    explicit KZAssetsLibraryImporter(Environment environment);

private:
    void start();
    static std::uint32_t nextTicket(std::uint32_t ticket) { return ticket == 0 || ticket == 0xFFFFFFFFu ? 1 : ticket + 1; }
    void runAuthorizationCheck(std::uint32_t ticket);
    void runLibrarySync();
    void finishDeniedCheck(double durationSecs);

    const Environment environment_;
    const ALAssetsLibraryPtr assetsLibrary_;
    std::atomic<bool> appInForeground_{true};

    mutable NSRecursiveLock authorizationStateLock_;
    std::uint32_t lastAuthorizationCheckTicket_ = 0;
    std::uint32_t expectedAuthorizationCheckTicket_ = 0;
    bool authorizationCheckStarted_ = false;
    bool authorizationCheckCompleted_ = false;
    NSErrorPtr authorizationError_;
    bool accessGranted_ = false;
    bool accessChoiceDisplayedThisSession_ = false;

    std::atomic<std::uint32_t> lastSyncRequestTicket_{0};
    std::atomic<bool> isSyncing_{false};
    std::mutex subscriptionMutex_;
    bool subscribedToAssetsLibraryNotifications_ = false;

    NSOperationQueuePtr accessQueue_;
    NSOperationQueuePtr importQueue_;

    NSOperationQueuePtr thumbnailQueue_;
    mutable NSLock thumbnailOperationLock_;
    std::vector<std::pair<Value, std::vector<KZAssetsLibraryThumbnailOperationPtr>>> thumbnailCancelationMap_;
};

using KZAssetsLibraryImporterPtr = std::shared_ptr<KZAssetsLibraryImporter>;

/*
 * Turns library insertions and finished in-app recordings into one delegate call carrying a count
 * and where the videos came from. The in-app count is the shared state: nonzero marks the news as
 * recorded in the app, so it is cleared only after processInsertedCameraMediaItems has read it.
 */
#include "app/UI/ViewController/KZNewCameraRollMediaItemDetector.h"

#include "app/AssetLibrary/KZAssetsLibraryImporter.h"
#include "app/AssetLibrary/KZMediaLibrary.h"
#include "app/AssetLibrary/KZMediaEnumerations.h"
#include "app/Device/KZDeviceManager.h"
#include "app/UI/ViewController/KZCameraRollUIUtils.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_timer.h"

// The delegate is set here and not in a constructor, because it needs a shared_ptr to the finished
// detector.
std::shared_ptr<KZNewCameraRollMediaItemDetector> KZNewCameraRollMediaItemDetector::init() {
    auto detector = std::make_shared<KZNewCameraRollMediaItemDetector>();
    detector->mediaLibraryNotificationController_ = std::make_unique<KZMediaLibraryNotificationController>();
    detector->mediaLibraryNotificationController_->setDelegate(detector);
    return detector;
}

void KZNewCameraRollMediaItemDetector::beginInAppRecording() {
    // A repeated begin must not reset a count that is already running.
    if (recordingInApp_) return;
    recordingInApp_ = true;
    inAppRecordedMediaItemCount_ = 0;
}

void KZNewCameraRollMediaItemDetector::endInAppRecording() {
    recordingInApp_ = false;
    if (inAppRecordedMediaItemCount_ == 0) return;
    if (auto importer = KZCameraRollUIUtils::cameraRollImporter()) importer->requestLibrarySync();
    processInsertedCameraMediaItems(inAppRecordedMediaItemCount_);
    inAppRecordedMediaItemCount_ = 0;
}

void KZNewCameraRollMediaItemDetector::mediaLibraryControllerMediaLibraryDidChange(KZMediaLibraryNotificationController&,
                                                                                 const NSNotification& notification) {
    if (recordingInApp_) return;
    auto local = KZDeviceManager::deviceManager()->localDevice();
    if (!local || !KZMediaLibrary::mediaLibraryChangedNotification(notification, local->identifier())) return;
    const Value inserted(notification.userInfo);
    const Value& insertion = inserted[KZMediaItemsInsertedInfoKey];
    // The locations are bit flags, so an insertion counts if the camera roll is among them.
    if ((insertion[KZMediaItemLocalFileLocationsKey].integerValue() & KZMediaLocalFileLocationCameraRoll) == 0) return;
    // An initial import is passed over unless an in-app count is pending; the number reported is
    // the library's own camera video count.
    if (!KZMediaLibrary::initialImportOperationTagValueFromMediaLibraryChangedNotification(notification) ||
        inAppRecordedMediaItemCount_ != 0)
        processInsertedCameraMediaItems(static_cast<unsigned>(insertion[KZMediaItemCameraVideoCountKey].integerValue()));
    inAppRecordedMediaItemCount_ = 0;
}

void KZNewCameraRollMediaItemDetector::processInsertedCameraMediaItems(unsigned count) {
    if (count == 0) return;
    // Read now and captured by value, since callers zero the count before the closure runs.
    const bool recordedInApp = inAppRecordedMediaItemCount_ != 0;
    std::weak_ptr<KZNewCameraRollMediaItemDetector> weak = std::static_pointer_cast<KZNewCameraRollMediaItemDetector>(shared_from_this());
    auto tell = [weak, count, recordedInApp] {
        auto self = weak.lock();
        if (!self) return;
        if (auto delegate = self->delegate()) delegate->newCameraRollMediaItemDetectorDidDetectNewMediaItems(*self, count, recordedInApp);
    };
    // Even the immediate case goes through the main queue, so the delegate is not called from
    // inside the caller.
    if (recordedInApp) DispatchQueue::main()->async(tell);
    else NSTimer::scheduledTimerWithTimeInterval(kOutsideRecordingDelay, false, [tell](NSTimer&) { tell(); });
}

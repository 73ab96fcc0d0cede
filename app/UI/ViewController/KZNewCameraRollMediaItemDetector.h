#pragma once

#include <memory>

#include "app/UI/ViewController/KZMediaLibraryNotificationController.h"
#include "platform/foundation/ns_object.h"

class KZNewCameraRollMediaItemDetector;

class KZNewCameraRollMediaItemDetectorDelegate {
public:
    virtual ~KZNewCameraRollMediaItemDetectorDelegate() = default;
    virtual void newCameraRollMediaItemDetectorDidDetectNewMediaItems(KZNewCameraRollMediaItemDetector& detector, unsigned count,
                                                                     bool recordedInApp) = 0;
};

// Tells its delegate when new videos reach the camera roll: recordings saved by the app at once, videos
// recorded elsewhere 2 s after the camera-roll import inserts them; the library's first import of an
// existing camera roll is not news. Library changes are ignored while the app's camera is up.
class KZNewCameraRollMediaItemDetector : public NSObject, public KZMediaLibraryNotificationControllerDelegate {
public:
    static constexpr double kOutsideRecordingDelay = 2;

    // A detector listening to the library.
    static std::shared_ptr<KZNewCameraRollMediaItemDetector> init();

    std::shared_ptr<KZNewCameraRollMediaItemDetectorDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<KZNewCameraRollMediaItemDetectorDelegate> delegate) { delegate_ = std::move(delegate); }
    bool recordingInApp() const { return recordingInApp_; }
    unsigned inAppRecordedMediaItemCount() const { return inAppRecordedMediaItemCount_; }
    void setInAppRecordedMediaItemCount(unsigned count) { inAppRecordedMediaItemCount_ = count; }

    void beginInAppRecording();
    void endInAppRecording();
    void mediaLibraryControllerMediaLibraryDidChange(KZMediaLibraryNotificationController& controller,
                                                     const NSNotification& notification) override;
    void processInsertedCameraMediaItems(unsigned count);

private:
    std::unique_ptr<KZMediaLibraryNotificationController> mediaLibraryNotificationController_;
    std::weak_ptr<KZNewCameraRollMediaItemDetectorDelegate> delegate_;
    bool recordingInApp_ = false;
    unsigned inAppRecordedMediaItemCount_ = 0;
};

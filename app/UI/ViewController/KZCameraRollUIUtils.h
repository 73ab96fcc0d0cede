#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/ns_error.h"
#include "platform/foundation/value.h"
#include "platform/uikit/ui_alert_view.h"
#include "platform/uikit/ui_image_picker_controller.h"

class KZAssetsLibraryImporter;

// The camera picker, saving a recording to the camera roll and the camera alerts. Main thread.
class KZCameraRollUIUtils {
public:
    // The platform's video-saved callback: the path given and the error of a failed save.
    using SaveCompletion = std::function<void(const std::string& videoPath, const NSErrorPtr& error)>;

    // The camera-roll importer whose access the camera needs and which syncs after a recording: the
    // shared one unless another is set (tests set one over their own library and folder).
    static std::shared_ptr<KZAssetsLibraryImporter> cameraRollImporter();
    static void setCameraRollImporter(std::shared_ptr<KZAssetsLibraryImporter> importer);

    static bool isCameraAvailable();
    // A camera picker recording movies at the quality the settings ask for.
    static UIImagePickerControllerPtr imagePickerControllerWithDelegate(std::weak_ptr<UIImagePickerControllerDelegate> delegate);
    // The picker to present; none (after its alert) without a camera or without camera-roll access.
    static UIImagePickerControllerPtr cameraViewControllerWithDelegate(std::weak_ptr<UIImagePickerControllerDelegate> delegate);
    static std::shared_ptr<UIAlertView> noCameraAccessAlert();
    static void showRecordErrorAlert();
    // Saves the picked movie (its trimmed part when the user trimmed it) to the camera roll. The
    // completion is called once, also with an error when the movie cannot go into the camera roll.
    static void saveMediaWithInfoToCameraRoll(const ValueDictionary& info, SaveCompletion completion);
};

/*
 * Decides whether the camera may be shown, sets up its picker, and moves a finished recording into
 * the camera roll. Showing depends on a camera and on the importer's access; each refusal raises
 * its own alert and yields no picker. Saving takes the picker's information, exports the chosen
 * part to a file beside the recording if it was trimmed, and passes one path to saveToAlbum, where
 * all routes meet. A trim that cannot be made falls back to the whole recording, so a failed
 * export alone does not lose it.
 */
#include "app/UI/ViewController/KZCameraRollUIUtils.h"

#include <cmath>
#include <filesystem>
#include <system_error>

#include "app/ApplicationSupport/KZApplicationSettings.h"
#include "app/AssetLibrary/KZAssetsLibraryImporter.h"
#include "platform/avfoundation/av_asset.h"
#include "platform/avfoundation/av_asset_export_session.h"
#include "platform/device/ui_saved_photos_album.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_log.h"
#include "platform/foundation/ns_url.h"

namespace {

// The platform's code of a file whose contents cannot be used.
constexpr long kFileReadCorruptFileError = 259;

// Both arguments are keys for NSLocalizedString, not texts. The alert has no delegate and one
// button, so nothing is told when it closes.
void showAlert(const char* title, const char* message) {
    std::make_shared<UIAlertView>(NSLocalizedString(title), NSLocalizedString(message), std::weak_ptr<UIAlertViewDelegate>(),
                                  NSLocalizedString("SH_OK"), std::vector<std::string>{})
        ->show();
}

// The file of the picked movie; empty when the information names none.
std::string mediaPath(const ValueDictionary& info) {
    auto found = info.find(UIImagePickerControllerMediaURL);
    if (found == info.end()) return {};
    // The entry may hold a URL or plain text; text is taken as the path just as it stands.
    if (const NSURL* url = found->second.asURL()) return url->path();
    return found->second.stringValue();
}

void removeFile(const std::string& path) {
    // The error_code overload does not throw on a file system error, and a file that is not there
    // is no error at all, so callers need not check first.
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

// Saves the movie, or hands the completion an error when the camera roll cannot take it.
void saveToAlbum(const std::string& path, const KZCameraRollUIUtils::SaveCompletion& completion) {
    if (!UIVideoAtPathIsCompatibleWithSavedPhotosAlbum(path)) {
        NSLog("The recording %s cannot go into the camera roll", path.c_str());
        auto error = NSError::errorWithDomain(NSCocoaErrorDomain, kFileReadCorruptFileError,
                                              {{NSLocalizedDescriptionKey, Value("The movie cannot be saved to the camera roll")}});
        // Even a refusal is reported later through the main queue, so the completion never runs
        // inside the caller's own call. Path and completion are captured by value because the
        // references may be gone by then.
        DispatchQueue::main()->async([completion, path, error] {
            if (completion) completion(path, error);
        });
        return;
    }
    UISaveVideoAtPathToSavedPhotosAlbum(path, completion);
}

// Holds the importer set in place of the shared one. It is created empty on first use, and empty
// means the shared importer is used.
std::shared_ptr<KZAssetsLibraryImporter>& installedImporter() {
    static std::shared_ptr<KZAssetsLibraryImporter> importer;
    return importer;
}

}  // namespace

std::shared_ptr<KZAssetsLibraryImporter> KZCameraRollUIUtils::cameraRollImporter() {
    return installedImporter() ? installedImporter() : KZAssetsLibraryImporter::sharedImporter();
}

void KZCameraRollUIUtils::setCameraRollImporter(std::shared_ptr<KZAssetsLibraryImporter> importer) {
    // Passing null goes back to the shared importer.
    installedImporter() = std::move(importer);
}

bool KZCameraRollUIUtils::isCameraAvailable() {
    return UIImagePickerController::isSourceTypeAvailable(UIImagePickerControllerSourceTypeCamera);
}

UIImagePickerControllerPtr KZCameraRollUIUtils::imagePickerControllerWithDelegate(std::weak_ptr<UIImagePickerControllerDelegate> delegate) {
    auto picker = std::make_shared<UIImagePickerController>();
    picker->setSourceType(UIImagePickerControllerSourceTypeCamera);
    picker->setDelegate(std::move(delegate));
    picker->setWantsFullScreenLayout(true);
    picker->setAllowsEditing(true);
    const bool high = KZApplicationSettings::sharedInstance()->readBoolForKey("useHighResolutionForCamera");
    picker->setVideoQuality(high ? UIImagePickerControllerQualityTypeHigh : UIImagePickerControllerQualityTypeMedium);
    auto available = UIImagePickerController::availableMediaTypesForSourceType(UIImagePickerControllerSourceTypeCamera);
    // Keeps the types with "movie" in their name: from public.image and public.movie only the
    // second is left, so the camera offers no still pictures.
    std::vector<std::string> movies;
    for (const auto& type : available)
        if (type.find("movie") != std::string::npos) movies.push_back(type);
    // When the platform reports no types at all, the picker keeps its own default.
    if (!available.empty()) picker->setMediaTypes(movies);
    return picker;
}

UIImagePickerControllerPtr KZCameraRollUIUtils::cameraViewControllerWithDelegate(std::weak_ptr<UIImagePickerControllerDelegate> delegate) {
    // The camera is checked before access, so a device without one gets that alert whatever its
    // access is. Callers must be ready for null and need not show an alert of their own.
    if (!isCameraAvailable()) {
        showAlert("RECORD_ERROR_TITLE", "RECORD_ERROR_NO_CAMERA");
        return nullptr;
    }
    auto importer = cameraRollImporter();
    if (!importer || !importer->accessGranted()) {
        noCameraAccessAlert()->show();
        return nullptr;
    }
    return imagePickerControllerWithDelegate(std::move(delegate));
}

std::shared_ptr<UIAlertView> KZCameraRollUIUtils::noCameraAccessAlert() { return KZAssetsLibraryImporter::noCameraAccessAlert(); }

void KZCameraRollUIUtils::showRecordErrorAlert() { showAlert("RECORD_ERROR_TITLE", "RECORD_ERROR_SAVE_FAILED"); }

void KZCameraRollUIUtils::saveMediaWithInfoToCameraRoll(const ValueDictionary& info, SaveCompletion completion) {
    const std::string path = mediaPath(info);
    auto start = info.find(UIImagePickerControllerVideoEditingStart);
    auto end = info.find(UIImagePickerControllerVideoEditingEnd);
    // A trim counts only if both ends are numbers in different whole seconds. 3.2 to 3.9 is 3 and
    // 3, so the movie is saved whole; 3.75 to 4.25 is 3 and 4, so those 500 ms are exported.
    const bool trimmed = start != info.end() && end != info.end() && start->second.isNumber() && end->second.isNumber() &&
                         std::trunc(start->second.doubleValue()) != std::trunc(end->second.doubleValue());
    if (!trimmed) {
        saveToAlbum(path, completion);
        return;
    }
    const std::filesystem::path source(path);
    // take.mov becomes take_trim.mov in the same folder.
    const std::string output = (source.parent_path() / (source.stem().string() + "_trim" + source.extension().string())).string();
    // An export session fails if its output file already exists, so a leftover from an earlier try
    // has to go first.
    removeFile(output);
    auto session = AVAssetExportSession::exportSessionWithAsset(AVURLAsset::URLAssetWithURL(NSURL::fileURLWithPath(path)),
                                                                AVAssetExportPresetHighestQuality);
    if (!session) {
        saveToAlbum(path, completion);
        return;
    }
    // Seconds become whole milliseconds to fit the time scale of 1000. The range takes a start and
    // a length, not an end: 2.5 to 10.25 gives 2500 and 10250 - 2500 = 7750.
    const auto startMs = static_cast<std::int64_t>(start->second.doubleValue() * 1000);
    const auto endMs = static_cast<std::int64_t>(end->second.doubleValue() * 1000);
    session->setOutputURL(NSURL::fileURLWithPath(output));
    session->setOutputFileType(AVFileTypeQuickTimeMovie);
    session->setTimeRange(CMTimeRangeMake(CMTimeMake(startMs, 1000), CMTimeMake(endMs - startMs, 1000)));
    // The handler holds the session, which keeps it alive until the export ends and lets the
    // status be read here.
    session->exportAsynchronouslyWithCompletionHandler([session, path, output, completion] {
        if (session->status() != AVAssetExportSessionStatusCompleted) {
            NSLog("Trimming the recording failed; the whole recording is saved");
            removeFile(output);
            saveToAlbum(path, completion);
            return;
        }
        // The trimmed copy goes once it is in the camera roll, whether or not that worked.
        saveToAlbum(output, [output, completion](const std::string& saved, const NSErrorPtr& error) {
            // The copy can go only now, as the album reads it until this callback. The path passed
            // on therefore names a file that no longer exists.
            removeFile(output);
            if (completion) completion(saved, error);
        });
    });
}

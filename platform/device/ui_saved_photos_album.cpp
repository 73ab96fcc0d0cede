#include "platform/device/ui_saved_photos_album.h"

#include <filesystem>
#include <system_error>

#include "platform/device/al_assets_library.h"
#include "platform/device/al_camera_roll_scanner.h"
#include "platform/dispatch/queue.h"

namespace {

// The platform's code of a file that could not be written.
constexpr long kFileWriteUnknownError = 512;

// The album's file for the movie: its name, or its name with " 2", " 3", ... before the extension
// when that is taken.
std::filesystem::path freshAlbumPath(const std::filesystem::path& folder, const std::filesystem::path& source) {
    std::filesystem::path candidate = folder / source.filename();
    for (int number = 2; std::filesystem::exists(candidate); ++number)
        candidate = folder / (source.stem().string() + " " + std::to_string(number) + source.extension().string());
    return candidate;
}

}  // namespace

bool UIVideoAtPathIsCompatibleWithSavedPhotosAlbum(const std::string& videoPath) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(videoPath, error)) return false;
    // What the camera roll's scanner takes: a video file name and a video track the player opens.
    const std::string name = std::filesystem::path(videoPath).filename().string();
    return ALCameraRollScanner::isVideoFileName(name) && ALCameraRollScanner::probeFile(videoPath, name) != nullptr;
}

void UISaveVideoAtPathToSavedPhotosAlbum(const std::string& videoPath,
                                         std::function<void(const std::string&, const NSErrorPtr&)> completion) {
    const std::string folder = ALAssetsLibrary::defaultFolderPath();
    DispatchQueue::global()->async([videoPath, folder, completion = std::move(completion)] {
        std::error_code failure;
        std::filesystem::create_directories(folder, failure);
        if (!failure) std::filesystem::copy_file(videoPath, freshAlbumPath(folder, videoPath), failure);
        NSErrorPtr error;
        if (failure)
            error = NSError::errorWithDomain(NSCocoaErrorDomain, kFileWriteUnknownError,
                                             {{NSLocalizedDescriptionKey, Value(failure.message())}});
        DispatchQueue::main()->async([completion, videoPath, error] {
            if (completion) completion(videoPath, error);
        });
    });
}

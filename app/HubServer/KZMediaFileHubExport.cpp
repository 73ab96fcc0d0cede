// "/download" of a camera-roll video: exported into the hub's cache folder at a quality chosen from
// the request, served from there, and the cache trimmed by age and by the free space an export needs.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <system_error>
#include <vector>

#include "app/ApplicationSupport/KZDeviceStorageManager.h"
#include "app/ApplicationSupport/KZUniqueIdentifier.h"
#include "app/AssetLibrary/KZAssetsLibraryImporter.h"
#include "app/Categories/NSError+KZ.h"
#include "app/Categories/NSURL+KZ.h"
#include "app/HubServer/KZMediaFileHubResponse.h"
#include "app/MediaSupport/KZAVMediaUtils.h"
#include "app/TranscodingManager/AVAssetExportSession+Utils.h"
#include "app/TranscodingManager/KZAssetConversionManager.h"
#include "platform/avfoundation/av_asset_export_session.h"
#include "platform/device/al_asset.h"
#include "platform/foundation/home_files.h"
#include "platform/foundation/ns_url.h"

namespace {

constexpr double hubExportMaxAgeSeconds = 864000.0;
constexpr double hubExportWorkFileMaxAgeSeconds = 86400.0;
constexpr int hubExportContainerMP4 = 1;
constexpr int hubExportContainerQuickTime = 2;

std::mutex hubExportLibraryMutex;
ALAssetsLibraryPtr& hubExportInstalledLibrary() {
    static ALAssetsLibraryPtr library;
    return library;
}

ALAssetsLibraryPtr hubExportAssetsLibrary() {
    std::lock_guard lock(hubExportLibraryMutex);
    if (auto library = hubExportInstalledLibrary()) return library;
    return KZAssetsLibraryImporter::sharedImporter()->assetsLibrary();
}

struct HubExportQuality {
    const char* label;
    std::vector<std::string> presets;
};

// The quality label and the export presets to try, best first.
HubExportQuality hubExportQuality(bool sourceQuality, long long maximumBitrate) {
    const int quality = sourceQuality ? 6
                                      : KZAVMediaUtils::videoQualityForMobileStreamingBitrateCap(
                                            static_cast<int>(std::clamp<long long>(maximumBitrate, -1, 1 << 30)));
    std::vector<std::string> all = {AVAssetExportPresetHighestQuality, AVAssetExportPreset1920x1080,
                                    AVAssetExportPreset1280x720,       AVAssetExportPreset960x540,
                                    AVAssetExportPreset640x480,        AVAssetExportPresetMediumQuality,
                                    AVAssetExportPresetLowQuality};
    auto from = [&all](std::size_t first) { return std::vector<std::string>(all.begin() + first, all.end()); };
    switch (quality) {
    case 6: return {"src", from(0)};
    case 5: return {"high", from(2)};
    case 4: return {"enh", from(3)};
    case 3: return {"std", from(4)};
    case 2: return {"med", from(5)};
    default: return {"low", from(6)};
    }
}

// The value of a query parameter, as it stands in the URL (not unescaped); empty when absent.
std::string hubExportQueryValue(const NSURL& url, const std::string& name) {
    return queryValue(url.query().value_or(""), name).value_or("");
}

// An asset id names a file of the cache folder: nothing that could leave it.
bool hubExportIdentifierIsSafe(const std::string& id) {
    return !id.empty() && id != "." && id != ".." && id.find('/') == std::string::npos && id.find('\0') == std::string::npos;
}

}  // namespace

void KZMediaFileHubResponse::setAssetsLibrary(ALAssetsLibraryPtr library) {
    std::lock_guard lock(hubExportLibraryMutex);
    hubExportInstalledLibrary() = std::move(library);
}

std::optional<std::vector<KZMediaFileHubResponse::CachedTranscode>> KZMediaFileHubResponse::contentsOfTranscodeCacheDirectory() {
    // Read without following links: the cache is trimmed by deleting what it lists.
    const std::filesystem::path folder = sandboxTemporaryHubServerDirectoryURL().path();
    const int fd = openFolderBelowHome(folder.string(), false);
    if (fd < 0) return errno == ENOENT ? std::optional<std::vector<CachedTranscode>>(std::vector<CachedTranscode>{}) : std::nullopt;
    DIR* entries = ::fdopendir(fd);
    if (!entries) {
        ::close(fd);
        return std::nullopt;
    }
    std::vector<CachedTranscode> files;
    for (const dirent* entry; (entry = ::readdir(entries)) != nullptr;) {
        struct stat status {};
        if (::fstatat(::dirfd(entries), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(status.st_mode)) continue;
        CachedTranscode file{(folder / entry->d_name).string(), std::nullopt};
        std::error_code error;
        const auto written = std::filesystem::last_write_time(file.path, error);
        if (!error) file.modified = written;
        files.push_back(std::move(file));
    }
    ::closedir(entries);
    return files;
}

void KZMediaFileHubResponse::cleanupAllCachedTranscodes() {
    auto files = contentsOfTranscodeCacheDirectory();
    if (!files) return;
    for (const auto& file : *files) removeFileBelowHome(file.path);
}

void KZMediaFileHubResponse::cleanupCachedTranscodesToEnsureSpaceForAsset(const ALAsset& asset) {
    const Value duration = asset.valueForProperty(ALAssetPropertyDuration);
    if (!duration.isNumber()) return;
    auto files = contentsOfTranscodeCacheDirectory();
    if (!files || files->empty()) return;
    std::stable_sort(files->begin(), files->end(), [](const CachedTranscode& a, const CachedTranscode& b) {
        if (!a.modified || !b.modified) return a.modified.has_value() && !b.modified.has_value();
        return *a.modified < *b.modified;
    });
    const std::uint64_t needed = estimatedSizeInBytesAfterTranscodeForDuration(duration.doubleValue());
    const auto now = std::filesystem::file_time_type::clock::now();
    std::vector<CachedTranscode> kept;
    for (const auto& file : *files) {
        if (file.modified) {
            const double age = std::floor(std::chrono::duration<double>(now - *file.modified).count());
            const bool workFile = std::filesystem::path(file.path).extension() == ".exporting";
            if (age >= hubExportMaxAgeSeconds || (workFile && age >= hubExportWorkFileMaxAgeSeconds)) {
                removeFileBelowHome(file.path);
                continue;
            }
        }
        kept.push_back(file);
    }
    for (const auto& file : kept) {
        if (KZDeviceStorageManager::spaceAvailableForStorage() >= needed) break;
        removeFileBelowHome(file.path);
    }
}

void KZMediaFileHubResponse::prepareMediaFileForAssetLibraryURL(const NSURL& assetURL) {
    auto self = std::static_pointer_cast<KZMediaFileHubResponse>(shared_from_this());
    auto library = hubExportAssetsLibrary();
    if (!library) return respondWithStatus(404);
    library->assetForURL(
        assetURL,
        [self, assetURL](const ALAssetPtr& asset) {
            self->preparationQueue()->async([self, assetURL, asset] {
                if (!asset) return self->respondWithStatus(404);
                self->prepareMediaFileForAssetLibraryURL(assetURL, *asset);
            });
        },
        [self](const NSErrorPtr&) { self->preparationQueue()->async([self] { self->respondWithStatus(404); }); });
}

void KZMediaFileHubResponse::prepareMediaFileForAssetLibraryURL(const NSURL& assetURL, const ALAsset& asset) {
    cleanupCachedTranscodesToEnsureSpaceForAsset(asset);
    const std::string assetID = hubExportQueryValue(assetURL, "id");
    if (!hubExportIdentifierIsSafe(assetID)) return respondWithStatus(404);
    const KZAssetConverterPurpose purpose =
        chromecastPlaybackSessionID_.empty() ? KZAssetConverterPurposeHubServer : KZAssetConverterPurposeChromeCast;
    const bool mp4 = KZAssetConversionManager::canConvertForPurpose(purpose, hubExportContainerMP4);
    const int container = mp4 ? hubExportContainerMP4 : hubExportContainerQuickTime;
    const HubExportQuality quality = hubExportQuality(sourceQuality_, maximumBitrate_);

    const std::filesystem::path folder = sandboxTemporaryHubServerDirectoryURL().path();
    // The export writes by name into the folder: one that is a link out of the home is not used.
    const int fd = openFolderBelowHome(folder.string(), true);
    if (fd < 0) return respondWithStatus(500);
    ::close(fd);
    std::error_code error;
    const std::filesystem::path finished = folder / (assetID + "-" + quality.label + (mp4 ? ".mp4" : ".mov"));
    if (std::filesystem::exists(finished, error)) {
        std::filesystem::last_write_time(finished, std::filesystem::file_time_type::clock::now(), error);
        return finishPreparationWithMediaFileURL(NSURL::fileURLWithPath(finished.string()));
    }
    const std::filesystem::path work = finished.string() + "." + KZUniqueIdentifier::generateUUID() + ".exporting";
    if (std::filesystem::exists(std::filesystem::symlink_status(work, error)) && !removeFileBelowHome(work.string()))
        return respondWithStatus(500);

    const ValueDictionary extra = KZAssetConversionManager::extraParametersFromAVExportPresets(&quality.presets);
    auto converter = KZAssetConversionManager::assetConverterForPurpose(purpose, assetURL, true, true,
                                                                       NSURL::fileURLWithPath(work.string()), container, extra);
    if (!converter) return respondWithStatus(500);
    if (!chromecastPlaybackSessionID_.empty()) {
        converter->setConversionIdentifier(chromecastPlaybackSessionID_);
        converter->setProgressUpdateInterval(0.1);
        converter->setBroadcastsNotifications(true);
    }
    auto self = std::static_pointer_cast<KZMediaFileHubResponse>(shared_from_this());
    KZAssetConversionBlocks blocks;
    blocks.preparation = [](const KZAssetConverterPtr&, NSErrorPtr*) { return true; };
    blocks.postprocessing = [finished, work](const KZAssetConverterPtr&, NSErrorPtr* failure) {
        if (moveFileBelowHomeNoReplace(work.string(), finished.string()) || errno == EEXIST) return true;
        if (failure) *failure = errorWithKZCode(-1, "Could not move exported file");
        return false;
    };
    blocks.completion = [self, finished, work](const KZAssetConverterPtr& done) {
        removeFileBelowHome(work.string());
        const bool completed = done->status() == KZAssetConverterStatusCompleted;
        self->preparationQueue()->async([self, finished, completed] {
            if (!completed) return self->respondWithStatus(500);
            self->finishPreparationWithMediaFileURL(NSURL::fileURLWithPath(finished.string()));
        });
    };
    KZAssetConversionManager::sharedManager().startConversionWithConverter(converter, std::move(blocks));
}

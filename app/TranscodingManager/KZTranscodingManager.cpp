/*
 * Queues transcodings on a serial operation queue and estimates the size an item will have
 * afterwards. The estimate needs no queue and no manager instance: it uses two replaceable
 * functions kept in one process-wide, mutex-guarded place. An installed size estimate decides
 * alone; otherwise the quality is turned into presets, and the first of them gives a bit rate to
 * multiply by the duration.
 */
#include "app/TranscodingManager/KZTranscodingManager.h"

#include <mutex>

#include "app/ApplicationSupport/KZQueueNames.h"
#include "app/AssetLibrary/KZMediaItem.h"
#include "app/TranscodingManager/AVAssetExportSession+Utils.h"

namespace {

struct TranscodingEstimateHooks {
    std::mutex mutex;
    KZTranscodingManager::SizeEstimate sizeEstimate;
    KZTranscodingManager::PresetsForVideoQuality presets;
};

TranscodingEstimateHooks& transcodingEstimateHooks() {
    static TranscodingEstimateHooks hooks;
    return hooks;
}

}  // namespace

KZTranscodingManager& KZTranscodingManager::sharedManager() {
    static KZTranscodingManager manager;
    return manager;
}

KZTranscodingManager::KZTranscodingManager() : queue_(std::make_shared<NSOperationQueue>()) {
    queue_->setName(KZDispatchQueueNameWithSuffix("KZTranscodeManager"));
    // One operation at a time, so transcodings run in sequence.
    queue_->setMaxConcurrentOperationCount(1);
}

KZTranscodingOperationPtr KZTranscodingManager::startTranscodingWithSourcePath(
    const NSURL& sourcePath, const NSURL& destinationPath, const std::vector<std::string>& preferredPresets,
    const std::string& outputFileType, double maxDuration, std::int64_t maxFileSize, bool optimizeForNetworkUse) {
    auto operation = std::make_shared<KZTranscodingOperation>(sourcePath, destinationPath, preferredPresets, outputFileType,
                                                              maxDuration, maxFileSize, optimizeForNetworkUse);
    // The operation may start before the caller receives the pointer.
    queue_->addOperation(operation);
    return operation;
}

std::uint64_t KZTranscodingManager::estimatedFinalSizeForMediaItem(const std::shared_ptr<KZMediaItem>& item,
                                                                   int videoQuality) {
    SizeEstimate estimate;
    PresetsForVideoQuality presets;
    {
        // The functions are copied under the lock and called after it, so they may take long or
        // install a replacement without a deadlock.
        auto& hooks = transcodingEstimateHooks();
        std::lock_guard lock(hooks.mutex);
        estimate = hooks.sizeEstimate;
        presets = hooks.presets;
    }
    if (estimate) return estimate(item, videoQuality);
    // Without a preset function the list is empty and the result is the file size.
    return estimatedFinalByteSizeForMediaItem(item, presets ? presets(videoQuality) : std::vector<std::string>{});
}

std::uint64_t KZTranscodingManager::estimatedFinalByteSizeForMediaItem(const std::shared_ptr<KZMediaItem>& item,
                                                                       const std::vector<std::string>& transcodePresets) {
    if (!item) return 0;
    const std::uint64_t fileSize = item->assetFileSize();
    if (transcodePresets.empty()) return fileSize;
    // A rate of 3569 gives 3569 * 1000 / 8 = 446125 bytes per second, or 26767500 bytes for 60
    // seconds.
    const std::int64_t bytesPerSecond = estimatedBitrateForPreset(transcodePresets.front()) * 1000 / 8;
    const double estimate = item->playbackDuration() * static_cast<double>(bytesPerSecond);
    // A negative double must not be converted to an unsigned integer, so such durations give 0.
    std::uint64_t bytes = estimate > 0 ? static_cast<std::uint64_t>(estimate) : 0;
    // A file size of 0 sets no cap; otherwise the estimate would always be 0.
    if (fileSize != 0 && fileSize < bytes) bytes = fileSize;
    return bytes;
}

void KZTranscodingManager::setSizeEstimate(SizeEstimate estimate) {
    auto& hooks = transcodingEstimateHooks();
    std::lock_guard lock(hooks.mutex);
    hooks.sizeEstimate = std::move(estimate);
}

void KZTranscodingManager::setPresetsForVideoQuality(PresetsForVideoQuality presets) {
    auto& hooks = transcodingEstimateHooks();
    std::lock_guard lock(hooks.mutex);
    hooks.presets = std::move(presets);
}

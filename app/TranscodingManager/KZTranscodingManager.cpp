#include "app/TranscodingManager/KZTranscodingManager.h"

#include <mutex>

#include "app/AssetLibrary/KZMediaItem.h"

namespace {
std::mutex sizeEstimateMutex;
KZTranscodingManager::SizeEstimate& installedSizeEstimate() {
    static KZTranscodingManager::SizeEstimate estimate;
    return estimate;
}
}  // namespace

std::uint64_t KZTranscodingManager::estimatedFinalSizeForMediaItem(const std::shared_ptr<KZMediaItem>& item,
                                                                   int videoQuality) {
    SizeEstimate estimate;
    {
        std::lock_guard lock(sizeEstimateMutex);
        estimate = installedSizeEstimate();
    }
    if (estimate) return estimate(item, videoQuality);
    return item ? item->assetFileSize() : 0;
}

void KZTranscodingManager::setSizeEstimate(SizeEstimate estimate) {
    std::lock_guard lock(sizeEstimateMutex);
    installedSizeEstimate() = std::move(estimate);
}

#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/TranscodingManager/KZTranscodingOperation.h"
#include "platform/foundation/ns_operation_queue.h"

class KZMediaItem;

// Runs transcodings one after another on its own operation queue, and estimates how large an item
// becomes once transcoded to an upload quality.
class KZTranscodingManager {
public:
    using SizeEstimate = std::function<std::uint64_t(const std::shared_ptr<KZMediaItem>& item, int videoQuality)>;
    using PresetsForVideoQuality = std::function<std::vector<std::string>(int videoQuality)>;

    static KZTranscodingManager& sharedManager();
    KZTranscodingManager();

    KZTranscodingOperationPtr startTranscodingWithSourcePath(const NSURL& sourcePath, const NSURL& destinationPath,
                                                             const std::vector<std::string>& preferredPresets,
                                                             const std::string& outputFileType, double maxDuration,
                                                             std::int64_t maxFileSize, bool optimizeForNetworkUse);
    const std::shared_ptr<NSOperationQueue>& queue() const { return queue_; }

    // The size with the presets of the upload quality, unless an estimate of its own is installed.
    static std::uint64_t estimatedFinalSizeForMediaItem(const std::shared_ptr<KZMediaItem>& item, int videoQuality);
    // The item's duration at the first preset's bit rate, at most its asset file size; an empty list
    // estimates the asset file size.
    static std::uint64_t estimatedFinalByteSizeForMediaItem(const std::shared_ptr<KZMediaItem>& item,
                                                            const std::vector<std::string>& transcodePresets);
    // Installs an estimate of its own in place of the presets' one; an empty one brings that back.
    static void setSizeEstimate(SizeEstimate estimate);
    // Installs the upload transfer's presets of each quality; without them the list is empty.
    static void setPresetsForVideoQuality(PresetsForVideoQuality presets);

private:
    std::shared_ptr<NSOperationQueue> queue_;
};

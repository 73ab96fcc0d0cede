#pragma once

#include <cstdint>
#include <functional>
#include <memory>

class KZMediaItem;

// Export and transcoding, as far as the media actions ask it: how large an item becomes once
// transcoded to a video quality level.
class KZTranscodingManager {
public:
    using SizeEstimate = std::function<std::uint64_t(const std::shared_ptr<KZMediaItem>& item, int videoQuality)>;

    // The estimated size in bytes; until the transcoder installs its estimate, the item's asset file size.
    static std::uint64_t estimatedFinalSizeForMediaItem(const std::shared_ptr<KZMediaItem>& item, int videoQuality);
    // Installs the estimate; an empty one brings back the asset file size.
    static void setSizeEstimate(SizeEstimate estimate);
};
